/*
 * Tests for the report engine through its public calls and through the preview and designer forms.
 * Templates come from the default slip st.rmf or are built in memory with oneText, are filled from
 * a Row of column values, and are then rendered to images, exported, or edited in the designer and
 * loaded back from disk to see what was written. Dialogs never wait for a person: file dialogs
 * take answers queued with FileDialogs::QueueAnswer, message boxes take answers from
 * Msg::QueueAnswer and are read back with Msg::TakeShown, and modal dialogs run the functions
 * given to Modal::Queue. A test that writes files names them through a ProgramFolder's Path.
 */
#include "printing/report/designer.h"
#include "printing/report/engine.h"
#include "printing/report/pagesetup.h"
#include "printing/report/preview.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "testsupport.h"
#include "widgets/filedialogs.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QtTest>

// The report engine: templates, where the values land, the preview and the designer.
class TestReport : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test, so every form the tests build later is built after
    // Look::Apply has run on the application.
    void initTestCase() { Look::Apply(*qApp); }
    // Scripting is switched on before each test. A file dialog the code opens then takes the next
    // answer queued with FileDialogs::QueueAnswer.
    void init() { FileDialogs::SetScripted(true); }
    // Switched off after each test, so no queued answer or scripted state carries into the next
    // test.
    void cleanup() { FileDialogs::SetScripted(false); }

    void defaultTemplateRoundTrip();
    // Each _data slot fills a table, and the slot of the same name runs once for each row of that
    // table.
    void malformedTemplates_data();
    void malformedTemplates();
    void fieldSubstitution_data();
    void fieldSubstitution();
    void textLandsWhereTheTemplateSays_data();
    void textLandsWhereTheTemplateSays();
    void calibrationFromMeasurement();
    void longValuesAreFlagged();
    void previewZoomFindSaveOpenExport();
    void designerMovesSavesAndUndoes();
    void designerAsksBeforeLosingChanges();
    void numberFormats_data();
    void numberFormats();
    void formattedItemsPrintTheirNumbers();
    void landscapeIsDrawnTurned();
    void designerMovesTheWholeSelection();
    void designerKeepsOtherPropertiesWhenOneChanges_data();
    void designerKeepsOtherPropertiesWhenOneChanges();
    void designerSpeaksInCaptions();
    void designerDuplicatesAndPastes();
    void pageSetupIsForThisPrintOnly();
    void cutValuesAreNamed_data();
    void cutValuesAreNamed();
    void voidMarkLeavesEveryValueReadable();
    void savedPositionsCarryNoNoise();
    void readOnlyFilesAreLeftAlone();

private:
    // Builds a 100 × 60 mm template holding one text item at rect, in millimetres, with font size
    // 20 and left and top alignment. Each caller changes its own copy.
    static Report::Template oneText(const QString &text, const QRectF &rect);
};

Report::Template TestReport::oneText(const QString &text, const QRectF &rect) {
    Report::Template t;
    t.pageSize = QSizeF(100, 60);
    Report::Item item;
    item.text = text;
    item.rect = rect;
    // The large size gives the single glyph in textLandsWhereTheTemplateSays enough ink to find.
    // longValuesAreFlagged lowers it to 10.
    item.fontSize = 20;
    item.align = Qt::AlignLeft | Qt::AlignTop;
    t.items.append(item);
    return t;
}

void TestReport::defaultTemplateRoundTrip() {
    const Report::Template t = Report::Load(QStringLiteral(KELVARO_SOURCE_DIR "/printing/report/st.rmf"));
    // The default slip is 241 × 140 mm, and the later tests compare against these numbers.
    QCOMPARE(t.pageSize, QSizeF(241, 140));
    // Every column of the print buffer has its place.
    QStringList fields;
    // FieldsOf gives the column names an item's text refers to. They are gathered over all items,
    // so each column below only has to appear in some item.
    for (const Report::Item &item : t.items)
        fields << Report::FieldsOf(item.text);
    for (const char *c : {"djh", "khxm", "pyzjh", "lxdh", "khdz", "bz",     "spmc6",  "sl6", "dj6",  "je6",
                          "zje", "kpy",  "xsy",   "ysh",  "ysb",  "fkfssk", "fkfsxj", "drq", "xlh4", "zjedx"})
        QVERIFY2(fields.contains(QLatin1String(c)), c);
    // Saving to a new file and loading it back must give a template equal to the first, so Save
    // neither drops nor alters anything that Load reads.
    ProgramFolder folder(false);
    const QString copy = folder.Path(QStringLiteral("copy.rmf"));
    Report::Save(t, copy);
    QCOMPARE(Report::Load(copy), t);
}

void TestReport::malformedTemplates_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("says");
    // Each row gives bad JSON and a piece of text the error message must contain, beside the file
    // name.
    QTest::newRow("not JSON") << QByteArray("{\"version\": 1,") << QStringLiteral("字符处");
    QTest::newRow("a list") << QByteArray("[1,2]") << QStringLiteral("不是一个模板");
    QTest::newRow("no version") << QByteArray("{}") << QStringLiteral("版本");
    QTest::newRow("future version") << QByteArray("{\"version\": 9}") << QStringLiteral("版本 9");
    QTest::newRow("unknown item type") << QByteArray("{\"version\":1,\"items\":[{\"type\":\"circle\"}]}")
                                       << QStringLiteral("circle");
    QTest::newRow("position as text") << QByteArray("{\"version\":1,\"items\":[{\"x\":\"10\"}]}")
                                      << QStringLiteral("“x”应为数字");
    QTest::newRow("unknown alignment") << QByteArray("{\"version\":1,\"items\":[{\"align\":\"middle\"}]}")
                                       << QStringLiteral("middle");
    QTest::newRow("tiny page") << QByteArray("{\"version\":1,\"page\":{\"width\":1,\"height\":1}}")
                               << QStringLiteral("纸张大小");
    // 1e87 is beyond any integer and 1.5 is not a whole number. Both must be refused as versions
    // instead of being turned into one.
    QTest::newRow("version beyond any number") << QByteArray("{\"version\":1e87}") << QStringLiteral("版本");
    QTest::newRow("broken version") << QByteArray("{\"version\":1.5}") << QStringLiteral("版本");
    QTest::newRow("number format without a digit")
        << QByteArray("{\"version\":1,\"items\":[{\"format\":\"元\"}]}") << QStringLiteral("数字格式");
}

