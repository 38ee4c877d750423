/*
 * Writes a list as a BIFF8 .xls workbook inside a compound file. SetColumns writes the title cells
 * and AddRow encodes each row's cells, buffering them in m_pending and spooling them to a
 * temporary file in 64 KiB pieces. Every text cell goes through Intern into one shared string
 * table, while ColumnWidths keeps the widest value of each column. Save then builds the workbook
 * globals (fonts, formats, string table) and the sheet head (column widths, dimensions, frozen
 * pane). It puts globals, head, spooled cells and EOF into one stream and hands it to
 * WriteCompoundFile through AtomicFile::Writer, so SetColumns, then AddRow, then Save is the order
 * the state expects.
 */
#include "query/xlswriter.h"

#include "shell/atomicfile.h"
#include "shell/errors.h"

#include <QtEndian>
#include <charconv>
#include <cstring>

namespace {

// BIFF8 record types.
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kWindow2 = 0x023E;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kBlank = 0x0201;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kColInfo = 0x007D;
constexpr quint16 kPane = 0x0041;
constexpr int kMaxRecordData = 8224;

// Indices into the XF records in the order WorkbookGlobals writes them: fifteen style XFs take 0
// to 14, then these five cell XFs follow as 15 to 19, so reordering those records breaks every
// cell's format.
constexpr quint16 kDefaultXf = 15; // the default cell format
constexpr quint16 kTextXf = 16;    // number format 49, "@"
constexpr quint16 kTitleXf = 17;   // bold
constexpr quint16 kNumberXf = 18;  // number format 0, General
constexpr quint16 kMoneyXf = 19;   // number format 2, "0.00"
constexpr quint16 kBoldFont = 5;   // font index 4 does not exist in BIFF

// BIFF and the compound file are little-endian; these helpers append in that order whatever the
// host.
void put16(QByteArray &b, quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// A cell record whose fields are all 16-bit but the last: built on the
// stack and appended in one piece.
template <size_t N> void cellRecord(QByteArray &out, quint16 type, const quint16 (&fields)[N], const char *tail,
                                   int tailSize) {
    // Sized for the largest tail, the 8-byte double of a NUMBER record; a LABELSST passes a 4-byte
    // tail. For a NUMBER with three fields this gives 4 + 6 + 8 = 18 bytes, with 14 written as the
    // data length.
    char bytes[4 + 2 * N + 8];
    qToLittleEndian(type, bytes);
    qToLittleEndian(static_cast<quint16>(2 * N + tailSize), bytes + 2);
    for (size_t i = 0; i < N; ++i)
        qToLittleEndian(fields[i], bytes + 4 + 2 * i);
    memcpy(bytes + 4 + 2 * N, tail, tailSize);
    out.append(bytes, static_cast<qsizetype>(4 + 2 * N + tailSize));
}

void record(QByteArray &out, quint16 type, const QByteArray &data) {
    put16(out, type);
    put16(out, static_cast<quint16>(data.size()));
    out.append(data);
}

// One 16-bit code unit per QChar, with no terminator, so a character outside the BMP gives four
// bytes.
QByteArray utf16(const QString &s) {
    QByteArray b;
    b.reserve(s.size() * 2);
    for (const QChar c : s)
        put16(b, c.unicode());
    return b;
}

// Called with 0x0005 for the workbook globals and 0x0010 for the worksheet.
QByteArray bof(quint16 kind) {
    QByteArray d;
    put16(d, 0x0600); // BIFF8
    put16(d, kind);
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 0x06);
    return d;
}

// Style XFs, the first fifteen, carry 0xFFF5; cell XFs are locked and name style 0 as parent.
// `usedAttributes` goes unchanged into the byte after the two zero bytes.
QByteArray xf(quint16 font, quint16 format, bool style, quint8 usedAttributes) {
    QByteArray d;
    put16(d, font);
    put16(d, format);
    put16(d, style ? 0xFFF5 : 0x0001); // style XF / locked cell XF with parent 0
    d.append(char(0x20));              // bottom aligned
    d.append(char(0));
    d.append(char(0));
    d.append(char(usedAttributes));
    put32(d, 0);
    put32(d, 0);
    put16(d, 0x20C0); // pattern colours: automatic
    return d;
}

} // namespace

