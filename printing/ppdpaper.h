#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

// Adding a paper size to a printer driver's description (its PPD), for
// drivers that know only named sheets: the paper gets a name of its own,
// the page code of the driver's default paper with the new size, and the
// same unprintable border.
namespace PpdPaper {

// The name the paper gets in the driver, as Adobe names custom sizes:
// "140x241mmRotated" for 241 × 140 mm fed long side first.
QByteArray NameFor(const QSizeF &mm);

struct Result {
    QByteArray ppd; // the description with the paper, when it could be added
    bool alreadyThere = false;
    QString error; // why it could not, in the user's words
};

Result AddPaper(const QByteArray &ppd, const QSizeF &mm);

} // namespace PpdPaper
