/*
 * Turns goods and customer rows into sales line prices, then into line and bill totals, member
 * points and a below-cost verdict. A lookup fills SaleGoods with the stock of one department;
 * SelectPriceColumn gives the column and cap that a caller carries in PricingContext; SalesPricing
 * answers with a LinePrice, which is either a unit price or a discount, and apply writes it to the
 * line and recomputes it. RecalcTicketTotals runs once the lines hold their amounts, and its
 * LineTotals feed EarnedPoints. Nothing is kept between calls except the connection reference in
 * SalesPricing, so the connection must outlive that object.
 */
#include "SalesPricing.h"

#include "core/BusinessLookups.h"
#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/text/Decimal.h"

#include <algorithm>
#include <cmath>

namespace sales {

namespace {

// Rounds half away from zero on a quick path for up to 4 decimals and results below 1,000,000;
// anything else, NaN included, goes to core::roundDigits, which gets the caption. The quick path
// also turns a negative zero into plain 0.
double roundTo(int decimals, const char *caption, double v)
{
    // Well inside the columns' width there is nothing to check: a ticket
    // rounds every line on every scan.
    if (const double r = text::roundHalfAway(v, decimals); decimals <= 4 && std::abs(r) < 1e6)
        return r == 0 ? 0.0 : r;
    return core::roundDigits(decimals, QString::fromUtf8(caption), v, true, false);
}

// Reads a database flag: a single T or t, or the same letter with blanks around it, is true; null
// and any other text are false.
bool flag(const QVariant &v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) { // as stored, read in place
        const QString &s = *static_cast<const QString *>(v.constData());
        if (s.size() == 1)
            return s.at(0) == QLatin1Char('T') || s.at(0) == QLatin1Char('t');
    }
    const QString s = v.toString();
    if (s.size() == 1) // as stored
        return s.at(0) == QLatin1Char('T') || s.at(0) == QLatin1Char('t');
    return s.trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
}

// A goods code that is empty or only blanks, read in place when it is text.
bool blank(const QVariant &v)
{
    // An empty string counts as blank too, because all_of over no characters is true.
    if (v.typeId() == QMetaType::QString) {
        const QString &s = *static_cast<const QString *>(v.constData());
        return std::all_of(s.begin(), s.end(), [](QChar ch) { return ch.isSpace(); });
    }
    return v.toString().trimmed().isEmpty();
}

// The goods lookup: enabled goods with their stock row in the department.
QString goodsSelect(const GoodsQuery &q, const QString &match)
{
    // The department is tested in the join condition, not in the where clause, so goods without a
    // stock row there still come back, with null stock and cost. Its placeholder comes first in
    // the text, which is why every parameter list must start with stockDept. The parentheses
    // around the match keep its "or" terms from escaping the QY_FLAG test.
    QString sql = QStringLiteral("select S.*,K.KCSL as SL,K.CBJJ as KC_CBJJ from BM_SP S left join KC_KCDTB K "
                                 "on K.SPBM=S.BM and K.BMBM=? where S.QY_FLAG='T' and (%1)")
                      .arg(match);
    // With this condition a missing stock row counts as 0 and drops the goods item, as does stock
    // of 0 or below.
    if (q.requireStock && !q.allowNegativeStock)
        // Kept an outer join so the goods index drives the lookup, not the stock rows.
        sql += QStringLiteral(" and coalesce(K.KCSL,0)>0");
    return sql + QStringLiteral(" order by S.LB,S.BM");
}

// The exact match first: a scanned barcode is found by the index; the
// ending and initials matches scan the goods and run only when it fails.
template <class Consume>
void lookup(db::Connection &c, const GoodsQuery &q, Consume consume)
{
    // Blank text runs no query and never calls consume, so a caller that needs a result set in
    // that case must provide it itself.
    const QString text = q.text.trimmed();
    if (text.isEmpty())
        return;
    if (q.mode == GoodsMode::Code) {
        consume(goodsSelect(q, QStringLiteral("S.BM=?")), QVariantList{q.stockDept, text});
        return;
    }
    if (q.exactOnly) {
        consume(goodsSelect(q, QStringLiteral("S.TM=? or S.BM=? or S.SX04=?")), QVariantList{q.stockDept, text, text, text});
        return;
    }
    // This is the only step whose result decides anything: consume returns true once it has rows,
    // and that ends the search.
    if (consume(goodsSelect(q, QStringLiteral("S.TM=? or S.BM=?")), QVariantList{q.stockDept, text, text}))
        return;
    const db::Dialect &d = c.dialect();
    // Escaping makes a typed % or _ match itself instead of acting as a wildcard. For the text
    // 4567 the patterns become %4567 for endings and %4567% for a match anywhere, while S.BM is
    // still compared whole.
    const QString escaped = db::Dialect::escapeLike(text);
    const QString ending = QLatin1Char('%') + escaped;
    const QString inside = QLatin1Char('%') + escaped + QLatin1Char('%');
    if (q.barcodeEndsWith && !q.attribute4Ending)
        consume(goodsSelect(q, d.likeClause(QStringLiteral("S.TM")) + QStringLiteral(" or S.BM=? or ") +
                                   d.likeClause(QStringLiteral("S.JP"))),
                QVariantList{q.stockDept, ending, text, inside});
    else if (q.barcodeEndsWith)
        consume(goodsSelect(q, d.likeClause(QStringLiteral("S.TM")) + QStringLiteral(" or ") +
                                   d.likeClause(QStringLiteral("S.SX04")) + QStringLiteral(" or S.BM=? or ") +
                                   d.likeClause(QStringLiteral("S.JP"))),
                QVariantList{q.stockDept, ending, ending, text, inside});
    else
        consume(goodsSelect(q, QStringLiteral("S.TM=? or S.BM=? or ") + d.likeClause(QStringLiteral("S.JP"))),
                QVariantList{q.stockDept, text, text, inside});
}

// A null column reads as 0.
double num(const db::Rows &r, const char *column)
{
    return r.value(QLatin1String(column)).toDouble();
}

// Skips a column the dataset doesn't have and a value that is already there, so callers can write
// to datasets with fewer columns and unchanged cells aren't set again.
void put(db::Dataset &ds, int row, const char *column, const QVariant &v)
{
    const int col = ds.columnIndex(QLatin1String(column));
    if (col >= 0 && !db::sameValue(ds.value(row, col), v))
        ds.setValue(row, col, v);
}

} // namespace

