/*
 * Exercises TQuery, the query object held by TDemoDM, on its connection: parameters bound by name,
 * field reads and their conversions, appends, errors, and the partial fetching of long lists.
 * QtTest runs init before each test function and cleanup after it, and the tests rely on each one
 * starting with the tables as Database::Open leaves them. Data is written either through a raw
 * QSqlQuery on the same connection or through addSlip. Statements are then built through run.
 * StatementsRun is read before and after a step to count the statements that step issued. The
 * long-list tests share addLongList, which leaves qdjcx open on the 张 list, and listed, which
 * reads djh by row index.
 */
#include "coresupport.h"
#include "data/connection.h"
#include "data/database.h"
#include "data/demodm.h"
#include "shell/errors.h"

#include <QSqlQuery>
#include <QtTest>
#include <memory>
#include <numeric>

// The query pattern against a real database file made from the first content.
class TestQuery : public QObject {
    Q_OBJECT
private slots:
    // Builds the folder, then the data module, then opens the database on that module; cleanup
    // destroys them in the reverse order.
    void init();
    void cleanup();
    void valueKeptWhenALineIsAdded();
    void valuesDroppedWithTheirNames();
    void unknownParameterIsAnError();
    void textComparisonIgnoresLetterCase_data();
    void textComparisonIgnoresLetterCase();
    void searchByDateRangeIsInclusive_data();
    void searchByDateRangeIsInclusive();
    void dateTimeReadsAsDateText();
    void aggregatesAndEmptyResults();
    void numbersReadAsText();
    void conversionErrorsOnRead();
    void appendAndPostAddARow();
    void failedStatementRaisesEngineText();
    void largeResultIsCountedWithoutFetching();
    void rowKeysOnlyGrow();
    void walkByKeyReadsTheListInPages();
    void longListKeepsAPartInMemory();
    void rowsRemovedFromALongList_data();
    void rowsRemovedFromALongList();
    void openByKeysReadsOnlyTheRowsShown();

private:
    // Every statement in these tests starts here, with the query closed and its SQL emptied, so
    // old parameter names and their values do not carry over.
    void run(TQuery &q, const QString &statement);
    void addSlip(const QString &djh, const QString &khxm, const QString &drq, double zje);
    QStringList addLongList();
    // The slips of 张, by row key, as the query tab lists them.
    void openZhangList(TQuery &q);
    // Reads djh for each given row index through Text, without moving the current row.
    QStringList listed(TQuery &q, const QList<int> &rows);
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<TDemoDM> m_dm;
};

void TestQuery::init() {
    m_folder = std::make_unique<ProgramFolder>();
    m_dm = std::make_unique<TDemoDM>();
    Database::Open(*m_dm);
}

void TestQuery::cleanup() {
    m_dm.reset();
    m_folder.reset();
}

void TestQuery::run(TQuery &q, const QString &statement) {
    // Closing comes before the SQL is replaced, so an open result never outlives the statement it
    // came from.
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(statement);
}

void TestQuery::openZhangList(TQuery &q) {
    // The same pattern is bound to both columns and either one may match. Ordering by iid is what
    // lets WalkByKey walk the list; a list ordered by djh desc cannot be walked.
    run(q, QStringLiteral("select * from app_djb where (khxm like :khxm or pyzjh like :pyzjh )\n order by iid"));
    q.ParamByName(QStringLiteral("khxm")).setValue(QStringLiteral("张%"));
    q.ParamByName(QStringLiteral("pyzjh")).setValue(QStringLiteral("张%"));
    q.Open();
}

void TestQuery::addSlip(const QString &djh, const QString &khxm, const QString &drq, double zje) {
    // Writes through qin, which is kept apart from the queries the tests read with.
    TQuery &q = m_dm->qin;
    run(q, QStringLiteral("insert into app_djb (djh, khxm, pyzjh, drq, zje, fkfs) values (:djh, :khxm, :pyzjh, "
                          ":drq, :zje, :fkfs)"));
    q.ParamByName(QStringLiteral("djh")).setValue(djh);
    q.ParamByName(QStringLiteral("khxm")).setValue(khxm);
    // pyzjh is always "x", so only khxm can match a '张%' pattern.
    q.ParamByName(QStringLiteral("pyzjh")).setValue(QStringLiteral("x"));
    // The date is stored at midnight. That is why a row whose date equals the upper bound still
    // satisfies drq<= with a bound QDate.
    q.ParamByName(QStringLiteral("drq")).setValue(QDateTime(QDate::fromString(drq, Qt::ISODate), QTime(0, 0)));
    q.ParamByName(QStringLiteral("zje")).setValue(zje);
    q.ParamByName(QStringLiteral("fkfs")).setValue(QStringLiteral("现金"));
    q.ExecSQL();
}

