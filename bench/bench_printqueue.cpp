// A slip to a real print queue:
//   build/bench/bench_printqueue
// from the click on the print dialog's 打印 to the job handed to CUPS: the
// template's page put on the printer, the paper and the printer's border
// checked, the page drawn into the print file and the file submitted; on a
// queue printing to the edge, CUPS's Epson 24-pin driver and its generic
// PostScript one. And the preview opening with a real default printer,
// whose border it shows. Wall time. The benchmark starts the tests' private
// scheduler (scripts/test-cups) and stops it afterwards.
#include "privateservice.h"
#include "shop.h"

#include "printing/report/preview.h"
#include "printing/report/printer.h"
#include "printing/slipprinter.h"

#include <QApplication>
#include <QPrinter>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

bool queueIdle() {
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
    lpstat.waitForFinished();
    return lpstat.readAllStandardOutput().trimmed().isEmpty();
}

const char *const kQueues[] = {"kelvaro-slip", "kelvaro-epson24", "kelvaro-margins"};

void BM_PrintAcceptedToQueue(benchmark::State &state) {
    const QString queue = QLatin1String(kQueues[state.range(0)]);
    state.SetLabel(kQueues[state.range(0)]);
    Shop shop(1000);
    const Report::Row row = shop.BufferTypicalSlip();
    for (auto _ : state) {
        // As the print dialog leaves it: the printer chosen, its own paper on.
        state.PauseTiming();
        auto device = std::make_unique<QPrinter>(QPrinter::HighResolution);
        device->setPrinterName(queue);
        state.ResumeTiming();
        Report::PrintAccepted(*device, shop.Layout(), row, shop.ReportDir());
        state.PauseTiming();
        device.reset();
        // The previous slip's filters must not eat into the next measurement.
        while (!queueIdle())
            QThread::msleep(50);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrintAcceptedToQueue)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_OpenPreviewWithPrinter(benchmark::State &state) {
    qputenv("PRINTER", "kelvaro-epson24");
    Shop shop(1000);
    const Report::Row row = shop.BufferTypicalSlip();
    for (auto _ : state) {
        TPreviewForm preview({shop.Layout(), row, shop.ReportDir()});
        benchmark::DoNotOptimize(preview.OverflowWarning());
    }
    qunsetenv("PRINTER");
}
BENCHMARK(BM_OpenPreviewWithPrinter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrivateService scheduler("test-cups", "bench_printqueue");
    if (!scheduler.Started())
        return 1;
    qputenv("CUPS_SERVER", (scheduler.Folder() + QStringLiteral("/cups.sock")).toLocal8Bit());
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return 0;
}
