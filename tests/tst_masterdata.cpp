/*
 * Qt Test cases that drive the master-data tab of the main window the way a user would, by typing,
 * clicking and pressing Enter, and then check the database tables with SQL and the messages
 * collected by Msg::TakeShown. init builds a fresh MainWindowFixture for every test function and
 * every data row, shows it, waits until it is active and opens TabSheet3; cleanup destroys it
 * again. Rows written straight into the tables only reach the tab's grids after a switch to
 * TabSheet1 and back, so each such test makes that switch before it clicks. Confirmations and
 * modal edit forms are answered ahead of time with Msg::QueueAnswer, Modal::Queue or WhenShown,
 * and column() reads the results back.
 */
#include "app/formmain.h"
#include "app/formmmxg.h"
#include "data/demodm.h"
#include "entry/entrytab.h"
#include "masterdata/masteredit.h"
#include "masterdata/mastertab.h"
#include "shell/messages.h"
#include "shell/operator.h"
#include "shell/passwords.h"
#include "testsupport.h"
#include "widgets/controls.h"
#include "widgets/dbgrid.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

// Customers, products and employees on the master-data tab.
class TestMasterData : public QObject {
    Q_OBJECT
private slots:
    // Applied once for the whole run, before the first fixture exists, so every window the tests
    // create uses the same look.
    void initTestCase() { Look::Apply(*qApp); }
    void init();
    // Resetting here means the next init builds a new window. The employee checks below rely on
    // every fixture starting with the same four employees: 001 管理员, 002 王丽, 003 张伟 and 004 李娜.
    void cleanup() { m_f.reset(); }

    void customerIsSavedWithInitials();
    void customerNameRequired();
    void productPrices_data();
    void productPrices();
    void enterMovesOn();
    void deleteCustomerAndProduct();
    void employeeRefusals_data();
    void employeeRefusals();
    void employeeAdded();
    void employeeDelete();
    void deletingNeverLocksTheShopOut_data();
    void deletingNeverLocksTheShopOut();
    void passwordButton();
    void customerChangedInPlace();
    void initialsFollowTheNameUnlessSetByHand_data();
    void initialsFollowTheNameUnlessSetByHand();
    void negativePricesAreRefused();
    void listsFollowTheirSearchBoxes_data();
    void listsFollowTheirSearchBoxes();

private:
    // Dereferences the fixture, so it may only be called between init and cleanup.
    TMasterTab &tab() { return *m_f->form->TabSheet3; }
    QStringList column(const QString &sql);
    std::unique_ptr<MainWindowFixture> m_f;
};

// The window must be the active one before any test runs, because the focus checks and QTest key
// clicks go to the focused widget. qWaitForWindowActive returns false on timeout, and QVERIFY then
// fails the test.
void TestMasterData::init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->form->FormShow();
    m_f->form->show();
    m_f->form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_f->form.get()));
    m_f->select(m_f->form->TabSheet3);
}

