/*
 * Builds the report designer dialog around a working copy of a template, keeping m_saved as the
 * copy it starts from. Each tool-bar command runs its handler inside Guarded. The page-settings
 * and calibration dialogs gather their values first and only on OK hand a lambda to Change,
 * labelled for the undo list. Printing and preview take m_layout, the sample row and m_baseDir,
 * the template file's folder, against which a bare background file name is read.
 */
#include "printing/report/designer.h"

#include "printing/report/designerparts.h"
#include "printing/report/preview.h"
#include "printing/report/printdialog.h"
#include "shell/errors.h"
#include "shell/fonts.h"
#include "shell/guard.h"
#include "shell/messages.h"
#include "widgets/filedialogs.h"
#include "widgets/modal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSplitter>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

// The designer's window: the tool bar and the three parts (field list,
// page, property panel) side by side, and what it prints. The parts are
// in designercanvas.cpp, designerpanel.cpp, designerfields.cpp; saving and
// undo in designerfile.cpp.
using DesignerParts::mmBox;

TDesignerForm::TDesignerForm(Report::Template layout, QString path, Report::Row sample, QStringList fields,
                             QWidget *parent)
    : QDialog(parent), m_layout(std::move(layout)), m_saved(m_layout), m_path(std::move(path)),
      m_baseDir(QFileInfo(m_path).absolutePath()), m_sample(std::move(sample)) {
    setObjectName(QStringLiteral("DesignerForm"));
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(QFileInfo(m_path).fileName()));
    setFont(Fonts::Song(12));
    resize(1180, 720);
    m_undo = new QUndoStack(this);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Builds one tool-bar button with its shortcut. The handler is wrapped in Guarded instead of
    // being connected directly.
    const auto action = [this, bar](const QString &text, const QKeySequence &key, std::function<void()> handler) {
        QAction *a = bar->addAction(text);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, [handler] { Guarded(handler); });
        return a;
    };
    action(QStringLiteral("保存"), QKeySequence::Save, [this] { SaveTemplate(); });
    bar->addSeparator();
    action(QStringLiteral("撤销"), QKeySequence::Undo, [this] { Undo(); });
    action(QStringLiteral("重做"), QKeySequence::Redo, [this] { Redo(); });
    bar->addSeparator();
    action(QStringLiteral("加文字"), QKeySequence(), [this] { AddItem(Report::ItemKind::Text); });
    action(QStringLiteral("加直线"), QKeySequence(), [this] { AddItem(Report::ItemKind::Line); });
    action(QStringLiteral("加方框"), QKeySequence(), [this] { AddItem(Report::ItemKind::Rect); });
    action(QStringLiteral("删除"), QKeySequence::Delete, [this] { DeleteSelected(); });
    action(QStringLiteral("复制一份"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] { DuplicateSelected(); });
    action(QStringLiteral("复制"), QKeySequence::Copy, [this] { CopySelected(); });
    action(QStringLiteral("粘贴"), QKeySequence::Paste, [this] { Paste(); });
    bar->addSeparator();
    SnapEdit = new QCheckBox(QStringLiteral("对齐网格"), bar);
    SnapEdit->setChecked(true);
    connect(SnapEdit, &QCheckBox::toggled, this, [this] { Rebuild(); });
    bar->addWidget(SnapEdit);
    ZoomEdit = new QComboBox(bar);
    // Each item carries its factor as data, for example "150%" → 1.5. Index 1 is 75%, which is set
    // before the signal is connected. SetZoom(0.75) at the end then applies it.
    for (int z : {50, 75, 100, 150, 200, 300, 400})
        ZoomEdit->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    ZoomEdit->setCurrentIndex(1);
    connect(ZoomEdit, &QComboBox::currentIndexChanged, this, [this] { SetZoom(ZoomEdit->currentData().toDouble()); });
    bar->addWidget(ZoomEdit);
    bar->addSeparator();
    action(QStringLiteral("纸张与底图"), QKeySequence(), [this] { PageSettings(); });
    action(QStringLiteral("校准打印"), QKeySequence(), [this] { CalibrationPrint(); });
    action(QStringLiteral("输入校准"), QKeySequence(), [this] { Calibrate(); });
    action(QStringLiteral("测试打印"), QKeySequence(), [this] { TestPrint(); });
    // On plain paper, with the scan printed under the values: a check before
    // spending the real forms.
    action(QStringLiteral("白纸核对打印"), QKeySequence(), [this] {
        Report::PrintWithDialog(m_layout, m_sample, m_baseDir, this, Report::PrintKind::PlainPaperCheck);
    });
    action(QStringLiteral("预览"), QKeySequence(), [this] { ShowPreview(); });
    bar->addSeparator();
    action(QStringLiteral("关闭"), QKeySequence(), [this] { reject(); });

    // BuildCanvas must run before View is added to the splitter below.
    QWidget *left = BuildFieldList(fields);
    BuildCanvas();
    QWidget *panel = BuildPanel();

    auto *split = new QSplitter;
    split->addWidget(left);
    split->addWidget(View);
    split->addWidget(panel);
    // Only the page pane takes extra width when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({170, 760, 250});

    Warning = new QLabel;
    Warning->setObjectName(QStringLiteral("Warning"));
    QPalette red = Warning->palette();
    red.setColor(QPalette::WindowText, QColor(200, 0, 0));
    Warning->setPalette(red);

    auto *layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(0, 0, 0, 4);
    layoutBox->addWidget(bar);
    layoutBox->addWidget(split, 1);
    layoutBox->addWidget(Warning);

    // The scene is built first, and then the starting zoom is applied to it.
    Rebuild();
    SetZoom(0.75);
}

