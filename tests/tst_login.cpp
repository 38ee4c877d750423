/*
 * Drives the login dialog and the password-change dialog through their widgets, the way a person
 * would, and checks what ends up in the settings file, the current operator, the database rows and
 * the shown messages. Each test starts in a new program folder with new settings, a new data
 * module and a new login dialog. The tests also read and seed the employee table directly through
 * the data module's connection. The later tests cover the password texts themselves: how plain,
 * current and older hashes are recognised and matched, when they are stored anew at login, and how
 * much slow hashing the default-password hint may cost.
 */
#include "app/formdl.h"
#include "app/formmain.h"
#include "app/formmmxg.h"
#include "data/database.h"
#include "data/demodm.h"
#include "data/firstcontent.h"
#include "entry/entrytab.h"
#include "masterdata/mastertab.h"
#include "shell/app.h"
#include "shell/gbk.h"
#include "shell/messages.h"
#include "shell/operator.h"
#include "shell/passwords.h"
#include "shell/settings.h"
#include "testsupport.h"
#include "widgets/controls.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>
#include <memory>
#include <sodium.h>

// The login and the password change, worked as a person works them.
class TestLogin : public QObject {
    Q_OBJECT
private slots:
    // Applied once, before any test, because it affects the whole application and not one dialog.
    void initTestCase() { Look::Apply(*qApp); }
    void init();
    void cleanup();

    void showsTheEmployeeNumbers();
    void refusals_data();
    void refusals();
    void logins_data();
    void logins();
    void enterWalksToTheLogin();
    void unwritableSettingsKeepTheDialogOpen();
    void leavingWithoutLoginEndsTheProgram_data();
    void leavingWithoutLoginEndsTheProgram();
    void escapeDoesNotLeave();
    void mainWindowIsNotPreparedWithoutALogin();

    void passwordRefusals_data();
    void passwordRefusals();
    void passwordChangeOfTheSelectedEmployee();
    void plainPasswordOfAnOlderDatabaseIsHashedAtLogin();
    void sharedNumberUpgradesOnlyTheRowThatMatched();
    void settingsKeepForeignLinesAndNamesOutsideGbk();
    void hintOnlyWhileSomebodyHasTheDefaultPassword();
    void storedTextTellsTheKnownPassword_data();
    void storedTextTellsTheKnownPassword();
    void hintLooksSlowlyOnlyAtEarlierHashes_data();
    void hintLooksSlowlyOnlyAtEarlierHashes();
    void earlierHashIsStoredAnewAtLogin();

private:
    void showLogin();
    void attempt(const QString &number, const QString &password);
    QString storedPassword(const QString &number);
    // Reset in cleanup in the reverse order of init, because the dialog is built on the settings
    // object and given the data module.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<TGlobal> m_settings;
    std::unique_ptr<TDemoDM> m_dm;
    std::unique_ptr<TFormdl> m_dl;
};

// The dialog takes the settings by reference, so the settings must exist before the dialog and
// must outlive it.
void TestLogin::init() {
    m_folder = std::make_unique<ProgramFolder>();
    m_settings = std::make_unique<TGlobal>(m_folder->SettingsPath());
    m_dm = std::make_unique<TDemoDM>();
    m_dl = std::make_unique<TFormdl>(*m_settings);
    m_dl->SetDataModule(m_dm.get());
}

// The dialog goes first, then what it uses, and the folder last, so nothing still points at a
// destroyed settings object or data module.
void TestLogin::cleanup() {
    m_dl.reset();
    m_dm.reset();
    m_settings.reset();
    m_folder.reset();
}

// Waiting for exposure matters because the clicks and key presses that follow need a window that
// is really on screen.
void TestLogin::showLogin() {
    m_dl->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dl.get()));
}

// The number is typed as edit text, not picked from the list, so numbers missing from the list
// (such as 005 in logins) can be tried too.
void TestLogin::attempt(const QString &number, const QString &password) {
    m_dl->ComboBox1->setEditText(number);
    m_dl->Edit1->setText(password);
    QTest::mouseClick(m_dl->BitBtn1, Qt::LeftButton);
}

