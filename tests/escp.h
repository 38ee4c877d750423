#pragma once

#include <QByteArray>
#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QVector>

// What a dot-matrix printer puts on the paper for a job in ESC/P, the
// language of the CUPS Epson 9- and 24-pin drivers: the head's moves and
// bit images played back onto page images.
//
// The head's column 0 and the first line of a page lie where the driver
// says its printable area starts: the paper's left and top margins.
struct EscpPrinter {
    bool pins24 = true;  // a 24-pin head; else 9 pins
    QSizeF paperMm;      // as fed
    QMarginsF marginsPt; // the driver's unprintable border: left, top, right, bottom
    double dpi = 180;    // of the page images
};

struct EscpResult {
    QVector<QImage> pages; // white paper, black dots, Grayscale8
    double pageLength = 0; // inches: the form length the job sets (ESC C), 0 when it sets none
    QString error;         // a command this player does not know, or a cut-off job
};

EscpResult PlayEscp(const QByteArray &job, const EscpPrinter &printer);
