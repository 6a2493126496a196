// Promotions in a sale, on both kinds: the gift rules of a goods item's
// scheme (same goods, amount off, another goods item), the amount tiers and
// the bundles, as lines are added, changed and deleted on a ticket; which
// schemes are in force, and that a new bill reads them again.
#include "sales/XS_XSDService.h"
#include "TicketFixture.h"
#include "platform/db/Dataset.h"

#include <gtest/gtest.h>
#include <variant>

using sales::GoodsMode;
using sales::SalesBillService;

namespace {

// A scheme as the test writes it; thresholds and gifts by name.
struct Scheme {
    // The value that BM_SP.ZPCX holds to tie a goods item to this scheme.
    const char *BM = "01";
    // The cases below use "0" for schemes that give goods or money on a line and "1" for the
    // amount tiers, which come off the whole ticket.
    const char *LX = "0";
    // MZSL and MZJE are the quantity and the amount to reach, ZSSL and ZSJE the pieces given or
    // the money taken off each time they are reached. A rule left at 0 takes no part in the case.
    double MZSL = 0, MZJE = 0, ZSSL = 0, ZSJE = 0;
    // Names a gift of another goods item, with ZPSL pieces each time the threshold is reached.
    const char *ZPBM = "";
    double ZPSL = 0;
    // Tier pairs: reaching JE1 takes ZS1 off the ticket, and so on. Only the highest tier reached
    // counts, so 250 against 100/200/300 gives 25 and not 10 + 25.
    double JE1 = 0, ZS1 = 0, JE2 = 0, ZS2 = 0, JE3 = 0, ZS3 = 0;
};

// Steps on the ticket: add goods with a quantity, set a line's quantity,
// delete a line (rows as the dataset holds them).
struct Add {
    const char *goods;
    double qty;
};
struct Set {
    // Counted with gift and component lines included, as they stand after the steps before, so a
    // gift inserted by an earlier Add shifts the rows below it.
    int row;
    double qty;
};
struct Del {
    int row;
};
using Step = std::variant<Add, Set, Del>;

// One expected row of the ticket after all steps. On a line giving goods, JE is 0 and HJ keeps
// their value at list price; on a line giving money, JE is the negative amount and HJ is 0.
struct Line {
    const char *SPBM;
    double SL, JE, HJ;
    bool gift;
    // The goods a line was derived from: S1 for a gift of another goods item, S7 for a bundle's
    // components. A gift of the same goods leaves it blank.
    const char *SSSP;
};

struct Case {
    const char *name;
    std::vector<Scheme> schemes;
    std::vector<std::pair<const char *, const char *>> goodsScheme; // goods → scheme
    std::vector<Step> steps;
    std::vector<Line> lines;
    // The amount the tiers take off, expected in the header; gifts and money off on a line do not
    // enter it.
    double TJE;
};

class PromotionsTest : public TicketFixture<PromotionsTest> {
protected:
    void SetUp() override
    {
        TicketFixture<PromotionsTest>::SetUp();
        // A skip inside the base SetUp only leaves that function, so without this test the
        // statements below would still run.
        if (this->IsSkipped())
            return;
        // Starts without schemes or bundles, and with 1000 of each goods item in stock, far above
        // the quantities the steps sell.
        c->exec(QStringLiteral("delete from BM_ZPCX"));
        c->exec(QStringLiteral("delete from SP_KB"));
        c->exec(QStringLiteral("update KC_KCDTB set KCSL=1000,KCJE=5000"));
        // S4 the gift goods (list price 15, cost 6); S5, S6 components of the bundle S7.
        const struct {
            const char *bm;
            double price;
            const char *kb;
        } more[] = {{"S4", 15, "F"}, {"S5", 5, "F"}, {"S6", 7, "F"}, {"S7", 50, "T"}};
        for (const auto &g : more) {
            // The same price goes into PRICE, PFJ, LSJ and HYJ, so the expected amounts do not
            // depend on which of them a line takes. JHJ is 4 while the stock row below says 6,
            // which lets the gift's cost check tell the two apart.
            c->exec(QStringLiteral("insert into BM_SP(BM,TM,MC,JP,LB,DZ_FLAG,JF_FLAG,KB_FLAG,PRICE,PFJ,LSJ,HYJ,ZK_HY,JHJ,QY_FLAG) "
                                   "values(?,?,?,?,'01','T','T',?,?,?,?,?,100,4,'T')"),
                    {QString::fromLatin1(g.bm), QStringLiteral("99") + QString::fromLatin1(g.bm),
                     QStringLiteral("商品") + QString::fromLatin1(g.bm), QString::fromLatin1(g.bm),
                     QString::fromLatin1(g.kb), g.price, g.price, g.price, g.price});
            c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,1000,6000,6)"),
                    {QString::fromLatin1(g.bm)});
        }
        // One S7 holds two S5 and one S6, so three S7 bring 6 and 3. The bundle's price of 50 is
        // independent of its components, which add up to 2 × 5 + 7 = 17.
        c->exec(QStringLiteral("insert into SP_KB(SPBM,XH,KBBM,KBMC,KBSL) values('S7',1,'S5','商品S5',2),('S7',2,'S6','商品S6',1)"));
    }

    // Stores the scheme only. It reaches a ticket when a goods item's ZPCX names its code and the
    // bill is started afterwards.
    void addScheme(const Scheme &k, const QDateTime &from, const QDateTime &to, const char *enabled = "T")
    {
        c->exec(QStringLiteral("insert into BM_ZPCX(BM,MC,LX,QSSJ,JZSJ,MZSL,MZJE,ZSSL,ZSJE,ZPBM,ZPSL,JE1,ZS1,JE2,ZS2,JE3,ZS3,QY_FLAG) "
                               "values(?,'方案',?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {QString::fromLatin1(k.BM), QString::fromLatin1(k.LX), c->toDb(from), c->toDb(to), k.MZSL, k.MZJE, k.ZSSL,
                 k.ZSJE, QString::fromLatin1(k.ZPBM), k.ZPSL, k.JE1, k.ZS1, k.JE2, k.ZS2, k.JE3, k.ZS3,
                 QString::fromLatin1(enabled)});
    }

    // Takes a bill through the whole opening sequence: number, header, remaining datasets, start,
    // customer. The start is where schemes, period discount and price adjustments are read, so
    // whatever a test wants in force must be in the database before this call. K1 must exist,
    // since front() needs a non-empty result.
    std::unique_ptr<SalesBillService> newBill()
    {
        auto s = std::make_unique<SalesBillService>(session, false);
        const QString number = s->newNumber();
        s->openHeader(number);
        s->openRest();
        s->startNew(number);
        s->takeCustomer(s->findCustomers(QStringLiteral("K1"), false).front());
        return s;
    }

    void run(SalesBillService &s, const Step &step)
    {
        db::Dataset &l = *s.lines();
        if (const auto *a = std::get_if<Add>(&step)) {
            // A new bill holds one blank line. The first goods fill it as row 0, later ones pass
            // -1 and get a line of their own; without this the blank line would stay and every
            // expected row would be off by one.
            const bool firstEmpty = l.rowCount() == 1 && l.value(0, "SPBM").toString().isEmpty();
            auto g = s.findGoods(QString::fromLatin1(a->goods), GoodsMode::Code);
            // A failed ASSERT here leaves only run(), not the test, so the caller goes on to its
            // own checks.
            ASSERT_EQ(g.size(), 1u) << a->goods;
            const int row = s.addGoods(g.front(), GoodsMode::Code, firstEmpty ? 0 : -1);
            // Writing the dataset does not recalculate by itself: the quantity goes in first, then
            // lineChanged works out the amounts and the promotions from it. That may insert or
            // remove lines, so row should not be relied on afterwards.
            l.setValue(row, "SL", a->qty);
            s.lineChanged(row, QStringLiteral("SL"));
        } else if (const auto *e = std::get_if<Set>(&step)) {
            l.setValue(e->row, "SL", e->qty);
            s.lineChanged(e->row, QStringLiteral("SL"));
        } else {
            // The service deletes the line rather than the dataset, because gifts have to go or be
            // worked out again with it.
            s.deleteLine(std::get<Del>(step).row);
        }
    }
};