void TestReport::malformedTemplates() {
    QFETCH(QByteArray, json);
    QFETCH(QString, says);
    try {
        // The name passed here must appear in every error, next to the part the row expects, so a
        // user knows which file to look at.
        Report::FromJson(json, QStringLiteral("st.rmf"));
        QFAIL("no error raised");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("st.rmf")), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(says), qPrintable(e.Message()));
    }
}

void TestReport::fieldSubstitution_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // References take the form [set.column]. The set name matches in any letter case, a missing
    // column becomes empty, and a reference to another set stays exactly as typed.
    QTest::newRow("field") << "[qkdst_s.khxm]" << QStringLiteral("张三");
    QTest::newRow("words around fields") << "客户：[qkdst_s.khxm]（[qkdst_s.lxdh]）"
                                         << QStringLiteral("客户：张三（139）");
    QTest::newRow("data set name in other case") << "[QKDST_S.KHXM]" << QStringLiteral("张三");
    // The reference becomes empty and the text around it stays, so "[qkdst_s.nosuch]!" gives "!".
    QTest::newRow("missing column is blank") << "[qkdst_s.nosuch]!" << QStringLiteral("!");
    QTest::newRow("other data set kept") << "[other.khxm]"
                                         << "[other.khxm]";
    QTest::newRow("plain words") << "销售单" << QStringLiteral("销售单");
}

void TestReport::fieldSubstitution() {
    QFETCH(QString, text);
    QFETCH(QString, result);
    const Report::Row row{{QStringLiteral("khxm"), QStringLiteral("张三")},
                          {QStringLiteral("lxdh"), QStringLiteral("139")}};
    // Report::DataSetName() is the set these rows answer to. The rows above show that it matches
    // qkdst_s in any case.
    QCOMPARE(Report::Substitute(text, row, Report::DataSetName()), result);
}

void TestReport::textLandsWhereTheTemplateSays_data() {
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QPointF>("calibrationScale");
    QTest::addColumn<QPointF>("expected"); // mm of the text's top left corner
    // The expected corner is (box corner + offset) × scale. With offset (3, −2) that gives (23,
    // 8), and with scale (1.5, 2) it gives (20 × 1.5, 10 × 2) = (30, 20).
    QTest::newRow("as placed") << QPointF(0, 0) << QPointF(1, 1) << QPointF(20, 10);
    QTest::newRow("with the print offset") << QPointF(3, -2) << QPointF(1, 1) << QPointF(23, 8);
    QTest::newRow("with a printer's stretch") << QPointF(0, 0) << QPointF(1.5, 2) << QPointF(30, 20);
}

void TestReport::textLandsWhereTheTemplateSays() {
    QFETCH(QPointF, offset);
    QFETCH(QPointF, calibrationScale);
    QFETCH(QPointF, expected);
    // A full block glyph gives solid ink, so the bounding box of the dark pixels lies close to the
    // corner of the text.
    Report::Template t = oneText(QStringLiteral("█"), QRectF(20, 10, 30, 15));
    t.offset = offset;
    Report::RenderOptions o;
    o.calibration.scale = calibrationScale;
    // 254 dots an inch divided by 25.4 mm an inch gives 10 pixels a millimetre, so a pixel
    // position divided by 10 is a position in mm.
    const double dpi = 254; // 10 pixels a millimetre
    const QImage image = Report::RenderImage(t, {}, dpi, o);
    // Starts as an empty QRect. Each pixel darker than mid grey is joined in with |=, so ink ends
    // as the bounding box of all dark pixels.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    // The glyph sits inside its box, within a millimetre and a half of the corner.
    QVERIFY2(std::abs(ink.left() / 10.0 - expected.x()) < 1.5, qPrintable(QString::number(ink.left() / 10.0)));
    QVERIFY2(ink.top() / 10.0 >= expected.y() - 0.2 && ink.top() / 10.0 - expected.y() < 3,
             qPrintable(QString::number(ink.top() / 10.0)));
}

void TestReport::calibrationFromMeasurement() {
    // A printer that stretches by 1 % and puts everything 2 mm right, 1.5 mm up.
    const auto printer = [](const QPointF &p) { return QPointF(p.x() * 1.01 + 2, p.y() * 1.01 - 1.5); };
    const QPointF a(30, 30), b(211, 110);
    const Report::Calibration c = Report::CalibrationFromMeasure(a, b, printer(a), printer(b));
    // What the program sends for a wanted point, through the printer, lands on it.
    for (const QPointF wanted : {QPointF(10, 10), QPointF(120, 70), QPointF(230, 130)}) {
        // The program sends (wanted + offset) × scale. For this printer, landing exactly on the
        // wanted point needs scale 1/1.01 on both axes and offset (−2, 1.5), so the calibration
        // must recover both from the two measurements.
        const QPointF sent((wanted.x() + c.offset.x()) * c.scale.x(), (wanted.y() + c.offset.y()) * c.scale.y());
        const QPointF landed = printer(sent);
        QVERIFY(std::abs(landed.x() - wanted.x()) < 1e-9);
        QVERIFY(std::abs(landed.y() - wanted.y()) < 1e-9);
    }
    // Both measured points at the same place give a measured span of zero, from which no scale
    // follows. That must raise an Exception instead of returning a calibration.
    QVERIFY_THROWS_EXCEPTION(Exception, Report::CalibrationFromMeasure(a, b, a, a));
}