bool ParseNumber(const QString &text, double *value) {
    char ascii[40];
    const qsizetype n = text.size();
    // Empty text and text of 40 or more characters skip the fast path, which keeps the copy inside
    // `ascii`.
    bool plain = n > 0 && n < static_cast<qsizetype>(sizeof ascii);
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = text[i].unicode();
        plain = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E';
        ascii[i] = static_cast<char>(c);
    }
    if (plain) {
        const auto read = std::from_chars(ascii, ascii + n, *value);
        if (read.ec == std::errc() && read.ptr == ascii + n)
            return true;
    }
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

// Characters from U+2E80 up count two columns and the rest one, and a surrogate pair is counted
// once through its high half, so "单据A" measures 2 + 2 + 1 = 5.
int TextWidth(const QString &text) {
    int width = 0;
    for (const QChar c : text) {
        if (c.isLowSurrogate())
            continue; // counted with its high half
        width += c.unicode() >= 0x2E80 ? 2 : 1;
    }
    return width;
}

// The kinds are cut or padded with Text to the number of titles, and each column's widest value
// starts at its title's width, so a long title alone can set the column.
void ColumnWidths::Start(const QStringList &titles, const QVector<ColumnKind> &kinds) {
    m_kinds = kinds;
    m_kinds.resize(titles.size(), ColumnKind::Text);
    m_widest.clear();
    for (const QString &title : titles)
        m_widest << TextWidth(title);
}

// Columns beyond the titles and empty values never widen anything. A money value is measured as it
// will show: "1234.5" has its point at 4, so 4 + 3 = 7, and "12" with no point gives 2 + 3 = 5 for
// "12.00".
void ColumnWidths::Note(int column, const QString &value) {
    if (column >= m_widest.size() || value.isEmpty())
        return;
    int width = TextWidth(value);
    if (m_kinds[column] == ColumnKind::Money) {
        // Shown as "0.00": the whole part, the point and two decimals.
        const qsizetype point = value.indexOf(QLatin1Char('.'));
        width = static_cast<int>(point < 0 ? value.size() : point) + 3;
    }
    if (width > m_widest[column])
        m_widest[column] = width;
}

// Two characters of margin, at least 9 for money, 6 for numbers and 8 for text, and never above
// kWidest: a money column whose widest value is 5 gets max(9, 7) = 9.
int ColumnWidths::Width(int column) const {
    const ColumnKind kind = m_kinds[column];
    const int least = kind == ColumnKind::Money ? 9 : kind == ColumnKind::Number ? 6 : 8;
    return std::min(kWidest, std::max(least, m_widest[column] + 2));
}

// Cell records are spooled to this temporary file so a long list is not held in memory; failing to
// open it raises at construction.
XlsWriter::XlsWriter() : m_cells(std::make_unique<QTemporaryFile>()) {
    if (!m_cells->open())
        throw Exception(AtomicFile::CannotWriteText(m_cells->fileTemplate()));
}

XlsWriter::~XlsWriter() = default;

// A repeated string returns the index of its first occurrence, so "A", "B", "A" give 0, 1, 0;
// m_labels, counted by the callers, would then be 3 while two strings are stored, and the SST
// header needs both.
quint32 XlsWriter::Intern(const QString &text) {
    const auto it = m_index.constFind(text);
    if (it != m_index.constEnd())
        return it.value();
    const auto i = static_cast<quint32>(m_strings.size());
    m_index.insert(text, i);
    m_strings.append(text);
    return i;
}

