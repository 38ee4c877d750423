/*
 * Reads the [Database] section of a settings file and derives what the connection needs from it.
 * It tells whether a server is used and gives a message for an engine it does not know. It also
 * builds the libpq connection text and a short description for the operator. Every value is
 * trimmed on reading, and empty values are left out of the connection text.
 */
#include "data/dbconfig.h"

#include "shell/app.h"
#include "shell/inifile.h"
#include "shell/settings.h"

#include <QStringList>

namespace {

// Backslashes are doubled before quotes are escaped, so the backslash added before a quote is not
// doubled again: O'Brien becomes 'O\'Brien'.
QString quoted(const QString &value) {
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

} // namespace

bool DatabaseConfig::IsServer() const {
    return engine.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0 ||
           engine.compare(QLatin1String("postgres"), Qt::CaseInsensitive) == 0;
}

QString DatabaseConfig::Problem() const {
    // An empty engine or SQLite (in any case) is accepted, as is either server name.
    if (engine.isEmpty() || IsServer() || engine.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return QString();
    return QStringLiteral("设置文件 [Database] 里的 Engine=%1 不认识：只能是 SQLite（本机的数据库文件）"
                          "或 PostgreSQL（几台收银机共用的服务器）。")
        .arg(engine);
}

QString DatabaseConfig::ConnectionText() const {
    QStringList parts;
    const auto add = [&parts](const char *key, const QString &value) {
        if (!value.isEmpty())
            parts << QLatin1String(key) + QLatin1Char('=') + quoted(value);
    };
    add("service", service);
    add("host", host);
    add("port", port);
    add("dbname", database);
    add("user", user);
    return parts.join(QLatin1Char(' '));
}

QString DatabaseConfig::Description() const {
    // A service without a host is named by the service alone. Otherwise a missing host reads
    // localhost and the port is added only when set: port 5432 and database shop give "PostgreSQL
    // localhost:5432/shop".
    if (!service.isEmpty() && host.isEmpty())
        return QStringLiteral("PostgreSQL 服务 %1").arg(service);
    return QStringLiteral("PostgreSQL %1%2/%3")
        .arg(host.isEmpty() ? QStringLiteral("localhost") : host, port.isEmpty() ? QString() : QLatin1Char(':') + port,
             database);
}

DatabaseConfig DatabaseConfig::Read(const QString &iniPath) {
    const IniFile ini(iniPath);
    const QString section = QStringLiteral("Database");
    DatabaseConfig c;
    c.engine = ini.ReadString(section, QStringLiteral("Engine"), QString()).trimmed();
    c.host = ini.ReadString(section, QStringLiteral("Host"), QString()).trimmed();
    c.port = ini.ReadString(section, QStringLiteral("Port"), QString()).trimmed();
    c.database = ini.ReadString(section, QStringLiteral("Database"), QString()).trimmed();
    c.user = ini.ReadString(section, QStringLiteral("User"), QString()).trimmed();
    c.service = ini.ReadString(section, QStringLiteral("Service"), QString()).trimmed();
    return c;
}

DatabaseConfig DatabaseConfig::OfProgram() {
    return Read(TGlobal::Path());
}