// Midnight at the start of yesterday: the start of the schemes in force, and the end of the one
// that is already over.
const QDateTime kYesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0));
// A scheme ending today, without a time, holds for all of today.
const QDateTime kToday = QDateTime(QDate::currentDate(), QTime(0, 0));

TEST_P(PromotionsTest, LinesFollowTheSchemes)
{
    // The threshold is met by all lines of the goods together: 15 gives 1 piece, 15 + 10 = 25
    // gives 2. The gift line stands behind the first line of the goods and grows there instead of
    // being repeated.
    const Scheme qty{.MZSL = 10, .ZSSL = 1};
    // 10 at 20 is 200, which reaches 100 twice and takes 10 off. Another 1.5 makes 230, still
    // twice, so the amount off stays.
    const Scheme amountOff{.MZJE = 100, .ZSJE = 5};
    const Scheme both{.MZSL = 10, .MZJE = 20, .ZSSL = 1};
    // 11 units reach 5 twice, giving two S4 worth 2 × 15 = 30; at 4 units the gift line
    // disappears.
    const Scheme other{.MZSL = 5, .ZPBM = "S4", .ZPSL = 1};
    // S1 for 40 and S3 for 210 carry this scheme and make 250, the second tier. S2 for 100 does
    // not carry it and is left out; counted in, it would make 350 and wrongly reach the third
    // tier.
    const Scheme tiers{.BM = "02", .LX = "1", .JE1 = 100, .ZS1 = 10, .JE2 = 200, .ZS2 = 25, .JE3 = 300, .ZS3 = 40};
    // Read the rows in the steps with the gifts in mind: after two Adds of S1 the gift is row 1,
    // so Del{2} removes the second sale line, and Set{0, 9} then drops below 10 and removes the
    // gift. With a bundle on two lines, the components follow the first one and cover both: 1 + 2
    // = 3 bundles make 6 S5 and 3 S6.
    const Case cases[] = {
        {"same goods over two lines", {qty}, {{"S1", "01"}}, {Add{"S1", 15}, Add{"S1", 10}},
         {{"S1", 15, 150, 150, false, ""}, {"S1", 2, 0, 20, true, ""}, {"S1", 10, 100, 100, false, ""}}, 0},
        {"lowered below the threshold", {qty}, {{"S1", "01"}}, {Add{"S1", 15}, Add{"S1", 10}, Del{2}, Set{0, 9}},
         {{"S1", 9, 90, 90, false, ""}}, 0},
        {"an amount off", {amountOff}, {{"S2", "01"}}, {Add{"S2", 10}, Add{"S2", 1.5}},
         {{"S2", 10, 200, 200, false, ""}, {"S2", 0, -10, 0, true, ""}, {"S2", 1.5, 30, 30, false, ""}}, 0},
        // 12 units worth 120 reach the amount 6 times, the quantity once: the quantity counts.
        {"quantity before amount", {both}, {{"S1", "01"}}, {Add{"S1", 12}},
         {{"S1", 12, 120, 120, false, ""}, {"S1", 1, 0, 10, true, ""}}, 0},
        {"another goods item", {other}, {{"S1", "01"}}, {Add{"S1", 11}},
         {{"S1", 11, 110, 110, false, ""}, {"S4", 2, 0, 30, true, "S1"}}, 0},
        {"another goods item no longer earned", {other}, {{"S1", "01"}}, {Add{"S1", 11}, Set{0, 4}},
         {{"S1", 4, 40, 40, false, ""}}, 0},
        // Deleting a line of G takes G's gifts along; G's rules run again on the rest.
        {"a deleted line of the goods", {other}, {{"S1", "01"}}, {Add{"S1", 6}, Add{"S1", 5}, Del{0}},
         {{"S1", 5, 50, 50, false, ""}, {"S4", 1, 0, 15, true, "S1"}}, 0},
        {"the last line of the goods deleted", {other}, {{"S1", "01"}},
         {Add{"S2", 1}, Add{"S1", 6}, Del{1}}, {{"S2", 1, 20, 20, false, ""}}, 0},
        {"tiers", {tiers}, {{"S1", "02"}, {"S3", "02"}}, {Add{"S1", 4}, Add{"S3", 7}, Add{"S2", 5}},
         {{"S1", 4, 40, 40, false, ""}, {"S3", 7, 210, 210, false, ""}, {"S2", 5, 100, 100, false, ""}}, 25},
        {"below the first tier", {tiers}, {{"S1", "02"}}, {Add{"S1", 9}}, {{"S1", 9, 90, 90, false, ""}}, 0},
        {"the top tier", {tiers}, {{"S1", "02"}}, {Add{"S1", 30}}, {{"S1", 30, 300, 300, false, ""}}, 40},
        {"a bundle", {}, {}, {Add{"S7", 3}},
         {{"S7", 3, 150, 150, false, ""}, {"S5", 6, 30, 30, false, "S7"}, {"S6", 3, 21, 21, false, "S7"}}, 0},
        {"a bundle changed", {}, {}, {Add{"S7", 3}, Set{0, 4}},
         {{"S7", 4, 200, 200, false, ""}, {"S5", 8, 40, 40, false, "S7"}, {"S6", 4, 28, 28, false, "S7"}}, 0},
        {"a bundle on two lines", {}, {}, {Add{"S7", 1}, Add{"S7", 2}},
         {{"S7", 1, 50, 50, false, ""}, {"S5", 6, 30, 30, false, "S7"}, {"S6", 3, 21, 21, false, "S7"},
          {"S7", 2, 100, 100, false, ""}}, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share one database, so schemes and their links to goods are cleared before
        // each. The tickets themselves are not saved and leave nothing behind.
        c->exec(QStringLiteral("delete from BM_ZPCX"));
        c->exec(QStringLiteral("update BM_SP set ZPCX=NULL"));
        for (const Scheme &sc : k.schemes)
            addScheme(sc, kYesterday, kToday);
        for (const auto &[goods, scheme] : k.goodsScheme)
            c->exec(QStringLiteral("update BM_SP set ZPCX=? where BM=?"), {QString::fromLatin1(scheme), QString::fromLatin1(goods)});
        // Must come after the schemes and the links are in place, because the bill reads the
        // schemes as it starts.
        auto s = newBill();
        for (const Step &step : k.steps)
            run(*s, step);
        db::Dataset &l = *s->lines();
        // An ASSERT, because the loop below uses the row number as an index into the expected
        // lines.
        ASSERT_EQ(l.rowCount(), int(k.lines.size()));
        for (int r = 0; r < l.rowCount(); ++r) {
            const Line &e = k.lines[size_t(r)];
            SCOPED_TRACE(r);
            EXPECT_EQ(l.value(r, "SPBM").toString(), QString::fromLatin1(e.SPBM));
            EXPECT_DOUBLE_EQ(l.value(r, "SL").toDouble(), e.SL);
            EXPECT_DOUBLE_EQ(l.value(r, "JE").toDouble(), e.JE);
            EXPECT_DOUBLE_EQ(l.value(r, "HJ").toDouble(), e.HJ);
            EXPECT_EQ(l.value(r, "ZP").toString() == QLatin1String("T"), e.gift);
            EXPECT_EQ(l.value(r, "SSSP").toString(), QString::fromLatin1(e.SSSP));
        }
        EXPECT_DOUBLE_EQ(s->headerValue(QStringLiteral("TJE")).toDouble(), k.TJE);
        // YJS is the sum of JE over all lines, negative gift lines and bundle components included,
        // less TJE. In the tiers case that is 40 + 210 + 100 - 25 = 325.
        double je = 0;
        for (const Line &e : k.lines)
            je += e.JE;
        EXPECT_DOUBLE_EQ(s->headerValue(QStringLiteral("YJS")).toDouble(), je - k.TJE);
    }
}

TEST_P(PromotionsTest, GiftLinesAreCheckedAndSavedWithTheTicket)
{
    addScheme(Scheme{.MZSL = 5, .ZPBM = "S4", .ZPSL = 1}, kYesterday, kToday);
    c->exec(QStringLiteral("update BM_SP set ZPCX='01' where BM='S1'"));
    auto s = newBill();
    s->setMethod(QStringLiteral("1"));
    run(*s, Add{"S1", 5});
    // Row 1 is read next, so the test must stop here if the gift line is missing.
    ASSERT_EQ(s->lines()->rowCount(), 2);
    // The gift of another goods costs what its stock row says and sells for nothing.
    EXPECT_DOUBLE_EQ(s->lines()->value(1, "CBJJ").toDouble(), 6);
    // The gift is free through its amount, not through a discount: ZK stays at 100, the value for
    // no reduction.
    EXPECT_EQ(s->lines()->value(1, "ZK").toDouble(), 100);
    ASSERT_TRUE(s->save().saved());
    s->audit();
    // The gift leaves the stock like a sold line: the 1000 set up less 1.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='S4'")).toDouble(), 999);
    // The saved line keeps both its gift mark and the goods that earned it.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from XSD_MX where ID=? and ZP='T' and SSSP='S1'"), {s->number()}).toInt(), 1);
}

TEST_P(PromotionsTest, SchemesInForceAndReadWhenABillStarts)
{
    const QDateTime tomorrow(QDate::currentDate().addDays(1), QTime(0, 0));
    addScheme(Scheme{.BM = "01"}, kYesterday, kToday);                 // ends today: in force
    addScheme(Scheme{.BM = "02"}, kYesterday.addDays(-5), kYesterday); // ended yesterday
    addScheme(Scheme{.BM = "03"}, tomorrow, tomorrow);                 // starts tomorrow
    addScheme(Scheme{.BM = "04"}, kYesterday, kToday, "F");            // disabled
    // Reduces the schemes to their codes in the order read, so one comparison checks which came
    // and that no other did.
    auto codesOf = [](const std::vector<sales::PromotionScheme> &schemes) {
        std::vector<QString> codes;
        for (const sales::PromotionScheme &p : schemes)
            codes.push_back(p.BM);
        return codes;
    };
    EXPECT_EQ(codesOf(sales::SchemesInForce(*c)), std::vector<QString>{QStringLiteral("01")});

    // The promotion period's discount comes in the same read: 100 without a
    // period in force, else the first in force, with or without a scheme.
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_DOUBLE_EQ(sales::PromotionsInForce(*c).periodDiscount, 100);
    EXPECT_EQ(codesOf(sales::PromotionsInForce(*c).schemes), std::vector<QString>{QStringLiteral("01")});
    // Period 1 is over; 2 and 3 both cover this moment. 95 shows that the first in force wins,
    // neither the lowest discount (90) nor the ended one (80).
    c->exec(QStringLiteral("insert into GG_CXSD(XH,QSSJ,JZSJ,ZK,QY_FLAG) values(1,?,?,80,'T'),(2,?,?,95,'T'),(3,?,?,90,'T')"),
            {c->toDb(now.addDays(-2)), c->toDb(now.addDays(-1)), c->toDb(now.addSecs(-3600)), c->toDb(now.addSecs(3600)),
             c->toDb(now.addSecs(-3600)), c->toDb(now.addSecs(3600))});
    EXPECT_DOUBLE_EQ(sales::PromotionsInForce(*c).periodDiscount, 95);
    EXPECT_EQ(codesOf(sales::PromotionsInForce(*c).schemes), std::vector<QString>{QStringLiteral("01")});
    // With no scheme left in force, the read must still return the period's discount; an empty
    // scheme list must not take it along.
    c->exec(QStringLiteral("update BM_ZPCX set QY_FLAG='F' where BM='01'"));
    EXPECT_DOUBLE_EQ(sales::PromotionsInForce(*c).periodDiscount, 95);
    EXPECT_TRUE(sales::PromotionsInForce(*c).schemes.empty());
    c->exec(QStringLiteral("update BM_ZPCX set QY_FLAG='T' where BM='01'"));
    // The discount also has to arrive in a bill's own pricing context when it starts.
    EXPECT_DOUBLE_EQ(newBill()->pricingContext().periodDiscount, 95);
    // Removed so that the bills below are priced without a period.
    c->exec(QStringLiteral("delete from GG_CXSD"));

    // A scheme that starts while a bill is open is seen by the next bill.
    c->exec(QStringLiteral("update BM_SP set ZPCX='05' where BM='S1'"));
    // Started before scheme 05 exists, although S1 already names it, so its only line earns no
    // gift.
    auto s = newBill();
    addScheme(Scheme{.BM = "05", .MZSL = 1, .ZSSL = 1}, kYesterday, kToday);
    run(*s, Add{"S1", 1});
    EXPECT_EQ(s->lines()->rowCount(), 1);
    // The same service object is started again instead of a new one, which shows that startNew
    // reads the schemes anew and keeps none from the bill before.
    const QString number = s->newNumber();
    s->openHeader(number);
    s->openRest();
    s->startNew(number);
    s->takeCustomer(s->findCustomers(QStringLiteral("K1"), false).front());
    run(*s, Add{"S1", 1});
    // The sale line and its gift: one piece given for each one sold.
    EXPECT_EQ(s->lines()->rowCount(), 2);
}

// A bill asks for the lines' adjusted prices only when an audited price
// adjustment holds on its day as it starts: one audited later prices the
// next bill.
TEST_P(PromotionsTest, PriceAdjustmentsHeldWhenTheBillStartsPriceItsLines)
{
    c->exec(QStringLiteral("delete from TJD_MX"));
    c->exec(QStringLiteral("delete from TJD_ZB"));
    // Adds one S4 and reads the price of the last row. That is the new line only because S4 has no
    // scheme here, so no gift line follows it.
    auto unitPrice = [&](SalesBillService &s) {
        run(s, Add{"S4", 1});
        db::Dataset &l = *s.lines();
        return l.value(l.rowCount() - 1, "DJ").toDouble();
    };
    // Taken from the login, because the period of an adjustment is compared with the bill's day
    // and not with the clock.
    const QDateTime day(session.login.ServerDate, QTime(0, 0)); // the bills' day
    // Started while no adjustment exists; it must keep the list price of 15 for lines added after
    // the adjustment is in.
    auto before = newBill();
    c->exec(QStringLiteral("insert into TJD_ZB(ID,RQ,BMBM,SSSJ1,SSSJ2,SH) values('TJ1',?,'%',?,?,'T')"),
            {c->toDb(day), c->toDb(day.addDays(-1)), c->toDb(day)});
    c->exec(QStringLiteral("insert into TJD_MX(ID,XH,SPBM,LSJ,HYJ,ZK_HY) values('TJ1',1,'S4',12,12,100)"));
    EXPECT_DOUBLE_EQ(unitPrice(*before), 15);
    EXPECT_DOUBLE_EQ(unitPrice(*newBill()), 12);
    // Not audited, or over before the bill's day: the list price.
    for (const char *change : {"update TJD_ZB set SH='F'", "update TJD_ZB set SH='T',SSSJ2=SSSJ1"}) {
        c->exec(QString::fromLatin1(change));
        EXPECT_DOUBLE_EQ(unitPrice(*newBill()), 15) << change;
    }
}

// Runs every test once for each database kind, with the kind in the test's name.
INSTANTIATE_TEST_SUITE_P(Kinds, PromotionsTest, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
