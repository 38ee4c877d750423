/*
 * Drives the sales statistics tab of the main window through its own controls and checks what it
 * shows and writes. Before each test, init builds a fresh main window fixture, switches file
 * dialogs to queued answers, records the files the tab asks the desktop to open, and seeds six
 * slips. cleanup undoes those hooks before the fixture goes. The clock is fixed for the whole run,
 * so the tab's default range is always December 2026 and its comparison period November. Each test
 * reads its results from the grid through column, the summary label, the message log, or the files
 * written.
 */
#include "app/formmain.h"
#include "data/demodm.h"
#include "shell/clock.h"
#include "shell/desktop.h"
#include "shell/messages.h"
#include "statistics/statstab.h"
#include "testsupport.h"
#include "widgets/filedialogs.h"
#include "widgets/modal.h"

#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>
#include <memory>

// 销售统计 as the owner uses it: the tab after the four, 本月 against 上月,
// the groupings, and the table and chart exported.
class TestStatsTab : public QObject {
    Q_OBJECT
private slots:
    // Fixed at 18:00 on the 13th, yet the slip dated the 31st at 23:59:59 still counts (four slips
    // expected). The default range is the whole month, not the month up to now.
    void initTestCase() { Clock::SetFixed(QDateTime(QDate(2026, 12, 13), QTime(18, 0))); }
    void cleanupTestCase() { Clock::SetFixed(QDateTime()); }
    void init();
    void cleanup();

    void entersOnThisMonthAgainstLastMonth();
    void groupingsAndTopN_data();
    void groupingsAndTopN();
    void monthAgainstTheMonthBefore();
    void badDateIsRefused_data();
    void badDateIsRefused();
    void excelKeepsAmountsAsNumbers();
    void excelThroughTheFileDialog();
    void chartAsPngAndReportAsPdf();

private:
    TStatsTab &tab() { return *m_f->form->TabSheet5; }
    void enter() { m_f->select(m_f->form->TabSheet5); }
    // Text of column c for every grid row, top to bottom. Each cell must hold an item; an empty
    // grid gives an empty list.
    QStringList column(int c) const;

    // Rebuilt in init and destroyed in cleanup, so no window, data or database state carries from
    // one test to the next.
    std::unique_ptr<MainWindowFixture> m_f;
    QStringList m_opened;
};

void TestStatsTab::init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->form->FormShow();
    // Save dialogs now take answers queued by FileDialogs::QueueAnswer instead of waiting for a
    // person.
    FileDialogs::SetScripted(true);
    m_opened.clear();
    // Records each file the tab would open and reports success, so no outside program starts. The
    // tests compare m_opened with the path they expect.
    Desktop::SetOpener([this](const QString &file) {
        m_opened << file;
        return true;
    });
    // December: 张三 twice, li lei and LI LEI; a voided slip. November: 张三 once.
    QVERIFY(m_f->folder.RunSeparately({
        "insert into app_djb (djh, khxm, drq, zje, xsy, fkfs, sfzf, spmc1, sl1, je1, spmc2, sl2, je2) values "
        "('1', '张三', '2026-12-01 09:00:00', 300, '小王', '现金', '', '冰箱', 1, 250, '电扇', 1, 50)",
        "insert into app_djb (djh, khxm, drq, zje, xsy, fkfs, sfzf, spmc1, sl1, je1) values "
        "('2', '张三', '2026-12-12 10:00:00', 100, '小王', '刷卡', '', '电扇', 2, 100)",
        "insert into app_djb (djh, khxm, drq, zje, xsy, fkfs, sfzf, spmc1, sl1, je1) values "
        "('3', 'li lei', '2026-12-13 11:00:00', 80.5, '小李', '现金', '', '电扇', 1, 80.5)",
        "insert into app_djb (djh, khxm, drq, zje, xsy, fkfs, sfzf, spmc1, sl1, je1) values "
        "('4', 'LI LEI', '2026-12-31 23:59:59', 19.5, '小李', '现金', '', '电扇', 1, 19.5)",
        "insert into app_djb (djh, khxm, drq, zje, xsy, fkfs, sfzf, spmc1, sl1, je1) values "
        "('5', '张三', '2026-12-05 10:00:00', 9999, '小王', '现金', '是', '冰箱', 9, 9999)",
        "insert into app_djb (djh, khxm, drq, zje, xsy, fkfs, sfzf, spmc1, sl1, je1) values "
        "('6', '张三', '2026-11-20 10:00:00', 200, '小王', '现金', '', '冰箱', 1, 200)",
    }));
}

void TestStatsTab::cleanup() {
    // The opener captures this; it is cleared before the fixture it refers to is reset.
    Desktop::SetOpener({});
    FileDialogs::SetScripted(false);
    m_f.reset();
}

QStringList TestStatsTab::column(int c) const {
    QStringList cells;
    QTableWidget *grid = m_f->form->TabSheet5->grid;
    for (int r = 0; r < grid->rowCount(); ++r)
        cells << grid->item(r, c)->text();
    return cells;
}

