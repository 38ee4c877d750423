/*
 * Exercises the customer and product look-ups of the entry tab, the picker dialog they open, the
 * index of initials that lets a name be found by any reading of its characters, and the date
 * picker. Each test gets a fresh main-window fixture from init, seeded with three customers and
 * three products. A test that expects a dialog queues a script with Modal::Queue before the key
 * press or click that opens it. It then checks the slip's fields, the focus and the messages Msg
 * recorded. cleanup requires the queue to be empty, so a queued dialog that never opened fails the
 * test, and the clock stays fixed for the whole run.
 */
#include "app/formmain.h"
#include "data/connection.h"
#include "data/database.h"
#include "data/datasource.h"
#include "data/demodm.h"
#include "data/initialsindex.h"
#include "data/query.h"
#include "entry/entrytab.h"
#include "entry/lookup.h"
#include "entry/pickdate.h"
#include "entry/pickers.h"
#include "masterdata/mastertab.h"
#include "shell/clock.h"
#include "shell/messages.h"
#include "testsupport.h"
#include "text/hzspell.h"
#include "widgets/controls.h"
#include "widgets/dbgrid.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

// The customer and product look-ups with their pickers, and the date picker.
class TestLookups : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { Clock::SetFixed(QDateTime()); }
    void init();
    void cleanup();

    void customerLookup_data();
    void customerLookup();
    void productLookup_data();
    void productLookup();
    void noProductStopsTheEnterChain();
    void pickerShowsItsColumnsAndStartsOnTheGrid();
    void pickerSearchAgainAndEmptyChoice();
    void namesListInPinyinOrder_data();
    void namesListInPinyinOrder();
    void manyMatchesByAnotherReadingAreReadOnce_data();
    void manyMatchesByAnotherReadingAreReadOnce();
    void anyReadingFollowsEveryChange_data();
    void anyReadingFollowsEveryChange();
    void olderDatabaseGetsTheIndex();
    void anyReadingListsInTheListsOrder_data();
    void anyReadingListsInTheListsOrder();
    void olderIndexGetsTheNames_data();
    void olderIndexGetsTheNames();
    void unwritableIndexStillFindsEveryName_data();
    void unwritableIndexStillFindsEveryName();

    void lookupByAnyReading_data();
    void lookupByAnyReading();
    void pickerSearchByAnyReading();
    void datePickerSteps_data();
    void datePickerSteps();
    void datePickerWritesTheSlipDate_data();
    void datePickerWritesTheSlipDate();

private:
    // Valid only between init and cleanup, while m_f holds a fixture; it dereferences TabSheet1
    // unchecked.
    TEntryTab &tab() { return *m_f->form->TabSheet1; }
    void exec(const QString &sql);
    // The database as written before the index of initials: none of its
    // tables or triggers.
    void dropInitialsIndex();
    // Sets field n's text directly rather than typing it, focuses the field and presses Return,
    // which is what starts that field's look-up.
    void enterIn(int n, const QString &text);
    // Rebuilt in init and destroyed in cleanup, so no rows, dialogs or focus carry over from one
    // test to the next.
    std::unique_ptr<MainWindowFixture> m_f;
};

// What a test does inside a picker.
enum class Pick { None, EnterOnFirst, DownEnter, Choose, Cancel, CloseBox, DoubleClickSecond };
// Needed so Pick can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Pick)

namespace {
// Queues the script for the next modal dialog. Pick::None queues nothing, because those rows
// expect the look-up to fill the slip without any picker.
void queuePick(Pick pick) {
    if (pick == Pick::None)
        return;
    Modal::Queue([pick](QDialog &dialog) {
        // The cast assumes the next modal dialog is a picker; a different dialog type here would
        // be undefined behaviour.
        auto &picker = static_cast<TPickerForm &>(dialog);
        // Input sent before the window is exposed could be lost, so the script waits first.
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QWidget *grid = picker.DBGrid1;
        switch (pick) {
        case Pick::EnterOnFirst:
            // Also proves the picker opens with the grid focused, so Enter takes the current row,
            // which starts on the first.
            QCOMPARE(QApplication::focusWidget(), grid);
            QTest::keyClick(grid, Qt::Key_Return);
            break;
        case Pick::DownEnter:
            // Down moves from the first row to the second before Return takes it.
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Return);
            break;
        case Pick::Choose:
            // BitBtn2 is the button that takes the current row; BitBtn3, below, leaves without a
            // choice.
            QTest::mouseClick(picker.BitBtn2, Qt::LeftButton);
            break;
        case Pick::Cancel:
            QTest::mouseClick(picker.BitBtn3, Qt::LeftButton);
            break;
        case Pick::CloseBox:
            // Closing the window as the title bar's close box would must fill nothing, just like
            // the cancel button.
            picker.close();
            break;
        case Pick::DoubleClickSecond: {
            auto *view = picker.DBGrid1;
            // The centre of row 1, column 0: the single click makes that row current, then the
            // double click takes it.
            const QRect cell = view->visualRect(view->model()->index(1, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            break;
        }
        // Kept so the switch lists every value; the early return above means it is never reached.
        case Pick::None:
            break;
        }
    });
}
} // namespace

// The date pickers always open on today, so fixing the clock to 11 December 2026 at 09:30 gives
// their tests a known start day.
void TestLookups::initTestCase() {
    Look::Apply(*qApp);
    Clock::SetFixed(QDateTime(QDate(2026, 12, 11), QTime(9, 30)));
}

void TestLookups::init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->form->show();
    // The connection may come up only after the window shows, so QTRY_VERIFY polls until it does.
    QTRY_VERIFY(m_f->dm->democnn.Connected());
    m_f->form->activateWindow();
    // The focus checks in every test need the main window to be the active one.
    QVERIFY(QTest::qWaitForWindowActive(m_f->form.get()));
    // The three customers and three products are counted on by later tests: the picker shows three
    // rows, and one character matches two customers.
    exec(QStringLiteral("insert into app_khxxb (khxm, pyzjh, lxdh, khdz) values ('张三', 'zs', '111', '北京路')"));
    exec(QStringLiteral("insert into app_khxxb (khxm, pyzjh, lxdh, khdz) values ('李四', 'ls', '222', '南京路')"));
    // This customer has an empty address, which the expected "name|telephone|" strings rely on.
    exec(QStringLiteral("insert into app_khxxb (khxm, pyzjh, lxdh, khdz) values ('张大明', 'zdm', '333', '')"));
    exec(QStringLiteral("insert into app_spxxb (spmc, pyzjh, dj) values ('冰箱', 'bx', 1999.5)"));
    exec(QStringLiteral("insert into app_spxxb (spmc, pyzjh, dj) values ('电视', 'ds', 3000)"));
    exec(QStringLiteral("insert into app_spxxb (spmc, pyzjh, dj) values ('电饭煲', 'dfb', 299)"));
}

