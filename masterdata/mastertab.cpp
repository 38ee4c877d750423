/*
 * Maintains three lists on one page (customers, products and employees), each with entry fields,
 * action buttons, a live search box and a grid bound to a query of the data module. SetDataModule
 * must run first: it gives the grids their columns and sources, and every handler reaches the
 * queries through DM(), which throws until then. Enter resets the searches and reloads all three
 * lists. New customers and products are inserted through qin, edits go through TMasterEditForm and
 * qin, deletes through qup, checks through qcx, and employees are added by appending to qzg; after
 * each write the affected list is reopened, keeping the current search where one applies.
 */
#include "masterdata/mastertab.h"

#include "entry/lookup.h"
#include "masterdata/masteredit.h"

#include "data/demodm.h"
#include "data/firstcontent.h"
#include "shell/errors.h"
#include "shell/guard.h"
#include "shell/messages.h"
#include "shell/operator.h"
#include "shell/passwords.h"
#include "text/hzspell.h"
#include "text/numtext.h"
#include "widgets/controls.h"
#include "widgets/dbgrid.h"
#include "widgets/modal.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Whole tables in iid order; Search falls back to these when its box is empty.
const QString kCustomers = QStringLiteral("select * from app_khxxb order by iid ");
const QString kProducts = QStringLiteral("select * from app_spxxb order by iid ");
const QString kEmployees = QStringLiteral("select * from zgxxb  order by iid ");

// The label sits 3 pixels below y so its text lines up with a 22-pixel edit placed at the same y.
QLabel *label(const char *name, const QString &text, QWidget *parent, int x, int y) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(x, y + 3);
    l->adjustSize();
    return l;
}

TEdit *edit(const char *name, QWidget *parent, int x, int y, int w) {
    auto *e = new TEdit(QLatin1String(name), parent);
    e->setGeometry(x, y, w, 22);
    return e;
}

QPushButton *button(const char *name, const QString &caption, QWidget *parent, const QRect &geometry,
                    bool flat = false) {
    QPushButton *b = flat ? new TSpeedButton(QLatin1String(name), caption, parent) : new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    // Auto-default is off so Enter in a field never presses a button by itself; Enter is routed
    // through the OnKeyPress hooks instead.
    b->setAutoDefault(false);
    return b;
}

// A search box at the right end of a group's button row.
TEdit *searchBox(const char *name, const QString &hint, QWidget *parent, int y) {
    auto *l = new QLabel(QStringLiteral("查找"), parent);
    // The label at x 318 and the box at 348 sit right of the 修改 button, which ends at x 309.
    l->move(318, y + 4);
    l->adjustSize();
    auto *e = new TEdit(QLatin1String(name), parent);
    e->setGeometry(348, y + 1, 85, 23);
    e->setPlaceholderText(hint);
    e->setToolTip(hint);
    e->setClearButtonEnabled(true);
    return e;
}

TDBGrid *grid(const char *name, QWidget *parent, const QRect &geometry) {
    auto *g = new TDBGrid(QLatin1String(name), parent);
    g->setGeometry(geometry);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return g;
}

// Enter moves on to the next field.
void enterMovesTo(TEdit *from, QWidget *to) {
    // Only carriage return moves focus; the key itself is left as typed.
    from->OnKeyPress = [to](QChar &key) {
        if (key == QChar(13))
            to->setFocus(Qt::TabFocusReason);
    };
}

// Enter in the last field of a group presses its 保存.
void enterPresses(TEdit *from, QPushButton *button) {
    // click() emits clicked, so the save runs through the same guarded handler as a mouse click.
    from->OnKeyPress = [button](QChar &key) {
        if (key == QChar(13))
            button->click();
    };
}

} // namespace

