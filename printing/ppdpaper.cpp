/*
 * Adds a new paper size to the text of a PPD printer description and returns the edited text, or
 * says why it cannot. Ppd splits the text into lines once, keeps the newline style, and records
 * every PageSize, PageRegion, ImageableArea and PaperDimension entry with the lines it spans.
 * AddPaper stops early if the header is wrong, if no PageSize is listed, or if the size is already
 * there. Otherwise it picks a model page code, takes over that paper's unprintable border, and
 * queues new lines through insertBefore. The stored lines never change, so every insertion point
 * is an index into the original text, and text() applies them all at the end.
 */
#include "printing/ppdpaper.h"

#include <QByteArrayList>
#include <QMap>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace PpdPaper {
namespace {

// 72 points per inch over 25.4 mm per inch, so 241 mm comes to about 683.15 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

QByteArray points(double v) {
    QByteArray text = QByteArray::number(v, 'f', 2);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

// One main keyword entry: *Keyword Option/Translation: value, the value
// perhaps spread over several lines up to its closing quote (and *End).
struct Entry {
    QByteArray keyword;
    QByteArray option;
    QByteArray value;
    // Index of the entry's first line in the stored lines; last is the index of its final line,
    // including a closing *End.
    int first = 0;
    int last = 0;
};

class Ppd {
public:
    // CRLF anywhere makes text() write CRLF throughout. The empty piece left by a final newline is
    // dropped, and text() adds that newline back.
    explicit Ppd(const QByteArray &text) {
        m_newline = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
        m_lines = text.split('\n');
        for (QByteArray &line : m_lines)
            if (line.endsWith('\r'))
                line.chop(1);
        if (!m_lines.isEmpty() && m_lines.last().isEmpty())
            m_lines.removeLast();
        // Group 2 is the option name, which runs up to a slash, colon or space. Group 3 is the
        // optional translation, which is not kept. Group 4 is the rest of the line after the
        // colon.
        static const QRegularExpression entry(
            QStringLiteral("^\\*(PageSize|PageRegion|ImageableArea|PaperDimension)\\s+([^/:\\s]+)(/[^:]*)?:\\s*(.*)$"));
        for (int i = 0; i < m_lines.size(); ++i) {
            const QRegularExpressionMatch m = entry.match(QString::fromLatin1(m_lines[i]));
            if (!m.hasMatch())
                continue;
            Entry e;
            e.keyword = m.captured(1).toLatin1();
            e.option = m.captured(2).toLatin1();
            e.value = m.captured(4).toLatin1();
            e.first = e.last = i;
            // A quoted value that does not close on its line goes on to the
            // line that closes it.
            if (e.value.startsWith('"') && e.value.count('"') == 1) {
                while (e.last + 1 < m_lines.size()) {
                    ++e.last;
                    e.value += '\n' + m_lines[e.last];
                    if (m_lines[e.last].contains('"'))
                        break;
                }
                if (e.last + 1 < m_lines.size() && m_lines[e.last + 1].startsWith("*End"))
                    ++e.last;
            }
            m_entries.append(e);
            i = e.last;
        }
    }

    // Returns an empty value when the driver has no *Default line for the keyword. No entry has an
    // empty option, because the pattern needs at least one character there, so entry() then finds
    // nothing.
    QByteArray defaultOf(const QByteArray &keyword) const {
        const QByteArray prefix = "*Default" + keyword + ":";
        for (const QByteArray &line : m_lines)
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).trimmed();
        return {};
    }

    QList<Entry> entries(const QByteArray &keyword) const {
        QList<Entry> out;
        for (const Entry &e : m_entries)
            if (e.keyword == keyword)
                out.append(e);
        return out;
    }

    std::optional<Entry> entry(const QByteArray &keyword, const QByteArray &option) const {
        for (const Entry &e : m_entries)
            if (e.keyword == keyword && e.option == option)
                return e;
        return std::nullopt;
    }

    QByteArray line(int i) const { return m_lines.value(i); }
    int lineCount() const { return static_cast<int>(m_lines.size()); }

    // Returns the index in the original lines, or -1 when no line starts that way.
    int lineStarting(const QByteArray &start) const {
        for (int i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].startsWith(start))
                return i;
        return -1;
    }

    // Lines to go in before line `at`; later insertions at higher lines first.
    void insertBefore(int at, const QByteArray &line) { m_inserts.append({at, line}); }

