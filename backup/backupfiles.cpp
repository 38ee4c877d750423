/*
 * Makes, checks, lists and restores backups of the program's database, both for a local SQLite
 * file and for a PostgreSQL server. A file copy is written through the engine into a fresh hidden
 * temporary beside its target, synced, inspected, and only then renamed over the target. Backups
 * rotate: the newest keeps a fixed name, the one it replaces is renamed by date, and old dated
 * copies are pruned. A file restore rebuilds a new database from the program's schema and copies
 * the backup's rows into it column by column. On the server side, pg_dump archives are staged
 * table by table with pg_restore and loaded back by one psql transaction that checks counts and
 * sums.
 */
#include "backup/backupfiles.h"

#include "data/connection.h"
#include "data/database.h"
#include "data/dialect.h"
#include "data/firstcontent.h"
#include "data/upgrade.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BackupFiles {
namespace {

// The stamp in names: eight digits, a dash, six digits; sorted as text, later stamps sort later.
const QString kStamp = QStringLiteral("yyyyMMdd-HHmmss");

// A connection of its own for one file, closed and removed when done.
class FileConnection {
public:
    // Each instance takes its own connection name from a counter, so several files can be open at
    // once without clashing.
    FileConnection(const QString &path, bool readOnly) {
        static int serial = 0;
        m_name = QStringLiteral("backupfiles-%1").arg(++serial);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // URIs, so a backup is attached read-only by its name.
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI")
                                      : QStringLiteral("QSQLITE_OPEN_URI"));
        // On failure the driver's message is kept for Error, and nothing else is done.
        m_open = db.open();
        if (!m_open) {
            m_error = db.lastError().text();
            return;
        }
        // A file from elsewhere may carry functions in its schema: none of
        // them runs while it is read.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA trusted_schema=OFF"));
    }
    // The handle is dropped in its own scope first, because Qt removes a connection cleanly only
    // when no QSqlDatabase copy of it is left.
    ~FileConnection() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool IsOpen() const { return m_open; }
    const QString &Error() const { return m_error; }
    // Looks the connection up without opening it again.
    QSqlDatabase Db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// Every column the program's tables have, read from the program's own schema.
const QHash<QString, QStringList> &requiredColumns() {
    // Built once, on first use. The schema statements run in a throwaway in-memory database, and
    // each required table's column names are read back lowercased; column 1 of table_info is the
    // name.
    static const QHash<QString, QStringList> columns = [] {
        QHash<QString, QStringList> c;
        FileConnection memory(QStringLiteral(":memory:"), false);
        QSqlQuery q(memory.Db());
        for (const QString &statement : FirstContent::SchemaStatements())
            q.exec(statement);
        for (const QString &table : Database::RequiredTables()) {
            q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
            while (q.next())
                c[table] << q.value(1).toString().toLower();
        }
        return c;
    }();
    return columns;
}

// Opens the file read-only only to fsync it; returns false if either step fails.
bool syncFile(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Syncs the directory so that a rename done in it survives a crash; failures here are ignored.
void syncFolder(const QString &folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// POSIX rename replaces `to` in one step within one file system, so a reader sees either the old
// file or the new one, never part of one.
bool renameOver(const QString &from, const QString &to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A new, empty file beside `target` that nothing had yet, readable by its
// owner alone from the start (the copy written into it holds the shop's
// customers); a killed run leaves it to RemoveLeftovers.
QString freshTemporary(const QString &target) {
    const QFileInfo t(target);
    const mode_t mode = PrivateFiles::ModeIn(t.absolutePath());
    // The name is "." plus the target's name plus "." plus eight hex digits, in the target's
    // folder, so the later rename stays within one file system.
    for (int tries = 0;; ++tries) {
        const QString name = QStringLiteral("%1/.%2.%3")
                                 .arg(t.absolutePath(), t.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // O_EXCL makes the open fail on any existing name, and O_NOFOLLOW refuses a symbolic link
        // there.
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        if (fd >= 0) {
            ::fchmod(fd, mode); // whatever the umask
            ::close(fd);
            return name;
        }
        // Only a name clash is retried, up to 102 attempts in all; any other error raises at once.
        if (errno != EEXIST || tries > 100)
            throw Exception(QStringLiteral("无法写入 %1").arg(target));
    }
}

// An optional hook, empty unless SetAfterCopyWritten installs one; it gets the temporary's path
// after the copy is synced and before the copy is inspected.
std::function<void(const QString &)> &afterCopyWritten() {
    static std::function<void(const QString &)> damage;
    return damage;
}

// The copy written through the engine to `temp`, turned into a plain file
// without a log, synced and checked. Raises with the reason.
void makeCheckedCopy(const QSqlDatabase &from, const QString &temp) {
    QString quoted = temp;
    // The path sits inside an SQL string literal, so each single quote is doubled.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    QSqlQuery q(from);
    // VACUUM INTO writes a complete, compacted copy of the database as this connection sees it.
    if (!q.exec(QStringLiteral("VACUUM INTO '%1'").arg(quoted))) {
        QFile::remove(temp);
        throw Exception(q.lastError().text());
    }
    {
        FileConnection copy(temp, false);
        // Switching the copy to a rollback journal leaves it standing alone, with no -wal file
        // beside it.
        if (!copy.IsOpen() || !QSqlQuery(copy.Db()).exec(QStringLiteral("PRAGMA journal_mode=DELETE"))) {
            QFile::remove(temp);
            throw Exception(copy.Error().isEmpty() ? QStringLiteral("无法写入 %1").arg(temp) : copy.Error());
        }
    }
    // Each failure from here on removes the temporary before raising, so no half-made copy is left
    // under its random name.
    if (!syncFile(temp)) {
        QFile::remove(temp);
        throw Exception(QStringLiteral("无法写入 %1").arg(temp));
    }
    if (afterCopyWritten())
        afterCopyWritten()(temp);
    // The thorough check reads the file as it lies on disk, after the hook has run.
    const Inspection check = Inspect(temp, true);
    if (!check.usable) {
        QFile::remove(temp);
        throw Exception(QStringLiteral("写出的副本检查不通过：%1").arg(check.problem));
    }
}

// Dated copies of one kind in a folder ("qvnDemo-" or "qvnDemo-safety-"
// and the date), newest first.
QStringList datedCopies(const QString &folder, const QString &prefix) {
    // The prefix is escaped and the stamp must follow it at once, so "qvnDemo-" never matches a
    // "qvnDemo-safety-" name.
    const QRegularExpression pattern(QStringLiteral("^%1\\d{8}-\\d{6}\\.mdb$").arg(QRegularExpression::escape(prefix)));
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        if (pattern.match(name).hasMatch())
            names << name;
    // Descending text order is newest first, because the stamp runs from year to second.
    std::sort(names.begin(), names.end(), std::greater<QString>());
    return names;
}

void prune(const QString &folder, const QString &prefix) {
    const QStringList names = datedCopies(folder, prefix);
    // Every name after the first kKeptGenerations is removed; with fewer names, nothing is
    // removed.
    for (qsizetype i = kKeptGenerations; i < names.size(); ++i)
        QFile::remove(QDir(folder).filePath(names[i]));
}

} // namespace

// Installs the hook that makeCheckedCopy calls, or clears it when given an empty function.
void SetAfterCopyWritten(std::function<void(const QString &copy)> damage) {
    afterCopyWritten() = std::move(damage);
}

QString NewestName() {
    return Database::FileName();
}

QString DatedName(const QDateTime &when) {
    return QStringLiteral("qvnDemo-%1.mdb").arg(when.toString(kStamp));
}

QString SafetyName(const QDateTime &when) {
    return QStringLiteral("qvnDemo-safety-%1.mdb").arg(when.toString(kStamp));
}

// Returns at the first problem, with usable false; only a file that passes every step gets its
// slip count and last number.
Inspection Inspect(const QString &path, bool thorough) {
    Inspection result;
    if (!QFileInfo(path).isFile()) {
        result.problem = QStringLiteral("文件不存在");
        return result;
    }
    // Opened read-only, so an inspection never changes the file.
    FileConnection file(path, true);
    if (!file.IsOpen()) {
        result.problem = QStringLiteral("文件打不开：%1").arg(file.Error());
        return result;
    }
    QSqlQuery q(file.Db());
    if (thorough) {
        if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
            result.problem = QStringLiteral("不是本系统的数据库（%1）").arg(q.lastError().databaseText());
            return result;
        }
        QStringList faults;
        // At most three messages are kept; a sound file answers with the single row "ok".
        while (q.next() && faults.size() < 3)
            faults << q.value(0).toString();
        if (faults != QStringList{QStringLiteral("ok")}) {
            result.damaged = true;
            result.problem = QStringLiteral("文件已损坏（%1）").arg(faults.join(QStringLiteral("；")));
            return result;
        }
    }
    for (const QString &table : Database::RequiredTables()) {
        // A table, not a view or anything else under its name.
        q.prepare(QStringLiteral("select type from sqlite_master where lower(name) = ?"));
        q.addBindValue(table);
        if (!q.exec()) {
            result.problem = QStringLiteral("不是本系统的数据库（%1）").arg(q.lastError().databaseText());
            return result;
        }
        // Names are compared lowercased. No row leaves the type empty, and any type other than
        // table is named in the problem.
        const QString type = q.next() ? q.value(0).toString() : QString();
        if (type.isEmpty()) {
            result.problem = QStringLiteral("不是本系统的数据库（没有数据表 %1）").arg(table);
            return result;
        }
        if (type != QLatin1String("table")) {
            result.problem = QStringLiteral("不是本系统的数据库（%1 不是数据表，而是 %2）").arg(table, type);
            return result;
        }
    }
    // Columns are compared lowercased, so differences of case in a file's schema do not count as
    // missing columns.
    for (auto it = requiredColumns().cbegin(); it != requiredColumns().cend(); ++it) {
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(it.key()))) {
            result.problem = QStringLiteral("不是本系统的数据库（%1）").arg(q.lastError().databaseText());
            return result;
        }
        QSet<QString> present;
        while (q.next())
            present.insert(q.value(1).toString().toLower());
        // table_info returns no rows for a table that is not there.
        if (present.isEmpty()) {
            result.problem = QStringLiteral("不是本系统的数据库（没有数据表 %1）").arg(it.key());
            return result;
        }
        for (const QString &column : it.value())
            if (!present.contains(column)) {
                result.problem = QStringLiteral("不是本系统的数据库（数据表 %1 缺少 %2）").arg(it.key(), column);
                return result;
            }
    }
    // Reads the slip count and the highest slip number djh; max is null on an empty table, so
    // lastNumber is then empty.
    if (!q.exec(QStringLiteral("select count(*), max(djh) from app_djb")) || !q.next()) {
        result.problem = QStringLiteral("文件读不出来（%1）").arg(q.lastError().databaseText());
        return result;
    }
    result.slips = q.value(0).toInt();
    result.lastNumber = q.value(1).toString();
    result.usable = true;
    return result;
}

// The target name changes only at the final rename, after the copy has passed its check; a failure
// before that leaves the target as it was.
void CopyOpenDatabase(const QSqlDatabase &from, const QString &target) {
    const QString temp = freshTemporary(target);
    makeCheckedCopy(from, temp);
    if (!renameOver(temp, target)) {
        QFile::remove(temp);
        throw Exception(QStringLiteral("无法写入 %1").arg(target));
    }
    syncFolder(QFileInfo(target).absolutePath());
}

void CopyDatabaseFile(const QString &from, const QString &target) {
    // The source is opened read-only.
    FileConnection source(from, true);
    if (!source.IsOpen())
        throw Exception(source.Error());
    CopyOpenDatabase(source.Db(), target);
}

namespace {

// Before a backup: what killed runs left in the folder goes.
void clearLeftovers(const QString &folder) {
    // Clears leftovers from the backup folder and those Database::RemoveLeftovers finds, before a
    // new temporary is made.
    PrivateFiles::RemoveLeftovers(folder, Database::LeftoverPatterns());
    Database::RemoveLeftovers();
}

// After it: the copies in the folder, and the database they are made of,
// readable by their owner alone, as if they had always been.
void tightenCopies(const QString &folder, const QStringList &database) {
    // Covers the newest and dated copies, server archives, and copies under the older
    // before-restore names.
    for (const QFileInfo &f :
         QDir(folder).entryInfoList({QStringLiteral("qvnDemo*.mdb"), QStringLiteral("qvnDemo*.dump"),
                                     QStringLiteral("qvnDemo.mdb.before-restore-*")},
                                    QDir::Files))
        PrivateFiles::Restrict(f.absoluteFilePath());
    for (const QString &path : database)
        PrivateFiles::RestrictDatabase(path);
}

} // namespace

// Builds a new database at a temporary beside `target` from the program's schema and the backup's
// rows, checks it, and only then renames it over `target`; the backup itself is only read.
void RebuildFrom(const QString &backup, const QString &target) {
    // A damaged or foreign backup is refused before anything is written.
    const Inspection check = Inspect(backup, true);
    if (!check.usable)
        throw Exception(check.problem);
    const QString temp = freshTemporary(target);
    try {
        {
            FileConnection fresh(temp, false);
            if (!fresh.IsOpen())
                throw Exception(fresh.Error());
            QSqlQuery q(fresh.Db());
            const auto run = [&q](const QString &sql) {
                if (!q.exec(sql))
                    throw Exception(QStringLiteral("%1\n%2").arg(q.lastError().databaseText(), sql.left(120)));
            };
            // A rollback journal, so the finished file needs no companion files.
            run(QStringLiteral("PRAGMA journal_mode=DELETE"));
            // The program's own schema, then the backup's rows column by column.
            run(QStringLiteral("BEGIN"));
            for (const QString &statement : FirstContent::SchemaStatements())
                run(statement);
            run(QStringLiteral("COMMIT"));
            // A file URI with mode=ro, which works because FileConnection allows URIs; the
            // encoding keeps spaces and other characters in the path intact.
            QUrl from = QUrl::fromLocalFile(QFileInfo(backup).absoluteFilePath());
            from.setQuery(QStringLiteral("mode=ro"));
            q.prepare(QStringLiteral("ATTACH DATABASE ? AS backup"));
            q.addBindValue(from.toString(QUrl::FullyEncoded));
            if (!q.exec())
                throw Exception(q.lastError().databaseText());
            run(QStringLiteral("BEGIN"));
            for (const QString &table : Database::RequiredTables()) {
                const QStringList columns = requiredColumns().value(table);
                // Only the program's columns are copied, so columns the backup has beyond them are
                // left behind; Inspect has already made sure none of ours is missing.
                const QString list = columns.join(QLatin1Char(','));
                // Where the table has iid, rows go in key order.
                const QString order =
                    columns.contains(QStringLiteral("iid")) ? QStringLiteral(" ORDER BY iid") : QString();
                if (!q.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM backup.%1%3")
                                .arg(table, list, order))) {
                    const QString why = q.lastError().databaseText();
                    // The one refusal a sound file of an older version can meet.
                    if (table == QLatin1String("app_djb") && why.contains(QLatin1String("UNIQUE"))) {
                        QStringList twice;
                        QSqlQuery d(fresh.Db());
                        if (d.exec(QStringLiteral("SELECT djh FROM backup.app_djb GROUP BY djh HAVING count(*) > 1 "
                                                  "LIMIT 3")))
                            while (d.next())
                                twice << d.value(0).toString();
                        throw Exception(QStringLiteral("备份里有重复的单号：%1").arg(twice.join(QStringLiteral("、"))));
                    }
                    throw Exception(why);
                }
            }
            run(QStringLiteral("COMMIT"));
            // Every row arrived, and the slips add up to the same total.
            for (const QString &table : Database::RequiredTables()) {
                // total() gives 0.0 on an empty table rather than null, so the comparison is
                // always true or false; other tables compare their counts a second time.
                const QString sum =
                    table == QLatin1String("app_djb") ? QStringLiteral("total(zje)") : QStringLiteral("count(*)");
                run(QStringLiteral("SELECT (SELECT count(*) FROM main.%1) = (SELECT count(*) FROM backup.%1), "
                                   "(SELECT %2 FROM main.%1) = (SELECT %2 FROM backup.%1)")
                        .arg(table, sum));
                if (!q.next() || !q.value(0).toBool() || !q.value(1).toBool())
                    throw Exception(QStringLiteral("数据表 %1 复制后的行数或合计与备份不符").arg(table));
            }
            // Releases the last result, so no statement still uses the backup when it is detached.
            q.finish();
            run(QStringLiteral("DETACH DATABASE backup"));
        }
        // The connection was closed by the end of the scope above, before the file is synced,
        // checked and renamed.
        if (!syncFile(temp))
            throw Exception(QStringLiteral("无法写入 %1").arg(temp));
        const Inspection made = Inspect(temp, true);
        if (!made.usable)
            throw Exception(made.problem);
        if (!renameOver(temp, target))
            throw Exception(QStringLiteral("无法写入 %1").arg(target));
    } catch (const Exception &) {
        // Any failure removes the temporary and passes the error on; `target` is left untouched.
        QFile::remove(temp);
        throw;
    }
    syncFolder(QFileInfo(target).absolutePath());
}

