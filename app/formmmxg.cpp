/*
 * Builds the password-change dialog, then checks and stores a change. The employee is whichever
 * row the data module's qzg stands on, so SetDataModule must have been called before 确定 is
 * pressed. The old password is checked against the zgxxb rows that have that employee's number.
 * The new one is hashed and written to all of those rows. The three fields are cleared each time
 * the dialog is shown.
 */
#include "app/formmmxg.h"

#include "data/demodm.h"
#include "data/firstcontent.h"
#include "shell/errors.h"
#include "shell/fonts.h"
#include "shell/guard.h"
#include "shell/messages.h"
#include "shell/passwords.h"
#include "widgets/controls.h"

#include <QLabel>
#include <QPushButton>

// The flags ask for a title bar without the usual window buttons.
TFormmmxg::TFormmmxg(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Formmmxg"));
    setWindowTitle(QStringLiteral("登录密码修改"));
    setFont(Fonts::Song(12));
    setFixedSize(234, 182);

    const auto label = [this](const char *name, const QString &text, int x, int y) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->move(x, y + 3);
    };
    label("Label1", QStringLiteral("原密码"), 36, 24);
    label("Label2", QStringLiteral("新密码"), 34, 56);
    label("Label3", QStringLiteral("确认密码"), 24, 88);
    const auto edit = [this](const char *name, int y) {
        auto *e = new TEdit(QLatin1String(name), this);
        e->setGeometry(80, y, 121, 22);
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
        return e;
    };
    Edit1 = edit("Edit1", 19);
    Edit2 = edit("Edit2", 51);
    Edit3 = edit("Edit3", 83);
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(32, 128, 75, 25);
    BitBtn2 = new QPushButton(QStringLiteral("返回"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(120, 128, 75, 25);
    // With no auto-default button, Enter in a field presses nothing by itself; the key handlers
    // below decide what it does.
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);
    // Enter walks the three fields and, in the last, presses 确定; Esc is 返回.
    Edit1->OnKeyPress = [this](QChar &key) {
        if (key == QChar(13))
            Edit2->setFocus(Qt::TabFocusReason);
    };
    Edit2->OnKeyPress = [this](QChar &key) {
        if (key == QChar(13))
            Edit3->setFocus(Qt::TabFocusReason);
    };
    Edit3->OnKeyPress = [this](QChar &key) {
        // click() rather than a direct call, so the handler runs through the guarded connection,
        // just as a mouse click does.
        if (key == QChar(13))
            BitBtn1->click();
    };
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn2Click(); }); });
}

TDemoDM &TFormmmxg::DM() const {
    if (!m_dm)
        throw Exception(QStringLiteral("The data module is not ready"));
    return *m_dm;
}

void TFormmmxg::BitBtn1Click() {
    // All three fields must hold text and the two new ones must agree before the database is
    // touched; each failed check shows its message before Abort.
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty() || Edit3->text().isEmpty()) {
        Msg::ShowMessage(QStringLiteral("密码录入不全！"));
        Abort();
    }
    if (Edit2->text() != Edit3->text()) {
        Msg::ShowMessage(QStringLiteral("密码和确认密码不相同！"));
        Abort();
    }
    TDemoDM &dm = DM();
    // The number comes from whatever row qzg stands on at the moment 确定 is pressed.
    const QString number = dm.qzg.FieldByName(QStringLiteral("py")).AsString();
    TQuery &q = dm.qcx;
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("select * from zgxxb where py= :py "));
    q.ParamByName(QStringLiteral("py")).setValue(number);
    q.Open();
    bool matches = false;
    // Stops at the first row whose stored password accepts the typed old one; with no row for the
    // number, the check fails.
    for (q.First(); !q.Eof() && !matches; q.Next())
        matches = Passwords::Matches(Edit1->text(), q.FieldByName(QStringLiteral("mm")).AsString());
    q.Close();
    if (!matches) {
        Msg::ShowMessage(QStringLiteral("原密码输入不对！"));
        Abort();
    }
    TQuery &up = dm.qup;
    up.Close();
    up.SQL.Clear();
    // Written by number, so every row that shares the number gets the same new hash.
    up.SQL.Add(QStringLiteral("update zgxxb set mm= :mm where py= :py "));
    // Edit3 holds the same text as Edit2 here, as checked above.
    up.ParamByName(QStringLiteral("mm")).setValue(Passwords::Hash(Edit3->text(), FirstContent::DefaultPassword()));
    up.ParamByName(QStringLiteral("py")).setValue(number);
    up.ExecSQL();
    Msg::ShowMessage(QStringLiteral("登录密码修改成功！"));
    accept();
}

void TFormmmxg::showEvent(QShowEvent *event) {
    // Each use starts empty: the last passwords typed never carry over to
    // another employee.
    for (TEdit *e : {Edit1, Edit2, Edit3})
        e->clear();
    // The focus goes to the old password before the base class shows the dialog.
    Edit1->setFocus();
    QDialog::showEvent(event);
}

void TFormmmxg::BitBtn2Click() {
    reject();
}