void TestQuery::valueKeptWhenALineIsAdded() {
    TQuery &q = m_dm->qcx;
    run(q, QStringLiteral("select * from zgxxb where py= :py"));
    q.ParamByName(QStringLiteral("py")).setValue(QStringLiteral("002"));
    // The value for py is bound before this line is added. The test checks that the added line
    // does not reset it, so both conditions apply and one row matches.
    q.SQL.Add(QStringLiteral(" and bz= :bz "));
    q.ParamByName(QStringLiteral("bz")).setValue(QStringLiteral("开票员"));
    q.SQL.Add(QStringLiteral(" order by iid"));
    q.Open();
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName(QStringLiteral("zgxm")).AsString(), QStringLiteral("王丽"));
}

void TestQuery::valuesDroppedWithTheirNames() {
    TQuery &q = m_dm->qcx;
    run(q, QStringLiteral("select * from zgxxb where py= :py "));
    q.ParamByName(QStringLiteral("py")).setValue(QStringLiteral("002"));
    // A new statement starts without the old values: a stale value must not
    // slip into it.
    run(q, QStringLiteral("select * from zgxxb where py= :py "));
    q.Open();
    // With no match, the query is at Eof straight after Open.
    QVERIFY(q.Eof());
    QCOMPARE(q.RecordCount(), 0);
}

void TestQuery::unknownParameterIsAnError() {
    TQuery &q = m_dm->qcx;
    run(q, QStringLiteral("select * from zgxxb where py= :py "));
    // An unknown name raises EDatabaseError instead of creating a new parameter.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.ParamByName(QStringLiteral("mm")));
    q.ParamByName(QStringLiteral("PY")).setValue(QStringLiteral("001")); // names match without regard to case
    q.Open();
    QCOMPARE(q.RecordCount(), 1);
}

void TestQuery::textComparisonIgnoresLetterCase_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("count");
    const QString eq = QStringLiteral("select count(*) as expr1001 from app_khxxb where khxm= :v ");
    const QString like = QStringLiteral("select count(*) as expr1001 from app_khxxb where pyzjh like :v ");
    // The stored khxm differs from this value only in letter case, so it counts. "Wang" in the
    // next row is only a prefix, so equality finds nothing.
    QTest::newRow("equal, other case") << eq << "WANG li" << 1;
    QTest::newRow("equal, other text") << eq << "Wang" << 0;
    QTest::newRow("like, upper-case initials") << like << "WL%" << 1;
    // like is anchored at the start: "w%" matches the stored 'wl', but "l%" does not.
    QTest::newRow("like, beginning of the initials") << like << "w%" << 1;
    QTest::newRow("like, not the beginning") << like << "l%" << 0;
    // Here the case difference is in a literal in the statement, not in a bound value; the stored
    // mm is lower case and the row still counts.
    QTest::newRow("password of other case") << "select count(*) as expr1001 from zgxxb where py= :v and mm= 'SeCrEt' "
                                            << "005" << 1;
}

void TestQuery::textComparisonIgnoresLetterCase() {
    QFETCH(QString, statement);
    QFETCH(QString, value);
    QFETCH(int, count);
    QSqlQuery raw(m_dm->democnn.Database());
    // Both rows are inserted for every data row, because different data rows count in different
    // tables.
    QVERIFY(raw.exec(QStringLiteral("insert into app_khxxb (khxm, pyzjh) values ('Wang Li', 'wl')")));
    QVERIFY(raw.exec(QStringLiteral("insert into zgxxb (zgxm, py, bz, mm) values ('x', '005', 'y', 'secret')")));
    TQuery &q = m_dm->qcx;
    run(q, statement);
    q.ParamByName(QStringLiteral("v")).setValue(value);
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("expr1001")).AsInteger(), count);
}