void TestLookups::cleanup() {
    // A non-zero count means a scripted dialog was queued but never shown.
    QCOMPARE(Modal::Pending(), 0); // every scripted dialog was opened
    m_f.reset();
}

void TestLookups::exec(const QString &sql) {
    // A failure here returns only from this helper; the calling test carries on, already marked as
    // failed.
    QVERIFY(QSqlQuery(m_f->dm->democnn.Database()).exec(sql));
}

void TestLookups::dropInitialsIndex() {
    // The server engine keeps one trigger per table, the other engine three: for rows added,
    // renamed and removed.
    const bool server = m_f->dm->democnn.Dialect().DriverName() == QLatin1String("QPSQL");
    QStringList drop = {QStringLiteral("drop table kelvaro_initials"),
                        QStringLiteral("drop table kelvaro_initials_dirty")};
    for (const QString &t : {QStringLiteral("app_khxxb"), QStringLiteral("app_spxxb")})
        drop += server ? QStringList{QStringLiteral("drop trigger kelvaro_initials_touch on %1").arg(t)}
                       : QStringList{QStringLiteral("drop trigger kelvaro_%1_added").arg(t),
                                     QStringLiteral("drop trigger kelvaro_%1_renamed").arg(t),
                                     QStringLiteral("drop trigger kelvaro_%1_removed").arg(t)};
    // The index tables are dropped first, then each table's triggers, leaving the schema as it was
    // before the index existed.
    for (const QString &s : drop)
        exec(s);
}

void TestLookups::enterIn(int n, const QString &text) {
    tab().SetText(n, text);
    tab().Edit(n)->setFocus();
    QTest::keyClick(tab().Edit(n), Qt::Key_Return);
}

void TestLookups::customerLookup_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Pick>("pick");
    // Fields 1, 2 and 3 joined with '|', so an empty field shows up as two bars next to each
    // other.
    QTest::addColumn<QString>("filled"); // name|telephone|address afterwards
    QTest::newRow("one match by name") << QStringLiteral("李") << Pick::None << QStringLiteral("李四|222|南京路");
    // Typed initials match the stored ones whatever the case, so "ZS" finds the row stored as
    // "zs".
    QTest::newRow("one match by initials, other case") << "ZS" << Pick::None << QStringLiteral("张三|111|北京路");
    // With no match the typed name is kept as a new customer and the telephone and address stay
    // empty.
    QTest::newRow("new customer stays as typed") << QStringLiteral("王五") << Pick::None << QStringLiteral("王五||");
    // Two customers begin with this character; the picker lists them by pinyin, so the one whose
    // second character reads "da" comes before the one reading "san" and Enter takes it.
    QTest::newRow("several: Enter takes the first by name")
        << QStringLiteral("张") << Pick::EnterOnFirst << QStringLiteral("张大明|333|");
    // Listed by name in pinyin order: 李四, 张大明, 张三.
    QTest::newRow("empty text lists all; arrow and Enter") << "" << Pick::DownEnter << QStringLiteral("张大明|333|");
    // The double click lands on row 1, the same second row that Down and Enter reach.
    QTest::newRow("double click") << "" << Pick::DoubleClickSecond << QStringLiteral("张大明|333|");
    // Cancelling keeps the typed text but writes no telephone or address.
    QTest::newRow("cancel fills nothing") << QStringLiteral("张") << Pick::Cancel << QStringLiteral("张||");
    QTest::newRow("close box fills nothing") << QStringLiteral("张") << Pick::CloseBox << QStringLiteral("张||");
}

void TestLookups::customerLookup() {
    QFETCH(QString, typed);
    QFETCH(Pick, pick);
    QFETCH(QString, filled);
    queuePick(pick);
    enterIn(1, typed);
    QCOMPARE(QStringList({tab().Text(1), tab().Text(2), tab().Text(3)}).join(u'|'), filled);
    // Whatever the picker did, the look-up moves focus on to the telephone field and shows no
    // message.
    QCOMPARE(QApplication::focusWidget(), tab().Edit(2));
    QVERIFY(Msg::TakeShown().isEmpty());
}

void TestLookups::productLookup_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Pick>("pick");
    // Fields 9, 15 and 27 joined with '|'; the amount is price times the quantity set beforehand,
    // e.g. 1999.5 × 2 = 3999 and 299 × 2 = 598.
    QTest::addColumn<QString>("filled"); // product|price|amount
    QTest::newRow("initials, quantity already there") << "bx" << Pick::None << QStringLiteral("冰箱|1999.5|3999");
    QTest::newRow("several, first by name")
        << QStringLiteral("电") << Pick::EnterOnFirst << QStringLiteral("电饭煲|299|598");
    // When the picker is cancelled the product text is kept and the price and amount stay empty.
    QTest::newRow("several, cancelled") << QStringLiteral("电") << Pick::Cancel << QStringLiteral("电||");
}

