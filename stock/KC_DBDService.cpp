/*
 * Keeps a transfer's lines priced and costed, and turns an audit into stock movements. Each line
 * carries a cost (CBJJ), a price by the chosen basis (DJ) and an amount (JE); recalcTotals derives
 * DBCB and DBCE from them and sums everything into the header. The fills by stock, receipt or
 * earlier transfer all build Source rows and pass them to fillLines. On audit, goods leave one
 * department at cost and enter the other at the transfer amount, at once or only after a
 * confirmation, and QR records whether the second half has been posted.
 */
#include "KC_DBDService.h"

#include "StockBills.h"
#include "core/BusinessLookups.h"
#include "core/RightsCheck.h"
#include "platform/db/Dataset.h"

namespace stock {

const business::DocumentKindInfo &transferDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormKC_DBD"));
}

namespace texts {
QString confirmedNoUnaudit() { return QStringLiteral("该单已[确认调入]，取消审核前，请先取消[确认调入]！"); }
QString outVariant() { return QStringLiteral("后，调出仓库当前行商品的库存数量("); }
QString inVariant() { return QStringLiteral("后，调入仓库当前行商品的库存数量("); }
QString confirmedLabel() { return QStringLiteral("【已确认调入】"); }
QString unconfirmedLabel() { return QStringLiteral("【未确认调入】"); }
} // namespace texts

// DBCB is the cost of the moved quantity, DBCE what the transfer amount adds to it. With CBJJ 8,
// SL 5 and JE 50, DBCB is 40 and DBCE 10. The difference is taken from the finished DBCB, so the
// two add up to JE.
TransferLineCost TransferCost(double CBJJ, double SL, double JE)
{
    TransferLineCost c;
    c.DBCB = money(QStringLiteral("调拨成本"), CBJJ * SL);
    c.DBCE = money(QStringLiteral("调拨差额"), JE - c.DBCB);
    return c;
}

TransferService::TransferService(business::DocumentSession &session)
    : business::DocumentService(transferDef(), session)
{
    // The confirmation moves QR and QRR from another window.
    leaveOutOfStamp({QStringLiteral("QR"), QStringLiteral("QRR")});
}

QString TransferService::basisColumn() const
{
    return BLL_2::PriceFieldOf(basisName, QStringLiteral("CBJJ"));
}

// Stock may be kept under another department than the one on the bill. Every stock lookup for the
// out side has to go through this code, not through DCBMBM itself.
QString TransferService::outStockDept()
{
    return business::CostDept(connection(), headerValue(QStringLiteral("DCBMBM")).toString());
}

QString TransferService::inStockDept()
{
    return business::CostDept(connection(), headerValue(QStringLiteral("DRBMBM")).toString());
}

business::GoodsSearch TransferService::goodsSearch(const QString &text, business::GoodsEntry mode)
{
    business::GoodsSearch s;
    s.text = text;
    s.mode = mode;
    s.stockDept = outStockDept();
    // When negative stock is allowed, goods without stock can be transferred as well, so stock is
    // only joined to the search; otherwise only goods with a positive quantity are found.
    s.stock = session().options.AllowNegativeStock ? business::GoodsStock::Joined : business::GoodsStock::Positive;
    return s;
}

double TransferService::costOf(const QString &goodsCode, double stockCost)
{
    if (stockCost == 0 && session().options.AllowNegativeStock)
        return BLL_2::GoodsValue(connection(), QStringLiteral("JHJ"), goodsCode);
    return stockCost;
}

double TransferService::basisPrice(const QString &goodsCode, double cost)
{
    return basisIsCost() ? cost : BLL_2::GoodsValue(connection(), basisColumn(), goodsCode);
}