    // Inserting at the highest index first keeps the lower indices valid. For inserts at the same
    // index, each later one lands above the earlier ones, so they come out in reverse order of
    // queuing.
    QByteArray text() const {
        QByteArrayList lines = m_lines;
        QList<std::pair<int, QByteArray>> inserts = m_inserts;
        std::stable_sort(inserts.begin(), inserts.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &[at, line] : inserts)
            lines.insert(at, line);
        return lines.join(m_newline) + m_newline;
    }

private:
    QByteArrayList m_lines;
    QByteArray m_newline;
    QList<Entry> m_entries;
    QList<std::pair<int, QByteArray>> m_inserts;
};

// "[612 792]" in a page code: the paper's width and height in points.
const QRegularExpression &sizeInCode() {
    static const QRegularExpression re(
        QStringLiteral("\\[\\s*([0-9]+(?:\\.[0-9]*)?)\\s+([0-9]+(?:\\.[0-9]*)?)\\s*\\]"));
    return re;
}

// Quotes are stripped before splitting on whitespace. For example, "\"18 36 594 756\"" gives four
// numbers. Any part that is not a number returns an empty list, which the callers' size checks
// then reject.
QList<double> numbers(const QByteArray &value) {
    QList<double> out;
    const QString inner = QString::fromLatin1(value).remove(QLatin1Char('"'));
    for (const QString &part : inner.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (!ok)
            return {};
        out.append(v);
    }
    return out;
}

} // namespace

// A square sheet counts as fed short side first and gets no "Rotated". For example, 210 × 297 mm
// gives "210x297mm".
QByteArray NameFor(const QSizeF &mm) {
    // Adobe's names for sizes of their own: the short side first, and
    // "Rotated" for a sheet fed long side first.
    if (mm.width() <= mm.height())
        return points(mm.width()) + "x" + points(mm.height()) + "mm";
    return points(mm.height()) + "x" + points(mm.width()) + "mmRotated";
}

