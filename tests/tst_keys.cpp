/*
 * Sends real key events to the main window's entry, query and master-data tabs and to the login,
 * password, backup, date-picker and master-edit dialogs. It then checks field text, focus,
 * database rows, messages and dialog results. init builds a fresh MainWindowFixture and backup
 * form for every test. initTestCase fixes the clock at 2026-12-11 09:30, so dates in the picker
 * and in the slips are known in advance. Tests that need a real dialog or message box turn
 * scripting off and act inside it through WhenShown. The others queue answers with
 * Msg::QueueAnswer or Modal::Queue and read Msg::TakeShown. Several tests insert app_djb rows
 * directly with SQL before opening the query tab.
 */
#include "app/formdl.h"
#include "app/formmain.h"
#include "app/formmmxg.h"
#include "backup/backupform.h"
#include "data/demodm.h"
#include "entry/entrytab.h"
#include "entry/pickdate.h"
#include "masterdata/masteredit.h"
#include "masterdata/mastertab.h"
#include "query/querytab.h"
#include "shell/clock.h"
#include "shell/messages.h"
#include "testsupport.h"
#include "widgets/controls.h"
#include "widgets/dbgrid.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

// The keys an operator presses, sent to the real widgets as X11 sends them.
class TestKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { Clock::SetFixed(QDateTime()); }
    void init();
    void cleanup();

    void editingKeysInFields_data();
    void editingKeysInFields();
    void firstDownArrowBringsTheFirstName_data();
    void firstDownArrowBringsTheFirstName();
    void employeeBoxesMoveOnFromTheNameShown_data();
    void employeeBoxesMoveOnFromTheNameShown();
    void datePickerKeys_data();
    void datePickerKeys();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void tabReachesTheFlatButtons_data();
    void tabReachesTheFlatButtons();
    void fieldsOpenTheirPickersFromTheKeyboard_data();
    void fieldsOpenTheirPickersFromTheKeyboard();
    void enterAcceptsWhereTheFieldsEnd_data();
    void enterAcceptsWhereTheFieldsEnd();
    void standardButtonsAreChinese();
    void selectionShowsOnlyWithTheFocus_data();
    void selectionShowsOnlyWithTheFocus();
    void ctrlDeleteAnsweredOkDeletes();

private:
    TEdit *field(const QString &which);
    // Created in init and reset in cleanup, so no test sees another test's window, slip or rows.
    std::unique_ptr<MainWindowFixture> m_f;
    // Built from the fixture's data module; cleanup resets it before m_f so it never outlives the
    // module.
    std::unique_ptr<TFormxtbf> m_backup;
};

namespace {

// A key as the X server delivers it: Delete carries U+007F, Ctrl+A U+0001.
void press(QWidget *w, int key, Qt::KeyboardModifiers modifiers, const QString &text) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    // Press and release both go through sendEvent, so the widget handles them at once without
    // waiting for a turn of the event loop.
    QApplication::sendEvent(w, &down);
    QApplication::sendEvent(w, &up);
}

} // namespace

void TestKeys::initTestCase() {
    Look::Apply(*qApp);
    // datePickerKeys and the slip rows depend on this fixed day, 2026-12-11.
    Clock::SetFixed(QDateTime(QDate(2026, 12, 11), QTime(9, 30)));
}

void TestKeys::init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->form->show();
    QTRY_VERIFY(m_f->dm->democnn.Connected()); // start-up ran from the event loop, login included
    // Also waits for entry field 5 to be filled, so the entry tab's start-up values are in place
    // before any key arrives.
    QTRY_VERIFY(!m_f->form->TabSheet1->Text(5).isEmpty());
    m_backup = std::make_unique<TFormxtbf>(*m_f->dm);
}

void TestKeys::cleanup() {
    m_backup.reset();
    m_f.reset();
}

TEdit *TestKeys::field(const QString &which) {
    if (which == QLatin1String("backup path"))
        return m_backup->Edit1;
    // Other names are Edit followed by a number; mid(4) removes Edit, so Edit13 gives Edit(13).
    return m_f->form->TabSheet1->Edit(which.mid(4).toInt());
}

