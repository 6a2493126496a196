/*
 * Turns packs of one goods item into lines for its parts and shares the pack's amount among them.
 * takePack fills the header from the goods row and the stock cost, then fillSplitLines loads the
 * split definition and SplitShares works out the lines; setPacks later repeats the sharing for
 * another number of packs. The header's SL and JE must be set before either sharing, since both
 * are read from there. On posting, the pack leaves stock and the parts enter it.
 */
#include "KC_CLDService.h"

#include "StockBills.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"

namespace stock {

const business::DocumentKindInfo &packSplitDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormKC_CLD"));
}

const business::DocumentKindInfo &counterSplitDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormKC_CLD_POS"));
}

namespace texts {
QString noStockOfPack() { return QStringLiteral("该商品库存数量为零！"); }
QString noSplitDefinition() { return QStringLiteral("该商品无拆零信息！"); }
QString packsAboveZero() { return QStringLiteral("拆零数量必须大于零！"); }
QString badPacks() { return QStringLiteral("[拆零数量]不正确！"); }
QString noParts() { return QStringLiteral("还没有填写拆零商品明细呢！"); }
QString packVariant() { return QStringLiteral("后，拆零商品的库存数量("); }
} // namespace texts

// Each part gets its percentage of the amount, and the quantity per pack times the packs. For an
// amount of 10 with shares of 50 and 40, the parts first get 5 and 4; the sum of 9 is 1 short, so
// the first part ends at 6. The result has one entry per part, in the order given.
std::vector<SplitLine> SplitShares(double amount, double packs, const std::vector<SplitShare> &parts,
                                   int qtyDecimals, int priceDecimals)
{
    std::vector<SplitLine> out;
    double sum = 0;
    for (const SplitShare &p : parts) {
        SplitLine l;
        l.SL = roundTo(qtyDecimals, QStringLiteral("数量"), packs * p.perPack);
        l.JE = money(QStringLiteral("金额"), p.share * amount / 100);
        // A quantity that is zero, or rounds to zero, gets price 0 instead of a division by zero.
        l.DJ = l.SL == 0 ? 0 : roundTo(priceDecimals, QStringLiteral("单价"), l.JE / l.SL);
        sum += l.JE;
        out.push_back(l);
    }
    // The parts add up to the pack exactly; the first part takes the rest.
    if (!out.empty())
        out.front().JE = text::roundHalfAway(out.front().JE - (sum - amount), 2);
    return out;
}

PackSplitService::PackSplitService(business::DocumentSession &session, bool counter)
    : business::DocumentService(counter ? counterSplitDef() : packSplitDef(), session), m_counter(counter)
{
}

business::GoodsSearch PackSplitService::goodsSearch(const QString &text, business::GoodsEntry mode)
{
    business::GoodsSearch s;
    s.text = text;
    s.mode = mode;
    s.stockDept = stockDept();
    s.stock = session().options.AllowNegativeStock ? business::GoodsStock::Joined : business::GoodsStock::Positive;
    return s;
}

// Rows are removed from the last to the first, so the indexes still to be visited stay valid.
void PackSplitService::clearParts()
{
    db::Dataset &l = *lines();
    db::Dataset::Bulk bulk(l);
    for (int r = l.rowCount() - 1; r >= 0; --r)
        l.removeRow(r);
}

