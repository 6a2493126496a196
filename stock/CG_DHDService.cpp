/*
 * Holds the rules of a purchase order on top of PurchaseBillService: defaults for new orders,
 * lines copied from other bills or suggestions, checks before saving, and the effects of auditing.
 * Each copy method builds a list of column and value pairs and passes it to copyLines, starting
 * every line with its full quantity outstanding. Auditing opens the prepayment for settlement and
 * adjusts the supplier's balance. Unauditing is guarded by a condition for the update, a matching
 * explanation for the user, and a last look for receipts in postEffects.
 */
#include "CG_DHDService.h"

#include "core/LineMaths.h"
#include "core/PartnerPosting.h"
#include "platform/db/Dataset.h"

namespace stock {

namespace {

// An order line as the copies and generators fill it.
CopiedLine goodsPart(const QString &bm, const QString &tm, const QString &mc, const QString &sx1, const QString &sx2,
                     const QString &sx3, const QString &sx4, const QString &jldw)
{
    // The keys are columns of the order line, whatever the source calls them: a goods record's BM,
    // TM and MC arrive here as SPBM, SPTM and SPMC.
    return {{QStringLiteral("SPBM"), bm},   {QStringLiteral("SPTM"), tm},   {QStringLiteral("SPMC"), mc},
            {QStringLiteral("SX01"), sx1},  {QStringLiteral("SX02"), sx2},  {QStringLiteral("SX03"), sx3},
            {QStringLiteral("SX04"), sx4},  {QStringLiteral("JLDW"), jldw}};
}

} // namespace

// Relies on the kind table having an entry for TFormCG_DHD, because the pointer found is
// dereferenced at once.
const business::DocumentKindInfo &purchaseOrderDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormCG_DHD"));
}

PurchaseOrderService::PurchaseOrderService(business::DocumentSession &session)
    : PurchaseBillService(purchaseOrderDef(), session)
{
}

// The place, contact and phone come from the fields that the window fills at start and each
// committed save renews, so one order's details carry over to the next.
void PurchaseOrderService::fillNewHeader(int row)
{
    db::Dataset &h = header();
    h.setValue(row, QStringLiteral("DHDD"), deliveryPlace);
    h.setValue(row, QStringLiteral("LXR"), contact);
    h.setValue(row, QStringLiteral("LXDH"), phone);
    h.setValue(row, QStringLiteral("ZZ"), QStringLiteral("F"));
    h.setValue(row, QStringLiteral("YJS"), 0);
    headerDiscount = 100;
    setMethod(defaultMethod());
}

// A new line starts with 1 outstanding and 0 arrived.
void PurchaseOrderService::fillKindColumns(int row, const db::Dataset &, int)
{
    lines()->setValue(row, QStringLiteral("WDSL"), 1);
    lines()->setValue(row, QStringLiteral("YDSL"), 0);
}

// Does nothing on a closed or audited order. The first settlement row, if there is one, takes the
// amount read back from the header, so that JSJE and YJS agree.
void PurchaseOrderService::setPrepayment(double yjs)
{
    if (!isOpen() || isAudited())
        return;
    put("YJS", money(QStringLiteral("预付"), yjs));
    if (settlement() && settlement()->rowCount() > 0)
        putValue(*settlement(), 0, QStringLiteral("JSJE"), num("YJS"));
}

// Prices, discount and amounts are copied as they stand, so no recalculation is passed to
// copyLines. An old line of 10 with 6 arrived becomes a line of 10 with WDSL 10 and YDSL 0.
std::vector<int> PurchaseOrderService::copyOrder(const QString &orderNumber, int currentRow)
{
    std::vector<CopiedLine> out;
    db::Rows r = connection().query(QStringLiteral("select * from DHD_MX where ID=? order by XH"), {orderNumber});
    while (r.next()) {
        CopiedLine l = goodsPart(r.text(QStringLiteral("SPBM")), r.text(QStringLiteral("SPTM")),
                                 r.text(QStringLiteral("SPMC")), r.text(QStringLiteral("SX01")),
                                 r.text(QStringLiteral("SX02")), r.text(QStringLiteral("SX03")),
                                 r.text(QStringLiteral("SX04")), r.text(QStringLiteral("JLDW")));
        // The new order waits for all of it, whatever came of the old one.
        for (const char *c : {"SL", "PRICE", "ZK", "DJ", "JE", "HJ"})
            l.emplace_back(QString::fromLatin1(c), r.value(QString::fromLatin1(c)));
        l.emplace_back(QStringLiteral("WDSL"), r.value(QStringLiteral("SL")));
        l.emplace_back(QStringLiteral("YDSL"), 0);
        out.push_back(std::move(l));
    }
    return copyLines(out, currentRow);
}