// A null DWLX reads as 0, which isn't a member, and a null SYZK reads as 0, which
// SelectPriceColumn takes as no discount.
std::optional<PricingCustomer> PricingCustomer::read(db::Connection &c, const QString &code)
{
    db::Rows r = c.query(QStringLiteral("select BM,DWLX,SYZK,SYJG,SB_FLAG from BM_WLDW where BM=?"), {code});
    if (!r.next())
        return std::nullopt;
    PricingCustomer p;
    p.code = r.text(QStringLiteral("BM"));
    p.DWLX = r.value(QStringLiteral("DWLX")).toInt();
    p.SYZK = num(r, "SYZK");
    p.SYJG = r.text(QStringLiteral("SYJG"));
    p.doublePoints = flag(r.value(QStringLiteral("SB_FLAG")));
    return p;
}

// The customer may be null and is then priced as a non-member. For a member, salesType and
// ordinaryCap play no part: SYZK 88 gives a cap of 88, SYZK 0 a cap of 100.
PriceColumnChoice SelectPriceColumn(const PricingCustomer *customer, const QString &salesType, double ordinaryCap)
{
    PriceColumnChoice out;
    if (customer && customer->isMember()) {
        out.cap = customer->SYZK == 0 ? 100 : customer->SYZK;
        out.column = BLL_2::PriceFieldOf(customer->SYJG);
        return out;
    }
    out.cap = ordinaryCap;
    out.column = salesType == QStringLiteral("批发") ? QStringLiteral("PFJ") : QStringLiteral("LSJ");
    return out;
}

// The name is matched without regard to case. ZK_HY is answered as well, although it is a discount
// percentage and not a price.
double SaleGoods::column(const QString &name) const
{
    const QString n = name.toUpper();
    if (n == QLatin1String("JHJ"))
        return JHJ;
    if (n == QLatin1String("PFJ"))
        return PFJ;
    if (n == QLatin1String("LSJ"))
        return LSJ;
    if (n == QLatin1String("HYJ"))
        return HYJ;
    if (n == QLatin1String("ZK_HY"))
        return ZK_HY;
    return PRICE;
}

