// The pricing of sales lines: price column from the customer, each price
// kind, member and period discounts, adjusted prices, the customer's last
// price, the below-cost test, points, and the goods lookup of line entry.
#include "sales/SalesPricing.h"
#include "core/tests/SharedAccountSet.h"
#include "platform/db/Dataset.h"

#include <gtest/gtest.h>

using sales::LinePrice;
using sales::PricingContext;

namespace {

// SetUp() runs before each test and writes a small fixed stock of goods P1 to P4, one price
// adjustment and one past ticket, with prices chosen so that a result shows where it came from.
// goods() fetches one of them the way line entry does, and the tests hand it to the pricing
// functions. The tests expect exactly these numbers, so a change to the data here changes the
// expected values below.
class SalesPricingTest : public SharedAccountSet<SalesPricingTest> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        // The rows below are inserted again with the same keys for each test. Leftovers of an
        // earlier test would collide with them or count as stock.
        for (const char *t : {"XSD_ZB", "XSD_MX", "TJD_ZB", "TJD_MX", "KC_KCDTB"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // Removes only the codes beginning with P, so other goods may remain in the table. The
        // lookup test filters its results for that reason.
        c->exec(QStringLiteral("delete from BM_SP where BM like 'P%'"));
        // code, barcode, initials, DZ, PRICE, PFJ, LSJ, HYJ, ZK_HY, SX04
        const std::tuple<const char *, const char *, const char *, const char *, double, double, double, double,
                         double, const char *>
            goods[] = {
                {"P1", "6900000000011", "PGA", "T", 100, 80, 95, 90, 88, ""},
                {"P2", "6900000000028", "PGB", "F", 50, 40, 45, 42, 0, ""},
                {"P3", "6900000000035", "PGC", "T", 200, 0, 0, 0, 0, "9787000000001"},
                {"P4", "6900000000042", "PGD", "T", 100, 85, 90, 88, 80, ""},
            };
        // The purchase price JHJ is 30 for all four goods, while the stock rows below carry a cost
        // of 20. The difference lets a test see which of the two was used as cost.
        for (const auto &[bm, tm, jp, dz, price, pfj, lsj, hyj, zkhy, sx04] : goods)
            c->exec(QStringLiteral("insert into BM_SP(BM,TM,MC,JP,LB,DZ_FLAG,PRICE,PFJ,LSJ,HYJ,ZK_HY,JHJ,SX04,QY_FLAG) "
                                   "values(?,?,?,?,'01',?,?,?,?,?,?,30,?,'T')"),
                    {QString::fromLatin1(bm), QString::fromLatin1(tm), QStringLiteral("商品") + QLatin1String(bm),
                     QString::fromLatin1(jp), QString::fromLatin1(dz), price, pfj, lsj, hyj, zkhy,
                     QString::fromLatin1(sx04)});
        // P1..P3 in stock in department 01, P4 has no stock row.
        for (const char *bm : {"P1", "P2", "P3"})
            c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,5,100,20)"),
                    {QString::fromLatin1(bm)});
        // An audited adjustment of P4 in force for all departments.
        c->exec(QStringLiteral("insert into TJD_ZB(ID,RQ,BMBM,SSSJ1,SSSJ2,SH) values('TJ1',?,'%',?,?,'T')"),
                {c->toDb(QDateTime(QDate(2026, 5, 1), QTime())), c->toDb(QDateTime(QDate(2026, 5, 1), QTime())),
                 c->toDb(QDateTime(QDate(2026, 5, 31), QTime()))});
        // The adjusted values 70, 68 and 60 are all below the 90, 88 and 80 of P4 itself, so a
        // price from the adjustment can't be mistaken for one from the goods. The tests price on 4
        // May, inside the span of the adjustment.
        c->exec(QStringLiteral("insert into TJD_MX(ID,XH,SPBM,LSJ,HYJ,ZK_HY) values('TJ1',1,'P4',70,68,60)"));
        // C1 bought P1 at 66 on an audited ticket.
        c->exec(QStringLiteral("insert into XSD_ZB(ID,RQ,DWBM,SH) values('L1',?,'C1','T')"),
                {c->toDb(QDateTime(QDate(2026, 4, 1), QTime(10, 0)))});
        // 66 equals none of the price columns of P1, so it can only come from this ticket.
        c->exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,DJ,SL) values('L1',1,'P1',66,1)"));
    }

    // Stock is not required, so that P4 without a stock row is found too; the department is still
    // given because the stock cost is read from it. If nothing is found, the failure is recorded
    // and an empty record returned, as front() on an empty result is undefined.
    sales::SaleGoods goods(const QString &code)
    {
        sales::GoodsQuery q;
        q.text = code;
        q.mode = sales::GoodsMode::Code;
        q.stockDept = QStringLiteral("01");
        q.requireStock = false;
        auto found = sales::FindSaleGoods(*c, q);
        EXPECT_EQ(found.size(), 1u) << code.toStdString();
        return found.empty() ? sales::SaleGoods{} : found.front();
    }
};

