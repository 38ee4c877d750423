/*
 * Keeps the program's paths and shutdown flag in one function-local State and derives folders from
 * where the program file lies. A program under <prefix>/bin/ that has a <prefix>/share/kelvaro
 * folder counts as installed: it takes shared files from there and system settings from an
 * etc/kelvaro.ini. Otherwise everything stays beside the program. ChooseDataDir tries in order the
 * command line, the system settings' Data/Folder, the program's folder when not installed, then
 * the user's XDG data folder. Terminate sets a flag and then runs a registered action or leaves
 * the event loop.
 */
#include "shell/app.h"

#include "shell/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace App {
namespace {

struct State {
    QString programFile;
    QString dataDir;
    bool terminated = false;
    std::function<void()> terminateAction;
};

State &state() {
    static State s;
    return s;
}

} // namespace

QString Title() {
    return QStringLiteral("Kelvaro");
}

QString Version() {
    return QStringLiteral(KELVARO_VERSION);
}

QString ProgramFile() {
    if (!state().programFile.isEmpty())
        return state().programFile;
    return QCoreApplication::applicationFilePath();
}

void SetProgramFile(const QString &path) {
    state().programFile = path;
    // Clears a chosen data folder so that DataDir falls back to the new program's folder.
    state().dataDir.clear();
}

QString ProgramDir() {
    const QString file = ProgramFile();
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    // Keeps the trailing slash so callers can append file names; empty when the path has no slash.
    return slash < 0 ? QString() : file.left(slash + 1);
}

namespace {

QString withSlash(const QString &dir) {
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// <prefix>/ for a program in <prefix>/bin/, else empty.
QString prefix() {
    QDir bin(ProgramDir());
    // E.g. /opt/k/bin/ gives /opt/k/; a folder not named bin gives empty.
    if (bin.dirName() != QLatin1String("bin") || !bin.cdUp())
        return QString();
    return withSlash(bin.absolutePath());
}

} // namespace

QString DataDir() {
    return state().dataDir.isEmpty() ? ProgramDir() : state().dataDir;
}

void SetDataDir(const QString &dir) {
    state().dataDir = dir.isEmpty() ? QString() : withSlash(QDir::cleanPath(QDir(dir).absolutePath()));
}

bool Installed() {
    const QString p = prefix();
    return !p.isEmpty() && QFileInfo(p + QStringLiteral("share/kelvaro")).isDir();
}

QString SharedDir() {
    return Installed() ? prefix() + QStringLiteral("share/kelvaro/") : ProgramDir();
}

QString SystemSettingsFile() {
    // A program run from its build folder keeps to its own folder.
    if (!Installed())
        return QString();
    QDir root(prefix());
    // A /usr/ prefix keeps its settings in /etc/; other prefixes use their own etc/.
    if (root.dirName() == QLatin1String("usr"))
        root.cdUp();
    return withSlash(root.absolutePath()) + QStringLiteral("etc/kelvaro.ini");
}

QString ChooseDataDir(const QString &commandLineDir) {
    if (!commandLineDir.isEmpty())
        return withSlash(QDir::cleanPath(QDir::current().absoluteFilePath(commandLineDir)));
    const QString system = SystemSettingsFile();
    const QString shared =
        system.isEmpty() ? QString() : IniFile(system).ReadString(QStringLiteral("Data"), QStringLiteral("Folder"), QString()).trimmed();
    if (!shared.isEmpty())
        return withSlash(QDir::cleanPath(QDir::current().absoluteFilePath(shared)));
    if (!Installed())
        return ProgramDir();
    // QStandardPaths would add the organisation's and program's names;
    // the folder is named after the program alone.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return withSlash(QDir::cleanPath(base)) + QStringLiteral("kelvaro/");
}

void Terminate() {
    // Set before the action runs, so code the action triggers already sees Terminated().
    state().terminated = true;
    if (state().terminateAction)
        state().terminateAction();
    else
        QCoreApplication::exit(0);
}

bool Terminated() {
    return state().terminated;
}

void SetTerminateAction(std::function<void()> action) {
    state().terminateAction = std::move(action);
}

void ResetTerminated() {
    state().terminated = false;
}

} // namespace App
