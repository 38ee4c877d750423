/*
 * Sales-statistics tab. It reads a date range and a grouping, runs Statistics::Figures for that
 * period and for the period before, and turns the results into m_lines (the top groups) and
 * m_timeline (every day or month). btnRunClick is the only method that fills those members and the
 * m_from/m_by state. The summary, table, chart, Excel export, chart export and printing all read
 * that state afterwards. Each export first calls FiguresShown, so a tab that has never run
 * computes its figures once before exporting.
 */
#include "statistics/statstab.h"

#include "data/demodm.h"
#include "entry/pickdate.h"
#include "query/workbook.h"
#include "shell/atomicfile.h"
#include "shell/clock.h"
#include "shell/desktop.h"
#include "shell/errors.h"
#include "shell/fonts.h"
#include "shell/guard.h"
#include "shell/messages.h"
#include "text/datetext.h"
#include "widgets/filedialogs.h"
#include "widgets/modal.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

using Statistics::By;

namespace {

QString money(double v) {
    // Values within half a cent of zero print as zero, so -0.001 shows "0.00" rather than "-0.00".
    return QString::number(std::abs(v) < 0.005 ? 0.0 : v, 'f', 2);
}

QString percent(double share) {
    // The share is a fraction: 0.256 prints as "25.6%".
    return QString::number(share * 100, 'f', 1) + QLatin1Char('%');
}

QString shownKey(const QString &key) {
    // A group with an empty key is shown with a fixed placeholder, both in the table and in the
    // bar labels.
    return key.isEmpty() ? QStringLiteral("（未填）") : key;
}

bool timeGrouping(By by) {
    // Day and month keys are dates and are matched exactly. Every other grouping is matched by its
    // lowercased name.
    return by == By::Day || by == By::Month;
}

// The slips and totals of groups together.
Statistics::Group sumOf(const QList<Statistics::Group> &groups) {
    // Only slips and total are added up. Quantity and key keep the default values of Group.
    Statistics::Group all;
    for (const Statistics::Group &g : groups) {
        all.slips += g.slips;
        all.total += g.total;
    }
    return all;
}

} // namespace