void TestStatsTab::entersOnThisMonthAgainstLastMonth() {
    enter();
    QCOMPARE(tab().edFrom->text(), QStringLiteral("2026-12-01"));
    QCOMPARE(tab().edTo->text(), QStringLiteral("2026-12-31"));
    QCOMPARE(tab().cbBy->currentText(), QStringLiteral("客户"));
    // The month's whole, the voided slip left out, against November's.
    const QString summary = tab().lbSummary->text();
    // 300 + 100 + 80.5 + 19.5 = 500. The voided 9999 slip is not counted.
    QVERIFY2(summary.contains(QStringLiteral("4 单，500.00 元")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("2026-11-01 至 2026-11-30）：1 单，200.00 元")), qPrintable(summary));
    // (500 − 200) / 200 = +150.0%.
    QVERIFY2(summary.contains(QStringLiteral("+150.0%")), qPrintable(summary));
    // li lei and LI LEI are one customer; 张三 is compared with November.
    QCOMPARE(column(0).size(), 2);
    QCOMPARE(column(0)[0], QStringLiteral("张三"));
    QCOMPARE(column(0)[1].toLower(), QStringLiteral("li lei"));
    // Column 1 counts slips: 张三 has slips 1 and 2; li lei and LI LEI have slips 3 and 4.
    QCOMPARE(column(1), (QStringList{"2", "2"}));
    QCOMPARE(column(2), (QStringList{"400.00", "100.00"}));
    // Column 3 is the amount per slip: 400 / 2 = 200, 100 / 2 = 50.
    QCOMPARE(column(3), (QStringList{"200.00", "50.00"}));
    // Column 4 is the share of the month's total: 400 / 500 = 80%, 100 / 500 = 20%.
    QCOMPARE(column(4), (QStringList{"80.0%", "20.0%"}));
    QCOMPARE(column(6), (QStringList{"200.00", "0.00"}));
    // 张三 (400 − 200) / 200 = +100%. A key with nothing in the earlier period shows 新增 instead of a
    // percentage, which would divide by zero.
    QCOMPARE(column(7), (QStringList{"+100.0%", "新增"}));
    QVERIFY(tab().chartView->chart() && !tab().chartView->chart()->series().isEmpty());
}

void TestStatsTab::groupingsAndTopN_data() {
    QTest::addColumn<QString>("by");
    QTest::addColumn<int>("top");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("amounts");
    QTest::newRow("商品: quantity and amount over the lines")
        << "商品" << 10 << QStringList{"冰箱", "电扇"} << QStringList{"250.00", "250.00"};
    QTest::newRow("日: the days, highest first")
        << "日" << 10 << QStringList{"2026-12-01", "2026-12-12", "2026-12-13", "2026-12-31"}
        << QStringList{"300.00", "100.00", "80.50", "19.50"};
    // A top of 1 keeps only the largest key: 小王 300 + 100 = 400 against 小李 100.
    QTest::newRow("销售员, top 1") << "销售员" << 1 << QStringList{"小王"} << QStringList{"400.00"};
    // 现金 300 + 80.5 + 19.5 = 400; 刷卡 100.
    QTest::newRow("付款方式") << "付款方式" << 10 << QStringList{"现金", "刷卡"} << QStringList{"400.00", "100.00"};
}

void TestStatsTab::groupingsAndTopN() {
    QFETCH(QString, by);
    QFETCH(int, top);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, amounts);
    enter();
    // The top count and grouping are set before the click, which then reruns the query with both.
    tab().spTop->setValue(top);
    tab().cbBy->setCurrentText(by);
    QTest::mouseClick(tab().btnRun, Qt::LeftButton);
    QCOMPARE(column(0), keys);
    QCOMPARE(column(2), amounts);
    if (by == QLatin1String("商品"))
        QCOMPARE(column(1), (QStringList{"1", "5"})); // 冰箱 once (the voided slip left out); 电扇 1 + 2 + 1 + 1
}

// By month, December's row stands beside November's: the key moved back
// by the period's length, not looked up as it is.
void TestStatsTab::monthAgainstTheMonthBefore() {
    enter();
    tab().cbBy->setCurrentText(QStringLiteral("月"));
    QTest::mouseClick(tab().btnRun, Qt::LeftButton);
    QCOMPARE(column(0), QStringList{"2026-12"});
    // Column 5 holds the earlier period's slip count; November has one, slip 6.
    QCOMPARE(column(5), QStringList{"1"});
    QCOMPARE(column(6), QStringList{"200.00"});
    // (500 − 200) / 200, the same change as the summary's.
    QCOMPARE(column(7), QStringList{"+150.0%"});
}

void TestStatsTab::badDateIsRefused_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("said");
    QTest::newRow("no such day") << "2026-02-30"
                                 << "2026-03-01"
                                 << "日期不对：2026-02-30";
    QTest::newRow("empty") << ""
                           << "2026-03-01"
                           << "请输入日期";
    QTest::newRow("backwards") << "2026-03-02"
                               << "2026-03-01"
                               << "在开始日期 2026-03-02 之前";
}

