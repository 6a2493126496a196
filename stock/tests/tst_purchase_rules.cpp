// Rules of the purchase documents as tables of cases on both kinds: the
// return's price fallback, the whole-bill discount of hot key 409, the open
// amounts, goods entry (scan adding-up, stock of returns), the settlement
// rows of a method, and the three order generators.
#include "PurchaseFixture.h"
#include "business/DocumentGoods.h"
#include "stock/CG_DHDService.h"
#include "stock/CG_RKDService.h"
#include "stock/CG_THDService.h"
#include "stock/OrderGenerators.h"

#include <array>

using namespace stock;

namespace {

// Tests drive the bill services through open and compare the resulting datasets, while background
// documents go straight into the tables with addBill. Tests that loop over cases share one
// database for the whole loop, so each must clear or restore what it changes.
class PurchaseRules : public PurchaseFixture<PurchaseRules> {
protected:
    // Runs the search the given service builds for this text and entry mode, so the same text can
    // find different goods on a return and on a receipt. The caller owns the dataset.
    std::unique_ptr<db::Dataset> goods(const QString &text, business::GoodsEntry mode, PurchaseBillService &s)
    {
        auto g = std::make_unique<db::Dataset>(*c, QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
        business::LoadDocumentGoods(*c, s.goodsSearch(text, mode), *g);
        return g;
    }
    // Lets a test pass the result of goods() directly; the temporary lives until the whole
    // expression is done, and the codes are copied out before that.
    static QStringList codes(const std::unique_ptr<db::Dataset> &g) { return codes(*g); }
    static QStringList codes(const db::Dataset &g)
    {
        QStringList out;
        for (int r = 0; r < g.rowCount(); ++r)
            out << g.value(r, "BM").toString();
        return out;
    }
    // Writes each line as code=quantity, such as P1=7.5, so one list comparison checks goods,
    // quantities and order together.
    static QStringList codes(const std::vector<SuggestedLine> &lines)
    {
        QStringList out;
        for (const auto &l : lines)
            out << l.SPBM + QLatin1Char('=') + QString::number(l.DHSL);
        return out;
    }
    // Carries the operator's rights and supplier S1. The supplier narrows the stock limit
    // suggestions only once limitBySupplier is set, and department and category keep the defaults
    // of the struct until a test sets them.
    GeneratorScope scope()
    {
        GeneratorScope s;
        s.loginName = session.login.LoginName;
        s.deptRights = session.rights.DeptRights;
        s.supplier = QStringLiteral("S1");
        return s;
    }
    // Writes an audited or unaudited bill without going through a service. The kind becomes part
    // of the table names, so it must be one of the document prefixes; zz, the terminated mark, is
    // used for DHD only.
    void addBill(const char *kind, const QString &id, const QString &dept, const QDate &day, const char *sh,
                 const std::vector<std::pair<QString, double>> &lines, const char *zz = "F")
    {
        const QString k = QString::fromLatin1(kind);
        // Orders are dated 10:00, the other kinds 23:59:59. A sale on the last day of a range is
        // thus found only if that day counts in full, and one on the day before the range misses
        // it by a second.
        if (k == QLatin1String("DHD"))
            c->exec(QStringLiteral("insert into DHD_ZB(ID,RQ,BMBM,SH,ZZ) values(?,?,?,?,?)"),
                    {id, QDateTime(day, QTime(10, 0)), dept, QString::fromLatin1(sh), QString::fromLatin1(zz)});
        else
            c->exec(QStringLiteral("insert into %1_ZB(ID,RQ,BMBM,SH) values(?,?,?,?)").arg(k),
                    {id, QDateTime(day, QTime(23, 59, 59)), dept, QString::fromLatin1(sh)});
        int xh = 0;
        // Order lines also get WDSL equal to SL, meaning nothing has been delivered yet. The
        // conditional evaluates one of its two lists, so ++xh runs once per line and numbers them
        // from 1.
        for (const auto &[g, sl] : lines)
            c->exec(QStringLiteral("insert into %1_MX(ID,XH,SPBM,SL%2) values(?,?,?,?%3)")
                        .arg(k, k == QLatin1String("DHD") ? QStringLiteral(",WDSL") : QString(),
                             k == QLatin1String("DHD") ? QStringLiteral(",?") : QString()),
                    k == QLatin1String("DHD") ? QVariantList{id, ++xh, g, sl, sl} : QVariantList{id, ++xh, g, sl});
    }
};

TEST_P(PurchaseRules, ReturnPriceFallsBackInOrder)
{
    // Each case removes one more source of the price until only the header discount is left. ZK is
    // the price as a percentage of the list price 10: 7 gives 70, and a header discount of 90
    // gives a price of 9.
    struct Case {
        const char *name;
        bool lastPriceBox;
        double lastPrice, jhj, cost, headerDiscount;
        double DJ, ZK;
    };
    // P1 lists at 10.
    const Case cases[] = {
        {"last price of the supplier", true, 7, 8, 6, 100, 7, 70},
        {"box unticked: purchase price", false, 7, 8, 6, 100, 8, 80},
        {"no last price: purchase price", true, 0, 8, 6, 100, 8, 80},
        {"stock cost", true, 0, 0, 6, 100, 6, 60},
        {"header discount", true, 0, 0, 0, 90, 9, 90},
    };
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The database outlives the loop round, so an earlier receipt or stock row would otherwise
        // supply a price this case says is missing.
        c->exec(QStringLiteral("delete from RKD_ZB"));
        c->exec(QStringLiteral("delete from RKD_MX"));
        c->exec(QStringLiteral("delete from KC_KCDTB"));
        c->exec(QStringLiteral("update BM_SP set JHJ=? where BM='P1'"), {k.jhj});
        // A last price of 0 stands for no earlier receipt at all. The receipt is audited and from
        // supplier S1, which is what makes its price count for the return.
        if (k.lastPrice > 0) {
            c->exec(QStringLiteral("insert into RKD_ZB(ID,RQ,DWBM,SH) values('R0',?,'S1','T')"), {QDateTime(QDate(2026, 1, 1), {})});
            c->exec(QStringLiteral("insert into RKD_MX(ID,XH,SPBM,SL,DJ) values('R0',1,'P1',1,?)"), {k.lastPrice});
        }
        // The quantity stays 5 even when the cost is 0, because a return finds only goods in stock
        // and the search below must yield P1 in each case.
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','P1',5,?,?)"), {k.cost * 5, k.cost});
        auto t = open<PurchaseReturnService>(QStringLiteral("THD%1").arg(++n));
        fillHeader(*t);
        t->useLastPrice = k.lastPriceBox;
        // Set while the bill has no goods yet, so it acts as the fallback for the line filled next
        // and not as a recalculation of existing ones.
        if (k.headerDiscount != 100)
            t->setWholeDiscount(k.headerDiscount);
        auto g = goods(QStringLiteral("P1"), business::GoodsEntry::Picked, *t);
        ASSERT_EQ(g->rowCount(), 1);
        t->fillLine(0, *g, 0);
        EXPECT_DOUBLE_EQ(t->lines()->value(0, "DJ").toDouble(), k.DJ);
        EXPECT_DOUBLE_EQ(t->lines()->value(0, "ZK").toDouble(), k.ZK);
        // A newly filled line has quantity 1, so its amount equals its price.
        EXPECT_DOUBLE_EQ(t->lines()->value(0, "JE").toDouble(), k.DJ);
        EXPECT_DOUBLE_EQ(t->lines()->value(0, "SL").toDouble(), 1);
    }
}

TEST_P(PurchaseRules, ReturnsFindOnlyGoodsInStockUnlessNegativeStockIsAllowed)
{
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','P1',2,16,8),('01','P2',0,0,0),"
                           "('02','P2',5,50,10)"));
    auto t = open<PurchaseReturnService>(QStringLiteral("THD1"));
    fillHeader(*t);
    // P2 has 5 pieces in department 02 but 0 in 01, the department of the bill, so stock elsewhere
    // does not help.
    EXPECT_EQ(codes(goods(QStringLiteral("P2"), business::GoodsEntry::Picked, *t)), QStringList{});
    EXPECT_EQ(codes(goods(QStringLiteral("P"), business::GoodsEntry::Typed, *t)), QStringList{}) << "JP does not hold P";
    EXPECT_EQ(codes(goods(QStringLiteral("B"), business::GoodsEntry::Typed, *t)), QStringList{QStringLiteral("P1")});
    // The return is already open at this point: the search reads the option each time it is built,
    // and P2 with stock 0 now appears as well.
    session.options.AllowNegativeStock = true;
    EXPECT_EQ(codes(goods(QStringLiteral("B"), business::GoodsEntry::Typed, *t)),
              (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
    // The receipt finds enabled goods by barcode, code or initials, stock or not.
    auto r = open<PurchaseReceiptService>(QStringLiteral("RKD1"));
    EXPECT_EQ(codes(goods(QStringLiteral("690002"), business::GoodsEntry::Scanned, *r)), QStringList{QStringLiteral("P2")});
    EXPECT_EQ(codes(goods(QStringLiteral("xp"), business::GoodsEntry::Typed, *r)), QStringList{}) << "P3 is not enabled";
    // A percent sign that is typed in must not act as a wildcard, or it would list the whole goods
    // table.
    EXPECT_EQ(codes(goods(QStringLiteral("%"), business::GoodsEntry::Typed, *r)), QStringList{});
}

TEST_P(PurchaseRules, WholeBillDiscount)
{
    // The percentage is rounded to two places first, then each price, then the amount follows from
    // the rounded price. 87.555 becomes 87.56, 10 x 0.8756 becomes 8.76, and 3 x 8.76 is 26.28.
    // Text that is no number counts as 100, no discount.
    struct Case {
        const char *typed;
        double ZDZK;
        double DJ1, JE1, DJ2, JE2;
    };
    // Lines: P1 list 10 x 3, P2 list 20 x 1.
    const Case cases[] = {
        {"85", 85, 8.5, 25.5, 17, 17},
        {"87.555", 87.56, 8.76, 26.28, 17.51, 17.51},
        {"abc", 100, 10, 30, 20, 20},
        {"", 100, 10, 30, 20, 20},
        {"1e2", 100, 10, 30, 20, 20},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        auto r = open<PurchaseReceiptService>(QStringLiteral("RKD1"));
        fillHeader(*r);
        // The entered prices 7 and 11 differ from the list prices on purpose. The discount starts
        // from the list price, so 85 gives 8.5 and not 5.95, and 100 brings the lines back to 10
        // and 20.
        setLine(*r, 0, QStringLiteral("P1"), 3, 7);
        setLine(*r, 1, QStringLiteral("P2"), 1, 11);
        const double zdzk = WholeDiscountFromText(QString::fromLatin1(k.typed));
        EXPECT_DOUBLE_EQ(zdzk, k.ZDZK);
        r->setWholeDiscount(zdzk);
        EXPECT_DOUBLE_EQ(r->headerValue("ZDZK").toDouble(), k.ZDZK);
        const db::Dataset &l = *r->lines();
        EXPECT_DOUBLE_EQ(l.value(0, "DJ").toDouble(), k.DJ1);
        EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), k.JE1);
        EXPECT_DOUBLE_EQ(l.value(1, "DJ").toDouble(), k.DJ2);
        EXPECT_DOUBLE_EQ(l.value(1, "JE").toDouble(), k.JE2);
        EXPECT_DOUBLE_EQ(r->headerValue("ZJE").toDouble(), k.JE1 + k.JE2);
        // 50 is the bill at list prices, 3 x 10 + 1 x 20. With 85 percent the lines come to 42.5
        // and the discount total to 7.5.
        EXPECT_DOUBLE_EQ(r->headerValue("ZZK").toDouble(), 50 - k.JE1 - k.JE2);
        // A goods item entered afterwards without any price takes the discount.
        c->exec(QStringLiteral("update BM_SP set JHJ=0 where BM='P1'"));
        const int row = r->lineForScan(QStringLiteral("P1"), 1);
        auto g = goods(QStringLiteral("P1"), business::GoodsEntry::Picked, *r);
        r->fillLine(row, *g, 0);
        EXPECT_DOUBLE_EQ(l.value(row, "ZK").toDouble(), k.ZDZK);
        // Puts the purchase price back so that the next case starts from the same goods row.
        c->exec(QStringLiteral("update BM_SP set JHJ=8 where BM='P1'"));
    }
}

