#include "data/import.h"

#include "data/database.h"
#include "data/dialect.h"
#include "data/firstcontent.h"
#include "shell/passwords.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace Import {
namespace {

// A connection of its own, closed and removed when done.
class Link {
public:
    Link(const QString &name, const QString &driver) : m_name(name) { QSqlDatabase::addDatabase(driver, name); }
    ~Link() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase Db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

struct Failed {
    QString text;
};

QSqlQuery run(const QSqlDatabase &db, const QString &sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Failed{QStringLiteral("%1\n(%2)").arg(q.lastError().text(), sql.left(200))};
    return q;
}

QStringList columnsOf(const QSqlDatabase &db, const QString &table) {
    const QSqlRecord r = db.record(table);
    QStringList c;
    for (int i = 0; i < r.count(); ++i)
        c << r.fieldName(i).toLower();
    return c;
}

// One value as COPY's text format reads it: \N for none, and the
// backslash, tab, line feed and carriage return written as escapes, so a
// value holding them arrives as it was.
void appendCopyText(QByteArray &line, const char *text, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

// The file's own connection handle: its rows are read as the engine keeps
// them (UTF-8 text, numbers), with nothing made of them on the way.
sqlite3 *sqliteOf(const QSqlDatabase &db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw Failed{QStringLiteral("the file's connection gives no SQLite handle")};
    return *static_cast<sqlite3 *const *>(handle.constData());
}

class Statement {
public:
    Statement(sqlite3 *db, const QString &sql) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw Failed{QStringLiteral("%1\n(%2)").arg(QString::fromUtf8(sqlite3_errmsg(db)), sql)};
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// The server connection's libpq handle, which COPY needs.
PGconn *handleOf(const QSqlDatabase &db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        throw Failed{QStringLiteral("the server connection gives no libpq handle for COPY")};
    return *static_cast<PGconn *const *>(handle.constData());
}

QString serverError(PGconn *connection) {
    return QString::fromUtf8(PQerrorMessage(connection)).trimmed();
}

// A table's rows copied in row-key order through COPY, the server's own
// bulk path: rows stream to it in large pieces, with no statement to parse
// per row.
qint64 copyTable(const QSqlDatabase &from, const QSqlDatabase &to, const QString &table, const Progress &progress) {
    const QStringList target = columnsOf(to, table);
    QStringList columns;
    for (const QString &c : columnsOf(from, table))
        if (target.contains(c))
            columns << c;
    const bool keyed = columns.contains(QStringLiteral("iid"));
    sqlite3 *source = sqliteOf(from);
    const Statement rows(
        source, QStringLiteral("select %1 from %2%3")
                    .arg(columns.join(QLatin1Char(',')), table, keyed ? QStringLiteral(" order by iid") : QString()));
    // Asked before the copy starts: while it runs the connection takes nothing else.
    const QSqlRecord shape = to.record(table);
    QList<bool> numeric;
    for (const QString &c : std::as_const(columns)) {
        const int type = shape.field(c).metaType().id();
        numeric << (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong);
    }
    PGconn *connection = handleOf(to);
    const QByteArray copy =
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QLatin1Char(','))).toUtf8();
    PGresult *started = PQexec(connection, copy.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying)
        throw Failed{QStringLiteral("%1\n(%2)").arg(serverError(connection), QString::fromUtf8(copy))};
    const int passwordColumn =
        table == QLatin1String("zgxxb") ? static_cast<int>(columns.indexOf(QStringLiteral("mm"))) : -1;
    QByteArray piece;
    qint64 copied = 0;
    const auto send = [&] {
        if (!piece.isEmpty() && PQputCopyData(connection, piece.constData(), static_cast<int>(piece.size())) != 1)
            throw Failed{serverError(connection)};
        piece.clear();
    };
    // A copy that stops half way is ended as failed, so the server drops
    // it and the connection takes statements again (the rollback).
    const auto abandon = [connection] {
        if (PQputCopyEnd(connection, "import stopped") == 1)
            while (PGresult *r = PQgetResult(connection))
                PQclear(r);
    };
    int step = SQLITE_ROW;
    try {
        while ((step = sqlite3_step(rows.get())) == SQLITE_ROW) {
            for (int i = 0; i < columns.size(); ++i) {
                if (i > 0)
                    piece += '\t';
                const int type = sqlite3_column_type(rows.get(), i);
                if (type == SQLITE_NULL) {
                    piece += "\\N";
                    continue;
                }
                if (type == SQLITE_FLOAT) {
                    // The shortest text that reads back as the same number.
                    piece +=
                        QByteArray::number(sqlite3_column_double(rows.get(), i), 'g', QLocale::FloatingPointShortest);
                    continue;
                }
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(rows.get(), i));
                const int size = sqlite3_column_bytes(rows.get(), i);
                // An empty text in a number column of the file is no number.
                if (numeric[i] && type == SQLITE_TEXT && QByteArrayView(text, size).trimmed().isEmpty()) {
                    piece += "\\N";
                    continue;
                }
                // A password an older file holds as typed arrives hashed, as
                // the program stores every password.
                if (i == passwordColumn) {
                    const QString stored = QString::fromUtf8(text, size);
                    if (!Passwords::IsHashed(stored)) {
                        const QByteArray hashed = Passwords::Hash(stored, FirstContent::DefaultPassword()).toUtf8();
                        appendCopyText(piece, hashed.constData(), hashed.size());
                        continue;
                    }
                }
                appendCopyText(piece, text, size);
            }
            piece += '\n';
            ++copied;
            if (piece.size() >= (1 << 20))
                send();
            if (progress && copied % 50000 == 0)
                progress(table, copied);
        }
        if (step != SQLITE_DONE)
            throw Failed{QStringLiteral("%1: %2").arg(table, QString::fromUtf8(sqlite3_errmsg(source)))};
        send();
    } catch (...) {
        abandon();
        throw;
    }
    if (PQputCopyEnd(connection, nullptr) != 1)
        throw Failed{serverError(connection)};
    QString failure;
    while (PGresult *done = PQgetResult(connection)) {
        if (PQresultStatus(done) != PGRES_COMMAND_OK && failure.isEmpty())
            failure = QString::fromUtf8(PQresultErrorMessage(done)).trimmed();
        PQclear(done);
    }
    if (!failure.isEmpty())
        throw Failed{QStringLiteral("%1: %2").arg(table, failure)};
    if (progress)
        progress(table, copied);
    if (keyed)
        run(to, QStringLiteral("select setval(pg_get_serial_sequence('%1','iid'), coalesce(max(iid), 0) + 1, false) "
                               "from %1")
                    .arg(table));
    return copied;
}

// What is checked after the copy: rows, the highest key, and a sum.
QString fingerprint(const QSqlDatabase &db, const QString &table) {
    const QString sum = table == QLatin1String("app_djb")     ? QStringLiteral("sum(zje)")
                        : table == QLatin1String("app_spxxb") ? QStringLiteral("sum(dj)")
                                                              : QStringLiteral("0");
    QSqlQuery q = run(db, QStringLiteral("select count(*), max(iid), %1 from %2").arg(sum, table));
    q.next();
    return QStringLiteral("%1 行，最大 iid %2，合计 %3")
        .arg(q.value(0).toLongLong())
        .arg(q.value(1).toLongLong())
        .arg(QString::number(q.value(2).toDouble(), 'f', 2));
}

} // namespace