void TestKeys::editingKeysInFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("start"); // the field's text, the cursor at its start
    QTest::addColumn<QString>("keys");  // D Delete, A Ctrl+A, B Backspace at the end, other: typed
    QTest::addColumn<QString>("result");
    // Both numeric fields get the same four rows, with the field name put into each row name.
    for (const QString &f : {QStringLiteral("Edit13"), QStringLiteral("Edit19")}) {
        QTest::addRow("%s: Delete", qPrintable(f)) << f << "123"
                                                   << "D"
                                                   << "23";
        QTest::addRow("%s: Ctrl+A then a digit", qPrintable(f)) << f << "123"
                                                                << "A9"
                                                                << "9";
        QTest::addRow("%s: Backspace", qPrintable(f)) << f << "123"
                                                      << "B"
                                                      << "12";
        QTest::addRow("%s: a letter is dropped", qPrintable(f)) << f << "123"
                                                                << "x"
                                                                << "123";
    }
    QTest::newRow("Edit1: Delete") << "Edit1"
                                   << "张三丰"
                                   << "D"
                                   << "三丰";
    QTest::newRow("Edit1: Ctrl+A then typing") << "Edit1"
                                               << "张三"
                                               << "A李"
                                               << "李";
    QTest::newRow("backup path: Delete") << "backup path"
                                         << "daily"
                                         << "D"
                                         << "aily";
    QTest::newRow("backup path: Ctrl+A then typing") << "backup path"
                                                     << "daily"
                                                     << "Aweekly"
                                                     << "weekly";
    QTest::newRow("backup path: a colon beeps and is dropped") << "backup path"
                                                               << "daily"
                                                               << ":"
                                                               << "daily";
}

