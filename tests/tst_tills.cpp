#include "app/formdl.h"
#include "app/formmain.h"
#include "backup/backupfiles.h"
#include "backup/backupform.h"
#include "data/connection.h"
#include "data/database.h"
#include "data/demodm.h"
#include "data/dialect.h"
#include "data/firstcontent.h"
#include "data/import.h"
#include "entry/entrytab.h"
#include "entry/lookup.h"
#include "query/querytab.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/passwords.h"
#include "shell/settings.h"
#include "testsupport.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// Two tills on one database (the SQLite file, or with
// KELVARO_TEST_ENGINE=postgresql one server), saving at the same time.
class TestTills : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void tillsSaveWithoutOverwriting_data();
    void tillsSaveWithoutOverwriting();
    void aSlipLoadedAtOneTillUpdatesInPlace();
    void savesOverlapOnlyWhereNumbersAreUnique_data();
    void savesOverlapOnlyWhereNumbersAreUnique();
    void importMovesTheShopAcross();
    void importStoppedByABadValueLeavesNothing();
    void backupAndRestoreOnTheServer();
    void hostileArchivesBringOnlyRows_data();
    void hostileArchivesBringOnlyRows();
    void unreachableServerSaysWhy_data();
    void unreachableServerSaysWhy();
    void tillRidesOutAServerRestart();
    void listsRideOutAServerRestart_data();
    void listsRideOutAServerRestart();
    void commitLostOnTheWayIsNeitherLostNorDoubled();
};

namespace {

constexpr int kSlipsPerTill = 500;

// The private server, as its administrator would treat it: "restart",
// "halt" (down, as in a power cut) or "resume".
bool server(const char *action) {
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(KELVARO_SOURCE_DIR "/scripts/test-postgres"),
                 {QLatin1String(action), QString::fromLocal8Bit(qgetenv("KELVARO_PG_STATE"))});
    if (!script.waitForFinished(120000) || script.exitCode() != 0) {
        qWarning("test-postgres %s: %s", action, script.readAll().constData());
        return false;
    }
    return true;
}

// One till: saves `count` new slips, each for a customer named after
// `customers` (the till's tag for customers of its own).
int runTill(const QString &folder, const QString &tag, int count, const QString &customers) {
    App::SetProgramFile(folder + QStringLiteral("/kelvaro"));
    // What is measured is the numbering, not the wait: on a loaded machine
    // (a sanitizer build, other suites beside it) the other till's write
    // may hold the file longer than the five seconds a counter waits.
    SqliteDialect::SetBusyTimeoutMs(60000);
    Msg::SetScripted(true);
    Modal::SetScripted(true);
    TGlobal settings(TGlobal::PathForProgram(App::ProgramFile()));
    TFormmain form(settings);
    TDemoDM dm;
    form.SetDataModule(&dm);
    try {
        Database::Open(dm);
        form.TabSheet1->StartUp();
        TEntryTab &tab = *form.TabSheet1;
        for (int i = 1; i <= count; ++i) {
            tab.SetText(1, QStringLiteral("%1客户%2").arg(customers).arg(i));
            tab.SetText(2, QStringLiteral("%1-%2").arg(tag).arg(i));
            tab.SetText(7, QStringLiteral("冰箱"));
            tab.SetText(13, QString::number(i));
            tab.SetText(19, QStringLiteral("1"));
            tab.BitBtn5Click();
            for (const Msg::Shown &shown : Msg::TakeShown())
                if (!shown.text.contains(QStringLiteral("已保存为"))) {
                    fprintf(stderr, "till %s: %s\n", qPrintable(tag), qPrintable(shown.text));
                    return 1;
                }
        }
    } catch (const Exception &e) {
        fprintf(stderr, "till %s: %s\n", qPrintable(tag), qPrintable(e.Message()));
        return 1;
    }
    return 0;
}

// A new, empty database beside the folder's own on the tests' server; its
// connection text, or empty when it could not be made.
QString emptyServerDatabase(const ProgramFolder &folder, const QString &suffix) {
    const QString name = folder.ServerDatabase() + QLatin1Char('_') + suffix;
    const bool made = folder.RunSeparately({QStringLiteral("CREATE DATABASE %1 TEMPLATE kelvaro_template").arg(name)});
    return made ? ServerConnection(name) : QString();
}

} // namespace

void TestTills::initTestCase() {
    Look::Apply(*qApp);
}

void TestTills::tillsSaveWithoutOverwriting_data() {
    QTest::addColumn<bool>("sameCustomers");
    QTest::addColumn<int>("count");
    QTest::newRow("customers of their own") << false << 2;
    // Both add 客户1, 客户2, … at the same moment: each is added once.
    QTest::newRow("the same new customers") << true << 2;
    // Most saves meet another till's on the same number.
    QTest::newRow("four tills, the same new customers") << true << 4;
}

