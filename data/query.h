#pragma once

#include "data/connection.h"
#include "data/rowpages.h"

#include <QHash>
#include <QObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

class TConnection;
class TQuery;

// The statement of a query as lines. Every change finds the parameters anew.
class TStrings {
public:
    explicit TStrings(TQuery &owner) : m_owner(owner) {}
    void Clear();
    void Add(const QString &line);
    QString Text() const { return m_lines.join(QLatin1Char('\n')); }
    int Count() const { return static_cast<int>(m_lines.size()); }
    const QStringList &Lines() const { return m_lines; }

private:
    TQuery &m_owner;
    QStringList m_lines;
};

// One parameter of a query, by name. The value's kind (text, floating-point
// number, date-time or integer) is the kind it is bound with.
class TParam {
public:
    TParam(TQuery &query, QString name) : m_query(query), m_name(std::move(name)) {}
    const QString &Name() const { return m_name; }
    void setValue(const QString &text);
    void setValue(const char *text) { setValue(QString::fromUtf8(text)); }
    void setValue(double number);
    void setValue(int number);
    void setValue(const QDateTime &dateTime);
    void setValue(const QDate &date);
    QVariant Value() const;

private:
    TQuery &m_query;
    QString m_name;
};

// One column of the current row. A missing value reads as "", 0 or 0.0.
class TField {
public:
    TField(TQuery &query, int index) : m_query(query), m_index(index) {}
    QString FieldName() const;
    bool IsNull() const;
    QString AsString() const;
    int AsInteger() const;
    double AsFloat() const;
    // Only on a record being appended.
    void SetAsString(const QString &text);

private:
    TQuery &m_query;
    int m_index;
};

// A named query of the data module. Rows are fetched from the engine as
// they are needed, so a grid over a large result stays fast.
class TQuery : public QObject, public TConnectionUser {
    Q_OBJECT
public:
    TQuery(TConnection &connection, QString name, QObject *parent = nullptr);
    ~TQuery() override;

    const QString &Name() const { return m_name; }
    TStrings SQL{*this};

    TParam ParamByName(const QString &name);
    const QStringList &ParamNames() const { return m_paramNames; }
    QString StatementText() const { return SQL.Text(); }

    void Open();
    // Opens the statement when its rows are known already: `keys` are the
    // row keys of all of them, in the statement's order. The rows are read
    // by key from the statement's table a page at a time as they are
    // needed, so the statement is not run (nor sorted) to show the first
    // of many; rows gone meanwhile are left out. Only for a statement
    // "select * from <table> …"; a later Open runs the statement itself.
    void OpenByKeys(const QList<qint64> &keys);
    void ExecSQL();
    void Close();
    bool Active() const { return m_active; }

    void First();
    void Next();
    bool Eof() const { return m_eof; }
    bool IsEmpty();
    int RecordCount();
    // The number of rows, counted no further than `limit`: enough to tell
    // none, one and several apart without reading or counting the rest.
    int CountUpTo(int limit);
    int RecNo() const { return m_row; } // 0-based; -1 on an empty or closed result
    void SetRecNo(int row);

    TField FieldByName(const QString &name);
    int FieldCount() const { return static_cast<int>(m_record.count()); }
    QString FieldName(int index) const { return m_record.fieldName(index); }
    int FieldIndex(const QString &name) const;

    // Adding a row to an open single-table result: Append, set the columns
    // with FieldByName(...).SetAsString, Post. Columns not set take their defaults.
    void Append();
    void Post();
    void Cancel();
    bool Inserting() const { return m_inserting; }
    // Deletes the current row from its table, by its row key iid.
    void Delete();

    // Every row of the open result's statement, read anew from the database
    // and kept nowhere, so a long list is walked (an export) without its
    // rows piling up in the result: streamed where the engine streams, else
    // in pages of `page` rows by row key. Only for a statement ordered by its
    // row key ("… order by iid"): CanWalkByKey. `visit` gets each row's
    // values (TextOf reads them as Text does) and stops the walk with false;
    // WalkByKey then returns false.
    bool CanWalkByKey() const;
    bool WalkByKey(const std::function<bool(const QVector<QVariant> &row)> &visit, int page = 2000);
    QString TextOf(const QVector<QVariant> &row, int column) const { return FormatValue(row.value(column), column); }

