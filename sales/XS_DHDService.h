// The sales order (销售订货单): what a customer ordered at the order's
// prices, and an advance (预收) the customer pays on it. It moves no stock;
// its audit books the advance to the customer's YUSYE and leaves it open in
// WJS for the settlement documents.
#pragma once

#include "business/DocumentService.h"
#include "core/LineMaths.h"

namespace sales {

const business::DocumentKindSpec &salesOrderSpec();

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
    void postEffects(bool audit) override;
    QString unauditCondition(QVariantList &params) const override;
    std::optional<QString> unauditRefusal() override;
};

} // namespace sales