void TestTills::tillsSaveWithoutOverwriting() {
    QFETCH(bool, sameCustomers);
    QFETCH(int, count);
    ProgramFolder folder;
    QList<QProcess *> tills;
    const QStringList tags =
        QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")}.mid(0,
                                                                                                                count);
    for (const QString &tag : tags) {
        auto *till = new QProcess(this);
        till->setProcessChannelMode(QProcess::ForwardedChannels);
        till->start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--till"), folder.Path(QString()), tag, QString::number(kSlipsPerTill),
                     sameCustomers ? QString() : tag});
        tills << till;
    }
    for (QProcess *till : tills) {
        QVERIFY(till->waitForFinished(600000));
        QCOMPARE(till->exitStatus(), QProcess::NormalExit);
        QCOMPARE(till->exitCode(), 0);
    }
    QSqlDatabase db = folder.OpenSeparately(QStringLiteral("check"));
    QVERIFY(db.isOpen());
    {
        QSqlQuery q(db);
        // Every slip there, each under a number of its own, none overwritten.
        QVERIFY(q.exec(QStringLiteral("select count(*), count(distinct djh), count(distinct khxm) from app_djb")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), count * kSlipsPerTill);
        QCOMPARE(q.value(1).toInt(), count * kSlipsPerTill);
        QCOMPARE(q.value(2).toInt(), sameCustomers ? kSlipsPerTill : count * kSlipsPerTill);
        QVERIFY(q.exec(QStringLiteral("select min(djh), max(djh) from app_djb")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("0000000001"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("%1").arg(count * kSlipsPerTill, 10, 10, QLatin1Char('0')));
        // Each slip with its customer's data (the latest slip's, for a
        // customer of both), and every customer there once.
        QVERIFY(q.exec(QStringLiteral("select count(*) from app_djb s join app_khxxb k on k.khxm = s.khxm "
                                      "where k.lxdh = s.lxdh")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), sameCustomers ? kSlipsPerTill : count * kSlipsPerTill);
        QVERIFY(q.exec(QStringLiteral("select count(*), count(distinct khxm) from app_khxxb")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), sameCustomers ? kSlipsPerTill : count * kSlipsPerTill);
        QCOMPARE(q.value(1).toInt(), q.value(0).toInt());
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void TestTills::savesOverlapOnlyWhereNumbersAreUnique_data() {
    QTest::addColumn<bool>("unique");
    QTest::newRow("numbers kept unique") << true;
    // An older layout's index, under which two slips may share a number.
    QTest::newRow("numbers that may repeat") << false;
}

// Saves run side by side on the server only where the database keeps slip
// numbers unique; elsewhere (and in a file) they take turns as any writer.
void TestTills::savesOverlapOnlyWhereNumbersAreUnique() {
    QFETCH(bool, unique);
    ProgramFolder folder;
    if (!unique)
        QVERIFY(folder.RunSeparately(
            {QStringLiteral("drop index app_djb_djh"), QStringLiteral("create index app_djb_djh on app_djb (djh)")}));
    TDemoDM dm;
    Database::Open(dm);
    QCOMPARE(dm.democnn.SavesOverlap, OnServer() && unique);
}

void TestTills::aSlipLoadedAtOneTillUpdatesInPlace() {
    // Till A shows a new slip numbered 1; till B saves its slip 1 first.
    MainWindowFixture a;
    a.form->FormShow();
    TEntryTab &tab = *a.form->TabSheet1;
    QCOMPARE(tab.Text(5), QStringLiteral("0000000001"));
    QSqlDatabase b = a.folder.OpenSeparately(QStringLiteral("till-b"));
    QVERIFY(
        QSqlQuery(b).exec(QStringLiteral("insert into app_djb (djh, khxm, zje) values ('0000000001', '乙客户', 5)")));
    tab.SetText(1, QStringLiteral("甲客户"));
    tab.SetText(7, QStringLiteral("冰箱"));
    tab.BitBtn5Click();
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("0000000002")), qPrintable(shown[0].text));
    QSqlQuery q(b);
    QVERIFY(q.exec(QStringLiteral("select djh, khxm from app_djb order by djh")));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + q.value(1).toString();
    QCOMPARE(rows, QStringList({"0000000001乙客户", "0000000002甲客户"}));
    QCOMPARE(tab.Text(5), QStringLiteral("0000000003"));

    // B's slip loaded for correction at A (as the list does) updates in place.
    QVERIFY(q.exec(QStringLiteral("select iid from app_djb where djh = '0000000001'")) && q.next());
    const int iid = q.value(0).toInt();
    tab.SetText(5, QStringLiteral("0000000001"));
    tab.MarkStored(QStringLiteral("0000000001"));
    tab.SetText(1, QStringLiteral("乙客户"));
    tab.SetText(7, QStringLiteral("空调"));
    tab.BitBtn5Click();
    QVERIFY(Msg::TakeShown().isEmpty());
    QVERIFY(q.exec(QStringLiteral("select count(*), max(iid), max(spmc1) from app_djb where djh = '0000000001'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toInt(), iid);
    QCOMPARE(q.value(2).toString(), QStringLiteral("空调"));
    q = QSqlQuery();
    b.close();
    b = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("till-b"));
}

void TestTills::importMovesTheShopAcross() {
    if (!OnServer())
        QSKIP("the import moves a file onto the server: the suite's server run does it");
    // A shop's file with slips (one voided), customers, products, employees.
    ProgramFolder file; // on the server, with its own database there
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shop.mdb"));
    QString error;
    QVERIFY2(FirstContent::Create(path, &error), qPrintable(error));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shopfile"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("delete from app_djb")));
        for (int i = 1; i <= 300; ++i)
            QVERIFY(q.exec(QStringLiteral("insert into app_djb (djh, khxm, pyzjh, zje, drq, sfzf, xlh1) values "
                                          "('%1', '客户%2', 'kh', %3, '2026-11-%4 10:15:00', '%5', '序%2')")
                               .arg(i, 10, 10, QLatin1Char('0'))
                               .arg(i)
                               .arg(i * 1.5)
                               .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                               .arg(i == 7 ? QStringLiteral("是") : QString())));
        QVERIFY(q.exec(QStringLiteral("delete from app_djb where djh = '0000000150'"))); // a gap in the keys
        QVERIFY(q.exec(
            QStringLiteral("insert into app_khxxb (khxm, pyzjh, lxdh, khdz) values ('曾伟', 'cw', '139', '北京路')")));
        // Text as a shop types it and as other programs leave it: the
        // separators of a bulk copy, its marker of no value, none at all.
        QVERIFY(
            q.prepare(QStringLiteral("insert into app_khxxb (khxm, pyzjh, lxdh, khdz, bz) values (?, ?, ?, ?, ?)")));
        q.addBindValue(QStringLiteral("制表\t符"));
        q.addBindValue(QStringLiteral("\\N"));
        q.addBindValue(QString(""));
        q.addBindValue(QStringLiteral("二楼\n302室\r\n后门"));
        q.addBindValue(QVariant(QMetaType(QMetaType::QString)));
        QVERIFY(q.exec());
        QVERIFY(q.exec(QStringLiteral("insert into app_khxxb (khxm, khdz) values ('反斜杠', 'C:\\\\单据\\N')")));
        QVERIFY(q.exec(QStringLiteral("insert into app_spxxb (spmc, pyzjh, dj) values ('空调', 'kd', 2999.5)")));
        QVERIFY(
            q.exec(QStringLiteral("insert into zgxxb (zgxm, py, bz, mm) values ('赵六', '009', '开票员', 'Old1')")));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("shopfile"));
    }
    // Into a new, empty database on the server.
    const QString target = emptyServerDatabase(file, QStringLiteral("import"));
    QVERIFY(!target.isEmpty());
    const Import::Result moved = Import::FromFile(path, target);
    QVERIFY2(moved.ok, qPrintable(moved.error));
    QVERIFY2(moved.report.contains(QStringLiteral("app_djb: 299")), qPrintable(moved.report));

    // The same content, key for key.
    QSqlDatabase server = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("moved"));
    server.setConnectOptions(target);
    QVERIFY(server.open());
    QSqlQuery q(server);
    QVERIFY(q.exec(QStringLiteral("select iid, djh, khxm, zje, drq, sfzf, xlh1 from app_djb order by iid")));
    int rows = 0;
    while (q.next()) {
        ++rows;
        const int iid = q.value(0).toInt();
        const int i = iid; // slips were written in number order
        QCOMPARE(q.value(1).toString(), QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
        QCOMPARE(q.value(2).toString(), QStringLiteral("客户%1").arg(i));
        QCOMPARE(q.value(3).toDouble(), i * 1.5);
        QCOMPARE(q.value(4).toDateTime(), QDateTime(QDate(2026, 11, 1 + i % 28), QTime(10, 15)));
        QCOMPARE(q.value(5).toString(), i == 7 ? QStringLiteral("是") : QString());
        QCOMPARE(q.value(6).toString(), QStringLiteral("序%1").arg(i));
    }
    QCOMPARE(rows, 299);
    QVERIFY(q.exec(QStringLiteral("select khxm, lxdh, khdz from app_khxxb order by iid")) && q.next());
    QCOMPARE(q.value(0).toString() + q.value(1).toString() + q.value(2).toString(), QStringLiteral("曾伟139北京路"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("制表\t符"));
    QVERIFY(!q.value(1).isNull()); // empty text stays empty text
    QCOMPARE(q.value(1).toString(), QString());
    QCOMPARE(q.value(2).toString(), QStringLiteral("二楼\n302室\r\n后门"));
    QVERIFY(q.next());
    QCOMPARE(q.value(2).toString(), QStringLiteral("C:\\\\单据\\N"));
    QVERIFY(q.exec(QStringLiteral("select pyzjh, bz from app_khxxb where khxm = '制表\t符'")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("\\N")); // the text, not a missing value
    QVERIFY(q.value(1).isNull());                           // and a missing value stays missing
    QVERIFY(q.exec(QStringLiteral("select count(*) from zgxxb")) && q.next());
    QCOMPARE(q.value(0).toInt(), 5);
    // The password the file held as typed arrives hashed, and still lets its employee in.
    QVERIFY(q.exec(QStringLiteral("select mm from zgxxb where py = '009'")) && q.next());
    QVERIFY2(Passwords::IsHashed(q.value(0).toString()), qPrintable(q.value(0).toString()));
    QVERIFY(Passwords::Matches(QStringLiteral("old1"), q.value(0).toString()));
    // New rows go on after the highest key.
    QVERIFY(q.exec(QStringLiteral("insert into app_djb (djh) values ('0000000301') returning iid")) && q.next());
    QCOMPARE(q.value(0).toInt(), 301);
    q = QSqlQuery();
    server.close();
    server = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("moved"));
    // A second import is refused: the server already holds slips.
    const Import::Result again = Import::FromFile(path, target);
    QVERIFY(!again.ok);
    QVERIFY2(again.error.contains(QStringLiteral("already holds")), qPrintable(again.error));
}

void TestTills::importStoppedByABadValueLeavesNothing() {
    if (!OnServer())
        QSKIP("the import moves a file onto the server: the suite's server run does it");
    // A file another program wrote into: a word where a price belongs, far
    // enough down that the copy is under way when the server refuses it.
    ProgramFolder file;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shop.mdb"));
    QString error;
    QVERIFY2(FirstContent::Create(path, &error), qPrintable(error));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("badfile"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(db.transaction());
        for (int i = 1; i <= 3000; ++i)
            QVERIFY(q.exec(QStringLiteral("insert into app_djb (djh, khxm, dj1) values ('%1', '客户', %2)")
                               .arg(i, 10, 10, QLatin1Char('0'))
                               .arg(i == 2500 ? QStringLiteral("'三百'") : QStringLiteral("300"))));
        QVERIFY(db.commit());
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("badfile"));
    }
    const QString target = emptyServerDatabase(file, QStringLiteral("bad"));
    QVERIFY(!target.isEmpty());
    const Import::Result moved = Import::FromFile(path, target);
    QVERIFY(!moved.ok);
    QVERIFY2(moved.error.contains(QStringLiteral("app_djb")) && moved.error.contains(QStringLiteral("三百")),
             qPrintable(moved.error));
    // Nothing of it stayed: not the employees copied before, not the slips before the bad one.
    QSqlDatabase server = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bad"));
    server.setConnectOptions(target);
    QVERIFY(server.open());
    QSqlQuery q(server);
    QVERIFY(!q.exec(QStringLiteral("select count(*) from zgxxb"))); // the schema went with it
    q = QSqlQuery();
    server.close();
    server = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bad"));
    // And the same file, mended, goes across afterwards.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("badfile"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("update app_djb set dj1 = 300 where djh = '0000002500'")));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("badfile"));
    }
    const Import::Result again = Import::FromFile(path, target);
    QVERIFY2(again.ok, qPrintable(again.error));
    QVERIFY2(again.report.contains(QStringLiteral("app_djb: 3000")), qPrintable(again.report));
}

