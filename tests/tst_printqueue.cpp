#include "app/formmain.h"
#include "data/demodm.h"
#include "entry/entrytab.h"
#include "escp.h"
#include "printing/report/designer.h"
#include "printing/report/pagesetup.h"
#include "printing/report/preview.h"
#include "printing/report/printer.h"
#include "printing/slipprinter.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "statistics/statstab.h"
#include "testsupport.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

// Printing through a real CUPS scheduler: the private one that
// scripts/test-cups starts, with queues as shops have them: CUPS's own
// Epson 24-pin dot-matrix driver and generic PostScript driver, each with
// the unprintable margins their drivers declare, a PostScript queue whose
// printable area starts unevenly inside the paper, one that prints to the
// edge and one that knows only A4 and Letter. Each job is rendered as the
// paper would come out (Ghostscript for PostScript, the ESC/P stream played
// back for the dot-matrix) and compared with the program's own PDF export.
class TestPrintQueue : public QObject {
    Q_OBJECT
public:
    explicit TestPrintQueue(QString spool) : m_spool(std::move(spool)) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void slipLandsWhereThePdfPutsIt_data();
    void slipLandsWhereThePdfPutsIt();
    void calibrationPageLandsOnItsMarks_data();
    void calibrationPageLandsOnItsMarks();
    void landscapeTemplatePrintsTurned_data();
    void landscapeTemplatePrintsTurned();
    void valuesThePrinterCannotReachAreNamed_data();
    void valuesThePrinterCannotReachAreNamed();
    void printDialogShowsThePaperThatPrints_data();
    void printDialogShowsThePaperThatPrints();
    void pageSetupIsForOnePrint();
    void namedSheetDriverTakesTheFormOnceAdded();
    void printerWithoutThePaperSaysSo();
    void salesFiguresPrintOnA4();

private:
    static constexpr double kDpi = 180;       // the dot-matrix driver's own grid
    static constexpr double kTolerance = 0.5; // mm

    static bool dotMatrix(const QString &queue) { return queue == QLatin1String("kelvaro-epson24"); }
    QString output(const QString &queue) const {
        return m_spool + QStringLiteral("/out/%1.%2").arg(queue, dotMatrix(queue) ? "prn" : "ps");
    }
    void clearOutput() const;
    // Waits until the queue has no job left and its file is written.
    bool waitForJob(const QString &queue) const;
    // The driver's unprintable border of the paper as fed (mm), from the
    // queue's own PPD: *HWMargins left bottom right top, in points.
    QMarginsF driverMargins(const QString &queue) const;
    // The job's page as the paper comes out of the printer, `paper` as fed.
    QImage jobPage(const QString &queue, const QSizeF &paper);
    QImage renderPostScript(const QString &file) const;
    QImage referencePage(const Report::Template &t, const Report::Row &row) const;
    // The job's page against the program's own PDF of it: same size, every
    // value present and in its place.
    void comparePages(const QImage &job, const QImage &reference, const Report::Template &t, const Report::Row &row);
    // Prints from a preview of the page, choosing the queue in the real print dialog.
    void printFromPreview(TPreviewForm &preview, const QString &queue);
    static double mm(double px) { return px * 25.4 / kDpi; }
    static double px(double mm) { return mm * kDpi / 25.4; }

    QString m_spool;
    QTemporaryDir m_work;
    std::unique_ptr<MainWindowFixture> m_f;
};

namespace {

struct Ink {
    QRect box;
    int count = 0;
};

Ink inkIn(const QImage &image, const QRect &region) {
    Ink ink;
    const QRect r = region & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = r.left(); x <= r.right(); ++x)
            if (line[x] < 128) {
                ink.box |= QRect(x, y, 1, 1);
                ++ink.count;
            }
    }
    return ink;
}

// The share of a's ink dots within two dots of some ink of b.
double nearShare(const QImage &a, const QImage &b, const QRect &region) {
    const QRect r = region & a.rect() & b.rect();
    int inked = 0, near = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            if (a.constScanLine(y)[x] >= 128)
                continue;
            ++inked;
            bool found = false;
            for (int v = std::max(0, y - 2); v <= std::min(b.height() - 1, y + 2) && !found; ++v)
                for (int u = std::max(0, x - 2); u <= std::min(b.width() - 1, x + 2) && !found; ++u)
                    found = b.constScanLine(v)[u] < 128;
            near += found ? 1 : 0;
        }
    return inked ? double(near) / inked : 1.0;
}

