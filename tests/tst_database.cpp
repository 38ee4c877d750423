/*
 * Tests how Database::Open connects a TDemoDM to the program's SQLite file, how FirstContent
 * builds a new database, how App chooses the data folder and how DataFolder prepares it on first
 * start. Each test starts from a ProgramFolder and then sets up the files a case needs. Failures
 * are checked through Msg::TakeShown, which hands back the messages shown so far, and through
 * App::Terminated. Success is checked through the connection state and query results.
 * dataFolderChosen changes HOME, XDG_DATA_HOME and the working directory, and restores all three
 * before it compares.
 */
#include "data/database.h"
#include "data/datafolder.h"
#include "data/demodm.h"
#include "data/firstcontent.h"
#include "shell/app.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/operator.h"
#include "shell/passwords.h"
#include "shell/settings.h"
#include "coresupport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

// Qt Test class: each private slot is a test, and a slot ending in _data supplies rows that QTest
// runs through its same-named test, one run per row, read back with QFETCH.
class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void unusableFileIsDataError_data();
    void unusableFileIsDataError();
    void unknownEngineIsRefusedByName_data();
    void unknownEngineIsRefusedByName();
    void opensTwiceAsOneConnection();
    void folderWithBlanksAndChinese();
    void firstContentIsNeverWrittenOverADatabase();
    void closingClosesTheQueries();
    void dataFolderChosen_data();
    void dataFolderChosen();
    void firstStartInANewDataFolder_data();
    void firstStartInANewDataFolder();
};

// Three ways the file can be unusable: absent, not SQLite at all, or SQLite without the required
// tables. reason is text the shown message must contain.
void TestDatabase::unusableFileIsDataError_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("reason");     // the second line says why
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("找不到数据库文件");
    QTest::newRow("not a database") << QByteArray("Standard Jet DB, or anything else that is not SQLite\n")
                                    << QStringLiteral("not a database");
    QTest::newRow("database without the tables")
        << QByteArray("create table other (a)") << QStringLiteral("缺少数据表：app_djb、app_djbdy");
}

// Content starting with "create" is run as SQL in a new SQLite file; other non-empty content is
// written as raw bytes; empty content leaves no file.
void TestDatabase::unusableFileIsDataError() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    ProgramFolder folder(false);
    if (content.startsWith("create")) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
            db.setDatabaseName(folder.DatabasePath());
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QString::fromLatin1(content)));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make"));
    } else if (!content.isEmpty()) {
        folder.WriteFile(QStringLiteral("qvnDemo.mdb"), content);
    }
    // Kept so that the file can be shown unchanged after the failed open.
    const QByteArray before = folder.ReadFile(QStringLiteral("qvnDemo.mdb"));

    TDemoDM dm;
    // On each of these inputs Open shows exactly one message and throws EAbort rather than
    // returning, and App records that it is terminating.
    QVERIFY_THROWS_EXCEPTION(EAbort, Database::Open(dm));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("data error\n")), qPrintable(shown[0].text));
    QVERIFY2(shown[0].text.contains(reason), qPrintable(shown[0].text));
    QCOMPARE(shown[0].title, QStringLiteral("Kelvaro"));
    QCOMPARE(shown[0].icon, Msg::Icon::None);
    QVERIFY(App::Terminated());
    QVERIFY(!dm.democnn.Connected());
    // Opening never makes or changes the file.
    QCOMPARE(QFile::exists(folder.DatabasePath()), !content.isEmpty());
    QCOMPARE(folder.ReadFile(QStringLiteral("qvnDemo.mdb")), before);
}

// Any engine name other than SQLite must be refused, a near miss included; the lower-case "sqlite"
// must be accepted.
void TestDatabase::unknownEngineIsRefusedByName_data() {
    QTest::addColumn<QByteArray>("engine");
    QTest::addColumn<bool>("refused");
    QTest::newRow("Oracle") << QByteArray("Oracle") << true;
    QTest::newRow("a misspelt server") << QByteArray("PostgreSLQ") << true;
    QTest::newRow("SQLite said outright") << QByteArray("sqlite") << false;
}