void TestReport::longValuesAreFlagged() {
    Report::Template t = oneText(QStringLiteral("[qkdst_s.khdz]"), QRectF(10, 10, 30, 6));
    t.items[0].fontSize = 10;
    // A copy at the same place that differs only in shrinkToFit, so any difference between the two
    // results comes from that flag.
    t.items.append(t.items[0]);
    t.items[1].shrinkToFit = true;
    const Report::Row shortRow{{QStringLiteral("khdz"), QStringLiteral("北京路1号")}};
    const Report::Row longRow{{QStringLiteral("khdz"), QStringLiteral("北京市朝阳区建国路八十八号现代城")}};
    QCOMPARE(Report::Overflowing(t, shortRow), QVector<int>());
    // Overflowing returns the indices of items whose text does not fit. The long address overflows
    // item 0 only, because item 1 draws it in a font smaller than 10.
    QCOMPARE(Report::Overflowing(t, longRow), QVector<int>{0}); // the shrinking box still fits it
    QVERIFY(Report::ItemFont(t.items[1], longRow.value("khdz")).pointSizeF() < 10);
}

void TestReport::previewZoomFindSaveOpenExport() {
    ProgramFolder folder(false);
    Report::Template t = Report::Load(QStringLiteral(KELVARO_SOURCE_DIR "/printing/report/st.rmf"));
    const Report::Row row{{QStringLiteral("khxm"), QStringLiteral("张三")},
                          {QStringLiteral("spmc1"), QStringLiteral("冰箱")}};
    TPreviewForm preview({t, row, folder.Path(QString())});
    const double zoom = preview.Zoom();
    // Zooming in and then out must return to the starting zoom, so the two steps must undo each
    // other.
    preview.ZoomInAction->trigger();
    QVERIFY(preview.Zoom() > zoom);
    preview.ZoomOutAction->trigger();
    QCOMPARE(preview.Zoom(), zoom);
    // Find counts matches in the filled slip. 冰箱 is the row's spmc1 value and is found once; 电视 is
    // not found anywhere, and that miss shows the one message counted next.
    QCOMPARE(preview.Find(QStringLiteral("冰箱")), 1);
    QCOMPARE(preview.Find(QStringLiteral("电视")), 0);
    QCOMPARE(Msg::TakeShown().size(), 1); // "没有找到"

    // The answer has no extension. The save adds .kpr, and the check below depends on that.
    const QString saved = folder.Path(QStringLiteral("slip"));
    FileDialogs::QueueAnswer(saved);
    preview.SaveAction->trigger();
    QVERIFY(QFile::exists(saved + QStringLiteral(".kpr")));
    // A second, empty preview opens the saved file and must get back both the template and the
    // row, so a saved slip carries its data as well as its layout.
    TPreviewForm other({Report::Template(), {}, QString()});
    FileDialogs::QueueAnswer(saved + QStringLiteral(".kpr"));
    other.OpenAction->trigger();
    QCOMPARE(other.Current().layout, t);
    QCOMPARE(other.Current().row, row);

    // The second argument chooses the filter. With the PDF filter, the answer "slip" becomes
    // slip.pdf.
    FileDialogs::QueueAnswer(folder.Path(QStringLiteral("slip")), QStringLiteral("PDF 文件 (*.pdf)"));
    preview.ExportAction->trigger();
    QFile pdf(folder.Path(QStringLiteral("slip.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // /FontFile2 in a PDF marks an embedded TrueType font program, so the text does not depend on
    // the fonts of the machine that opens the file.
    QVERIFY(pdf.readAll().contains("/FontFile2"));
    FileDialogs::QueueAnswer(folder.Path(QStringLiteral("slip.png")), QStringLiteral("PNG 图片 (*.png)"));
    preview.ExportAction->trigger();
    const QImage png(folder.Path(QStringLiteral("slip.png")));
    // The PNG is drawn at 300 dpi: 241 / 25.4 × 300 = 2846.46, which rounds to 2846 pixels wide.
    QCOMPARE(png.width(), qRound(241 / 25.4 * 300));
    // An empty answer is a cancelled dialog. The export writes nothing and, as the next check
    // shows, shows no message.
    FileDialogs::QueueAnswer(QString()); // cancelled: nothing
    preview.ExportAction->trigger();
    QVERIFY(Msg::TakeShown().isEmpty());
}

void TestReport::designerMovesSavesAndUndoes() {
    ProgramFolder folder(false);
    const QString path = folder.Path(QStringLiteral("st.rmf"));
    Report::Save(oneText(QStringLiteral("[qkdst_s.khxm]"), QRectF(20, 10, 30, 6)), path);
    TDesignerForm designer(Report::Load(path), path, {{QStringLiteral("khxm"), QStringLiteral("张三")}},
                           {QStringLiteral("djh"), QStringLiteral("khxm")});
    designer.show();
    designer.Select(0);
    designer.View->setFocus();
    // A plain arrow moves the selection 0.5 mm and Shift with an arrow moves it 5 mm. (20, 10)
    // becomes (20.5, 10), then (20.5, 15).
    QTest::keyClick(designer.View, Qt::Key_Right);
    QTest::keyClick(designer.View, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(designer.Layout().items[0].rect.topLeft(), QPointF(20.5, 15));
    QVERIFY(designer.Modified());
    // Undo takes back only the last step, the Shift+Down, and leaves the first nudge in place.
    designer.Undo();
    QCOMPARE(designer.Layout().items[0].rect.topLeft(), QPointF(20.5, 10));
    // Redo puts the 5 mm back, so the save below writes (20.5, 15), as the reload confirms.
    designer.Redo();
    // AddField places a new item whose text is the column's full reference in the data set, not
    // the bare column name.
    designer.AddField(QStringLiteral("djh"));
    QCOMPARE(designer.Layout().items.size(), 2);
    QCOMPARE(designer.Layout().items[1].text, QStringLiteral("[qkdst_s.djh]"));
    // Saving writes to the path the designer was opened with and clears Modified, so a reload from
    // that path sees both changes.
    designer.SaveTemplate();
    QVERIFY(!designer.Modified());
    const Report::Template reloaded = Report::Load(path);
    QCOMPARE(reloaded.items[0].rect.topLeft(), QPointF(20.5, 15));
    QCOMPARE(reloaded.items.size(), 2);
    // Acts on the designer's current selection and must remove exactly one of the two items.
    designer.DeleteSelected();
    QCOMPARE(designer.Layout().items.size(), 1);
}

void TestReport::designerAsksBeforeLosingChanges() {
    ProgramFolder folder(false);
    const QString path = folder.Path(QStringLiteral("st.rmf"));
    const Report::Template original = oneText(QStringLiteral("x"), QRectF(20, 10, 30, 6));
    Report::Save(original, path);
    // No comes first. If Yes saved first, the No pass would load x = 21 and its check for 20 would
    // fail.
    for (const Msg::Answer answer : {Msg::Answer::No, Msg::Answer::Yes}) {
        TDesignerForm designer(Report::Load(path), path, {}, {});
        designer.Select(0);
        // MoveSelected works in millimetres, so x goes from 20 to 21 and the form becomes
        // modified.
        designer.MoveSelected(1, 0);
        // The answer must be queued before reject(), because the question is asked during that
        // call.
        Msg::QueueAnswer(answer);
        designer.reject();
        const QList<Msg::Shown> shown = Msg::TakeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("询问"));
        // Yes saves the move before closing and No throws it away. Either way exactly one
        // question, titled 询问, was shown.
        QCOMPARE(Report::Load(path).items[0].rect.x(), answer == Msg::Answer::Yes ? 21.0 : 20.0);
    }
}

void TestReport::numberFormats_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown");
    // In a format, 0 stands for digits, "#,##0" asks for grouping by thousands, and text before or
    // after the digits is copied around the number.
    QTest::newRow("two decimals") << "1999.5"
                                  << "0.00"
                                  << "1999.50";
    QTest::newRow("whole number") << "3999"
                                  << "0.00"
                                  << "3999.00";
    QTest::newRow("millions, no grouping asked") << "1234567.8"
                                                 << "0.00"
                                                 << "1234567.80";
    QTest::newRow("currency before") << "5004"
                                     << "¥0.00"
                                     << "¥5004.00";
    QTest::newRow("words after") << "12"
                                 << "0.00元"
                                 << "12.00元";
    QTest::newRow("thousands grouped") << "1234567.8"
                                       << "#,##0.00"
                                       << "1,234,567.80";
    // Digit counts that are whole groups: no comma before the first.
    QTest::newRow("grouped, 3 digits") << "123"
                                       << "#,##0.00"
                                       << "123.00";
    QTest::newRow("grouped, 6 digits") << "123456"
                                       << "#,##0.00"
                                       << "123,456.00";
    QTest::newRow("grouped, 9 digits") << "123456789"
                                       << "#,##0.00"
                                       << "123,456,789.00";
    // The minus sign goes before the currency sign, so −123456 gives -¥123,456.00 and not
    // ¥-123,456.00.
    QTest::newRow("grouped, 6 digits below zero") << "-123456"
                                                  << "¥#,##0.00"
                                                  << "-¥123,456.00";
    // 2.675 to one decimal gives 2.7. The next row, 2.5 with no decimals, must give 3, so halves
    // round up and not to even.
    QTest::newRow("rounded to the decimals") << "2.675"
                                             << "0.0"
                                             << "2.7";
    QTest::newRow("no decimals") << "2.5"
                                 << "0"
                                 << "3";
    QTest::newRow("negative") << "-5"
                              << "¥0.00"
                              << "-¥5.00";
    // Zero, and 0.001, which rounds to 0.00, both print as nothing instead of 0.00 or ¥0.00.
    QTest::newRow("zero prints blank") << "0"
                                       << "0.00"
                                       << "";
    QTest::newRow("rounds to zero: blank") << "0.001"
                                           << "¥0.00"
                                           << "";
    QTest::newRow("empty stays blank") << ""
                                       << "¥0.00"
                                       << "";
    // A value that is not a number is printed untouched, even when a format is set.
    QTest::newRow("text stays as it is") << "张三"
                                         << "0.00"
                                         << "张三";
    // An empty format leaves the value exactly as stored, including its one decimal.
    QTest::newRow("no format: as stored") << "1999.5"
                                          << ""
                                          << "1999.5";
}

void TestReport::numberFormats() {
    QFETCH(QString, value);
    QFETCH(QString, format);
    QFETCH(QString, shown);
    QCOMPARE(Report::FormatNumber(value, format), shown);
}

void TestReport::formattedItemsPrintTheirNumbers() {
    // The default slip prints money with two decimals; a template without
    // formats prints as before.
    const Report::Template t = Report::Load(QStringLiteral(KELVARO_SOURCE_DIR "/printing/report/st.rmf"));
    const Report::Row row{{QStringLiteral("dj1"), QStringLiteral("1999.5")},
                          {QStringLiteral("je1"), QStringLiteral("3999")},
                          {QStringLiteral("sl1"), QStringLiteral("2")},
                          {QStringLiteral("zje"), QStringLiteral("5004")}};
    QMap<QString, QString> printed;
    for (const Report::Item &item : t.items)
        printed.insert(item.text, Report::ItemText(item, row));
    // The default slip carries formats on its money columns but none on sl1. That is why 1999.5
    // gains a digit while 2 stays as it is.
    QCOMPARE(printed.value("[qkdst_s.dj1]"), QStringLiteral("1999.50"));
    QCOMPARE(printed.value("[qkdst_s.je1]"), QStringLiteral("3999.00"));
    QCOMPARE(printed.value("[qkdst_s.sl1]"), QStringLiteral("2"));
    QCOMPARE(printed.value("[qkdst_s.zje]"), QStringLiteral("5004.00")); // the form has its own ¥
    // je2 has no value in the row. With a format it still comes out empty and not 0.00, as the
    // zero and empty rows of numberFormats require.
    QCOMPARE(printed.value("[qkdst_s.je2]"), QString());                 // an empty line stays blank
    // A template built in code has no format, so the stored 5004 comes through unchanged.
    Report::Template old = oneText(QStringLiteral("[qkdst_s.zje]"), QRectF(10, 10, 40, 8));
    QCOMPARE(Report::ItemText(old.items[0], row), QStringLiteral("5004"));
    // The format survives a save.
    old.items[0].format = QStringLiteral("#,##0.00");
    ProgramFolder folder(false);
    Report::Save(old, folder.Path(QStringLiteral("t.rmf")));
    QCOMPARE(Report::Load(folder.Path(QStringLiteral("t.rmf"))).items[0].format, QStringLiteral("#,##0.00"));
}

void TestReport::landscapeIsDrawnTurned() {
    Report::Template t = oneText(QStringLiteral("x"), QRectF(5, 5, 10, 10));
    t.pageSize = QSizeF(140, 241);
    t.landscape = true;
    // A 140 × 241 page marked landscape is drawn turned, with its long side across.
    QCOMPARE(Report::DrawnSize(t), QSizeF(241, 140));
    // 25.4 dpi is one pixel a millimetre, so the image size in pixels equals the drawn size in mm.
    const QImage image = Report::RenderImage(t, {}, 25.4);
    QCOMPARE(image.size(), QSize(241, 140));
    // The page layout sent to the printer has the same turned size, so the output matches what the
    // preview shows.
    const QRectF printed = Report::PageLayout(t).fullRect(QPageLayout::Millimeter);
    QCOMPARE(printed.size(), QSizeF(241, 140));
    TPreviewForm preview({t, {}, QString()});
    QVERIFY(preview.PaperLabel->text().contains(QStringLiteral("横向")));
}

void TestReport::designerMovesTheWholeSelection() {
    ProgramFolder folder(false);
    const QString path = folder.Path(QStringLiteral("st.rmf"));
    Report::Template t = oneText(QStringLiteral("[qkdst_s.khxm]"), QRectF(20, 10, 30, 6));
    t.items.append(t.items[0]);
    t.items[1].rect.moveTo(20, 30);
    t.items.append(t.items[0]);
    t.items[2].rect.moveTo(80, 40); // not selected: stays
    Report::Save(t, path);
    TDesignerForm designer(Report::Load(path), path, {}, {});
    designer.resize(900, 600);
    designer.show();
    // mapFromScene gives viewport points that only match what the mouse events hit once the view
    // is laid out and on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    // Scene coordinates are the template's millimetres, so the points below follow whatever zoom
    // and centre are set here.
    designer.SetZoom(2);
    QGraphicsView *view = designer.View;
    view->centerOn(40, 30);
    // A rubber band around the first two, then the first dragged 10 mm right.
    const QPoint from = view->mapFromScene(QPointF(15, 5));
    const QPoint to = view->mapFromScene(QPointF(55, 40));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(designer.SelectedItems(), QList<int>({0, 1}));
    // (25, 12) lies inside item 0. Dragging it from x 25 to 35 in five moves must carry the whole
    // two-item selection 10 mm right.
    const QPoint grab = view->mapFromScene(QPointF(25, 12));
    const QPoint drop = view->mapFromScene(QPointF(35, 12));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, grab);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(view->viewport(), grab + (drop - grab) * step / 5);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, drop);
    QCOMPARE(designer.Layout().items[0].rect.topLeft(), QPointF(30, 10));
    QCOMPARE(designer.Layout().items[1].rect.topLeft(), QPointF(30, 30));
    QCOMPARE(designer.Layout().items[2].rect.topLeft(), QPointF(80, 40));
    // The arrow keys nudge the whole selection too.
    QCOMPARE(designer.SelectedItems(), QList<int>({0, 1}));
    view->setFocus();
    // One Down key moves both selected items 0.5 mm: y goes from 10 to 10.5 and from 30 to 30.5,
    // while item 2 keeps (80, 40).
    QTest::keyClick(view, Qt::Key_Down);
    designer.SaveTemplate();
    const Report::Template saved = Report::Load(path);
    QCOMPARE(saved.items[0].rect.topLeft(), QPointF(30, 10.5));
    QCOMPARE(saved.items[1].rect.topLeft(), QPointF(30, 30.5));
    QCOMPARE(saved.items[2].rect.topLeft(), QPointF(80, 40));
}