void TestKeys::editingKeysInFields() {
    QFETCH(QString, field);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, result);
    TEdit *e = this->field(field);
    if (field == QLatin1String("backup path")) {
        m_backup->show();
        m_backup->RadioButton2->click(); // a folder of the operator's choice
    }
    e->setFocus();
    // The text is set after the focus and the cursor then moved to 0, so Delete removes the first
    // character: 123 becomes 23.
    e->setText(start);
    e->setCursorPosition(0);
    for (const QChar k : keys) {
        if (k == QLatin1Char('D'))
            press(e, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
        else if (k == QLatin1Char('A'))
            press(e, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
        else if (k == QLatin1Char('B')) {
            // Backspace is sent from the end, so 123 loses its 3.
            e->end(false);
            press(e, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        } else
            press(e, 0, Qt::NoModifier, QString(k));
    }
    QCOMPARE(e->text(), result);
}

void TestKeys::firstDownArrowBringsTheFirstName_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("first");
    QTest::newRow("biller") << "ComboBox1" << QStringLiteral("管理员");
    QTest::newRow("salesperson") << "ComboBox2" << QStringLiteral("张伟");
    QTest::newRow("login number") << "login" << QStringLiteral("001");
}

void TestKeys::firstDownArrowBringsTheFirstName() {
    QFETCH(QString, box);
    QFETCH(QString, first);
    TComboBox *combo = nullptr;
    if (box == QLatin1String("login")) {
        // For the login box FormShow is called first, since the check expects 001 from its list.
        m_f->dl->FormShow();
        m_f->dl->show();
        combo = m_f->dl->ComboBox1;
    } else {
        TEntryTab &e = *m_f->form->TabSheet1;
        combo = box == QLatin1String("ComboBox1") ? e.ComboBox1 : e.ComboBox2;
        combo->setEditText(QString()); // the biller starts with the logged-in name
    }
    combo->setFocus();
    // One Down from an empty box must land on the first name: 管理员, 张伟 or 001.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), first);
}

void TestKeys::employeeBoxesMoveOnFromTheNameShown_data() {
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");
    // The billers are 管理员 and 王丽, the salespeople 张伟 and 李娜.
    QTest::newRow("a new slip after 王丽, biller, Down") << "reset"
                                                         << "ComboBox1" << int(Qt::Key_Down) << QStringLiteral("王丽");
    QTest::newRow("a loaded slip of 张伟, salesperson, Down")
        << "loaded slip"
        << "ComboBox2" << int(Qt::Key_Down) << QStringLiteral("李娜");
    QTest::newRow("a loaded slip of 王丽, biller, Up") << "loaded slip"
                                                       << "ComboBox1" << int(Qt::Key_Up) << QStringLiteral("管理员");
    QTest::newRow("a new slip after it, 张伟 carried over, Down")
        << "new slip"
        << "ComboBox2" << int(Qt::Key_Down) << QStringLiteral("李娜");
}

void TestKeys::employeeBoxesMoveOnFromTheNameShown() {
    QFETCH(QString, after);
    QFETCH(QString, box);
    QFETCH(int, key);
    QFETCH(QString, shown);
    TEntryTab &e = *m_f->form->TabSheet1;
    if (after != QLatin1String("reset")) {
        // 修改重打单据 brings back a slip of 王丽 and 张伟.
        QSqlQuery q(m_f->dm->democnn.Database());
        QVERIFY(
            q.exec(QStringLiteral("insert into app_djb (djh, khxm, pyzjh, drq, zje, spmc1, kpy, xsy) values "
                                  "('0000000001', '客户', 'kh', '2026-12-10 00:00:00', 10, '冰箱', '王丽', '张伟')")));
        // Opening the query tab lists the inserted slip; BitBtn17Click then brings it into the
        // entry tab.
        m_f->form->pg1->setCurrentWidget(m_f->form->TabSheet2);
        QCOMPARE(m_f->form->TabSheet2->DBGrid1->model()->rowCount(), 1);
        m_f->form->TabSheet2->BitBtn17Click();
        QCOMPARE(e.ComboBox2->currentText(), QStringLiteral("张伟"));
        // A new slip after a loaded one keeps 张伟 in ComboBox2.
        if (after == QLatin1String("new slip"))
            e.BitBtn4Click();
    } else {
        e.ComboBox1->setCurrentIndex(1); // 王丽 picked for the last slip
        e.BitBtn4Click();                // a new slip: the default biller again
        QCOMPARE(e.ComboBox1->currentText(), QStringLiteral("管理员"));
    }
    TComboBox *combo = box == QLatin1String("ComboBox1") ? e.ComboBox1 : e.ComboBox2;
    combo->setFocus();
    // Up and Down move from the name shown: Up from 王丽 gives 管理员, and Down from 张伟 gives 李娜.
    QTest::keyClick(combo, Qt::Key(key));
    QCOMPARE(combo->currentText(), shown);
}

void TestKeys::datePickerKeys_data() {
    QTest::addColumn<QString>("focus"); // the control that has the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::addColumn<QDate>("date");
    // result is what Modal::Exec must return, paired by the row names as 1 for confirming and 2
    // for closing; -1 marks keys that leave the picker open, and then only the date is compared.
    QTest::newRow("Enter in the calendar confirms") << "Calendar" << int(Qt::Key_Return) << 1 << QDate(2026, 12, 11);
    QTest::newRow("Enter on 确定 confirms") << "OKBtn" << int(Qt::Key_Return) << 1 << QDate(2026, 12, 11);
    QTest::newRow("Enter on 关闭 closes") << "cancelBtn" << int(Qt::Key_Return) << 2 << QDate(2026, 12, 11);
    QTest::newRow("Esc closes") << "Calendar" << int(Qt::Key_Escape) << 2 << QDate(2026, 12, 11);
    // From the fixed day 2026-12-11, Right gives 12-12, Page Down gives 2027-01-11 and Page Up
    // gives 2026-11-11.
    QTest::newRow("an arrow moves the day") << "Calendar" << int(Qt::Key_Right) << -1 << QDate(2026, 12, 12);
    QTest::newRow("Page Down turns the month") << "Calendar" << int(Qt::Key_PageDown) << -1 << QDate(2027, 1, 11);
    QTest::newRow("Page Up turns it back") << "Calendar" << int(Qt::Key_PageUp) << -1 << QDate(2026, 11, 11);
}

void TestKeys::datePickerKeys() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, result);
    QFETCH(QDate, date);
    TBrDateForm picker(m_f->form.get());
    int closedWith = -1;
    // Turned off so that Modal::Exec really shows the picker and the keys reach it.
    Modal::SetScripted(false);
    WhenShown<TBrDateForm>(this, [&](TBrDateForm &d) {
        QWidget *target = focus == QLatin1String("Calendar")
                              ? d.Calendar->focusProxy() ? d.Calendar->focusProxy() : d.Calendar
                              : d.findChild<QPushButton *>(focus);
        d.activateWindow();
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        // A key that leaves the picker open has its date checked inside it, and done(0) then ends
        // the dialog by hand.
        if (d.isVisible()) {
            QCOMPARE(d.Date(), date);
            d.done(0);
        }
    });
    closedWith = Modal::Exec(picker);
    if (result >= 0)
        QCOMPARE(closedWith, result);
    // The picker still holds its date after it closes, whichever way it was closed.
    QCOMPARE(picker.Date(), date);
}

