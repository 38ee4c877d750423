/*
 * Gives each test a program folder of its own and, when the suite runs on the private PostgreSQL
 * server, a database of its own there. The server is reached through a socket folder read from the
 * file that KELVARO_PG_STATE names. onServer runs maintenance statements on a short-lived named
 * connection. firstContentTemplate builds the schema-and-first-content database once per process,
 * so each ProgramFolder starts as a cheap copy of it. The constructor and destructor switch every
 * registered seam on and off around the folder's life, and WriteFile adds the [Database] section
 * to kelvaro.ini so the program under test opens the server database.
 */
#include "coresupport.h"

#include "data/firstcontent.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "shell/operator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <vector>

namespace {

// A function-local static: a registration made from another file's static initialiser finds the
// vector already built, whatever order the files are initialised in.
std::vector<std::function<void(bool)>> &seams() {
    static std::vector<std::function<void(bool)>> all;
    return all;
}

} // namespace

// Seams are only ever added: each one is called with true by every later ProgramFolder constructor
// and with false by its destructor.
void ProgramFolder::AlsoScript(std::function<void(bool)> seam) {
    seams().push_back(std::move(seam));
}

bool OnServer() {
    // Compared byte for byte; an unset variable or any other value means the SQLite file.
    return qgetenv("KELVARO_TEST_ENGINE") == "postgresql";
}

namespace {

QString serverSocket() {
    // The state file holds the server's folder. Trimming drops surrounding whitespace such as a
    // trailing newline before "/run" is appended. Without a readable state file the whole test
    // program stops.
    QFile state(QString::fromLocal8Bit(qgetenv("KELVARO_PG_STATE")));
    if (!state.open(QIODevice::ReadOnly))
        qFatal("KELVARO_PG_STATE names no state file of the private PostgreSQL server (scripts/test-postgres)");
    return QString::fromLocal8Bit(state.readAll().trimmed()) + QStringLiteral("/run");
}

// Runs statements on the server's maintenance database.
void onServer(const QStringList &statements) {
    const QString name = QStringLiteral("tests-maintenance");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(ServerConnection(QStringLiteral("postgres")));
        if (!db.open())
            qFatal("the private PostgreSQL server: %s", qPrintable(db.lastError().text()));
        for (const QString &s : statements) {
            QSqlQuery q(db);
            if (!q.exec(s))
                qFatal("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
        }
        db.close();
    }
    // The inner block has destroyed every handle to the connection by now; removing a named
    // connection while a QSqlDatabase still refers to it makes Qt warn that it is in use.
    QSqlDatabase::removeDatabase(name);
}

// A database with the schema and the first content, made once per test
// program and copied for each test: copying is fast, hashing passwords is not.
QString firstContentTemplate() {
    // The lambda runs on the first call only, and later folders reuse its name. The process id in
    // the name keeps test programs running side by side on one server from creating the same
    // database.
    static const QString name = [] {
        const QString n = QStringLiteral("kelvaro_first_%1").arg(QCoreApplication::applicationPid());
        // The server copies kelvaro_template, then CreateOnServer writes the first content into
        // the copy.
        onServer({QStringLiteral("CREATE DATABASE %1 TEMPLATE kelvaro_template").arg(n)});
        QString error;
        if (!FirstContent::CreateOnServer(ServerConnection(n), &error))
            qFatal("first content on the server: %s", qPrintable(error));
        return n;
    }();
    return name;
}

} // namespace

QString ServerConnection(const QString &database) {
    return QStringLiteral("host='%1' user='kelvaro' dbname='%2'").arg(serverSocket(), database);
}