// Picks the queue in a print dialog as the operator does, in its printer list.
bool pickQueue(QPrintDialog &d, const QString &queue) {
    for (QComboBox *box : d.findChildren<QComboBox *>()) {
        const int i = box->findText(queue);
        if (i >= 0) {
            box->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// A user action that may stop: true when it did. A stop or an error must end
// the test that met it, never the test program.
bool stops(const std::function<void()> &action, QString *error = nullptr) {
    try {
        action();
    } catch (const EAbort &) {
        return true;
    } catch (const Exception &e) {
        if (error)
            *error = e.Message();
        return true;
    }
    return false;
}

Report::Row sampleRow() {
    return {{QStringLiteral("khxm"), QStringLiteral("张三丰")},
            {QStringLiteral("lxdh"), QStringLiteral("13900001111")},
            {QStringLiteral("khdz"), QStringLiteral("北京市朝阳区建国路88号")},
            {QStringLiteral("djh"), QStringLiteral("0000000007")},
            {QStringLiteral("drq"), QStringLiteral("2026年12月11日")},
            {QStringLiteral("spmc1"), QStringLiteral("海尔冰箱BCD-215")},
            {QStringLiteral("sl1"), QStringLiteral("2")},
            {QStringLiteral("dj1"), QStringLiteral("1999.5")},
            {QStringLiteral("je1"), QStringLiteral("3999")},
            {QStringLiteral("zje"), QStringLiteral("3999")},
            {QStringLiteral("zjedx"), QStringLiteral("叁仟玖佰玖拾玖元整")},
            {QStringLiteral("kpy"), QStringLiteral("管理员")},
            {QStringLiteral("xlh1"), QStringLiteral("SN-0001")}};
}

Report::Item textItem(const QString &field, const QRectF &rect,
                      Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    Report::Item item;
    item.text = QStringLiteral("[qkdst_s.%1]").arg(field);
    item.rect = rect;
    item.fontSize = 12;
    item.align = align;
    return item;
}

} // namespace

void TestPrintQueue::initTestCase() {
    Look::Apply(*qApp);
    Clock::SetFixed(QDateTime(QDate(2026, 12, 11), QTime(9, 30)));
    QVERIFY2(QFile::exists(m_spool + QStringLiteral("/cups.sock")), "the private print scheduler is not running");
    const QStringList names = QPrinterInfo::availablePrinterNames();
    for (const char *queue : {"kelvaro-slip", "kelvaro-a4", "kelvaro-margins", "kelvaro-epson24", "kelvaro-laser"})
        QVERIFY2(names.contains(QLatin1String(queue)), qPrintable(names.join(QLatin1Char(','))));
    QCOMPARE(QPrinterInfo::defaultPrinterName(), QStringLiteral("kelvaro-slip"));
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty());
    // The drivers' margins as the drivers declare them, read back from the scheduler.
    QCOMPARE(driverMargins(QStringLiteral("kelvaro-epson24")), QMarginsF(6.35, 6.35, 6.35, 6.35));
    QCOMPARE(driverMargins(QStringLiteral("kelvaro-laser")).left(), 12 * 25.4 / 72);
}

void TestPrintQueue::init() {
    m_f = std::make_unique<MainWindowFixture>(true, QByteArray("[Judge]\nstrdyf=Y\n"));
    m_f->form->FormShow();
    m_f->folder.InstallTemplate();
    // The print dialogs below are the real ones, shown modally.
    Modal::SetScripted(false);
    clearOutput();
    Msg::TakeShown();
}

void TestPrintQueue::cleanup() {
    Modal::SetScripted(false);
    m_f.reset();
}

void TestPrintQueue::clearOutput() const {
    for (const QString &file : QDir(m_spool + QStringLiteral("/out")).entryList(QDir::Files))
        QFile::remove(m_spool + QStringLiteral("/out/") + file);
}

bool TestPrintQueue::waitForJob(const QString &queue) const {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue});
        lpstat.waitForFinished();
        const bool idle = lpstat.readAllStandardOutput().trimmed().isEmpty();
        if (idle && QFileInfo(output(queue)).size() > 0)
            return true;
        QTest::qWait(100);
    }
    return false;
}

QMarginsF TestPrintQueue::driverMargins(const QString &queue) const {
    QFile file(m_spool + QStringLiteral("/etc/ppd/%1.ppd").arg(queue));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString ppd = QString::fromUtf8(file.readAll());
    const auto numbers = [&ppd](const QString &pattern) {
        const QRegularExpressionMatch m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(ppd);
        QList<double> out;
        for (const QString &n : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            out << n.toDouble() * 25.4 / 72;
        return out;
    };
    // The margins for custom sizes, or else those of the default paper.
    const QList<double> hw = numbers(QStringLiteral("^\\*HWMargins:\\s*(.*)$"));
    if (hw.size() == 4)
        return {hw[0], hw[3], hw[2], hw[1]};
    const QString paper =
        QRegularExpression(QStringLiteral("^\\*DefaultPageSize:\\s*(\\S+)"), QRegularExpression::MultilineOption)
            .match(ppd)
            .captured(1);
    const QList<double> area = numbers(QStringLiteral("^\\*ImageableArea %1/[^:]*:\\s*\"([^\"]*)\"").arg(paper));
    const QList<double> size = numbers(QStringLiteral("^\\*PaperDimension %1/[^:]*:\\s*\"([^\"]*)\"").arg(paper));
    if (area.size() != 4 || size.size() != 2)
        return {};
    return {area[0], size[1] - area[3], size[0] - area[2], area[1]};
}

QImage TestPrintQueue::renderPostScript(const QString &file) const {
    const QString png = m_work.filePath(QStringLiteral("page.png"));
    QFile::remove(png);
    QProcess gs;
    gs.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                                    QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=pnggray"),
                                    QStringLiteral("-r%1").arg(kDpi), QStringLiteral("-sOutputFile=") + png, file});
    if (!gs.waitForFinished(60000) || gs.exitCode() != 0)
        qWarning("gs: %s", gs.readAllStandardError().constData());
    return QImage(png).convertToFormat(QImage::Format_Grayscale8);
}