// Returns mm of the first row whose py matches, or an empty QString when no row does. The number
// is pasted into the SQL text, so it is only called with the fixed numbers these tests use.
QString TestLogin::storedPassword(const QString &number) {
    QSqlQuery q(m_dm->democnn.Database());
    q.exec(QStringLiteral("select mm from zgxxb where py = '%1'").arg(number));
    return q.next() ? q.value(0).toString() : QString();
}

// The four numbers appear only after the dialog is shown, which is also when the connection is
// checked. The combo box starts with no number chosen.
void TestLogin::showsTheEmployeeNumbers() {
    QCOMPARE(m_dl->windowTitle(), QStringLiteral("用户登陆"));
    QCOMPARE(m_dl->size(), QSize(298, 198));
    QVERIFY(!(m_dl->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(m_dl->Label3->text().contains(QLatin1Char('1'))); // the default password
    showLogin();
    QVERIFY(m_dm->democnn.Connected());
    QStringList numbers;
    for (int i = 0; i < m_dl->ComboBox1->count(); ++i)
        numbers << m_dl->ComboBox1->itemText(i);
    QCOMPARE(numbers, (QStringList{"001", "002", "003", "004"}));
    QCOMPARE(m_dl->ComboBox1->currentText(), QString());
    QCOMPARE(m_dl->Edit1->echoMode(), QLineEdit::Password);
}

// An empty number has its own message. A wrong password, an empty password and an unknown number
// all get the same message, so the reply never tells which of the two was wrong.
void TestLogin::refusals_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("no number") << ""
                               << "1" << QStringLiteral("用户编号不能为空");
    QTest::newRow("wrong password") << "002"
                                    << "2" << QStringLiteral("用户编号或密码不对！");
    QTest::newRow("no password") << "002"
                                 << "" << QStringLiteral("用户编号或密码不对！");
    QTest::newRow("unknown number") << "099"
                                    << "1" << QStringLiteral("用户编号或密码不对！");
}

void TestLogin::refusals() {
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // A biller name is written first, and the settings and dialog are rebuilt so that they read
    // it. The later checks then show that a refusal leaves this name alone.
    m_folder->WriteFile(QStringLiteral("kelvaro.ini"), Gbk::Encode(QStringLiteral("[Judge]\nstr_kpy=李娜\n")));
    m_settings = std::make_unique<TGlobal>(m_folder->SettingsPath());
    m_dl = std::make_unique<TFormdl>(*m_settings);
    m_dl->SetDataModule(m_dm.get());
    showLogin();
    // Each of the two tries must show exactly one message, which shows the dialog stays usable
    // after a refusal.
    for (int tries = 0; tries < 2; ++tries) { // no limit on tries
        attempt(number, password);
        const QList<Msg::Shown> shown = Msg::TakeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QCOMPARE(shown[0].title, QStringLiteral("Kelvaro"));
    }
    QVERIFY(m_dl->isVisible());
    QVERIFY(!m_dl->LoggedIn());
    QCOMPARE(Operator::Current(), QString());
    QCOMPARE(m_settings->str_kpy, QStringLiteral("李娜"));
    // Reading the file again with a fresh settings object checks the disk, not just the object in
    // memory.
    QCOMPARE(TGlobal(m_folder->SettingsPath()).str_kpy, QStringLiteral("李娜"));
    // Only for an empty number: focus goes back to the number box.
    if (number.isEmpty())
        QCOMPARE(QApplication::focusWidget(), m_dl->ComboBox1);
}

void TestLogin::logins_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::newRow("super user") << "001"
                                << "1" << QStringLiteral("管理员");
    QTest::newRow("salesperson is the biller all the same") << "003"
                                                            << "1" << QStringLiteral("张伟");
    // Row 005 is inserted by the test itself after the list was filled, with the stored password
    // 'Abc'.
    QTest::newRow("number not in the list") << "005"
                                            << "Abc" << QStringLiteral("新来的");
    // The stored text is 'Abc' and 'aBC' is still accepted, so the login ignores letter case.
    QTest::newRow("password in another letter case") << "005"
                                                     << "aBC" << QStringLiteral("新来的");
}

