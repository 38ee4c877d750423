/*
 * Runs every file writer, the login dialog, saving a slip and database start-up against a 1 MiB
 * tmpfs that has been filled up. The tests then check what the operator is told and what is left
 * on disk. initTestCase mounts the tmpfs over a QTemporaryDir, init empties the mount before each
 * test, and cleanup deletes the filler, so every test starts on an empty small disk. Each test
 * first puts its old file or database in place, then calls fill to take the rest of the space,
 * then starts the write. makeRoom then frees the space so the same action can be tried again and
 * must succeed.
 */
#include "app/formdl.h"
#include "app/formmain.h"
#include "data/database.h"
#include "data/demodm.h"
#include "data/firstcontent.h"
#include "entry/entrytab.h"
#include "printing/report/engine.h"
#include "query/export.h"
#include "query/xlswriter.h"
#include "shell/app.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/operator.h"
#include "shell/settings.h"
#include "widgets/controls.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using Writer = std::function<void(const QString &file)>; // raises, or leaves the file as it was
// Declared as a metatype so a Writer can be a QTest data column; main also registers it with
// qRegisterMetaType before qExec runs the rows.
Q_DECLARE_METATYPE(Writer)

// Every file the program replaces, on a file system that is full: the old
// file stays as it was, the failure is reported, nothing half-written is
// left. The suite runs in a mount namespace of its own (CTest starts it
// with unshare), where it mounts a small tmpfs and fills it.
class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void writersKeepTheOldFile_data();
    void writersKeepTheOldFile();
    void loginOnAFullDiskSaysSoAndDoesNotLogIn();
    void saveOnAFullDiskSaysSoInChinese();
    void startOnAFullDiskNamesTheDisk();

private:
    QString path(const QString &name) const { return m_mount.filePath(name); }
    // The program's folder on the small disk, with its first-content database.
    void shopOnTheDisk();
    void fill();
    void makeRoom();
    QStringList leftovers() const;

    // Serves as both the temporary folder and the mount point: initTestCase mounts the tmpfs on
    // its path, so every path() result lies on the small file system.
    QTemporaryDir m_mount;
    // Set only after mount exits with 0, so cleanupTestCase unmounts only a file system this suite
    // mounted.
    bool m_mounted = false;
};

void TestFullDisk::initTestCase() {
    // A failed QVERIFY in initTestCase skips every test in the suite, so a missing namespace stops
    // the run at this point.
    QVERIFY(m_mount.isValid());
    QProcess mount;
    // size=1m keeps the file system small, so fill has only about a megabyte to write before the
    // disk is full.
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=1m"), QStringLiteral("tmpfs"), m_mount.path()});
    QVERIFY(mount.waitForFinished());
    // The failure message includes mount's own stderr, read as local 8-bit text, so a permission
    // problem shows its real cause.
    QVERIFY2(mount.exitCode() == 0,
             qPrintable(QStringLiteral("cannot mount a small file system for the test (run it under unshare -rm): %1")
                            .arg(QString::fromLocal8Bit(mount.readAllStandardError()))));
    m_mounted = true;
}

void TestFullDisk::cleanupTestCase() {
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {m_mount.path()});
}

void TestFullDisk::init() {
    // Both switches are set before any form exists; the tests read what Msg would have shown
    // through Msg::TakeShown.
    Msg::SetScripted(true);
    Modal::SetScripted(true);
    // makeRoom runs first, then every entry including hidden ones is deleted, so no database,
    // settings file or leftover from an earlier test reaches this one.
    makeRoom();
    const QStringList names = QDir(m_mount.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &n : names)
        QFileInfo(path(n)).isDir() ? (void)QDir(path(n)).removeRecursively() : (void)QFile::remove(path(n));
}

void TestFullDisk::cleanup() {
    // QtTest calls cleanup even after a failed test, so the space and the scripted switches are
    // always restored before the next init.
    makeRoom();
    Msg::SetScripted(false);
    Modal::SetScripted(false);
    // Clears the program file that shopOnTheDisk pointed at the mount.
    App::SetProgramFile(QString());
}

void TestFullDisk::shopOnTheDisk() {
    // Puts the program file on the mount, next to the kelvaro.ini and qvnDemo.mdb that the tests
    // create there.
    App::SetProgramFile(path(QStringLiteral("kelvaro")));
    App::ResetTerminated();
    // An empty terminate action lets startOnAFullDiskNamesTheDisk see App::Terminated() turn true
    // without ending the test process; ResetTerminated first clears the flag from an earlier test.
    App::SetTerminateAction([] {});
    QString error;
    // A failed QVERIFY2 here returns only from this helper, so each caller checks
    // QTest::currentTestFailed() afterwards and stops.
    QVERIFY2(FirstContent::Create(path(QStringLiteral("qvnDemo.mdb")), &error), qPrintable(error));
}

