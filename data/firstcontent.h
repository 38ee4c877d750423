#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The database a new installation starts with: the schema and the employees
// to log in with, no slips.
namespace FirstContent {

// The password every shipped employee starts with.
QString DefaultPassword();
// The login's hint that tells it.
QString PasswordHint();

// The employees a new database has.
struct Employee {
    QString name;
    QString number; // what the login asks for
    QString type;
};
QList<Employee> Employees();

// The schema as separate statements: SQLite's, or with `server` PostgreSQL's.
QStringList SchemaStatements(bool server = false);

// Creates the database file at `path`. Refuses (returns false with a reason)
// when anything is already there: a user's database is never overwritten.
bool Create(const QString &path, QString *error);

// The same on a PostgreSQL database (a libpq connection text): the schema
// and the first content. Refuses a database that already has the program's
// tables.
bool CreateOnServer(const QString &connectionText, QString *error);

} // namespace FirstContent
