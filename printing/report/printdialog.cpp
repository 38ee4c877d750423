/*
 * Runs the print dialog for one page of a template and prints the page when the dialog is
 * accepted. While the dialog is open, PaperInDialog, an application-wide event filter, waits for
 * the printer properties window to show. It then fills that window's paper controls with the
 * layout ApplyPage gives for the chosen printer and disables them. The filter exists only in the
 * scope around Modal::Exec, so it is removed before PrintAccepted runs. When any expected widget
 * is not found by name, the properties window is left as it is.
 */
#include "printing/report/printdialog.h"

#include "printing/report/printer.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>

#include <cmath>

namespace Report {
namespace {

// Qt's print dialog fills its printer properties with the printer's own
// default paper. While it is open, this shows there the paper that will be
// printed instead: the template's size, orientation and the printer's
// margins, not to be changed (the page is the template's whatever is chosen).
class PaperInDialog : public QObject {
public:
    // The filter is installed on the application because the properties window is a separate
    // window created later; the destructor removes it.
    PaperInDialog(QPrintDialog &dialog, const Template &t) : m_dialog(dialog), m_template(t) {
        qApp->installEventFilter(this);
    }
    ~PaperInDialog() override { qApp->removeEventFilter(this); }

    // Always returns false, so the event still reaches the window. The window is matched by class
    // name and by being owned by this dialog.
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Show && object->isWidgetType() &&
            qstrcmp(object->metaObject()->className(), "QPrintPropertiesDialog") == 0 && ours(object))
            show(*static_cast<QWidget *>(object));
        return false;
    }

private:
    // The properties are a window of their own, owned by the print dialog.
    bool ours(const QObject *object) const {
        // Walks the parent chain up to the top, so a window owned at any depth counts.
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
        // The printer combo reflects the current choice; when it is not found, the dialog's
        // printer name is used.
        const QString name = chosen ? chosen->currentText() : m_dialog.printer()->printerName();
        // A name with no installed printer still gets a PDF device, so ApplyPage has something to
        // lay out.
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
            // An entry without data is the custom size. Sized entries match within 0.5 mm per
            // side, so 210 × 297.2 matches 210 × 297, and a later match wins.
            if (!data.isValid()) {
                custom = i;
                continue;
            }
            const QSizeF size = qvariant_cast<QPageSize>(data).size(QPageSize::Millimeter);
            if (std::abs(size.width() - paper.width()) <= 0.5 && std::abs(size.height() - paper.height()) <= 0.5)
                index = i;
        }
        // Values are converted to the unit the properties window currently shows.
        const QPageLayout::Unit unit = qvariant_cast<QPageLayout::Unit>(units->currentData());
        if (index >= 0) {
            sizes->setCurrentIndex(index);
        } else if (custom >= 0) {
            sizes->setCurrentIndex(custom);
            const QSizeF drawn = sent.fullRect(unit).size();
            width->setValue(drawn.width());
            height->setValue(drawn.height());
        }
        // The border is wrapped in a millimetre page layout so that margins(unit) converts it to
        // the dialog's unit.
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
        // The pages-per-sheet combos are locked too, when they exist.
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

// Sets one copy and a page range of 1 to 1. Returns false on cancel, and true once PrintAccepted
// has run.
bool PrintWithDialog(const Template &t, const Row &row, const QString &baseDir, QWidget *parent, PrintKind kind) {
    QPrinter printer(QPrinter::HighResolution);
    ApplyPage(printer, t);
    printer.setCopyCount(1);
    printer.setCollateCopies(false);
    // With no printer installed, the output is set to PDF before the dialog opens.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer installed: the dialog's file printer makes a PDF.
        printer.setOutputFormat(QPrinter::PdfFormat);
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, 1);
    {
        // Scoped so the event filter is removed as soon as the dialog closes, including on cancel.
        PaperInDialog paper(dialog, t);
        if (Modal::Exec(dialog) != QDialog::Accepted)
            return false;
    }
    PrintAccepted(printer, t, row, baseDir, kind);
    return true;
}

} // namespace Report