void TestFullDisk::fill() {
    QFile filler(path(QStringLiteral("filler")));
    // The file is opened unbuffered, so each write reaches the file system at once, and a short
    // write shows the exact point where the disk is full.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    // Writes 4096-byte blocks until one is written short, then single bytes until none fit, so no
    // free space is left for a small write to use.
    while (filler.write(block) == block.size()) {
    }
    // The last few bytes too.
    while (filler.write("x", 1) == 1) {
    }
}

void TestFullDisk::makeRoom() {
    // Deleting the one filler file gives back all the space fill took; QFile::remove just returns
    // false when the file is absent, as it is in init on the first test.
    QFile::remove(path(QStringLiteral("filler")));
}

QStringList TestFullDisk::leftovers() const {
    // Everything on the mount except the filler; writersKeepTheOldFile expects exactly the target
    // name here.
    QStringList names = QDir(m_mount.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("filler"));
    return names;
}

void TestFullDisk::writersKeepTheOldFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Writer>("write");
    // The settings file keeps its own words; the others say it in Chinese, and why.
    QTest::addColumn<QStringList>("said");
    Report::Template big;
    Report::Item item;
    // 20000 copies of one CJK character make the template larger than the 25-byte old file, which
    // the retry's size check relies on.
    item.text = QString(20000, QChar(0x5B57)); // a template of some size
    big.items.append(item);
    // said[0] must open the message and every entry must appear in it, as writersKeepTheOldFile
    // checks.
    const QStringList diskFull{QStringLiteral("无法写入文件"), QStringLiteral("已满")};
    QTest::newRow("settings") << QStringLiteral("kelvaro.ini") << Writer([](const QString &file) {
        TGlobal settings(file);
        // 6000 characters in str_kpy make the settings write larger than the old content.
        settings.str_kpy = QString(6000, QChar(0x540D));
        settings.Write();
    }) << QStringList{QStringLiteral("Unable to write to ")};
    QTest::newRow("template") << QStringLiteral("st.rmf")
                              << Writer([big](const QString &file) { Report::Save(big, file); }) << diskFull;
    QTest::newRow("prepared report") << QStringLiteral("slip.kpr") << Writer([big](const QString &file) {
        Report::SavePrepared({big, {}, QString()}, file);
    }) << diskFull;
    QTest::newRow("PDF export") << QStringLiteral("slip.pdf")
                                << Writer([big](const QString &file) { Report::ExportPdf(file, big, {}, QString()); })
                                << diskFull;
    // 3000 rows, each padded to ten digits (7 becomes 0000000007), give the spreadsheet a size
    // well above the old file.
    QTest::newRow("spreadsheet") << QStringLiteral("list.xls") << Writer([](const QString &file) {
        XlsWriter writer;
        writer.SetColumns({QStringLiteral("单据号")}, {ColumnKind::Text});
        for (int i = 0; i < 3000; ++i)
            writer.AddRow({QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'))});
        writer.Save(file);
    }) << diskFull;
    QTest::newRow("spreadsheet, newer format") << QStringLiteral("list.xlsx") << Writer([](const QString &file) {
        Export::WriteXlsx(file, {QStringLiteral("单据号")}, {ColumnKind::Text}, [](Export::XlsxWriter &writer) {
            for (int i = 0; i < 3000; ++i)
                writer.AddRow({QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'))});
            return true;
        });
    }) << diskFull;
}

void TestFullDisk::writersKeepTheOldFile() {
    QFETCH(QString, name);
    QFETCH(Writer, write);
    QFETCH(QStringList, said);
    // 25 bytes of known content, compared byte for byte after the failed write.
    const QByteArray old = "the file as it was before";
    {
        // The block closes the file before fill runs, so the old content is already on disk.
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    fill();
    bool raised = false;
    try {
        write(path(name));
    } catch (const Exception &e) {
        raised = true;
        // The message must begin with said[0] and name the file; for kelvaro.ini that is Unable to
        // write to followed by the name.
        QVERIFY2(e.Message().startsWith(said[0]) && e.Message().contains(name), qPrintable(e.Message()));
        for (const QString &words : said)
            QVERIFY2(e.Message().contains(words), qPrintable(e.Message()));
    }
    QVERIFY2(raised, "a failed write reported as success");
    QFile f(path(name));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    // Only the target remains, so nothing the writer created beside it during the failed attempt
    // was left behind.
    QCOMPARE(leftovers(), QStringList{name}); // no half-written temporary file
    // With room again, the same write goes through.
    makeRoom();
    // This write is not wrapped in try, so a throw now ends the test as a failure.
    write(path(name));
    // Larger than the 25 bytes of old, so the new content really replaced the old file.
    QVERIFY(QFileInfo(path(name)).size() > old.size());
}

void TestFullDisk::loginOnAFullDiskSaysSoAndDoesNotLogIn() {
    shopOnTheDisk();
    if (QTest::currentTestFailed())
        return;
    // Known settings content; after the failed login the file must still hold exactly these bytes.
    const QByteArray settingsBefore = "[Judge]\nstr_kpy=王丽\n";
    {
        QFile f(path(QStringLiteral("kelvaro.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(settingsBefore);
    }
    TGlobal settings(path(QStringLiteral("kelvaro.ini")));
    TDemoDM dm;
    TFormdl login(settings);
    login.SetDataModule(&dm);
    login.FormShow(); // the database is open and the numbers listed
    // The disk is filled only after FormShow, so the click below is the first action to meet the
    // full disk.
    fill();
    // Cleared first, so an empty Operator::Current at the end shows that this click logged no one
    // in.
    Operator::SetCurrent(QString());
    login.ComboBox1->setEditText(QStringLiteral("001"));
    login.Edit1->setText(QStringLiteral("1"));
    QTest::mouseClick(login.BitBtn1, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    // Exactly one message: the failed settings write is reported once, and no second message
    // follows it.
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("Unable to write to")), qPrintable(shown[0].text));
    QCOMPARE(Operator::Current(), QString()); // not logged in
    QFile f(path(QStringLiteral("kelvaro.ini")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), settingsBefore);
    // The connection is closed before the next test's init deletes the database.
    dm.democnn.Close();
}

void TestFullDisk::saveOnAFullDiskSaysSoInChinese() {
    shopOnTheDisk();
    if (QTest::currentTestFailed())
        return;
    TGlobal settings(path(QStringLiteral("kelvaro.ini")));
    TFormmain form(settings);
    TDemoDM dm;
    form.SetDataModule(&dm);
    Database::Open(dm);
    form.TabSheet1->StartUp();
    TEntryTab &tab = *form.TabSheet1;
    tab.SetText(1, QString(2000, QChar(0x5F20))); // a slip large enough to need new pages
    tab.SetText(3, QString(2000, QChar(0x5730)));
    tab.SetText(7, QStringLiteral("冰箱"));
    tab.SetText(13, QStringLiteral("100"));
    fill();
    // BitBtn5 saves the whole slip on the entry tab.
    QTest::mouseClick(tab.BitBtn5, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    const QStringList lines = shown[0].text.split(QLatin1Char('\n'));
    // The first line must open with 保存单据失败： and contain 磁盘.
    QVERIFY2(lines.size() >= 2 && lines[0].startsWith(QStringLiteral("保存单据失败：")) &&
                 lines[0].contains(QStringLiteral("磁盘")),
             qPrintable(shown[0].text));
    // The engine's own words below, for whoever looks into it.
    QVERIFY2(lines[1].contains(QLatin1String("full")) || lines[1].contains(QLatin1String("I/O")),
             qPrintable(shown[0].text));
    QCOMPARE(tab.Text(1), QString(2000, QChar(0x5F20))); // the slip stays on screen
    // With room again, the same click saves without any message and clears the slip, so Text(1) is
    // empty.
    makeRoom();
    QTest::mouseClick(tab.BitBtn5, Qt::LeftButton);
    QVERIFY(Msg::TakeShown().isEmpty());
    QCOMPARE(tab.Text(1), QString());
    dm.democnn.Close();
}

void TestFullDisk::startOnAFullDiskNamesTheDisk() {
    shopOnTheDisk();
    if (QTest::currentTestFailed())
        return;
    {
        TDemoDM dm; // one start, as every day: the database keeps its log beside it from now on
        Database::Open(dm);
        dm.democnn.Close();
    }
    fill();
    TDemoDM dm;
    // Opening must abort with EAbort after exactly one message that starts with the data error
    // heading, contains 磁盘 and names the mount path.
    QVERIFY_THROWS_EXCEPTION(EAbort, Database::Open(dm));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("data error\n数据库打不开：")) &&
                 shown[0].text.contains(QStringLiteral("磁盘")) && shown[0].text.contains(m_mount.path()),
             qPrintable(shown[0].text));
    // Start-up also asked the program to end; the empty terminate action from shopOnTheDisk keeps
    // the test process running.
    QVERIFY(App::Terminated());
}

int main(int argc, char **argv) {
    // Registered before qExec so the Writer column's values can be stored and fetched.
    qRegisterMetaType<Writer>();
    // A full QApplication, since the login and main forms are real widgets.
    QApplication app(argc, argv);
    TestFullDisk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fulldisk.moc"
