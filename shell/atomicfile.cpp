#include "shell/atomicfile.h"

#include "shell/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

bool IsWriteProtected(const QString &path) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return !(st.st_mode & S_IWUSR) || ::access(name.constData(), W_OK) != 0;
}

QString WriteProtectedText(const QString &path) {
    return QStringLiteral("文件“%1”是只读的，没有改写。").arg(QDir::toNativeSeparators(path));
}

QString CannotWriteText(const QString &path) {
    QString text = QStringLiteral("无法写入文件“%1”。").arg(QDir::toNativeSeparators(path));
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        return text + QStringLiteral("文件夹“%1”不存在。").arg(QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isWritable())
        return text +
               QStringLiteral("没有在文件夹“%1”里写文件的权限。").arg(QDir::toNativeSeparators(folder.filePath()));
    // What a failed write leaves is rarely more than a few blocks.
    const QStorageInfo disk(folder.filePath());
    if (disk.isValid() && disk.bytesAvailable() < 256 * 1024)
        return text + QStringLiteral("磁盘 %1 已满，请腾出空间后再试。").arg(QDir::toNativeSeparators(disk.rootPath()));
    return text;
}

Writer::Writer(const QString &path, Links links) : m_target(QFileInfo(path).absoluteFilePath()) {
    const QFileInfo info(path);
    if (links == Links::Follow && info.isSymLink())
        m_target = info.symLinkTarget();
}

Writer::~Writer() = default; // an uncommitted temporary file removes itself

bool Writer::Open() {
    // Renaming over a file needs only the folder's permission: a file marked
    // read-only is refused here, or it would be replaced all the same.
    m_writeProtected = IsWriteProtected(m_target);
    if (m_writeProtected) {
        m_failed = true;
        return false;
    }
    const QFileInfo target(m_target);
    m_temp = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                              QStringLiteral(".XXXXXX"));
    if (!m_temp->open()) {
        m_failed = true;
        return false;
    }
    // The permissions of the file it replaces, or those of any new file.
    struct stat old {};
    mode_t mode = 0;
    if (::lstat(QFile::encodeName(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(m_temp->handle(), mode);
    m_failed = false;
    return true;
}

bool Writer::Write(const char *data, qint64 size) {
    if (m_failed || !m_temp || !m_temp->isOpen())
        return false;
    if (m_temp->write(data, size) != size)
        m_failed = true;
    return !m_failed;
}

bool Writer::Write(const QByteArray &bytes) {
    return Write(bytes.constData(), bytes.size());
}

bool Writer::Commit() {
    if (!m_temp || !m_temp->isOpen())
        return false;
    // A buffered write fails only here, at the flush, on a full disk.
    if (m_failed || !m_temp->flush() || m_temp->error() != QFileDevice::NoError || ::fsync(m_temp->handle()) != 0)
        return false;
    const QByteArray from = QFile::encodeName(m_temp->fileName());
    const QByteArray to = QFile::encodeName(m_target);
    if (::rename(from.constData(), to.constData()) != 0)
        return false;
    m_temp->setAutoRemove(false);
    m_temp->close();
    // The rename itself is on the disk once the folder is.
    const int dir = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool Write(const QString &path, const QByteArray &bytes, Links links, bool *writeProtected) {
    Writer w(path, links);
    const bool written = w.Open() && w.Write(bytes) && w.Commit();
    if (writeProtected)
        *writeProtected = w.WriteProtected();
    return written;
}

void WriteChosen(const QString &path, const QByteArray &bytes) {
    bool writeProtected = false;
    if (!Write(path, bytes, Links::Replace, &writeProtected))
        throw Exception(writeProtected ? WriteProtectedText(path) : CannotWriteText(path));
}

} // namespace AtomicFile
