/*
 * Applies a sale's promotions to the bill's line dataset: gift lines, the reduction by amount
 * tiers, and the component lines of bundles. The schemes must be in memory first, read by load or
 * handed to setSchemes; after a line changes, applyAfterChange runs the gift rules, then the tiers
 * into the header, then the bundle. Generated lines are found again by their marks ZP, SSSP and
 * SPBM, so a rerun updates them instead of adding more. Goods and bundles read from the database
 * are kept until the next setSchemes.
 */
#include "Promotions.h"

#include "core/LineMaths.h"
#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/text/Decimal.h"

#include <algorithm>
#include <cmath>

namespace sales {

namespace {

// A null flag reads as empty text and so counts as not set; " t " counts as set.
bool isT(const QVariant &v)
{
    return v.toString().trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
}

// Trimmed, so a code padded with blanks still equals the scheme codes, which schemesOf trims too.
QString text(const db::Dataset &l, int row, const char *column)
{
    return l.value(row, QLatin1String(column)).toString().trimmed();
}

// A null or a text that is no number counts as 0 in the sums.
double number(const db::Dataset &l, int row, const char *column)
{
    return l.value(row, QLatin1String(column)).toDouble();
}

// Skips a column the dataset does not have, and does not write a value that is already there, so
// the listeners of the dataset hear of real changes only.
void put(db::Dataset &ds, int row, const char *column, const QVariant &v)
{
    const int col = ds.columnIndex(QLatin1String(column));
    if (col >= 0 && !db::sameValue(ds.value(row, col), v))
        ds.setValue(row, col, v);
}

// A double that drifted to 0.30000000000000004 becomes plain 0.3 here, so it meets a threshold of
// 0.3 exactly.
text::Decimal decimal(double v)
{
    return text::Decimal::of(v, core::kColumnScale);
}

double roundTo(int decimals, double v)
{
    return core::roundDigits(decimals, QString(), v, true, false);
}

bool isGift(const db::Dataset &l, int row)
{
    return isT(l.value(row, QStringLiteral("ZP")));
}

// A gift line of G: of the same goods, or of another goods belonging to G.
bool isGiftOf(const db::Dataset &l, int row, const QString &goods)
{
    return isGift(l, row) && (text(l, row, "SPBM") == goods || text(l, row, "SSSP") == goods);
}

// The owner is the goods code that brought this line in. The later searches by SSSP depend on it,
// to update the line on the next run or to remove it.
void copyGoods(db::Dataset &l, int row, const SaleGoods &g, const QString &owner)
{
    PutGoodsOnLine(l, row, g);
    put(l, row, "HWBH", g.HWBH);
    put(l, row, "SSSP", owner);
}

// A gift line is worth its quantity at the list price.
void setGiftValue(db::Dataset &l, int row)
{
    // JE is left as it is: a gift of 2 at a PRICE of 15 shows an HJ of 30 while its JE stays 0.
    put(l, row, "HJ", roundTo(2, core::productAt(number(l, row, "SL"), number(l, row, "PRICE"), 2)));
}

// The schemes in force, read from their rows; the first row's period
// discount too when asked.
std::vector<PromotionScheme> schemesOf(db::Rows &r, QVariant *periodZk = nullptr, QVariant *adjustments = nullptr)
{
    std::vector<PromotionScheme> out;
    for (bool first = true; r.next(); first = false) {
        // The join repeats both values on every row, so the first row is enough. It is read before
        // the check for a scheme, because a row without one still carries them.
        if (first && periodZk)
            *periodZk = r.value(QStringLiteral("PERIOD_ZK"));
        if (first && adjustments)
            *adjustments = r.value(QStringLiteral("TJ_COUNT"));
        if (r.value(QStringLiteral("BM")).isNull())
            continue; // the one row of a read that found no scheme
        PromotionScheme s;
        auto v = [&](const char *n) { return r.value(QLatin1String(n)).toDouble(); };
        s.BM = r.text(QStringLiteral("BM")).trimmed();
        s.LX = r.text(QStringLiteral("LX")).trimmed();
        s.MZSL = v("MZSL"), s.MZJE = v("MZJE"), s.ZSSL = v("ZSSL"), s.ZSJE = v("ZSJE");
        s.ZPBM = r.text(QStringLiteral("ZPBM")).trimmed();
        s.ZPSL = v("ZPSL");
        s.JE = {v("JE1"), v("JE2"), v("JE3")};
        s.ZS = {v("ZS1"), v("ZS2"), v("ZS3")};
        out.push_back(s);
    }
    return out;
}

// The whole day of JZSJ belongs to the validity.
QString inForce(const db::Dialect &d, const QString &table)
{
    // The condition holds one placeholder, which the caller binds to T at its place among the
    // statement's parameters. With a JZSJ of 31 March 00:00 the upper bound is 1 April 00:00.
    return QStringLiteral("%1 between %2.QSSJ and %3 and %2.QY_FLAG=?")
        .arg(d.now(), table, d.addDays(table + QStringLiteral(".JZSJ"), QStringLiteral("1")));
}

} // namespace

std::vector<PromotionScheme> SchemesInForce(db::Connection &c)
{
    db::Rows r = c.query(QStringLiteral("select * from BM_ZPCX where %1 order by BM").arg(inForce(c.dialect(), QStringLiteral("BM_ZPCX"))),
                         {QStringLiteral("T")});
    return schemesOf(r);
}

PromotionsNow PromotionsInForce(db::Connection &c, const QDate &day)
{
    // The parameters follow the placeholders in the text: the start of the next day, the start of
    // the day, then the T of inForce. Beginning before the next midnight and ending at or after
    // this one takes in an adjustment that covers any part of the day.
    const db::Dialect &d = c.dialect();
    // One read: the period discount and the count of price adjustments
    // valid on the day (whole days, as a line's price asks) on every row of
    // the schemes, and one row without a scheme when none is in force.
    db::Rows r = c.query(QStringLiteral("select P.ZK as PERIOD_ZK,A.TJ as TJ_COUNT,S.* from (select 1 as ONE) O "
                                        "left join (%1) P on 1=1 "
                                        "left join (select count(*) as TJ from TJD_ZB Z where Z.SSSJ1<? and Z.SSSJ2>=? and Z.SH='T') A on 1=1 "
                                        "left join BM_ZPCX S on %2 order by S.BM")
                             .arg(d.limit(core::PromotionDiscountSelect(d), 1), inForce(d, QStringLiteral("S"))),
                         {c.toDb(QDateTime(day.addDays(1), QTime(0, 0))), c.toDb(QDateTime(day, QTime(0, 0))), QStringLiteral("T")});
    PromotionsNow out;
    QVariant zk, adjustments;
    out.schemes = schemesOf(r, &zk, &adjustments);
    out.periodDiscount = core::PromotionDiscountOf(zk);
    // Without a value the answer is true, so a caller looks for adjustments rather than assuming
    // there are none.
    out.adjustments = !adjustments.isValid() || adjustments.toInt() != 0;
    return out;
}

double TierReduction(const PromotionScheme &s, double base)
{
    // Base and thresholds compared as the decimals they are (a base summed
    // to 100.00 reaches a tier of 100).
    const text::Decimal b = decimal(base);
    if (b.sign() <= 0)
        return 0;
    // Walks from the third tier down and stops at the first one reached, so the thresholds are
    // expected to rise from JE1 to JE3. With thresholds 100, 200, 500 and reductions 5, 12, 40, a
    // base of 230 gives 12.
    for (int i = 2; i >= 0; --i)
        if (const text::Decimal tier = decimal(s.JE[size_t(i)]); tier.sign() > 0 && b >= tier)
            return s.ZS[size_t(i)];
    return 0;
}

Promotions::Promotions(db::Connection &c, const SalesPricing &pricing) : m_c(c), m_pricing(pricing) {}

void Promotions::load()
{
    setSchemes(SchemesInForce(m_c));
}

// The kept goods and bundles go together with the old schemes, since their rows carry stock and
// cost figures read for an earlier bill.
void Promotions::setSchemes(std::vector<PromotionScheme> schemes)
{
    m_schemes = std::move(schemes);
    m_gifts.clear();
    m_bundles.clear();
}

// The pointer leads into m_schemes and is good until the next setSchemes. An unknown code gives
// null, which callers must check.
const PromotionScheme *Promotions::scheme(const QString &code) const
{
    for (const PromotionScheme &s : m_schemes)
        if (s.BM == code)
            return &s;
    return nullptr;
}

int Promotions::appendLine(db::Dataset &lines, const QString &number)
{
    const int row = lines.appendRow();
    lines.setValue(row, QStringLiteral("ID"), number);
    // The count already includes the new row, so XH runs from 1.
    lines.setValue(row, QStringLiteral("XH"), lines.rowCount());
    return row;
}

const std::optional<SaleGoods> &Promotions::giftGoods(const QString &code, const PromotionContext &ctx)
{
    auto it = m_gifts.find(code);
    if (it != m_gifts.end())
        return it->second;
    // Any goods item of the code, enabled or not, with its stock row.
    db::Rows r = m_c.query(QStringLiteral("select S.*,K.KCSL as SL,K.CBJJ as KC_CBJJ from BM_SP S left join KC_KCDTB K "
                                          "on K.SPBM=S.BM and K.BMBM=? where S.BM=?"),
                           {ctx.stockDept, code});
    std::optional<SaleGoods> g;
    if (r.next())
        g = SaleGoodsFromRows(r);
    // A code that was not found is kept as an empty value, so it is asked for once and not on
    // every change of a line. A map does not move its entries, so the reference handed out holds
    // until setSchemes clears it.
    return m_gifts.emplace(code, g).first->second;
}

// The components of a bundle in their XH order, each with KBSL, the quantity that goes into one
// bundle. Goods without components are kept as an empty list and not read again.
const std::vector<Promotions::Component> &Promotions::bundle(const QString &goods, const PromotionContext &ctx)
{
    auto it = m_bundles.find(goods);
    if (it != m_bundles.end())
        return it->second;
    // The cost comes from a stock row that holds some.
    db::Rows r = m_c.query(QStringLiteral("select S.*,B.KBSL,K.KCSL as SL,K.CBJJ as KC_CBJJ from SP_KB B "
                                          "join BM_SP S on S.BM=B.KBBM "
                                          "left join KC_KCDTB K on K.SPBM=S.BM and K.BMBM=? and K.KCSL>0 "
                                          "where B.SPBM=? order by B.XH"),
                           {ctx.stockDept, goods});
    std::vector<Component> out;
    while (r.next()) {
        Component c;
        c.goods = SaleGoodsFromRows(r);
        c.KBSL = r.value(QStringLiteral("KBSL")).toDouble();
        out.push_back(c);
    }
    return m_bundles.emplace(goods, std::move(out)).first->second;
}

void Promotions::removeGiftLines(db::Dataset &lines, const QString &goods)
{
    // An empty code would equal the empty SSSP of other gift lines and delete them.
    if (goods.isEmpty())
        return;
    // From the last row up, so a removal does not shift rows still to be looked at.
    for (int r = lines.rowCount() - 1; r >= 0; --r)
        if (isGiftOf(lines, r, goods))
            lines.removeRow(r);
}

void Promotions::applyGiftRules(db::Dataset &l, int row, const PromotionContext &ctx)
{
    // Gift lines do not start the rules themselves; otherwise a gift could earn a further gift.
    if (row < 0 || row >= l.rowCount() || isGift(l, row))
        return;
    const QString goods = text(l, row, "SPBM");
    const PromotionScheme *s = scheme(text(l, row, "ZPCX"));
    // A scheme with neither threshold gives nothing, as there would be no number of times to
    // count.
    if (goods.isEmpty() || !s || s->LX != QLatin1String("0") || s->MZSL + s->MZJE == 0)
        return;
    // The goods may stand on several lines, and the threshold counts them together: lines of 2 and
    // 1 reach an MZSL of 3.
    text::DecimalSum quantity(core::kColumnScale), amount(core::kColumnScale);
    for (int r = 0; r < l.rowCount(); ++r)
        if (!isGift(l, r) && text(l, r, "SPBM") == goods) {
            quantity.add(number(l, r, "SL"));
            amount.add(number(l, r, "JE"));
        }
    const text::Decimal mzsl = decimal(s->MZSL), mzje = decimal(s->MZJE);
    // When both thresholds are reached, the quantity decides how many times the gift is given.
    const bool byQuantity = mzsl.sign() > 0 && quantity.value() >= mzsl;
    const bool byAmount = mzje.sign() > 0 && amount.value() >= mzje;
    if (!byQuantity && !byAmount) {
        removeGiftLines(l, goods);
        return;
    }
    // Times are whole: 69.30 / 9.90 reaches 9.90 seven times.
    const double times = double(byQuantity ? text::Decimal::wholeTimes(quantity.value(), mzsl)
                                           : text::Decimal::wholeTimes(amount.value(), mzje));
    // Gift of the same goods. With MZSL 3 and ZSSL 1, a quantity of 7 reaches the threshold twice
    // and the gift line gets an SL of 2.
    if (s->ZSSL > 0 || s->ZSJE > 0) {
        int gift = -1;
        for (int r = 0; r < l.rowCount() && gift < 0; ++r)
            if (isGift(l, r) && text(l, r, "SPBM") == goods)
                gift = r;
        if (gift < 0) {
            // A copy of the line: its prices, discount and scheme.
            gift = appendLine(l, ctx.number);
            // ID and XH stay as appendLine set them; copying them too would give two lines the
            // same number. The copied SL, JE and HJ are replaced below.
            for (int col = 0; col < l.columnCount(); ++col) {
                const QString name = l.columnName(col);
                if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0
                    && name.compare(QLatin1String("XH"), Qt::CaseInsensitive) != 0)
                    l.setValue(gift, col, l.value(row, col));
            }
            put(l, gift, "ZP", QStringLiteral("T"));
        }
        if (s->ZSSL > 0) {
            put(l, gift, "SL", roundTo(ctx.qtyDecimals, core::productAt(s->ZSSL, times, ctx.qtyDecimals)));
            put(l, gift, "JE", 0.0);
        } else {
            // The amount off is a line without quantity and with a negative JE. With MZJE 30 and
            // ZSJE 5, an amount of 70 counts twice and gives -10.
            put(l, gift, "SL", 0.0);
            put(l, gift, "JE", -roundTo(ctx.amountDecimals, core::productAt(s->ZSJE, times, ctx.amountDecimals)));
        }
        setGiftValue(l, gift);
        return;
    }
    if (s->ZPBM.isEmpty())
        return;
    const std::optional<SaleGoods> &g = giftGoods(s->ZPBM, ctx);
    if (!g)
        return;
    // A gift of another goods item is recognised by its owner in SSSP, since its SPBM is its own
    // code.
    int gift = -1;
    for (int r = 0; r < l.rowCount() && gift < 0; ++r)
        if (isGift(l, r) && text(l, r, "SSSP") == goods)
            gift = r;
    // These columns are filled once, when the line is made; later runs change just its quantity
    // and value.
    if (gift < 0) {
        gift = appendLine(l, ctx.number);
        copyGoods(l, gift, *g, goods);
        put(l, gift, "JF", QStringLiteral("F"));
        put(l, gift, "ZP", QStringLiteral("T"));
        put(l, gift, "DZ", QStringLiteral("F"));
        put(l, gift, "CBJJ", EntryCost(*g, ctx.allowNegativeStock));
        put(l, gift, "ZK", 100.0);
        put(l, gift, "DJ", g->PRICE);
        put(l, gift, "JE", 0.0);
    }
    put(l, gift, "SL", roundTo(ctx.qtyDecimals, core::productAt(s->ZPSL, times, ctx.qtyDecimals)));
    setGiftValue(l, gift);
}

