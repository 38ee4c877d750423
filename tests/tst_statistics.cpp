/*
 * Tests the sales figures and the date arithmetic around them, on a demo database filled again
 * before each test. Figures groups the slips of a date range by one key and sums slips, totals and
 * quantities. The kelvaro-report tool must print the same figures as CSV, or refuse bad input with
 * an exit code and a message. PeriodBefore, ShiftBack and RangeOf work out the periods the view
 * compares. ChangeText and Csv format the results. init opens the data module on a fresh
 * ProgramFolder and inserts nine slips, and cleanup releases both in reverse order.
 */
#include "coresupport.h"
#include "data/database.h"
#include "data/demodm.h"
#include "data/statistics.h"
#include "shell/errors.h"

#include <QProcess>
#include <QtTest>
#include <memory>

using Statistics::By;

// The sales figures over a small shop whose sums are known: voided slips,
// a slip with six lines, names differing only in letter case, a slip on
// the last second of the range and one on the first of the next day.
class TestStatistics : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void figures_data();
    void figures();
    void commandLine_data();
    void commandLine();
    void commandLineRefuses_data();
    void commandLineRefuses();
    void periodBefore_data();
    void periodBefore();
    void shiftBack_data();
    void shiftBack();
    void ranges_data();
    void ranges();
    void changeText_data();
    void changeText();
    void csvQuotesKeys();

private:
    void fill();
    // The figures as "key slips total [quantity]" lines, keys in lower case
    // (the database keeps one of the spellings).
    static QString shown(const QList<Statistics::Group> &groups, bool product);

    // m_folder and m_dm are created anew in init, and cleanup resets the data module before the
    // folder, the reverse of the order they were made in.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<TDemoDM> m_dm;
};

// Each test starts from the same nine slips in a new folder, so no test sees another's data.
void TestStatistics::init() {
    m_folder = std::make_unique<ProgramFolder>();
    m_dm = std::make_unique<TDemoDM>();
    Database::Open(*m_dm);
    fill();
}

void TestStatistics::cleanup() {
    m_dm.reset();
    m_folder.reset();
}

// Each slip has up to six product lines (spmc, sl and je, numbered 1 to 6). Slip 6 fills all six,
// and slip 7 leaves them and the salesperson NULL. A sfzf of NULL, "" or "否" is counted. Only slip
// 4's "是" is left out, as the totals show: 100+200+50+21+30+20 = 421 for November.
void TestStatistics::fill() {
    const QString columns = QStringLiteral(
        "insert into app_djb (djh, khxm, drq, zje, xsy, kpy, fkfs, sfzf, spmc1, sl1, je1, spmc2, sl2, je2, spmc3, "
        "sl3, je3, spmc4, sl4, je4, spmc5, sl5, je5, spmc6, sl6, je6) values ");
    const QStringList slips = {
        // November: counted.
        "('1', '张三', '2026-11-01 09:00:00', 100, '小王', '管理员', '现金', '', 'Fan', 2, 60, 'Cable', 4, 40, "
        "'', 0, 0, '', 0, 0, '', 0, 0, '', 0, 0)",
        "('2', 'Li Lei', '2026-11-15 12:00:00', 200, '小李', '管理员', '现金', '', 'CABLE', 5, 200, '', 0, 0, "
        "'', 0, 0, '', 0, 0, '', 0, 0, '', 0, 0)",
        "('3', 'LI LEI', '2026-11-30 23:59:59', 50, '小李', '管理员', '刷卡', '', 'fan', 1, 50, '', 0, 0, "
        "'', 0, 0, '', 0, 0, '', 0, 0, '', 0, 0)",
        "('6', '王五', '2026-11-10 10:00:00', 21, '小王', '小张', '刷卡', '', 'Fan', 1, 1, 'B', 1, 2, "
        "'C', 1, 3, 'D', 1, 4, 'E', 1, 5, 'F', 1, 6)",
        "('7', '赵六', '2026-11-05 08:00:00', 30, NULL, '管理员', '现金', NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
        "('8', '赵六', '2026-11-06 08:00:00', 20, '', '管理员', '现金', '否', '', 0, 0, '', 0, 0, "
        "'', 0, 0, '', 0, 0, '', 0, 0, '', 0, 0)",
        // Voided: never counted.
        "('4', '张三', '2026-11-20 10:00:00', 1000, '小王', '管理员', '现金', '是', 'Fan', 10, 1000, '', 0, 0, "
        "'', 0, 0, '', 0, 0, '', 0, 0, '', 0, 0)",
        // The first instant of December, and the last of October.
        "('5', '张三', '2026-12-01 00:00:00', 500, '小王', '管理员', '现金', '', 'Fan', 5, 500, '', 0, 0, "
        "'', 0, 0, '', 0, 0, '', 0, 0, '', 0, 0)",
        "('9', '张三', '2026-10-31 23:59:59', 80, '小王', '管理员', '现金', '', 'Fan', 1, 80, '', 0, 0, "
        "'', 0, 0, '', 0, 0, '', 0, 0, '', 0, 0)",
    };
    QStringList statements;
    for (const QString &slip : slips)
        statements << columns + slip;
    // Each insert goes through RunSeparately as its own statement, and the test fails if any of
    // them is refused.
    QVERIFY(m_folder->RunSeparately(statements));
}

