/*
 * Writes a one-sheet .xlsx package as a zip built by hand, streaming the sheet's rows through a
 * raw deflate compressor straight into the file. SetColumns must come first: it writes the sheet's
 * local header with zero sizes and a stored deflate block of blank padding kept for the sheet's
 * opening markup, then starts the compressor with the title row. AddRow appends row markup to a
 * buffer, which is deflated each time it reaches kChunk bytes, while a running CRC and size of the
 * uncompressed rows are kept. Save finishes the stream and seeks back to overwrite the padding
 * with the final head and the local header with the real CRC and sizes. It then stores the five
 * small parts and writes the central directory and end record.
 */
#include "query/xlsxwriter.h"

#include "shell/atomicfile.h"
#include "shell/clock.h"
#include "shell/errors.h"

#include <QDateTime>
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <zlib.h>

namespace Export {
namespace {

// Rows gathered before they go through the compressor.
constexpr qsizetype kChunk = 1 << 18;
// The fastest setting: the sheet is mostly repeated markup, and the
// operator waits for it.
constexpr int kLevel = 1;
// Styles of cellXfs below.
constexpr int kTitleStyle = 1;
constexpr int kTextStyle = 2;
// Index 3 of cellXfs; AddRow writes the literal s="3" for money cells, so the two must stay equal.
constexpr int kMoneyStyle = 3;

// Opens every XML part: the sheet head and each stored part begin with it.
const char kPartHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelations[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Column letters from a zero-based index, in base 26 with no zero digit: 0 gives "A"; 25 gives
// n=26 and "Z"; 26 gives n=27, whose (26)%26=0 yields 'A', then n=1 yields another 'A', so "AA".
QByteArray columnName(int column) {
    QByteArray name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(static_cast<char>('A' + (n - 1) % 26));
    return name;
}

// Decimal digits with no locale; 24 chars hold any 64-bit value with its sign.
void appendInteger(QByteArray &out, qint64 n) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, n).ptr;
    out.append(text, end - text);
}

// The shortest text that reads back as the same number.
void appendDouble(QByteArray &out, double v) {
    // std::to_chars with no precision gives the shortest round-trip form, which fits in 32 chars.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    out.append(text, end - text);
}

// Text as cell content: markup characters as entities, control characters
// (which XML cannot hold) in the spreadsheet's own _xHHHH_ form.
void appendEscaped(QByteArray &out, const QString &text) {
    // Scans the UTF-8 bytes: every byte of a multi-byte character is 0x80 or above, so Chinese
    // text passes untouched and only ASCII markup and control bytes are rewritten.
    const QByteArray utf8 = text.toUtf8();
    const char *p = utf8.constData();
    const qsizetype n = utf8.size();
    // run marks where the plain bytes not yet copied start, so each plain stretch is appended in
    // one piece.
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        const bool markup = c == '&' || c == '<' || c == '>';
        // Tab and newline stay as they are; carriage return and the other bytes below 0x20 are
        // encoded, e.g. 0x0D becomes _x000D_.
        if (!markup && (c >= 0x20 || c == '\t' || c == '\n'))
            continue;
        out.append(p + run, i - run);
        run = i + 1;
        if (c == '&')
            out.append("&amp;");
        else if (c == '<')
            out.append("&lt;");
        else if (c == '>')
            out.append("&gt;");
        else {
            char code[8];
            std::snprintf(code, sizeof code, "_x%04X_", c);
            out.append(code);
        }
    }
    // The plain run after the last rewritten byte.
    out.append(p + run, n - run);
}

// A text cell at `column` (its letters) and `row` (its number as text).
void appendTextCell(QByteArray &out, const QByteArray &column, const QByteArray &row, int style,
                    const QString &text) {
    out.append("<c r=\"").append(column).append(row).append("\" s=\"");
    appendInteger(out, style);
    out.append("\" t=\"inlineStr\"><is><t");
    // front() and back() need a non-empty text; both callers skip empty values. Without xml:space
    // a reader may drop leading or trailing spaces.
    if (text.front().isSpace() || text.back().isSpace())
        out.append(" xml:space=\"preserve\"");
    out.append('>');
    appendEscaped(out, text);
    out.append("</t></is></c>");
}