namespace {

// Shared by dataset rows and query rows; the source is any callable that returns the value of a
// named column. KCSL and CBJJ are read under the aliases SL and KC_CBJJ set in goodsSelect, so
// those names must change together.
template <class Source>
SaleGoods goodsFrom(const Source &value)
{
    SaleGoods g;
    auto t = [&](const char *n) { return value(n).toString(); };
    auto d = [&](const char *n) { return value(n).toDouble(); };
    g.BM = t("BM"), g.TM = t("TM"), g.MC = t("MC"), g.JP = t("JP"), g.LB = t("LB");
    g.SX01 = t("SX01"), g.SX02 = t("SX02"), g.SX03 = t("SX03"), g.SX04 = t("SX04");
    g.JLDW = t("JLDW"), g.JFGZ = t("JFGZ"), g.HWBH = t("HWBH"), g.ZPCX = t("ZPCX");
    g.PRICE = d("PRICE"), g.JHJ = d("JHJ"), g.PFJ = d("PFJ"), g.LSJ = d("LSJ"), g.HYJ = d("HYJ");
    g.ZK_HY = d("ZK_HY");
    g.KB = flag(value("KB_FLAG")), g.JF = flag(value("JF_FLAG")), g.ZP = flag(value("ZP_FLAG"));
    g.DZ = flag(value("DZ_FLAG"));
    g.KCSL = d("SL"), g.CBJJ = d("KC_CBJJ");
    return g;
}

} // namespace

std::vector<SaleGoods> FindSaleGoods(db::Connection &c, const GoodsQuery &q)
{
    std::vector<SaleGoods> out;
    lookup(c, q, [&](const QString &sql, const QVariantList &params) {
        db::Rows r = c.query(sql, params);
        while (r.next())
            out.push_back(SaleGoodsFromRows(r));
        // Rows are appended, but the wider search runs only while the list is still empty, so an
        // exact match isn't added a second time.
        return !out.empty();
    });
    return out;
}

void LoadSaleGoods(db::Connection &c, const GoodsQuery &q, db::Dataset &into)
{
    bool loaded = false;
    lookup(c, q, [&](const QString &sql, const QVariantList &params) {
        into.load(sql, params);
        loaded = true;
        return into.rowCount() > 0;
    });
    // Blank text ran no query, so a condition that is never true loads zero rows but still gives
    // the dataset its columns. The department is passed because the join keeps its placeholder.
    if (!loaded)
        into.load(goodsSelect(q, QStringLiteral("1=0")), {q.stockDept});
}

SaleGoods SaleGoodsFromRow(const db::Dataset &ds, int row)
{
    return goodsFrom([&](const char *n) { return ds.value(row, QLatin1String(n)); });
}

SaleGoods SaleGoodsFromRows(const db::Rows &r)
{
    return goodsFrom([&](const char *n) { return r.value(QLatin1String(n)); });
}

// Fills in only the descriptive texts and the list price; the selling price or discount is set by
// SalesPricing::apply.
void PutGoodsOnLine(db::Dataset &l, int row, const SaleGoods &g)
{
    put(l, row, "SPBM", g.BM);
    put(l, row, "SPTM", g.TM);
    put(l, row, "SPMC", g.MC);
    put(l, row, "SX01", g.SX01);
    put(l, row, "SX02", g.SX02);
    put(l, row, "SX03", g.SX03);
    put(l, row, "SX04", g.SX04);
    put(l, row, "JLDW", g.JLDW);
    put(l, row, "JFGZ", g.JFGZ);
    put(l, row, "PRICE", g.PRICE);
}

// With CBJJ 0 and JHJ 12.5 the cost is 12.5 if negative stock is allowed, otherwise 0. A stock
// cost other than 0 is used either way.
double EntryCost(const SaleGoods &g, bool allowNegativeStock)
{
    return allowNegativeStock && g.CBJJ == 0 ? g.JHJ : g.CBJJ;
}

// Callers read 0 as "no adjustment in force". An invalid date means today.
double SalesPricing::adjusted(const PricingContext &ctx, const QString &goods, const QString &column) const
{
    if (ctx.noAdjustments)
        return 0;
    return BLL_2::AdjustedPrice(m_c, ctx.stockDept, goods, column, ctx.date.isValid() ? ctx.date : QDate::currentDate());
}

// Returns 0 when the option is off or there is no customer; callers use a last price only when it
// is above 0.
double SalesPricing::lastPrice(const PricingContext &ctx, const QString &goods) const
{
    if (!ctx.useLastPrice || ctx.customerCode.isEmpty())
        return 0;
    return BLL_2::LastSalePrice(m_c, ctx.customerCode, goods);
}

