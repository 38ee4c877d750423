#include "data/initialsindex.h"

#include "data/connection.h"
#include "text/hzspell.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>

namespace InitialsIndex {

namespace {

// The lists whose names are looked up by initials.
const QList<std::pair<QString, QString>> &covered() {
    static const QList<std::pair<QString, QString>> tables = {{QStringLiteral("app_khxxb"), QStringLiteral("khxm")},
                                                              {QStringLiteral("app_spxxb"), QStringLiteral("spmc")}};
    return tables;
}

// Readings multiply: a name of many characters with several readings each
// keeps the initials of its beginning only, so no name costs more than this.
constexpr int kMostInitials = 64;
// Keys in one statement, and rows in one insert.
constexpr int kChunk = 500;
constexpr int kInsertRows = 1000;
constexpr int kAnalyzeAfter = 5000;
constexpr int kRebuildAbove = 5000;

QString keyList(const QList<qint64> &keys, qsizetype from, qsizetype count) {
    QStringList text;
    for (qsizetype i = from; i < from + count; ++i)
        text << QString::number(keys[i]);
    return text.join(QLatin1Char(','));
}

struct Entry {
    qint64 iid;
    QString initials;
    bool whole;
    QVariant name;
};

// Initials written out: letters, digits and a few marks, never a quote or
// a backslash (IsInitialsText), but a quote doubled if one came.
QString literal(QString text) {
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

void insert(TConnection &c, const QString &table, const QList<Entry> &entries) {
    // Written out, not bound: a statement of many bound values costs more
    // to bind than to run. A name may hold anything: the driver writes it.
    const QSqlDriver *driver = c.Database().driver();
    QSqlField name(QString(), QMetaType(QMetaType::QString));
    for (qsizetype from = 0; from < entries.size(); from += kInsertRows) {
        const qsizetype n = std::min<qsizetype>(kInsertRows, entries.size() - from);
        QString sql = c.InitialsHaveNames
                          ? QStringLiteral("insert into kelvaro_initials (tbl, iid, initials, whole, name) values ")
                          : QStringLiteral("insert into kelvaro_initials (tbl, iid, initials, whole) values ");
        for (qsizetype i = from; i < from + n; ++i) {
            const Entry &e = entries[i];
            sql += QStringLiteral("%1('%2',%3,%4,%5")
                       .arg(i > from ? QStringLiteral(",") : QString(), table, QString::number(e.iid),
                            literal(e.initials), e.whole ? QStringLiteral("1") : QStringLiteral("0"));
            if (c.InitialsHaveNames) {
                name.setValue(e.name);
                sql += QLatin1Char(',') + driver->formatValue(name);
            }
            sql += QLatin1Char(')');
        }
        c.Run([&sql](QSqlQuery &q) { return q.exec(sql); });
    }
}

// The index entries of the rows the condition names (every row when it is
// empty) made anew from their names as they are now.
void rebuild(TConnection &c, const QString &table, const QString &column, const QString &rows) {
    const QString where = rows.isEmpty() ? QString() : QStringLiteral(" and iid in (%1)").arg(rows);
    c.Run([&](QSqlQuery &q) {
        return q.exec(QStringLiteral("delete from kelvaro_initials where tbl = '%1'%2").arg(table, where));
    });
    QSqlQuery names = c.Run([&](QSqlQuery &q) {
        q.setForwardOnly(true);
        return q.exec(QStringLiteral("select iid, %1 from %2 where 1=1%3").arg(column, table, where));
    });
    QList<Entry> entries;
    while (names.next()) {
        bool whole = true;
        const qint64 iid = names.value(0).toLongLong();
        const QVariant name = names.value(1);
        for (const QString &initials : InitialsByAnyReading(name.toString(), kMostInitials, &whole))
            entries.append({iid, initials, whole, name});
    }
    names.finish();
    insert(c, table, entries);
}

void reindex(TConnection &c, const QString &table, const QString &column, QList<qint64> keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Most of a list (a new index, a restore): made anew whole, in three
    // statements for the list instead of three for every 500 names.
    if (keys.size() > kRebuildAbove)
        return rebuild(c, table, column, QString());
    for (qsizetype from = 0; from < keys.size(); from += kChunk)
        rebuild(c, table, column, keyList(keys, from, std::min<qsizetype>(kChunk, keys.size() - from)));
}

bool exists(TConnection &c) {
    return c.Database().tables().contains(QStringLiteral("kelvaro_initials_dirty"), Qt::CaseInsensitive);
}

bool hasNames(TConnection &c) {
    return c.Database().record(QStringLiteral("kelvaro_initials")).contains(QStringLiteral("name"));
}

// Every row of the lists noted as changed: the next refresh indexes them anew.
void noteAll(TConnection &c) {
    for (const auto &[table, column] : covered())
        c.Run([&table](QSqlQuery &q) {
            return q.exec(
                QStringLiteral("insert into kelvaro_initials_dirty (tbl, iid) select '%1', iid from %1").arg(table));
        });
}

// The entries whose initials begin with what was typed (lower case).
QString beginsWith(const QString &table, const QString &from) {
    // Initials are ASCII below DEL: the typed beginning followed by anything.
    return QStringLiteral("tbl = '%1' and initials >= %2 and initials < %3")
        .arg(table, literal(from), literal(from + QChar(0x7f)));
}

// The rows with such entries, as a condition on the list.
QString rowsBeginningWith(const QString &table, const QString &from) {
    return QStringLiteral("iid in (select iid from kelvaro_initials where %1)").arg(beginsWith(table, from));
}

// What was typed cut short: a name indexed by its beginning only, shorter
// than what was typed, may still match.
QStringList beginningsOf(const QString &from) {
    QStringList beginnings;
    for (qsizetype n = 1; n < from.size(); ++n)
        beginnings << from.left(n);
    return beginnings;
}

QString keyCondition(const QString &condition, const QList<qint64> &cut) {
    return cut.isEmpty() ? condition
                         : QStringLiteral("(%1 or iid in (%2))").arg(condition, keyList(cut, 0, cut.size()));
}

} // namespace

bool Ensure(TConnection &c) {
    c.KeepsInitialsIndex = false;
    c.InitialsHaveNames = false;
    if (!exists(c)) {
        try {
            // Tills starting together make it once: the second finds it made.
            TTransaction t(c);
            if (!exists(c)) {
                for (const QString &s : c.Dialect().InitialsIndexStatements(covered()))
                    c.Run([&s](QSqlQuery &q) { return q.exec(s); });
                noteAll(c);
            }
            t.Commit();
        } catch (const EDatabaseError &) {
            return false; // a read-only file, a user without the right: look-ups read every name
        }
    } else if (c.Dialect().InitialsKeepNames() && !hasNames(c)) {
        // Made by an earlier version: the names added, every row indexed anew.
        try {
            TTransaction t(c);
            if (!hasNames(c)) {
                for (const QString &s : c.Dialect().InitialsNamesStatements())
                    c.Run([&s](QSqlQuery &q) { return q.exec(s); });
                noteAll(c);
            }
            t.Commit();
        } catch (const EDatabaseError &) {
            // Without the right: the index still finds the names, without their order.
            c.KeepsInitialsIndex = true;
            return Refresh(c);
        }
    }
    c.KeepsInitialsIndex = true;
    c.InitialsHaveNames = c.Dialect().InitialsKeepNames();
    if (c.InitialsHaveNames)
        try {
            // Indexed meanwhile by a till of an earlier version, which writes
            // no names: indexed anew, so they take their place in the order.
            c.Run([](QSqlQuery &q) {
                return q.exec(QStringLiteral("insert into kelvaro_initials_dirty (tbl, iid) select distinct tbl, iid "
                                             "from kelvaro_initials where name is null"));
            });
        } catch (const EDatabaseError &) {
        }
    return Refresh(c);
}

bool Refresh(TConnection &c) {
    if (!c.KeepsInitialsIndex)
        return false;
    try {
        {
            QSqlQuery any = c.Run(
                [](QSqlQuery &q) { return q.exec(QStringLiteral("select 1 from kelvaro_initials_dirty limit 1")); });
            if (!any.next())
                return true;
        }
        // Claimed by deleting, so two tills never take in the same rows twice.
        TTransaction t(c);
        QHash<QString, QList<qint64>> changed;
        {
            QSqlQuery claimed = c.Run([](QSqlQuery &q) {
                q.setForwardOnly(true);
                return q.exec(QStringLiteral("delete from kelvaro_initials_dirty returning tbl, iid"));
            });
            while (claimed.next())
                changed[claimed.value(0).toString().toLower()].append(claimed.value(1).toLongLong());
        }
        qsizetype rows = 0;
        for (const auto &[table, column] : covered())
            if (changed.contains(table)) {
                reindex(c, table, column, changed.value(table));
                rows += changed.value(table).size();
            }
        t.Commit();
        // After many names the engine learns the index's new shape, or a
        // server may read a whole list instead of going through the index.
        if (rows >= kAnalyzeAfter)
            c.Run([](QSqlQuery &q) { return q.exec(QStringLiteral("analyze kelvaro_initials")); });
        return true;
    } catch (const EDatabaseError &) {
        // Not brought up to date (a full disk, a file opened read-only):
        // the look-up reads every name instead of missing the new ones.
        return false;
    }
}

QString MatchCondition(TConnection &c, const QString &table, const QString &column, const QString &typed) {
    const QString from = typed.toLower();
    const QString condition = rowsBeginningWith(table, from);
    if (from.size() < 2)
        return condition;
    // Names indexed by their beginning only: rare, read and matched here.
    const QStringList beginnings = beginningsOf(from);
    QSqlQuery cut = c.Run([&](QSqlQuery &q) {
        q.setForwardOnly(true);
        QString marks;
        for (qsizetype i = 0; i < beginnings.size(); ++i)
            marks += i ? QStringLiteral(",?") : QStringLiteral("?");
        if (!q.prepare(QStringLiteral("select t.iid, t.%1 from kelvaro_initials i join %2 t on t.iid = i.iid "
                                      "where i.tbl = ? and i.whole = 0 and i.initials in (%3)")
                           .arg(column, table, marks)))
            return false;
        q.addBindValue(table);
        for (const QString &b : beginnings)
            q.addBindValue(b);
        return q.exec();
    });
    QList<qint64> keys;
    while (cut.next())
        if (InitialsMatchAnyReading(typed, cut.value(1).toString()))
            keys << cut.value(0).toLongLong();
    return keyCondition(condition, keys);
}

std::optional<Found> FindInOrder(TConnection &c, const QString &table, const QString &column, const QString &typed,
                                 const QString &order) {
    if (!c.InitialsHaveNames)
        return std::nullopt;
    static const QRegularExpression orders(QStringLiteral(R"(^\s*(?:order\s+by\s+(\w+)\s*)?$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = orders.match(order);
    const QString by = m.captured(1);
    const bool byKey = by.compare(QLatin1String("iid"), Qt::CaseInsensitive) == 0;
    if (!m.hasMatch() || (!by.isEmpty() && !byKey && by.compare(column, Qt::CaseInsensitive) != 0))
        return std::nullopt;
    const QString from = typed.toLower();
    // Each match's entries (a name may have several that begin so), and
    // those of names indexed by their beginning only, which the name decides.
    QString entries = QStringLiteral("select iid, name as %1, 1 as sure from kelvaro_initials where %2")
                          .arg(column, beginsWith(table, from));
    if (from.size() >= 2) {
        QStringList beginnings;
        for (const QString &b : beginningsOf(from))
            beginnings << literal(b);
        entries += QStringLiteral(" union all select iid, name, 0 from kelvaro_initials "
                                  "where tbl = '%1' and whole = 0 and initials in (%2)")
                       .arg(table, beginnings.join(QLatin1Char(',')));
    }
    // Ordered as the list's own statement orders (pinyin, for a name), a
    // row's entries side by side; only the names to be decided come along.
    const QString sql = c.Dialect().Adapted(
        QStringLiteral("select iid, sure, case when sure = 0 then %1 end from (%2) kelvaro_found %3")
            .arg(column, entries,
                 by.isEmpty() ? QString()
                 : byKey      ? QStringLiteral("order by iid")
                              : QStringLiteral("order by %1, iid").arg(column)));
    QSqlQuery found = c.Run([&sql](QSqlQuery &q) {
        q.setForwardOnly(true);
        return q.exec(sql);
    });
    Found result;
    QSet<qint64> taken;
    QList<qint64> cut;
    while (found.next()) {
        const qint64 iid = found.value(0).toLongLong();
        if (taken.contains(iid))
            continue;
        const bool sure = found.value(1).toInt() == 1;
        if (!sure && !InitialsMatchAnyReading(typed, found.value(2).toString()))
            continue;
        taken.insert(iid);
        result.keys << iid;
        if (!sure)
            cut << iid;
    }
    result.condition = keyCondition(rowsBeginningWith(table, from), cut);
    return result;
}

} // namespace InitialsIndex