// Builds widgets only; the grids get their data sources later in SetDataModule.
TMasterTab::TMasterTab(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet3"));

    GroupBox5 = new QGroupBox(QStringLiteral("客户信息设置"), this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    GroupBox5->setGeometry(8, 6, 441, 281);
    label("Label23", QStringLiteral("客户姓名"), GroupBox5, 10, 24);
    Edit41 = edit("Edit41", GroupBox5, 70, 24, 140);
    label("Label24", QStringLiteral("联系电话"), GroupBox5, 222, 24);
    Edit42 = edit("Edit42", GroupBox5, 282, 24, 148);
    label("Label25", QStringLiteral("    地址"), GroupBox5, 10, 52);
    Edit43 = edit("Edit43", GroupBox5, 70, 52, 360);
    BitBtn22 = button("BitBtn22", QStringLiteral("保存"), GroupBox5, QRect(70, 80, 75, 25));
    BitBtn23 = button("BitBtn23", QStringLiteral("删除"), GroupBox5, QRect(152, 80, 75, 25));
    BitBtn28 = button("BitBtn28", QStringLiteral("修改"), GroupBox5, QRect(234, 80, 75, 25));
    Edit50 = searchBox("Edit50", QStringLiteral("姓名或拼音助记符"), GroupBox5, 80);
    DBGrid2 = grid("DBGrid2", GroupBox5, QRect(8, 112, 425, 161));
    enterMovesTo(Edit41, Edit42);
    enterMovesTo(Edit42, Edit43);
    enterPresses(Edit43, BitBtn22);

    GroupBox6 = new QGroupBox(QStringLiteral("商品信息设置"), this);
    GroupBox6->setObjectName(QStringLiteral("GroupBox6"));
    GroupBox6->setGeometry(8, 293, 441, 262);
    label("Label26", QStringLiteral("商品名称"), GroupBox6, 10, 24);
    Edit44 = edit("Edit44", GroupBox6, 70, 24, 200);
    label("Label27", QStringLiteral("单价"), GroupBox6, 282, 24);
    Edit45 = edit("Edit45", GroupBox6, 312, 24, 118);
    BitBtn24 = button("BitBtn24", QStringLiteral("保存"), GroupBox6, QRect(70, 52, 75, 25));
    BitBtn25 = button("BitBtn25", QStringLiteral("删除"), GroupBox6, QRect(152, 52, 75, 25));
    BitBtn29 = button("BitBtn29", QStringLiteral("修改"), GroupBox6, QRect(234, 52, 75, 25));
    Edit51 = searchBox("Edit51", QStringLiteral("名称或拼音助记符"), GroupBox6, 52);
    DBGrid3 = grid("DBGrid3", GroupBox6, QRect(8, 84, 425, 170));
    enterMovesTo(Edit44, Edit45);
    enterPresses(Edit45, BitBtn24);

    GroupBox7 = new QGroupBox(QStringLiteral("员工表/操作员表(员工信息添加后退出软件再进入生效)"), this);
    GroupBox7->setObjectName(QStringLiteral("GroupBox7"));
    GroupBox7->setGeometry(457, 6, 326, 392);
    label("Label33", QStringLiteral("员工姓名："), GroupBox7, 12, 26);
    Edit46 = edit("Edit46", GroupBox7, 86, 26, 140);
    label("Label34", QStringLiteral("员工编号："), GroupBox7, 12, 54);
    Edit47 = edit("Edit47", GroupBox7, 86, 54, 140);
    label("Label35", QStringLiteral("员工类型："), GroupBox7, 12, 82);
    ComboBox3 = new TComboBox(QStringLiteral("ComboBox3"), GroupBox7);
    ComboBox3->setGeometry(86, 82, 140, 22);
    ComboBox3->addItems({QStringLiteral("销售员"), QStringLiteral("开票员")});
    // No type is selected at first, so 保存 refuses until one is chosen.
    ComboBox3->setCurrentIndex(-1);
    label("Label36", QStringLiteral("登录密码："), GroupBox7, 12, 110);
    Edit48 = edit("Edit48", GroupBox7, 86, 110, 140);
    label("Label37", QStringLiteral("确认密码："), GroupBox7, 12, 138);
    Edit49 = edit("Edit49", GroupBox7, 86, 138, 140);
    for (TEdit *e : {Edit48, Edit49}) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    SpeedButton17 = button("SpeedButton17", QStringLiteral("保存"), GroupBox7, QRect(12, 168, 90, 26), true);
    SpeedButton18 = button("SpeedButton18", QStringLiteral("删除"), GroupBox7, QRect(112, 168, 90, 26), true);
    SpeedButton25 = button("SpeedButton25", QStringLiteral("密码修改"), GroupBox7, QRect(212, 168, 100, 26), true);
    label("Label38", QStringLiteral("查找："), GroupBox7, 12, 200);
    Edit52 = edit("Edit52", GroupBox7, 86, 200, 226);
    Edit52->setPlaceholderText(QStringLiteral("姓名或编号"));
    Edit52->setClearButtonEnabled(true);
    DBGrid4 = grid("DBGrid4", GroupBox7, QRect(8, 228, 310, 156));
    enterMovesTo(Edit46, Edit47);
    enterMovesTo(Edit47, ComboBox3);
    // enterMovesTo takes only a TEdit, so the combo box's Enter handling is written out here.
    ComboBox3->OnKeyPress = [this](QChar &key) {
        if (key == QChar(13))
            Edit48->setFocus(Qt::TabFocusReason);
    };
    enterMovesTo(Edit48, Edit49);
    enterPresses(Edit49, SpeedButton17);

    // on binds a button to a member handler run inside Guarded, so each click reaches its handler
    // the same way.
    const auto on = [this](QPushButton *b, void (TMasterTab::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    on(BitBtn22, &TMasterTab::BitBtn22Click);
    on(BitBtn23, &TMasterTab::BitBtn23Click);
    on(BitBtn24, &TMasterTab::BitBtn24Click);
    on(BitBtn25, &TMasterTab::BitBtn25Click);
    on(BitBtn28, &TMasterTab::BitBtn28Click);
    on(BitBtn29, &TMasterTab::BitBtn29Click);
    on(SpeedButton17, &TMasterTab::SpeedButton17Click);
    // A double click on a customer or product changes it, as 修改 does.
    connect(DBGrid2, &QAbstractItemView::doubleClicked, this, [this] { Guarded([this] { BitBtn28Click(); }); });
    connect(DBGrid3, &QAbstractItemView::doubleClicked, this, [this] { Guarded([this] { BitBtn29Click(); }); });
    // The lists follow what is typed into their search boxes.
    connect(Edit50, &QLineEdit::textChanged, this, [this] { Guarded([this] { SearchCustomers(); }); });
    // textChanged fires on every character and also on programmatic changes, which is why
    // ClearSearch blocks the box's signals.
    connect(Edit51, &QLineEdit::textChanged, this, [this] { Guarded([this] { SearchProducts(); }); });
    connect(Edit52, &QLineEdit::textChanged, this, [this] { Guarded([this] { SearchEmployees(); }); });
    on(SpeedButton18, &TMasterTab::SpeedButton18Click);
    on(SpeedButton25, &TMasterTab::SpeedButton25Click);

    // Tab walks the customer group, then products, then employees, each group ending at its grid.
    const QList<QWidget *> order{Edit41,        Edit42,        Edit43, BitBtn22,  BitBtn23, BitBtn28, Edit50,
                                 DBGrid2,       Edit44,        Edit45, BitBtn24,  BitBtn25, BitBtn29, Edit51,
                                 DBGrid3,       Edit46,        Edit47, ComboBox3, Edit48,   Edit49,   SpeedButton17,
                                 SpeedButton18, SpeedButton25, Edit52, DBGrid4};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// dm is dereferenced at once and must not be null; the columns given here replace the three
// sources' own before the grids are bound to them.
void TMasterTab::SetDataModule(TDemoDM *dm) {
    m_dm = dm;
    dm->qkh_s.SetColumns({{QStringLiteral("khxm"), QStringLiteral("姓名"), 80},
                          {QStringLiteral("pyzjh"), QStringLiteral("拼音助记符"), 80},
                          {QStringLiteral("lxdh"), QStringLiteral("联系电话"), 80},
                          {QStringLiteral("khdz"), QStringLiteral("地址"), 136}});
    dm->qsp_s.SetColumns({{QStringLiteral("spmc"), QStringLiteral("商品名称"), 160},
                          {QStringLiteral("pyzjh"), QStringLiteral("拼音助记符"), 80},
                          {QStringLiteral("dj"), QStringLiteral("单价"), 80}});
    dm->qzg_s.SetColumns({{QStringLiteral("zgxm"), QStringLiteral("姓名"), 89},
                          {QStringLiteral("py"), QStringLiteral("编号"), 77},
                          {QStringLiteral("bz"), QStringLiteral("类型"), 57}});
    DBGrid2->SetDataSource(&dm->qkh_s);
    DBGrid3->SetDataSource(&dm->qsp_s);
    DBGrid4->SetDataSource(&dm->qzg_s);
}

TDemoDM &TMasterTab::DM() const {
    // Handlers that reach this before SetDataModule stop with an exception instead of
    // dereferencing null.
    if (!m_dm)
        throw Exception(QStringLiteral("The data module is not ready"));
    return *m_dm;
}

void TMasterTab::Enter() {
    // The lists as they are, not as an earlier search left them.
    for (TEdit *e : {Edit50, Edit51, Edit52})
        ClearSearch(e);
    // All three lists are reopened even if their boxes were already empty.
    Reopen(DM().qkh, kCustomers);
    Reopen(DM().qsp, kProducts);
    Reopen(DM().qzg, kEmployees);
}

void TMasterTab::ClearSearch(TEdit *box) {
    // Clearing with signals blocked keeps textChanged from starting a search; callers reopen the
    // list themselves.
    const QSignalBlocker quiet(box);
    box->clear();
}

void TMasterTab::Search(TQuery &query, const QString &all, const QString &matching, const QStringList &params,
                        const QString &typed) {
    // An empty box reopens the full statement rather than matching everything with %.
    if (typed.isEmpty()) {
        Reopen(query, all);
        return;
    }
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(matching);
    // The same pattern goes to every parameter; typing li binds li% to both the name and initials
    // columns.
    for (const QString &p : params)
        query.ParamByName(p).setValue(typed + QLatin1Char('%'));
    query.Open();
}

void TMasterTab::SearchByAnyReading(TQuery &query, const QString &table, const QString &nameColumn,
                                    const QString &typed) {
    // The second try runs only when the prefix search found nothing, and uses iid order like the
    // lists.
    if (query.IsEmpty())
        OpenByAnyReading(query, table, nameColumn, typed, QStringLiteral("order by iid "));
}

// Also used to refresh after an edit or delete, so the list keeps the filter in its box.
void TMasterTab::SearchCustomers() {
    Search(DM().qkh, kCustomers,
           QStringLiteral("select * from app_khxxb where khxm like :khxm or pyzjh like :pyzjh order by iid "),
           {QStringLiteral("khxm"), QStringLiteral("pyzjh")}, Edit50->text());
    SearchByAnyReading(DM().qkh, QStringLiteral("app_khxxb"), QStringLiteral("khxm"), Edit50->text());
}

void TMasterTab::SearchProducts() {
    Search(DM().qsp, kProducts,
           QStringLiteral("select * from app_spxxb where spmc like :spmc or pyzjh like :pyzjh order by iid "),
           {QStringLiteral("spmc"), QStringLiteral("pyzjh")}, Edit51->text());
    SearchByAnyReading(DM().qsp, QStringLiteral("app_spxxb"), QStringLiteral("spmc"), Edit51->text());
}

void TMasterTab::SearchEmployees() {
    // Employees get no second try by any reading.
    Search(DM().qzg, kEmployees,
           QStringLiteral("select * from zgxxb where zgxm like :zgxm or py like :py order by iid "),
           {QStringLiteral("zgxm"), QStringLiteral("py")}, Edit52->text());
}

void TMasterTab::BitBtn28Click() {
    TQuery &kh = DM().qkh;
    // Nothing happens without an open, non-empty list.
    if (!kh.Active() || kh.IsEmpty())
        return;
    TMasterEditForm form(TMasterEditForm::Kind::Customer, this);
    form.Load(kh.FieldByName(QStringLiteral("khxm")).AsString(), kh.FieldByName(QStringLiteral("pyzjh")).AsString(),
              kh.FieldByName(QStringLiteral("lxdh")).AsString(), kh.FieldByName(QStringLiteral("khdz")).AsString());
    // Cancel leaves the row and the list untouched.
    if (Modal::Exec(form) != QDialog::Accepted)
        return;
    // The row is updated by iid, so renaming a customer still hits the same row.
    const int iid = kh.FieldByName(QStringLiteral("iid")).AsInteger();
    TQuery &in = DM().qin;
    in.Close();
    in.SQL.Clear();
    in.SQL.Add(
        QStringLiteral("update app_khxxb set khxm= :khxm,pyzjh= :pyzjh,lxdh= :lxdh,khdz= :khdz where iid= :iid "));
    in.ParamByName(QStringLiteral("khxm")).setValue(form.NameEdit->text());
    in.ParamByName(QStringLiteral("pyzjh")).setValue(form.InitialsEdit->text());
    // PhoneEdit and AddressEdit exist because the form was built as Customer.
    in.ParamByName(QStringLiteral("lxdh")).setValue(form.PhoneEdit->text());
    in.ParamByName(QStringLiteral("khdz")).setValue(form.AddressEdit->text());
    in.ParamByName(QStringLiteral("iid")).setValue(iid);
    in.ExecSQL();
    // The list is refreshed with the current search and the changed row is selected again.
    ReopenAt(kh, iid, [this] { SearchCustomers(); });
}

void TMasterTab::BitBtn29Click() {
    TQuery &sp = DM().qsp;
    if (!sp.Active() || sp.IsEmpty())
        return;
    TMasterEditForm form(TMasterEditForm::Kind::Product, this);
    form.Load(sp.FieldByName(QStringLiteral("spmc")).AsString(), sp.FieldByName(QStringLiteral("pyzjh")).AsString(),
              sp.FieldByName(QStringLiteral("dj")).AsString());
    if (Modal::Exec(form) != QDialog::Accepted)
        return;
    const int iid = sp.FieldByName(QStringLiteral("iid")).AsInteger();
    TQuery &in = DM().qin;
    in.Close();
    in.SQL.Clear();
    in.SQL.Add(QStringLiteral("update app_spxxb set spmc= :spmc,pyzjh= :pyzjh,dj= :dj where iid= :iid "));
    in.ParamByName(QStringLiteral("spmc")).setValue(form.NameEdit->text());
    in.ParamByName(QStringLiteral("pyzjh")).setValue(form.InitialsEdit->text());
    // Price() turns an empty price into 0.
    in.ParamByName(QStringLiteral("dj")).setValue(form.Price());
    in.ParamByName(QStringLiteral("iid")).setValue(iid);
    in.ExecSQL();
    ReopenAt(sp, iid, [this] { SearchProducts(); });
}

// Example: after saving iid 17, the loop steps SetRecNo from 0 until a row has iid 17 and stops
// there; if the new name no longer matches the search, the row is gone and the first row is
// selected.
void TMasterTab::ReopenAt(TQuery &query, int iid, const std::function<void()> &reopen) {
    reopen();
    // The changed row stays the selected one.
    for (int row = 0; row < query.RecordCount(); ++row) {
        query.SetRecNo(row);
        if (query.FieldByName(QStringLiteral("iid")).AsInteger() == iid)
            return;
    }
    if (query.RecordCount() > 0)
        query.SetRecNo(0);
}

void TMasterTab::Reopen(TQuery &query, const QString &statement) {
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(statement);
    query.Open();
}

void TMasterTab::BitBtn22Click() {
    if (Edit41->text().isEmpty()) {
        Msg::ShowMessage(QStringLiteral("姓名不能为空！"));
        // Abort stops the handler after the message, so nothing is inserted.
        Abort();
    }
    TQuery &in = DM().qin;
    in.Close();
    in.SQL.Clear();
    in.SQL.Add(QStringLiteral("insert into app_khxxb(khxm,pyzjh,lxdh,khdz) values(:khxm,:pyzjh,:lxdh,:khdz)"));
    in.ParamByName(QStringLiteral("khxm")).setValue(Edit41->text());
    // Initials are always generated from the name here; a wrong reading can be corrected later
    // through 修改.
    in.ParamByName(QStringLiteral("pyzjh")).setValue(PinyinInitials(Edit41->text()));
    in.ParamByName(QStringLiteral("lxdh")).setValue(Edit42->text());
    in.ParamByName(QStringLiteral("khdz")).setValue(Edit43->text());
    in.ExecSQL();
    // After the insert the fields are emptied and the search box is cleared quietly, so the full
    // list is shown with the new row in it.
    Edit41->clear();
    Edit42->clear();
    Edit43->clear();
    Edit41->setFocus();
    ClearSearch(Edit50);
    Reopen(DM().qkh, kCustomers);
}

void TMasterTab::BitBtn24Click() {
    if (Edit44->text().isEmpty()) {
        Msg::ShowMessage(QStringLiteral("商品名称不能为空！"));
        Abort();
    }
    // An empty price is written back as 0 so the field shows what is stored.
    if (Edit45->text().isEmpty())
        Edit45->setText(QStringLiteral("0"));
    const double price = NumText::StrToFloat(Edit45->text());
    // A negative price is refused with focus on the price field, before anything is written.
    if (price < 0)
        Refuse(QStringLiteral("单价不能小于零！"), Edit45);
    TQuery &in = DM().qin;
    in.Close();
    in.SQL.Clear();
    in.SQL.Add(QStringLiteral("insert into app_spxxb(spmc,pyzjh,dj) values(:spmc,:pyzjh,:dj)"));
    in.ParamByName(QStringLiteral("spmc")).setValue(Edit44->text());
    in.ParamByName(QStringLiteral("pyzjh")).setValue(PinyinInitials(Edit44->text()));
    in.ParamByName(QStringLiteral("dj")).setValue(price);
    in.ExecSQL();
    Edit44->clear();
    Edit45->clear();
    Edit44->setFocus();
    ClearSearch(Edit51);
    Reopen(DM().qsp, kProducts);
}

// Serves both customer and product deletes: the confirm text names the row by nameField, the
// delete goes by iid through qup, and reopen refreshes the list afterwards.
void TMasterTab::DeleteCurrent(TQuery &query, const QString &table, const QString &what, const QString &nameField,
                               const std::function<void()> &reopen) {
    if (!query.Active() || query.IsEmpty())
        return;
    if (!Msg::Ask(QStringLiteral("您确定要删除%1为：%2记录吗？").arg(what, query.FieldByName(nameField).AsString())))
        return;
    TQuery &up = DM().qup;
    up.Close();
    up.SQL.Clear();
    // The table name is formatted into the text since it cannot be bound as a parameter; callers
    // pass fixed names.
    up.SQL.Add(QStringLiteral("delete from %1 where iid= :iid ").arg(table));
    up.ParamByName(QStringLiteral("iid")).setValue(query.FieldByName(QStringLiteral("iid")).AsInteger());
    up.ExecSQL();
    reopen();
}

void TMasterTab::BitBtn23Click() {
    DeleteCurrent(DM().qkh, QStringLiteral("app_khxxb"), QStringLiteral("客户姓名"), QStringLiteral("khxm"),
                  [this] { SearchCustomers(); });
}

void TMasterTab::BitBtn25Click() {
    DeleteCurrent(DM().qsp, QStringLiteral("app_spxxb"), QStringLiteral("商品名称"), QStringLiteral("spmc"),
                  [this] { SearchProducts(); });
}

void TMasterTab::SpeedButton17Click() {
    // Checks run in screen order and the first failure refuses, focusing its field; the mismatch
    // check names no field.
    if (Edit46->text().isEmpty())
        Refuse(QStringLiteral("员工姓名不能为空！"), Edit46);
    if (Edit47->text().isEmpty())
        Refuse(QStringLiteral("员工编号不能为空！"), Edit47);
    if (ComboBox3->currentText().isEmpty())
        Refuse(QStringLiteral("员工类型不能为空！"), ComboBox3);
    if (Edit48->text().isEmpty())
        Refuse(QStringLiteral("登录密码不能为空！"), Edit48);
    if (Edit49->text().isEmpty())
        Refuse(QStringLiteral("确认密码不能为空！"), Edit49);
    if (Edit48->text() != Edit49->text())
        Refuse(QStringLiteral("登密码和确认密码不相同，不能保存数据！"));

    TDemoDM &dm = DM();
    TQuery &cx = dm.qcx;
    cx.Close();
    cx.SQL.Clear();
    cx.SQL.Add(QStringLiteral("select count(*) as expr1001 from zgxxb where py= :py "));
    cx.ParamByName(QStringLiteral("py")).setValue(Edit47->text());
    cx.Open();
    // Any existing employee with this number blocks the save; qcx is closed before refusing so it
    // is not left open.
    if (cx.FieldByName(QStringLiteral("expr1001")).AsInteger() != 0) {
        cx.Close();
        Refuse(QStringLiteral("员工编号相同，不能保存！"));
    }
    cx.Close();

    TQuery &zg = dm.qzg;
    // where 1=0 opens zgxxb with its columns but no rows, so Append starts from an empty set.
    Reopen(zg, QStringLiteral("select * from zgxxb where 1=0 "));
    zg.Append();
    zg.FieldByName(QStringLiteral("py")).SetAsString(Edit47->text());
    zg.FieldByName(QStringLiteral("zgxm")).SetAsString(Edit46->text());
    zg.FieldByName(QStringLiteral("bz")).SetAsString(ComboBox3->currentText());
    // mm gets Passwords::Hash of the confirmed password with FirstContent::DefaultPassword as its
    // second argument; both password fields are known to match here.
    zg.FieldByName(QStringLiteral("mm")).SetAsString(Passwords::Hash(Edit49->text(), FirstContent::DefaultPassword()));
    zg.Post();
    ClearSearch(Edit52);
    // Reopening with the full statement replaces the empty set, so the new employee is listed.
    Reopen(zg, kEmployees);
    Edit46->clear();
    Edit47->clear();
    ComboBox3->setCurrentIndex(-1);
    // setEditText also empties any text typed into the combo box.
    ComboBox3->setEditText(QString());
    Edit48->clear();
    Edit49->clear();
    Edit46->setFocus();
}

void TMasterTab::SpeedButton18Click() {
    TDemoDM &dm = DM();
    TQuery &zg = dm.qzg;
    if (!zg.Active() || zg.IsEmpty())
        return;
    // The name is read before the question so the confirm text and the delete use the same value.
    const QString name = zg.FieldByName(QStringLiteral("zgxm")).AsString();
    if (!Msg::Ask(QStringLiteral("您确定要删除员工姓名为：%1记录吗？").arg(name)))
        return;
    // The super user check comes after the question, so the operator confirms before learning the
    // row cannot go.
    if (zg.FieldByName(QStringLiteral("py")).AsString() == Operator::SuperUserNumber()) {
        Msg::ShowMessage(QStringLiteral("系统超级用户不能删除"));
        Abort();
    }
    // Refuses when deleting by name would take the super user, the logged-in operator or the last
    // employees with it.
    RefuseLockOut(name);
    TQuery &up = dm.qup;
    up.Close();
    up.SQL.Clear();
    up.SQL.Add(QStringLiteral("delete from zgxxb where zgxm= :zgxm "));
    up.ParamByName(QStringLiteral("zgxm")).setValue(name);
    up.ExecSQL();
    // Refreshes with the current search in the employee box.
    SearchEmployees();
}

void TMasterTab::RefuseLockOut(const QString &name) {
    // The delete removes every employee of the name: none of them may be
    // the super user or the operator at work, and somebody must be left
    // who can log in.
    TQuery &cx = DM().qcx;
    // Example: if two employees share the name and the table holds just those two, numbers has 2
    // entries, everybody is 2, and the delete is refused.
    cx.Close();
    cx.SQL.Clear();
    cx.SQL.Add(QStringLiteral("select * from zgxxb where zgxm= :zgxm "));
    cx.ParamByName(QStringLiteral("zgxm")).setValue(name);
    cx.Open();
    QStringList numbers;
    // Collects the number of every employee with this name, since the delete goes by name and not
    // by number.
    for (cx.First(); !cx.Eof(); cx.Next())
        numbers << cx.FieldByName(QStringLiteral("py")).AsString();
    cx.Close();
    cx.SQL.Clear();
    cx.SQL.Add(QStringLiteral("select count(*) as expr1001 from zgxxb "));
    cx.Open();
    // Counts all employees, to know whether anyone would be left after the delete.
    const int everybody = cx.FieldByName(QStringLiteral("expr1001")).AsInteger();
    cx.Close();
    QString why;
    // Numbers are compared without case; the current operator is only checked when somebody is
    // logged in.
    if (numbers.contains(Operator::SuperUserNumber(), Qt::CaseInsensitive))
        why = QStringLiteral("系统超级用户（%1）也叫“%2”，删除会把超级用户一起删掉，不能删除。")
                  .arg(Operator::SuperUserNumber(), name);
    else if (!Operator::Current().isEmpty() && numbers.contains(Operator::Current(), Qt::CaseInsensitive))
        why = QStringLiteral("“%1”是当前登录的操作员（%2），不能删除。").arg(name, Operator::Current());
    else if (numbers.size() >= everybody)
        why = QStringLiteral("删除后就没有能登录的员工了，不能删除。");
    if (!why.isEmpty()) {
        Msg::ShowMessage(why);
        Abort();
    }
}

void TMasterTab::SpeedButton25Click() {
    TQuery &zg = DM().qzg;
    if (!zg.Active() || zg.IsEmpty())
        return;
    if (!Msg::Ask(
            QStringLiteral("您确定要修改姓名为：%1的密码吗？").arg(zg.FieldByName(QStringLiteral("zgxm")).AsString())))
        return;
    // The password dialog opens only when m_password is set.
    if (m_password)
        Modal::Exec(*m_password);
}