void TestLogin::logins() {
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(QString, name);
    // Shown before the insert, so 005 is not among the list items. The login therefore looks the
    // typed number up in the table.
    showLogin();
    // Added after the list was made: typed, not chosen.
    QVERIFY(
        QSqlQuery(m_dm->democnn.Database())
            .exec(QStringLiteral("insert into zgxxb (zgxm, py, bz, mm) values ('新来的', '005', '销售员', 'Abc')")));
    attempt(number, password);
    QVERIFY(Msg::TakeShown().isEmpty());
    QVERIFY(m_dl->LoggedIn());
    QVERIFY(!m_dl->isVisible());
    QCOMPARE(m_dl->result(), int(QDialog::Accepted));
    QCOMPARE(Operator::Current(), number);
    QCOMPARE(m_settings->str_kpy, name);
    const TGlobal written(m_folder->SettingsPath());
    QCOMPARE(written.str_kpy, name);
    // strdyf reads back as "N", which shows the whole settings set was written and not just the
    // biller name.
    QCOMPARE(written.strdyf, QStringLiteral("N")); // all nine keys are there
    const QByteArray file = m_folder->ReadFile(QStringLiteral("kelvaro.ini"));
    // Locally the file must begin with the section header. On the server other content may come
    // before it.
    QVERIFY(OnServer() ? file.contains("[Judge]\n") : file.startsWith("[Judge]\n"));
}

// The Return key in the number box moves focus to the password box without adding to the list.
// Return in the password box then logs in.
void TestLogin::enterWalksToTheLogin() {
    showLogin();
    m_dl->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dl.get()));
    m_dl->ComboBox1->setFocus();
    m_dl->ComboBox1->setEditText(QStringLiteral("002"));
    QTest::keyClick(m_dl->ComboBox1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_dl->Edit1);
    QCOMPARE(m_dl->ComboBox1->count(), 4); // Enter added nothing to the list
    QTest::keyClicks(m_dl->Edit1, QStringLiteral("1"));
    QTest::keyClick(m_dl->Edit1, Qt::Key_Return);
    QVERIFY(m_dl->LoggedIn());
    QCOMPARE(Operator::Current(), QStringLiteral("002"));
}

// A folder with the settings file's name makes writing fail. The login must then behave as
// refused: an error message naming the path, the dialog still open, no operator, and the program
// still running.
void TestLogin::unwritableSettingsKeepTheDialogOpen() {
    if (OnServer())
        QSKIP("on the server the settings file names the database; it cannot be a folder");
    QVERIFY(QDir().mkdir(m_folder->SettingsPath()));
    showLogin();
    attempt(QStringLiteral("002"), QStringLiteral("1"));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Msg::Icon::Error);
    QCOMPARE(shown[0].text, QStringLiteral("Unable to write to %1.").arg(m_folder->SettingsPath()));
    QVERIFY(m_dl->isVisible());
    QVERIFY(!m_dl->LoggedIn());
    QCOMPARE(Operator::Current(), QString());
    QVERIFY(!App::Terminated());
}

void TestLogin::leavingWithoutLoginEndsTheProgram_data() {
    QTest::addColumn<bool>("exitButton"); // otherwise the window system closes it
    QTest::newRow("退出") << true;
    QTest::newRow("closed from outside") << false;
}

// Whether the exit button is clicked or the window is closed from outside, the program is marked
// as terminated and the dialog is hidden without a login.
void TestLogin::leavingWithoutLoginEndsTheProgram() {
    QFETCH(bool, exitButton);
    showLogin();
    if (exitButton)
        QTest::mouseClick(m_dl->BitBtn2, Qt::LeftButton);
    else
        m_dl->close();
    QVERIFY(App::Terminated());
    QVERIFY(!m_dl->isVisible());
    QVERIFY(!m_dl->LoggedIn());
}