// Rotates the folder's backups: the new checked copy takes the fixed newest name, the copy it
// replaces keeps its date, and old dated copies are pruned. Returns the newest path.
QString BackUpInto(const QSqlDatabase &from, const QString &folder, const QDateTime &now) {
    clearLeftovers(folder);
    const QString newest = QDir(folder).filePath(NewestName());
    const QString temp = freshTemporary(newest);
    makeCheckedCopy(from, temp);
    // The backup it replaces stays, under the date it was made.
    const QFileInfo previous(newest);
    // A symbolic link at the newest name is not kept as a dated copy; the rename below replaces
    // the link itself.
    if (previous.isFile() && !previous.isSymLink()) {
        QDateTime made = previous.lastModified();
        // The date is the file's modification time; an invalid time, or one after `now`, becomes
        // one second before `now`.
        if (!made.isValid() || made > now)
            made = now.addSecs(-1);
        QString dated = QDir(folder).filePath(DatedName(made));
        // A name already taken steps back one second at a time: with the stamp for second s taken,
        // s−1 is tried, then s−2.
        for (int n = 1; QFileInfo::exists(dated); ++n)
            dated = QDir(folder).filePath(DatedName(made.addSecs(-n)));
        // If the old copy cannot be moved aside, the temporary goes and the newest name still
        // holds the previous backup.
        if (!renameOver(newest, dated)) {
            QFile::remove(temp);
            throw Exception(QStringLiteral("无法保留上一份备份 %1").arg(newest));
        }
    }
    if (!renameOver(temp, newest)) {
        QFile::remove(temp);
        throw Exception(QStringLiteral("无法写入 %1").arg(newest));
    }
    syncFolder(folder);
    // Only once the new one is sound and in place does the oldest go.
    prune(folder, QStringLiteral("qvnDemo-"));
    // Safety copies are pruned by the same count, under their own prefix.
    prune(folder, QStringLiteral("qvnDemo-safety-"));
    // The database's own file, as the engine has it open.
    QSqlQuery files(from);
    QString live;
    // In database_list, column 1 is the schema name and column 2 the file path. Only "main" is
    // taken, and an in-memory database leaves the path empty.
    if (files.exec(QStringLiteral("PRAGMA database_list")))
        while (files.next())
            if (files.value(1).toString() == QLatin1String("main"))
                live = files.value(2).toString();
    // The live file with its -wal and -shm companions; when no path is known, only the folder's
    // copies are restricted.
    tightenCopies(folder, live.isEmpty()
                              ? QStringList()
                              : QStringList{live, live + QStringLiteral("-wal"), live + QStringLiteral("-shm")});
    return newest;
}

