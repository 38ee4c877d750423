#include "entry/lookup.h"

#include "data/connection.h"
#include "data/initialsindex.h"
#include "data/query.h"
#include "text/hzspell.h"

#include <QStringList>
#include <climits>

int OpenByAnyReading(TQuery &query, const QString &table, const QString &nameColumn, const QString &typed,
                     const QString &order) {
    if (!IsInitialsText(typed))
        return 0; // the first try's empty result stays
    TConnection &connection = query.Connection();
    // Through the index; without it, every name matched by the engine as it
    // is read.
    const bool indexed = InitialsIndex::Refresh(connection);
    // Where results are handed over whole: which rows, in what order, from
    // the index, and only the rows shown read.
    if (indexed)
        if (const auto found = InitialsIndex::FindInOrder(connection, table, nameColumn, typed, order)) {
            query.Close();
            query.SQL.Clear();
            if (found->keys.isEmpty()) {
                query.SQL.Add(QStringLiteral("select * from %1 where 1=0 ").arg(table));
                query.Open();
                return 0;
            }
            query.SQL.Add(QStringLiteral("select * from %1 where %2 %3").arg(table, found->condition, order));
            query.OpenByKeys(found->keys);
            return query.CountUpTo(2);
        }
    const QString condition = indexed
                                  ? InitialsIndex::MatchCondition(connection, table, nameColumn, typed)
                                  : connection.Dialect().InitialsMatchCondition(QStringLiteral(":typed"), nameColumn);
    if (!condition.isEmpty()) {
        query.Close();
        query.SQL.Clear();
        query.SQL.Add(QStringLiteral("select * from %1 where %2 %3").arg(table, condition, order));
        if (!indexed)
            query.ParamByName(QStringLiteral("typed")).setValue(typed);
        query.Open();
        return query.CountUpTo(2);
    }
    // The engine cannot: every name read and matched here.
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(QStringLiteral("select iid,%1 from %2 ").arg(nameColumn, table));
    query.Open();
    const int iid = query.FieldIndex(QStringLiteral("iid"));
    const int name = query.FieldIndex(nameColumn);
    QStringList matches;
    query.FetchUpTo(INT_MAX); // read once; counting first would read them twice
    for (int row = 0; row < query.FetchedCount(); ++row)
        if (InitialsMatchAnyReading(typed, query.Text(row, name)))
            matches << query.Text(row, iid);
    query.Close();
    query.SQL.Clear();
    // No match either: open and empty, as the first try left it.
    if (matches.isEmpty())
        query.SQL.Add(QStringLiteral("select * from %1 where 1=0 ").arg(table));
    else
        query.SQL.Add(
            QStringLiteral("select * from %1 where iid in (%2) %3").arg(table, matches.join(QLatin1Char(',')), order));
    query.Open();
    return query.CountUpTo(2);
}