TEST_P(SalesPricingTest, PriceColumnFromTheCustomerAndTheSalesType)
{
    struct Case {
        int DWLX;
        double SYZK;
        const char *SYJG, *salesType;
        double ordinaryCap;
        const char *column;
        double cap;
    };
    // For DWLX 3 the customer's own SYJG picks the column, whatever the sales type is, and an
    // unknown name falls back to LSJ. SYZK becomes the cap, with 0 meaning no discount, that is
    // 100. For the other types the sales type picks PFJ or LSJ and SYZK is ignored: the customer
    // with 90 still gets 100.
    const Case cases[] = {
        {3, 90, "会员价", "零售", 100, "HYJ", 90}, {3, 0, "定价", "批发", 100, "PRICE", 100},
        {3, 85, "批发价", "零售", 100, "PFJ", 85}, {3, 95, "未知", "零售", 100, "LSJ", 95},
        {4, 90, "会员价", "批发", 100, "PFJ", 100}, {4, 0, "", "零售", 100, "LSJ", 100},
        {1, 0, "", "零售", 93, "LSJ", 93}, // the order keeps its cap for anyone but a member
    };
    for (const Case &k : cases) {
        sales::PricingCustomer p;
        p.DWLX = k.DWLX, p.SYZK = k.SYZK, p.SYJG = QString::fromUtf8(k.SYJG);
        const auto choice = sales::SelectPriceColumn(&p, QString::fromUtf8(k.salesType), k.ordinaryCap);
        EXPECT_EQ(choice.column, QLatin1String(k.column)) << k.SYJG;
        EXPECT_DOUBLE_EQ(choice.cap, k.cap) << k.SYJG;
    }
    // Without a customer the sales type alone decides.
    EXPECT_EQ(sales::SelectPriceColumn(nullptr, QStringLiteral("批发")).column, QLatin1String("PFJ"));
}

