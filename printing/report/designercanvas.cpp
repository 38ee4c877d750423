/*
 * Shows the template on a graphics scene measured in millimetres and turns mouse, keyboard and
 * drop actions into template changes. Rebuild discards the scene and makes a fresh TDesignItem for
 * each template item, placed over the paper and an optional background scan, then restores the
 * selection. Every edit goes through Change, whose undo step calls Rebuild again. While
 * m_rebuilding is set, the item and scene callbacks leave m_selected and m_selection alone, so
 * only user clicks and Rebuild itself decide the selection. TDesignItem reads its item from the
 * form's layout by index, so those indexes must stay in range between rebuilds.
 */
#include "printing/report/designer.h"

#include "shell/guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>

// The page: the items on it, how they are selected, moved and sized.
namespace {

// paint scales the painter by 25.4 / 96, about 0.265 mm per pixel, so the text is sized for this
// resolution.
constexpr double kDesignDpi = 96; // text is laid out as on a screen of this resolution
// hoverMoveEvent and mousePressEvent both test a square of this side at the item's bottom-right
// corner, and paint fills that square when the item is selected.
constexpr double kHandle = 1.6;   // mm: the corner that resizes

// The paper, with the snapping grid on it.
class PageItem : public QGraphicsRectItem {
public:
    // Z value -3 keeps the paper under the background scan (-2) and under the items (default 0). A
    // zero-width pen is cosmetic: it stays one device pixel wide at any zoom.
    PageItem(const QSizeF &size, double grid) : QGraphicsRectItem(QRectF(QPointF(0, 0), size)), m_grid(grid) {
        setZValue(-3);
        setPen(QPen(Qt::gray, 0));
        setBrush(Qt::white);
    }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *o, QWidget *w) override {
        QGraphicsRectItem::paint(p, o, w);
        // Grid lines are drawn every 5 mm whenever m_grid is positive; Rebuild passes 0 when
        // snapping is off, which hides them.
        if (m_grid <= 0)
            return;
        p->setPen(QPen(QColor(200, 210, 225), 0, Qt::DotLine));
        const QRectF r = rect();
        for (double x = 5; x < r.width(); x += 5)
            p->drawLine(QPointF(x, 0), QPointF(x, r.height()));
        for (double y = 5; y < r.height(); y += 5)
            p->drawLine(QPointF(0, y), QPointF(r.width(), y));
    }

private:
    double m_grid;
};

// The page view takes fields dropped from the list.
class DesignView : public QGraphicsView {
public:
    // Drops are enabled so fields dragged from the field list can land on the page.
    DesignView(QGraphicsScene *scene, TDesignerForm &form) : QGraphicsView(scene), m_form(form) {
        setAcceptDrops(true);
    }

protected:
    // Only drags that carry text are accepted, such as the bracketed field reference set by the
    // field list.
    void dragEnterEvent(QDragEnterEvent *e) override {
        if (e->mimeData()->hasText())
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent *e) override {
        const QString field = e->mimeData()->text();
        // The drop point is mapped from view pixels to scene millimetres before the item is made.
        const QPointF at = mapToScene(e->position().toPoint());
        Guarded([&] {
            // AddField appends the item at its default box and selects it, so Selected() then
            // gives its index. A second Change moves it to the snapped drop point, so one drop
            // makes two undo steps.
            m_form.AddField(field);
            const int index = m_form.Selected();
            m_form.Change(QStringLiteral("放置字段"),
                          [&](Report::Template &t) { t.items[index].rect.moveTopLeft(m_form.Snapped(at)); });
        });
        e->acceptProposedAction();
    }

private:
    TDesignerForm &m_form;
};

} // namespace

// The rect starts at the item's own origin and the template position goes into pos(). Moving
// therefore changes pos() and resizing changes rect(), and mouseReleaseEvent joins the two back
// into one box. Geometry notifications are switched on only after setPos, so this setPos does not
// go through itemChange.
TDesignItem::TDesignItem(TDesignerForm &form, int index) : m_form(form), m_index(index) {
    const Report::Item &item = form.Layout().items[index];
    setRect(QRectF(QPointF(0, 0), item.rect.size()));
    setPos(item.rect.topLeft());
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges | ItemIsFocusable);
    setAcceptHoverEvents(true);
}