// Edits an existing customer through the edit form and expects the same row to change, with no new
// row and the grid's cursor kept on it.
void TestMasterData::customerChangedInPlace() {
    QSqlQuery q(m_f->dm->democnn.Database());
    QVERIFY(q.exec(
        QStringLiteral("insert into app_khxxb (khxm, pyzjh, lxdh, khdz) values ('张三', 'zs', '139', '北京路')")));
    QVERIFY(q.exec(
        QStringLiteral("insert into app_khxxb (khxm, pyzjh, lxdh, khdz) values ('李四', 'ls', '138', '上海路')")));
    // Leaving the tab and coming back reloads DBGrid2, so it shows the two rows inserted above.
    m_f->select(m_f->form->TabSheet1);
    m_f->select(m_f->form->TabSheet3);
    // A double click on 李四 opens the real form; a new name and telephone.
    Modal::SetScripted(false);
    QString shownName;
    WhenShown<TMasterEditForm>(this, [&shownName](TMasterEditForm &form) {
        // The name is captured before it is overwritten, which proves the double click opened the
        // row that was clicked.
        shownName = form.NameEdit->text();
        form.NameEdit->selectAll();
        TypeText(form.NameEdit, QStringLiteral("李思思"));
        form.PhoneEdit->setText(QStringLiteral("13800009999"));
        QTest::mouseClick(form.OkButton, Qt::LeftButton);
    });
    TDBGrid *grid = tab().DBGrid2;
    // Row 1 is 李四, the second row inserted. The single click selects it first, and the double
    // click then opens it.
    const QRect cell = grid->visualRect(grid->model()->index(1, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(shownName, QStringLiteral("李四"));
    // The initials change from ls to lss along with the name, because the stored ls was not set by
    // hand. The next test covers that rule.
    QCOMPARE(column(QStringLiteral("select khxm || '|' || pyzjh || '|' || lxdh || '|' || khdz from app_khxxb "
                                   "order by iid")),
             (QStringList{QStringLiteral("张三|zs|139|北京路"), QStringLiteral("李思思|lss|13800009999|上海路")}));
    QCOMPARE(m_f->dm->qkh.FieldByName(QStringLiteral("khxm")).AsString(), QStringLiteral("李思思")); // still selected
    QVERIFY(Msg::TakeShown().isEmpty());
}

// Each row stores initials for 空调, whose initials by name are kd, then renames it to 长城宽带.
// Initials that still equal those of the old name follow the new one (zckd). Initials typed now,
// or stored ones that differ from the old name's (kt), are kept.
void TestMasterData::initialsFollowTheNameUnlessSetByHand_data() {
    QTest::addColumn<QString>("stored");   // the initials the row has
    QTest::addColumn<QString>("byHand");   // typed into the initials field; empty: untouched
    QTest::addColumn<QString>("expected"); // after the name became 长城宽带
    QTest::newRow("follow the name") << "kd"
                                     << ""
                                     << "zckd";
    QTest::newRow("typed by hand now") << "kd"
                                       << "cckd"
                                       << "cckd";
    QTest::newRow("corrected by hand before") << "kt"
                                              << ""
                                              << "kt";
}

void TestMasterData::initialsFollowTheNameUnlessSetByHand() {
    QFETCH(QString, stored);
    QFETCH(QString, byHand);
    QFETCH(QString, expected);
    QSqlQuery q(m_f->dm->democnn.Database());
    // 空调: the initials of its name are kd; people say kt.
    QVERIFY(q.exec(QStringLiteral("insert into app_spxxb (spmc, pyzjh, dj) values ('空调', '%1', 2999)").arg(stored)));
    m_f->select(m_f->form->TabSheet1);
    m_f->select(m_f->form->TabSheet3);
    // The queued callback answers the next modal dialog, which is the edit form that BitBtn29
    // opens for the selected product.
    Modal::Queue([&](QDialog &dialog) {
        auto &form = static_cast<TMasterEditForm &>(dialog);
        // Checks that the form was loaded from the current row before anything is changed.
        QCOMPARE(form.PriceEdit->text(), QStringLiteral("2999"));
        if (!byHand.isEmpty()) {
            form.InitialsEdit->selectAll();
            QTest::keyClicks(form.InitialsEdit, byHand);
        }
        form.NameEdit->selectAll();
        TypeText(form.NameEdit, QStringLiteral("长城宽带"));
        QTest::mouseClick(form.OkButton, Qt::LeftButton);
    });
    QTest::mouseClick(tab().BitBtn29, Qt::LeftButton);
    QCOMPARE(column(QStringLiteral("select spmc || '|' || pyzjh from app_spxxb")),
             QStringList{QStringLiteral("长城宽带|%1").arg(expected)});
    // The price is checked on its own, to show that editing the name and initials leaves dj
    // untouched.
    QCOMPARE(column(QStringLiteral("select dj from app_spxxb")).value(0).toDouble(), 2999.0);
}

// Refuses a negative price on both paths: adding with BitBtn24 and editing in the form.
void TestMasterData::negativePricesAreRefused() {
    tab().Edit44->setText(QStringLiteral("退货"));
    tab().Edit45->setText(QStringLiteral("-5"));
    QTest::mouseClick(tab().BitBtn24, Qt::LeftButton);
    QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("单价不能小于零！"));
    QVERIFY(column(QStringLiteral("select spmc from app_spxxb")).isEmpty());
    // A refused entry keeps what was typed, so the user can correct it.
    QCOMPARE(tab().Edit45->text(), QStringLiteral("-5")); // kept for correction

    // Seeds the product for the edit half of the test. The result of exec is not checked here.
    QSqlQuery(m_f->dm->democnn.Database())
        .exec(QStringLiteral("insert into app_spxxb (spmc, pyzjh, dj) values ('冰箱', 'bx', 1999)"));
    m_f->select(m_f->form->TabSheet1);
    m_f->select(m_f->form->TabSheet3);
    Modal::Queue([](QDialog &dialog) {
        auto &form = static_cast<TMasterEditForm &>(dialog);
        form.PriceEdit->setText(QStringLiteral("-1999"));
        QTest::mouseClick(form.OkButton, Qt::LeftButton);
        // A refused OK must leave the form open, and only Cancel closes it, so the stored price
        // stays at 1999.
        QVERIFY(form.isVisible()); // stays open for a correction
        QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    });
    QTest::mouseClick(tab().BitBtn29, Qt::LeftButton);
    shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("单价不能小于零！"));
    QCOMPARE(column(QStringLiteral("select dj from app_spxxb")).value(0).toDouble(), 1999.0);
}

