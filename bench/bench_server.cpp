// A shop on a PostgreSQL server:
//   build/bench/bench_server
// a million slips on the server (the same shop as bench_query's file): the
// query tab's 30-day name search (list and sum) next to psql running the
// same two statements, the look-up by another reading and the whole list
// in pinyin order over 200,000 customers and products, a save, a save while
// another till saves at full speed, and the first starts that make the index
// of initials. Wall time. The benchmark starts the tests' private server
// (scripts/test-postgres) and stops it afterwards.
#include "app/formmain.h"
#include "data/database.h"
#include "data/demodm.h"
#include "data/dialect.h"
#include "data/firstcontent.h"
#include "data/query.h"
#include "entry/entrytab.h"
#include "entry/lookup.h"
#include "privateservice.h"
#include "query/querytab.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "widgets/controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QString g_socket;
QString g_folder;

QString connection(const QString &db) {
    return QStringLiteral("host='%1' user='kelvaro' dbname='%2'").arg(g_socket, db);
}

void onServer(const QString &db, const QStringList &statements) {
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
    c.setConnectOptions(connection(db));
    if (!c.open())
        qFatal("%s", qPrintable(c.lastError().text()));
    for (const QString &s : statements) {
        QSqlQuery q(c);
        if (!q.exec(s))
            qFatal("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
    }
    c.close();
    c = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
}

// The shop of bench_query, made on the server by the server: 700 slips a
// day up to 2026-12-11, eight surnames, 400 customers.
void makeShop() {
    onServer(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE bench TEMPLATE kelvaro_template")});
    QString error;
    if (!FirstContent::CreateOnServer(connection(QStringLiteral("bench")), &error))
        qFatal("%s", qPrintable(error));
    onServer(
        QStringLiteral("bench"),
        {QStringLiteral(
             "insert into app_djb (djh, khxm, pyzjh, spmc1, dj1, sl1, je1, zje, drq, fkfs, ys, sfzf) "
             "select lpad(i::text, 10, '0'), substr('张王李赵刘陈杨黄', i % 8 + 1, 1) || '客户' || (i % 400), "
             "substr('zwlzlcyh', i % 8 + 1, 1) || 'kh' || (i % 400), '冰箱', 1999.5, 1, 1999.5, 1999.5, "
             "date '2026-12-11' - ((1000000 - i) / 700), case when i % 2 = 1 then '现金' else '刷卡' end, '白', '' "
             "from generate_series(1, 1000000) i"),
         // 200,000 customers and 200,000 products, named as bench_lookup names them.
         QStringLiteral(
             "insert into app_khxxb (khxm, pyzjh, lxdh) select "
             "substr('王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤单解', "
             "(i * 7919) % 100 + 1, 1) || substr('伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华红玉兰萍建华文辉力明永健世', "
             "(i * 31) % 40 + 1, 1) || case when i % 2 = 0 then substr('伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华红玉兰萍建华文辉力明永健世', "
             "(i * 17) % 40 + 1, 1) else '' end, '', '139' from generate_series(1, 200000) i"),
         QStringLiteral(
             "insert into app_spxxb (spmc, pyzjh, dj) select "
             "(array['海尔','格力','美的','长虹','TCL','重庆'])[i % 6 + 1] || "
             "(array['空调','冰箱','洗衣机','电视','热水器','自行车','电饭煲','微波炉','弹簧床垫','长城宽带'])"
             "[(i / 6) % 10 + 1] || (i % 1000), '', 100 from generate_series(1, 200000) i"),
         QStringLiteral("analyze")});
}

struct Till {
    std::unique_ptr<TGlobal> settings;
    std::unique_ptr<TFormmain> form;
    std::unique_ptr<TDemoDM> dm;
    Till() {
        App::SetProgramFile(g_folder + QStringLiteral("/kelvaro"));
        Msg::SetScripted(true);
        settings = std::make_unique<TGlobal>(g_folder + QStringLiteral("/kelvaro.ini"));
        form = std::make_unique<TFormmain>(*settings);
        dm = std::make_unique<TDemoDM>();
        form->SetDataModule(dm.get());
        Database::Open(*dm);
        form->TabSheet1->StartUp();
    }
    void saveOne(int i) {
        TEntryTab &tab = *form->TabSheet1;
        tab.SetText(1, QStringLiteral("客户%1").arg(i % 400));
        tab.SetText(7, QStringLiteral("冰箱"));
        tab.SetText(13, QStringLiteral("1999.5"));
        tab.SetText(19, QStringLiteral("1"));
        tab.BitBtn5Click();
        Msg::TakeShown();
    }
};

// psql running the search's two statements, as the query tab binds them.
double psqlMs() {
    const QString script = QStringLiteral(
        "\\timing on\n"
        "select * from app_djb where (khxm like '张%' or pyzjh like '张%' )\n and drq>= '2026-11-11 00:00:00' \n"
        " and drq<= '2026-12-11 23:59:59' \n order by iid;\n"
        "select sum(zje) as expr1001 from app_djb where (khxm like '张%' or pyzjh like '张%' )\n"
        " and drq>= '2026-11-11 00:00:00' \n and drq<= '2026-12-11 23:59:59' ;\n");
    QList<double> runs;
    for (int run = 0; run < 7; ++run) {
        QProcess psql;
        psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"),
                                            connection(QStringLiteral("bench"))});
        psql.write(script.toUtf8());
        psql.closeWriteChannel();
        psql.waitForFinished(-1);
        double total = 0;
        static const QRegularExpression time(QStringLiteral("Time: ([0-9.]+) ms"));
        for (auto it = time.globalMatch(QString::fromUtf8(psql.readAllStandardOutput())); it.hasNext();)
            total += it.next().captured(1).toDouble();
        runs << total;
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void BM_ServerNameSearchLast30Days(benchmark::State &state) {
    Clock::SetFixed(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    Till till;
    TQueryTab &tab = *till.form->TabSheet2;
    tab.SetDataModule(till.dm.get());
    tab.Enter();
    tab.Edit37->setText(QStringLiteral("张"));
    for (auto _ : state)
        tab.BitBtn15Click();
    state.counters["rows"] = till.dm->qdjcx.RecordCount();
    state.counters["psql_ms"] = psqlMs();
    state.SetLabel(("sum " + tab.SumText()).toStdString());
}
BENCHMARK(BM_ServerNameSearchLast30Days)->Unit(benchmark::kMillisecond)->UseRealTime();

// The look-up's second try (initials by any reading) over the 200,000
// customers or products; the first till to open makes the index.
void BM_ServerByAnyReading(benchmark::State &state) {
    // The first till to open makes the index of the 400,000 names.
    static double firstOpenMs = -1;
    QElapsedTimer opening;
    opening.start();
    Till till;
    if (firstOpenMs < 0)
        firstOpenMs = static_cast<double>(opening.elapsed());
    const bool customers = state.range(0) == 0;
    TQuery &q = customers ? till.dm->qdckh : till.dm->qdcsp;
    for (auto _ : state)
        OpenByAnyReading(q, customers ? QStringLiteral("app_khxxb") : QStringLiteral("app_spxxb"),
                         customers ? QStringLiteral("khxm") : QStringLiteral("spmc"),
                         customers ? QStringLiteral("zw") : QStringLiteral("glkt"),
                         customers ? QStringLiteral("order by khxm") : QStringLiteral("order by spmc"));
    state.counters["first_open_ms"] = firstOpenMs;
    state.counters["indexed"] = till.dm->democnn.KeepsInitialsIndex;
    state.counters["rows"] = q.RecordCount();
    state.SetLabel(customers ? "customers" : "products");
}
BENCHMARK(BM_ServerByAnyReading)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picker of an empty name field: every one of the 200,000 customers or
// products, in pinyin order, read whole as the server hands it over.
void BM_ServerWholeListInPinyinOrder(benchmark::State &state) {
    Till till;
    const bool customers = state.range(0) == 0;
    TQuery &q = customers ? till.dm->qdckh : till.dm->qdcsp;
    const QString column = customers ? QStringLiteral("khxm") : QStringLiteral("spmc");
    for (auto _ : state) {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(QStringLiteral("select * from %1 where %2 like :%2 or pyzjh like :pyzjh order by %2")
                      .arg(customers ? QStringLiteral("app_khxxb") : QStringLiteral("app_spxxb"), column));
        q.ParamByName(column).setValue(QStringLiteral("%"));
        q.ParamByName(QStringLiteral("pyzjh")).setValue(QStringLiteral("%"));
        q.Open();
    }
    state.counters["rows"] = q.RecordCount();
    state.SetLabel(customers ? "customers" : "products");
}
BENCHMARK(BM_ServerWholeListInPinyinOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServerSave(benchmark::State &state) {
    Till till;
    int i = 0;
    for (auto _ : state)
        till.saveOne(++i);
}
BENCHMARK(BM_ServerSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

// Another till (a process of its own) saves without pause meanwhile.
void BM_ServerSaveBesideAnotherTill(benchmark::State &state) {
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--till"), g_socket, g_folder});
    other.waitForStarted();
    QThread::msleep(500);
    Till till;
    int i = 0;
    for (auto _ : state)
        till.saveOne(++i);
    other.kill();
    other.waitForFinished();
}
BENCHMARK(BM_ServerSaveBesideAnotherTill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

// Saves per second, all tills together, with 1, 2 and 4 tills (processes
// of their own) saving without pause for a few seconds; beside pgbench
// running the statements of a save from as many clients.
constexpr int kSaveSeconds = 6;

double pgbenchPerSecond(int clients) {
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("save.sql")));
    script.open(QIODevice::WriteOnly);
    // A save as the program sends it: the writers' lock held shared, the
    // number and the customer held, the number's check, the slip, and the
    // check that finds the customer known.
    script.write(QStringLiteral(
                     "\\set n random(1, 1000000000)\n"
                     "BEGIN;\n"
                     "SELECT pg_advisory_xact_lock_shared(%1);\n"
                     "select pg_try_advisory_xact_lock(1, :n), pg_advisory_xact_lock(2, :n % 400);\n"
                     "select count(*) as expr1001 from app_djb where djh= ('b' || :n || '-' || :client_id)::citext ;\n"
                     "insert into app_djb(djh,khxm,spmc1,dj1,sl1,je1,zje,drq) values('b' || :n || '-' || "
                     ":client_id, '客户' || :n, '冰箱', 1999.5, 1, 1999.5, 1999.5, now());\n"
                     "select count(*) as expr1001 from app_khxxb where khxm= ('客户' || (:n % 400))::citext ;\n"
                     "END;\n")
                     .arg(PostgresDialect::kWriterLock)
                     .toUtf8());
    script.close();
    QProcess pgbench;
    pgbench.start(QStringLiteral("pgbench"),
                  {QStringLiteral("-n"), QStringLiteral("-c"), QString::number(clients), QStringLiteral("-j"),
                   QString::number(clients), QStringLiteral("-T"), QString::number(kSaveSeconds), QStringLiteral("-f"),
                   script.fileName(), QStringLiteral("-h"), g_socket, QStringLiteral("-U"), QStringLiteral("kelvaro"),
                   QStringLiteral("bench")});
    pgbench.waitForFinished(-1);
    static const QRegularExpression tps(QStringLiteral("tps = ([0-9.]+)"));
    const auto m = tps.match(QString::fromUtf8(pgbench.readAllStandardOutput()));
    // Its slips gone again, so the tills' numbering goes on from their own.
    onServer(QStringLiteral("bench"), {QStringLiteral("delete from app_djb where djh like 'b%'")});
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

void BM_ServerSavesByTills(benchmark::State &state) {
    const int tills = static_cast<int>(state.range(0));
    double perSecond = 0;
    for (auto _ : state) {
        QList<QProcess *> running;
        for (int t = 0; t < tills; ++t) {
            auto *p = new QProcess;
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--till"), g_socket, g_folder, QString::number(kSaveSeconds)});
            running << p;
        }
        qint64 saved = 0;
        for (QProcess *p : running) {
            p->waitForFinished(-1);
            saved += p->readAllStandardOutput().trimmed().toLongLong();
            delete p;
        }
        perSecond = static_cast<double>(saved) / kSaveSeconds;
    }
    state.counters["saves_per_s"] = perSecond;
    state.counters["pgbench_tps"] = pgbenchPerSecond(tills);
}
BENCHMARK(BM_ServerSavesByTills)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if ((argc == 4 || argc == 5) && QByteArray(argv[1]) == "--till") {
        // Another till: saves until it is stopped or, given seconds, for
        // that long, and prints how many it saved.
        QApplication app(argc, argv);
        g_socket = QString::fromLocal8Bit(argv[2]);
        g_folder = QString::fromLocal8Bit(argv[3]);
        Till till;
        QElapsedTimer clock;
        clock.start();
        const qint64 until = argc == 5 ? QByteArray(argv[4]).toLongLong() * 1000 : -1;
        qint64 saved = 0;
        while (until < 0 || clock.elapsed() < until)
            till.saveOne(static_cast<int>(++saved));
        printf("%lld\n", saved);
        return 0;
    }
    PrivateService server("test-postgres", "bench_server");
    if (!server.Started())
        return 1;
    g_socket = server.Folder() + QStringLiteral("/run");
    g_folder = server.Scratch(QStringLiteral("till"));
    QDir().mkpath(g_folder);
    QFile ini(g_folder + QStringLiteral("/kelvaro.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[Database]\nEngine=PostgreSQL\nHost=%1\nUser=kelvaro\nDatabase=bench\n")
                  .arg(g_socket)
                  .toUtf8());
    ini.close();
    {
        QApplication app(argc, argv);
        makeShop();
        // Opened once before anything is timed: the first till to open the
        // shop makes the index of initials, which would otherwise load the
        // server during the first measurement.
        QElapsedTimer opening;
        opening.start();
        { Till first; }
        fprintf(stderr, "first start, the index of initials made for 400,000 names: %.1f s\n",
                opening.elapsed() / 1000.0);
        // As an earlier version left it: without the names, given them at the next start.
        onServer(QStringLiteral("bench"),
                 {QStringLiteral("alter table kelvaro_initials drop column name"),
                  QStringLiteral("create index kelvaro_initials_find on kelvaro_initials (tbl, initials, iid)")});
        opening.restart();
        { Till upgraded; }
        fprintf(stderr, "first start after an earlier version, the names added to the index: %.1f s\n",
                opening.elapsed() / 1000.0);
        onServer(QStringLiteral("bench"), {QStringLiteral("vacuum analyze"), QStringLiteral("checkpoint")});
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return 0;
}
