// The query tab on a large shop:
//   build/bench/bench_query
// a million slips over four years; searches of the last 30 days and the
// export of 65,535 slips to .xls and .xlsx, beside the sqlite3 shell
// writing the same rows as CSV.
#include "shop.h"

#include "query/export.h"
#include "query/querytab.h"
#include "shell/clock.h"
#include "shell/desktop.h"
#include "widgets/controls.h"
#include "widgets/filedialogs.h"

#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSlips = 1'000'000;

// Slips spread over the days up to today, a few hundred customers.
Shop &bigShop() {
    // The lambda runs on the first call only; every benchmark then shares this one shop and its
    // query tab, which later benchmarks find as earlier ones left it.
    static Shop *shop = [] {
        // Fixing the clock at the last slip's day keeps the 30-day window over the same rows on
        // every run.
        Clock::SetFixed(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
        auto *s = new Shop(0);
        QSqlDatabase db = s->dm->democnn.Database();
        // All million inserts run inside one transaction, committed once after the loop.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("insert into app_djb (djh, khxm, pyzjh, spmc1, dj1, sl1, je1, zje, drq, fkfs, ys, sfzf) "
                           "values (?, ?, ?, '冰箱', 1999.5, 1, 1999.5, 1999.5, ?, ?, '白', '')"));
        const QString surnames = QStringLiteral("张王李赵刘陈杨黄");
        const QString initials = QStringLiteral("zwlzlcyh");
        const QDate last(2026, 12, 11);
        for (int i = 1; i <= kSlips; ++i) {
            q.addBindValue(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
            // Names cycle through 8 surnames and 400 numbers: i = 9 gives surname index 1, so
            // 王客户9, and initials wkh9.
            q.addBindValue(surnames[i % 8] + QStringLiteral("客户%1").arg(i % 400));
            q.addBindValue(initials[i % 8] + QStringLiteral("kh%1").arg(i % 400));
            // Seven hundred slips per day counted back from the last: i = kSlips is on 2026-12-11,
            // i = kSlips - 700 on 2026-12-10, and i = 1 is 1,428 days back.
            q.addBindValue(last.addDays(-(kSlips - i) / 700).toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
            q.addBindValue(i % 2 ? QStringLiteral("现金") : QStringLiteral("刷卡"));
            q.exec();
        }
        db.commit();
        // The tab gets its data module only after the rows are committed.
        s->form->TabSheet2->SetDataModule(s->dm.get());
        return s;
    }();
    return *shop;
}

void BM_OpenTabLast30Days(benchmark::State &state) {
    TQueryTab &tab = *bigShop().form->TabSheet2;
    for (auto _ : state)
        tab.Enter();
    state.SetLabel(tab.SumText().toStdString());
}
BENCHMARK(BM_OpenTabLast30Days)->Unit(benchmark::kMillisecond);

void BM_NameSearchLast30Days(benchmark::State &state) {
    TQueryTab &tab = *bigShop().form->TabSheet2;
    tab.Enter();
    // 张 is the surname of every slip with i % 8 == 2, one in eight.
    tab.Edit37->setText(QStringLiteral("张"));
    for (auto _ : state)
        tab.BitBtn15Click();
    state.SetLabel(tab.SumText().toStdString());
}
BENCHMARK(BM_NameSearchLast30Days)->Unit(benchmark::kMillisecond);

void BM_InitialsSearchLast30Days(benchmark::State &state) {
    TQueryTab &tab = *bigShop().form->TabSheet2;
    tab.Enter();
    // The initials starting zkh1 belong to slips with i % 8 of 0 or 3 and i % 400 of 1, 10 to 19
    // or 100 to 199.
    tab.Edit37->setText(QStringLiteral("zkh1"));
    for (auto _ : state)
        tab.BitBtn15Click();
    state.SetLabel(tab.SumText().toStdString());
}
BENCHMARK(BM_InitialsSearchLast30Days)->Unit(benchmark::kMillisecond);

// The sqlite3 shell writing the same rows, all columns, as CSV: the anchor
// an export is measured against (wall time, the process included).
double csvAnchorMs(Shop &shop, const QString &from) {
    const QString file = shop.dir.filePath(QStringLiteral("anchor.csv"));
    QElapsedTimer clock;
    clock.start();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-csv"), QStringLiteral("-header"), shop.dir.filePath(QStringLiteral("qvnDemo.mdb")),
                 QStringLiteral(".output %1").arg(file),
                 QStringLiteral("select * from app_djb where drq >= '%1' order by iid;").arg(from)});
    // A timeout of -1 waits for the shell however long the export takes.
    shell.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}

// Argument: 0 for .xls, 1 for .xlsx. The newest 65,535 slips, as the list shows them.
void BM_Export65535Slips(benchmark::State &state) {
    const bool xlsx = state.range(0) != 0;
    Shop &shop = bigShop();
    TQueryTab &tab = *shop.form->TabSheet2;
    tab.Enter();
    // All four fields are cleared because the shared tab may still hold the name text set by an
    // earlier search.
    tab.Edit39->setText(QString());
    tab.Edit40->setText(QString());
    tab.Edit38->setText(QString());
    tab.Edit37->setText(QString());
    // 65535 / 700 is 93 days back, 2026-09-09; each of the days from 0 to 93 back holds 700 slips,
    // 65,800 in all.
    const QDate from = QDate(2026, 12, 11).addDays(-(65535 / 700));
    tab.Edit39->setText(from.toString(QStringLiteral("yyyy-MM-dd")));
    tab.BitBtn15Click();
    FileDialogs::SetScripted(true);
    // The opener is replaced by one that only returns true.
    Desktop::SetOpener([](const QString &) { return true; });
    const QString file = shop.dir.filePath(xlsx ? QStringLiteral("export.xlsx") : QStringLiteral("export.xls"));
    for (auto _ : state) {
        // The last iteration's file is removed before each export starts.
        QFile::remove(file);
        // A path and filter are queued for the save dialog, and a Yes for the message the export
        // asks, before each click.
        FileDialogs::QueueAnswer(file,
                                 xlsx ? QStringLiteral("Excel 2007+ (*.xlsx)") : QStringLiteral("Excel文件(*.xls)"));
        Msg::QueueAnswer(Msg::Answer::Yes);
        tab.BitBtn16Click();
        Msg::TakeShown();
    }
    // The CSV anchor runs once, after the timed loop, from the same day written in the stored drq
    // format.
    state.counters["csv_anchor_ms"] = csvAnchorMs(shop, from.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
    state.SetLabel(QStringLiteral("%1 rows listed, %2 MB")
                       .arg(shop.dm->qdjcx.RecordCount())
                       .arg(QFileInfo(file).size() / 1e6)
                       .toStdString());
}
BENCHMARK(BM_Export65535Slips)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
