/*
 * Qt Test cases drive the main window TFormmain, mostly through a MainWindowFixture, and check its
 * tab layout, the database opening in FormShow, the print-on-save check box tied to the strdyf
 * setting, the master-data tab reloading its queries, the exit button and the help dialog. Most
 * tests build their own fixture, so settings file and database belong to that one test. Shown
 * messages are read back through Msg::TakeShown. Modal::Queue and Desktop::SetOpener stand in for
 * dialogs and the browser so nothing blocks. Many tests call FormShow first and then select a tab,
 * because the tab handler only runs on a user-style selection.
 */
#include "app/formmain.h"
#include "app/helpform.h"
#include "data/database.h"
#include "data/demodm.h"
#include "entry/entrytab.h"
#include "masterdata/mastertab.h"
#include "query/querytab.h"
#include "shell/app.h"
#include "shell/desktop.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "testsupport.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>
#include <memory>

class TestFormmain : public QObject {
    Q_OBJECT
private slots:
    // Look is applied once before any test, so fonts and palettes compared below are those the
    // running program gets.
    void initTestCase() { Look::Apply(*qApp); }
    void windowTabsAndControls();
    void formShowOpensTheDatabase();
    void formShowWithoutDatabaseEndsTheProgram();
    void checkBoxFollowsTheSetting_data();
    void checkBoxFollowsTheSetting();
    void clickingTheCheckBoxWritesAtOnce();
    void unwritableSettingsOnClick();
    void masterDataTabReloadsItsLists();
    void failedReloadStopsTheRest();
    void programTabChangeRunsNoHandler();
    void exitButtonClosesTheWindow();
    void fourthTabOpensHelpAndBackup();
    void helpShowsEveryPathWhole_data();
    void helpShowsEveryPathWhole();
};

void TestFormmain::windowTabsAndControls() {
    MainWindowFixture f;
    TFormmain &w = *f.form;
    QCOMPARE(w.objectName(), QStringLiteral("Formmain"));
    // The window size is compared exactly, so any layout change to the main form shows up here.
    QCOMPARE(w.size(), QSize(867, 636));
    QCOMPARE(w.findChild<QTabWidget *>(QStringLiteral("pg1")), w.pg1);
    // The four in their places, 销售统计 after them.
    const QStringList names{"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4", "TabSheet5"};
    const QStringList captions{QStringLiteral("单据录入"), QStringLiteral("单据查询"), QStringLiteral("基础数据管理"),
                               QStringLiteral("在线帮助"), QStringLiteral("销售统计")};
    QCOMPARE(w.pg1->count(), 5);
    // Name and caption are checked per index, so a reordered tab fails even when all five pages
    // exist.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(w.pg1->widget(i)->objectName(), names[i]);
        QCOMPARE(w.pg1->tabText(i), captions[i]);
    }
    QCOMPARE(w.pg1->currentWidget(), w.TabSheet1);

    auto *exit = w.TabSheet1->findChild<QPushButton *>(QStringLiteral("BitBtn2"));
    QVERIFY(exit);
    QCOMPARE(exit->text(), QStringLiteral("退出"));
    QCOMPARE(exit->size(), QSize(99, 25));

    auto *cbdy = w.TabSheet3->findChild<QCheckBox *>(QStringLiteral("cbdy"));
    QVERIFY(cbdy);
    QCOMPARE(cbdy->text(), QStringLiteral("在单据录入时点保存按钮直接打印单据"));
    QCOMPARE(cbdy->geometry(), QRect(473, 428, 232, 17));
    QCOMPARE(cbdy->font().pixelSize(), 12);
    QCOMPARE(cbdy->palette().color(QPalette::WindowText), QColor(Qt::blue));
}

void TestFormmain::formShowOpensTheDatabase() {
    MainWindowFixture f;
    // Starting on TabSheet4 proves that FormShow itself switches back to the first page.
    f.form->SetActivePage(f.form->TabSheet4);
    f.form->FormShow();
    QVERIFY(f.dm->democnn.Connected());
    QCOMPARE(f.form->pg1->currentWidget(), f.form->TabSheet1);
    QVERIFY(Msg::TakeShown().isEmpty());
    QVERIFY(!App::Terminated());
}

void TestFormmain::formShowWithoutDatabaseEndsTheProgram() {
    // The false argument gives a fixture without a database, and show() lets FormShow run from the
    // event loop rather than being called directly.
    MainWindowFixture f(false);
    f.form->show();
    QTRY_VERIFY(App::Terminated()); // FormShow runs from the event loop once shown
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("data error\n")), qPrintable(shown[0].text));
    // A failed open must not leave a database file behind as a side effect.
    QVERIFY(!QFile::exists(f.folder.DatabasePath()));
}

void TestFormmain::checkBoxFollowsTheSetting_data() {
    // The rows show that only the exact upper-case value Y checks the box. Lower case, a longer
    // word or a missing file all leave it unchecked.
    QTest::addColumn<QByteArray>("settings"); // null: no settings file
    QTest::addColumn<bool>("checked");
    QTest::newRow("Y") << QByteArray("[Judge]\nstrdyf=Y\n") << true;
    QTest::newRow("lower-case y is no") << QByteArray("[Judge]\nstrdyf=y\n") << false;
    QTest::newRow("Yes is no") << QByteArray("[Judge]\nstrdyf=Yes\n") << false;
    QTest::newRow("no settings file") << QByteArray() << false;
}

