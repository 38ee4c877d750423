/*
 * Tests the print buffer: FillBuffer copies the entry tab's slip into the app_djbdy table, and the
 * preview, print and design buttons read it from there. Every test gets a fresh main-window
 * fixture with the report template installed and a fixed clock. The tests read the tables back
 * with plain SQL on the demo connection, and each must leave no queued modal handler unused.
 */
#include "app/formmain.h"
#include "data/demodm.h"
#include "entry/entrytab.h"
#include "masterdata/mastertab.h"
#include "printing/report/engine.h"
#include "printing/report/preview.h"
#include "printing/slipprinter.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "testsupport.h"
#include "widgets/controls.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSqlQuery>
#include <QtTest>

// The slip on the entry tab copied into the print buffer, and the preview,
// print and design that read it.
class TestPrintBuffer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { Clock::SetFixed(QDateTime()); }
    void init();
    void cleanup();

    void bufferRow_data();
    void bufferRow();
    void checksComeFirst();
    void badNumberStopsAndKeepsTheBuffer();
    void previewLeavesTheSlipTableAlone();
    void missingTemplate_data();
    void missingTemplate();
    void printFromSaveWithoutTemplateKeepsTheSlip();
    void printDialogCancelPrintsNothing();
    void printToPdfFile();

private:
    // Valid only between init and cleanup, while m_f holds a fixture.
    TEntryTab &tab() { return *m_f->form->TabSheet1; }
    void fill();
    QVariantMap buffer();
    int count(const QString &table);
    // Created by init and reset by cleanup, so each test starts from a new fixture.
    std::unique_ptr<MainWindowFixture> m_f;
};

void TestPrintBuffer::initTestCase() {
    Look::Apply(*qApp);
    Clock::SetFixed(QDateTime(QDate(2026, 12, 11), QTime(9, 30)));
}

void TestPrintBuffer::init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->form->FormShow();
    m_f->folder.InstallTemplate();
}

void TestPrintBuffer::cleanup() {
    // A handler still queued at the end means the dialog it expected never opened.
    QCOMPARE(Modal::Pending(), 0);
    m_f.reset();
}

// A minimal valid slip: line one has price 1999.5 in field 13 and quantity 2 in field 19, and
// fields 1, 2 and 7 are filled in.
void TestPrintBuffer::fill() {
    tab().SetText(1, QStringLiteral("张三"));
    tab().SetText(2, QStringLiteral("13900001111"));
    tab().SetText(7, QStringLiteral("冰箱"));
    tab().SetText(13, QStringLiteral("1999.5"));
    tab().SetText(19, QStringLiteral("2"));
}

// Gives the first row as column name to value, or an empty map when the table is empty. It adds a
// "second row" marker if another row follows, so the tests can check that the buffer holds exactly
// one row.
QVariantMap TestPrintBuffer::buffer() {
    QSqlQuery q(m_f->dm->democnn.Database());
    q.exec(QStringLiteral("select * from app_djbdy"));
    QVariantMap row;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            row.insert(q.record().fieldName(i), q.value(i));
    if (q.next())
        row.insert(QStringLiteral("second row"), true);
    return row;
}

// The table name is pasted into the SQL, so only fixed names are passed. A failed query gives -1.
int TestPrintBuffer::count(const QString &table) {
    QSqlQuery q(m_f->dm->democnn.Database());
    q.exec(QStringLiteral("select count(*) from %1").arg(table));
    return q.next() ? q.value(0).toInt() : -1;
}

void TestPrintBuffer::bufferRow_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty quantity") << "quantity";
    QTest::newRow("zero price and total") << "zero";
    QTest::newRow("black and cash") << "marks";
    QTest::newRow("date with one-digit month and day") << "date";
    QTest::newRow("total 1000.50") << "total";
}