void TestReport::designerKeepsOtherPropertiesWhenOneChanges_data() {
    QTest::addColumn<int>("align");
    // All nine pairs of horizontal and vertical alignment. Each row is named by its flag value in
    // hex.
    for (const int a :
         {int(Qt::AlignLeft | Qt::AlignTop), int(Qt::AlignHCenter | Qt::AlignTop), int(Qt::AlignRight | Qt::AlignTop),
          int(Qt::AlignLeft | Qt::AlignVCenter), int(Qt::AlignHCenter | Qt::AlignVCenter),
          int(Qt::AlignRight | Qt::AlignVCenter), int(Qt::AlignLeft | Qt::AlignBottom),
          int(Qt::AlignHCenter | Qt::AlignBottom), int(Qt::AlignRight | Qt::AlignBottom)})
        QTest::addRow("alignment %x", a) << a;
}

void TestReport::designerKeepsOtherPropertiesWhenOneChanges() {
    QFETCH(int, align);
    ProgramFolder folder(false);
    const QString path = folder.Path(QStringLiteral("st.rmf"));
    Report::Template t = oneText(QStringLiteral("[qkdst_s.zje]"), QRectF(20, 10, 30, 6));
    t.items[0].align = Qt::Alignment(align);
    t.items[0].format = QStringLiteral("¥0.00");
    t.items[0].bold = true;
    Report::Save(t, path);
    // Every one of the nine pairs must survive a save and load before the designer sees it.
    QCOMPARE(Report::Load(path).items[0].align, Qt::Alignment(align)); // the file keeps all nine
    TDesignerForm designer(Report::Load(path), path, {}, {});
    designer.show();
    designer.Select(0);
    // The alignment box carries the item's exact flags as its data, so selecting the item shows
    // the alignment it really has.
    QCOMPARE(designer.AlignEdit->currentData().toInt(), align);
    designer.XEdit->setFocus();
    // Selecting all first makes the typed 42 replace 20 instead of being added to it. Return then
    // commits the value.
    designer.XEdit->selectAll();
    QTest::keyClicks(designer.XEdit, QStringLiteral("42"));
    QTest::keyClick(designer.XEdit, Qt::Key_Return);
    designer.SaveTemplate();
    // The expected item is the original with only its left edge at 42. moveLeft keeps the width,
    // so the comparison also catches a changed width, format, bold or alignment.
    Report::Item expected = t.items[0];
    expected.rect.moveLeft(42);
    QCOMPARE(Report::Load(path).items[0], expected);
}

