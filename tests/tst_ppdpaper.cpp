/*
 * Tests PpdPaper on PPD text. NameFor builds a paper name from a size in millimetres, and AddPaper
 * returns a Result holding the edited text, an error, or alreadyThere when the size is already
 * listed. The inline laser description is edited with both line-ending styles, and a fixture edit
 * must pass the cupstestppd checker.
 */
#include "printing/ppdpaper.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Adding the slip's paper to a driver description (PPD) that knows only
// named sheets. The whole route through a real scheduler is in
// tst_printqueue; here, the descriptions drivers come in.
class TestPpdPaper : public QObject {
    Q_OBJECT
private slots:
    void namesFollowAdobe_data();
    void namesFollowAdobe();
    void addsThePaperWithTheDriversBorder();
    void keepsWhatIsThere_data();
    void keepsWhatIsThere();
    void refusesWhatItCannotEdit_data();
    void refusesWhatItCannotEdit();
};

namespace {

// Reads from the source tree's tests/fixtures folder. A missing file gives an empty array instead
// of failing here, so the failure shows up later in the assertions on the result.
QByteArray fixture(const char *name) {
    QFile f(QStringLiteral(KELVARO_SOURCE_DIR "/tests/fixtures/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A named-sheet PostScript description with 12 pt margins, as CUPS's
// generic driver writes it: page codes, regions, areas, dimensions and a
// translation per language.
QByteArray laser(const QByteArray &newline = "\n") {
    // Every group lists Letter then A4 in the same order: page codes, regions, imageable areas,
    // dimensions and both translations. The tests expect the new paper to be added to each of
    // these groups.
    QByteArrayList lines{
        "*PPD-Adobe: \"4.3\"",
        "*LanguageEncoding: ISOLatin1",
        "*ModelName: \"Test Laser\"",
        "*HWMargins: 12 12 12 12",
        "*OpenUI *PageSize/Media Size: PickOne",
        "*OrderDependency: 10 AnySetup *PageSize",
        "*DefaultPageSize: Letter",
        "*PageSize Letter/US Letter: \"<</PageSize[612 792]/ImagingBBox null>>setpagedevice\"",
        "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"",
        "*CloseUI: *PageSize",
        "*OpenUI *PageRegion/Media Size: PickOne",
        "*OrderDependency: 10 AnySetup *PageRegion",
        "*DefaultPageRegion: Letter",
        "*PageRegion Letter/US Letter: \"<</PageSize[612 792]/ImagingBBox null>>setpagedevice\"",
        "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"",
        "*CloseUI: *PageRegion",
        "*DefaultImageableArea: Letter",
        "*ImageableArea Letter/US Letter: \"14 18 598 780\"",
        "*ImageableArea A4/A4: \"14 18 581 830\"",
        "*DefaultPaperDimension: Letter",
        "*PaperDimension Letter/US Letter: \"612 792\"",
        "*PaperDimension A4/A4: \"595 842\"",
        "*de.Translation PageSize/Papiergröße: \"\"",
        "*de.PageSize Letter/US Letter: \"\"",
        "*de.PageSize A4/A4: \"\"",
        "*zh_CN.Translation PageSize/媒体大小: \"\"",
        "*zh_CN.PageSize Letter/US Letter: \"\"",
        "*zh_CN.PageSize A4/A4: \"\"",
    };
    // Appending one more newline after the join gives the last line the same ending as the others,
    // which the CRLF count in the test depends on.
    return lines.join(newline) + newline;
}

// Splits on '\n' only, so CRLF lines would keep their '\r' until trimmed(). The callers here pass
// text already converted to LF.
QStringList linesOf(const QByteArray &ppd, const QString &startingWith) {
    QStringList out;
    for (const QByteArray &line : ppd.split('\n'))
        if (line.startsWith(startingWith.toUtf8()))
            out << QString::fromUtf8(line).trimmed();
    return out;
}

} // namespace

// The shorter side comes first in the name, and Rotated is appended when the longer side is the
// width: 241 × 140 becomes 140x241mmRotated. A fractional millimetre keeps its fraction, as in
// 93.5.
void TestPpdPaper::namesFollowAdobe_data() {
    QTest::addColumn<QSizeF>("mm");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("fed long side first") << QSizeF(241, 140) << QByteArray("140x241mmRotated");
    QTest::newRow("fed short side first") << QSizeF(140, 241) << QByteArray("140x241mm");
    QTest::newRow("a third of a form") << QSizeF(241, 93.5) << QByteArray("93.5x241mmRotated");
}

void TestPpdPaper::namesFollowAdobe() {
    QFETCH(QSizeF, mm);
    QFETCH(QByteArray, name);
    QCOMPARE(PpdPaper::NameFor(mm), name);
}

// Runs the same checks once with LF and once with CRLF line endings.
void TestPpdPaper::addsThePaperWithTheDriversBorder() {
    for (const QByteArray &newline : {QByteArray("\n"), QByteArray("\r\n")}) {
        const PpdPaper::Result r = PpdPaper::AddPaper(laser(newline), QSizeF(241, 140));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QVERIFY(!r.alreadyThere);
        // Line endings as the driver had them.
        QCOMPARE(r.ppd.count("\r\n"), newline == "\r\n" ? r.ppd.count('\n') : 0);
        // Converting to LF lets the prefix lookups below work the same way for both runs.
        const QByteArray ppd = QByteArray(r.ppd).replace("\r\n", "\n");
        // The default paper's page code with the slip's size, in its own
        // section, the region alike; the border of the default paper.
        QCOMPARE(linesOf(ppd, QStringLiteral("*PageSize 140x241mmRotated/")),
                 QStringList{"*PageSize 140x241mmRotated/241 x 140 mm slip: "
                             "\"<</PageSize[683.15 396.85]/ImagingBBox null>>setpagedevice\""});
        QCOMPARE(linesOf(ppd, QStringLiteral("*PageRegion 140x241mmRotated/")).size(), 1);
        // In points the new size is 241 × 72 / 25.4 = 683.15 by 140 × 72 / 25.4 = 396.85. The area
        // keeps Letter's 14 pt left and 18 pt bottom border and takes Letter's right border (612 −
        // 598) and top border (792 − 780) off the new size: 669.15 and 384.85.
        QCOMPARE(linesOf(ppd, QStringLiteral("*ImageableArea 140x241mmRotated/")),
                 QStringList{"*ImageableArea 140x241mmRotated/241 x 140 mm slip: \"14 18 669.15 384.85\""});
        QCOMPARE(linesOf(ppd, QStringLiteral("*PaperDimension 140x241mmRotated/")),
                 QStringList{"*PaperDimension 140x241mmRotated/241 x 140 mm slip: \"683.15 396.85\""});
        const QByteArrayList lines = ppd.split('\n');
        // Returns the index of the first line with the prefix, or -1. The checks then require each
        // new entry to sit between its group's OpenUI and CloseUI lines.
        const auto at = [&lines](const QByteArray &start) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].startsWith(start))
                    return i;
            return -1;
        };
        QVERIFY(at("*PageSize 140x241mmRotated/") < at("*CloseUI: *PageSize"));
        QVERIFY(at("*PageSize 140x241mmRotated/") > at("*OpenUI *PageSize"));
        QVERIFY(at("*PageRegion 140x241mmRotated/") < at("*CloseUI: *PageRegion"));
        QVERIFY(at("*PageRegion 140x241mmRotated/") > at("*OpenUI *PageRegion"));
        // Named in each language the driver names its papers in.
        QCOMPARE(linesOf(ppd, QStringLiteral("*zh_CN.PageSize 140x241mmRotated/")),
                 QStringList{QStringLiteral("*zh_CN.PageSize 140x241mmRotated/241 × 140 毫米销售单: \"\"")});
        QCOMPARE(linesOf(ppd, QStringLiteral("*de.PageSize 140x241mmRotated/")).size(), 1);
        // Nothing else changed.
        QByteArray without;
        // Dropping every line that names the new paper must give back the original description, so
        // AddPaper only inserts lines and changes none.
        for (const QByteArray &line : lines)
            if (!line.contains("140x241mmRotated"))
                without += line + '\n';
        QCOMPARE(without.trimmed(), QByteArray(laser()).trimmed());
        // Adding it again finds it there.
        QVERIFY(PpdPaper::AddPaper(r.ppd, QSizeF(241, 140)).alreadyThere);
    }

