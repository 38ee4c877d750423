/*
 * Builds a new program database, the schema plus the shipped employees, either as a SQLite file or
 * on a PostgreSQL server. SchemaStatements reads the engine's schema resource and splits it into
 * statements. fill runs those statements, the layout version statements and the employee inserts
 * in one transaction, and rolls back at the first failure. Create builds the file under a
 * temporary name and renames it into place only after success. CreateOnServer refuses a server
 * database whose slip table already exists.
 */
#include "data/firstcontent.h"

#include "data/dialect.h"
#include "data/layout.h"
#include "shell/operator.h"
#include "shell/passwords.h"
#include "shell/privatefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// The schema is a resource of the static library; it must be registered
// before the first use.
static void initSchemaResource() {
    Q_INIT_RESOURCE(data);
}

namespace FirstContent {

QString DefaultPassword() {
    return QStringLiteral("1");
}

// Whole lines starting with "--" are dropped before the split on ';', so a semicolon inside such a
// line never cuts a statement. Blank pieces, such as the text after the final ';', are discarded.
// An unreadable resource yields an empty list, which Create reports as a missing schema.
QStringList SchemaStatements(bool server) {
    initSchemaResource();
    QFile f(server ? PostgresDialect().SchemaResource() : SqliteDialect().SchemaResource());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines.append(line);
    QStringList statements;
    for (const QString &s : lines.join(QLatin1Char('\n')).split(QLatin1Char(';')))
        if (!s.trimmed().isEmpty())
            statements.append(s.trimmed());
    return statements;
}

QString PasswordHint() {
    return QStringLiteral("提示：所有用户的默认密码为%1").arg(DefaultPassword());
}

QList<Employee> Employees() {
    return {
        {QStringLiteral("管理员"), Operator::SuperUserNumber(), QStringLiteral("开票员")},
        {QStringLiteral("王丽"), QStringLiteral("002"), QStringLiteral("开票员")},
        {QStringLiteral("张伟"), QStringLiteral("003"), QStringLiteral("销售员")},
        {QStringLiteral("李娜"), QStringLiteral("004"), QStringLiteral("销售员")},
    };
}

namespace {

bool fill(QSqlDatabase &db, bool server, QString *error) {
    QSqlQuery q(db);
    // Keeps the failed query's error text and rolls back, so no partial schema or partial employee
    // list is ever committed.
    const auto fail = [&](const QSqlQuery &failed) {
        *error = failed.lastError().text();
        db.rollback();
        return false;
    };
    if (!db.transaction())
        return fail(q);
    for (const QString &s : SchemaStatements(server))
        if (!q.exec(s))
            return fail(q);
    // Runs in the same transaction as the schema, so a database that has the tables but no layout
    // version is never committed.
    const QStringList version = server ? PostgresDialect().SchemaVersionStatements(Layout::kVersion)
                                       : SqliteDialect().SchemaVersionStatements(Layout::kVersion);
    for (const QString &s : version)
        if (!q.exec(s))
            return fail(q);
    q.prepare(QStringLiteral("insert into zgxxb (zgxm, py, bz, mm) values (?, ?, ?, ?)"));
    for (const Employee &e : Employees()) {
        q.addBindValue(e.name);
        q.addBindValue(e.number);
        q.addBindValue(e.type);
        // Every shipped employee stores the hash of the default password, so each first login uses
        // the password that PasswordHint shows.
        q.addBindValue(Passwords::Hash(DefaultPassword(), DefaultPassword()));
        if (!q.exec())
            return fail(q);
    }
    if (!db.commit())
        return fail(q);
    return true;
}

} // namespace

bool Create(const QString &path, QString *error) {
    if (QFileInfo::exists(path)) {
        *error = QStringLiteral("%1 already exists; it is left as it is").arg(path);
        return false;
    }
    if (SchemaStatements().isEmpty()) {
        *error = QStringLiteral("the schema is missing from the program");
        return false;
    }
    // Built under a temporary name and renamed when complete, so a failure
    // never leaves a half-made database where the program looks for one.
    const QString temp = path + QStringLiteral(".new");
    // Removes a leftover from an earlier failed run, so the database is built in a fresh file.
    QFile::remove(temp);
    bool ok = false;
    {
        // Scoped so this handle is destroyed before removeDatabase runs, which Qt needs in order
        // to drop the connection cleanly.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("firstcontent"));
        db.setDatabaseName(temp);
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            ok = fill(db, false, error);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("firstcontent"));
    // The shop's customers and the password hashes: the owner's alone.
    if (ok)
        PrivateFiles::RestrictDatabase(temp);
    if (ok && !QFile::rename(temp, path)) {
        *error = QStringLiteral("cannot create %1").arg(path);
        ok = false;
    }
    // Any failure, including a failed rename, removes the temporary file.
    if (!ok)
        QFile::remove(temp);
    return ok;
}

bool CreateOnServer(const QString &connectionText, QString *error) {
    bool ok = false;
    const QString name = QStringLiteral("firstcontent-server");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        PostgresDialect().Configure(db, connectionText);
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // A query returning no rows succeeds only when app_djb exists. Any failure, such as a
            // missing table, goes on to fill.
            if (q.exec(QStringLiteral("select 1 from app_djb where 1=0"))) {
                *error = QStringLiteral("the database already holds Kelvaro's tables; it is left as it is");
            } else {
                ok = fill(db, true, error);
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace FirstContent