// Each case changes one part of the filled slip before FillBuffer runs; the checks after the
// branches apply to every case.
void TestPrintBuffer::bufferRow() {
    QFETCH(QString, kind);
    fill();
    if (kind == QLatin1String("quantity")) {
        tab().SetText(8, QStringLiteral("电视"));
        tab().SetText(14, QStringLiteral("3000"));
    } else if (kind == QLatin1String("zero")) {
        tab().SetText(13, QStringLiteral("0"));
    } else if (kind == QLatin1String("marks")) {
        tab().rbb2->setChecked(true);
        tab().rbb4->setChecked(true);
    } else if (kind == QLatin1String("date")) {
        tab().SetText(4, QStringLiteral("2008-9-5"));
    } else if (kind == QLatin1String("total")) {
        tab().SetText(13, QStringLiteral("500.25")); // × 2
    }
    // Fills the buffer directly, skipping the checks that the preview button runs first.
    m_f->form->Printer().FillBuffer();
    const QVariantMap row = buffer();
    QVERIFY(!row.contains(QStringLiteral("second row")));
    QCOMPARE(row.value("djh").toString(), QStringLiteral("0000000001"));
    QCOMPARE(row.value("pyzjh").toString(), QStringLiteral("zs"));
    QCOMPARE(row.value("kpy").toString(), QStringLiteral("管理员"));
    QCOMPARE(row.value("sl3").toString(), QString()); // empty lines print blank
    QCOMPARE(tab().Text(21), QStringLiteral("0"));    // and show 0 on screen
    if (kind == QLatin1String("quantity")) {
        // Line two has a product and a price but no quantity. The screen shows 0, while sl2 and
        // je2 stay blank in the buffer and dj2 keeps 3000.
        QCOMPARE(tab().Text(20), QStringLiteral("0"));
        QCOMPARE(row.value("sl2").toString(), QString());
        QCOMPARE(row.value("dj2").toDouble(), 3000.0);
        QCOMPARE(row.value("je2").toString(), QString()); // recomputed to 0 when the quantity became 0
    } else if (kind == QLatin1String("zero")) {
        QCOMPARE(row.value("dj1").toString(), QString());
        QCOMPARE(row.value("zje").toString(), QString());
        // A zero price gives a total shown as 0.00 on screen but left blank in the buffer, and
        // zjedx keeps only its closing characters.
        QCOMPARE(tab().Text(31), QStringLiteral("0.00"));
        QCOMPARE(row.value("zjedx").toString(), QStringLiteral("元整"));
    } else if (kind == QLatin1String("marks")) {
        QCOMPARE(row.value("ysh").toString(), QStringLiteral("√"));
        QCOMPARE(row.value("ysb").toString(), QString());
        QCOMPARE(row.value("fkfsxj").toString(), QStringLiteral("√"));
        QCOMPARE(row.value("fkfssk").toString(), QString());
    } else if (kind == QLatin1String("date")) {
        // Month and day are padded to two digits in the buffered date.
        QCOMPARE(row.value("drq").toString(), QStringLiteral("2008年09月05日"));
    } else if (kind == QLatin1String("total")) {
        // 500.25 × 2 = 1000.5 is stored as a number, and BufferRow hands the template the text
        // 1000.5 with no trailing zero.
        QCOMPARE(row.value("zje").toDouble(), 1000.5);
        QCOMPARE(row.value("zjedx").toString(), QStringLiteral("壹仟元伍角整"));
        // As the template reads it.
        QCOMPARE(m_f->form->Printer().BufferRow().value("zje"), QStringLiteral("1000.5"));
    }
    // Except in the marks case, the default radio choices put the check mark in ysb and fkfssk;
    // the marks case moves it to ysh and fkfsxj.
    if (kind != QLatin1String("marks")) {
        QCOMPARE(row.value("ysb").toString(), QStringLiteral("√"));
        QCOMPARE(row.value("fkfssk").toString(), QStringLiteral("√"));
    }
}

// With an old row in the buffer and the customer name emptied, the preview button must show only
// the validation message.
void TestPrintBuffer::checksComeFirst() {
    fill();
    QSqlQuery(m_f->dm->democnn.Database()).exec(QStringLiteral("insert into app_djbdy (djh) values ('old')"));
    tab().SetText(1, QString());
    QTest::mouseClick(tab().BitBtn1, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("客户名称不能为空！"));
    QCOMPARE(buffer().value("djh").toString(), QStringLiteral("old")); // nothing written
}

// A price that fails to parse is reported through ErrorText, which adds the point, and the whole
// fill is undone.
void TestPrintBuffer::badNumberStopsAndKeepsTheBuffer() {
    fill();
    QSqlQuery(m_f->dm->democnn.Database()).exec(QStringLiteral("insert into app_djbdy (djh) values ('old')"));
    tab().SetText(15, QStringLiteral("1.2.3")); // no quantity: no recomputation yet
    QTest::mouseClick(tab().BitBtn1, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("'1.2.3' is not a valid floating point value."));
    // Emptying and filling are one transaction: the last good row stays.
    QCOMPARE(count(QStringLiteral("app_djbdy")), 1);
    QCOMPARE(buffer().value(QStringLiteral("djh")).toString(), QStringLiteral("old"));
}