// Any column but PRICE yields a unit price, while PRICE yields a discount on the list price. A
// period discount of 0 or less counts as none.
LinePrice SalesPricing::discountablePrice(const PricingContext &ctx, const QString &goods, double columnValue,
                                          double goodsZK_HY) const
{
    const double period = ctx.periodDiscount > 0 ? ctx.periodDiscount : 100;
    if (ctx.priceColumn.toUpper() != QLatin1String("PRICE")) {
        // An adjustment in force names its price outright, without the caps.
        if (const double a = adjusted(ctx, goods, ctx.priceColumn); a != 0)
            return {LinePrice::UnitPrice, a};
        // The period discount is skipped here along with the cap.
        if (!ctx.capColumnPrice)
            return {LinePrice::UnitPrice, columnValue};
        // The lower percentage wins; the two aren't multiplied. A column value of 50 with cap 90
        // and period 80 gives 50 × 80 / 100 = 40.00.
        return {LinePrice::UnitPrice,
                roundTo(ctx.priceDecimals, "单价", columnValue * std::min(ctx.cap, period) / 100)};
    }
    // The member discount comes from an adjustment first, then from the goods item, and 0 in both
    // means 100. The lowest limit applies: 95 from the goods, cap 88 and period 100 give 88.
    double zk = adjusted(ctx, goods, QStringLiteral("ZK_HY"));
    if (zk == 0)
        zk = goodsZK_HY;
    if (zk == 0)
        zk = 100;
    return {LinePrice::Discount, std::min({zk, ctx.cap, period})};
}

// The order decides: the customer's last price beats everything, even for goods that aren't
// discountable; those otherwise keep their list price, and only DZ goods reach the column,
// adjustments and caps.
LinePrice SalesPricing::priceOf(const PricingContext &ctx, const SaleGoods &g, bool repricing) const
{
    if (const double last = lastPrice(ctx, g.BM); last > 0)
        return {LinePrice::UnitPrice, last};
    if (!g.DZ)
        return {LinePrice::UnitPrice, g.PRICE};
    double columnValue = g.column(ctx.priceColumn);
    // On entry a column value of 0 stays 0; only repricing falls back to the list price.
    if (repricing && columnValue == 0)
        columnValue = g.PRICE;
    return discountablePrice(ctx, g.BM, columnValue, g.ZK_HY);
}

LinePrice SalesPricing::repriceOf(const PricingContext &ctx, const QString &goodsCode, bool discountable,
                                  double linePrice) const
{
    if (const double last = lastPrice(ctx, goodsCode); last > 0)
        return {LinePrice::UnitPrice, last};
    if (!discountable)
        return {LinePrice::UnitPrice, linePrice};
    // Only the value that discountablePrice will use is read from the database; the other is
    // passed as 0 because its branch isn't taken.
    const bool listColumn = ctx.priceColumn.toUpper() == QLatin1String("PRICE");
    const double columnValue = listColumn ? 0 : BLL_2::GoodsPrice(m_c, ctx.priceColumn, goodsCode);
    const double zk = listColumn ? BLL_2::GoodsValue(m_c, QStringLiteral("ZK_HY"), goodsCode) : 0;
    return discountablePrice(ctx, goodsCode, columnValue, zk);
}

LinePrice SalesPricing::componentPrice(const PricingContext &ctx, const SaleGoods &g) const
{
    if (const double last = lastPrice(ctx, g.BM); last > 0)
        return {LinePrice::UnitPrice, last};
    // Stated as a discount of 100, not as a unit price, so the line's list price stands.
    if (!g.DZ)
        return {LinePrice::Discount, 100};
    // A running period discount replaces the other rules instead of competing with them: period 80
    // with cap 70 gives 80 here, where discountablePrice would take 70.
    if (ctx.periodDiscount > 0 && ctx.periodDiscount < 100)
        return {LinePrice::Discount, ctx.periodDiscount};
    if (ctx.priceColumn.toUpper() != QLatin1String("PRICE")) {
        const double a = adjusted(ctx, g.BM, ctx.priceColumn);
        return {LinePrice::UnitPrice, a != 0 ? a : g.column(ctx.priceColumn)};
    }
    double zk = adjusted(ctx, g.BM, QStringLiteral("ZK_HY"));
    if (zk == 0)
        zk = g.ZK_HY;
    if (zk == 0)
        zk = 100;
    return {LinePrice::Discount, std::min(zk, ctx.cap)};
}

