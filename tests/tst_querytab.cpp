/*
 * Drives the query tab of the main window through its widgets to check slip search, voiding,
 * deleting, reopening for edit, printing, and export to .xls and .xlsx. Every test gets a fresh
 * MainWindowFixture from init(), which seeds four slips and enters the tab, so the list starts on
 * the last 30 days before the fixed clock. Message boxes, file dialogs, modal windows and the
 * desktop opener are scripted: answers are queued before the click that asks for them, and what
 * was shown or opened is read back afterwards. Exported files are checked by readers separate from
 * the writers: FreeXL for .xls cells, a small compound-file walk for .xls column widths, and the
 * package's sheet XML for .xlsx.
 */
#include "app/formmain.h"
#include "data/demodm.h"
#include "entry/entrytab.h"
#include "masterdata/mastertab.h"
#include "printing/report/preview.h"
#include "query/export.h"
#include "query/querytab.h"
#include "query/xlswriter.h"
#include "shell/clock.h"
#include "shell/desktop.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/operator.h"
#include "testsupport.h"
#include "text/numtext.h"
#include "widgets/controls.h"
#include "widgets/dbgrid.h"
#include "widgets/filedialogs.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>
#include <freexl.h>

namespace {

// A spreadsheet as an independent reader sees it.
struct Sheet {
    // Rows as the file declares them; for a long sheet this can exceed the lines held in text,
    // because readXls stops early.
    int rows = 0;
    int columns = 0;
    // Number cells read as "<number>" here; their values are kept in number instead.
    QVector<QVector<QString>> text;  // every cell's text; "<null>" for an empty cell
    QVector<QVector<int>> kind;      // FREEXL_CELL_*
    QVector<QVector<double>> number; // the value of a number cell, else 0
};

// Reads only the first worksheet. If FreeXL cannot open the file, rows and columns stay 0 and the
// vectors stay empty. The handle is closed on that path too.
Sheet readXls(const QString &path) {
    Sheet sheet;
    const void *handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        freexl_close(handle);
        return sheet;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    freexl_select_active_worksheet(handle, 0);
    freexl_worksheet_dimensions(handle, &rows, &columns);
    sheet.rows = int(rows);
    sheet.columns = columns;
    for (unsigned r = 0; r < rows; ++r) {
        QVector<QString> line;
        QVector<int> kinds;
        QVector<double> numbers;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            freexl_get_cell_value(handle, r, c, &v);
            kinds << v.type;
            // Integer cells are turned into doubles, so a test compares integer and double cells
            // the same way; text and null cells give 0.
            numbers << (v.type == FREEXL_CELL_DOUBLE ? v.value.double_value
                        : v.type == FREEXL_CELL_INT  ? double(v.value.int_value)
                                                     : 0.0);
            if (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT)
                line << QString::fromUtf8(v.value.text_value);
            else if (v.type == FREEXL_CELL_NULL)
                line << QStringLiteral("<null>");
            else
                line << QStringLiteral("<number>");
        }
        sheet.text << line;
        sheet.kind << kinds;
        sheet.number << numbers;
        // With more than 1000 rows, only rows 0 to 2 are kept. The break comes after row 2 is
        // appended, so text has three lines while rows keeps the full count, e.g. 65536.
        if (rows > 1000 && r == 2)
            break; // a long sheet: its size and first rows are enough
    }
    freexl_close(handle);
    return sheet;
}

// The column widths of an .xls as the file gives them (COLINFO records of
// the sheet), in characters. The workbook stream is found through the
// container's directory and read along its sector chain.
QMap<int, int> xlsColumnWidths(const QString &path) {
    // The whole file is read into memory; all offsets below are byte offsets into it.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray file = f.readAll();
    const auto u16 = [&file](qsizetype at) { return qFromLittleEndian<quint16>(file.constData() + at); };
    const auto u32 = [&file](qsizetype at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    // Sector s starts after the 512-byte header: sector 0 at byte 512, sector 3 at 2048.
    const auto sector = [](quint32 s) { return qsizetype(512) * (s + 1); };
    // The FAT, from the header's list of FAT sectors (enough for a test's sizes).
    QVector<quint32> fat;
    // Each FAT sector named in the list at 0x4C adds 128 four-byte entries. The count read at 0x2C
    // is capped at 109 list entries, so fat.size() is 128 times the number of sectors read.
    for (quint32 i = 0; i < std::min<quint32>(u32(0x2C), 109); ++i)
        for (int e = 0; e < 128; ++e)
            fat << u32(sector(u32(0x4C + 4 * i)) + 4 * e);
    QByteArray stream;
    // The directory begins at the sector read at 0x30. Entries are 128 bytes each, and only the
    // first four are examined.
    const qsizetype dir = sector(u32(0x30));
    for (int entry = 0; entry < 4; ++entry) {
        const qsizetype at = dir + 128 * entry;
        // The name's length comes from the 16-bit count at offset 64, taken as bytes including a
        // terminator: halved and less one. For example, 18 bytes give the 8 characters of
        // Workbook.
        if (QString::fromUtf16(reinterpret_cast<const char16_t *>(file.constData() + at), u16(at + 64) / 2 - 1) !=
            QLatin1String("Workbook"))
            continue;
        // Follows the chain from the start sector at offset 116, one 512-byte sector per step,
        // until the size at offset 120 is reached or the next index is not a FAT entry. The last
        // sector can add bytes past the stream's real end.
        for (quint32 s = u32(at + 116); s < quint32(fat.size()) && stream.size() < u32(at + 120); s = fat[s])
            stream.append(file.mid(sector(s), 512));
    }
    QMap<int, int> widths;
    int eofs = 0;
    // Each record is a 16-bit type and a 16-bit size followed by that many bytes. Scanning stops
    // at the stream's end or after the second record of type 0x000A.
    for (qsizetype at = 0; at + 4 <= stream.size() && eofs < 2;) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        const quint16 size = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        if (type == 0x000A)
            ++eofs;
        // In a record of type 0x007D, the first and last column (offsets 4 and 6) share the width
        // at offset 8, given in 1/256 of a character: 6656 gives 26. A later record for the same
        // column overwrites an earlier one.
        if (type == 0x007D)
            for (int c = qFromLittleEndian<quint16>(stream.constData() + at + 4);
                 c <= qFromLittleEndian<quint16>(stream.constData() + at + 6); ++c)
                widths[c] = qFromLittleEndian<quint16>(stream.constData() + at + 8) / 256;
        at += 4 + size;
    }
    return widths;
}