void TestQuery::searchByDateRangeIsInclusive_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("slips");
    QTest::addColumn<double>("sum");
    // Sums are the zje of the listed slips, for example 10.5 + 20 = 30.5 here, and 2 + 10.5 + 20 +
    // 30 = 62.5 across the year.
    QTest::newRow("both bounds inclusive") << "2008-09-05"
                                           << "2008-09-06" << QStringList{"02", "03"} << 30.5;
    QTest::newRow("one day") << "2008-09-06"
                             << "2008-09-06" << QStringList{"03"} << 20.0;
    // With from after to nothing matches, and the sum over no rows reads as 0.0, as
    // aggregatesAndEmptyResults also checks.
    QTest::newRow("from after to") << "2008-09-07"
                                   << "2008-09-05" << QStringList{} << 0.0;
    QTest::newRow("across a year") << "2007-12-31"
                                   << "2009-01-01" << QStringList{"01", "02", "03", "04"} << 62.5;
}

void TestQuery::searchByDateRangeIsInclusive() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, slips);
    QFETCH(double, sum);
    addSlip(QStringLiteral("01"), QStringLiteral("甲"), QStringLiteral("2008-01-31"), 2);
    addSlip(QStringLiteral("02"), QStringLiteral("乙"), QStringLiteral("2008-09-05"), 10.5);
    addSlip(QStringLiteral("03"), QStringLiteral("丙"), QStringLiteral("2008-09-06"), 20);
    addSlip(QStringLiteral("04"), QStringLiteral("丁"), QStringLiteral("2008-12-31"), 30);

    // Built as the search builds it: a value bound between added lines.
    TQuery &list = m_dm->qdjcx;
    TQuery &total = m_dm->qsum;
    run(total,
        QStringLiteral("select sum(zje) as expr1001 from app_djb where (khxm like :khxm or pyzjh like :pyzjh )"));
    run(list, QStringLiteral("select * from app_djb where (khxm like :khxm or pyzjh like :pyzjh )"));
    // Both queries get the same conditions in the same order: each value is bound before the next
    // line is added, as the search does it.
    for (TQuery *q : {&list, &total}) {
        q->ParamByName(QStringLiteral("khxm")).setValue(QStringLiteral("%"));
        q->ParamByName(QStringLiteral("pyzjh")).setValue(QStringLiteral("%"));
        q->SQL.Add(QStringLiteral(" and drq>= :rq0 "));
        q->ParamByName(QStringLiteral("rq0")).setValue(QDate::fromString(from, Qt::ISODate));
        q->SQL.Add(QStringLiteral(" and drq<= :rq1 "));
        q->ParamByName(QStringLiteral("rq1")).setValue(QDate::fromString(to, Qt::ISODate));
    }
    // Only the list needs an order; the sum is a single row.
    list.SQL.Add(QStringLiteral(" order by iid"));
    list.Open();
    total.Open();
    QStringList found;
    for (list.First(); !list.Eof(); list.Next())
        found << list.FieldByName(QStringLiteral("djh")).AsString();
    QCOMPARE(found, slips);
    // 30.5, 20 and 62.5 are exact in binary floating point, so an exact comparison holds.
    QCOMPARE(total.FieldByName(QStringLiteral("expr1001")).AsFloat(), sum);
}

void TestQuery::dateTimeReadsAsDateText() {
    addSlip(QStringLiteral("01"), QStringLiteral("甲"), QStringLiteral("2008-09-05"), 1);
    TQuery &q = m_dm->qin;
    run(q, QStringLiteral("update app_djb set bz= :bz, drq= :drq where djh= '01'"));
    // Text that only looks like a date must come back exactly as written.
    q.ParamByName(QStringLiteral("bz")).setValue(QStringLiteral("2008-09-05 00:00:00")); // a note, not a date
    q.ParamByName(QStringLiteral("drq")).setValue(QDateTime(QDate(2008, 9, 5), QTime(7, 5, 3)));
    q.ExecSQL();
    TQuery &r = m_dm->qdjcx;
    run(r, QStringLiteral("select * from app_djb"));
    r.Open();
    // A stored time reads with its hour unpadded, here 7 rather than 07.
    QCOMPARE(r.FieldByName(QStringLiteral("drq")).AsString(), QStringLiteral("2008-09-05 7:05:03"));
    QCOMPARE(r.FieldByName(QStringLiteral("bz")).AsString(), QStringLiteral("2008-09-05 00:00:00"));
    addSlip(QStringLiteral("02"), QStringLiteral("乙"), QStringLiteral("2010-01-02"), 1);
    // r was opened before slip 02 was added; it only reaches that row after Close and Open. A
    // midnight time then reads as the date alone.
    r.Close();
    r.Open();
    r.Next();
    QCOMPARE(r.FieldByName(QStringLiteral("drq")).AsString(), QStringLiteral("2010-01-02"));
}