void TestFormmain::checkBoxFollowsTheSetting() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, checked);
    MainWindowFixture f(true, settings);
    const QString before = f.global->strdyf;
    f.form->FormShow();
    // After FormShow the box is still unchecked whatever the setting says, because it is only
    // filled when TabSheet3 is selected.
    QVERIFY(!f.form->cbdy->isChecked());
    f.select(f.form->TabSheet3);
    QCOMPARE(f.form->cbdy->isChecked(), checked);
    QVERIFY(Msg::TakeShown().isEmpty());
    // Showing the setting does not change it.
    QCOMPARE(f.global->strdyf, before);
    // A fresh TGlobal reads the file again, proving the file on disk is also unchanged.
    QCOMPARE(TGlobal(f.folder.SettingsPath()).strdyf, before);
}

void TestFormmain::clickingTheCheckBoxWritesAtOnce() {
    MainWindowFixture f;
    f.form->FormShow();
    f.select(f.form->TabSheet3);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // The click point (8, 8) lies inside the 232 by 17 box near its left edge. The first click
    // writes Y and the second writes N, each read back from the file.
    QTest::mouseClick(f.form->cbdy, Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(f.form->cbdy->isChecked());
    QCOMPARE(f.global->strdyf, QStringLiteral("Y"));
    QCOMPARE(TGlobal(f.folder.SettingsPath()).strdyf, QStringLiteral("Y"));
    QTest::mouseClick(f.form->cbdy, Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(TGlobal(f.folder.SettingsPath()).strdyf, QStringLiteral("N"));
    QVERIFY(Msg::TakeShown().isEmpty());
}

void TestFormmain::unwritableSettingsOnClick() {
    MainWindowFixture f;
    f.form->FormShow();
    // The login already wrote the settings file. A directory under the same name makes the next
    // write fail.
    QVERIFY(QFile::remove(f.folder.SettingsPath())); // written by the login
    QVERIFY(QDir().mkdir(f.folder.SettingsPath()));
    f.select(f.form->TabSheet3);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QTest::mouseClick(f.form->cbdy, Qt::LeftButton, {}, QPoint(8, 8));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Msg::Icon::Error);
    QCOMPARE(shown[0].text, QStringLiteral("Unable to write to %1.").arg(f.folder.SettingsPath()));
    // The failed write gives one Error message naming the path, yet the value in memory stays
    // changed.
    QCOMPARE(f.global->strdyf, QStringLiteral("Y")); // memory keeps the new value
}

void TestFormmain::masterDataTabReloadsItsLists() {
    MainWindowFixture f;
    f.form->FormShow();
    f.select(f.form->TabSheet3);
    QVERIFY(f.dm->qkh.Active());
    QVERIFY(f.dm->qsp.Active());
    QVERIFY(f.dm->qzg.Active());
    // The statement text is compared verbatim, including its double and trailing spaces.
    QCOMPARE(f.dm->qzg.StatementText(), QStringLiteral("select * from zgxxb  order by iid "));
    // The fixture seeds four staff rows, and the first has py 001.
    QCOMPARE(f.dm->qzg.RecordCount(), 4);
    QCOMPARE(f.dm->qzg.FieldByName(QStringLiteral("py")).AsString(), QStringLiteral("001"));

    // Coming back reads the lists afresh.
    QVERIFY(QSqlQuery(f.dm->democnn.Database())
                .exec(QStringLiteral("insert into zgxxb (zgxm, py, bz, mm) values ('新', '005', '销售员', '1')")));
    // Leaving the tab and coming back reruns the handler, so the fifth row inserted directly is
    // counted.
    f.select(f.form->TabSheet1);
    f.select(f.form->TabSheet3);
    QCOMPARE(f.dm->qzg.RecordCount(), 5);
}

void TestFormmain::failedReloadStopsTheRest() {
    MainWindowFixture f(true, "[Judge]\nstrdyf=Y\n");
    f.form->FormShow();
    // Dropping this table makes one reload fail. Everything after it, qzg and the check box, is
    // skipped even with strdyf=Y, while qkh, loaded earlier, stays active.
    QVERIFY(QSqlQuery(f.dm->democnn.Database()).exec(QStringLiteral("drop table app_spxxb")));
    f.select(f.form->TabSheet3);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Msg::Icon::Error);
    QVERIFY2(shown[0].text.contains(QStringLiteral("app_spxxb")), qPrintable(shown[0].text));
    QVERIFY(f.dm->qkh.Active());
    QVERIFY(!f.dm->qzg.Active());
    QVERIFY(!f.form->cbdy->isChecked());
}

void TestFormmain::programTabChangeRunsNoHandler() {
    MainWindowFixture f;
    f.form->FormShow();
    // A programmatic page change fires no handler, which the still-inactive qkh shows.
    f.form->SetActivePage(f.form->TabSheet3);
    QCOMPARE(f.form->pg1->currentWidget(), f.form->TabSheet3);
    QVERIFY(!f.dm->qkh.Active());
}