void TestDatabase::unknownEngineIsRefusedByName() {
    QFETCH(QByteArray, engine);
    QFETCH(bool, refused);
    ProgramFolder folder; // the file beside the program is there, and must not be taken instead
    // The Host line is there so a refused engine is not silently mistaken for a usable server
    // setting.
    folder.WriteFile(QStringLiteral("kelvaro.ini"), "[Database]\nEngine=" + engine + "\nHost=10.0.0.9\n");
    TDemoDM dm;
    if (!refused) {
        // The accepted case must open without throwing and show nothing.
        Database::Open(dm);
        QVERIFY(dm.democnn.Connected());
        QVERIFY(Msg::TakeShown().isEmpty());
        return;
    }
    QVERIFY_THROWS_EXCEPTION(EAbort, Database::Open(dm));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    // The message must quote the setting as "Engine=<name>" so the user can find the line at
    // fault.
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("data error\n")) &&
                 shown[0].text.contains(QStringLiteral("Engine=") + QString::fromLatin1(engine)),
             qPrintable(shown[0].text));
    QVERIFY(App::Terminated());
    QVERIFY(!dm.democnn.Connected());
}

// The count is taken before the first Open, so after two calls the number of registered Qt
// connections must be what it was: Open adds none and reuses the one it has.
void TestDatabase::opensTwiceAsOneConnection() {
    ProgramFolder folder;
    TDemoDM dm;
    const int connections = QSqlDatabase::connectionNames().size();
    Database::Open(dm);
    Database::Open(dm);
    QVERIFY(dm.democnn.Connected());
    QCOMPARE(QSqlDatabase::connectionNames().size(), connections);
    QCOMPARE(dm.democnn.ConnectionString, folder.DatabasePath());
    QVERIFY(!App::Terminated());
    QVERIFY(Msg::TakeShown().isEmpty());
}