void TestLookups::productLookup() {
    QFETCH(QString, typed);
    QFETCH(Pick, pick);
    QFETCH(QString, filled);
    // The quantity is set before the look-up, so filling the price must also work out the amount
    // at once.
    tab().SetText(21, QStringLiteral("2")); // quantity of line 3
    queuePick(pick);
    enterIn(9, typed);
    QCOMPARE(QStringList({tab().Text(9), tab().Text(15), tab().Text(27)}).join(u'|'), filled);
    QCOMPARE(QApplication::focusWidget(), tab().Edit(15));
    // The whole price is selected, so typing a new one replaces it.
    QCOMPARE(tab().Edit(15)->selectedText(), tab().Text(15)); // ready to be typed over
    QVERIFY(Msg::TakeShown().isEmpty());
}

// Unlike a customer, a product that matches nothing is not taken as new: one message is shown, the
// text and focus stay in the field and the product query is left closed.
void TestLookups::noProductStopsTheEnterChain() {
    enterIn(8, QStringLiteral("洗衣机"));
    QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("没有您需要查询的数据！"));
    QCOMPARE(QApplication::focusWidget(), tab().Edit(8));
    QCOMPARE(tab().Text(8), QStringLiteral("洗衣机"));
    QVERIFY(!m_f->dm->qdcsp.Active());

    // With an empty product list even an empty field finds nothing.
    exec(QStringLiteral("delete from app_spxxb"));
    // With the product table emptied, even an empty field, which would otherwise list everything,
    // gets the not-found message.
    enterIn(8, QString());
    shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(QApplication::focusWidget(), tab().Edit(8));
}

void TestLookups::namesListInPinyinOrder_data() {
    QTest::addColumn<int>("field"); // where the name is typed: customer, or product of line 1
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // The stored initials of each added name are PinyinInitials in lower case, as the program
    // would store them.
    QTest::addColumn<QStringList>("added");    // besides the three of each there already
    QTest::addColumn<QStringList>("expected"); // the picker's list from the top
    // Chosen so that the characters' code points give another order.
    QTest::newRow("customers") << 1 << "app_khxxb"
                               << "khxm"
                               << QStringList{QStringLiteral("赵磊"), QStringLiteral("陈静"), QStringLiteral("王芳"),
                                              QStringLiteral("刘洋"), QStringLiteral("安娜"), QStringLiteral("李娜")}
                               << QStringList{QStringLiteral("安娜"),   QStringLiteral("陈静"), QStringLiteral("李娜"),
                                              QStringLiteral("李四"),   QStringLiteral("刘洋"), QStringLiteral("王芳"),
                                              QStringLiteral("张大明"), QStringLiteral("张三"), QStringLiteral("赵磊")};
    // For products the expected list is the three seeded ones plus the four added, seven in all,
    // in pinyin order.
    QTest::newRow("products") << 8 << "app_spxxb"
                              << "spmc"
                              << QStringList{QStringLiteral("洗衣机"), QStringLiteral("微波炉"), QStringLiteral("空调"),
                                             QStringLiteral("单反相机")}
                              << QStringList{QStringLiteral("冰箱"),   QStringLiteral("单反相机"),
                                             QStringLiteral("电饭煲"), QStringLiteral("电视"),
                                             QStringLiteral("空调"),   QStringLiteral("微波炉"),
                                             QStringLiteral("洗衣机")};
}

void TestLookups::namesListInPinyinOrder() {
    QFETCH(int, field);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);
    // Names are spliced straight into the SQL; none of the added names holds a quote.
    for (const QString &name : std::as_const(added))
        exec(QStringLiteral("insert into %1 (%2, pyzjh) values ('%3', '%4')")
                 .arg(table, column, name, PinyinInitials(name).toLower()));
    QStringList listed;
    // Reads column 0 of every row, then cancels. Comparing the whole list checks the order and the
    // count: 3 + 6 = 9 customers, 3 + 4 = 7 products.
    Modal::Queue([&listed](QDialog &dialog) {
        auto &picker = static_cast<TPickerForm &>(dialog);
        const QAbstractItemModel *rows = picker.DBGrid1->model();
        for (int r = 0; r < rows->rowCount(); ++r)
            listed << rows->index(r, 0).data().toString();
        QTest::mouseClick(picker.BitBtn3, Qt::LeftButton);
    });
    // An empty field opens the picker with every row.
    enterIn(field, QString()); // an empty field lists them all
    QCOMPARE(listed, expected);
}

void TestLookups::manyMatchesByAnotherReadingAreReadOnce_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("insert");
    // More than a grid's first fetch, found only by the other reading of 曾.
    QTest::newRow("customers") << 1 << "insert into app_khxxb (khxm, pyzjh) values ('曾伟%1', 'cw%1')";
    QTest::newRow("products") << 8 << "insert into app_spxxb (spmc, pyzjh, dj) values ('曾伟%1', 'cw%1', 1)";
}

