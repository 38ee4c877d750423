#pragma once

// Printing a page on a printer. Qt's printers come with its widgets, so
// this sits above the rendering, with the windows.
#include "printing/report/engine.h"

#include <QMarginsF>
#include <QString>

class QPrinter;

namespace Report {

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

} // namespace Report
