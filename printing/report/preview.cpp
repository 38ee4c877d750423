/*
 * A dialog that shows the prepared report rendered at 96 dpi times the zoom, with the default
 * printer's border, the find hits and the warnings drawn over or below the page. It keeps the
 * template's own paper (m_templatePaper, m_templateLandscape) beside m_prepared.layout, which page
 * setup may change. After a completed print or export, BackToTemplatePage puts the template's
 * paper back, so a page setup holds for one output only. CheckPage asks the default printer again
 * whenever the page changes and then redraws; zoom, find and the background box only need Refresh.
 * Each toolbar handler runs inside Guarded.
 */
#include "printing/report/preview.h"

#include "printing/report/pagesetup.h"
#include "printing/report/printdialog.h"
#include "shell/errors.h"
#include "shell/fonts.h"
#include "shell/guard.h"
#include "shell/messages.h"
#include "widgets/filedialogs.h"
#include "widgets/modal.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// At zoom 1, one inch of paper is 96 screen pixels.
constexpr double kScreenDpi = 96;
}

TPreviewForm::TPreviewForm(Report::Prepared prepared, QWidget *parent)
    : QDialog(parent), m_prepared(std::move(prepared)) {
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("打印预览"));
    setFont(Fonts::Song(12));
    resize(1000, 700);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Takes a member function pointer, so each toolbar entry is one line; the handler is called on
    // this inside Guarded.
    const auto action = [this, bar](const QString &text, const QKeySequence &key, auto handler) {
        QAction *a = bar->addAction(text);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        return a;
    };
    ZoomInAction = action(QStringLiteral("放大"), QKeySequence::ZoomIn, &TPreviewForm::ZoomIn);
    ZoomOutAction = action(QStringLiteral("缩小"), QKeySequence::ZoomOut, &TPreviewForm::ZoomOut);
    FitWidthAction = action(QStringLiteral("页宽"), QKeySequence(), &TPreviewForm::FitWidth);
    WholePageAction = action(QStringLiteral("整页"), QKeySequence(), &TPreviewForm::WholePage);
    bar->addSeparator();
    OpenAction = action(QStringLiteral("打开"), QKeySequence::Open, &TPreviewForm::OpenPrepared);
    SaveAction = action(QStringLiteral("保存"), QKeySequence::Save, &TPreviewForm::SavePrepared);
    ExportAction = action(QStringLiteral("导出"), QKeySequence(), &TPreviewForm::Export);
    bar->addSeparator();
    PrintAction = action(QStringLiteral("打印"), QKeySequence::Print, &TPreviewForm::PrintPage);
    PageSetupAction = action(QStringLiteral("页面设置"), QKeySequence(), &TPreviewForm::PageSetup);
    bar->addSeparator();
    FindText = new QLineEdit(bar);
    FindText->setObjectName(QStringLiteral("FindText"));
    FindText->setPlaceholderText(QStringLiteral("查找内容"));
    FindText->setMaximumWidth(140);
    bar->addWidget(FindText);
    FindAction = bar->addAction(QStringLiteral("查找"));
    FindAction->setShortcut(QKeySequence::Find);
    // Pressing Return in the field triggers the same action, so both paths search the current
    // text.
    connect(FindAction, &QAction::triggered, this, [this] { Guarded([this] { Find(FindText->text()); }); });
    connect(FindText, &QLineEdit::returnPressed, FindAction, &QAction::trigger);
    bar->addSeparator();
    // One slip is one page; the navigator shows where it is all the same.
    for (const QString &text : {QStringLiteral("首页"), QStringLiteral("上页")})
        bar->addAction(text)->setEnabled(false);
    PageLabel = new QLabel(QStringLiteral(" 1 / 1 "), bar);
    bar->addWidget(PageLabel);
    for (const QString &text : {QStringLiteral("下页"), QStringLiteral("末页")})
        bar->addAction(text)->setEnabled(false);
    bar->addSeparator();
    ShowBackground = new QCheckBox(QStringLiteral("显示底图"), bar);
    // The first state of the box comes from the template's preview setting; toggling it only
    // redraws.
    ShowBackground->setChecked(m_prepared.layout.background.inPreview);
    connect(ShowBackground, &QCheckBox::toggled, this, [this] { Refresh(); });
    bar->addWidget(ShowBackground);
    bar->addSeparator();
    CloseAction = bar->addAction(QStringLiteral("关闭"));
    connect(CloseAction, &QAction::triggered, this, &QDialog::accept);

    m_page = new QLabel;
    m_page->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_page);
    // A resizable widget lets the label fill the viewport, so AlignCenter centres a page smaller
    // than the view.
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);
    Warning = new QLabel(this);
    Warning->setObjectName(QStringLiteral("Warning"));
    Warning->setWordWrap(true);
    QPalette red = Warning->palette();
    red.setColor(QPalette::WindowText, QColor(200, 0, 0));
    Warning->setPalette(red);

    PaperLabel = new QLabel(this);
    PaperLabel->setObjectName(QStringLiteral("PaperLabel"));
    auto *status = new QHBoxLayout;
    status->setContentsMargins(6, 0, 6, 0);
    status->addWidget(PaperLabel);
    status->addWidget(Warning, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(status);
    // A snapshot of the template's paper, taken before any page setup, for PageChanged and
    // BackToTemplatePage to compare with and restore from.
    m_templatePaper = m_prepared.layout.pageSize;
    m_templateLandscape = m_prepared.layout.landscape;
    CheckPage();
}

