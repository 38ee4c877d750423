#pragma once

#include "shell/errors.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The database's copies: backups in generations, safety copies made before
// a restore, and the checks that a copy is sound before anything relies on it.
namespace BackupFiles {

// How many dated backups a folder keeps besides the newest.
constexpr int kKeptGenerations = 10;

struct Inspection {
    bool usable = false;  // a sound database of the program
    bool damaged = false; // the engine finds the file itself broken
    QString problem;      // why not, as the user reads it
    int slips = 0;
    QString lastNumber;
};
// Opens the file read-only and looks at it: the engine's own integrity
// check (when `thorough`), the five tables with every column the program
// uses, and what it holds.
Inspection Inspect(const QString &path, bool thorough = true);

// A consistent copy of the open database at `target`, made through the
// engine so that every committed slip is in it (the log included), synced
// to the disk and checked, then renamed over `target` (a link there is
// replaced, not written through). Raises Exception saying why it failed;
// `target` is then as it was.
void CopyOpenDatabase(const QSqlDatabase &from, const QString &target);
// Test seam: runs on every copy once it is written and synced, before it is
// checked, as a failing disk or a crash could leave it; none by default.
void SetAfterCopyWritten(std::function<void(const QString &copy)> damage);
// The same from a database file that is not open.
void CopyDatabaseFile(const QString &from, const QString &target);
// A database for a restore: the program's own schema, filled with the rows
// of the five tables read from `backup`, column by column, counted and
// summed against it, then renamed over `target`. Nothing else of the backup
// (its triggers, views, indexes, other tables) comes along. Raises
// Exception saying why (a backup that is not sound, or not the program's);
// `target` is then as it was.
void RebuildFrom(const QString &backup, const QString &target);

// The newest backup is qvnDemo.mdb; the one it replaces keeps its date in
// its name, qvnDemo-20261212-153000.mdb.
QString NewestName();
QString DatedName(const QDateTime &when);
// Made before a restore, beside the backups: qvnDemo-safety-20261212-153000.mdb.
QString SafetyName(const QDateTime &when);

// A backup into a folder: the copy made and checked, the previous newest
// kept under its date, the oldest beyond the kept number removed. Returns
// the new backup's path; raises Exception when no sound copy could be made
// (the folder is then as it was).
QString BackUpInto(const QSqlDatabase &from, const QString &folder, const QDateTime &now);

struct Copy {
    QString path;
    QDateTime when;
    bool safety = false; // made before a restore
    Inspection info;
};
// The copies in these folders, newest first: backups, dated generations,
// safety copies (also those of earlier versions, qvnDemo.mdb.before-restore-…).
QList<Copy> List(const QStringList &folders);

// A shop on a PostgreSQL server is backed up with the server's own tool:
// a dated pg_dump archive (qvnDemo-20261212-153000.dump) in the backup
// folder, checked by listing it, the ten newest kept; restored with
// pg_restore after a safety archive of the data as it is.
namespace Server {

// A PostgreSQL client program (pg_dump, pg_restore, psql) is not installed.
class EToolMissing : public Exception {
public:
    using Exception::Exception;
};

// Raises Exception with the tool's words when it fails.
QString BackUpInto(const QString &connectionText, const QString &folder, const QDateTime &now);
void SafetyCopy(const QString &connectionText, const QString &path);
// Whether a file is an archive of the program's server database (pg_restore
// reads it, and it holds the rows of the five tables); the reason when not.
// Raises EToolMissing when pg_restore is not there to tell.
QString ArchiveProblem(const QString &archive);

// An archive's rows, read out of it and checked, ready to replace the
// server's: only the rows of the five tables, in the columns the program
// has. Nothing else of the archive (its tables, triggers, functions, the
// statements around its rows) is ever run on the server.
class Staged {
public:
    // Raises Exception saying why the archive cannot be restored (not the
    // program's, a table or column missing), EToolMissing without pg_restore.
    explicit Staged(const QString &archive);
    ~Staged();
    qint64 Slips() const;
    // One transaction on the server, with the tills' write lock: the
    // tables emptied and filled with the staged rows, then counted and
    // summed against them; all of it or, on any failure, none.
    void RestoreInto(const QString &connectionText) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};
QString SafetyName(const QDateTime &when);
// Test seam: look for the client programs in these folders only (none: the
// path and Debian's PostgreSQL folders).
void SetToolFolders(const QStringList &folders);
// The archives in these folders, newest first (their slip counts unknown: -1).
QList<Copy> List(const QStringList &folders);

} // namespace Server

// Makes the checked copies of a restore (CopyOpenDatabase, the server's
// SafetyCopy) the copy taken before a database is upgraded.
void UseForUpgrades();

} // namespace BackupFiles