// Gathers the backups in the given folders, each file once by canonical path, skipping the live
// database and names of no known kind; newest first.
QList<Copy> List(const QStringList &folders) {
    QList<Copy> copies;
    QSet<QString> seen;
    const QString live = QFileInfo(Database::FilePath()).canonicalFilePath();
    static const QRegularExpression dated(QStringLiteral("^qvnDemo-(\\d{8}-\\d{6})\\.mdb$"));
    static const QRegularExpression safety(QStringLiteral("^qvnDemo-safety-(\\d{8}-\\d{6})\\.mdb$"));
    static const QRegularExpression oldSafety(QStringLiteral("^qvnDemo\\.mdb\\.before-restore-(\\d{8}-\\d{6})$"));
    for (const QString &folder : folders) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files);
        for (const QFileInfo &e : entries) {
            const QString path = e.canonicalFilePath();
            // An empty canonical path means a dangling link.
            if (path.isEmpty() || path == live || seen.contains(path))
                continue;
            Copy c;
            c.path = e.absoluteFilePath();
            QRegularExpressionMatch m;
            // The newest copy takes its modification time; the others take their time from the
            // stamp in their names.
            if (e.fileName() == NewestName()) {
                c.when = e.lastModified();
            } else if ((m = dated.match(e.fileName())).hasMatch()) {
                c.when = QDateTime::fromString(m.captured(1), kStamp);
            } else if ((m = safety.match(e.fileName())).hasMatch() || (m = oldSafety.match(e.fileName())).hasMatch()) {
                c.when = QDateTime::fromString(m.captured(1), kStamp);
                // Both the current safety names and the older before-restore names mark a safety
                // copy.
                c.safety = true;
            } else {
                continue;
            }
            seen.insert(path);
            // A quick inspection with no integrity check, so listing stays fast.
            c.info = Inspect(c.path, false);
            copies.append(c);
        }
    }
    // Newest first, across all folders.
    std::sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) { return a.when > b.when; });
    return copies;
}