// The column widths of an .xlsx (the <col> elements of its sheet), in
// whole characters: the file adds a few pixels' padding to each.
QMap<int, int> xlsxColumnWidths(const QString &path) {
    const QString sheet = QString::fromUtf8(PackagePart(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    // The attributes must appear in the order min, max, width; a <col> written in another order is
    // not matched.
    static const QRegularExpression col(QStringLiteral("<col min=\"([0-9]+)\" max=\"([0-9]+)\" width=\"([0-9.]+)\""));
    QMap<int, int> widths;
    for (const QRegularExpressionMatch &m : col.globalMatch(sheet))
        for (int c = m.captured(1).toInt(); c <= m.captured(2).toInt(); ++c)
            widths[c - 1] = static_cast<int>(m.captured(3).toDouble());
    return widths;
}

} // namespace

// Each test function gets its own fixture and main window; the private helpers reach the query tab
// and its query through m_f.
class TestQueryTab : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { Clock::SetFixed(QDateTime()); }
    void init();
    void cleanup();

    void search_data();
    void search();
    void otherReadingsWhenTheInitialsFindNothing_data();
    void otherReadingsWhenTheInitialsFindNothing();
    void badDateEmptiesTheList();
    void slipWithATimeIsListedOnItsDay();
    void enteringTheTabShowsTheLast30Days();
    void voidedSlipsAreRed();
    void voidAsksAndRefreshes_data();
    void voidAsksAndRefreshes();
    void modifyIsForTheSuperUser();
    void modifyLoadsTheSlipAndSaveUpdatesIt();
    void voidSlipComesBackOnlyKnowinglyAndPrintsMarked();
    void ctrlDeleteRemovesTheRow_data();
    void ctrlDeleteRemovesTheRow();
    void exportXls();
    void exportNaming_data();
    void exportNaming();
    void exportDeclinedOverwriteKeepsTheFile();
    void exportXlsx();
    void exportAsksBeforeReplacingTheFinalName();
    void exportSaysWhereItWentOrWhyNot();
    void exportLeavesAReadOnlyFileAlone_data();
    void exportLeavesAReadOnlyFileAlone();
    void exportReplacesALinkInsteadOfWritingThroughIt();
    void exportRowLimit_data();
    void exportRowLimit();
    void exportColumnsFitTheirContents_data();
    void exportColumnsFitTheirContents();
    void exportStoppedLeavesNoFile_data();
    void exportStoppedLeavesNoFile();
    void exportThroughTheFileDialog();

private:
    // Valid only between init and cleanup, while m_f holds a fixture.
    TQueryTab &tab() { return *m_f->form->TabSheet2; }
    void exec(const QString &sql);
    void addSlip(const QString &djh, const QString &name, const QString &initials, const QString &date,
                 const QString &payment, double total, const QString &voided = QString());
    QStringList listed();
    std::unique_ptr<MainWindowFixture> m_f;
    // Files the export handed to the desktop opener, in order, as recorded by the opener set in
    // init; nothing is actually launched.
    QStringList m_opened;
};

void TestQueryTab::initTestCase() {
    Look::Apply(*qApp);
    // Fixed at 2026-12-11 09:30, so the 30 days the tab shows on entry run from 2026-11-11 to
    // 2026-12-11, and slip 4 (2026-10-01) falls outside them.
    Clock::SetFixed(QDateTime(QDate(2026, 12, 11), QTime(9, 30)));
}

void TestQueryTab::init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->form->FormShow();
    // Scripted file dialogs take their answers from FileDialogs::QueueAnswer rather than showing.
    FileDialogs::SetScripted(true);
    m_opened.clear();
    Desktop::SetOpener([this](const QString &file) {
        m_opened << file;
        return true;
    });
    // Seed data: slip 1 is cash 100 on 12-01; slip 2 is card 200 on 12-05 and voided; slip 3 is
    // card 300.5 on 12-10; slip 4 is cash 50 on 10-01. Expected lists and sums throughout follow
    // from these, e.g. the 30-day list holds 1, 2 and 3 for 600.5.
    addSlip(QStringLiteral("0000000001"), QStringLiteral("张三"), "zs", "2026-12-01", QStringLiteral("现金"), 100);
    addSlip(QStringLiteral("0000000002"), QStringLiteral("李四"), "ls", "2026-12-05", QStringLiteral("刷卡"), 200,
            QStringLiteral("是"));
    addSlip(QStringLiteral("0000000003"), QStringLiteral("张大明"), "zdm", "2026-12-10", QStringLiteral("刷卡"), 300.5);
    addSlip(QStringLiteral("0000000004"), QStringLiteral("王五"), "ww", "2026-10-01", QStringLiteral("现金"), 50);
    // Entering fills the date fields and searches, so every test starts with slips 1 to 3 listed.
    tab().Enter();
}

void TestQueryTab::cleanup() {
    FileDialogs::SetScripted(false);
    m_f.reset();
}

void TestQueryTab::exec(const QString &sql) {
    // On failure the current test is marked failed with the SQL as message. Because QVERIFY2
    // returns only from this helper, the calling test goes on running.
    QVERIFY2(QSqlQuery(m_f->dm->democnn.Database()).exec(sql), qPrintable(sql));
}

void TestQueryTab::addSlip(const QString &djh, const QString &name, const QString &initials, const QString &date,
                           const QString &payment, double total, const QString &voided) {
    // The total is written to zje, dj1 and je1 alike (%6 three times) with quantity 1, so price,
    // amount and total agree. The date gets a midnight time, and an omitted voided flag is stored
    // as an empty string.
    exec(QStringLiteral("insert into app_djb (djh, khxm, pyzjh, drq, fkfs, zje, ys, spmc1, dj1, sl1, je1, sfzf) "
                        "values ('%1', '%2', '%3', '%4 00:00:00', '%5', %6, '白', '冰箱', %6, 1, %6, '%7')")
             .arg(djh, name, initials, date, payment)
             .arg(total)
             .arg(voided));
}

// Returns the last digit of each listed slip number, in list order, or "<closed>" when the query
// is not open. The slips seeded here differ in their last digit.
QStringList TestQueryTab::listed() {
    QStringList out;
    TQuery &q = m_f->dm->qdjcx;
    if (!q.Active())
        return {QStringLiteral("<closed>")};
    const int djh = q.FieldIndex(QStringLiteral("djh"));
    for (int r = 0; r < q.RecordCount(); ++r) {
        // Rows are fetched lazily; fetching up to r+1 loads row r before its text is read.
        q.FetchUpTo(r + 1);
        out << q.Text(r, djh).right(1);
    }
    return out;
}

