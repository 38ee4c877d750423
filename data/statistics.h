#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

class TQuery;

// Sales figures over a date range: slips, totals and averages per day,
// month, customer, product, salesperson, biller or payment method. Voided
// slips never count; names group as the database compares them (without
// regard to letter case).
namespace Statistics {

enum class By { Day, Month, Customer, Product, Salesperson, Biller, Payment };

// Every grouping, in the order the view offers them.
QList<By> All();
// The command line's name ("day", "month", "customer", "product",
// "salesperson", "biller", "payment") and the view's caption (日, 月, 客户…).
QString NameOf(By by);
QString CaptionOf(By by);
std::optional<By> FromName(const QString &name);

struct Group {
    QString key;         // the day "yyyy-MM-dd", the month "yyyy-MM", or the name as stored
    int slips = 0;       // slips (for a product: slips with it on a line)
    double total = 0;    // the slips' totals (for a product: its lines' amounts)
    double quantity = 0; // a product's quantity over its lines; 0 for the others
    double Average() const { return slips ? total / slips : 0; }
};

// The figures of the slips dated from `from` to `to`, both days whole,
// highest total first (ties by key). Slips without the name grouped by
// (no salesperson, say) are one group with an empty key. For days and
// months, use InTimeOrder for the chart. Runs on `q` (the data module's
// qtj) with the one query pattern; raises EDatabaseError.
QList<Group> Figures(TQuery &q, By by, const QDate &from, const QDate &to);

// The same groups in the order of their keys (days and months in time order).
QList<Group> InTimeOrder(QList<Group> groups);

// The period before a range, to compare with: the same number of whole
// calendar months when the range is whole months (本月 against 上月), else
// the same number of days just before it.
std::pair<QDate, QDate> PeriodBefore(const QDate &from, const QDate &to);
// A day of the range `from`–`to` moved back into the period before, by the
// same whole months or days as PeriodBefore.
QDate ShiftBack(const QDate &day, const QDate &from, const QDate &to);

// The quick ranges, as of `today`: 今天, 本周 (from Monday), 本月, 上月, 今年.
enum class Range { Today, ThisWeek, ThisMonth, LastMonth, ThisYear };
QList<Range> Ranges();
QString CaptionOf(Range range);
std::pair<QDate, QDate> RangeOf(Range range, const QDate &today);

// The change from `before` to `now` in percent, as shown: "+12.5%",
// "-3.0%", "0.0%"; "新增" when there was nothing before, "" when neither.
QString ChangeText(double before, double now);

// A quantity as typed: at most two decimals, no trailing zeros ("1.5", "3").
QString QuantityText(double quantity);

// The figures as CSV (UTF-8 text, a header line, then a line per group):
// "key,slips,total", or "key,quantity,amount" for products. Amounts have
// two decimals; a key with a comma, quote or line break is quoted.
QString Csv(By by, const QList<Group> &groups);

} // namespace Statistics