namespace Server {
namespace {

// Empty unless SetToolFolders sets it; once set, tools are searched for there alone.
QStringList &toolFolders() {
    static QStringList folders;
    return folders;
}

// The PostgreSQL client tools: on the path, or where Debian keeps them.
QString tool(const QString &name) {
    if (!toolFolders().isEmpty()) {
        // With folders set there is no fallback, so a tool not found there raises EToolMissing.
        const QString found = QStandardPaths::findExecutable(name, toolFolders());
        if (found.isEmpty())
            throw EToolMissing(
                QStringLiteral("没有找到 %1（PostgreSQL 的客户端程序，在 postgresql-client 软件包里）").arg(name));
        return found;
    }
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) {
        QStringList dirs = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Version folders by number, highest first: 16 comes before 9, where text order would put
        // 9 first.
        std::sort(dirs.begin(), dirs.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
        for (const QString &d : dirs) {
            const QString p = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(d, name);
            if (QFileInfo(p).isExecutable())
                return p;
        }
        throw EToolMissing(
            QStringLiteral("没有找到 %1（PostgreSQL 的客户端程序，在 postgresql-client 软件包里）").arg(name));
    }
    return found;
}

void run(const QString &program, const QStringList &arguments) {
    QProcess p;
    // Standard output and standard error are merged, so a failure's message carries whatever the
    // tool wrote.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool(program), arguments);
    // Ten seconds to start; once started, the tool has no time limit.
    if (!p.waitForStarted(10000))
        throw Exception(QStringLiteral("%1 无法运行").arg(program));
    p.waitForFinished(-1);
    // A crash or a nonzero exit raises with the tool's trimmed output.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw Exception(QString::fromLocal8Bit(p.readAll()).trimmed());
}

void dumpTo(const QString &connectionText, const QString &path) {
    // The dump goes to a temporary beside `path`, and is renamed into place only once pg_restore
    // can list it with data for every required table.
    const QString temp = freshTemporary(path);
    try {
        run(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--file=") + temp,
                                        QStringLiteral("--dbname=") + connectionText});
        const QString problem = ArchiveProblem(temp);
        if (!problem.isEmpty())
            throw Exception(problem);
        // Sync, then rename; either failure raises and the temporary is removed.
        if (!syncFile(temp) || !renameOver(temp, path))
            throw Exception(QStringLiteral("无法写入 %1").arg(path));
    } catch (const Exception &) {
        QFile::remove(temp);
        throw;
    }
    syncFolder(QFileInfo(path).absolutePath());
}

const QRegularExpression &datedArchive() {
    // Group 1 is "safety-" or empty; group 2 is the stamp.
    static const QRegularExpression re(QStringLiteral("^qvnDemo-(safety-)?(\\d{8}-\\d{6})\\.dump$"));
    return re;
}

} // namespace

