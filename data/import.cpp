#include "data/import.h"

#include "data/database.h"
#include "data/dialect.h"
#include "data/firstcontent.h"
#include "shell/passwords.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace Import {
namespace {

// A connection of its own, closed and removed when done.
class Link {
public:
    Link(const QString &name, const QString &driver) : m_name(name) { QSqlDatabase::addDatabase(driver, name); }
    ~Link() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase Db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

struct Failed {
    QString text;
};

QSqlQuery run(const QSqlDatabase &db, const QString &sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Failed{QStringLiteral("%1\n(%2)").arg(q.lastError().text(), sql.left(200))};
    return q;
}

QStringList columnsOf(const QSqlDatabase &db, const QString &table) {
    const QSqlRecord r = db.record(table);
    QStringList c;
    for (int i = 0; i < r.count(); ++i)
        c << r.fieldName(i).toLower();
    return c;
}

// A table's rows copied in row-key order, several rows to an insert.
qint64 copyTable(const QSqlDatabase &from, const QSqlDatabase &to, const QString &table) {
    const QStringList target = columnsOf(to, table);
    QStringList columns;
    for (const QString &c : columnsOf(from, table))
        if (target.contains(c))
            columns << c;
    const bool keyed = columns.contains(QStringLiteral("iid"));
    QSqlQuery rows(from);
    rows.setForwardOnly(true);
    if (!rows.exec(
            QStringLiteral("select %1 from %2%3")
                .arg(columns.join(QLatin1Char(',')), table, keyed ? QStringLiteral(" order by iid") : QString())))
        throw Failed{rows.lastError().text()};
    const QString head = QStringLiteral("insert into %1 (%2) values ").arg(table, columns.join(QLatin1Char(',')));
    QSqlDriver *driver = to.driver();
    const QSqlRecord shape = to.record(table);
    QStringList batch;
    qint64 copied = 0;
    const auto flush = [&] {
        if (!batch.isEmpty())
            run(to, head + batch.join(QLatin1Char(',')));
        batch.clear();
    };
    while (rows.next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i) {
            QSqlField field = shape.field(columns[i]);
            QVariant v = rows.value(i);
            // A password an older file holds as typed arrives hashed, as
            // the program stores every password.
            if (table == QLatin1String("zgxxb") && columns[i] == QLatin1String("mm") && !v.isNull() &&
                !Passwords::IsHashed(v.toString()))
                v = Passwords::Hash(v.toString(), FirstContent::DefaultPassword());
            // The buffer's numbers and the dates travel as the text they are.
            if (!v.isNull() && field.metaType().id() != QMetaType::Double && field.metaType().id() != QMetaType::Int &&
                field.metaType().id() != QMetaType::LongLong)
                v = v.toString();
            field.setValue(v);
            if (v.isNull())
                field.clear();
            values << driver->formatValue(field);
        }
        batch << QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')');
        ++copied;
        if (batch.size() == 500)
            flush();
    }
    flush();
    if (keyed)
        run(to, QStringLiteral("select setval(pg_get_serial_sequence('%1','iid'), coalesce(max(iid), 0) + 1, false) "
                               "from %1")
                    .arg(table));
    return copied;
}

// What is checked after the copy: rows, the highest key, and a sum.
QString fingerprint(const QSqlDatabase &db, const QString &table) {
    const QString sum = table == QLatin1String("app_djb")     ? QStringLiteral("sum(zje)")
                        : table == QLatin1String("app_spxxb") ? QStringLiteral("sum(dj)")
                                                              : QStringLiteral("0");
    QSqlQuery q = run(db, QStringLiteral("select count(*), max(iid), %1 from %2").arg(sum, table));
    q.next();
    return QStringLiteral("%1 行，最大 iid %2，合计 %3")
        .arg(q.value(0).toLongLong())
        .arg(q.value(1).toLongLong())
        .arg(QString::number(q.value(2).toDouble(), 'f', 2));
}

} // namespace

Result FromFile(const QString &file, const QString &connectionText) {
    Result result;
    Link source(QStringLiteral("import-file"), QStringLiteral("QSQLITE"));
    Link server(QStringLiteral("import-server"), QStringLiteral("QPSQL"));
    QSqlDatabase from = source.Db();
    from.setDatabaseName(file);
    from.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    QSqlDatabase to = server.Db();
    PostgresDialect().Configure(to, connectionText);
    try {
        if (!from.open())
            throw Failed{QStringLiteral("%1: %2").arg(file, from.lastError().text())};
        for (const QString &t : Database::RequiredTables())
            if (!QSqlQuery(from).exec(QStringLiteral("select * from %1 where 1=0").arg(t)))
                throw Failed{QStringLiteral("%1 is not a Kelvaro database (no table %2)").arg(file, t)};
        if (!to.open())
            throw Failed{to.lastError().text()};
        run(to, QStringLiteral("BEGIN"));
        if (!QSqlQuery(to).exec(QStringLiteral("select 1 from app_djb where 1=0"))) {
            run(to, QStringLiteral("ROLLBACK"));
            run(to, QStringLiteral("BEGIN"));
            for (const QString &s : FirstContent::SchemaStatements(true))
                run(to, s);
        } else {
            QSqlQuery slips = run(to, QStringLiteral("select count(*) from app_djb"));
            slips.next();
            if (slips.value(0).toLongLong() > 0)
                throw Failed{QStringLiteral("the server's database already holds %1 slips; nothing was imported")
                                 .arg(slips.value(0).toLongLong())};
            // The first content of a new server database makes room for the shop's own.
            for (const QString &t : Database::RequiredTables())
                run(to, QStringLiteral("delete from %1").arg(t));
        }
        QStringList report;
        for (const QString &t : {QStringLiteral("zgxxb"), QStringLiteral("app_khxxb"), QStringLiteral("app_spxxb"),
                                 QStringLiteral("app_djb"), QStringLiteral("app_djbdy")})
            report << QStringLiteral("%1: %2").arg(t).arg(copyTable(from, to, t));
        run(to, QStringLiteral("COMMIT"));
        // Checked against the file, table by table.
        for (const QString &t : {QStringLiteral("zgxxb"), QStringLiteral("app_khxxb"), QStringLiteral("app_spxxb"),
                                 QStringLiteral("app_djb")}) {
            const QString want = fingerprint(from, t);
            const QString got = fingerprint(to, t);
            if (want != got)
                throw Failed{
                    QStringLiteral("%1 differs after the import: the file has %2, the server %3").arg(t, want, got)};
            report << QStringLiteral("%1 checked: %2").arg(t, got);
        }
        result.ok = true;
        result.report = report.join(QLatin1Char('\n'));
    } catch (const Failed &f) {
        if (to.isOpen())
            QSqlQuery(to).exec(QStringLiteral("ROLLBACK"));
        result.error = f.text;
    }
    return result;
}

} // namespace Import