// The title row goes at the current row, straight to the spool file, with empty titles left out.
// m_widths.Start resets the width tracking, and the row count moves on so that data rows start
// below the titles.
void XlsWriter::SetColumns(const QStringList &titles, const QVector<ColumnKind> &kinds) {
    m_kinds = kinds;
    m_kinds.resize(titles.size(), ColumnKind::Text);
    m_widths.Start(titles, m_kinds);
    QByteArray out;
    for (int c = 0; c < titles.size(); ++c) {
        if (titles[c].isEmpty())
            continue;
        QByteArray d;
        put16(d, static_cast<quint16>(m_rows));
        put16(d, static_cast<quint16>(c));
        put16(d, kTitleXf);
        put32(d, Intern(titles[c]));
        ++m_labels;
        record(out, kLabelSst, d);
    }
    if (m_cells->write(out) != out.size())
        throw Exception(AtomicFile::CannotWriteText(m_cells->fileName()));
    m_columns = std::max(m_columns, static_cast<int>(titles.size()));
    ++m_rows;
}

// Returns false once kMaxRows rows, the title row included, have been written; WriteList takes
// that as a full sheet, which is why Room subtracts one.
bool XlsWriter::AddRow(const QStringList &cells) {
    if (m_rows >= kMaxRows)
        return false;
    QByteArray &out = m_pending;
    const auto row = static_cast<quint16>(m_rows);
    for (int c = 0; c < cells.size(); ++c) {
        // Cells beyond the declared kinds are written as text.
        const ColumnKind kind = c < m_kinds.size() ? m_kinds[c] : ColumnKind::Text;
        const quint16 numberXf = kind == ColumnKind::Money ? kMoneyXf : kNumberXf;
        const QString &text = cells[c];
        m_widths.Note(c, text);
        // An empty cell is left out: its column's format (COLINFO) stands
        // for it, and a long list of mostly empty product lines is a
        // third of the size to write and sync.
        if (text.isEmpty())
            continue;
        double value = 0;
        // A number column whose text does not parse falls through to a text cell with the text
        // format, so "abc" in a money column stays readable as a string.
        if (kind != ColumnKind::Text && ParseNumber(text, &value)) {
            char bytes[8];
            qToLittleEndian(value, bytes);
            cellRecord(out, kNumber, {row, static_cast<quint16>(c), numberXf}, bytes, 8);
            continue;
        }
        char index[4];
        qToLittleEndian(Intern(text), index);
        ++m_labels;
        cellRecord(out, kLabelSst, {row, static_cast<quint16>(c), kTextXf}, index, 4);
    }
    // Once the buffer reaches 64 KiB it goes to the spool file; Save flushes whatever remains.
    if (out.size() >= (1 << 16))
        FlushCells();
    m_columns = std::max(m_columns, static_cast<int>(cells.size()));
    ++m_rows;
    return true;
}

// The header holds the total number of label cells and then the count of distinct strings. Each
// string has a 16-bit length in UTF-16 units and the option byte, and a string starts in a new
// CONTINUE when its 3-byte header plus one character would pass kMaxRecordData.
QByteArray XlsWriter::Sst() const {
    // Strings run on into CONTINUE records; a string broken across records
    // repeats its option byte at the start of the next one.
    QByteArray out;
    QByteArray rec;
    quint16 type = kSst;
    const auto flush = [&] {
        record(out, type, rec);
        rec.clear();
        type = kContinue;
    };
    put32(rec, m_labels);
    put32(rec, static_cast<quint32>(m_strings.size()));
    for (const QString &s : m_strings) {
        if (rec.size() + 3 + 2 > kMaxRecordData)
            flush();
        put16(rec, static_cast<quint16>(s.size()));
        rec.append(char(0x01)); // UTF-16
        const QByteArray chars = utf16(s);
        qsizetype done = 0;
        while (done < chars.size()) {
            // Room is rounded down to even so no UTF-16 unit is split. With 8000 bytes used and a
            // 200-character string, 224 bytes go here, and the next record starts with the option
            // byte and takes the other 176.
            const qsizetype room = (kMaxRecordData - rec.size()) / 2 * 2;
            if (room <= 0) {
                flush();
                rec.append(char(0x01));
                continue;
            }
            const qsizetype take = std::min(room, chars.size() - done);
            rec.append(chars.constData() + done, take);
            done += take;
            if (done < chars.size()) {
                flush();
                rec.append(char(0x01));
            }
        }
    }
    // The last record is always written, so an empty string table still yields an SST with its two
    // counts.
    flush();
    return out;
}

