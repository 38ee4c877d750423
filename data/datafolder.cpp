#include "data/datafolder.h"

#include "data/database.h"
#include "data/firstcontent.h"
#include "shell/app.h"
#include "shell/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DataFolder {
namespace {

// The shipped file copied in when the folder lacks it; false when it could
// not be.
bool copyShipped(const QString &name) {
    const QString target = App::DataDir() + name;
    const QString source = App::SharedDir() + name;
    if (QFileInfo::exists(target) || !QFileInfo::exists(source))
        return true;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
        return false;
    // Shipped files are read-only under /usr; the shop's copy is edited.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    return true;
}

} // namespace

Prepared Prepare() {
    Prepared p;
    const QString dir = App::DataDir();
    if (!QFileInfo(dir).isDir()) {
        if (!QDir().mkpath(dir)) {
            p.problem = QStringLiteral("不能建立数据文件夹：%1").arg(QDir::toNativeSeparators(dir));
            return p;
        }
        // The shop's customers and the password hashes: a new folder of the
        // user's own is the user's alone.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Settings without a database name a server, or a database that went
    // missing: that stays the "data error" it is.
    if (!QFileInfo::exists(Database::FilePath()) && !QFileInfo::exists(TGlobal::Path())) {
        QString error;
        if (!FirstContent::Create(Database::FilePath(), &error)) {
            p.problem = QStringLiteral("不能建立数据库：%1").arg(error);
            return p;
        }
        p.created = true;
    }
    for (const QString &name : {QStringLiteral("report/st.rmf"), QStringLiteral("report/blank-form.png")})
        if (!copyShipped(name) && p.problem.isEmpty())
            p.problem = QStringLiteral("不能把单据模板复制到：%1").arg(QDir::toNativeSeparators(App::DataDir() + name));
    return p;
}

QString FirstStartMessage() {
    QStringList who;
    for (const FirstContent::Employee &e : FirstContent::Employees())
        who << QStringLiteral("%1 %2").arg(e.number, e.name);
    return QStringLiteral("这是第一次启动，新的数据库建在：%1\n可以登录的 %2 位员工（用户编号 姓名）：\n%3\n%4")
        .arg(QDir::toNativeSeparators(Database::FilePath()))
        .arg(who.size())
        .arg(who.join(QStringLiteral("、")), FirstContent::PasswordHint());
}

} // namespace DataFolder
