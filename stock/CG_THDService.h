// The purchase return (采购退货单): goods sent back to a supplier out of a
// department's stock at the return's own prices. Its audit takes the lines
// out of stock at their amounts and raises the supplier's receivable by the
// amount still to be received; the unaudit reverses both.
#pragma once

#include "PurchaseBillService.h"

namespace stock {

const business::DocumentKindInfo &purchaseReturnDef();

class PurchaseReturnService : public PurchaseBillService {
public:
    explicit PurchaseReturnService(business::DocumentSession &session);

    // 参考: a receipt's lines as they stand on it.
    std::vector<int> copyFromReceipt(const QString &receiptNumber, int currentRow);

protected:
    void fillNewHeader(int row) override;
    void takeTerm(const db::Dataset *rows, int row) override;
    business::GoodsStock goodsStock() const override;
    // The supplier's last price, the goods' purchase price, the stock's
    // average cost; else 0 (the header discount).
    double entryPrice(int row, const db::Dataset &goods, int goodsRow) override;
    double settledNow() const override { return headerValue(QStringLiteral("XJS")).toDouble(); }
    void totalsChanged() override { amountsChanged(); }
    std::optional<business::Refusal> checkHeader() override;
    std::vector<business::StockStep> stockSteps(const business::StoredBill &bill, bool audit) override;
    void postEffects(const business::StoredBill &bill, bool audit) override;
};

} // namespace stock