TDesignerForm::~TDesignerForm() {
    // The scene dies with the dialog's children, after this object's own
    // parts: its last selection signals must not reach them.
    m_scene->disconnect(this);
}

void TDesignerForm::PageSettings() {
    // The dialog and its widgets live on the stack until this method returns, so the lambdas below
    // can capture by reference.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("纸张与底图"));
    auto *form = new QFormLayout(&dialog);
    auto *width = mmBox(2000);
    auto *height = mmBox(2000);
    auto *offsetX = mmBox(100);
    auto *offsetY = mmBox(100);
    auto *landscape = new QCheckBox(QStringLiteral("横向"));
    auto *file = new QLineEdit(m_layout.background.file);
    auto *browse = new QPushButton(QStringLiteral("..."));
    auto *dpi = new QDoubleSpinBox;
    // At 0 the box shows "铺满纸张" instead of a number.
    dpi->setRange(0, 2400);
    dpi->setSpecialValueText(QStringLiteral("铺满纸张"));
    auto *opacity = new QSlider(Qt::Horizontal);
    opacity->setRange(0, 100);
    auto *inPreview = new QCheckBox(QStringLiteral("预览时显示底图"));
    width->setValue(m_layout.pageSize.width());
    height->setValue(m_layout.pageSize.height());
    offsetX->setValue(m_layout.offset.x());
    offsetY->setValue(m_layout.offset.y());
    landscape->setChecked(m_layout.landscape);
    dpi->setValue(m_layout.background.dpi);
    // The template keeps opacity as 0–1 and the slider works in 0–100, for example 0.35 ↔ 35.
    opacity->setValue(qRound(m_layout.background.opacity * 100));
    inPreview->setChecked(m_layout.background.inPreview);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(file);
    fileRow->addWidget(browse);
    connect(browse, &QPushButton::clicked, &dialog, [&] {
        const QString chosen = FileDialogs::GetOpenFileName(
            &dialog, QStringLiteral("底图"), QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"), m_baseDir);
        if (!chosen.isEmpty())
            file->setText(QFileInfo(chosen).absolutePath() == m_baseDir ? QFileInfo(chosen).fileName() : chosen);
    });
    form->addRow(QStringLiteral("纸宽"), width);
    form->addRow(QStringLiteral("纸高"), height);
    form->addRow(QString(), landscape);
    // What the page looks like once turned: the designer and the preview draw this.
    auto *drawn = new QLabel;
    // A throwaway template holding only the size and orientation feeds DrawnSizeText. It is
    // redrawn on every change of width, height or orientation.
    const auto showDrawn = [&] {
        Report::Template probe;
        probe.pageSize = QSizeF(width->value(), height->value());
        probe.landscape = landscape->isChecked();
        drawn->setText(Report::DrawnSizeText(probe));
    };
    showDrawn();
    connect(width, &QDoubleSpinBox::valueChanged, &dialog, showDrawn);
    connect(height, &QDoubleSpinBox::valueChanged, &dialog, showDrawn);
    connect(landscape, &QCheckBox::toggled, &dialog, showDrawn);
    form->addRow(QString(), drawn);
    form->addRow(QStringLiteral("打印偏移（右）"), offsetX);
    form->addRow(QStringLiteral("打印偏移（下）"), offsetY);
    form->addRow(QStringLiteral("底图（扫描的空白单据）"), fileRow);
    form->addRow(QStringLiteral("底图分辨率（dpi）"), dpi);
    form->addRow(QStringLiteral("底图浓淡"), opacity);
    form->addRow(QString(), inPreview);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return;
    Change(QStringLiteral("纸张与底图"), [&](Report::Template &t) {
        // Any side under 10 mm is raised to 10 mm. Nothing changes unless OK was pressed.
        t.pageSize = QSizeF(std::max(10.0, width->value()), std::max(10.0, height->value()));
        t.landscape = landscape->isChecked();
        t.offset = QPointF(offsetX->value(), offsetY->value());
        t.background.file = file->text();
        t.background.dpi = dpi->value();
        t.background.opacity = opacity->value() / 100.0;
        t.background.inPreview = inPreview->isChecked();
    });
}

void TDesignerForm::TestPrint() {
    Report::PrintWithDialog(m_layout, m_sample, m_baseDir, this);
}

void TDesignerForm::CalibrationPrint() {
    Report::PrintWithDialog(m_layout, m_sample, m_baseDir, this, Report::PrintKind::Calibration);
}

void TDesignerForm::Calibrate() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("输入校准结果"));
    auto *form = new QFormLayout(&dialog);
    auto *printer = new QComboBox;
    printer->setEditable(true);
    printer->addItems(QPrinterInfo::availablePrinterNames());
    // With no printers installed, one empty item keeps the box usable, and the calibration is then
    // filed under the text typed.
    if (printer->count() == 0)
        printer->addItem(QString());
    printer->setCurrentText(QPrinterInfo::defaultPrinterName());
    // The crosses lie 30 mm in from the top-left and from the bottom-right of the drawn page. On a
    // drawn 241 × 140 page the second cross is at (211, 110). The boxes start at these nominal
    // spots.
    const double w = Report::DrawnSize(m_layout).width();
    const double h = Report::DrawnSize(m_layout).height();
    auto *ax = mmBox(2000);
    auto *ay = mmBox(2000);
    auto *bx = mmBox(2000);
    auto *by = mmBox(2000);
    ax->setValue(30);
    ay->setValue(30);
    bx->setValue(w - 30);
    by->setValue(h - 30);
    form->addRow(new QLabel(QStringLiteral("在校准页上量出两个十字中心到纸的左边、上边的距离：")));
    form->addRow(QStringLiteral("打印机"), printer);
    form->addRow(QStringLiteral("左上十字 (30, 30) 量得 左"), ax);
    form->addRow(QStringLiteral("左上十字 量得 上"), ay);
    form->addRow(QStringLiteral("右下十字 (%1, %2) 量得 左").arg(w - 30).arg(h - 30), bx);
    form->addRow(QStringLiteral("右下十字 量得 上"), by);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return;
    const Report::Calibration c = Report::CalibrationFromMeasure({30, 30}, {w - 30, h - 30}, {ax->value(), ay->value()},
                                                                 {bx->value(), by->value()});
    const QString name = printer->currentText();
    // The result is filed under the printer's name, so each printer keeps its own calibration in
    // the template.
    Change(QStringLiteral("校准"), [&](Report::Template &t) { t.calibrations.insert(name, c); });
}

void TDesignerForm::ShowPreview() {
    // The preview shows the current edits, not the last saved state.
    TPreviewForm preview({m_layout, m_sample, m_baseDir}, this);
    Modal::Exec(preview);
}
