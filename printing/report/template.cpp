/*
 * Reads and writes report templates as JSON, checking each field it reads and throwing an
 * Exception that names the file and the fault. FromJson fills defaults for missing keys but
 * rejects present keys of the wrong type. ToJson writes the current version, rounds numbers, and
 * writes only the properties that matter to each item kind. The rest turns template text into
 * printed text: one shared regular expression finds field references of the form [set.field],
 * which are replaced with row values and formatted by a small number pattern. The printer
 * calibration is derived from two measured crosshairs.
 */
#include "printing/report/template.h"

#include "data/captions.h"
#include "shell/app.h"
#include "shell/atomicfile.h"
#include "shell/errors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace Report {
namespace {

[[noreturn]] void bad(const QString &name, const QString &what) {
    throw Exception(QStringLiteral("报表模板格式错误（%1）：%2").arg(name, what));
}

double number(const QJsonObject &o, const char *key, double fallback, const QString &name) {
    const QJsonValue v = o.value(QLatin1String(key));
    // A missing key gives the fallback, but a present key of the wrong type, JSON null included,
    // stops the load.
    if (v.isUndefined())
        return fallback;
    if (!v.isDouble())
        bad(name, QStringLiteral("“%1”应为数字").arg(QLatin1String(key)));
    return v.toDouble();
}

QString text(const QJsonObject &o, const char *key, const QString &fallback, const QString &name) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isString())
        bad(name, QStringLiteral("“%1”应为文字").arg(QLatin1String(key)));
    return v.toString();
}

bool flag(const QJsonObject &o, const char *key, bool fallback, const QString &name) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isBool())
        bad(name, QStringLiteral("“%1”应为 true 或 false").arg(QLatin1String(key)));
    return v.toBool();
}

const QMap<QString, Qt::Alignment> &alignments() {
    // Nine names; left, center and right alone are centred vertically. Every value is a distinct
    // flag pair, so the reverse lookup in alignmentName finds at most one name.
    static const QMap<QString, Qt::Alignment> a = {
        {QStringLiteral("left"), Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("center"), Qt::AlignHCenter | Qt::AlignVCenter},
        {QStringLiteral("right"), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("top-left"), Qt::AlignLeft | Qt::AlignTop},
        {QStringLiteral("top-center"), Qt::AlignHCenter | Qt::AlignTop},
        {QStringLiteral("top-right"), Qt::AlignRight | Qt::AlignTop},
        {QStringLiteral("bottom-left"), Qt::AlignLeft | Qt::AlignBottom},
        {QStringLiteral("bottom-center"), Qt::AlignHCenter | Qt::AlignBottom},
        {QStringLiteral("bottom-right"), Qt::AlignRight | Qt::AlignBottom},
    };
    return a;
}

QString alignmentName(Qt::Alignment align) {
    for (auto it = alignments().cbegin(); it != alignments().cend(); ++it)
        if (it.value() == align)
            return it.key();
    // A combination not in the table is saved as left.
    return QStringLiteral("left");
}

// Millimetres and point sizes as saved: to the hundredth, so nudges and
// drags leave no binary noise such as 20.300000000000004 in the file.
double hundredths(double v) {
    return std::round(v * 100) / 100;
}

QJsonObject pointJson(const QPointF &p) {
    return {{QStringLiteral("x"), hundredths(p.x())}, {QStringLiteral("y"), hundredths(p.y())}};
}

QJsonObject scaleJson(const QPointF &p) {
    // Scale keeps six decimals: hundredths would turn 0.987654 into 0.99, moving a point 200 mm
    // out by about 0.47 mm.
    const auto ratio = [](double v) { return std::round(v * 1e6) / 1e6; };
    return {{QStringLiteral("x"), ratio(p.x())}, {QStringLiteral("y"), ratio(p.y())}};
}