// The customers are 张三 zs, 李四 ls, 张山 zs and 曾伟 cw, and the products are 冰箱 bx and 空调 kd. "BX"
// finds bx, so case does not matter. "00" finds all four employee numbers, and "张" finds 张伟 only
// by name. The last two rows type zw and kt, which differ from the stored cw and kd, and still
// expect that row.
void TestMasterData::listsFollowTheirSearchBoxes_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("customers by initials") << "customers"
                                           << "zs" << QStringList{"张三", "张山"};
    QTest::newRow("customers by name") << "customers"
                                       << "李" << QStringList{"李四"};
    QTest::newRow("products by initials") << "products"
                                          << "BX" << QStringList{"冰箱"};
    QTest::newRow("employees by number") << "employees"
                                         << "00" << QStringList{"管理员", "王丽", "张伟", "李娜"};
    QTest::newRow("employees by name") << "employees"
                                       << "张" << QStringList{"张伟"};
    QTest::newRow("nothing matches") << "customers"
                                     << "qq" << QStringList{};
    QTest::newRow("customers by the reading people say") << "customers"
                                                         << "zw" << QStringList{"曾伟"};
    QTest::newRow("products by the reading people say") << "products"
                                                        << "kt" << QStringList{"空调"};
}

void TestMasterData::listsFollowTheirSearchBoxes() {
    QFETCH(QString, list);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    QSqlQuery q(m_f->dm->democnn.Database());
    for (const char *c : {"('张三', 'zs')", "('李四', 'ls')", "('张山', 'zs')", "('曾伟', 'cw')"})
        QVERIFY(q.exec(QStringLiteral("insert into app_khxxb (khxm, pyzjh) values %1").arg(QString::fromUtf8(c))));
    QVERIFY(
        q.exec(QStringLiteral("insert into app_spxxb (spmc, pyzjh, dj) values ('冰箱', 'bx', 1), ('空调', 'kd', 2)")));
    m_f->select(m_f->form->TabSheet1);
    m_f->select(m_f->form->TabSheet3);
    // The search boxes Edit50, Edit51 and Edit52 belong to DBGrid2, DBGrid3 and DBGrid4, in that
    // order.
    TEdit *box = list == QLatin1String("customers")  ? tab().Edit50
                 : list == QLatin1String("products") ? tab().Edit51
                                                     : tab().Edit52;
    TDBGrid *grid = list == QLatin1String("customers")  ? tab().DBGrid2
                    : list == QLatin1String("products") ? tab().DBGrid3
                                                        : tab().DBGrid4;
    box->setFocus();
    TypeText(box, typed);
    QStringList names;
    // Column 0 of each grid holds the name, so the list compared is the visible names in grid
    // order.
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        names << grid->model()->index(r, 0).data().toString();
    QCOMPARE(names, shown);
    // Cleared, the whole list again; and every visit of the tab starts whole.
    box->clear();
    // Full counts: the four customers inserted above, the two products, and the four employees
    // every fixture starts with.
    const int all = list == QLatin1String("customers") ? 4 : list == QLatin1String("products") ? 2 : 4;
    QCOMPARE(grid->model()->rowCount(), all);
    // Typing again before leaving the tab shows that a visit clears a search that is still active,
    // and not only an empty one.
    TypeText(box, typed);
    m_f->select(m_f->form->TabSheet1);
    m_f->select(m_f->form->TabSheet3);
    QCOMPARE(box->text(), QString());
    QCOMPARE(grid->model()->rowCount(), all);
}