    // And CUPS's own checker takes the result, on a fixture of the test queues.
    const QString checker = QStandardPaths::findExecutable(QStringLiteral("cupstestppd"));
    // Fails rather than skips when cupstestppd is not on the path.
    QVERIFY2(!checker.isEmpty(), "cupstestppd (cups-client) is missing");
    QTemporaryDir dir;
    const PpdPaper::Result r = PpdPaper::AddPaper(fixture("a4-ps.ppd"), QSizeF(241, 140));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QFile out(dir.filePath(QStringLiteral("edited.ppd")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(r.ppd);
    out.close();
    QProcess check;
    check.start(checker, {out.fileName()});
    QVERIFY(check.waitForFinished(30000));
    // An exit code of 0 means the checker accepted the edited fixture; otherwise its report
    // becomes the failure message.
    QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
}

// A match reports alreadyThere and returns the text unchanged. 215.7 × 279.6 mm is 0.2 mm off
// Letter's 612 × 792 pt, which is 215.9 × 279.4 mm.
void TestPpdPaper::keepsWhatIsThere_data() {
    QTest::addColumn<QSizeF>("mm");
    QTest::newRow("A4, under its own name") << QSizeF(210, 297);
    QTest::newRow("Letter, within half a millimetre") << QSizeF(215.7, 279.6);
}

void TestPpdPaper::keepsWhatIsThere() {
    QFETCH(QSizeF, mm);
    const PpdPaper::Result r = PpdPaper::AddPaper(laser(), mm);
    QVERIFY(r.error.isEmpty());
    QVERIFY(r.alreadyThere);
    QCOMPARE(r.ppd, laser());
}

// Each refusal is identified by a fragment of its message. The cases are a file without the PPD
// header, one with no paper entries, a page code driven by a filter's option line, and a page code
// with no PageSize array.
void TestPpdPaper::refusesWhatItCannotEdit_data() {
    QTest::addColumn<QByteArray>("ppd");
    QTest::addColumn<QString>("says");
    QTest::newRow("not a PPD") << QByteArray("%!PS-Adobe-3.0\n") << QStringLiteral("不是打印机驱动的描述文件");
    QTest::newRow("no papers") << QByteArray("*PPD-Adobe: \"4.3\"\n*ModelName: \"x\"\n")
                               << QStringLiteral("没有列出纸张");
    QTest::newRow("papers chosen by a filter of its own")
        << QByteArray("*PPD-Adobe: \"4.3\"\n*DefaultPageSize: Letter\n"
                      "*PageSize Letter/Letter: \"%% FoomaticRIPOptionSetting: PageSize=Letter\n"
                      "<</PageSize[612 792]/ImagingBBox null>>setpagedevice\"\n*End\n")
        << QStringLiteral("不是常见的写法");
    QTest::newRow("page code without a size") << QByteArray("*PPD-Adobe: \"4.3\"\n*DefaultPageSize: Letter\n"
                                                            "*PageSize Letter/Letter: \"1 setpapertray\"\n")
                                              << QStringLiteral("不是常见的写法");
}

void TestPpdPaper::refusesWhatItCannotEdit() {
    QFETCH(QByteArray, ppd);
    QFETCH(QString, says);
    const PpdPaper::Result r = PpdPaper::AddPaper(ppd, QSizeF(241, 140));
    QVERIFY2(r.error.contains(says), qPrintable(r.error));
    // A refusal carries the error and no text at all, so a caller cannot write out a half-edited
    // description.
    QVERIFY(r.ppd.isEmpty());
}

QTEST_GUILESS_MAIN(TestPpdPaper)
#include "tst_ppdpaper.moc"
