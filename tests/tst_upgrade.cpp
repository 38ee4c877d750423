/*
 * Qt Test cases that open databases in older or newer layouts and check what the program does with
 * each. Each test builds a ProgramFolder and plants a database in it, either by copying a layout
 * file or by running statements on the server. It then calls Database::Open on a TDemoDM and
 * checks the single notice from Msg::TakeShown and App::Terminated. Finally it reads the database
 * back through short-lived connections of its own, under names like "look", "mm" and "copy". Each
 * of those names is removed after use so that it can be opened again.
 */
#include "backup/backupfiles.h"
#include "coresupport.h"
#include "data/database.h"
#include "data/demodm.h"
#include "data/upgrade.h"
#include "shell/app.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/passwords.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Databases of the layouts earlier versions wrote, opened by this one. On
// SQLite the files in tests/fixtures/layouts, each made by kelvaro-initdb
// of the commit its name begins with (see the README there); on the server
// the layout before versions, made by statements.
class TestUpgrade : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so every test below opens databases with
    // BackupFiles::UseForUpgrades already in effect.
    void initTestCase() { BackupFiles::UseForUpgrades(); }
    void olderLayoutIsUpgradedOnce_data();
    void olderLayoutIsUpgradedOnce();
    void newerLayoutIsRefusedUntouched();
    void noUpgradeWithoutItsSafetyCopy();
};