// Returns column 0 of each result row as text, in query order. A query that fails to run yields an
// empty list, just as one with no rows does.
QStringList TestMasterData::column(const QString &sql) {
    QStringList out;
    QSqlQuery q(m_f->dm->democnn.Database());
    q.exec(sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void TestMasterData::customerIsSavedWithInitials() {
    // Nothing refuses a repeated name, so two saves give two rows with identical fields.
    for (int i = 0; i < 2; ++i) { // the same name twice gives two rows
        tab().Edit41->setText(QStringLiteral("张三"));
        tab().Edit42->setText(QStringLiteral("139"));
        tab().Edit43->setText(QStringLiteral("北京路"));
        QTest::mouseClick(tab().BitBtn22, Qt::LeftButton);
    }
    // A name of only spaces is accepted as it is. Phone and address were cleared by the previous
    // save, so the third row is "  |||".
    tab().Edit41->setText(QStringLiteral("  "));
    QTest::mouseClick(tab().BitBtn22, Qt::LeftButton);
    QCOMPARE(
        column(QStringLiteral("select khxm || '|' || pyzjh || '|' || lxdh || '|' || khdz from app_khxxb order by iid")),
        (QStringList{QStringLiteral("张三|zs|139|北京路"), QStringLiteral("张三|zs|139|北京路"),
                     QStringLiteral("  |||")}));
    // After a save the entry fields are emptied and focus returns to the name field, ready for the
    // next customer.
    QCOMPARE(tab().Edit41->text(), QString());
    QCOMPARE(tab().Edit43->text(), QString());
    QCOMPARE(QApplication::focusWidget(), tab().Edit41);
    QCOMPARE(tab().DBGrid2->model()->rowCount(), 3);
    // Column 1 of the customer grid shows the initials, here zs from 张三.
    QCOMPARE(tab().DBGrid2->model()->index(0, 1).data().toString(), QStringLiteral("zs"));
    QVERIFY(Msg::TakeShown().isEmpty());
}

// An empty name is refused with one message, and the other fields keep their text.
void TestMasterData::customerNameRequired() {
    tab().Edit42->setText(QStringLiteral("139"));
    QTest::mouseClick(tab().BitBtn22, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("姓名不能为空！"));
    QCOMPARE(tab().Edit42->text(), QStringLiteral("139"));
    QVERIFY(column(QStringLiteral("select khxm from app_khxxb")).isEmpty());
}

// An empty price is stored as 0. Text that is not a number shows the conversion message and stores
// nothing.
void TestMasterData::productPrices_data() {
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<QString>("message");
    QTest::newRow("price") << "12.5"
                           << "12.5"
                           << "";
    QTest::newRow("no price is 0") << ""
                                   << "0"
                                   << "";
    QTest::newRow("not a number") << "12a"
                                  << ""
                                  << "'12a' is not a valid floating point value.";
}

void TestMasterData::productPrices() {
    QFETCH(QString, price);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    tab().Edit44->setText(QStringLiteral("电饭煲"));
    tab().Edit45->setText(price);
    QTest::mouseClick(tab().BitBtn24, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(shown[0].text, message);
        QCOMPARE(tab().Edit44->text(), QStringLiteral("电饭煲"));
    }
    QStringList rows;
    // Prices are compared as numbers: "12.5" reads back as 12.5 and prints as "12.5", and an empty
    // input reads back as 0 and prints as "0". The "dfb|" prefix is just a label added on both
    // sides of the comparison.
    for (const QString &dj : column(QStringLiteral("select dj from app_spxxb")))
        rows << QStringLiteral("dfb|") + QString::number(dj.toDouble());
    // There must be exactly one initials row for each price row.
    QCOMPARE(column(QStringLiteral("select pyzjh from app_spxxb")).size(), rows.size());
    QCOMPARE(rows, stored.isEmpty() ? QStringList() : QStringList{QStringLiteral("dfb|") + stored});
}

// Return moves focus to the next field. On the last customer field it neither moves nor saves,
// even with text entered.
void TestMasterData::enterMovesOn() {
    tab().Edit41->setFocus();
    QTest::keyClick(tab().Edit41, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), tab().Edit42);
    QTest::keyClick(tab().Edit42, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), tab().Edit43);
    tab().Edit43->setText(QStringLiteral("x"));
    QTest::keyClick(tab().Edit43, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), tab().Edit43); // Enter never saves
    QVERIFY(column(QStringLiteral("select khxm from app_khxxb")).isEmpty());
    tab().Edit44->setFocus();
    QTest::keyClick(tab().Edit44, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), tab().Edit45);
}

