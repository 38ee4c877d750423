/*
 * Builds the main window for window-layer tests the way the program builds it, inside a
 * ProgramFolder. It wires one data module into the main form and both dialogs, and queues a login
 * answer so the first modal login dialog is filled in. TypeText feeds text as key events, one
 * character at a time. CheckRestoreOutcome checks the state after a restore against the handed
 * backup and live slip that the restore tests set up.
 */
#include "testsupport.h"

#include "app/formdl.h"
#include "app/formmain.h"
#include "app/formmmxg.h"
#include "data/demodm.h"
#include "entry/entrytab.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "widgets/controls.h"
#include "widgets/messagebox.h"
#include "widgets/modal.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

// Every suite of the window layer shows the real boxes whenever it is not
// scripting them, and scripts its modal dialogs with its program folder.
static const bool g_windowLayer = (MessageBoxes::Install(), ProgramFolder::AlsoScript(&Modal::SetScripted), true);

MainWindowFixture::MainWindowFixture(bool withDatabase, const QByteArray &settings) : folder(withDatabase) {
    // A null array (the default) leaves the settings file as the folder made it; an empty but
    // non-null one is still written.
    if (!settings.isNull())
        folder.WriteFile(QStringLiteral("kelvaro.ini"), settings);
    // TGlobal is given the settings path, so any settings must already be written above.
    global = std::make_unique<TGlobal>(folder.SettingsPath());
    form = std::make_unique<TFormmain>(*global);
    dm = std::make_unique<TDemoDM>();
    form->SetDataModule(dm.get());
    mmxg = std::make_unique<TFormmmxg>();
    mmxg->SetDataModule(dm.get());
    dl = std::make_unique<TFormdl>(*global);
    dl->SetDataModule(dm.get());
    form->SetDialogs(dl.get(), mmxg.get());
    // Queued, not answered now: the login dialog is only shown later, and the queued action then
    // fills in the number and the password and clicks BitBtn1.
    QueueLogin(QStringLiteral("001"), QStringLiteral("1"));
}

// Reset by hand so the main form and the dialogs go before the data module they point to. Default
// destruction runs in reverse declaration order, which would destroy dm before form.
MainWindowFixture::~MainWindowFixture() {
    form.reset();
    dl.reset();
    mmxg.reset();
    dm.reset();
}

void MainWindowFixture::QueueLogin(const QString &number, const QString &password) {
    Modal::Queue([number, password](QDialog &dialog) {
        // The cast assumes the next modal dialog is the login dialog.
        auto &login = static_cast<TFormdl &>(dialog);
        login.ComboBox1->setEditText(number);
        login.Edit1->setText(password);
        QTest::mouseClick(login.BitBtn1, Qt::LeftButton);
    });
}

void MainWindowFixture::select(QWidget *page) {
    form->pg1->setCurrentWidget(page);
}

void TypeText(QWidget *widget, const QString &text) {
    for (const QChar c : text) {
        // Key code 0 with only the text, as an input method delivers a Chinese character.
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &down);
        QApplication::sendEvent(widget, &up);
    }
}

void CheckRestoreOutcome(MainWindowFixture &f, const QList<Msg::Shown> &shown, const QString &refusal,
                         const std::function<void()> &nothingForeignCameAlong) {
    QVERIFY(!shown.isEmpty());
    QSqlQuery q(f.dm->democnn.Database());
    if (!refusal.isEmpty()) {
        // Refused before anything changed, saying why.
        QVERIFY2(shown.last().text.contains(QStringLiteral("不能恢复")) && shown.last().text.contains(refusal),
                 qPrintable(shown.last().text));
        // Exactly one slip is left, and it is the live one of 现在的.
        QVERIFY(q.exec(QStringLiteral("select khxm from app_djb")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("现在的"));
        QVERIFY(!q.next());
        return;
    }
    QVERIFY2(shown.last().text.startsWith(QStringLiteral("数据恢复完毕")), qPrintable(shown.last().text));
    nothingForeignCameAlong();
    // A failing QVERIFY inside the callback returns only from the callback, so the failure is
    // checked here before the test goes on.
    if (QTest::currentTestFailed())
        return;
    // One save, the customer known, as at the counter.
    TEntryTab &entry = *f.form->TabSheet1;
    // After slips 1 to 3 are restored, the entry tab proposes the next number.
    QCOMPARE(entry.Text(5), QStringLiteral("0000000004"));
    entry.SetText(1, QStringLiteral("老客户"));
    entry.SetText(2, QStringLiteral("139"));
    entry.SetText(7, QStringLiteral("冰箱"));
    QTest::mouseClick(entry.BitBtn5, Qt::LeftButton);
    // A successful save shows no message.
    QVERIFY(Msg::TakeShown().isEmpty());
    QVERIFY(q.exec(QStringLiteral("select djh from app_djb order by iid")));
    QStringList numbers;
    while (q.next())
        numbers << q.value(0).toString();
    // Ordered by iid: the three restored slips keep their numbers, the new slip takes 4, and the
    // live slip 0000000009 is gone.
    QCOMPARE(numbers, QStringList({"0000000001", "0000000002", "0000000003", "0000000004"}));
}
