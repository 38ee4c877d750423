#include "data/upgrade.h"

#include "data/connection.h"
#include "data/dialect.h"
#include "data/firstcontent.h"
#include "shell/errors.h"
#include "shell/passwords.h"

#include <QDir>
#include <QSqlQuery>

namespace Upgrade {
namespace {

// Slip numbers unique from now on. Numbers two slips already share (two
// tills of an earlier version could give both the same) stay on both
// slips; the later ones are left out of the unique index, so the first of
// each still keeps every new slip off its number.
QString uniqueSlipNumbers(TConnection &c) {
    const SqlDialect &d = c.Dialect();
    if (d.IsUniqueIndex(c.Database(), QStringLiteral("app_djb_djh")) ||
        d.IsUniqueIndex(c.Database(), QStringLiteral("app_djb_djh_unique")))
        return QString();
    QSqlQuery later = c.Run([](QSqlQuery &q) {
        q.setForwardOnly(true);
        return q.exec(QStringLiteral("select a.iid from app_djb a where a.djh is not null and exists "
                                     "(select 1 from app_djb b where b.djh = a.djh and b.iid < a.iid) order by a.iid"));
    });
    QStringList keys;
    while (later.next())
        keys << QString::number(later.value(0).toLongLong());
    later.finish();
    if (keys.isEmpty()) {
        c.Run([](QSqlQuery &q) { return q.exec(QStringLiteral("DROP INDEX IF EXISTS app_djb_djh")); });
        c.Run([](QSqlQuery &q) { return q.exec(QStringLiteral("CREATE UNIQUE INDEX app_djb_djh ON app_djb (djh)")); });
        return QStringLiteral("单据号从此不会重复。");
    }
    c.Run([&keys](QSqlQuery &q) {
        return q.exec(QStringLiteral("CREATE UNIQUE INDEX app_djb_djh_unique ON app_djb (djh) WHERE iid NOT IN (%1)")
                          .arg(keys.join(QLatin1Char(','))));
    });
    return QStringLiteral("单据号从此不会重复；已有 %1 张单据和别的单据同号，原样保留，新单据不会再用这些单据号。")
        .arg(keys.size());
}

// Passwords stored as text by the first versions are stored hashed; the
// known password an earlier version hashed with a salt of its own is
// stored in today's form, so the login's hint needs no slow check for it.
QString hashedPasswords(TConnection &c) {
    QSqlQuery all = c.Run([](QSqlQuery &q) {
        q.setForwardOnly(true);
        return q.exec(QStringLiteral("select iid, mm from zgxxb"));
    });
    const QString known = FirstContent::DefaultPassword();
    QList<std::pair<qint64, QString>> anew;
    int plain = 0;
    while (all.next()) {
        const QString mm = all.value(1).toString();
        if (!Passwords::IsHashed(mm)) {
            anew.append({all.value(0).toLongLong(), Passwords::Hash(mm, known)});
            ++plain;
        } else if (Passwords::IsKnown(mm, known) == Passwords::Known::Unsure && Passwords::Matches(known, mm)) {
            anew.append({all.value(0).toLongLong(), Passwords::Hash(known, known)});
        }
    }
    all.finish();
    for (const auto &[iid, mm] : anew)
        c.Run([&](QSqlQuery &q) {
            q.prepare(QStringLiteral("update zgxxb set mm = ? where iid = ?"));
            q.addBindValue(mm);
            q.addBindValue(iid);
            return q.exec();
        });
    if (plain == 0)
        return QString();
    return QStringLiteral("%1 位员工的密码原来是明文保存的，现在只保存它的散列值。").arg(plain);
}

Upgrade::SafetyCopy &safetyCopy() {
    static Upgrade::SafetyCopy copy;
    return copy;
}

} // namespace

void SetSafetyCopy(SafetyCopy copy) {
    safetyCopy() = std::move(copy);
}

Outcome Run(TConnection &c, const QString &safetyFolder) {
    Outcome outcome;
    outcome.from = c.Dialect().SchemaVersion(c.Database());
    if (outcome.from >= kVersion)
        return outcome;
    if (safetyCopy() && !safetyFolder.isEmpty()) {
        try {
            outcome.safetyCopy = safetyCopy()(c, safetyFolder);
        } catch (const Exception &e) {
            throw EDatabaseError(QStringLiteral("不能写升级前的安全副本，没有升级：%1").arg(e.Message()));
        }
    }
    TTransaction t(c);
    // Another till may have upgraded it while this one waited for the lock.
    if (c.Dialect().SchemaVersion(c.Database()) >= kVersion) {
        t.Commit();
        outcome.from = kVersion;
        return outcome;
    }
    for (const QString &line : {uniqueSlipNumbers(c), hashedPasswords(c)})
        if (!line.isEmpty())
            outcome.done << line;
    for (const QString &s : c.Dialect().SchemaVersionStatements(kVersion))
        c.Run([&s](QSqlQuery &q) { return q.exec(s); });
    t.Commit();
    return outcome;
}

QString Message(const Outcome &outcome) {
    QString text = QStringLiteral("数据库是旧版本的 Kelvaro 写的，已经升级到第 %1 版。").arg(kVersion);
    for (const QString &line : outcome.done)
        text += QStringLiteral("\n· ") + line;
    if (!outcome.safetyCopy.isEmpty())
        text += QStringLiteral("\n升级前的数据库已另存为：%1").arg(QDir::toNativeSeparators(outcome.safetyCopy));
    return text;
}

QString NewerText(int version) {
    return QStringLiteral("数据库是更新版本的 Kelvaro 写的（第 %1 版），这个程序只认识到第 %2 版，没有打开它。\n"
                          "请安装新版本的 Kelvaro。")
        .arg(version)
        .arg(kVersion);
}

} // namespace Upgrade