// Puts the found goods on a line with quantity 1 and a price by the basis. Needs an open bill, and
// a goods row with JHJ and the basis column in it.
void TransferService::fillLine(int row, const db::Dataset &goods, int goodsRow)
{
    db::Dataset &l = *lines();
    copyGoods(l, row, goods, goodsRow);
    const QString code = goods.value(goodsRow, QStringLiteral("BM")).toString();
    // Some searches bring the stock cost along as KC_CBJJ; for the others it is read from the out
    // department's stock row. A missing row gives 0.
    const double stockCost = goods.columnIndex(QStringLiteral("KC_CBJJ")) >= 0
                                 ? goods.value(goodsRow, QStringLiteral("KC_CBJJ")).toDouble()
                                 : connection()
                                       .scalar(QStringLiteral("select CBJJ from KC_KCDTB where BMBM=? and SPBM=?"),
                                               {outStockDept(), code})
                                       .toDouble();
    // With negative stock allowed there may be no stock cost yet, so JHJ of the goods takes its
    // place. Without the option a cost of 0 stays 0.
    double cost = stockCost;
    if (cost == 0 && session().options.AllowNegativeStock)
        cost = goods.value(goodsRow, QStringLiteral("JHJ")).toDouble();
    put(l, row, QStringLiteral("CBJJ"), cost);
    put(l, row, QStringLiteral("SL"), 1);
    put(l, row, QStringLiteral("DJ"), basisIsCost() ? cost : goods.value(goodsRow, basisColumn()).toDouble());
    // Reported as a change of DJ, so that JE and the totals follow from the values just set.
    lineChanged(row, QStringLiteral("DJ"));
}

// SL or DJ recomputes JE, so 3 at 2.50 gives 7.50. A typed JE is kept and leaves SL and DJ alone;
// only the totals follow.
void TransferService::lineChanged(int row, const QString &field)
{
    db::Dataset &l = *lines();
    if (field == QLatin1String("SL") || field == QLatin1String("DJ"))
        put(l, row, QStringLiteral("JE"), money(QStringLiteral("金额"), l.value(row, "DJ").toDouble() * l.value(row, "SL").toDouble()));
    if (field == QLatin1String("SL") || field == QLatin1String("DJ") || field == QLatin1String("JE"))
        recalcTotals();
}

// Recomputes DBCB and DBCE on every line before summing, so the header totals always match the
// lines. Lines with 40 and 16 of cost and 50 and 20 of amount give ZCB 56, ZJE 70 and ZCE 14. Does
// nothing without an open bill.
void TransferService::recalcTotals()
{
    if (!isOpen())
        return;
    db::Dataset &l = *lines();
    double sl = 0, je = 0, cb = 0, ce = 0;
    for (int r = 0; r < l.rowCount(); ++r) {
        const double SL = l.value(r, "SL").toDouble(), JE = l.value(r, "JE").toDouble();
        const TransferLineCost c = TransferCost(l.value(r, "CBJJ").toDouble(), SL, JE);
        put(l, r, QStringLiteral("DBCB"), c.DBCB);
        put(l, r, QStringLiteral("DBCE"), c.DBCE);
        sl += SL, je += JE, cb += c.DBCB, ce += c.DBCE;
    }
    db::Dataset &h = header();
    put(h, 0, QStringLiteral("ZSL"), money(QStringLiteral("总数量"), sl));
    put(h, 0, QStringLiteral("ZJE"), money(QStringLiteral("总金额"), je));
    put(h, 0, QStringLiteral("ZCB"), money(QStringLiteral("总成本"), cb));
    put(h, 0, QStringLiteral("ZCE"), money(QStringLiteral("总差额"), ce));
}

