// A long slip list on the query tab, as the operator meets it:
//   build/bench/bench_list N [--server]
// N slips since 2020 (default 200,000), all of them listed, then the list
// scrolled to its end the way the scroll bar does it, then dragged back to
// its middle and its top. Prints the wall time of the listing, of the whole
// scroll and of its longest single step (a stall the operator sees), and
// how far the program's resident memory rose above what it was before the
// listing (its high-water mark, reset first). Then the list is exported to
// .xlsx, its time and memory the same way. With --server the shop is on a
// private PostgreSQL server (scripts/test-postgres), started and stopped here.
#include "app/formmain.h"
#include "data/database.h"
#include "data/datasource.h"
#include "data/demodm.h"
#include "data/firstcontent.h"
#include "data/query.h"
#include "privateservice.h"
#include "query/querytab.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/desktop.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "widgets/controls.h"
#include "widgets/dbgrid.h"
#include "widgets/filedialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

// Resident memory, current and highest, in MB, as the kernel counts it.
double statusMb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The slip columns a counter slip fills, spread over the days since 2020.
QString fillStatement(int slips, bool server) {
    if (server)
        return QStringLiteral(
                   "insert into app_djb (djh, khxm, pyzjh, lxdh, khdz, spmc1, dj1, sl1, je1, spmc2, dj2, sl2, je2, zje, "
                   "drq, kpy, xsy, fkfs, ys, sfzf) "
                   "select lpad(i::text, 10, '0'), substr('张王李赵刘陈杨黄', i % 8 + 1, 1) || '客户' || (i % 400), "
                   "substr('zwlzlcyh', i % 8 + 1, 1) || 'kh' || (i % 400), '13900001111', '北京市朝阳区建国路88号', "
                   "'海尔冰箱BCD-216', 1999.5, 2, 3999, '格力空调KFR-35GW', 3299, 1, 3299, 7298, "
                   "timestamp '2020-01-01' + ((i - 1)::bigint * 2537 / %1) * interval '1 day', "
                   "'李四', '王五', case when i % 2 = 1 then '现金' else '刷卡' end, '白', '' "
                   "from generate_series(1, %1) i")
            .arg(slips);
    return QStringLiteral(
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
               "insert into app_djb (djh, khxm, pyzjh, lxdh, khdz, spmc1, dj1, sl1, je1, spmc2, dj2, sl2, je2, zje, "
               "drq, kpy, xsy, fkfs, ys, sfzf) "
               "select substr('000000000' || i, -10, 10), substr('张王李赵刘陈杨黄', i % 8 + 1, 1) || '客户' || (i % 400), "
               "substr('zwlzlcyh', i % 8 + 1, 1) || 'kh' || (i % 400), '13900001111', '北京市朝阳区建国路88号', "
               "'海尔冰箱BCD-216', 1999.5, 2, 3999, '格力空调KFR-35GW', 3299, 1, 3299, 7298, "
               "datetime('2020-01-01', '+' || ((i - 1) * 2537 / %1) || ' days'), "
               "'李四', '王五', case when i % 2 = 1 then '现金' else '刷卡' end, '白', '' from n")
        .arg(slips);
}

