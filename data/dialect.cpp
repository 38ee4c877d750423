#include "data/dialect.h"

#include "shell/errors.h"
#include "text/datetext.h"
#include "text/hzspell.h"

#include <QCollator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <unicode/ucol.h>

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

QString SqlDialect::Adapted(const QString &sql) const {
    const QString collation = PinyinCollation();
    if (collation.isEmpty())
        return sql;
    static const QRegularExpression byName(QStringLiteral(R"(\border\s+by\s+(khxm|spmc|zgxm)\b(?!\s+collate\b))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString adapted = sql;
    return adapted.replace(byName, QStringLiteral("order by ") + PinyinOrder(QStringLiteral("\\1")));
}

QString SqlDialect::ValueLocksStatement(const QList<std::tuple<int, qint32, bool>> &) const {
    return QString();
}

QString SqlDialect::PinyinOrder(const QString &column) const {
    return QStringLiteral("%1 collate \"%2\"").arg(column, PinyinCollation());
}

QString SqliteDialect::PinyinOrder(const QString &column) const {
    // Keys where they can be made: names equal by the collation are then
    // kept apart by their code points, as the collation keeps them.
    if (m_pinyinKey)
        return QStringLiteral("%1(%2), %2 collate binary").arg(QLatin1String(kPinyinKey), column);
    return SqlDialect::PinyinOrder(column);
}

QStringList SqlDialect::InitialsIndexes() {
    // The first finds a typed beginning and answers with the keys alone.
    return {QStringLiteral("CREATE INDEX kelvaro_initials_find ON kelvaro_initials (tbl, initials, iid)"),
            QStringLiteral("CREATE INDEX kelvaro_initials_row ON kelvaro_initials (tbl, iid)")};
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

QString SqlDialect::Explain(const QSqlError &error) const {
    const QString words =
        error.databaseText().trimmed().isEmpty() ? error.text().trimmed() : error.databaseText().trimmed();
    const QString reason = Reason(error);
    return reason.isEmpty() ? error.text() : reason + QLatin1Char('\n') + words;
}

QString SqliteDialect::Reason(const QSqlError &error) const {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xFF; // the primary code of an extended one
    if (!ok)
        return QString();
    switch (code) {
    case 13: // SQLITE_FULL
        return QStringLiteral("磁盘已满，数据没有写进去。请腾出磁盘空间后再试。");
    case 10: // SQLITE_IOERR
        return QStringLiteral("读写磁盘出错（磁盘可能已满或已损坏）。");
    case 3:  // SQLITE_PERM
    case 23: // SQLITE_AUTH
        return QStringLiteral("没有权限写数据库文件，数据没有写进去。");
    case 8: // SQLITE_READONLY
        return QStringLiteral("数据库文件或它所在的磁盘是只读的，数据没有写进去。");
    case 14: // SQLITE_CANTOPEN
        return QStringLiteral("数据库文件打不开（没有权限，或者文件夹不在了）。");
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("数据库正被其他程序占用，请稍后再试。");
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("数据库文件已损坏。");
    default:
        return QString();
    }
}

bool SqliteDialect::IsUniqueIndex(const QSqlDatabase &db, const QString &index) const {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select sql from sqlite_master where type = 'index' and name = ?"));
    q.addBindValue(index);
    return q.exec() && q.next() &&
           q.value(0).toString().trimmed().startsWith(QLatin1String("create unique"), Qt::CaseInsensitive);
}

int SqliteDialect::SchemaVersion(const QSqlDatabase &db) const {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        throw EDatabaseError(Explain(q.lastError()));
    return q.value(0).toInt();
}

QStringList SqliteDialect::SchemaVersionStatements(int version) const {
    return {QStringLiteral("PRAGMA user_version = %1").arg(version)};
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

// kelvaro_pinyin: Chinese by pinyin, as the Unicode collation for Chinese
// orders it (the same one the server uses). Texts it finds equal are kept
// apart by their code points, so the order is a total one.
int pinyinCompare(void *, int leftBytes, const void *left, int rightBytes, const void *right) {
    thread_local const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    // Names are short: decoded on the stack, as the file holds UTF-8.
    const auto decode = [](const void *utf8, int bytes, QVarLengthArray<QChar, 128> &into) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        into.resize(decoder.requiredSpace(bytes));
        const QChar *end = decoder.appendToBuffer(into.data(), QByteArrayView(static_cast<const char *>(utf8), bytes));
        return QStringView(into.data(), end);
    };
    QVarLengthArray<QChar, 128> a, b;
    const int order = collator.compare(decode(left, leftBytes, a), decode(right, rightBytes, b));
    if (order != 0)
        return order < 0 ? -1 : 1;
    // UTF-8 bytes sort as the code points do.
    const int common = std::memcmp(left, right, static_cast<size_t>(std::min(leftBytes, rightBytes)));
    if (common != 0)
        return common < 0 ? -1 : 1;
    return leftBytes < rightBytes ? -1 : leftBytes > rightBytes ? 1 : 0;
}

// kelvaro_pinyin_key(name): the name's key in the same Unicode collation
// for Chinese, as bytes. A sorted list computes each name's key once and
// compares keys byte by byte, where a collation is asked again for each of
// the n log n comparisons.
void pinyinKey(sqlite3_context *context, int, sqlite3_value **argv) {
    const auto *text = static_cast<const UChar *>(sqlite3_value_text16(argv[0]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    thread_local UCollator *collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open("zh", &status);
        return U_SUCCESS(status) ? c : nullptr;
    }();
    if (!collator) {
        sqlite3_result_error(context, "no collation for Chinese", -1);
        return;
    }
    const int32_t length = sqlite3_value_bytes16(argv[0]) / 2;
    QVarLengthArray<uint8_t, 256> key(256);
    int32_t size = ucol_getSortKey(collator, text, length, key.data(), static_cast<int32_t>(key.size()));
    if (size > key.size()) {
        key.resize(size);
        size = ucol_getSortKey(collator, text, length, key.data(), size);
    }
    // The key ends in a zero byte, left out as no other key can begin with another.
    sqlite3_result_blob(context, key.data(), size > 0 ? size - 1 : 0, SQLITE_TRANSIENT);
}

} // namespace

QString SqliteDialect::PinyinCollation() const {
    return m_pinyin ? QString::fromLatin1(kPinyinCollation) : QString();
}

QString SqliteDialect::InitialsMatchCondition(const QString &param, const QString &column) const {
    return QStringLiteral("kelvaro_initials_match(%1, %2)").arg(param, column);
}

QStringList SqliteDialect::InitialsIndexStatements(const QList<std::pair<QString, QString>> &tables) const {
    // Initials compare byte by byte, so a typed beginning is a range of the index.
    QStringList s = {
        QStringLiteral("CREATE TABLE kelvaro_initials (tbl TEXT NOT NULL, iid INTEGER NOT NULL, "
                       "initials TEXT NOT NULL, whole INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE kelvaro_initials_dirty (tbl TEXT NOT NULL, iid INTEGER NOT NULL)"),
    };
    s << InitialsIndexes();
    for (const auto &[table, column] : tables) {
        const QString note = QStringLiteral("INSERT INTO kelvaro_initials_dirty VALUES ('%1', %2.iid);").arg(table);
        s << QStringLiteral("CREATE TRIGGER kelvaro_%1_added AFTER INSERT ON %1 BEGIN %2 END")
                 .arg(table, note.arg(QStringLiteral("new")))
          << QStringLiteral("CREATE TRIGGER kelvaro_%1_renamed AFTER UPDATE OF %2, iid ON %1 BEGIN %3 %4 END")
                 .arg(table, column, note.arg(QStringLiteral("old")), note.arg(QStringLiteral("new")))
          << QStringLiteral("CREATE TRIGGER kelvaro_%1_removed AFTER DELETE ON %1 BEGIN %2 END")
                 .arg(table, note.arg(QStringLiteral("old")));
    }
    return s;
}

void SqliteDialect::Learn(QSqlDatabase &db) {
    const QVariant handle = db.driver()->handle();
    m_pinyin = false;
    m_pinyinKey = false;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData())) {
            sqlite3_create_function_v2(connection, "kelvaro_initials_match", 2, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                                       nullptr, initialsMatch, nullptr, nullptr, nullptr);
            m_pinyinKey = sqlite3_create_function_v2(connection, kPinyinKey, 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                                                     nullptr, pinyinKey, nullptr, nullptr, nullptr) == SQLITE_OK;
            m_pinyin = sqlite3_create_collation_v2(connection, kPinyinCollation, SQLITE_UTF8, nullptr, pinyinCompare,
                                                   nullptr) == SQLITE_OK;
        }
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

void PostgresDialect::Learn(QSqlDatabase &db) {
    // Servers built without ICU have no such collation; their lists keep
    // the database's own order.
    QSqlQuery q(db);
    m_pinyin.clear();
    if (q.exec(QStringLiteral("select collname from pg_collation where collname = 'zh-x-icu' "
                              "and collencoding in (-1, pg_char_to_encoding(current_setting('server_encoding')))")) &&
        q.next())
        m_pinyin = q.value(0).toString();
}

namespace {
// A look-up's matches, their names and whether a name was indexed whole,
// from the index alone: it holds them all.
QString findIndex() {
    return QStringLiteral(
        "CREATE INDEX kelvaro_initials_find ON kelvaro_initials (tbl, initials, iid) INCLUDE (name, whole)");
}
// Rows an earlier version's till indexed beside this one, without their
// names: found at once, usually none.
QString unnamedIndex() {
    return QStringLiteral("CREATE INDEX kelvaro_initials_unnamed ON kelvaro_initials (tbl, iid) WHERE name IS NULL");
}
} // namespace

QStringList PostgresDialect::InitialsIndexStatements(const QList<std::pair<QString, QString>> &tables) const {
    QStringList s = {
        QStringLiteral("CREATE TABLE kelvaro_initials (tbl text NOT NULL, iid integer NOT NULL, "
                       "initials text COLLATE \"C\" NOT NULL, whole integer NOT NULL, name text)"),
        QStringLiteral("CREATE TABLE kelvaro_initials_dirty (tbl text NOT NULL, iid integer NOT NULL)"),
        QStringLiteral("CREATE OR REPLACE FUNCTION kelvaro_initials_touch() RETURNS trigger LANGUAGE plpgsql AS $$ "
                       "BEGIN "
                       "IF TG_OP <> 'INSERT' THEN INSERT INTO kelvaro_initials_dirty VALUES (TG_TABLE_NAME, OLD.iid); "
                       "END IF; "
                       "IF TG_OP <> 'DELETE' THEN INSERT INTO kelvaro_initials_dirty VALUES (TG_TABLE_NAME, NEW.iid); "
                       "END IF; "
                       "RETURN NULL; "
                       "END $$"),
    };
    s << findIndex() << InitialsIndexes().last() << unnamedIndex();
    for (const auto &[table, column] : tables)
        s << QStringLiteral("CREATE TRIGGER kelvaro_initials_touch AFTER INSERT OR DELETE OR UPDATE OF %2, iid ON %1 "
                            "FOR EACH ROW EXECUTE FUNCTION kelvaro_initials_touch()")
                 .arg(table, column);
    return s;
}

QString PostgresDialect::PinyinOrder(const QString &column) const {
    return QStringLiteral("%1::text collate \"%2\"").arg(column, PinyinCollation());
}

QStringList PostgresDialect::InitialsNamesStatements() const {
    // Emptied first: every row is indexed anew anyway, and the index is
    // then made on an empty table.
    return {QStringLiteral("TRUNCATE kelvaro_initials"),
            QStringLiteral("ALTER TABLE kelvaro_initials ADD COLUMN name text"),
            QStringLiteral("DROP INDEX kelvaro_initials_find"), findIndex(), unnamedIndex()};
}

bool PostgresDialect::IsDateTime(const QSqlField &field) const {
    return field.metaType().id() == QMetaType::QDateTime || field.metaType().id() == QMetaType::QDate;
}

bool PostgresDialect::IsMissingTable(const QSqlError &error) const {
    return error.nativeErrorCode() == QLatin1String("42P01");
}

bool PostgresDialect::IsConnectionLost(const QSqlError &error) const {
    const QString state = error.nativeErrorCode();
    // Connection failures (class 08), the server shutting down or starting
    // (57P01-57P03); libpq reports a dropped connection without a state.
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02") ||
        state == QLatin1String("57P03"))
        return true;
    const QString words = error.text();
    return state.isEmpty() && (words.contains(QLatin1String("server closed the connection"), Qt::CaseInsensitive) ||
                               words.contains(QLatin1String("connection is closed"), Qt::CaseInsensitive) ||
                               words.contains(QLatin1String("no connection to the server"), Qt::CaseInsensitive) ||
                               words.contains(QLatin1String("terminating connection"), Qt::CaseInsensitive) ||
                               words.contains(QLatin1String("could not receive data"), Qt::CaseInsensitive) ||
                               words.contains(QLatin1String("could not send data"), Qt::CaseInsensitive));
}

QString PostgresDialect::Reason(const QSqlError &error) const {
    const QString state = error.nativeErrorCode();
    const QString words = error.text();
    const auto says = [&words](const char *what) { return words.contains(QLatin1String(what), Qt::CaseInsensitive); };
    // A connection that could not be made reports no state, only libpq's words.
    if (state.isEmpty()) {
        if (says("password authentication failed") || says("no password supplied"))
            return QStringLiteral("数据库服务器不接受这个用户或密码。");
        if (says("No such file or directory") || says("Connection refused") || says("could not connect") ||
            says("timeout expired") || says("could not translate host name") || says("the database system is"))
            return QStringLiteral("连接不上数据库服务器（服务器关了、在重启，或者网络断了）。");
    }
    if (IsConnectionLost(error))
        return QStringLiteral("连接不上数据库服务器（服务器关了、在重启，或者网络断了）。");
    if (state == QLatin1String("53100"))
        return QStringLiteral("数据库服务器的磁盘已满，数据没有写进去。");
    if (state == QLatin1String("42501"))
        return QStringLiteral("这个用户没有权限做这件事（请服务器管理员检查权限）。");
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001"))
        return QStringLiteral("数据库正忙（另一台收银机正在写），请再试一次。");
    if (state == QLatin1String("28P01") || state == QLatin1String("28000"))
        return QStringLiteral("数据库服务器不接受这个用户或密码。");
    return QString();
}

QStringList PostgresDialect::BeginStatements() const {
    return {QStringLiteral("BEGIN"), QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriterLock)};
}

