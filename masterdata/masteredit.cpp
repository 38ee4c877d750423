/*
 * Edits one stored customer or product in a dialog whose fields depend on the kind chosen at
 * construction: phone and address for customers, price for products. Load fills the fields and
 * decides whether the initials were corrected by hand; until they are, each edit of the name
 * regenerates them through PinyinInitials. 确定 accepts only after Check returns.
 */
#include "masterdata/masteredit.h"

#include "entry/entrytab.h"
#include "shell/errors.h"
#include "shell/fonts.h"
#include "shell/guard.h"
#include "shell/messages.h"
#include "text/hzspell.h"
#include "text/numtext.h"
#include "widgets/controls.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TMasterEditForm::TMasterEditForm(Kind kind, QWidget *parent) : QDialog(parent), m_kind(kind) {
    // The edits of the other kind are never created and stay null, so callers must check FormKind
    // before touching PhoneEdit, AddressEdit or PriceEdit.
    const bool customer = kind == Kind::Customer;
    setObjectName(customer ? QStringLiteral("MasterEditCustomer") : QStringLiteral("MasterEditProduct"));
    setWindowTitle(customer ? QStringLiteral("修改客户信息") : QStringLiteral("修改商品信息"));
    setFont(Fonts::Song(12));
    auto *form = new QFormLayout(this);
    NameEdit = new TEdit(QStringLiteral("NameEdit"), this);
    NameEdit->setMinimumWidth(260);
    form->addRow(customer ? QStringLiteral("客户姓名") : QStringLiteral("商品名称"), NameEdit);
    if (customer) {
        PhoneEdit = new TEdit(QStringLiteral("PhoneEdit"), this);
        AddressEdit = new TEdit(QStringLiteral("AddressEdit"), this);
        form->addRow(QStringLiteral("联系电话"), PhoneEdit);
        form->addRow(QStringLiteral("地址"), AddressEdit);
    } else {
        PriceEdit = new TEdit(QStringLiteral("PriceEdit"), this);
        // Digits and the point only; Enter still accepts the dialog.
        PriceEdit->OnKeyPress = [this](QChar &key) {
            if (key == QChar(13))
                OkButton->click();
            else
                key = TEntryTab::NumericKeyFilter(key);
        };
        form->addRow(QStringLiteral("单价"), PriceEdit);
    }
    InitialsEdit = new TEdit(QStringLiteral("InitialsEdit"), this);
    InitialsEdit->setToolTip(QStringLiteral("随名称自动生成；读音不对时可以直接改。"));
    form->addRow(QStringLiteral("拼音助记符"), InitialsEdit);
    OkButton = new QPushButton(QStringLiteral("确定"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    form->addRow(buttons);

    // textEdited fires only for typing, not for setText, so filling the fields in Load or
    // regenerating the initials never marks them as corrected by hand.
    connect(NameEdit, &QLineEdit::textEdited, this, [this] { NameTyped(); });
    connect(InitialsEdit, &QLineEdit::textEdited, this, [this] { m_initialsByHand = true; });
    connect(OkButton, &QPushButton::clicked, this, [this] {
        // ok turns true only once Check returns normally, so a refused check leaves the dialog
        // open.
        bool ok = false;
        Guarded([&] {
            Check();
            ok = true;
        });
        if (ok)
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TMasterEditForm::Load(const QString &name, const QString &initials, const QString &second, const QString &third) {
    NameEdit->setText(name);
    InitialsEdit->setText(initials);
    // Initials that are not the name's own were corrected by hand: kept.
    m_initialsByHand = initials != PinyinInitials(name);
    if (m_kind == Kind::Customer) {
        PhoneEdit->setText(second);
        AddressEdit->setText(third);
    } else {
        PriceEdit->setText(second);
    }
    // The name is focused and selected so typing replaces it.
    NameEdit->setFocus();
    NameEdit->selectAll();
}

void TMasterEditForm::NameTyped() {
    if (!m_initialsByHand)
        InitialsEdit->setText(PinyinInitials(NameEdit->text()));
}

void TMasterEditForm::Check() const {
    if (NameEdit->text().isEmpty())
        Refuse(m_kind == Kind::Customer ? QStringLiteral("姓名不能为空！") : QStringLiteral("商品名称不能为空！"),
               NameEdit);
    if (m_kind == Kind::Product && Price() < 0)
        Refuse(QStringLiteral("单价不能小于零！"), PriceEdit);
}

double TMasterEditForm::Price() const {
    // An empty price counts as 0, which passes the non-negative check.
    return PriceEdit->text().isEmpty() ? 0 : NumText::StrToFloat(PriceEdit->text());
}