Result AddPaper(const QByteArray &text, const QSizeF &mm) {
    Result r;
    if (!text.startsWith("*PPD-Adobe:")) {
        r.error = QStringLiteral("这不是打印机驱动的描述文件（PPD）。");
        return r;
    }
    Ppd ppd(text);
    // The paper's size in points, in the order given, before any name ordering.
    const double width = mm.width() * kPointsPerMm;
    const double height = mm.height() * kPointsPerMm;
    const QByteArray name = NameFor(mm);
    const QList<Entry> sizes = ppd.entries("PageSize");
    if (sizes.isEmpty()) {
        r.error = QStringLiteral("这个驱动没有列出纸张，不能这样添加。");
        return r;
    }
    // Already there, under our name or another: nothing to add.
    for (const Entry &e : sizes) {
        // A match within 1.5 points on each side counts as the same paper. The first number is
        // compared with the width and the second with the height, so a listed sheet with its sides
        // swapped does not count as present.
        const QRegularExpressionMatch m = sizeInCode().match(QString::fromLatin1(e.value));
        if (e.option == name || (m.hasMatch() && std::abs(m.captured(1).toDouble() - width) <= 1.5 &&
                                 std::abs(m.captured(2).toDouble() - height) <= 1.5)) {
            // The input text comes back unchanged, with no error.
            r.ppd = text;
            r.alreadyThere = true;
            return r;
        }
    }
    // The page code of the default paper (or the first that gives its size
    // plainly), with the new size in it.
    std::optional<Entry> model = ppd.entry("PageSize", ppd.defaultOf("PageSize"));
    // Accepts a code only if it has no Foomatic wrapper, exactly one '[', and a "[w h]" pair. This
    // keeps the size rewrite to a single spot. The default paper is tried first, then the first
    // usable entry in file order.
    const auto usable = [](const Entry &e) {
        return !e.value.contains("Foomatic") && e.value.count('[') == 1 &&
               sizeInCode().match(QString::fromLatin1(e.value)).hasMatch();
    };
    if (!model || !usable(*model)) {
        model.reset();
        for (const Entry &e : sizes)
            if (usable(e)) {
                model = e;
                break;
            }
    }
    if (!model) {
        r.error = QStringLiteral(
            "这个驱动的纸张设置不是常见的写法，不能自动添加；请在驱动自己的设置里添加，或者换用别的驱动。");
        return r;
    }
    const auto withSize = [&](const QByteArray &code) {
        return QString::fromLatin1(code)
            .replace(sizeInCode(), QStringLiteral("[%1 %2]").arg(QString::fromLatin1(points(width)),
                                                                 QString::fromLatin1(points(height))))
            .toLatin1();
    };
    // Unlike the name, this keeps the sides in the order given. For example, 241 × 140 gives "/241
    // x 140 mm slip".
    const QByteArray translation = "/" + points(mm.width()) + " x " + points(mm.height()) + " mm slip";

    // The border of the model paper: what its printable area leaves out.
    double left = 0, bottom = 0, right = 0, top = 0;
    const std::optional<Entry> area = ppd.entry("ImageableArea", model->option);
    const std::optional<Entry> dimension = ppd.entry("PaperDimension", model->option);
    const QList<double> a = area ? numbers(area->value) : QList<double>();
    const QList<double> d = dimension ? numbers(dimension->value) : QList<double>();
    // ImageableArea is llx lly urx ury and PaperDimension is width height. For example, area "18
    // 36 594 756" with dimension "612 792" gives left 18, bottom 36, right 18, top 36.
    if (a.size() == 4 && d.size() == 2) {
        left = a[0];
        bottom = a[1];
        right = d[0] - a[2];
        top = d[1] - a[3];
    } else {
        const int hw = ppd.lineStarting("*HWMargins:");
        // mid(11) skips the 11 characters of "*HWMargins:". The values are read as left, bottom,
        // right, top.
        const QList<double> m = hw >= 0 ? numbers(ppd.line(hw).mid(11)) : QList<double>();
        if (m.size() == 4) {
            left = m[0];
            bottom = m[1];
            right = m[2];
            top = m[3];
        }
    }

    // Returns the line just after the list's last entry, including its continuation and *End
    // lines.
    const auto after = [](const QList<Entry> &list) { return list.isEmpty() ? -1 : list.last().last + 1; };
    const int closeSizes = ppd.lineStarting("*CloseUI: *PageSize");
    ppd.insertBefore(closeSizes >= 0 ? closeSizes : after(sizes),
                     "*PageSize " + name + translation + ": " + withSize(model->value));
    const QList<Entry> regions = ppd.entries("PageRegion");
    // A PageRegion line is added only if the driver lists regions. It uses the model's own region
    // code when usable, and otherwise the page-size code.
    if (!regions.isEmpty()) {
        const std::optional<Entry> region = ppd.entry("PageRegion", model->option);
        const int closeRegions = ppd.lineStarting("*CloseUI: *PageRegion");
        ppd.insertBefore(closeRegions >= 0 ? closeRegions : after(regions),
                         "*PageRegion " + name + translation + ": " +
                             withSize(region && usable(*region) ? region->value : model->value));
    }
    // The new printable area keeps the model's border. For example, 241 × 140 mm is 683.15 ×
    // 396.85 points, and a border of 18/36/18/36 gives "18 36 665.15 360.85".
    const QByteArray areaLine = "*ImageableArea " + name + translation + ": \"" + points(left) + " " + points(bottom) +
                                " " + points(width - right) + " " + points(height - top) + "\"";
    const QByteArray dimensionLine =
        "*PaperDimension " + name + translation + ": \"" + points(width) + " " + points(height) + "\"";
    const QList<Entry> areas = ppd.entries("ImageableArea");
    const QList<Entry> dimensions = ppd.entries("PaperDimension");
    // This is the fallback spot for area and dimension lines in a driver that lists none of them:
    // just past *CloseUI: *PageSize, or after the last PageSize entry.
    const int end = closeSizes >= 0 ? closeSizes + 1 : after(sizes);
    ppd.insertBefore(areas.isEmpty() ? end : after(areas), areaLine);
    ppd.insertBefore(dimensions.isEmpty() ? end : after(dimensions), dimensionLine);
    // The paper's name in each language the driver speaks, where it names its papers.
    QMap<QByteArray, int> languages;
    // Matches translated size lines such as "*zh_CN.PageSize …". Later matches overwrite earlier
    // ones, so each language maps to its last such line, and the new line goes just after it.
    static const QRegularExpression localized(QStringLiteral("^\\*([A-Za-z_]+)\\.PageSize\\s"));
    for (int i = 0; i < ppd.lineCount(); ++i) {
        const QRegularExpressionMatch m = localized.match(QString::fromLatin1(ppd.line(i)));
        if (m.hasMatch())
            languages[m.captured(1).toLatin1()] = i;
    }
    for (auto it = languages.cbegin(); it != languages.cend(); ++it) {
        // The size text uses the sides in the order given. Chinese locales get the sales-slip
        // wording, and every other language gets "mm".
        const QByteArray size = points(mm.width()) + " × " + points(mm.height());
        QByteArray words = size + " mm";
        if (it.key() == "zh_CN")
            words = size + " 毫米销售单";
        else if (it.key() == "zh_TW")
            words = size + " 毫米銷售單";
        ppd.insertBefore(it.value() + 1, "*" + it.key() + ".PageSize " + name + "/" + words + ": \"\"");
    }
    r.ppd = ppd.text();
    return r;
}

} // namespace PpdPaper
