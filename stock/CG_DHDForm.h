// TFormCG_DHD "采购订货单": the purchase order window. Supplier, delivery
// place and date, contact and contract, lines with the goods item's stock,
// recent sales and latest receipts beside them, the prepayment and its
// settlement method, 参考 (an earlier order, a replenishment bill), the
// three generators of 智能订货, and 整单终止, which an audited order saves.
#pragma once

#include "CG_DHDService.h"
#include "PurchaseBillForm.h"

#include <QDateTimeEdit>

namespace stock {

class TFormCG_DHD : public PurchaseBillForm {
public:
    explicit TFormCG_DHD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);
    ~TFormCG_DHD() override;

    PurchaseOrderService &order() { return static_cast<PurchaseOrderService &>(service()); }

    // Both audit buttons: audit from btOK, unaudit from btNotOK.
    void btOKClick(QObject *sender);
    void PopupMenu1_DHDClick();
    void PopupMenu1_BHDClick();
    // 1 the sales model, 2 the period sales, 3 the stock limits.
    void runGenerator(int which);
    // The panel of the current line's goods item.
    void refreshPanel();

    QLineEdit *DBEdit_DHDD = nullptr, *DBEdit_LXR = nullptr, *DBEdit_LXDH = nullptr, *DBEdit_HTH = nullptr;
    QDateTimeEdit *DateTimePicker_JH = nullptr;
    QLineEdit *Edit_ZHJ = nullptr, *Edit_YJS = nullptr;
    QCheckBox *DBCheckBox_Terminated = nullptr, *CheckBox_KCSL = nullptr;
    QLineEdit *Edit_KCSL = nullptr, *Edit_Days = nullptr, *Edit_XSSL = nullptr;
    ui::DataGrid *DBGridEh2 = nullptr; // 采购记录
    QToolButton *tbZNDH = nullptr;     // 智能订货
    QAction *PopupMenu1_DHD = nullptr, *PopupMenu1_BHD = nullptr;
    QAction *MenuItem_Model = nullptr, *MenuItem_Sales = nullptr, *MenuItem_Stocks = nullptr;

protected:
    std::vector<ui::DataGridColumn> lineColumns() override;
    void showKindHeader() override;
    void showTotals() override;
    void supplierTaken() override { refreshPanel(); }
    void afterOpen() override;
    std::vector<std::pair<int, QWidget *>> kindKeyBoxes() override { return {{315, Edit_YJS}}; }
    bool exportLines(const QString &title) override;
    void setButtonsAndEditors() override;

private:
    std::unique_ptr<db::Dataset> m_history;
    QString m_panelGoods;
};

} // namespace stock
