#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVector>
#include <memory>

// What a column of an exported list holds: text kept exactly as shown (slip
// numbers, telephones and serial numbers keep their leading zeros), or
// numbers a spreadsheet can add up, money with two decimals.
enum class ColumnKind { Text, Number, Money };

// A value of a number column as a number: what QString::toDouble reads,
// read fast for the plain decimals a list shows.
bool ParseNumber(const QString &text, double *value);

// How many characters ("0" widths) a text takes in a cell; a Chinese
// character counts as two.
int TextWidth(const QString &text);

// Column widths that follow what the columns hold: the widest of the title
// and the values as the sheet shows them, with a little air, and never so
// wide that one long remark pushes the other columns off the screen.
class ColumnWidths {
public:
    static constexpr int kWidest = 60;
    void Start(const QStringList &titles, const QVector<ColumnKind> &kinds);
    // A value of `column`, as it is stored (money is shown with two decimals).
    void Note(int column, const QString &value);
    int Count() const { return static_cast<int>(m_widest.size()); }
    int Width(int column) const;

private:
    QVector<ColumnKind> m_kinds;
    QVector<int> m_widest;
};

// An Excel 97–2003 workbook (.xls) with one sheet, written directly: BIFF8
// records in a "Workbook" stream inside an OLE2 compound file. Rows are
// streamed to a temporary file as they come, so a long list is held in
// memory only as its distinct strings.
//
// The layout: row 1 the titles in bold, frozen above the rows as they
// scroll, each column as wide as its widest value; then the data rows. Text cells
// carry the text format "@", number cells hold numbers; an empty value
// leaves a blank cell of its column's format. Strings are stored as UTF-16,
// so Chinese text reads right in any spreadsheet program.
class XlsWriter {
public:
    static constexpr int kMaxRows = 65536; // rows 1..65536 of a sheet

    XlsWriter();
    ~XlsWriter();

    // The title row and what each column holds; before the first AddRow.
    void SetColumns(const QStringList &titles, const QVector<ColumnKind> &kinds);
    // Adds the next row; false when the sheet is full. A value of a number
    // column that is not a number is written as text.
    bool AddRow(const QStringList &cells);
    int Rows() const { return m_rows; }
    // Writes the file whole (a temporary file renamed over the target).
    // Raises Exception on failure, leaving any older file as it was.
    void Save(const QString &fileName);

private:
    quint32 Intern(const QString &text);
    void FlushCells();
    QByteArray WorkbookGlobals(quint32 sheetOffset) const;
    QByteArray Sst() const;

    std::unique_ptr<QTemporaryFile> m_cells;
    QByteArray m_pending; // cell records not yet in m_cells
    QVector<ColumnKind> m_kinds;
    ColumnWidths m_widths;
    QHash<QString, quint32> m_index;
    QStringList m_strings;
    quint32 m_labels = 0;
    int m_rows = 0;
    int m_columns = 0;
};

// The compound-file container: one stream named `streamName`, its bytes
// copied from `stream`. Exposed for the tests of the container itself.
void WriteCompoundFile(QIODevice &out, QIODevice &stream, qint64 streamSize, const QString &streamName);
