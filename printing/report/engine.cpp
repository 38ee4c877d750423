/*
 * Renders a template filled with one row into an image or a PDF, finds which values land off the
 * paper or inside a printer's border, and saves and loads prepared reports as JSON. Both exports
 * build the whole output in a QBuffer and only then hand the bytes to AtomicFile::WriteChosen, so
 * a painting or encoding failure throws before the target file is touched. The unprintable check
 * asks OutsideArea twice, once against the paper and once against the paper minus the border.
 * SavePrepared and LoadPrepared are a pair: the template goes through ToJson and FromJson, and the
 * row is stored as string members.
 */
#include "printing/report/engine.h"

#include "shell/atomicfile.h"
#include "shell/errors.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace Report {

// The image size is the drawn page converted to pixels at dpi and rounded to whole pixels.
QImage RenderImage(const Template &t, const Row &row, double dpi, const RenderOptions &options) {
    const QSizeF page = DrawnSize(t);
    const QSize size(qRound(MmToPx(page.width(), dpi)), qRound(MmToPx(page.height(), dpi)));
    QImage image(size, QImage::Format_RGB32);
    // The resolution is stored as dots per metre, so the saved PNG carries the dpi. For example,
    // 300 / 0.0254 is 11811.02, which rounds to 11811.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // Format_RGB32 starts with undefined pixels, so the page is filled white before anything is
    // drawn.
    image.fill(Qt::white);
    QPainter p(&image);
    Render(p, t, row, options);
    return image;
}

QString MmText(double mm) {
    // Rounds to tenths, and QString::number drops trailing zeros. For example, 12.34 becomes
    // 123.4, rounds to 123 and prints as "12.3", while 5.0 prints as "5".
    return QString::number(std::round(mm * 10) / 10);
}

// Gives at most two lines, off-paper first. Joining an empty list gives an empty string, so the
// text is empty exactly when isEmpty() is true.
QString Unprintable::Text() const {
    QStringList lines;
    if (!offPaper.isEmpty())
        lines << QStringLiteral("超出纸张，打印不出来：%1").arg(offPaper.join(QStringLiteral("、")));
    if (!inBorder.isEmpty())
        lines << QStringLiteral("落在打印机“%1”打不到的纸边上（左 %2、上 %3、右 %4、下 %5 毫米），打印不出来：%6")
                     .arg(printer, MmText(border.left()), MmText(border.top()), MmText(border.right()),
                          MmText(border.bottom()), inBorder.join(QStringLiteral("、")));
    return lines.join(QLatin1Char('\n'));
}

Unprintable FindUnprintable(const Template &t, const Row &row, const QString &printer, const QMarginsF &border,
                            const Calibration &calibration) {
    Unprintable u;
    u.printer = printer;
    u.border = border;
    const QRectF paper(QPointF(0, 0), DrawnSize(t));
    // Indices into t.items of the values lying outside the whole paper.
    const QVector<int> off = OutsideArea(t, row, paper, calibration);
    for (int i : off)
        u.offPaper << Described(t.items[i].text);
    // A null border skips the second pass. Values already off the paper are not listed again, so
    // each index lands in at most one of the two lists.
    if (!border.isNull())
        for (int i : OutsideArea(t, row, paper.marginsRemoved(border), calibration))
            if (!off.contains(i))
                u.inBorder << Described(t.items[i].text);
    return u;
}

void ExportPdf(const QString &file, const Template &t, const Row &row, const QString &baseDir) {
    // Made in memory and written whole: a full disk leaves no broken PDF.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    // The writer's device resolution is 1200 dpi; the painter draws in that device's coordinates.
    writer.setResolution(1200);
    writer.setPageLayout(PageLayout(t));
    writer.setCreator(QStringLiteral("Kelvaro"));
    QPainter p;
    // If the painter cannot start on the writer, the write-error text is thrown and no file is
    // written.
    if (!p.begin(&writer))
        throw Exception(AtomicFile::CannotWriteText(file));
    RenderOptions o;
    o.baseDir = baseDir;
    Render(p, t, row, o);
    p.end();
    // Reached only after painting has finished, so the file gets a complete PDF or nothing.
    AtomicFile::WriteChosen(file, pdf.data());
}

void ExportPng(const QString &file, const Template &t, const Row &row, const QString &baseDir, double dpi) {
    RenderOptions o;
    o.baseDir = baseDir;
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    // The PNG is encoded into memory; if encoding fails, the exception leaves the target file
    // untouched.
    if (!RenderImage(t, row, dpi, o).save(&png, "PNG"))
        throw Exception(AtomicFile::CannotWriteText(file));
    AtomicFile::WriteChosen(file, png.data());
}

// The template is turned into bytes by ToJson and parsed back, so it nests as a JSON object rather
// than a string. Row values become JSON strings.
void SavePrepared(const Prepared &prepared, const QString &file) {
    QJsonObject row;
    for (auto it = prepared.row.cbegin(); it != prepared.row.cend(); ++it)
        row.insert(it.key(), it.value());
    QJsonObject root{{QStringLiteral("kind"), QStringLiteral("kelvaro-prepared-report")},
                     {QStringLiteral("template"), QJsonDocument::fromJson(ToJson(prepared.layout)).object()},
                     {QStringLiteral("row"), row},
                     {QStringLiteral("baseDir"), prepared.baseDir}};
    AtomicFile::WriteChosen(file, QJsonDocument(root).toJson());
}

Prepared LoadPrepared(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("文件无法读取：%1").arg(file));
    // Unparsable bytes give an empty object with no kind marker, so a broken file ends in the "not
    // a saved report" exception below.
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