QString SafetyName(const QDateTime &when) {
    return QStringLiteral("qvnDemo-safety-%1.dump").arg(when.toString(kStamp));
}

// The folders tools are looked up in instead of the usual places; an empty list brings back the
// usual search.
void SetToolFolders(const QStringList &folders) {
    toolFolders() = folders;
}

namespace {

// The output of a tool that must succeed; raises with its words when not.
QByteArray output(const QString &program, const QStringList &arguments) {
    QProcess p;
    p.start(tool(program), arguments);
    if (!p.waitForStarted(10000))
        throw Exception(QStringLiteral("%1 无法运行").arg(program));
    QByteArray out;
    // Standard output is drained every 100 ms while the tool runs, so a long output cannot stall
    // it on a full pipe.
    while (!p.waitForFinished(100))
        out += p.readAllStandardOutput();
    out += p.readAllStandardOutput();
    // Only standard error forms the message.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw Exception(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
    return out;
}

// The tables whose rows an archive holds, "schema.table", from its contents list.
QSet<QString> tablesWithRows(const QString &archive) {
    // Matches the contents list's data entries: an entry number with a semicolon, two numbers,
    // "TABLE DATA", then the schema and the table name.
    static const QRegularExpression entry(
        QStringLiteral("^\\d+;\\s+\\d+\\s+\\d+\\s+TABLE DATA\\s+(\\S+)\\s+(\\S+)\\s"));
    QSet<QString> tables;
    for (const QByteArray &line :
         output(QStringLiteral("pg_restore"), {QStringLiteral("--list"), archive}).split('\n')) {
        const QRegularExpressionMatch m = entry.match(QString::fromUtf8(line));
        if (m.hasMatch())
            tables.insert(m.captured(1) + QLatin1Char('.') + m.captured(2));
    }
    return tables;
}

} // namespace

