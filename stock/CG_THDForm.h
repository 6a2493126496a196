// TFormCG_THD "采购退货单": the purchase return window. Goods in stock of
// the department by code, picker and barcode, or the lines of a receipt
// (参考); received at once over one method or split over several.
#pragma once

#include "CG_THDService.h"
#include "PurchaseInOutForm.h"

namespace stock {

class TFormCG_THD : public PurchaseInOutForm {
public:
    explicit TFormCG_THD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);

    PurchaseReturnService &goodsReturn() { return static_cast<PurchaseReturnService &>(service()); }

    // 参考: the lines of a purchase receipt as they stand.
    void tbCKClick();

protected:
    std::vector<ui::DataGridColumn> lineColumns() override;
    bool goodsNeedSupplier() const override { return false; }
    bool offerNewGoods() const override { return false; }
};

} // namespace stock