QPointF pointFrom(const QJsonValue &v, const QPointF &fallback, const QString &name, const char *what) {
    if (v.isUndefined())
        return fallback;
    if (!v.isObject())
        bad(name, QStringLiteral("“%1”应为 {\"x\":…, \"y\":…}").arg(QLatin1String(what)));
    const QJsonObject o = v.toObject();
    // x and y fall back one by one, so {"x": 2} with fallback (0, 0) reads as (2, 0).
    return {number(o, "x", fallback.x(), name), number(o, "y", fallback.y(), name)};
}

const QRegularExpression &fieldReference() {
    // Group 1 is the data set and group 2 the field, each an identifier, so [ds.amount] matches
    // while a name starting with a digit or holding a space does not.
    static const QRegularExpression re(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)\\]"));
    return re;
}

} // namespace

QString TemplatePath() {
    return App::DataDir() + QStringLiteral("report/st.rmf");
}

Template FromJson(const QByteArray &json, const QString &name) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Parse errors report the character offset where parsing stopped.
    if (error.error != QJsonParseError::NoError)
        bad(name, QStringLiteral("第 %1 个字符处：%2").arg(error.offset).arg(error.errorString()));
    if (!doc.isObject())
        bad(name, QStringLiteral("不是一个模板"));
    const QJsonObject root = doc.object();
    Template t;
    const double version = number(root, "version", 0, name);
    // The version must be present and whole, from 1 to kVersion: a missing key reads as 0, and 1.5
    // fails the floor test.
    if (!(version >= 1 && version <= kVersion) || version != std::floor(version))
        bad(name, QStringLiteral("不认识的版本 %1").arg(version));
    t.version = static_cast<int>(version);
    // A missing or non-object page reads as an empty object, giving the 241 × 140 mm default; each
    // side must then lie from 10 to 2000 mm.
    const QJsonObject page = root.value(QStringLiteral("page")).toObject();
    t.pageSize = {number(page, "width", 241, name), number(page, "height", 140, name)};
    if (t.pageSize.width() < 10 || t.pageSize.height() < 10 || t.pageSize.width() > 2000 || t.pageSize.height() > 2000)
        bad(name, QStringLiteral("纸张大小不对"));
    // Any orientation other than landscape, a misspelling included, means portrait.
    t.landscape = text(page, "orientation", QStringLiteral("portrait"), name) == QLatin1String("landscape");
    t.offset = pointFrom(root.value(QStringLiteral("offset")), {}, name, "offset");
    const QJsonObject cal = root.value(QStringLiteral("calibrations")).toObject();
    // Calibrations are keyed by printer name; an entry that is not an object reads as empty,
    // giving offset 0 and scale 1.
    for (auto it = cal.begin(); it != cal.end(); ++it) {
        const QJsonObject c = it.value().toObject();
        Calibration k;
        k.offset = pointFrom(c.value(QStringLiteral("offset")), {}, name, "offset");
        k.scale = pointFrom(c.value(QStringLiteral("scale")), {1, 1}, name, "scale");
        // Each scale factor must lie strictly between 0.5 and 2, the same bounds
        // CalibrationFromMeasure puts on measurements.
        if (k.scale.x() <= 0.5 || k.scale.x() >= 2 || k.scale.y() <= 0.5 || k.scale.y() >= 2)
            bad(name, QStringLiteral("打印机“%1”的缩放比例不对").arg(it.key()));
        t.calibrations.insert(it.key(), k);
    }
    const QJsonObject bg = root.value(QStringLiteral("background")).toObject();
    t.background.file = text(bg, "file", QString(), name);
    // A dpi of 0 makes the scan stretch to the drawn page when it is drawn.
    t.background.dpi = number(bg, "dpi", 0, name);
    // An opacity out of range is clamped, not refused: 1.4 reads as 1.
    t.background.opacity = std::clamp(number(bg, "opacity", 0.5, name), 0.0, 1.0);
    t.background.inPreview = flag(bg, "inPreview", true, name);

    const QJsonValue itemsValue = root.value(QStringLiteral("items"));
    if (!itemsValue.isUndefined() && !itemsValue.isArray())
        bad(name, QStringLiteral("“items”应为列表"));
    // One-based, so error messages count items from 1.
    int index = 0;
    for (const QJsonValue &v : itemsValue.toArray()) {
        ++index;
        if (!v.isObject())
            bad(name, QStringLiteral("第 %1 项不是对象").arg(index));
        const QJsonObject o = v.toObject();
        Item item;
        // An item without a type is text.
        const QString kind = text(o, "type", QStringLiteral("text"), name);
        if (kind == QLatin1String("text"))
            item.kind = ItemKind::Text;
        else if (kind == QLatin1String("line"))
            item.kind = ItemKind::Line;
        else if (kind == QLatin1String("rect"))
            item.kind = ItemKind::Rect;
        else
            bad(name, QStringLiteral("第 %1 项的类型“%2”不认识").arg(index).arg(kind));
        // Without position or size an item sits at 0, 0 and measures 30 × 6 mm.
        item.rect = QRectF(number(o, "x", 0, name), number(o, "y", 0, name), number(o, "width", 30, name),
                           number(o, "height", 6, name));
        item.text = text(o, "text", QString(), name);
        // Font, size and line width fall back to the Item's own defaults.
        item.fontFamily = text(o, "font", item.fontFamily, name);
        item.fontSize = number(o, "size", item.fontSize, name);
        // The size, in points, must lie from 2 to 200.
        if (item.fontSize < 2 || item.fontSize > 200)
            bad(name, QStringLiteral("第 %1 项的字号不对").arg(index));
        item.bold = flag(o, "bold", false, name);
        const QString align = text(o, "align", QStringLiteral("left"), name);
        if (!alignments().contains(align))
            bad(name, QStringLiteral("第 %1 项的对齐方式“%2”不认识").arg(index).arg(align));
        item.align = alignments().value(align);
        item.wordWrap = flag(o, "wrap", false, name);
        item.shrinkToFit = flag(o, "shrink", false, name);
        item.lineWidth = number(o, "lineWidth", item.lineWidth, name);
        item.format = text(o, "format", QString(), name);
        // An empty format means none. Any other must parse as a number pattern, so a bad one stops
        // the load instead of surfacing at print time.
        if (!item.format.isEmpty() && !IsNumberFormat(item.format))
            bad(name, QStringLiteral("第 %1 项的数字格式“%2”不对").arg(index).arg(item.format));
        t.items.append(item);
    }
    return t;
}