void TestKeys::enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("保存整张单据") << "BitBtn5";
    QTest::newRow("新增一张单据") << "BitBtn4";
    QTest::newRow("单据查询") << "BitBtn15";
    // The backup  prefix picks the backup dialog, and the rest of the text names the button to
    // find.
    QTest::newRow("a dialog's 取消") << "backup BitBtn3";
}

void TestKeys::enterPressesTheFocusedButton() {
    QFETCH(QString, button);
    TEntryTab &e = *m_f->form->TabSheet1;
    // A customer and a product are filled in, so the save button has a slip it can save.
    e.SetText(1, QStringLiteral("张三"));
    e.SetText(7, QStringLiteral("冰箱"));
    QSqlQuery q(m_f->dm->democnn.Database());
    QPushButton *target = nullptr;
    if (button.startsWith(QLatin1String("backup "))) {
        m_backup->show();
        target = m_backup->findChild<QPushButton *>(button.mid(7));
    } else if (button == QLatin1String("BitBtn15")) {
        // A slip for 李四 plus 李 typed into Edit37 gives the query exactly one row to find.
        QVERIFY(q.exec(QStringLiteral("insert into app_djb (djh, khxm, pyzjh, drq, zje) values "
                                      "('0000000001', '李四', 'ls', '2026-12-10 00:00:00', 10)")));
        m_f->form->pg1->setCurrentWidget(m_f->form->TabSheet2);
        m_f->form->TabSheet2->Edit37->setText(QStringLiteral("李"));
        target = m_f->form->TabSheet2->findChild<QPushButton *>(button);
    } else {
        target = e.findChild<QPushButton *>(button);
    }
    QVERIFY(target);
    // The window is activated and the focus set with TabFocusReason, as a Tab press would do,
    // before Enter is sent.
    target->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(target->window()));
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key_Return);
    if (button == QLatin1String("BitBtn5")) {
        QCOMPARE(e.Text(1), QString()); // saved, a new slip on screen
        QVERIFY(q.exec(QStringLiteral("select count(*) from app_djb")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    } else if (button == QLatin1String("BitBtn4")) {
        QCOMPARE(e.Text(1), QString()); // the slip given up for a new one
    } else if (button == QLatin1String("BitBtn15")) {
        QCOMPARE(m_f->form->TabSheet2->DBGrid1->model()->rowCount(), 1);
    } else {
        // 取消 has closed the backup dialog.
        QVERIFY(!m_backup->isVisible());
    }
}

void TestKeys::tabReachesTheFlatButtons_data() {
    QTest::addColumn<int>("tab");      // the main window's page
    QTest::addColumn<QString>("from"); // where the focus starts: the tab bar, or a field
    QTest::addColumn<int>("tabs");     // Tab presses
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("opens"); // the dialog or the question Enter brings
    QTest::newRow("在线帮助") << 3 << "" << 1 << "SpeedButton27"
                              << "FormHelp";
    QTest::newRow("数据备份") << 3 << "" << 3 << "SpeedButton36"
                              << "Formxtbf";
    // From Edit49 on the employee page, two Tabs reach 删除 and three reach 密码修改; each asks a
    // question that names 管理员.
    QTest::newRow("employee 删除") << 2 << "Edit49" << 2 << "SpeedButton18"
                                   << QStringLiteral("您确定要删除员工姓名为：管理员记录吗？");
    QTest::newRow("employee 密码修改") << 2 << "Edit49" << 3 << "SpeedButton25"
                                       << QStringLiteral("您确定要修改姓名为：管理员的密码吗？");
}

void TestKeys::tabReachesTheFlatButtons() {
    QFETCH(int, tab);
    QFETCH(QString, from);
    QFETCH(int, tabs);
    QFETCH(QString, button);
    QFETCH(QString, opens);
    TFormmain &form = *m_f->form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.pg1->setCurrentIndex(tab);
    // An empty from means pg1's tab bar.
    QWidget *start = from.isEmpty() ? static_cast<QWidget *>(form.pg1->tabBar()) : form.findChild<QWidget *>(from);
    QVERIFY(start);
    start->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(start->hasFocus());
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), button);
    QString opened;
    // When opens begins with Form a dialog is expected, and its objectName is recorded before it
    // is rejected; otherwise exactly one question is expected.
    const bool dialog = opens.startsWith(QLatin1String("Form"));
    if (dialog)
        Modal::Queue([&opened](QDialog &d) {
            opened = d.objectName();
            d.reject();
        });
    else
        Msg::QueueAnswer(Msg::Answer::No); // the question answered No: nothing changes
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    if (!dialog) {
        QCOMPARE(shown.size(), 1);
        opened = shown[0].text;
    }
    QCOMPARE(opened, opens);
}

void TestKeys::fieldsOpenTheirPickersFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
}

void TestKeys::fieldsOpenTheirPickersFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TEntryTab &e = *m_f->form->TabSheet1;
    // Turned off so the picker really opens and WhenShown can act in it.
    Modal::SetScripted(false);
    bool shown = false;
    WhenShown<TBrDateForm>(this, [&shown](TBrDateForm &d) {
        shown = true;
        // The picker is set to 2026-12-24 and confirmed with Enter on 确定 (OKBtn).
        d.Calendar->setSelectedDate(QDate(2026, 12, 24));
        QTest::keyClick(d.findChild<QPushButton *>(QStringLiteral("OKBtn")), Qt::Key_Return);
    });
    e.Edit(4)->setFocus();
    // F4 and Alt+Down must both open the picker from date field 4.
    QTest::keyClick(e.Edit(4), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(shown);
    // The field receives the picked date written as yyyy-MM-dd.
    QCOMPARE(e.Text(4), QStringLiteral("2026-12-24"));
}

void TestKeys::enterAcceptsWhereTheFieldsEnd_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("修改商品信息, in the price") << "product";
    QTest::newRow("修改商品信息, Esc") << "product Esc";
    QTest::newRow("密码修改, through its fields") << "password";
    QTest::newRow("the employee fields") << "employee";
    QTest::newRow("the query's name") << "query";
}