void TestQuery::aggregatesAndEmptyResults() {
    TQuery &q = m_dm->qlsh;
    // max over an empty table still yields one row, whose value reads as empty text.
    run(q, QStringLiteral("select max(djh) as expr1000 from app_djb "));
    q.Open();
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName(QStringLiteral("expr1000")).AsString(), QString());

    run(q, QStringLiteral("select count(*) as expr1001 from app_djb where djh= :djh "));
    q.ParamByName(QStringLiteral("djh")).setValue(QStringLiteral("0000000001"));
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("expr1001")).AsInteger(), 0);
    // A count of zero reads as the integer 0 and also as the text "0".
    QCOMPARE(q.FieldByName(QStringLiteral("expr1001")).AsString(), QStringLiteral("0"));

    run(q, QStringLiteral("select sum(zje) as expr1001 from app_djb"));
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("expr1001")).AsFloat(), 0.0);

    run(q, QStringLiteral("select * from app_djb order by iid"));
    q.Open();
    QVERIFY(q.Eof());
    QVERIFY(q.IsEmpty());
    QCOMPARE(q.RecordCount(), 0);
    // With no rows, FieldByName on a real field does not raise: it gives an empty text, 0.0 or 0.
    // Setting a field in that state does raise, as appendAndPostAddARow shows.
    QCOMPARE(q.FieldByName(QStringLiteral("khxm")).AsString(), QString());
    QCOMPARE(q.FieldByName(QStringLiteral("zje")).AsFloat(), 0.0);
    QCOMPARE(q.FieldByName(QStringLiteral("iid")).AsInteger(), 0);
    q.Next(); // harmless at the end
    QVERIFY(q.Eof());
}

void TestQuery::numbersReadAsText() {
    QSqlQuery raw(m_dm->democnn.Database());
    QVERIFY(raw.exec(QStringLiteral("insert into app_djb (djh, dj1, sl1, je1, zje) values ('1', 12.5, 3, 37.5, 0.1)")));
    // The engine computes 0.1 + 0.2 in floating point, and the test expects the text "0.3" when it
    // is read back.
    QVERIFY(raw.exec(QStringLiteral("update app_djb set zje = zje + 0.2")));
    TQuery &q = m_dm->qcx;
    run(q, QStringLiteral("select * from app_djb"));
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("dj1")).AsString(), QStringLiteral("12.5"));
    QCOMPARE(q.FieldByName(QStringLiteral("sl1")).AsString(), QStringLiteral("3"));
    QCOMPARE(q.FieldByName(QStringLiteral("zje")).AsString(), QStringLiteral("0.3"));
    QCOMPARE(q.FieldByName(QStringLiteral("dj2")).AsString(), QString()); // never written
    QCOMPARE(q.FieldByName(QStringLiteral("je1")).AsFloat(), 37.5);
    QCOMPARE(q.FieldByName(QStringLiteral("sl1")).AsInteger(), 3);
    // The text '1' in djh converts to the integer 1.
    QCOMPARE(q.FieldByName(QStringLiteral("djh")).AsInteger(), 1);
}

void TestQuery::conversionErrorsOnRead() {
    QSqlQuery raw(m_dm->democnn.Database());
    QVERIFY(raw.exec(QStringLiteral("insert into app_djb (djh) values ('12a')")));
    TQuery &q = m_dm->qcx;
    run(q, QStringLiteral("select djh from app_djb"));
    q.Open();
    try {
        q.FieldByName(QStringLiteral("djh")).AsInteger();
        QFAIL("no error raised");
    } catch (const EConvertError &e) {
        // The message quotes the offending text exactly.
        QCOMPARE(e.Message(), QStringLiteral("'12a' is not a valid integer value"));
    }
    QVERIFY_THROWS_EXCEPTION(EConvertError, q.FieldByName(QStringLiteral("djh")).AsFloat());
    try {
        q.FieldByName(QStringLiteral("nope"));
        QFAIL("no error raised");
    } catch (const EDatabaseError &e) {
        // An unknown field name raises EDatabaseError, and the message is prefixed with the
        // query's name.
        QCOMPARE(e.Message(), QStringLiteral("qcx: Field 'nope' not found"));
    }
}