Result FromFile(const QString &file, const QString &connectionText, const Progress &progress) {
    Result result;
    Link source(QStringLiteral("import-file"), QStringLiteral("QSQLITE"));
    Link server(QStringLiteral("import-server"), QStringLiteral("QPSQL"));
    QSqlDatabase from = source.Db();
    from.setDatabaseName(file);
    from.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    QSqlDatabase to = server.Db();
    PostgresDialect().Configure(to, connectionText);
    try {
        if (!from.open())
            throw Failed{QStringLiteral("%1: %2").arg(file, from.lastError().text())};
        for (const QString &t : Database::RequiredTables())
            if (!QSqlQuery(from).exec(QStringLiteral("select * from %1 where 1=0").arg(t)))
                throw Failed{QStringLiteral("%1 is not a Kelvaro database (no table %2)").arg(file, t)};
        if (!to.open())
            throw Failed{to.lastError().text()};
        run(to, QStringLiteral("BEGIN"));
        if (!QSqlQuery(to).exec(QStringLiteral("select 1 from app_djb where 1=0"))) {
            run(to, QStringLiteral("ROLLBACK"));
            run(to, QStringLiteral("BEGIN"));
            for (const QString &s : FirstContent::SchemaStatements(true))
                run(to, s);
        } else {
            QSqlQuery slips = run(to, QStringLiteral("select count(*) from app_djb"));
            slips.next();
            if (slips.value(0).toLongLong() > 0)
                throw Failed{QStringLiteral("the server's database already holds %1 slips; nothing was imported")
                                 .arg(slips.value(0).toLongLong())};
            // The first content of a new server database makes room for the shop's own.
            for (const QString &t : Database::RequiredTables())
                run(to, QStringLiteral("delete from %1").arg(t));
        }
        QStringList report;
        for (const QString &t : {QStringLiteral("zgxxb"), QStringLiteral("app_khxxb"), QStringLiteral("app_spxxb"),
                                 QStringLiteral("app_djb"), QStringLiteral("app_djbdy")})
            report << QStringLiteral("%1: %2").arg(t).arg(copyTable(from, to, t, progress));
        run(to, QStringLiteral("COMMIT"));
        // The planner's figures for the tables just filled: without them the
        // first lists read by row key are planned as if the tables were empty.
        run(to, QStringLiteral("analyze"));
        // Checked against the file, table by table.
        for (const QString &t : {QStringLiteral("zgxxb"), QStringLiteral("app_khxxb"), QStringLiteral("app_spxxb"),
                                 QStringLiteral("app_djb")}) {
            const QString want = fingerprint(from, t);
            const QString got = fingerprint(to, t);
            if (want != got)
                throw Failed{
                    QStringLiteral("%1 differs after the import: the file has %2, the server %3").arg(t, want, got)};
            report << QStringLiteral("%1 checked: %2").arg(t, got);
        }
        result.ok = true;
        result.report = report.join(QLatin1Char('\n'));
    } catch (const Failed &f) {
        if (to.isOpen())
            QSqlQuery(to).exec(QStringLiteral("ROLLBACK"));
        result.error = f.text;
    }
    return result;
}

} // namespace Import