QString ArchiveProblem(const QString &archive) {
    // Looked up first, so a missing pg_restore raises EToolMissing instead of being reported as a
    // bad archive.
    tool(QStringLiteral("pg_restore")); // a missing program is a reason of its own
    QSet<QString> tables;
    try {
        tables = tablesWithRows(archive);
    } catch (const EToolMissing &) {
        // Passed on as it is; any other error means the file is not an archive pg_restore can
        // read.
        throw;
    } catch (const Exception &e) {
        return QStringLiteral("%1 不是 PostgreSQL 的备份文件（%2）")
            .arg(QDir::toNativeSeparators(archive), e.Message());
    }
    // An empty string comes back only when the archive holds data for every required table in
    // schema public.
    for (const QString &table : Database::RequiredTables())
        if (!tables.contains(QStringLiteral("public.") + table))
            return QStringLiteral("%1 不是本系统的服务器备份：里面没有数据表 %2 的数据")
                .arg(QDir::toNativeSeparators(archive), table);
    return QString();
}

struct Staged::Data {
    struct Table {
        QStringList columns; // as the archive lists them
        QString file;        // its rows, in COPY text
        qint64 rows = 0;
    };
    // Holds the staged row files; the folder and its files go when Data does.
    QTemporaryDir dir;
    // A QMap, so RestoreInto stages the tables in name order.
    QMap<QString, Table> tables;
};

