#pragma once

#include <QString>
#include <functional>

// What the program knows about itself: its title, its file and folder, and
// how it ends.
namespace App {

QString Title();   // "Kelvaro"
QString Version(); // "0.1"

// The program file's full path. Tests point it into a temporary folder.
QString ProgramFile();
void SetProgramFile(const QString &path);
// The program's folder, ending in a separator.
QString ProgramDir();

// Where the shop's own files are: database, settings, slip template,
// backups and safety copies; ending in a separator. Beside the program
// unless SetDataDir chose another folder (an installed program, --data).
QString DataDir();
void SetDataDir(const QString &dir); // empty: beside the program again
// Where the files that come with the program are (the shipped template,
// its blank form, the manual): <prefix>/share/kelvaro/ when installed,
// else the program's folder.
QString SharedDir();
// Installed: the program is <prefix>/bin/<name> beside <prefix>/share/kelvaro.
bool Installed();
// The system-wide settings of an installed program, read as kelvaro.ini
// is (GBK): <root>/etc/kelvaro.ini for a program under <root>/usr (so
// /etc/kelvaro.ini), <prefix>/etc/kelvaro.ini otherwise; empty for a
// program run from its build folder.
QString SystemSettingsFile();

// The folder the data lives in, chosen once at start: the folder given on
// the command line, else the one /etc/kelvaro.ini names ([Data] Folder=),
// else for an installed program $XDG_DATA_HOME/kelvaro (by default
// ~/.local/share/kelvaro), else beside the program. Relative folders are
// taken from the current folder. Ends in a separator.
QString ChooseDataDir(const QString &commandLineDir);

// Ends the program: the event loop stops and the settings are written on the
// way out. Tests replace the action to observe it.
void Terminate();
bool Terminated();
void SetTerminateAction(std::function<void()> action);
void ResetTerminated();

} // namespace App