TEST_P(SalesPricingTest, EachPricingPathOnANewLine)
{
    // The kind tells how to read value: a unit price, or a discount in percent of the list price.
    // DJ and ZK are what the line must show after apply(). P1 and P4 have a list price of 100,
    // where both numbers look the same; the rows of P2 and P3 keep them apart.
    struct Case {
        const char *what, *goods, *column;
        double cap, period;
        bool lastPrice;
        const char *customer;
        bool capColumnPrice, repricing;
        LinePrice::Kind kind;
        double value, DJ, ZK;
    };
    // The lower of cap and period discount applies, not their product: 90 * 0.85 = 76.5. On the
    // PRICE column the goods' own ZK_HY joins in, and the lowest wins: 88 against a cap of 90, but
    // 80 against a cap of 80. Adjusted prices, the last price and the list price of goods that are
    // not discountable stay uncut. An empty column gives 0 on entry, while repricing takes the
    // list price with the cap, 200 * 0.9 = 180.
    const Case cases[] = {
        {"retail price", "P1", "LSJ", 100, 100, false, "", true, false, LinePrice::UnitPrice, 95, 95, 95},
        {"wholesale price", "P1", "PFJ", 100, 100, false, "", true, false, LinePrice::UnitPrice, 80, 80, 80},
        {"member price under its discount", "P1", "HYJ", 90, 100, false, "", true, false, LinePrice::UnitPrice, 81, 81,
         81},
        {"period discount below the member's", "P1", "HYJ", 90, 85, false, "", true, false, LinePrice::UnitPrice, 76.5,
         76.5, 76.5},
        {"list price: the goods' member discount", "P1", "PRICE", 90, 100, false, "", true, false, LinePrice::Discount,
         88, 88, 88},
        {"list price: the cap below it", "P1", "PRICE", 80, 100, false, "", true, false, LinePrice::Discount, 80, 80,
         80},
        {"list price: ZK_HY 0 counts as 100", "P3", "PRICE", 100, 100, false, "", true, false, LinePrice::Discount,
         100, 200, 100},
        {"not discountable: list price", "P2", "HYJ", 90, 85, false, "", true, false, LinePrice::UnitPrice, 50, 50,
         100},
        {"adjusted price, without the caps", "P4", "LSJ", 90, 85, false, "", true, false, LinePrice::UnitPrice, 70, 70,
         70},
        {"adjusted member discount", "P4", "PRICE", 100, 100, false, "", true, false, LinePrice::Discount, 60, 60, 60},
        {"the customer's last price", "P1", "LSJ", 90, 85, true, "C1", true, false, LinePrice::UnitPrice, 66, 66, 66},
        {"last price ticked, none there", "P1", "LSJ", 100, 100, true, "C2", true, false, LinePrice::UnitPrice, 95, 95,
         95},
        {"the order: column price as it stands", "P1", "HYJ", 80, 100, false, "", false, false, LinePrice::UnitPrice,
         90, 90, 90},
        {"entry: an empty column prices 0", "P3", "HYJ", 90, 100, false, "", true, false, LinePrice::UnitPrice, 0, 0,
         0},
        {"repricing: an empty column falls back to the list price", "P3", "HYJ", 90, 100, false, "", true, true,
         LinePrice::UnitPrice, 180, 180, 90},
    };
    sales::SalesPricing pricing(*c);
    const core::LineDecimals d;
    for (const Case &k : cases) {
        PricingContext ctx;
        ctx.priceColumn = QString::fromLatin1(k.column);
        ctx.cap = k.cap, ctx.periodDiscount = k.period, ctx.useLastPrice = k.lastPrice;
        ctx.customerCode = QString::fromLatin1(k.customer);
        ctx.capColumnPrice = k.capColumnPrice;
        // The date decides whether the adjustment of P4 is in force, and the customer code set
        // above is looked at only when the last price is asked for.
        ctx.stockDept = QStringLiteral("01"), ctx.date = QDate(2026, 5, 4);
        const sales::SaleGoods g = goods(QString::fromLatin1(k.goods));
        const LinePrice p = pricing.priceOf(ctx, g, k.repricing);
        EXPECT_EQ(p.kind, k.kind) << k.what;
        EXPECT_DOUBLE_EQ(p.value, k.value) << k.what;
        core::DocLine line;
        // The list price and the quantity must be on the line before apply(), which works out the
        // discount from the one and the amounts from the other. For 180 on a list price of 200
        // that is ZK 90, JE 360 and HJ 400.
        line.PRICE = g.PRICE, line.SL = 2;
        sales::SalesPricing::apply(line, p, k.repricing, d);
        EXPECT_DOUBLE_EQ(line.DJ, k.DJ) << k.what;
        EXPECT_DOUBLE_EQ(line.ZK, k.ZK) << k.what;
        EXPECT_DOUBLE_EQ(line.JE, k.DJ * 2) << k.what;
        // HJ stays at the list price whatever the discount, so HJ less JE is the discount given.
        EXPECT_DOUBLE_EQ(line.HJ, g.PRICE * 2) << k.what;
    }
}

TEST_P(SalesPricingTest, RepricingALineReadsTheGoodsAgain)
{
    sales::SalesPricing pricing(*c);
    PricingContext ctx;
    ctx.priceColumn = QStringLiteral("PFJ");
    ctx.stockDept = QStringLiteral("01"), ctx.date = QDate(2026, 5, 4);
    // The goods are read from the database by code. The PFJ column gives 80, and the cap, left at
    // its default, does not reduce it.
    EXPECT_DOUBLE_EQ(pricing.repriceOf(ctx, QStringLiteral("P1"), true, 100).value, 80);
    // A line marked not discountable keeps its own list price.
    EXPECT_DOUBLE_EQ(pricing.repriceOf(ctx, QStringLiteral("P1"), false, 123).value, 123);
    // The cap of 70 is lower than the 88 that P1 has as member discount, so 70 is returned, as a
    // discount and not as a price.
    ctx.priceColumn = QStringLiteral("PRICE"), ctx.cap = 70;
    const LinePrice p = pricing.repriceOf(ctx, QStringLiteral("P1"), true, 100);
    EXPECT_EQ(p.kind, LinePrice::Discount);
    EXPECT_DOUBLE_EQ(p.value, 70);
}

