#include "data/demodm.h"
#include "entry/entrytab.h"
#include "printing/report/designer.h"
#include "printing/report/engine.h"
#include "printing/report/pagesetup.h"
#include "printing/report/preview.h"
#include "printing/slipprinter.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/formmain.h"
#include "shell/look.h"
#include "shell/messages.h"
#include "shell/modal.h"
#include "shell/settings.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

// Printing through a real CUPS scheduler: the private one that
// scripts/test-cups starts, with a PostScript queue that takes custom paper
// (kelvaro-slip, the default) and one that knows only A4 and Letter
// (kelvaro-a4). Each job's output is rendered with Ghostscript and compared
// with the program's own PDF export of the same page.
class TestPrintQueue : public QObject {
    Q_OBJECT
public:
    explicit TestPrintQueue(QString spool) : m_spool(std::move(spool)) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void savedSlipPrintsOnTheTemplatePage();
    void calibrationPageLandsOnItsMarks();
    void landscapeTemplatePrintsTurned();
    void paperChosenInThePreviewIsWhatPrints();
    void printerWithoutThePaperSaysSo();

private:
    static constexpr double kDpi = 150;
    static constexpr double kTolerance = 0.5; // mm

    QString output(const QString &queue) const { return m_spool + QStringLiteral("/out/%1.ps").arg(queue); }
    void clearOutput(const QString &queue) const { QFile::remove(output(queue)); }
    // Waits until the queue has no job left and its file is written.
    bool waitForJob(const QString &queue) const;
    QImage render(const QString &file) const;
    QImage referencePage(const Report::Template &t, const Report::Row &row) const;
    // The job's page against the program's own PDF of it: same size, every
    // value present and in its place.
    void comparePages(const QImage &job, const QImage &reference, const Report::Template &t, const Report::Row &row);
    static double mm(double px) { return px * 25.4 / kDpi; }
    static double px(double mm) { return mm * kDpi / 25.4; }

    QString m_spool;
    QTemporaryDir m_work;
    std::unique_ptr<MainWindowFixture> m_f;
};

void TestPrintQueue::initTestCase() {
    Look::Apply(*qApp);
    Clock::SetFixed(QDateTime(QDate(2026, 12, 11), QTime(9, 30)));
    QVERIFY2(QFile::exists(m_spool + QStringLiteral("/cups.sock")), "the private print scheduler is not running");
    QStringList names;
    for (const QPrinterInfo &p : QPrinterInfo::availablePrinters())
        names << p.printerName();
    QVERIFY2(names.contains(QStringLiteral("kelvaro-slip")) && names.contains(QStringLiteral("kelvaro-a4")),
             qPrintable(names.join(QLatin1Char(','))));
    QCOMPARE(QPrinterInfo::defaultPrinterName(), QStringLiteral("kelvaro-slip"));
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty());
}

void TestPrintQueue::init() {
    m_f = std::make_unique<MainWindowFixture>(true, QByteArray("[Judge]\nstrdyf=Y\n"));
    m_f->form->FormShow();
    QVERIFY(QDir().mkpath(m_f->folder.Path(QStringLiteral("report"))));
    QVERIFY(QFile::copy(QStringLiteral(KELVARO_SOURCE_DIR "/report/st.rmf"),
                        m_f->folder.Path(QStringLiteral("report/st.rmf"))));
    // The print dialogs below are the real ones, shown modally.
    Modal::SetScripted(false);
    clearOutput(QStringLiteral("kelvaro-slip"));
    clearOutput(QStringLiteral("kelvaro-a4"));
}

void TestPrintQueue::cleanup() {
    Modal::SetScripted(false);
    m_f.reset();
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

QImage TestPrintQueue::render(const QString &file) const {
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

QImage TestPrintQueue::referencePage(const Report::Template &t, const Report::Row &row) const {
    const QString pdf = m_work.filePath(QStringLiteral("reference.pdf"));
    Report::ExportPdf(pdf, t, row, m_f->folder.Path(QStringLiteral("report")));
    return render(pdf);
}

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

} // namespace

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
        // other (the queue's PostScript draws strokes a little bolder).
        const double printedNearExported = nearShare(job, reference, region);
        const double exportedNearPrinted = nearShare(reference, job, region);
        QVERIFY2(printedNearExported > 0.9 && exportedNearPrinted > 0.9,
                 qPrintable(what + QStringLiteral(": shapes differ (%1, %2)")
                                       .arg(printedNearExported)
                                       .arg(exportedNearPrinted)));
        ++compared;
    }
    QVERIFY(compared > 0);
}

