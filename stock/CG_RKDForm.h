// TFormCG_RKD "采购入库单": the purchase receipt window. Goods by code,
// picker, barcode, reference to a purchase order or an earlier receipt and
// Excel import; return days and sales discounts per line; paid at once
// over one method or split over several.
#pragma once

#include "CG_RKDService.h"
#include "PurchaseInOutForm.h"

namespace stock {

class TFormCG_RKD : public PurchaseInOutForm {
public:
    explicit TFormCG_RKD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);

    PurchaseReceiptService &receipt() { return static_cast<PurchaseReceiptService &>(service()); }

    // 参考: "采购订货单(&D)" (the receipt refers to the order) and "采购入库单(&R)".
    void PopupMenu1_DHDClick();
    void PopupMenu1_RKDClick();
    void tbImportClick();

    QAction *PopupMenu1_DHD = nullptr, *PopupMenu1_RKD = nullptr;
    QToolButton *tbImport = nullptr;

protected:
    std::vector<ui::DataGridColumn> lineColumns() override;
    void lineEdited(int row, const QString &field) override;
};

} // namespace stock