// Escape would normally reject a QDialog. Here it must neither close the dialog nor end the
// program.
void TestLogin::escapeDoesNotLeave() {
    showLogin();
    QTest::keyClick(m_dl.get(), Qt::Key_Escape);
    QVERIFY(m_dl->isVisible());
    QVERIFY(!App::Terminated());
}

// The main window is shown, and its login is answered by the queued action that clicks the exit
// button. The main window must not fill its fields once the login has ended the program.
void TestLogin::mainWindowIsNotPreparedWithoutALogin() {
    MainWindowFixture f;
    // In scripted mode, modal dialogs are answered by queued actions instead of waiting for a
    // person.
    Modal::SetScripted(true); // drop the fixture's login
    Modal::Queue([](QDialog &dialog) { QTest::mouseClick(static_cast<TFormdl &>(dialog).BitBtn2, Qt::LeftButton); });
    f.form->show();
    QTRY_VERIFY(App::Terminated());
    // QTRY_VERIFY stops as soon as termination is seen. The short wait lets any start-up work
    // still queued run, so the empty fields below really show it did not run.
    QTest::qWait(50);
    QCOMPARE(f.form->TabSheet1->Edit(5)->text(), QString()); // start-up stopped after the login
    QCOMPARE(f.form->TabSheet1->ComboBox2->count(), 0);
}

// The old password and the repeat must both be filled in. The repeat is compared with letter case,
// unlike the login: "ab" against "AB" is refused.
void TestLogin::passwordRefusals_data() {
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");
    QTest::newRow("old missing") << ""
                                 << "2"
                                 << "2" << QStringLiteral("密码录入不全！");
    QTest::newRow("repeat missing") << "1"
                                    << "2"
                                    << "" << QStringLiteral("密码录入不全！");
    QTest::newRow("repeat differs") << "1"
                                    << "2"
                                    << "3" << QStringLiteral("密码和确认密码不相同！");
    QTest::newRow("repeat differs in case") << "1"
                                            << "ab"
                                            << "AB" << QStringLiteral("密码和确认密码不相同！");
    QTest::newRow("old wrong") << "9"
                               << "2"
                               << "2" << QStringLiteral("原密码输入不对！");
}

void TestLogin::passwordRefusals() {
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, again);
    QFETCH(QString, message);
    Database::Open(*m_dm);
    // Ordered by iid, so record 0 is 001, and SetRecNo(2) selects 003. The dialog changes the
    // password of the row selected here.
    m_dm->qzg.SQL.Add(QStringLiteral("select * from zgxxb  order by iid "));
    m_dm->qzg.Open();
    m_dm->qzg.SetRecNo(2); // 003
    TFormmmxg dialog;
    dialog.SetDataModule(m_dm.get());
    dialog.show();
    dialog.Edit1->setText(oldPassword);
    dialog.Edit2->setText(newPassword);
    dialog.Edit3->setText(again);
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, message);
    QVERIFY(dialog.isVisible());
    // The refused change leaves 003 still matching the default password "1".
    QVERIFY(Passwords::Matches(QStringLiteral("1"), storedPassword(QStringLiteral("003"))));
}