void TestReport::designerSpeaksInCaptions() {
    ProgramFolder folder(false);
    const QString path = folder.Path(QStringLiteral("st.rmf"));
    Report::Template t = oneText(QStringLiteral("[qkdst_s.spmc1]"), QRectF(20, 10, 12, 6));
    t.items[0].fontSize = 10;
    Report::Save(t, path);
    // A 12 mm box at size 10 is too narrow for the spmc1 value given here, so the designer's
    // warning must name that item.
    TDesignerForm designer(Report::Load(path), path, {{QStringLiteral("spmc1"), QStringLiteral("海尔双开门冰箱")}},
                           {QStringLiteral("khxm"), QStringLiteral("spmc1")});
    // Each entry in the field list shows a caption followed by the column name in brackets.
    QCOMPARE(designer.FieldList->item(0)->text(), QStringLiteral("客户姓名 (khxm)"));
    QCOMPARE(designer.FieldList->item(1)->text(), QStringLiteral("商品一 (spmc1)"));
    // The warning names the item by its caption, and the raw data set reference must not appear in
    // it.
    QVERIFY2(designer.Warning->text().contains(QStringLiteral("商品一")), qPrintable(designer.Warning->text()));
    QVERIFY(!designer.Warning->text().contains(QStringLiteral("qkdst")));
    // A double click places the field itself, not its caption.
    emit designer.FieldList->itemDoubleClicked(designer.FieldList->item(0));
    QCOMPARE(designer.Layout().items.last().text, QStringLiteral("[qkdst_s.khxm]"));
    TPreviewForm preview({t, {{QStringLiteral("spmc1"), QStringLiteral("海尔双开门冰箱")}}, QString()});
    QVERIFY(preview.OverflowWarning().contains(QStringLiteral("商品一")));
}