ProgramFolder::ProgramFolder(bool withDatabase) {
    QVERIFY2(m_dir.isValid(), "temporary folder");
    App::SetProgramFile(m_dir.filePath(QStringLiteral("kelvaro")));
    App::ResetTerminated();
    // Ending the program is only recorded; the action does nothing, so a test that ends the
    // program carries on.
    App::SetTerminateAction([] {});
    Msg::SetScripted(true);
    for (const auto &seam : seams())
        seam(true);
    Operator::SetCurrent(QString());
    if (OnServer()) {
        // The serial makes each folder's database distinct within one process: with pid 4711, the
        // first folder gets kelvaro_t4711_1 and the second kelvaro_t4711_2.
        static int serial = 0;
        m_serverDatabase = QStringLiteral("kelvaro_t%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        if (withDatabase)
            onServer({QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_serverDatabase, firstContentTemplate())});
        // Written even without a database, so that WriteFile appends the section naming
        // m_serverDatabase. The return skips creating the SQLite file.
        WriteFile(QStringLiteral("kelvaro.ini"), QByteArray());
        return;
    }
    if (withDatabase) {
        QString error;
        if (!FirstContent::Create(DatabasePath(), &error))
            qFatal("first content: %s", qPrintable(error));
    }
}

bool ProgramFolder::RunSeparately(const QStringList &statements) const {
    const QString name = QStringLiteral("separately");
    bool ok = true;
    {
        QSqlDatabase db = OpenSeparately(name);
        QSqlQuery q(db);
        for (const QString &statement : statements)
            if (ok && !q.exec(statement))
                ok = false;
        // The query is dropped before the close so no open result holds the connection that is
        // about to be removed.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QByteArray PackagePart(const QString &file, const QString &name, bool *sound) {
    // unzip takes names as patterns: a bracket is itself when escaped.
    QString pattern = name;
    // For example, "[Content_Types].xml" becomes "\[Content_Types\].xml".
    pattern.replace(QLatin1Char('['), QStringLiteral("\\[")).replace(QLatin1Char(']'), QStringLiteral("\\]"));
    QProcess unzip;
    // -p writes the part to standard output and nothing to disk.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, pattern});
    unzip.waitForFinished();
    if (sound)
        *sound = unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
    return unzip.readAllStandardOutput();
}

QSqlDatabase ProgramFolder::OpenSeparately(const QString &connectionName) const {
    // An empty server database name means a SQLite run.
    if (m_serverDatabase.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(DatabasePath());
        db.open();
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setConnectOptions(ServerConnection(m_serverDatabase));
    db.open();
    return db;
}

QByteArray ProgramFolder::DatabaseSection() const {
    if (m_serverDatabase.isEmpty())
        return QByteArray();
    // Host is the socket folder: libpq reads a directory path given as the host as the place of a
    // Unix socket.
    return QStringLiteral("[Database]\nEngine=PostgreSQL\nHost=%1\nUser=kelvaro\nDatabase=%2\n")
        .arg(serverSocket(), m_serverDatabase)
        .toUtf8();
}

ProgramFolder::~ProgramFolder() {
    Msg::SetScripted(false);
    for (const auto &seam : seams())
        seam(false);
    App::SetProgramFile(QString());
}

void ProgramFolder::InstallTemplate() const {
    QDir().mkpath(Path(QStringLiteral("report")));
    // QFile::copy does not overwrite an existing file, so any earlier template is removed first.
    QFile::remove(Path(QStringLiteral("report/st.rmf")));
    if (!QFile::copy(QStringLiteral(KELVARO_SOURCE_DIR "/printing/report/st.rmf"),
                     Path(QStringLiteral("report/st.rmf"))))
        qFatal("cannot install the slip template");
}

void ProgramFolder::WriteFile(const QString &name, const QByteArray &bytes) const {
    // On the server, the settings always name it.
    QByteArray content = bytes;
    if (name == QLatin1String("kelvaro.ini") && !m_serverDatabase.isEmpty()) {
        // Adds a newline when the given text lacks one, so the section header starts its own line:
        // "A=1" becomes "A=1\n[Database]\n…".
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
        content += DatabaseSection();
    }
    QFile f(Path(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(name));
}

QByteArray ProgramFolder::ReadFile(const QString &name) const {
    QFile f(Path(name));
    // A missing or unreadable file reads as empty bytes, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