TEST_P(PurchaseRules, OpenAmounts)
{
    // YJS is the total less the reduction, WJS what is left after the payment, and EJS the
    // payment. 100 - 10.5 = 89.5, less 40 leaves 49.5. Paying 120 on 100 leaves -20, which is not
    // cut off at zero.
    struct Case {
        double ZJE, TJE, XJS;
        double YJS, WJS, EJS;
    };
    const Case cases[] = {
        {100, 0, 0, 100, 100, 0},
        {100, 0, 100, 100, 0, 100},
        {100, 10.5, 40, 89.5, 49.5, 40},
        {100, 0, 120, 100, -20, 120},
        {0.3, 0.1, 0.1, 0.2, 0.1, 0.1},
    };
    for (const bool isReturn : {false, true}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::to_string(k.ZJE) + "/" + std::to_string(k.TJE) + "/" + std::to_string(k.XJS));
            // Held by the base class because receipts and returns must follow the same rule
            // through the same calls.
            std::unique_ptr<PurchaseBillService> s;
            if (isReturn)
                s = open<PurchaseReturnService>(QStringLiteral("THD1"));
            else
                s = open<PurchaseReceiptService>(QStringLiteral("RKD1"));
            fillHeader(*s);
            // One piece at price ZJE makes the bill total equal to ZJE.
            setLine(*s, 0, QStringLiteral("P1"), 1, k.ZJE);
            s->setReduction(k.TJE);
            s->setPaidNow(k.XJS);
            EXPECT_DOUBLE_EQ(s->headerValue("YJS").toDouble(), k.YJS);
            EXPECT_DOUBLE_EQ(s->headerValue("WJS").toDouble(), k.WJS);
            EXPECT_DOUBLE_EQ(s->headerValue("EJS").toDouble(), k.EJS);
            ASSERT_EQ(s->settlement()->rowCount(), 1);
            EXPECT_DOUBLE_EQ(s->settlement()->value(0, "JSJE").toDouble(), k.XJS);
            // A line change moves the amounts along.
            s->lines()->setValue(0, "SL", 2);
            s->lineChanged(0, QStringLiteral("SL"));
            EXPECT_DOUBLE_EQ(s->headerValue("YJS").toDouble(), std::round((k.ZJE * 2 - k.TJE) * 100) / 100);
        }
    }
}

