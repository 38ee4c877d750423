#include "shell/desktop.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace Desktop {
namespace {

// Whether the desktop knows a program for the file's type: without one,
// opening it would silently do nothing.
bool hasProgramFor(const QString &file) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QMimeDatabase().mimeTypeForFile(file).name()});
    return query.waitForFinished(3000) && !query.readAllStandardOutput().trimmed().isEmpty();
}

std::function<bool(const QString &)> &opener() {
    static std::function<bool(const QString &)> open = [](const QString &file) {
        return hasProgramFor(file) && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    };
    return open;
}

} // namespace

bool Open(const QString &file) {
    return opener()(file);
}

void SetOpener(std::function<bool(const QString &)> open) {
    opener() = std::move(open);
}

} // namespace Desktop