// The item is read from the form's layout by index on every paint; nothing is cached in this
// object.
void TDesignItem::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) {
    const Report::Item &item = m_form.Layout().items[m_index];
    const QRectF r = rect();
    switch (item.kind) {
    case Report::ItemKind::Line:
        p->setPen(QPen(Qt::black, item.lineWidth));
        p->drawLine(r.topLeft(), r.bottomRight());
        break;
    case Report::ItemKind::Rect:
        p->setPen(QPen(Qt::black, item.lineWidth));
        p->drawRect(r);
        break;
    case Report::ItemKind::Text: {
        QString text = Report::ItemText(item, m_form.Sample());
        // When the sample row yields text, it is drawn in black in the font chosen for that text;
        // otherwise the described field reference is drawn in grey-blue.
        const bool sample = !text.isEmpty();
        if (!sample) // no value in the sample row: show what goes here
            text = Report::Described(item.text);
        // Laid out in pixels of a 96 dpi page, then scaled back to millimetres.
        p->save();
        const double k = 25.4 / kDesignDpi;
        p->scale(k, k);
        QFont font = Report::ItemFont(item, sample ? text : QString());
        // The point size becomes pixels on the 96 dpi page, at least 1: for example, 10.5 pt gives
        // 10.5 × 96 / 72 = 14 px.
        font.setPixelSize(std::max(1, qRound(font.pointSizeF() * kDesignDpi / 72)));
        p->setFont(font);
        p->setPen(sample ? Qt::black : QColor(120, 120, 160));
        // The box is the item's millimetre size expressed in those pixels: a 40 × 8 mm item gives
        // about 151 × 30 px.
        const QRectF box(0, 0, r.width() / k, r.height() / k);
        p->drawText(box, int(item.align) | (item.wordWrap ? Qt::TextWordWrap : 0), text);
        p->restore();
        // The dashed outline shows where the text box lies even when the text is short or empty.
        p->setPen(QPen(QColor(150, 170, 210), 0, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r);
        break;
    }
    }
    // Items that the last Rebuild found not to fit get a red dashed outline on top of their own
    // drawing.
    if (m_form.OverflowingItems().contains(m_index)) {
        p->setPen(QPen(QColor(220, 0, 0), 0, Qt::DashLine));
        p->drawRect(r);
    }
    // The selection outline and the filled resize handle are drawn last so they stay on top.
    if (isSelected()) {
        p->setPen(QPen(QColor(40, 110, 220), 0));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r);
        p->setBrush(QColor(40, 110, 220));
        p->drawRect(QRectF(r.bottomRight() - QPointF(kHandle, kHandle), QSizeF(kHandle, kHandle)));
    }
}

QVariant TDesignItem::itemChange(GraphicsItemChange change, const QVariant &value) {
    // While an item is dragged, each proposed position is snapped before Qt applies it, so moved
    // items land on whole grid steps. During Rebuild this check is skipped.
    if (change == ItemPositionChange && !m_form.m_rebuilding)
        return m_form.Snapped(value.toPointF());
    // A click that selects this item makes it the item the panel shows, even when other items stay
    // selected. The m_rebuilding check stops Rebuild's own setSelected calls from overwriting the
    // selection it has just set.
    if (change == ItemSelectedHasChanged && value.toBool() && !m_form.m_rebuilding) {
        m_form.m_selected = m_index;
        m_form.ShowProperties();
    }
    return QGraphicsRectItem::itemChange(change, value);
}

void TDesignItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event) {
    const QRectF corner(rect().bottomRight() - QPointF(kHandle, kHandle), QSizeF(kHandle, kHandle));
    // Over the handle the cursor shows a diagonal resize; anywhere else on the item it shows a
    // move.
    setCursor(corner.contains(event->pos()) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
    QGraphicsRectItem::hoverMoveEvent(event);
}

void TDesignItem::mousePressEvent(QGraphicsSceneMouseEvent *event) {
    const QRectF corner(rect().bottomRight() - QPointF(kHandle, kHandle), QSizeF(kHandle, kHandle));
    // Only a left press inside the handle starts a resize. The base class is still called so the
    // item gets selected and grabs the mouse.
    m_resizing = event->button() == Qt::LeftButton && corner.contains(event->pos());
    QGraphicsRectItem::mousePressEvent(event);
}

void TDesignItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event) {
    if (!m_resizing) {
        QGraphicsRectItem::mouseMoveEvent(event);
        return;
    }
    // The snapped mouse point becomes the new bottom-right corner, with each side at least 1 mm.
    // For example, pos (10, 10) and a mouse at (52.3, 17.6), which snaps to (52, 18), give a 42 ×
    // 8 mm box.
    const QPointF end = m_form.Snapped(event->scenePos());
    prepareGeometryChange();
    setRect(QRectF(QPointF(0, 0), QSizeF(std::max(1.0, end.x() - pos().x()), std::max(1.0, end.y() - pos().y()))));
}

void TDesignItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event) {
    // The base class finishes the move first, so pos() below is already the final, snapped
    // position.
    QGraphicsRectItem::mouseReleaseEvent(event);
    m_resizingDone = m_resizing;
    m_resizing = false;
    // Every selected item moved with this one; all of them are kept.
    QMap<int, QRectF> moved;
    // After a resize only this item's box is reported. After a move the box of every selected item
    // is added, because Qt moves all selected items together.
    moved.insert(m_index, QRectF(pos(), rect().size()));
    if (!m_resizingDone && scene()) {
        for (QGraphicsItem *other : scene()->selectedItems())
            if (auto *d = dynamic_cast<TDesignItem *>(other))
                moved.insert(d->Index(), QRectF(d->pos(), d->rect().size()));
    }
    m_resizingDone = false;
    // Change rebuilds the scene and deletes this item, so the form reference and the boxes are
    // copied into locals first and no member is used after the call. A click with no movement
    // gives unchanged boxes, which Change ignores.
    TDesignerForm &form = m_form;
    // The scene is rebuilt by the change; this item is gone after it.
    Guarded([&form, moved] { form.ItemsMoved(moved); });
}

// The form owns the scene. The view's key events also pass through eventFilter, so the arrow keys
// move items instead of scrolling. Rubber-band drag lets several items be selected at once.
void TDesignerForm::BuildCanvas() {
    m_scene = new QGraphicsScene(this);
    View = new DesignView(m_scene, *this);
    View->setObjectName(QStringLiteral("View"));
    View->setBackgroundBrush(QColor(0x9A, 0xA4, 0xB1));
    View->setDragMode(QGraphicsView::RubberBandDrag);
    View->installEventFilter(this);
    // Keeps m_selection as the sorted template indexes of the selected items. The panel's item
    // stays if it is still selected; otherwise the lowest selected index takes over, or -1 when
    // nothing is selected. Changes that Rebuild causes are skipped, because Rebuild sets both
    // values itself.
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] {
        if (m_rebuilding)
            return;
        QList<int> selection;
        for (QGraphicsItem *item : m_scene->selectedItems())
            if (auto *d = dynamic_cast<TDesignItem *>(item))
                selection.append(d->Index());
        std::sort(selection.begin(), selection.end());
        m_selection = selection;
        if (!m_selection.contains(m_selected))
            m_selected = m_selection.isEmpty() ? -1 : m_selection.first();
        ShowProperties();
    });
}

int TDesignerForm::Selected() const {
    return m_selected;
}

QList<int> TDesignerForm::SelectedItems() const {
    return m_selection;
}

double TDesignerForm::GridStep() const {
    return 1.0;
}

bool TDesignerForm::Snap() const {
    return SnapEdit && SnapEdit->isChecked();
}

// Rounds each coordinate to the nearest grid step, with halves rounded away from zero: with the 1
// mm step, (12.4, 12.5) becomes (12, 13).
QPointF TDesignerForm::Snapped(const QPointF &mm) const {
    if (!Snap())
        return mm;
    const double g = GridStep();
    return {std::round(mm.x() / g) * g, std::round(mm.y() / g) * g};
}

void TDesignerForm::SetZoom(double zoom) {
    // Scene units are millimetres, so the view scale is screen pixels per millimetre times the
    // zoom: at 96 logical dpi and zoom 1 that is about 3.78.
    const double pxPerMm = View->logicalDpiX() / 25.4 * zoom;
    View->setTransform(QTransform::fromScale(pxPerMm, pxPerMm));
}