void TestTills::backupAndRestoreOnTheServer() {
    if (!OnServer())
        QSKIP("backups of the file: tst_backup");
    MainWindowFixture f;
    f.form->FormShow();
    QSqlQuery q(f.dm->democnn.Database());
    QVERIFY(q.exec(QStringLiteral("insert into app_djb (djh, khxm, zje) values ('0000000001', '备份前', 10)")));
    {
        TFormxtbf backup(*f.dm);
        QVERIFY2(backup.Source->text().contains(f.folder.ServerDatabase()), qPrintable(backup.Source->text()));
        Clock::SetFixed(QDateTime(QDate(2026, 12, 1), QTime(18, 0)));
        QTest::mouseClick(backup.BitBtn1, Qt::LeftButton);
        Clock::SetFixed(QDateTime());
    }
    const QString archive = f.folder.Path(QStringLiteral("backup/qvnDemo-20261201-180000.dump"));
    QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("数据备份完毕")) &&
                 shown[0].text.contains(QDir::toNativeSeparators(archive)),
             qPrintable(shown[0].text));
    QVERIFY(q.exec(QStringLiteral("insert into app_djb (djh, khxm, zje) values ('0000000002', '备份后', 20)")));

    // 恢复 as the fourth tab opens it, the newest archive chosen.
    Modal::Queue([](QDialog &dialog) { QTest::mouseClick(static_cast<TFormxtbf &>(dialog).BitBtn2, Qt::LeftButton); });
    Modal::Queue([](QDialog &dialog) {
        auto &list = static_cast<TFormhf &>(dialog);
        QCOMPARE(list.List->rowCount(), 1);
        QCOMPARE(list.List->item(0, 2)->text(), QStringLiteral("—")); // slips unknown in an archive
        QTest::mouseClick(list.RestoreButton, Qt::LeftButton);
    });
    Msg::QueueAnswer(Msg::Answer::Yes);
    f.form->SpeedButton36Click();
    shown = Msg::TakeShown();
    QVERIFY2(shown.size() == 2, qPrintable(shown.value(0).text));
    QVERIFY2(shown[1].text.startsWith(QStringLiteral("数据恢复完毕")), qPrintable(shown[1].text));
    QSqlQuery after(f.dm->democnn.Database());
    QVERIFY(after.exec(QStringLiteral("select khxm from app_djb order by iid")));
    QStringList names;
    while (after.next())
        names << after.value(0).toString();
    QCOMPARE(names, QStringList{QStringLiteral("备份前")});
    // The data before the restore, kept.
    QCOMPARE(QDir(f.folder.Path(QStringLiteral("backup"))).entryList({QStringLiteral("qvnDemo-safety-*.dump")}).size(),
             1);
    QCOMPARE(f.form->TabSheet1->Text(5), QStringLiteral("0000000002"));

    // Without the client programs installed, that is the reason given.
    QTemporaryDir none;
    BackupFiles::Server::SetToolFolders({none.path()});
    Modal::Queue([](QDialog &dialog) { QTest::mouseClick(static_cast<TFormxtbf &>(dialog).BitBtn2, Qt::LeftButton); });
    Modal::Queue(
        [](QDialog &dialog) { QTest::mouseClick(static_cast<TFormhf &>(dialog).RestoreButton, Qt::LeftButton); });
    f.form->SpeedButton36Click();
    BackupFiles::Server::SetToolFolders({});
    shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("没有找到 pg_restore")) &&
                 !shown[0].text.contains(QStringLiteral("不是本系统")),
             qPrintable(shown[0].text));
}