// The queued handler reads the buffered customer from the preview, checks that it shows no warning
// and closes it. Previewing saves no slip to app_djb and leaves exactly one buffer row.
void TestPrintBuffer::previewLeavesTheSlipTableAlone() {
    fill();
    QString shownCustomer;
    Modal::Queue([&](QDialog &dialog) {
        auto &preview = static_cast<TPreviewForm &>(dialog);
        shownCustomer = preview.Current().row.value(QStringLiteral("khxm"));
        QVERIFY(preview.Warning->text().isEmpty());
        preview.CloseAction->trigger();
    });
    QTest::mouseClick(tab().BitBtn1, Qt::LeftButton);
    QCOMPARE(shownCustomer, QStringLiteral("张三"));
    QCOMPARE(count(QStringLiteral("app_djb")), 0);
    QCOMPARE(count(QStringLiteral("app_djbdy")), 1);
    QVERIFY(Msg::TakeShown().isEmpty());
}

void TestPrintBuffer::missingTemplate_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("preview") << "BitBtn1";
    QTest::newRow("design on the entry tab") << "BitBtn27";
    QTest::newRow("design on the help tab") << "SpeedButton35";
}

// With report/st.rmf removed, each button shows the single template-not-found message.
void TestPrintBuffer::missingTemplate() {
    QFETCH(QString, button);
    QVERIFY(QFile::remove(m_f->folder.Path(QStringLiteral("report/st.rmf"))));
    fill();
    QTest::mouseClick(m_f->form->findChild<QPushButton *>(button), Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("报表模板没有找到！"));
    // The preview fills the buffer first; the designer does not touch it.
    QCOMPARE(count(QStringLiteral("app_djbdy")), button == QLatin1String("BitBtn1") ? 1 : 0);
}

// With strdyf set to Y the save button saves and then prints. A missing template stops the print
// after the save, so app_djb holds the slip and the tab keeps showing it.
void TestPrintBuffer::printFromSaveWithoutTemplateKeepsTheSlip() {
    QVERIFY(QFile::remove(m_f->folder.Path(QStringLiteral("report/st.rmf"))));
    m_f->global->strdyf = QStringLiteral("Y");
    fill();
    QTest::mouseClick(tab().BitBtn5, Qt::LeftButton);
    QCOMPARE(Msg::TakeShown().size(), 1);
    QCOMPARE(count(QStringLiteral("app_djb")), 1);   // saved before printing
    QCOMPARE(tab().Text(1), QStringLiteral("张三")); // not reset
    QCOMPARE(tab().Text(5), QStringLiteral("0000000001"));
}

// The dialog opens with one copy and no collation; rejecting it prints nothing and shows no
// message.
void TestPrintBuffer::printDialogCancelPrintsNothing() {
    fill();
    bool asked = false;
    Modal::Queue([&](QDialog &dialog) {
        auto &print = static_cast<QPrintDialog &>(dialog);
        asked = true;
        QCOMPARE(print.printer()->copyCount(), 1);
        QVERIFY(!print.printer()->collateCopies());
        print.reject();
    });
    m_f->form->BitBtn21Click();
    QVERIFY(asked);
    QVERIFY(Msg::TakeShown().isEmpty());
}

void TestPrintBuffer::printToPdfFile() {
    fill();
    const QString pdf = m_f->folder.Path(QStringLiteral("slip.pdf"));
    Modal::Queue([&](QDialog &dialog) {
        auto &print = static_cast<QPrintDialog &>(dialog);
        print.printer()->setOutputFormat(QPrinter::PdfFormat);
        print.printer()->setOutputFileName(pdf);
        print.done(QDialog::Accepted); // as chosen; accept() would read the file name from its own fields
    });
    // Any Exception from printing becomes a test failure carrying its message.
    try {
        m_f->form->BitBtn21Click();
    } catch (const Exception &e) {
        QFAIL(qPrintable(e.Message()));
    }
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The PDF header shows that the printer actually wrote a PDF to the chosen file.
    QVERIFY(bytes.startsWith("%PDF"));
    QVERIFY(bytes.contains("/FontFile2")); // the Chinese font travels with the file
}

QTEST_MAIN(TestPrintBuffer)
#include "tst_printbuffer.moc"
