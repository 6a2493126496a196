// The sales order (销售订货单): what a customer ordered at the order's
// prices, and an advance (预收) the customer pays on it. It moves no stock;
// its audit books the advance to the customer's YUSYE and leaves it open in
// WJS for the settlement documents.
#pragma once

#include "SalesPricing.h"
#include "business/DocumentService.h"
#include "core/LineMaths.h"

namespace sales {

const business::DocumentKindInfo &salesOrderDef();

// Stock of a goods item in a stock department: 0 without any stock row.
double orderStock(db::Connection &c, const QString &stockDept, const QString &goodsCode);

// The last ten sales ticket lines of the goods to the customer, latest first.
void loadSalesRecord(db::Connection &c, const QString &customerCode, const QString &goodsCode, db::Dataset &into);

// "[预收]不能大于[总合计]！"
QString advanceAboveTotal();

class SalesOrderService : public business::DocumentService {
public:
    explicit SalesOrderService(business::DocumentSession &session);

    core::LineDecimals decimals();

    // The sales type a new order takes ("批发" or "零售").
    QString salesType = QStringLiteral("零售");

    // The line arithmetic after a change of the column (SL for ZP); the
    // totals follow unless recalculation is off.
    void recalcLine(const QString &changedField, int row);
    // ZSL, ZJE, ZHJ from the lines.
    void recalcTotals();
    // Recalculation switch: off while many lines change at once.
    bool recalc = true;

    // Pricing: the price column and the discount cap in force, from the
    // customer row and the sales type (the cap of an ordinary customer
    // stays as it is: 100, or the order's ZDZK).
    PriceColumnChoice pricing;
    std::optional<PricingCustomer> customer;
    void selectPriceColumn();
    PricingContext pricingContext(const QString &stockDept, const QDate &date) const;

    // The partner of the row (or none) becomes the order's customer, with
    // its contact department and person (the operator's when empty); then
    // the price column is chosen and the lines repriced.
    void takeCustomer(const db::Dataset *partners, int row, const QString &stockDept, const QDate &date);
    // Opening an order: the customer row read again and the price column chosen.
    void readCustomer();
    // A goods item on the line: its values, SL 1, KCSL, and its price.
    void fillLine(int row, const SaleGoods &g, const QString &stockDept, const QDate &date);
    // Every line priced again for the price column and cap in force.
    void repriceLines(const QString &stockDept, const QDate &date);
    // A new whole-order discount: the cap, and every discountable line at it.
    void applyWholeDiscount(double zdzk);

    // The advance row follows the settlement method (a code names its row,
    // appended when missing) and the advance YJS.
    void setSettlementMethod(const QString &code);
    void setAdvance(double yjs);

    // The lines of another order appended (the current empty line used
    // first), prices kept, KCSL the stock now; the number of lines copied.
    int copyLinesFrom(const QString &orderNumber, const QString &stockDept);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    void postEffects(const business::StoredBill &bill, bool audit) override;
    QString unauditCondition(QVariantList &params) const override;
    std::optional<QString> unauditRefusal() override;
};

} // namespace sales