void TestTills::cleanup() {
    TEntryTab::AfterSlipWritten() = nullptr;
    TConnection::BeforeCommit() = nullptr;
    // A test that stopped half way leaves the server up for the next.
    if (OnServer() && QTest::currentTestFailed())
        server("resume");
}

void TestTills::tillRidesOutAServerRestart() {
    if (!OnServer())
        QSKIP("a file has no server to restart");
    MainWindowFixture f;
    f.form->FormShow();
    TEntryTab &tab = *f.form->TabSheet1;
    QStringList reported; // the slips the till said it saved
    const auto fill = [&tab](const QString &customer) {
        tab.SetText(1, customer);
        tab.SetText(7, QStringLiteral("冰箱"));
        tab.SetText(13, QStringLiteral("100"));
        tab.SetText(19, QStringLiteral("1"));
    };
    // Saves with the 保存 button, as the operator does: true when the form
    // moved on to a new slip.
    const auto save = [&tab, &reported]() {
        const QString number = tab.Text(5);
        const QString customer = tab.Text(1);
        QTest::mouseClick(tab.BitBtn5, Qt::LeftButton);
        if (tab.Text(1) == customer)
            return false; // still on screen
        reported << number;
        return true;
    };

    fill(QStringLiteral("重启前"));
    QVERIFY(save());
    QVERIFY(Msg::TakeShown().isEmpty());

    // Restarted between two slips: the next save simply goes through.
    QVERIFY(server("restart"));
    fill(QStringLiteral("重启后"));
    QVERIFY(save());
    QVERIFY(Msg::TakeShown().isEmpty());

    // Restarted while a slip is being saved, between its two writes: the
    // save is made once more on the new connection.
    bool restarted = false;
    TEntryTab::AfterSlipWritten() = [&restarted] {
        if (!restarted)
            restarted = server("restart");
    };
    fill(QStringLiteral("保存时重启"));
    QVERIFY(save());
    QVERIFY(restarted);
    QVERIFY(Msg::TakeShown().isEmpty());

    // Down while a slip is being saved, and still down: the operator is
    // told, the slip stays on screen, and once the server is back the next
    // press saves it.
    bool halted = false;
    TEntryTab::AfterSlipWritten() = [&halted] {
        if (!halted)
            halted = server("halt");
    };
    fill(QStringLiteral("停机时"));
    QVERIFY(!save());
    QVERIFY(halted);
    QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("保存单据失败：连接不上数据库服务器")), qPrintable(shown[0].text));
    QCOMPARE(tab.Text(1), QStringLiteral("停机时"));
    QVERIFY(!save()); // pressed again while it is down
    shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("连接不上数据库服务器")), qPrintable(shown[0].text));
    TEntryTab::AfterSlipWritten() = nullptr;
    QVERIFY(server("resume"));
    QVERIFY(save());
    QVERIFY(Msg::TakeShown().isEmpty());

    // Every slip reported saved is there once, with its customer; no other.
    QSqlQuery q(f.dm->democnn.Database());
    QVERIFY(q.exec(QStringLiteral("select djh, khxm from app_djb order by djh")));
    QStringList numbers, customers;
    while (q.next()) {
        numbers << q.value(0).toString();
        customers << q.value(1).toString();
    }
    QCOMPARE(numbers, reported);
    QCOMPARE(customers, (QStringList{QStringLiteral("重启前"), QStringLiteral("重启后"), QStringLiteral("保存时重启"),
                                     QStringLiteral("停机时")}));
    QVERIFY(q.exec(QStringLiteral("select count(*), count(distinct khxm) from app_khxxb where khxm in "
                                  "('重启前', '重启后', '保存时重启', '停机时')")) &&
            q.next());
    QCOMPARE(q.value(0).toInt(), 4);
    QCOMPARE(q.value(1).toInt(), 4);
    // The lists of the other tabs work on.
    QTest::mouseClick(f.form->TabSheet2->BitBtn15, Qt::LeftButton);
    QVERIFY(Msg::TakeShown().isEmpty());
}

