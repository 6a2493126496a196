// The pack split (拆零单): packs of one goods item opened into their parts
// by the item's split definition. The header names the pack and how many
// are opened; the lines are the parts, each with its share of the pack's
// value, so the department's stock value stays the same. The audit takes
// the packs out first, then puts the parts in.
#pragma once

#include "business/DocumentGoods.h"
#include "business/DocumentService.h"

#include <vector>

namespace stock {

const business::DocumentKindInfo &packSplitDef();
const business::DocumentKindInfo &counterSplitDef();

namespace texts {
QString noStockOfPack();      // "该商品库存数量为零！"
QString noSplitDefinition();  // "该商品无拆零信息！"
QString packsAboveZero();     // "拆零数量必须大于零！"
QString badPacks();           // "[拆零数量]不正确！"
QString noParts();            // "还没有填写拆零商品明细呢！"
QString packVariant();        // "后，拆零商品的库存数量("
} // namespace texts

// One part of a pack: parts per pack and share of the pack's value in percent.
struct SplitShare {
    double perPack = 0, share = 0;
};
struct SplitLine {
    double SL = 0, DJ = 0, JE = 0;
};
// The parts of `packs` packs worth `amount` in all: SL = packs x parts
// per pack, JE = share x amount / 100 to two places, DJ = JE / SL; the
// rounding remainder goes to the first part (its DJ stays).
std::vector<SplitLine> SplitShares(double amount, double packs, const std::vector<SplitShare> &parts,
                                   int qtyDecimals, int priceDecimals);

class PackSplitService : public business::DocumentService {
public:
    // counter: the window of a sale line (no department or handler check;
    // the bill's department is the sale's stock department).
    PackSplitService(business::DocumentSession &session, bool counter);

    bool isCounter() const { return m_counter; }
    // The department a counter split's new bill takes.
    void setCounterDept(const QString &dept) { m_counterDept = dept; }

    business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode);
    // Drops every part line (the first step of choosing a pack).
    void clearParts();
    // The found goods as the pack: the header takes it, then its cost from
    // the stock row with a positive quantity and its split rows. The
    // refusal to show, or empty when the lines were made.
    QString takePack(const db::Dataset &goods, int goodsRow);
    // The part lines from the split definition for one pack; the refusal
    // text when it has none.
    QString fillSplitLines();
    // A new number of packs (above 0): the pack amount and every part.
    void setPacks(double packs);
    // A part's DJ or JE typed: the amount goes back to the one that keeps
    // the parts' sum equal to the pack's.
    void lineChanged(int row, const QString &field);
    // The parts' sum of JE made equal to the header's on the line.
    void balance(int row);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    std::vector<business::StockStep> stockSteps(const business::StoredBill &bill, bool audit) override;
    bool postLeavesBillRows() const override { return true; }

private:
    void recalcParts();

    bool m_counter;
    QString m_counterDept;
};

} // namespace stock