bool TPreviewForm::PageChanged() const {
    return m_prepared.layout.pageSize != m_templatePaper || m_prepared.layout.landscape != m_templateLandscape;
}

// The default-printer check is stored in m_unprintable because Refresh runs on every zoom and
// find. It is recomputed only here, when the page itself may have changed.
void TPreviewForm::CheckPage() {
    m_unprintable = Report::OnDefaultPrinter(m_prepared.layout, m_prepared.row);
    Refresh();
}

// Does nothing when the paper already matches the snapshot, which avoids an extra printer query.
void TPreviewForm::BackToTemplatePage() {
    if (!PageChanged())
        return;
    m_prepared.layout.pageSize = m_templatePaper;
    m_prepared.layout.landscape = m_templateLandscape;
    CheckPage();
}

// Returns at most two lines: values spilling out of their boxes, then the unprintable text. An
// empty result hides the Warning label in Refresh.
QString TPreviewForm::OverflowWarning() const {
    QStringList names;
    for (int i : Report::Overflowing(m_prepared.layout, m_prepared.row))
        names << Report::Described(m_prepared.layout.items[i].text);
    QStringList lines;
    if (!names.isEmpty())
        lines << QStringLiteral("注意：以下内容超出了格子，打印时会出格：%1").arg(names.join(QStringLiteral("、")));
    if (!m_unprintable.isEmpty())
        lines << QStringLiteral("注意：") + m_unprintable.Text();
    return lines.join(QLatin1Char('\n'));
}

void TPreviewForm::Refresh() {
    Report::RenderOptions o;
    o.baseDir = m_prepared.baseDir;
    o.background = ShowBackground->isChecked();
    o.markOverflow = true;
    // For example, zoom 1.25 renders at 120 dpi; every overlay below converts millimetres at this
    // same dpi.
    const double dpi = kScreenDpi * m_zoom;
    m_image = Report::RenderImage(m_prepared.layout, m_prepared.row, dpi, o);
    // The printable area is the drawn page less the border's margins: its corner is (left, top)
    // and its size is the width less left and right, by the height less top and bottom.
    if (!m_unprintable.border.isNull()) {
        // Where the default printer stops printing, as a thin dashed line.
        QPainter p(&m_image);
        p.setPen(QPen(QColor(120, 120, 200), 1, Qt::DashLine));
        const QSizeF page = Report::DrawnSize(m_prepared.layout);
        const QMarginsF b = m_unprintable.border;
        p.drawRect(QRectF(Report::MmToPx(b.left(), dpi), Report::MmToPx(b.top(), dpi),
                          Report::MmToPx(page.width() - b.left() - b.right(), dpi),
                          Report::MmToPx(page.height() - b.top() - b.bottom(), dpi)));
    }
    if (!m_found.isEmpty()) {
        QPainter p(&m_image);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 220, 0, 90));
        // Find stores item rects without the layout's offset, so the offset is added before each
        // rect is converted to pixels.
        const QPointF shift = m_prepared.layout.offset;
        for (const QRectF &r : std::as_const(m_found))
            p.drawRect(QRectF(Report::MmToPx(r.x() + shift.x(), dpi), Report::MmToPx(r.y() + shift.y(), dpi),
                              Report::MmToPx(r.width(), dpi), Report::MmToPx(r.height(), dpi)));
    }
    m_page->setPixmap(QPixmap::fromImage(m_image));
    const QSizeF paper = m_prepared.layout.pageSize;
    // Shows the paper size as set, not the drawn size, and adds a note while a page setup differs
    // from the template.
    PaperLabel->setText(QStringLiteral(" 纸张 %1 × %2 毫米，%3%4 ")
                            .arg(QString::number(paper.width()), QString::number(paper.height()),
                                 m_prepared.layout.landscape ? QStringLiteral("横向") : QStringLiteral("纵向"),
                                 PageChanged() ? QStringLiteral("（页面设置，只用于下一次打印或导出）") : QString()));
    Warning->setText(OverflowWarning());
    Warning->setVisible(!Warning->text().isEmpty());
}

