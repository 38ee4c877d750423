/*
 * Tests what a save leaves behind when something fails around it: another connection holding a
 * lock at start-up or during a save, a child run of this same binary killed between the slip row
 * and the customer, the next-number read failing after the slip is written, and totals too large
 * for the capitals. Each test gets a fresh MainWindowFixture in init and drops it in cleanup,
 * which also clears the static AfterSlipWritten hook. initTestCase fixes the clock and shortens
 * the program's busy timeout for the whole run, and cleanupTestCase sets both back. main either
 * runs the tests or, given --save-and-die and a folder, becomes the child that saveAndDie drives.
 */
#include "app/formmain.h"
#include "data/database.h"
#include "data/demodm.h"
#include "data/dialect.h"
#include "entry/entrytab.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "testsupport.h"
#include "widgets/controls.h"
#include "widgets/look.h"

#include <QApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

// What a save leaves behind when something goes wrong under it: another
// program holding a lock, the program killed half way, a total too large
// for its capitals.
class TestDurability : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void killedInTheMiddleOfASaveLeavesNoHalfSave();
    void lockedDatabaseAtStartSaysWhy();
    void lockedSaveWritesNothingAndKeepsTheSlip();
    void numberFailingAfterTheSaveStillGivesANumber();
    void totalTooLargeForItsCapitals_data();
    void totalTooLargeForItsCapitals();

private:
    TEntryTab &tab() { return *m_f->form->TabSheet1; }
    void fillSlip();
    QVariant stored(const QString &sql);
    std::unique_ptr<MainWindowFixture> m_f;
};

// Another program on the same database file.
class OtherProgram {
public:
    // Opens a second SQLite connection named "other" on the same file, with a 100 ms busy timeout
    // so its own statements give up quickly when the program under test holds the lock. The
    // connection name is fixed, so only one OtherProgram should be alive at a time.
    explicit OtherProgram(const QString &path) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
        db.open();
    }
    // Rolls back whatever transaction a test left open, which releases its lock, then closes. The
    // inner block lets the local QSqlDatabase handle go out of scope before removeDatabase, which
    // Qt warns about while a handle to the connection is still held.
    ~OtherProgram() {
        {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("other"));
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }
    // Runs one statement on the other connection and logs the engine's message on failure, so a
    // failed QVERIFY on the result has its reason in the test output.
    bool Exec(const QString &sql) {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("other")));
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning("other program: %s", qPrintable(q.lastError().text()));
        return ok;
    }
};

// The fixed clock keeps every date the form writes the same in each run; the 300 ms busy timeout
// makes a save blocked by OtherProgram fail within the test instead of waiting.
void TestDurability::initTestCase() {
    Look::Apply(*qApp);
    Clock::SetFixed(QDateTime(QDate(2026, 12, 11), QTime(9, 30)));
    SqliteDialect::SetBusyTimeoutMs(300);
}

void TestDurability::cleanupTestCase() {
    Clock::SetFixed(QDateTime());
    SqliteDialect::SetBusyTimeoutMs(5000);
}

// FormShow is called directly rather than from the event loop; the check after it confirms that
// start-up left the data module connected.
void TestDurability::init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->form->FormShow();
    QVERIFY(m_f->dm->democnn.Connected());
}

void TestDurability::cleanup() {
    // AfterSlipWritten is static and outlives the fixture, so it is cleared here to keep a hook
    // set in one test out of the next.
    TEntryTab::AfterSlipWritten() = nullptr;
    m_f.reset();
}

// Fills the slip through SetText rather than keys: fields 1, 2 and 7, price 1999 in field 13 and
// quantity 1 in field 19, enough for a save to pass its checks.
void TestDurability::fillSlip() {
    tab().SetText(1, QStringLiteral("张三"));
    tab().SetText(2, QStringLiteral("13900001111"));
    tab().SetText(7, QStringLiteral("冰箱"));
    tab().SetText(13, QStringLiteral("1999"));
    tab().SetText(19, QStringLiteral("1"));
}