Template Load(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("报表模板无法读取：%1").arg(path));
    // The path serves as the name in error messages.
    return FromJson(f.readAll(), path);
}

QByteArray ToJson(const Template &t) {
    QJsonObject root;
    // Always the current version, whatever version was read.
    root.insert(QStringLiteral("version"), kVersion);
    root.insert(QStringLiteral("page"),
                QJsonObject{{QStringLiteral("width"), hundredths(t.pageSize.width())},
                            {QStringLiteral("height"), hundredths(t.pageSize.height())},
                            {QStringLiteral("orientation"),
                             t.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")}});
    root.insert(QStringLiteral("offset"), pointJson(t.offset));
    QJsonObject cal;
    for (auto it = t.calibrations.cbegin(); it != t.calibrations.cend(); ++it)
        cal.insert(it.key(), QJsonObject{{QStringLiteral("offset"), pointJson(it.value().offset)},
                                         {QStringLiteral("scale"), scaleJson(it.value().scale)}});
    root.insert(QStringLiteral("calibrations"), cal);
    // Background dpi and opacity are written unrounded.
    root.insert(QStringLiteral("background"), QJsonObject{{QStringLiteral("file"), t.background.file},
                                                          {QStringLiteral("dpi"), t.background.dpi},
                                                          {QStringLiteral("opacity"), t.background.opacity},
                                                          {QStringLiteral("inPreview"), t.background.inPreview}});
    QJsonArray items;
    for (const Item &item : t.items) {
        QJsonObject o;
        o.insert(QStringLiteral("type"), item.kind == ItemKind::Text   ? QStringLiteral("text")
                                         : item.kind == ItemKind::Line ? QStringLiteral("line")
                                                                       : QStringLiteral("rect"));
        o.insert(QStringLiteral("x"), hundredths(item.rect.x()));
        o.insert(QStringLiteral("y"), hundredths(item.rect.y()));
        o.insert(QStringLiteral("width"), hundredths(item.rect.width()));
        o.insert(QStringLiteral("height"), hundredths(item.rect.height()));
        // Text properties are written only for text items and the line width only for lines and
        // rectangles; on reading, the absent ones take their defaults.
        if (item.kind == ItemKind::Text) {
            o.insert(QStringLiteral("text"), item.text);
            o.insert(QStringLiteral("font"), item.fontFamily);
            o.insert(QStringLiteral("size"), hundredths(item.fontSize));
            o.insert(QStringLiteral("bold"), item.bold);
            o.insert(QStringLiteral("align"), alignmentName(item.align));
            o.insert(QStringLiteral("wrap"), item.wordWrap);
            o.insert(QStringLiteral("shrink"), item.shrinkToFit);
            // No format key is written when there is none.
            if (!item.format.isEmpty())
                o.insert(QStringLiteral("format"), item.format);
        } else {
            o.insert(QStringLiteral("lineWidth"), hundredths(item.lineWidth));
        }
        items.append(o);
    }
    root.insert(QStringLiteral("items"), items);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void Save(const Template &t, const QString &path) {
    bool writeProtected = false;
    // A failed write throws, with a separate message when the target was write-protected.
    if (!AtomicFile::Write(path, ToJson(t), AtomicFile::Links::Follow, &writeProtected))
        throw Exception(writeProtected ? AtomicFile::WriteProtectedText(path)
                                       : AtomicFile::CannotWriteText(path));
}

Calibration CalibrationFromMeasure(const QPointF &a, const QPointF &b, const QPointF &measuredA,
                                   const QPointF &measuredB) {
    // The printer puts P at P*k + e; printing at (P - e)/k lands P where it belongs.
    const double kx = (measuredB.x() - measuredA.x()) / (b.x() - a.x());
    // Along x: crosshairs at 30 and 230 mm measured at 31 and 232 give kx = 201 / 200 = 1.005 and
    // e = 31 − 30 × 1.005 = 0.85. That yields scale 1/1.005 and offset −0.85, and drawing P at (P
    // − 0.85) / 1.005 lands it at P.
    const double ky = (measuredB.y() - measuredA.y()) / (b.y() - a.y());
    // Equal reference points divide by zero, giving an infinity or NaN that fails this test, as
    // does a reversed or far-off measurement.
    if (!(kx > 0.5 && kx < 2 && ky > 0.5 && ky < 2))
        throw Exception(QStringLiteral("量得的距离不对，请重新测量"));
    Calibration c;
    c.scale = {1 / kx, 1 / ky};
    c.offset = {-(measuredA.x() - a.x() * kx), -(measuredA.y() - a.y() * ky)};
    return c;
}

QStringList FieldsOf(const QString &text) {
    QStringList out;
    // Field names only, from any data set, in order and with repeats.
    for (auto it = fieldReference().globalMatch(text); it.hasNext();)
        out << it.next().captured(2);
    return out;
}

QString Substitute(const QString &text, const QMap<QString, QString> &row, const QString &dataSet,
                   const QString &format) {
    QString out;
    qsizetype last = 0;
    for (auto it = fieldReference().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        // The data set matches without regard to case, and the field is lower-cased for lookup as
        // Row keys are, so [QKDST_S.DJH] with djh = A01 gives A01. A field absent from the row
        // becomes empty; references to another set stay as written.
        if (m.captured(1).compare(dataSet, Qt::CaseInsensitive) == 0)
            out += FormatNumber(row.value(m.captured(2).toLower()), format);
        else
            out += m.captured(0);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

QString Described(const QString &text) {
    QString out;
    qsizetype last = 0;
    for (auto it = fieldReference().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        // Every reference, whatever its data set, becomes its field's caption, or the bare field
        // name when there is no caption.
        const QString caption = Captions::Of(m.captured(2));
        out += caption.isEmpty() ? m.captured(2) : caption;
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

namespace {

// What parsePattern extracts: the text before and after the digits, the digit places after the
// point, and whether thousands are grouped.
struct NumberPattern {
    QString prefix;
    QString suffix;
    int decimals = 0;
    bool grouped = false;
};

// The number pattern is the first run of 0 # , . characters that holds a 0 or a #.
bool parsePattern(const QString &format, NumberPattern &p) {
    const auto isPattern = [](QChar c) {
        return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
    };
    qsizetype start = 0;
    // Commas and points before the first 0 or # belong to the prefix, so ".00" has prefix "." and
    // no decimals.
    while (start < format.size() && format[start] != QLatin1Char('0') && format[start] != QLatin1Char('#'))
        ++start;
    if (start == format.size())
        return false;
    qsizetype end = start;
    while (end < format.size() && isPattern(format[end]))
        ++end;
    const QString pattern = format.mid(start, end - start);
    // Rejected: more than one point, a comma after the point, or more than ten decimal places.
    if (pattern.count(QLatin1Char('.')) > 1)
        return false;
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        const QString decimals = pattern.mid(point + 1);
        if (decimals.contains(QLatin1Char(',')))
            return false;
        // Each 0 or # after the point is one decimal: "$#,##0.00 each" gives prefix "$", suffix "
        // each", 2 decimals, grouped.
        p.decimals = static_cast<int>(decimals.count(QLatin1Char('0')) + decimals.count(QLatin1Char('#')));
    }
    p.grouped = pattern.left(point >= 0 ? point : pattern.size()).contains(QLatin1Char(','));
    p.prefix = format.left(start);
    p.suffix = format.mid(end);
    return p.decimals <= 10;
}

} // namespace

bool IsNumberFormat(const QString &format) {
    NumberPattern p;
    return parsePattern(format, p);
}

QString FormatNumber(const QString &value, const QString &format) {
    // An empty format or value, a bad pattern, or a value that is not a finite number comes back
    // unchanged, so text values pass through a numeric format.
    if (format.isEmpty() || value.isEmpty())
        return value;
    NumberPattern p;
    if (!parsePattern(format, p))
        return value;
    bool ok = false;
    const double v = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return value;
    QString digits = QString::number(std::abs(v), 'f', p.decimals);
    // A value that rounds to zero prints as nothing: 0.004 at two decimals is 0.00 and gives an
    // empty string.
    if (digits.toDouble() == 0)
        return QString();
    if (p.grouped) {
        qsizetype point = digits.indexOf(QLatin1Char('.'));
        if (point < 0)
            point = digits.size();
        // Commas go every three digits leftward from the point, whatever the pattern's comma
        // spacing: 1234567.50 becomes 1,234,567.50.
        for (qsizetype i = point - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char(','));
    }
    // The sign goes before the prefix: −12.5 with "$0.00" gives -$12.50.
    return (v < 0 ? QStringLiteral("-") : QString()) + p.prefix + digits + p.suffix;
}

QPageLayout PageLayout(const Template &t) {
    // An exact-match page size under a fixed name with zero margins, so Qt keeps the template's
    // size instead of snapping to a nearby standard paper.
    return QPageLayout(QPageSize(t.pageSize, QPageSize::Millimeter, QStringLiteral("Kelvaro"), QPageSize::ExactMatch),
                       t.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

QSizeF DrawnSize(const Template &t) {
    // pageSize is the paper as fed; landscape swaps it, so 241 × 140 in landscape draws 140 wide
    // and 241 high.
    return t.landscape ? t.pageSize.transposed() : t.pageSize;
}

QString DrawnSizeText(const Template &t) {
    const QSizeF d = DrawnSize(t);
    return QStringLiteral("版面 %1 × %2 毫米").arg(QString::number(d.width()), QString::number(d.height()));
}

} // namespace Report