void TPreviewForm::SetZoom(double zoom) {
    // Zoom stays within 0.25 to 6, so repeated zooming in stops at 6.
    m_zoom = std::clamp(zoom, 0.25, 6.0);
    Refresh();
}

void TPreviewForm::ZoomIn() {
    // Each step multiplies by 1.25, for example 1, 1.25, 1.5625; ZoomOut divides by the same
    // factor.
    SetZoom(m_zoom * 1.25);
}
void TPreviewForm::ZoomOut() {
    SetZoom(m_zoom / 1.25);
}

void TPreviewForm::FitWidth() {
    // Leaves 20 px spare in the viewport and sets the zoom to that width over the page width in
    // pixels at zoom 1.
    const double available = m_scroll->viewport()->width() - 20;
    SetZoom(available / Report::MmToPx(Report::DrawnSize(m_prepared.layout).width(), kScreenDpi));
}

void TPreviewForm::WholePage() {
    const QSize v = m_scroll->viewport()->size() - QSize(20, 20);
    const QSizeF page = Report::DrawnSize(m_prepared.layout);
    // Uses the smaller of the two factors, so both the width and the height fit.
    const double zx = v.width() / Report::MmToPx(page.width(), kScreenDpi);
    const double zy = v.height() / Report::MmToPx(page.height(), kScreenDpi);
    SetZoom(std::min(zx, zy));
}

void TPreviewForm::OpenPrepared() {
    const QString file =
        FileDialogs::GetOpenFileName(this, QStringLiteral("打开报表"), QStringLiteral("Kelvaro 报表 (*.kpr)"));
    if (file.isEmpty())
        return;
    // LoadPrepared throws before assigning, so a failed open leaves the current report as it was.
    m_prepared = Report::LoadPrepared(file);
    m_templatePaper = m_prepared.layout.pageSize;
    m_templateLandscape = m_prepared.layout.landscape;
    // Old hits are rects from the previous layout, so they are dropped.
    m_found.clear();
    CheckPage();
}

void TPreviewForm::SavePrepared() {
    QString file =
        FileDialogs::GetSaveFileName(this, QStringLiteral("保存报表"), QStringLiteral("Kelvaro 报表 (*.kpr)"));
    if (file.isEmpty())
        return;
    // The case-insensitive test keeps a name like "a.KPR" as it is.
    if (!file.endsWith(QLatin1String(".kpr"), Qt::CaseInsensitive))
        file += QStringLiteral(".kpr");
    Report::SavePrepared(m_prepared, file);
}

void TPreviewForm::PrintPage() {
    // Only a completed print restores the template's page; a cancelled dialog keeps the page
    // setup.
    if (Report::PrintWithDialog(m_prepared.layout, m_prepared.row, m_prepared.baseDir, this))
        BackToTemplatePage();
}

void TPreviewForm::PageSetup() {
    TPageSetupForm dialog(m_prepared.layout, this);
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return;
    // Kept for the next print or export of this preview; the template file is the designer's.
    m_prepared.layout = dialog.Chosen();
    CheckPage();
}

int TPreviewForm::Find(const QString &words) {
    m_found.clear();
    // Only text items are searched, as case-insensitive substrings of their filled-in text. Empty
    // words just clear the hits and show no message.
    if (!words.isEmpty()) {
        for (const Report::Item &item : std::as_const(m_prepared.layout.items))
            if (item.kind == Report::ItemKind::Text &&
                Report::ItemText(item, m_prepared.row).contains(words, Qt::CaseInsensitive))
                m_found.append(item.rect);
    }
    Refresh();
    if (!words.isEmpty() && m_found.isEmpty())
        Msg::ShowMessage(QStringLiteral("没有找到“%1”").arg(words));
    return static_cast<int>(m_found.size());
}

void TPreviewForm::Export() {
    const QString pdf = QStringLiteral("PDF 文件 (*.pdf)");
    const QString png = QStringLiteral("PNG 图片 (*.png)");
    QString filter;
    QString file =
        FileDialogs::GetSaveFileName(this, QStringLiteral("导出"), pdf + QStringLiteral(";;") + png, &filter);
    if (file.isEmpty())
        return;
    // A ".png" name gives a PNG even under the PDF filter. For example, "a.png" with the PDF
    // filter exports a PNG, while "a" with the PDF filter becomes "a.pdf".
    const bool asPng = filter == png || file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
    const QString suffix = asPng ? QStringLiteral(".png") : QStringLiteral(".pdf");
    if (!file.endsWith(suffix, Qt::CaseInsensitive))
        file += suffix;
    if (asPng)
        Report::ExportPng(file, m_prepared.layout, m_prepared.row, m_prepared.baseDir);
    else
        Report::ExportPdf(file, m_prepared.layout, m_prepared.row, m_prepared.baseDir);
    // Reached only if the export did not throw, so a failed export keeps the page setup.
    BackToTemplatePage();
}