void TestLookups::manyMatchesByAnotherReadingAreReadOnce() {
    QFETCH(int, field);
    QFETCH(QString, insert);
    QSqlDatabase db = m_f->dm->democnn.Database();
    // The 600 inserts are committed together in one transaction.
    db.transaction();
    for (int i = 0; i < 600; ++i)
        exec(insert.arg(i));
    db.commit();
    int rows = 0;
    Modal::Queue([&rows](QDialog &dialog) {
        auto &picker = static_cast<TPickerForm &>(dialog);
        rows = picker.DBGrid1->model()->rowCount();
        QTest::mouseClick(picker.BitBtn3, Qt::LeftButton);
    });
    // The added names taken into the index, as the first look-up after them would.
    QVERIFY(InitialsIndex::Refresh(m_f->dm->democnn));
    // StatementsRun is sampled before and after, so only the statements of this one look-up are
    // counted.
    const int before = m_f->dm->democnn.StatementsRun();
    enterIn(field, QStringLiteral("zw"));
    // The described statement; then, by any reading: the index asked whether
    // it is up to date and for names it holds cut short, and the rows read
    // through it. Nothing counts them again, and no name is read that does
    // not match.
    QCOMPARE(m_f->dm->democnn.StatementsRun() - before, 4);
    // Only checks that the picker got rows; the grid may not have fetched all 600.
    QVERIFY(rows > 0);
}

void TestLookups::anyReadingFollowsEveryChange_data() {
    // Each row's statements run after a first look-up has read the index, so the index must follow
    // them rather than be built afresh.
    QTest::addColumn<QStringList>("changes"); // run after the index was read once
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    const QStringList none;
    // "zh" then finds the newly added name by its other reading as well as the seeded name by its
    // stored initials.
    QTest::newRow("added by another program")
        << QStringList{"insert into app_khxxb (khxm, pyzjh) values ('曾红', 'ch')"} << "zh"
        << QStringList{"曾红", "张华"};
    QTest::newRow("renamed: found by the new name")
        << QStringList{"update app_khxxb set khxm = '王伟', pyzjh = 'ww' where khxm = '曾伟'"} << "ww"
        << QStringList{"王伟"};
    QTest::newRow("renamed: gone from the old name")
        << QStringList{"update app_khxxb set khxm = '王伟', pyzjh = 'ww' where khxm = '曾伟'"} << "zw" << none;
    QTest::newRow("removed") << QStringList{"delete from app_khxxb where khxm = '张华'"} << "zh" << none;
    QTest::newRow("other columns changed, still found")
        << QStringList{"update app_khxxb set lxdh = '999', khdz = '上海' where khxm = '曾伟'"} << "zw"
        << QStringList{"曾伟"};
    // Typed "TCLw" finds the row stored as "tclw", since Latin letters are compared without case.
    QTest::newRow("case of Latin letters ignored")
        << QStringList{"insert into app_khxxb (khxm, pyzjh) values ('TCL王', 'tclw')"} << "TCLw"
        << QStringList{"TCL王"};
    // Seven characters of two initials each: more ways than the index keeps
    // whole, so past its beginning the name itself is matched.
    QTest::newRow("many readings, typed in full") << QStringList{"insert into app_khxxb (khxm, pyzjh) values "
                                                                 "('长重曾行调解乐', 'czcxdjl')"}
                                                  << "zzzxtxy" << QStringList{"长重曾行调解乐"};
    // The same name with only the last letter changed must find nothing, which shows the matching
    // reaches the name's end.
    QTest::newRow("many readings, last letter wrong") << QStringList{"insert into app_khxxb (khxm, pyzjh) values "
                                                                     "('长重曾行调解乐', 'czcxdjl')"}
                                                      << "zzzxtxq" << none;
    // A beginning of one of the spellings is enough to find the name.
    QTest::newRow("many readings, its beginning") << QStringList{"insert into app_khxxb (khxm, pyzjh) values "
                                                                 "('长重曾行调解乐', 'czcxdjl')"}
                                                  << "zzzx" << QStringList{"长重曾行调解乐"};
}

void TestLookups::anyReadingFollowsEveryChange() {
    QFETCH(QStringList, changes);
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    // Two extra customers that every row's changes refer to.
    exec(QStringLiteral("insert into app_khxxb (khxm, pyzjh) values ('曾伟', 'cw')"));
    exec(QStringLiteral("insert into app_khxxb (khxm, pyzjh) values ('张华', 'zh')"));
    TQuery &q = m_f->dm->qdckh;
    // Opens the customer query by any reading with no order clause, then sorts the names read. The
    // comparison then depends only on which rows come back, not on their order.
    const auto lookUp = [&q](const QString &typed) {
        OpenByAnyReading(q, QStringLiteral("app_khxxb"), QStringLiteral("khxm"), typed, QString());
        QStringList names;
        for (q.First(); !q.Eof(); q.Next())
            names << q.FieldByName(QStringLiteral("khxm")).AsString();
        names.sort();
        return names;
    };
    lookUp(QStringLiteral("z")); // the index read once, before the changes
    for (const QString &change : std::as_const(changes))
        exec(change);
    found.sort();
    QCOMPARE(lookUp(typed), found);
}

// The index is dropped and a customer added while no trigger can record it. Reopening must build
// the index, take in that existing row, and install triggers so that a later insert is taken in
// too.
void TestLookups::olderDatabaseGetsTheIndex() {
    TConnection &c = m_f->dm->democnn;
    dropInitialsIndex();
    exec(QStringLiteral("insert into app_khxxb (khxm, pyzjh) values ('曾伟', 'cw')"));
    c.Close();
    // Closing clears the flag, so the true value below can only come from the reopen.
    QVERIFY(!c.KeepsInitialsIndex);
    Database::Open(*m_f->dm);
    QVERIFY(c.KeepsInitialsIndex);
    QVERIFY(c.Database().tables().contains(QStringLiteral("kelvaro_initials")));
    // The names it held before are in it, and a name added now is taken in.
    exec(QStringLiteral("insert into app_khxxb (khxm, pyzjh) values ('曾红', 'ch')"));
    TQuery &q = m_f->dm->qdckh;
    QCOMPARE(OpenByAnyReading(q, QStringLiteral("app_khxxb"), QStringLiteral("khxm"), QStringLiteral("zw"), QString()),
             1);
    QCOMPARE(q.FieldByName(QStringLiteral("khxm")).AsString(), QStringLiteral("曾伟"));
    QCOMPARE(OpenByAnyReading(q, QStringLiteral("app_khxxb"), QStringLiteral("khxm"), QStringLiteral("zh"), QString()),
             1);
    QCOMPARE(q.FieldByName(QStringLiteral("khxm")).AsString(), QStringLiteral("曾红"));
}

