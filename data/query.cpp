/*
 * Runs the program's SQL statements through a connection and keeps each result as a dataset with a
 * current row. TStrings holds a statement's lines and tells its query when they change, so the
 * query reads the parameter names again; TParam keeps values in the query under lower-case names,
 * and Execute binds them at each place a name occurs. Rows come in as callers ask (FetchUpTo):
 * from one cursor, from batches of rows by key, or, after OpenByKeys, from a list of keys read a
 * chunk at a time, and they are held in m_rows. A count of closes lets a reader see that a
 * reconnect closed or reopened the query while its statement ran. Append and Post add a row to the
 * statement's base table, and Delete removes the current row by iid.
 */
#include "data/query.h"

#include "data/connection.h"
#include "data/params.h"
#include "shell/errors.h"
#include "text/datetext.h"
#include "text/numtext.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlField>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One empty value that lives as long as the program, so CurrentValue can return a reference even
// where there is no row.
const QVariant &nullValue() {
    static const QVariant v;
    return v;
}

bool isIntegral(int type) {
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isFloating(int type) {
    return type == QMetaType::Double || type == QMetaType::Float;
}

// Rows read at the open and, when opened by keys, the fewest keys read in one statement.
constexpr int kFetchChunk = 256;
// Rows read at a time by row key, where the engine hands a result over whole.
constexpr int kKeyedBatch = 1024;

// Matches "order by iid" only at the very end, with any case and spaces: "order by iid desc" or an
// order on another column does not match, and such a list is read whole, not by key.
const QRegularExpression &byKeyAtTheEnd() {
    static const QRegularExpression tail(QStringLiteral(R"(\s*\border\s+by\s+iid\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return tail;
}

// Parameter names for the key bounds, already in lower case because m_values is looked up by
// lower-case name.
const QString kAfter = QStringLiteral("kelvaro_after");
const QString kFrom = QStringLiteral("kelvaro_from");
const QString kTo = QStringLiteral("kelvaro_to");

} // namespace

// ---- TStrings ----

void TStrings::Clear() {
    // Emptying the text also drops every parameter value, since no name is left to keep one.
    m_lines.clear();
    m_owner.StatementChanged();
}

void TStrings::Add(const QString &line) {
    m_lines.append(line);
    m_owner.StatementChanged();
}

// ---- TParam ----

void TParam::setValue(const QString &text) {
    // A second value for the same name replaces the first; the name goes in lower case, so "Code"
    // and "code" are one parameter.
    m_query.m_values.insert(m_name.toLower(), text);
}
void TParam::setValue(double number) {
    m_query.m_values.insert(m_name.toLower(), number);
}
void TParam::setValue(int number) {
    m_query.m_values.insert(m_name.toLower(), number);
}
void TParam::setValue(const QDateTime &dateTime) {
    m_query.m_values.insert(m_name.toLower(), dateTime);
}
void TParam::setValue(const QDate &date) {
    // A date is kept as midnight UTC of that day, so Execute binds it as every other date-time.
    m_query.m_values.insert(m_name.toLower(), QDateTime(date, QTime(0, 0), Qt::UTC));
}
// Null when no value was set.
QVariant TParam::Value() const {
    return m_query.m_values.value(m_name.toLower());
}

// ---- TField ----

QString TField::FieldName() const {
    return m_query.FieldName(m_index);
}

bool TField::IsNull() const {
    return m_query.CurrentValue(m_index).isNull();
}

QString TField::AsString() const {
    return m_query.FormatValue(m_query.CurrentValue(m_index), m_index);
}

int TField::AsInteger() const {
    // Null reads as 0. An integer outside the int range throws EConvertError rather than being cut
    // down.
    const QVariant &v = m_query.CurrentValue(m_index);
    if (v.isNull())
        return 0;
    const int type = v.typeId();
    const auto outOfRange = [&] {
        return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AsString()));
    };
    if (isIntegral(type)) {
        const qlonglong n = v.toLongLong();
        if (n < INT_MIN || n > INT_MAX)
            throw outOfRange();
        return static_cast<int>(n);
    }
    if (isFloating(type)) {
        // Rounded to the nearest integer before the range check: 2.6 gives 3, and 1e10 throws.
        const double r = std::nearbyint(v.toDouble());
        if (!(r >= INT_MIN && r <= INT_MAX))
            throw outOfRange();
        return static_cast<int>(r);
    }
    const QString text = AsString();
    // Other types go through their text: an empty text is 0, otherwise NumText decides.
    return text.isEmpty() ? 0 : NumText::StrToInt(text);
}