// Example: a customer group with 2 slips and a total of 250 becomes "li lei 2 250.00". A product
// group also gets its quantity, as in "cable 2 240.00 9".
QString TestStatistics::shown(const QList<Statistics::Group> &groups, bool product) {
    QStringList lines;
    for (const Statistics::Group &g : groups)
        lines << QStringLiteral("%1 %2 %3%4")
                     .arg(g.key.toLower())
                     .arg(g.slips)
                     .arg(QString::number(g.total, 'f', 2))
                     .arg(product ? QStringLiteral(" ") + QString::number(g.quantity) : QString());
    return lines.join(QLatin1Char('\n'));
}

// The groups come largest total first, as the day row shows (200, 100, 50, 30, 21, 20). Cable is
// 40+200 over slips 1 and 2, with a quantity of 4+5 = 9. Fan is 60+50+1 over three slips, with a
// quantity of 4. The NULL and empty salesperson of slips 7 and 8 make a single group with an empty
// key.
void TestStatistics::figures_data() {
    QTest::addColumn<By>("by");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("expected");
    const QDate nov1(2026, 11, 1), nov30(2026, 11, 30);
    QTest::newRow("customer") << By::Customer << nov1 << nov30
                              << "li lei 2 250.00\n张三 1 100.00\n赵六 2 50.00\n王五 1 21.00";
    QTest::newRow("product: all six lines") << By::Product << nov1 << nov30
                                            << "cable 2 240.00 9\nfan 3 111.00 4\nf 1 6.00 1\ne 1 5.00 1\n"
                                               "d 1 4.00 1\nc 1 3.00 1\nb 1 2.00 1";
    QTest::newRow("day") << By::Day << nov1 << nov30
                         << "2026-11-15 1 200.00\n2026-11-01 1 100.00\n2026-11-30 1 50.00\n"
                            "2026-11-05 1 30.00\n2026-11-10 1 21.00\n2026-11-06 1 20.00";
    QTest::newRow("month") << By::Month << QDate(2026, 10, 1) << QDate(2026, 12, 31)
                           << "2026-12 1 500.00\n2026-11 6 421.00\n2026-10 1 80.00";
    QTest::newRow("salesperson: none and empty are one")
        << By::Salesperson << nov1 << nov30 << "小李 2 250.00\n小王 2 121.00\n 2 50.00";
    QTest::newRow("biller") << By::Biller << nov1 << nov30 << "管理员 5 400.00\n小张 1 21.00";
    QTest::newRow("payment") << By::Payment << nov1 << nov30 << "现金 4 350.00\n刷卡 2 71.00";
    // The range ends at the last second of its last day, so slip 3 at 23:59:59 on November 30
    // counts.
    QTest::newRow("last second of the range") << By::Customer << nov30 << nov30 << "li lei 1 50.00";
    // Slip 5 at 00:00:00 belongs to December 1 alone, which is why it is missing from every
    // November row.
    QTest::newRow("first instant of a day")
        << By::Customer << QDate(2026, 12, 1) << QDate(2026, 12, 1) << "张三 1 500.00";
    // No slips in the range means no groups, which shown turns into an empty string.
    QTest::newRow("empty range") << By::Product << QDate(2026, 12, 2) << QDate(2026, 12, 31) << "";
}