void TestReport::designerDuplicatesAndPastes() {
    ProgramFolder folder(false);
    const QString path = folder.Path(QStringLiteral("st.rmf"));
    Report::Template t = oneText(QStringLiteral("[qkdst_s.je1]"), QRectF(20, 10, 30, 6));
    t.items[0].format = QStringLiteral("0.00");
    Report::Save(t, path);
    TDesignerForm designer(Report::Load(path), path, {}, {});
    designer.Select(0);
    designer.DuplicateSelected();
    QCOMPARE(designer.Layout().items.size(), 2);
    Report::Item copy = designer.Layout().items[1];
    // A duplicate is placed 2 mm right and 2 mm down from the original, so (20, 10) becomes (22,
    // 12).
    QCOMPARE(copy.rect.topLeft(), QPointF(22, 12));
    // Putting the rect back lets the next comparison check every other member, the format
    // included.
    copy.rect = t.items[0].rect;
    QCOMPARE(copy, t.items[0]);
    QCOMPARE(designer.SelectedItems(), QList<int>{1});
    designer.SelectItems({0, 1});
    designer.CopySelected();
    designer.Paste();
    QCOMPARE(designer.Layout().items.size(), 4);
    // The pasted items join the end of the list and become the selection, as indices 2 and 3.
    QCOMPARE(designer.SelectedItems(), QList<int>({2, 3}));
    // Pasting two items is one step, so a single Undo takes both away.
    designer.Undo();
    QCOMPARE(designer.Layout().items.size(), 2);
}

void TestReport::pageSetupIsForThisPrintOnly() {
    Report::Template t = Report::Load(QStringLiteral(KELVARO_SOURCE_DIR "/printing/report/st.rmf"));
    TPreviewForm preview({t, {}, QString()});
    Modal::SetScripted(true);
    // Modal::Queue hands the next modal dialog to this function. The static_cast expects the
    // dialog opened by PageSetupAction to be a TPageSetupForm.
    Modal::Queue([](QDialog &dialog) {
        auto &setup = static_cast<TPageSetupForm &>(dialog);
        setup.PaperList->setCurrentIndex(setup.PaperList->findText(QStringLiteral("A5"), Qt::MatchStartsWith));
        // Picking A5 fills in its width of 148 mm, and the label shows the drawn size 148 × 210.
        QCOMPARE(setup.WidthEdit->value(), 148.0);
        QVERIFY(setup.DrawnLabel->text().contains(QStringLiteral("148 × 210")));
        setup.accept();
    });
    preview.PageSetupAction->trigger();
    // The second opening is rejected, and the size chosen in the first opening must survive it.
    Modal::Queue([](QDialog &dialog) { dialog.reject(); }); // cancelled: nothing changes
    preview.PageSetupAction->trigger();
    Modal::SetScripted(false);
    QCOMPARE(preview.Current().layout.pageSize, QSizeF(148, 210));
    QVERIFY(preview.PaperLabel->text().contains(QStringLiteral("148 × 210")));
    // An export is that one output too: the template's paper is back after it.
    ProgramFolder folder(false);
    // Only a path is queued, with .pdf in the name itself, so the export writes a5.pdf.
    FileDialogs::QueueAnswer(folder.Path(QStringLiteral("a5.pdf")));
    preview.ExportAction->trigger();
    QVERIFY(QFile::exists(folder.Path(QStringLiteral("a5.pdf"))));
    // After the export the preview is back on the template's own 241 × 140 paper. The page setup
    // applied to one output only, and the export was that output.
    QCOMPARE(preview.Current().layout.pageSize, QSizeF(241, 140));
    QVERIFY(preview.PaperLabel->text().contains(QStringLiteral("241 × 140")));
}

