#pragma once

#include <QString>
#include <QStringList>

class TDemoDM;

// The database file in the data folder (beside the program unless chosen).
namespace Database {

QString FileName(); // "qvnDemo.mdb"
QString FilePath(); // qvnDemo.mdb in the data folder
QStringList RequiredTables();

// Names (with wildcards) of the copies a killed backup, restore or set-up
// leaves behind: hidden temporary copies, a staged restore, a half-made database.
QStringList LeftoverPatterns();
// Removes those left long enough ago from the program's folder and the
// default backup folder beside it.
void RemoveLeftovers();

// Opens the database as the program does at the login and after it: close
// the connection, set its connection string from the program's folder, open.
// A database of an earlier layout is upgraded first, and the operator told
// once. On failure shows "data error", ends the program and stops the action.
void Open(TDemoDM &dm);

} // namespace Database