TEST_P(PurchaseRules, SettlementRowsFollowTheMethod)
{
    auto r = open<PurchaseReceiptService>(QStringLiteral("RKD1"));
    fillHeader(*r);
    setLine(*r, 0, QStringLiteral("P1"), 5, 10);
    // Paid before the method is chosen, so the switch to several methods has to carry the 30 over
    // to the new rows.
    r->setPaidNow(30);
    // This reference is used across the setMethod calls, so the service must refill the same
    // dataset and not replace it with another one.
    db::Dataset &js = *r->settlement();
    r->setMethod(QStringLiteral("9"));
    EXPECT_EQ(r->headerValue("JSFSMC").toString(), QStringLiteral("多种方式"));
    ASSERT_EQ(js.rowCount(), 2);
    EXPECT_EQ(js.value(0, "BM").toString(), QStringLiteral("1"));
    EXPECT_EQ(js.value(1, "BM").toString(), QStringLiteral("2"));
    EXPECT_EQ(js.value(1, "XH").toInt(), 2);
    EXPECT_DOUBLE_EQ(js.value(0, "JSJE").toDouble(), 30);
    EXPECT_TRUE(js.value(1, "JSJE").isNull());
    // Splits the payment by hand, 10 and 20, and gives the second row a number. A new paid amount
    // discards that split: the full 25 goes to the first row and the second loses both its amount
    // and its PH.
    js.setValue(0, "JSJE", 10);
    js.setValue(1, "JSJE", 20);
    js.setValue(1, "PH", QStringLiteral("123"));
    r->setPaidNow(25);
    EXPECT_DOUBLE_EQ(js.value(0, "JSJE").toDouble(), 25);
    EXPECT_TRUE(js.value(1, "JSJE").isNull());
    EXPECT_TRUE(js.value(1, "PH").isNull());
    // Going back to a single method drops the extra row and takes that method's own account.
    r->setMethod(QStringLiteral("2"));
    ASSERT_EQ(js.rowCount(), 1);
    EXPECT_EQ(js.value(0, "KMBM").toString(), QStringLiteral("1002"));
    // The order offers cash and bank only, one row with the prepayment.
    auto o = open<PurchaseOrderService>(QStringLiteral("DHD1"));
    EXPECT_EQ(o->methods().size(), 2u);
    o->setMethod(QStringLiteral("1"));
    // The prepayment is rounded to two places before it reaches the settlement row: 12.345 becomes
    // 12.35.
    o->setPrepayment(12.345);
    ASSERT_EQ(o->settlement()->rowCount(), 1);
    EXPECT_DOUBLE_EQ(o->settlement()->value(0, "JSJE").toDouble(), 12.35);
}

