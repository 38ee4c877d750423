/*
 * Tests the XLSX writer by writing workbooks into a temporary directory, pulling package parts
 * back out with PackagePart and parsing the sheet XML with cellsOf into a map keyed by cell
 * reference. The data-driven test writes one title row and one data row, then checks each cell's
 * type, style and value. The long test writes 60000 rows, runs unzip -t on the archive, parses
 * every fixed XML part, and checks the cell count, the dimension and a column width. Each writer
 * lives in its own block, so Save has run and the writer is gone before the file is read.
 */
#include "query/xlsxwriter.h"
#include "shell/errors.h"
#include "coresupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct Cell {
    QString type; // "inlineStr", "n" (a number) or "" when the cell is not there
    QString style;
    QString value;
};

// Every cell of the sheet, by reference, read with an XML reader: a sheet
// that is not well-formed fails here.
QHash<QString, Cell> cellsOf(const QByteArray &sheet, QString *error) {
    QHash<QString, Cell> cells;
    QXmlStreamReader xml(sheet);
    QString ref;
    Cell cell;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            ref = xml.attributes().value(QLatin1String("r")).toString();
            cell = Cell{xml.attributes().value(QLatin1String("t")).toString(),
                        xml.attributes().value(QLatin1String("s")).toString(), QString()};
            // An absent t attribute is set to "n" so that a numeric cell differs from a cell that
            // is missing from the map, whose default Cell has an empty type.
            if (cell.type.isEmpty())
                cell.type = QStringLiteral("n");
        } else if (xml.isStartElement() && (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t"))) {
            // Numbers carry their text in v and inline strings in is/t; both land in value.
            // readElementText consumes up to the element's end tag.
            cell.value = xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
            // A reference seen twice keeps only its last cell.
            cells.insert(ref, cell);
        }
    }
    // On success error is left untouched, so callers pass it in empty and test isEmpty afterwards.
    if (xml.hasError())
        *error = xml.errorString();
    return cells;
}

} // namespace

class TestXlsxWriter : public QObject {
    Q_OBJECT
private slots:
    void cellsReadBackAsWritten_data();
    void cellsReadBackAsWritten();
    void aLongSheetIsWholeAndSound();
};

void TestXlsxWriter::cellsReadBackAsWritten_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("read");
    const int text = static_cast<int>(ColumnKind::Text);
    const int money = static_cast<int>(ColumnKind::Money);
    const int number = static_cast<int>(ColumnKind::Number);
    // The text comes back unescaped exactly as written, so the writer must escape it once, not
    // twice or never.
    QTest::newRow("markup") << text << "<b>&amp; \"A&B\"</b>" << "inlineStr" << "<b>&amp; \"A&B\"</b>";
    QTest::newRow("Chinese") << text << "北京市朝阳区建国路88号" << "inlineStr" << "北京市朝阳区建国路88号";
    QTest::newRow("spaces kept") << text << "  两头空格 " << "inlineStr" << "  两头空格 ";
    QTest::newRow("tab and line break") << text << "a\tb\nc" << "inlineStr" << "a\tb\nc";
    // Control characters cannot appear in XML, so they come back in the _xHHHH_ form: 0x01 as
    // _x0001_ and 0x1F as _x001F_.
    QTest::newRow("a control character") << text << "x\x01y\x1fz" << "inlineStr" << "x_x0001_y_x001F_z";
    QTest::newRow("leading zeros stay text") << text << "0013900001111" << "inlineStr" << "0013900001111";
    QTest::newRow("money") << money << "1999.5" << "n" << "1999.5";
    QTest::newRow("a large amount") << money << "123456789012.25" << "n" << "123456789012.25";
    QTest::newRow("negative quantity") << number << "-2" << "n" << "-2";
    QTest::newRow("not a number in a money column") << money << "面议" << "inlineStr" << "面议";
    QTest::newRow("digits and dashes, not a number") << number << "2026-12" << "inlineStr" << "2026-12";
    // The value is compared as a number, so the stored 1500 matches the written 1.5e3.
    QTest::newRow("a number with an exponent") << number << "1.5e3" << "n" << "1500";
    QTest::newRow("infinity stays text") << money << "inf" << "inlineStr" << "inf";
    // An empty expected type means B2 must be absent, since only a missing cell yields the default
    // Cell.
    QTest::newRow("empty") << number << "" << "" << "";
}

