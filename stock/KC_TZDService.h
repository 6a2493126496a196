// The stock cost difference adjustment (库存成本差额调整单): the values
// left on stock rows whose quantity reached 0, listed per department and
// cleared by the audit (the unaudit puts them back). No quantity moves.
#pragma once

#include "business/DocumentService.h"

namespace stock {

const business::DocumentKindInfo &costAdjustmentDef();

namespace texts {
QString noAdjustmentLines(); // "还没有填商品明细呢！"
QString residualChanged();   // the audit's refusal of a row no longer as listed
} // namespace texts

class CostAdjustmentService : public business::DocumentService {
public:
    explicit CostAdjustmentService(business::DocumentSession &session);

    // Replaces the lines by the department's rows of quantity 0 and a value
    // other than 0 (by category, then code); ZJE is their sum.
    void listResiduals();

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    std::vector<business::StockStep> stockSteps(const business::StoredBill &bill, bool audit) override;
    bool postLeavesBillRows() const override { return true; }
};

} // namespace stock