// rb1 lists card slips, rb2 cash slips and rb3 both, as the card and cash rows show. Empty dates
// lift the 30-day range, so slip 4 appears. Sums count voided slip 2 too: 100+200+300.5+50 =
// 650.5.
void TestQueryTab::search_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("payment"); // rb1, rb2 or rb3
    QTest::addColumn<QStringList>("slips");
    QTest::addColumn<QString>("sum");
    QTest::newRow("everything, voided included") << ""
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "rb3" << QStringList{"1", "2", "3", "4"} << "650.5";
    // The name matches from its start: 张 finds 张三 and 张大明, giving 100+300.5 = 400.5.
    QTest::newRow("beginning of the name") << QStringLiteral("张") << ""
                                           << ""
                                           << ""
                                           << "rb3" << QStringList{"1", "3"} << "400.5";
    // Typed Latin letters match the beginning of the stored initials, in either case.
    QTest::newRow("initials") << "z"
                              << ""
                              << ""
                              << ""
                              << "rb3" << QStringList{"1", "3"} << "400.5";
    QTest::newRow("initials in upper case") << "ZD"
                                            << ""
                                            << ""
                                            << ""
                                            << "rb3" << QStringList{"3"} << "300.5";
    QTest::newRow("whole number") << ""
                                  << "0000000002"
                                  << ""
                                  << ""
                                  << "rb3" << QStringList{"2"} << "200";
    // The number is matched whole, so 2 finds nothing and the sum shows 0.
    QTest::newRow("number without its zeros") << ""
                                              << "2"
                                              << ""
                                              << ""
                                              << "rb3" << QStringList{} << "0";
    // Both ends of the range are inclusive: 12-05 to 12-10 gives slips 2 and 3, 500.5.
    QTest::newRow("both days included") << ""
                                        << ""
                                        << "2026-12-05"
                                        << "2026-12-10"
                                        << "rb3" << QStringList{"2", "3"} << "500.5";
    QTest::newRow("from after to") << ""
                                   << ""
                                   << "2026-12-10"
                                   << "2026-12-05"
                                   << "rb3" << QStringList{} << "0";
    QTest::newRow("card") << ""
                          << ""
                          << ""
                          << ""
                          << "rb1" << QStringList{"2", "3"} << "500.5";
    QTest::newRow("cash") << ""
                          << ""
                          << ""
                          << ""
                          << "rb2" << QStringList{"1", "4"} << "150";
    QTest::newRow("name and card") << QStringLiteral("张") << ""
                                   << ""
                                   << ""
                                   << "rb1" << QStringList{"3"} << "300.5";
}

// The date fields here keep the 30-day range set by init; slip 5 (12-08) and slips 1 and 3 fall
// inside it.
void TestQueryTab::otherReadingsWhenTheInitialsFindNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("payment");
    QTest::addColumn<QStringList>("slips");
    QTest::addColumn<QString>("sum");
    // Slip 5 is 曾志伟's, stored with the initials czw; 曾 also reads zeng.
    QTest::newRow("the stored initials") << "czw"
                                         << "rb3" << QStringList{"5"} << "70";
    QTest::newRow("another reading") << "zzw"
                                     << "rb3" << QStringList{"5"} << "70";
    QTest::newRow("its beginning, in capitals") << "ZZ"
                                                << "rb3" << QStringList{"5"} << "70";
    // The other reading still honours the payment choice, and slip 5 is paid by card.
    QTest::newRow("another reading, paid otherwise") << "zzw"
                                                     << "rb2" << QStringList{} << "0";
    // z already matches zs and zdm, so the other reading of 曾 is never tried and slip 5 stays out.
    QTest::newRow("found by the stored initials: no second try") << "z"
                                                                 << "rb3" << QStringList{"1", "3"} << "400.5";
    QTest::newRow("no reading at all") << "xyz"
                                       << "rb3" << QStringList{} << "0";
}

void TestQueryTab::otherReadingsWhenTheInitialsFindNothing() {
    QFETCH(QString, typed);
    QFETCH(QString, payment);
    QFETCH(QStringList, slips);
    QFETCH(QString, sum);
    // Slip 5 is added after init, so it shows only once the click searches again.
    addSlip(QStringLiteral("0000000005"), QStringLiteral("曾志伟"), "czw", "2026-12-08", QStringLiteral("刷卡"), 70);
    tab().Edit37->setText(typed);
    tab().findChild<QRadioButton *>(payment)->setChecked(true);
    QTest::mouseClick(tab().BitBtn15, Qt::LeftButton);
    QCOMPARE(listed(), slips);
    QCOMPARE(tab().SumText(), sum);
}

void TestQueryTab::search() {
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, payment);
    QFETCH(QStringList, slips);
    QFETCH(QString, sum);
    tab().Edit37->setText(name);
    tab().Edit38->setText(number);
    tab().Edit39->setText(from);
    tab().Edit40->setText(to);
    tab().findChild<QRadioButton *>(payment)->setChecked(true);
    QTest::mouseClick(tab().BitBtn15, Qt::LeftButton);
    QCOMPARE(listed(), slips);
    QCOMPARE(tab().SumText(), sum);
    // None of these searches may bring up a message.
    QVERIFY(Msg::TakeShown().isEmpty());
}

// Month 13 fails to parse. The one message quotes the bad text, and the grid is emptied, but the
// sum keeps the figure from before the click.
void TestQueryTab::badDateEmptiesTheList() {
    const QString before = tab().SumText();
    tab().Edit39->setText(QStringLiteral("2026-13-01"));
    QTest::mouseClick(tab().BitBtn15, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("'2026-13-01' is not a valid date and time."));
    QCOMPARE(tab().DBGrid1->model()->rowCount(), 0);
    QCOMPARE(tab().SumText(), before);
}

// Leaving the tab and coming back clears the name, resets the 30-day dates and searches again:
// 100+200+300.5 = 600.5, voided slip 2 included.
void TestQueryTab::enteringTheTabShowsTheLast30Days() {
    m_f->select(m_f->form->TabSheet1);
    tab().Edit37->setText(QStringLiteral("李"));
    m_f->select(m_f->form->TabSheet2);
    QCOMPARE(tab().Edit37->text(), QString());
    QCOMPARE(tab().Edit39->text(), QStringLiteral("2026-11-11"));
    QCOMPARE(tab().Edit40->text(), QStringLiteral("2026-12-11"));
    QCOMPARE(listed(), (QStringList{"1", "2", "3"}));
    QCOMPARE(tab().SumText(), QStringLiteral("600.5"));
    // 40 columns, the last one (index 39) being the voided flag.
    QCOMPARE(tab().DBGrid1->model()->columnCount(), 40);
    QCOMPARE(tab().DBGrid1->model()->headerData(39, Qt::Horizontal).toString(), QStringLiteral("作废否"));
    QCOMPARE(tab().DBGrid1->columnWidth(3), 161);
}

