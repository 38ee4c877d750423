/*
 * Draws a template's items for one data row onto any painter, mapping millimetres to the device's
 * logical resolution, and measures text so callers can find values that overflow their box or fall
 * outside an area. Render and RenderCalibration build one Mapper that adds the template's offset
 * to the calibration's offset and then applies the calibration's scale. The background scan and
 * the void mark use a Mapper with neither. Text is measured only through layout, at a fixed 600
 * dpi. ItemFont, Overflowing, TextRect and OutsideArea all share that one measurement, so
 * shrinking and clipping checks judge text the same way.
 */
#include "printing/report/render.h"

#include "shell/fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

namespace Report {
namespace {

// Where a point in template millimetres lands in device pixels.
struct Mapper {
    double dpiX;
    double dpiY;
    QPointF shift; // mm
    // Calibration scale per axis, applied after the shift, so a scale of 1.01 moves a point at 100
    // mm a further 1 mm out.
    QPointF scale;
    QPointF point(const QPointF &mm) const {
        // Shift first, then scale, then pixels: with shift (1, 0), scale (1, 1) and 300 dpi, x =
        // 10 mm becomes 11 × 300 / 25.4 ≈ 129.9 px.
        return {MmToPx((mm.x() + shift.x()) * scale.x(), dpiX), MmToPx((mm.y() + shift.y()) * scale.y(), dpiY)};
    }
    // Both corners are mapped, so the calibration scale stretches a box's size as well as moving
    // it.
    QRectF rect(const QRectF &mm) const { return QRectF(point(mm.topLeft()), point(mm.bottomRight())); }
    // Pen widths take the resolution only, so neither the shift nor the calibration scale thickens
    // or thins a line.
    double width(double mm) const { return MmToPx(mm, dpiX); }
};

Mapper mapperFor(const QPainter &painter, const Template &t, const RenderOptions &o) {
    const QPaintDevice *d = painter.device();
    // The template's own offset and the printer calibration's offset add together; only the
    // calibration supplies a scale.
    return {double(d->logicalDpiX()), double(d->logicalDpiY()), t.offset + o.calibration.offset, o.calibration.scale};
}

int flagsOf(const Item &item) {
    // The same flags go to measuring and to drawing. Word wrap is added only when the item asks
    // for it.
    return int(item.align) | (item.wordWrap ? Qt::TextWordWrap : 0);
}

QFont baseFont(const Item &item, double pointSize) {
    Fonts::SubstituteSong();
    QFont f(item.fontFamily);
    f.setPointSizeF(pointSize);
    f.setBold(item.bold);
    return f;
}

// The text's size at a font, in millimetres, within a box width.
// The text laid out in its box, in mm from the box's top left.
QRectF layout(const QFont &font, const Item &item, const QString &text) {
    // Measured at a fixed resolution so the answer is the same on every device.
    constexpr double dpi = 600;
    // The 1×1 image serves only as a paint device carrying the chosen resolution: 600 / 0.0254 ≈
    // 23622 dots per metre.
    QImage probe(1, 1, QImage::Format_Mono);
    probe.setDotsPerMeterX(qRound(dpi / 0.0254));
    probe.setDotsPerMeterY(qRound(dpi / 0.0254));
    const QFontMetricsF m(font, &probe);
    // The box is the item's size in 600-dpi pixels, e.g. 30 mm wide becomes 30 × 600 / 25.4 ≈
    // 708.7 px, so wrapping breaks at the item's own width.
    const QRectF box(0, 0, MmToPx(item.rect.width(), dpi), MmToPx(item.rect.height(), dpi));
    const QRectF used = m.boundingRect(box, flagsOf(item), text);
    const double mm = 25.4 / dpi;
    // Converted back at 25.4 / 600 mm per pixel; the position is kept as well as the size, so
    // alignment inside the box shows in the result.
    return {used.x() * mm, used.y() * mm, used.width() * mm, used.height() * mm};
}

QSizeF measure(const QFont &font, const Item &item, const QString &text) {
    return layout(font, item, text).size();
}

bool fits(const QFont &font, const Item &item, const QString &text) {
    const QSizeF s = measure(font, item, text);
    constexpr double slack = 0.2; // mm
    // 0.2 mm of slack on each axis absorbs measuring rounding, so text that exactly fills its box
    // still counts as fitting.
    return s.width() <= item.rect.width() + slack && s.height() <= item.rect.height() + slack;
}

void drawBackground(QPainter &p, const Template &t, const RenderOptions &o, const Mapper &map) {
    if (t.background.file.isEmpty())
        return;
    // A relative background file is resolved against o.baseDir, an absolute one is used as it
    // stands.
    const QString path =
        QDir::isAbsolutePath(t.background.file) ? t.background.file : QDir(o.baseDir).filePath(t.background.file);
    QImageReader reader(path);
    const QImage image = reader.read();
    // A missing or unreadable scan is skipped without error; the items are still drawn.
    if (image.isNull())
        return;
    QSizeF sizeMm = DrawnSize(t);
    // With a dpi the scan keeps its scanned size: 2480 px at 300 dpi is 2480 × 25.4 / 300 ≈ 210
    // mm. Without one it is stretched to the drawn page.
    if (t.background.dpi > 0)
        sizeMm = QSizeF(image.width() * 25.4 / t.background.dpi, image.height() * 25.4 / t.background.dpi);
    p.save();
    // A non-negative opacity in the options overrides the template's; save and restore keep this
    // opacity from reaching the items drawn after.
    p.setOpacity(o.backgroundOpacity >= 0 ? o.backgroundOpacity : t.background.opacity);
    // The scan is the paper itself: it is not shifted by the printer's correction.
    const Mapper plain{map.dpiX, map.dpiY, {}, {1, 1}};
    p.drawImage(plain.rect(QRectF(QPointF(0, 0), sizeMm)), image);
    p.restore();
}

// "作废" large and slanted across the middle of the page, so a void slip
// cannot pass for a valid one. Drawn in outline and before the values, so
// every value stays readable through it.
void drawVoidMark(QPainter &p, const Template &t, const Mapper &map) {
    const QSizeF page = DrawnSize(t);
    const Mapper plain{map.dpiX, map.dpiY, {}, {1, 1}};
    // The centre of the drawn page, unshifted and unscaled, like the scan.
    const QPointF centre = plain.point({page.width() / 2, page.height() / 2});
    p.save();
    p.translate(centre);
    p.rotate(-15);
    QFont font(QStringLiteral("宋体"));
    // Letter height is 30% of the page height, capped at 40 mm: a 140 mm page gives 42, so 40 mm,
    // about 151 px at 96 dpi.
    font.setPixelSize(qRound(plain.width(std::min(page.height() * 0.3, 40.0))));
    font.setBold(true);
    const QString words = QStringLiteral("作 废");
    QPainterPath glyphs;
    glyphs.addText(0, 0, font, words);
    const QRectF box = glyphs.boundingRect();
    // The path is built at the origin and then moved so its bounding box centres on the
    // translated, rotated origin, which is the page centre.
    glyphs.translate(-box.center());
    // The frame is the text's box widened by 4 mm left and right and 3 mm top and bottom, centred
    // the same way.
    const QRectF frame =
        box.translated(-box.center()).adjusted(-plain.width(4), -plain.width(3), plain.width(4), plain.width(3));
    // Light grey: the values' black stands out against it.
    const QPen pen(QColor(150, 150, 150), plain.width(0.5));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    // strokePath outlines the letters without filling them.
    p.strokePath(glyphs, pen);
    p.restore();
}

} // namespace

QString ItemText(const Item &item, const Row &row) {
    return Substitute(item.text, row, DataSetName(), item.format);
}

QFont ItemFont(const Item &item, const QString &text) {
    QFont font = baseFont(item, item.fontSize);
    // Items that do not shrink, and empty text, keep the template size without any measuring.
    if (!item.shrinkToFit || text.isEmpty())
        return font;
    // Half-point steps from the template size down to no less than 4 pt: from 10.3 the tries are
    // 10.3, 9.8 … 4.3. If none fits, the last size tried is returned. A template size below 4
    // skips the loop and keeps its size.
    for (double size = item.fontSize; size >= 4; size -= 0.5) {
        font = baseFont(item, size);
        if (fits(font, item, text))
            return font;
    }
    return font;
}

namespace {

// Indexes of the text items with a value that `test(item, value)` picks.
template <typename Test> QVector<int> valuesWhere(const Template &t, const Row &row, Test test) {
    QVector<int> out;
    for (int i = 0; i < t.items.size(); ++i) {
        const Item &item = t.items[i];
        // Only text items carry values; lines and rectangles are never reported.
        if (item.kind != ItemKind::Text)
            continue;
        const QString text = ItemText(item, row);
        // Blank or whitespace-only values are never reported, so an empty field in a small box
        // raises nothing.
        if (!text.trimmed().isEmpty() && test(item, text))
            out.append(i);
    }
    return out;
}

} // namespace

QVector<int> Overflowing(const Template &t, const Row &row) {
    // Measured with the font Render would use, so a shrink-to-fit item counts as overflowing only
    // when even its smallest tried size does not fit.
    return valuesWhere(t, row,
                       [](const Item &item, const QString &text) { return !fits(ItemFont(item, text), item, text); });
}

QRectF TextRect(const Template &t, const Item &item, const QString &text, const Calibration &c) {
    // layout places the text relative to its box; adding the box corner puts it in page
    // millimetres before the shift.
    const QRectF r = layout(ItemFont(item, text), item, text).translated(item.rect.topLeft());
    const QPointF shift = t.offset + c.offset;
    const auto place = [&](const QPointF &mm) {
        // The same arithmetic as Mapper::point, stopped at millimetres instead of pixels.
        return QPointF((mm.x() + shift.x()) * c.scale.x(), (mm.y() + shift.y()) * c.scale.y());
    };
    return QRectF(place(r.topLeft()), place(r.bottomRight()));
}

QVector<int> OutsideArea(const Template &t, const Row &row, const QRectF &area, const Calibration &c) {
    constexpr double slack = 0.05; // mm: rounding, not ink
    // Widened by 0.05 mm on each side, so text touching the area's edge within rounding is not
    // reported as cut off.
    const QRectF within = area.adjusted(-slack, -slack, slack, slack);
    return valuesWhere(
        t, row, [&](const Item &item, const QString &text) { return !within.contains(TextRect(t, item, text, c)); });
}

void Render(QPainter &p, const Template &t, const Row &row, const RenderOptions &o) {
    Fonts::SubstituteSong();
    const Mapper map = mapperFor(p, t, o);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Painting order sets the layering: scan first, then the void mark, then the items on top.
    if (o.background)
        drawBackground(p, t, o, map);
    if (row.value(VoidMarkField()) == QStringLiteral("是"))
        drawVoidMark(p, t, map);
    // Overflow is worked out once per page, before the loop, and only when asked for.
    const QVector<int> overflowing = o.markOverflow ? Overflowing(t, row) : QVector<int>();
    for (int i = 0; i < t.items.size(); ++i) {
        const Item &item = t.items[i];
        const QRectF r = map.rect(item.rect);
        switch (item.kind) {
        case ItemKind::Line:
            p.setPen(QPen(Qt::black, map.width(item.lineWidth)));
            // A line runs from the box's top-left to its bottom-right corner, so a zero height
            // gives a horizontal line and a zero width a vertical one.
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ItemKind::Rect:
            p.setPen(QPen(Qt::black, map.width(item.lineWidth)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            break;
        case ItemKind::Text: {
            const QString text = ItemText(item, row);
            p.setFont(ItemFont(item, text));
            p.setPen(Qt::black);
            p.drawText(r, flagsOf(item), text);
            // A dashed red outline over the box marks a value that does not fit, drawn on the same
            // device rectangle as the text.
            if (overflowing.contains(i)) {
                p.setPen(QPen(QColor(220, 0, 0), map.width(0.3), Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }
            break;
        }
        }
    }
    p.restore();
}

void RenderCalibration(QPainter &p, const Template &t, const RenderOptions &o) {
    Fonts::SubstituteSong();
    const Mapper map = mapperFor(p, t, o);
    p.save();
    p.setPen(QPen(Qt::black, map.width(0.2)));
    // The drawn size, so in landscape the rulers follow the turned page.
    const double w = DrawnSize(t).width();
    const double h = DrawnSize(t).height();
    QFont small(QStringLiteral("宋体"));
    small.setPointSizeF(6);
    p.setFont(small);
    // Rulers along the top and the left edge, marks every millimetre.
    for (int mm = 0; mm <= int(w); ++mm) {
        const double len = mm % 10 == 0 ? 5 : mm % 5 == 0 ? 3.5 : 2;
        p.drawLine(map.point({double(mm), 10}), map.point({double(mm), 10 + len}));
        if (mm % 10 == 0)
            p.drawText(map.point({mm + 0.5, 19}), QString::number(mm));
    }
    for (int mm = 0; mm <= int(h); ++mm) {
        const double len = mm % 10 == 0 ? 5 : mm % 5 == 0 ? 3.5 : 2;
        p.drawLine(map.point({10, double(mm)}), map.point({10 + len, double(mm)}));
        // The left ruler leaves 0 unlabelled; the top ruler already labels it.
        if (mm % 10 == 0 && mm > 0)
            p.drawText(map.point({16.5, mm + 1.0}), QString::number(mm));
    }
    // Crosshairs 30 mm in from the corners: measure where they land.
    const QPointF marks[] = {{30, 30}, {w - 30, 30}, {30, h - 30}, {w - 30, h - 30}};
    for (const QPointF &c : marks) {
        p.drawLine(map.point(c - QPointF(6, 0)), map.point(c + QPointF(6, 0)));
        p.drawLine(map.point(c - QPointF(0, 6)), map.point(c + QPointF(0, 6)));
        p.drawEllipse(QRectF(map.point(c - QPointF(3, 3)), map.point(c + QPointF(3, 3))));
        p.drawText(map.point(c + QPointF(4, -4)), QStringLiteral("(%1, %2)").arg(c.x()).arg(c.y()));
    }
    QFont title(QStringLiteral("宋体"));
    title.setPointSizeF(10);
    p.setFont(title);
    p.drawText(QRectF(map.point({30, h / 2 - 8}), map.point({w - 30, h / 2 + 8})), Qt::AlignCenter,
               QStringLiteral("校准页：量出十字中心到纸边的距离，与括号中的数字比较"));
    p.restore();
}

} // namespace Report