// One row under the titles: what a spreadsheet reads back is what was written.
void TestXlsxWriter::cellsReadBackAsWritten() {
    QFETCH(int, kind);
    QFETCH(QString, written);
    QFETCH(QString, type);
    QFETCH(QString, read);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("one.xlsx"));
    {
        Export::XlsxWriter writer(file);
        writer.SetColumns({QStringLiteral("单据号"), QStringLiteral("值")},
                          {ColumnKind::Text, static_cast<ColumnKind>(kind)});
        QVERIFY(writer.AddRow({QStringLiteral("0000000001"), written}));
        writer.Save();
    }
    bool sound = false;
    const QByteArray sheet = PackagePart(file, QStringLiteral("xl/worksheets/sheet1.xml"), &sound);
    QVERIFY(sound);
    QString error;
    const QHash<QString, Cell> cells = cellsOf(sheet, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Row 1 holds the titles, so B1 is the second column's title.
    QCOMPARE(cells.value(QStringLiteral("B1")).value, QStringLiteral("值"));
    QCOMPARE(cells.value(QStringLiteral("B1")).style, QStringLiteral("1")); // bold
    QCOMPARE(cells.value(QStringLiteral("A2")).value, QStringLiteral("0000000001"));
    const Cell cell = cells.value(QStringLiteral("B2"));
    QCOMPARE(cell.type, type);
    // Numbers are compared by value, so forms such as 1500 and 1.5E3 count as equal.
    if (type == QLatin1String("n"))
        QCOMPARE(cell.value.toDouble(), read.toDouble());
    else
        QCOMPARE(cell.value, read);
    // The money format style is checked only for money values that were stored as numbers.
    if (type == QLatin1String("n") && kind == static_cast<int>(ColumnKind::Money))
        QCOMPARE(cell.style, QStringLiteral("3")); // "0.00"
}

// More rows than one chunk of the compressor, and the parts a spreadsheet
// program needs: every part passes unzip's check, the sheet reads whole,
// and the column widths (written last, ahead of the rows) follow the widest value.
void TestXlsxWriter::aLongSheetIsWholeAndSound() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.xlsx"));
    // With the title row this makes 60001 rows.
    constexpr int kRows = 60000;
    {
        Export::XlsxWriter writer(file);
        writer.SetColumns({QStringLiteral("单据号"), QStringLiteral("备注"), QStringLiteral("金额")},
                          {ColumnKind::Text, ColumnKind::Text, ColumnKind::Money});
        for (int i = 1; i <= kRows; ++i)
            QVERIFY(writer.AddRow({QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')),
                                   i == 45678 ? QStringLiteral("这是一条很长的备注写在第四万多行") : QStringLiteral("短"),
                                   QString::number(i * 0.25)}));
        writer.Save();
    }
    QProcess test;
    test.start(QStringLiteral("unzip"), {QStringLiteral("-t"), file});
    test.waitForFinished();
    // An exit code of 0 means every entry's data checked out; unzip's report is shown on failure.
    QVERIFY2(test.exitCode() == 0, test.readAllStandardOutput().constData());
    for (const char *name : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                             "xl/styles.xml"}) {
        QXmlStreamReader xml(PackagePart(file, QString::fromLatin1(name)));
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), name);
    }
    const QByteArray sheet = PackagePart(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    QString error;
    const QHash<QString, Cell> cells = cellsOf(sheet, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Three columns times 60001 rows, the titles included, gives 180003 cells.
    QCOMPARE(cells.size(), 3 * (kRows + 1));
    QCOMPARE(cells.value(QStringLiteral("A%1").arg(kRows + 1)).value, QStringLiteral("%1").arg(kRows, 10, 10, QLatin1Char('0')));
    QCOMPARE(cells.value(QStringLiteral("C%1").arg(kRows + 1)).value.toDouble(), kRows * 0.25);
    // The dimension must span through the last row, 60001.
    QVERIFY(sheet.contains("<dimension ref=\"A1:C60001\"/>"));
    // 备注's widest value is 16 Chinese characters: 32 "0" widths and two of air.
    const QRegularExpression col(QStringLiteral("<col min=\"2\" max=\"2\" width=\"([0-9.]+)\""));
    const QRegularExpressionMatch m = col.match(QString::fromUtf8(sheet));
    QVERIFY(m.hasMatch());
    // The width is truncated to an int, so any fraction the writer adds to 34 still passes.
    QCOMPARE(static_cast<int>(m.captured(1).toDouble()), 34);
    // The column widths must come before the rows in the sheet XML.
    QVERIFY(sheet.indexOf("<cols>") < sheet.indexOf("<sheetData>"));
}

QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_xlsxwriter.moc"