void TestQueryTab::voidedSlipsAreRed() {
    // The argument is the row; row 1 is slip 2, the only voided slip.
    QCOMPARE(tab().DBGrid1DrawColumnCell(0), QColor(Qt::black));
    QCOMPARE(tab().DBGrid1DrawColumnCell(1), QColor(255, 0, 0));
    QCOMPARE(tab().DBGrid1DrawColumnCell(2), QColor(Qt::black));
}

void TestQueryTab::voidAsksAndRefreshes_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestQueryTab::voidAsksAndRefreshes() {
    QFETCH(bool, yes);
    // Row 2 of the list is slip 3.
    m_f->dm->qdjcx.SetRecNo(2); // 0000000003
    const QString sum = tab().SumText();
    // The answer is queued before the click because the question is asked during it.
    Msg::QueueAnswer(yes ? Msg::Answer::Yes : Msg::Answer::No);
    QTest::mouseClick(tab().BitBtn18, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("询问"));
    QCOMPARE(shown[0].text, QStringLiteral("您确定要作废单据号为：0000000003客户姓名为：张大明记录吗？"));
    // Yes voids slip 3 and reopens the list, moving the cursor to row 0; No leaves the slip black
    // and the cursor on row 2. The sum is the same either way, because voided slips count in it.
    QCOMPARE(tab().DBGrid1DrawColumnCell(2), yes ? QColor(255, 0, 0) : QColor(Qt::black));
    QCOMPARE(m_f->dm->qdjcx.RecNo(), yes ? 0 : 2);
    QCOMPARE(tab().SumText(), sum);
}

void TestQueryTab::modifyIsForTheSuperUser() {
    // Any operator other than 001 is refused.
    Operator::SetCurrent(QStringLiteral("002"));
    // Unsaved text on the entry tab must survive the refusal.
    m_f->form->TabSheet1->SetText(1, QStringLiteral("未保存的"));
    QTest::mouseClick(tab().BitBtn17, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("您不是超级用户(001)登录的,不能使用本功能。"));
    QCOMPARE(m_f->form->TabSheet1->Text(1), QStringLiteral("未保存的"));
}

