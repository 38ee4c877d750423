#pragma once

#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TComboBox;
class TDemoDM;
class TEdit;
class TGlobal;
class TLookupButton;

// The entry tab "单据录入": one sales slip, typed from the keyboard. The
// slip exists only as these fields; saving writes them to app_djb.
class TEntryTab : public QWidget {
    Q_OBJECT
public:
    explicit TEntryTab(TGlobal &settings, QWidget *parent = nullptr);

    void SetDataModule(TDemoDM *dm) { m_dm = dm; }
    TDemoDM &DM() const;

    // The slip fields Edit1 to Edit36.
    TEdit *Edit(int n) const { return m_edits.at(static_cast<size_t>(n)); }
    QString Text(int n) const;
    // Writes a field as the program does: when the text changes, the field's
    // change handler runs at once, inside this call, and may raise.
    void SetText(int n, const QString &text);
    // A field's change: prices and quantities recompute the amounts, the
    // total refreshes its capitals.
    void FieldChanged(int n);

    // The start-up steps of the tab, after the database is open: empty
    // fields, today's date, the biller and salesperson lists, the next
    // number, the default biller.
    void StartUp();
    void ResetEntryForm();
    QString NextSlipNumber();
    // What a save holds where tills save side by side (TConnection::HoldValues).
    static constexpr int kSlipNumbers = 1;
    static constexpr int kCustomerNames = 2;
    static QChar NumericKeyFilter(QChar key);
    void BitBtn13Click(); // the amount recomputation
    void Edit31Change();  // the capitals of the total
    void BitBtn4Click();  // new slip
    void BitBtn5Click();  // save
    void ShowSavedNote(const QString &number);
    // The four checks before a save or a print; a failed one stops.
    void CheckSlip();
    // A total whose capitals cannot be written (a thousand million yuan or
    // more) is refused with a message and a stop.
    static void RefuseUnwritableTotal(double total);
    // The slip on the screen is a stored one (loaded from the list): saving
    // it updates that slip. A reset makes it a new slip again.
    void MarkStored(const QString &number);
    const QString &StoredNumber() const { return m_stored; }
    // The ten-digit number after a number.
    static QString NumberAfter(const QString &number);
    // The customer look-up with the text of Edit1, and the product look-ups
    // of lines 1 to 6; a product that is not found stops the action.
    void BitBtn6Click();
    void BitBtn7Click() { ProductLookup(1); }
    void BitBtn8Click() { ProductLookup(2); }
    void BitBtn9Click() { ProductLookup(3); }
    void BitBtn10Click() { ProductLookup(4); }
    void BitBtn11Click() { ProductLookup(5); }
    void BitBtn12Click() { ProductLookup(6); }
    void ProductLookup(int line);
    // The date picker for the slip date.
    void BitBtn14Click();
    // Enter and the digit filter of a field.
    void EditKeyPress(int n, QChar &key);
    void ComboKeyPress(QComboBox *box, QChar &key);

    // Printing a saved slip when the setting asks for it; set once printing
    // is part of the program.
    std::function<void()> PrintOnSave;
    // Test seam: runs inside a save between the slip row and its customer
    // (a test kills the program there).
    static std::function<void()> &AfterSlipWritten();

    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QRadioButton *rbb1 = nullptr;
    QRadioButton *rbb2 = nullptr;
    QRadioButton *rbb3 = nullptr;
    QRadioButton *rbb4 = nullptr;
    TComboBox *ComboBox1 = nullptr;
    TComboBox *ComboBox2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn27 = nullptr;
    TLookupButton *BitBtn6 = nullptr;
    std::array<TLookupButton *, 6> ProductButtons{}; // BitBtn7 to BitBtn12
    TLookupButton *BitBtn14 = nullptr;
    QLabel *Hint = nullptr;
    QLabel *SavedNote = nullptr; // "已保存 单号 …" after a save, until the next key

    // Where the right-hand button column stands (the exit button joins it).
    static QRect ButtonSlot(int index);

private:
    void BuildControls();
    TEdit *MakeEdit(int n, QWidget *parent, const QRect &geometry);
    QWidget *EnterTarget(int n) const;
    void MoveFocus(QWidget *target);
    void FillEmployeeList(TComboBox *box, const QString &type);
    // The reset's two halves: empty fields and today's date; the number and the biller.
    void EmptySlip();
    void NumberAndBiller();
    double ZeroFilledNumber(int n);
    // The slip row and its customer, inside the save's transaction; the
    // number the slip was saved under.
    QString WriteSlip(const QString &shown);
    void ResetAfterSave(const QString &saved);

    TGlobal &m_settings;
    TDemoDM *m_dm = nullptr;
    std::array<TEdit *, 37> m_edits{};
    QString m_stored; // the number of the stored slip on the screen; empty for a new slip
};
