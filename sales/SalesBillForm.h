// The window half shared by the sales ticket (TFormXS_XSD) and the sales
// return (TFormXS_THD) on the document frame: customer and header editors,
// the barcode box, the priced line grid, the footer amounts and settlement
// method, the hot keys, the card check and the below-cost question before
// the audit, and the member notice after it.
#pragma once

#include "XS_XSDService.h"
#include "business/DocumentForm.h"

#include <array>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;

namespace sales {

class SalesBillForm : public business::TFormDocument {

public:
    SalesBillForm(bool isReturn, QWidget *parent = nullptr);
    // On a session of the caller's (tests).
    SalesBillForm(bool isReturn, const business::DocumentSession &session, QWidget *parent = nullptr);

protected:
    // The counter's windows: the same editors in the counter's arrangement.
    struct CounterLayout {};
    SalesBillForm(bool isReturn, CounterLayout, QWidget *parent);
    SalesBillForm(bool isReturn, CounterLayout, const business::DocumentSession &session, QWidget *parent);
    // Rows of the counter's arrangement: 0 title, 1 sales type, department
    // and customer, 2 balances, 3 note, 4 tools, then below the grid 5
    // amounts, 6 barcode and salesperson, 7 check boxes and buttons.
    QHBoxLayout *counterRow(int i) const { return m_counterRows[size_t(i)]; }
    bool counterMode() const { return m_bill->isCounter(); }

public:

    SalesBillService &bill() { return *m_bill; }
    bool isReturn() const { return m_bill->isReturn(); }

    QLineEdit *Edit_DWBM = nullptr, *Edit_DWMC = nullptr, *Edit_YUSYE = nullptr, *Edit_YINSYE = nullptr,
              *Edit_YINFYE = nullptr, *Edit_SKQX = nullptr, *Edit_PJHM = nullptr, *Edit_BZ = nullptr;
    QToolButton *btDWBM = nullptr, *tbXF = nullptr, *tbCK = nullptr, *tbCL = nullptr, *tbBH = nullptr;
    QComboBox *DBLookupComboboxEh_BMBM = nullptr, *DBLookupComboboxEh_JBRBM = nullptr, *ComboBox_LX = nullptr,
              *ComboBox_PJLX = nullptr, *DBLookupComboboxEh_JSFS = nullptr;
    QLabel *LabelGoodsName = nullptr;
    QCheckBox *CheckBoxDJ = nullptr, *CheckBoxAddUp = nullptr;
    QLineEdit *Edit_ZJE = nullptr, *Edit_TJE = nullptr, *Edit_YJS = nullptr, *Edit_XJS = nullptr, *Edit_SK = nullptr,
              *Edit_ZL = nullptr, *Edit_ZDR = nullptr, *Edit_SHR = nullptr;
    QPushButton *btAssignJE = nullptr;

public:
    // Customer lookup: typed by the operator, or set by the program.
    void SQL_ZBDWBMSetText(const QString &text, bool typed);
    void btAssignJEClick();
    void chooseCustomer();
    void chooseGoods();
    // 参考: the lines of a chosen sales order ("XDD") or ticket ("XSD"); a
    // return takes the ticket's customer, department and handler first.
    void copyFromDocument(const QString &kind);
    // 拆零 (ticket): the counter split of the current line's pack; its part
    // goes on a line.
    void splitPack();
    // 补货 (ticket): the replenishment bill last worked on from a ticket.
    void replenish();

public:
    // Looks goods up and puts them on a line; false when nothing was added.
    bool AddGoods(const QString &text, GoodsMode mode);
    // Whole-bill discount (hot key 409).
    void wholeDiscount();
    // Refreshes every editor from the header.
    virtual void showHeader();

protected:
    void afterOpen() override;
    void RecalcTotals() override;
    void writeHeaderFromWindow() override;
    bool unauditRefused() override;
    bool kindHotKey(int action) override;
    bool beforeAudit(bool audit) override;
    void afterAudit(bool audit) override;
    void setButtonsAndEditors() override;
    // A line of goods with a scheme takes its gift lines along (ticket).
    bool removeLine(int row) override;
    bool printBill() override;
    report::VariableFn printVariables(report::VariableFn general, int &rowsPerPage) override;
    // The sign-off dialog (ticket and counter sale).
    virtual void signOff() {}
    // The text beside the barcode box after goods were added.
    virtual void showGoodsText(const QString &name);
    // TFormXS_QDYH on the saved bill, then the bill is read again with the
    // signed prices.
    void signOffDialog();
    // The barcode field: prices where the operator may change them, and a
    // settlement method's code of up to two characters.
    bool barcodePrices() const override { return m_editPrices; }
    bool barcodeTaken(const QString &text) override;
    bool addScannedGoods(const QString &text) override { return AddGoods(text, GoodsMode::Barcode); }

private:
    void setup(bool counter);
    void buildTicketEditors();
    void buildCounterEditors();
    void wireEditors();
    std::vector<ui::DataGridColumn> lineColumns();
    void fillDepartments();
    void fillStaff();
    void fillMethods();
    void lineValueChanged(int row, int col);
    void headerEdited(const char *column, const QString &text);
    int currentLine() const;
    void setCurrentLine(int row, const QString &field = QStringLiteral("SPBM"));
    bool hasRight(const char *code) const;
    // "请先填写[部门]！" when the ticket has none (focus on it); true then.
    bool needDepartment();
    void readMemberCard();

    SalesBillService *m_bill = nullptr;
    bool m_filling = false;
    bool m_recalc = true;
    bool m_editPrices = true;
    bool m_staffListed = false;
    QString m_staffDept;
    std::array<QHBoxLayout *, 8> m_counterRows{};
    friend struct Muted;
};

} // namespace sales
