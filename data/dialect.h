#pragma once

#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// What differs between database engines, kept in one place. The statements
// themselves are the same for every engine.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    static std::unique_ptr<SqlDialect> Create(const QString &driverName);

    virtual QString DriverName() const = 0;
    // Points the connection at the database named by the connection string,
    // so that opening never creates a database that is not there.
    virtual void Configure(QSqlDatabase &db, const QString &connectionString) const = 0;
    // Runs once the connection is open: learns what the engine does not
    // report with each result (which columns hold date-times).
    virtual void Learn(QSqlDatabase &db) = 0;
    virtual bool IsDateTime(const QSqlField &field) const = 0;
    // A date-time parameter as the engine stores and compares it: the text
    // "yyyy-MM-dd HH:mm:ss", which SQLite compares as text and PostgreSQL
    // reads into its timestamps.
    virtual QVariant BindDateTime(const QDateTime &value) const;
    // A stored date-time back as a value; false when it is none.
    virtual bool ReadDateTime(const QVariant &stored, QDateTime *value) const;
    // The resource holding the schema.
    virtual QString SchemaResource() const = 0;
    // A statement counting the rows that `sql` returns.
    virtual QString CountStatement(const QString &sql) const;
    // Runs once a database has proved to be the program's: the engine's
    // settings for durable work shared with other programs.
    virtual void Prepare(const QSqlDatabase &db) const;
    // Whether a failed statement failed for a table that is not there.
    virtual bool IsMissingTable(const QSqlError &error) const = 0;
    // A failure as the user reads it: for the common ones (a full disk, no
    // permission, a database held by another program, a server that is
    // gone) the reason in Chinese, then the engine's own words on a second
    // line; any other, the engine's words as they are.
    QString Explain(const QSqlError &error) const;
    // Whether the connection to the database itself was lost (a server
    // that restarted or went away), so it must be opened again.
    virtual bool IsConnectionLost(const QSqlError &) const { return false; }
    // Where a connection can be lost: a statement giving the open
    // transaction's id, and one telling (from that id, the one parameter)
    // whether it committed, "committed". Empty where it cannot be lost.
    virtual QString TransactionIdStatement() const { return {}; }
    virtual QString TransactionFateStatement() const { return {}; }
    // Starts a transaction that will write: the statements, in order.
    virtual QStringList BeginStatements() const { return {QStringLiteral("BEGIN")}; }
    // Starts a slip's save where saves may overlap (SavesMayOverlap): it
    // keeps out only the writers that need the database to themselves.
    virtual QStringList SaveBeginStatements() const { return BeginStatements(); }
    // Whether saves from several tills may run at once on this database:
    // only where its slip numbers are kept unique.
    virtual bool SavesMayOverlap(const QSqlDatabase &) const { return false; }
    // Whether the index of that name exists and refuses a second row with
    // the same values.
    virtual bool IsUniqueIndex(const QSqlDatabase &db, const QString &index) const = 0;
    // The layout version the database carries; 0 for one written before
    // layouts carried one. Raises EDatabaseError when it cannot be read.
    virtual int SchemaVersion(const QSqlDatabase &db) const = 0;
    // The statements recording the version, run inside the upgrade's
    // transaction.
    virtual QStringList SchemaVersionStatements(int version) const = 0;
    // Where saves overlap: a statement holding, until the transaction
    // ends, a lock on each value (by its key, ValueKey) within its space, so
    // two tills writing the same slip number or adding the same customer
    // take turns on that alone: (space, key, wait) each, waiting for another
    // holder, or not, the statement's value in that place then telling
    // whether it was taken. Empty where saves do not overlap.
    virtual QString ValueLocksStatement(const QList<std::tuple<int, qint32, bool>> &locks) const;
    // Whether a result may be read from the engine while other statements
    // run on the same connection (so a long list is fetched as it is shown).
    virtual bool StreamsRows() const { return true; }
    // The day ("yyyy-MM-dd") and the month ("yyyy-MM") of a date-time
    // column, as text to group by: SQLite keeps the date-time as that text.
    virtual QString DayOf(const QString &column) const { return QStringLiteral("substr(%1,1,10)").arg(column); }
    virtual QString MonthOf(const QString &column) const { return QStringLiteral("substr(%1,1,7)").arg(column); }
    // A condition that is true for the rows whose `column` matches the
    // initials in parameter `param` by any reading (InitialsMatchAnyReading),
    // evaluated by the engine; empty when the engine cannot, and the rows
    // are then matched by the program.
    virtual QString InitialsMatchCondition(const QString &param, const QString &column) const;
    // The statements making the index of every name's initials by any
    // reading (tables kelvaro_initials and kelvaro_initials_dirty) and the
    // triggers that note in the second which rows of each `table` (its name
    // column `column`) were added, renamed or removed, whoever changed them.
    virtual QStringList InitialsIndexStatements(const QList<std::pair<QString, QString>> &tables) const = 0;
    // Whether the index keeps each name beside its initials (column name),
    // so that a look-up learns which rows match, in their order, from the
    // index alone and reads only the rows it shows: where results are
    // handed over whole, rather than reading and sorting every match.
    virtual bool InitialsKeepNames() const { return false; }
    // The statements that give an index made without the names their
    // column; every row of the lists is then indexed anew, with its name.
    virtual QStringList InitialsNamesStatements() const { return {}; }
    // The statement as the engine runs it: a list ordered by a name (a
    // customer's, a product's, an employee's) reads in pinyin order, the
    // order a Chinese reader looks things up in. Both engines use the same
    // Unicode collation for Chinese, so the order is the same on either.
    // The statement is left as it is when the engine has no such collation.
    QString Adapted(const QString &sql) const;