void TestMasterData::deleteCustomerAndProduct() {
    QSqlQuery q(m_f->dm->democnn.Database());
    q.exec(QStringLiteral("insert into app_khxxb (khxm) values ('甲'), ('乙')"));
    q.exec(QStringLiteral("insert into app_spxxb (spmc) values ('冰箱')"));
    m_f->select(m_f->form->TabSheet1);
    m_f->select(m_f->form->TabSheet3);
    // Record 1 is 乙, the second customer inserted.
    m_f->dm->qkh.SetRecNo(1);
    Msg::QueueAnswer(Msg::Answer::No);
    // The queued No keeps both rows. The second click has no queued answer and the delete goes
    // ahead, as the row count shows.
    QTest::mouseClick(tab().BitBtn23, Qt::LeftButton);
    QCOMPARE(column(QStringLiteral("select khxm from app_khxxb")).size(), 2);
    QTest::mouseClick(tab().BitBtn23, Qt::LeftButton);
    QCOMPARE(column(QStringLiteral("select khxm from app_khxxb")), QStringList{QStringLiteral("甲")});
    QTest::mouseClick(tab().BitBtn25, Qt::LeftButton);
    QVERIFY(column(QStringLiteral("select spmc from app_spxxb")).isEmpty());
    const QList<Msg::Shown> shown = Msg::TakeShown();
    // Three confirmations in all: two for 乙 and one for 冰箱. Only the first and last are compared,
    // since the second has the same text as the first.
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].text, QStringLiteral("您确定要删除客户姓名为：乙记录吗？"));
    QCOMPARE(shown[2].text, QStringLiteral("您确定要删除商品名称为：冰箱记录吗？"));
    // An empty list: nothing asked.
    QTest::mouseClick(tab().BitBtn25, Qt::LeftButton);
    QVERIFY(Msg::TakeShown().isEmpty());
}

// A required field that is left empty sends focus to that field. A password mismatch, compared
// case-sensitively as ab against AB, or a number already in use (002) sends focus back to the name
// field.
void TestMasterData::employeeRefusals_data() {
    QTest::addColumn<QStringList>("fields"); // name, number, type, password, again
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("name") << QStringList{"", "005", "销售员", "1", "1"} << QStringLiteral("员工姓名不能为空！")
                          << "Edit46";
    QTest::newRow("number") << QStringList{"甲", "", "销售员", "1", "1"} << QStringLiteral("员工编号不能为空！")
                            << "Edit47";
    QTest::newRow("type") << QStringList{"甲", "005", "", "1", "1"} << QStringLiteral("员工类型不能为空！")
                          << "ComboBox3";
    QTest::newRow("password") << QStringList{"甲", "005", "销售员", "", "1"} << QStringLiteral("登录密码不能为空！")
                              << "Edit48";
    QTest::newRow("again") << QStringList{"甲", "005", "销售员", "1", ""} << QStringLiteral("确认密码不能为空！")
                           << "Edit49";
    QTest::newRow("mismatch in case") << QStringList{"甲", "005", "销售员", "ab", "AB"}
                                      << QStringLiteral("登密码和确认密码不相同，不能保存数据！") << "Edit46";
    QTest::newRow("number taken") << QStringList{"甲", "002", "销售员", "1", "1"}
                                  << QStringLiteral("员工编号相同，不能保存！") << "Edit46";
}