QImage TestPrintQueue::jobPage(const QString &queue, const QSizeF &paper) {
    if (!dotMatrix(queue))
        return renderPostScript(output(queue));
    QFile job(output(queue));
    if (!job.open(QIODevice::ReadOnly))
        return {};
    EscpPrinter head;
    head.pins24 = true;
    head.paperMm = paper;
    // The driver's column 0 and first line are where it says its printable area starts.
    const QMarginsF border = driverMargins(queue);
    head.marginsPt = QMarginsF(border.left() * 72 / 25.4, border.top() * 72 / 25.4, 0, 0);
    head.dpi = kDpi;
    const EscpResult played = PlayEscp(job.readAll(), head);
    if (!played.error.isEmpty() || played.pages.size() != 1) {
        qWarning("the dot-matrix job: %s, %d pages", qPrintable(played.error), int(played.pages.size()));
        return {};
    }
    // The driver cut the form to the paper's length, as the printer feeds it.
    if (std::abs(played.pageLength * 25.4 - paper.height()) > kTolerance) {
        qWarning("the dot-matrix job sets a form length of %.2f mm", played.pageLength * 25.4);
        return {};
    }
    return played.pages.first();
}

QImage TestPrintQueue::referencePage(const Report::Template &t, const Report::Row &row) const {
    const QString pdf = m_work.filePath(QStringLiteral("reference.pdf"));
    Report::ExportPdf(pdf, t, row, m_f->folder.Path(QStringLiteral("report")));
    return renderPostScript(pdf);
}

void TestPrintQueue::comparePages(const QImage &job, const QImage &reference, const Report::Template &t,
                                  const Report::Row &row) {
    QVERIFY(!job.isNull());
    QVERIFY(!reference.isNull());
    const QSizeF page = Report::DrawnSize(t);
    QVERIFY2(std::abs(mm(job.width()) - page.width()) <= kTolerance &&
                 std::abs(mm(job.height()) - page.height()) <= kTolerance,
             qPrintable(QStringLiteral("job page %1 × %2 mm").arg(mm(job.width())).arg(mm(job.height()))));
    const double slack = px(kTolerance);
    int compared = 0;
    for (const Report::Item &item : t.items) {
        if (item.kind != Report::ItemKind::Text || Report::ItemText(item, row).trimmed().isEmpty())
            continue;
        const QRectF box = item.rect.adjusted(-1.5, -1.5, 1.5, 1.5);
        const QRect region(qRound(px(box.left())), qRound(px(box.top())), qRound(px(box.width())),
                           qRound(px(box.height())));
        const Ink want = inkIn(reference, region);
        if (want.count == 0)
            continue;
        const Ink got = inkIn(job, region);
        const QString what = QStringLiteral("%1 “%2”").arg(Report::Described(item.text), Report::ItemText(item, row));
        QVERIFY2(got.count > 0, qPrintable(what + QStringLiteral(" is missing from the printed page")));
        QVERIFY2(std::abs(got.box.left() - want.box.left()) <= slack &&
                     std::abs(got.box.right() - want.box.right()) <= slack &&
                     std::abs(got.box.top() - want.box.top()) <= slack &&
                     std::abs(got.box.bottom() - want.box.bottom()) <= slack,
                 qPrintable(what + QStringLiteral(": printed at %1,%2–%3,%4 px, exported at %5,%6–%7,%8 px")
                                       .arg(got.box.left())
                                       .arg(got.box.top())
                                       .arg(got.box.right())
                                       .arg(got.box.bottom())
                                       .arg(want.box.left())
                                       .arg(want.box.top())
                                       .arg(want.box.right())
                                       .arg(want.box.bottom())));
        // The same shapes: nearly every dot of each lies close to a dot of the
        // other (a printer's strokes come out a little bolder or thinner).
        const double printedNearExported = nearShare(job, reference, region);
        const double exportedNearPrinted = nearShare(reference, job, region);
        QVERIFY2(
            printedNearExported > 0.85 && exportedNearPrinted > 0.85,
            qPrintable(what +
                       QStringLiteral(": shapes differ (%1, %2)").arg(printedNearExported).arg(exportedNearPrinted)));
        ++compared;
    }
    QVERIFY(compared > 0);
}

void TestPrintQueue::printFromPreview(TPreviewForm &preview, const QString &queue) {
    bool picked = false;
    WhenShown<QPrintDialog>(this, [&picked, queue](QPrintDialog &d) {
        picked = pickQueue(d, queue);
        d.accept(); // "打印"
    });
    preview.PrintAction->trigger();
    QVERIFY(picked);
}

void TestPrintQueue::slipLandsWhereThePdfPutsIt_data() {
    QTest::addColumn<QString>("queue");
    QTest::newRow("dot-matrix, 18 pt margins") << "kelvaro-epson24";
    QTest::newRow("PostScript, uneven margins") << "kelvaro-margins";
    QTest::newRow("PostScript to the edge") << "kelvaro-slip";
}

