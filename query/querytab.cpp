/*
 * Lists saved slips from app_djb by customer name or initials, slip number, date range and payment
 * way, and shows their total in the status bar. Search appends each condition to both the list
 * query and the sum query, so RefreshSum can reopen the sum at any time and still match the list.
 * When a name search finds nothing and the typed text looks like initials, it retries with the
 * database's initials condition, or else with names matched in code. From the selected row the tab
 * exports the grid, voids a slip, deletes one with Ctrl+Delete, or loads one into the entry tab
 * for rework. DM() throws until the data module pointer is set.
 */
#include "query/querytab.h"

#include "data/captions.h"
#include "data/connection.h"
#include "data/demodm.h"
#include "entry/entrytab.h"
#include "entry/pickdate.h"
#include "query/export.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/guard.h"
#include "shell/messages.h"
#include "shell/operator.h"
#include "text/datetext.h"
#include "text/hzspell.h"
#include "text/numtext.h"
#include "widgets/controls.h"
#include "widgets/dbgrid.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// The list's columns: field, title, width.
QVector<TColumn> slipColumns() {
    // Only these fields have their own widths; any other listed column gets 70.
    const QHash<QString, int> widths{{QStringLiteral("djh"), 70},  {QStringLiteral("khxm"), 75},
                                     {QStringLiteral("lxdh"), 78}, {QStringLiteral("khdz"), 161},
                                     {QStringLiteral("bz"), 105},  {QStringLiteral("sfzf"), 50}};
    QVector<TColumn> c;
    for (const QString &field : Captions::SlipListColumns())
        c.append({field, Captions::Of(field), widths.value(field, 70)});
    return c;
}

} // namespace