protected:
    // The indexes of the index of initials, the same on every engine.
    static QStringList InitialsIndexes();
    // The name of the engine's pinyin collation on this connection; empty
    // when it has none.
    virtual QString PinyinCollation() const { return QString(); }
    // What an "order by" on `column` in pinyin order becomes.
    virtual QString PinyinOrder(const QString &column) const;
    // The Chinese reason for a common failure; empty for any other.
    virtual QString Reason(const QSqlError &error) const = 0;
};

// SQLite: date-times are text "yyyy-MM-dd HH:mm:ss", so comparing them is
// comparing text; the file must exist to be opened.
class SqliteDialect : public SqlDialect {
public:
    QString DriverName() const override { return QStringLiteral("QSQLITE"); }
    void Configure(QSqlDatabase &db, const QString &connectionString) const override;
    void Learn(QSqlDatabase &db) override;
    bool IsDateTime(const QSqlField &field) const override;
    QString SchemaResource() const override { return QStringLiteral(":/data/schema.sql"); }
    // A write-ahead log, synced at every commit: one disk sync a save, and
    // readers never wait for a writer.
    void Prepare(const QSqlDatabase &db) const override;
    bool IsMissingTable(const QSqlError &error) const override;
    // The write lock is taken at the start, so a busy database is waited
    // for there instead of failing half way.
    QStringList BeginStatements() const override { return {QStringLiteral("BEGIN IMMEDIATE")}; }
    // The matcher runs inside the engine as a function of each connection.
    QString InitialsMatchCondition(const QString &param, const QString &column) const override;
    QStringList InitialsIndexStatements(const QList<std::pair<QString, QString>> &tables) const override;
    bool IsUniqueIndex(const QSqlDatabase &db, const QString &index) const override;
    // In the file's header (PRAGMA user_version).
    int SchemaVersion(const QSqlDatabase &db) const override;
    QStringList SchemaVersionStatements(int version) const override;
    QString Reason(const QSqlError &error) const override;
    // Registered with each connection the program opens.
    static constexpr const char *kPinyinCollation = "kelvaro_pinyin";
    // The function giving a name's key in that collation.
    static constexpr const char *kPinyinKey = "kelvaro_pinyin_key";
    // How long a statement waits for another program's lock (5 s; tests
    // shorten it). Applies to connections opened afterwards.
    static int BusyTimeoutMs();
    static void SetBusyTimeoutMs(int ms);

protected:
    QString PinyinCollation() const override;
    QString PinyinOrder(const QString &column) const override;

private:
    QSet<QString> m_dateTimeColumns; // "table\ncolumn", lower case
    bool m_pinyin = false;
    bool m_pinyinKey = false;
};

// PostgreSQL, for several tills on one server: the connection string is a
// libpq connection text ("host=… dbname=…" or "service=…"; the password comes
// from libpq's own password file, never from the program's settings). Text
// columns are citext, so comparisons ignore the letter case as the
// statements expect; dates are timestamps.
class PostgresDialect : public SqlDialect {
public:
    QString DriverName() const override { return QStringLiteral("QPSQL"); }
    void Configure(QSqlDatabase &db, const QString &connectionString) const override;
    void Learn(QSqlDatabase &db) override;
    bool IsDateTime(const QSqlField &field) const override;
    QString SchemaResource() const override { return QStringLiteral(":/data/schema-postgres.sql"); }
    bool IsMissingTable(const QSqlError &error) const override;
    bool IsConnectionLost(const QSqlError &error) const override;
    QString Reason(const QSqlError &error) const override;
    QString TransactionIdStatement() const override { return QStringLiteral("SELECT txid_current()"); }
    QString TransactionFateStatement() const override { return QStringLiteral("SELECT txid_status(?)"); }
    // Writers take turns: a save's count and insert are never interleaved
    // with another till's, whatever the isolation level.
    QStringList BeginStatements() const override;
    // Saves hold the writers' lock shared: they run side by side, and any
    // other writer still waits for all of them, and they for it.
    QStringList SaveBeginStatements() const override;
    bool SavesMayOverlap(const QSqlDatabase &db) const override;
    QString ValueLocksStatement(const QList<std::tuple<int, qint32, bool>> &locks) const override;
    // One connection runs one statement at a time: results are read whole.
    bool StreamsRows() const override { return false; }
    QString DayOf(const QString &column) const override {
        return QStringLiteral("to_char(%1,'YYYY-MM-DD')").arg(column);
    }
    QString MonthOf(const QString &column) const override {
        return QStringLiteral("to_char(%1,'YYYY-MM')").arg(column);
    }
    QStringList InitialsIndexStatements(const QList<std::pair<QString, QString>> &tables) const override;
    bool InitialsKeepNames() const override { return true; }
    QStringList InitialsNamesStatements() const override;
    bool IsUniqueIndex(const QSqlDatabase &db, const QString &index) const override;
    // In a table of its own, kelvaro_schema.
    int SchemaVersion(const QSqlDatabase &db) const override;
    QStringList SchemaVersionStatements(int version) const override;
    // The lock every writing transaction takes, the same on every till.
    static constexpr qint64 kWriterLock = 4711000001;

protected:
    // The server's own ICU collation for Chinese, when it was built with ICU.
    QString PinyinCollation() const override { return m_pinyin; }
    // On the name as text: compared as citext, each name would be lowered
    // anew for every comparison, which makes sorting a list several times
    // slower; the collation tells letter case apart only after all else, as
    // SQLite's key does.
    QString PinyinOrder(const QString &column) const override;

private:
    QString m_pinyin;
};
