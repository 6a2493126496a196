// The price adjustment (调价单): special wholesale, retail and member
// prices of goods for a department and a period of validity. Its audit only
// marks it in force; the sales windows read it when they price a line.
#pragma once

#include "business/DocumentGoods.h"
#include "business/DocumentService.h"

#include <functional>

namespace stock {

const business::DocumentKindInfo &priceAdjustmentDef();

namespace texts {
QString confirmExtract(); // "您确信要提取选中类别中的全部商品吗?"
} // namespace texts

// The three price kinds: discount column, price column and their captions.
struct PriceKind {
    const char *discount, *price, *discountCaption, *priceCaption;
};
const PriceKind &priceKind(int index); // 0 wholesale, 1 retail, 2 member
// The kind of a line column (ZK_PF, PFJ …), or -1.
int priceKindOf(const QString &column);

class PriceAdjustmentService : public business::DocumentService {
public:
    explicit PriceAdjustmentService(business::DocumentSession &session);

    business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode);
    // The goods row onto the line: codes and names, then the list price,
    // the three prices and the three discounts, each price finally following
    // its discount.
    void fillLine(int row, const db::Dataset &goods, int goodsRow);
    // A discount or price of the line changed: the other column follows.
    void lineChanged(int row, const QString &column);
    // Every enabled, discountable goods item of the category (a code prefix,
    // "%" or empty for all) onto the lines: the current line when it has no
    // goods, else new lines. `progress` hears the rows done and the total.
    // The lines added.
    int extract(const QString &category, int currentRow, const std::function<void(int, int)> &progress = {});
    // The discount of a kind set on every line from the last to the first.
    void setDiscountAll(int kind, double discount);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    void afterLoad() override;
    bool postLeavesBillRows() const override { return true; }

private:
    void fillPrices(int row, const QVariant &price, const QVariant pf[3], const QVariant zk[3]);
};

} // namespace stock
