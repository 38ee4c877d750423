#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class TComboBox;
class TDBGrid;
class TDemoDM;
class TEdit;
class QDialog;
class TQuery;

// The master-data tab "基础数据管理": customers, products and employees.
class TMasterTab : public QWidget {
    Q_OBJECT
public:
    explicit TMasterTab(QWidget *parent = nullptr);
    void SetDataModule(TDemoDM *dm);
    // The password change dialog, shown for the selected employee; the
    // program's top owns it.
    void SetPasswordDialog(QDialog *dialog) { m_password = dialog; }
    TDemoDM &DM() const;
    // Each time the tab is selected: the three lists read afresh.
    void Enter();

    void BitBtn22Click();      // save a customer
    void BitBtn23Click();      // delete the selected customer
    void BitBtn24Click();      // save a product
    void BitBtn25Click();      // delete the selected product
    void BitBtn28Click();      // change the selected customer
    void BitBtn29Click();      // change the selected product
    void SearchCustomers();    // the customer list by the search box
    void SearchProducts();     // the product list by the search box
    void SearchEmployees();    // the employee list by the search box
    void SpeedButton17Click(); // add an employee
    void SpeedButton18Click(); // delete the selected employee
    void SpeedButton25Click(); // change the selected employee's password

    QGroupBox *GroupBox5 = nullptr;
    QGroupBox *GroupBox6 = nullptr;
    QGroupBox *GroupBox7 = nullptr;
    TEdit *Edit41 = nullptr;
    TEdit *Edit42 = nullptr;
    TEdit *Edit43 = nullptr;
    TEdit *Edit44 = nullptr;
    TEdit *Edit45 = nullptr;
    TEdit *Edit46 = nullptr;
    TEdit *Edit47 = nullptr;
    TComboBox *ComboBox3 = nullptr;
    TEdit *Edit48 = nullptr;
    TEdit *Edit49 = nullptr;
    QPushButton *BitBtn22 = nullptr;
    QPushButton *BitBtn23 = nullptr;
    QPushButton *BitBtn24 = nullptr;
    QPushButton *BitBtn25 = nullptr;
    QPushButton *BitBtn28 = nullptr; // 修改 a customer
    QPushButton *BitBtn29 = nullptr; // 修改 a product
    TEdit *Edit50 = nullptr;         // search the customers
    TEdit *Edit51 = nullptr;         // search the products
    TEdit *Edit52 = nullptr;         // search the employees
    QPushButton *SpeedButton17 = nullptr;
    QPushButton *SpeedButton18 = nullptr;
    QPushButton *SpeedButton25 = nullptr;
    TDBGrid *DBGrid2 = nullptr;
    TDBGrid *DBGrid3 = nullptr;
    TDBGrid *DBGrid4 = nullptr;

private:
    void Search(TQuery &query, const QString &all, const QString &matching, const QStringList &params,
                const QString &typed);
    void ReopenAt(TQuery &query, int iid, const std::function<void()> &reopen);
    // An empty search result tried again by the initials of any reading.
    static void SearchByAnyReading(TQuery &query, const QString &table, const QString &nameColumn,
                                   const QString &typed);
    static void ClearSearch(TEdit *box);
    // Refuses (message and stop) a delete by name that would take the super
    // user, the operator at work or the last employee with it.
    void RefuseLockOut(const QString &name);
    void Reopen(TQuery &query, const QString &statement);
    void DeleteCurrent(TQuery &query, const QString &table, const QString &what, const QString &nameField,
                       const std::function<void()> &reopen);

    TDemoDM *m_dm = nullptr;
    QDialog *m_password = nullptr;
};
