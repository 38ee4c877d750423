// Look-ups by the initials people say:
//   build/bench/bench_lookup
// the second try of a look-up (every name's initials by any reading) over
// 20,000 and 200,000 customers and products, beside the sqlite3 shell
// reading the whole list, and the whole customer list in pinyin order (the
// picker of an empty name field). Wall time.
#include "shop.h"

#include "data/connection.h"
#include "data/initialsindex.h"
#include "entry/lookup.h"
#include "text/hzspell.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

// Names as a shop has them: common surnames and given names, product words
// with brands and models.
void fill(Shop &shop, int names = 20000) {
    const QString surnames = QStringLiteral(
        "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤单解");
    const QString given =
        QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华红玉兰萍建华文辉力明永健世");
    const QStringList goods = {QStringLiteral("空调"),    QStringLiteral("冰箱"),   QStringLiteral("洗衣机"),
                               QStringLiteral("电视"),    QStringLiteral("热水器"), QStringLiteral("自行车"),
                               QStringLiteral("电饭煲"),  QStringLiteral("微波炉"), QStringLiteral("弹簧床垫"),
                               QStringLiteral("长城宽带")};
    const QStringList brands = {QStringLiteral("海尔"), QStringLiteral("格力"), QStringLiteral("美的"),
                                QStringLiteral("长虹"), QStringLiteral("TCL"),  QStringLiteral("重庆")};
    QRandomGenerator random(42);
    QSqlDatabase db = shop.dm->democnn.Database();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into app_khxxb (khxm, pyzjh, lxdh) values (?, ?, '139')"));
    for (int i = 0; i < names; ++i) {
        QString name = surnames.at(random.bounded(surnames.size()));
        for (int n = 1 + random.bounded(2); n > 0; --n)
            name += given.at(random.bounded(given.size()));
        q.addBindValue(name);
        q.addBindValue(PinyinInitials(name));
        q.exec();
    }
    q.prepare(QStringLiteral("insert into app_spxxb (spmc, pyzjh, dj) values (?, ?, 100)"));
    for (int i = 0; i < names; ++i) {
        const QString name = brands.at(random.bounded(brands.size())) + goods.at(random.bounded(goods.size())) +
                             QString::number(random.bounded(1000));
        q.addBindValue(name);
        q.addBindValue(PinyinInitials(name));
        q.exec();
    }
    db.commit();
    // The names taken into the index of initials, as the first look-up
    // after they were added does.
    InitialsIndex::Refresh(shop.dm->democnn);
}

// The anchor: the sqlite3 shell reading the whole list (every row, every
// column), the process's wall time, the middle of five runs.
double fullScanMs(Shop &shop, const QString &table) {
    QList<double> runs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        QProcess shell;
        shell.setStandardOutputFile(QProcess::nullDevice());
        shell.start(QStringLiteral("sqlite3"), {shop.dir.filePath(QStringLiteral("qvnDemo.mdb")),
                                                QStringLiteral("select * from %1;").arg(table)});
        shell.waitForFinished(-1);
        runs << clock.nsecsElapsed() / 1e6;
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Argument: names in each list. The entry tab's way: the rows are matched,
// and only none, one or several is asked for before the picker shows them.
void BM_CustomersByAnyReading(benchmark::State &state) {
    Shop shop(0);
    fill(shop, static_cast<int>(state.range(0)));
    const int before = shop.dm->democnn.StatementsRun();
    for (auto _ : state)
        OpenByAnyReading(shop.dm->qdckh, QStringLiteral("app_khxxb"), QStringLiteral("khxm"), QStringLiteral("zw"),
                         QStringLiteral("order by khxm"));
    state.counters["statements"] =
        static_cast<double>(shop.dm->democnn.StatementsRun() - before) / static_cast<double>(state.iterations());
    state.counters["sqlite3_full_scan_ms"] = fullScanMs(shop, QStringLiteral("app_khxxb"));
}
BENCHMARK(BM_CustomersByAnyReading)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProductsByAnyReading(benchmark::State &state) {
    Shop shop(0);
    fill(shop, static_cast<int>(state.range(0)));
    const int before = shop.dm->democnn.StatementsRun();
    for (auto _ : state)
        OpenByAnyReading(shop.dm->qdcsp, QStringLiteral("app_spxxb"), QStringLiteral("spmc"), QStringLiteral("glkt"),
                         QStringLiteral("order by spmc"));
    state.counters["statements"] =
        static_cast<double>(shop.dm->democnn.StatementsRun() - before) / static_cast<double>(state.iterations());
    state.counters["sqlite3_full_scan_ms"] = fullScanMs(shop, QStringLiteral("app_spxxb"));
}
BENCHMARK(BM_ProductsByAnyReading)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AllCustomersInPinyinOrder(benchmark::State &state) {
    Shop shop(0);
    fill(shop);
    TQuery &q = shop.dm->qdckh;
    for (auto _ : state) {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(QStringLiteral("select * from app_khxxb where khxm like :khxm or pyzjh like :pyzjh order by khxm"));
        q.ParamByName(QStringLiteral("khxm")).setValue(QStringLiteral("%"));
        q.ParamByName(QStringLiteral("pyzjh")).setValue(QStringLiteral("%"));
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
    }
}
BENCHMARK(BM_AllCustomersInPinyinOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