// Builds a criteria row, an action row, the chart and the grid. The chart and grid share the
// height 3:2.
TStatsTab::TStatsTab(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet5"));
    auto *criteria = new QHBoxLayout;
    // Adds a label, a date field and its "…" button. The field gets this tab as event filter, so
    // eventFilter handles F4, Alt+Down and Enter on it. The button comes back through pick.
    const auto dateField = [this, criteria](const char *name, const QString &label, QPushButton **pick) {
        criteria->addWidget(new QLabel(label));
        auto *field = new QLineEdit;
        field->setObjectName(QLatin1String(name));
        field->setFixedWidth(100);
        field->setPlaceholderText(QStringLiteral("年-月-日"));
        field->installEventFilter(this);
        criteria->addWidget(field);
        *pick = new QPushButton(QStringLiteral("…"));
        (*pick)->setObjectName(QLatin1String(name) + QStringLiteral("Pick"));
        (*pick)->setToolTip(QStringLiteral("选择日期（F4）"));
        (*pick)->setFixedWidth(28);
        criteria->addWidget(*pick);
        connect(*pick, &QPushButton::clicked, this, [this, field] { Guarded([this, field] { PickDate(field); }); });
        return field;
    };
    edFrom = dateField("edFrom", QStringLiteral("从"), &btnPickFrom);
    edTo = dateField("edTo", QStringLiteral("到"), &btnPickTo);
    // These names replace the "edFromPick" and "edToPick" names the lambda gave the buttons.
    btnPickFrom->setObjectName(QStringLiteral("btnPickFrom"));
    btnPickTo->setObjectName(QStringLiteral("btnPickTo"));
    for (Statistics::Range range : Statistics::Ranges()) {
        auto *b = new QPushButton(Statistics::CaptionOf(range));
        b->setObjectName(QStringLiteral("btnRange%1").arg(static_cast<int>(range)));
        b->setFixedWidth(52);
        connect(b, &QPushButton::clicked, this, [this, range] { Guarded([this, range] { RangeClick(range); }); });
        criteria->addWidget(b);
    }
    criteria->addSpacing(12);
    criteria->addWidget(new QLabel(QStringLiteral("按")));
    cbBy = new QComboBox;
    cbBy->setObjectName(QStringLiteral("cbBy"));
    for (By by : Statistics::All())
        cbBy->addItem(Statistics::CaptionOf(by));
    // The index is looked up in Statistics::All(), so Customer stays the default whatever order
    // All() lists the groupings in.
    cbBy->setCurrentIndex(static_cast<int>(Statistics::All().indexOf(By::Customer)));
    // activated fires only on a user's choice, not on setCurrentIndex above, so building the tab
    // runs no query.
    connect(cbBy, &QComboBox::activated, this, [this] { Guarded([this] { btnRunClick(); }); });
    criteria->addWidget(cbBy);
    criteria->addWidget(new QLabel(QStringLiteral("显示前")));
    spTop = new QSpinBox;
    spTop->setObjectName(QStringLiteral("spTop"));
    spTop->setRange(1, 1000);
    spTop->setValue(10);
    spTop->setSuffix(QStringLiteral(" 名"));
    // The filter lets Enter in the spin box rerun the figures.
    spTop->installEventFilter(this);
    criteria->addWidget(spTop);
    criteria->addStretch();

    auto *actions = new QHBoxLayout;
    // Takes a pointer to a member handler, so every action button is wired through Guarded the
    // same way.
    const auto button = [this, actions](const char *name, const QString &caption, void (TStatsTab::*handler)()) {
        auto *b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        actions->addWidget(b);
        return b;
    };
    btnRun = button("btnRun", QStringLiteral("统计"), &TStatsTab::btnRunClick);
    btnExcel = button("btnExcel", QStringLiteral("导出Excel"), &TStatsTab::btnExcelClick);
    btnChart = button("btnChart", QStringLiteral("导出图表"), &TStatsTab::btnChartClick);
    btnPrint = button("btnPrint", QStringLiteral("打印"), &TStatsTab::btnPrintClick);
    actions->addSpacing(12);
    // The period's whole against the period before, in a line that wraps
    // rather than widening the window.
    lbSummary = new QLabel;
    lbSummary->setObjectName(QStringLiteral("lbSummary"));
    lbSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbSummary->setWordWrap(true);
    lbSummary->setMinimumWidth(100);
    actions->addWidget(lbSummary, 1);

    chartView = new QChartView;
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumHeight(220);

    grid = new QTableWidget;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->setDefaultSectionSize(22);
    // Column 0 is set to stretch in ShowTable, once the columns exist.
    grid->horizontalHeader()->setStretchLastSection(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(criteria);
    layout->addLayout(actions);
    layout->addWidget(chartView, 3);
    layout->addWidget(grid, 2);
}

TDemoDM &TStatsTab::DM() const {
    // Any method that queries throws here until m_dm has been set.
    if (!m_dm)
        throw Exception(QStringLiteral("数据模块未设置"));
    return *m_dm;
}

void TStatsTab::Enter() {
    // The first visit fills in this month and runs. Later visits rerun with whatever the fields
    // hold now.
    if (!m_entered) {
        m_entered = true;
        RangeClick(Statistics::Range::ThisMonth);
        return;
    }
    btnRunClick();
}

void TStatsTab::RangeClick(Statistics::Range range) {
    // The fields are filled first because btnRunClick reads the period back from their text.
    const auto [from, to] = Statistics::RangeOf(range, Clock::Today());
    edFrom->setText(DateText::DateToStr(from));
    edTo->setText(DateText::DateToStr(to));
    btnRunClick();
}

void TStatsTab::PickDate(QLineEdit *field) {
    TBrDateForm picker(window());
    // An Exec result of 1 means a date was chosen. Focus goes back to the field either way.
    if (Modal::Exec(picker) == 1)
        field->setText(DateText::DateToStr(picker.Date()));
    field->setFocus();
}

std::pair<QDate, QDate> TStatsTab::Period() const {
    // Each field is trimmed and must parse as a date. An empty or unparsable field, or an end date
    // before the start date, is refused with that field. An equal start and end date is a one-day
    // period.
    const auto dateOf = [](QLineEdit *field) {
        if (field->text().trimmed().isEmpty())
            Refuse(QStringLiteral("请输入日期。"), field);
        QDateTime value;
        if (!DateText::TryStrToDateTime(field->text().trimmed(), &value))
            Refuse(QStringLiteral("日期不对：%1\n请写成“年-月-日”，例如 %2。")
                       .arg(field->text(), DateText::DateToStr(Clock::Today())),
                   field);
        return value.date();
    };
    const QDate from = dateOf(edFrom);
    const QDate to = dateOf(edTo);
    if (to < from)
        Refuse(
            QStringLiteral("结束日期 %1 在开始日期 %2 之前。").arg(DateText::DateToStr(to), DateText::DateToStr(from)),
            edTo);
    return {from, to};
}

void TStatsTab::btnRunClick() {
    const auto [from, to] = Period();
    // An index outside Statistics::All() falls back to Customer.
    m_by = Statistics::All().value(cbBy->currentIndex(), By::Customer);
    m_from = from;
    m_to = to;
    std::tie(m_beforeFrom, m_beforeTo) = Statistics::PeriodBefore(from, to);
    TQuery &q = DM().qtj;
    const QList<Statistics::Group> now = Statistics::Figures(q, m_by, from, to);
    const QList<Statistics::Group> before = Statistics::Figures(q, m_by, m_beforeFrom, m_beforeTo);

    // The period's whole: slips and totals (a slip with several products
    // counts once, so products are summed per month).
    m_all = m_by == By::Product ? sumOf(Statistics::Figures(q, By::Month, from, to)) : sumOf(now);
    m_allBefore =
        m_by == By::Product ? sumOf(Statistics::Figures(q, By::Month, m_beforeFrom, m_beforeTo)) : sumOf(before);
    // Shares are taken against the sum of all groups, not only the top ones shown. For example,
    // groups of 300, 100 and 100 give a total of 500, and the first line shows "60.0%".
    const double groupsTotal = sumOf(now).total;

    // The period before by the same key: the same name, or the day or month
    // as far back as the period is long.
    const auto earlierKey = [&](const QString &key) {
        if (m_by == By::Day)
            return DateText::DateToStr(
                Statistics::ShiftBack(QDate::fromString(key, QStringLiteral("yyyy-MM-dd")), from, to));
        if (m_by == By::Month)
            return Statistics::ShiftBack(QDate::fromString(key + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd")),
                                         from, to)
                .toString(QStringLiteral("yyyy-MM"));
        return key.toLower();
    };
    QHash<QString, Statistics::Group> beforeByKey;
    // Keys in the period before are stored the way earlierKey builds them: dates verbatim, names
    // lowercased. That makes name matches ignore case.
    for (const auto &g : before)
        beforeByKey.insert(timeGrouping(m_by) ? g.key : g.key.toLower(), g);
    const auto lineOf = [&](const Statistics::Group &g) {
        Line line;
        line.now = g;
        // A key with no match in the period before yields a default Group, so that line's earlier
        // figures are zero.
        line.before = beforeByKey.value(earlierKey(g.key));
        line.share = groupsTotal != 0 ? g.total / groupsTotal : 0;
        return line;
    };
    m_lines.clear();
    // Keeps the first spTop groups in the order Figures returned them. A period with fewer groups
    // shows them all.
    for (const auto &g : now.mid(0, spTop->value()))
        m_lines << lineOf(g);

    // Every day or month of the period for the chart's line, none left out.
    m_timeline.clear();
    if (timeGrouping(m_by)) {
        QHash<QString, Statistics::Group> nowByKey;
        for (const auto &g : now)
            nowByKey.insert(g.key, g);
        // Months start on day 1 of the start date's month, so a period beginning mid-month still
        // includes that month's key.
        QDate d = m_by == By::Day ? from : QDate(from.year(), from.month(), 1);
        while (d <= to) {
            const QString key = m_by == By::Day ? DateText::DateToStr(d) : d.toString(QStringLiteral("yyyy-MM"));
            // A day or month with no sales gets a zero Group carrying its key, so the chart's line
            // has no gaps.
            Statistics::Group g = nowByKey.value(key);
            g.key = key;
            m_timeline << lineOf(g);
            d = m_by == By::Day ? d.addDays(1) : d.addMonths(1);
        }
    }
    lbSummary->setText(Summary());
    ShowTable();
    ShowChart();
}

QString TStatsTab::Summary() const {
    // When ChangeText returns empty text, the change part is left out of the summary entirely.
    const QString change = Statistics::ChangeText(m_allBefore.total, m_all.total);
    return QStringLiteral("%1 至 %2：%3 单，%4 元　　上期（%5 至 %6）：%7 单，%8 元%9")
        .arg(DateText::DateToStr(m_from), DateText::DateToStr(m_to))
        .arg(m_all.slips)
        .arg(money(m_all.total), DateText::DateToStr(m_beforeFrom), DateText::DateToStr(m_beforeTo))
        .arg(m_allBefore.slips)
        .arg(money(m_allBefore.total), change.isEmpty() ? QString() : QStringLiteral("　　变化 ") + change);
}

QStringList TStatsTab::Titles() const {
    // Both layouts have eight columns. Cells and the column kinds in btnExcelClick follow the same
    // order.
    if (m_by == By::Product)
        return {QStringLiteral("商品"), QStringLiteral("数量"),     QStringLiteral("金额"),     QStringLiteral("单数"),
                QStringLiteral("占比"), QStringLiteral("上期数量"), QStringLiteral("上期金额"), QStringLiteral("变化")};
    return {Statistics::CaptionOf(m_by), QStringLiteral("单数"), QStringLiteral("金额"),
            QStringLiteral("平均每单"),  QStringLiteral("占比"), QStringLiteral("上期单数"),
            QStringLiteral("上期金额"),  QStringLiteral("变化")};
}

QStringList TStatsTab::Cells(const Line &line) const {
    const QString change = Statistics::ChangeText(line.before.total, line.now.total);
    if (m_by == By::Product)
        return {shownKey(line.now.key),   Statistics::QuantityText(line.now.quantity),
                money(line.now.total),    QString::number(line.now.slips),
                percent(line.share),      Statistics::QuantityText(line.before.quantity),
                money(line.before.total), change};
    return {
        shownKey(line.now.key), QString::number(line.now.slips),    money(line.now.total),    money(line.now.Average()),
        percent(line.share),    QString::number(line.before.slips), money(line.before.total), change};
}

void TStatsTab::ShowTable() {
    const QStringList titles = Titles();
    // clear also removes the header items, so the titles are set again after the column count.
    grid->clear();
    grid->setColumnCount(static_cast<int>(titles.size()));
    grid->setHorizontalHeaderLabels(titles);
    grid->setRowCount(static_cast<int>(m_lines.size()));
    for (int r = 0; r < m_lines.size(); ++r) {
        const QStringList cells = Cells(m_lines[r]);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, c, item);
        }
    }
    grid->resizeColumnsToContents();
    // Every column except the first is at least 90 pixels wide, even when its contents are
    // narrower.
    for (int c = 1; c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, std::max(grid->columnWidth(c), 90));
    // The names take what is left.
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

namespace {

// The chart of what is shown: a line through every day or month, or bars
// for the groups against the period before.
QChart *makeChart(By by, const QList<TStatsTab::Line> &lines, const QList<TStatsTab::Line> &timeline,
                  const QString &title) {
    // Returns a new chart that the caller owns. ShowChart gives it to the view, and ChartImage
    // gives it to a scene.
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(Fonts::Song(15, true));
    chart->legend()->setFont(Fonts::Song(12));
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *values = new QValueAxis;
    values->setLabelFormat(QStringLiteral("%.2f"));
    values->setLabelsFont(Fonts::Song(11));
    values->setMin(0);
    auto *categories = new QBarCategoryAxis;
    categories->setLabelsFont(Fonts::Song(11));
    double highest = 0;
    if (timeGrouping(by)) {
        auto *now = new QLineSeries;
        now->setName(QStringLiteral("本期金额"));
        auto *before = new QLineSeries;
        before->setName(QStringLiteral("上期金额"));
        before->setPen(QPen(QColor(0x9A, 0xA5, 0xB1), 1.5, Qt::DashLine));
        now->setPen(QPen(QColor(0x2F, 0x6F, 0xB5), 2.5));
        QStringList labels;
        // Days as "MM-dd"; a long run of days labels only some of them.
        const int step = std::max<int>(1, static_cast<int>(timeline.size()) / 16 + 1);
        for (int i = 0; i < timeline.size(); ++i) {
            now->append(i, timeline[i].now.total);
            before->append(i, timeline[i].before.total);
            highest = std::max({highest, timeline[i].now.total, timeline[i].before.total});
            // mid(5) drops the "yyyy-" part of a day key.
            const QString key = by == By::Day ? timeline[i].now.key.mid(5) : timeline[i].now.key;
            // Each unlabelled slot gets a different number of zero-width spaces, so the category
            // names stay distinct and the axis keeps one category per point. Slot 0 always gets a
            // label, so no category is empty.
            labels << (i % step == 0 ? key : QString(i, QChar(0x200B)));
        }
        chart->addSeries(before);
        chart->addSeries(now);
        categories->append(labels);
        chart->addAxis(categories, Qt::AlignBottom);
        chart->addAxis(values, Qt::AlignLeft);
        for (QLineSeries *s : {now, before}) {
            s->attachAxis(categories);
            s->attachAxis(values);
        }
    } else {
        auto *now = new QBarSet(QStringLiteral("本期金额"));
        now->setColor(QColor(0x2F, 0x6F, 0xB5));
        auto *before = new QBarSet(QStringLiteral("上期金额"));
        before->setColor(QColor(0xB8, 0xC4, 0xD2));
        QStringList labels;
        for (const TStatsTab::Line &line : lines) {
            *now << line.now.total;
            *before << line.before.total;
            highest = std::max({highest, line.now.total, line.before.total});
            QString key = shownKey(line.now.key);
            // A name longer than 8 characters keeps 7 characters plus an ellipsis, for 8 in all.
            if (key.size() > 8)
                key = key.left(7) + QStringLiteral("…");
            labels << key;
        }
        auto *series = new QBarSeries;
        series->append(now);
        series->append(before);
        chart->addSeries(series);
        categories->append(labels);
        chart->addAxis(categories, Qt::AlignBottom);
        chart->addAxis(values, Qt::AlignLeft);
        series->attachAxis(categories);
        series->attachAxis(values);
    }
    // Adds 10% headroom above the highest value. With no data, or only zeros, the axis runs from 0
    // to 1.
    values->setMax(highest > 0 ? highest * 1.1 : 1);
    values->applyNiceNumbers();
    return chart;
}

QString chartTitle(By by, const QDate &from, const QDate &to) {
    return QStringLiteral("销售统计（按%1）　%2 至 %3")
        .arg(Statistics::CaptionOf(by), DateText::DateToStr(from), DateText::DateToStr(to));
}

} // namespace

void TStatsTab::ShowChart() {
    // setChart releases the previous chart without deleting it, so the old chart is deleted here
    // after being replaced.
    QChart *old = chartView->chart();
    chartView->setChart(makeChart(m_by, m_lines, m_timeline, chartTitle(m_by, m_from, m_to)));
    delete old;
}

QImage TStatsTab::ChartImage(const QSize &size) const {
    // A separate chart in a local scene, so the image never disturbs the chart on screen. The
    // chart goes away with the scene.
    QGraphicsScene scene;
    QChart *chart = makeChart(m_by, m_lines, m_timeline, chartTitle(m_by, m_from, m_to));
    scene.addItem(chart); // the scene owns it
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    // The chart lays itself out in posted events.
    QCoreApplication::sendPostedEvents();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The ARGB image is filled white first, so the areas the chart leaves unpainted come out white
    // rather than undefined.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    scene.render(&p, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

void TStatsTab::PaintReport(QPainter &p, const QRectF &page, const std::function<bool()> &newPage) const {
    const double unit = page.width() / 277.0; // the page's width is 277 mm of A4 landscape inside its margins
    const auto font = [&](double mm, bool bold = false) {
        QFont f = Fonts::Song(12, bold);
        // Font sizes are given in millimetres and turned into pixels, never less than 1.
        f.setPixelSize(std::max(1, qRound(mm * unit)));
        return f;
    };
    double y = page.top();
    p.setFont(font(6, true));
    const QRectF title(page.left(), y, page.width(), 10 * unit);
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, chartTitle(m_by, m_from, m_to));
    y += 11 * unit;
    p.setFont(font(3.6));
    p.drawText(QRectF(page.left(), y, page.width(), 6 * unit), Qt::AlignLeft | Qt::AlignVCenter, Summary());
    y += 8 * unit;
    // The chart at a screen's resolution, scaled onto the page.
    const QRectF chartRect(page.left(), y, page.width(), page.height() * 0.45);
    // The image is 1000 pixels wide, and its height keeps the rectangle's proportions. On A4
    // landscape inside 10 mm margins the page is 277 × 190 mm, so the chart is 277 × 85.5 mm and
    // the image is about 1000 × 309 pixels.
    const QImage chart = ChartImage(QSize(1000, qRound(1000 * chartRect.height() / chartRect.width())));
    p.drawImage(chartRect, chart);
    y = chartRect.bottom() + 4 * unit;

    const QStringList titles = Titles();
    const double rowHeight = 6.5 * unit;
    // The first column is 70 mm wide and the others share the rest. With eight titles, each of the
    // seven is (277 − 70) / 7 ≈ 29.6 mm.
    QVector<double> widths(titles.size(), (page.width() - 70 * unit) / (titles.size() - 1));
    widths[0] = 70 * unit;
    const auto row = [&](const QStringList &cells, bool header) {
        double x = page.left();
        p.setFont(font(3.4, header));
        for (int c = 0; c < cells.size(); ++c) {
            const QRectF cell(x, y, widths[c], rowHeight);
            p.drawRect(cell);
            p.drawText(cell.adjusted(1.2 * unit, 0, -1.2 * unit, 0),
                       (c == 0 || header ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(cells[c], Qt::ElideRight, qRound(widths[c] - 2.4 * unit)));
            x += widths[c];
        }
        y += rowHeight;
    };
    p.setPen(QPen(Qt::black, 0.2 * unit));
    row(titles, true);
    for (const Line &line : m_lines) {
        // A row that would cross the bottom starts a new page, which begins with the column titles
        // again. If no new page can be started, printing stops with an exception.
        if (y + rowHeight > page.bottom()) {
            if (!newPage())
                throw Exception(QStringLiteral("打印机无法开始新的一页。"));
            y = page.top();
            row(titles, true);
        }
        row(Cells(line), false);
    }
}

namespace {

// A chosen name with the filter's extension when it has none.
QString withExtension(QString file, const QString &extension) {
    // The check ignores case. "a.XLSX" is kept, "a" becomes "a.xlsx", and "a.xls" becomes
    // "a.xls.xlsx".
    if (!file.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
        file += QLatin1Char('.') + extension;
    return file;
}

} // namespace

void TStatsTab::FiguresShown() {
    // A null m_from means the figures have never been run, so they are run now from the current
    // fields.
    if (m_from.isNull())
        btnRunClick();
}

void TStatsTab::btnExcelClick() {
    FiguresShown();
    const QString chosen =
        FileDialogs::GetSaveFileName(window(), QStringLiteral("导出Excel"), QStringLiteral("Excel 2007+ (*.xlsx)"));
    if (chosen.isEmpty())
        return;
    const QString file = withExtension(chosen, QStringLiteral("xlsx"));
    // The overwrite question is asked for the name after the extension was added, which may differ
    // from the name the dialog saw.
    if (QFileInfo::exists(file) && !Msg::Ask(QStringLiteral("该文件已经存在，要覆盖吗？")))
        return;
    // One kind per column, in the order Titles and Cells use.
    const QVector<ColumnKind> kinds =
        m_by == By::Product
            ? QVector<ColumnKind>{ColumnKind::Text, ColumnKind::Number, ColumnKind::Money, ColumnKind::Number,
                                  ColumnKind::Text, ColumnKind::Number, ColumnKind::Money, ColumnKind::Text}
            : QVector<ColumnKind>{ColumnKind::Text, ColumnKind::Number, ColumnKind::Money, ColumnKind::Money,
                                  ColumnKind::Text, ColumnKind::Number, ColumnKind::Money, ColumnKind::Text};
    try {
        Export::WriteXlsx(file, Titles(), kinds, [this](Export::XlsxWriter &writer) {
            for (const Line &line : m_lines)
                writer.AddRow(Cells(line));
            return true;
        });
    } catch (const Exception &e) {
        Msg::ShowMessage(
            QStringLiteral("导出失败，文件没有保存：%1\n%2").arg(QDir::toNativeSeparators(file), e.Message()));
        return;
    }
    // When no program opens the file, the message still reports the row count and the path.
    if (!Desktop::Open(file))
        Msg::ShowMessage(QStringLiteral("已导出 %1 行到：%2\n没有找到能打开它的电子表格程序。")
                             .arg(m_lines.size())
                             .arg(QDir::toNativeSeparators(file)));
}

void TStatsTab::btnChartClick() {
    FiguresShown();
    const QString png = QStringLiteral("PNG 图片 (*.png)");
    const QString pdf = QStringLiteral("PDF 文件 (*.pdf)");
    QString filter;
    const QString chosen =
        FileDialogs::GetSaveFileName(window(), QStringLiteral("导出图表"), png + QStringLiteral(";;") + pdf, &filter);
    if (chosen.isEmpty())
        return;
    // A name ending in ".pdf" always means PDF. Otherwise the PDF filter decides, unless the name
    // ends in ".png". For example, "x" with the PDF filter becomes x.pdf, while "x.png" with the
    // PDF filter stays a PNG.
    const bool asPdf = chosen.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ||
                       (filter == pdf && !chosen.endsWith(QLatin1String(".png"), Qt::CaseInsensitive));
    const QString file = withExtension(chosen, asPdf ? QStringLiteral("pdf") : QStringLiteral("png"));
    if (QFileInfo::exists(file) && !Msg::Ask(QStringLiteral("该文件已经存在，要覆盖吗？")))
        return;
    try {
        // The output is built in memory, and the file is written only after rendering finished
        // without an exception.
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        if (asPdf) {
            // The whole report on A4, as it prints.
            QPdfWriter writer(&bytes);
            writer.setCreator(QStringLiteral("Kelvaro"));
            writer.setResolution(300);
            writer.setPageLayout(
                QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
            // The painter and writer live only inside this block. Leaving it finishes the PDF
            // before bytes.data() is read.
            QPainter p(&writer);
            // The page rectangle is the writer's size at 300 dpi, so PaintReport's millimetre unit
            // scales to it.
            PaintReport(p, QRectF(QPointF(0, 0), QSizeF(writer.width(), writer.height())),
                        [&writer] { return writer.newPage(); });
        } else if (!ChartImage(QSize(1600, 900)).save(&bytes, "PNG")) {
            throw Exception(AtomicFile::CannotWriteText(file));
        }
        AtomicFile::WriteChosen(file, bytes.data());
    } catch (const Exception &e) {
        Msg::ShowMessage(
            QStringLiteral("导出失败，文件没有保存：%1\n%2").arg(QDir::toNativeSeparators(file), e.Message()));
    }
}

void TStatsTab::btnPrintClick() {
    FiguresShown();
    // The layout is set before the dialog so the dialog opens on A4 landscape.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
    printer.setDocName(chartTitle(m_by, m_from, m_to));
    QPrintDialog dialog(&printer, window());
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return;
    // The dialog puts the printer's own paper on: A4 again, turned.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
    QPainter p;
    // A printer that cannot begin raises an exception naming it, and nothing is printed.
    if (!p.begin(&printer))
        throw Exception(QStringLiteral("打印机无法开始打印：%1").arg(printer.printerName()));
    // The painter starts at the margins' corner.
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    PaintReport(p, QRectF(QPointF(0, 0), QSizeF(area.size())), [&printer] { return printer.newPage(); });
}

bool TStatsTab::eventFilter(QObject *watched, QEvent *event) {
    // F4 or Alt+Down on either date field opens the picker. The spin box is not a QLineEdit, so it
    // never opens the picker. Enter in either field or in the spin box reruns the figures. Each of
    // these keys is consumed, and every other event goes on to QWidget.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *field = qobject_cast<QLineEdit *>(watched);
        const bool calendar =
            key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier));
        if (field && calendar) {
            Guarded([this, field] { PickDate(field); });
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (watched == edFrom || watched == edTo || watched == spTop)) {
            Guarded([this] { btnRunClick(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
