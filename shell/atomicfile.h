#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>
#include <memory>

// Files that are replaced whole or not at all. The new content goes to a
// new file of an unpredictable name beside the old one; every write, the
// final flush and the sync to the disk are checked before it is renamed
// over the old file. A full disk or a write error leaves the old file as it
// was, and no new file behind.
namespace AtomicFile {

// What happens when the path is a symbolic link: the program's own files
// (settings, template) follow it to the file it names; files the user
// chooses replace the link itself, so a link planted in a shared folder
// never leads the write somewhere else.
enum class Links { Follow, Replace };

// Whether an existing file is write-protected: marked read-only (no write
// permission for its owner, whoever runs the program) or not writable by
// this user. Such a file is never replaced.
bool IsWriteProtected(const QString &path);
// "文件“…”是只读的，没有改写。": why a write-protected file was left as it is.
QString WriteProtectedText(const QString &path);
// "无法写入文件“…”。" and, where it can be told, why: the folder is
// missing or closed to this user, or its disk is full.
QString CannotWriteText(const QString &path);

// False when the file could not be written; the old one is then untouched.
// `writeProtected` tells whether that was because the file is write-protected.
bool Write(const QString &path, const QByteArray &bytes, Links links = Links::Follow, bool *writeProtected = nullptr);
// A file the user chose, written whole over a link's place (the link is
// replaced, not followed); raises Exception with the reason when it cannot be.
void WriteChosen(const QString &path, const QByteArray &bytes);

// For content written in pieces: every write is checked as it happens.
class Writer {
public:
    explicit Writer(const QString &path, Links links = Links::Follow);
    ~Writer(); // without Commit(), the new file goes and the old one stays
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // False when the temporary file cannot be made, or the target is write-protected.
    bool Open();
    bool WriteProtected() const { return m_writeProtected; }
    bool Write(const QByteArray &bytes);
    bool Write(const char *data, qint64 size);
    // Flushed, synced, checked and renamed over the old file; false on any failure.
    bool Commit();
    // For writers that take a device; Commit() checks that no write failed.
    QIODevice &Device() { return *m_temp; }

private:
    QString m_target;
    std::unique_ptr<QTemporaryFile> m_temp;
    bool m_failed = false;
    bool m_writeProtected = false;
};

} // namespace AtomicFile
