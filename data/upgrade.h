#pragma once

#include "data/layout.h"

#include <QString>
#include <QStringList>
#include <functional>

class TConnection;

// Databases written by earlier versions brought up to the layout this
// version writes, once, at the start.
namespace Upgrade {

constexpr int kVersion = Layout::kVersion;

struct Outcome {
    int from = kVersion; // the version the database had
    QStringList done;    // what changed, one line each, for the operator
    QString safetyCopy;  // the copy taken before, when there is one
    bool Upgraded() const { return from < kVersion; }
};

// Brings an older database up to date in one transaction, after a copy of
// it in `safetyFolder` (SetSafetyCopy). A database at this version is left
// alone; a newer one is the caller's to refuse before. Raises
// EDatabaseError when the upgrade fails; nothing of it stays then.
Outcome Run(TConnection &c, const QString &safetyFolder);

// Takes the copy of the database before its upgrade: written into
// `folder`, its path returned; raises Exception when it cannot be. The
// program sets the backup's own checked copies (BackupFiles::UseForUpgrades);
// without one, the upgrade's transaction is its only safety.
using SafetyCopy = std::function<QString(TConnection &c, const QString &folder)>;
void SetSafetyCopy(SafetyCopy copy);

// The one message telling the operator what the upgrade did.
QString Message(const Outcome &outcome);

// Why a newer database is not opened.
QString NewerText(int version);

} // namespace Upgrade
