#include "data/connection.h"

#include "data/query.h"
#include "shell/errors.h"

#include <QSqlError>
#include <QSqlQuery>

TConnection::TConnection(QString name, QString driverName)
    : m_name(std::move(name)), m_dialect(SqlDialect::Create(driverName)) {
    if (!m_dialect)
        throw EDatabaseError(QStringLiteral("Database driver %1 is not supported").arg(driverName));
    QSqlDatabase::addDatabase(driverName, m_name);
}

TConnection::~TConnection() {
    for (TQuery *q : std::as_const(m_queries))
        q->DetachConnection();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void TConnection::UseDriver(const QString &driverName) {
    if (m_dialect && m_dialect->DriverName() == driverName)
        return;
    Close();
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
        const QString text = db.lastError().text();
        db.close();
        throw EDatabaseError(text);
    }
    m_dialect->Learn(db);
}

void TConnection::StartTransaction() {
    if (m_depth > 0) {
        ++m_depth;
        return;
    }
    QSqlDatabase db = Database();
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("Connection is closed"));
    QSqlQuery q(db);
    for (const QString &statement : m_dialect->BeginStatements())
        if (!q.exec(statement)) {
            const QString text = q.lastError().text();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw EDatabaseError(text);
        }
    m_depth = 1;
    m_failed = false;
}

void TConnection::Commit() {
    if (m_depth == 0)
        return;
    if (--m_depth > 0)
        return;
    QSqlQuery q(Database());
    if (m_failed) {
        q.exec(QStringLiteral("ROLLBACK"));
        throw EDatabaseError(QStringLiteral("Transaction rolled back"));
    }
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QString text = q.lastError().text();
        QSqlQuery(Database()).exec(QStringLiteral("ROLLBACK"));
        throw EDatabaseError(text);
    }
}

void TConnection::Rollback() noexcept {
    if (m_depth == 0)
        return;
    if (--m_depth > 0) {
        m_failed = true;
        return;
    }
    QSqlQuery q(Database());
    q.exec(QStringLiteral("ROLLBACK"));
}

void TConnection::Close() {
    if (m_depth > 0) {
        m_depth = 1;
        Rollback();
    }
    for (TQuery *q : std::as_const(m_queries))
        q->Close();
    QSqlDatabase db = Database();
    db.close();
}

bool TConnection::Connected() const {
    return Database().isOpen();
}

void TConnection::SetConnected(bool connected) {
    if (connected)
        Open();
    else
        Close();
}

void TConnection::Register(TQuery *query) {
    m_queries.append(query);
}

void TConnection::Unregister(TQuery *query) {
    m_queries.removeAll(query);
}
