/*
 * Shows a data source in a read-only QTableView and keeps the grid's current cell and the query's
 * current record in step. Query moves arrive at SyncFromQuery and grid moves at OnCurrentChanged.
 * The m_syncing flag stops each side's change from echoing back to the other. A model reset
 * reapplies the column widths and the current row. CellDelegate colours cell text through the
 * optional callback, and key presses go through DeliverKeyPress like the edits'.
 */
#include "widgets/dbgrid.h"

#include "data/datasource.h"
#include "data/query.h"
#include "shell/errors.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace {

class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(TDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // With no callback set, the cell keeps the style's colours.
        if (!m_grid->CellColorOf())
            return;
        QColor c;
        try {
            // The callback may fail with EDatabaseError on a row that cannot be read yet; the cell
            // is then drawn with the grid's own colour.
            c = m_grid->CellColorOf()(index.row(), index.column());
        } catch (const EDatabaseError &) {
            return; // drawn as the cell's text is: empty, until it can be read
        }
        if (c.isValid()) {
            // Also the selected-text colour, so a coloured cell keeps its colour when selected.
            option->palette.setColor(QPalette::Text, c);
            option->palette.setColor(QPalette::HighlightedText, c);
        }
    }

private:
    TDBGrid *m_grid;
};

} // namespace

TDBGrid::TDBGrid(const QString &name, QWidget *parent) : QTableView(parent) {
    setObjectName(name);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setItemDelegate(new CellDelegate(this));
    // Rows are the font's height plus 6 pixels tall (a 16-pixel font gives 22-pixel rows). The row
    // header is a narrow 16-pixel strip in 7-point type.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(16);
    verticalHeader()->setFont(QFont(font().family(), 7));
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
}

void TDBGrid::SetDataSource(TDataSource *source) {
    m_source = source;
    setModel(source);
    // A null source leaves the grid with no model and makes no connections.
    if (!source)
        return;
    // A reset drops the view's column widths and current index, so both are put back from the
    // source's columns and the query's record number.
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        ApplyColumnWidths();
        SyncFromQuery(m_source->DataSet().RecNo());
    });
    // Every record the query moves to moves the grid's current cell too.
    connect(&source->DataSet(), &TQuery::CurrentRowChanged, this, &TDBGrid::SyncFromQuery);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { OnCurrentChanged(current); });
    ApplyColumnWidths();
    SyncFromQuery(source->DataSet().RecNo());
}

void TDBGrid::keyPressEvent(QKeyEvent *event) {
    DeliverKeyPress(OnKeyPress, event, [this](QKeyEvent *e) { QTableView::keyPressEvent(e); });
}

void TDBGrid::SetCellColor(CellColor colorOf) {
    m_cellColor = std::move(colorOf);
    viewport()->update();
}

void TDBGrid::ApplyColumnWidths() {
    if (!m_source)
        return;
    const auto &columns = m_source->Columns();
    for (int i = 0; i < columns.size(); ++i)
        setColumnWidth(i, columns[i].width);
}

void TDBGrid::SyncFromQuery(int row) {
    if (m_syncing || !m_source)
        return;
    // Set while the grid moves its own current index, so the currentChanged this emits does not
    // call SetRecNo back on the query.
    m_syncing = true;
    // A record number outside the rows, such as -1 for an empty result, leaves the grid with no
    // current cell.
    if (row < 0 || row >= m_source->rowCount()) {
        selectionModel()->clearCurrentIndex();
    } else {
        // Stays in the current column, or column 0 when there is none. The cell is selected alone,
        // or its whole row when the grid selects rows.
        const int column = std::max(0, currentIndex().column());
        const QModelIndex index = m_source->index(row, column);
        QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
        if (selectionBehavior() == QAbstractItemView::SelectRows)
            flags |= QItemSelectionModel::Rows;
        selectionModel()->setCurrentIndex(index, flags);
    }
    m_syncing = false;
}

void TDBGrid::OnCurrentChanged(const QModelIndex &current) {
    // A cleared current index does not move the query.
    if (m_syncing || !m_source || !current.isValid())
        return;
    m_syncing = true;
    // SetRecNo may emit CurrentRowChanged; SyncFromQuery then returns at once, because m_syncing
    // is still set.
    m_source->DataSet().SetRecNo(current.row());
    m_syncing = false;
}