void run(QSqlDatabase db, const QString &folder, int slips, bool server) {
    QSqlQuery fill(db);
    if (!fill.exec(fillStatement(slips, server)))
        qFatal("%s", qPrintable(fill.lastError().text()));
    fill.finish();
    // As autovacuum has it a minute after a large import.
    if (server && !fill.exec(QStringLiteral("analyze")))
        qFatal("%s", qPrintable(fill.lastError().text()));

    TGlobal settings(folder + QStringLiteral("/kelvaro.ini"));
    TFormmain form(settings);
    TDemoDM dm;
    form.SetDataModule(&dm);
    Database::Open(dm);
    form.FormShow();
    form.resize(1024, 768);
    form.show();
    TQueryTab &tab = *form.TabSheet2;
    form.pg1->setCurrentWidget(&tab);
    tab.Enter();
    QApplication::processEvents();
    tab.Edit37->setText(QString());
    tab.Edit38->setText(QString());
    tab.Edit39->setText(QStringLiteral("2020-01-01"));
    tab.Edit40->setText(QString());

    const double before = statusMb("VmRSS:");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    tab.BitBtn15Click();
    TDBGrid &grid = *tab.DBGrid1;
    grid.viewport()->repaint();
    const double openMs = clock.nsecsElapsed() / 1e6;

    // The scroll bar held at its end: each step brings the next rows in.
    double longest = 0;
    int steps = 0;
    QElapsedTimer whole;
    whole.start();
    auto step = [&](int value) {
        QElapsedTimer one;
        one.start();
        grid.verticalScrollBar()->setValue(value);
        QApplication::processEvents();
        grid.viewport()->repaint();
        longest = std::max(longest, one.nsecsElapsed() / 1e6);
        ++steps;
    };
    TDataSource &source = *grid.DataSource();
    while (source.canFetchMore(QModelIndex()))
        step(grid.verticalScrollBar()->maximum());
    step(grid.verticalScrollBar()->maximum());
    const double scrollMs = whole.nsecsElapsed() / 1e6;
    const int rows = source.rowCount();
    // Dragged back to the middle and to the top, then to the end again.
    for (int value : {grid.verticalScrollBar()->maximum() / 2, 0, grid.verticalScrollBar()->maximum()})
        step(value);

    printf("%d slips%s: listed in %.0f ms; %d rows scrolled to the end in %.0f ms, %d steps, longest step %.1f ms; "
           "memory %.0f MB before, peak %.0f MB above it; sum %s\n",
           slips, server ? " on the server" : "", openMs, rows, scrollMs, steps, longest, before,
           statusMb("VmHWM:") - before, qPrintable(tab.SumText()));
    fflush(stdout);

    // The whole list exported to .xlsx (as far as a sheet goes).
    FileDialogs::SetScripted(true);
    Desktop::SetOpener([](const QString &) { return true; });
    const QString file = folder + QStringLiteral("/list.xlsx");
    FileDialogs::QueueAnswer(file, QStringLiteral("Excel 2007+ (*.xlsx)"));
    const double exportBefore = statusMb("VmRSS:");
    resetPeak();
    clock.restart();
    tab.BitBtn16Click();
    const double exportMs = clock.nsecsElapsed() / 1e6;
    Msg::TakeShown();
    printf("exported to .xlsx in %.0f ms, %.1f MB; memory peak %.0f MB above what it was before\n", exportMs,
           QFileInfo(file).size() / 1e6, statusMb("VmHWM:") - exportBefore);
    dm.qdjcx.Close();
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool server = argc > 2 && QByteArray(argv[2]) == "--server";
    const int slips = argc > 1 ? QByteArray(argv[1]).toInt() : 200'000;
    QApplication app(argc, argv);
    Clock::SetFixed(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    Msg::SetScripted(true);
    if (!server) {
        QTemporaryDir dir;
        App::SetProgramFile(dir.filePath(QStringLiteral("kelvaro")));
        QString error;
        if (!FirstContent::Create(dir.filePath(QStringLiteral("qvnDemo.mdb")), &error))
            qFatal("%s", qPrintable(error));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
            db.setDatabaseName(dir.filePath(QStringLiteral("qvnDemo.mdb")));
            db.open();
            run(db, dir.path(), slips, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
        return 0;
    }
    PrivateService service("test-postgres", "bench_list");
    if (!service.Started())
        return 1;
    const QString socket = service.Folder() + QStringLiteral("/run");
    const QString folder = service.Scratch(QStringLiteral("till"));
    QDir().mkpath(folder);
    App::SetProgramFile(folder + QStringLiteral("/kelvaro"));
    QFile ini(folder + QStringLiteral("/kelvaro.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(
        QStringLiteral("[Database]\nEngine=PostgreSQL\nHost=%1\nUser=kelvaro\nDatabase=bench\n").arg(socket).toUtf8());
    ini.close();
    const QString options = QStringLiteral("host='%1' user='kelvaro' dbname='%2'");
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
        admin.setConnectOptions(options.arg(socket, QStringLiteral("postgres")));
        if (!admin.open() || !QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE bench TEMPLATE kelvaro_template")))
            qFatal("%s", qPrintable(admin.lastError().text()));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
    QString error;
    if (!FirstContent::CreateOnServer(options.arg(socket, QStringLiteral("bench")), &error))
        qFatal("%s", qPrintable(error));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-fill"));
        db.setConnectOptions(options.arg(socket, QStringLiteral("bench")));
        if (!db.open())
            qFatal("%s", qPrintable(db.lastError().text()));
        run(db, folder, slips, true);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
    return 0;
}