// Returns the reason for a refusal, or an empty string once the lines are made. The pack's code
// and names go into the header before the stock check, so a refused pack is still shown there,
// without lines.
QString PackSplitService::takePack(const db::Dataset &goods, int goodsRow)
{
    db::Dataset &h = header();
    put(h, 0, QStringLiteral("SPBM"), goods.value(goodsRow, QStringLiteral("BM")));
    put(h, 0, QStringLiteral("SPMC"), goods.value(goodsRow, QStringLiteral("MC")));
    for (const char *c : {"SX01", "SX02", "SX03", "SX04", "JLDW"})
        put(h, 0, QString::fromLatin1(c), goods.value(goodsRow, QString::fromLatin1(c)));
    const QString code = goods.value(goodsRow, QStringLiteral("BM")).toString();
    // The pack needs stock whether or not negative stock is allowed.
    db::Rows r = connection().query(QStringLiteral("select CBJJ from KC_KCDTB where BMBM=? and SPBM=? and KCSL>0"),
                                    {stockDept(), code});
    if (!r.next())
        return texts::noStockOfPack();
    // A stock cost of 0 gives way to the goods' purchase price only when negative stock is
    // allowed; otherwise the pack is split at 0.
    double cost = r.value(0).toDouble();
    if (cost == 0 && session().options.AllowNegativeStock)
        cost = goods.value(goodsRow, QStringLiteral("JHJ")).toDouble();
    // The document starts with one pack, so price and amount are both the unit cost.
    put(h, 0, QStringLiteral("SL"), 1);
    put(h, 0, QStringLiteral("DJ"), cost);
    put(h, 0, QStringLiteral("JE"), cost);
    return fillSplitLines();
}

QString PackSplitService::fillSplitLines()
{
    clearParts();
    db::Dataset parts(connection(), QStringLiteral("SP_SPLIT"), {QStringLiteral("SPBM"), QStringLiteral("SPLIT_SPBM")});
    // Key order: the first part is the one that takes the remainder and that
    // the counter hands back to the sale.
    parts.load(QStringLiteral("select * from SP_SPLIT where SPBM=? order by SPLIT_SPBM"),
               {headerValue(QStringLiteral("SPBM"))});
    if (parts.rowCount() == 0)
        return texts::noSplitDefinition();
    std::vector<SplitShare> shares;
    for (int i = 0; i < parts.rowCount(); ++i)
        shares.push_back({parts.value(i, "SPLIT_NUM").toDouble(), parts.value(i, "CBBL").toDouble()});
    const core::AccountSetOptions &o = session().options;
    const std::vector<SplitLine> split = SplitShares(headerValue(QStringLiteral("JE")).toDouble(),
                                                     headerValue(QStringLiteral("SL")).toDouble(), shares,
                                                     o.QtyDecimals, o.PriceDecimals);
    // The split entries are read by the index of their definition row, so both must keep the same
    // order. XH numbers the lines from 1, and each line keeps its own SPLIT_NUM and CBBL for later
    // recalculation.
    db::Dataset &l = *lines();
    for (int i = 0; i < parts.rowCount(); ++i) {
        const int r = l.appendRow();
        l.setValue(r, "ID", number());
        l.setValue(r, "XH", i + 1);
        l.setValue(r, "SPBM", parts.value(i, "SPLIT_SPBM"));
        for (const char *c : {"SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW", "CBBL", "SPLIT_NUM"})
            l.setValue(r, QString::fromLatin1(c), parts.value(i, QString::fromLatin1(c)));
        l.setValue(r, "SL", split[size_t(i)].SL);
        l.setValue(r, "DJ", split[size_t(i)].DJ);
        l.setValue(r, "JE", split[size_t(i)].JE);
    }
    return {};
}

// Three packs at a price of 2.5 make an amount of 7.5. Quantity and amount are stored before
// recalcParts, which reads both from the header.
void PackSplitService::setPacks(double packs)
{
    db::Dataset &h = header();
    put(h, 0, QStringLiteral("SL"), packs);
    put(h, 0, QStringLiteral("JE"),
        roundTo(2, QStringLiteral("拆零金额"), h.value(0, QStringLiteral("DJ")).toDouble() * packs));
    recalcParts();
}

void PackSplitService::recalcParts()
{
    db::Dataset &l = *lines();
    std::vector<SplitShare> shares;
    for (int r = 0; r < l.rowCount(); ++r)
        shares.push_back({l.value(r, "SPLIT_NUM").toDouble(), l.value(r, "CBBL").toDouble()});
    const core::AccountSetOptions &o = session().options;
    const std::vector<SplitLine> split = SplitShares(headerValue(QStringLiteral("JE")).toDouble(),
                                                     headerValue(QStringLiteral("SL")).toDouble(), shares,
                                                     o.QtyDecimals, o.PriceDecimals);
    for (int r = 0; r < l.rowCount(); ++r) {
        put(l, r, QStringLiteral("SL"), split[size_t(r)].SL);
        put(l, r, QStringLiteral("JE"), split[size_t(r)].JE);
        put(l, r, QStringLiteral("DJ"), split[size_t(r)].DJ);
    }
}

