/*
 * Chooses file permissions from the containing folder's set-group-ID and group-write bits, applies
 * them, and deletes stale matching files. Restrict and RestrictDatabase find the file's folder,
 * ask ModeIn or DatabaseModeIn for a mode, and pass it to give, which changes regular files only.
 */
#include "shell/privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace PrivateFiles {
namespace {

// A copy still being written is touched all the time; one untouched this
// long belongs to a run that ended.
constexpr qint64 kQuietSeconds = 5 * 60;

} // namespace

namespace {

// A folder that cannot be stat'ed gets mode 0, so both mode functions fall back to 0600 for it.
struct stat statOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

bool give(const QString &path, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat does not follow links, so a symbolic link or any other non-regular file is refused
    // with false and its target is left alone.
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A file that already has the mode skips chmod and still counts as success.
    if ((st.st_mode & 07777) == mode)
        return true;
    return ::chmod(name.constData(), mode) == 0;
}

} // namespace

unsigned ModeIn(const QString &folder) {
    return (statOf(folder).st_mode & S_ISGID) ? 0640 : 0600;
}

bool Restrict(const QString &path) {
    return give(path, ModeIn(QFileInfo(path).absolutePath()));
}

unsigned DatabaseModeIn(const QString &folder) {
    const mode_t mode = statOf(folder).st_mode;
    return (mode & S_ISGID) && (mode & S_IWGRP) ? 0660 : ModeIn(folder);
}

bool RestrictDatabase(const QString &path) {
    return give(path, DatabaseModeIn(QFileInfo(path).absolutePath()));
}

void RemoveLeftovers(const QString &folder, const QStringList &patterns) {
    const QDir dir(folder);
    const QDateTime quietSince = QDateTime::currentDateTimeUtc().addSecs(-kQuietSeconds);
    const QFileInfoList found = dir.entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &f : found)
        if (!f.isSymLink() && f.lastModified().toUTC() < quietSince)
            QFile::remove(f.absoluteFilePath());
}

} // namespace PrivateFiles