// The folder name holds a space, CJK characters and '#', so any step that splits, escapes or
// misreads the path would fail to create or open the file.
void TestDatabase::folderWithBlanksAndChinese() {
    ProgramFolder folder(false);
    const QString sub = folder.Path(QStringLiteral("我的 程序#1"));
    QVERIFY(QDir().mkpath(sub));
    QString error;
    QVERIFY2(FirstContent::Create(sub + QStringLiteral("/qvnDemo.mdb"), &error), qPrintable(error));
    // Made for its owner's eyes alone, whatever the umask.
    const QFileDevice::Permissions made = QFileInfo(sub + QStringLiteral("/qvnDemo.mdb")).permissions();
    QVERIFY(made.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(int(made & 0x0077), 0); // nothing for the group or others
    // Points the program at the subfolder, so Open looks for qvnDemo.mdb there rather than in the
    // test folder.
    App::SetProgramFile(sub + QStringLiteral("/kelvaro"));
    TDemoDM dm;
    Database::Open(dm);
    dm.qcx.SQL.Add(QStringLiteral("select count(*) as expr1001 from zgxxb"));
    dm.qcx.Open();
    // The shipped content has four employees in zgxxb; expr1001 is the alias the query gives the
    // count.
    QCOMPARE(dm.qcx.FieldByName(QStringLiteral("expr1001")).AsInteger(), 4);
}

// Create must refuse a path where a database already exists and report why; the row inserted
// beforehand must survive the attempt.
void TestDatabase::firstContentIsNeverWrittenOverADatabase() {
    ProgramFolder folder;
    {
        TDemoDM dm;
        Database::Open(dm);
        dm.qin.SQL.Add(QStringLiteral("insert into app_khxxb (khxm) values ('老客户')"));
        dm.qin.ExecSQL();
    }
    QString error;
    QVERIFY(!FirstContent::Create(folder.DatabasePath(), &error));
    QVERIFY(!error.isEmpty());
    TDemoDM dm;
    Database::Open(dm);
    dm.qcx.SQL.Add(QStringLiteral("select * from app_khxxb"));
    dm.qcx.Open();
    QCOMPARE(dm.qcx.FieldByName(QStringLiteral("khxm")).AsString(), QStringLiteral("老客户"));

    // The shipped employees: the super user among them, each with the
    // default password, stored hashed.
    dm.qcx.Close();
    dm.qcx.SQL.Clear();
    dm.qcx.SQL.Add(QStringLiteral("select * from zgxxb order by iid "));
    dm.qcx.Open();
    QCOMPARE(dm.qcx.RecordCount(), 4);
    // After Open the cursor sits on the first row, the lowest iid, which must be the super user.
    QCOMPARE(dm.qcx.FieldByName(QStringLiteral("py")).AsString(), Operator::SuperUserNumber());
    // Every shipped employee must store a hash, and the default password must match each one.
    for (dm.qcx.First(); !dm.qcx.Eof(); dm.qcx.Next()) {
        const QString stored = dm.qcx.FieldByName(QStringLiteral("mm")).AsString();
        QVERIFY(Passwords::IsHashed(stored));
        QVERIFY(Passwords::Matches(FirstContent::DefaultPassword(), stored));
    }
}

// Closing the connection must deactivate its open queries; after that the file can be deleted and
// made again, and reconnecting plus reopening reads the new file's four employees.
void TestDatabase::closingClosesTheQueries() {
    ProgramFolder folder;
    TDemoDM dm;
    Database::Open(dm);
    dm.qzg.SQL.Add(QStringLiteral("select * from zgxxb  order by iid "));
    dm.qzg.Open();
    QVERIFY(dm.qzg.Active());
    dm.democnn.SetConnected(false);
    QVERIFY(!dm.qzg.Active());
    // Released: the file can be replaced while the connection is closed.
    QVERIFY(QFile::remove(folder.DatabasePath()));
    QString error;
    QVERIFY(FirstContent::Create(folder.DatabasePath(), &error));
    dm.democnn.SetConnected(true);
    dm.qzg.Open();
    QCOMPARE(dm.qzg.RecordCount(), 4);
}

// Precedence checked by these rows: --data over the shop's Folder setting, that over an absolute
// XDG_DATA_HOME, that over ~/.local/share; a build folder uses the program's own folder. A
// relative XDG_DATA_HOME and an empty Folder= fall through to the next choice.
void TestDatabase::dataFolderChosen_data() {
    QTest::addColumn<bool>("installed");      // <root>/usr/bin/kelvaro beside <root>/usr/share/kelvaro
    QTest::addColumn<QString>("commandLine"); // --data
    QTest::addColumn<QByteArray>("system");   // <root>/etc/kelvaro.ini
    QTest::addColumn<QString>("xdg");         // XDG_DATA_HOME
    QTest::addColumn<QString>("expected");    // under the temporary root; "<program>" beside the program
    QTest::newRow("build folder") << false << QString() << QByteArray() << QString() << QStringLiteral("<program>");
    // A relative --data resolves against the current directory, which the test sets to <root>/cwd,
    // giving <root>/cwd/shop/.
    QTest::newRow("build folder, --data") << false << QStringLiteral("shop") << QByteArray() << QString()
                                          << QStringLiteral("cwd/shop/");
    QTest::newRow("installed") << true << QString() << QByteArray() << QString()
                               << QStringLiteral("home/.local/share/kelvaro/");
    QTest::newRow("installed, XDG_DATA_HOME")
        << true << QString() << QByteArray() << QStringLiteral("xdg") << QStringLiteral("xdg/kelvaro/");
    QTest::newRow("installed, a relative XDG_DATA_HOME is ignored")
        << true << QString() << QByteArray() << QStringLiteral("relative")
        << QStringLiteral("home/.local/share/kelvaro/");
    // CRLF line ends and spaces around '=' in the shop's settings must still be read.
    QTest::newRow("installed, the whole shop's folder")
        << true << QString() << QByteArray("[Data]\r\nFolder = /srv/\xb5\xea\r\n") << QString()
        << QStringLiteral("/srv/店/");
    QTest::newRow("installed, --data over the shop's folder")
        << true << QStringLiteral("/mnt/till2") << QByteArray("[Data]\nFolder=/srv/shop\n") << QString()
        << QStringLiteral("/mnt/till2/");
    QTest::newRow("installed, an empty line in the shop's settings")
        << true << QString() << QByteArray("[Data]\nFolder=\n") << QString()
        << QStringLiteral("home/.local/share/kelvaro/");
}

void TestDatabase::dataFolderChosen() {
    QFETCH(bool, installed);
    QFETCH(QString, commandLine);
    QFETCH(QByteArray, system);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    QTemporaryDir root;
    // Canonical, so the expected paths match what App computes when the temporary path passes
    // through symbolic links.
    const QString r = QDir(root.path()).canonicalPath() + QLatin1Char('/');
    const QString bin = installed ? r + QStringLiteral("usr/bin/") : r + QStringLiteral("build/");
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(r + QStringLiteral("cwd")) && QDir().mkpath(r + QStringLiteral("etc")));
    if (installed)
        QVERIFY(QDir().mkpath(r + QStringLiteral("usr/share/kelvaro")));
    if (!system.isEmpty()) {
        QFile f(r + QStringLiteral("etc/kelvaro.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(system);
    }
    App::SetProgramFile(bin + QStringLiteral("kelvaro"));
    // Installed status comes only from where the program file sits; the system settings file
    // exists only for an installed program.
    QCOMPARE(App::Installed(), installed);
    QCOMPARE(App::SystemSettingsFile(), installed ? r + QStringLiteral("etc/kelvaro.ini") : QString());
    const QByteArray home = qgetenv("HOME");
    const QByteArray xdgBefore = qgetenv("XDG_DATA_HOME");
    const QString cwd = QDir::currentPath();
    // HOME points into the temporary root, so the default ~/.local/share case lands under it.
    qputenv("HOME", (r + QStringLiteral("home")).toLocal8Bit());
    if (xdg.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", (xdg == QLatin1String("relative") ? xdg : r + xdg).toLocal8Bit());
    QDir::setCurrent(r + QStringLiteral("cwd"));
    const QString chosen = App::ChooseDataDir(commandLine);
    // Restored before comparing, because a failing QCOMPARE returns at once and would leave the
    // process environment changed for later tests.
    QDir::setCurrent(cwd);
    qputenv("HOME", home);
    if (xdgBefore.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", xdgBefore);
    // Maps the row's expected value: "<program>" to the program folder, absolute paths as written,
    // anything else under the temporary root.
    const QString want = expected == QLatin1String("<program>") ? App::ProgramDir()
                         : expected.startsWith(QLatin1Char('/')) ? expected
                                                                 : r + expected;
    QCOMPARE(chosen, want);
}

// "." makes the folder exist but empty. A settings file naming a server, or an existing database,
// means no new database is made.
void TestDatabase::firstStartInANewDataFolder_data() {
    QTest::addColumn<QStringList>("present"); // files already in the data folder
    QTest::addColumn<bool>("created");
    QTest::newRow("no folder yet") << QStringList() << true;
    QTest::newRow("an empty folder") << QStringList{QStringLiteral(".")} << true;
    QTest::newRow("settings naming a server, no database") << QStringList{QStringLiteral("kelvaro.ini")} << false;
    QTest::newRow("a database, no template") << QStringList{QStringLiteral("qvnDemo.mdb")} << false;
}

// Prepare copies the template into the data folder in every case, creates the database only on a
// first start, and reports created and any problem.
void TestDatabase::firstStartInANewDataFolder() {
    QFETCH(QStringList, present);
    QFETCH(bool, created);
    ProgramFolder folder(false);
    // The shipped files, as the program's folder has them.
    folder.InstallTemplate();
    const QString data = folder.Path(QStringLiteral("数据 1/"));
    for (const QString &name : present) {
        QVERIFY(QDir().mkpath(data));
        if (name == QLatin1String("kelvaro.ini"))
            folder.WriteFile(QStringLiteral("数据 1/kelvaro.ini"), "[Database]\nEngine=PostgreSQL\nHost=10.0.0.9\n");
        else if (name != QLatin1String("."))
            folder.WriteFile(QStringLiteral("数据 1/") + name, "kept");
    }
    App::SetDataDir(data);
    const DataFolder::Prepared p = DataFolder::Prepare();
    // An empty problem means Prepare succeeded.
    QCOMPARE(p.problem, QString());
    QCOMPARE(p.created, created);
    // The template always, the database only at the first start; nothing
    // that was there changed.
    QCOMPARE(folder.ReadFile(QStringLiteral("数据 1/report/st.rmf")), folder.ReadFile(QStringLiteral("report/st.rmf")));
    QCOMPARE(QFile::exists(data + QStringLiteral("qvnDemo.mdb")),
             created || present.contains(QStringLiteral("qvnDemo.mdb")));
    if (present.contains(QStringLiteral("qvnDemo.mdb")))
        QCOMPARE(folder.ReadFile(QStringLiteral("数据 1/qvnDemo.mdb")), QByteArray("kept"));
    if (!created)
        return;
    // Only a folder Prepare made itself must be closed to group and others; a folder that already
    // existed keeps its permissions.
    if (present.isEmpty())
        QCOMPARE(QFile::permissions(data) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    // The first-start message must give the new database's path in native separators, name the
    // shipped users, and end with the password hint.
    const QString said = DataFolder::FirstStartMessage();
    QVERIFY2(said.contains(QDir::toNativeSeparators(data + QStringLiteral("qvnDemo.mdb"))) &&
                 said.contains(QStringLiteral("001 管理员")) && said.contains(QStringLiteral("004 李娜")) &&
                 said.endsWith(FirstContent::PasswordHint()),
             qPrintable(said));
    // The program opens it there, its settings there too.
    TDemoDM dm;
    Database::Open(dm);
    QVERIFY(dm.democnn.Connected());
    QCOMPARE(dm.democnn.ConnectionString, data + QStringLiteral("qvnDemo.mdb"));
    // Settings are read from the data folder too, not from beside the program.
    QCOMPARE(TGlobal::Path(), data + QStringLiteral("kelvaro.ini"));
    QVERIFY(Msg::TakeShown().isEmpty());
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
