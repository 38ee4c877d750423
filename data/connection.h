#pragma once

#include "data/dialect.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <memory>

class TQuery;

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
    // Closes every query on the connection first, then releases the file.
    void Close();
    bool Connected() const;
    void SetConnected(bool connected);

    QSqlDatabase Database() const;

    // One user action that writes: all of it or none of it. Nested starts
    // join the outer transaction.
    void StartTransaction();
    void Commit();
    void Rollback() noexcept;
    bool InTransaction() const { return m_depth > 0; }

    SqlDialect &Dialect() const { return *m_dialect; }

    void Register(TQuery *query);
    void Unregister(TQuery *query);

private:
    QString m_name;
    std::unique_ptr<SqlDialect> m_dialect;
    QList<TQuery *> m_queries;
    int m_depth = 0;
    bool m_failed = false; // an inner part rolled back: the outer commit must not pretend
};

// A transaction for the length of a block: committed by Commit(), rolled
// back when the block is left any other way (an error, a stop).
class TTransaction {
public:
    explicit TTransaction(TConnection &connection) : m_connection(connection) { connection.StartTransaction(); }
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
