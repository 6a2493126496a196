// What the windows of the purchase order, receipt and return share on the
// document frame: the supplier field with its picker and balances, the
// department, handler and settlement-method boxes, the note, the price
// check box, goods entry by code, picker and barcode, the line grid's
// arithmetic and the hot keys they have in common. Each window adds its own
// header fields, bottom fields and tool buttons.
#pragma once

#include "PurchaseBillService.h"
#include "business/DocumentForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

namespace stock {

class PurchaseBillForm : public business::TFormDocument {
public:
    PurchaseBillForm(const ServiceMaker &make, business::DocumentSession *session, QWidget *parent);

    PurchaseBillService &bill() { return static_cast<PurchaseBillService &>(service()); }

    // The supplier step: typed text, or a code the program gives (picker,
    // default, check box).
    void SQL_ZBDWBMSetText(const QString &text, bool typed);
    void btTSClick();
    // Either check box of the window: the supplier again, not typed.
    void CheckBox_PriceClick();
    enum class Mode { Picked = 1, Typed = 2, Scanned = 3 };
    // Adds goods to the lines; false when nothing was added.
    bool AddGoods(const QString &text, Mode mode);
    // The goods picker: every chosen code, the first onto the current line.
    void DBGridEh1Columns1EditButtonClick();
    QString stockDept();

    QLineEdit *DBEdit_DWBM = nullptr, *DBEdit_BZ = nullptr;
    QLineEdit *Edit_YUFYE = nullptr, *Edit_YINFYE = nullptr, *Edit_YINSYE = nullptr;
    QToolButton *btTS = nullptr, *tbCK = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QComboBox *DBLookupComboboxEh_BM = nullptr, *DBLookupComboboxEh_JBR = nullptr, *DBLookupComboboxEh_JSFS = nullptr;
    QLabel *Label_DWMC = nullptr, *Label_ZDR = nullptr, *Label_SHR = nullptr;
    QCheckBox *CheckBox_Price = nullptr;

protected:
    // The kind's row of header fields under the supplier and the boxes.
    QHBoxLayout *kindRow() const { return m_kindRow; }
    // The row of the note and the tool buttons.
    QHBoxLayout *toolRow() const { return m_toolRow; }
    // The grid's columns after the goods columns (SL, PRICE, …).
    virtual std::vector<ui::DataGridColumn> lineColumns() = 0;
    // The editable figures every purchase line has, and HJ.
    std::vector<ui::DataGridColumn> figureColumns() const;
    // Call at the end of the kind's constructor.
    void finishPurchaseSetup();

    // The kind's header values onto its own fields, and back (typed text).
    virtual void showKindHeader() {}
    // After the supplier step (the order's panel).
    virtual void supplierTaken() {}
    // Whether goods entry needs a supplier (the return does not).
    virtual bool goodsNeedSupplier() const { return true; }
    // Whether goods that match nothing may be created at once.
    virtual bool offerNewGoods() const { return true; }

    void afterOpen() override;
    void RecalcTotals() override;
    void setButtonsAndEditors() override;
    bool unauditRefused() override;
    bool kindHotKey(int action) override;
    void lineEdited(int row, const QString &field) override;
    bool barcodeTaken(const QString &text) override;
    bool addScannedGoods(const QString &text) override;

    void showHeader();
    void showBalances();
    void focusGoodsCell(int row);
    void focusLine(int row, const QString &field);
    // Picks a document of the table in the reference picker; empty when
    // none was chosen (the department is required first).
    QString chooseReference(const QString &captionWord, const QString &table, const QString &partner);
    // The line arithmetic's totals and the fields showing them.
    virtual void showTotals() {}
    // A header number typed into a box: false (after the message) when it
    // is not a number; an empty text is 0.
    bool typedNumber(QLineEdit *box, const QString &caption, double &value);
    bool m_showing = false;

private:
    void methodChosen();
    QHBoxLayout *m_kindRow = nullptr, *m_toolRow = nullptr;
};

// Two decimals, empty for 0.
QString amountText(double v);

} // namespace stock
