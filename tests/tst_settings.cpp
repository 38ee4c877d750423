/*
 * Tests how TGlobal finds, reads and rewrites the program's ini file. The path comes from the
 * program path with its extension swapped for ".ini". The constructor reads the [Judge] section
 * and gives defaults when the file is missing. Write updates only the program's own keys and keeps
 * every other byte, line end and section. Values go out as GBK, or GB18030 when GBK has no code,
 * and a failed write raises EIniFileException. Each test makes its own ProgramFolder, so no file
 * carries over from one test to the next.
 */
#include "coresupport.h"
#include "shell/errors.h"
#include "shell/gbk.h"
#include "shell/settings.h"

#include <QFile>
#include <QtTest>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void pathForProgram_data();
    void pathForProgram();
    void missingFileGivesDefaultsAndFirstWriteCreatesIt();
    void unknownKeysAndLinesSurvive();
    void lowerCaseSectionIsReadAndWrittenInto();
    void chineseValuesAreGbk();
    void linesOfOtherProgramsKeepTheirBytes_data();
    void linesOfOtherProgramsKeepTheirBytes();
    void namesOutsideGbkAreKept();
    void unwritableFile_data();
    void unwritableFile();
};

// Only a trailing extension is replaced, and the stem keeps its case: "SALES.EXE" becomes
// "SALES.ini". A program without an extension gets ".ini" added, and a dot in a folder name such
// as "a.b" is not taken for an extension.
void TestSettings::pathForProgram_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("settings");
    QTest::newRow("Windows program") << "C:\\shop\\Sales.exe"
                                     << "C:\\shop\\Sales.ini";
    QTest::newRow("upper-case extension") << "C:\\shop\\SALES.EXE"
                                          << "C:\\shop\\SALES.ini";
    QTest::newRow("program without extension") << "/opt/kelvaro/kelvaro"
                                               << "/opt/kelvaro/kelvaro.ini";
    QTest::newRow("dotted folder") << "/home/a.b/kelvaro"
                                   << "/home/a.b/kelvaro.ini";
}

void TestSettings::pathForProgram() {
    QFETCH(QString, program);
    QFETCH(QString, settings);
    QCOMPARE(TGlobal::PathForProgram(program), settings);
}

// Reading a missing file fills the defaults and creates nothing. The first Write then creates a
// [Judge] section holding all nine keys in a fixed order, with LF line ends.
void TestSettings::missingFileGivesDefaultsAndFirstWriteCreatesIt() {
    ProgramFolder folder(false);
    TGlobal g(folder.SettingsPath());
    QCOMPARE(g.strdyf, QStringLiteral("N"));
    QCOMPARE(g.strdyfs1, QStringLiteral("Y"));
    QCOMPARE(g.strdyfs2, QStringLiteral("N"));
    QCOMPARE(g.str_kpy, QString());
    QVERIFY(!QFile::exists(folder.SettingsPath()));

    g.str_kpy = QStringLiteral("Wang");
    g.Write();
    QCOMPARE(folder.ReadFile(QStringLiteral("kelvaro.ini")),
             QByteArray("[Judge]\nstr_zg=\nstr_kj=\nstr_skr=\nstr_bt=\nstr_qy=\nstrdyf=N\nstr_kpy=Wang\n"
                        "strdyfs1=Y\nstrdyfs2=N\n"));
}

