/*
 * Supplies the purchase return's own rules to PurchaseBillService: defaults for a new header, the
 * price of an entered line, copying from a receipt, and the header check. For audit and unaudit it
 * gives outbound stock steps and adjusts the supplier's receivable balance by the open amount.
 */
#include "CG_THDService.h"

#include "CG_RKDService.h"
#include "core/PartnerPosting.h"
#include "platform/db/Dataset.h"

namespace stock {

const business::DocumentKindInfo &purchaseReturnDef()
{
    // The kind must be registered under this name, because the result is dereferenced at once.
    return *business::documentKindInfo(QStringLiteral("TFormCG_THD"));
}

PurchaseReturnService::PurchaseReturnService(business::DocumentSession &session)
    : PurchaseBillService(purchaseReturnDef(), session)
{
}

void PurchaseReturnService::fillNewHeader(int row)
{
    // The discount is kept both in the header row and in headerDiscount, so the two must be set
    // together.
    header().setValue(row, QStringLiteral("ZDZK"), 100);
    headerDiscount = 100;
    setMethod(defaultMethod());
}

void PurchaseReturnService::takeTerm(const db::Dataset *rows, int row)
{
    // Without a supplier row the term is 0 days.
    put("SKQX", rows ? rows->value(row, QStringLiteral("XYTS")).toInt() : 0);
}

business::GoodsStock PurchaseReturnService::goodsStock() const
{
    // The cast is needed because session() cannot be called on a const object; the option is only
    // read.
    return const_cast<PurchaseReturnService *>(this)->session().options.AllowNegativeStock ? business::GoodsStock::Joined
                                                                                           : business::GoodsStock::Positive;
}

double PurchaseReturnService::entryPrice(int row, const db::Dataset &goods, int goodsRow)
{
    // The base price wins if it is above 0, then the stock cost KC_CBJJ, then 0. With a base price
    // of 0, a cost of 12.5 gives 12.5 and a cost of -3 gives 0.
    if (const double p = PurchaseBillService::entryPrice(row, goods, goodsRow); p > 0)
        return p;
    const double cost = goods.value(goodsRow, QStringLiteral("KC_CBJJ")).toDouble();
    return cost > 0 ? cost : 0;
}

std::vector<int> PurchaseReturnService::copyFromReceipt(const QString &receiptNumber, int currentRow)
{
    std::vector<CopiedLine> out;
    db::Rows r = connection().query(QStringLiteral("select * from RKD_MX where ID=? order by XH"), {receiptNumber});
    while (r.next()) {
        CopiedLine l;
        // Quantity and prices are taken over unchanged. Values are read by name, so the column
        // order of RKD_MX does not matter.
        for (const char *c : {"SPBM", "SPTM", "SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW", "SL", "PRICE", "ZK", "DJ",
                              "JE", "HJ"})
            l.emplace_back(QString::fromLatin1(c), r.value(QString::fromLatin1(c)));
        out.push_back(std::move(l));
    }
    return copyLines(out, currentRow);
}

std::optional<business::Refusal> PurchaseReturnService::checkHeader()
{
    // The due date is written before the required fields are checked, so it is updated even when
    // the header is refused.
    SetDueDate(header(), QStringLiteral("SKQX"), QStringLiteral("SKQZ"));
    return requireHeader({{"DWBM", "供货商"}, {"BMBM", "部门"}, {"JBRBM", "经办人"}, {"JSFSBM", "结算方式"}});
}

std::vector<business::StockStep> PurchaseReturnService::stockSteps(const business::StoredBill &bill, bool)
{
    // The audit flag is ignored: both directions get the same outbound steps, valued by JE.
    return lineSteps(bill, stockDept(bill), business::StockSide::Outbound, QStringLiteral("JE"));
}

void PurchaseReturnService::postEffects(const business::StoredBill &bill, bool audit)
{
    core::AdjustPartnerBalance(connection(), bill.headerValue(QStringLiteral("DWBM")).toString(), QStringLiteral("YINSYE"),
                               audit, bill.headerNumber(QStringLiteral("WJS")));
}

} // namespace stock