void TestLookups::anyReadingListsInTheListsOrder_data() {
    QTest::addColumn<QString>("order");
    QTest::newRow("by name: pinyin") << "order by khxm";
    // The trailing space is kept; an empty order leaves the order to the engine.
    QTest::newRow("by row key") << "order by iid ";
    QTest::newRow("the database's") << "";
}

// Found by another reading (曾 zeng, stored as c), more than a page of them:
// the look-up lists the same rows in the same order as the list's own
// statement, whether the order comes from the index or the rows.
void TestLookups::anyReadingListsInTheListsOrder() {
    QFETCH(QString, order);
    // Twenty characters; since 7 and 20 share no factor, (i * 7) % 20 uses each of them 20 times
    // over 400 names. The suffix counts down from 400, so the order of insertion differs from the
    // order of names.
    const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰");
    QSqlDatabase db = m_f->dm->democnn.Database();
    QVERIFY(db.transaction());
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("insert into app_khxxb (khxm, pyzjh) values (?, ?)"));
    // Latin names of both cases, a quote with a backslash, and a space make sure the look-up keeps
    // such names intact and lists them in the same place.
    QStringList names{QStringLiteral("Zoe"), QStringLiteral("zack"), QStringLiteral("曾'伟\\"),
                      QStringLiteral("曾 伟")};
    for (int i = 0; i < 400; ++i)
        names << QStringLiteral("曾") + given.at((i * 7) % given.size()) + QString::number(400 - i);
    for (const QString &name : std::as_const(names)) {
        insert.addBindValue(name);
        insert.addBindValue(PinyinInitials(name));
        QVERIFY(insert.exec());
    }
    QVERIFY(db.commit());
    const auto all = [](TQuery &q) {
        // Everything is fetched before listing, so the comparison covers far more than the first
        // page.
        q.FetchUpTo(INT_MAX);
        QStringList listed;
        for (int r = 0; r < q.FetchedCount(); ++r)
            listed << q.Text(r, q.FieldIndex(QStringLiteral("khxm")));
        return listed;
    };
    // The rows the list's statement gives in its order: every name beginning with z by some reading.
    TQuery &q = m_f->dm->qdckh;
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("select * from app_khxxb where khxm like '曾%' or khxm like '张%' or khxm like 'z%' ") +
              order);
    q.Open();
    QStringList expected = all(q);
    // The 404 inserted names plus the two seeded customers whose names begin with the other
    // character: 406 rows.
    QCOMPARE(expected.size(), names.size() + 2); // and 张三, 张大明
    // The same query object is reopened by any reading with the same order clause, and it must
    // give the same rows as the plain statement.
    QCOMPARE(OpenByAnyReading(q, QStringLiteral("app_khxxb"), QStringLiteral("khxm"), QStringLiteral("z"), order), 2);
    QCOMPARE(q.RecordCount(), expected.size());
    QStringList listed = all(q);
    // With no order clause the two statements need not agree on order, so both lists are sorted
    // and compared as sets.
    if (order.isEmpty()) {
        expected.sort();
        listed.sort();
    }
    QCOMPARE(listed, expected);
}

void TestLookups::olderIndexGetsTheNames_data() {
    QTest::addColumn<QString>("left"); // what an earlier version left
    QTest::addColumn<bool>("writable");
    // Each row is what an earlier layout left, and whether this connection may write to fix it.
    QTest::newRow("its index: the names added") << "index" << true;
    QTest::newRow("its till indexed a name beside this one: the name added") << "till" << true;
    QTest::newRow("its index, a user without the right: the index as it is") << "index" << false;
}

// A server shop whose index of initials an earlier version made, or kept
// up to date from a till not yet updated, without the names: the next
// start gives every row its name; where it cannot, look-ups still find
// every name.
void TestLookups::olderIndexGetsTheNames() {
    QFETCH(QString, left);
    QFETCH(bool, writable);
    TConnection &c = m_f->dm->democnn;
    // Only engines whose index keeps names have a name column to lose.
    if (!c.Dialect().InitialsKeepNames())
        QSKIP("this engine's index keeps no names");
    exec(QStringLiteral("insert into app_khxxb (khxm, pyzjh) values ('曾伟', 'cw')"));
    if (left == QLatin1String("index")) {
        // Rebuilds the older layout: the index without its name column, with the lookup index it
        // had then.
        exec(QStringLiteral("alter table kelvaro_initials drop column name"));
        exec(QStringLiteral("create index kelvaro_initials_find on kelvaro_initials (tbl, initials, iid)"));
    } else {
        // A till not yet updated indexes a name without storing it, so one row's name is cleared
        // after a full refresh.
        QVERIFY(InitialsIndex::Refresh(c));
        exec(QStringLiteral("update kelvaro_initials set name = null where iid = "
                            "(select iid from app_khxxb where khxm = '曾伟')"));
    }
    if (writable) {
        c.Close();
        Database::Open(*m_f->dm);
        // After reopening every index row has a name: count(name) equals count(*), and that count
        // is above zero.
        QVERIFY(c.InitialsHaveNames);
        QSqlQuery q(c.Database());
        QVERIFY(q.exec(QStringLiteral("select count(*), count(name) from kelvaro_initials")));
        QVERIFY(q.next());
        QVERIFY(q.value(0).toInt() > 0);
        QCOMPARE(q.value(1).toInt(), q.value(0).toInt());
    } else {
        // A read-only session cannot add the names, so Ensure keeps the index it found and reports
        // that it holds no names.
        exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
        InitialsIndex::Ensure(c);
        QVERIFY(c.KeepsInitialsIndex);
        QVERIFY(!c.InitialsHaveNames);
    }
    TQuery &q = m_f->dm->qdckh;
    // Whichever branch ran, the other reading still finds the name, and no message is shown.
    QCOMPARE(OpenByAnyReading(q, QStringLiteral("app_khxxb"), QStringLiteral("khxm"), QStringLiteral("zw"),
                              QStringLiteral("order by khxm")),
             1);
    QCOMPARE(q.FieldByName(QStringLiteral("khxm")).AsString(), QStringLiteral("曾伟"));
    QVERIFY(Msg::TakeShown().isEmpty());
}