void TestPrintQueue::slipLandsWhereThePdfPutsIt() {
    QFETCH(QString, queue);
    // A slip typed and saved, printed at once, not calibrated for any printer.
    TEntryTab &e = *m_f->form->TabSheet1;
    e.SetText(1, QStringLiteral("张三丰"));
    e.SetText(2, QStringLiteral("13900001111"));
    e.SetText(3, QStringLiteral("北京市朝阳区建国路88号"));
    e.SetText(7, QStringLiteral("海尔冰箱BCD-215"));
    e.SetText(13, QStringLiteral("1999.5"));
    e.SetText(19, QStringLiteral("2"));
    e.SetText(8, QStringLiteral("格力空调KFR-35"));
    e.SetText(14, QStringLiteral("3999"));
    e.SetText(20, QStringLiteral("1"));
    e.SetText(33, QStringLiteral("SN-0001"));
    bool picked = false;
    WhenShown<QPrintDialog>(this, [&picked, queue](QPrintDialog &d) {
        picked = pickQueue(d, queue);
        d.accept();
    });
    QTest::mouseClick(e.BitBtn5, Qt::LeftButton); // save, which prints at once
    QVERIFY(picked);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QVERIFY2(shown.isEmpty(), qPrintable(shown.isEmpty() ? QString() : shown.first().text));
    QCOMPARE(e.Text(5), QStringLiteral("0000000002")); // saved and reset
    QVERIFY(waitForJob(queue));

    const Report::Template t = Report::Load(m_f->folder.Path(QStringLiteral("report/st.rmf")));
    QVERIFY(t.calibrations.isEmpty());
    const Report::Row row = m_f->form->Printer().BufferRow();
    QCOMPARE(row.value("je2"), QStringLiteral("3999"));
    const auto total = std::find_if(t.items.cbegin(), t.items.cend(),
                                    [](const Report::Item &i) { return i.text == QLatin1String("[qkdst_s.zje]"); });
    QVERIFY(total != t.items.cend());
    QCOMPARE(Report::ItemText(*total, row), QStringLiteral("7998.00"));
    comparePages(jobPage(queue, t.pageSize), referencePage(t, row), t, row);
}

void TestPrintQueue::calibrationPageLandsOnItsMarks_data() {
    slipLandsWhereThePdfPutsIt_data();
}

void TestPrintQueue::calibrationPageLandsOnItsMarks() {
    QFETCH(QString, queue);
    const QString path = m_f->folder.Path(QStringLiteral("report/st.rmf"));
    Report::Template t = Report::Load(path);
    t.offset = QPointF(5, 5); // the calibration page ignores the template's offset
    TDesignerForm designer(t, path, {}, {});
    WhenShown<QPrintDialog>(this, [queue](QPrintDialog &d) {
        pickQueue(d, queue);
        d.accept();
    });
    QString error;
    QVERIFY2(!stops([&designer] { designer.CalibrationPrint(); }, &error), qPrintable(error));
    QVERIFY(waitForJob(queue));
    const QImage page = jobPage(queue, t.pageSize);
    QVERIFY(!page.isNull());
    QVERIFY(std::abs(mm(page.width()) - 241) <= kTolerance && std::abs(mm(page.height()) - 140) <= kTolerance);
    // Each crosshair: the darkest row and column near where it belongs.
    for (const QPointF mark : {QPointF(30, 30), QPointF(211, 30), QPointF(30, 110), QPointF(211, 110)}) {
        const QRect near(qRound(px(mark.x() - 5)), qRound(px(mark.y() - 5)), qRound(px(10)), qRound(px(10)));
        int bestRow = -1, bestColumn = -1, rowInk = 0, columnInk = 0;
        for (int y = near.top(); y <= near.bottom(); ++y) {
            const int ink = inkIn(page, QRect(near.left(), y, near.width(), 1)).count;
            if (ink > rowInk) {
                rowInk = ink;
                bestRow = y;
            }
        }
        for (int x = near.left(); x <= near.right(); ++x) {
            const int ink = inkIn(page, QRect(x, near.top(), 1, near.height())).count;
            if (ink > columnInk) {
                columnInk = ink;
                bestColumn = x;
            }
        }
        QVERIFY2(std::abs(mm(bestColumn + 0.5) - mark.x()) <= kTolerance &&
                     std::abs(mm(bestRow + 0.5) - mark.y()) <= kTolerance,
                 qPrintable(QStringLiteral("crosshair (%1, %2) printed at (%3, %4) mm")
                                .arg(mark.x())
                                .arg(mark.y())
                                .arg(mm(bestColumn + 0.5))
                                .arg(mm(bestRow + 0.5))));
    }
}

void TestPrintQueue::landscapeTemplatePrintsTurned_data() {
    slipLandsWhereThePdfPutsIt_data();
}