// A new price first sets the line's amount; after a change of price or amount, balance brings the
// sum of the lines back to the pack's amount.
void PackSplitService::lineChanged(int row, const QString &field)
{
    db::Dataset &l = *lines();
    if (field == QLatin1String("DJ"))
        put(l, row, QStringLiteral("JE"),
            money(QStringLiteral("金额"), l.value(row, "DJ").toDouble() * l.value(row, "SL").toDouble()));
    if (field == QLatin1String("DJ") || field == QLatin1String("JE"))
        balance(row);
}

// The whole difference is taken from the given line. With a pack amount of 10, lines of 6 and 5
// and row 1 given, the difference is 1 and that line becomes 4. Its price is left as it is, and a
// row outside the lines changes nothing.
void PackSplitService::balance(int row)
{
    db::Dataset &l = *lines();
    if (row < 0 || row >= l.rowCount())
        return;
    double sum = 0;
    for (int r = 0; r < l.rowCount(); ++r)
        sum += l.value(r, "JE").toDouble();
    // Rounding to 4 places keeps floating-point residue from counting as a difference.
    const double diff = text::roundHalfAway(sum - headerValue(QStringLiteral("JE")).toDouble(), 4);
    if (diff != 0)
        l.setValue(row, "JE", text::roundHalfAway(l.value(row, "JE").toDouble() - diff, 4));
}

// At the counter the department comes from m_counterDept and the handler is the logged-in
// operator; neither is entered there.
void PackSplitService::fillNewHeader(int row)
{
    if (m_counter) {
        header().setValue(row, "BMBM", m_counterDept);
        header().setValue(row, "BMMC", deptName(connection(), m_counterDept));
        header().setValue(row, "JBRBM", session().login.OperatorCode);
        header().setValue(row, "JBRMC", session().login.OperatorName);
        return;
    }
    fillDepartment(*this, row);
    fillHandler(*this, row);
}

// The first failing check decides the message: department, pack, handler, then quantity, with
// department and handler skipped at the counter. Written as not above 0, the last test also
// refuses an empty quantity, which reads as 0.
std::optional<business::Refusal> PackSplitService::checkHeader()
{
    const db::Dataset &h = header();
    if (!m_counter)
        if (auto r = requireFields(h, {{"BMBM", "部门"}}))
            return r;
    if (auto r = requireFields(h, {{"SPBM", "拆零商品"}}))
        return r;
    if (!m_counter)
        if (auto r = requireFields(h, {{"JBRBM", "经办人"}}))
            return r;
    if (!(h.value(0, "SL").toDouble() > 0))
        return business::Refusal{texts::badPacks(), QStringLiteral("SL")};
    // The summary takes the pack's name only after all header checks have passed.
    setSummary(h.value(0, "SPMC").toString());
    return std::nullopt;
}

std::optional<business::Refusal> PackSplitService::checkLines()
{
    // With no line to point at, the refusal names the header's pack field.
    if (lines()->rowCount() == 0)
        return business::Refusal{texts::noParts(), QStringLiteral("SPBM")};
    return std::nullopt;
}

// The pack's step out comes first, followed by one inbound group for the parts valued at their JE.
// The audit flag is not used: the steps are the same in both directions.
std::vector<business::StockStep> PackSplitService::stockSteps(const business::StoredBill &bill, bool)
{
    const QString dept = stockDept(bill);
    business::StockStep pack;
    pack.dept = dept;
    pack.goods = bill.headerValue(QStringLiteral("SPBM")).toString();
    pack.side = business::StockSide::Outbound;
    pack.quantity = bill.headerNumber(QStringLiteral("SL"));
    pack.value = bill.headerNumber(QStringLiteral("JE"));
    pack.variant = texts::packVariant();
    std::vector<business::StockStep> steps{pack};
    for (business::StockStep &s : lineSteps(bill, dept, business::StockSide::Inbound, QStringLiteral("JE")))
        steps.push_back(std::move(s));
    return steps;
}

} // namespace stock
