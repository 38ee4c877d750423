#pragma once

#include <QElapsedTimer>
#include <QVariant>
#include <QVector>
#include <exception>
#include <functional>
#include <vector>

// The rows a result has read, in pages. When the rows can be read again by
// their row keys, the pages not used lately are let go and read again when
// they are next asked for, so a list of a million slips keeps a few
// thousand rows in memory however far it is scrolled.
class TRowPages {
public:
    using Row = QVector<QVariant>;
    // The rows whose keys lie from `first` to `last`, in key order.
    using Reader = std::function<QVector<Row>(const QVariant &first, const QVariant &last)>;

    explicit TRowPages(int pageRows = 256, int keptPages = 16) : m_pageRows(pageRows), m_keptPages(keptPages) {
        m_sinceStart.start();
    }

    // Empty again. With a reader and the column of the row key, pages may be let go.
    void Reset(int keyColumn = -1, Reader reader = {});
    int Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    void Append(Row row);
    // The row, read again if its page was let go. A row that has gone from
    // the database since reads as an empty row. Valid until the next call
    // that may read; the pinned row's stays valid until it is removed.
    // Throws what the reader throws; a page that could not be read is not
    // tried again for a moment, so a grid painting its cells over a lost
    // connection does not try once per cell.
    const Row &At(int row) const;
    void RemoveAt(int row);
    // The page of this row is kept whatever else is read (the current row).
    void Pin(int row) { m_pinned = row; }
    int RowsInMemory() const;

private:
    struct Page {
        int start = 0;
        int count = 0;
        QVariant first; // row keys bounding the page's rows
        QVariant last;
        QVector<Row> rows; // empty while let go
        bool held = false;
        mutable quint64 used = 0;
        qint64 failedAt = -1; // ms, when it last could not be read
    };
    int PageOf(int row) const;
    // False when the rows were made anew while the page was read.
    bool Hold(Page &page) const;
    void LetGoOld() const;

    int m_pageRows;
    int m_keptPages;
    int m_keyColumn = -1;
    Reader m_reader;
    mutable std::vector<Page> m_pages;
    int m_count = 0;
    int m_pinned = -1;
    mutable int m_held = 0;
    mutable quint64 m_clock = 0;
    QElapsedTimer m_sinceStart;
    mutable std::exception_ptr m_failure;
    quint64 m_resets = 0;
};
