// The sales figures over a large shop, against the database's own shell:
//   build/bench/bench_stats N [--server]
// N slips (default 1,000,000) over three years to 2026-12-31, one to three
// product lines each, 2% voided. For each grouping, over one year (2026) and
// over all years, the wall time of the program's figures (Statistics::
// Figures, rows read into the program) against the sqlite3 shell (or psql)
// running the same statement, process start included; the best of three
// each. Then the wall time of opening 销售统计 on 本月 (both months read,
// the table and chart made). With --server the shop is on a private
// PostgreSQL server (scripts/test-postgres), started and stopped here.
#include "data/database.h"
#include "data/demodm.h"
#include "data/firstcontent.h"
#include "data/query.h"
#include "data/statistics.h"
#include "privateservice.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "statistics/statstab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The same slips on either engine: i from 1 to N.
QString fillStatement(int slips, bool server) {
    const QString columns = QStringLiteral(
        "insert into app_djb (djh, khxm, pyzjh, spmc1, dj1, sl1, je1, spmc2, dj2, sl2, je2, spmc3, dj3, sl3, je3, "
        "zje, drq, kpy, xsy, fkfs, ys, sfzf) ");
    // Customers 1 of 2,000, products 1 of 300, salespeople 1 of 8.
    const QString values = QStringLiteral(
        "select %1, '客户' || (i * 7919 % 2000), 'kh' || (i * 7919 % 2000), "
        "'商品' || (i % 300), 100, 1, 100, "
        "case when i % 3 > 0 then '商品' || ((i * 31) % 300) else '' end, 50, 2, case when i % 3 > 0 then 100 else 0 end, "
        "case when i % 3 = 2 then '商品' || ((i * 17) % 300) else '' end, 10, 1, case when i % 3 = 2 then 10 else 0 end, "
        "100 + case when i % 3 > 0 then 100 else 0 end + case when i % 3 = 2 then 10 else 0 end, "
        "%2, '开票员' || (i % 3), '销售员' || (i % 8), case when i % 2 = 1 then '现金' else '刷卡' end, '白', "
        "case when i % 50 = 0 then '是' else '' end ");
    if (server)
        return columns +
               values.arg(QStringLiteral("lpad(i::text, 10, '0')"),
                          QStringLiteral("timestamp '2024-01-01' + ((i - 1)::bigint * 1096 * 86400 / %1) * "
                                         "interval '1 second'")
                              .arg(slips)) +
               QStringLiteral("from generate_series(1::bigint, %1) i").arg(slips);
    return QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) ").arg(slips) +
           columns +
           values.arg(QStringLiteral("substr('000000000' || i, -10, 10)"),
                      QStringLiteral("datetime('2024-01-01', '+' || ((i - 1) * 1096 * 86400 / %1) || ' seconds')")
                          .arg(slips)) +
           QStringLiteral("from n");
}

double bestOfThree(const std::function<void()> &run) {
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool server = args.contains(QStringLiteral("--server"));
    const int slips = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 1000000;

    QTemporaryDir folder;
    App::SetProgramFile(folder.filePath(QStringLiteral("kelvaro")));
    std::unique_ptr<PrivateService> service;
    QString connection;
    if (server) {
        service = std::make_unique<PrivateService>("test-postgres", "bench_stats");
        if (!service->Started())
            return 1;
        connection = QStringLiteral("host='%1/run' user='kelvaro' dbname='kelvaro_stats'").arg(service->Folder());
        QProcess::execute(QStringLiteral("createdb"),
                          {QStringLiteral("-h"), service->Folder() + QStringLiteral("/run"), QStringLiteral("-U"),
                           QStringLiteral("kelvaro"), QStringLiteral("-T"), QStringLiteral("kelvaro_template"),
                           QStringLiteral("kelvaro_stats")});
        QString error;
        if (!FirstContent::CreateOnServer(connection, &error))
            qFatal("%s", qPrintable(error));
        QFile ini(folder.filePath(QStringLiteral("kelvaro.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            qFatal("kelvaro.ini");
        ini.write(QStringLiteral("[Database]\nEngine=PostgreSQL\nHost=%1/run\nUser=kelvaro\nDatabase=kelvaro_stats\n")
                      .arg(service->Folder())
                      .toUtf8());
    } else {
        QString error;
        if (!FirstContent::Create(folder.filePath(QStringLiteral("qvnDemo.mdb")), &error))
            qFatal("%s", qPrintable(error));
    }

    TDemoDM dm;
    Database::Open(dm);
    {
        QSqlQuery fill(dm.democnn.Database());
        QElapsedTimer clock;
        clock.start();
        if (!fill.exec(fillStatement(slips, server)))
            qFatal("%s", qPrintable(fill.lastError().text()));
        if (!fill.exec(QStringLiteral("analyze")))
            qFatal("%s", qPrintable(fill.lastError().text()));
        std::printf("%d slips made in %.1f s (%s)\n", slips, clock.nsecsElapsed() / 1e9,
                    server ? "PostgreSQL" : "SQLite");
    }

    // The shell runs the statement the program ran, its dates written in.
    const auto shell = [&](const QString &statement, const QDate &from, const QDate &to) {
        QString sql = statement;
        sql.replace(QStringLiteral(":rq0"), QStringLiteral("'%1 00:00:00'").arg(from.toString(Qt::ISODate)));
        sql.replace(QStringLiteral(":rq1"), QStringLiteral("'%1 00:00:00'").arg(to.addDays(1).toString(Qt::ISODate)));
        QProcess p;
        if (server)
            p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"),
                                             connection, QStringLiteral("-c"), sql});
        else
            p.start(QStringLiteral("sqlite3"), {folder.filePath(QStringLiteral("qvnDemo.mdb")), sql});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            qFatal("shell: %s", p.readAllStandardError().constData());
    };

    std::printf("%-12s %-9s %8s %10s %10s %6s\n", "grouping", "range", "groups", "program", "shell", "ratio");
    const QList<std::pair<const char *, std::pair<QDate, QDate>>> ranges = {
        {"2026", {QDate(2026, 1, 1), QDate(2026, 12, 31)}},
        {"all", {QDate(2024, 1, 1), QDate(2026, 12, 31)}},
    };
    for (Statistics::By by : Statistics::All()) {
        for (const auto &[name, range] : ranges) {
            qsizetype groups = 0;
            const double program =
                bestOfThree([&] { groups = Statistics::Figures(dm.qtj, by, range.first, range.second).size(); });
            const QString statement = dm.qtj.StatementText();
            const double byShell = bestOfThree([&] { shell(statement, range.first, range.second); });
            std::printf("%-12s %-9s %8lld %8.1f ms %8.1f ms %5.2fx\n", qPrintable(Statistics::NameOf(by)), name,
                        static_cast<long long>(groups), program, byShell, program / byShell);
        }
    }

    // 销售统计 opened on 本月: December 2026 against November, by customer.
    Clock::SetFixed(QDateTime(QDate(2026, 12, 13), QTime(18, 0)));
    double opened = 1e18;
    for (int i = 0; i < 3; ++i) {
        TStatsTab tab;
        tab.SetDataModule(&dm);
        tab.resize(1000, 640);
        QElapsedTimer clock;
        clock.start();
        tab.Enter();
        opened = std::min(opened, clock.nsecsElapsed() / 1e6);
    }
    std::printf("销售统计 opened on 本月: %.1f ms\n", opened);
    return 0;
}