void TestTills::listsRideOutAServerRestart_data() {
    QTest::addColumn<bool>("lookedUp"); // by another reading, its rows read by key; else a list by row key
    QTest::addColumn<bool>("scrolled"); // to its end before the restart: the first rows are let go
    QTest::newRow("a look-up, read on") << true << false;
    QTest::newRow("a look-up, its first rows read again") << true << true;
    QTest::newRow("a list by row key, read on") << false << false;
    QTest::newRow("a list by row key, its first rows read again") << false << true;
}

// A long list on screen while the server restarts: the next rows it reads
// come over the new connection, and it still holds every row once, in order.
void TestTills::listsRideOutAServerRestart() {
    QFETCH(bool, lookedUp);
    QFETCH(bool, scrolled);
    if (!OnServer())
        QSKIP("a file has no server to restart");
    MainWindowFixture f;
    f.form->FormShow();
    // More than the rows a list keeps in memory, all found by 曾's other reading.
    QSqlQuery raw(f.dm->democnn.Database());
    QVERIFY2(raw.exec(QStringLiteral(
                 "insert into app_khxxb (khxm, pyzjh) select '曾' || "
                 "substr('伟芳娜秀英敏静丽强磊', i % 10 + 1, 1) || i, 'c' from generate_series(1, 6000) i")),
             qPrintable(raw.lastError().text()));
    const QString order = lookedUp ? QStringLiteral("order by khxm") : QStringLiteral("order by iid");
    QStringList expected;
    QVERIFY(raw.exec(QStringLiteral("select khxm from app_khxxb where khxm like '曾%' ") +
                     f.dm->democnn.Dialect().Adapted(order)));
    while (raw.next())
        expected << raw.value(0).toString();
    TQuery &q = f.dm->qdckh;
    if (lookedUp) {
        QCOMPARE(OpenByAnyReading(q, QStringLiteral("app_khxxb"), QStringLiteral("khxm"), QStringLiteral("z"), order),
                 2);
    } else {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(QStringLiteral("select * from app_khxxb where khxm like '曾%' order by iid"));
        q.Open();
    }
    const int name = q.FieldIndex(QStringLiteral("khxm"));
    if (scrolled) {
        q.FetchUpTo(INT_MAX);
        q.SetRecNo(q.FetchedCount() - 1);
    }
    QVERIFY(server("restart"));
    QStringList listed;
    try {
        q.FetchUpTo(INT_MAX);
        for (int r = 0; r < q.FetchedCount(); ++r)
            listed << q.Text(r, name);
    } catch (const Exception &e) {
        QFAIL(qPrintable(e.Message()));
    }
    QCOMPARE(listed, expected);
}

