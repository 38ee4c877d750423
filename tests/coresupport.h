#pragma once

// What the suites of the core and of the window layer share: the private
// PostgreSQL server, a program folder of each test's own, and reading a
// zip package. Links the core alone.
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// Whether this run of a suite works on the tests' private PostgreSQL server
// (KELVARO_TEST_ENGINE=postgresql, the server's folder in the file that
// KELVARO_PG_STATE names) instead of the SQLite file.
bool OnServer();
// The libpq connection text of a database on that server.
QString ServerConnection(const QString &database);

// A program folder of its own for one test: a temporary folder that holds
// the program file's name, the first-content database and the settings
// file. Message boxes are scripted and ending the program is only recorded.
// On the server, the database is a new one of its own there, named in the
// settings file's [Database] section.
class ProgramFolder {
public:
    explicit ProgramFolder(bool withDatabase = true);
    ~ProgramFolder();
    // A seam of a higher layer turned on with each program folder and off
    // after it (the window layer's modal dialogs).
    static void AlsoScript(std::function<void(bool)> seam);

    QString Path(const QString &name) const { return m_dir.filePath(name); }
    QString DatabasePath() const { return Path(QStringLiteral("qvnDemo.mdb")); }
    QString SettingsPath() const { return Path(QStringLiteral("kelvaro.ini")); }
    void WriteFile(const QString &name, const QByteArray &bytes) const;
    // The shipped slip template as report/st.rmf, in place of any there.
    void InstallTemplate() const;
    QByteArray ReadFile(const QString &name) const;

    // The [Database] section that points the program at the server (empty on SQLite).
    QByteArray DatabaseSection() const;
    const QString &ServerDatabase() const { return m_serverDatabase; }
    // A connection of its own to the folder's database (the file, or its
    // database on the server), as another program would have one.
    QSqlDatabase OpenSeparately(const QString &connectionName) const;
    // Runs the statements there on a connection of their own, closed
    // afterwards; false at the first that fails.
    bool RunSeparately(const QStringList &statements) const;

private:
    QTemporaryDir m_dir;
    QString m_serverDatabase;
};

// A part of a zip package (an .xlsx) as unzip reads it, which checks its
// CRC; `sound` tells whether unzip found nothing wrong.
QByteArray PackagePart(const QString &file, const QString &name, bool *sound = nullptr);
