/*
 * Builds the property panel and ties each editor to one template property. ShowProperties fills
 * the editors from the item in m_selected while m_updatingPanel is set, and every editor signal is
 * dropped during that time, so filling the panel never records a change. The box and text editors
 * change only the panel's item, through ApplyToCurrent. Font, size, bold, alignment, format, wrap
 * and shrink go through ApplyToTextItems to every selected text item. Both build one Change, so
 * each edit is a single undo step followed by a Rebuild.
 */
#include "printing/report/designer.h"

#include "printing/report/designerparts.h"
#include "shell/errors.h"
#include "shell/guard.h"
#include "shell/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QWidget>

// The property panel: the selected item's box, words and looks, each
// editor changing its own property alone.
namespace DesignerParts {

// A millimetre editor from -max to max, with one decimal and 0.5 mm per step.
QDoubleSpinBox *mmBox(double max) {
    auto *b = new QDoubleSpinBox;
    b->setRange(-max, max);
    b->setDecimals(1);
    b->setSingleStep(0.5);
    b->setSuffix(QStringLiteral(" mm"));
    return b;
}

} // namespace DesignerParts

using DesignerParts::mmBox;

QWidget *TDesignerForm::BuildPanel() {
    auto *panel = new QWidget;
    auto *form = new QFormLayout(panel);
    TextEdit = new QLineEdit;
    XEdit = mmBox(2000);
    YEdit = mmBox(2000);
    WidthEdit = mmBox(2000);
    HeightEdit = mmBox(2000);
    FontEdit = new QFontComboBox;
    SizeEdit = new QDoubleSpinBox;
    // Font size in points, from 2 to 200.
    SizeEdit->setRange(2, 200);
    SizeEdit->setDecimals(1);
    SizeEdit->setSuffix(QStringLiteral(" 磅"));
    BoldEdit = new QCheckBox(QStringLiteral("粗体"));
    AlignEdit = new QComboBox;
    // Each entry stores its alignment flags as an int, and ShowProperties finds the entry by that
    // value. An alignment that matches none of the nine entries leaves the box with no current
    // entry.
    AlignEdit->addItem(QStringLiteral("左上"), int(Qt::AlignLeft | Qt::AlignTop));
    AlignEdit->addItem(QStringLiteral("上中"), int(Qt::AlignHCenter | Qt::AlignTop));
    AlignEdit->addItem(QStringLiteral("右上"), int(Qt::AlignRight | Qt::AlignTop));
    AlignEdit->addItem(QStringLiteral("靠左"), int(Qt::AlignLeft | Qt::AlignVCenter));
    AlignEdit->addItem(QStringLiteral("居中"), int(Qt::AlignHCenter | Qt::AlignVCenter));
    AlignEdit->addItem(QStringLiteral("靠右"), int(Qt::AlignRight | Qt::AlignVCenter));
    AlignEdit->addItem(QStringLiteral("左下"), int(Qt::AlignLeft | Qt::AlignBottom));
    AlignEdit->addItem(QStringLiteral("下中"), int(Qt::AlignHCenter | Qt::AlignBottom));
    AlignEdit->addItem(QStringLiteral("右下"), int(Qt::AlignRight | Qt::AlignBottom));
    FormatEdit = new QComboBox;
    // Editable so any number format can be typed; the first preset is empty.
    FormatEdit->setEditable(true);
    FormatEdit->setToolTip(QStringLiteral("数字的显示格式：0.00 为两位小数，¥0.00 前面加人民币符号，#,##0.00 "
                                          "加千位分隔；空着按原样显示。为 0 的金额不打印。"));
    for (const QString &f :
         {QString(), QStringLiteral("0.00"), QStringLiteral("¥0.00"), QStringLiteral("#,##0.00"), QStringLiteral("0")})
        FormatEdit->addItem(f);
    WrapEdit = new QCheckBox(QStringLiteral("自动换行"));
    ShrinkEdit = new QCheckBox(QStringLiteral("放不下时缩小字号"));
    form->addRow(QStringLiteral("内容"), TextEdit);
    form->addRow(QStringLiteral("左"), XEdit);
    form->addRow(QStringLiteral("上"), YEdit);
    form->addRow(QStringLiteral("宽"), WidthEdit);
    form->addRow(QStringLiteral("高"), HeightEdit);
    form->addRow(QStringLiteral("字体"), FontEdit);
    form->addRow(QStringLiteral("字号"), SizeEdit);
    form->addRow(QString(), BoldEdit);
    form->addRow(QStringLiteral("对齐"), AlignEdit);
    form->addRow(QStringLiteral("数字格式"), FormatEdit);
    form->addRow(QString(), WrapEdit);
    form->addRow(QString(), ShrinkEdit);
    // Each editor changes its own property and nothing else. Looks apply to
    // every selected text item, the box and the words to the one shown.
    const auto edited = [this](auto handler) {
        return [this, handler] {
            if (!m_updatingPanel)
                Guarded(handler);
        };
    };
    connect(TextEdit, &QLineEdit::editingFinished, this, edited([this] {
                // Only text items take the new text; lines and boxes keep theirs.
                ApplyToCurrent(QStringLiteral("修改内容"), [this](Report::Item &i) {
                    if (i.kind == Report::ItemKind::Text)
                        i.text = TextEdit->text();
                });
            }));
    connect(XEdit, &QDoubleSpinBox::editingFinished, this, edited([this] {
                ApplyToCurrent(QStringLiteral("移动"), [this](Report::Item &i) { i.rect.moveLeft(XEdit->value()); });
            }));
    connect(YEdit, &QDoubleSpinBox::editingFinished, this, edited([this] {
                ApplyToCurrent(QStringLiteral("移动"), [this](Report::Item &i) { i.rect.moveTop(YEdit->value()); });
            }));
    connect(WidthEdit, &QDoubleSpinBox::editingFinished, this, edited([this] {
                // Width and height are kept at 0.5 mm or more, whatever value the box holds.
                ApplyToCurrent(QStringLiteral("改变大小"),
                               [this](Report::Item &i) { i.rect.setWidth(std::max(0.5, WidthEdit->value())); });
            }));
    connect(HeightEdit, &QDoubleSpinBox::editingFinished, this, edited([this] {
                ApplyToCurrent(QStringLiteral("改变大小"),
                               [this](Report::Item &i) { i.rect.setHeight(std::max(0.5, HeightEdit->value())); });
            }));
    connect(FontEdit, &QFontComboBox::currentFontChanged, this, edited([this] {
                const QString family = FontEdit->currentFont().family();
                // The stored name is replaced only when it resolves to a different family than the
                // one picked. A name that already resolves to the picked face is kept as written.
                ApplyToTextItems(QStringLiteral("字体"), [&family](Report::Item &i) {
                    // The Song face keeps the name the forms know it by.
                    if (QFont(i.fontFamily).family() != family)
                        i.fontFamily = family;
                });
            }));
    connect(SizeEdit, &QDoubleSpinBox::editingFinished, this, edited([this] {
                ApplyToTextItems(QStringLiteral("字号"), [this](Report::Item &i) { i.fontSize = SizeEdit->value(); });
            }));
    connect(BoldEdit, &QCheckBox::toggled, this, edited([this] {
                ApplyToTextItems(QStringLiteral("粗体"), [this](Report::Item &i) { i.bold = BoldEdit->isChecked(); });
            }));
    connect(AlignEdit, &QComboBox::currentIndexChanged, this, edited([this] {
                const auto align = Qt::Alignment(AlignEdit->currentData().toInt());
                ApplyToTextItems(QStringLiteral("对齐"), [align](Report::Item &i) { i.align = align; });
            }));
    connect(WrapEdit, &QCheckBox::toggled, this, edited([this] {
                ApplyToTextItems(QStringLiteral("自动换行"),
                                 [this](Report::Item &i) { i.wordWrap = WrapEdit->isChecked(); });
            }));
    connect(ShrinkEdit, &QCheckBox::toggled, this, edited([this] {
                ApplyToTextItems(QStringLiteral("缩小字号"),
                                 [this](Report::Item &i) { i.shrinkToFit = ShrinkEdit->isChecked(); });
            }));
    const auto applyFormat = edited([this] {
        const QString format = FormatEdit->currentText().trimmed();
        // An entered format must be empty or pass IsNumberFormat. Otherwise a message is shown,
        // the panel is refilled with the stored format, and Abort is called.
        if (!format.isEmpty() && !Report::IsNumberFormat(format)) {
            Msg::ShowMessage(QStringLiteral("数字格式“%1”不对：格式里要有 0，例如 0.00 或 ¥0.00").arg(format));
            ShowProperties();
            Abort();
        }
        ApplyToTextItems(QStringLiteral("数字格式"), [&format](Report::Item &i) { i.format = format; });
    });
    // Both picking a preset and finishing typing apply the format. If both fire for the same
    // value, the second one changes nothing and Change records no step.
    connect(FormatEdit, &QComboBox::activated, this, applyFormat);
    connect(FormatEdit->lineEdit(), &QLineEdit::editingFinished, this, applyFormat);
    return panel;
}