// Returns the first column of the first row, or an invalid QVariant when the statement fails or
// yields no row; toInt on that gives 0.
QVariant TestDurability::stored(const QString &sql) {
    QSqlQuery q(m_f->dm->democnn.Database());
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

void TestDurability::killedInTheMiddleOfASaveLeavesNoHalfSave() {
    // A child process saves a slip and is killed between the slip row and
    // the customer; whatever is on the disk must be all of the save or none.
    QProcess child;
    // Forwarding the child's output puts its warnings into this test's log.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The same binary is started with --save-and-die and the fixture's folder; main sends it to
    // saveAndDie, which works on that folder's database.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--save-and-die"), m_f->folder.Path(QString())});
    QVERIFY(child.waitForFinished(30000));
    // CrashExit shows that SIGKILL ended the child; a normal exit would mean the hook never ran.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit); // killed, not ended
    // Closing and reopening makes this process read the file as the child left it.
    m_f->dm->democnn.Close();
    Database::Open(*m_f->dm);
    const int slips = stored(QStringLiteral("select count(*) from app_djb")).toInt();
    const int customers = stored(QStringLiteral("select count(*) from app_khxxb")).toInt();
    // Equal counts mean the slip and the customer were both written or both not.
    QCOMPARE(slips, customers);
    QCOMPARE(slips, 0); // the kill came before the commit
    // integrity_check returns the single row "ok" for an intact file.
    QCOMPARE(stored(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
}

void TestDurability::lockedDatabaseAtStartSaysWhy() {
    // The fixture's own connection is closed first, so only the other connection holds the file.
    m_f->dm->democnn.Close();
    OtherProgram other(m_f->folder.DatabasePath());
    // A program that keeps the file to itself.
    QVERIFY(other.Exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
    // With the exclusive transaction open, the new data module cannot use the file, so
    // Database::Open must fail.
    QVERIFY(other.Exec(QStringLiteral("BEGIN EXCLUSIVE")));
    TDemoDM dm;
    // Database::Open shows exactly one message and then throws EAbort.
    QVERIFY_THROWS_EXCEPTION(EAbort, Database::Open(dm));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    // Why in words, then the engine's own.
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("data error\n数据库打不开：数据库正被其他程序占用")) &&
                 shown[0].text.contains(QStringLiteral("\ndatabase is locked")),
             qPrintable(shown[0].text));
}

void TestDurability::lockedSaveWritesNothingAndKeepsTheSlip() {
    fillSlip();
    {
        OtherProgram other(m_f->folder.DatabasePath());
        QVERIFY(other.Exec(QStringLiteral("BEGIN IMMEDIATE"))); // another program writing, for long
        QTest::mouseClick(tab().BitBtn5, Qt::LeftButton);
        const QList<Msg::Shown> shown = Msg::TakeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("保存单据失败：数据库正被其他程序占用")) &&
                     shown[0].text.contains(QStringLiteral("\ndatabase is locked")),
                 qPrintable(shown[0].text));
        QCOMPARE(tab().Text(1), QStringLiteral("张三")); // the slip stays for another try
        // A refused save keeps the slip's number; it does not move on to the next one.
        QCOMPARE(tab().Text(5), QStringLiteral("0000000001"));
    }
    // Leaving the block destroyed OtherProgram, whose rollback released the lock; the refused save
    // wrote no row.
    QCOMPARE(stored(QStringLiteral("select count(*) from app_djb")).toInt(), 0);
    QTest::mouseClick(tab().BitBtn5, Qt::LeftButton); // the lock is gone: saved
    QVERIFY(Msg::TakeShown().isEmpty());
    QCOMPARE(stored(QStringLiteral("select count(*) from app_djb")).toInt(), 1);
    QCOMPARE(stored(QStringLiteral("select count(*) from app_khxxb")).toInt(), 1);
    // The successful save resets the form with the next number.
    QCOMPARE(tab().Text(5), QStringLiteral("0000000002"));
}