// DOS time packs the hour in 5 bits, the minute in 6 and the seconds halved in 5, so 14:30:59
// becomes (14<<11)|(30<<5)|29 and odd seconds round down.
quint16 dosTime(const QDateTime &t) {
    return static_cast<quint16>((t.time().hour() << 11) | (t.time().minute() << 5) | (t.time().second() / 2));
}

quint16 dosDate(const QDateTime &t) {
    // DOS dates count years from 1980 in 7 bits, so an earlier clock is clamped to 1980.
    const int year = std::max(t.date().year(), 1980);
    return static_cast<quint16>(((year - 1980) << 9) | (t.date().month() << 5) | t.date().day());
}

// Zip fields are little-endian whatever the host's byte order.
template <typename T> void put(QByteArray &out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace

struct XlsxWriter::Impl {
    // One zip member as both the local header and the central directory need it: method 0 for
    // stored or Z_DEFLATED, the CRC, compressed and uncompressed sizes, and the offset of its
    // local header.
    struct Entry {
        QByteArray name;
        quint16 method = 0;
        quint32 crc = 0;
        quint32 packed = 0;
        quint32 size = 0;
        quint32 offset = 0;
    };

    QString fileName;
    QFile file;
    QVector<ColumnKind> kinds;
    QVector<QByteArray> names; // "A", "B", … by column
    ColumnWidths widths;
    int rows = 0;
    // Taken once at construction and shared by every local header and directory entry.
    quint16 time = 0;
    quint16 date = 0;
    QVector<Entry> entries;

    // The sheet: its local header, then one stored block holding the part
    // written last (everything before the rows, the column widths among
    // it), then the rows deflated as they come.
    z_stream z{};
    bool deflating = false;
    // File positions Save seeks back to: the sheet's local header and the reserved padding.
    qint64 sheetHeaderAt = 0;
    qint64 headAt = 0;
    // Bytes reserved for the head; below 0x10000 because a stored block's length is 16 bits.
    int headRoom = 0;
    QByteArray rowsXml;
    // rowsCrc and rowsSize cover all row markup given to the compressor; packed counts the
    // compressed bytes written.
    quint32 rowsCrc = 0;
    quint64 rowsSize = 0;
    quint64 packed = 0;

    // deflating is true only between deflateInit2 in SetColumns and deflateEnd in Save, so a
    // writer abandoned midway still releases the compressor.
    ~Impl() {
        if (deflating)
            deflateEnd(&z);
    }

    [[noreturn]] void Fail() const { throw Exception(AtomicFile::CannotWriteText(fileName)); }

    // A short write counts as a failure.
    void Write(const char *bytes, qint64 size) {
        if (file.write(bytes, size) != size)
            Fail();
    }
    void Write(const QByteArray &bytes) { Write(bytes.constData(), bytes.size()); }

    // A 30-byte fixed part and then the name: signature, version 20, no flags, method, time, date,
    // CRC, sizes, name length, no extra field. Its length depends only on the name, so Save can
    // rewrite the sheet's header in place.
    QByteArray LocalHeader(const Entry &e) const {
        QByteArray h;
        put<quint32>(h, 0x04034b50);
        put<quint16>(h, 20);
        put<quint16>(h, 0);
        put<quint16>(h, e.method);
        put<quint16>(h, time);
        put<quint16>(h, date);
        put<quint32>(h, e.crc);
        put<quint32>(h, e.packed);
        put<quint32>(h, e.size);
        put<quint16>(h, static_cast<quint16>(e.name.size()));
        put<quint16>(h, 0);
        return h + e.name;
    }

    // A part written uncompressed: packed and size are equal and the CRC is known before the
    // header, so each part is written once.
    void Stored(const char *name, const QByteArray &content) {
        Entry e;
        e.name = name;
        e.crc = crc32_z(0, reinterpret_cast<const Bytef *>(content.constData()), content.size());
        e.packed = e.size = static_cast<quint32>(content.size());
        e.offset = static_cast<quint32>(file.pos());
        Write(LocalHeader(e));
        Write(content);
        entries.append(e);
    }

    // The gathered rows through the compressor into the file.
    void Deflate(int flush) {
        // CRC and size run over the uncompressed bytes, before deflate consumes them.
        rowsCrc = crc32_z(rowsCrc, reinterpret_cast<const Bytef *>(rowsXml.constData()), rowsXml.size());
        rowsSize += rowsXml.size();
        z.next_in = reinterpret_cast<Bytef *>(rowsXml.data());
        z.avail_in = static_cast<uInt>(rowsXml.size());
        // A 64 KiB output window, drained into the file on each pass.
        char out[1 << 16];
        int result = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            result = deflate(&z, flush);
            if (result == Z_STREAM_ERROR)
                Fail();
            const qint64 made = static_cast<qint64>(sizeof out) - z.avail_out;
            Write(out, made);
            packed += made;
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        rowsXml.resize(0);
    }

    // The sheet's markup up to the rows: the dimension from A1 to the last column and row, row 1
    // frozen with A2 selected, and one <col> per column with its width and, for text and money,
    // the style that blank cells take.
    QByteArray SheetHead() const {
        QByteArray head(kPartHeader);
        head.append("<worksheet xmlns=\"").append(kMain).append("\" xmlns:r=\"").append(kRelations).append("\">");
        // With no columns the dimension falls back to column A.
        head.append("<dimension ref=\"A1:").append(names.isEmpty() ? QByteArray("A") : names.back());
        appendInteger(head, std::max(rows, 1));
        head.append("\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane ySplit=\"1\" "
                    "topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" "
                    "activeCell=\"A2\" sqref=\"A2\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>");
        if (!names.isEmpty()) {
            head.append("<cols>");
            for (int c = 0; c < names.size(); ++c) {
                head.append("<col min=\"");
                appendInteger(head, c + 1);
                head.append("\" max=\"");
                appendInteger(head, c + 1);
                // The spreadsheet's own padding of a few pixels on the width in characters.
                head.append("\" width=\"");
                appendDouble(head, widths.Width(c) + 0.7109375);
                const ColumnKind kind = kinds[c];
                // Number columns keep style 0, so their cells carry no s attribute.
                if (kind != ColumnKind::Number) {
                    head.append("\" style=\"");
                    appendInteger(head, kind == ColumnKind::Money ? kMoneyStyle : kTextStyle);
                }
                head.append("\" customWidth=\"1\"/>");
            }
            head.append("</cols>");
        }
        return head;
    }
};

// Opens and truncates the target at once, so an unwritable path fails before any rows are
// gathered.
XlsxWriter::XlsxWriter(const QString &fileName) : d(std::make_unique<Impl>()) {
    d->fileName = fileName;
    d->file.setFileName(fileName);
    if (!d->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        d->Fail();
    const QDateTime now = Clock::Now();
    d->time = dosTime(now);
    d->date = dosDate(now);
}

XlsxWriter::~XlsxWriter() = default;

// Must come once, before AddRow and Save: it writes the sheet header and reserved block and starts
// the compressor that both rely on.
void XlsxWriter::SetColumns(const QStringList &titles, const QVector<ColumnKind> &kinds) {
    d->kinds = kinds;
    // Missing kinds default to Text; extra ones are dropped.
    d->kinds.resize(titles.size(), ColumnKind::Text);
    d->widths.Start(titles, d->kinds);
    for (int c = 0; c < titles.size(); ++c)
        d->names.append(columnName(c));
    // Room for the head as it will be: its longest dimension and widths.
    d->headRoom = static_cast<int>(d->SheetHead().size()) + 32 + 32 * static_cast<int>(titles.size());
    // A stored block's LEN field is 16 bits, so a larger head cannot be reserved.
    if (d->headRoom > 0xFFFF)
        throw Exception(QStringLiteral("列太多，无法导出：%1 列").arg(titles.size()));
    Impl::Entry sheet;
    sheet.name = "xl/worksheets/sheet1.xml";
    sheet.method = Z_DEFLATED;
    // The sheet is the first entry; Save finds it with entries.first().
    sheet.offset = static_cast<quint32>(d->file.pos());
    d->sheetHeaderAt = d->file.pos();
    // Sizes and CRC are zero for now; Save rewrites this header.
    d->Write(d->LocalHeader(sheet));
    d->entries.append(sheet);
    // A stored deflate block, not the last: its length and the length's complement.
    QByteArray block(1, '\0');
    put<quint16>(block, static_cast<quint16>(d->headRoom));
    put<quint16>(block, static_cast<quint16>(~d->headRoom));
    d->Write(block);
    d->headAt = d->file.pos();
    // Blank padding that Save overwrites with the head; any spaces left over sit as whitespace
    // between elements.
    d->Write(QByteArray(d->headRoom, ' '));
    // Negative window bits give raw deflate with no zlib header or trailer, as zip needs, so its
    // output follows the stored block directly.
    if (deflateInit2(&d->z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        d->Fail();
    d->deflating = true;
    // crc32_z with a null buffer returns the initial CRC value.
    d->rowsCrc = crc32_z(0, nullptr, 0);
    // Room for a full chunk plus 64 KiB, since the buffer is only flushed after a row takes it to
    // kChunk or beyond.
    d->rowsXml.reserve(kChunk + (1 << 16));
    d->rowsXml.append("<sheetData><row r=\"1\">");
    for (int c = 0; c < titles.size(); ++c)
        if (!titles[c].isEmpty())
            appendTextCell(d->rowsXml, d->names[c], "1", kTitleStyle, titles[c]);
    d->rowsXml.append("</row>");
    d->rows = 1;
}

bool XlsxWriter::AddRow(const QStringList &cells) {
    // rows counts the title row too, so the last data row is number 1048576.
    if (d->rows >= kMaxRows)
        return false;
    ++d->rows;
    QByteArray number;
    appendInteger(number, d->rows);
    QByteArray &out = d->rowsXml;
    out.append("<row r=\"").append(number).append("\">");
    // Cells past the last title are dropped; a short row leaves its remaining cells blank.
    const int columns = std::min(static_cast<int>(cells.size()), static_cast<int>(d->names.size()));
    for (int c = 0; c < columns; ++c) {
        const QString &value = cells[c];
        if (value.isEmpty())
            continue; // the column's format stands for an empty cell
        d->widths.Note(c, value);
        const ColumnKind kind = d->kinds[c];
        double v = 0;
        // A number or money value becomes a number only when it parses and is finite: "12.5" under
        // money is written as 12.5 with style 3 and shown as 12.50, while "N/A" or an infinity
        // falls back to a text cell.
        if (kind != ColumnKind::Text && ParseNumber(value, &v) && std::isfinite(v)) {
            out.append("<c r=\"").append(d->names[c]).append(number);
            if (kind == ColumnKind::Money)
                out.append("\" s=\"3");
            out.append("\"><v>");
            appendDouble(out, v);
            out.append("</v></c>");
        } else {
            appendTextCell(out, d->names[c], number, kTextStyle, value);
        }
    }
    out.append("</row>");
    // Deflates once a chunk has gathered, keeping memory near kChunk.
    if (out.size() >= kChunk)
        d->Deflate(Z_NO_FLUSH);
    return true;
}

void XlsxWriter::Save() {
    d->rowsXml.append("</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                      "header=\"0.3\" footer=\"0.3\"/></worksheet>");
    d->Deflate(Z_FINISH);
    deflateEnd(&d->z);
    d->deflating = false;
    // Built now, so the dimension and widths reflect every row; it must fit the room reserved in
    // SetColumns.
    QByteArray head = d->SheetHead();
    if (head.size() > d->headRoom)
        d->Fail();
    // Padded to exactly headRoom so the stored block's LEN stays true.
    head.append(QByteArray(d->headRoom - head.size(), ' '));
    // Uncompressed: the padded head plus all row markup. Compressed: the 5-byte stored block
    // header, the head as is, then the deflated rows. E.g. headRoom 900 and 40 000 000 row bytes
    // deflated to 3 000 000 give size 40 000 900 and packed 3 000 905.
    const quint64 size = static_cast<quint64>(d->headRoom) + d->rowsSize;
    const quint64 packed = 5 + static_cast<quint64>(d->headRoom) + d->packed;
    // Without zip64 the sizes must fit in 32 bits.
    if (size > 0xFFFFFFFFu || packed > 0xFFFFFFFFu)
        throw Exception(QStringLiteral("工作表超过 4 GB，无法写入 .xlsx 文件。"));
    Impl::Entry &sheet = d->entries.first();
    const quint32 headCrc = crc32_z(0, reinterpret_cast<const Bytef *>(head.constData()), head.size());
    // The head comes before the rows in the stream, so its CRC is combined with the rows' CRC over
    // rowsSize bytes.
    sheet.crc = crc32_combine(headCrc, d->rowsCrc, static_cast<z_off_t>(d->rowsSize));
    sheet.size = static_cast<quint32>(size);
    sheet.packed = static_cast<quint32>(packed);
    // Seeks back to patch the head and the header, then returns to the end for the remaining
    // parts.
    const qint64 end = d->file.pos();
    if (!d->file.seek(d->headAt))
        d->Fail();
    d->Write(head);
    if (!d->file.seek(d->sheetHeaderAt))
        d->Fail();
    d->Write(d->LocalHeader(sheet));
    if (!d->file.seek(end))
        d->Fail();

    // The remaining parts are small and fixed, stored uncompressed after the sheet.
    const QByteArray header(kPartHeader);
    d->Stored("[Content_Types].xml",
              header + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" "
                       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                       "<Override PartName=\"/xl/styles.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                       "</Types>");
    d->Stored("_rels/.rels",
              header + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                       "Target=\"xl/workbook.xml\"/></Relationships>");
    d->Stored("xl/workbook.xml", header + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelations +
                                     "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"Sheet1\" "
                                     "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    d->Stored("xl/_rels/workbook.xml.rels",
              header + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                       "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                       "Target=\"styles.xml\"/></Relationships>");
    // Styles: 0 plain, 1 the titles in bold, 2 text ("@"), 3 money ("0.00").
    d->Stored("xl/styles.xml",
              header + "<styleSheet xmlns=\"" + kMain +
                  "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
                  "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
                  "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                  "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                  "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                  "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                  "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                  "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
                  "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
                  "<xf numFmtId=\"2\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
                  "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
                  "</cellStyles></styleSheet>");

    // One 46-byte record plus the name per entry, in the order written with the sheet first:
    // versions 20, no flags, extra field, comment or attributes, and each local header's offset.
    QByteArray directory;
    for (const Impl::Entry &e : std::as_const(d->entries)) {
        put<quint32>(directory, 0x02014b50);
        put<quint16>(directory, 20);
        put<quint16>(directory, 20);
        put<quint16>(directory, 0);
        put<quint16>(directory, e.method);
        put<quint16>(directory, d->time);
        put<quint16>(directory, d->date);
        put<quint32>(directory, e.crc);
        put<quint32>(directory, e.packed);
        put<quint32>(directory, e.size);
        put<quint16>(directory, static_cast<quint16>(e.name.size()));
        put<quint16>(directory, 0);
        put<quint16>(directory, 0);
        put<quint16>(directory, 0);
        put<quint16>(directory, 0);
        put<quint32>(directory, 0);
        put<quint32>(directory, e.offset);
        directory.append(e.name);
    }
    // The end record holds the directory's offset in 32 bits.
    const qint64 directoryAt = d->file.pos();
    if (directoryAt > 0xFFFFFFFF)
        throw Exception(QStringLiteral("工作表超过 4 GB，无法写入 .xlsx 文件。"));
    d->Write(directory);
    // End of central directory: a single disk, the entry counts, the directory's size and offset,
    // and no comment.
    QByteArray tail;
    put<quint32>(tail, 0x06054b50);
    put<quint16>(tail, 0);
    put<quint16>(tail, 0);
    put<quint16>(tail, static_cast<quint16>(d->entries.size()));
    put<quint16>(tail, static_cast<quint16>(d->entries.size()));
    put<quint32>(tail, static_cast<quint32>(directory.size()));
    put<quint32>(tail, static_cast<quint32>(directoryAt));
    put<quint16>(tail, 0);
    d->Write(tail);
    // Flushes Qt's buffer first so that a failed write raises here.
    if (!d->file.flush())
        d->Fail();
    d->file.close();
}

} // namespace Export