Staged::Staged(const QString &archive) : d(std::make_unique<Data>()) {
    const QString problem = ArchiveProblem(archive);
    if (!problem.isEmpty())
        throw Exception(problem);
    // The folder's path is later written between single quotes in a psql command, so a path that
    // holds a single quote is refused.
    if (!d->dir.isValid() || d->dir.path().contains(QLatin1Char('\'')))
        throw Exception(QStringLiteral("无法建立临时文件夹"));
    static const QRegularExpression header(QStringLiteral("^COPY public\\.([a-z_]+) \\(([^)]*)\\) FROM stdin;$"));
    // Column names go into SQL unquoted, so only lowercase identifiers are accepted.
    static const QRegularExpression column(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    for (const QString &table : Database::RequiredTables()) {
        // The table's rows alone, as pg_restore writes them out; of what
        // surrounds them only settings and comments are let by, never run.
        const QByteArray text = output(QStringLiteral("pg_restore"),
                                       {QStringLiteral("--data-only"), QStringLiteral("--schema=public"),
                                        QStringLiteral("--table=") + table, QStringLiteral("--file=-"), archive});
        Data::Table t;
        t.file = d->dir.filePath(table + QStringLiteral(".copy"));
        QFile rows(t.file);
        if (!rows.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("无法写入 %1").arg(t.file));
        // The states are: before the COPY header, inside its rows, and after the closing "\."
        // line. The rows must be reached and closed for the table to count.
        enum { Before, Rows, After } where = Before;
        for (const QByteArray &line : text.split('\n')) {
            if (where == Rows) {
                // The "\." line ends the rows and is not written to the file.
                if (line == "\\.") {
                    where = After;
                    continue;
                }
                // Row lines are written unchanged, one per line, and counted for the check in
                // RestoreInto.
                if (rows.write(line + '\n') != line.size() + 1)
                    throw Exception(QStringLiteral("无法写入 %1").arg(t.file));
                ++t.rows;
                continue;
            }
            const QString l = QString::fromUtf8(line).trimmed();
            // Outside the rows, blank lines, comments and the settings pg_restore emits are
            // skipped; none of them is sent to the server.
            if (l.isEmpty() || l.startsWith(QLatin1String("--")) || l.startsWith(QLatin1String("SET ")) ||
                l.startsWith(QLatin1String("SELECT pg_catalog.set_config(")) ||
                l.startsWith(QLatin1String("SELECT pg_catalog.setval(")) ||
                l.startsWith(QLatin1String("\\restrict ")) || l.startsWith(QLatin1String("\\unrestrict ")))
                continue;
            const QRegularExpressionMatch m = header.match(l);
            // Only this table's header opens the rows; a second header, or one for another table,
            // falls through to the error below.
            if (where == Before && m.hasMatch() && m.captured(1) == table) {
                t.columns = m.captured(2).split(QStringLiteral(", "));
                for (const QString &c : std::as_const(t.columns))
                    if (!column.match(c).hasMatch())
                        throw Exception(QStringLiteral("备份里数据表 %1 的列名“%2”不认识").arg(table, c));
                where = Rows;
                continue;
            }
            throw Exception(QStringLiteral("备份里数据表 %1 的数据中有不认识的内容：%2").arg(table, l.left(80)));
        }
        // Output that ends before "\." is refused as incomplete.
        if (where != After)
            throw Exception(QStringLiteral("备份里数据表 %1 的数据不完整").arg(table));
        // Extra columns in the archive are allowed; a missing required column is not.
        for (const QString &c : requiredColumns().value(table))
            if (!t.columns.contains(c))
                throw Exception(QStringLiteral("不是本系统的数据库（数据表 %1 缺少 %2）").arg(table, c));
        d->tables.insert(table, t);
    }
}

Staged::~Staged() = default;

qint64 Staged::Slips() const {
    // Zero when no app_djb was staged.
    return d->tables.value(QStringLiteral("app_djb")).rows;
}

// Writes one psql script into the staging folder and runs it. The whole replacement is one
// transaction, and ON_ERROR_STOP makes the first error end psql with a nonzero exit, so nothing is
// committed and run raises.
void Staged::RestoreInto(const QString &connectionText) const {
    // pg_advisory_xact_lock holds the lock named by kWriterLock until the transaction ends.
    QStringList script{QStringLiteral("\\set ON_ERROR_STOP on"), QStringLiteral("BEGIN;"),
                       QStringLiteral("SELECT pg_advisory_xact_lock(%1);").arg(PostgresDialect::kWriterLock)};
    // Every table staged in one of the session's own, with the live table's
    // column types (so a value that does not fit is refused) and any other
    // columns of the archive as text.
    for (auto it = d->tables.cbegin(); it != d->tables.cend(); ++it) {
        const QString staging = QStringLiteral("kelvaro_restore_") + it.key();
        script << QStringLiteral("CREATE TEMP TABLE %1 (LIKE public.%2) ON COMMIT DROP;").arg(staging, it.key());
        const QStringList ours = requiredColumns().value(it.key());
        for (const QString &c : it.value().columns)
            if (!ours.contains(c))
                script << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 text;").arg(staging, c);
        // \copy reads the staged file on the client side, with the archive's columns in the
        // archive's order.
        script << QStringLiteral("\\copy %1 (%2) FROM '%3'")
                      .arg(staging, it.value().columns.join(QStringLiteral(", ")), it.value().file);
        // %1 to %3 are filled here; the bare % is left for RAISE to fill with the staged count.
        script << QStringLiteral("DO $$ BEGIN IF (SELECT count(*) FROM %1) <> %2 THEN "
                                 "RAISE EXCEPTION '%3: % rows staged, %2 in the archive', (SELECT count(*) FROM %1); "
                                 "END IF; END $$;")
                      .arg(staging)
                      .arg(it.value().rows)
                      .arg(it.key());
    }
    // All live rows of every required table are deleted before any row is inserted.
    for (const QString &table : Database::RequiredTables())
        script << QStringLiteral("DELETE FROM public.%1;").arg(table);
    for (const QString &table : Database::RequiredTables()) {
        const QStringList ours = requiredColumns().value(table);
        const QString list = ours.join(QStringLiteral(", "));
        const bool keyed = ours.contains(QStringLiteral("iid"));
        // Only the program's columns go into the live table, in iid order where the table has iid.
        script << QStringLiteral("INSERT INTO public.%1 (%2) SELECT %2 FROM kelvaro_restore_%1%3;")
                      .arg(table, list, keyed ? QStringLiteral(" ORDER BY iid") : QString());
        // The key sequence is set so that the next iid is one past the largest restored: with 41
        // as the largest, the next is 42; with no rows, it is 1.
        if (keyed)
            script << QStringLiteral("SELECT setval(pg_get_serial_sequence('public.%1', 'iid'), "
                                     "coalesce(max(iid), 0) + 1, false) FROM public.%1;")
                          .arg(table);
        // coalesce gives 0 for an empty table, and IS DISTINCT FROM below compares nulls as
        // values.
        const QString sum =
            table == QLatin1String("app_djb") ? QStringLiteral("coalesce(sum(zje), 0)") : QStringLiteral("count(*)");
        script << QStringLiteral("DO $$ BEGIN IF (SELECT count(*) FROM public.%1) <> (SELECT count(*) FROM "
                                 "kelvaro_restore_%1) OR (SELECT %2 FROM public.%1) IS DISTINCT FROM (SELECT %2 FROM "
                                 "kelvaro_restore_%1) THEN RAISE EXCEPTION '%1: the rows or their sum differ after the "
                                 "copy'; END IF; END $$;")
                      .arg(table, sum);
    }
    script << QStringLiteral("COMMIT;");
    const QString file = d->dir.filePath(QStringLiteral("restore.sql"));
    QFile out(file);
    // A failed open or write raises before psql runs.
    if (!out.open(QIODevice::WriteOnly) || out.write(script.join(QLatin1Char('\n')).toUtf8() + '\n') < 0)
        throw Exception(QStringLiteral("无法写入 %1").arg(file));
    out.close();
    // -X and --no-psqlrc keep any startup file from changing the session, and -q keeps psql quiet,
    // so only errors reach run's message.
    run(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("--no-psqlrc"),
                                 QStringLiteral("--dbname=") + connectionText, QStringLiteral("--file=") + file});
}