void TestLookups::unwritableIndexStillFindsEveryName_data() {
    // Whether the index existed before the connection was made read-only.
    QTest::addColumn<bool>("indexMade"); // before the database turned read-only
    QTest::newRow("an older database: no index, none can be made") << false;
    QTest::newRow("an index behind the names, not brought up to date") << true;
}

void TestLookups::unwritableIndexStillFindsEveryName() {
    QFETCH(bool, indexMade);
    TConnection &c = m_f->dm->democnn;
    const bool server = c.Dialect().DriverName() == QLatin1String("QPSQL");
    if (!indexMade)
        dropInitialsIndex();
    // Added by another program; the index (if any) has not taken it in.
    exec(QStringLiteral("insert into app_khxxb (khxm, pyzjh) values ('曾伟', 'cw')"));
    // A connection the engine refuses every write on, as a read-only file
    // or a server user without the right.
    exec(server ? QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")
                : QStringLiteral("PRAGMA query_only = 1"));
    // Ensure returns false when it cannot write. An index that already exists is still kept, and
    // none is made where there was none.
    QCOMPARE(InitialsIndex::Ensure(c), false);
    QCOMPARE(c.KeepsInitialsIndex, indexMade);
    TQuery &q = m_f->dm->qdckh;
    // Even with no index, or one that is behind, "zw" still finds the name stored as "cw".
    QCOMPARE(OpenByAnyReading(q, QStringLiteral("app_khxxb"), QStringLiteral("khxm"), QStringLiteral("zw"), QString()),
             1);
    QCOMPARE(q.FieldByName(QStringLiteral("khxm")).AsString(), QStringLiteral("曾伟"));
    QVERIFY(Msg::TakeShown().isEmpty());
}

void TestLookups::pickerShowsItsColumnsAndStartsOnTheGrid() {
    QStringList titles;
    QList<int> widths;
    QString caption;
    bool gridFocused = false;
    // The picker opened from an empty customer field records its caption, focus, column titles and
    // widths, then cancels.
    Modal::Queue([&](QDialog &dialog) {
        auto &picker = static_cast<TPickerForm &>(dialog);
        caption = picker.windowTitle();
        gridFocused = QApplication::focusWidget() == picker.DBGrid1;
        for (int c = 0; c < picker.DBGrid1->model()->columnCount(); ++c) {
            titles << picker.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
            widths << picker.DBGrid1->columnWidth(c);
        }
        // All three seeded customers are listed, with the first row current.
        QCOMPARE(picker.DBGrid1->model()->rowCount(), 3);
        QCOMPARE(picker.DBGrid1->currentIndex().row(), 0);
        QCOMPARE(picker.Edit1->text(), QString()); // not filled from the slip
        // The label's text colour is checked through its WindowText palette role.
        QCOMPARE(picker.Label2->palette().color(QPalette::WindowText), QColor(Qt::red));
        // Esc and Enter in the search field do nothing.
        QTest::keyClick(&picker, Qt::Key_Escape);
        picker.Edit1->setFocus();
        QTest::keyClick(picker.Edit1, Qt::Key_Return);
        QVERIFY(picker.isVisible());
        QTest::mouseClick(picker.BitBtn3, Qt::LeftButton);
    });
    enterIn(1, QString());
    QCOMPARE(caption, QStringLiteral("信息查询"));
    QVERIFY(gridFocused);
    QCOMPARE(titles, (QStringList{QStringLiteral("客户姓名"), QStringLiteral("拼音助记符"), QStringLiteral("联系电话"),
                                  QStringLiteral("客户地址"), QStringLiteral("备注")}));
    // Widths are compared in pixels, one for each of the five columns.
    QCOMPARE(widths, (QList<int>{80, 80, 85, 285, 80}));
}