void TestQueryTab::modifyLoadsTheSlipAndSaveUpdatesIt() {
    // Slip 2 gets a stored quantity of 0 and a total of 0, so the load shows how each zero comes
    // back.
    exec(QStringLiteral("update app_djb set ys = '黑', fkfs = '现金', sl1 = 0, zje = 0, kpy = '王丽', xsy = '张伟', "
                        "xlh2 = 'SN2', lxdh = '139' where djh = '0000000002'"));
    m_f->select(m_f->form->TabSheet2);
    // Row 1 is slip 2.
    m_f->dm->qdjcx.SetRecNo(1);
    QTest::mouseClick(tab().BitBtn17, Qt::LeftButton);
    TEntryTab &e = *m_f->form->TabSheet1;
    QCOMPARE(m_f->form->pg1->currentWidget(), m_f->form->TabSheet1);
    QVERIFY(e.rbb2->isChecked());
    QVERIFY(e.rbb4->isChecked());
    QCOMPARE(e.Text(1), QStringLiteral("李四"));
    QCOMPARE(e.Text(2), QStringLiteral("139"));
    // The midnight time stored by addSlip is not shown.
    QCOMPARE(e.Text(4), QStringLiteral("2026-12-05"));
    QCOMPARE(e.Text(5), QStringLiteral("0000000002"));
    QCOMPARE(e.Text(13), QStringLiteral("200"));
    QCOMPARE(e.Text(19), QString()); // a stored 0 comes back empty
    QCOMPARE(e.Text(25), QStringLiteral("200"));
    QCOMPARE(e.Text(31), QStringLiteral("0")); // the total comes back even when 0
    QCOMPARE(e.Text(32), QStringLiteral("元整"));
    QCOMPARE(e.ComboBox1->currentText(), QStringLiteral("王丽"));
    QCOMPARE(e.ComboBox2->currentText(), QStringLiteral("张伟"));
    QCOMPARE(e.Text(34), QStringLiteral("SN2"));

    // Quantity 2 at price 200. The save must update the same row (count 1, iid 2) to a total of
    // 400 without adding a slip (still 4 rows).
    e.SetText(19, QStringLiteral("2"));
    QTest::mouseClick(e.BitBtn5, Qt::LeftButton);
    QSqlQuery q(m_f->dm->democnn.Database());
    q.exec(QStringLiteral("select count(*), max(iid), sum(zje) from app_djb where djh = '0000000002'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toInt(), 2);
    QCOMPARE(q.value(2).toDouble(), 400.0);
    q.exec(QStringLiteral("select count(*) from app_djb"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 4);
    // After saving, the entry tab offers the next free number, one past the four seeded.
    QCOMPARE(e.Text(5), QStringLiteral("0000000005")); // the next new slip
}

void TestQueryTab::voidSlipComesBackOnlyKnowinglyAndPrintsMarked() {
    // The preview below needs a print template.
    m_f->folder.InstallTemplate();
    m_f->select(m_f->form->TabSheet2);
    m_f->dm->qdjcx.SetRecNo(1); // 0000000002, void
    TEntryTab &e = *m_f->form->TabSheet1;
    // On No, the voided slip is not loaded and the query tab stays current.
    Msg::QueueAnswer(Msg::Answer::No);
    QTest::mouseClick(tab().BitBtn17, Qt::LeftButton);
    QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("询问"));
    QVERIFY2(shown[0].text.contains(QStringLiteral("0000000002")) && shown[0].text.contains(QStringLiteral("作废")),
             qPrintable(shown[0].text));
    QCOMPARE(e.Text(1), QString()); // not loaded
    QCOMPARE(m_f->form->pg1->currentWidget(), m_f->form->TabSheet2);

    Msg::QueueAnswer(Msg::Answer::Yes);
    QTest::mouseClick(tab().BitBtn17, Qt::LeftButton);
    QCOMPARE(e.Text(5), QStringLiteral("0000000002"));
    Report::Prepared shownPage;
    // The preview dialog is intercepted as it opens, and its current page is kept for inspection.
    Modal::Queue([&shownPage](QDialog &dialog) { shownPage = static_cast<TPreviewForm &>(dialog).Current(); });
    m_f->form->BitBtn26Click();
    QCOMPARE(shownPage.row.value(Report::VoidMarkField()), QStringLiteral("是"));
    // The page carries the (light grey) mark across its middle; a valid slip's does not.
    Report::Row valid = shownPage.row;
    valid.remove(Report::VoidMarkField());
    // Counts pixels darker than gray 230 in the middle of the page (2/5 to 3/5 on each axis), so
    // light grey ink counts. The same layout is drawn with and without the void field, and the
    // mark must add more than 50 such pixels.
    const auto middleInk = [&shownPage](const Report::Row &row) {
        const QImage page = Report::RenderImage(shownPage.layout, row, 50);
        int ink = 0;
        for (int y = page.height() * 2 / 5; y < page.height() * 3 / 5; ++y)
            for (int x = page.width() * 2 / 5; x < page.width() * 3 / 5; ++x)
                ink += qGray(page.pixel(x, y)) < 230 ? 1 : 0;
        return ink;
    };
    QVERIFY(middleInk(shownPage.row) > middleInk(valid) + 50);
}

void TestQueryTab::slipWithATimeIsListedOnItsDay() {
    // Typed on the entry tab with a time of day, as the date field allows.
    TEntryTab &e = *m_f->form->TabSheet1;
    // BitBtn4Click starts a new slip, numbered 0000000005 after the four seeded.
    e.BitBtn4Click(); // a new slip: number 0000000005
    e.SetText(1, QStringLiteral("赵六"));
    e.SetText(4, QStringLiteral("2026-12-11 9:30:00"));
    e.SetText(7, QStringLiteral("电视"));
    e.SetText(13, QStringLiteral("10"));
    e.SetText(19, QStringLiteral("1"));
    e.BitBtn5Click();
    // The upper date 2026-12-11 takes in a slip at 9:30 that day: 600.5 + 10 = 610.5.
    m_f->select(m_f->form->TabSheet2); // the last 30 days, to today 2026-12-11
    QCOMPARE(listed(), QStringList({"1", "2", "3", "5"}));
    QCOMPARE(tab().SumText(), QStringLiteral("610.5"));
    // With both dates on 12-11, only slip 5 remains.
    tab().Edit39->setText(QStringLiteral("2026-12-11"));
    tab().BitBtn15Click();
    QCOMPARE(listed(), QStringList({"5"}));
}

void TestQueryTab::ctrlDeleteRemovesTheRow_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestQueryTab::ctrlDeleteRemovesTheRow() {
    QFETCH(bool, ok);
    // Row 0 is slip 1, total 100.
    m_f->dm->qdjcx.SetRecNo(0);
    const QString sum = tab().SumText();
    const double deleted = m_f->dm->qdjcx.FieldByName(QStringLiteral("zje")).AsFloat();
    QVERIFY(deleted != 0);
    // Ok deletes and Cancel keeps. On Ok the sum drops by the deleted total: 600.5 - 100 = 500.5.
    Msg::QueueAnswer(ok ? Msg::Answer::Ok : Msg::Answer::Cancel);
    // The delete is triggered by Ctrl+Delete on the grid, not by a button.
    QTest::keyClick(tab().DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("Delete record?"));
    QCOMPARE(listed(), ok ? QStringList({"2", "3"}) : QStringList({"1", "2", "3"}));
    QCOMPARE(tab().DBGrid1->model()->rowCount(), ok ? 2 : 3);
    // The sum under the list counts the slips the list still holds.
    QCOMPARE(tab().SumText(), ok ? NumText::FloatToStr(NumText::StrToFloat(sum) - deleted) : sum);
}

void TestQueryTab::exportXls() {
    // Every note is set to NULL so that column 4 shows how a null cell is written.
    exec(QStringLiteral("update app_djb set bz = NULL"));
    tab().BitBtn15Click();
    // The cursor is moved first, to check that the export leaves it there.
    m_f->dm->qdjcx.SetRecNo(1);
    const QString file = m_f->folder.Path(QStringLiteral("list.xls"));
    FileDialogs::QueueAnswer(file, QStringLiteral("Excel文件(*.xls)"));
    QTest::mouseClick(tab().BitBtn16, Qt::LeftButton);
    QCOMPARE(m_opened, QStringList{file});
    const Sheet sheet = readXls(file);
    // A title row plus slips 1 to 3, across all 40 grid columns.
    QCOMPARE(sheet.rows, 4);
    QCOMPARE(sheet.columns, 40);
    QCOMPARE(sheet.text[0][0], QStringLiteral("单据号"));
    QCOMPARE(sheet.text[0][5], QStringLiteral("商品一"));
    QCOMPARE(sheet.text[0][39], QStringLiteral("作废否"));
    QCOMPARE(sheet.text[1][0], QStringLiteral("0000000001"));
    QCOMPARE(sheet.text[3][1], QStringLiteral("张大明"));
    // Prices, quantities and amounts are numbers a sheet can add up; the
    // date and the numbers with leading zeros stay text.
    QCOMPARE(sheet.kind[3][6], FREEXL_CELL_DOUBLE);
    // Column 6 of row 3 is slip 3's price, 300.5.
    QCOMPARE(sheet.number[3][6], 300.5);
    // Column 29 holds the totals: 100+200+300.5.
    QCOMPARE(sheet.number[1][29] + sheet.number[2][29] + sheet.number[3][29], 600.5); // the totals
    // Found by its title so the check does not depend on the column's position. Each slip has
    // quantity 1, so the column sums to 3.
    const int quantities = static_cast<int>(sheet.text[0].indexOf(QStringLiteral("数量一")));
    QVERIFY(quantities > 0);
    for (int row = 1; row <= 3; ++row)
        QCOMPARE(sheet.kind[row][quantities], FREEXL_CELL_DOUBLE);
    QCOMPARE(sheet.number[1][quantities] + sheet.number[2][quantities] + sheet.number[3][quantities], 3.0);
    // Column 32 is the date, written as text with the midnight time dropped.
    QCOMPARE(sheet.text[1][32], QStringLiteral("2026-12-01"));
    QVERIFY(sheet.kind[1][0] == FREEXL_CELL_SST_TEXT || sheet.kind[1][0] == FREEXL_CELL_TEXT);
    QCOMPARE(sheet.text[1][4], QStringLiteral("<null>")); // the null note
    QCOMPARE(sheet.text[2][39], QStringLiteral("是"));
    QCOMPARE(m_f->dm->qdjcx.RecNo(), 1); // the list is where it was
    QVERIFY(Msg::TakeShown().isEmpty());
}

void TestQueryTab::exportNaming_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // A name without an extension gets .xls; an extension in capitals is kept, not doubled.
    QTest::newRow("no extension") << "report"
                                  << "report.xls";
    QTest::newRow("upper-case extension") << "REPORT.XLS"
                                          << "REPORT.XLS";
    QTest::newRow("extension") << "list.xls"
                               << "list.xls";
}

void TestQueryTab::exportNaming() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    FileDialogs::QueueAnswer(m_f->folder.Path(typed), QStringLiteral("Excel文件(*.xls)"));
    tab().BitBtn16Click();
    QVERIFY(QFile::exists(m_f->folder.Path(written)));
    // Four rows: the titles and the three listed slips.
    QCOMPARE(readXls(m_f->folder.Path(written)).rows, 4);
}

