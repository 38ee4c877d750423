#include "data/initialsindex.h"

#include "data/connection.h"
#include "text/hzspell.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlQuery>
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
};

void insert(TConnection &c, const QString &table, const QList<Entry> &entries) {
    // Written out, not bound: initials are letters, digits and a few marks
    // (never a quote, but doubled if one came), and a statement of many
    // bound values costs more to bind than to run.
    for (qsizetype from = 0; from < entries.size(); from += kInsertRows) {
        const qsizetype n = std::min<qsizetype>(kInsertRows, entries.size() - from);
        QString sql = QStringLiteral("insert into kelvaro_initials (tbl, iid, initials, whole) values ");
        for (qsizetype i = from; i < from + n; ++i) {
            QString initials = entries[i].initials;
            initials.replace(QLatin1Char('\''), QLatin1String("''"));
            sql += QStringLiteral("%1('%2',%3,'%4',%5)")
                       .arg(i > from ? QStringLiteral(",") : QString(), table, QString::number(entries[i].iid),
                            initials, entries[i].whole ? QStringLiteral("1") : QStringLiteral("0"));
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
        for (const QString &initials : InitialsByAnyReading(names.value(1).toString(), kMostInitials, &whole))
            entries.append({iid, initials, whole});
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

} // namespace

bool Ensure(TConnection &c) {
    c.KeepsInitialsIndex = false;
    if (!exists(c)) {
        try {
            // Tills starting together make it once: the second finds it made.
            TTransaction t(c);
            if (!exists(c)) {
                for (const QString &s : c.Dialect().InitialsIndexStatements(covered()))
                    c.Run([&s](QSqlQuery &q) { return q.exec(s); });
                for (const auto &[table, column] : covered())
                    c.Run([&table](QSqlQuery &q) {
                        return q.exec(
                            QStringLiteral("insert into kelvaro_initials_dirty (tbl, iid) select '%1', iid from %1")
                                .arg(table));
                    });
            }
            t.Commit();
        } catch (const EDatabaseError &) {
            return false; // a read-only file, a user without the right: look-ups read every name
        }
    }
    c.KeepsInitialsIndex = true;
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
    // Initials are ASCII below DEL: the typed beginning followed by anything.
    // Written out as the inserts are (letters, digits, a few marks).
    QString literal = from;
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    QString condition = QStringLiteral("iid in (select iid from kelvaro_initials where tbl = '%1' and "
                                       "initials >= '%2' and initials < '%2%3')")
                            .arg(table, literal, QChar(0x7f));
    if (from.size() < 2)
        return condition;
    // Names indexed by their beginning only, shorter than what was typed:
    // rare, read and matched here.
    QStringList beginnings;
    for (qsizetype n = 1; n < from.size(); ++n)
        beginnings << from.left(n);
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
        for (const QString &b : std::as_const(beginnings))
            q.addBindValue(b);
        return q.exec();
    });
    QList<qint64> keys;
    while (cut.next())
        if (InitialsMatchAnyReading(typed, cut.value(1).toString()))
            keys << cut.value(0).toLongLong();
    if (!keys.isEmpty())
        condition = QStringLiteral("(%1 or iid in (%2))").arg(condition, keyList(keys, 0, keys.size()));
    return condition;
}

} // namespace InitialsIndex