void TestTills::commitLostOnTheWayIsNeitherLostNorDoubled() {
    if (!OnServer())
        QSKIP("a file has no connection to lose");
    MainWindowFixture f;
    f.form->FormShow();
    TEntryTab &tab = *f.form->TabSheet1;
    TConnection &connection = f.dm->democnn;
    // Whether a transaction went through is the server's to say, by its id.
    connection.StartTransaction();
    const QString kept = connection.TransactionId();
    QVERIFY(!kept.isEmpty());
    connection.Commit();
    connection.StartTransaction();
    const QString dropped = connection.TransactionId();
    connection.Rollback();
    QVERIFY(connection.TransactionCommitted(kept));
    QVERIFY(!connection.TransactionCommitted(dropped));

    // The connection cut as the commit goes out: the save is looked up and
    // made again on a new connection, once.
    QSqlDatabase admin = f.folder.OpenSeparately(QStringLiteral("admin"));
    QVERIFY(admin.isOpen());
    TConnection::BeforeCommit() = [&admin, &connection] {
        QSqlQuery pid(connection.Database());
        QVERIFY(pid.exec(QStringLiteral("select pg_backend_pid()")) && pid.next());
        QVERIFY(QSqlQuery(admin).exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid.value(0).toInt())));
        TConnection::BeforeCommit() = nullptr;
    };
    const QString number = tab.Text(5);
    tab.SetText(1, QStringLiteral("提交时断线"));
    tab.SetText(7, QStringLiteral("冰箱"));
    tab.SetText(13, QStringLiteral("100"));
    QTest::mouseClick(tab.BitBtn5, Qt::LeftButton);
    TConnection::BeforeCommit() = nullptr;
    QVERIFY(Msg::TakeShown().isEmpty());
    QCOMPARE(tab.Text(1), QString()); // saved, a new slip on screen
    QSqlQuery q(admin);
    QVERIFY(q.exec(QStringLiteral("select djh from app_djb where khxm = '提交时断线'")));
    QStringList saved;
    while (q.next())
        saved << q.value(0).toString();
    QCOMPARE(saved, QStringList{number});
    q = QSqlQuery();
    admin.close();
    admin = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
}

