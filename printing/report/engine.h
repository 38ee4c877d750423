#pragma once

#include "printing/report/render.h"
#include "printing/report/template.h"

#include <QImage>
#include <QMarginsF>
#include <QString>

namespace Report {

// A page as an image at a resolution, white paper first.
QImage RenderImage(const Template &t, const Row &row, double dpi, const RenderOptions &options = {});

// Millimetres as the messages give them: one decimal at most.
QString MmText(double mm);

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
