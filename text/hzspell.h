#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

// Pinyin initials of GBK text (拼音助记符): one lower-case letter for each
// Chinese character; digits, Latin letters and some ASCII punctuation are
// copied; everything else is dropped. Pure table look-up, no state.

// The reading of one character given as its first byte and the number of
// bytes (1 or 2) that belong to it; empty when it has none.
std::string PinyinOfChar(const char *p, int count);
// The first byte of the reading, or empty.
std::string InitialOfChar(const char *p, int count);
// True for 0x81 and above: the byte starts a two-byte character.
bool IsGbkLeadByte(unsigned char b);
// The initials of a whole GBK text.
std::string PinyinInitials(std::string_view gbkText);
// The initials of a text, taken through GBK; a character without a GBK code
// contributes nothing.
QString PinyinInitials(const QString &text);

// Initials by any reading. PinyinInitials gives each Chinese character the
// initial of one reading; people say some names with another (曾伟 is zw as
// well as cw, 空调 kt as well as kd). These match a typed prefix against a
// name where each Chinese character may take the initial of any of its
// Mandarin readings; every other character counts as in PinyinInitials
// (Latin letters without regard to case, digits, the kept punctuation;
// the rest is skipped).
//
// Whether `typed` can be matched this way at all: a non-empty text of the
// characters initials are made of, without the look-up wildcards % and _.
bool IsInitialsText(const QString &typed);
// Whether the initials of `name`, by any readings, begin with `typed`.
bool InitialsMatchAnyReading(const QString &typed, const QString &name);
// Every initials `name` can have by any readings (lower case, each once),
// so a look-up can find them in an index instead of reading every name.
// A name with more than `limit` of them gives those of its longest
// beginning that has at most `limit`, and `*whole` is then false: a typed
// text longer than that beginning must still be matched against the name.
QStringList InitialsByAnyReading(const QString &name, int limit, bool *whole);
