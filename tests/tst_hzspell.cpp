/*
 * Tests the pinyin-initials functions of text/hzspell.h on sample names, on GBK byte edge cases,
 * and across whole GBK code ranges. PinyinInitials is called both on GBK bytes, through the gbk
 * helper, and on a QString, and for each row both calls must give the same initials. PinyinOfChar
 * and InitialOfChar give one character's full reading and its first letter, and the range loops
 * check that the whole-text function agrees with them. The rest covers InitialsMatchAnyReading,
 * IsInitialsText and InitialsByAnyReading. These accept any reading of a character with several
 * readings, not just the one stored.
 */
#include "shell/gbk.h"
#include "text/hzspell.h"

#include <QtTest>

namespace {
std::string gbk(const QString &text) {
    // Returns the GBK bytes in a std::string so rows can feed the byte overload of PinyinInitials
    // as well as the QString one.
    return Gbk::Encode(text).toStdString();
}
} // namespace

class TestHzSpell : public QObject {
    Q_OBJECT
private slots:
    void initials_data();
    void initials();
    void edgeBytes_data();
    void edgeBytes();
    void tellingReadings_data();
    void tellingReadings();
    void leadByte_data();
    void leadByte();
    void everyGb2312HanziHasALetter();
    void wholeTextAgreesWithOneCharacter();
    void textThroughGbk();
    void anyReading_data();
    void anyReading();
    void initialsText_data();
    void initialsText();
    void anyReadingIncludesTheStoredInitials();
    void everyInitialsOfAName_data();
    void everyInitialsOfAName();
};

void TestHzSpell::initials_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("initials");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("客户") << QStringLiteral("客户") << "kh";
    QTest::newRow("张三") << QStringLiteral("张三") << "zs";
    QTest::newRow("销售单") << QStringLiteral("销售单") << "xsd";
    QTest::newRow("女儿") << QStringLiteral("女儿") << "ne";
    // Digits pass through unchanged, so 李四123 becomes l, s, then 123.
    QTest::newRow("李四123") << QStringLiteral("李四123") << "ls123";
    QTest::newRow("12.5元") << QStringLiteral("12.5元") << "12.5y";
    QTest::newRow("(北京)") << QStringLiteral("(北京)") << "(bj)";
    QTest::newRow("Latin keeps case, spaces dropped") << "Pro 2 Kit"
                                                      << "Pro2Kit";
    QTest::newRow("apostrophe dropped") << "O'Neil"
                                        << "ONeil";
    QTest::newRow("full width") << QStringLiteral("ＡＢ＿１") << "AB1";
    QTest::newRow("full width, small letters and brackets") << QStringLiteral("ｔｃｌ［１］") << "tcl[1]";
    // Numbered forms give only the first digit of their value: Ⅻ (reading 12 in tellingReadings)
    // gives 1, ⑩ gives 1, and Ω gives o, which makes 11o.
    QTest::newRow("numbered and Greek") << QStringLiteral("Ⅻ⑩Ω") << "11o";
    QTest::newRow("Chinese punctuation") << QStringLiteral("，。") << "";
    // The expected text is the input cut at its blank: everything up to ^ is kept, and the space
    // and the ASCII after it are dropped.
    QTest::newRow("kept and dropped ASCII") << "a!\"#$%&()*+-.:<>?@[]^ ,/;=\\_`{|}~"
                                            << "a!\"#$%&()*+-.:<>?@[]^";
    QTest::newRow("Greek small and capital") << QStringLiteral("θΘψ") << "ttp";
    QTest::newRow("numbers with stops and in parentheses") << QStringLiteral("⒛⑴㈩ⅹ") << "2111";
    QTest::newRow("unit ligature") << QStringLiteral("兛") << "q";
    QTest::newRow("extension character") << QStringLiteral("丂") << "k";
}

void TestHzSpell::initials() {
    QFETCH(QString, text);
    QFETCH(QString, initials);
    // The byte overload and the QString overload must give the same initials for every row.
    QCOMPARE(QString::fromStdString(PinyinInitials(std::string_view(gbk(text)))), initials);
    QCOMPARE(PinyinInitials(text), initials);
}