void TestQuery::appendAndPostAddARow() {
    TQuery &q = m_dm->qzg;
    // "where 1=0" opens an empty result that still carries the table's fields, so Append has
    // fields to fill.
    run(q, QStringLiteral("select * from zgxxb where 1=0 "));
    q.Open();
    QVERIFY(q.IsEmpty());
    // Before Append there is no row to write to, so setting a field raises.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.FieldByName(QStringLiteral("py")).SetAsString(QStringLiteral("x")));
    q.Append();
    q.FieldByName(QStringLiteral("zgxm")).SetAsString(QStringLiteral("赵六"));
    q.FieldByName(QStringLiteral("py")).SetAsString(QStringLiteral("009"));
    q.FieldByName(QStringLiteral("bz")).SetAsString(QStringLiteral("销售员"));
    // Post inserts the row and leaves the insert state. The row stays in the result with the key
    // the database gave it read back into iid.
    q.Post();
    QVERIFY(!q.Inserting());
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName(QStringLiteral("zgxm")).AsString(), QStringLiteral("赵六"));
    QVERIFY(q.FieldByName(QStringLiteral("iid")).AsInteger() > 4); // the database's key, read back
    QVERIFY(q.FieldByName(QStringLiteral("mm")).IsNull());         // not set: the default

    TQuery &check = m_dm->qcx;
    run(check, QStringLiteral("select * from zgxxb where py= :py "));
    check.ParamByName(QStringLiteral("py")).setValue(QStringLiteral("009"));
    check.Open();
    QCOMPARE(check.FieldByName(QStringLiteral("bz")).AsString(), QStringLiteral("销售员"));

    // A slip appended without its void flag takes the flag's default.
    run(q, QStringLiteral("select * from app_djb where 1=0 "));
    q.Open();
    q.Append();
    q.FieldByName(QStringLiteral("djh")).SetAsString(QStringLiteral("0000000001"));
    q.Post();
    // sfzf was never set, yet it is not null: it takes a default that reads as empty text.
    QVERIFY(!q.FieldByName(QStringLiteral("sfzf")).IsNull());
    QCOMPARE(q.FieldByName(QStringLiteral("sfzf")).AsString(), QString());
}

void TestQuery::failedStatementRaisesEngineText() {
    TQuery &q = m_dm->qcx;
    run(q, QStringLiteral("select * from no_such_table"));
    try {
        q.Open();
        QFAIL("no error raised");
    } catch (const EDatabaseError &e) {
        // The engine's own message, naming the missing table, is passed on in the exception.
        QVERIFY2(e.Message().contains(QStringLiteral("no_such_table")), qPrintable(e.Message()));
    }
    // A failed Open leaves the query inactive.
    QVERIFY(!q.Active());
    run(q, QStringLiteral("update zgxxb set mm= '2' where py= :py "));
    // Open needs a statement that returns rows; statements that only change rows go through
    // ExecSQL.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Open()); // returns no rows
}

void TestQuery::largeResultIsCountedWithoutFetching() {
    QSqlDatabase db = m_dm->democnn.Database();
    // All 3000 inserts run inside one transaction, committed once.
    QVERIFY(db.transaction());
    QSqlQuery raw(db);
    raw.prepare(QStringLiteral("insert into app_khxxb (khxm) values (?)"));
    for (int i = 0; i < 3000; ++i) {
        raw.addBindValue(QStringLiteral("客户%1").arg(i));
        QVERIFY(raw.exec());
    }
    QVERIFY(db.commit());
    TQuery &q = m_dm->qkh;
    run(q, QStringLiteral("select * from app_khxxb order by iid "));
    q.Open();
    // The baseline is taken after Open, so only what RecordCount itself runs is counted.
    const int before = m_dm->democnn.StatementsRun();
    QCOMPARE(q.RecordCount(), 3000);
    // Fewer rows are fetched than are counted, so the count comes from a statement of its own, not
    // from fetching everything.
    QVERIFY(q.FetchedCount() < 3000);
    // Counted once: asking again, as a loop's condition does, runs nothing.
    QCOMPARE(q.RecordCount(), 3000);
    QCOMPARE(m_dm->democnn.StatementsRun() - before, 1);
    // A row deleted through the result leaves one less, still without a count.
    q.SetRecNo(10);
    q.Delete();
    // The count is adjusted from 3000 to 2999 by the Delete itself, without counting again.
    QCOMPARE(q.RecordCount(), 2999);
    QCOMPARE(m_dm->democnn.StatementsRun() - before, 2); // the delete itself
    // Opened anew, the result is counted anew.
    QSqlQuery(db).exec(QStringLiteral("insert into app_khxxb (khxm) values ('客户2999')"));
    q.Close();
    q.Open();
    QCOMPARE(q.RecordCount(), 3000);
    int n = 0;
    for (q.First(); !q.Eof(); q.Next())
        ++n;
    QCOMPARE(n, 3000);
    // After the walk ends at Eof, the fields still read the last row, which is the newest one by
    // iid.
    QCOMPARE(q.FieldByName(QStringLiteral("khxm")).AsString(), QStringLiteral("客户2999"));
}

