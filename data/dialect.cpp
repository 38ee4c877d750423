#include "data/dialect.h"

#include "text/datetext.h"
#include "text/hzspell.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlDriver>
#include <QUrl>

#include <sqlite3.h>

std::unique_ptr<SqlDialect> SqlDialect::Create(const QString &driverName) {
    if (driverName == QLatin1String("QSQLITE"))
        return std::make_unique<SqliteDialect>();
    if (driverName == QLatin1String("QPSQL"))
        return std::make_unique<PostgresDialect>();
    return nullptr;
}

bool SqlDialect::ReadDateTime(const QVariant &stored, QDateTime *value) const {
    switch (stored.typeId()) {
    case QMetaType::QDateTime:
        *value = stored.toDateTime();
        return true;
    case QMetaType::QDate:
        *value = QDateTime(stored.toDate(), QTime(0, 0), Qt::UTC);
        return true;
    case QMetaType::QString:
        return DateText::TryStrToDateTime(stored.toString(), value);
    default:
        return false;
    }
}

QVariant SqlDialect::BindDateTime(const QDateTime &value) const {
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void SqlDialect::Prepare(const QSqlDatabase &) const {}

QString SqlDialect::InitialsMatchCondition(const QString &, const QString &) const {
    return QString();
}

QString SqlDialect::CountStatement(const QString &sql) const {
    return QStringLiteral("select count(*) from (\n%1\n) kelvaro_counted").arg(sql);
}

void SqliteDialect::Configure(QSqlDatabase &db, const QString &connectionString) const {
    // mode=rw opens an existing file only; a missing database is an error,
    // never a new empty file.
    QUrl url = QUrl::fromLocalFile(connectionString);
    url.setQuery(QStringLiteral("mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs()));
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
}

namespace {
int busyTimeoutMs = 5000;
}

int SqliteDialect::BusyTimeoutMs() {
    return busyTimeoutMs;
}

void SqliteDialect::SetBusyTimeoutMs(int ms) {
    busyTimeoutMs = ms;
}

bool SqliteDialect::IsMissingTable(const QSqlError &error) const {
    return error.databaseText().contains(QLatin1String("no such table"));
}

void SqliteDialect::Prepare(const QSqlDatabase &db) const {
    QSqlQuery q(db);
    // A file on a medium that cannot hold the log keeps its journal; the
    // program works the same, only slower.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

namespace {

// kelvaro_initials_match(typed, name): InitialsMatchAnyReading in the engine,
// so a look-up's second try reads no row it does not return.
void initialsMatch(sqlite3_context *context, int, sqlite3_value **argv) {
    const auto *typed = static_cast<const QChar *>(sqlite3_value_text16(argv[0]));
    const int typedBytes = sqlite3_value_bytes16(argv[0]);
    const auto *name = static_cast<const QChar *>(sqlite3_value_text16(argv[1]));
    const int nameBytes = sqlite3_value_bytes16(argv[1]);
    if (!typed || !name) {
        sqlite3_result_int(context, 0);
        return;
    }
    sqlite3_result_int(context, InitialsMatchAnyReading(QString::fromRawData(typed, typedBytes / 2),
                                                        QString::fromRawData(name, nameBytes / 2)));
}

} // namespace

QString SqliteDialect::InitialsMatchCondition(const QString &param, const QString &column) const {
    return QStringLiteral("kelvaro_initials_match(%1, %2)").arg(param, column);
}

void SqliteDialect::Learn(QSqlDatabase &db) {
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData()))
            sqlite3_create_function_v2(connection, "kelvaro_initials_match", 2,
                                       SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, initialsMatch, nullptr,
                                       nullptr, nullptr);
    m_dateTimeColumns.clear();
    const QStringList tables = db.tables();
    for (const QString &table : tables) {
        QSqlQuery q(db);
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted)))
            continue;
        while (q.next()) {
            const QString type = q.value(2).toString().toUpper();
            if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
                m_dateTimeColumns.insert(table.toLower() + QLatin1Char('\n') + q.value(1).toString().toLower());
        }
    }
}

bool SqliteDialect::IsDateTime(const QSqlField &field) const {
    return m_dateTimeColumns.contains(field.tableName().toLower() + QLatin1Char('\n') + field.name().toLower());
}


void PostgresDialect::Configure(QSqlDatabase &db, const QString &connectionString) const {
    // The whole libpq text goes to the driver as it is; a server that does
    // not answer is given up after a few seconds.
    db.setDatabaseName(QString());
    db.setConnectOptions(connectionString + QStringLiteral(" connect_timeout=5 application_name=Kelvaro"));
}

void PostgresDialect::Learn(QSqlDatabase &) {}

bool PostgresDialect::IsDateTime(const QSqlField &field) const {
    return field.metaType().id() == QMetaType::QDateTime || field.metaType().id() == QMetaType::QDate;
}

bool PostgresDialect::IsMissingTable(const QSqlError &error) const {
    return error.nativeErrorCode() == QLatin1String("42P01");
}

QStringList PostgresDialect::BeginStatements() const {
    return {QStringLiteral("BEGIN"), QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriterLock)};
}
