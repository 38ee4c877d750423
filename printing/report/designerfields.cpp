/*
 * Fills the field list that the user drags or double-clicks from, and adds, deletes, duplicates,
 * copies and pastes template items. Each of these edits the template through one Change, so each
 * is a single undo step. Items are then selected by index, and new items always take the indexes
 * at the end of the item list. Copy and paste use the clipboard, carrying template JSON under this
 * application's own format plus a plain-text listing beside it.
 */
#include "printing/report/designer.h"

#include "data/captions.h"
#include "shell/guard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QVBoxLayout>

// The fields of the data set, and the items added, removed and copied.
namespace {

// The field list hands out field references when dragged.
class FieldListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Only the first dragged item is carried, as the field reference stored under Qt::UserRole;
    // DesignView reads it as the drop text.
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override {
        auto *data = new QMimeData;
        if (!items.isEmpty())
            data->setText(items.first()->data(Qt::UserRole).toString());
        return data;
    }
};

} // namespace

QWidget *TDesignerForm::BuildFieldList(const QStringList &fields) {
    FieldList = new FieldListWidget;
    FieldList->setObjectName(QStringLiteral("FieldList"));
    FieldList->setDragEnabled(true);
    for (const QString &f : fields) {
        auto *item = new QListWidgetItem(Captions::WithColumn(f), FieldList);
        // The list shows the caption, while the bracketed reference (data set, then field) is what
        // goes into the template.
        item->setData(Qt::UserRole, QStringLiteral("[%1.%2]").arg(Report::DataSetName(), f));
    }
    connect(FieldList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        Guarded([this, item] { AddField(item->data(Qt::UserRole).toString()); });
    });
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(QStringLiteral("字段（双击或拖到纸上）")));
    leftLayout->addWidget(FieldList);
    return left;
}

void TDesignerForm::AddField(const QString &field) {
    Report::Item item;
    // A reference already in brackets is kept as it is; a bare field name is wrapped the same way
    // as in the list.
    item.text =
        field.startsWith(QLatin1Char('[')) ? field : QStringLiteral("[%1.%2]").arg(Report::DataSetName(), field);
    item.rect = QRectF(10, 10, 40, 6);
    Change(QStringLiteral("加字段"), [&item](Report::Template &t) { t.items.append(item); });
    Select(static_cast<int>(m_layout.items.size()) - 1);
}

void TDesignerForm::AddItem(Report::ItemKind kind) {
    Report::Item item;
    item.kind = kind;
    // A line is a 60 mm box of zero height, so its diagonal from top-left to bottom-right is drawn
    // horizontally.
    item.rect = kind == Report::ItemKind::Line ? QRectF(10, 20, 60, 0) : QRectF(10, 10, 40, 8);
    if (kind == Report::ItemKind::Text)
        item.text = QStringLiteral("文字");
    Change(QStringLiteral("添加"), [&item](Report::Template &t) { t.items.append(item); });
    Select(static_cast<int>(m_layout.items.size()) - 1);
}

void TDesignerForm::DeleteSelected() {
    QList<int> targets = m_selection;
    if (targets.isEmpty())
        return;
    // Removing from the highest index down keeps the lower indexes valid: for {1, 3}, item 3 is
    // removed first, then item 1.
    std::sort(targets.begin(), targets.end(), std::greater<int>());
    // The selection is cleared before Change so that Rebuild does not try to keep the deleted
    // indexes.
    m_selection.clear();
    m_selected = -1;
    Change(QStringLiteral("删除"), [&targets](Report::Template &t) {
        for (int i : targets)
            t.items.removeAt(i);
    });
}

void TDesignerForm::AddItems(const QVector<Report::Item> &items, const QString &what) {
    if (items.isEmpty())
        return;
    // New items are appended, so they take the indexes from the old count onward: with 5 items and
    // 2 pasted, items 5 and 6 are selected.
    const int first = static_cast<int>(m_layout.items.size());
    Change(what, [&items](Report::Template &t) { t.items.append(items); });
    QList<int> added;
    for (int i = first; i < m_layout.items.size(); ++i)
        added.append(i);
    SelectItems(added);
}

void TDesignerForm::DuplicateSelected() {
    QVector<Report::Item> copies;
    for (int i : std::as_const(m_selection)) {
        Report::Item item = m_layout.items[i];
        item.rect.translate(2, 2); // beside the original, so both can be seen
        copies.append(item);
    }
    AddItems(copies, QStringLiteral("复制一份"));
}

namespace {
const QString kItemsMime = QStringLiteral("application/x-kelvaro-report-items");
}

void TDesignerForm::CopySelected() {
    if (m_selection.isEmpty())
        return;
    Report::Template copied;
    for (int i : std::as_const(m_selection))
        copied.items.append(m_layout.items[i]);
    auto *data = new QMimeData;
    data->setData(kItemsMime, Report::ToJson(copied));
    QStringList words;
    for (const Report::Item &item : std::as_const(copied.items))
        words << Report::Described(item.text);
    data->setText(words.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TDesignerForm::Paste() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Clipboard content without the items format is ignored, so only what CopySelected put there
    // can be pasted.
    if (!data || !data->hasFormat(kItemsMime))
        return;
    QVector<Report::Item> items = Report::FromJson(data->data(kItemsMime), QStringLiteral("剪贴板")).items;
    for (Report::Item &item : items)
        item.rect.translate(2, 2);
    AddItems(items, QStringLiteral("粘贴"));
}