void TestStatistics::figures() {
    QFETCH(By, by);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, expected);
    QCOMPARE(shown(Statistics::Figures(m_dm->qtj, by, from, to), by == By::Product), expected);
}

// The command line prints what the view shows, on the database the
// program's settings name (the file, or the server).
void TestStatistics::commandLine_data() {
    // The tool must give the same figures as Figures, so it reuses every row.
    figures_data();
}

void TestStatistics::commandLine() {
    QFETCH(By, by);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, expected);
    // The same table as CSV: "key slips total [quantity]" to "key,slips,total"
    // or "key,quantity,amount".
    QString csv = by == By::Product ? QStringLiteral("key,quantity,amount\n") : QStringLiteral("key,slips,total\n");
    for (const QString &line : expected.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList parts = line.split(QLatin1Char(' '));
        const QString quantity = by == By::Product ? parts.takeLast() : QString();
        const QString total = parts.takeLast();
        const QString slips = parts.takeLast();
        csv += parts.join(QLatin1Char(' ')) + QLatin1Char(',') + (by == By::Product ? quantity : slips) +
               QLatin1Char(',') + total + QLatin1Char('\n');
    }
    // The data folder (its settings name the server, on the server), and on
    // the server the connection given outright.
    QList<QStringList> wheres{{QStringLiteral("--data"), m_folder->Path(QString())}};
    // On a server, the same figures must also come out when the connection is given directly
    // instead of through the folder's settings.
    if (OnServer())
        wheres << QStringList{QStringLiteral("--server"), ServerConnection(m_folder->ServerDatabase())};
    for (const QStringList &where : wheres) {
        QProcess tool;
        tool.start(QStringLiteral(KELVARO_BINARY_DIR "/kelvaro-report"),
                   QStringList{QStringLiteral("--by"), Statistics::NameOf(by), QStringLiteral("--from"),
                               from.toString(Qt::ISODate), QStringLiteral("--to"), to.toString(Qt::ISODate)} +
                       where);
        // The tool gets up to 30 seconds. It must write nothing to standard error and exit with 0.
        // Its output is lower-cased before the compare because the database keeps one spelling of
        // each key.
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(tool.readAllStandardError()), QString());
        QCOMPARE(tool.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()).toLower(), csv);
    }
}

// Bad arguments exit with 2 and a database that cannot be opened exits with 1. Standard output
// must stay empty, and the error text must name the offending value. For "missing database" that
// is the file inside the --data folder.
void TestStatistics::commandLineRefuses_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    const QStringList range = {"--from", "2026-11-01", "--to", "2026-11-30"};
    QTest::newRow("unknown grouping") << (QStringList{"--by", "week"} + range) << 2 << "week";
    QTest::newRow("bad date") << QStringList{"--by", "day", "--from", "2026-11-31", "--to", "2026-12-01"} << 2
                              << "2026-11-31";
    QTest::newRow("range backwards") << QStringList{"--by", "day", "--from", "2026-12-01", "--to", "2026-11-01"} << 2
                                     << "2026-11-01";
    QTest::newRow("top not a number") << (QStringList{"--by", "day", "--top", "ten"} + range) << 2 << "ten";
    QTest::newRow("missing database") << (QStringList{"--by", "day", "--data", "/nonexistent/kelvaro"} + range) << 1
                                      << "/nonexistent/kelvaro/qvnDemo.mdb";
    QTest::newRow("no server there") << (QStringList{"--by", "day", "--server", "host=/nonexistent dbname=x"} + range)
                                     << 1 << "/nonexistent";
}