void TestLogin::passwordChangeOfTheSelectedEmployee() {
    Database::Open(*m_dm);
    m_dm->qzg.SQL.Add(QStringLiteral("select * from zgxxb  order by iid "));
    m_dm->qzg.Open();
    // Record 3 in iid order is 004. The dialog acts on the selected row whatever the current
    // operator is.
    m_dm->qzg.SetRecNo(3); // 004, while nobody or anybody is logged in
    TFormmmxg dialog;
    dialog.SetDataModule(m_dm.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("登录密码修改"));
    // The queued action runs when Modal::Exec shows the dialog. It fills the three fields and
    // confirms, which accepts the dialog.
    Modal::Queue([](QDialog &d) {
        auto &m = static_cast<TFormmmxg &>(d);
        m.Edit1->setText(QStringLiteral("1"));
        m.Edit2->setText(QStringLiteral("Secret"));
        m.Edit3->setText(QStringLiteral("Secret"));
        QTest::mouseClick(m.BitBtn1, Qt::LeftButton);
    });
    QCOMPARE(Modal::Exec(dialog), int(QDialog::Accepted));
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("登录密码修改成功！"));
    const QString stored = storedPassword(QStringLiteral("004"));
    // The new password is stored hashed. Matches accepts "secret" for "Secret", while the old "1"
    // no longer matches. Row 001 shows that only the selected row changed.
    QVERIFY(Passwords::IsHashed(stored));
    QVERIFY(Passwords::Matches(QStringLiteral("secret"), stored)); // letter case aside, as the login compares
    QVERIFY(!Passwords::Matches(QStringLiteral("1"), stored));
    QVERIFY(Passwords::Matches(QStringLiteral("1"), storedPassword(QStringLiteral("001"))));

    // The next use, for another employee, starts empty: 确定 at once sets nothing.
    m_dm->qzg.SetRecNo(1); // 002
    // The same dialog object is used again, now with 002 selected. The action records what the
    // fields hold on opening, then confirms with nothing filled in and leaves with the second
    // button.
    const QString before = storedPassword(QStringLiteral("002"));
    QString seen;
    Modal::Queue([&seen](QDialog &d) {
        auto &m = static_cast<TFormmmxg &>(d);
        seen = m.Edit1->text() + m.Edit2->text() + m.Edit3->text();
        QTest::mouseClick(m.BitBtn1, Qt::LeftButton);
        QTest::mouseClick(m.BitBtn2, Qt::LeftButton);
    });
    QCOMPARE(Modal::Exec(dialog), int(QDialog::Rejected));
    QCOMPARE(seen, QString());
    QCOMPARE(Msg::TakeShown().value(0).text, QStringLiteral("密码录入不全！"));
    QCOMPARE(storedPassword(QStringLiteral("002")), before);
}

// Every row gets the plain text 'Old1'. The connection is then closed before the dialog is shown,
// as in the other tests that seed rows.
void TestLogin::plainPasswordOfAnOlderDatabaseIsHashedAtLogin() {
    // An older database holds the passwords as typed.
    Database::Open(*m_dm);
    QVERIFY(QSqlQuery(m_dm->democnn.Database()).exec(QStringLiteral("update zgxxb set mm = 'Old1'")));
    m_dm->democnn.Close();
    showLogin();
    attempt(QStringLiteral("002"), QStringLiteral("wrong"));
    QCOMPARE(Msg::TakeShown().value(0).text, QStringLiteral("用户编号或密码不对！"));
    QCOMPARE(storedPassword(QStringLiteral("002")), QStringLiteral("Old1")); // a wrong try changes nothing
    // 'OLD1' matches the plain 'Old1' regardless of letter case. The successful login then
    // replaces the plain text with a hash.
    attempt(QStringLiteral("002"), QStringLiteral("OLD1"));
    QVERIFY(Msg::TakeShown().isEmpty());
    QVERIFY(m_dl->LoggedIn());
    const QString stored = storedPassword(QStringLiteral("002"));
    QVERIFY(Passwords::IsHashed(stored));
    QVERIFY(Passwords::Matches(QStringLiteral("old1"), stored));
    // Nothing of the password itself is left in the database file.
    m_dm->democnn.Close();
    // The file is read through a separate connection named "look", opened after the main one was
    // closed, so the check sees what is on disk.
    QSqlDatabase db = m_folder->OpenSeparately(QStringLiteral("look"));
    QVERIFY(db.isOpen());
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("select mm from zgxxb where py = '002'")) && q.next());
    QVERIFY(q.value(0).toString() != QStringLiteral("Old1"));
    // The connection is closed and every QSqlDatabase handle released before removeDatabase.
    // Otherwise Qt warns that the connection is still in use.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
}

