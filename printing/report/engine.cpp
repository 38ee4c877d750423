#include "printing/report/engine.h"

#include "printing/report/designer.h"
#include "printing/report/preview.h"
#include "shell/atomicfile.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/modal.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace Report {

QImage RenderImage(const Template &t, const Row &row, double dpi, const RenderOptions &options) {
    const QSizeF page = DrawnSize(t);
    const QSize size(qRound(MmToPx(page.width(), dpi)), qRound(MmToPx(page.height(), dpi)));
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    Render(p, t, row, options);
    return image;
}

bool ApplyPage(QPrinter &printer, const Template &t) {
    printer.setFullPage(true);
    return printer.setPageLayout(PageLayout(t));
}

QString PaperProblem(QPrinter &printer, const Template &t) {
    const QPageLayout wanted = PageLayout(t);
    const QSizeF want = wanted.fullRect(QPageLayout::Point).size();
    const QSizeF got = printer.pageLayout().fullRect(QPageLayout::Point).size();
    constexpr double slack = 1.5; // points: about half a millimetre
    bool fits = std::abs(want.width() - got.width()) <= slack && std::abs(want.height() - got.height()) <= slack;
    if (fits && printer.outputFormat() == QPrinter::NativeFormat) {
        // The print engine may keep a size that the printer cannot feed: a
        // custom size outside its limits, or any custom size on a printer
        // that knows only its named papers.
        const QPrinterInfo info(printer);
        const QSizeF paper = wanted.pageSize().size(QPageSize::Point);
        const auto same = [&](const QSizeF &a) {
            return std::abs(a.width() - paper.width()) <= slack && std::abs(a.height() - paper.height()) <= slack;
        };
        bool named = false;
        for (const QPageSize &size : info.supportedPageSizes())
            named = named || same(size.size(QPageSize::Point)) || same(size.size(QPageSize::Point).transposed());
        if (!info.isNull() && !named) {
            const QSizeF low = info.minimumPhysicalPageSize().size(QPageSize::Point);
            const QSizeF high = info.maximumPhysicalPageSize().size(QPageSize::Point);
            const auto within = [&](const QSizeF &s) {
                return (!low.isValid() || (s.width() >= low.width() - slack && s.height() >= low.height() - slack)) &&
                       (!high.isValid() || high.isEmpty() ||
                        (s.width() <= high.width() + slack && s.height() <= high.height() + slack));
            };
            fits = info.supportsCustomPageSizes() && (within(paper) || within(paper.transposed()));
        }
    }
    if (fits)
        return QString();
    const QSizeF mm = t.pageSize;
    return QStringLiteral("打印机“%1”不能使用 %2 × %3 毫米的纸张，没有打印。\n"
                          "请在这台打印机的属性里添加这个尺寸的自定义纸张，或者选择别的打印机。")
        .arg(printer.printerName(), QString::number(mm.width()), QString::number(mm.height()));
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
    // A file is not a printer: no printer's correction applies to it.
    if (printer.outputFormat() == QPrinter::NativeFormat)
        o.calibration = t.calibrations.value(printer.printerName());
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
    PrintTo(printer, t, row, baseDir, kind);
}

bool PrintWithDialog(const Template &t, const Row &row, const QString &baseDir, QWidget *parent, PrintKind kind) {
    QPrinter printer(QPrinter::HighResolution);
    ApplyPage(printer, t);
    printer.setCopyCount(1);
    printer.setCollateCopies(false);
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer installed: the dialog's file printer makes a PDF.
        printer.setOutputFormat(QPrinter::PdfFormat);
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, 1);
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return false;
    PrintAccepted(printer, t, row, baseDir, kind);
    return true;
}

void ExportPdf(const QString &file, const Template &t, const Row &row, const QString &baseDir) {
    // Made in memory and written whole: a full disk leaves no broken PDF.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(1200);
    writer.setPageLayout(PageLayout(t));
    writer.setCreator(QStringLiteral("Kelvaro"));
    QPainter p;
    if (!p.begin(&writer))
        throw Exception(QStringLiteral("Unable to write to %1").arg(file));
    RenderOptions o;
    o.baseDir = baseDir;
    Render(p, t, row, o);
    p.end();
    if (!AtomicFile::Write(file, pdf.data(), AtomicFile::Links::Replace))
        throw Exception(QStringLiteral("Unable to write to %1").arg(file));
}

void ExportPng(const QString &file, const Template &t, const Row &row, const QString &baseDir, double dpi) {
    RenderOptions o;
    o.baseDir = baseDir;
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!RenderImage(t, row, dpi, o).save(&png, "PNG") ||
        !AtomicFile::Write(file, png.data(), AtomicFile::Links::Replace))
        throw Exception(QStringLiteral("Unable to write to %1").arg(file));
}

void SavePrepared(const Prepared &prepared, const QString &file) {
    QJsonObject row;
    for (auto it = prepared.row.cbegin(); it != prepared.row.cend(); ++it)
        row.insert(it.key(), it.value());
    QJsonObject root{{QStringLiteral("kind"), QStringLiteral("kelvaro-prepared-report")},
                     {QStringLiteral("template"), QJsonDocument::fromJson(ToJson(prepared.layout)).object()},
                     {QStringLiteral("row"), row},
                     {QStringLiteral("baseDir"), prepared.baseDir}};
    if (!AtomicFile::Write(file, QJsonDocument(root).toJson(), AtomicFile::Links::Replace))
        throw Exception(QStringLiteral("Unable to write to %1").arg(file));
}

Prepared LoadPrepared(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("文件无法读取：%1").arg(file));
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("kind")).toString() != QLatin1String("kelvaro-prepared-report"))
        throw Exception(QStringLiteral("不是 Kelvaro 保存的报表：%1").arg(file));
    Prepared p;
    p.layout = FromJson(QJsonDocument(root.value(QStringLiteral("template")).toObject()).toJson(), file);
    const QJsonObject row = root.value(QStringLiteral("row")).toObject();
    for (auto it = row.begin(); it != row.end(); ++it)
        p.row.insert(it.key(), it.value().toString());
    p.baseDir = root.value(QStringLiteral("baseDir")).toString();
    return p;
}

} // namespace Report

void TReport::LoadFromFile(const QString &path) {
    m_template = Report::Load(path);
    m_path = path;
}

QString TReport::BaseDir() const {
    return QFileInfo(m_path).absolutePath();
}

void TReport::ShowReport(const Report::Row &row, QWidget *parent) {
    TPreviewForm preview({m_template, row, BaseDir()}, parent);
    Modal::Exec(preview);
}

bool TReport::PrintReport(const Report::Row &row, QWidget *parent) {
    return Report::PrintWithDialog(m_template, row, BaseDir(), parent);
}

void TReport::DesignReport(const Report::Row &row, const QStringList &fields, QWidget *parent) {
    TDesignerForm designer(m_template, m_path, row, fields, parent);
    Modal::Exec(designer);
}
