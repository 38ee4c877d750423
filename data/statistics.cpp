/*
 * Builds and runs the grouped sales query behind the statistics, and gives the date ranges,
 * captions and text that go with it. kKinds ties each grouping to its command-line name, caption
 * and grouped column. statement turns a grouping into SQL, and Figures runs it on the caller's
 * query, merges unnamed groups and sorts them. ShiftBack and PeriodBefore find the comparison
 * period, ChangeText compares two totals, and Csv writes the groups out.
 */
#include "data/statistics.h"

#include "data/connection.h"
#include "data/dialect.h"
#include "data/query.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace Statistics {
namespace {

struct Kind {
    By by;
    const char *name;
    const char *caption;
    const char *column; // the slip's column grouped by; none for days and months
};

// All returns the groupings in this table's order; NameOf, CaptionOf and FromName search it from
// the top.
const Kind kKinds[] = {
    {By::Day, "day", "日", nullptr},
    {By::Month, "month", "月", nullptr},
    {By::Customer, "customer", "客户", "khxm"},
    {By::Product, "product", "商品", nullptr},
    {By::Salesperson, "salesperson", "销售员", "xsy"},
    {By::Biller, "biller", "开票员", "kpy"},
    {By::Payment, "payment", "付款方式", "fkfs"},
};

const Kind &kindOf(By by) {
    for (const Kind &k : kKinds)
        if (k.by == by)
            return k;
    // A value missing from the table falls back to the first entry, the day grouping.
    return kKinds[0];
}

// The slips counted: dated within the range (the last day whole, to its
// last instant), and not voided.
const QString kCounted = QStringLiteral("drq >= :rq0 and drq < :rq1 and coalesce(sfzf,'') <> '是'");

QString statement(By by, const SqlDialect &dialect) {
    if (by == By::Product) {
        // Each of the six product lines of a slip is a line of its own.
        QStringList lines;
        for (int i = 1; i <= 6; ++i)
            lines << QStringLiteral("select iid, spmc%1 as spmc, sl%1 as sl, je%1 as je from app_djb where %2")
                         .arg(i)
                         .arg(kCounted);
        return QStringLiteral("select spmc as k, count(distinct iid) as n, sum(je) as t, sum(sl) as q from (%1) "
                              "lines where spmc <> '' group by spmc")
            .arg(lines.join(QStringLiteral(" union all ")));
    }
    // Days and months group on the dialect's expression of drq, the named kinds on the stored
    // column. q is 0 here because only product lines carry a quantity.
    const QString key = by == By::Day     ? dialect.DayOf(QStringLiteral("drq"))
                        : by == By::Month ? dialect.MonthOf(QStringLiteral("drq"))
                                          : QString::fromLatin1(kindOf(by).column);
    return QStringLiteral("select %1 as k, count(*) as n, sum(zje) as t, 0 as q from app_djb where %2 group by %1")
        .arg(key, kCounted);
}

// Highest total first, to the cent; equal totals by key.
bool byTotal(const Group &a, const Group &b) {
    // Totals are compared in whole cents, so 19.999999 and 20.0 both become 2000 and are then
    // ordered by key.
    const qint64 x = std::llround(a.total * 100);
    const qint64 y = std::llround(b.total * 100);
    if (x != y)
        return x > y;
    return a.key < b.key;
}

} // namespace

QList<By> All() {
    QList<By> all;
    for (const Kind &k : kKinds)
        all << k.by;
    return all;
}

QString NameOf(By by) {
    return QString::fromLatin1(kindOf(by).name);
}

QString CaptionOf(By by) {
    return QString::fromUtf8(kindOf(by).caption);
}

std::optional<By> FromName(const QString &name) {
    for (const Kind &k : kKinds)
        if (name == QLatin1String(k.name))
            return k.by;
    return std::nullopt;
}

QList<Group> Figures(TQuery &q, By by, const QDate &from, const QDate &to) {
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(statement(by, q.Connection().Dialect()));
    q.ParamByName(QStringLiteral("rq0")).setValue(from);
    // The day after `to` is bound because the statement keeps drq strictly below it. A range
    // ending on the 31st binds the 1st of the next month, so the 31st counts to its last instant.
    q.ParamByName(QStringLiteral("rq1")).setValue(to.addDays(1));
    q.Open();
    QList<Group> groups;
    // No name and an empty name are the same to the shop: one group.
    int unnamed = -1;
    for (q.First(); !q.Eof(); q.Next()) {
        Group g;
        g.key = q.FieldByName(QStringLiteral("k")).AsString();
        g.slips = q.FieldByName(QStringLiteral("n")).AsInteger();
        g.total = q.FieldByName(QStringLiteral("t")).AsFloat();
        g.quantity = q.FieldByName(QStringLiteral("q")).AsFloat();
        if (g.key.isEmpty()) {
            if (unnamed >= 0) {
                groups[unnamed].slips += g.slips;
                groups[unnamed].total += g.total;
                continue;
            }
            unnamed = static_cast<int>(groups.size());
        }
        groups << g;
    }
    q.Close();
    // The sort runs after the merge, so a merged group sorts by its combined total.
    std::sort(groups.begin(), groups.end(), byTotal);
    return groups;
}