// The file uses CRLF, so the keys Write adds get CRLF too. Keys that already exist are changed in
// place, and the unknown key "mine" stays. The seven missing keys follow the last line of the
// section, in the same order a new file uses.
void TestSettings::unknownKeysAndLinesSurvive() {
    ProgramFolder folder(false);
    folder.WriteFile(QStringLiteral("kelvaro.ini"), "; shop settings\r\n[Other]\r\nx=1\r\n\r\n[Judge]\r\n"
                                                    "strdyfs1=abc\r\nmine=keep me\r\nstrdyf=Y\r\n");
    TGlobal g(folder.SettingsPath());
    QCOMPARE(g.strdyfs1, QStringLiteral("abc"));
    QCOMPARE(g.strdyf, QStringLiteral("Y"));
    g.strdyf = QStringLiteral("N");
    g.Write();
    QCOMPARE(folder.ReadFile(QStringLiteral("kelvaro.ini")),
             QByteArray("; shop settings\r\n[Other]\r\nx=1\r\n\r\n[Judge]\r\nstrdyfs1=abc\r\nmine=keep me\r\n"
                        "strdyf=N\r\nstr_zg=\r\nstr_kj=\r\nstr_skr=\r\nstr_bt=\r\nstr_qy=\r\nstr_kpy=\r\n"
                        "strdyfs2=N\r\n"));
}

// Section and key names are matched without regard to case. So "Str_Kpy=Li" is replaced by
// "str_kpy=Zhao" rather than duplicated, and no second "[Judge]" is added. The missing keys go
// before "[after]", which must still end the file.
void TestSettings::lowerCaseSectionIsReadAndWrittenInto() {
    ProgramFolder folder(false);
    folder.WriteFile(QStringLiteral("kelvaro.ini"), "[judge]\nSTRDYF=Y\nStr_Kpy=Li\n[after]\nz=2\n");
    TGlobal g(folder.SettingsPath());
    QCOMPARE(g.strdyf, QStringLiteral("Y"));
    QCOMPARE(g.str_kpy, QStringLiteral("Li"));
    g.str_kpy = QStringLiteral("Zhao");
    g.Write();
    const QByteArray text = folder.ReadFile(QStringLiteral("kelvaro.ini"));
    QCOMPARE(text.count("[judge]"), 1);
    QVERIFY(!text.contains("[Judge]"));
    QVERIFY(text.contains("str_kpy=Zhao\n"));
    QVERIFY(!text.contains("Li"));
    QVERIFY(text.endsWith("[after]\nz=2\n"));
    // A fresh TGlobal reads the file again, so the value written is the one read back.
    QCOMPARE(TGlobal(folder.SettingsPath()).str_kpy, QStringLiteral("Zhao"));
}

void TestSettings::chineseValuesAreGbk() {
    ProgramFolder folder(false);
    TGlobal g(folder.SettingsPath());
    g.str_kpy = QStringLiteral("管理员");
    g.Write();
    QVERIFY(folder.ReadFile(QStringLiteral("kelvaro.ini")).contains("str_kpy=" + Gbk::Encode(g.str_kpy)));
    // Pins one character to its known two-byte code, so the check above is not just Encode
    // compared with itself.
    QCOMPARE(Gbk::Encode(QStringLiteral("管")), QByteArray("\xb9\xdc"));
    QCOMPARE(TGlobal(folder.SettingsPath()).str_kpy, QStringLiteral("管理员"));
}

// Each row holds bytes that do not decode as GBK, such as UTF-8 text or a GB18030 four-byte
// character, outside the program's keys, or irregular line ends.
void TestSettings::linesOfOtherProgramsKeepTheirBytes_data() {
    QTest::addColumn<QByteArray>("file");
    // Written by hand in a UTF-8 editor, by another program in GB18030, or with odd line ends.
    QTest::newRow("UTF-8 comment and section")
        << QByteArray("; 收银台设置（UTF-8）\n[备注]\nnote=café 北京\n[Judge]\nstrdyf=N\n");
    QTest::newRow("UTF-8 value in the program's own section") << QByteArray("[Judge]\nnote=打印机在柜台\nstrdyf=N\n");
    QTest::newRow("a GB18030 name in another section")
        << (QByteArray("[Staff]\nname=") + Gbk::EncodeGb18030(QStringLiteral("王䶮")) + "\n[Judge]\nstrdyf=N\n");
    QTest::newRow("mixed line ends and no end at the last line")
        << QByteArray("[Other]\r\nx=1\n\r\n[Judge]\r\nstrdyf=N");
}