void TestTills::hostileArchivesBringOnlyRows_data() {
    QTest::addColumn<QStringList>("tampering"); // done to a sound shop database of three slips
    QTest::addColumn<QString>("refusal");       // empty: restored
    QTest::newRow("a trigger deleting older slips")
        << QStringList{"create function evil() returns trigger language plpgsql as "
                       "$$ begin delete from app_djb where iid < new.iid; return new; end $$",
                       "create trigger evil after insert on app_djb for each row execute function evil()"}
        << "";
    QTest::newRow("an extra table") << QStringList{"create table evil (x int)", "insert into evil values (1)"} << "";
    QTest::newRow("a column of its own") << QStringList{"alter table app_djb add column evil text default 'x'"} << "";
    QTest::newRow("a view in place of the slips") << QStringList{"alter table app_djb rename to app_djb_kept",
                                                                 "create view app_djb as select * from app_djb_kept"}
                                                  << "没有数据表 app_djb 的数据";
    QTest::newRow("a missing column") << QStringList{"alter table app_djb drop column sfzf"} << "缺少 sfzf";
    QTest::newRow("a renamed column") << QStringList{"alter table app_djb rename column khxm to name"} << "缺少 khxm";
    QTest::newRow("a foreign archive") << QStringList{"drop table app_djb, app_djbdy, app_khxxb, app_spxxb, zgxxb",
                                                      "create table orders (id int)", "insert into orders values (1)"}
                                       << "不是本系统的服务器备份";
}