QList<Group> InTimeOrder(QList<Group> groups) {
    // Day and month keys are zero-padded "yyyy-MM-dd" and "yyyy-MM", so text order is time order.
    std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) { return a.key < b.key; });
    return groups;
}

QDate ShiftBack(const QDate &day, const QDate &from, const QDate &to) {
    // The range is whole months when it starts on a 1st and ends on a month's last day. From the
    // 1st of January to the 31st of March moves back 3 months. Any other range moves back its own
    // length in days, so 7 days moves back 7.
    const bool wholeMonths = from.day() == 1 && to.addDays(1).day() == 1;
    if (wholeMonths)
        return day.addMonths(-((to.year() - from.year()) * 12 + to.month() - from.month() + 1));
    return day.addDays(-(from.daysTo(to) + 1));
}

std::pair<QDate, QDate> PeriodBefore(const QDate &from, const QDate &to) {
    // The period before ends the day before `from` and starts at `from` moved back.
    return {ShiftBack(from, from, to), from.addDays(-1)};
}

QList<Range> Ranges() {
    return {Range::Today, Range::ThisWeek, Range::ThisMonth, Range::LastMonth, Range::ThisYear};
}

QString CaptionOf(Range range) {
    switch (range) {
    case Range::Today:
        return QStringLiteral("今天");
    case Range::ThisWeek:
        return QStringLiteral("本周");
    case Range::ThisMonth:
        return QStringLiteral("本月");
    case Range::LastMonth:
        return QStringLiteral("上月");
    case Range::ThisYear:
        return QStringLiteral("今年");
    }
    return QString();
}

std::pair<QDate, QDate> RangeOf(Range range, const QDate &today) {
    const QDate monthStart(today.year(), today.month(), 1);
    switch (range) {
    case Range::Today:
        return {today, today};
    case Range::ThisWeek:
        // dayOfWeek is 1 for Monday, so on a Wednesday (3) the week starts two days back.
        return {today.addDays(1 - today.dayOfWeek()), today};
    case Range::ThisMonth:
        // This month and this year run to their last day, past today.
        return {monthStart, monthStart.addMonths(1).addDays(-1)};
    case Range::LastMonth:
        return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    case Range::ThisYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    }
    return {today, today};
}

QString ChangeText(double before, double now) {
    const auto cents = [](double v) { return std::llround(v * 100); };
    // Totals are compared in cents, so less than half a cent counts as nothing.
    if (cents(before) == 0)
        return cents(now) == 0 ? QString() : QStringLiteral("新增");
    // Dividing by the absolute value keeps a rise as a positive change even from a negative total.
    // From 200 to 250 gives 25.0, shown "+25.0%".
    const double change = (now - before) / std::abs(before) * 100;
    const QString text = QString::number(change, 'f', 1);
    // A change of 0.04 prints "0.0" and gets no plus sign. A change of -0.04 prints "-0.0" and is
    // shown as "0.0%".
    return (change > 0 && text != QLatin1String("0.0") ? QStringLiteral("+") : QString()) +
           (text == QLatin1String("-0.0") ? QStringLiteral("0.0") : text) + QLatin1Char('%');
}

namespace {

QString csvField(const QString &text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    // Inner quotes are doubled before the field is wrapped in quotes: a"b becomes "a""b".
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString QuantityText(double quantity) {
    const double rounded = std::round(quantity * 100) / 100;
    // Mapping -0.0 to 0 keeps "-0" from appearing. After rounding to cents, trailing zeros and a
    // bare point are cut: 2.50 gives "2.5", 3.00 gives "3".
    QString text = QString::number(rounded == 0 ? 0.0 : rounded, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString Csv(By by, const QList<Group> &groups) {
    // The second column holds a product's quantity, or the slip count for the other groupings.
    QString out = by == By::Product ? QStringLiteral("key,quantity,amount\n") : QStringLiteral("key,slips,total\n");
    for (const Group &g : groups) {
        out += csvField(g.key) + QLatin1Char(',');
        out += by == By::Product ? QuantityText(g.quantity) : QString::number(g.slips);
        out += QLatin1Char(',') + QString::number(g.total, 'f', 2) + QLatin1Char('\n');
    }
    return out;
}

} // namespace Statistics