TEST_P(PurchaseRules, ScansAddUpOnOneLineWhenAsked)
{
    for (const bool addUp : {true, false}) {
        auto r = open<PurchaseReceiptService>(QStringLiteral("RKD1"));
        fillHeader(*r);
        r->addUp = addUp;
        for (int i = 0; i < 2; ++i) {
            auto g = goods(QStringLiteral("690001"), business::GoodsEntry::Scanned, *r);
            // A negative result means there is no line to fill, so it must not reach fillLine.
            // With addUp the second scan of P1 has to end up as quantity 2 on the first line;
            // without it the scan gets a line of its own.
            const int row = r->lineForScan(QStringLiteral("P1"), 0);
            if (row >= 0)
                r->fillLine(row, *g, 0);
        }
        const db::Dataset &l = *r->lines();
        if (addUp) {
            ASSERT_EQ(l.rowCount(), 1);
            EXPECT_DOUBLE_EQ(l.value(0, "SL").toDouble(), 2);
            // Two pieces at the purchase price of 8, not at the list price of 10.
            EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 16);
        } else {
            ASSERT_EQ(l.rowCount(), 2);
            EXPECT_DOUBLE_EQ(l.value(1, "SL").toDouble(), 1);
        }
        EXPECT_DOUBLE_EQ(r->headerValue("ZSL").toDouble(), 2);
    }
}

