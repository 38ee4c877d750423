#pragma once

#include <QString>
#include <QStringList>

// The shop's data files hold customers' telephones and addresses and the
// password hashes: the database, its backups and safety copies are readable
// by their owner alone (0600). In a folder whose group is set for the shop's
// staff (the set-group-ID bit on the folder, as an administrator shares a
// folder), the group may read them too (0640), and where the group may also
// write in the folder, it writes the live database (0660).
namespace PrivateFiles {

// The mode a data file gets in that folder.
unsigned ModeIn(const QString &folder);
// Gives an existing file that mode; false when it could not be changed.
bool Restrict(const QString &path);
// The live database (and its -wal and -shm) in such a folder that the
// group may also write in: writable by the group too (0660), so every
// employee's account saves into it. Its copies stay read-only to the group.
unsigned DatabaseModeIn(const QString &folder);
bool RestrictDatabase(const QString &path);

// Removes what a killed run left behind in a folder: files whose names
// match one of the patterns (wildcards) and that nobody has written to for
// a while, so a copy another program is writing right now stays.
void RemoveLeftovers(const QString &folder, const QStringList &patterns);

} // namespace PrivateFiles