void TestFormmain::exitButtonClosesTheWindow() {
    MainWindowFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // The connection is awaited because FormShow runs from the event loop after show().
    QTRY_VERIFY(f.dm->democnn.Connected());
    QTest::mouseClick(f.form->BitBtn2, Qt::LeftButton);
    QVERIFY(!f.form->isVisible());
}

void TestFormmain::fourthTabOpensHelpAndBackup() {
    MainWindowFixture f;
    f.form->FormShow();
    QStringList opened;
    // Each queued handler records the dialog's name and rejects it, so the button's modal call
    // returns. One is queued per click.
    const auto record = [&opened](QDialog &dialog) {
        opened << dialog.objectName();
        dialog.reject();
    };
    Modal::Queue(record);
    QTest::mouseClick(f.form->SpeedButton27, Qt::LeftButton);
    Modal::Queue(record);
    QTest::mouseClick(f.form->SpeedButton36, Qt::LeftButton);
    QCOMPARE(opened, (QStringList{"FormHelp", "Formxtbf"}));
    // The manual is not beside a test program: saying so is all the help button can do.
    TFormHelp help;
    QTest::mouseClick(help.ManualButton, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].text.startsWith(QStringLiteral("使用说明书没有找到")));
    // With the manual there but no browser to show it: said so, with where it is.
    QVERIFY(QDir().mkpath(f.folder.Path(QStringLiteral("manual"))));
    f.folder.WriteFile(QStringLiteral("manual/index.html"), "<html></html>");
    QStringList asked;
    // An opener returning false stands for a missing browser. It is reset to one returning true
    // afterwards, so later tests can open files.
    Desktop::SetOpener([&asked](const QString &file) {
        asked << file;
        return false;
    });
    QTest::mouseClick(help.ManualButton, Qt::LeftButton);
    Desktop::SetOpener([](const QString &) { return true; });
    // The opener is asked exactly once, with ManualPath, and the message must give that path in
    // native separators.
    QCOMPARE(asked, QStringList{help.ManualPath()});
    const QList<Msg::Shown> noBrowser = Msg::TakeShown();
    QCOMPARE(noBrowser.size(), 1);
    QVERIFY2(noBrowser[0].text.startsWith(QStringLiteral("无法打开使用说明书")) &&
                 noBrowser[0].text.contains(QDir::toNativeSeparators(help.ManualPath())),
             qPrintable(noBrowser[0].text));
}

void TestFormmain::helpShowsEveryPathWhole_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("oneLine");
    // oneLine states whether the path label should fit on a single line. Only the last row is wide
    // enough to need wrapping.
    QTest::newRow("usual") << QStringLiteral("kelvaro") << true;
    QTest::newRow("deep") << QStringLiteral("商店程序/Kelvaro 销售单据管理/版本一/program") << true;
    // Wider than the screen: broken after separators, still all there.
    QTest::newRow("deeper than the screen is wide")
        << QStringLiteral("商店程序/Kelvaro 销售单据管理/二〇二六年十二月安装的版本/第二台收银机/program/"
                          "kelvaro-sales-slips-for-the-shop-at-the-corner/bin")
        << false;
}

void TestFormmain::helpShowsEveryPathWhole() {
    QFETCH(QString, folder);
    QFETCH(bool, oneLine);
    ProgramFolder program(false);
    // The program file is placed inside the row's folder, so the help dialog's labels show paths
    // containing it.
    App::SetProgramFile(program.Path(folder + QStringLiteral("/kelvaro")));
    TFormHelp help;
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    const QRect screen = help.screen()->availableGeometry();
    QVERIFY2(help.frameGeometry().width() <= screen.width(), "the dialog is wider than the screen");
    int paths = 0;
    for (QLabel *label : help.findChildren<QLabel *>()) {
        // Only labels showing the folder in native separators are checked.
        if (!label->text().contains(QDir::toNativeSeparators(folder)))
            continue;
        ++paths;
        // The label's rectangle is mapped into dialog coordinates and must lie wholly inside the
        // dialog.
        const QRect inDialog(label->mapTo(&help, QPoint(0, 0)), label->size());
        QVERIFY2(help.rect().contains(inDialog), qPrintable(label->text()));
        // Every character has room on the lines the label has.
        const int lines = label->contentsRect().height() / label->fontMetrics().lineSpacing();
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(lines >= 1 && label->contentsRect().width() * lines >= needed,
                 qPrintable(QStringLiteral("%1: %2 × %3 < %4")
                                .arg(label->text())
                                .arg(label->contentsRect().width())
                                .arg(lines)
                                .arg(needed)));
        // Short paths must not wrap, and the long one must.
        QCOMPARE(lines == 1, oneLine);
    }
    // Exactly four labels carry the path.
    QCOMPARE(paths, 4);
}

// QTEST_MAIN creates the application object that initTestCase and the widgets rely on.
QTEST_MAIN(TestFormmain)
#include "tst_formmain.moc"