void TestPrintQueue::landscapeTemplatePrintsTurned() {
    QFETCH(QString, queue);
    // A form fed narrow edge first: 140 mm wide paper, printed across.
    Report::Template t;
    t.pageSize = QSizeF(140, 241);
    t.landscape = true;
    t.items << textItem(QStringLiteral("khxm"), QRectF(12, 12, 60, 8))
            << textItem(QStringLiteral("zje"), QRectF(165, 118, 63, 8), Qt::AlignRight | Qt::AlignVCenter)
            << textItem(QStringLiteral("djh"), QRectF(165, 12, 63, 8), Qt::AlignRight | Qt::AlignVCenter);
    t.items[1].format = QStringLiteral("¥0.00");
    const Report::Row row{{QStringLiteral("khxm"), QStringLiteral("李四")},
                          {QStringLiteral("zje"), QStringLiteral("5004")},
                          {QStringLiteral("djh"), QStringLiteral("0000000042")}};
    TPreviewForm preview({t, row, m_f->folder.Path(QStringLiteral("report"))});
    QVERIFY(preview.OverflowWarning().isEmpty());
    printFromPreview(preview, queue);
    QCOMPARE(Msg::TakeShown().size(), 0);
    QVERIFY(waitForJob(queue));
    const QImage paper = jobPage(queue, t.pageSize);
    QVERIFY(!paper.isNull());
    // The paper comes out as it is fed: 140 mm wide, the slip across it.
    QVERIFY2(std::abs(mm(paper.width()) - 140) <= kTolerance && std::abs(mm(paper.height()) - 241) <= kTolerance,
             qPrintable(QStringLiteral("%1 × %2 mm").arg(mm(paper.width())).arg(mm(paper.height()))));
    comparePages(paper.transformed(QTransform().rotate(90)), referencePage(t, row), t, row);
}

void TestPrintQueue::valuesThePrinterCannotReachAreNamed_data() {
    // kelvaro-margins cannot print within 4.9 mm of the paper's left edge,
    // 9.9 mm of its top, 3.5 mm of its right and 7.1 mm of its bottom.
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QString>("named"); // "", "纸边" or "超出纸张"
    QTest::newRow("well inside") << QRectF(30, 30, 40, 8) << false << "";
    QTest::newRow("at the left edge") << QRectF(1, 30, 40, 8) << false << "纸边";
    QTest::newRow("below the top edge, above the border's end") << QRectF(60, 3, 40, 6) << false << "纸边";
    QTest::newRow("past the right edge") << QRectF(232, 60, 30, 8) << false << "超出纸张";
    // Turned, the page's top lies along the paper's left edge and its left
    // along the paper's bottom edge.
    QTest::newRow("turned, near the page's top") << QRectF(60, 2, 40, 6) << true << "纸边";
    QTest::newRow("turned, clear of the page's top") << QRectF(60, 6.5, 40, 6) << true << "";
    QTest::newRow("turned, near the page's left") << QRectF(5.5, 60, 40, 8) << true << "纸边";
}

void TestPrintQueue::valuesThePrinterCannotReachAreNamed() {
    QFETCH(QRectF, box);
    QFETCH(bool, landscape);
    QFETCH(QString, named);
    const QString queue = QStringLiteral("kelvaro-margins");
    Report::Template t;
    t.pageSize = landscape ? QSizeF(140, 241) : QSizeF(241, 140);
    t.landscape = landscape;
    t.items << textItem(QStringLiteral("khxm"), box);
    const Report::Row row{{QStringLiteral("khxm"), QStringLiteral("王五WANGWU")}};
    // The shop's default printer, which the preview speaks of.
    const QByteArray before = qgetenv("PRINTER");
    qputenv("PRINTER", queue.toLatin1());
    TPreviewForm preview({t, row, m_f->folder.Path(QStringLiteral("report"))});
    qputenv("PRINTER", before);
    QCOMPARE(preview.OverflowWarning().contains(QStringLiteral("客户姓名")), !named.isEmpty());
    // Answered "否": nothing printed. Then "是": printed as it is.
    Msg::QueueAnswer(Msg::Answer::No);
    printFromPreview(preview, queue);
    QList<Msg::Shown> shown = Msg::TakeShown();
    if (named.isEmpty()) {
        QCOMPARE(shown.size(), 0);
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("询问"));
        QVERIFY2(shown[0].text.contains(named) && shown[0].text.contains(QStringLiteral("客户姓名")),
                 qPrintable(shown[0].text));
        QVERIFY2(named != QStringLiteral("纸边") || shown[0].text.contains(queue), qPrintable(shown[0].text));
        QTest::qWait(1000);
        QVERIFY(!QFile::exists(output(queue)));
        Msg::QueueAnswer(Msg::Answer::Yes);
        printFromPreview(preview, queue);
        QCOMPARE(Msg::TakeShown().size(), 1);
    }
    QVERIFY(waitForJob(queue));
    // Where the value's ink lies on the paper as it comes out, against the
    // border the driver declares: named exactly when it lies there.
    const QImage paper = jobPage(queue, t.pageSize);
    QVERIFY(!paper.isNull());
    const Ink ink = inkIn(paper, paper.rect());
    QVERIFY(ink.count > 0);
    const QMarginsF border = driverMargins(queue);
    const QRectF printable = QRectF(QPointF(0, 0), t.pageSize).marginsRemoved(border);
    const QRectF inkMm(mm(ink.box.left()), mm(ink.box.top()), mm(ink.box.width()), mm(ink.box.height()));
    QVERIFY2(named.isEmpty() == printable.contains(inkMm),
             qPrintable(QStringLiteral("ink at %1,%2 %3 × %4 mm of the paper")
                            .arg(inkMm.x())
                            .arg(inkMm.y())
                            .arg(inkMm.width())
                            .arg(inkMm.height())));
}

