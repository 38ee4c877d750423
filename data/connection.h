#pragma once

#include "data/dialect.h"
#include "shell/errors.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>

// What a connection asks of the results left open on it (the queries), so
// that it needs to know nothing more of them.
class TConnectionUser {
public:
    // The connection closes: the result goes.
    virtual void ConnectionClosing() = 0;
    // The connection object itself goes away.
    virtual void ConnectionGone() = 0;
    // A lost connection is made anew: before, what is shown is remembered
    // and closed; after, read again as it was.
    virtual void BeforeReconnect() = 0;
    virtual void AfterReconnect() = 0;

protected:
    ~TConnectionUser() = default;
};

// The connection to a server was lost inside a transaction: what it wrote
// is gone with it, so the whole transaction may be run again.
class EConnectionLost : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The one database connection. Its connection string names the database
// (for SQLite, the file's path); it is set while the connection is closed.
class TConnection {
public:
    explicit TConnection(QString name, QString driverName = QStringLiteral("QSQLITE"));
    ~TConnection();
    TConnection(const TConnection &) = delete;
    TConnection &operator=(const TConnection &) = delete;

    const QString &Name() const { return m_name; }
    QString ConnectionString;
    bool LoginPrompt = false; // kept for the opening sequence; there is no prompt

    // The engine, by Qt driver name ("QSQLITE", "QPSQL"); the connection is
    // closed and made anew when it changes.
    void UseDriver(const QString &driverName);
    // Raises EDatabaseError with the engine's text when the database cannot be opened.
    void Open();

    // Runs a statement: `run` prepares and executes it on the query it is
    // given and returns whether that worked. When the connection to a
    // server was lost, it is opened anew and the statement run once more,
    // unless a transaction was open (EConnectionLost then). Raises
    // EDatabaseError with the failure as the user reads it (`fallback`
    // when the engine gives no words).
    QSqlQuery Run(const std::function<bool(QSqlQuery &)> &run, const QString &fallback = QString());
    // How many statements Run has sent: what a benchmark or a test reads to
    // see that an action costs the statements it should, and no more.
    int StatementsRun() const { return m_statementsRun; }
    // Whether the server went away and the next statement connects again.
    bool Lost() const { return m_lost || (m_inUse && !Connected()); }
    // The server's id of the open transaction (empty where the engine
    // keeps none), and whether a transaction of that id committed.
    const QString &TransactionId() const { return m_transactionId; }
    bool TransactionCommitted(const QString &transactionId);
    // Test seam: runs just before a transaction's COMMIT is sent.
    static std::function<void()> &BeforeCommit();
    // After a lost connection: the connection opened anew, and the lists
    // that were open opened again where they stood. False when the server
    // still cannot be reached (tried again at the next statement).
    bool Reconnect();
    // Closes every query on the connection first, then releases the file.
    void Close();
    bool Connected() const;
    void SetConnected(bool connected);

    QSqlDatabase Database() const;

    // One user action that writes: all of it or none of it. Nested starts
    // join the outer transaction.
    void StartTransaction();
    // A slip's save: side by side with other tills' saves where the
    // database lets them overlap, otherwise as any writer.
    void StartSave();
    // Within a save where saves overlap: holds each value within its space
    // until the transaction ends, in one exchange. One to `wait` for waits
    // for another till that holds it; one not to wait for is passed over
    // when another till holds it, and then the answer is false. True
    // without a statement where saves take turns anyway.
    struct Hold {
        int space;
        QString value;
        bool wait;
    };
    bool HoldValues(const QList<Hold> &values);
    // The lock key of a value: the same on every till, letter case aside.
    static qint32 ValueKey(const QString &value);
    void Commit();
    void Rollback() noexcept;
    bool InTransaction() const { return m_depth > 0; }

    SqlDialect &Dialect() const { return *m_dialect; }
    // Whether the open database keeps the index of names' initials
    // (InitialsIndex); learned when the database is opened for use.
    bool KeepsInitialsIndex = false;
    // Whether that index keeps the names too (SqlDialect::InitialsKeepNames).
    bool InitialsHaveNames = false;
    // Whether saves from several tills may run at once here (learnt when opened).
    bool SavesOverlap = false;

    void Register(TConnectionUser *user);
    void Unregister(TConnectionUser *user);

private:
    void Begin(QStringList statements);
    QString m_name;
    std::unique_ptr<SqlDialect> m_dialect;
    QList<TConnectionUser *> m_users;
    // Opens again a connection that was lost; raises when it cannot.
    void Reopen();

    int m_depth = 0;
    bool m_failed = false; // an inner part rolled back: the outer commit must not pretend
    int m_statementsRun = 0;
    bool m_lost = false;     // the server went away; the next statement connects again
    bool m_inUse = false;    // opened, and not closed by the program since
    QString m_transactionId; // the server's id of the open transaction, to learn its fate
};

// A transaction for the length of a block: committed by Commit(), rolled
// back when the block is left any other way (an error, a stop).
class TTransaction {
public:
    enum Kind { Writer, Save };
    explicit TTransaction(TConnection &connection, Kind kind = Writer) : m_connection(connection) {
        if (kind == Save)
            connection.StartSave();
        else
            connection.StartTransaction();
    }
    ~TTransaction() {
        if (!m_done)
            m_connection.Rollback();
    }
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;
    void Commit() {
        m_done = true;
        m_connection.Commit();
    }

private:
    TConnection &m_connection;
    bool m_done = false;
};