std::optional<double> Promotions::amountTiers(const db::Dataset &l) const
{
    // Without a tier scheme in force a typed reduction stays.
    const bool tiers = std::any_of(m_schemes.begin(), m_schemes.end(),
                                   [](const PromotionScheme &s) { return s.LX == QLatin1String("1"); });
    if (l.rowCount() == 0 || !tiers)
        return std::nullopt;
    // Each scheme's base summed in decimal, so lines of 46.66, 24.32 and
    // 29.02 reach a tier of 100.
    std::map<QString, text::DecimalSum> base;
    for (int r = 0; r < l.rowCount(); ++r) {
        const QString code = text(l, r, "ZPCX");
        if (!code.isEmpty())
            base.try_emplace(code, core::kColumnScale).first->second.add(number(l, r, "JE"));
    }
    // Each tier scheme adds its own reduction: bases that earn 12 and 5 give 17. A total of 0 is
    // still a value and clears an earlier reduction, unlike the empty result above.
    text::DecimalSum total(core::kColumnScale);
    for (const PromotionScheme &s : m_schemes)
        if (s.LX == QLatin1String("1"))
            if (const auto it = base.find(s.BM); it != base.end())
                total.add(TierReduction(s, it->second.toDouble()));
    return total.toDouble();
}

// Works on the line as it stands in the dataset, so the caller puts SL there first.
void Promotions::priceComponent(db::Dataset &l, int row, const SaleGoods &g, const PromotionContext &ctx)
{
    core::DocLine line = core::readLine(l, row);
    SalesPricing::apply(line, m_pricing.componentPrice(ctx.pricing, g), true, ctx.line);
    core::writeLine(l, row, line);
}