void TestQuery::walkByKeyReadsTheListInPages() {
    // Slips 3, 6 and 9 go to 李 and the other eight to 张. Deleting slip 4 leaves seven, with a gap
    // in the keys.
    for (int i = 1; i <= 11; ++i)
        addSlip(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')),
                i % 3 ? QStringLiteral("张%1").arg(i) : QStringLiteral("李%1").arg(i), QStringLiteral("2026-12-01"), i);
    QSqlQuery(m_dm->democnn.Database()).exec(QStringLiteral("delete from app_djb where djh = '0000000004'")); // a gap
    TQuery &q = m_dm->qdjcx;
    openZhangList(q);
    QStringList listed;
    for (q.First(); !q.Eof(); q.Next())
        listed << q.FieldByName(QStringLiteral("djh")).AsString();
    QCOMPARE(listed.size(), 7);
    QVERIFY(q.CanWalkByKey());
    // Pages of three: every row once, in the list's order, across the gap.
    QStringList walked;
    const int djh = q.FieldIndex(QStringLiteral("djh"));
    // With pages of three, the seven rows come in pages of 3, 3 and 1.
    QVERIFY(q.WalkByKey(
        [&](const QVector<QVariant> &row) {
            walked << q.TextOf(row, djh);
            return true;
        },
        3));
    QCOMPARE(walked, listed);
    // Stopped by its visitor, it says so; the list's own parameters are as they were.
    int seen = 0;
    // The visitor returns false on the second row, so the walk stops there and WalkByKey returns
    // false.
    QVERIFY(!q.WalkByKey([&](const QVector<QVariant> &) { return ++seen < 2; }, 3));
    QCOMPARE(seen, 2);
    q.Close();
    q.Open();
    // Reopening gives seven rows again, so the walk left the list's own parameters as they were.
    QCOMPARE(q.RecordCount(), 7);
    // A list in another order cannot be walked so.
    run(q, QStringLiteral("select * from app_djb order by djh desc"));
    q.Open();
    QVERIFY(!q.CanWalkByKey());
}

void TestQuery::rowKeysOnlyGrow() {
    QSqlQuery raw(m_dm->democnn.Database());
    QVERIFY(raw.exec(QStringLiteral("insert into app_spxxb (spmc) values ('a')")));
    QVERIFY(raw.exec(QStringLiteral("insert into app_spxxb (spmc) values ('b')")));
    QVERIFY(raw.exec(QStringLiteral("delete from app_spxxb where spmc = 'b'")));
    // The deleted row's key, 2, is not reused, so 'c' gets 3.
    QVERIFY(raw.exec(QStringLiteral("insert into app_spxxb (spmc) values ('c')")));
    TQuery &q = m_dm->qsp;
    run(q, QStringLiteral("select * from app_spxxb order by iid "));
    q.Open();
    q.Next();
    QCOMPARE(q.FieldByName(QStringLiteral("spmc")).AsString(), QStringLiteral("c"));
    QCOMPARE(q.FieldByName(QStringLiteral("iid")).AsInteger(), 3);
}

