#pragma once

#include <QString>
#include <functional>

// Moving a shop from its database file to a PostgreSQL server: every slip,
// customer, product and employee copied with its row key, in row-key order,
// so lists keep their order and numbering goes on from the highest slip.
namespace Import {

struct Result {
    bool ok = false;
    QString report; // what was copied, table by table, and the check afterwards
    QString error;
};

// `file` is a Kelvaro database file; `connectionText` a libpq connection
// text. The server's database gets the program's tables if it has none; one
// that already holds slips is refused and left as it is. All of it is one
// transaction, and the counts and sums are checked against the file after.
// `progress`, when given, hears how many rows of a table are copied as it goes.
using Progress = std::function<void(const QString &table, qint64 rows)>;
Result FromFile(const QString &file, const QString &connectionText, const Progress &progress = nullptr);

} // namespace Import