// Lines of the same goods are merged: quantities 3 and 5 give one line of 8. LB is in the grouping
// only because the sort needs it. The inner join leaves out bill lines whose goods have no BM_SP
// record.
std::vector<int> PurchaseOrderService::copyReplenishment(const QString &billNumber, int currentRow)
{
    std::vector<CopiedLine> out;
    db::Rows r = connection().query(
        QStringLiteral("select S.BM,S.TM,S.MC,S.SX01,S.SX02,S.SX03,S.SX04,S.JLDW,S.PRICE,S.JHJ,SUM(M.SL) as SL "
                       "from BHD_MX M join BM_SP S on S.BM=M.SPBM where M.ID=? "
                       "group by S.BM,S.TM,S.MC,S.SX01,S.SX02,S.SX03,S.SX04,S.JLDW,S.PRICE,S.JHJ,S.LB order by S.LB,S.BM"),
        {billNumber});
    while (r.next()) {
        CopiedLine l = goodsPart(r.text(QStringLiteral("BM")), r.text(QStringLiteral("TM")), r.text(QStringLiteral("MC")),
                                 r.text(QStringLiteral("SX01")), r.text(QStringLiteral("SX02")),
                                 r.text(QStringLiteral("SX03")), r.text(QStringLiteral("SX04")),
                                 r.text(QStringLiteral("JLDW")));
        const double price = r.value(QStringLiteral("PRICE")).toDouble(), jhj = r.value(QStringLiteral("JHJ")).toDouble();
        l.emplace_back(QStringLiteral("SL"), r.value(QStringLiteral("SL")));
        l.emplace_back(QStringLiteral("WDSL"), r.value(QStringLiteral("SL")));
        l.emplace_back(QStringLiteral("YDSL"), 0);
        l.emplace_back(QStringLiteral("PRICE"), price);
        // The goods item's JHJ is the order price when it is above zero, otherwise PRICE. With
        // PRICE 20, a JHJ of 15 gives DJ 15, while 0 or null gives 20.
        l.emplace_back(QStringLiteral("DJ"), jhj > 0 ? jhj : price);
        out.push_back(std::move(l));
    }
    // ZK, JE and HJ are not among the copied values, so each new row goes through
    // CalcDiscountFromPrice once its quantity and prices are in place.
    return copyLines(out, currentRow, [this](int row) {
        core::DocLine line = core::readLine(*lines(), row);
        core::CalcDiscountFromPrice(line, true, decimals());
        core::writeLine(*lines(), row, line);
    });
}

// The suggested quantity DHSL fills both SL and WDSL, and DHDJ becomes the order price. As in
// copyReplenishment, the rows are then recalculated.
std::vector<int> PurchaseOrderService::takeSuggestions(const std::vector<SuggestedLine> &suggested, int currentRow)
{
    std::vector<CopiedLine> out;
    for (const SuggestedLine &s : suggested) {
        CopiedLine l = goodsPart(s.SPBM, s.SPTM, s.SPMC, s.SX01, s.SX02, s.SX03, s.SX04, s.JLDW);
        l.emplace_back(QStringLiteral("SL"), s.DHSL);
        l.emplace_back(QStringLiteral("WDSL"), s.DHSL);
        l.emplace_back(QStringLiteral("YDSL"), 0);
        l.emplace_back(QStringLiteral("PRICE"), s.PRICE);
        l.emplace_back(QStringLiteral("DJ"), s.DHDJ);
        out.push_back(std::move(l));
    }
    return copyLines(out, currentRow, [this](int row) {
        core::DocLine line = core::readLine(*lines(), row);
        core::CalcDiscountFromPrice(line, true, decimals());
        core::writeLine(*lines(), row, line);
    });
}