// The new DJ or ZK must be on the line before the core function runs, since the other amounts are
// worked out from it. Entry and repricing go through different functions, so the flag has to match
// the situation of the caller.
void SalesPricing::apply(core::DocLine &line, const LinePrice &p, bool repricing, const core::LineDecimals &d)
{
    if (p.kind == LinePrice::UnitPrice) {
        line.DJ = p.value;
        if (repricing)
            core::CalcDiscountFromPrice(line, false, d);
        else
            core::RecalcLine(QStringLiteral("DJ"), line, false, d);
    } else {
        line.ZK = p.value;
        if (repricing)
            core::CalcLineFromDiscount(line, false, p.value, d);
        else
            core::RecalcLine(QStringLiteral("ZK"), line, false, d);
    }
}

// The rule needs one kind character, a dash and a value of which at most ten characters are read.
// "1-10" with JE 200 gives 20 points, "2-1.5" with SL 4 gives 6, and "3-5" with JE 200 gives 10. A
// malformed rule or an unknown kind gives 0.
double RulePoints(const QString &jfgz, double SL, double JE, double XSML, int pointsDecimals)
{
    const int dash = jfgz.indexOf(QLatin1Char('-'));
    if (dash != 1 || jfgz.size() < 3)
        return 0;
    bool ok = false;
    const double v = jfgz.mid(2, 10).toDouble(&ok);
    if (!ok || v <= 0)
        return 0;
    const QString caption = QStringLiteral("积分合计");
    switch (jfgz.at(0).toLatin1()) {
    case '1':
        return core::roundDigits(pointsDecimals, QString(), core::ratioAt(JE, 1, v, pointsDecimals), true, false);
    case '2':
        return core::roundDigits(pointsDecimals, caption, core::productAt(v, SL, pointsDecimals), true, false);
    case '3':
        return core::roundDigits(pointsDecimals, caption, core::ratioAt(v, JE, 100, pointsDecimals), true, false);
    case '4':
        return core::roundDigits(pointsDecimals, caption, core::ratioAt(v, XSML, 100, pointsDecimals), true, false);
    default:
        return 0;
    }
}

// Writes cost, margin and discount back to each line it counts and sums the same figures. The
// header may be null or without a row, in which case only the returned totals are produced.
LineTotals RecalcTicketTotals(db::Dataset &lines, db::Dataset *header, int pointsDecimals, bool skipEmpty)
{
    LineTotals t;
    // Columns found once: a ticket is recalculated on every scan.
    auto col = [&](const char *n) { return lines.columnIndex(QLatin1String(n)); };
    // A column that isn't in the dataset has index -1: at then answers with an empty value and set
    // does nothing.
    const int cSPBM = col("SPBM"), cSL = col("SL"), cJE = col("JE"), cHJ = col("HJ"), cZP = col("ZP"), cCBJJ = col("CBJJ"),
              cJF = col("JF"), cJFGZ = col("JFGZ"), cXSCB = col("XSCB"), cXSML = col("XSML"), cZKJE = col("ZKJE");
    // Static because at returns a reference, which must still be valid after the lambda has ended.
    static const QVariant none;
    auto at = [&](int r, int c) -> const QVariant & { return c < 0 ? none : lines.cell(r, c); };
    auto set = [&](int r, int c, double v, bool null = false) {
        if (c < 0)
            return;
        // Leaves a cell alone when it already holds this number as a double; a null or a number
        // stored as text is still replaced.
        if (const QVariant &now = lines.cell(r, c); now.typeId() == QMetaType::Double && !null && db::cellNumber(now) == v)
            return;
        lines.setValue(r, c, null ? QVariant() : QVariant(v));
    };
    // Sums in decimal at the line columns' scale: a ticket of 46.66 + 24.32
    // + 29.02 totals 100.00 exactly.
    text::DecimalSum sl(core::kColumnScale), je(core::kColumnScale), hj(core::kColumnScale), zkje(core::kColumnScale),
        xscb(core::kColumnScale), xsml(core::kColumnScale), pointsAmount(core::kColumnScale), rulePoints(core::kColumnScale);
    for (int r = 0; r < lines.rowCount(); ++r) {
        // A skipped line keeps its old cost, margin and discount and adds nothing to the sums.
        if (skipEmpty && blank(at(r, cSPBM)))
            continue;
        const double SL = db::cellNumber(at(r, cSL)), JE = db::cellNumber(at(r, cJE)), HJ = db::cellNumber(at(r, cHJ));
        const bool gift = flag(at(r, cZP));
        // Cost is rounded per line before the margin is taken from it, so the two add up to the
        // line amount at two decimals. CBJJ 3.333 × SL 3 is 9.999, stored as 10.00, and with JE 12
        // the margin is 2.00.
        const double XSCB = roundTo(2, "销售成本", core::productAt(db::cellNumber(at(r, cCBJJ)), SL, 2));
        const text::Decimal amount = text::Decimal::of(JE, core::kColumnScale);
        const double XSML = roundTo(2, "销售毛利", (amount - text::Decimal::of(XSCB, 2)).roundedTo(2).toDouble());
        const double discount = (text::Decimal::of(HJ, core::kColumnScale) - amount).toDouble();
        set(r, cXSCB, XSCB);
        set(r, cXSML, XSML);
        set(r, cZKJE, discount, gift);
        sl.add(SL), je.add(JE), hj.add(HJ), xscb.add(XSCB), xsml.add(XSML);
        // A gift's discount cell is set to null and left out of the sum, but its HJ and JE are
        // still counted. The discount total can therefore differ from total HJ minus total JE.
        if (!gift)
            zkje.add(discount);
        // A line earns by its rule or by its amount, not both. Any dash sends it to RulePoints, so
        // a malformed rule such as "12-5" earns 0 and doesn't fall back to the amount.
        if (flag(at(r, cJF))) {
            const QString rule = at(r, cJFGZ).toString();
            if (rule.contains(QLatin1Char('-')))
                rulePoints.add(RulePoints(rule, SL, JE, XSML, pointsDecimals));
            else
                pointsAmount.add(JE);
        }
    }
    t.SL = sl.toDouble(), t.JE = je.toDouble(), t.HJ = hj.toDouble(), t.ZKJE = zkje.toDouble();
    t.XSCB = xscb.toDouble(), t.XSML = xsml.toDouble();
    t.pointsAmount = pointsAmount.toDouble(), t.rulePoints = rulePoints.toDouble();
    // The header gets figures rounded to two decimals, while the returned totals keep the sums as
    // added.
    if (header && header->rowCount() > 0) {
        put(*header, 0, "ZSL", roundTo(2, "总数量", t.SL));
        put(*header, 0, "ZJE", roundTo(2, "总实洋", t.JE));
        put(*header, 0, "ZHJ", roundTo(2, "总码洋", t.HJ));
        put(*header, 0, "ZZK", roundTo(2, "总折扣", t.ZKJE));
        put(*header, 0, "ZCB", roundTo(2, "总成本", t.XSCB));
        put(*header, 0, "ZML", roundTo(2, "总毛利", t.XSML));
    }
    return t;
}