// A long list whose rows and order are known already (the look-ups' index
// knows them): read a page at a time by key, in the keys' order, never
// counted or run whole, and read again in that order once let go.
void TestQuery::openByKeysReadsOnlyTheRowsShown() {
    QStringList expected = addLongList();
    QList<qint64> keys;
    QSqlQuery raw(m_dm->democnn.Database());
    QVERIFY(raw.exec(QStringLiteral("select iid from app_djb where khxm like '张%' order by iid desc")));
    while (raw.next())
        keys << raw.value(0).toLongLong();
    // The keys are in iid desc order and expected is in iid order, so expected is reversed to
    // match.
    std::reverse(expected.begin(), expected.end());
    // A key whose row has gone meanwhile, and a key given twice: each left out.
    keys.insert(300, 999999);
    keys << keys[0];
    TQuery &q = m_dm->qdjcx;
    run(q, QStringLiteral("select * from app_djb where khxm like '张%' order by iid desc"));
    const int before = m_dm->democnn.StatementsRun();
    q.OpenByKeys(keys);
    QCOMPARE(q.FieldByName(QStringLiteral("djh")).AsString(), expected[0]);
    // Before every row is fetched, the count is not taken from the database. It is at least the
    // number of real rows, because the keys include the two extra ones.
    QVERIFY(q.RecordCount() >= expected.size());
    QCOMPARE(m_dm->democnn.StatementsRun() - before, 1); // the first page's rows, nothing counted
    QVERIFY(!q.AllFetched());
    int most = 0;
    while (!q.AllFetched()) {
        q.FetchUpTo(q.FetchedCount() + 256);
        most = std::max(most, q.RowsInMemory());
    }
    // Once every page is fetched, the missing key and the repeated key are gone from the count.
    QCOMPARE(q.RecordCount(), expected.size());
    QVERIFY2(most <= 5000, qPrintable(QString::number(most)));
    QList<int> all(expected.size());
    std::iota(all.begin(), all.end(), 0);
    QCOMPARE(listed(q, QList<int>(all.rbegin(), all.rend())), QStringList(expected.rbegin(), expected.rend()));
    QCOMPARE(listed(q, all), expected);
    // Removed by another till: when its page is read again, the rows after
    // it on that page move up and the page ends in an empty row.
    QVERIFY(raw.exec(QStringLiteral("delete from app_djb where djh = '%1'").arg(expected[3])));
    QCOMPARE(raw.numRowsAffected(), 1);
    // Reading backwards and then forwards lets the first page go and reads it again after the
    // delete.
    q.SetRecNo(static_cast<int>(all.size()) - 1); // the current row's page is kept
    listed(q, QList<int>(all.rbegin(), all.rend()));
    QStringList got = listed(q, all);
    // Pages hold 256 rows. The first page, rows 0 to 255, loses expected[3], so rows 4 to 255 move
    // up one and row 255 is left empty.
    QCOMPARE(got.indexOf(QString()), 255);
    got.removeAt(255);
    expected.removeAt(3);
    QCOMPARE(got, expected);
    // Opened again: the statement itself, the same rows.
    q.Close();
    q.Open();
    q.FetchUpTo(INT_MAX);
    // all still has the old size, so only the first expected.size() indices are read.
    QCOMPARE(listed(q, all.mid(0, expected.size())), expected);
}

// Supplies main without a GUI application. The moc output is included here because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"