// `sheetOffset` is where the worksheet's BOF starts in the stream, stored in BOUNDSHEET; the
// globals come first, so it equals their size.
QByteArray XlsWriter::WorkbookGlobals(quint32 sheetOffset) const {
    QByteArray out;
    record(out, kBof, bof(0x0005));
    QByteArray cp;
    put16(cp, 1200); // UTF-16
    record(out, kCodePage, cp);
    QByteArray w1;
    for (quint16 v : {0, 0, 0x3000, 0x1E00, 0x0038, 0, 0, 1, 0x0258})
        put16(w1, v);
    record(out, kWindow1, w1);
    // Fonts 0 to 3 and 5 (index 4 is never used in BIFF), all the Song face
    // at 11 points; the last one bold, for the titles.
    const QString face = QStringLiteral("宋体");
    // The loop's fifth record, i == 4, is the bold one, and it is the one kBoldFont's index 5
    // names.
    for (int i = 0; i < 5; ++i) {
        QByteArray f;
        put16(f, 220);
        put16(f, 0);
        put16(f, 0x7FFF);
        put16(f, i == 4 ? 700 : 400);
        put16(f, 0);
        f.append(char(0));
        f.append(char(0));
        f.append(char(134)); // GB2312 character set
        f.append(char(0));
        f.append(char(face.size()));
        f.append(char(0x01));
        f.append(utf16(face));
        record(out, kFont, f);
    }
    // These fifteen style XFs must come before the cell XFs for the constants 15 to 19 to point
    // where they should.
    for (int i = 0; i < 15; ++i)
        record(out, kXf, xf(0, 0, true, i == 0 ? 0x00 : 0xF4));
    record(out, kXf, xf(0, 0, false, 0x00));         // 15: default cells
    record(out, kXf, xf(0, 49, false, 0x04));        // 16: text cells
    record(out, kXf, xf(kBoldFont, 0, false, 0x08)); // 17: the titles
    record(out, kXf, xf(0, 0, false, 0x04));         // 18: numbers
    record(out, kXf, xf(0, 2, false, 0x04));         // 19: money, "0.00"
    QByteArray style;
    put16(style, 0x8000);
    style.append(char(0));
    style.append(char(char(0xFF)));
    record(out, kStyle, style);
    QByteArray sheet;
    put32(sheet, sheetOffset);
    sheet.append(char(0));
    sheet.append(char(0));
    const QString name = QStringLiteral("Sheet1");
    sheet.append(char(name.size()));
    sheet.append(char(0)); // 8-bit characters
    sheet.append(name.toLatin1());
    record(out, kBoundSheet, sheet);
    out.append(Sst());
    record(out, kEof, QByteArray());
    return out;
}

void XlsWriter::FlushCells() {
    if (m_cells->write(m_pending) != m_pending.size())
        throw Exception(AtomicFile::CannotWriteText(m_cells->fileName()));
    m_pending.resize(0);
}