    // Rows for grids.
    int FetchedCount() const { return m_rows.Count(); }
    // Rows of the result held in memory now: fewer than fetched on a long list by row key.
    int RowsInMemory() const { return m_rows.RowsInMemory(); }
    bool AllFetched() const { return m_allFetched; }
    void FetchUpTo(int count);
    // A row of a long list is read again when its part was let go: these
    // throw EDatabaseError when it cannot be.
    QString Text(int row, int column) const;
    QVariant RawValue(int row, int column) const;

    // While disabled, moving through the rows tells no grid.
    void DisableControls() { ++m_controlsDisabled; }
    void EnableControls();

    TConnection &Connection() const { return *m_connection; }

    void ConnectionClosing() override { Close(); }
    // Closed and let go of: the query outlives its connection unused.
    void ConnectionGone() override;
    void BeforeReconnect() override;
    void AfterReconnect() override;

signals:
    void Opened();
    void Closed();
    void RowsFetched(int count);
    void RowRemoved(int row);
    void CurrentRowChanged(int row);

private:
    int m_rowBeforeReconnect = -1; // the row shown when the connection was lost
    friend class TStrings;
    friend class TParam;
    friend class TField;

    void StatementChanged();
    // The statement prepared, bound and run on the connection.
    QSqlQuery Execute(const QString &sql, const QString &what);
    void SetCurrent(int row);
    // The values of the row a statement stands on, one per column of the result.
    QVector<QVariant> RowOf(const QSqlQuery &q) const;
    // The statement as a sub-select, its rows limited by `condition` on the row key.
    QString KeyedStatement(const QString &condition, const QString &tail) const;
    QSqlQuery ExecuteWith(const QString &sql, const QHash<QString, QVariant> &extra);
    QSqlQuery NextBatchByKey(const QVariant &after);
    QVector<TRowPages::Row> RowsByKey(const QVariant &first, const QVariant &last);
    // The rows of m_keys[from, from + count), in that order, from the statement's table.
    QSqlQuery ExecuteKeys(qsizetype from, qsizetype count);
    QVector<TRowPages::Row> RowsOfKeys(QSqlQuery &q, qsizetype from, qsizetype count) const;
    // Both; nothing when a reconnect opened the query anew meanwhile.
    std::optional<QVector<TRowPages::Row>> ReadKeys(qsizetype from, qsizetype count);
    // The columns of an executed result.
    void TakeColumns(const QSqlQuery &q);
    // Active on the rows made ready: the first read, the first row current.
    // `counted`: the rows known to be there, -1 for not known.
    void Begin(bool allFetched, int counted = -1);
    const QVariant &CurrentValue(int index) const;
    bool IsDateTimeColumn(int index) const;
    QString FormatValue(const QVariant &value, int column) const;
    void RequireActive(const char *operation) const;
    QString BaseTable() const;

    TConnection *m_connection;
    QString m_name;
    QStringList m_paramNames;
    QHash<QString, QVariant> m_values; // by lower-case name

    bool m_active = false;
    std::optional<QSqlQuery> m_cursor;
    QSqlRecord m_record;
    QVector<bool> m_dateTime;
    TRowPages m_rows;
    int m_batchKey = -1; // the row key's column, when the result is read in batches by it
    int m_batchRows = 0;
    bool m_allFetched = true;
    // Opened by keys: every row's key in order, where each stands, and the next to read.
    QList<qint64> m_keys;
    QHash<qint64, qsizetype> m_keyAt;
    qsizetype m_nextKey = -1; // -1: not opened by keys
    // Counts the closes: a statement of this query's own that finds it
    // changed was outlived by a reconnect, which opened the query anew.
    quint64 m_closes = 0;
    int m_counted = -1; // rows the engine counted for this result; -1: not counted yet
    int m_row = -1;
    bool m_eof = true;
    int m_controlsDisabled = 0;

    bool m_inserting = false;
    QVector<QVariant> m_buffer;
    QVector<bool> m_assigned;
};