TEST_P(SalesPricingTest, BelowCostIsRefusedWithoutTheRight)
{
    struct Case {
        double cost, price;
        bool gift, canLowPrice, warn;
        sales::BelowCost answer;
    };
    // A price equal to the cost is not below it, and a gift at 0 passes without the right. Without
    // the right the answer is Refuse whether or not the warning is switched on; the warning only
    // chooses between Ask and Pass for those who have the right.
    const Case cases[] = {
        {20, 19.99, false, false, false, sales::BelowCost::Refuse}, {20, 19.99, false, false, true, sales::BelowCost::Refuse},
        {20, 19.99, false, true, true, sales::BelowCost::Ask},      {20, 19.99, false, true, false, sales::BelowCost::Pass},
        {20, 20, false, false, true, sales::BelowCost::Pass},       {20, 0, true, false, true, sales::BelowCost::Pass},
    };
    for (const Case &k : cases)
        EXPECT_EQ(sales::CheckBelowCost(k.cost, k.price, k.gift, k.canLowPrice, k.warn), k.answer)
            << k.cost << " " << k.price << " " << k.gift << k.canLowPrice << k.warn;
}

TEST_P(SalesPricingTest, PointsByRuleAndByAmount)
{
    struct Case {
        const char *rule;
        double SL, JE, XSML, points;
    };
    // The first number of a rule picks the base, the second the rate: 3-5 gives 5 percent of 200 =
    // 10, 2-2 gives 2 for each of 3 pieces = 6, and 4-50 gives half of the margin of 40 = 20. A
    // rate of 0, a negative one, letters or a missing dash give no points and no error.
    const Case cases[] = {{"3-5", 1, 200, 0, 10}, {"1-10", 1, 95, 0, 9.5}, {"2-2", 3, 30, 0, 6},
                          {"4-50", 1, 100, 40, 20}, {"3-0", 1, 200, 0, 0},  {"3-x", 1, 200, 0, 0},
                          {"35", 1, 200, 0, 0},     {"3--2", 1, 200, 0, 0}};
    for (const Case &k : cases)
        EXPECT_DOUBLE_EQ(sales::RulePoints(QString::fromLatin1(k.rule), k.SL, k.JE, k.XSML, 2), k.points) << k.rule;

    sales::LineTotals t;
    t.pointsAmount = 100;
    // The second and third arguments are taken off the amount before the fourth divides it: (100 -
    // 20) / 1 = 80, and the flag doubles that to 160.
    EXPECT_DOUBLE_EQ(sales::EarnedPoints(t, 20, 0, 1, false, 2), 80);
    EXPECT_DOUBLE_EQ(sales::EarnedPoints(t, 20, 0, 1, true, 2), 160);
    EXPECT_DOUBLE_EQ(sales::EarnedPoints(t, 0, 0, 0, false, 2), 100); // JF 0 read as 1
    t.rulePoints = 5;
    // (100 - 10) / 2 = 45, plus the 5 points from rules, which are not divided.
    EXPECT_DOUBLE_EQ(sales::EarnedPoints(t, 0, 10, 2, false, 2), 50);
    t.pointsAmount = 0, t.rulePoints = 0;
    EXPECT_DOUBLE_EQ(sales::EarnedPoints(t, 10, 0, 1, true, 2), -10); // not doubled below 0
}