// Makes name the current basis, even with no bill open. An open bill records it in SYJG unless it
// is audited. With reprice, the lines get new DJ and JE from it while their SL and CBJJ stay.
void TransferService::setBasis(const QString &name, bool reprice)
{
    basisName = name;
    if (!isOpen())
        return;
    if (!isAudited())
        put(header(), 0, QStringLiteral("SYJG"), name);
    if (!reprice)
        return;
    db::Dataset &l = *lines();
    const QString dept = outStockDept();
    {
        // The block ends the bulk change before recalcTotals writes to the same lines.
        db::Dataset::Bulk bulk(l);
        for (int r = 0; r < l.rowCount(); ++r) {
            const QString code = l.value(r, "SPBM").toString();
            // A line without goods has nothing to look up and keeps its values.
            if (code.trimmed().isEmpty())
                continue;
            const double dj = basisIsCost()
                                  ? connection()
                                        .scalar(QStringLiteral("select CBJJ from KC_KCDTB where BMBM=? and SPBM=?"), {dept, code})
                                        .toDouble()
                                  : BLL_2::GoodsValue(connection(), basisColumn(), code);
            put(l, r, QStringLiteral("DJ"), dj);
            put(l, r, QStringLiteral("JE"), money(QStringLiteral("金额"), l.value(r, "SL").toDouble() * dj));
        }
    }
    recalcTotals();
}

void TransferService::fillLines(const std::vector<Source> &rows, int currentRow)
{
    db::Dataset &l = *lines();
    // The order must match the first eight columns of each query that builds a Source, since the
    // values are copied by position.
    static const char *copied[] = {"SPBM", "SPTM", "SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW"};
    {
        db::Dataset::Bulk bulk(l);
        bool first = true;
        for (const Source &s : rows) {
            int row = currentRow;
            if (!first || row < 0 || row >= l.rowCount() || !l.value(row, "SPBM").toString().trimmed().isEmpty()) {
                row = l.appendRow();
                l.setValue(row, "ID", number());
                // Read after the append, so the count already includes the new line: the first one
                // added to a bill of two lines gets 3.
                l.setValue(row, "XH", l.rowCount());
            }
            first = false;
            for (int c = 0; c < 8; ++c)
                l.setValue(row, QString::fromLatin1(copied[c]), s.goods.value(c));
            l.setValue(row, "SL", s.SL);
            l.setValue(row, "CBJJ", s.CBJJ);
            l.setValue(row, "DJ", s.DJ);
            // A source that brings its own amount keeps it; see the receipt fill.
            l.setValue(row, "JE", s.keepJE ? s.JE : money(QStringLiteral("金额"), s.SL * s.DJ));
        }
    }
    recalcTotals();
}

// One line for each goods item with positive stock in the out department, for the whole quantity
// there, optionally narrowed to a category.
void TransferService::fillAll(const QString &category, int currentRow)
{
    const bool cost = basisIsCost();
    // The price column is added last, as column 11, and only when the basis is not cost; the
    // positions read below depend on that. 8 is JHJ, 9 the quantity and 10 the stock cost.
    QString sql = QStringLiteral("select S.BM,S.TM,S.MC,S.SX01,S.SX02,S.SX03,S.SX04,S.JLDW,S.JHJ,K.KCSL,K.CBJJ%1 "
                                 "from KC_KCDTB K join BM_SP S on S.BM=K.SPBM where K.BMBM=? and K.KCSL>0")
                      .arg(cost ? QString() : QStringLiteral(",S.") + basisColumn());
    // The department has to be the first parameter, as its placeholder comes before those that
    // prefixCondition may add.
    QVariantList params{outStockDept()};
    sql += prefixCondition(connection(), QStringLiteral("S.LB"), category, params);
    sql += QStringLiteral(" order by S.BM");
    std::vector<Source> rows;
    db::Rows r = connection().query(sql, params);
    while (r.next()) {
        Source s;
        for (int c = 0; c < 8; ++c)
            s.goods << r.value(c);
        s.SL = r.value(9).toDouble();
        s.CBJJ = r.value(10).toDouble();
        if (s.CBJJ == 0 && session().options.AllowNegativeStock)
            s.CBJJ = r.value(8).toDouble();
        s.DJ = cost ? s.CBJJ : r.value(11).toDouble();
        rows.push_back(std::move(s));
    }
    fillLines(rows, currentRow);
}