void TDesignerForm::Rebuild() {
    // Rebuild runs after every change and every new selection. m_rebuilding stays set until all
    // items exist, so itemChange and selectionChanged do not rewrite the selection while items are
    // deleted and selected again.
    m_rebuilding = true;
    m_scene->clear();
    // Overflow is measured against the sample row and kept for paint and for the warning below.
    m_overflowing = Report::Overflowing(m_layout, m_sample);
    const QSizeF page = Report::DrawnSize(m_layout);
    m_scene->addItem(new PageItem(page, Snap() ? GridStep() : 0));
    if (!m_layout.background.file.isEmpty()) {
        // A relative background path is taken from the template's directory.
        const QString file = QFileInfo(m_layout.background.file).isAbsolute()
                                 ? m_layout.background.file
                                 : m_baseDir + QLatin1Char('/') + m_layout.background.file;
        const QImage image = QImageReader(file).read();
        if (!image.isNull()) {
            auto *bg = m_scene->addPixmap(QPixmap::fromImage(image));
            // With a known dpi each image pixel is 25.4 / dpi mm, so 300 dpi gives about 0.085 mm.
            // Without a dpi the scan is stretched to fill the page, with width and height scaled
            // separately.
            const double k =
                m_layout.background.dpi > 0 ? 25.4 / m_layout.background.dpi : page.width() / image.width();
            bg->setTransform(
                QTransform::fromScale(k, m_layout.background.dpi > 0 ? k : page.height() / image.height()));
            bg->setOpacity(m_layout.background.opacity);
            // Z value -2 puts the scan above the paper and below the items.
            bg->setZValue(-2);
        }
    }
    const qsizetype count = m_layout.items.size();
    // After a delete or an undo the selection may hold indexes that no longer exist. These are
    // dropped, the panel's item is kept in the selection, and the list is sorted, so TDesignItem
    // and the panel only see valid indexes.
    m_selection.removeIf([count](int i) { return i < 0 || i >= count; });
    if (m_selected >= count)
        m_selected = -1;
    if (m_selected >= 0 && !m_selection.contains(m_selected))
        m_selection.append(m_selected);
    std::sort(m_selection.begin(), m_selection.end());
    if (m_selected < 0 && !m_selection.isEmpty())
        m_selected = m_selection.first();
    for (int i = 0; i < count; ++i) {
        auto *item = new TDesignItem(*this, i);
        m_scene->addItem(item);
        if (m_selection.contains(i))
            item->setSelected(true);
    }
    // A 10 mm margin around the page lets items near the edges be grabbed and leaves a visible
    // border.
    m_scene->setSceneRect(QRectF(-10, -10, page.width() + 20, page.height() + 20));
    m_rebuilding = false;
    // The warning names each overflowing item by its described text.
    QStringList spilling;
    for (int i : std::as_const(m_overflowing))
        spilling << Report::Described(m_layout.items[i].text);
    Warning->setText(spilling.isEmpty() ? QString()
                                        : QStringLiteral("注意：以下内容放不下（红色虚线框），打印时会出格：%1")
                                              .arg(spilling.join(QStringLiteral("、"))));
    ShowProperties();
}

// All the boxes go into one Change, so a drag of several items is undone as one step. Indexes
// outside the template are ignored.
void TDesignerForm::ItemsMoved(const QMap<int, QRectF> &boxes) {
    Change(QStringLiteral("移动"), [&boxes](Report::Template &t) {
        for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
            if (it.key() >= 0 && it.key() < t.items.size())
                t.items[it.key()].rect = it.value();
    });
}

// A negative index clears the selection.
void TDesignerForm::Select(int index) {
    SelectItems(index >= 0 ? QList<int>{index} : QList<int>());
}

// The first index becomes the item the panel shows; Rebuild then selects the matching scene items.
void TDesignerForm::SelectItems(const QList<int> &indexes) {
    m_selection = indexes;
    m_selected = indexes.isEmpty() ? -1 : indexes.first();
    Rebuild();
}

// Moves every selected item by the same offset as one undo step, and does nothing when nothing is
// selected. The indexes are not range-checked here because Rebuild keeps m_selection inside the
// template.
void TDesignerForm::MoveSelected(double dx, double dy) {
    const QList<int> targets = m_selection;
    if (targets.isEmpty())
        return;
    Change(QStringLiteral("移动"), [&targets, dx, dy](Report::Template &t) {
        for (int i : targets)
            t.items[i].rect.translate(dx, dy);
    });
}

void TDesignerForm::keyPressEvent(QKeyEvent *event) {
    // Arrow keys move the selected item: 0.5 mm, with Shift 5 mm, with Ctrl 0.1 mm.
    const double step = event->modifiers() & Qt::ShiftModifier     ? 5
                        : event->modifiers() & Qt::ControlModifier ? 0.1
                                                                   : 0.5;
    // When Shift and Ctrl are both held, Shift decides the step above.
    double dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -step;
        break;
    case Qt::Key_Right:
        dx = step;
        break;
    case Qt::Key_Up:
        dy = -step;
        break;
    case Qt::Key_Down:
        dy = step;
        break;
    // Escape goes through reject, which asks whether to save changes.
    case Qt::Key_Escape:
        event->accept();
        reject();
        return;
    // Other keys keep the dialog's default handling.
    default:
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    Guarded([&] { MoveSelected(dx, dy); });
}

bool TDesignerForm::eventFilter(QObject *watched, QEvent *event) {
    // The page view would scroll on the arrow keys; here they move the item.
    if (watched == View && event->type() == QEvent::KeyPress) {
        // Only the four arrow keys are taken from the view; other keys reach it as usual.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Up ||
            key->key() == Qt::Key_Down) {
            keyPressEvent(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