void TestLogin::settingsKeepForeignLinesAndNamesOutsideGbk() {
    // A line written in a UTF-8 editor, and an employee whose name has no GBK code.
    const QByteArray note = "; 这台收银机在二楼（UTF-8）";
    // Prepends the UTF-8 note as raw bytes, ahead of whatever the file already holds.
    m_folder->WriteFile(QStringLiteral("kelvaro.ini"), note + "\n" + m_folder->ReadFile(QStringLiteral("kelvaro.ini")));
    Database::Open(*m_dm);
    QVERIFY(QSqlQuery(m_dm->democnn.Database())
                .exec(QStringLiteral("insert into zgxxb (zgxm, py, bz, mm) values ('王䶮', '008', '开票员', 'x8')")));
    m_dm->democnn.Close();
    showLogin();
    attempt(QStringLiteral("008"), QStringLiteral("x8"));
    QVERIFY(Msg::TakeShown().isEmpty());
    QVERIFY(m_dl->LoggedIn());
    const QByteArray written = m_folder->ReadFile(QStringLiteral("kelvaro.ini"));
    // The written file must still begin with the note byte for byte, and must hold the name
    // encoded as GB18030, since GBK has no code for it.
    QVERIFY2(written.startsWith(note + "\n"), written.constData());
    QVERIFY2(written.contains("str_kpy=" + Gbk::EncodeGb18030(QStringLiteral("王䶮"))), written.constData());
    // The next start reads the name back whole, as the default biller.
    QCOMPARE(TGlobal(m_folder->SettingsPath()).str_kpy, QStringLiteral("王䶮"));
}

// Ordered by iid, the first 007 row is the one with 'jia' and the second is the one with 'yi'.
// Logging in with 'yi' must hash the second row only.
void TestLogin::sharedNumberUpgradesOnlyTheRowThatMatched() {
    // Two employees of an older database share a number, each with a
    // password of their own, as typed.
    Database::Open(*m_dm);
    QSqlQuery q(m_dm->democnn.Database());
    QVERIFY(q.exec(QStringLiteral("insert into zgxxb (zgxm, py, bz, mm) values ('甲', '007', '开票员', 'jia')")));
    QVERIFY(q.exec(QStringLiteral("insert into zgxxb (zgxm, py, bz, mm) values ('乙', '007', '销售员', 'yi')")));
    m_dm->democnn.Close();
    showLogin();
    attempt(QStringLiteral("007"), QStringLiteral("yi"));
    QVERIFY(Msg::TakeShown().isEmpty());
    QVERIFY(m_dl->LoggedIn());
    QSqlQuery after(m_dm->democnn.Database());
    QVERIFY(after.exec(QStringLiteral("select zgxm, mm from zgxxb where py = '007' order by iid")));
    QVERIFY(after.next());
    QCOMPARE(after.value(0).toString(), QStringLiteral("甲"));
    QCOMPARE(after.value(1).toString(), QStringLiteral("jia")); // hers, untouched
    QVERIFY(after.next());
    QVERIFY(Passwords::IsHashed(after.value(1).toString()));
    QVERIFY(Passwords::Matches(QStringLiteral("yi"), after.value(1).toString()));
}

void TestLogin::hintOnlyWhileSomebodyHasTheDefaultPassword() {
    showLogin();
    // The hint is worked out beside the dialog, so QTRY_VERIFY polls until HintPending turns false
    // before Label3 is judged.
    QTRY_VERIFY(!m_dl->HintPending());  // the stored hashes are looked at beside the dialog
    QVERIFY(m_dl->Label3->isVisible()); // the first content: all have it
    m_dl->hide();
    QSqlQuery q(m_dm->democnn.Database());
    QVERIFY(q.prepare(QStringLiteral("update zgxxb set mm = ?")));
    // Every row is given a hash of "changed". No one then has the default password, so Label3 must
    // be hidden on the next showing.
    q.addBindValue(Passwords::Hash(QStringLiteral("changed"), FirstContent::DefaultPassword()));
    QVERIFY(q.exec());
    showLogin();
    QTRY_VERIFY(!m_dl->HintPending());
    QVERIFY(!m_dl->Label3->isVisible());
}

