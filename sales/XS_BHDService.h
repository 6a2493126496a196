// The replenishment bill (销售补货单): goods the sales side asks to have
// bought in, either the shortfall of an audited sales order or goods a
// clerk adds while selling. It moves no stock and no money; its audit only
// marks it.
#pragma once

#include "business/DocumentService.h"

namespace sales {

const business::DocumentKindInfo &replenishmentDef();

// One line of an order's shortfall: ordered quantity above the stock
// recorded on the line (a line without recorded stock counts 0).
struct ShortfallLine {
    QString SPBM, SPTM, SPMC, SX01, SX02, SX03, SX04, JLDW;
    double SL = 0, DJ = 0;
};
std::vector<ShortfallLine> orderShortfall(db::Connection &c, const QString &orderNumber);

// The bill already made from the order, or empty.
QString replenishmentOfOrder(db::Connection &c, const QString &orderNumber);

// "销售订货单[..]已生成补货单[..]！"
QString orderAlreadyReplenished(const QString &orderNumber, const QString &billNumber);

class ReplenishmentService : public business::DocumentService {
public:
    explicit ReplenishmentService(business::DocumentSession &session);

    // The order a new bill is made from and the order's department; the
    // order is forgotten once a new bill has taken its lines.
    void setOrder(const QString &orderNumber, const QString &orderDept);
    const QString &pendingOrder() const { return m_order; }

    // JE = SL x DJ rounded to money, and the totals ZSL, ZJE.
    void recalcLine(int row);
    void recalcTotals();
    // Fills the line from a goods row (BM_SP): codes, names, attributes,
    // unit, SL 1 and DJ = the list price.
    void fillLine(int row, const db::Dataset &goods, int goodsRow);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    void beforeWrite() override;

private:
    QString m_order, m_orderDept;
};

} // namespace sales