void TestQueryTab::exportDeclinedOverwriteKeepsTheFile() {
    // An existing file of that name brings up the replace question.
    m_f->folder.WriteFile(QStringLiteral("old.xls"), "an older export");
    FileDialogs::QueueAnswer(m_f->folder.Path(QStringLiteral("old.xls")), QStringLiteral("Excel文件(*.xls)"));
    Msg::QueueAnswer(Msg::Answer::No);
    tab().BitBtn16Click();
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("该文件已经存在，要覆盖吗？"));
    QCOMPARE(m_f->folder.ReadFile(QStringLiteral("old.xls")), QByteArray("an older export"));
    QVERIFY(m_opened.isEmpty());
    // Cancelling the file dialog writes nothing and says nothing.
    FileDialogs::QueueAnswer(QString());
    tab().BitBtn16Click();
    QVERIFY(Msg::TakeShown().isEmpty());
    QVERIFY(m_opened.isEmpty());
}

void TestQueryTab::exportXlsx() {
    // The name list, given with the .xlsx filter, is written as list.xlsx.
    FileDialogs::QueueAnswer(m_f->folder.Path(QStringLiteral("list")), QStringLiteral("Excel 2007+ (*.xlsx)"));
    tab().BitBtn16Click();
    const QString file = m_f->folder.Path(QStringLiteral("list.xlsx"));
    QCOMPARE(m_opened, QStringList{file});
    const QString sheet = QString::fromUtf8(PackagePart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    QVERIFY2(sheet.contains(QLatin1String("<sheetData>")), "not an xlsx package");
    // G4 is 单价一 of the third slip: a number cell; A2 the slip number, text.
    static const QRegularExpression g4(QStringLiteral("<c r=\"G4\"([^>]*)><v>([^<]*)</v>"));
    const QRegularExpressionMatch m = g4.match(sheet);
    QVERIFY(m.hasMatch());
    QVERIFY2(!m.captured(1).contains(QLatin1String("t=")), qPrintable(m.captured(0)));
    QCOMPARE(m.captured(2), QStringLiteral("300.5"));
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"A2\"[^>]* t=\""))));
    // The quantities too are numbers: the column headed 数量一 holds cells
    // that carry no text type.
    const QRegularExpressionMatch head =
        QRegularExpression(QStringLiteral("<c r=\"([A-Z]+)1\"[^>]*><is><t>数量一</t>")).match(sheet);
    QVERIFY(head.hasMatch());
    for (int row = 2; row <= 4; ++row) {
        const QRegularExpressionMatch cell =
            QRegularExpression(QStringLiteral("<c r=\"%1%2\"([^>]*)><v>([^<]*)</v>").arg(head.captured(1)).arg(row))
                .match(sheet);
        QVERIFY2(cell.hasMatch() && !cell.captured(1).contains(QLatin1String("t=")) &&
                     cell.captured(2) == QLatin1String("1"),
                 qPrintable(cell.captured(0)));
    }
    // The title row stays in view and the columns fit their titles.
    QVERIFY(sheet.contains(QLatin1String("state=\"frozen\"")));
    QVERIFY(sheet.contains(QLatin1String("<col ")));
    QVERIFY(PackagePart(file, QStringLiteral("xl/styles.xml")).contains("<b/>"));
    // Nothing is left beside it.
    const QStringList beside =
        QDir(m_f->folder.Path(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(!beside.join(QLatin1Char(' ')).contains(QLatin1String("export")),
             qPrintable(beside.join(QLatin1Char(' '))));
}

void TestQueryTab::exportAsksBeforeReplacingTheFinalName() {
    // "old" becomes old.xls; an old.xls already there is not replaced unasked.
    m_f->folder.WriteFile(QStringLiteral("old.xls"), "another workbook");
    FileDialogs::QueueAnswer(m_f->folder.Path(QStringLiteral("old")), QStringLiteral("Excel文件(*.xls)"));
    Msg::QueueAnswer(Msg::Answer::No);
    tab().BitBtn16Click();
    QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("该文件已经存在，要覆盖吗？"));
    QCOMPARE(m_f->folder.ReadFile(QStringLiteral("old.xls")), QByteArray("another workbook"));
    FileDialogs::QueueAnswer(m_f->folder.Path(QStringLiteral("old")), QStringLiteral("Excel文件(*.xls)"));
    Msg::QueueAnswer(Msg::Answer::Yes);
    tab().BitBtn16Click();
    // On Yes the question is the only message, and old.xls is overwritten with a real workbook.
    QCOMPARE(Msg::TakeShown().size(), 1);
    QCOMPARE(readXls(m_f->folder.Path(QStringLiteral("old.xls"))).rows, 4);
}

void TestQueryTab::exportSaysWhereItWentOrWhyNot() {
    // No folder to write into: the reason is shown, nothing is opened.
    const QString nowhere = m_f->folder.Path(QStringLiteral("no such folder/list.xls"));
    for (const QString &filter : {QStringLiteral("Excel文件(*.xls)"), QStringLiteral("Excel 2007+ (*.xlsx)")}) {
        FileDialogs::QueueAnswer(nowhere, filter);
        tab().BitBtn16Click();
        const QList<Msg::Shown> shown = Msg::TakeShown();
        QCOMPARE(shown.size(), 1);
        // The message must start with the failure, name the file and name the missing folder in
        // native separators.
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("导出失败")) &&
                     shown[0].text.contains(QStringLiteral("list.xls")) &&
                     shown[0].text.contains(
                         QStringLiteral("文件夹“%1”不存在")
                             .arg(QDir::toNativeSeparators(m_f->folder.Path(QStringLiteral("no such folder"))))),
                 qPrintable(shown[0].text));
    }
    QVERIFY(m_opened.isEmpty());
    // Written, but no program to open it: where it went.
    Desktop::SetOpener([](const QString &) { return false; });
    FileDialogs::QueueAnswer(m_f->folder.Path(QStringLiteral("list.xls")), QStringLiteral("Excel文件(*.xls)"));
    tab().BitBtn16Click();
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QDir::toNativeSeparators(m_f->folder.Path(QStringLiteral("list.xls")))),
             qPrintable(shown[0].text));
}

void TestQueryTab::exportLeavesAReadOnlyFileAlone_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::newRow("xls") << "kept.xls"
                         << "Excel文件(*.xls)";
    QTest::newRow("xlsx") << "kept.xlsx"
                          << "Excel 2007+ (*.xlsx)";
}

