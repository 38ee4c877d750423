#pragma once

#include "printing/report/render.h"
#include "printing/report/template.h"

#include <QImage>
#include <QMarginsF>
#include <QString>

class QPrinter;
class QWidget;

namespace Report {

// A page as an image at a resolution, white paper first.
QImage RenderImage(const Template &t, const Row &row, double dpi, const RenderOptions &options = {});

// What a print puts on the paper.
enum class PrintKind {
    Slip,            // the values, corrected by the printer's calibration
    PlainPaperCheck, // the values over the scan of the form, for a check on plain paper
    Calibration,     // rulers and crosshairs, uncorrected, to measure the printer's error
};

// Puts the template's page on the printer: its paper (the printer's own
// named paper when it has one of that size), its orientation, and the
// painter's origin at the paper's top-left corner, whatever the printer's
// printable area. False when the printer did not take it.
bool ApplyPage(QPrinter &printer, const Template &t);
// Why the printer cannot print the template's page, and what to do about
// it; empty when it can.
QString PaperProblem(QPrinter &printer, const Template &t);
// The border (mm, around the page as drawn) that a printer's driver says it
// cannot print in; none for a file. The template's page must be applied.
QMarginsF UnprintableBorder(const QPrinter &printer, const Template &t);
// The correction a print on this printer gets; none for a file.
Calibration CalibrationFor(const QPrinter &printer, const Template &t);

// The values of a row that will not print whole on a printer.
struct Unprintable {
    QString printer;
    QMarginsF border;     // mm, around the page as drawn
    QStringList offPaper; // captions of the values that lie off the paper
    QStringList inBorder; // and of those in the printer's border
    bool isEmpty() const { return offPaper.isEmpty() && inBorder.isEmpty(); }
    // One line for each kind, naming the values; empty when all print.
    QString Text() const;
};
Unprintable FindUnprintable(const Template &t, const Row &row, const QString &printer, const QMarginsF &border,
                            const Calibration &calibration = {});
// As the preview warns of them: on the default printer, as the template places them.
Unprintable OnDefaultPrinter(const Template &t, const Row &row);
// What a print after an accepted print dialog does: the template's page put
// on the printer again (the dialog puts the printer's own paper on), then a
// plain message and a stop when the printer cannot take it, else the page
// printed. So a slip never comes out on other paper.
void PrintAccepted(QPrinter &printer, const Template &t, const Row &row, const QString &baseDir,
                   PrintKind kind = PrintKind::Slip);
// Prints the page on a printer that is set up, with that printer's calibration.
void PrintTo(QPrinter &printer, const Template &t, const Row &row, const QString &baseDir,
             PrintKind kind = PrintKind::Slip);
// The print dialog first (one copy, collation off, a page range); false when
// the operator cancels it, and then nothing is printed. With no printer
// installed the dialog offers printing to a PDF file.
bool PrintWithDialog(const Template &t, const Row &row, const QString &baseDir, QWidget *parent,
                     PrintKind kind = PrintKind::Slip);
// A PDF of the page; the fonts are embedded so it prints the same anywhere.
void ExportPdf(const QString &file, const Template &t, const Row &row, const QString &baseDir);
void ExportPng(const QString &file, const Template &t, const Row &row, const QString &baseDir, double dpi = 300);

// A prepared report: the template with the row it was prepared from, kept
// in a file that the preview can open again.
struct Prepared {
    Template layout;
    Row row;
    QString baseDir;
};
void SavePrepared(const Prepared &prepared, const QString &file);
Prepared LoadPrepared(const QString &file);

} // namespace Report