void TestStatistics::commandLineRefuses() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QProcess tool;
    tool.start(QStringLiteral(KELVARO_BINARY_DIR "/kelvaro-report"), args);
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), exitCode);
    QCOMPARE(tool.readAllStandardOutput(), QByteArray());
    const QString error = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(error.contains(said), qPrintable(error));
}

// A whole month maps to the month before, shortened to February's 28 days in 2026, and a whole
// year maps to the year before. Any other range maps to the span of the same length ending the day
// before it starts: December 7 to 13 gives November 30 to December 6.
void TestStatistics::periodBefore_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("beforeFrom");
    QTest::addColumn<QDate>("beforeTo");
    QTest::newRow("a month: the month before")
        << QDate(2026, 3, 1) << QDate(2026, 3, 31) << QDate(2026, 2, 1) << QDate(2026, 2, 28);
    QTest::newRow("january: december") << QDate(2026, 1, 1) << QDate(2026, 1, 31) << QDate(2025, 12, 1)
                                       << QDate(2025, 12, 31);
    QTest::newRow("a year: the year before")
        << QDate(2026, 1, 1) << QDate(2026, 12, 31) << QDate(2025, 1, 1) << QDate(2025, 12, 31);
    QTest::newRow("a day: the day before")
        << QDate(2026, 3, 1) << QDate(2026, 3, 1) << QDate(2026, 2, 28) << QDate(2026, 2, 28);
    QTest::newRow("a week: the week before")
        << QDate(2026, 12, 7) << QDate(2026, 12, 13) << QDate(2026, 11, 30) << QDate(2026, 12, 6);
}

void TestStatistics::periodBefore() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QDate, beforeFrom);
    QFETCH(QDate, beforeTo);
    const auto [a, b] = Statistics::PeriodBefore(from, to);
    QCOMPARE(a, beforeFrom);
    QCOMPARE(b, beforeTo);
}

// A day of the range against its day in the period before: what the
// table's 上期 of a day or a month is.
void TestStatistics::shiftBack_data() {
    // The shift follows the range. A month moves the day one month back, with March 31 clamped to
    // February 28, and a quarter moves it three months (May 1 to February 1). Any other range
    // moves it by its length in days, seven for a week (December 9 to December 2).
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("before");
    QTest::newRow("本月: the same day of last month") << QDate(2026, 12, 13) << QDate(2026, 12, 1)
                                                     << QDate(2026, 12, 31) << QDate(2026, 11, 13);
    QTest::newRow("the 31st: the month before's last") << QDate(2026, 3, 31) << QDate(2026, 3, 1)
                                                       << QDate(2026, 3, 31) << QDate(2026, 2, 28);
    QTest::newRow("a quarter: three months back") << QDate(2026, 5, 1) << QDate(2026, 4, 1) << QDate(2026, 6, 30)
                                                  << QDate(2026, 2, 1);
    QTest::newRow("a week: seven days back") << QDate(2026, 12, 9) << QDate(2026, 12, 7) << QDate(2026, 12, 13)
                                             << QDate(2026, 12, 2);
}

void TestStatistics::shiftBack() {
    QFETCH(QDate, day);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QDate, before);
    QCOMPARE(Statistics::ShiftBack(day, from, to), before);
}