void TestKeys::enterAcceptsWhereTheFieldsEnd() {
    QFETCH(QString, where);
    const auto enter = [](QWidget *w) {
        // The focus is set first, so the Return goes to the same widget it would go to for a user.
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    };
    if (where.startsWith(QLatin1String("product"))) {
        TMasterEditForm form(TMasterEditForm::Kind::Product, m_f->form.get());
        form.Load(QStringLiteral("台灯"), QStringLiteral("td"), QStringLiteral("35"));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.PriceEdit->setFocus();
        // A 9 is typed into the price; Enter accepts the dialog and Esc rejects it, and either way
        // the dialog ends up hidden.
        QTest::keyClicks(form.PriceEdit, QStringLiteral("9"));
        QTest::keyClick(form.PriceEdit, where.endsWith(QLatin1String("Esc")) ? Qt::Key_Escape : Qt::Key_Return);
        QCOMPARE(form.result(), where.endsWith(QLatin1String("Esc")) ? int(QDialog::Rejected) : int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
        return;
    }
    if (where == QLatin1String("password")) {
        TFormmmxg &form = *m_f->mmxg;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Enter in Edit1 and in Edit2 only moves the focus on, and QTRY_VERIFY waits for the move.
        enter(form.Edit1);
        QTRY_VERIFY(form.Edit2->hasFocus());
        enter(form.Edit2);
        QTRY_VERIFY(form.Edit3->hasFocus());
        enter(form.Edit3); // 确定 pressed: the fields are empty, and it says so
        const QList<Msg::Shown> shown = Msg::TakeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("密码录入不全！"));
        form.hide();
        return;
    }
    QSqlQuery q(m_f->dm->democnn.Database());
    if (where == QLatin1String("employee")) {
        TMasterTab &t = *m_f->form->TabSheet3;
        m_f->form->pg1->setCurrentWidget(&t);
        // Enter walks Edit46, Edit47, ComboBox3, Edit48 and Edit49, and on Edit49 it saves, so one
        // zgxxb row with py 009 appears.
        t.Edit46->setText(QStringLiteral("赵六"));
        t.Edit47->setText(QStringLiteral("009"));
        enter(t.Edit46);
        QTRY_VERIFY(t.Edit47->hasFocus());
        enter(t.Edit47);
        QTRY_VERIFY(t.ComboBox3->hasFocus());
        t.ComboBox3->setCurrentIndex(0);
        enter(t.ComboBox3);
        QTRY_VERIFY(t.Edit48->hasFocus());
        t.Edit48->setText(QStringLiteral("9"));
        enter(t.Edit48);
        t.Edit49->setText(QStringLiteral("9"));
        enter(t.Edit49); // 保存
        QVERIFY(q.exec(QStringLiteral("select count(*) from zgxxb where py = '009'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        return;
    }
    // Two slips, for 李四 and 王五; typing 王 in Edit37 and pressing Enter narrows the grid from two
    // rows to one.
    QVERIFY(q.exec(QStringLiteral("insert into app_djb (djh, khxm, pyzjh, drq, zje) values "
                                  "('0000000001', '李四', 'ls', '2026-12-10 00:00:00', 10), "
                                  "('0000000002', '王五', 'ww', '2026-12-10 00:00:00', 20)")));
    m_f->form->pg1->setCurrentWidget(m_f->form->TabSheet2);
    QCOMPARE(m_f->form->TabSheet2->DBGrid1->model()->rowCount(), 2);
    m_f->form->TabSheet2->Edit37->setText(QStringLiteral("王"));
    enter(m_f->form->TabSheet2->Edit37);
    QCOMPARE(m_f->form->TabSheet2->DBGrid1->model()->rowCount(), 1);
}

void TestKeys::standardButtonsAreChinese() {
    // Qt's own texts come in Chinese: a real message box's buttons.
    QString ok, cancel;
    // Turned off so Msg::Box shows a real QMessageBox with Qt's own button texts.
    Msg::SetScripted(false);
    WhenShown<QMessageBox>(this, [&](QMessageBox &box) {
        ok = box.button(QMessageBox::Ok)->text();
        cancel = box.button(QMessageBox::Cancel)->text();
        box.button(QMessageBox::Cancel)->click();
    });
    QCOMPARE(
        Msg::Box(QStringLiteral("询问"), QStringLiteral("Delete record?"), Msg::Icon::Question, Msg::Buttons::OkCancel),
        Msg::Answer::Cancel);
    // & is removed and only two characters are compared, so a mnemonic or text after the word
    // doesn't change the result.
    QCOMPARE(ok.remove(QLatin1Char('&')).left(2), QStringLiteral("确定"));
    QCOMPARE(cancel.remove(QLatin1Char('&')).left(2), QStringLiteral("取消"));

    // The right-click menu of a field: Undo first, Select All last.
    std::unique_ptr<QMenu> menu(m_f->form->TabSheet1->Edit(1)->createStandardContextMenu());
    // createStandardContextMenu leaves the menu to the caller, and the unique_ptr above deletes
    // it.
    const QList<QAction *> actions = menu->actions();
    QVERIFY(actions.size() > 2);
    QVERIFY2(actions.first()->text().startsWith(QStringLiteral("撤消")), qPrintable(actions.first()->text()));
    QVERIFY2(actions.last()->text().startsWith(QStringLiteral("全选")), qPrintable(actions.last()->text()));
}

void TestKeys::ctrlDeleteAnsweredOkDeletes() {
    QSqlQuery q(m_f->dm->democnn.Database());
    // Slips 0000000001 to 0000000003 are inserted, each with a total of 10.
    for (int i = 1; i <= 3; ++i)
        QVERIFY(q.exec(QStringLiteral("insert into app_djb (djh, khxm, pyzjh, drq, zje) values "
                                      "('%1', '客户', 'kh', '2026-12-10 00:00:00', 10)")
                           .arg(i, 10, 10, QLatin1Char('0'))));
    m_f->form->pg1->setCurrentWidget(m_f->form->TabSheet2); // the 30-day list
    TDBGrid *grid = m_f->form->TabSheet2->DBGrid1;
    QCOMPARE(grid->model()->rowCount(), 3);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 0)); // the second slip chosen
    // Through the real message box: its 确定 pressed.
    Msg::SetScripted(false);
    QString asked;
    WhenShown<QMessageBox>(this, [&asked](QMessageBox &box) {
        asked = box.text();
        box.button(QMessageBox::Ok)->click();
    });
    // Ctrl+Delete on the grid asks Delete record? and deletes the current row once the answer is
    // 确定.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(asked, QStringLiteral("Delete record?"));
    QVERIFY(q.exec(QStringLiteral("select djh from app_djb order by djh")));
    QStringList left;
    while (q.next())
        left << q.value(0).toString().right(1);
    // Slip 2 is gone and 1 and 3 remain; at 10 each, the sum that follows must read 20.
    QCOMPARE(left, QStringList({"1", "3"}));
    // The sum under the list counts what the list still holds.
    QCOMPARE(m_f->form->TabSheet2->SumText(), QStringLiteral("20"));
}

void TestKeys::selectionShowsOnlyWithTheFocus_data() {
    QTest::addColumn<QString>("which"); // a field, or the biller box
    QTest::addColumn<bool>("backwards");
    QTest::newRow("customer field") << "Edit1" << false;
    QTest::newRow("customer field, selected leftwards") << "Edit1" << true;
    QTest::newRow("biller box") << "ComboBox1" << false;
}

void TestKeys::selectionShowsOnlyWithTheFocus() {
    QFETCH(QString, which);
    QFETCH(bool, backwards);
    TEntryTab &tab = *m_f->form->TabSheet1;
    QWidget *widget = tab.findChild<QWidget *>(which);
    auto *combo = qobject_cast<QComboBox *>(widget);
    // For the biller box the text and its selection live in the combo box's line edit.
    QLineEdit *edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(widget);
    QVERIFY(edit);
    m_f->form->activateWindow();
    QTRY_VERIFY(m_f->form->isActiveWindow());
    widget->setFocus(Qt::TabFocusReason);
    edit->setText(QStringLiteral("张三丰"));
    // Both ways select 三丰, characters 1 and 2. From 3 back by two leaves the cursor at 1, and from
    // 1 forward by two leaves it at 3, as checked once the form is active again.
    if (backwards)
        edit->setSelection(3, -2); // Shift+Left twice from the end
    else
        edit->setSelection(1, 2);
    // Another window comes up: the field left behind shows no selection.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    QVERIFY(!edit->hasSelectedText());
    // Back in the form, the field has its selection again, the cursor at the same end.
    other.close();
    m_f->form->activateWindow();
    // QTRY_VERIFY waits until activating the form has given the widget its focus back.
    QTRY_VERIFY(widget->hasFocus());
    QCOMPARE(edit->selectedText(), QStringLiteral("三丰"));
    QCOMPARE(edit->cursorPosition(), backwards ? 1 : 3);
    // Tabbing on leaves nothing selected behind, and nothing to come back.
    QTest::keyClick(widget, Qt::Key_Tab);
    // After Tab the field has no selection, and the second trip through the other window below
    // shows none comes back.
    QVERIFY(!edit->hasSelectedText());
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    other.close();
    m_f->form->activateWindow();
    QTRY_VERIFY(m_f->form->isActiveWindow());
    QVERIFY(!edit->hasSelectedText());
}

// A full QApplication, since the tests show windows and wait for them to become active.
QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
