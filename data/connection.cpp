/*
 * Wraps one named Qt SQL connection and its engine dialect, and sends every statement through Run,
 * which reopens a connection the server dropped and retries once when no transaction is open.
 * Transactions nest by a depth counter: only the outermost Begin sends statements, only the
 * outermost Commit sends COMMIT, and an inner Rollback fails the whole. Registered users are told
 * when the connection closes, goes away or is made anew, so open lists can be put away and read
 * again. When COMMIT loses the line, the transaction id taken at Begin is asked of the server
 * after reconnecting.
 */
#include "data/connection.h"

#include "shell/errors.h"

#include <QSqlError>
#include <QSqlQuery>

// An unsupported driver throws before addDatabase, so no named connection is left registered.
TConnection::TConnection(QString name, QString driverName)
    : m_name(std::move(name)), m_dialect(SqlDialect::Create(driverName)) {
    if (!m_dialect)
        throw EDatabaseError(QStringLiteral("Database driver %1 is not supported").arg(driverName));
    QSqlDatabase::addDatabase(driverName, m_name);
}

TConnection::~TConnection() {
    for (TConnectionUser *u : std::as_const(m_users))
        u->ConnectionGone();
    {
        // The handle lives only in this block, so no copy of it is held when removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void TConnection::UseDriver(const QString &driverName) {
    if (m_dialect && m_dialect->DriverName() == driverName)
        return;
    Close();
    // The new dialect is made before anything is removed: on an unsupported driver the old
    // registration and dialect stay, with the connection closed.
    std::unique_ptr<SqlDialect> dialect = SqlDialect::Create(driverName);
    if (!dialect)
        throw EDatabaseError(QStringLiteral("Database driver %1 is not supported").arg(driverName));
    QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase::addDatabase(driverName, m_name);
    m_dialect = std::move(dialect);
}

QSqlDatabase TConnection::Database() const {
    return QSqlDatabase::database(m_name, false);
}

void TConnection::Open() {
    if (Connected())
        return;
    QSqlDatabase db = Database();
    if (!QSqlDatabase::isDriverAvailable(db.driverName()))
        throw EDatabaseError(QStringLiteral("Database driver %1 is not available").arg(db.driverName()));
    m_dialect->Configure(db, ConnectionString);
    if (!db.open()) {
        const QString text = m_dialect->Explain(db.lastError());
        db.close();
        throw EDatabaseError(text);
    }
    // Only after a successful open are m_lost cleared and m_inUse set, which Run and Lost read.
    m_dialect->Learn(db);
    m_lost = false;
    m_inUse = true;
}

void TConnection::Reopen() {
    QSqlDatabase db = Database();
    db.close();
    // If Open throws, m_lost stays true and Prepare is skipped, so the next statement through Run
    // tries again.
    m_lost = true;
    Open();
    m_dialect->Prepare(db);
}

bool TConnection::Reconnect() {
    // The lists on screen are read again once the connection is back.
    const QList<TConnectionUser *> users = m_users;
    for (TConnectionUser *u : users)
        u->BeforeReconnect();
    // The server's transaction went with the connection, so nesting and its id start over.
    m_depth = 0;
    m_transactionId.clear();
    try {
        Reopen();
    } catch (const EDatabaseError &) {
        // On failure AfterReconnect is not called; users stay as BeforeReconnect left them.
        return false;
    }
    for (TConnectionUser *u : users)
        u->AfterReconnect();
    return true;
}

QSqlQuery TConnection::Run(const std::function<bool(QSqlQuery &)> &run, const QString &fallback) {
    // At most two passes: the second happens only after a successful Reconnect, and a second loss
    // then throws.
    for (int attempt = 0;; ++attempt) {
        // A server that went away is reached again by the next statement.
        if (m_lost && !Connected())
            Reopen();
        QSqlError error;
        // The program opened it and Close has not cleared m_inUse, yet it is closed: treated as a
        // lost connection.
        if (m_inUse && !Connected()) {
            // Closed under us: a driver gives up on a connection the server
            // dropped, as a failed statement would have found it.
            error = QSqlError(QStringLiteral("no connection to the server"), QString(), QSqlError::ConnectionError);
        } else {
            QSqlQuery q(Database());
            // Counted before running, so failed and retried statements count too.
            ++m_statementsRun;
            if (run(q))
                return q;
            error = q.lastError();
            // Any other failure throws at once, without a retry.
            if (!m_dialect->IsConnectionLost(error)) {
                const QString text = m_dialect->Explain(error);
                throw EDatabaseError(text.trimmed().isEmpty() && !fallback.isEmpty() ? fallback : text);
            }
        }
        // Inside a transaction the statement alone is not retried: EConnectionLost tells the
        // caller to run the whole transaction again.
        if (m_depth > 0) {
            // The server has dropped the transaction with the connection.
            const QString text = m_dialect->Explain(error);
            Reconnect();
            throw EConnectionLost(text);
        }
        if (attempt > 0 || !Reconnect())
            throw EDatabaseError(m_dialect->Explain(error));
    }
}

void TConnection::StartTransaction() {
    Begin(m_dialect->BeginStatements());
}

qint32 TConnection::ValueKey(const QString &value) {
    // FNV-1a of the UTF-8 text in lower case.
    quint32 hash = 2166136261u;
    for (const char c : value.toLower().toUtf8()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // The cast keeps the bits, so hashes at or above 2^31 become negative keys.
    return static_cast<qint32>(hash);
}

bool TConnection::HoldValues(const QList<Hold> &values) {
    QList<std::tuple<int, qint32, bool>> locks;
    for (const Hold &h : values)
        locks.append({h.space, ValueKey(h.value), h.wait});
    const QString statement = SavesOverlap ? m_dialect->ValueLocksStatement(locks) : QString();
    // No statement from the dialect, or saves that do not overlap: nothing to hold, and true
    // without asking the server.
    if (statement.isEmpty())
        return true;
    QSqlQuery q = Run([&statement](QSqlQuery &q) { return q.exec(statement); });
    if (!q.next())
        return false;
    // One row is expected, column i answering for values[i]; only values not waited for are
    // checked, and no row at all gives false.
    for (int i = 0; i < values.size(); ++i)
        if (!values[i].wait && !q.value(i).toBool())
            return false;
    return true;
}

void TConnection::StartSave() {
    Begin(SavesOverlap ? m_dialect->SaveBeginStatements() : m_dialect->BeginStatements());
}

void TConnection::Begin(QStringList statements) {
    // A nested start sends nothing, whatever statements it was given: it joins the outer
    // transaction.
    if (m_depth > 0) {
        ++m_depth;
        return;
    }
    const QString id = m_dialect->TransactionIdStatement();
    // Appended last, so the query Run returns holds its result for the id read below.
    if (!id.isEmpty())
        statements << id;
    QSqlQuery q = Run([this, &statements](QSqlQuery &q) {
        for (const QString &statement : std::as_const(statements))
            if (!q.exec(statement)) {
                // A query of its own, so the failure stays the one reported.
                QSqlQuery(Database()).exec(QStringLiteral("ROLLBACK"));
                return false;
            }
        return true;
    });
    m_transactionId = !id.isEmpty() && q.next() ? q.value(0).toString() : QString();
    // Set only after Run returned; a throw from Run leaves the depth at 0.
    m_depth = 1;
    m_failed = false;
}

std::function<void()> &TConnection::BeforeCommit() {
    // One hook shared by every connection; empty unless a test sets it.
    static std::function<void()> hook;
    return hook;
}

bool TConnection::TransactionCommitted(const QString &transactionId) {
    // Without an id there is nothing to ask the server, so it counts as not committed.
    if (transactionId.isEmpty())
        return false;
    QSqlQuery q(Database());
    q.prepare(m_dialect->TransactionFateStatement());
    q.addBindValue(transactionId.toLongLong());
    return q.exec() && q.next() && q.value(0).toString() == QLatin1String("committed");
}

void TConnection::Commit() {
    if (m_depth == 0)
        return;
    if (--m_depth > 0)
        return;
    QSqlQuery q(Database());
    // An inner Rollback set m_failed: the outer Commit rolls back and throws instead.
    if (m_failed) {
        q.exec(QStringLiteral("ROLLBACK"));
        throw EDatabaseError(QStringLiteral("Transaction rolled back"));
    }
    if (BeforeCommit())
        BeforeCommit()();
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QSqlError error = q.lastError();
        const QString text = m_dialect->Explain(error);
        if (m_dialect->IsConnectionLost(error)) {
            // The line dropped at the commit: whether it went through is
            // the server's to say, so a save is neither lost nor doubled.
            const QString id = m_transactionId;
            m_transactionId.clear();
            if (Reconnect() && TransactionCommitted(id))
                return;
            throw EConnectionLost(text);
        }
        QSqlQuery(Database()).exec(QStringLiteral("ROLLBACK"));
        throw EDatabaseError(text);
    }
    m_transactionId.clear();
}

void TConnection::Rollback() noexcept {
    if (m_depth == 0)
        return;
    // An inner rollback only marks the outer transaction as failed; the ROLLBACK is sent at the
    // outermost level, with any error ignored.
    if (--m_depth > 0) {
        m_failed = true;
        return;
    }
    m_transactionId.clear();
    QSqlQuery q(Database());
    q.exec(QStringLiteral("ROLLBACK"));
}

void TConnection::Close() {
    if (m_depth > 0) {
        // Forcing the depth to 1 makes Rollback send ROLLBACK at once, however deep the nesting
        // was.
        m_depth = 1;
        Rollback();
    }
    for (TConnectionUser *u : std::as_const(m_users))
        u->ConnectionClosing();
    QSqlDatabase db = Database();
    db.close();
    m_inUse = false;
    // These are learned again at the next open for the database then in use.
    KeepsInitialsIndex = false;
    SavesOverlap = false;
}

bool TConnection::Connected() const {
    // Reads the Qt handle's open state, not m_inUse, so a connection the driver closed counts as
    // not connected.
    return Database().isOpen();
}

void TConnection::SetConnected(bool connected) {
    if (connected)
        Open();
    else
        Close();
}

void TConnection::Register(TConnectionUser *user) {
    m_users.append(user);
}

void TConnection::Unregister(TConnectionUser *user) {
    m_users.removeAll(user);
}
