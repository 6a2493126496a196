// The purchase order (采购订货单): goods ordered from a supplier with an
// optional prepayment (预付). It moves no stock; its audit books the
// prepayment to the supplier's advance paid (YUFYE) and leaves it open in
// WJS for the settlement documents. Receipts that refer to the order count
// their quantities into its lines' YDSL and WDSL.
#pragma once

#include "OrderGenerators.h"
#include "PurchaseBillService.h"

namespace stock {

const business::DocumentKindInfo &purchaseOrderDef();

class PurchaseOrderService : public PurchaseBillService {
public:
    explicit PurchaseOrderService(business::DocumentSession &session);

    // The remembered delivery place, contact and telephone of new orders;
    // each successful save remembers its order's, then calls `saved`.
    QString deliveryPlace, contact, phone;
    std::function<void()> saved;

    // YJS and the settlement row's JSJE.
    void setPrepayment(double yjs);

    // 参考: the lines of another order as they stand (WDSL the whole SL),
    // or a replenishment bill's quantities summed per goods item at the
    // goods' prices; the rows written.
    std::vector<int> copyOrder(const QString &orderNumber, int currentRow);
    std::vector<int> copyReplenishment(const QString &billNumber, int currentRow);
    // A generator's lines.
    std::vector<int> takeSuggestions(const std::vector<SuggestedLine> &lines, int currentRow);

protected:
    void fillNewHeader(int row) override;
    void fillKindColumns(int row, const db::Dataset &goods, int goodsRow) override;
    QString quantityMode() const override { return QStringLiteral("SL_DH"); }
    double settledNow() const override { return headerValue(QStringLiteral("YJS")).toDouble(); }
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    void beforeWrite() override;
    void postEffects(const business::StoredBill &bill, bool audit) override;
    QString unauditCondition(QVariantList &params) const override;
    std::optional<QString> unauditRefusal() override;
};

} // namespace stock