namespace {

// A slip with a value in every kind of box of the default form.
Report::Row fullRow() {
    // One value for each kind of box on the default slip. dj1 and je1 go through the number
    // formats, and zjedx is a long text.
    return {{QStringLiteral("khxm"), QStringLiteral("张三丰")},
            {QStringLiteral("khdz"), QStringLiteral("北京路1号")},
            {QStringLiteral("spmc1"), QStringLiteral("电视机")},
            {QStringLiteral("sl1"), QStringLiteral("2")},
            {QStringLiteral("dj1"), QStringLiteral("1999.5")},
            {QStringLiteral("je1"), QStringLiteral("3999")},
            {QStringLiteral("zje"), QStringLiteral("3999")},
            {QStringLiteral("xlh2"), QStringLiteral("SN-2")},
            {QStringLiteral("kpy"), QStringLiteral("管理员")},
            {QStringLiteral("pyzjh"), QStringLiteral("zsf")},
            {QStringLiteral("zjedx"), QStringLiteral("叁仟玖佰玖拾玖元整")}};
}

} // namespace

void TestReport::cutValuesAreNamed_data() {
    QTest::addColumn<QSizeF>("paper");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QMarginsF>("border");
    QTest::addColumn<QPointF>("calibration");
    QTest::addColumn<QStringList>("offPaper");
    QTest::addColumn<QStringList>("inBorder");
    const QMarginsF none;
    // 6.35 mm is 18 points (18 / 72 × 25.4), here used as a border on all four sides.
    const QMarginsF dotMatrix(6.35, 6.35, 6.35, 6.35);
    QTest::newRow("the form's own paper")
        << QSizeF(241, 140) << false << none << QPointF() << QStringList() << QStringList();
    QTest::newRow("a dot-matrix's 18 pt border")
        << QSizeF(241, 140) << false << dotMatrix << QPointF() << QStringList() << QStringList();
    // 210 mm is narrower than the form's 241 mm, so the values at the right of the form fall off
    // the paper.
    QTest::newRow("A4 upright") << QSizeF(210, 297) << false << none << QPointF()
                                << QStringList{QStringLiteral("金额一"), QStringLiteral("合计金额")} << QStringList();
    // Turned, A4 is 297 × 210 mm, which holds 241 × 140 even inside the 6.35 mm border.
    QTest::newRow("A4 across") << QSizeF(210, 297) << true << dotMatrix << QPointF() << QStringList() << QStringList();
    // The paper is only 93 of the form's 140 mm high, so the values lowest on the form are off the
    // paper.
    QTest::newRow("a third of a form") << QSizeF(241, 93) << false << none << QPointF()
                                       << QStringList{QStringLiteral("序列号二"), QStringLiteral("开票员"),
                                                      QStringLiteral("拼音助记符")}
                                       << QStringList();
    // A 25 mm left border covers the values nearest the left edge. They are still on the paper, so
    // they count as in the border and not off it.
    QTest::newRow("a wide left border") << QSizeF(241, 140) << false << QMarginsF(25, 0, 0, 0) << QPointF()
                                        << QStringList()
                                        << QStringList{QStringLiteral("客户地址"), QStringLiteral("商品一")};
    QTest::newRow("a deep bottom border")
        << QSizeF(241, 140) << false << QMarginsF(0, 0, 0, 20) << QPointF() << QStringList()
        << QStringList{QStringLiteral("开票员"), QStringLiteral("拼音助记符")};
    // A printer's correction moves the values on its paper.
    QTest::newRow("corrected into the border")
        << QSizeF(241, 140) << false << dotMatrix << QPointF(8, 0) << QStringList()
        << QStringList{QStringLiteral("金额一"), QStringLiteral("合计金额")};
    // A 14 mm shift right pushes the same two values past the paper's edge, where the 8 mm row
    // above only moved them into the 6.35 mm border.
    QTest::newRow("corrected off the paper")
        << QSizeF(241, 140) << false << dotMatrix << QPointF(14, 0)
        << QStringList{QStringLiteral("金额一"), QStringLiteral("合计金额")} << QStringList();
}

void TestReport::cutValuesAreNamed() {
    QFETCH(QSizeF, paper);
    QFETCH(bool, landscape);
    QFETCH(QMarginsF, border);
    QFETCH(QPointF, calibration);
    QFETCH(QStringList, offPaper);
    QFETCH(QStringList, inBorder);
    Report::Template t = Report::Load(QStringLiteral(KELVARO_SOURCE_DIR "/printing/report/st.rmf"));
    t.pageSize = paper;
    t.landscape = landscape;
    Report::Calibration c;
    c.offset = calibration;
    // "counter" is the printer name the message must quote. The border and the calibration offset
    // move where each value lands on that printer's paper.
    const Report::Unprintable cut = Report::FindUnprintable(t, fullRow(), QStringLiteral("counter"), border, c);
    QStringList off = cut.offPaper, in = cut.inBorder;
    // Both sides are sorted, so only which values are listed matters, not their order.
    off.sort();
    in.sort();
    offPaper.sort();
    inBorder.sort();
    QCOMPARE(off, offPaper);
    QCOMPARE(in, inBorder);
    // Told in words that name the printer, the border and each value.
    const QString told = cut.Text();
    // Text is empty exactly when nothing is cut, so a print without a problem says nothing.
    QCOMPARE(told.isEmpty(), offPaper.isEmpty() && inBorder.isEmpty());
    for (const QString &name : offPaper + inBorder)
        QVERIFY2(told.contains(name), qPrintable(told));
    if (!inBorder.isEmpty())
        QVERIFY2(told.contains(QStringLiteral("打印机“counter”")), qPrintable(told));
}