double TField::AsFloat() const {
    const QVariant &v = m_query.CurrentValue(m_index);
    if (v.isNull())
        return 0.0;
    const int type = v.typeId();
    if (isIntegral(type) || isFloating(type))
        return v.toDouble();
    const QString text = AsString();
    return text.isEmpty() ? 0.0 : NumText::StrToFloat(text);
}

void TField::SetAsString(const QString &text) {
    // Only a row begun by Append can be written; columns marked here are the only ones Post sends.
    if (!m_query.m_inserting)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_query.m_name));
    m_query.m_buffer[m_index] = text;
    m_query.m_assigned[m_index] = true;
}

// ---- TQuery ----

TQuery::TQuery(TConnection &connection, QString name, QObject *parent)
    : QObject(parent), m_connection(&connection), m_name(std::move(name)) {
    setObjectName(m_name);
    // Registered so the connection can tell the query when it is gone or is reconnecting.
    m_connection->Register(this);
}

TQuery::~TQuery() {
    m_cursor.reset();
    if (m_connection)
        m_connection->Unregister(this);
}

void TQuery::ConnectionGone() {
    Close();
    m_connection = nullptr;
}

void TQuery::BeforeReconnect() {
    // The current row is kept only for an open query; -1 means AfterReconnect leaves the query
    // closed.
    m_rowBeforeReconnect = Active() ? RecNo() : -1;
    Close();
}

void TQuery::AfterReconnect() {
    if (m_rowBeforeReconnect < 0)
        return;
    // The query is opened anew on the new connection and, where that many rows still exist, put
    // back on the same row number.
    try {
        Open();
        SetRecNo(m_rowBeforeReconnect);
    } catch (const EDatabaseError &) {
        // Shown empty; the next search fills it.
    }
    m_rowBeforeReconnect = -1;
}

void TQuery::StatementChanged() {
    // Runs on each change of the text: old values survive only for names still present, so the
    // query never binds a value left over from an earlier statement.
    const ParsedStatement parsed = ParseParameters(SQL.Text());
    // A parameter that keeps its name keeps its value; the others are gone.
    QHash<QString, QVariant> kept;
    for (const QString &name : parsed.names) {
        const auto it = m_values.constFind(name.toLower());
        if (it != m_values.constEnd())
            kept.insert(it.key(), it.value());
    }
    m_values.swap(kept);
    m_paramNames = parsed.names;
}