// Weeks start on Monday: on Sunday December 13, 2026, this week runs from December 7. Last month
// as seen in January crosses into the previous year.
void TestStatistics::ranges_data() {
    QTest::addColumn<Statistics::Range>("range");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    using R = Statistics::Range;
    const QDate sunday(2026, 12, 13);
    QTest::newRow("今天") << R::Today << sunday << sunday << sunday;
    QTest::newRow("本周 on a Sunday: from Monday") << R::ThisWeek << sunday << QDate(2026, 12, 7) << sunday;
    QTest::newRow("本周 on a Monday") << R::ThisWeek << QDate(2026, 12, 7) << QDate(2026, 12, 7) << QDate(2026, 12, 7);
    QTest::newRow("本月") << R::ThisMonth << sunday << QDate(2026, 12, 1) << QDate(2026, 12, 31);
    QTest::newRow("上月 in January") << R::LastMonth << QDate(2027, 1, 5) << QDate(2026, 12, 1) << QDate(2026, 12, 31);
    QTest::newRow("上月 after a 31st") << R::LastMonth << QDate(2026, 3, 31) << QDate(2026, 2, 1) << QDate(2026, 2, 28);
    QTest::newRow("今年") << R::ThisYear << sunday << QDate(2026, 1, 1) << QDate(2026, 12, 31);
}

void TestStatistics::ranges() {
    QFETCH(Statistics::Range, range);
    QFETCH(QDate, today);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const auto [a, b] = Statistics::RangeOf(range, today);
    QCOMPARE(a, from);
    QCOMPARE(b, to);
}

// The change is (now - before) / before as a percentage with one decimal and a '+' for rises: 200
// to 250 gives +25.0%. A change of 0.01 on 100000 rounds to 0.0%, with no sign. A zero before with
// a value now gives "新增", and zero on both sides gives an empty text.
void TestStatistics::changeText_data() {
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("now");
    QTest::addColumn<QString>("text");
    QTest::newRow("up") << 200.0 << 250.0 << "+25.0%";
    QTest::newRow("down") << 250.0 << 200.0 << "-20.0%";
    QTest::newRow("same") << 99.99 << 99.99 << "0.0%";
    QTest::newRow("a hair's change rounds to none") << 100000.0 << 100000.01 << "0.0%";
    QTest::newRow("nothing before") << 0.0 << 10.0 << "新增";
    QTest::newRow("nothing now") << 10.0 << 0.0 << "-100.0%";
    QTest::newRow("nothing either") << 0.0 << 0.0 << "";
}

void TestStatistics::changeText() {
    QFETCH(double, before);
    QFETCH(double, now);
    QFETCH(QString, text);
    QCOMPARE(Statistics::ChangeText(before, now), text);
}

// A name is the shop's to choose: a comma, a quote or a line break in it
// must not split the line of a spreadsheet that reads the CSV.
void TestStatistics::csvQuotesKeys() {
    // Group members not set print as 0. The total 1.005 prints as 1.00, because the double stored
    // for 1.005 lies just below it. A quantity is printed without padding, as 1.5 or 0. A key
    // holding a comma, quote or line break is wrapped in quotes, with each inner quote doubled.
    // Product CSV puts the quantity where customer CSV puts the slips.
    QList<Statistics::Group> groups(3);
    groups[0].key = QStringLiteral("王,五");
    groups[0].slips = 1;
    groups[0].total = 1.005;
    groups[1].key = QStringLiteral("\"老\"客户");
    groups[1].slips = 2;
    groups[1].total = 20;
    groups[2].key = QStringLiteral("两\n行");
    groups[2].quantity = 1.5;
    QCOMPARE(Statistics::Csv(By::Customer, groups),
             QStringLiteral("key,slips,total\n\"王,五\",1,1.00\n\"\"\"老\"\"客户\",2,20.00\n\"两\n行\",0,0.00\n"));
    QCOMPARE(
        Statistics::Csv(By::Product, groups),
        QStringLiteral("key,quantity,amount\n\"王,五\",0,1.00\n\"\"\"老\"\"客户\",0,20.00\n\"两\n行\",1.5,0.00\n"));
}

QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