// 12,000 slips with gaps in their keys; the list of those of 张 (about
// 6,900, more than a batch and more than the rows kept in memory), opened.
// Returns the slip numbers the list must show, in its order.
QStringList TestQuery::addLongList() {
    QSqlDatabase db = m_dm->democnn.Database();
    // The inserts sit inside a lambda because QVERIFY returns from the function it is in, which
    // must return void, while addLongList returns a list.
    [&] {
        QVERIFY(db.transaction());
        QSqlQuery raw(db);
        raw.prepare(QStringLiteral("insert into app_djb (djh, khxm, pyzjh, zje) values (?, ?, 'x', 1)"));
        for (int i = 1; i <= 12000; ++i) {
            raw.addBindValue(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
            raw.addBindValue(i % 3 ? QStringLiteral("张%1").arg(i) : QStringLiteral("李%1").arg(i));
            QVERIFY(raw.exec());
        }
        // 8000 of the 12000 slips go to 张 (i % 3 != 0). Removing every seventh iid leaves about
        // 6,857 of them, with gaps in the keys.
        QVERIFY(raw.exec(QStringLiteral("delete from app_djb where iid % 7 = 0")));
        QVERIFY(db.commit());
    }();
    QStringList expected;
    QSqlQuery raw(db);
    // expected is read straight from the database in the list's own order, as the measure the list
    // is checked against.
    raw.exec(QStringLiteral("select djh from app_djb where khxm like '张%' order by iid"));
    while (raw.next())
        expected << raw.value(0).toString();
    TQuery &q = m_dm->qdjcx;
    openZhangList(q);
    return expected;
}

QStringList TestQuery::listed(TQuery &q, const QList<int> &rows) {
    const int djh = q.FieldIndex(QStringLiteral("djh"));
    QStringList texts;
    for (int row : rows)
        texts << q.Text(row, djh);
    return texts;
}

void TestQuery::longListKeepsAPartInMemory() {
    const QStringList expected = addLongList();
    QVERIFY(expected.size() > 6000);
    TQuery &q = m_dm->qdjcx;
    // The current row is set before fetching, so the end of the test can check that fetching and
    // reading other rows leave it alone.
    q.SetRecNo(5);
    // Fetched as a grid scrolls: a chunk at a time, to the end.
    int most = 0;
    while (!q.AllFetched()) {
        // Fetching 256 rows more each round, as a grid scrolls, until AllFetched.
        q.FetchUpTo(q.FetchedCount() + 256);
        most = std::max(most, q.RowsInMemory());
    }
    QCOMPARE(q.FetchedCount(), expected.size());
    // About 6,857 rows are fetched, yet at most 5000 are ever held, so earlier parts must have
    // been let go and read again when needed.
    QVERIFY2(most <= 5000, qPrintable(QString::number(most)));
    // Every row, read back from the end to the start and from the start to
    // the end, is the one the list had there.
    QList<int> all(expected.size());
    std::iota(all.begin(), all.end(), 0);
    QList<int> backwards(all.rbegin(), all.rend());
    QStringList reversed(expected.rbegin(), expected.rend());
    QCOMPARE(listed(q, backwards), reversed);
    QCOMPARE(listed(q, all), expected);
    QVERIFY(q.RowsInMemory() <= 5000);
    // The current row stays whatever was read meanwhile.
    QCOMPARE(q.RecNo(), 5);
    QCOMPARE(q.FieldByName(QStringLiteral("djh")).AsString(), expected[5]);
}

void TestQuery::rowsRemovedFromALongList_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byAnotherTill");
    QTest::newRow("here, in the first page, read again") << 3 << false;
    QTest::newRow("here, at the end of a page") << 255 << false;
    // -1 stands for the last row; the test replaces it with expected.size() - 1.
    QTest::newRow("here, at the end") << -1 << false;
    QTest::newRow("by another till, in a page read again") << 3 << true;
    QTest::newRow("by another till, in the middle") << 1000 << true;
}

// A removed row leaves every other row once and in order, whether it was
// removed through the list (the rows after it move up one) or from the
// database behind the list's back: then, when its part of the list is read
// again, the rows after it up to an empty one move up, and the rest stay.
void TestQuery::rowsRemovedFromALongList() {
    QFETCH(int, row);
    QFETCH(bool, byAnotherTill);
    QStringList expected = addLongList();
    TQuery &q = m_dm->qdjcx;
    q.FetchUpTo(INT_MAX);
    if (row < 0)
        row = expected.size() - 1;
    q.SetRecNo(row);
    QCOMPARE(q.FieldByName(QStringLiteral("djh")).AsString(), expected[row]);
    // Deleting behind the list's back does not change what the list has fetched: FetchedCount
    // stays at last + 1.
    if (byAnotherTill) {
        QSqlQuery raw(m_dm->democnn.Database());
        QVERIFY(raw.exec(QStringLiteral("delete from app_djb where djh = '%1'").arg(expected[row])));
        // Scrolled to the end and back: the removed row's part is let go and read again.
        const int last = expected.size() - 1;
        q.SetRecNo(last);
        QList<int> all(expected.size());
        std::iota(all.begin(), all.end(), 0);
        listed(q, QList<int>(all.rbegin(), all.rend()));
        QStringList got = listed(q, all);
        const int blank = static_cast<int>(got.indexOf(QString()));
        // Only the rows from the removed one up to the empty row move; the rows before and after
        // that stretch stay as expected.
        QVERIFY(blank >= row);
        QCOMPARE(got.mid(0, row), expected.mid(0, row));
        QCOMPARE(got.mid(blank + 1), expected.mid(blank + 1));
        got.removeAt(blank);
        expected.removeAt(row);
        QCOMPARE(got, expected);
        QCOMPARE(q.FetchedCount(), last + 1);
        // Returns here, so the final full comparison below runs only after a Delete through the
        // list.
        return;
    } else {
        q.Delete();
        expected.removeAt(row);
        // Deleting through the list shortens it by one at once. The current row becomes the one
        // that moved up into its place, unless the last row was deleted.
        QCOMPARE(q.FetchedCount(), expected.size());
        if (row < expected.size())
            QCOMPARE(q.FieldByName(QStringLiteral("djh")).AsString(), expected[row]);
    }
    QList<int> all(expected.size());
    std::iota(all.begin(), all.end(), 0);
    QCOMPARE(listed(q, all), expected);
}