namespace {

// KELVARO_SOURCE_DIR is a string literal, so adjacent-literal joining builds the directory at
// compile time and only the name is appended at run time.
QString layouts(const QString &name) {
    return QStringLiteral(KELVARO_SOURCE_DIR "/tests/fixtures/layouts/") + name;
}

// One value read on a connection of the test's own.
QVariant valueOf(const ProgramFolder &folder, const QString &sql) {
    // v stays an invalid QVariant when the query fails or finds no row, so callers then get 0 from
    // toInt and false from toBool, after a warning naming the statement.
    QVariant v;
    {
        // The inner block destroys q and db before removeDatabase; removing a connection still
        // referenced makes Qt warn and leave it open.
        QSqlDatabase db = folder.OpenSeparately(QStringLiteral("look"));
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            v = q.value(0);
        else
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return v;
}

// Returns whether a slip with this number could be inserted; the tests read false as the
// slip-number index rejecting a number already used.
bool inserts(const ProgramFolder &folder, const QString &number) {
    return folder.RunSeparately(
        {QStringLiteral("insert into app_djb (djh, khxm, zje, sfzf) values ('%1', '新', 1, '')").arg(number)});
}

// The server's database brought back to the layout before versions:
// passwords as text, a slip-number index that lets numbers repeat, and
// two slips sharing one.
void makeOlderOnServer(const ProgramFolder &folder) {
    // The statements drop the version table and swap the unique slip-number index for a plain one,
    // so two slips can share 0000000002. They also set every password to plain '1'. On failure
    // QVERIFY returns from this helper and marks the test failed.
    QVERIFY(folder.RunSeparately({
        QStringLiteral("drop table kelvaro_schema"),
        QStringLiteral("drop index app_djb_djh"),
        QStringLiteral("create index app_djb_djh on app_djb (djh)"),
        QStringLiteral("update zgxxb set mm = '1'"),
        QStringLiteral("insert into app_djb (djh, khxm, zje, sfzf) values ('0000000001', '张三', 2999, '')"),
        QStringLiteral("insert into app_djb (djh, khxm, zje, sfzf) values ('0000000002', '李四', 1999, '')"),
        QStringLiteral("insert into app_djb (djh, khxm, zje, sfzf) values ('0000000002', '王五', 3999, '')"),
    }));
}

} // namespace

// Each row holds the fixture name, whether the layout has two slips numbered 0000000002, and
// whether passwords are text. The two flags predict words in the upgrade notice.
void TestUpgrade::olderLayoutIsUpgradedOnce_data() {
    QTest::addColumn<QString>("fixture"); // empty: the server's older layout
    QTest::addColumn<bool>("sharedNumber");
    QTest::addColumn<bool>("plainPasswords");
    if (OnServer()) {
        QTest::newRow("server, before versions") << QString() << true << true;
        return;
    }
    QTest::newRow("be6bbc6: passwords as text, numbers may repeat")
        << QStringLiteral("be6bbc6-plain-passwords-shared-number.mdb") << true << true;
    QTest::newRow("89ad7fe: passwords hashed, numbers may repeat")
        << QStringLiteral("89ad7fe-hashed-passwords-shared-number.mdb") << true << false;
    QTest::newRow("8f4f620: numbers unique") << QStringLiteral("8f4f620-unique-numbers.mdb") << false << false;
    QTest::newRow("6578718: the known password in one form")
        << QStringLiteral("6578718-known-password-form.mdb") << false << false;
    QTest::newRow("7a9ed1f: the last before versions")
        << QStringLiteral("7a9ed1f-before-versions.mdb") << false << false;
}

void TestUpgrade::olderLayoutIsUpgradedOnce() {
    QFETCH(QString, fixture);
    QFETCH(bool, sharedNumber);
    QFETCH(bool, plainPasswords);
    // The argument is true exactly for the server row, whose fixture is empty.
    ProgramFolder folder(fixture.isEmpty());
    if (fixture.isEmpty()) {
        makeOlderOnServer(folder);
    } else {
        // The copied file's mode is reset to owner read/write whatever the source's mode was, so
        // the database is writable and the later check on the copy's permissions starts from a
        // known mode.
        QVERIFY(QFile::copy(layouts(fixture), folder.DatabasePath()));
        QFile::setPermissions(folder.DatabasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const int slips = valueOf(folder, QStringLiteral("select count(*) from app_djb")).toInt();
    // At least three slips, as the server setup inserts; the counts compared later are taken
    // against this number.
    QVERIFY(slips >= 3);

    {
        // The scope ends dm before the backup folder is inspected and before the second open.
        TDemoDM dm;
        Database::Open(dm);
        QVERIFY(dm.democnn.Connected());
        const QList<Msg::Shown> shown = Msg::TakeShown();
        // Exactly one notice. It names the new version, and mentions 同号 and 明文 only when the row
        // says so: the be6bbc6 row expects both, 8f4f620 neither.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.contains(QStringLiteral("已经升级到第 %1 版").arg(Upgrade::kVersion)),
                 qPrintable(shown[0].text));
        QCOMPARE(shown[0].text.contains(QStringLiteral("同号")), sharedNumber);
        QCOMPARE(shown[0].text.contains(QStringLiteral("明文")), plainPasswords);
        QCOMPARE(dm.democnn.Dialect().SchemaVersion(dm.democnn.Database()), Upgrade::kVersion);
        // On the server, saves from several tills may now overlap.
        QCOMPARE(dm.democnn.SavesOverlap, OnServer());
    }
    // The copy from before: of the file as it was, or the server's dump,
    // listed for a restore.
    const QStringList copies =
        QDir(folder.Path(QStringLiteral("backup")))
            .entryList({QStringLiteral("qvnDemo-safety-*.mdb"), QStringLiteral("qvnDemo-safety-*.dump")}, QDir::Files);
    // Exactly one safety copy: a .mdb for a file, a .dump on the server.
    QCOMPARE(copies.size(), 1);
    if (fixture.isEmpty()) {
        const QString dump = folder.Path(QStringLiteral("backup/") + copies[0]);
        // An empty string from ArchiveProblem counts as a sound dump, and List must find it in the
        // backup folder.
        QCOMPARE(BackupFiles::Server::ArchiveProblem(dump), QString());
        QCOMPARE(BackupFiles::Server::List({folder.Path(QStringLiteral("backup"))}).size(), 1);
    } else {
        const QString copy = folder.Path(QStringLiteral("backup/") + copies[0]);
        // Masking with group and other read bits must leave nothing, so only the owner can read
        // the copy.
        QCOMPARE(QFile(copy).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        db.setDatabaseName(copy);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // One query returns the copy's slip count and whether kelvaro_initials exists in it.
        QVERIFY(q.exec(QStringLiteral("select count(*), (select count(*) from sqlite_master where name = "
                                      "'kelvaro_initials') from app_djb")) &&
                q.next());
        QCOMPARE(q.value(0).toInt(), slips);
        QCOMPARE(q.value(1).toInt(), 0); // taken before the program added anything
        // The query is finished, the handle closed and replaced before removeDatabase, so nothing
        // still uses "copy".
        q.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    }

    // Every slip stays, shared numbers on both slips.
    QCOMPARE(valueOf(folder, QStringLiteral("select count(*) from app_djb")).toInt(), slips);
    // Shared numbers survive: two slips carry 0000000002 when the layout had them, otherwise one.
    QCOMPARE(valueOf(folder, QStringLiteral("select count(*) from app_djb where djh = '0000000002'")).toInt(),
             sharedNumber ? 2 : 1);
    // No new slip takes a number in use, a shared one included.
    QVERIFY(!inserts(folder, QStringLiteral("0000000001")));
    // Even a number already on two slips is refused for a new one.
    QVERIFY(!inserts(folder, QStringLiteral("0000000002")));
    QVERIFY(inserts(folder, QStringLiteral("0000000004")));
    // A fresh number is taken once and then refused, so uniqueness holds for new slips.
    QVERIFY(!inserts(folder, QStringLiteral("0000000004")));
    // Every password hashed; the known one in the form the hint reads.
    {
        QSqlDatabase db = folder.OpenSeparately(QStringLiteral("mm"));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("select mm from zgxxb")));
        int employees = 0;
        while (q.next()) {
            ++employees;
            QVERIFY2(Passwords::IsHashed(q.value(0).toString()), qPrintable(q.value(0).toString()));
            // Each stored value must be a hash that matches the password "1" as Known::Yes.
            QCOMPARE(Passwords::IsKnown(q.value(0).toString(), QStringLiteral("1")), Passwords::Known::Yes);
        }
        // Every layout holds four employees.
        QCOMPARE(employees, 4);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mm"));

    // Told once: the next start opens it as it is.
    const QByteArray after = fixture.isEmpty() ? QByteArray() : folder.ReadFile(QStringLiteral("qvnDemo.mdb"));
    {
        TDemoDM dm;
        Database::Open(dm);
        // No notice on the second open, so the upgrade is not repeated.
        QVERIFY(Msg::TakeShown().isEmpty());
    }
    // Nor is a second safety copy taken.
    QCOMPARE(
        QDir(folder.Path(QStringLiteral("backup")))
            .entryList({QStringLiteral("qvnDemo-safety-*.mdb"), QStringLiteral("qvnDemo-safety-*.dump")}, QDir::Files)
            .size(),
        copies.size());
    QVERIFY(!App::Terminated());
}

void TestUpgrade::newerLayoutIsRefusedUntouched() {
    ProgramFolder folder;
    QVERIFY(folder.RunSeparately(
        OnServer() ? QStringList{QStringLiteral("update kelvaro_schema set version = %1").arg(Upgrade::kVersion + 1)}
                   : QStringList{QStringLiteral("PRAGMA user_version = %1").arg(Upgrade::kVersion + 1)}));
    // The file's bytes before the open, compared after the refusal to show it was not written.
    const QByteArray before = OnServer() ? QByteArray() : folder.ReadFile(QStringLiteral("qvnDemo.mdb"));
    TDemoDM dm;
    QVERIFY_THROWS_EXCEPTION(EAbort, Database::Open(dm));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    // The notice starts with "data error\n", mentions 更新版本, and names the version found, kVersion
    // + 1.
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("data error\n")) &&
                 shown[0].text.contains(QStringLiteral("更新版本")) &&
                 shown[0].text.contains(QStringLiteral("第 %1 版").arg(Upgrade::kVersion + 1)),
             qPrintable(shown[0].text));
    QVERIFY(App::Terminated());
    // The refusal leaves no connection open.
    QVERIFY(!dm.democnn.Connected());
    if (!OnServer())
        QCOMPARE(folder.ReadFile(QStringLiteral("qvnDemo.mdb")), before);
    // Not even the index of initials was added.
    QCOMPARE(valueOf(folder, OnServer() ? QStringLiteral("select to_regclass('kelvaro_initials') is null")
                                        : QStringLiteral("select count(*) = 0 from sqlite_master where name = "
                                                         "'kelvaro_initials'"))
                 .toBool(),
             true);
}