TParam TQuery::ParamByName(const QString &name) {
    for (const QString &p : std::as_const(m_paramNames))
        if (p.compare(name, Qt::CaseInsensitive) == 0)
            return TParam(*this, p);
    // Case-insensitive lookup among the parsed names; a name not in the statement throws rather
    // than creating a parameter.
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

QSqlQuery TQuery::Execute(const QString &sql, const QString &what) {
    // A lost connection is let through, since Run may reconnect; a closed one, or one that is
    // gone, throws.
    if (!m_connection || (!m_connection->Connected() && !m_connection->Lost()))
        throw EDatabaseError(QStringLiteral("%1: Connection is closed").arg(m_name));
    TConnection &connection = *m_connection;
    const ParsedStatement parsed = ParseParameters(connection.Dialect().Adapted(sql));
    return connection.Run(
        [&](QSqlQuery &q) {
            // Forward-only only where the engine streams rows; elsewhere the driver keeps the
            // whole result.
            q.setForwardOnly(connection.Dialect().StreamsRows());
            if (!q.prepare(parsed.sql))
                return false;
            // Bound in the order the names occur, so a name used twice is bound twice; a name
            // without a value binds null.
            for (const QString &name : parsed.occurrences) {
                const QVariant v = m_values.value(name.toLower());
                if (v.typeId() == QMetaType::QDateTime)
                    q.addBindValue(connection.Dialect().BindDateTime(v.toDateTime()));
                else
                    q.addBindValue(v);
            }
            return q.exec();
        },
        what);
}

// The statement's own trailing order is removed and put back outside, so the condition filters the
// wrapped result and the rows stay in key order; the tail adds a limit where one is given.
QString TQuery::KeyedStatement(const QString &condition, const QString &tail) const {
    QString inner = SQL.Text();
    inner.remove(byKeyAtTheEnd());
    return QStringLiteral("select * from (\n%1\n) kelvaro_keyed where %2 order by iid%3").arg(inner, condition, tail);
}

// The extra values are removed by the guard after the statement runs, even when it throws, so they
// never stay bound for the statement's own later runs.
QSqlQuery TQuery::ExecuteWith(const QString &sql, const QHash<QString, QVariant> &extra) {
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m_values.insert(it.key(), it.value());
    const auto forget = qScopeGuard([&] {
        for (auto it = extra.begin(); it != extra.end(); ++it)
            m_values.remove(it.key());
    });
    return Execute(sql, m_name);
}

// The next batch after `after`: the first 1024 rows whose key is above it.
QSqlQuery TQuery::NextBatchByKey(const QVariant &after) {
    return ExecuteWith(
        KeyedStatement(QStringLiteral("iid > :kelvaro_after"), QStringLiteral(" limit %1").arg(kKeyedBatch)),
        {{kAfter, after}});
}

// Reader handed to m_rows so rows let go can be read again by their key range, both ends included.
QVector<TRowPages::Row> TQuery::RowsByKey(const QVariant &first, const QVariant &last) {
    QSqlQuery q = ExecuteWith(KeyedStatement(QStringLiteral("iid >= :kelvaro_from and iid <= :kelvaro_to"), QString()),
                              {{kFrom, first}, {kTo, last}});
    QVector<TRowPages::Row> rows;
    while (q.next())
        rows.append(RowOf(q));
    return rows;
}

void TQuery::Open() {
    if (m_active)
        return;
    // A list by row key, on an engine that hands results over whole, is
    // read a batch at a time, so a long one is neither read nor held whole.
    const bool keyed = byKeyAtTheEnd().match(SQL.Text()).hasMatch();
    const bool batches = keyed && !m_connection->Dialect().StreamsRows();
    // The first batch starts below any integer key, so it begins at the list's first row.
    QSqlQuery q = batches ? NextBatchByKey(QVariant(std::numeric_limits<int>::min())) // row keys are integers
                          : Execute(SQL.Text(), QStringLiteral("%1: Invalid statement").arg(m_name));
    TakeColumns(q);
    m_cursor.emplace(std::move(q));
    const int key = FieldIndex(QStringLiteral("iid"));
    // m_batchKey stays -1 unless batches are read, and then FetchUpTo never asks for a next batch.
    m_batchKey = batches ? key : -1;
    m_batchRows = 0;
    // The rows of such a list can be read again by key: those scrolled past are let go.
    if (keyed && key >= 0)
        m_rows.Reset(key, [this](const QVariant &first, const QVariant &last) { return RowsByKey(first, last); });
    else
        m_rows.Reset();
    Begin(false);
}

// Keys that repeat are kept once, at their first place: keys 5,3,5,9 give m_keys 5,3,9 and m_keyAt
// {5:0, 3:1, 9:2}. The first 256 keys are read now and the rest as FetchUpTo asks.
void TQuery::OpenByKeys(const QList<qint64> &keys) {
    if (m_active)
        return;
    m_keys.clear();
    m_keyAt.clear();
    for (const qint64 key : keys)
        if (!m_keyAt.contains(key)) {
            m_keyAt.insert(key, m_keys.size());
            m_keys.append(key);
        }
    const qsizetype first = std::min<qsizetype>(kFetchChunk, m_keys.size());
    // With no keys this runs a statement of no rows, which still yields the columns, and Begin
    // then marks everything read.
    QSqlQuery q = ExecuteKeys(0, first);
    TakeColumns(q);
    const int key = FieldIndex(QStringLiteral("iid"));
    if (key < 0)
        throw EDatabaseError(QStringLiteral("%1: Cannot read this result by its row key").arg(m_name));
    m_cursor.reset();
    m_batchKey = -1;
    // The pager asks for a key range; it is turned into positions in m_keys, and an unknown key or
    // a reversed range gives no rows.
    m_rows.Reset(key, [this](const QVariant &from, const QVariant &to) {
        const qsizetype at = m_keyAt.value(from.toLongLong(), -1);
        const qsizetype last = m_keyAt.value(to.toLongLong(), -1);
        if (at < 0 || last < at)
            return QVector<TRowPages::Row>();
        return ReadKeys(at, last - at + 1).value_or(QVector<TRowPages::Row>());
    });
    for (TRowPages::Row &row : RowsOfKeys(q, 0, first))
        m_rows.Append(std::move(row));
    m_nextKey = first;
    Begin(m_nextKey >= m_keys.size(), static_cast<int>(m_keys.size()));
}

QSqlQuery TQuery::ExecuteKeys(qsizetype from, qsizetype count) {
    const QString table = BaseTable();
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: Cannot read this result by its row key").arg(m_name));
    // A count of zero still needs the table's columns, so a statement that can return no rows is
    // run.
    if (count <= 0)
        return Execute(QStringLiteral("select * from %1 where 1=0").arg(table), m_name);
    QString keys;
    keys.reserve(count * 8);
    for (qsizetype i = from; i < from + count; ++i) {
        if (i > from)
            keys += QLatin1Char(',');
        keys += QString::number(m_keys[i]);
    }
    return Execute(QStringLiteral("select * from %1 where iid in (%2)").arg(table, keys), m_name);
}

std::optional<QVector<TRowPages::Row>> TQuery::ReadKeys(qsizetype from, qsizetype count) {
    // Run may reconnect, and a reconnect closes the query, which raises m_closes; the keys asked
    // for then belong to a result that no longer exists.
    const quint64 closes = m_closes;
    QSqlQuery q = ExecuteKeys(from, count);
    if (closes != m_closes)
        return std::nullopt; // opened anew meanwhile: these keys are gone
    return RowsOfKeys(q, from, count);
}

QVector<TRowPages::Row> TQuery::RowsOfKeys(QSqlQuery &q, qsizetype from, qsizetype count) const {
    const int key = FieldIndex(QStringLiteral("iid"));
    // The engine returns the rows in any order; they are hashed by key and given back in the order
    // of m_keys. A key whose row was deleted is skipped, so fewer rows than `count` can come back.
    QHash<qint64, TRowPages::Row> found;
    while (q.next())
        found.insert(q.value(key).toLongLong(), RowOf(q));
    q.finish();
    QVector<TRowPages::Row> rows;
    rows.reserve(found.size());
    for (qsizetype i = from; i < from + count; ++i) {
        const auto it = found.find(m_keys[i]);
        if (it != found.end())
            rows.append(std::move(it.value()));
    }
    return rows;
}

void TQuery::TakeColumns(const QSqlQuery &q) {
    // A statement that returns no rows cannot be opened as a dataset.
    if (!q.isSelect())
        throw EDatabaseError(QStringLiteral("%1: CommandText does not return a result set").arg(m_name));
    m_record = q.record();
    m_dateTime.resize(m_record.count());
    for (int i = 0; i < m_record.count(); ++i)
        m_dateTime[i] = m_connection->Dialect().IsDateTime(m_record.field(i));
}

void TQuery::Begin(bool allFetched, int counted) {
    m_allFetched = allFetched;
    m_counted = counted;
    m_active = true;
    m_inserting = false;
    m_row = -1;
    m_eof = true;
    // The first rows come with the open, so a grid has them at once; the
    // data source counts them when it resets.
    ++m_controlsDisabled;
    FetchUpTo(kFetchChunk);
    --m_controlsDisabled;
    emit Opened();
    First();
}

void TQuery::ExecSQL() {
    Execute(SQL.Text(), QStringLiteral("%1: Invalid statement").arg(m_name));
}

void TQuery::Close() {
    if (!m_active)
        return;
    // Raised on each close, so a reader that started before it can see that its rows are stale.
    ++m_closes;
    m_cursor.reset();
    m_rows.Reset();
    m_keys.clear();
    m_keyAt.clear();
    m_nextKey = -1;
    m_counted = -1;
    m_record = QSqlRecord();
    m_dateTime.clear();
    m_allFetched = true;
    m_active = false;
    m_inserting = false;
    m_row = -1;
    m_eof = true;
    emit Closed();
}

// Fills m_rows until it holds `count` rows or the result runs out. The first loop works when
// opened by keys (m_nextKey >= 0), the second reads the cursor.
void TQuery::FetchUpTo(int count) {
    if (m_allFetched || m_rows.Count() >= count)
        return;
    const int before = m_rows.Count();
    while (m_nextKey >= 0 && m_rows.Count() < count && m_nextKey < m_keys.size()) {
        // Opened by keys: the next keys' rows, as many as asked for at once.
        const qsizetype n = std::min<qsizetype>(std::clamp<qsizetype>(count - m_rows.Count(), kFetchChunk, kKeyedBatch),
                                                m_keys.size() - m_nextKey);
        std::optional<QVector<TRowPages::Row>> rows = ReadKeys(m_nextKey, n);
        if (!rows)
            return FetchUpTo(count); // opened anew on a new connection: read on there
        for (TRowPages::Row &row : *rows)
            m_rows.Append(std::move(row));
        m_nextKey += n;
        m_allFetched = m_nextKey >= m_keys.size();
    }
    while (m_nextKey < 0 && m_rows.Count() < count) {
        if (m_cursor && !m_cursor->next()) {
            // A full batch: the list may go on after its last row.
            if (m_batchKey >= 0 && m_batchRows == kKeyedBatch) {
                const QVariant last = m_rows.At(m_rows.Count() - 1).value(m_batchKey);
                m_cursor.reset();
                const quint64 closes = m_closes;
                QSqlQuery next = NextBatchByKey(last);
                if (closes != m_closes)
                    return FetchUpTo(count); // opened anew on a new connection: read on there
                m_cursor.emplace(std::move(next));
                m_batchRows = 0;
                continue;
            }
            m_cursor.reset();
        }
        if (!m_cursor) {
            m_allFetched = true;
            break;
        }
        ++m_batchRows;
        m_rows.Append(RowOf(*m_cursor));
    }
    // Views hear of new rows only while controls are enabled; EnableControls tells them the total
    // afterwards.
    if (m_rows.Count() > before && !m_controlsDisabled)
        emit RowsFetched(m_rows.Count());
}

QVector<QVariant> TQuery::RowOf(const QSqlQuery &q) const {
    QVector<QVariant> row(m_record.count());
    for (int c = 0; c < row.size(); ++c)
        row[c] = q.value(c);
    return row;
}

void TQuery::SetCurrent(int row) {
    if (m_row == row)
        return;
    m_row = row;
    // The current row is handed to m_rows.Pin each time it moves.
    m_rows.Pin(row);
    if (!m_controlsDisabled)
        emit CurrentRowChanged(row);
}

void TQuery::First() {
    RequireActive("First");
    FetchUpTo(1);
    m_eof = m_rows.IsEmpty();
    SetCurrent(m_rows.IsEmpty() ? -1 : 0);
}

void TQuery::Next() {
    RequireActive("Next");
    if (m_eof)
        return;
    // Row m_row + 1 needs m_row + 2 rows held: from row 0, two rows.
    FetchUpTo(m_row + 2);
    if (m_row + 1 < m_rows.Count())
        SetCurrent(m_row + 1);
    else
        m_eof = true;
}

bool TQuery::IsEmpty() {
    if (!m_active)
        return true;
    FetchUpTo(1);
    return m_rows.IsEmpty();
}

int TQuery::RecordCount() {
    if (!m_active)
        return 0;
    // Rows not yet read are counted by the engine once; a failed count falls back to reading every
    // row.
    if (!m_allFetched) {
        // Counted once a result: asking again (a loop's condition) costs nothing.
        if (m_counted >= 0)
            return std::max(m_counted, m_rows.Count());
        // Counting with the engine spares fetching a large result just to count it.
        try {
            QSqlQuery q = Execute(m_connection->Dialect().CountStatement(SQL.Text()), m_name);
            if (q.next()) {
                m_counted = q.value(0).toInt();
                return std::max(m_counted, m_rows.Count());
            }
        } catch (const EDatabaseError &) {
        }
        FetchUpTo(INT_MAX);
    }
    return m_rows.Count();
}

bool TQuery::CanWalkByKey() const {
    return m_active && FieldIndex(QStringLiteral("iid")) >= 0 && byKeyAtTheEnd().match(SQL.Text()).hasMatch();
}

// Hands every row to `visit` in key order without keeping them; `visit` returning false stops the
// walk and makes it return false.
bool TQuery::WalkByKey(const std::function<bool(const QVector<QVariant> &row)> &visit, int page) {
    if (!CanWalkByKey())
        throw EDatabaseError(QStringLiteral("%1: Cannot walk this result by its row key").arg(m_name));
    // An engine that streams hands the rows over one by one as they are read.
    if (m_connection->Dialect().StreamsRows()) {
        QSqlQuery q = Execute(SQL.Text(), m_name);
        while (q.next())
            if (!visit(RowOf(q)))
                return false;
        return true;
    }
    const QString paged = KeyedStatement(QStringLiteral("iid > :kelvaro_after"), QStringLiteral(" limit %1").arg(page));
    const int key = FieldIndex(QStringLiteral("iid"));
    QVariant after(std::numeric_limits<int>::min()); // row keys are integers
    // Each page starts after the last key seen: with a page of 1000 and 2500 rows, pages of 1000,
    // 1000 and 500 are read, and the short last page ends the walk. With exactly 2000 rows a
    // third, empty page ends it.
    for (;;) {
        QSqlQuery q = ExecuteWith(paged, {{kAfter, after}});
        int rows = 0;
        while (q.next()) {
            const QVector<QVariant> row = RowOf(q);
            if (!visit(row))
                return false;
            after = row[key];
            ++rows;
        }
        if (rows < page)
            return true;
    }
}

int TQuery::CountUpTo(int limit) {
    if (!m_active)
        return 0;
    FetchUpTo(limit);
    return std::min(limit, m_rows.Count());
}

void TQuery::SetRecNo(int row) {
    // A negative row, or one past the end of the result, leaves the current row where it was.
    if (!m_active || row < 0)
        return;
    FetchUpTo(row + 1);
    if (row >= m_rows.Count())
        return;
    m_eof = false;
    SetCurrent(row);
}

void TQuery::EnableControls() {
    // Controls come back only when the count falls to zero; the views are then told both the rows
    // held and the current row they missed.
    if (m_controlsDisabled > 0 && --m_controlsDisabled == 0) {
        emit RowsFetched(m_rows.Count());
        emit CurrentRowChanged(m_row);
    }
}

// The first column of that name, in any case; -1 when there is none.
int TQuery::FieldIndex(const QString &name) const {
    for (int i = 0; i < m_record.count(); ++i)
        if (m_record.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TField TQuery::FieldByName(const QString &name) {
    const int index = FieldIndex(name);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(m_name, name));
    return TField(*this, index);
}

const QVariant &TQuery::CurrentValue(int index) const {
    // While a row is being added, fields read the new row's buffer rather than a stored row.
    if (m_inserting)
        return m_buffer[index];
    if (m_row < 0 || m_row >= m_rows.Count())
        return nullValue();
    const TRowPages::Row &row = m_rows.At(m_row);
    return index >= 0 && index < row.size() ? row[index] : nullValue();
}

bool TQuery::IsDateTimeColumn(int index) const {
    return index >= 0 && index < m_dateTime.size() && m_dateTime[index];
}

QString TQuery::FormatValue(const QVariant &v, int column) const {
    if (v.isNull())
        return QString();
    const int type = v.typeId();
    if (isFloating(type))
        return NumText::FloatToStr(v.toDouble());
    if (isIntegral(type))
        return v.toString();
    // A date-time is recognised by its type or by the dialect's flag for the column; if the
    // dialect cannot read the value, it falls through and is shown as bytes or text.
    if (type == QMetaType::QDateTime || type == QMetaType::QDate || IsDateTimeColumn(column)) {
        QDateTime dt;
        if (m_connection && m_connection->Dialect().ReadDateTime(v, &dt))
            return DateText::DateTimeToStr(dt);
    }
    // Bytes are shown as UTF-8 text.
    if (type == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

QString TQuery::Text(int row, int column) const {
    if (row < 0 || row >= m_rows.Count() || column < 0 || column >= m_record.count())
        return QString();
    return FormatValue(m_rows.At(row).value(column), column);
}

QVariant TQuery::RawValue(int row, int column) const {
    if (row < 0 || row >= m_rows.Count() || column < 0 || column >= m_record.count())
        return QVariant();
    return m_rows.At(row).value(column);
}

void TQuery::RequireActive(const char *operation) const {
    if (!m_active)
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset (%2)")
                                 .arg(m_name, QLatin1String(operation)));
}

// The first name written right after a "from" that follows the leading select: "select * from
// app_khxxb where ..." gives app_khxxb. A statement that does not begin with select gives an empty
// name, and adding or reading by key is refused.
QString TQuery::BaseTable() const {
    static const QRegularExpression re(QStringLiteral("^\\s*select\\b.*?\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(SQL.Text());
    return m.hasMatch() ? m.captured(1) : QString();
}

void TQuery::Append() {
    RequireActive("Append");
    // Every row is read first, so the row Post adds is appended after the last one.
    FetchUpTo(INT_MAX);
    m_buffer = QVector<QVariant>(m_record.count());
    m_assigned = QVector<bool>(m_record.count(), false);
    m_inserting = true;
}

void TQuery::Cancel() {
    m_inserting = false;
    m_buffer.clear();
    m_assigned.clear();
}

void TQuery::Post() {
    if (!m_inserting)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_name));
    const QString table = BaseTable();
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: Cannot add a row to this result").arg(m_name));
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < m_record.count(); ++i) {
        if (m_assigned[i]) {
            columns.append(m_record.fieldName(i));
            values.append(m_buffer[i]);
        }
    }
    // Only the columns set with SetAsString are sent; with none, the table's defaults fill the
    // whole row.
    QString sql = columns.isEmpty()
                      ? QStringLiteral("insert into %1 default values returning *").arg(table)
                      : QStringLiteral("insert into %1 (%2) values (%3) returning *")
                            .arg(table, columns.join(QLatin1String(", ")),
                                 QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", ")));
    QSqlQuery q = m_connection->Run([&](QSqlQuery &q) {
        if (!q.prepare(sql))
            return false;
        for (const QVariant &v : std::as_const(values))
            q.addBindValue(v);
        return q.exec();
    });
    // The new row as the database holds it, defaults and row key included.
    QVector<QVariant> row(m_record.count());
    if (q.next()) {
        const QSqlRecord stored = q.record();
        for (int i = 0; i < m_record.count(); ++i) {
            const int s = stored.indexOf(m_record.fieldName(i));
            // Matched by name because "returning *" gives the table's columns, which may differ in
            // number and order from the statement's; a column the table lacks keeps the value that
            // was set.
            row[i] = s >= 0 ? q.value(s) : m_buffer[i];
        }
    } else {
        row = m_buffer;
    }
    q.finish();
    Cancel();
    // Opened by keys: the new row is read again by its key, as the others.
    const int key = FieldIndex(QStringLiteral("iid"));
    // Opened by keys: the key goes to the end of the list so the pager can read the row again, and
    // m_nextKey moves past it since the row is already held.
    if (m_nextKey >= 0 && key >= 0 && !m_keyAt.contains(row[key].toLongLong())) {
        m_keyAt.insert(row[key].toLongLong(), m_keys.size());
        m_keys.append(row[key].toLongLong());
        m_nextKey = m_keys.size();
    }
    m_rows.Append(std::move(row));
    if (m_counted >= 0)
        ++m_counted;
    m_eof = false;
    if (!m_controlsDisabled)
        emit RowsFetched(m_rows.Count());
    SetCurrent(m_rows.Count() - 1);
}

