#include "printing/report/render.h"

#include <QFontInfo>
#include <QtTest>

// Drawing a page in a program without windows (a tool, the core's suites):
// nothing of the window layer has set the faces up.
class TestRender : public QObject {
    Q_OBJECT
private slots:
    void songFaceWithoutWindows_data();
    void songFaceWithoutWindows();
};

void TestRender::songFaceWithoutWindows_data() {
    QTest::addColumn<QString>("family");
    QTest::newRow("宋体") << QStringLiteral("宋体");
    QTest::newRow("SimSun") << QStringLiteral("SimSun");
}

// The templates name the Song face by its Windows names; without the
// mapping a Debian machine draws them in whatever face fontconfig picks.
void TestRender::songFaceWithoutWindows() {
    QFETCH(QString, family);
    Report::Item item;
    item.fontFamily = family;
    item.fontSize = 12;
    const QFontInfo drawn(Report::ItemFont(item, QStringLiteral("销售单")));
    QVERIFY2(drawn.family().startsWith(QLatin1String("AR PL UMing")), qPrintable(drawn.family()));
}

QTEST_MAIN(TestRender)
#include "tst_render.moc"