QStringList PostgresDialect::SaveBeginStatements() const {
    return {QStringLiteral("BEGIN"), QStringLiteral("SELECT pg_advisory_xact_lock_shared(%1)").arg(kWriterLock)};
}

bool PostgresDialect::SavesMayOverlap(const QSqlDatabase &db) const {
    // A database of an older layout has a slip-number index that lets two
    // slips share a number: there the saves keep taking turns. An upgraded
    // one that kept earlier shared numbers has a second, unique index.
    return IsUniqueIndex(db, QStringLiteral("app_djb_djh")) || IsUniqueIndex(db, QStringLiteral("app_djb_djh_unique"));
}

bool PostgresDialect::IsUniqueIndex(const QSqlDatabase &db, const QString &index) const {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select indisunique from pg_index where indexrelid = to_regclass(?)"));
    q.addBindValue(index);
    return q.exec() && q.next() && q.value(0).toBool();
}

int PostgresDialect::SchemaVersion(const QSqlDatabase &db) const {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select to_regclass('kelvaro_schema') is not null")) || !q.next())
        throw EDatabaseError(Explain(q.lastError()));
    if (!q.value(0).toBool())
        return 0;
    if (!q.exec(QStringLiteral("select max(version) from kelvaro_schema")) || !q.next())
        throw EDatabaseError(Explain(q.lastError()));
    return q.value(0).toInt();
}

QStringList PostgresDialect::SchemaVersionStatements(int version) const {
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS kelvaro_schema (version integer NOT NULL)"),
            QStringLiteral("DELETE FROM kelvaro_schema"),
            QStringLiteral("INSERT INTO kelvaro_schema (version) VALUES (%1)").arg(version)};
}

QString PostgresDialect::ValueLocksStatement(const QList<std::tuple<int, qint32, bool>> &locks) const {
    // Keys, not values: the statement is plain text with nothing of the
    // operator's in it, sent in one exchange without being prepared.
    QStringList each;
    for (const auto &[space, key, wait] : locks)
        each << QStringLiteral("%1(%2, %3)")
                    .arg(wait ? QStringLiteral("pg_advisory_xact_lock") : QStringLiteral("pg_try_advisory_xact_lock"))
                    .arg(space)
                    .arg(key);
    return QStringLiteral("select ") + each.join(QStringLiteral(", "));
}