#include "app/formdl.h"

#include "data/database.h"
#include "data/demodm.h"
#include "data/firstcontent.h"
#include "shell/app.h"
#include "shell/errors.h"
#include "shell/fonts.h"
#include "shell/guard.h"
#include "shell/messages.h"
#include "shell/operator.h"
#include "shell/passwords.h"
#include "shell/settings.h"
#include "text/numtext.h"
#include "widgets/controls.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <memory>

TFormdl::TFormdl(TGlobal &settings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_settings(settings) {
    setObjectName(QStringLiteral("Formdl"));
    setWindowTitle(QStringLiteral("用户登陆"));
    setFont(Fonts::Song(14));
    setFixedSize(298, 198);

    Label1 = new QLabel(QStringLiteral("员工/用户编号"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 16);
    Label2 = new QLabel(QStringLiteral("密码"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(77, 56);
    Label3 = new QLabel(FirstContent::PasswordHint(), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(Fonts::Song(12, true));
    QPalette blue = Label3->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label3->setPalette(blue);
    Label3->move(50, 139);

    ComboBox1 = new TComboBox(QStringLiteral("ComboBox1"), this);
    ComboBox1->setGeometry(116, 13, 125, 24);
    ComboBox1->setMaxVisibleItems(20);
    ComboBox1->OnKeyPress = [this](QChar &key) {
        if (key == QChar(13))
            Edit1->setFocus(Qt::TabFocusReason);
    };
    Edit1 = new TEdit(QStringLiteral("Edit1"), this);
    Edit1->setGeometry(117, 52, 121, 24);
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Edit1->OnKeyPress = [this](QChar &key) {
        if (key == QChar(13))
            BitBtn1Click();
    };

    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(56, 104, 75, 25);
    BitBtn2 = new QPushButton(QStringLiteral("退出"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(152, 104, 75, 25);
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn2Click(); }); });
    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
}

TDemoDM &TFormdl::DM() const {
    if (!m_dm)
        throw Exception(QStringLiteral("The data module is not ready"));
    return *m_dm;
}

void TFormdl::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    Guarded([this] { FormShow(); });
    if (App::Terminated())
        QDialog::reject();
}

void TFormdl::FormShow() {
    Database::Open(DM());
    TQuery &q = DM().qcx;
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("select * from zgxxb order by iid "));
    q.Open();
    ComboBox1->clear();
    ComboBox1->setEditText(QString());
    QStringList stored;
    for (q.First(); !q.Eof(); q.Next()) {
        ComboBox1->addItem(q.FieldByName(QStringLiteral("py")).AsString());
        stored << q.FieldByName(QStringLiteral("mm")).AsString();
    }
    // No number chosen yet: the first Down arrow then brings the first one.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
    q.Close();
    // The hint tells the default password only while somebody still has it.
    // The stored text tells it, but for hashes an earlier version made: those
    // take a slow check each, until their employees log in once. It runs
    // beside the dialog, which can be used at once.
    Label3->setVisible(false);
    const int check = ++m_hintCheck;
    m_hintPending = true;
    auto someDefault = std::make_shared<std::atomic_bool>(false);
    QThread *look = QThread::create([stored, someDefault] {
        try {
            const QString known = FirstContent::DefaultPassword();
            QStringList unsure;
            for (const QString &mm : stored) {
                const Passwords::Known is = Passwords::IsKnown(mm, known);
                if (is == Passwords::Known::Yes) {
                    *someDefault = true;
                    return;
                }
                if (is == Passwords::Known::Unsure)
                    unsure << mm;
            }
            *someDefault = std::any_of(unsure.cbegin(), unsure.cend(),
                                       [&known](const QString &mm) { return Passwords::Matches(known, mm); });
        } catch (const Exception &) {
        }
    });
    connect(look, &QThread::finished, this, [this, check, someDefault] {
        if (check != m_hintCheck)
            return;
        m_hintPending = false;
        Label3->setVisible(*someDefault);
    });
    connect(look, &QThread::finished, look, &QObject::deleteLater);
    look->start();
    ComboBox1->setFocus();
}

void TFormdl::BitBtn1Click() {
    const QString number = ComboBox1->currentText();
    if (number.isEmpty()) {
        Msg::ShowMessage(QStringLiteral("用户编号不能为空"));
        ComboBox1->setFocus();
        Abort();
    }
    // The stored password is a hash: the employee is found by number and
    // the password checked here, not compared by the database.
    TQuery &q = DM().qcx;
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("select * from zgxxb where py= :py "));
    q.ParamByName(QStringLiteral("py")).setValue(number);
    q.Open();
    QString name;
    QString stored;
    QString row; // the row key of the employee who matched
    bool found = false;
    for (q.First(); !q.Eof() && !found; q.Next()) {
        stored = q.FieldByName(QStringLiteral("mm")).AsString();
        if (Passwords::Matches(Edit1->text(), stored)) {
            found = true;
            name = q.FieldByName(QStringLiteral("zgxm")).AsString();
            row = q.FieldByName(QStringLiteral("iid")).AsString();
        }
    }
    q.Close();
    if (!found) {
        Msg::ShowMessage(QStringLiteral("用户编号或密码不对！"));
        Abort();
    }
    // A password an older database holds as typed, or hashed the way an
    // earlier version did, is stored anew: in the one row it was checked
    // against, for employees may share a number and each keep a password
    // of their own.
    if (Passwords::NeedsRehash(stored)) {
        TQuery &up = DM().qup;
        up.Close();
        up.SQL.Clear();
        up.SQL.Add(QStringLiteral("update zgxxb set mm= :mm where iid= :iid "));
        up.ParamByName(QStringLiteral("mm")).setValue(Passwords::Hash(Edit1->text(), FirstContent::DefaultPassword()));
        up.ParamByName(QStringLiteral("iid")).setValue(NumText::StrToInt(row));
        up.ExecSQL();
    }
    m_settings.str_kpy = name;
    // A settings file that cannot be written leaves the login unfinished.
    m_settings.Write();
    Operator::SetCurrent(number);
    m_loggedIn = true;
    accept();
}

void TFormdl::BitBtn2Click() {
    App::Terminate();
    QDialog::reject();
}

void TFormdl::reject() {
    if (!m_loggedIn)
        App::Terminate();
    QDialog::reject();
}

void TFormdl::keyPressEvent(QKeyEvent *event) {
    // Esc is no way out of the login.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