void Promotions::expandBundle(db::Dataset &l, int row, const PromotionContext &ctx)
{
    if (row < 0 || row >= l.rowCount() || !isT(l.value(row, QStringLiteral("KB"))))
        return;
    const QString goods = text(l, row, "SPBM");
    if (goods.isEmpty())
        return;
    const std::vector<Component> &parts = bundle(goods, ctx);
    if (parts.empty())
        return;
    // Gift lines of the bundle goods count as well: 2 sold and 1 given need components for 3.
    text::DecimalSum bundled(core::kColumnScale);
    for (int r = 0; r < l.rowCount(); ++r)
        if (text(l, r, "SPBM") == goods)
            bundled.add(number(l, r, "SL"));
    const double quantity = bundled.toDouble();
    for (const Component &c : parts) {
        int line = -1;
        // Both codes are compared, because the same component may also stand on the bill by itself
        // or belong to another bundle.
        for (int r = 0; r < l.rowCount() && line < 0; ++r)
            if (text(l, r, "SSSP") == goods && text(l, r, "SPBM") == c.goods.BM)
                line = r;
        if (line < 0) {
            line = appendLine(l, ctx.number);
            copyGoods(l, line, c.goods, goods);
            auto yn = [](bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); };
            put(l, line, "JF", yn(c.goods.JF));
            put(l, line, "ZP", yn(c.goods.ZP));
            put(l, line, "DZ", yn(c.goods.DZ));
            put(l, line, "CBJJ", EntryCost(c.goods, ctx.allowNegativeStock));
            put(l, line, "KCSL", c.goods.KCSL);
        }
        // The quantity is set anew and not added to, so a rerun is harmless: 3 bundles with a KBSL
        // of 2 give 6 each time.
        put(l, line, "SL", roundTo(ctx.qtyDecimals, core::productAt(quantity, c.KBSL, ctx.qtyDecimals)));
        priceComponent(l, line, c.goods, ctx);
    }
}

