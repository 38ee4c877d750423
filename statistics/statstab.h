#pragma once

#include "data/statistics.h"

#include <QWidget>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TDemoDM;

// 销售统计: the sales of a date range per day, month, customer, product,
// salesperson, biller or payment method, against the period before, in a
// chart and a table that can be exported and printed.
class TStatsTab : public QWidget {
    Q_OBJECT
public:
    explicit TStatsTab(QWidget *parent = nullptr);
    void SetDataModule(TDemoDM *dm) { m_dm = dm; }

    // The tab comes to the front: the figures are read anew (本月 the first time).
    void Enter();

    // Handlers; each may raise.
    void RangeClick(Statistics::Range range);
    void PickDate(QLineEdit *field);
    void btnRunClick();
    void btnExcelClick();
    void btnChartClick();
    void btnPrintClick();

    // What is shown, for the exports and the tests.
    struct Line {
        Statistics::Group now;
        Statistics::Group before;
        double share = 0; // of the period's total, 0..1
    };
    const QList<Line> &Lines() const { return m_lines; }
    Statistics::By Grouping() const { return m_by; }
    QString Summary() const;
    // The chart as a picture, `size` in pixels.
    QImage ChartImage(const QSize &size) const;
    // Paints the report (title, summary, chart, table) in `page` of the
    // painter's device, a new page by `newPage` when the table runs on.
    void PaintReport(QPainter &painter, const QRectF &page, const std::function<bool()> &newPage) const;

    QLineEdit *edFrom = nullptr;
    QLineEdit *edTo = nullptr;
    QPushButton *btnPickFrom = nullptr;
    QPushButton *btnPickTo = nullptr;
    QComboBox *cbBy = nullptr;
    QSpinBox *spTop = nullptr;
    QPushButton *btnRun = nullptr;
    QPushButton *btnExcel = nullptr;
    QPushButton *btnChart = nullptr;
    QPushButton *btnPrint = nullptr;
    QLabel *lbSummary = nullptr;
    QChartView *chartView = nullptr;
    QTableWidget *grid = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDemoDM &DM() const;
    // The figures read once before an export or print of them.
    void FiguresShown();
    std::pair<QDate, QDate> Period() const;
    QStringList Titles() const;
    QStringList Cells(const Line &line) const;
    void ShowTable();
    void ShowChart();

    TDemoDM *m_dm = nullptr;
    bool m_entered = false;
    Statistics::By m_by = Statistics::By::Customer;
    QDate m_from, m_to, m_beforeFrom, m_beforeTo;
    QList<Line> m_lines;     // the top N, highest total first
    QList<Line> m_timeline;  // days or months: every one of the period, in time order
    Statistics::Group m_all; // the period's whole
    Statistics::Group m_allBefore;
};
