#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TConnection;

// An index of the initials every customer and product name can have by any
// reading of its characters (InitialsByAnyReading), so that a look-up by
// the initials people say reads only the names that match. Triggers note
// which rows were added, renamed or removed, by this program or any other;
// the index takes them in before it is read.
namespace InitialsIndex {

// Makes the index where the database has none yet (and fills it), then
// brings it up to date. Sets the connection's KeepsInitialsIndex; false,
// and the database left as it was, when it cannot be made there (a server
// user without the right to create tables): look-ups then read every name.
bool Ensure(TConnection &connection);
// Takes in the rows changed since it was last read: one short statement
// when none were. False when the database keeps no index or it could not
// be brought up to date (it is then left to the next try).
bool Refresh(TConnection &connection);
// Which rows of `table` (its name column `column`) have a name whose
// initials, with any reading, begin with `typed` (IsInitialsText): a
// condition on their `iid` that reads the index. A name with too many
// readings to be indexed whole is matched here against the name, and named
// by its key.
QString MatchCondition(TConnection &connection, const QString &table, const QString &column, const QString &typed);

struct Found {
    QString condition;  // as MatchCondition's
    QList<qint64> keys; // the rows', in the order asked for
};
// The rows MatchCondition names, found and put in `order` ("order by" the
// name column or iid, or empty for any) from the index alone, without
// reading the rows: where the index keeps the names (the connection's
// InitialsHaveNames) and the order is one of those; nothing otherwise.
std::optional<Found> FindInOrder(TConnection &connection, const QString &table, const QString &column,
                                 const QString &typed, const QString &order);

} // namespace InitialsIndex