TEST_P(SalesPricingTest, TotalsCostsAndMargins)
{
    // Loading an ID that doesn't exist gives both sets their columns without rows. The lines and
    // the header are then filled in memory, and the test saves neither.
    db::Dataset lines(*c, QStringLiteral("XSD_MX"), {QStringLiteral("ID"), QStringLiteral("XH")});
    lines.load(QStringLiteral("select * from XSD_MX where ID=?"), {QStringLiteral("none")});
    db::Dataset header(*c, QStringLiteral("XSD_ZB"), {QStringLiteral("ID")});
    header.load(QStringLiteral("select * from XSD_ZB where ID=?"), {QStringLiteral("none")});
    // The totals are written into row 0 of the header, which has to exist first.
    header.appendRow();
    // goods, SL, JE, HJ, CBJJ, gift, JF, rule
    const std::tuple<const char *, double, double, double, double, const char *, const char *, const char *> rows[] = {
        {"P1", 2, 180, 200, 20, "F", "T", ""}, {"P1", 1, 0, 100, 20, "T", "F", ""}, {"P3", 1, 200, 200, 30, "F", "T", "3-5"},
        {"", 9, 99, 99, 9, "F", "T", ""}};
    for (const auto &[g, sl, je, hj, cb, zp, jf, rule] : rows) {
        const int r = lines.appendRow();
        lines.setValue(r, "SPBM", QString::fromLatin1(g));
        lines.setValue(r, "SL", sl), lines.setValue(r, "JE", je), lines.setValue(r, "HJ", hj);
        lines.setValue(r, "CBJJ", cb), lines.setValue(r, "ZP", QString::fromLatin1(zp));
        lines.setValue(r, "JF", QString::fromLatin1(jf)), lines.setValue(r, "JFGZ", QString::fromLatin1(rule));
    }
    // The last row has no goods and is left out; with it the quantity would be 13. The others give
    // 2 + 1 + 1 = 4 pieces and a cost of 2 * 20 + 20 + 30 = 90.
    const sales::LineTotals t = sales::RecalcTicketTotals(lines, &header, 2);
    EXPECT_DOUBLE_EQ(t.SL, 4);
    EXPECT_DOUBLE_EQ(t.JE, 380);
    EXPECT_DOUBLE_EQ(t.XSCB, 90);
    EXPECT_DOUBLE_EQ(t.ZKJE, 20); // the gift line has none
    // Only the first line counts by amount: the gift is marked without points, and the line with
    // rule 3-5 earns 5 percent of 200 = 10 through rulePoints instead.
    EXPECT_DOUBLE_EQ(t.pointsAmount, 180);
    EXPECT_DOUBLE_EQ(t.rulePoints, 10);
    // A gift is no discount of 100 percent: the cell stays empty and its list amount of 100 is not
    // added to ZKJE. Its cost still counts, which makes the margin 0 - 20 = -20.
    EXPECT_TRUE(lines.value(1, "ZKJE").isNull());
    EXPECT_DOUBLE_EQ(lines.value(1, "XSML").toDouble(), -20);
    // 380 less the cost of 90. ZHJ below is 200 + 100 + 200 and so does include the list amount of
    // the gift.
    EXPECT_DOUBLE_EQ(header.value(0, "ZML").toDouble(), 290);
    EXPECT_DOUBLE_EQ(header.value(0, "ZHJ").toDouble(), 500);
}

TEST_P(SalesPricingTest, GoodsLookupOfLineEntry)
{
    struct Case {
        const char *text;
        sales::GoodsMode mode;
        bool requireStock, allowNegative;
        const char *found; // codes joined
    };
    // Allowing negative stock lifts the stock condition even where stock is required, which is how
    // P4 gets into the list. The initials are stored in capitals and typed in small letters, so
    // case must not matter. Empty text finds nothing instead of everything.
    const Case cases[] = {
        {"6900000000011", sales::GoodsMode::Barcode, true, false, "P1"},   // exact barcode
        {"00028", sales::GoodsMode::Barcode, true, false, "P2"},           // barcode ending
        {"000000001", sales::GoodsMode::Cell, true, false, "P3"},         // ISBN ending
        {"pg", sales::GoodsMode::Cell, true, false, "P1,P2,P3"},           // initials, in stock only
        {"pg", sales::GoodsMode::Cell, true, true, "P1,P2,P3,P4"},         // negative stock: all
        {"P4", sales::GoodsMode::Code, true, false, ""},                   // no stock row
        {"P4", sales::GoodsMode::Code, false, false, "P4"},                // the return finds it
        {"6900000000042", sales::GoodsMode::Barcode, true, true, "P4"},
        {"%", sales::GoodsMode::Cell, false, false, ""},                   // typed wildcards match themselves
        {"", sales::GoodsMode::Barcode, false, false, ""},
    };
    for (const Case &k : cases) {
        sales::GoodsQuery q;
        q.text = QString::fromLatin1(k.text), q.mode = k.mode, q.stockDept = QStringLiteral("01");
        q.requireStock = k.requireStock, q.allowNegativeStock = k.allowNegative;
        QStringList codes;
        // Other goods in the table may match the same text. Dropping them here keeps the
        // comparison to the four goods of this test; the joined string also checks that they come
        // in code order.
        for (const sales::SaleGoods &g : sales::FindSaleGoods(*c, q))
            if (g.BM.startsWith(QLatin1Char('P')))
                codes << g.BM;
        EXPECT_EQ(codes.join(QLatin1Char(',')), QLatin1String(k.found)) << k.text;
    }
    const sales::SaleGoods p4 = goods(QStringLiteral("P4"));
    EXPECT_DOUBLE_EQ(sales::EntryCost(p4, true), 30); // no stock cost: the purchase price
    // P1 has a stock row, so its cost of 20 is used and not the purchase price of 30.
    EXPECT_DOUBLE_EQ(sales::EntryCost(goods(QStringLiteral("P1")), true), 20);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SalesPricingTest, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL),
                         rtest::kindName);

} // namespace