void TestHzSpell::edgeBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("initials");
    // A lead byte at the very end is dropped, and the initials stop after ab.
    QTest::newRow("lone lead byte at the end") << QByteArray("ab\xbf") << QByteArray("ab");
    // The pair is consumed as one unit that gives nothing, so only the x after it remains.
    QTest::newRow("lead byte with a low byte consumes both") << QByteArray("\x81\x31x") << QByteArray("x");
    QTest::newRow("lead byte with a low byte alone") << QByteArray("\x81\x31") << QByteArray();
    // D7FA and D7FE give nothing while D7F9 gives z; everyGb2312HanziHasALetter skips the same
    // D7FA to D7FE cells.
    QTest::newRow("unassigned D7FA") << QByteArray("\xd7\xfa") << QByteArray();
    QTest::newRow("unassigned D7FE") << QByteArray("\xd7\xfe") << QByteArray();
    QTest::newRow("last hanzi before the gap") << QByteArray("\xd7\xf9") << QByteArray("z");
    // Because 0xFF counts as a lead byte (see leadByte), \xff\xa1 is consumed as a pair and only k
    // is left.
    QTest::newRow("lead byte 0xFF") << QByteArray("\xff\xa1k") << QByteArray("k");
    QTest::newRow("trail byte 0xFF") << QByteArray("\xb0\xffk") << QByteArray("k");
    QTest::newRow("trail byte 0x7F") << QByteArray("\xb0\x7f") << QByteArray();
    QTest::newRow("byte 0x80") << QByteArray("\x80") << QByteArray();
    QTest::newRow("control characters") << QByteArray("\t\n\r") << QByteArray();
    QTest::newRow("symbol row") << QByteArray("\xa1\xa1\xa1\xb0") << QByteArray();
    QTest::newRow("user-defined areas") << QByteArray("\xaa\xa1\xf8\xa1\xa1\x40") << QByteArray();
    QTest::newRow("number row below its symbols") << QByteArray("\xa2\x41") << QByteArray();
    QTest::newRow("Greek row outside the letters") << QByteArray("\xa6\xb9\xa6\xe0") << QByteArray();
}

void TestHzSpell::edgeBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, initials);
    // Only the byte overload is used, because these rows are raw byte sequences, with their length
    // given by the QByteArray size.
    QCOMPARE(QByteArray::fromStdString(PinyinInitials(std::string_view(bytes.constData(), bytes.size()))), initials);
}

void TestHzSpell::tellingReadings_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("reading");
    QTest::newRow("客") << QStringLiteral("客") << "ke";
    QTest::newRow("户") << QStringLiteral("户") << "hu";
    QTest::newRow("张") << QStringLiteral("张") << "zhang";
    // 长 and 重 each have one reading here, while anyReading_data shows their other initials (cc,
    // cq) are also matched.
    QTest::newRow("长") << QStringLiteral("长") << "zhang";
    QTest::newRow("行") << QStringLiteral("行") << "hang";
    QTest::newRow("重") << QStringLiteral("重") << "zhong";
    QTest::newRow("三") << QStringLiteral("三") << "san";
    QTest::newRow("李") << QStringLiteral("李") << "li";
    QTest::newRow("女") << QStringLiteral("女") << "nv";
    QTest::newRow("儿") << QStringLiteral("儿") << "er";
    QTest::newRow("绿 (ü as v)") << QStringLiteral("绿") << "lv";
    // Readings of two syllables, such as gongli, still give one initial, their first letter, which
    // the InitialOfChar check requires.
    QTest::newRow("兣") << QStringLiteral("兣") << "gongli";
    QTest::newRow("瓸") << QStringLiteral("瓸") << "baiwa";
    QTest::newRow("⒓") << QStringLiteral("⒓") << "12";
    QTest::newRow("Ⅻ") << QStringLiteral("Ⅻ") << "12";
    QTest::newRow("Θ") << QStringLiteral("Θ") << "th";
    QTest::newRow("full-width Ａ") << QStringLiteral("Ａ") << "A";
    // An empty reading gives an empty initial as well, which agrees with ＿ being dropped in
    // initials_data.
    QTest::newRow("full-width ＿") << QStringLiteral("＿") << "";
}

void TestHzSpell::tellingReadings() {
    QFETCH(QString, character);
    QFETCH(QString, reading);
    const std::string bytes = gbk(character);
    // Each character in these rows must encode to exactly one two-byte GBK code.
    QCOMPARE(bytes.size(), size_t(2));
    QCOMPARE(QString::fromStdString(PinyinOfChar(bytes.data(), 2)), reading);
    // The initial is always the reading's first letter; left(1) of an empty reading is empty.
    QCOMPARE(QString::fromStdString(InitialOfChar(bytes.data(), 2)), reading.left(1));
    // Given as one byte, the lead byte alone is never kept.
    QCOMPARE(PinyinOfChar(bytes.data(), 1), std::string());
}

void TestHzSpell::leadByte_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<bool>("lead");
    QTest::newRow("0x7F") << 0x7F << false;
    QTest::newRow("0x80") << 0x80 << false;
    QTest::newRow("0x81") << 0x81 << true;
    QTest::newRow("0xFE") << 0xFE << true;
    QTest::newRow("0xFF") << 0xFF << true;
}