void TestSettings::linesOfOtherProgramsKeepTheirBytes() {
    QFETCH(QByteArray, file);
    ProgramFolder folder(false);
    folder.WriteFile(QStringLiteral("kelvaro.ini"), file);
    TGlobal g(folder.SettingsPath());
    QCOMPARE(g.strdyf, QStringLiteral("N"));
    g.strdyf = QStringLiteral("Y");
    g.Write();
    // The second Write must find the keys the first one added and add none again.
    g.Write(); // every login writes them again
    const QByteArray written = folder.ReadFile(QStringLiteral("kelvaro.ini"));
    // Every line not the program's, byte for byte, in its place.
    const qsizetype judge = file.indexOf("[Judge]");
    // Everything up to and including "[Judge]" (7 bytes) must be unchanged. In the last row that
    // is "[Other]\r\nx=1\n\r\n[Judge]", mixed line ends included.
    QVERIFY2(written.startsWith(file.left(judge + 7)), written.constData());
    // Splitting on '\n' leaves any '\r' on its line, so each other line must reappear with its own
    // line end. Only the strdyf line may change.
    for (const QByteArray &line : file.split('\n'))
        if (!line.startsWith("strdyf="))
            QVERIFY2(written.contains(line), line.constData());
    QCOMPARE(TGlobal(folder.SettingsPath()).strdyf, QStringLiteral("Y"));
}

// A character with no GBK code must be written in GB18030 and read back, not turned into '?'.
void TestSettings::namesOutsideGbkAreKept() {
    ProgramFolder folder(false);
    TGlobal g(folder.SettingsPath());
    g.str_kpy = QStringLiteral("王䶮"); // 䶮 has no GBK code
    g.Write();
    const QByteArray written = folder.ReadFile(QStringLiteral("kelvaro.ini"));
    QVERIFY2(written.contains("str_kpy=" + Gbk::EncodeGb18030(QStringLiteral("王䶮")) + "\n"), written.constData());
    QVERIFY(!written.contains("str_kpy=" + Gbk::Encode(QStringLiteral("王")) + "?"));
    // GBK characters are written as GBK always was.
    QCOMPARE(Gbk::EncodeGb18030(QStringLiteral("王")), Gbk::Encode(QStringLiteral("王")));
    QCOMPARE(TGlobal(folder.SettingsPath()).str_kpy, QStringLiteral("王䶮"));
}

void TestSettings::unwritableFile_data() {
    QTest::addColumn<bool>("readOnlyFile"); // otherwise a folder stands where the file should be
    QTest::newRow("read-only file") << true;
    QTest::newRow("folder in the way") << false;
}

// Write must raise EIniFileException naming the path. The value set in memory must stay, and a
// read-only file must keep its old bytes.
void TestSettings::unwritableFile() {
    QFETCH(bool, readOnlyFile);
    ProgramFolder folder(false);
    const QString path = folder.SettingsPath();
    if (readOnlyFile) {
        folder.WriteFile(QStringLiteral("kelvaro.ini"), "[Judge]\nstrdyf=N\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    } else {
        // A directory at the settings path makes the file impossible to open for writing.
        QVERIFY(QDir().mkdir(path));
    }
    // Reading does not raise even when the path is unusable; only Write does.
    TGlobal g(path);
    g.strdyf = QStringLiteral("Y");
    try {
        g.Write();
        QFAIL("no error raised");
    } catch (const EIniFileException &e) {
        QCOMPARE(e.Message(), QStringLiteral("Unable to write to %1").arg(path));
    }
    QCOMPARE(g.strdyf, QStringLiteral("Y"));
    if (readOnlyFile)
        QCOMPARE(folder.ReadFile(QStringLiteral("kelvaro.ini")), QByteArray("[Judge]\nstrdyf=N\n"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