namespace {
// A password as an earlier version stored it: Argon2id, 19 MiB, two passes.
QString earlierHash(const QString &password) {
    // Uses libsodium directly with opslimit 2 and memlimit 19 × 1024 × 1024 = 19,922,944 bytes. It
    // gives an empty QString when hashing fails, which storedTextTellsTheKnownPassword then
    // refuses through its isEmpty check.
    const QByteArray plain = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, plain.constData(), static_cast<unsigned long long>(plain.size()), 2,
                          19u * 1024u * 1024u) != 0)
        return QString();
    return QString::fromLatin1(out);
}
} // namespace

// Passwords::IsKnown judges the stored text alone. Plain text and current hashes give Yes or No. A
// hash in the older form gives Unsure, because only a slow Matches can decide, as the third column
// shows.
void TestLogin::storedTextTellsTheKnownPassword_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("known");        // Passwords::Known, from the text alone
    QTest::addColumn<bool>("theKnownOne"); // what the slow check says
    const QString known = FirstContent::DefaultPassword();
    QTest::newRow("the known one, stored now") << Passwords::Hash(known, known) << int(Passwords::Known::Yes) << true;
    QTest::newRow("another, stored now") << Passwords::Hash(QStringLiteral("secret"), known)
                                         << int(Passwords::Known::No) << false;
    QTest::newRow("plain known one") << known << int(Passwords::Known::Yes) << true;
    QTest::newRow("plain other") << QStringLiteral("Old1") << int(Passwords::Known::No) << false;
    QTest::newRow("the known one, stored earlier") << earlierHash(known) << int(Passwords::Known::Unsure) << true;
    QTest::newRow("another, stored earlier")
        << earlierHash(QStringLiteral("secret")) << int(Passwords::Known::Unsure) << false;
}

void TestLogin::storedTextTellsTheKnownPassword() {
    QFETCH(QString, stored);
    QFETCH(int, known);
    QFETCH(bool, theKnownOne);
    QVERIFY(!stored.isEmpty());
    QCOMPARE(int(Passwords::IsKnown(stored, FirstContent::DefaultPassword())), known);
    // Whatever its form, the login reads it as before.
    QCOMPARE(Passwords::Matches(FirstContent::DefaultPassword(), stored), theKnownOne);
    // The known one is one text whoever has it, in today's form.
    const QString once = Passwords::Hash(QStringLiteral("1"), QStringLiteral("1"));
    QCOMPARE(Passwords::Hash(QStringLiteral("1"), QStringLiteral("1")), once);
    QVERIFY(!Passwords::NeedsRehash(once));
    QVERIFY(Passwords::Hash(QStringLiteral("secret"), QStringLiteral("1")) !=
            Passwords::Hash(QStringLiteral("secret"), QStringLiteral("1"))); // others have salts of their own
}

// Names prefixed "earlier:" are stored with earlierHash. All others are stored with
// Passwords::Hash against the default password.
void TestLogin::hintLooksSlowlyOnlyAtEarlierHashes_data() {
    QTest::addColumn<QStringList>("passwords"); // of the employees; "earlier:" when stored by an earlier version
    QTest::addColumn<bool>("hint");
    QTest::addColumn<int>("slowChecks"); // at most, beside the one hash of the known password
    QTest::newRow("all changed, stored now")
        << QStringList{QStringLiteral("a1"), QStringLiteral("b2"), QStringLiteral("c3"),
                       QStringLiteral("d4"), QStringLiteral("e5"), QStringLiteral("f6")}
        << false << 0;
    QTest::newRow("one still has it, stored now")
        << QStringList{QStringLiteral("a1"), QStringLiteral("b2"), QStringLiteral("1")} << true << 0;
    QTest::newRow("one still has it, stored earlier")
        << QStringList{QStringLiteral("a1"), QStringLiteral("earlier:b2"), QStringLiteral("earlier:1")} << true << 2;
    QTest::newRow("all changed, two stored earlier")
        << QStringList{QStringLiteral("a1"), QStringLiteral("earlier:b2"), QStringLiteral("earlier:c3")} << false << 2;
}

