#include "escp.h"

#include <cmath>

namespace {

struct BitImageMode {
    int mode;
    double dotsPerInch; // across
    int bytesPerColumn; // 1: 8 dots, 3: 24 dots
};

// ESC * modes of 24-pin printers; 8-dot modes fire every third pin.
constexpr BitImageMode kModes24[] = {{0, 60, 1},  {1, 120, 1},  {2, 120, 1}, {3, 240, 1},  {4, 80, 1},  {6, 90, 1},
                                     {32, 60, 3}, {33, 120, 3}, {38, 90, 3}, {39, 180, 3}, {40, 360, 3}};
constexpr BitImageMode kModes9[] = {{0, 60, 1}, {1, 120, 1}, {2, 120, 1}, {3, 240, 1},
                                    {4, 80, 1}, {5, 72, 1},  {6, 90, 1},  {7, 144, 1}};

class Player {
public:
    Player(const QByteArray &job, const EscpPrinter &printer) : m_job(job), m_printer(printer) {
        // A vertical unit is 1/180 inch on 24-pin heads, 1/216 on 9-pin ones.
        m_verticalUnit = printer.pins24 ? 1.0 / 180 : 1.0 / 216;
        reset();
        newPage();
    }

    EscpResult play() {
        while (m_at < m_job.size() && m_result.error.isEmpty())
            step();
        if (m_result.error.isEmpty() && !m_dirty && m_result.pages.size() > 1)
            m_result.pages.removeLast(); // the form feed at the end starts no page
        return m_result;
    }

private:
    int byte() {
        if (m_at >= m_job.size()) {
            m_result.error = QStringLiteral("the job ends inside a command at byte %1").arg(m_at);
            return 0;
        }
        return static_cast<unsigned char>(m_job[m_at++]);
    }
    int word() {
        const int low = byte();
        return low | byte() << 8;
    }

    void reset() {
        m_x = 0;
        m_lineSpacing = 1.0 / 6;
        m_lq = false;
    }

    void newPage() {
        QImage page(qRound(m_printer.paperMm.width() / 25.4 * m_printer.dpi),
                    qRound(m_printer.paperMm.height() / 25.4 * m_printer.dpi), QImage::Format_Grayscale8);
        page.fill(255);
        m_result.pages.append(page);
        m_x = 0;
        m_y = 0;
        m_dirty = false;
    }

    // One dot of the head at (x, y) inches from the printable area's corner.
    void dot(double x, double y, double width, double height) {
        QImage &page = m_result.pages.last();
        const double left = m_printer.marginsPt.left() / 72.0 + x;
        const double top = m_printer.marginsPt.top() / 72.0 + y;
        // The pixels whose centres the dot covers, at least one.
        const int x0 = int(std::lround(left * m_printer.dpi));
        const int y0 = int(std::lround(top * m_printer.dpi));
        const int x1 = std::max(x0 + 1, int(std::lround((left + width) * m_printer.dpi)));
        const int y1 = std::max(y0 + 1, int(std::lround((top + height) * m_printer.dpi)));
        for (int v = std::max(0, y0); v < std::min(page.height(), y1); ++v)
            for (int u = std::max(0, x0); u < std::min(page.width(), x1); ++u)
                page.scanLine(v)[u] = 0;
        m_dirty = true;
    }

    void bitImage() {
        const int mode = byte();
        const int columns = word();
        const BitImageMode *found = nullptr;
        if (m_printer.pins24) {
            for (const BitImageMode &m : kModes24)
                found = m.mode == mode ? &m : found;
        } else {
            for (const BitImageMode &m : kModes9)
                found = m.mode == mode ? &m : found;
        }
        if (!found) {
            m_result.error = QStringLiteral("bit image mode %1 at byte %2").arg(mode).arg(m_at);
            return;
        }
        // 8-dot images use every third pin of a 24-pin head (1/60 inch),
        // every pin of a 9-pin one (1/72 inch); 24-dot images every pin (1/180).
        const double pinPitch = found->bytesPerColumn == 3 ? 1.0 / 180 : (m_printer.pins24 ? 1.0 / 60 : 1.0 / 72);
        const double columnWidth = 1.0 / found->dotsPerInch;
        for (int c = 0; c < columns && m_result.error.isEmpty(); ++c) {
            for (int b = 0; b < found->bytesPerColumn; ++b) {
                const int bits = byte();
                for (int pin = 0; pin < 8; ++pin)
                    if (bits & (0x80 >> pin))
                        dot(m_x + c * columnWidth, m_y + (b * 8 + pin) * pinPitch, columnWidth, pinPitch);
            }
        }
        m_x += columns * columnWidth;
    }

    void escape() {
        const int c = byte();
        switch (c) {
        case '@':
            reset();
            break;
        case '*':
            bitImage();
            break;
        case '$': // absolute position across, 1/60 inch from column 0
            m_x = word() / 60.0;
            break;
        case '\\': { // relative position across, signed
            const int n = static_cast<int16_t>(word());
            m_x += n / (m_lq ? 180.0 : 120.0);
            break;
        }
        case 'J': // feed now, n vertical units
            m_y += byte() * m_verticalUnit;
            break;
        case '3':
            m_lineSpacing = byte() * m_verticalUnit;
            break;
        case '+':
            m_lineSpacing = byte() / 360.0;
            break;
        case 'A':
            m_lineSpacing = byte() / (m_printer.pins24 ? 60.0 : 72.0);
            break;
        case '2':
            m_lineSpacing = 1.0 / 6;
            break;
        case '0':
            m_lineSpacing = 1.0 / 8;
            break;
        case 'x':
            m_lq = byte() != 0;
            break;
        case 'C': { // form length in lines of the current spacing, or ESC C 0 n in inches
            const int lines = byte();
            m_result.pageLength = lines ? lines * m_lineSpacing : byte();
            break;
        }
        case 'U': // one direction or both
        case 'l': // left margin
        case 'Q': // right margin
        case 'N': // skip over perforation
            byte();
            break;
        case 'P': // pitch and style: nothing to place
        case 'M':
        case 'g':
        case 'O':
        case 'E':
        case 'F':
            break;
        default:
            m_result.error = QStringLiteral("ESC 0x%1 at byte %2").arg(c, 2, 16, QLatin1Char('0')).arg(m_at - 2);
        }
    }

    void step() {
        const int b = byte();
        switch (b) {
        case 0x1b:
            escape();
            break;
        case '\r':
            m_x = 0;
            break;
        case '\n':
            m_y += m_lineSpacing;
            break;
        case '\f':
            newPage();
            break;
        case 0x12: // condensed off
        case 0x0f: // condensed on
        case 0x00:
            break;
        default:
            m_result.error = QStringLiteral("byte 0x%1 at %2").arg(b, 2, 16, QLatin1Char('0')).arg(m_at - 1);
        }
    }

    const QByteArray &m_job;
    const EscpPrinter &m_printer;
    EscpResult m_result;
    qsizetype m_at = 0;
    double m_verticalUnit;
    double m_x = 0; // inches from column 0
    double m_y = 0; // inches from the first line
    double m_lineSpacing = 1.0 / 6;
    bool m_lq = false;
    bool m_dirty = false;
};

} // namespace

EscpResult PlayEscp(const QByteArray &job, const EscpPrinter &printer) {
    return Player(job, printer).play();
}
