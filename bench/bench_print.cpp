// Printing at the counter:
//   build/bench/bench_print
// opening the preview (buffer filled, template loaded, page drawn) and
// writing one slip page as PDF.
#include "shop.h"

#include "printing/report/engine.h"
#include "printing/report/preview.h"
#include "printing/slipprinter.h"

#include <benchmark/benchmark.h>

namespace {

// Each iteration repeats the whole opening: the buffer is refilled and the template reloaded
// inside the loop, so both are timed along with the drawing of the page.
void BM_OpenPreview(benchmark::State &state) {
    Shop shop(1000);
    shop.FillTypicalSlip();
    TSlipPrinter &printer = shop.form->Printer();
    BenchMark("previews-begin");
    for (auto _ : state) {
        printer.FillBuffer();
        printer.rmkdst.LoadFromFile(printer.TemplatePathOrStop());
        TPreviewForm preview(
            {printer.rmkdst.Layout(), printer.BufferRow(), shop.dir.filePath(QStringLiteral("report"))});
        // Reading the current row's size keeps the constructed preview in use, so the optimizer
        // cannot drop its construction.
        benchmark::DoNotOptimize(preview.Current().row.size());
    }
    BenchMark("previews-end");
}
BENCHMARK(BM_OpenPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_SlipPageToPdf(benchmark::State &state) {
    Shop shop(0);
    // The slip's row is built once before the loop, so only the PDF export is timed, each
    // iteration writing to the same path.
    const Report::Row row = shop.BufferTypicalSlip();
    const QString file = shop.dir.filePath(QStringLiteral("slip.pdf"));
    for (auto _ : state)
        Report::ExportPdf(file, shop.Layout(), row, QString());
}
BENCHMARK(BM_SlipPageToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
