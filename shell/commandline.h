#pragma once

#include <QString>
#include <QStringList>

// The program's own options; Qt's (-platform, -style …) are taken by the
// application object before these are read.
namespace CommandLine {

struct Options {
    QString dataDir; // --data DIR
    bool version = false;
    bool help = false;
    QString error; // an option not understood, in the words shown
};

// The arguments after the program's name.
Options Parse(const QStringList &args);
QString HelpText();
QString VersionText();

} // namespace CommandLine
