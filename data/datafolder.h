#pragma once

#include <QString>

// A data folder away from the program (an installed program's, or one
// named by --data or /etc/kelvaro.ini) made ready at the start.
namespace DataFolder {

struct Prepared {
    bool created = false; // a new database with the first content was made
    QString problem;      // why the folder cannot be used; empty when it can
};

// In App::DataDir(): a folder with neither database nor settings gets the
// first-content database; a missing slip template (and its blank form) is
// copied from the program's shared files. Nothing there is overwritten.
Prepared Prepare();

// Said once, after a new database was made: where, who can log in, and the
// login's hint.
QString FirstStartMessage();

} // namespace DataFolder