// Widgets in the criteria box sit at fixed pixel positions. The vertical layout gives all spare
// height to the grid (stretch 1).
TQueryTab::TQueryTab(TEntryTab &entry, QWidget *parent) : QWidget(parent), m_entry(entry) {
    setObjectName(QStringLiteral("TabSheet2"));

    GroupBox4 = new QGroupBox(QStringLiteral("查询条件"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    GroupBox4->setFixedHeight(92);
    const auto label = [this](const QString &text, int x, int y) {
        auto *l = new QLabel(text, GroupBox4);
        l->move(x, y);
        // The label is sized to fit its own text.
        l->adjustSize();
    };
    const auto edit = [this](const char *name, int x, int y, int w) {
        auto *e = new TEdit(QLatin1String(name), GroupBox4);
        e->setGeometry(x, y, w, 22);
        return e;
    };
    label(QStringLiteral("客户姓名/拼音助记符"), 12, 27);
    Edit37 = edit("Edit37", 150, 24, 120);
    label(QStringLiteral("单据号"), 284, 27);
    Edit38 = edit("Edit38", 332, 24, 110);
    label(QStringLiteral("开单日期从"), 12, 60);
    Edit39 = edit("Edit39", 92, 57, 120);
    label(QStringLiteral("到"), 222, 60);
    Edit40 = edit("Edit40", 242, 57, 120);
    BitBtn19 = new TLookupButton(QStringLiteral("BitBtn19"), Edit39);
    BitBtn20 = new TLookupButton(QStringLiteral("BitBtn20"), Edit40);
    // Enter in a criterion searches, as 查询 does.
    for (TEdit *e : {Edit37, Edit38, Edit39, Edit40})
        e->OnKeyPress = [this](QChar &key) {
            // Character 13 is Enter. Calling click() rather than BitBtn15Click sends the search
            // through the same Guarded connection the button uses.
            if (key == QChar(13))
                BitBtn15->click();
        };
    AttachLookupButton(BitBtn19);
    AttachLookupButton(BitBtn20);
    connect(BitBtn19, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn19Click(); }); });
    connect(BitBtn20, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn20Click(); }); });
    rb1 = new QRadioButton(QStringLiteral("刷卡"), GroupBox4);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb1->move(382, 58);
    rb2 = new QRadioButton(QStringLiteral("现金"), GroupBox4);
    rb2->setObjectName(QStringLiteral("rb2"));
    rb2->move(442, 58);
    rb3 = new QRadioButton(QStringLiteral("所有"), GroupBox4);
    rb3->setObjectName(QStringLiteral("rb3"));
    rb3->move(502, 58);
    // 所有 is on by default, so no payment condition is added until the operator picks one.
    rb3->setChecked(true);
    const auto button = [this](const char *name, const QString &caption, int x, int y, int w) {
        auto *b = new QPushButton(caption, GroupBox4);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, y, w, 26);
        b->setAutoDefault(false);
        return b;
    };
    BitBtn15 = button("BitBtn15", QStringLiteral("查询"), 462, 22, 80);
    BitBtn16 = button("BitBtn16", QStringLiteral("导出Excel"), 560, 22, 110);
    BitBtn17 = button("BitBtn17", QStringLiteral("修改重打单据"), 680, 22, 120);
    BitBtn18 = button("BitBtn18", QStringLiteral("作废单据"), 680, 55, 120);
    connect(BitBtn15, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn15Click(); }); });
    connect(BitBtn16, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn16Click(); }); });
    connect(BitBtn17, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn17Click(); }); });
    connect(BitBtn18, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn18Click(); }); });

    DBGrid1 = new TDBGrid(QStringLiteral("DBGrid1"), this);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->SetCellColor([this](int row, int) { return DBGrid1DrawColumnCell(row); });
    // The filter catches Ctrl+Delete on the grid; see eventFilter.
    DBGrid1->installEventFilter(this);

    sb1 = new QStatusBar(this);
    sb1->setObjectName(QStringLiteral("sb1"));
    sb1->setSizeGripEnabled(false);
    auto *caption = new QLabel(QStringLiteral("总金额"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setFrameStyle(QFrame::Panel | QFrame::Raised);
    caption->setFixedWidth(200);
    SumLabel = new QLabel;
    SumLabel->setObjectName(QStringLiteral("SumLabel"));
    SumLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SumLabel->setFixedWidth(200);
    sb1->addWidget(caption);
    sb1->addWidget(SumLabel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(GroupBox4);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(sb1);

    const QList<QWidget *> order{Edit37, Edit38,   Edit39,   Edit40,   rb1,      rb2,
                                 rb3,    BitBtn15, BitBtn16, BitBtn17, BitBtn18, DBGrid1};
    // Each widget is chained to the one after it, so Tab runs through the list in order.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

TDemoDM &TQueryTab::DM() const {
    if (!m_dm)
        throw Exception(QStringLiteral("The data module is not ready"));
    return *m_dm;
}

void TQueryTab::Enter() {
    // The columns are set and the grid is attached only on the first entry; later entries keep the
    // attached source.
    if (DBGrid1->DataSource() == nullptr) {
        DM().qdjcx_s.SetColumns(slipColumns());
        DBGrid1->SetDataSource(&DM().qdjcx_s);
    }
    Edit37->setText(QString());
    Edit38->setText(QString());
    // Every entry resets the range from 30 days before today through today, clears name and
    // number, and searches at once.
    Edit39->setText(DateText::DateToStr(Clock::Today().addDays(-30)));
    Edit40->setText(DateText::DateToStr(Clock::Today()));
    BitBtn15Click();
}

QString TQueryTab::SumText() const {
    return SumLabel->text();
}

void TQueryTab::BitBtn15Click() {
    const QString typed = Edit37->text();
    // A prefix match on the name or the stored initials. An empty name gives '%', which adds no
    // restriction beyond what like itself excludes.
    const QString name = typed + QLatin1Char('%');
    Search(QStringLiteral("(khxm like :khxm or pyzjh like :pyzjh )"), [&name](TQuery &q) {
        q.ParamByName(QStringLiteral("khxm")).setValue(name);
        q.ParamByName(QStringLiteral("pyzjh")).setValue(name);
    });
    // Nothing by the stored initials: the names whose initials by any
    // reading begin with what was typed, as the entry tab's look-ups find them.
    if (!DM().qdjcx.IsEmpty() || !IsInitialsText(typed))
        return;
    TQuery &list = DM().qdjcx;
    const QString condition =
        list.Connection().Dialect().InitialsMatchCondition(QStringLiteral(":typed"), QStringLiteral("khxm"));
    // An empty condition means the dialect cannot match initials in SQL, so matching moves into
    // code below.
    if (!condition.isEmpty()) {
        Search(condition, [&typed](TQuery &q) { q.ParamByName(QStringLiteral("typed")).setValue(typed); });
        return;
    }
    // The engine cannot match: the customers' names on the slips, matched here.
    TQuery &names = DM().qcx;
    names.Close();
    names.SQL.Clear();
    names.SQL.Add(QStringLiteral("select distinct khxm from app_djb"));
    names.Open();
    QStringList matching;
    for (names.First(); !names.Eof(); names.Next()) {
        const QString n = names.FieldByName(QStringLiteral("khxm")).AsString();
        if (InitialsMatchAnyReading(typed, n))
            matching << n;
    }
    names.Close();
    // When no name matches, the empty result of the first search stays on screen.
    if (matching.isEmpty())
        return;
    // One placeholder per name. For example, three matches give "khxm in (:n0,:n1,:n2)".
    QStringList params;
    for (qsizetype i = 0; i < matching.size(); ++i)
        params << QStringLiteral(":n%1").arg(i);
    Search(QStringLiteral("khxm in (%1)").arg(params.join(QLatin1Char(','))), [&matching](TQuery &q) {
        for (qsizetype i = 0; i < matching.size(); ++i)
            q.ParamByName(QStringLiteral("n%1").arg(i)).setValue(matching[i]);
    });
}

// Both queries get the same conditions with the same values. Only the list is opened here; the sum
// keeps its statement for RefreshSum.
void TQueryTab::Search(const QString &nameCondition, const std::function<void(TQuery &)> &bindName) {
    TDemoDM &dm = DM();
    TQuery &sum = dm.qsum;
    TQuery &list = dm.qdjcx;
    sum.Close();
    sum.SQL.Clear();
    // The alias expr1001 is the column RefreshSum reads.
    sum.SQL.Add(QStringLiteral("select sum(zje) as expr1001 from app_djb where %1").arg(nameCondition));
    bindName(sum);
    list.Close();
    list.SQL.Clear();
    list.SQL.Add(QStringLiteral("select * from app_djb where %1").arg(nameCondition));
    bindName(list);
    if (!Edit38->text().isEmpty()) {
        list.SQL.Add(QStringLiteral(" and djh= :djh "));
        list.ParamByName(QStringLiteral("djh")).setValue(Edit38->text());
        sum.SQL.Add(QStringLiteral(" and djh= :djh "));
        sum.ParamByName(QStringLiteral("djh")).setValue(Edit38->text());
    }
    if (!Edit39->text().isEmpty()) {
        const QDateTime from = DateText::StrToDateTime(Edit39->text());
        for (TQuery *q : {&list, &sum}) {
            q->SQL.Add(QStringLiteral(" and drq>= :rq0 "));
            q->ParamByName(QStringLiteral("rq0")).setValue(from);
        }
    }
    if (!Edit40->text().isEmpty()) {
        QDateTime to = DateText::StrToDateTime(Edit40->text());
        // The 到 day counts whole: a slip saved with a time of day on it is listed too.
        if (to.time() == QTime(0, 0))
            to.setTime(QTime(23, 59, 59));
        for (TQuery *q : {&list, &sum}) {
            q->SQL.Add(QStringLiteral(" and drq<= :rq1 "));
            q->ParamByName(QStringLiteral("rq1")).setValue(to);
        }
    }
    // rb1 filters to 刷卡 and rb2 to 现金; rb3 leaves payment empty, so no fkfs condition is added.
    const QString payment = rb1->isChecked()   ? QStringLiteral("刷卡")
                            : rb2->isChecked() ? QStringLiteral("现金")
                                               : QString();
    if (!payment.isEmpty()) {
        for (TQuery *q : {&list, &sum}) {
            q->SQL.Add(QStringLiteral(" and fkfs= :fkfs "));
            q->ParamByName(QStringLiteral("fkfs")).setValue(payment);
        }
    }
    // Only the list is ordered; the sum needs no order.
    list.SQL.Add(QStringLiteral(" order by iid"));
    list.Open();
    RefreshSum();
}

void TQueryTab::RefreshSum() {
    // The sum's statement keeps its conditions: run again, it follows the list.
    TQuery &sum = DM().qsum;
    // Reopening runs the statement and values Search left, so after a delete the total drops
    // without a new search.
    sum.Open();
    SumLabel->setText(NumText::FloatToStr(sum.FieldByName(QStringLiteral("expr1001")).AsFloat()));
    sum.Close();
}

// Rows of void slips (sfzf 是) paint red, others black. Before the data module is set it returns an
// empty colour.
QColor TQueryTab::DBGrid1DrawColumnCell(int row) const {
    if (!m_dm)
        return {};
    TQuery &q = m_dm->qdjcx;
    const int column = q.FieldIndex(QStringLiteral("sfzf"));
    return q.Text(row, column) == QStringLiteral("是") ? QColor(255, 0, 0) : QColor(Qt::black);
}

bool TQueryTab::eventFilter(QObject *watched, QEvent *event) {
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Ctrl alone counts: with Shift or Alt also held, the key goes on to the grid.
        // Returning true keeps the grid from seeing the handled key.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            Guarded([this] { DeleteSelectedRow(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TQueryTab::DeleteSelectedRow() {
    TQuery &q = DM().qdjcx;
    if (!q.Active() || q.IsEmpty())
        return;
    if (Msg::Box(QStringLiteral("询问"), QStringLiteral("Delete record?"), Msg::Icon::Question,
                 Msg::Buttons::OkCancel) != Msg::Answer::Ok)
        return;
    // Delete acts on the grid's current record, after the confirmation box.
    q.Delete();
    // A sum that still counted the deleted slip would be plainly wrong.
    RefreshSum();
}

void TQueryTab::BitBtn16Click() {
    TQuery &q = DM().qdjcx;
    // Export needs an open, non-empty list.
    if (!q.Active() || q.IsEmpty())
        return;
    ExportGridToExcel(DBGrid1);
}

void TQueryTab::BitBtn17Click() {
    TQuery &q = DM().qdjcx;
    if (!q.Active() || q.IsEmpty())
        return;
    // Abort stops here for anyone but the super user.
    if (Operator::Current() != Operator::SuperUserNumber()) {
        Msg::ShowMessage(QStringLiteral("您不是超级用户(%1)登录的,不能使用本功能。").arg(Operator::SuperUserNumber()));
        Abort();
    }
    // A void slip comes back only knowingly, and prints marked as void.
    if (q.FieldByName(QStringLiteral("sfzf")).AsString() == QStringLiteral("是") &&
        !Msg::Ask(QStringLiteral("单据号为：%1的单据已经作废。确定要调出来修改重打吗？打印出来的单据会印上“作废”字样。")
                      .arg(q.FieldByName(QStringLiteral("djh")).AsString())))
        return;
    // The entry tab is brought up first when a callback to show it is set.
    if (ShowEntryTab)
        ShowEntryTab();
    const auto text = [&q](const char *field) { return q.FieldByName(QLatin1String(field)).AsString(); };
    // A number of 0 comes back as an empty field.
    const auto number = [&q](const QString &field) {
        TField f = q.FieldByName(field);
        return f.AsFloat() != 0 ? f.AsString() : QString();
    };
    TEntryTab &e = m_entry;
    // A colour or payment value other than the two known ones leaves those radio buttons as they
    // were.
    if (text("ys") == QStringLiteral("白"))
        e.rbb1->setChecked(true);
    else if (text("ys") == QStringLiteral("黑"))
        e.rbb2->setChecked(true);
    if (text("fkfs") == QStringLiteral("刷卡"))
        e.rbb3->setChecked(true);
    else if (text("fkfs") == QStringLiteral("现金"))
        e.rbb4->setChecked(true);
    e.SetText(1, text("khxm"));
    e.SetText(2, text("lxdh"));
    e.SetText(3, text("khdz"));
    e.SetText(4, text("drq"));
    e.SetText(5, text("djh"));
    e.SetText(6, text("bz"));
    // Field numbers mirror FillBuffer: names 7–12, prices 13–18, quantities 19–24, amounts 25–30.
    for (int line = 1; line <= 6; ++line)
        e.SetText(6 + line, q.FieldByName(QStringLiteral("spmc%1").arg(line)).AsString());
    for (int line = 1; line <= 6; ++line)
        e.SetText(12 + line, number(QStringLiteral("dj%1").arg(line)));
    for (int line = 1; line <= 6; ++line)
        e.SetText(18 + line, number(QStringLiteral("sl%1").arg(line)));
    for (int line = 1; line <= 6; ++line)
        e.SetText(24 + line, number(QStringLiteral("je%1").arg(line)));
    // The total is copied as stored, even when it is 0, unlike the line numbers.
    e.SetText(31, text("zje"));
    e.ComboBox1->ShowName(text("kpy"));
    e.ComboBox2->ShowName(text("xsy"));
    for (int i = 1; i <= 4; ++i)
        e.SetText(32 + i, q.FieldByName(QStringLiteral("xlh%1").arg(i)).AsString());
    // Saving it again updates this slip, on whichever till.
    e.MarkStored(text("djh"));
}

void TQueryTab::BitBtn18Click() {
    TDemoDM &dm = DM();
    TQuery &q = dm.qdjcx;
    if (!q.Active() || q.IsEmpty())
        return;
    // The question names both the slip number and the customer, so the operator can tell which row
    // is meant.
    const QString question = QStringLiteral("您确定要作废单据号为：") +
                             q.FieldByName(QStringLiteral("djh")).AsString() + QStringLiteral("客户姓名为：") +
                             q.FieldByName(QStringLiteral("khxm")).AsString() + QStringLiteral("记录吗？");
    if (!Msg::Ask(question))
        return;
    TQuery &up = dm.qup;
    up.Close();
    up.SQL.Clear();
    // The update goes by iid, not djh, so only the selected record is marked void.
    up.SQL.Add(QStringLiteral("update app_djb set sfzf= :sfzf where iid= :iid "));
    up.ParamByName(QStringLiteral("sfzf")).setValue(QStringLiteral("是"));
    up.ParamByName(QStringLiteral("iid")).setValue(q.FieldByName(QStringLiteral("iid")).AsInteger());
    up.ExecSQL();
    // The same search again; the statement and its values are kept.
    q.Close();
    q.Open();
}

void TQueryTab::PickDate(TEdit *field, TLookupButton *button, TEdit *next) {
    {
        // The picker lives only in this block and is gone before the button is hidden.
        TBrDateForm picker(window());
        // A result of 1 is taken as a picked date; any other result leaves the field unchanged.
        if (Modal::Exec(picker) == 1) {
            field->setText(DateText::DateToStr(picker.Date()));
            if (next)
                next->setFocus(Qt::TabFocusReason);
        }
    }
    // The button is hidden whether or not a date was picked.
    button->hide();
}

void TQueryTab::BitBtn19Click() {
    // After the 从 date is picked, focus moves on to the 到 field.
    PickDate(Edit39, BitBtn19, Edit40);
}

void TQueryTab::BitBtn20Click() {
    // The 到 date has no next field, so focus stays where it is.
    PickDate(Edit40, BitBtn20, nullptr);
}