void TestLookups::pickerSearchAgainAndEmptyChoice() {
    // A search in the product picker; Enter chooses the first row it found.
    Modal::Queue([](QDialog &dialog) {
        auto &picker = static_cast<TPickerForm &>(dialog);
        // Typing in the search field and clicking BitBtn1 searches again; "df" leaves one product
        // row.
        picker.Edit1->setText(QStringLiteral("df"));
        QTest::mouseClick(picker.BitBtn1, Qt::LeftButton);
        QCOMPARE(picker.DBGrid1->model()->rowCount(), 1);
        picker.DBGrid1->setFocus();
        QTest::keyClick(picker.DBGrid1, Qt::Key_Return);
    });
    // An empty product field opens the picker with every product. The chosen name goes to field 7
    // and its price to field 13.
    enterIn(7, QString());
    QCOMPARE(tab().Text(7), QStringLiteral("电饭煲"));
    QCOMPARE(tab().Text(13), QStringLiteral("299"));

    // A search that finds nothing: Enter does nothing, "选择" still chooses
    // and the look-up writes empty texts.
    Modal::Queue([](QDialog &dialog) {
        auto &picker = static_cast<TPickerForm &>(dialog);
        picker.Edit1->setText(QStringLiteral("nothing"));
        QTest::mouseClick(picker.BitBtn1, Qt::LeftButton);
        // The search leaves no rows, so Return on the grid has nothing to take and the picker
        // stays open.
        QCOMPARE(picker.DBGrid1->model()->rowCount(), 0);
        picker.DBGrid1->setFocus();
        QTest::keyClick(picker.DBGrid1, Qt::Key_Return);
        QVERIFY(picker.isVisible());
        QTest::mouseClick(picker.BitBtn2, Qt::LeftButton);
    });
    // The telephone field is preset so the empty choice can be seen to clear it, not just leave it
    // as it was.
    tab().SetText(2, QStringLiteral("999"));
    enterIn(1, QStringLiteral("张"));
    QCOMPARE(tab().Text(1), QString());
    QCOMPARE(tab().Text(2), QString());
    QVERIFY(Msg::TakeShown().isEmpty());
}

void TestLookups::lookupByAnyReading_data() {
    QTest::addColumn<QString>("field"); // customer or product
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Pick>("pick");
    // Fields 1 and 2 for a customer, 7 and 13 for a product, joined with '|'.
    QTest::addColumn<QString>("filled"); // name|telephone (customer) or name|price (product)
    QTest::addColumn<bool>("notFound");  // the described message
    QTest::newRow("曾伟 by zw, the way people say it") << "customer"
                                                       << "zw" << Pick::None << QStringLiteral("曾伟|555") << false;
    QTest::newRow("曾伟 by cw, as stored") << "customer"
                                           << "cw" << Pick::None << QStringLiteral("曾伟|555") << false;
    // Listed by name in the engine's order: 覃敏, 覃明.
    QTest::newRow("覃 by q: two of them, in the picker")
        << "customer"
        << "qm" << Pick::DownEnter << QStringLiteral("覃明|666") << false;
    // A customer that nothing matches is taken as new: the typed text stays, the telephone stays
    // empty and no message is shown.
    QTest::newRow("no reading fits: a new customer") << "customer"
                                                     << "xyz" << Pick::None << QStringLiteral("xyz|") << false;
    QTest::newRow("空调 by kt") << "product"
                                << "kt" << Pick::None << QStringLiteral("空调|2999") << false;
    QTest::newRow("自行车 by zxc") << "product"
                                   << "zxc" << Pick::None << QStringLiteral("自行车|399") << false;
    // A name whose stored initials differ from the typed text in one letter is found by the stored
    // ones just the same.
    QTest::newRow("a stored initial still wins: 空调 by kd")
        << "product"
        << "kd" << Pick::None << QStringLiteral("空调|2999") << false;
    // A product that nothing matches shows the not-found message and leaves the price empty.
    QTest::newRow("no reading fits a product") << "product"
                                               << "qq" << Pick::None << QStringLiteral("qq|") << true;
}

void TestLookups::lookupByAnyReading() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(Pick, pick);
    QFETCH(QString, filled);
    QFETCH(bool, notFound);
    // Stored with the initials the program gives them.
    for (const QString &name : {QStringLiteral("曾伟"), QStringLiteral("覃明"), QStringLiteral("覃敏")}) {
        QSqlQuery q(m_f->dm->democnn.Database());
        q.prepare(QStringLiteral("insert into app_khxxb (khxm, pyzjh, lxdh) values (?, ?, ?)"));
        q.addBindValue(name);
        q.addBindValue(PinyinInitials(name));
        q.addBindValue(name == QStringLiteral("曾伟")   ? QStringLiteral("555")
                       : name == QStringLiteral("覃明") ? QStringLiteral("666")
                                                        : QStringLiteral("777"));
        QVERIFY(q.exec());
    }
    for (const auto &[name, price] : {std::pair{QStringLiteral("空调"), 2999}, {QStringLiteral("自行车"), 399}}) {
        QSqlQuery q(m_f->dm->democnn.Database());
        q.prepare(QStringLiteral("insert into app_spxxb (spmc, pyzjh, dj) values (?, ?, ?)"));
        q.addBindValue(name);
        q.addBindValue(PinyinInitials(name));
        q.addBindValue(price);
        QVERIFY(q.exec());
    }
    // Confirms the stored initials are "cw", so the "zw" row really goes through the other
    // reading.
    QCOMPARE(PinyinInitials(QStringLiteral("曾伟")), QStringLiteral("cw")); // what the stored initials are
    queuePick(pick);
    if (field == QLatin1String("customer")) {
        enterIn(1, typed);
        QCOMPARE(tab().Text(1) + QLatin1Char('|') + tab().Text(2), filled);
    } else {
        enterIn(7, typed);
        QCOMPARE(tab().Text(7) + QLatin1Char('|') + tab().Text(13), filled);
    }
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), notFound ? 1 : 0);
    if (notFound)
        QCOMPARE(shown[0].text, QStringLiteral("没有您需要查询的数据！"));
}