// Points amount 100 less 10 points cash and 5 coupons, at 10 per point, is 8.5 with one decimal; 2
// rule points make 10.5, and a double-points member gets 21. Rule points are added after the
// rounding and are not reduced by cash or coupons. An amount per point of 0 is read as 1 to avoid
// dividing by zero.
double EarnedPoints(const LineTotals &t, double cashFromPoints, double couponAmount, double amountPerPoint,
                    bool doublePoints, int pointsDecimals)
{
    const double perPoint = amountPerPoint == 0 ? 1 : amountPerPoint;
    // (amount - points cash - coupons) / JF, in decimal and rounded once.
    const text::Decimal earning = text::Decimal::of(t.pointsAmount, core::kColumnScale)
                                  - text::Decimal::of(cashFromPoints, core::kColumnScale)
                                  - text::Decimal::of(couponAmount, core::kColumnScale);
    double points = core::roundDigits(pointsDecimals, QStringLiteral("积分合计"),
                                      core::ratioAt(earning.toDouble(), 1, perPoint, pointsDecimals), true, false);
    points = (text::Decimal::of(points, core::kColumnScale) + text::Decimal::of(t.rulePoints, core::kColumnScale)).toDouble();
    // A negative result is returned undoubled.
    if (points > 0 && doublePoints)
        points *= 2;
    return points;
}

// A price equal to the cost passes: cost 10 stops 9.99 but not 10. The right is tested before the
// option, so without it the line is refused even when warnings are off. Ask leaves the question,
// and acting on its answer, to the caller.
BelowCost CheckBelowCost(double stockCost, double unitPrice, bool gift, bool canLowPrice, bool warnBelowCost)
{
    if (gift || !(stockCost > unitPrice))
        return BelowCost::Pass;
    if (!canLowPrice)
        return BelowCost::Refuse;
    return warnBelowCost ? BelowCost::Ask : BelowCost::Pass;
}

QString belowCostText()
{
    return QStringLiteral("当前行商品的售价低于成本均价！");
}

QString belowCostQuestion()
{
    return QStringLiteral("当前行商品的售价低于成本均价，您确信要销售吗？");
}

} // namespace sales