// The settlement method is required even when the prepayment is zero.
std::optional<business::Refusal> PurchaseOrderService::checkHeader()
{
    return requireHeader({{"DWBM", "供货商"}, {"BMBM", "部门"}, {"JBRBM", "经办人"}, {"JSFSBM", "结算方式"}});
}

// The shared line checks come first and their refusal wins. With a total of 500, a prepayment of
// 500 passes and 500.01 is refused, with YJS named as the field at fault.
std::optional<business::Refusal> PurchaseOrderService::checkLines()
{
    if (auto r = PurchaseBillService::checkLines())
        return r;
    // The prepayment stays within the total shown beside it.
    if (num("YJS") > num("ZHJ"))
        return business::Refusal{texts::prepaymentAboveTotal(), QStringLiteral("YJS")};
    return std::nullopt;
}

// The three values are captured by copy now, so a header changed before the commit cannot alter
// what is remembered.
void PurchaseOrderService::beforeWrite()
{
    // Remembered only once the save has committed (a unit may run again).
    connection().afterCommit([this, place = headerValue(QStringLiteral("DHDD")).toString(),
                              contact = headerValue(QStringLiteral("LXR")).toString(),
                              phone = headerValue(QStringLiteral("LXDH")).toString()] {
        deliveryPlace = place;
        // The captured contact and phone hide the members of the same name, hence this->. The
        // members must be set before saved runs, because the window's callback reads them.
        this->contact = contact;
        this->phone = phone;
        if (saved)
            saved();
    });
}

// Throwing PostingRefused stops an unaudit when a receipt refers to the order. Otherwise WJS, the
// unsettled part, is set to the whole prepayment, or to null when there is none. A prepayment of
// 300 gives WJS 300 and a YUFYE adjustment of 300, with the audit flag passed on to tell the
// direction; a prepayment of 0 leaves the balance alone.
void PurchaseOrderService::postEffects(const business::StoredBill &bill, bool audit)
{
    if (!audit) {
        // A receipt saved while this unit waited for the order's row is seen
        // now that the row is held.
        const QString receipt =
            connection().scalar(QStringLiteral("select ID from RKD_ZB where ID_DHD=? order by ID"), {number()}).toString();
        if (!receipt.isEmpty())
            throw core::PostingRefused(texts::referencedByReceipt(receipt));
    }
    const double yjs = bill.headerNumber(QStringLiteral("YJS"));
    connection().exec(QStringLiteral("update DHD_ZB set WJS=case when COALESCE(YJS,0)>0 then YJS else null end where ID=?"),
                      {number()});
    if (yjs > 0)
        core::AdjustPartnerBalance(connection(), bill.headerValue(QStringLiteral("DWBM")).toString(),
                                   QStringLiteral("YUFYE"), audit, yjs);
}

// The text continues a where clause on DHD_ZB and binds no values. With a prepayment of 300, WJS
// 300 passes and WJS 120 fails because 180 has been settled; null counts as 0, so an order without
// prepayment passes.
QString PurchaseOrderService::unauditCondition(QVariantList &) const
{
    // Nothing settled of the prepayment, and no receipt refers to the order.
    return QStringLiteral(" and COALESCE(WJS,0)=(case when COALESCE(YJS,0)>0 then YJS else 0 end)"
                          " and not exists (select 1 from RKD_ZB R where R.ID_DHD=DHD_ZB.ID)");
}

// Puts into words the two conditions of unauditCondition, settlement first and then receipts, so a
// change to one method belongs in the other too. Of several receipts, the one with the lowest ID
// is named.
std::optional<QString> PurchaseOrderService::unauditRefusal()
{
    if (auto why = settledRefusal(QStringLiteral("WJS"), QStringLiteral("YJS")))
        return why;
    const QString receipt =
        connection().scalar(QStringLiteral("select ID from RKD_ZB where ID_DHD=? order by ID"), {number()}).toString();
    if (!receipt.isEmpty())
        return texts::referencedByReceipt(receipt);
    return std::nullopt;
}

} // namespace stock
