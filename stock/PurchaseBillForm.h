// What the windows of the purchase order, receipt and return share beyond
// the partner bill (business/PartnerBillForm.h): the supplier's balances,
// the price check box, goods entry by code, picker and barcode, the line
// grid's arithmetic. Each window adds its own header fields, bottom fields
// and tool buttons.
#pragma once

#include "PurchaseBillService.h"
#include "business/PartnerBillForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

namespace stock {

class PurchaseBillForm : public business::PartnerBillForm {
public:
    PurchaseBillForm(const ServiceMaker &make, business::DocumentSession *session, QWidget *parent);

    PurchaseBillService &bill() { return static_cast<PurchaseBillService &>(service()); }

    // Either check box of the window: the supplier again, not typed.
    void CheckBox_PriceClick();
    enum class Mode { Picked = 1, Typed = 2, Scanned = 3 };
    // Adds goods to the lines; false when nothing was added.
    bool AddGoods(const QString &text, Mode mode);
    // The goods picker: every chosen code, the first onto the current line.
    void DBGridEh1Columns1EditButtonClick();
    QString stockDept() override;

    QLineEdit *Edit_YUFYE = nullptr, *Edit_YINFYE = nullptr, *Edit_YINSYE = nullptr;
    QMenu *PopupMenu1 = nullptr;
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
    // 参考 opens a menu of two kinds of document to copy from.
    void addReferenceMenu(QAction *&first, const QString &firstText, QAction *&second, const QString &secondText);
    // A tool button that freezes once the bill is audited.
    QToolButton *toolButton(const char *name, const QString &text);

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
    void lineEdited(int row, const QString &field) override;
    bool barcodeTaken(const QString &text) override;
    bool addScannedGoods(const QString &text) override;

    void findPartners(const QString &text, bool typed, db::Dataset &rows) override;
    QString noPartnerText() const override;
    bool partnerFallback(db::Dataset &rows) override;
    void takePartner(db::Dataset *rows, int row) override;
    void partnerTaken() override;
    void pickGoods() override { DBGridEh1Columns1EditButtonClick(); }

    void showHeader();
    void showBalances();
    // The line arithmetic's totals and the fields showing them.
    virtual void showTotals() {}
    // A header number typed into a box: false (after the message) when it
    // is not a number; an empty text is 0.
    bool typedNumber(QLineEdit *box, const QString &caption, double &value);
    bool m_showing = false;

private:
    void methodChosen();
    // The supplier is given where goods need one; else the message and the focus on it.
    bool supplierGiven();
    QHBoxLayout *m_kindRow = nullptr, *m_toolRow = nullptr;
};

} // namespace stock
