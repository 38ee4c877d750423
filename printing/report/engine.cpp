#include "printing/report/engine.h"

#include "shell/atomicfile.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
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
#include <QRadioButton>

#include <cmath>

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

QString mmText(double mm) {
    return QString::number(std::round(mm * 10) / 10);
}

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
                         .arg(mmText(low.width()), mmText(high.width()), mmText(low.height()), mmText(high.height()));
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

QString Unprintable::Text() const {
    QStringList lines;
    if (!offPaper.isEmpty())
        lines << QStringLiteral("超出纸张，打印不出来：%1").arg(offPaper.join(QStringLiteral("、")));
    if (!inBorder.isEmpty())
        lines << QStringLiteral("落在打印机“%1”打不到的纸边上（左 %2、上 %3、右 %4、下 %5 毫米），打印不出来：%6")
                     .arg(printer, mmText(border.left()), mmText(border.top()), mmText(border.right()),
                          mmText(border.bottom()), inBorder.join(QStringLiteral("、")));
    return lines.join(QLatin1Char('\n'));
}

Unprintable FindUnprintable(const Template &t, const Row &row, const QString &printer, const QMarginsF &border,
                            const Calibration &calibration) {
    Unprintable u;
    u.printer = printer;
    u.border = border;
    const QRectF paper(QPointF(0, 0), DrawnSize(t));
    const QVector<int> off = OutsideArea(t, row, paper, calibration);
    for (int i : off)
        u.offPaper << Described(t.items[i].text);
    if (!border.isNull())
        for (int i : OutsideArea(t, row, paper.marginsRemoved(border), calibration))
            if (!off.contains(i))
                u.inBorder << Described(t.items[i].text);
    return u;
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

namespace {

// Qt's print dialog fills its printer properties with the printer's own
// default paper. While it is open, this shows there the paper that will be
// printed instead: the template's size, orientation and the printer's
// margins, not to be changed (the page is the template's whatever is chosen).
class PaperInDialog : public QObject {
public:
    PaperInDialog(QPrintDialog &dialog, const Template &t) : m_dialog(dialog), m_template(t) {
        qApp->installEventFilter(this);
    }
    ~PaperInDialog() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Show && object->isWidgetType() &&
            qstrcmp(object->metaObject()->className(), "QPrintPropertiesDialog") == 0 && ours(object))
            show(*static_cast<QWidget *>(object));
        return false;
    }

private:
    // The properties are a window of their own, owned by the print dialog.
    bool ours(const QObject *object) const {
        for (const QObject *o = object; o; o = o->parent())
            if (o == &m_dialog)
                return true;
        return false;
    }

    void show(QWidget &properties) {
        auto *sizes = properties.findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
        auto *units = properties.findChild<QComboBox *>(QStringLiteral("unitCombo"));
        auto *width = properties.findChild<QDoubleSpinBox *>(QStringLiteral("pageWidth"));
        auto *height = properties.findChild<QDoubleSpinBox *>(QStringLiteral("pageHeight"));
        auto *portrait = properties.findChild<QRadioButton *>(QStringLiteral("portrait"));
        auto *landscape = properties.findChild<QRadioButton *>(QStringLiteral("landscape"));
        QDoubleSpinBox *margins[4];
        const char *marginNames[4] = {"leftMargin", "topMargin", "rightMargin", "bottomMargin"};
        for (int i = 0; i < 4; ++i)
            margins[i] = properties.findChild<QDoubleSpinBox *>(QLatin1String(marginNames[i]));
        if (!sizes || !units || !width || !height || !portrait || !landscape ||
            std::find(std::begin(margins), std::end(margins), nullptr) != std::end(margins))
            return; // another Qt: its own widgets stay as they are

        // The printer chosen in the dialog so far, which the properties are for.
        QPrinter printer(QPrinter::ScreenResolution);
        auto *chosen = m_dialog.findChild<QComboBox *>(QStringLiteral("printers"));
        const QString name = chosen ? chosen->currentText() : m_dialog.printer()->printerName();
        if (QPrinterInfo::printerInfo(name).isNull())
            printer.setOutputFormat(QPrinter::PdfFormat);
        else
            printer.setPrinterName(name);
        ApplyPage(printer, m_template);
        const QPageLayout sent = printer.pageLayout();
        (m_template.landscape ? landscape : portrait)->click();
        int index = -1;
        int custom = -1;
        const QSizeF paper = sent.pageSize().size(QPageSize::Millimeter);
        for (int i = 0; i < sizes->count(); ++i) {
            const QVariant data = sizes->itemData(i);
            if (!data.isValid()) {
                custom = i;
                continue;
            }
            const QSizeF size = qvariant_cast<QPageSize>(data).size(QPageSize::Millimeter);
            if (std::abs(size.width() - paper.width()) <= 0.5 && std::abs(size.height() - paper.height()) <= 0.5)
                index = i;
        }
        const QPageLayout::Unit unit = qvariant_cast<QPageLayout::Unit>(units->currentData());
        if (index >= 0) {
            sizes->setCurrentIndex(index);
        } else if (custom >= 0) {
            sizes->setCurrentIndex(custom);
            const QSizeF drawn = sent.fullRect(unit).size();
            width->setValue(drawn.width());
            height->setValue(drawn.height());
        }
        const QMarginsF border = QPageLayout(sent.pageSize(), sent.orientation(),
                                             UnprintableBorder(printer, m_template), QPageLayout::Millimeter)
                                     .margins(unit);
        margins[0]->setValue(border.left());
        margins[1]->setValue(border.top());
        margins[2]->setValue(border.right());
        margins[3]->setValue(border.bottom());
        const QString why = QStringLiteral("纸张由报表模板决定：在“报表设计”的“纸张与底图”里修改，"
                                           "或者只为这一次打印在预览的“页面设置”里修改。");
        QList<QWidget *> fixed{sizes, units, width, height, portrait, landscape};
        fixed << margins[0] << margins[1] << margins[2] << margins[3];
        for (const char *name : {"pagesPerSheetCombo", "pagesPerSheetLayoutCombo"})
            if (auto *w = properties.findChild<QWidget *>(QLatin1String(name)))
                fixed << w;
        for (QWidget *w : fixed) {
            w->setEnabled(false);
            w->setToolTip(why);
        }
    }

    QPrintDialog &m_dialog;
    const Template &m_template;
};

} // namespace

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
    {
        PaperInDialog paper(dialog, t);
        if (Modal::Exec(dialog) != QDialog::Accepted)
            return false;
    }
    PrintAccepted(printer, t, row, baseDir, kind);
    return true;
}