void TestPrintQueue::savedSlipPrintsOnTheTemplatePage() {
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
    bool shown = false;
    WhenShown<QPrintDialog>(this, [&shown](QPrintDialog &d) {
        shown = true;
        d.accept(); // "打印", the dialog as it came
    });
    QTest::mouseClick(e.BitBtn5, Qt::LeftButton); // save, which prints at once
    QVERIFY(shown);
    QCOMPARE(Msg::TakeShown().size(), 0);
    QCOMPARE(e.Text(5), QStringLiteral("0000000002")); // saved and reset
    QVERIFY(waitForJob(QStringLiteral("kelvaro-slip")));

    const Report::Template t = Report::Load(m_f->folder.Path(QStringLiteral("report/st.rmf")));
    const Report::Row row = m_f->form->Printer().BufferRow();
    QCOMPARE(row.value("je2"), QStringLiteral("3999"));
    const auto total = std::find_if(t.items.cbegin(), t.items.cend(),
                                    [](const Report::Item &i) { return i.text == QLatin1String("[qkdst_s.zje]"); });
    QVERIFY(total != t.items.cend());
    QCOMPARE(Report::ItemText(*total, row), QStringLiteral("7998.00"));
    comparePages(render(output(QStringLiteral("kelvaro-slip"))), referencePage(t, row), t, row);
}