void TestMasterData::employeeRefusals() {
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    tab().Edit46->setText(fields[0]);
    tab().Edit47->setText(fields[1]);
    // The type is set as combo-box edit text, so an empty string stands for no type chosen.
    tab().ComboBox3->setEditText(fields[2]);
    tab().Edit48->setText(fields[3]);
    tab().Edit49->setText(fields[4]);
    tab().Edit46->setFocus();
    QTest::mouseClick(tab().SpeedButton17, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, message);
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // Still the four starting employees: a refusal must write nothing.
    QCOMPARE(column(QStringLiteral("select py from zgxxb")).size(), 4);
    QCOMPARE(tab().Edit46->text(), fields[0]);
}

void TestMasterData::employeeAdded() {
    // 王丽 already exists as 002. Only the number must be unique.
    tab().Edit46->setText(QStringLiteral("王丽")); // a shared name is fine
    tab().Edit47->setText(QStringLiteral("005"));
    tab().ComboBox3->setEditText(QStringLiteral("库管"));
    tab().Edit48->setText(QStringLiteral("pw"));
    tab().Edit49->setText(QStringLiteral("pw"));
    QTest::mouseClick(tab().SpeedButton17, Qt::LeftButton);
    QVERIFY(Msg::TakeShown().isEmpty());
    QCOMPARE(column(QStringLiteral("select zgxm || '|' || py || '|' || bz from zgxxb order by iid")).last(),
             QStringLiteral("王丽|005|库管"));
    // Stored as a hash of the password, never the password.
    const QString stored = column(QStringLiteral("select mm from zgxxb where py = '005'")).value(0);
    QVERIFY(Passwords::IsHashed(stored));
    // The hash stored for "pw" is expected to match "PW" as well.
    QVERIFY(Passwords::Matches(QStringLiteral("PW"), stored));
    // The new employee is appended as the fifth grid row, and its number appears in column 1.
    QCOMPARE(tab().DBGrid4->model()->rowCount(), 5);
    QCOMPARE(tab().DBGrid4->model()->index(4, 1).data().toString(), QStringLiteral("005"));
    QCOMPARE(tab().DBGrid4->model()->columnCount(), 3); // the password is never shown
    // After a successful save all employee fields are emptied and focus goes back to the name.
    for (TEdit *e : {tab().Edit46, tab().Edit47, tab().Edit48, tab().Edit49})
        QCOMPARE(e->text(), QString());
    QCOMPARE(tab().ComboBox3->currentText(), QString());
    QCOMPARE(QApplication::focusWidget(), tab().Edit46);
}

void TestMasterData::employeeDelete() {
    // A second 王丽 with number 007, so the table holds 001, 002, 003, 004 and 007 in iid order.
    QSqlQuery(m_f->dm->democnn.Database()).exec(QStringLiteral("insert into zgxxb (zgxm, py) values ('王丽', '007')"));
    m_f->select(m_f->form->TabSheet1);
    m_f->select(m_f->form->TabSheet3);
    m_f->dm->qzg.SetRecNo(0); // the super user
    QTest::mouseClick(tab().SpeedButton18, Qt::LeftButton);
    QList<Msg::Shown> shown = Msg::TakeShown();
    // The confirmation is asked before the super-user check, so a refused delete still shows two
    // messages.
    QCOMPARE(shown.size(), 2); // the question first, then the refusal
    QCOMPARE(shown[0].text, QStringLiteral("您确定要删除员工姓名为：管理员记录吗？"));
    QCOMPARE(shown[1].text, QStringLiteral("系统超级用户不能删除"));
    // Deleting 王丽 removes every row with that name, both 002 and 007.
    m_f->dm->qzg.SetRecNo(1); // 王丽: both rows of the name go
    QTest::mouseClick(tab().SpeedButton18, Qt::LeftButton);
    QCOMPARE(column(QStringLiteral("select py from zgxxb order by iid")), (QStringList{"001", "003", "004"}));
    QCOMPARE(tab().DBGrid4->model()->rowCount(), 3);
}