void TestPrintQueue::printDialogShowsThePaperThatPrints_data() {
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QSizeF>("paper");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QString>("named"); // the printer's own name for the paper, or "" for a size of the template's own
    QTest::addColumn<QMarginsF>("margins"); // mm, as the page is drawn
    const double pt = 25.4 / 72;
    QTest::newRow("slip on a dot-matrix")
        << "kelvaro-epson24" << QSizeF(241, 140) << false << "" << QMarginsF(18 * pt, 18 * pt, 18 * pt, 18 * pt);
    QTest::newRow("A4 on a laser") << "kelvaro-laser" << QSizeF(210, 297) << false << "A4"
                                   << QMarginsF(12 * pt, 12 * pt, 12 * pt, 12 * pt);
    QTest::newRow("turned, uneven margins")
        << "kelvaro-margins" << QSizeF(140, 241) << true << "" << QMarginsF(20 * pt, 14 * pt, 28 * pt, 10 * pt);
}

void TestPrintQueue::printDialogShowsThePaperThatPrints() {
    QFETCH(QString, queue);
    QFETCH(QSizeF, paper);
    QFETCH(bool, landscape);
    QFETCH(QString, named);
    QFETCH(QMarginsF, margins);
    Report::Template t = Report::Load(m_f->folder.Path(QStringLiteral("report/st.rmf")));
    t.pageSize = paper;
    t.landscape = landscape;
    const Report::Row row = sampleRow();
    TPreviewForm preview({t, row, m_f->folder.Path(QStringLiteral("report"))});
    struct Seen {
        bool shown = false;
        QString size;
        bool custom = false;
        QPageLayout::Unit unit = QPageLayout::Point;
        QSizeF drawn;
        bool turned = false;
        QMarginsF margins;
        bool editable = true;
    } seen;
    WhenShown<QPrintDialog>(this, [this, &seen, queue](QPrintDialog &d) {
        QVERIFY(pickQueue(d, queue));
        // The properties, as the operator opens them with "属性".
        auto *timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [timer, &seen] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || qstrcmp(w->metaObject()->className(), "QPrintPropertiesDialog") != 0)
                return;
            timer->stop();
            timer->deleteLater();
            auto *sizes = w->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
            auto *units = w->findChild<QComboBox *>(QStringLiteral("unitCombo"));
            const auto spin = [w](const char *name) {
                return w->findChild<QDoubleSpinBox *>(QLatin1String(name))->value();
            };
            seen.shown = true;
            seen.size = sizes->currentText();
            seen.custom = !sizes->currentData().isValid();
            seen.unit = qvariant_cast<QPageLayout::Unit>(units->currentData());
            seen.drawn = QSizeF(spin("pageWidth"), spin("pageHeight"));
            seen.turned = w->findChild<QRadioButton *>(QStringLiteral("landscape"))->isChecked();
            seen.margins = QMarginsF(spin("leftMargin"), spin("topMargin"), spin("rightMargin"), spin("bottomMargin"));
            seen.editable = sizes->isEnabled();
            static_cast<QDialog *>(w)->accept();
        });
        timer->start();
        d.findChild<QPushButton *>(QStringLiteral("properties"))->click();
        d.accept();
    });
    preview.PrintAction->trigger();
    QVERIFY(seen.shown);
    QCOMPARE(seen.unit, QPageLayout::Millimeter);
    QCOMPARE(seen.custom, named.isEmpty());
    if (!named.isEmpty())
        QCOMPARE(seen.size, named);
    const QSizeF drawn = Report::DrawnSize(t);
    QVERIFY2(std::abs(seen.drawn.width() - drawn.width()) < 0.1 && std::abs(seen.drawn.height() - drawn.height()) < 0.1,
             qPrintable(QStringLiteral("%1 × %2").arg(seen.drawn.width()).arg(seen.drawn.height())));
    QCOMPARE(seen.turned, landscape);
    QVERIFY2(std::abs(seen.margins.left() - margins.left()) < 0.05 &&
                 std::abs(seen.margins.top() - margins.top()) < 0.05 &&
                 std::abs(seen.margins.right() - margins.right()) < 0.05 &&
                 std::abs(seen.margins.bottom() - margins.bottom()) < 0.05,
             qPrintable(QStringLiteral("margins %1 %2 %3 %4")
                            .arg(seen.margins.left())
                            .arg(seen.margins.top())
                            .arg(seen.margins.right())
                            .arg(seen.margins.bottom())));
    QVERIFY(!seen.editable);
    // Accepted as shown, the job is on that paper.
    QVERIFY(waitForJob(queue));
    const QImage job = jobPage(queue, paper);
    QVERIFY(std::abs(mm(job.width()) - paper.width()) <= kTolerance &&
            std::abs(mm(job.height()) - paper.height()) <= kTolerance);
}

