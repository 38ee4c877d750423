#pragma once

#include <QDateTime>
#include <QString>

// What the database's layout is, under the modules that write it.
namespace Layout {

// The layout this version writes. Versions:
//   0  written before layouts carried a version; any of the earlier ones
//      (passwords as plain text or hashed; slip numbers that may repeat)
//   1  passwords hashed, slip numbers unique
constexpr int kVersion = 1;

// The name of a copy taken before the database is replaced or upgraded,
// in the backup folder: qvnDemo-safety-yyyyMMdd-HHmmss.mdb.
inline QString SafetyCopyName(const QDateTime &when) {
    return QStringLiteral("qvnDemo-safety-%1.mdb").arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

} // namespace Layout
