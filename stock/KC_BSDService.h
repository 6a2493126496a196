// The loss (报损单) and overage (报溢单) documents: goods out of or into a
// department's stock, at the stock row's average cost (loss) or the goods'
// purchase price (overage); a loss line carries a reason. Their audit posts
// every line on one side; there is no other effect.
#pragma once

#include "business/DocumentGoods.h"
#include "business/StockDocumentService.h"

#include <QStringList>

namespace stock {

const business::DocumentKindInfo &lossDef();
const business::DocumentKindInfo &overageDef();

namespace texts {
QString quantityAboveZero(); // "当前行的[数量]必须大于零！"
} // namespace texts

class LossOverageService : public business::StockDocumentService {
public:
    LossOverageService(business::DocumentSession &session, bool loss);

    bool isLoss() const { return m_loss; }

    // Where typed or picked goods are looked for: a loss only among goods
    // with stock in the stock department (all of them with negative stock
    // allowed, with the row's quantity joined).
    business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode);
    // The goods row onto the line: codes, names, SL 1, the unit value and
    // its amount; a loss line also the reason last used.
    void fillLine(int row, const db::Dataset &goods, int goodsRow);
    // The unit value of a goods item entered now.
    double entryValue(const QString &goodsCode, double purchasePrice);

    // A line field changed (SL, DJ: the amount follows; then the totals).
    void lineChanged(int row, const QString &field);
    void recalcTotals();
    // A new line starts with the reason last used.
    int appendLine() override;

    // The reason every new loss line starts with: the last typed or chosen.
    QString lastReason;
    // Reasons of BM_BSYY matching a typed text (code equal, name or initials
    // containing it), by name.
    QStringList matchingReasons(const QString &text);

protected:
    void fillNewHeader(int row) override;
    void fillNewLine(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    bool postLeavesBillRows() const override { return true; }

private:
    bool m_loss;
};

} // namespace stock
