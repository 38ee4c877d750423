#include "printing/report/printer.h"

#include "shell/errors.h"
#include "shell/messages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace Report {

bool ApplyPage(QPrinter &printer, const Template &t) {
    // Orientation, paper, then the full page. A page layout in standard mode
    // puts the painter's origin at the corner of the printer's printable
    // area, which shifts every value by the driver's margin; and a layout
    // without margins is refused outright by a printer that has them.
    printer.setPageOrientation(t.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageSize(PageLayout(t).pageSize());
    printer.setFullPage(true);
    const QSizeF got = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    const QSizeF want = DrawnSize(t);
    return printer.fullPage() && std::abs(got.width() - want.width()) <= 0.5 &&
           std::abs(got.height() - want.height()) <= 0.5;
}

namespace {

// Where the tool that adds a paper to a printer's driver is: beside the program.
QString PaperToolCommand() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/kelvaro-paper");
    return QFileInfo::exists(beside) ? beside : QStringLiteral("kelvaro-paper");
}

} // namespace

QString PaperProblem(QPrinter &printer, const Template &t) {
    const QPageLayout wanted = PageLayout(t);
    const QSizeF want = wanted.fullRect(QPageLayout::Point).size();
    const QSizeF got = printer.pageLayout().fullRect(QPageLayout::Point).size();
    constexpr double slack = 1.5; // points: about half a millimetre
    bool fits = std::abs(want.width() - got.width()) <= slack && std::abs(want.height() - got.height()) <= slack;
    const QSizeF mm = t.pageSize;
    const QString refused = QStringLiteral("打印机“%1”不能使用 %2 × %3 毫米的纸张，没有打印。\n")
                                .arg(printer.printerName(), QString::number(mm.width()), QString::number(mm.height()));
    if (!fits)
        return refused + QStringLiteral("请选择别的打印机。");
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return QString();
    // The print engine keeps any size it is given; whether the printer can
    // feed it is the driver's to say: one of its named papers, or a custom
    // size within its limits.
    const QPrinterInfo info(printer);
    if (info.isNull())
        return QString();
    const QSizeF paper = wanted.pageSize().size(QPageSize::Point);
    // The paper as it is fed: a turned sheet is another paper to the driver.
    const auto same = [&](const QSizeF &a) {
        return std::abs(a.width() - paper.width()) <= slack && std::abs(a.height() - paper.height()) <= slack;
    };
    QStringList names;
    for (const QPageSize &size : info.supportedPageSizes()) {
        if (same(size.size(QPageSize::Point)))
            return QString();
        names << size.name();
    }
    if (!info.supportsCustomPageSizes()) {
        if (names.size() > 6)
            names = names.mid(0, 6) << QStringLiteral("…");
        return refused + QStringLiteral("这台打印机的驱动只认得几种固定的纸张（%1），不能用自定义的尺寸。\n"
                                        "给它加上这种纸张：在终端里运行\n    sudo %2 %3 %4x%5\n然后重新打印。"
                                        "也可以在预览的“页面设置”里改用它认得的纸张，或者选择别的打印机。")
                             .arg(names.join(QStringLiteral("、")), PaperToolCommand(), printer.printerName(),
                                  QString::number(mm.width()), QString::number(mm.height()));
    }
    const QSizeF low = info.minimumPhysicalPageSize().size(QPageSize::Millimeter);
    const QSizeF high = info.maximumPhysicalPageSize().size(QPageSize::Millimeter);
    const auto within = [&](const QSizeF &s) {
        constexpr double mmSlack = 0.5;
        return (!low.isValid() || (s.width() >= low.width() - mmSlack && s.height() >= low.height() - mmSlack)) &&
               (!high.isValid() || high.isEmpty() ||
                (s.width() <= high.width() + mmSlack && s.height() <= high.height() + mmSlack));
    };
    if (within(mm))
        return QString();
    return refused + QStringLiteral("这台打印机能用的纸张：宽 %1～%2 毫米，高 %3～%4 毫米。\n"
                                    "请在“报表设计”的“纸张与底图”里改用它能用的尺寸，或者选择别的打印机。")
                         .arg(MmText(low.width()), MmText(high.width()), MmText(low.height()), MmText(high.height()));
}

QMarginsF UnprintableBorder(const QPrinter &printer, const Template &t) {
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return {};
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    // The driver's margins are the paper's as it is fed; a landscape page is
    // drawn turned a quarter clockwise on it, so the paper's left edge is
    // the top of the page.
    const QMarginsF paper = layout.minimumMargins();
    if (!t.landscape)
        return paper;
    return {paper.bottom(), paper.left(), paper.top(), paper.right()};
}

Calibration CalibrationFor(const QPrinter &printer, const Template &t) {
    // A file is not a printer: no printer's correction applies to it.
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return {};
    return t.calibrations.value(printer.printerName());
}

Unprintable OnDefaultPrinter(const Template &t, const Row &row) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return FindUnprintable(t, row, QString(), {});
    QPrinter printer(info, QPrinter::ScreenResolution);
    ApplyPage(printer, t);
    return FindUnprintable(t, row, printer.printerName(), UnprintableBorder(printer, t));
}

void PrintTo(QPrinter &printer, const Template &t, const Row &row, const QString &baseDir, PrintKind kind) {
    if (printer.docName().isEmpty())
        printer.setDocName(kind == PrintKind::Calibration ? QStringLiteral("Kelvaro 校准页")
                                                          : QStringLiteral("Kelvaro 销售单 %1").arg(row.value("djh")));
    QPainter p;
    if (!p.begin(&printer))
        throw Exception(QStringLiteral("打印机无法开始打印：%1").arg(printer.printerName()));
    RenderOptions o;
    o.baseDir = baseDir;
    o.calibration = CalibrationFor(printer, t);
    switch (kind) {
    case PrintKind::Slip:
        Render(p, t, row, o);
        break;
    case PrintKind::PlainPaperCheck:
        o.background = true;
        o.backgroundOpacity = 1;
        Render(p, t, row, o);
        break;
    case PrintKind::Calibration: {
        // Printed as the printer prints uncorrected, so what is measured is its own error.
        Template plain = t;
        plain.offset = QPointF();
        RenderCalibration(p, plain);
        break;
    }
    }
    p.end();
}

void PrintAccepted(QPrinter &printer, const Template &t, const Row &row, const QString &baseDir, PrintKind kind) {
    ApplyPage(printer, t);
    const QString problem = PaperProblem(printer, t);
    if (!problem.isEmpty()) {
        Msg::ShowMessage(problem);
        Abort();
    }
    if (kind != PrintKind::Calibration) {
        const Unprintable cut =
            FindUnprintable(t, row, printer.printerName(), UnprintableBorder(printer, t), CalibrationFor(printer, t));
        if (!cut.isEmpty() && !Msg::Ask(cut.Text() + QStringLiteral("\n仍然打印吗？")))
            Abort();
    }
    PrintTo(printer, t, row, baseDir, kind);
}

} // namespace Report