// Takes over a receipt's lines. The receipt's own price becomes the cost, not the present cost in
// stock.
void TransferService::fillFromReceipt(const QString &receipt, int currentRow)
{
    std::vector<Source> rows;
    db::Rows r = connection().query(
        QStringLiteral("select SPBM,SPTM,SPMC,SX01,SX02,SX03,SX04,JLDW,SL,DJ,JE from RKD_MX where ID=? order by XH"), {receipt});
    const bool cost = basisIsCost();
    while (r.next()) {
        Source s;
        for (int c = 0; c < 8; ++c)
            s.goods << r.value(c);
        s.SL = r.value(8).toDouble();
        s.CBJJ = r.value(9).toDouble();
        if (cost) {
            s.DJ = s.CBJJ;
            // At cost the receipt's amount is kept, because multiplying again could miss it: 3
            // pieces at 3.33 received for 10.00 would come to 9.99.
            s.keepJE = true;
            s.JE = r.value(10).toDouble();
        } else {
            s.DJ = BLL_2::GoodsPrice(connection(), basisColumn(), r.value(0).toString());
        }
        rows.push_back(std::move(s));
    }
    fillLines(rows, currentRow);
}

// Takes only goods and quantities from the earlier transfer. Cost and price are looked up afresh
// for this bill's out department and basis, with JHJ standing in for a zero cost when negative
// stock is allowed.
void TransferService::fillFromTransfer(const QString &transfer, int currentRow)
{
    std::vector<Source> rows;
    const QString dept = outStockDept();
    db::Rows r = connection().query(
        QStringLiteral("select SPBM,SPTM,SPMC,SX01,SX02,SX03,SX04,JLDW,SL from DBD_MX where ID=? order by XH"), {transfer});
    while (r.next()) {
        Source s;
        for (int c = 0; c < 8; ++c)
            s.goods << r.value(c);
        const QString code = r.value(0).toString();
        s.SL = r.value(8).toDouble();
        s.CBJJ = connection().scalar(QStringLiteral("select CBJJ from KC_KCDTB where BMBM=? and SPBM=?"), {dept, code}).toDouble();
        if (s.CBJJ == 0 && session().options.AllowNegativeStock)
            s.CBJJ = BLL_2::GoodsPrice(connection(), QStringLiteral("JHJ"), code);
        s.DJ = basisIsCost() ? s.CBJJ : BLL_2::GoodsPrice(connection(), basisColumn(), code);
        rows.push_back(std::move(s));
    }
    fillLines(rows, currentRow);
}

QString TransferService::outStockText(const QString &goodsCode)
{
    const QVariant v = connection().scalar(QStringLiteral("select KCSL from KC_KCDTB where BMBM=? and SPBM=?"),
                                           {outStockDept(), goodsCode});
    // No stock row gives an empty text, whereas a row with quantity 0 still gives a number.
    return v.isValid() && !v.isNull() ? business::generalNumber(v.toDouble()) : QString();
}

// False without the option, without an open bill and for a new one. QR is read from the table,
// since the loaded header may be older than the confirmation.
bool TransferService::confirmedUnderOption()
{
    if (!session().options.TransferNeedsConfirm || !isOpen() || isNew())
        return false;
    return connection().scalar(QStringLiteral("select QR from DBD_ZB where ID=?"), {number()}).toString()
           == QLatin1String("T");
}

void TransferService::fillNewHeader(int row)
{
    fillDepartment(*this, row, QStringLiteral("DCBMBM"), QStringLiteral("DCBMMC"));
    // The out list offers the operator's enabled departments only; a default
    // outside it could not be chosen again, so the bill starts without one.
    const QString out = session().login.OperatorDept;
    if (!out.isEmpty()
        && connection()
               .scalar(QStringLiteral("select count(*) from BM_BM where QY_FLAG='T' and BM=?")
                           + core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), session().login.LoginName,
                                              session().rights.DeptRights),
                       {out})
               .toInt()
               == 0) {
        header().setValue(row, QStringLiteral("DCBMBM"), QString());
        header().setValue(row, QStringLiteral("DCBMMC"), QString());
    }
    fillHandler(*this, row);
    header().setValue(row, "SYJG", basisName);
    // A new transfer has not been posted to the in department yet.
    header().setValue(row, "QR", QStringLiteral("F"));
}