void TestPrintQueue::pageSetupIsForOnePrint() {
    const Report::Template t = Report::Load(m_f->folder.Path(QStringLiteral("report/st.rmf")));
    const Report::Row row = sampleRow();
    TPreviewForm preview({t, row, m_f->folder.Path(QStringLiteral("report"))});
    QVERIFY(preview.OverflowWarning().isEmpty());
    WhenShown<TPageSetupForm>(this, [](TPageSetupForm &d) {
        d.PaperList->setCurrentIndex(d.PaperList->findText(QStringLiteral("A4"), Qt::MatchStartsWith));
        QTest::keyClick(&d, Qt::Key_Return); // "确定"
    });
    preview.PageSetupAction->trigger();
    const Report::Template a4 = preview.Current().layout;
    QCOMPARE(a4.pageSize, QSizeF(210, 297));
    // A4 upright is narrower than the form: the amounts are cut off, and said so.
    QVERIFY2(preview.OverflowWarning().contains(QStringLiteral("超出纸张")) &&
                 preview.OverflowWarning().contains(QStringLiteral("金额一")) &&
                 preview.OverflowWarning().contains(QStringLiteral("合计金额")),
             qPrintable(preview.OverflowWarning()));
    QVERIFY(preview.PaperLabel->text().contains(QStringLiteral("210 × 297")));

    // The laser knows A4 by name: taken, after the question about the cut values.
    printFromPreview(preview, QStringLiteral("kelvaro-laser"));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].title == QStringLiteral("询问") && shown[0].text.contains(QStringLiteral("超出纸张")) &&
                 shown[0].text.contains(QStringLiteral("金额一")),
             qPrintable(shown[0].text));
    QVERIFY(waitForJob(QStringLiteral("kelvaro-laser")));
    comparePages(jobPage(QStringLiteral("kelvaro-laser"), a4.pageSize), referencePage(a4, row), a4, row);

    // That was the one print: the next is on the template's paper again.
    QCOMPARE(preview.Current().layout.pageSize, QSizeF(241, 140));
    QVERIFY(preview.OverflowWarning().isEmpty());
    QVERIFY(preview.PaperLabel->text().contains(QStringLiteral("241 × 140")));
    clearOutput();
    printFromPreview(preview, QStringLiteral("kelvaro-slip"));
    QCOMPARE(Msg::TakeShown().size(), 0);
    QVERIFY(waitForJob(QStringLiteral("kelvaro-slip")));
    comparePages(jobPage(QStringLiteral("kelvaro-slip"), t.pageSize), referencePage(t, row), t, row);
}

void TestPrintQueue::namedSheetDriverTakesTheFormOnceAdded() {
    const QString queue = QStringLiteral("kelvaro-laser");
    // The driver as CUPS installs it, whatever an earlier run added.
    QProcess lpadmin;
    lpadmin.start(QStringLiteral("lpadmin"),
                  {QStringLiteral("-p"), queue, QStringLiteral("-m"), QStringLiteral("drv:///sample.drv/generic.ppd")});
    QVERIFY(lpadmin.waitForFinished(60000) && lpadmin.exitCode() == 0);
    TEntryTab &e = *m_f->form->TabSheet1;
    e.SetText(1, QStringLiteral("张三"));
    e.SetText(7, QStringLiteral("冰箱"));
    e.SetText(13, QStringLiteral("2999"));
    const auto print = [this, queue] {
        WhenShown<QPrintDialog>(this, [queue](QPrintDialog &d) {
            pickQueue(d, queue);
            d.accept();
        });
        return stops([this] { m_f->form->BitBtn21Click(); });
    };
    // The generic driver knows only named sheets: refused, with what to do.
    QVERIFY(print());
    QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    const QRegularExpressionMatch step =
        QRegularExpression(QStringLiteral("sudo (\\S*kelvaro-paper) (\\S+) (\\S+)")).match(shown[0].text);
    QVERIFY2(step.hasMatch() && step.captured(2) == queue && step.captured(3) == QLatin1String("241x140"),
             qPrintable(shown[0].text));
    QTest::qWait(1000);
    QVERIFY(!QFile::exists(output(queue)));

    // The step, as the message gives it (the tests already have the rights it
    // asks sudo for); the tool is in the build folder beside the program.
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.setProgram(QStandardPaths::findExecutable(step.captured(1), {QStringLiteral(KELVARO_BINARY_DIR)}));
    tool.setArguments({step.captured(2), step.captured(3)});
    tool.start();
    QVERIFY(tool.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(tool.readAll());
    QVERIFY2(tool.exitCode() == 0 && said.contains(QStringLiteral("241 × 140")), qPrintable(said));

    // Now the same print goes through, and lands where the PDF puts it.
    QVERIFY(!print());
    QCOMPARE(Msg::TakeShown().size(), 0);
    QVERIFY(waitForJob(queue));
    const Report::Template t = Report::Load(m_f->folder.Path(QStringLiteral("report/st.rmf")));
    const Report::Row row = m_f->form->Printer().BufferRow();
    comparePages(jobPage(queue, t.pageSize), referencePage(t, row), t, row);
}

void TestPrintQueue::printerWithoutThePaperSaysSo() {
    TEntryTab &e = *m_f->form->TabSheet1;
    e.SetText(1, QStringLiteral("张三"));
    e.SetText(7, QStringLiteral("冰箱"));
    WhenShown<QPrintDialog>(this, [](QPrintDialog &d) {
        QVERIFY(pickQueue(d, QStringLiteral("kelvaro-a4"))); // the operator picks the A4 printer
        d.accept();
    });
    QVERIFY(stops([this] { m_f->form->BitBtn21Click(); }));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("kelvaro-a4")) && shown[0].text.contains(QStringLiteral("241")) &&
                 shown[0].text.contains(QStringLiteral("kelvaro-paper kelvaro-a4 241x140")),
             qPrintable(shown[0].text));
    QCOMPARE(shown[0].title, QStringLiteral("Kelvaro"));
    QTest::qWait(1500);
    QVERIFY(!QFile::exists(output(QStringLiteral("kelvaro-a4"))));

    // The same answer without the dialog: a custom size where the driver
    // takes them, a named one where it has it, nothing else.
    Report::Template t = Report::Load(m_f->folder.Path(QStringLiteral("report/st.rmf")));
    Report::Template a4 = t;
    a4.pageSize = QSizeF(210, 297);
    Report::Template wide = t;
    wide.pageSize = QSizeF(400, 140); // the margins queue takes up to 1190 pt (420 mm) across
    Report::Template tooWide = t;
    tooWide.pageSize = QSizeF(440, 140); // the dot-matrix takes up to 15 in (381 mm)
    const struct {
        const char *queue;
        const Report::Template &page;
        bool takes;
    } cases[] = {{"kelvaro-slip", t, true},
                 {"kelvaro-a4", t, false},
                 {"kelvaro-a4", a4, true},
                 {"kelvaro-epson24", t, true},
                 {"kelvaro-epson24", tooWide, false},
                 {"kelvaro-margins", wide, true},
                 {"kelvaro-laser", a4, true}};
    for (const auto &c : cases) {
        QPrinter printer;
        printer.setPrinterName(QLatin1String(c.queue));
        QVERIFY(Report::ApplyPage(printer, c.page));
        const QString problem = Report::PaperProblem(printer, c.page);
        QVERIFY2(problem.isEmpty() == c.takes, qPrintable(QLatin1String(c.queue) + QLatin1Char(' ') + problem));
        if (QLatin1String(c.queue) == QLatin1String("kelvaro-epson24") && !c.takes)
            QVERIFY2(problem.contains(QStringLiteral("宽 12.7～381 毫米")), qPrintable(problem));
    }
}