// The gift rules come first because they can add lines or change JE, which the tiers then sum.
void Promotions::applyAfterChange(db::Dataset &lines, int row, db::Dataset &header, const PromotionContext &ctx)
{
    applyGiftRules(lines, row, ctx);
    if (const std::optional<double> tje = amountTiers(lines); tje && header.rowCount() > 0)
        put(header, 0, "TJE", *tje);
    expandBundle(lines, row, ctx);
}

int Promotions::deleteLine(db::Dataset &l, int row, const PromotionContext &ctx)
{
    if (row < 0 || row >= l.rowCount())
        return -1;
    // Read before the removal, after which the row holds another line or none.
    const QString goods = text(l, row, "SPBM");
    const bool ruled = !goods.isEmpty() && !isGift(l, row) && !text(l, row, "ZPCX").isEmpty();
    l.removeRow(row);
    if (ruled) {
        // The gifts are cleared first and then rebuilt from what is left. One remaining line is
        // enough to start from, because applyGiftRules sums over all lines of the goods.
        removeGiftLines(l, goods);
        for (int r = 0; r < l.rowCount(); ++r)
            if (!isGift(l, r) && text(l, r, "SPBM") == goods) {
                applyGiftRules(l, r, ctx);
                break;
            }
    }
    // The lines keep their numbers in order.
    for (int r = 0; r < l.rowCount(); ++r)
        put(l, r, "XH", r + 1);
    // The cursor stays at the same place, or moves up when the last line went: deleting row 2 of
    // three gives 1.
    return l.rowCount() == 0 ? -1 : std::min(row, l.rowCount() - 1);
}

} // namespace sales