void TQuery::Delete() {
    RequireActive("Delete");
    if (m_row < 0 || m_row >= m_rows.Count())
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(m_name));
    const QString table = BaseTable();
    const int key = FieldIndex(QStringLiteral("iid"));
    if (table.isEmpty() || key < 0)
        throw EDatabaseError(QStringLiteral("%1: Cannot delete from this result").arg(m_name));
    const QVariant row = m_rows.At(m_row).value(key);
    // Run may reconnect and reopen the query, and then the rows held are no longer the ones the
    // delete was made against.
    const quint64 closes = m_closes;
    m_connection->Run([&](QSqlQuery &q) {
        q.prepare(QStringLiteral("delete from %1 where iid = ?").arg(table));
        q.addBindValue(row);
        return q.exec();
    });
    if (closes != m_closes)
        return; // opened anew on a new connection meanwhile, without the row
    const int removed = m_row;
    m_rows.RemoveAt(removed);
    if (m_counted > 0)
        --m_counted;
    emit RowRemoved(removed);
    m_eof = m_rows.IsEmpty();
    // Reset so SetCurrent does not skip its work when the same index now holds the next row:
    // deleting row 2 of 5 leaves row 2 current, and deleting row 4 of 5 makes row 3 current.
    m_row = -1;
    SetCurrent(m_rows.IsEmpty() ? -1 : std::min(removed, m_rows.Count() - 1));
}
