#include "data/database.h"

#include "data/dbconfig.h"
#include "data/demodm.h"
#include "data/initialsindex.h"
#include "data/upgrade.h"
#include "shell/app.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>

namespace Database {

QString FileName() {
    return QStringLiteral("qvnDemo.mdb");
}

QString FilePath() {
    return App::DataDir() + FileName();
}

QStringList RequiredTables() {
    return {QStringLiteral("app_djb"), QStringLiteral("app_djbdy"), QStringLiteral("app_khxxb"),
            QStringLiteral("app_spxxb"), QStringLiteral("zgxxb")};
}

QStringList LeftoverPatterns() {
    return {QStringLiteral(".qvnDemo*.mdb.*"), QStringLiteral(".qvnDemo*.dump.*"),
            QStringLiteral("qvnDemo.mdb.restoring"), QStringLiteral("qvnDemo.mdb.new")};
}

void RemoveLeftovers() {
    PrivateFiles::RemoveLeftovers(App::DataDir(), LeftoverPatterns());
    PrivateFiles::RemoveLeftovers(App::DataDir() + QStringLiteral("backup"), LeftoverPatterns());
}

namespace {

// Why the open database is not the program's; empty when it is.
QString unusable(const TDemoDM &dm) {
    QStringList missing;
    for (const QString &t : RequiredTables()) {
        QSqlQuery q(dm.democnn.Database());
        if (q.exec(QStringLiteral("select * from %1 where 1=0").arg(t)))
            continue;
        if (!dm.democnn.Dialect().IsMissingTable(q.lastError()))
            return QStringLiteral("数据库打不开：%1").arg(dm.democnn.Dialect().Explain(q.lastError()));
        missing << t;
    }
    if (!missing.isEmpty())
        return QStringLiteral("数据库里缺少数据表：%1").arg(missing.join(QStringLiteral("、")));
    return QString();
}

} // namespace

void Open(TDemoDM &dm) {
    dm.democnn.Close();
    dm.democnn.ConnectionString.clear();
    dm.democnn.LoginPrompt = false;
    // The file beside the program, or the server the settings name.
    const DatabaseConfig config = DatabaseConfig::OfProgram();
    // A misspelt engine must not quietly become the file beside the program:
    // a till meant for the server would then write its slips elsewhere.
    if (const QString problem = config.Problem(); !problem.isEmpty()) {
        Msg::ShowMessage(QStringLiteral("data error\n%1").arg(problem));
        App::Terminate();
        Abort();
    }
    dm.democnn.UseDriver(config.IsServer() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"));
    dm.democnn.ConnectionString = config.IsServer() ? config.ConnectionText() : FilePath();
    // Why it cannot be used, for the line under "data error".
    QString reason;
    if (!config.IsServer() && !QFileInfo::exists(dm.democnn.ConnectionString)) {
        reason = QStringLiteral("找不到数据库文件：%1").arg(QDir::toNativeSeparators(dm.democnn.ConnectionString));
    } else {
        try {
            dm.democnn.Open();
            // A file that is no database, or lacks the tables, is as unusable as none.
            reason = unusable(dm);
        } catch (const EDatabaseError &e) {
            reason = QStringLiteral("数据库打不开：%1").arg(e.Message());
        }
    }
    if (!reason.isEmpty()) {
        // A file that cannot be read or written: which disk it is on, and its room.
        if (!config.IsServer() && QFileInfo::exists(dm.democnn.ConnectionString)) {
            const QStorageInfo disk(QFileInfo(dm.democnn.ConnectionString).absolutePath());
            reason += QStringLiteral("\n数据库文件：%1（所在的磁盘 %2 还剩 %3 MB）")
                          .arg(QDir::toNativeSeparators(dm.democnn.ConnectionString), disk.rootPath())
                          .arg(disk.bytesAvailable() / (1024 * 1024));
        }
        dm.democnn.Close();
        Msg::ShowMessage(QStringLiteral("data error\n%1").arg(reason));
        App::Terminate();
        Abort();
    }
    // Only a database that proved to be the program's, and not of a later
    // version, is touched.
    Upgrade::Outcome upgrade;
    try {
        const int version = dm.democnn.Dialect().SchemaVersion(dm.democnn.Database());
        if (version > Upgrade::kVersion)
            reason = Upgrade::NewerText(version);
    } catch (const EDatabaseError &e) {
        reason = QStringLiteral("数据库打不开：%1").arg(e.Message());
    }
    if (reason.isEmpty()) {
        dm.democnn.Dialect().Prepare(dm.democnn.Database());
        try {
            upgrade = Upgrade::Run(dm.democnn, App::DataDir() + QStringLiteral("backup"));
        } catch (const EDatabaseError &e) {
            reason = QStringLiteral("数据库升级失败，没有打开：%1").arg(e.Message());
        }
    }
    if (!reason.isEmpty()) {
        dm.democnn.Close();
        Msg::ShowMessage(QStringLiteral("data error\n%1").arg(reason));
        App::Terminate();
        Abort();
    }
    if (upgrade.Upgraded())
        Msg::ShowMessage(Upgrade::Message(upgrade));
    InitialsIndex::Ensure(dm.democnn);
    dm.democnn.SavesOverlap = dm.democnn.Dialect().SavesMayOverlap(dm.democnn.Database());
    if (!config.IsServer()) {
        // Restored, upgraded, or written by an earlier version: the mode
        // its folder asks for.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            PrivateFiles::RestrictDatabase(dm.democnn.ConnectionString + suffix);
        RemoveLeftovers();
    }
}

} // namespace Database
