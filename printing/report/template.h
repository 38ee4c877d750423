#pragma once

#include <QColor>
#include <QMap>
#include <QPageLayout>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

// A slip template: where each value lands on the paper form, in millimetres.
// Stored as JSON (docs/report-template.md).
namespace Report {

enum class ItemKind { Text, Line, Rect };

struct Item {
    ItemKind kind = ItemKind::Text;
    QRectF rect;  // mm from the page's top left; a line runs from top left to bottom right
    QString text; // fixed words and field references such as [qkdst_s.khxm]
    QString fontFamily = QStringLiteral("宋体");
    double fontSize = 10; // points
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    bool shrinkToFit = false; // a long value gets a smaller font instead of spilling out
    QString format;           // how numbers show: "0.00", "¥0.00", "#,##0.00"; empty: as stored
    double lineWidth = 0.3;   // mm, lines and rectangles
    bool operator==(const Item &) const = default;
};

// What one printer needs to hit the form: shift and stretch, measured on a
// calibration print.
struct Calibration {
    QPointF offset;          // mm
    QPointF scale{1.0, 1.0}; // x and y
    bool operator==(const Calibration &) const = default;
};

struct Background {
    QString file;         // beside the template, or absolute
    double dpi = 0;       // the scan's resolution; 0 = stretch over the page
    double opacity = 0.5; // as shown in the designer and the preview
    bool inPreview = true;
    bool operator==(const Background &) const = default;
};

struct Template {
    int version = 1;
    QSizeF pageSize{241, 140}; // mm
    bool landscape = false;
    QPointF offset;                          // mm, for every printer
    QMap<QString, Calibration> calibrations; // by printer name
    Background background;
    QVector<Item> items;
    bool operator==(const Template &) const = default;
};

constexpr int kVersion = 1;

// Raise Exception with a message naming the file and what is wrong.
Template Load(const QString &path);
Template FromJson(const QByteArray &json, const QString &name);
QByteArray ToJson(const Template &t);
// Written whole to a temporary file and renamed over the old one.
void Save(const Template &t, const QString &path);

// The shop's slip template in the data folder: report/st.rmf.
QString TemplatePath();

// The correction for a printer that put the crosshairs meant for a and b at
// the measured points (all in mm from the paper's top left edge).
Calibration CalibrationFromMeasure(const QPointF &a, const QPointF &b, const QPointF &measuredA,
                                   const QPointF &measuredB);

// Field references in a text: [dataset.field]. A number format, when given,
// applies to the values that are numbers.
QString Substitute(const QString &text, const QMap<QString, QString> &row, const QString &dataSet,
                   const QString &format = QString());
QStringList FieldsOf(const QString &text);
// The text with each field reference shown by its caption: "[qkdst_s.khxm]" → "客户姓名".
QString Described(const QString &text);

// A number as a format shows it. The format is literal text around one
// number pattern: "0", "0.00", "#,##0.00" (the zeros after the point are the
// decimals, a comma groups thousands), so "¥0.00" gives ¥1999.50. An empty
// value and a zero print blank, as the print buffer writes a zero; a value
// that is not a number stays as it is.
QString FormatNumber(const QString &value, const QString &format);
// Whether a format has a number pattern.
bool IsNumberFormat(const QString &format);

// The page as the printer gets it: the paper, its orientation, no margins.
QPageLayout PageLayout(const Template &t);
// The page as it is drawn (mm): the paper turned when it is landscape.
QSizeF DrawnSize(const Template &t);
// "版面 241 × 140 毫米": the drawn page, for the page dialogs.
QString DrawnSizeText(const Template &t);

} // namespace Report