void TestHzSpell::leadByte() {
    QFETCH(int, byte);
    QFETCH(bool, lead);
    // Bytes 0x81 through 0xFF count as lead bytes, and 0x80 and ASCII do not.
    QCOMPARE(IsGbkLeadByte(static_cast<unsigned char>(byte)), lead);
}

void TestHzSpell::everyGb2312HanziHasALetter() {
    int count = 0;
    QStringList missing;
    // Lead bytes 0xB0 to 0xF7 (72) times trail bytes 0xA1 to 0xFE (94) make 6768 cells; skipping
    // D7FA to D7FE (5) leaves 6763, the count checked below.
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail >= 0xFA)
                continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string initial = PinyinInitials(std::string_view(bytes, 2));
            // Each cell must give exactly one lowercase letter; failures are collected as
            // two-digit hex codes, so one run lists all of them.
            if (initial.size() != 1 || initial[0] < 'a' || initial[0] > 'z')
                missing << QStringLiteral("%1%2").arg(lead, 2, 16).arg(trail, 2, 16);
            ++count;
        }
    }
    QCOMPARE(count, 6763);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
}

void TestHzSpell::wholeTextAgreesWithOneCharacter() {
    // The fast path over whole texts must give what the one-character rules give.
    for (int lead = 0x81; lead <= 0xFF; ++lead) {
        // Trail bytes 0x00 to 0xFF include invalid ones, so the loop covers 127 × 256 = 32512
        // pairs, and bad bytes must also be handled alike.
        for (int trail = 0x00; trail <= 0xFF; ++trail) {
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string whole = PinyinInitials(std::string_view(bytes, 2));
            const std::string one = InitialOfChar(bytes, 2);
            // QFAIL stops at the first mismatch and prints the pair in hex with both results.
            if (whole != one)
                QFAIL(qPrintable(QStringLiteral("%1 %2: %3 / %4")
                                     .arg(lead, 2, 16)
                                     .arg(trail, 2, 16)
                                     .arg(QString::fromStdString(whole), QString::fromStdString(one))));
        }
    }
}

void TestHzSpell::textThroughGbk() {
    // Characters without a GBK code give nothing, not a stand-in '?'.
    QCOMPARE(PinyinInitials(QStringLiteral("客😀户")), QStringLiteral("kh"));
    // é and the blank give nothing, so Café 张 gives C, a, f, then z.
    QCOMPARE(PinyinInitials(QStringLiteral("Café 张")), QStringLiteral("Cafz"));
    // A ? that is really in the text is kept like other kept punctuation.
    QCOMPARE(PinyinInitials(QStringLiteral("A?")), QStringLiteral("A?"));
}

void TestHzSpell::anyReading_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    // The readings people say, and the ones the stored initials took.
    QTest::newRow("曾伟 as zw") << "zw" << QStringLiteral("曾伟") << true;
    QTest::newRow("曾伟 as cw") << "cw" << QStringLiteral("曾伟") << true;
    QTest::newRow("覃 as q") << "q" << QStringLiteral("覃") << true;
    QTest::newRow("覃 as t") << "t" << QStringLiteral("覃") << true;
    QTest::newRow("空调 as kt") << "kt" << QStringLiteral("空调") << true;
    QTest::newRow("空调 as kd") << "kd" << QStringLiteral("空调") << true;
    QTest::newRow("自行车 as zxc") << "zxc" << QStringLiteral("自行车") << true;
    QTest::newRow("自行车 as zhc") << "zhc" << QStringLiteral("自行车") << true;
    QTest::newRow("番茄酱 as fqj") << "fqj" << QStringLiteral("番茄酱") << true;
    QTest::newRow("弹簧 as th") << "th" << QStringLiteral("弹簧") << true;
    QTest::newRow("长城 as cc") << "cc" << QStringLiteral("长城") << true;
    QTest::newRow("重庆 as cq") << "cq" << QStringLiteral("重庆") << true;
    QTest::newRow("单 as the surname s") << "sl" << QStringLiteral("单磊") << true;
    QTest::newRow("解 as the surname x") << "xm" << QStringLiteral("解敏") << true;
    QTest::newRow("four polyphones, one way") << "cxct" << QStringLiteral("长行重调") << true;
    QTest::newRow("four polyphones, another") << "zhzd" << QStringLiteral("长行重调") << true;
    QTest::newRow("four polyphones, mixed") << "zxcd" << QStringLiteral("长行重调") << true;
    // Typed text matches as a prefix of the name's initials; the empty row below also matches, and
    // text longer than the name's character count does not.
    QTest::newRow("a prefix") << "k" << QStringLiteral("空调") << true;
    QTest::newRow("not a reading") << "zq" << QStringLiteral("曾伟") << false;
    QTest::newRow("Latin and digits as themselves, any case") << "tcl55C" << QStringLiteral("TCL 55寸电视") << true;
    // Each digit takes its own place: after tcl5 comes the second 5, not s, so this fails, while
    // tcl55C matches C to 寸 whatever the case.
    QTest::newRow("a digit is not a letter") << "tcl5s" << QStringLiteral("TCL 55寸电视") << false;
    QTest::newRow("full-width letters") << "ab" << QStringLiteral("ＡＢ牌") << true;
    QTest::newRow("circled number as its digit") << "1h" << QStringLiteral("①号") << true;
    QTest::newRow("punctuation without an initial is skipped") << "bj" << QStringLiteral("北，京") << true;
    QTest::newRow("a character without a reading is skipped") << "bj" << QStringLiteral("北【京】") << true;
    QTest::newRow("longer than the name") << "zwx" << QStringLiteral("曾伟") << false;
    QTest::newRow("empty prefix") << "" << QStringLiteral("曾伟") << true;
    // An empty name has no initials, so even one typed letter fails.
    QTest::newRow("empty name") << "z" << QString() << false;
}