// Dumps into a new dated archive, then prunes the older ones.
QString BackUpInto(const QString &connectionText, const QString &folder, const QDateTime &now) {
    clearLeftovers(folder);
    // The stamp is taken from `now`, so the newest archive carries a date like the rest.
    const QString path = QDir(folder).filePath(QStringLiteral("qvnDemo-%1.dump").arg(now.toString(kStamp)));
    dumpTo(connectionText, path);
    tightenCopies(folder, {});
    // Only once the new one is sound and in place does the oldest go.
    QStringList names;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("qvnDemo-*.dump")}, QDir::Files)) {
        const QRegularExpressionMatch m = datedArchive().match(name);
        // Safety archives are left out of pruning.
        if (m.hasMatch() && m.captured(1).isEmpty())
            names << name;
    }
    std::sort(names.begin(), names.end(), std::greater<QString>());
    // kKeptGenerations + 1 archives stay. The newest is itself dated here, so the total matches
    // the file side's newest copy plus kKeptGenerations dated copies.
    for (qsizetype i = kKeptGenerations + 1; i < names.size(); ++i)
        QFile::remove(QDir(folder).filePath(names[i]));
    return path;
}

void SafetyCopy(const QString &connectionText, const QString &path) {
    // A plain dump to the given path, with no rotation.
    dumpTo(connectionText, path);
}

} // namespace Server

void UseForUpgrades() {
    // The safety copy for an upgrade. The folder is made if needed; a server connection then gets
    // a dump, and a file database gets an engine copy of the open connection. The copy is named by
    // the current time, and its path is returned.
    Upgrade::SetSafetyCopy([](TConnection &c, const QString &folder) {
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("不能建立文件夹 %1").arg(QDir::toNativeSeparators(folder)));
        // A connection whose driver is QPSQL counts as a server; any other driver is treated as a
        // file.
        const bool server = c.Dialect().DriverName() == QLatin1String("QPSQL");
        const QString path =
            QDir(folder).filePath(server ? Server::SafetyName(Clock::Now()) : SafetyName(Clock::Now()));
        if (server)
            Server::SafetyCopy(c.ConnectionString, path);
        else
            CopyOpenDatabase(c.Database(), path);
        return path;
    });
}

namespace Server {

// Lists dated and safety archives once each by canonical path, newest first; the archives are not
// opened here.
QList<Copy> List(const QStringList &folders) {
    QList<Copy> copies;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        for (const QFileInfo &e : QDir(folder).entryInfoList({QStringLiteral("qvnDemo-*.dump")}, QDir::Files)) {
            const QRegularExpressionMatch m = datedArchive().match(e.fileName());
            if (!m.hasMatch() || seen.contains(e.canonicalFilePath()))
                continue;
            seen.insert(e.canonicalFilePath());
            Copy c;
            c.path = e.absoluteFilePath();
            c.when = QDateTime::fromString(m.captured(2), kStamp);
            c.safety = !m.captured(1).isEmpty();
            c.info.usable = true;
            // -1 marks a slip count that was not read; an archive counts as usable without any
            // check.
            c.info.slips = -1;
            copies.append(c);
        }
    }
    std::sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) { return a.when > b.when; });
    return copies;
}

} // namespace Server

} // namespace BackupFiles