void TestLookups::pickerSearchByAnyReading() {
    // Stored as "dh", so the search "th" below can find it only by another reading.
    exec(QStringLiteral("insert into app_spxxb (spmc, pyzjh, dj) values ('弹簧', 'dh', 5)"));
    QStringList found;
    Modal::Queue([&found](QDialog &dialog) {
        auto &picker = static_cast<TPickerForm &>(dialog);
        picker.Edit1->setText(QStringLiteral("th"));
        QTest::mouseClick(picker.BitBtn1, Qt::LeftButton);
        // Only this product comes back; none of the seeded products matches "th" by any reading.
        for (int r = 0; r < picker.DBGrid1->model()->rowCount(); ++r)
            found << picker.DBGrid1->model()->index(r, 0).data().toString();
        QTest::mouseClick(picker.BitBtn3, Qt::LeftButton);
    });
    enterIn(7, QString()); // every product: the picker
    QCOMPARE(found, QStringList{QStringLiteral("弹簧")});
}

void TestLookups::datePickerSteps_data() {
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QDate>("result");
    QTest::addColumn<bool>("error");
    // A month step keeps the day where it can and otherwise takes the month's last day: 31 Jan
    // 2026 gives 28 Feb, and 31 Jan 2008 gives 29 Feb.
    QTest::newRow("31 Jan, next month") << QDate(2026, 1, 31) << "NextMonthBtn" << QDate(2026, 2, 28) << false;
    QTest::newRow("31 Jan leap year") << QDate(2008, 1, 31) << "NextMonthBtn" << QDate(2008, 2, 29) << false;
    QTest::newRow("15 Dec, next month") << QDate(2026, 12, 15) << "NextMonthBtn" << QDate(2027, 1, 15) << false;
    QTest::newRow("15 Jan, previous month") << QDate(2027, 1, 15) << "PrevMonthBtn" << QDate(2026, 12, 15) << false;
    QTest::newRow("31 Mar, previous month") << QDate(2026, 3, 31) << "PrevMonthBtn" << QDate(2026, 2, 28) << false;
    QTest::newRow("29 Feb 2008, previous month") << QDate(2008, 2, 29) << "PrevMonthBtn" << QDate(2008, 1, 29) << false;
    QTest::newRow("next year") << QDate(2026, 12, 11) << "nextyear" << QDate(2027, 12, 11) << false;
    QTest::newRow("previous year") << QDate(2026, 12, 11) << "prioryear" << QDate(2025, 12, 11) << false;
    // A year without 29 February: the 28th, as a short month gives its last day.
    QTest::newRow("29 Feb 2008, next year") << QDate(2008, 2, 29) << "nextyear" << QDate(2009, 2, 28) << false;
    QTest::newRow("29 Feb 2008, previous year") << QDate(2008, 2, 29) << "prioryear" << QDate(2007, 2, 28) << false;
    QTest::newRow("28 Feb 2009, previous year") << QDate(2009, 2, 28) << "prioryear" << QDate(2008, 2, 28) << false;
}

void TestLookups::datePickerSteps() {
    QFETCH(QDate, start);
    QFETCH(QString, button);
    QFETCH(QDate, result);
    QFETCH(bool, error);
    // Built directly rather than opened from the slip, so no modal script is involved.
    TBrDateForm picker;
    QCOMPARE(picker.Date(), QDate(2026, 12, 11)); // always opens at today
    picker.show();
    // The button is found by object name, so each row's button string must match a child's
    // objectName.
    picker.SetDate(start);
    QTest::mouseClick(picker.findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(picker.Date(), result);
    QCOMPARE(picker.Calendar->selectedDate(), result);
    // The year, month and day fields hold plain numbers without leading zeros, e.g. "2" for
    // February.
    QCOMPARE(picker.nf->text(), QString::number(result.year()));
    QCOMPARE(picker.yf->text(), QString::number(result.month()));
    QCOMPARE(picker.rq->text(), QString::number(result.day()));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), error ? 1 : 0);
    if (error) {
        QCOMPARE(shown[0].icon, Msg::Icon::Error);
        QCOMPARE(shown[0].text, QStringLiteral("Invalid argument to date encode."));
    }
}

void TestLookups::datePickerWritesTheSlipDate_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("OK") << true;
    QTest::newRow("close") << false;
}

void TestLookups::datePickerWritesTheSlipDate() {
    QFETCH(bool, confirm);
    // The field is preset to an older date to show the picker ignores it and opens on the fixed
    // today.
    tab().SetText(4, QStringLiteral("2020-01-01"));
    QString shownDay;
    Modal::Queue([&](QDialog &dialog) {
        auto &picker = static_cast<TBrDateForm &>(dialog);
        shownDay = picker.Calendar->selectedDate().toString(Qt::ISODate);
        // The picker opens with focus inside the calendar, so Return goes to it and confirms the
        // date.
        QVERIFY(picker.Calendar->isAncestorOf(QApplication::focusWidget()));
        // One month on from 11 December 2026 gives 11 January 2027, the date a confirmed pick
        // writes.
        QTest::mouseClick(picker.NextMonthBtn, Qt::LeftButton);
        if (confirm)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            QTest::mouseClick(picker.cancelBtn, Qt::LeftButton);
    });
    tab().Edit(4)->setFocus();
    // The date button is shown only while the date field has focus, and is hidden again once the
    // picker is done.
    QVERIFY(tab().BitBtn14->isVisible());
    QTest::mouseClick(tab().BitBtn14, Qt::LeftButton);
    QCOMPARE(shownDay, QStringLiteral("2026-12-11"));
    QCOMPARE(tab().Text(4), confirm ? QStringLiteral("2027-01-11") : QStringLiteral("2020-01-01"));
    if (confirm)
        QCOMPARE(QApplication::focusWidget(), tab().Edit(5));
    QVERIFY(!tab().BitBtn14->isVisible());
}

// QTEST_MAIN creates the QApplication the tests need. The moc include is required because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestLookups)
#include "tst_lookups.moc"