void XlsWriter::Save(const QString &fileName) {
    QTemporaryFile stream;
    if (!stream.open())
        throw Exception(AtomicFile::CannotWriteText(fileName));
    // The globals' size does not depend on the sheet's offset, so it is known
    // before the offset is written into them.
    const QByteArray probe = WorkbookGlobals(0);
    const QByteArray globals = WorkbookGlobals(static_cast<quint32>(probe.size()));
    QByteArray head;
    record(head, kBof, bof(0x0010));
    for (int c = 0; c < m_widths.Count(); ++c) {
        QByteArray info;
        put16(info, static_cast<quint16>(c));
        put16(info, static_cast<quint16>(c));
        // COLINFO widths are in 1/256 of a character, so a width of 9 is stored as 2304.
        put16(info, static_cast<quint16>(m_widths.Width(c) * 256));
        // The column's own format, which its empty cells take.
        const ColumnKind kind = c < m_kinds.size() ? m_kinds[c] : ColumnKind::Text;
        put16(info, kind == ColumnKind::Text ? kTextXf : kind == ColumnKind::Money ? kMoneyXf : kNumberXf);
        put16(info, 0);
        put16(info, 0);
        record(head, kColInfo, info);
    }
    QByteArray dims;
    put32(dims, 0);
    // DIMENSIONS takes one past the last row and column, which is exactly what m_rows and
    // m_columns count.
    put32(dims, static_cast<quint32>(m_rows));
    put16(dims, 0);
    put16(dims, static_cast<quint16>(m_columns));
    put16(dims, 0);
    record(head, kDimensions, dims);
    QByteArray w2;
    // Frozen below the title row, without a split line.
    for (quint16 v : {0x06B6 | 0x0008 | 0x0100, 0, 0, 0x40, 0, 0, 0})
        put16(w2, v);
    put32(w2, 0);
    record(head, kWindow2, w2);
    QByteArray pane;
    for (quint16 v : {0, 1, 1, 0, 2})
        put16(pane, v);
    record(head, kPane, pane);
    QByteArray tail;
    record(tail, kEof, QByteArray());

    // The last buffered cells must reach the spool before it is read back from the start.
    FlushCells();
    bool ok = stream.write(globals) == globals.size() && stream.write(head) == head.size();
    m_cells->seek(0);
    while (ok && !m_cells->atEnd()) {
        const QByteArray chunk = m_cells->read(1 << 20);
        ok = stream.write(chunk) == chunk.size();
    }
    ok = ok && stream.write(tail) == tail.size();
    // Below 4096 bytes a stream would go to the mini stream; padding keeps
    // the container simple, and readers stop at the sheet's EOF.
    if (const qint64 pad = 4096 - stream.size(); ok && pad > 0)
        ok = stream.write(QByteArray(pad, '\0')) == pad;
    ok = ok && stream.flush();
    if (!ok)
        throw Exception(AtomicFile::CannotWriteText(fileName));

    // The compound file goes through AtomicFile::Writer and is made the target only by Commit; an
    // error while writing it is reported as the file not being writable.
    AtomicFile::Writer out(fileName, AtomicFile::Links::Replace);
    if (!out.Open())
        throw Exception(out.WriteProtected() ? AtomicFile::WriteProtectedText(fileName)
                                             : AtomicFile::CannotWriteText(fileName));
    stream.seek(0);
    try {
        WriteCompoundFile(out.Device(), stream, stream.size(), QStringLiteral("Workbook"));
    } catch (const Exception &) {
        throw Exception(AtomicFile::CannotWriteText(fileName));
    }
    if (!out.Commit())
        throw Exception(AtomicFile::CannotWriteText(fileName));
}