void TestHzSpell::anyReading() {
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(InitialsMatchAnyReading(typed, name), matches);
}

void TestHzSpell::initialsText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("usable");
    QTest::newRow("letters and digits") << "zw2" << true;
    QTest::newRow("kept punctuation") << "(bj)" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a wildcard") << "z%" << false;
    // % and _, the SQL LIKE wildcards, are refused, as are blanks, non-ASCII text and empty input.
    QTest::newRow("the other wildcard") << "z_w" << false;
    QTest::newRow("Chinese") << QStringLiteral("曾") << false;
    QTest::newRow("a blank") << "z w" << false;
}

void TestHzSpell::initialsText() {
    QFETCH(QString, typed);
    QFETCH(bool, usable);
    QCOMPARE(IsInitialsText(typed), usable);
}

void TestHzSpell::anyReadingIncludesTheStoredInitials() {
    // Whatever a name's stored initials are, the name is found by them.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char bytes[] = {char(lead), char(trail), char(0xD5), char(0xC5)}; // the code, then 张
            const QString name = Gbk::Decode(QByteArray(bytes, 4));
            const QString stored = PinyinInitials(name);
            // Names whose stored initials are empty are not checked; all others must be found by
            // their own stored initials.
            if (!stored.isEmpty() && !InitialsMatchAnyReading(stored, name))
                QFAIL(qPrintable(name + QLatin1Char(' ') + stored));
        }
}

void TestHzSpell::everyInitialsOfAName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("initials"); // sorted; for a long list, only its size is given
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("whole");
    QTest::newRow("one reading each") << QStringLiteral("张三") << 64 << QStringList{"zs"} << 1 << true;
    QTest::newRow("曾 has two") << QStringLiteral("曾伟") << 64 << QStringList{"cw", "zw"} << 2 << true;
    QTest::newRow("Latin letters lower case, digits kept")
        << QStringLiteral("TCL电视55") << 64 << QStringList{"tclds55"} << 1 << true;
    QTest::newRow("only skipped characters") << QStringLiteral("，。") << 64 << QStringList{} << 0 << true;
    QTest::newRow("empty") << QString() << 64 << QStringList{} << 0 << true;
    // 重 has three initials, the others two: 192 ways. Of the first five
    // characters' 48 all are kept, the name marked cut short.
    QTest::newRow("more ways than kept") << QStringLiteral("长重曾行调解乐") << 64 << QStringList{} << 48 << false;
    QTest::newRow("all ways when allowed") << QStringLiteral("长重曾行调解乐") << 192 << QStringList{} << 192 << true;
}

void TestHzSpell::everyInitialsOfAName() {
    QFETCH(QString, name);
    QFETCH(int, limit);
    QFETCH(QStringList, initials);
    QFETCH(int, count);
    QFETCH(bool, whole);
    // isWhole starts as the opposite of the expected value, so the check below proves
    // InitialsByAnyReading wrote to it.
    bool isWhole = !whole;
    QStringList got = InitialsByAnyReading(name, limit, &isWhole);
    QCOMPARE(isWhole, whole);
    QCOMPARE(got.size(), count);
    QCOMPARE(QSet<QString>(got.begin(), got.end()).size(), count); // each once
    got.sort();
    // Long lists give only a count, so the sorted comparison runs only for rows that list the
    // initials.
    if (!initials.isEmpty())
        QCOMPARE(got, initials);
    // Each is a way the matcher accepts, and no longer than the name allows.
    for (const QString &i : std::as_const(got))
        QVERIFY2(InitialsMatchAnyReading(i, name), qPrintable(i));
}

// No widgets are needed here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestHzSpell)
#include "tst_hzspell.moc"