void TestPrintQueue::calibrationPageLandsOnItsMarks() {
    const QString path = m_f->folder.Path(QStringLiteral("report/st.rmf"));
    Report::Template t = Report::Load(path);
    t.offset = QPointF(5, 5); // the calibration page ignores the template's offset
    TDesignerForm designer(t, path, {}, {});
    WhenShown<QPrintDialog>(this, [](QPrintDialog &d) { d.accept(); });
    designer.CalibrationPrint();
    QVERIFY(waitForJob(QStringLiteral("kelvaro-slip")));
    const QImage page = render(output(QStringLiteral("kelvaro-slip")));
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

void TestPrintQueue::landscapeTemplatePrintsTurned() {
    // A form fed narrow edge first: 140 mm wide paper, printed across.
    Report::Template t;
    t.pageSize = QSizeF(140, 241);
    t.landscape = true;
    const auto text = [&t](const QString &field, const QRectF &rect, Qt::Alignment align) {
        Report::Item item;
        item.text = QStringLiteral("[qkdst_s.%1]").arg(field);
        item.rect = rect;
        item.fontSize = 12;
        item.align = align;
        t.items.append(item);
    };
    text(QStringLiteral("khxm"), QRectF(8, 8, 60, 8), Qt::AlignLeft | Qt::AlignVCenter);
    text(QStringLiteral("zje"), QRectF(170, 124, 63, 8), Qt::AlignRight | Qt::AlignVCenter);
    text(QStringLiteral("djh"), QRectF(170, 8, 63, 8), Qt::AlignRight | Qt::AlignVCenter);
    t.items.last().format = QString();
    t.items[1].format = QStringLiteral("¥0.00");
    const Report::Row row{{QStringLiteral("khxm"), QStringLiteral("李四")},
                          {QStringLiteral("zje"), QStringLiteral("5004")},
                          {QStringLiteral("djh"), QStringLiteral("0000000042")}};
    TPreviewForm preview({t, row, m_f->folder.Path(QStringLiteral("report"))});
    WhenShown<QPrintDialog>(this, [](QPrintDialog &d) { d.accept(); });
    preview.PrintAction->trigger();
    QVERIFY(waitForJob(QStringLiteral("kelvaro-slip")));
    const QImage paper = render(output(QStringLiteral("kelvaro-slip")));
    // The paper comes out as it is fed: 140 mm wide, the slip across it.
    QVERIFY2(std::abs(mm(paper.width()) - 140) <= kTolerance && std::abs(mm(paper.height()) - 241) <= kTolerance,
             qPrintable(QStringLiteral("%1 × %2 mm").arg(mm(paper.width())).arg(mm(paper.height()))));
    comparePages(paper.transformed(QTransform().rotate(90)), referencePage(t, row), t, row);
}

void TestPrintQueue::paperChosenInThePreviewIsWhatPrints() {
    Report::Template t = Report::Load(m_f->folder.Path(QStringLiteral("report/st.rmf")));
    t.background.inPreview = false;
    const Report::Row row{{QStringLiteral("khxm"), QStringLiteral("王五")},
                          {QStringLiteral("spmc1"), QStringLiteral("电视机")},
                          {QStringLiteral("je1"), QStringLiteral("2999")},
                          {QStringLiteral("zje"), QStringLiteral("2999")}};
    TPreviewForm preview({t, row, m_f->folder.Path(QStringLiteral("report"))});
    WhenShown<TPageSetupForm>(this, [](TPageSetupForm &d) {
        QTest::mouseClick(d.Landscape, Qt::LeftButton);
        QTest::keyClick(&d, Qt::Key_Return); // "确定"
    });
    preview.PageSetupAction->trigger();
    QVERIFY(preview.Current().layout.landscape);
    QCOMPARE(preview.Current().layout.pageSize, QSizeF(241, 140));
    // The preview now shows the page turned ...
    const QImage shown = Report::RenderImage(preview.Current().layout, row, kDpi);
    QVERIFY(std::abs(mm(shown.width()) - 140) <= kTolerance && std::abs(mm(shown.height()) - 241) <= kTolerance);
    // ... and that is what prints.
    WhenShown<QPrintDialog>(this, [](QPrintDialog &d) { d.accept(); });
    preview.PrintAction->trigger();
    QVERIFY(waitForJob(QStringLiteral("kelvaro-slip")));
    const QImage paper = render(output(QStringLiteral("kelvaro-slip")));
    QVERIFY(std::abs(mm(paper.width()) - 241) <= kTolerance && std::abs(mm(paper.height()) - 140) <= kTolerance);
    comparePages(paper.transformed(QTransform().rotate(90)), referencePage(preview.Current().layout, row),
                 preview.Current().layout, row);
    // The template file itself is the designer's: unchanged.
    QVERIFY(!Report::Load(m_f->folder.Path(QStringLiteral("report/st.rmf"))).landscape);
}

void TestPrintQueue::printerWithoutThePaperSaysSo() {
    TEntryTab &e = *m_f->form->TabSheet1;
    e.SetText(1, QStringLiteral("张三"));
    e.SetText(7, QStringLiteral("冰箱"));
    WhenShown<QPrintDialog>(this, [](QPrintDialog &d) {
        // The operator picks the A4 printer in the dialog.
        bool picked = false;
        for (QComboBox *box : d.findChildren<QComboBox *>()) {
            const int i = box->findText(QStringLiteral("kelvaro-a4"));
            if (i >= 0) {
                box->setCurrentIndex(i);
                picked = true;
            }
        }
        QVERIFY(picked);
        d.accept();
    });
    try {
        m_f->form->BitBtn21Click();
        QFAIL("printed on paper the printer does not have");
    } catch (const EAbort &) {
    }
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("kelvaro-a4")) && shown[0].text.contains(QStringLiteral("241")),
             qPrintable(shown[0].text));
    QCOMPARE(shown[0].title, QStringLiteral("Kelvaro"));
    QTest::qWait(1500);
    QVERIFY(!QFile::exists(output(QStringLiteral("kelvaro-a4"))));

    // The same answer without the dialog, for both queues.
    const Report::Template t = Report::Load(m_f->folder.Path(QStringLiteral("report/st.rmf")));
    for (const QString &queue : {QStringLiteral("kelvaro-slip"), QStringLiteral("kelvaro-a4")}) {
        QPrinter printer;
        printer.setPrinterName(queue);
        Report::ApplyPage(printer, t);
        QCOMPARE(Report::PaperProblem(printer, t).isEmpty(), queue == QLatin1String("kelvaro-slip"));
    }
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
