/*
 * A dialog that edits a copy of a template's paper size and orientation for one print. The preset
 * list and the width and height boxes are kept in step: choosing a preset writes its size into the
 * boxes, and typing a size selects the matching preset, or the last "custom" entry when none
 * matches. m_updating is raised around each change the code makes itself, so the two handlers do
 * not feed each other. Every change updates DrawnLabel from Chosen(), and Chosen() is also what
 * the caller reads after the dialog is accepted.
 */
#include "printing/report/pagesetup.h"

#include "shell/fonts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// A preset paper, in millimetres, width before height.
struct Paper {
    const char *name;
    double width;
    double height;
};

// Continuous forms are 241 mm (9.5 in) wide, torn into halves or thirds.
constexpr Paper kPapers[] = {
    {"241 × 140 毫米（二等分）", 241, 140}, {"241 × 93 毫米（三等分）", 241, 93}, {"241 × 280 毫米（整张）", 241, 280},
    {"A4 210 × 297 毫米", 210, 297},        {"A5 148 × 210 毫米", 148, 210},      {"B5 176 × 250 毫米", 176, 250},
};

// A local box, unlike DesignerParts::mmBox(max): it allows 10 to 2000 mm in tenths.
QDoubleSpinBox *mmBox() {
    auto *b = new QDoubleSpinBox;
    b->setRange(10, 2000);
    b->setDecimals(1);
    b->setSuffix(QStringLiteral(" 毫米"));
    return b;
}

} // namespace

TPageSetupForm::TPageSetupForm(const Report::Template &layout, QWidget *parent) : QDialog(parent), m_layout(layout) {
    setObjectName(QStringLiteral("PageSetupForm"));
    setWindowTitle(QStringLiteral("页面设置"));
    setFont(Fonts::Song(12));
    PaperList = new QComboBox;
    PaperList->setObjectName(QStringLiteral("PaperList"));
    for (const Paper &p : kPapers)
        PaperList->addItem(QString::fromUtf8(p.name), QSizeF(p.width, p.height));
    // The custom entry carries an invalid QSizeF, which tells PaperChosen to leave the boxes
    // alone. It must stay last, because the matching loops stop before count() - 1.
    PaperList->addItem(QStringLiteral("自定义"), QSizeF());
    WidthEdit = mmBox();
    WidthEdit->setObjectName(QStringLiteral("WidthEdit"));
    HeightEdit = mmBox();
    HeightEdit->setObjectName(QStringLiteral("HeightEdit"));
    Portrait = new QRadioButton(QStringLiteral("纵向"));
    Portrait->setObjectName(QStringLiteral("portrait"));
    Landscape = new QRadioButton(QStringLiteral("横向（内容转 90 度打印）"));
    Landscape->setObjectName(QStringLiteral("landscape"));
    DrawnLabel = new QLabel;
    DrawnLabel->setObjectName(QStringLiteral("DrawnLabel"));

    auto *orientation = new QHBoxLayout;
    orientation->addWidget(Portrait);
    orientation->addWidget(Landscape);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("纸张"), PaperList);
    form->addRow(QStringLiteral("纸宽"), WidthEdit);
    form->addRow(QStringLiteral("纸高"), HeightEdit);
    form->addRow(QStringLiteral("方向"), orientation);
    form->addRow(QString(), DrawnLabel);
    form->addRow(
        new QLabel(QStringLiteral("只用于下一次打印或导出；要长期改变，请在“报表设计”的“纸张与底图”里修改。")));
    form->addRow(buttons);

    // The initial values are set before any signal is connected further down, so they start no
    // handler here.
    m_updating = true;
    WidthEdit->setValue(layout.pageSize.width());
    HeightEdit->setValue(layout.pageSize.height());
    (layout.landscape ? Landscape : Portrait)->setChecked(true);
    // The match needs exact equality with a preset. For example, 241 × 140 selects the first
    // entry, while 240.9 × 140 falls to the custom entry.
    int index = PaperList->count() - 1;
    for (int i = 0; i < PaperList->count() - 1; ++i)
        if (PaperList->itemData(i).toSizeF() == layout.pageSize)
            index = i;
    PaperList->setCurrentIndex(index);
    m_updating = false;
    ShowDrawn();

    // A change of the current paper, by the user or by code, goes through PaperChosen, which
    // ignores it while m_updating is set.
    connect(PaperList, &QComboBox::currentIndexChanged, this, [this] { PaperChosen(); });
    // Runs after the user types in either box. It re-selects the list entry under the guard, so
    // PaperChosen returns at once and does not write a preset size back over the typed one.
    const auto typed = [this] {
        if (m_updating)
            return;
        m_updating = true;
        const QSizeF size(WidthEdit->value(), HeightEdit->value());
        int index = PaperList->count() - 1;
        for (int i = 0; i < PaperList->count() - 1; ++i)
            if (PaperList->itemData(i).toSizeF() == size)
                index = i;
        PaperList->setCurrentIndex(index);
        m_updating = false;
        ShowDrawn();
    };
    connect(WidthEdit, &QDoubleSpinBox::valueChanged, this, typed);
    connect(HeightEdit, &QDoubleSpinBox::valueChanged, this, typed);
    // Only Landscape is connected: the two radio buttons are exclusive, so Landscape toggles on
    // every change of orientation.
    connect(Landscape, &QRadioButton::toggled, this, [this] { ShowDrawn(); });
}

// A preset writes both boxes under the guard, so the typed handler does not re-select the list.
// The custom entry keeps whatever is in the boxes.
void TPageSetupForm::PaperChosen() {
    if (m_updating)
        return;
    const QSizeF size = PaperList->currentData().toSizeF();
    if (size.isValid()) {
        m_updating = true;
        WidthEdit->setValue(size.width());
        HeightEdit->setValue(size.height());
        m_updating = false;
    }
    ShowDrawn();
}

void TPageSetupForm::ShowDrawn() {
    DrawnLabel->setText(Report::DrawnSizeText(Chosen()));
}

// Starts from the copy taken at construction and replaces only the paper size and orientation;
// items and every other setting are kept.
Report::Template TPageSetupForm::Chosen() const {
    Report::Template t = m_layout;
    t.pageSize = QSizeF(WidthEdit->value(), HeightEdit->value());
    t.landscape = Landscape->isChecked();
    return t;
}
