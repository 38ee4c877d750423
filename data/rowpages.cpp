#include "data/rowpages.h"

#include <algorithm>

namespace {
constexpr qint64 kRetryAfterMs = 2000;
}

void TRowPages::Reset(int keyColumn, Reader reader) {
    ++m_resets;
    m_pages.clear();
    m_count = 0;
    m_pinned = -1;
    m_held = 0;
    m_keyColumn = reader ? keyColumn : -1;
    m_reader = m_keyColumn >= 0 ? std::move(reader) : Reader();
}

void TRowPages::Append(Row row) {
    if (m_pages.empty() || m_pages.back().count >= m_pageRows) {
        Page page;
        page.start = m_count;
        page.held = true;
        ++m_held;
        m_pages.push_back(std::move(page));
    }
    Page &page = m_pages.back();
    Hold(page);
    if (m_keyColumn >= 0) {
        if (page.count == 0)
            page.first = row.value(m_keyColumn);
        page.last = row.value(m_keyColumn);
    }
    page.rows.append(std::move(row));
    ++page.count;
    ++m_count;
    page.used = ++m_clock;
    LetGoOld();
}

int TRowPages::PageOf(int row) const {
    const auto it =
        std::upper_bound(m_pages.begin(), m_pages.end(), row, [](int r, const Page &p) { return r < p.start; });
    return static_cast<int>(it - m_pages.begin()) - 1;
}

const TRowPages::Row &TRowPages::At(int row) const {
    static const Row none;
    if (row < 0 || row >= m_count)
        return none;
    Page &page = m_pages[PageOf(row)];
    if (!Hold(page))
        return At(row); // the rows as they are now
    page.used = ++m_clock;
    LetGoOld();
    return page.rows[row - page.start];
}

bool TRowPages::Hold(Page &page) const {
    if (page.held)
        return true;
    const qint64 now = m_sinceStart.elapsed();
    if (page.failedAt >= 0 && now - page.failedAt < kRetryAfterMs && m_failure)
        std::rethrow_exception(m_failure);
    QVector<Row> rows;
    // The reader may make the rows anew (its list opened again on a new
    // connection): it is kept alive through the call, and the page it was
    // asked for is gone afterwards.
    const Reader reader = m_reader;
    const quint64 resets = m_resets;
    try {
        rows = reader(page.first, page.last);
    } catch (...) {
        if (resets != m_resets)
            throw;
        page.failedAt = now;
        m_failure = std::current_exception();
        throw;
    }
    if (resets != m_resets)
        return false;
    page.failedAt = -1;
    // Rows removed meanwhile (another till) leave empty rows; rows the range
    // gained meanwhile wait for the list to be opened again.
    rows.resize(page.count);
    page.rows = std::move(rows);
    page.held = true;
    ++m_held;
    return true;
}

void TRowPages::LetGoOld() const {
    if (!m_reader || m_held <= m_keptPages)
        return;
    const int pinned = m_pinned >= 0 && m_pinned < m_count ? PageOf(m_pinned) : -1;
    const int last = static_cast<int>(m_pages.size()) - 1;
    while (m_held > m_keptPages) {
        int oldest = -1;
        for (int i = 0; i <= last; ++i) {
            const Page &p = m_pages[i];
            if (p.held && i != pinned && i != last && (oldest < 0 || p.used < m_pages[oldest].used))
                oldest = i;
        }
        if (oldest < 0)
            return;
        m_pages[oldest].rows = QVector<Row>();
        m_pages[oldest].held = false;
        --m_held;
    }
}

void TRowPages::RemoveAt(int row) {
    if (row < 0 || row >= m_count)
        return;
    const int index = PageOf(row);
    Page &page = m_pages[index];
    if (!Hold(page))
        return; // made anew from the database, which no longer has it
    // The page's bounding keys stay: the row is gone from the database too.
    page.rows.removeAt(row - page.start);
    --page.count;
    --m_count;
    for (size_t i = index + 1; i < m_pages.size(); ++i)
        --m_pages[i].start;
    if (page.count == 0) {
        if (page.held)
            --m_held;
        m_pages.erase(m_pages.begin() + index);
    }
    if (m_pinned > row)
        --m_pinned;
}

int TRowPages::RowsInMemory() const {
    int rows = 0;
    for (const Page &p : m_pages)
        rows += static_cast<int>(p.rows.size());
    return rows;
}