// The sales figures through the real print dialog to a printer that knows
// only A4 and Letter: one A4 page, its chart and table on it.
void TestPrintQueue::salesFiguresPrintOnA4() {
    QVERIFY(m_f->folder.RunSeparately(
        {"insert into app_djb (djh, khxm, drq, zje, sfzf) values ('1', '张三', '2026-12-01 09:00:00', 300, '')",
         "insert into app_djb (djh, khxm, drq, zje, sfzf) values ('2', '李四', '2026-12-10 09:00:00', 120, '')",
         "insert into app_djb (djh, khxm, drq, zje, sfzf) values ('3', '张三', '2026-11-10 09:00:00', 80, '')"}));
    m_f->select(m_f->form->TabSheet5);
    QCOMPARE(m_f->form->TabSheet5->Lines().size(), 2);
    bool picked = false;
    WhenShown<QPrintDialog>(this, [&picked](QPrintDialog &d) {
        picked = pickQueue(d, QStringLiteral("kelvaro-a4"));
        d.accept();
    });
    QTest::mouseClick(m_f->form->TabSheet5->btnPrint, Qt::LeftButton);
    QVERIFY(picked);
    QCOMPARE(Msg::TakeShown().size(), 0);
    QVERIFY(waitForJob(QStringLiteral("kelvaro-a4")));
    const QImage page = renderPostScript(output(QStringLiteral("kelvaro-a4")));
    QVERIFY(!page.isNull());
    // A4 either way up, as the driver feeds it.
    const QSizeF size(mm(page.width()), mm(page.height()));
    const QSizeF a4 = size.width() > size.height() ? QSizeF(297, 210) : QSizeF(210, 297);
    QVERIFY2(std::abs(size.width() - a4.width()) < 1 && std::abs(size.height() - a4.height()) < 1,
             qPrintable(QStringLiteral("%1 x %2 mm").arg(size.width()).arg(size.height())));
    // Printed: the chart's bars and the table's lines, not an empty sheet.
    int ink = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            if (qGray(page.pixel(x, y)) < 128)
                ++ink;
    QVERIFY2(ink > 5000, qPrintable(QString::number(ink)));
}

int main(int argc, char **argv) {
    // The private scheduler of scripts/test-cups; its folder is in the state file.
    QFile state(QString::fromLocal8Bit(qgetenv("KELVARO_CUPS_STATE")));
    if (!state.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "tst_printqueue: the private print scheduler is not running "
                        "(scripts/test starts it; KELVARO_CUPS_STATE names its state file)\n");
        return 1;
    }
    const QString spool = QString::fromLocal8Bit(state.readAll().trimmed());
    qputenv("CUPS_SERVER", (spool + QStringLiteral("/cups.sock")).toLocal8Bit());
    qputenv("PRINTER", "kelvaro-slip");
    QApplication app(argc, argv);
    TestPrintQueue test(spool);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printqueue.moc"