// Lays sectors out as the stream from sector 0, one directory sector, the FAT and then any DIFAT
// sectors, with no mini stream, so callers give at least 4096 bytes as Save does. The loop settles
// the FAT size because the FAT must also map itself and the DIFAT: a 10000-byte stream takes 20
// sectors, 22 in all, and one FAT sector of 128 entries is enough.
void WriteCompoundFile(QIODevice &device, QIODevice &stream, qint64 streamSize, const QString &streamName) {
    // Every piece must reach the file whole; a short write ends the file here.
    struct Out {
        QIODevice &d;
        void write(const QByteArray &bytes) {
            if (d.write(bytes) != bytes.size())
                throw Exception(QStringLiteral("Unable to write to the workbook"));
        }
    } out{device};
    constexpr quint32 kSector = 512;
    constexpr quint32 kFree = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
    const auto streamSectors = static_cast<quint32>((streamSize + kSector - 1) / kSector);
    // Sectors: the stream, one directory sector, the FAT, the DIFAT beyond 109 FAT sectors.
    quint32 fat = 1, difat = 0;
    for (;;) {
        const quint32 total = streamSectors + 1 + fat + difat;
        const quint32 needFat = (total + 127) / 128;
        // The header lists 109 FAT sectors; every DIFAT sector lists 127 more and links to the
        // next.
        const quint32 needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fat && needDifat == difat)
            break;
        fat = needFat;
        difat = needDifat;
    }
    const quint32 dirSector = streamSectors;
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fat;
    const quint32 total = firstDifat + difat;

    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9); // 512-byte sectors
    put16(header, 6); // 64-byte mini sectors
    header.append(QByteArray(6, '\0'));
    put32(header, 0); // directory sectors (version 3)
    put32(header, fat);
    put32(header, dirSector);
    put32(header, 0);
    put32(header, 4096);
    put32(header, kEndOfChain); // no mini FAT
    put32(header, 0);
    put32(header, difat ? firstDifat : kEndOfChain);
    put32(header, difat);
    for (quint32 i = 0; i < 109; ++i)
        put32(header, i < fat ? firstFat + i : kFree);
    out.write(header);

    // The stream itself, padded to whole sectors.
    qint64 copied = 0;
    while (copied < streamSize) {
        const QByteArray chunk = stream.read(std::min<qint64>(1 << 20, streamSize - copied));
        if (chunk.isEmpty())
            throw Exception(QStringLiteral("The stream ended early"));
        out.write(chunk);
        copied += chunk.size();
    }
    if (const qint64 pad = qint64(streamSectors) * kSector - streamSize; pad > 0)
        out.write(QByteArray(pad, '\0'));

    // The directory: the root and the one stream.
    const auto entry = [](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e;
        QByteArray n = utf16(name);
        if (!name.isEmpty())
            put16(n, 0);
        e.append(n);
        e.append(QByteArray(64 - n.size(), '\0'));
        put16(e, static_cast<quint16>(name.isEmpty() ? 0 : n.size()));
        e.append(char(type));
        e.append(char(type ? 1 : 0)); // black
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 8 + 8, '\0'));
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    QByteArray dir;
    // The root's only child is entry 1, the stream, and it has no mini stream to start.
    dir.append(entry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0));
    dir.append(entry(streamName, 2, 0xFFFFFFFF, streamSectors ? 0 : kEndOfChain, static_cast<quint32>(streamSize)));
    dir.append(entry(QString(), 0, 0xFFFFFFFF, 0, 0));
    dir.append(entry(QString(), 0, 0xFFFFFFFF, 0, 0));
    out.write(dir);

    QByteArray table;
    table.reserve(int(fat * kSector));
    // Stream sectors chain to the next one and end on the last, the directory ends its own chain,
    // FAT and DIFAT sectors are marked as such, and every other entry up to fat * 128 is free.
    for (quint32 s = 0; s < fat * 128; ++s) {
        quint32 v = kFree;
        if (s < streamSectors)
            v = s + 1 == streamSectors ? kEndOfChain : s + 1;
        else if (s == dirSector)
            v = kEndOfChain;
        else if (s >= firstFat && s < firstDifat)
            v = kFatSect;
        else if (s >= firstDifat && s < total)
            v = kDifSect;
        put32(table, v);
    }
    out.write(table);

    // Continues the FAT list after the header's 109 entries: slot i of DIFAT sector d holds FAT
    // sector 109 + d * 127 + i, and the last four bytes link to the next DIFAT sector or end the
    // chain.
    for (quint32 d = 0; d < difat; ++d) {
        QByteArray sector;
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 index = 109 + d * 127 + i;
            put32(sector, index < fat ? firstFat + index : kFree);
        }
        put32(sector, d + 1 < difat ? firstDifat + d + 1 : kEndOfChain);
        out.write(sector);
    }
}