void TestLogin::hintLooksSlowlyOnlyAtEarlierHashes() {
    QFETCH(QStringList, passwords);
    QFETCH(bool, hint);
    QFETCH(int, slowChecks);
    Database::Open(*m_dm);
    QSqlQuery q(m_dm->democnn.Database());
    QVERIFY(q.exec(QStringLiteral("delete from zgxxb")));
    QVERIFY(q.prepare(QStringLiteral("insert into zgxxb (zgxm, py, bz, mm) values (?, ?, '销售员', ?)")));
    int n = 0;
    // For the third entry n becomes 3, giving the number "003". The prefix "earlier:" is 8
    // characters long, so mid(8) turns "earlier:b2" into "b2".
    for (const QString &p : std::as_const(passwords)) {
        q.addBindValue(QStringLiteral("员工%1").arg(++n));
        q.addBindValue(QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')));
        q.addBindValue(p.startsWith(QLatin1String("earlier:")) ? earlierHash(p.mid(8))
                                                               : Passwords::Hash(p, FirstContent::DefaultPassword()));
        QVERIFY(q.exec());
    }
    m_dm->democnn.Close();
    // This call runs before the counter is read, so the one-time hash of the known password is not
    // counted in the difference below.
    Passwords::IsKnown(Passwords::Hash(QStringLiteral("x"), QStringLiteral("1")), QStringLiteral("1")); // made once
    const int before = Passwords::SlowHashes();
    showLogin();
    QTRY_VERIFY(!m_dl->HintPending());
    QCOMPARE(m_dl->Label3->isVisible(), hint);
    // Current hashes and plain texts cost no slow check. At most one slow check is made per
    // older-form hash, so "one still has it, stored earlier" allows 2.
    QVERIFY2(Passwords::SlowHashes() - before <= slowChecks,
             qPrintable(QString::number(Passwords::SlowHashes() - before)));
}

// Row 003 gets an older-form hash of "secret". A login with "Secret" must succeed and store it
// again in the current form, which still matches and is judged No from the text alone.
void TestLogin::earlierHashIsStoredAnewAtLogin() {
    Database::Open(*m_dm);
    QSqlQuery q(m_dm->democnn.Database());
    QVERIFY(q.prepare(QStringLiteral("update zgxxb set mm = ? where py = '003'")));
    q.addBindValue(earlierHash(QStringLiteral("secret")));
    QVERIFY(q.exec());
    m_dm->democnn.Close();
    showLogin();
    attempt(QStringLiteral("003"), QStringLiteral("Secret"));
    QVERIFY(Msg::TakeShown().isEmpty());
    QVERIFY(m_dl->LoggedIn());
    const QString stored = storedPassword(QStringLiteral("003"));
    QVERIFY(!Passwords::NeedsRehash(stored));
    QVERIFY(Passwords::Matches(QStringLiteral("secret"), stored));
    QCOMPARE(int(Passwords::IsKnown(stored, FirstContent::DefaultPassword())), int(Passwords::Known::No));
    // One that already has today's form is left as it is.
    m_dl->hide();
    // Row 002 already has the current form, so logging in must leave its stored text
    // byte-identical.
    const QString now = storedPassword(QStringLiteral("002"));
    QVERIFY(!Passwords::NeedsRehash(now));
    showLogin();
    attempt(QStringLiteral("002"), QStringLiteral("1"));
    QCOMPARE(storedPassword(QStringLiteral("002")), now);
}

// QTEST_MAIN creates the QApplication and runs the private slots in order, each between init and
// cleanup. The moc include is needed because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