void TestDurability::numberFailingAfterTheSaveStillGivesANumber() {
    fillSlip();
    std::unique_ptr<OtherProgram> other;
    // With strdyf "Y" the save calls PrintOnSave after the slip is written; the hook uses that
    // moment to take the table away so the following next-number read fails.
    m_f->global->strdyf = QStringLiteral("Y");
    tab().PrintOnSave = [&] {
        // Saved; now the next number cannot be read (another program has
        // taken the slip table away for a moment).
        other = std::make_unique<OtherProgram>(m_f->folder.DatabasePath());
        QVERIFY(other->Exec(QStringLiteral("ALTER TABLE app_djb RENAME TO app_djb_away")));
    };
    QTest::mouseClick(tab().BitBtn5, Qt::LeftButton);
    // No message is shown and the form is still reset with a number, one past the saved slip.
    QVERIFY(Msg::TakeShown().isEmpty());
    QCOMPARE(tab().Text(1), QString());
    QCOMPARE(tab().Text(5), QStringLiteral("0000000002"));
    QVERIFY(other->Exec(QStringLiteral("ALTER TABLE app_djb_away RENAME TO app_djb")));
    other.reset();
    // After the table is renamed back, its single row carries the number the slip was saved under.
    QCOMPARE(stored(QStringLiteral("select djh from app_djb")).toString(), QStringLiteral("0000000001"));
}

void TestDurability::totalTooLargeForItsCapitals_data() {
    // refused true expects one message and no stored row; false expects no message and one row.
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the largest it writes") << "999999999.99"
                                           << "1" << false;
    QTest::newRow("a thousand million") << "1000000000"
                                        << "1" << true;
    QTest::newRow("twenty nines times three") << "99999999999999999999"
                                              << "3" << true;
}

void TestDurability::totalTooLargeForItsCapitals() {
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(bool, refused);
    tab().SetText(1, QStringLiteral("张三"));
    tab().SetText(7, QStringLiteral("金条"));
    tab().SetText(13, price);
    tab().SetText(19, quantity);
    QTest::mouseClick(tab().BitBtn5, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    // Exactly one message on refusal and none on success, matched by zero or one stored row.
    QCOMPARE(shown.size(), refused ? 1 : 0);
    QCOMPARE(stored(QStringLiteral("select count(*) from app_djb")).toInt(), refused ? 0 : 1);
    if (refused) {
        QVERIFY2(shown[0].text.contains(QStringLiteral("大写")), qPrintable(shown[0].text));
        // The refused slip stays on screen.
        QCOMPARE(tab().Text(1), QStringLiteral("张三"));
        // The preview refuses it too, before anything shows.
        QVERIFY_THROWS_EXCEPTION(EAbort, m_f->form->BitBtn26Click());
        // The preview also shows one message before it throws.
        QCOMPARE(Msg::TakeShown().size(), 1);
    }
}

// The child of killedInTheMiddleOfASaveLeavesNoHalfSave.
static int saveAndDie(const QString &folder) {
    // Points the program file and the settings file into the parent's folder, so the child opens
    // the parent's database, and makes messages scripted as in the tests.
    App::SetProgramFile(folder + QStringLiteral("/kelvaro"));
    Msg::SetScripted(true);
    TGlobal global(folder + QStringLiteral("/kelvaro.ini"));
    TFormmain form(global);
    TDemoDM dm;
    form.SetDataModule(&dm);
    Database::Open(dm);
    form.TabSheet1->StartUp();
    TEntryTab &tab = *form.TabSheet1;
    tab.SetText(1, QStringLiteral("李四"));
    tab.SetText(7, QStringLiteral("空调"));
    // The hook raises SIGKILL right after the slip row is written, so the process ends before the
    // customer is written and before any commit.
    TEntryTab::AfterSlipWritten() = [] { std::raise(SIGKILL); };
    tab.BitBtn5Click();
    return 0; // not reached
}

int main(int argc, char **argv) {
    // QApplication comes before the branch because the child builds real widgets too.
    QApplication app(argc, argv);
    // argc 3 means the program name plus exactly two arguments; any other command line runs the
    // tests.
    if (argc == 3 && QByteArray(argv[1]) == "--save-and-die")
        return saveAndDie(QString::fromLocal8Bit(argv[2]));
    TestDurability test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_durability.moc"