void TestUpgrade::noUpgradeWithoutItsSafetyCopy() {
    // As in the upgrade test, true on the server.
    ProgramFolder folder(OnServer());
    if (OnServer()) {
        makeOlderOnServer(folder);
    } else {
        QVERIFY(
            QFile::copy(layouts(QStringLiteral("be6bbc6-plain-passwords-shared-number.mdb")), folder.DatabasePath()));
        QFile::setPermissions(folder.DatabasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Where the backup folder should be, a file: no copy can be made.
    folder.WriteFile(QStringLiteral("backup"), "not a folder");
    TDemoDM dm;
    // With no copy possible, Open must throw EAbort rather than upgrade.
    QVERIFY_THROWS_EXCEPTION(EAbort, Database::Open(dm));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("data error\n数据库升级失败")), qPrintable(shown[0].text));
    QVERIFY(App::Terminated());
    // Nothing of the upgrade happened.
    QCOMPARE(valueOf(folder, QStringLiteral("select count(*) from zgxxb where mm = '1'")).toInt(), 4);
    // No version is recorded. On SQLite, user_version 0 makes 1 - min(1, 0) = 1, which reads as
    // true, while any positive version gives 0.
    QCOMPARE(valueOf(folder, OnServer() ? QStringLiteral("select to_regclass('kelvaro_schema') is null")
                                        : QStringLiteral("select 1 - min(1, user_version) from pragma_user_version"))
                 .toBool(),
             true);
}

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