void TestQueryTab::exportLeavesAReadOnlyFileAlone() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    m_f->folder.WriteFile(name, "the month's report");
    // Read access for owner and group only; no write bits.
    QVERIFY(QFile::setPermissions(m_f->folder.Path(name), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    FileDialogs::QueueAnswer(m_f->folder.Path(name), filter);
    Msg::QueueAnswer(Msg::Answer::Yes); // were it asked whether to replace it
    tab().BitBtn16Click();
    const QList<Msg::Shown> shown = Msg::TakeShown();
    // Exactly one message, the refusal mentioning 只读, so no replace question came before it.
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("导出失败")) && shown[0].text.contains(QStringLiteral("只读")),
             qPrintable(shown[0].text));
    QCOMPARE(m_f->folder.ReadFile(name), QByteArray("the month's report"));
    QVERIFY(m_opened.isEmpty());
    // The writers below the question refuse it as well.
    QVERIFY_THROWS_EXCEPTION(Exception, Export::WriteXlsx(m_f->folder.Path(name), {QStringLiteral("a")}, {},
                                                          [](Export::XlsxWriter &) { return true; }));
    XlsWriter xls;
    xls.SetColumns({QStringLiteral("a")}, {});
    QVERIFY_THROWS_EXCEPTION(Exception, xls.Save(m_f->folder.Path(name)));
    QCOMPARE(m_f->folder.ReadFile(name), QByteArray("the month's report"));
}

void TestQueryTab::exportReplacesALinkInsteadOfWritingThroughIt() {
    // A link planted under the chosen name points at somebody else's file.
    m_f->folder.WriteFile(QStringLiteral("victim"), "not yours");
    // The same planted link is tried under each extension in turn.
    for (const QString &name : {QStringLiteral("a.xls"), QStringLiteral("a.xlsx")}) {
        QVERIFY(QFile::link(m_f->folder.Path(QStringLiteral("victim")), m_f->folder.Path(name)));
        FileDialogs::QueueAnswer(m_f->folder.Path(name), QString());
        Msg::QueueAnswer(Msg::Answer::Yes);
        tab().BitBtn16Click();
        // The link's target is untouched, and the chosen name is now a file of its own.
        QCOMPARE(m_f->folder.ReadFile(QStringLiteral("victim")), QByteArray("not yours"));
        QVERIFY(!QFileInfo(m_f->folder.Path(name)).isSymLink());
        // The messages are taken and dropped, so the next name starts with none recorded.
        Msg::TakeShown();
    }
}

void TestQueryTab::exportRowLimit_data() {
    QTest::addColumn<int>("slips");
    QTest::addColumn<bool>("asked");
    // 65535 slips plus the title row fill exactly 65536 rows; one more slip brings up the
    // question.
    QTest::newRow("65,535 fit without a question") << 65535 << false;
    QTest::newRow("65,536 bring the question") << 65536 << true;
}

void TestQueryTab::exportRowLimit() {
    QFETCH(int, slips);
    QFETCH(bool, asked);
    QSqlDatabase db = m_f->dm->democnn.Database();
    // Only the slips made here are listed.
    exec(QStringLiteral("delete from app_djb"));
    // All the inserts run inside one transaction and are committed once.
    QVERIFY(db.transaction());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into app_djb (djh, khxm, pyzjh, zje) values (?, ?, 'k', 1)"));
    for (int i = 1; i <= slips; ++i) {
        // Ten digits with leading zeros: 1 gives 0000000001.
        q.addBindValue(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("客户%1").arg(i % 100));
        QVERIFY(q.exec());
    }
    QVERIFY(db.commit());
    // Empty dates lift the 30-day range so every inserted slip is listed.
    tab().Edit39->setText(QString());
    tab().Edit40->setText(QString());
    tab().BitBtn15Click();
    FileDialogs::QueueAnswer(m_f->folder.Path(QStringLiteral("big.xls")), QStringLiteral("Excel文件(*.xls)"));
    // This answers the question about continuing; with 65535 slips no question is asked and the
    // answer goes unused.
    Msg::QueueAnswer(Msg::Answer::Yes);
    tab().BitBtn16Click();
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), asked ? 2 : 0);
    if (asked) {
        QCOMPARE(shown[0].text, QStringLiteral("需要导出的数据过大，Excel最大只能容纳65536行,是否还要继续？"));
        // Afterwards: how many went in, how many did not, and why.
        QVERIFY2(shown[1].text.startsWith(QStringLiteral("已导出 65535 行到：")) &&
                     shown[1].text.contains(QStringLiteral("另有 1 行没有导出")) &&
                     shown[1].text.contains(QStringLiteral("65536 行")) &&
                     shown[1].text.contains(QStringLiteral(".xlsx")),
                 qPrintable(shown[1].text));
    }
    QCOMPARE(m_opened.size(), 1); // and the sheet is opened all the same
    const Sheet sheet = readXls(m_f->folder.Path(QStringLiteral("big.xls")));
    // Rows is 65536 in both cases: the title row and at most 65535 slips. readXls keeps only the
    // first three rows of a sheet this long.
    QCOMPARE(sheet.rows, 65536); // the titles and 65,535 slips at most
    QCOMPARE(sheet.text[1][0], QStringLiteral("0000000001"));
    // The slips went to the file without piling up in the list, which still
    // holds no more than it had read to show them.
    QVERIFY2(m_f->dm->qdjcx.FetchedCount() < 1000, qPrintable(QString::number(m_f->dm->qdjcx.FetchedCount())));
}

void TestQueryTab::exportColumnsFitTheirContents_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::newRow("xls") << "wide.xls"
                         << "Excel文件(*.xls)";
    QTest::newRow("xlsx") << "wide.xlsx"
                          << "Excel 2007+ (*.xlsx)";
}

void TestQueryTab::exportColumnsFitTheirContents() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    // A twelve-character address, a remark far too long for any screen,
    // and an amount wider than its short title.
    exec(QStringLiteral("update app_djb set khdz = '北京市朝阳区建国路八十号' where djh = '0000000001'"));
    // Forty copies of one character, well past the 60-character cap.
    exec(QStringLiteral("update app_djb set bz = '%1' where djh = '0000000002'").arg(QString(40, QChar(0x957F))));
    exec(QStringLiteral("update app_djb set zje = 1234567.5 where djh = '0000000003'"));
    tab().BitBtn15Click();
    FileDialogs::QueueAnswer(m_f->folder.Path(name), filter);
    tab().BitBtn16Click();
    QVERIFY(Msg::TakeShown().isEmpty());
    // The widths are read back from the file in the chosen format.
    const QMap<int, int> widths = name.endsWith(QLatin1String(".xlsx")) ? xlsxColumnWidths(m_f->folder.Path(name))
                                                                        : xlsColumnWidths(m_f->folder.Path(name));
    QCOMPARE(widths.size(), 40);
    QStringList titles; // the grid's visible columns, as exported
    // Hidden grid columns are skipped, so an index in titles is a column index in the file.
    for (int c = 0; c < tab().DBGrid1->model()->columnCount(); ++c)
        if (!tab().DBGrid1->isColumnHidden(c))
            titles << tab().DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(widths[titles.indexOf(QStringLiteral("客户地址"))], 26); // 24 and a little air
    QCOMPARE(widths[titles.indexOf(QStringLiteral("说明"))], 60);     // capped
    QCOMPARE(widths[titles.indexOf(QStringLiteral("单据号"))], 12);   // "0000000001"
    QCOMPARE(widths[titles.indexOf(QStringLiteral("合计金额"))], 12); // "1234567.50"
}

