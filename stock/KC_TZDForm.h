// TFormKC_TZD "库存成本差额调整单": the residual values of a department's
// empty stock rows, listed when the department is chosen.
#pragma once

#include "KC_TZDService.h"
#include "StockBillForm.h"

namespace stock {

class TFormKC_TZD : public StockBillForm {
public:
    explicit TFormKC_TZD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);
    CostAdjustmentService &bill() { return static_cast<CostAdjustmentService &>(service()); }

protected:
    business::GoodsSearch goodsSearch(const QString &, business::GoodsEntry) override { return {}; }
    void fillGoodsLine(int, const db::Dataset &, int) override {}
    void departmentChosen() override;
    void afterOpen() override;
    bool kindHotKey(int action) override;
};

void registerCostAdjustment();

} // namespace stock