namespace {

// A file the user chose, written whole; raises with the reason when not.
void WriteWhole(const QString &file, const QByteArray &bytes) {
    bool writeProtected = false;
    if (!AtomicFile::Write(file, bytes, AtomicFile::Links::Replace, &writeProtected))
        throw Exception(writeProtected ? AtomicFile::WriteProtectedText(file) : AtomicFile::CannotWriteText(file));
}

} // namespace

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
        throw Exception(AtomicFile::CannotWriteText(file));
    RenderOptions o;
    o.baseDir = baseDir;
    Render(p, t, row, o);
    p.end();
    WriteWhole(file, pdf.data());
}

void ExportPng(const QString &file, const Template &t, const Row &row, const QString &baseDir, double dpi) {
    RenderOptions o;
    o.baseDir = baseDir;
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!RenderImage(t, row, dpi, o).save(&png, "PNG"))
        throw Exception(AtomicFile::CannotWriteText(file));
    WriteWhole(file, png.data());
}

void SavePrepared(const Prepared &prepared, const QString &file) {
    QJsonObject row;
    for (auto it = prepared.row.cbegin(); it != prepared.row.cend(); ++it)
        row.insert(it.key(), it.value());
    QJsonObject root{{QStringLiteral("kind"), QStringLiteral("kelvaro-prepared-report")},
                     {QStringLiteral("template"), QJsonDocument::fromJson(ToJson(prepared.layout)).object()},
                     {QStringLiteral("row"), row},
                     {QStringLiteral("baseDir"), prepared.baseDir}};
    WriteWhole(file, QJsonDocument(root).toJson());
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