// Cases where a delete is refused: a row that shares the super user's name, the operator who is
// logged in, and the last employee who can log in. setup holds SQL statements joined by ';'.
void TestMasterData::deletingNeverLocksTheShopOut_data() {
    QTest::addColumn<QString>("setup"); // statements run first, ';' between them
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("says");
    QTest::newRow("a namesake of the super user")
        << "insert into zgxxb (zgxm, py, bz) values ('管理员', '009', '销售员')"
        << "009" << QStringLiteral("系统超级用户（001）也叫“管理员”");
    QTest::newRow("the operator at work") << ""
                                          << "002" << QStringLiteral("当前登录的操作员（002）");
    QTest::newRow("the last who can log in") << "delete from zgxxb where py in ('001','003','004')"
                                             << "002" << QStringLiteral("没有能登录的员工");
}

void TestMasterData::deletingNeverLocksTheShopOut() {
    QFETCH(QString, setup);
    QFETCH(QString, deleted);
    QFETCH(QString, says);
    for (const QString &statement : setup.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        QVERIFY(QSqlQuery(m_f->dm->democnn.Database()).exec(statement));
    // In the third row, 002 is set first and then replaced by 003, an operator whose row setup has
    // already deleted. The refusal can therefore only come from the last-login rule.
    if (deleted == QLatin1String("002"))
        Operator::SetCurrent(QStringLiteral("002"));
    if (setup.startsWith(QLatin1String("delete")))
        Operator::SetCurrent(QStringLiteral("003")); // logged in earlier, since deleted
    m_f->select(m_f->form->TabSheet1);
    m_f->select(m_f->form->TabSheet3);
    const QStringList before = column(QStringLiteral("select py from zgxxb order by iid"));
    // The index in iid order is used as the record number, which assumes qzg lists the employees
    // in that same order.
    m_f->dm->qzg.SetRecNo(static_cast<int>(before.indexOf(deleted)));
    QTest::mouseClick(tab().SpeedButton18, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 2); // the question, then why not
    // Only the given fragment is required. QVERIFY2 prints the whole message if it is missing.
    QVERIFY2(shown[1].text.contains(says), qPrintable(shown[1].text));
    // A refused delete leaves the table exactly as it was.
    QCOMPARE(column(QStringLiteral("select py from zgxxb order by iid")), before);
}

void TestMasterData::passwordButton() {
    // Record 2 is 张伟.
    m_f->dm->qzg.SetRecNo(2);
    bool shown = false;
    Modal::Queue([&shown](QDialog &dialog) {
        shown = qobject_cast<TFormmmxg *>(&dialog) != nullptr;
        dialog.reject();
    });
    // The first click is answered No, so the password form must not open. The second click has no
    // queued answer, so TFormmmxg opens and the queued callback rejects it.
    Msg::QueueAnswer(Msg::Answer::No);
    QTest::mouseClick(tab().SpeedButton25, Qt::LeftButton);
    QVERIFY(!shown);
    QTest::mouseClick(tab().SpeedButton25, Qt::LeftButton);
    QVERIFY(shown);
    const QList<Msg::Shown> asked = Msg::TakeShown();
    // Both clicks ask first. The second question is checked to show it names the selected
    // employee.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].text, QStringLiteral("您确定要修改姓名为：张伟的密码吗？"));
    // With no list, the button does nothing.
    m_f->dm->qzg.Close();
    QTest::mouseClick(tab().SpeedButton25, Qt::LeftButton);
    QVERIFY(Msg::TakeShown().isEmpty());
}

QTEST_MAIN(TestMasterData)
#include "tst_masterdata.moc"