void TestReport::voidMarkLeavesEveryValueReadable() {
    const Report::Template t = Report::Load(QStringLiteral(KELVARO_SOURCE_DIR "/printing/report/st.rmf"));
    Report::Row row = fullRow();
    for (int line = 1; line <= 6; ++line) {
        row.insert(QStringLiteral("spmc%1").arg(line), QStringLiteral("商品%1号").arg(line));
        row.insert(QStringLiteral("sl%1").arg(line), QStringLiteral("%1").arg(line));
        row.insert(QStringLiteral("dj%1").arg(line), QStringLiteral("%1999.5").arg(line));
    }
    constexpr double dpi = 150;
    // Grayscale8 stores one byte a pixel, so constScanLine(y)[x] below is the grey level at x.
    const QImage plain = Report::RenderImage(t, row, dpi).convertToFormat(QImage::Format_Grayscale8);
    // The two renders differ only in the void mark field, so any pixel that changes belongs to the
    // mark.
    row.insert(Report::VoidMarkField(), QStringLiteral("是"));
    const QImage voided = Report::RenderImage(t, row, dpi).convertToFormat(QImage::Format_Grayscale8);
    int marked = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            marked += plain.constScanLine(y)[x] >= 200 && voided.constScanLine(y)[x] < 200;
    QVERIFY2(marked > 2000, "the void mark is missing"); // an outline of two large characters and a frame
    for (const Report::Item &item : t.items) {
        const QString text = Report::ItemText(item, row);
        // Only text items with a value to read are checked. Empty boxes and items of other kinds
        // have no strokes to keep.
        if (item.kind != Report::ItemKind::Text || text.isEmpty())
            continue;
        const QRectF r = Report::TextRect(t, item, text);
        // The value's text rectangle, turned from millimetres into pixels at the same 150 dpi as
        // the renders.
        const QRect box(qRound(Report::MmToPx(r.left(), dpi)), qRound(Report::MmToPx(r.top(), dpi)),
                        qRound(Report::MmToPx(r.width(), dpi)), qRound(Report::MmToPx(r.height(), dpi)));
        int lost = 0, confusable = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const int before = plain.constScanLine(y)[x];
                const int after = voided.constScanLine(y)[x];
                // A pixel is lost when it was ink (below 128) and the mark made it more than 40
                // levels lighter. It is confusable when it was bare paper (250 or above) and the
                // mark made it as dark as ink.
                lost += before < 128 && after > before + 40;
                confusable += before >= 250 && after < 128; // bare paper before
            }
        // Every stroke of the value as dark as before, and no mark around it
        // as dark as its ink: the value reads through the mark.
        const QString what = Report::Described(item.text);
        QVERIFY2(lost == 0, qPrintable(what));
        QVERIFY2(confusable == 0, qPrintable(QStringLiteral("%1: %2 dots").arg(what).arg(confusable)));
    }
}

void TestReport::savedPositionsCarryNoNoise() {
    ProgramFolder folder(false);
    const QString path = folder.Path(QStringLiteral("st.rmf"));
    Report::Save(oneText(QStringLiteral("[qkdst_s.khxm]"), QRectF(20, 10, 30, 6)), path);
    TDesignerForm designer(Report::Load(path), path, {}, {});
    designer.Select(0);
    // Adding 0.1 three times in binary floating point need not give exactly 20.3, so the save must
    // round what it writes.
    for (int i = 0; i < 3; ++i)
        designer.MoveSelected(0.1, 0.1); // Ctrl+arrow nudges
    designer.SaveTemplate();
    const QByteArray saved = folder.ReadFile(QStringLiteral("st.rmf"));
    // Matched as text: x followed by a comma, and y ending its line, as the saved JSON lays them
    // out.
    QVERIFY2(saved.contains("\"x\": 20.3,") && saved.contains("\"y\": 10.3\n"), saved.constData());
    // No number in the file may carry three or more decimals, so no floating-point remainder is
    // written anywhere.
    QVERIFY2(!QRegularExpression(QStringLiteral("\\d\\.\\d{3,}")).match(QString::fromUtf8(saved)).hasMatch(),
             saved.constData());
    QCOMPARE(Report::Load(path).items[0].rect.topLeft(), QPointF(20.3, 10.3));
}

void TestReport::readOnlyFilesAreLeftAlone() {
    ProgramFolder folder(false);
    const QString path = folder.Path(QStringLiteral("st.rmf"));
    Report::Save(oneText(QStringLiteral("[qkdst_s.khxm]"), QRectF(20, 10, 30, 6)), path);
    const QByteArray before = folder.ReadFile(QStringLiteral("st.rmf"));
    // Only read permissions remain, for owner, group and others, so the file cannot be written
    // through them.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The designer's save says so, and keeps the change to be saved elsewhere or later.
    TDesignerForm designer(Report::Load(path), path, {}, {});
    designer.Select(0);
    designer.MoveSelected(1, 0);
    // The save must fail with an Exception whose message says the file is read-only. Returning
    // normally reaches QFAIL.
    try {
        designer.SaveTemplate();
        QFAIL("a read-only template was replaced");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("只读")), qPrintable(e.Message()));
    }
    // The failed save leaves the form modified, so the move can still be saved later or elsewhere,
    // and the file is byte for byte as before.
    QVERIFY(designer.Modified());
    QCOMPARE(folder.ReadFile(QStringLiteral("st.rmf")), before);
    // The preview's exports alike.
    for (const QString &name : {QStringLiteral("slip.pdf"), QStringLiteral("slip.png"), QStringLiteral("slip.kpr")}) {
        // Each output file first exists with known contents and is then made read-only. After the
        // failed export it must still read "kept".
        folder.WriteFile(name, "kept");
        QVERIFY(QFile::setPermissions(folder.Path(name), QFileDevice::ReadOwner));
        try {
            // Each kind of output goes through its own call: ExportPdf, ExportPng, or SavePrepared
            // for a .kpr. All three must refuse a read-only target and say so.
            if (name.endsWith(QLatin1String(".pdf")))
                Report::ExportPdf(folder.Path(name), designer.Layout(), {}, QString());
            else if (name.endsWith(QLatin1String(".png")))
                Report::ExportPng(folder.Path(name), designer.Layout(), {}, QString(), 50);
            else
                Report::SavePrepared({designer.Layout(), {}, QString()}, folder.Path(name));
            // Reaching this line means no exception was raised, so the read-only file was written
            // over.
            QFAIL(qPrintable(name + QStringLiteral(" was replaced")));
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("只读")), qPrintable(e.Message()));
        }
        QCOMPARE(folder.ReadFile(name), QByteArray("kept"));
    }
}

// Generates the main function, which creates the application object that qApp and the forms need
// and then runs every private slot in order.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