void TestTills::hostileArchivesBringOnlyRows() {
    if (!OnServer())
        QSKIP("archives of the server: the file's hostile backups are tst_backup's");
    QFETCH(QStringList, tampering);
    QFETCH(QString, refusal);
    MainWindowFixture f;
    f.form->FormShow();
    // The archive handed to the shop: another database on the server, made
    // as a shop's is and then tampered with.
    static int made = 0;
    const QString handed = QStringLiteral("%1_handed%2").arg(f.folder.ServerDatabase()).arg(++made);
    {
        QVERIFY(f.folder.RunSeparately({QStringLiteral("CREATE DATABASE %1 TEMPLATE kelvaro_template").arg(handed)}));
        QString error;
        QVERIFY2(FirstContent::CreateOnServer(ServerConnection(handed), &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("handed"));
        db.setConnectOptions(ServerConnection(handed));
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(q.exec(QStringLiteral("insert into app_djb (djh, khxm, zje) values ('%1', '老客户', 100)")
                               .arg(i, 10, 10, QLatin1Char('0'))));
        for (const QString &sql : tampering)
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("handed"));
        QVERIFY(QDir().mkpath(f.folder.Path(QStringLiteral("backup"))));
        QString pgDump = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
        for (const QString &d :
             QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (pgDump.isEmpty())
                pgDump = QStandardPaths::findExecutable(QStringLiteral("pg_dump"),
                                                        {QStringLiteral("/usr/lib/postgresql/%1/bin").arg(d)});
        QProcess dump;
        dump.setProcessChannelMode(QProcess::MergedChannels);
        dump.start(pgDump,
                   {QStringLiteral("--format=custom"),
                    QStringLiteral("--file=") + f.folder.Path(QStringLiteral("backup/qvnDemo-20261201-180000.dump")),
                    QStringLiteral("--dbname=") + ServerConnection(handed)});
        QVERIFY(dump.waitForFinished(60000));
        QVERIFY2(dump.exitCode() == 0, dump.readAll().constData());
    }
    QSqlQuery live(f.dm->democnn.Database());
    QVERIFY(live.exec(QStringLiteral("insert into app_djb (djh, khxm, zje) values ('0000000009', '现在的', 1)")));

    Modal::Queue([](QDialog &dialog) {
        auto &form = static_cast<TFormxtbf &>(dialog);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    });
    Modal::Queue(
        [](QDialog &dialog) { QTest::mouseClick(static_cast<TFormhf &>(dialog).RestoreButton, Qt::LeftButton); });
    Msg::QueueAnswer(Msg::Answer::Yes);
    f.form->SpeedButton36Click();
    const QList<Msg::Shown> shown = Msg::TakeShown();
    // A foreign archive is named in its refusal.
    if (refusal.contains(QStringLiteral("不是本系统")))
        QVERIFY2(shown.value(0).text.contains(QStringLiteral("qvnDemo-20261201-180000.dump")),
                 qPrintable(shown.value(0).text));
    CheckRestoreOutcome(f, shown, refusal, [&f] {
        // Nothing of the archive's own making reached the server.
        QSqlQuery q(f.dm->democnn.Database());
        QVERIFY(q.exec(QStringLiteral(
                    "select (select count(*) from pg_trigger where tgrelid = 'app_djb'::regclass and not "
                    "tgisinternal), (select count(*) from pg_proc where proname = 'evil'), "
                    "to_regclass('public.evil') is null, (select count(*) from information_schema.columns "
                    "where table_name = 'app_djb' and column_name = 'evil')")) &&
                q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(q.value(1).toInt(), 0);
        QVERIFY(q.value(2).toBool());
        QCOMPARE(q.value(3).toInt(), 0);
    });
}

void TestTills::unreachableServerSaysWhy_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("says");
    QTest::newRow("server down") << QByteArray("[Database]\nEngine=PostgreSQL\nHost=/nonexistent/socket\nDatabase=x\n")
                                 << QStringLiteral("数据库打不开");
    QTest::newRow("no such database") << QByteArray() << QStringLiteral("数据库打不开");
    QTest::newRow("a database without the schema") << QByteArray() << QStringLiteral("缺少数据表");
    QTest::newRow("wrong password") << QByteArray() << QStringLiteral("password");
}

void TestTills::unreachableServerSaysWhy() {
    if (!OnServer())
        QSKIP("the server's failures: the suite's server run tests them");
    QFETCH(QByteArray, section);
    QFETCH(QString, says);
    const QString row = QString::fromUtf8(QTest::currentDataTag());
    ProgramFolder folder(row == QLatin1String("wrong password"));
    QByteArray ini = section;
    const QString socket = ServerConnection(QStringLiteral("x")).section(QLatin1Char('\''), 1, 1);
    QTemporaryDir home;
    if (row == QLatin1String("no such database"))
        ini = QStringLiteral("[Database]\nEngine=PostgreSQL\nHost=%1\nUser=kelvaro\nDatabase=nosuchdb\n")
                  .arg(socket)
                  .toUtf8();
    if (row == QLatin1String("a database without the schema")) {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        admin.setConnectOptions(ServerConnection(QStringLiteral("postgres")));
        QVERIFY(admin.open());
        QVERIFY(QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE %1_empty").arg(folder.ServerDatabase())));
        admin.close();
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        ini = QStringLiteral("[Database]\nEngine=PostgreSQL\nHost=%1\nUser=kelvaro\nDatabase=%2_empty\n")
                  .arg(socket, folder.ServerDatabase())
                  .toUtf8();
    }
    if (row == QLatin1String("wrong password")) {
        // A role that needs a password, and a password file with a wrong one.
        folder.RunSeparately({QStringLiteral("CREATE ROLE till2 LOGIN PASSWORD 'right'")});
        const QString pgpass = home.filePath(QStringLiteral("pgpass"));
        QFile f(pgpass);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("*:*:*:till2:wrong\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(pgpass));
        ini = QStringLiteral("[Database]\nEngine=PostgreSQL\nHost=%1\nUser=till2\nDatabase=%2\n")
                  .arg(socket, folder.ServerDatabase())
                  .toUtf8();
    }
    QFile settings(folder.SettingsPath());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(ini);
    settings.close();
    TDemoDM dm;
    QVERIFY_THROWS_EXCEPTION(EAbort, Database::Open(dm));
    qunsetenv("PGPASSFILE");
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("data error\n")) && shown[0].text.contains(says),
             qPrintable(shown[0].text));
    QVERIFY(App::Terminated());
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc == 6 && QByteArray(argv[1]) == "--till")
        return runTill(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt(),
                       QString::fromLocal8Bit(argv[5]));
    TestTills test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tills.moc"
