#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TEdit;

// "修改客户信息" / "修改商品信息": one customer or product changed in place.
// The initials follow the name as it is typed, unless they have been
// corrected by hand (now or before), which the form then keeps.
class TMasterEditForm : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Customer, Product };
    TMasterEditForm(Kind kind, QWidget *parent = nullptr);

    // The row as it is stored: name, initials, and telephone and address
    // (customers) or the price as text (products).
    void Load(const QString &name, const QString &initials, const QString &second, const QString &third = QString());
    // The checks of 确定; a failed one shows its message and stops.
    void Check() const;
    double Price() const; // products

    Kind FormKind() const { return m_kind; }
    TEdit *NameEdit = nullptr;
    TEdit *InitialsEdit = nullptr;
    TEdit *PhoneEdit = nullptr;   // customers
    TEdit *AddressEdit = nullptr; // customers
    TEdit *PriceEdit = nullptr;   // products
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

private:
    void NameTyped();
    Kind m_kind;
    bool m_initialsByHand = false;
};