void TestQueryTab::exportStoppedLeavesNoFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::newRow("xls") << "month.xls"
                         << "Excel文件(*.xls)";
    QTest::newRow("xlsx") << "month.xlsx"
                          << "Excel 2007+ (*.xlsx)";
}

void TestQueryTab::exportStoppedLeavesNoFile() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QSqlDatabase db = m_f->dm->democnn.Database();
    QVERIFY(db.transaction());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into app_djb (djh, khxm, pyzjh, zje) values (?, '客户', 'kh', 1)"));
    // 4990 slips (10 to 4999), so the export runs long enough for its progress window to appear
    // and be stopped.
    for (int i = 10; i < 5000; ++i) {
        q.addBindValue(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
        QVERIFY(q.exec());
    }
    QVERIFY(db.commit());
    tab().Edit39->setText(QString());
    tab().Edit40->setText(QString());
    tab().BitBtn15Click();
    // Last month's export is there; the operator agrees to replace it, then
    // presses 取消 on the progress window.
    m_f->folder.WriteFile(name, "last month");
    FileDialogs::QueueAnswer(m_f->folder.Path(name), filter);
    Msg::QueueAnswer(Msg::Answer::Yes);
    // A delay of 0 shows the progress window at once; it is set back to 500 after the click.
    Export::SetProgressDelay(0);
    QString label;
    QTimer press;
    // Fires from the event loop the export runs while it works. It records the visible progress
    // window's label, clicks its 取消 button and stops itself, so a timer still running after the
    // export means no window was found.
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QProgressDialog *p : m_f->form->findChildren<QProgressDialog *>()) {
            if (!p->isVisible())
                continue;
            label = p->findChild<QLabel *>()->text();
            for (QPushButton *b : p->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("取消"))
                    QTest::mouseClick(b, Qt::LeftButton);
            press.stop();
        }
    });
    press.start(0);
    tab().BitBtn16Click();
    Export::SetProgressDelay(500);
    QVERIFY(!press.isActive()); // the window came, and 取消 was pressed
    QVERIFY2(label.contains(QStringLiteral("正在导出")), qPrintable(label));
    QCOMPARE(Msg::TakeShown().size(), 1); // only the question about replacing
    QCOMPARE(m_f->folder.ReadFile(name), QByteArray("last month"));
    QVERIFY(m_opened.isEmpty());
    const QStringList beside =
        QDir(m_f->folder.Path(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // No work file named with export, and none starting with month.xls., may remain.
    QVERIFY2(!beside.join(QLatin1Char(' ')).contains(QLatin1String("export")) &&
                 !beside.join(QLatin1Char(' ')).contains(QLatin1String("month.xls.")),
             qPrintable(beside.join(QLatin1Char(' '))));
    // Not stopped, the same export goes through.
    FileDialogs::QueueAnswer(m_f->folder.Path(name), filter);
    Msg::QueueAnswer(Msg::Answer::Yes);
    tab().BitBtn16Click();
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(m_f->folder.ReadFile(name) != QByteArray("last month"));
}

void TestQueryTab::exportThroughTheFileDialog() {
    // Qt's own chooser, worked from the keyboard: a folder and an older
    // export are listed with their kind and date in Chinese; the name is
    // typed, the newer format picked, and Enter saves.
    QVERIFY(QDir(m_f->folder.Path(QString())).mkdir(QStringLiteral("上月")));
    m_f->folder.WriteFile(QStringLiteral("old.xls"), "an older export");
    // From here the dialogs are real: file dialogs are unscripted, and Modal runs the queued
    // callback on the dialog once it is shown.
    FileDialogs::SetScripted(false);
    Modal::SetScripted(true);
    QStringList headers, folderRow, fileRow;
    Modal::Queue([&](QDialog &d) {
        auto &dialog = static_cast<QFileDialog &>(d);
        dialog.setDirectory(m_f->folder.Path(QString()));
        auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(view);
        QAbstractItemModel *model = view->model();
        // The file model fills asynchronously; QTRY_COMPARE waits until both rows are there.
        QTRY_COMPARE(model->rowCount(view->rootIndex()), 2);
        for (int c = 0; c < 4; ++c)
            headers << model->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < 2; ++r) {
            QStringList row;
            for (int c = 0; c < 4; ++c)
                row << model->index(r, c, view->rootIndex()).data().toString();
            (row[0] == QStringLiteral("上月") ? folderRow : fileRow) = row;
        }
        auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        types->setFocus();
        // Down selects the second filter, the .xlsx one, as the saved name bears out.
        QTest::keyClick(types, Qt::Key_Down);
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name->setFocus();
        QInputMethodEvent typed; // as the input method hands over what was typed
        typed.setCommitString(QStringLiteral("本月"));
        QCoreApplication::sendEvent(name, &typed);
        // Return accepts the dialog, and the typed 本月 gets .xlsx from the chosen filter.
        QTest::keyClick(name, Qt::Key_Return);
    });
    tab().BitBtn16Click();
    Modal::SetScripted(false);
    QCOMPARE(headers, (QStringList{QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("类型"),
                                   QStringLiteral("修改日期")}));
    QCOMPARE(folderRow.value(2), QStringLiteral("文件夹"));
    QCOMPARE(fileRow.value(0), QStringLiteral("old.xls"));
    QCOMPARE(fileRow.value(2), QStringLiteral("xls 文件"));
    // The date column must read year-month-day hours:minutes.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$")).match(fileRow.value(3)).hasMatch(),
        qPrintable(fileRow.join(QLatin1Char('|'))));
    const QString file = m_f->folder.Path(QStringLiteral("本月.xlsx"));
    QCOMPARE(m_opened, QStringList{file});
    QVERIFY(PackagePart(file, QStringLiteral("xl/worksheets/sheet1.xml")).contains("<sheetData>"));
}

QTEST_MAIN(TestQueryTab)
#include "tst_querytab.moc"