void TDesignerForm::ShowProperties() {
    m_updatingPanel = true;
    // The editors are enabled only when m_selected is a valid index.
    const bool has = m_selected >= 0 && m_selected < m_layout.items.size();
    for (QWidget *w : std::initializer_list<QWidget *>{TextEdit, XEdit, YEdit, WidthEdit, HeightEdit, FontEdit,
                                                       SizeEdit, BoldEdit, AlignEdit, FormatEdit, WrapEdit, ShrinkEdit})
        w->setEnabled(has);
    if (has) {
        const Report::Item &item = m_layout.items[m_selected];
        const bool text = item.kind == Report::ItemKind::Text;
        TextEdit->setText(item.text);
        XEdit->setValue(item.rect.x());
        YEdit->setValue(item.rect.y());
        WidthEdit->setValue(item.rect.width());
        HeightEdit->setValue(item.rect.height());
        FontEdit->setCurrentFont(QFont(item.fontFamily));
        SizeEdit->setValue(item.fontSize);
        BoldEdit->setChecked(item.bold);
        AlignEdit->setCurrentIndex(AlignEdit->findData(int(item.align)));
        FormatEdit->setCurrentText(item.format);
        WrapEdit->setChecked(item.wordWrap);
        ShrinkEdit->setChecked(item.shrinkToFit);
        // For a line or a box, only the position and size editors stay enabled.
        for (QWidget *w : std::initializer_list<QWidget *>{TextEdit, FontEdit, SizeEdit, BoldEdit, AlignEdit,
                                                           FormatEdit, WrapEdit, ShrinkEdit})
            w->setEnabled(text);
    }
    m_updatingPanel = false;
}

// Edits only the panel's item, whatever else is selected, and does nothing when there is no such
// item.
void TDesignerForm::ApplyToCurrent(const QString &what, const std::function<void(Report::Item &)> &edit) {
    if (m_selected < 0)
        return;
    const int i = m_selected;
    Change(what, [i, &edit](Report::Template &t) { edit(t.items[i]); });
}

void TDesignerForm::ApplyToTextItems(const QString &what, const std::function<void(Report::Item &)> &edit) {
    // With nothing selected, the panel's item is the target. Only text items among the targets
    // change: with {2, 4} where item 4 is a line, only item 2 is edited.
    const QList<int> targets = m_selection.isEmpty() && m_selected >= 0 ? QList<int>{m_selected} : m_selection;
    Change(what, [&targets, &edit](Report::Template &t) {
        for (int i : targets)
            if (t.items[i].kind == Report::ItemKind::Text)
                edit(t.items[i]);
    });
}
