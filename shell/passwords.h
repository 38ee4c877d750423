#pragma once

#include <QString>

// Login passwords as they are stored: a salted, slow hash (Argon2id), never
// the password itself. Logins have always ignored the letter case of Latin
// letters, so the hash is of the password with those in lower case.
namespace Passwords {

// The stored text of `password`. The password everybody knows (`known`,
// the first content's, which the login's hint shows) is stored as the same
// text every time, so who still has it shows without a slow check per
// employee; any other password gets a salt of its own.
QString Hash(const QString &password, const QString &known);
// Whether a typed password matches a stored one: a hash, or the plain text
// that older databases hold (compared as the login always compared it).
bool Matches(const QString &typed, const QString &stored);
// False for the plain text of an older database, which the next
// successful login replaces with a hash.
bool IsHashed(const QString &stored);
// Whether the next successful login stores the password anew: plain text,
// or a hash made with an earlier version's parameters.
bool NeedsRehash(const QString &stored);

// Whether `stored` is the `known` password. Told from the stored text alone
// (Yes, No), except for a hash made by an earlier version (Unsure), which
// only Matches can tell. The first look of a process at a hash costs one
// slow hash of `known`; every later one, none.
enum class Known { Yes, No, Unsure };
Known IsKnown(const QString &stored, const QString &known);

// How many slow hashes this process has made or checked.
int SlowHashes();

} // namespace Passwords