TEST_P(PurchaseRules, GeneratorFromStockLimits)
{
    // P1 min 3 max 10; P2 gets max 6 and no minimum; P3 is not enabled.
    c->exec(QStringLiteral("update BM_SP set MIN_KC=0,MAX_KC=6 where BM='P2'"));
    // P3 gets limits as well, so that its absence from the results can only come from not being
    // enabled.
    c->exec(QStringLiteral("update BM_SP set MIN_KC=2,MAX_KC=9 where BM='P3'"));
    // A suggestion fills up to the maximum once stock is below the minimum: 10 - 2 = 8, while 3
    // against a minimum of 3 gives nothing. Over both departments P1 has 1 + 1.5 = 2.5, hence 7.5.
    // A stock row of 0 is not below P2's minimum of 0, but with no row at all P2 is suggested up
    // to 6.
    struct Case {
        const char *name;
        const char *stock; // insert values into KC_KCDTB
        const char *dept;
        QStringList want;
    };
    const Case cases[] = {
        {"stock 2 below the minimum", "('01','P1',2,0,0),('01','P2',1,0,0)", "%", {"P1=8"}},
        {"stock at the minimum", "('01','P1',3,0,0),('01','P2',1,0,0)", "%", {}},
        {"no stock row: up to the maximum", "('02','P1',1,0,0)", "01", {"P1=10", "P2=6"}},
        {"summed over the departments", "('01','P1',1,0,0),('02','P1',1.5,0,0),('02','P2',0,0,0)", "%", {"P1=7.5"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c->exec(QStringLiteral("delete from KC_KCDTB"));
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values") + QString::fromLatin1(k.stock));
        GeneratorScope s = scope();
        s.dept = QString::fromLatin1(k.dept);
        EXPECT_EQ(codes(SuggestFromStockLimits(*c, s)), k.want);
    }
    // With no stock rows both enabled goods would be suggested up to their maximum, so whatever is
    // missing below was removed by the category or supplier filter.
    c->exec(QStringLiteral("delete from KC_KCDTB"));
    GeneratorScope s = scope();
    s.category = QStringLiteral("0101");
    EXPECT_EQ(codes(SuggestFromStockLimits(*c, s)), QStringList{QStringLiteral("P2=6")});
    s.category = QStringLiteral("%");
    // From here only goods whose GHSBM is the scope's supplier S1 remain, which the next statement
    // makes true for P1.
    s.limitBySupplier = true;
    c->exec(QStringLiteral("update BM_SP set GHSBM='S1' where BM='P1'"));
    EXPECT_EQ(codes(SuggestFromStockLimits(*c, s)), QStringList{QStringLiteral("P1=10")});
    const auto lines = SuggestFromStockLimits(*c, s);
    ASSERT_EQ(lines.size(), 1u);
    // The suggested price is the purchase price 8, not the list price 10, and both limits travel
    // with the line.
    EXPECT_DOUBLE_EQ(lines[0].DHDJ, 8);
    EXPECT_DOUBLE_EQ(lines[0].MAXSL, 10);
    EXPECT_DOUBLE_EQ(lines[0].MINSL, 3);
}

TEST_P(PurchaseRules, GeneratorFromSalesModel)
{
    const QDate may1(2026, 5, 1), may4(2026, 5, 4);
    // The expected figures follow k x (ordered + sold) - stock - open orders: 0.75 x (10 + 6) - 3
    // - 2 = 7. Rounding comes from qtyDecimals: 0.75 x 2.9 = 2.175 gives 2.18 at two places and 2
    // at none. With k = 0 a stock of -4 still asks for 4, while a stock of 1 gives a negative
    // result and no line.
    struct Case {
        const char *name;
        double k;
        int qtyDecimals;
        // Held as a function so that the rows are written inside the loop, after the tables are
        // emptied, and not while the case table is being built.
        std::function<void()> data;
        QStringList want;
    };
    const Case cases[] = {
        {"ordered, sold, stock and open orders", 0.75, 2,
         [&] {
             addBill("XDD", "O1", "01", may1, "T", {{"P1", 10}});
             addBill("XSD", "X1", "01", may4, "T", {{"P1", 6}});
             c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('01','P1',3)"));
             addBill("DHD", "D1", "01", may1, "T", {{"P1", 2}});
         },
         {"P1=7"}},
        {"terminated and unaudited orders do not count", 0.75, 2,
         [&] {
             addBill("XSD", "X1", "01", may4, "T", {{"P1", 16}});
             addBill("DHD", "D1", "01", may1, "T", {{"P1", 2}}, "T");
             addBill("DHD", "D2", "01", may1, "F", {{"P1", 3}});
         },
         {"P1=12"}},
        {"rounded half up at the places", 0.75, 2, [&] { addBill("XSD", "X1", "01", may4, "T", {{"P1", 3}}); }, {"P1=2.25"}},
        {"0.75 x 2.9 to two places", 0.75, 2, [&] { addBill("XSD", "X1", "01", may4, "T", {{"P1", 2.9}}); }, {"P1=2.18"}},
        {"whole units", 0.75, 0, [&] { addBill("XSD", "X1", "01", may4, "T", {{"P1", 2.9}}); }, {"P1=2"}},
        {"a coefficient of 0 leaves the shortfall", 0, 2,
         [&] {
             addBill("XSD", "X1", "01", may4, "T", {{"P1", 5}});
             c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('01','P2',-4),('01','P1',1)"));
         },
         {"P2=4"}},
        {"outside the days, unaudited, other departments",
         1, 2,
         [&] {
             addBill("XSD", "X1", "01", may1.addDays(-1), "T", {{"P1", 5}});
             addBill("XSD", "X2", "01", may4.addDays(1), "T", {{"P1", 5}});
             addBill("XSD", "X3", "01", may4, "F", {{"P1", 5}});
             addBill("XSD", "X4", "02", may4, "T", {{"P2", 5}});
             // This sale is audited, in range and in the right department; it is left out because
             // P3 is not enabled.
             addBill("XSD", "X5", "01", may4, "T", {{"P3", 5}});
         },
         {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Cases reuse bill numbers such as X1 and D1, so header and line tables must both be
        // emptied, or the lines of an earlier case would join the new header.
        for (const char *t : {"XDD_ZB", "XDD_MX", "XSD_ZB", "XSD_MX", "DHD_ZB", "DHD_MX", "KC_KCDTB"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        k.data();
        GeneratorScope s = scope();
        s.dept = QStringLiteral("01");
        EXPECT_EQ(codes(SuggestFromSalesModel(*c, s, may1, may4, k.k, k.qtyDecimals)), k.want);
    }
    // Text that is no number gives 0, which by the case above still suggests goods with negative
    // stock.
    EXPECT_DOUBLE_EQ(ModelCoefficient(QStringLiteral("abc")), 0);
    EXPECT_DOUBLE_EQ(ModelCoefficient(QStringLiteral("0.75")), 0.75);
}

TEST_P(PurchaseRules, GeneratorFromPeriodSales)
{
    // Taken from the session and not from the clock, so bills and query agree on the day even if
    // midnight passes during the run.
    const QDate today = session.login.ServerDate;
    // The suggestion is the quantity sold, without taking off the stock: 2 today, 2 + 3 = 5 over
    // seven days, 5 + 4 = 9 over eight. A ceiling lists only goods with a stock row strictly below
    // it, so 6 passes under 7 but not under 6, and P2 without a row drops out. With -1 days the
    // range is empty.
    struct Case {
        const char *name;
        int days;
        std::optional<double> ceiling;
        QStringList want;
    };
    // Sold: P1 today 2, 7 days ago 3, 8 days ago 4; P2 tomorrow 9 (not yet);
    // P1 unaudited 5. Stock of P1 in 01 is 6; P2 has no row.
    addBill("XSD", "X1", "01", today, "T", {{"P1", 2}});
    addBill("XSD", "X2", "01", today.addDays(-7), "T", {{"P1", 3}});
    addBill("XSD", "X3", "01", today.addDays(-8), "T", {{"P1", 4}, {"P2", 1}});
    addBill("XSD", "X4", "01", today.addDays(1), "T", {{"P2", 9}});
    addBill("XSD", "X5", "01", today, "F", {{"P1", 5}});
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('01','P1',6)"));
    const Case cases[] = {
        {"today only", 0, std::nullopt, {"P1=2"}},
        {"seven days back", 7, std::nullopt, {"P1=5"}},
        {"eight days back", 8, std::nullopt, {"P1=9", "P2=1"}},
        {"stock below 7", 8, 7, {"P1=9"}},
        {"stock below 6", 8, 6, {}},
        {"no days", -1, std::nullopt, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(codes(SuggestFromPeriodSales(*c, scope(), k.days, k.ceiling, today)), k.want);
    }
    // Text that is no number falls back to 30 days, and blanks around a number are ignored. For
    // the ceiling, unreadable text means there is none, which differs from a ceiling of 0.
    EXPECT_EQ(PeriodDays(QStringLiteral("abc")), 30);
    EXPECT_EQ(PeriodDays(QStringLiteral(" 7 ")), 7);
    EXPECT_FALSE(StockCeiling(QStringLiteral("x")));
    EXPECT_EQ(StockCeiling(QStringLiteral("5")).value_or(0), 5);
}

TEST_P(PurchaseRules, OrderTakesGeneratedAndCopiedLines)
{
    auto o = open<PurchaseOrderService>(QStringLiteral("DHD1"));
    fillHeader(*o);
    SuggestedLine a;
    a.SPBM = QStringLiteral("P1"), a.SPMC = QStringLiteral("铅笔"), a.DHSL = 4, a.PRICE = 10, a.DHDJ = 8;
    // Copies a, so the quantity 4 carries over and only code and prices differ. Line two costs its
    // full list price, which gives no discount on it.
    SuggestedLine b = a;
    b.SPBM = QStringLiteral("P2"), b.PRICE = 20, b.DHDJ = 20;
    o->takeSuggestions({a, b}, 0);
    // Refers to the order's own lines, so the later calls show through it without fetching them
    // again.
    const db::Dataset &l = *o->lines();
    ASSERT_EQ(l.rowCount(), 2);
    EXPECT_DOUBLE_EQ(l.value(0, "WDSL").toDouble(), 4);
    // The discount follows from the prices, 8 / 10 = 80 percent. Amounts are 4 x 8 = 32 and 4 x 20
    // = 80, together 112, against 40 + 80 = 120 at list prices.
    EXPECT_DOUBLE_EQ(l.value(0, "ZK").toDouble(), 80);
    EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 32);
    EXPECT_DOUBLE_EQ(l.value(1, "HJ").toDouble(), 80);
    EXPECT_DOUBLE_EQ(o->headerValue("ZJE").toDouble(), 112);
    EXPECT_DOUBLE_EQ(o->headerValue("ZHJ").toDouble(), 120);
    o->takeSuggestions({}, 1);
    EXPECT_EQ(l.rowCount(), 2) << "no rows, no change";
    // A replenishment bill's quantities summed per goods item.
    c->exec(QStringLiteral("insert into BHD_ZB(ID,SH) values('B1','T')"));
    c->exec(QStringLiteral("insert into BHD_MX(ID,XH,SPBM,SL) values('B1',1,'P2',2),('B1',2,'P1',1),('B1',3,'P2',3)"));
    // P2 stands on two lines of the bill, 2 and 3, and arrives as one line of 5. The copied lines
    // land behind the two already there.
    o->copyReplenishment(QStringLiteral("B1"), 1);
    ASSERT_EQ(l.rowCount(), 4);
    EXPECT_EQ(l.value(2, "SPBM").toString(), QStringLiteral("P1")) << "category 01 before 0101";
    EXPECT_EQ(l.value(3, "SPBM").toString(), QStringLiteral("P2"));
    EXPECT_DOUBLE_EQ(l.value(3, "SL").toDouble(), 5);
    EXPECT_DOUBLE_EQ(l.value(3, "DJ").toDouble(), 20) << "no purchase price: the list price";
    // An earlier order's lines as they stand, all of it outstanding.
    c->exec(QStringLiteral("insert into DHD_MX(ID,XH,SPBM,SL,PRICE,ZK,DJ,JE,HJ,YDSL,WDSL) "
                           "values('D0',1,'P1',5,10,70,7,35,50,4,1)"));
    // Only order lines were written for D0, with no header, so the copy relies on the lines alone.
    // It goes behind the existing lines although row 0 is passed, and the delivered 4 and
    // outstanding 1 become 0 and 5, as nothing of the new order has arrived.
    o->copyOrder(QStringLiteral("D0"), 0);
    ASSERT_EQ(l.rowCount(), 5);
    EXPECT_DOUBLE_EQ(l.value(4, "ZK").toDouble(), 70);
    EXPECT_DOUBLE_EQ(l.value(4, "WDSL").toDouble(), 5);
    EXPECT_DOUBLE_EQ(l.value(4, "YDSL").toDouble(), 0);
}

// A TEST_P body does not run until its suite is instantiated; without this line none of the tests
// above would be executed.
PURCHASE_KINDS(PurchaseRules);

} // namespace