std::optional<business::Refusal> TransferService::checkHeader()
{
    return requireFields(header(), {{"DRBMBM", "调入部门"}, {"DCBMBM", "调出部门"}, {"JBRBM", "经办人"}});
}

// An opened bill brings its own basis, so later fills and price changes follow it. A bill without
// one keeps the basis in use.
void TransferService::afterLoad()
{
    const QString stored = headerValue(QStringLiteral("SYJG")).toString().trimmed();
    if (!stored.isEmpty())
        basisName = stored;
}

// Lists the movements of the stored bill, working from its last line to the first. Each line gives
// an outbound step, followed by the inbound one when that side is due.
std::vector<business::StockStep> TransferService::stockSteps(const business::StoredBill &bill, bool audit)
{
    db::Connection &c = connection();
    const QString out = business::CostDept(c, bill.headerValue(QStringLiteral("DCBMBM")).toString());
    const QString in = business::CostDept(c, bill.headerValue(QStringLiteral("DRBMBM")).toString());
    // An audit posts the in side unless it waits for the confirmation; an
    // unaudit takes it back exactly when it was posted (the stored QR),
    // whatever the option says now.
    const bool inSide = audit ? !session().options.TransferNeedsConfirm
                              : bill.headerValue(QStringLiteral("QR")).toString() == QLatin1String("T");
    std::vector<business::StockStep> steps;
    const db::Dataset &l = *bill.lines;
    for (int r = l.rowCount() - 1; r >= 0; --r) {
        business::StockStep o;
        o.dept = out;
        o.goods = l.value(r, "SPBM").toString();
        o.side = business::StockSide::Outbound;
        o.quantity = l.value(r, "SL").toDouble();
        // Stock leaves at cost but enters at the transfer amount: a line with DBCB 40 and JE 50
        // takes 40 from the out department and adds 50 to the other.
        o.value = l.value(r, "DBCB").toDouble();
        o.variant = texts::outVariant();
        steps.push_back(o);
        if (!inSide)
            continue;
        // Copied from the outbound step, so goods and quantity are the same on both sides; only
        // department, side, value and message differ.
        business::StockStep i = o;
        i.dept = in;
        i.side = business::StockSide::Inbound;
        i.value = l.value(r, "JE").toDouble();
        i.variant = texts::inVariant();
        steps.push_back(std::move(i));
    }
    return steps;
}

// Sets QR to T only when the audit itself posted the in side. An audit that waits for the
// confirmation and every unaudit leave F, so QR tells a later unaudit what there is to take back.
void TransferService::postEffects(const business::StoredBill &, bool audit)
{
    const bool posted = audit && !session().options.TransferNeedsConfirm;
    connection().exec(QStringLiteral("update DBD_ZB set QR=? where ID=?"),
                      {posted ? QStringLiteral("T") : QStringLiteral("F"), number()});
}

// Extra SQL condition for the unaudit; an empty QR counts as not confirmed. Without the option
// there is no condition, because there T is simply the normal state after an audit.
QString TransferService::unauditCondition(QVariantList &) const
{
    // Under the option a confirmed transfer is undone in the confirmation first.
    return session().options.TransferNeedsConfirm ? QStringLiteral(" and coalesce(QR,'F')<>'T'") : QString();
}

// Gives the text for the case that unauditCondition rules out. Only an audited bill whose stored
// QR is T is refused.
std::optional<QString> TransferService::unauditRefusal()
{
    if (!session().options.TransferNeedsConfirm)
        return std::nullopt;
    const QString qr = connection().scalar(QStringLiteral("select QR from DBD_ZB where ID=? and SH='T'"), {number()}).toString();
    if (qr == QLatin1String("T"))
        return texts::confirmedNoUnaudit();
    return std::nullopt;
}

} // namespace stock