void TestStatsTab::badDateIsRefused() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, said);
    enter();
    const QStringList before = column(0);
    // Drains the messages already logged, so the count below sees only those from this refusal.
    Msg::TakeShown();
    tab().edFrom->setText(from);
    tab().edTo->setText(to);
    // Return in the end-date field runs the statistics, like the run button.
    QTest::keyClick(tab().edTo, Qt::Key_Return);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(said), qPrintable(shown[0].text));
    QCOMPARE(column(0), before); // what was shown stays
}

void TestStatsTab::excelKeepsAmountsAsNumbers() {
    enter();
    const QString file = m_f->folder.Path(QStringLiteral("十二月"));
    // The answer has no extension; the tab adds .xlsx, as the next comparison expects.
    FileDialogs::QueueAnswer(file);
    QTest::mouseClick(tab().btnExcel, Qt::LeftButton);
    QCOMPARE(m_opened, QStringList{file + QStringLiteral(".xlsx")});
    bool sound = false;
    const QString sheet = QString::fromUtf8(
        PackagePart(file + QStringLiteral(".xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"), &sound));
    QVERIFY(sound);
    // The total of 张三 as a number in its cell, not as text.
    QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"C2\"[^>]*><v>400</v></c>"))), qPrintable(sheet));
}

void TestStatsTab::excelThroughTheFileDialog() {
    // Qt's own chooser: the name typed, Enter saves.
    enter();
    // Turns scripting off again so Qt's real file dialog opens. The queued handler below fills it
    // in when it appears modally.
    FileDialogs::SetScripted(false);
    Modal::Queue([this](QDialog &d) {
        auto &dialog = static_cast<QFileDialog &>(d);
        dialog.setDirectory(m_f->folder.Path(QString()));
        // fileNameEdit is the object name of the name field inside Qt's own, non-native
        // QFileDialog.
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("统计"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(tab().btnExcel, Qt::LeftButton);
    // Zero pending confirms the queued handler ran and was consumed.
    QCOMPARE(Modal::Pending(), 0);
    QCOMPARE(m_opened, QStringList{m_f->folder.Path(QStringLiteral("统计.xlsx"))});
    QVERIFY(QFileInfo(m_f->folder.Path(QStringLiteral("统计.xlsx"))).size() > 0);
}

void TestStatsTab::chartAsPngAndReportAsPdf() {
    enter();
    tab().cbBy->setCurrentText(QStringLiteral("日"));
    QTest::mouseClick(tab().btnRun, Qt::LeftButton);
    const QString png = m_f->folder.Path(QStringLiteral("chart.png"));
    FileDialogs::QueueAnswer(png, QStringLiteral("PNG 图片 (*.png)"));
    QTest::mouseClick(tab().btnChart, Qt::LeftButton);
    const QImage chart(png);
    // The PNG is written at a fixed 1600 × 900, whatever the widget's size on screen.
    QCOMPARE(chart.size(), QSize(1600, 900));
    // Drawn: the line of the month's days in the program's blue.
    int blue = 0;
    // Samples every second pixel each way, 800 × 450 = 360000 points. More than 200 of them must
    // match the colour test for the line to count as drawn.
    for (int y = 0; y < chart.height(); y += 2)
        for (int x = 0; x < chart.width(); x += 2) {
            const QColor c = chart.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 90 && c.green() < 140)
                ++blue;
        }
    QVERIFY2(blue > 200, qPrintable(QString::number(blue)));
    // Setting this environment variable keeps a copy of the image outside the temporary folder.
    if (!qEnvironmentVariableIsEmpty("KELVARO_KEEP_CHART"))
        QFile::copy(png, qEnvironmentVariable("KELVARO_KEEP_CHART"));

    const QString pdf = m_f->folder.Path(QStringLiteral("统计"));
    FileDialogs::QueueAnswer(pdf, QStringLiteral("PDF 文件 (*.pdf)"));
    // The same button exports PDF when the filter chosen is the PDF one; the extension is again
    // added by the tab.
    QTest::mouseClick(tab().btnChart, Qt::LeftButton);
    QFile made(pdf + QStringLiteral(".pdf"));
    QVERIFY(made.open(QIODevice::ReadOnly));
    const QByteArray bytes = made.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // A4 turned: 842 × 595 points.
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]")).match(QString::fromLatin1(bytes));
    QVERIFY(box.hasMatch());
    // Allows one point either way, so a size written with decimals still passes.
    QVERIFY2(std::abs(box.captured(1).toDouble() - 842) < 1 && std::abs(box.captured(2).toDouble() - 595) < 1,
             qPrintable(box.captured(0)));
    if (!qEnvironmentVariableIsEmpty("KELVARO_KEEP_CHART"))
        QFile::copy(made.fileName(), qEnvironmentVariable("KELVARO_KEEP_CHART") + QStringLiteral(".pdf"));
}

QTEST_MAIN(TestStatsTab)
#include "tst_statstab.moc"
