// The stock documents' services on both kinds: what each audit and unaudit
// leaves on the stock rows, the decided refusals, and the lines each way
// of making them gives.
#include "StockDocFixture.h"
#include "business/DocumentGoods.h"
#include "core/BusinessLookups.h"
#include "stock/KC_BSDService.h"
#include "stock/KC_CLDService.h"
#include "stock/KC_DBDService.h"
#include "stock/KC_DRQRService.h"
#include "stock/KC_PDDService.h"
#include "stock/KC_PdzbbService.h"
#include "stock/KC_TJDService.h"
#include "stock/KC_TZDService.h"

#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

using business::SaveFor;
using namespace stock;

namespace {

// Really saves the document: an empty text means that no refusal came back, so a call expected to
// succeed also leaves the bill stored.
template <class S>
QString refusalOf(S &s, SaveFor purpose = SaveFor::Button)
{
    const auto r = s.save(purpose);
    return r.refusal ? r.refusal->text : QString();
}

// Gives the text of a refused posting, or an empty one when f went through, so comparing with a
// message also proves that f threw. Exceptions of unrelated types, such as a failed statement, are
// not caught and fail the test.
template <class F>
QString postingRefusal(F &&f)
{
    try {
        f();
    } catch (const core::PostingRefused &e) {
        return e.message();
    }
    return {};
}

class StockDocuments : public StockDocFixture<StockDocuments> {
protected:
    // A loss (overage) bill of department 01 with the lines (goods, SL).
    std::unique_ptr<LossOverageService> lossBill(bool loss, std::initializer_list<std::pair<const char *, double>> lines)
    {
        // True makes a loss and false an overage; the same service handles both.
        auto s = fresh<LossOverageService>(loss);
        int row = 0;
        for (const auto &[code, sl] : lines) {
            // A fresh bill already has one empty line, so the first goods go into row 0 and a line
            // is appended from the second goods on.
            if (row >= s->lines()->rowCount())
                s->appendLine();
            s->fillLine(row, *goods(QString::fromLatin1(code)), 0);
            s->lines()->setValue(row, "SL", sl);
            // setValue just stores the number. lineChanged is what recalculates the line's amount
            // and the header total, so each change in these tests is followed by it, with the
            // field that changed.
            s->lineChanged(row, QStringLiteral("SL"));
            ++row;
        }
        return s;
    }
    std::unique_ptr<TransferService> transfer(const char *from, const char *to,
                                              std::initializer_list<std::pair<const char *, double>> lines)
    {
        auto s = fresh<TransferService>();
        s->header().setValue(0, "DCBMBM", QString::fromLatin1(from));
        s->header().setValue(0, "DRBMBM", QString::fromLatin1(to));
        int row = 0;
        for (const auto &[code, sl] : lines) {
            if (row >= s->lines()->rowCount())
                s->appendLine();
            db::Dataset g(*c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
            // Unlike lossBill, this takes the goods through the service's own search, so the line
            // is filled from the columns that search supplies.
            business::LoadDocumentGoods(*c, s->goodsSearch(QString::fromLatin1(code), business::GoodsEntry::Picked), g);
            // gtest's ASSERT macros need a function without a return value, so this can only be an
            // EXPECT: after a failure the helper carries on with whatever g holds.
            EXPECT_EQ(g.rowCount(), 1) << code;
            s->fillLine(row, g, 0);
            s->lines()->setValue(row, "SL", sl);
            s->lineChanged(row, QStringLiteral("SL"));
            ++row;
        }
        return s;
    }
    // Runs a search and gives the goods codes in the order of the result, so an empty list means
    // nothing was found.
    QStringList found(const business::GoodsSearch &s)
    {
        db::Dataset g(*c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
        business::LoadDocumentGoods(*c, s, g);
        QStringList out;
        for (int r = 0; r < g.rowCount(); ++r)
            out << g.value(r, "BM").toString();
        return out;
    }
};

TEST_P(StockDocuments, LossAndOverageLinesNeedAQuantityAboveZeroAndPostEachSide)
{
    setStock("01", "G1", 10, 100, 10);
    {
        auto s = lossBill(true, {{"G1", -1}});
        EXPECT_EQ(refusalOf(*s), texts::quantityAboveZero());
        // A quantity of 0 counts as not filled in and gets another message than a negative one. No
        // lineChanged is needed, as the save checks the stored value.
        s->lines()->setValue(0, "SL", 0);
        EXPECT_EQ(refusalOf(*s), QStringLiteral("当前行的[数量]还没有填写呢！"));
        auto o = lossBill(false, {{"G2", -2}});
        EXPECT_EQ(refusalOf(*o), texts::quantityAboveZero()) << "an overage turned loss needs the loss right";
        // A refused save must leave nothing behind, not even the header.
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BSD_ZB")).toInt(), 0);
    }
    auto loss = lossBill(true, {{"G1", 3}});
    // The price of a loss comes from the stock row, 100 / 10 = 10, and the total is 3 x 10 = 30.
    EXPECT_DOUBLE_EQ(loss->lines()->value(0, "DJ").toDouble(), 10) << "the department's average cost";
    EXPECT_DOUBLE_EQ(loss->headerValue(QStringLiteral("ZJE")).toDouble(), 30);
    // The audit posts what is stored, so the bill is saved first.
    ASSERT_TRUE(loss->save().saved());
    loss->audit();
    // 10 - 3 = 7 pieces and 100 - 30 = 70; leaving at the average cost keeps the average at 10.
    EXPECT_EQ(stock("01", "G1"), (std::array<double, 3>{7, 70, 10}));
    auto over = lossBill(false, {{"G2", 2}, {"G1", 1}});
    EXPECT_DOUBLE_EQ(over->lines()->value(0, "DJ").toDouble(), 6) << "the purchase price";
    ASSERT_TRUE(over->save().saved());
    over->audit();
    EXPECT_EQ(stock("01", "G2"), (std::array<double, 3>{2, 12, 6}));
    // The single G1 comes in at 48, not at the department's cost of 10: 70 + 48 = 118, and 118 / 8
    // = 14.75. An overage moves the average where a loss at cost does not.
    EXPECT_EQ(stock("01", "G1"), (std::array<double, 3>{8, 118, 14.75}));
    // More than the stock: refused with the quantity before the line.
    auto big = lossBill(true, {{"G1", 9}});
    // A loss greater than the stock can still be saved; it is the audit that refuses it, and 9
    // against the 8 in stock is refused with the 8 in the message.
    ASSERT_TRUE(big->save().saved());
    EXPECT_EQ(postingRefusal([&] { big->audit(); }), QStringLiteral("审核通过后，当前行商品的库存数量(8)将为负数！"));
    // The order need not be the reverse of the audits: 8 + 3 - 1 = 10 pieces and 118 + 30 - 48 =
    // 100, whichever bill goes back first.
    loss->unaudit();
    over->unaudit();
    EXPECT_EQ(stock("01", "G1"), (std::array<double, 3>{10, 100, 10}));
    EXPECT_EQ(stock("01", "G2")[0], 0);
}

TEST_P(StockDocuments, LossFindsOnlyGoodsInStockUnlessNegativeStockIsAllowed)
{
    setStock("01", "G1", 5, 50, 10);
    // G2 has a stock row, but with quantity and cost 0. That is a different case from P1 below,
    // which has no row here.
    setStock("01", "G2", 0, 0, 0);
    auto loss = fresh<LossOverageService>(true);
    auto over = fresh<LossOverageService>(false);
    EXPECT_EQ(found(loss->goodsSearch(QStringLiteral("G1"), business::GoodsEntry::Typed)), QStringList{QStringLiteral("G1")});
    EXPECT_TRUE(found(loss->goodsSearch(QStringLiteral("G2"), business::GoodsEntry::Typed)).isEmpty());
    // MJ is not a goods code, yet typed entry finds G2 by it; an overage also does not mind that
    // the stock is 0.
    EXPECT_EQ(found(over->goodsSearch(QStringLiteral("MJ"), business::GoodsEntry::Typed)), QStringList{QStringLiteral("G2")});
    EXPECT_TRUE(found(over->goodsSearch(QStringLiteral("N1"), business::GoodsEntry::Picked)).isEmpty()) << "not enabled";
    // The second argument is the purchase price. Without the option the stock row decides even
    // when its cost is 0, so the 6 is not used.
    EXPECT_DOUBLE_EQ(loss->entryValue(QStringLiteral("G2"), 6), 0) << "a cost of 0 stays 0";
    // Set after both services were made: they follow the session's options as they stand at each
    // call and keep no copy.
    session.options.AllowNegativeStock = true;
    EXPECT_EQ(found(loss->goodsSearch(QStringLiteral("G2"), business::GoodsEntry::Typed)), QStringList{QStringLiteral("G2")});
    EXPECT_DOUBLE_EQ(loss->entryValue(QStringLiteral("G2"), 6), 6) << "goods without stock take the purchase price";
    EXPECT_DOUBLE_EQ(loss->entryValue(QStringLiteral("P1"), 2.5), 2.5);
}

TEST_P(StockDocuments, LossReasonsAreLookedUpAndTheLastOneCarriesOn)
{
    auto s = fresh<LossOverageService>(true);
    // One search covers three ways of typing: the short code GQ, the code 02 and a piece of the
    // name. The last one fits two reasons, so the window has to ask.
    EXPECT_EQ(s->matchingReasons(QStringLiteral("GQ")), QStringList{QStringLiteral("过期变质")});
    EXPECT_EQ(s->matchingReasons(QStringLiteral("02")), QStringList{QStringLiteral("破损")});
    EXPECT_EQ(s->matchingReasons(QStringLiteral("破损")).size(), 2);
    EXPECT_TRUE(s->matchingReasons(QStringLiteral("被偷")).isEmpty());
    // The service keeps a reason that is not in the list; looking it up is left to the caller.
    // After lineChanged it becomes the start value of the next line.
    s->lines()->setValue(0, "BSYY", QStringLiteral("被偷"));
    s->lineChanged(0, QStringLiteral("BSYY"));
    const int r = s->appendLine();
    EXPECT_EQ(s->lines()->value(r, "BSYY").toString(), QStringLiteral("被偷"));
}

TEST_P(StockDocuments, PackSplitKeepsTheDepartmentsValueAndPostsThePackFirst)
{
    setStock("01", "G1", 5, 50, 10);
    setStock("01", "P1", 2, 1, 0.5);
    // False is the split of the stock window and true the one of the sales counter.
    auto s = fresh<PackSplitService>(false);
    EXPECT_EQ(s->lines()->rowCount(), 0) << "no empty first line";
    // takePack gives the reason of a refusal and an empty text on success. Here G2 has no stock
    // row yet.
    EXPECT_EQ(s->takePack(*goods(QStringLiteral("G2")), 0), texts::noStockOfPack());
    setStock("01", "G2", 3, 18, 6);
    // With stock in place the next check answers, the one for a definition of the parts. Neither
    // refusal leaves lines behind.
    EXPECT_EQ(s->takePack(*goods(QStringLiteral("G2")), 0), texts::noSplitDefinition());
    EXPECT_EQ(s->lines()->rowCount(), 0);
    EXPECT_EQ(refusalOf(*s), texts::noParts());
    ASSERT_TRUE(s->takePack(*goods(QStringLiteral("G1")), 0).isEmpty());
    db::Dataset &l = *s->lines();
    ASSERT_EQ(l.rowCount(), 3);
    EXPECT_EQ(l.value(0, "SPBM").toString(), QStringLiteral("P1"));
    // The pack's cost of 10 is shared among three parts. 10 / 3 does not come out even in cents,
    // so the first line has 3.34 and leaves 6.66 for the other two.
    EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 3.34);
    // The amounts are shared anew from the total of 20, not doubled from the lines, so the rounded
    // parts still add up to exactly 20.
    s->setPacks(2);
    EXPECT_DOUBLE_EQ(s->headerValue(QStringLiteral("JE")).toDouble(), 20);
    EXPECT_DOUBLE_EQ(l.value(0, "SL").toDouble(), 24);
    EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble() + l.value(1, "JE").toDouble() + l.value(2, "JE").toDouble(), 20);
    // A typed part amount goes back at once.
    l.setValue(1, "DJ", 9);
    // The amount returns to its share of 6.67 while the typed price of 9 stays, so price times
    // quantity need not equal the amount on these lines.
    s->lineChanged(1, QStringLiteral("DJ"));
    EXPECT_DOUBLE_EQ(l.value(1, "JE").toDouble(), 6.67);
    EXPECT_DOUBLE_EQ(l.value(1, "DJ").toDouble(), 9);
    // G1 leaves with 20 and the parts enter with the same 20, so the department's total value must
    // not move; the comparison is a near one because the total is a sum of floating point numbers.
    const double before = deptValue("01");
    ASSERT_TRUE(s->save().saved());
    s->audit();
    EXPECT_NEAR(deptValue("01"), before, 1e-9);
    EXPECT_EQ(stock("01", "G1")[0], 3);
    // The 2 pieces already there plus 2 packs of 12 make 26.
    EXPECT_EQ(stock("01", "P1")[0], 26);
    EXPECT_EQ(stock("01", "P3")[0], 12);
    // A part sold meanwhile: the unaudit fails on the last line first.
    c->exec(QStringLiteral("update KC_KCDTB set KCSL=1 where SPBM='P3'"));
    // Taking 12 from the remaining 1 is refused. The split must then still be audited as a whole,
    // or the later unaudit could not succeed.
    EXPECT_EQ(postingRefusal([&] { s->unaudit(); }), QStringLiteral("取消审核后，当前行商品的库存数量(1)将为负数！"));
    c->exec(QStringLiteral("update KC_KCDTB set KCSL=12 where SPBM='P3'"));
    // With P3 put back, G1 is now the short one: one pack is left and the next split wants two.
    c->exec(QStringLiteral("update KC_KCDTB set KCSL=1 where SPBM='G1'"));
    auto more = fresh<PackSplitService>(false);
    ASSERT_TRUE(more->takePack(*goods(QStringLiteral("G1")), 0).isEmpty());
    more->setPacks(2);
    ASSERT_TRUE(more->save().saved());
    EXPECT_EQ(postingRefusal([&] { more->audit(); }), QStringLiteral("审核通过后，拆零商品的库存数量(1)将为负数！"));
    s->unaudit();
    // The refused audit of the second split took nothing, so the 1 left plus the 2 returned packs
    // make 3.
    EXPECT_EQ(stock("01", "G1")[0], 3);
}

TEST_P(StockDocuments, CounterSplitTakesTheSalesStockDepartment)
{
    setStock("01", "G1", 5, 50, 10);
    auto s = std::make_unique<PackSplitService>(session, true);
    // Built by hand and not with fresh, because the department has to be set before startNew fills
    // the header. CostDept turns the section 0102 into its parent 01, which holds the stock.
    s->setCounterDept(business::CostDept(*c, QStringLiteral("0102")));
    s->startNew(s->newNumber());
    EXPECT_EQ(s->headerValue(QStringLiteral("BMBM")).toString(), QStringLiteral("01"));
    EXPECT_EQ(s->headerValue(QStringLiteral("JBRMC")).toString(), QStringLiteral("张三"));
    ASSERT_TRUE(s->takePack(*goods(QStringLiteral("G1")), 0).isEmpty());
    s->header().setValue(0, "JBRBM", QString());
    EXPECT_TRUE(s->save().saved()) << "the counter checks no handler";
}

TEST_P(StockDocuments, PriceDiscountLinkage)
{
    auto s = fresh<PriceAdjustmentService>();
    db::Dataset &l = *s->lines();
    s->fillLine(0, *goods(QStringLiteral("P1")), 0);
    EXPECT_DOUBLE_EQ(l.value(0, "LSJ").toDouble(), 90);
    // A value typed into one column and the value that must then stand in its counterpart: prices
    // LSJ, HYJ and PFJ pair with the discounts ZK_LS, ZK_HY and ZK_PF.
    struct Case {
        const char *goods, *column;
        double typed;
        const char *other;
        double expected;
    };
    const Case cases[] = {
        {"P1", "LSJ", 85, "ZK_LS", 85},   // PRICE 100: a price sets its discount
        {"P1", "ZK_LS", 80, "LSJ", 80},   // and a discount its price
        {"P1", "ZK_HY", 95.5, "HYJ", 95.5},
        {"P1", "PFJ", 33.333, "ZK_PF", 33.33},
        {"P2", "LSJ", 7, "ZK_LS", 0},     // PRICE 0: the discount stays
        {"P2", "ZK_LS", 90, "LSJ", 0},    // and every price is 0
    };
    for (const Case &k : cases) {
        // Row 0 is filled anew for each case, so nothing typed in an earlier case reaches the
        // next. The discount is kept to two decimals, which is why 33.333 gives 33.33.
        s->fillLine(0, *goods(QString::fromLatin1(k.goods)), 0);
        l.setValue(0, QString::fromLatin1(k.column), k.typed);
        s->lineChanged(0, QString::fromLatin1(k.column));
        EXPECT_DOUBLE_EQ(l.value(0, QString::fromLatin1(k.other)).toDouble(), k.expected) << k.goods << " " << k.column;
    }
    const int r = s->appendLine();
    s->fillLine(r, *goods(QStringLiteral("P1")), 0);
    // The 2 addresses the HYJ pair, and the call works on each line: P1 gets 100 x 95% = 95, while
    // row 0 still holds P2 from the last case.
    s->setDiscountAll(2, 95);
    EXPECT_DOUBLE_EQ(l.value(r, "HYJ").toDouble(), 95);
    EXPECT_DOUBLE_EQ(l.value(0, "HYJ").toDouble(), 0) << "P2 has no list price";
}

TEST_P(StockDocuments, PriceAdjustmentIsInForceOnlyAuditedAndWithinItsDays)
{
    auto s = fresh<PriceAdjustmentService>();
    EXPECT_EQ(s->extract(QStringLiteral("01"), 0), 3) << "G1, P1 and P2; P3 may not be discounted";
    db::Dataset &l = *s->lines();
    EXPECT_EQ(l.value(0, "SPBM").toString(), QStringLiteral("G1"));
    // A QDateTime made with an empty time stands for midnight. The adjustment still covers the
    // whole of the last day: the 10th has the price and the 11th does not.
    s->header().setValue(0, "SSSJ1", QDateTime(QDate(2026, 5, 1), QTime()));
    s->header().setValue(0, "SSSJ2", QDateTime(QDate(2026, 5, 10), QTime()));
    ASSERT_TRUE(s->save().saved());
    // Looks the price up for one day of May 2026; 0 means that no adjustment is in force.
    const auto price = [&](int day) {
        return BLL_2::AdjustedPrice(*c, QStringLiteral("01"), QStringLiteral("P1"), QStringLiteral("LSJ"), QDate(2026, 5, day));
    };
    EXPECT_DOUBLE_EQ(price(5), 0) << "not audited yet";
    s->audit();
    EXPECT_DOUBLE_EQ(price(10), 90);
    EXPECT_DOUBLE_EQ(price(11), 0);
    s->unaudit();
    EXPECT_DOUBLE_EQ(price(5), 0);
    EXPECT_EQ(stock("01", "P1")[0], 0) << "no stock moves";
}

TEST_P(StockDocuments, TransferPostsTheInSideByTheStoredConfirmation)
{
    setStock("01", "G2", 10, 60, 6);
    // Without the option the audit posts both sides at once and marks the transfer as confirmed by
    // itself.
    session.options.TransferNeedsConfirm = false;
    {
        auto t = transfer("01", "02", {{"G2", 4}});
        // At the list price the 4 pieces move for 4 x 10 = 40 while their cost is 4 x 6 = 24; the
        // difference of 16 is kept on the line.
        t->setBasis(QStringLiteral("定价"), true);
        EXPECT_DOUBLE_EQ(t->lines()->value(0, "JE").toDouble(), 40);
        EXPECT_DOUBLE_EQ(t->lines()->value(0, "DBCB").toDouble(), 24);
        EXPECT_DOUBLE_EQ(t->lines()->value(0, "DBCE").toDouble(), 16);
        ASSERT_TRUE(t->save().saved());
        t->audit();
        EXPECT_EQ(t->headerValue(QStringLiteral("QR")).toString(), QStringLiteral("T"));
        // The giving department loses the goods at cost, 60 - 24 = 36. The receiving one books the
        // transfer price, 40 / 4 = 10 each.
        EXPECT_EQ(stock("01", "G2"), (std::array<double, 3>{6, 36, 6}));
        EXPECT_EQ(stock("02", "G2"), (std::array<double, 3>{4, 40, 10}));
        // Audited without the option, then the option is set: refused until
        // the confirmation is cancelled.
        session.options.TransferNeedsConfirm = true;
        // The stored confirmation decides here, not the way the bill was audited: the out side
        // cannot go back while the in side is posted.
        EXPECT_EQ(postingRefusal([&] { t->unaudit(); }), texts::confirmedNoUnaudit());
        ConfirmTransfer(session, t->number(), true);
        EXPECT_EQ(stock("02", "G2")[0], 0);
        // The service still holds the header with QR = T from its own audit, so the bill is opened
        // again to see the cancelled confirmation, header first and then the rest.
        t->openHeader(t->number());
        t->openRest();
        t->unaudit();
        EXPECT_EQ(stock("01", "G2"), (std::array<double, 3>{10, 60, 6}));
        EXPECT_EQ(stock("02", "G2")[0], 0) << "the in side went back with the cancel, not twice";
    }
    // Under the option: out only, then the confirmation.
    auto t = transfer("01", "0102", {{"G2", 3}});
    ASSERT_TRUE(t->save().saved());
    t->audit();
    EXPECT_EQ(t->headerValue(QStringLiteral("QR")).toString(), QStringLiteral("F"));
    // Just the out side is posted: 10 - 3 = 7 and 60 - 18 = 42.
    EXPECT_EQ(stock("01", "G2"), (std::array<double, 3>{7, 42, 6}));
    // A section's stock is its parent's: the in side meets the out side on 01.
    ConfirmTransfer(session, t->number(), false);
    EXPECT_EQ(stock("01", "G2"), (std::array<double, 3>{10, 60, 6}));
    EXPECT_EQ(stored("DBD_ZB", t->number(), "QRR"), QStringLiteral("张三"));
    // A second confirmation would add the in side again and bring the stock to 13.
    EXPECT_EQ(postingRefusal([&] { ConfirmTransfer(session, t->number(), false); }), texts::takenByOther())
        << "a stale list confirms nothing twice";
    ConfirmTransfer(session, t->number(), true);
    // Audited under the option and not confirmed (any more); the option
    // cleared: the unaudit gives back the out side alone. The window that
    // audited it is not made stale by the confirmations meanwhile.
    session.options.TransferNeedsConfirm = false;
    // The cancel left 7 pieces and 42; the 3 pieces and 18 of the out side bring back 10 and 60.
    // Posting by the option as it now stands would also take off an in side that is no longer
    // there.
    t->unaudit();
    EXPECT_EQ(stock("01", "G2"), (std::array<double, 3>{10, 60, 6}));
}

// A new transfer's out department is the operator's only where its list
// offers it: enabled and within his department rights.
TEST_P(StockDocuments, NewTransferTakesTheOperatorsDepartmentOnlyWhereTheListOffersIt)
{
    struct Case {
        const char *rights, *enabled, *expect, *name;
    };
    // The three cases are: allowed and enabled, not within the rights, and disabled. Each one sets
    // both the rights and the flag, so their order does not matter.
    const Case cases[] = {{"'01','02'", "T", "01", "总店"}, {"'02'", "T", "", ""}, {"'01','02'", "F", "", ""}};
    for (const Case &k : cases) {
        session.rights.DeptRights = QString::fromLatin1(k.rights);
        c->exec(QStringLiteral("update BM_BM set QY_FLAG=? where BM='01'"), {QString::fromLatin1(k.enabled)});
        auto t = fresh<TransferService>();
        EXPECT_EQ(t->headerValue(QStringLiteral("DCBMBM")).toString(), QString::fromLatin1(k.expect)) << k.rights << k.enabled;
        EXPECT_EQ(t->headerValue(QStringLiteral("DCBMMC")).toString(), QString::fromUtf8(k.name)) << k.rights << k.enabled;
        // The handler is the operator in each case, even where the department stays empty.
        EXPECT_EQ(t->headerValue(QStringLiteral("JBRBM")).toString(), QStringLiteral("0007"));
    }
}

TEST_P(StockDocuments, TransferFillsFromStockAndReferences)
{
    setStock("01", "G1", 2, 20, 10);
    setStock("01", "G2", 5, 30, 6);
    setStock("01", "P1", 0, 0, 0);
    c->exec(QStringLiteral("insert into RKD_ZB(ID,SH) values('R1','T')"));
    // The amount of 24.05 differs from 10 x 2.4 = 24, so it shows below whether a figure was taken
    // over or calculated.
    c->exec(QStringLiteral("insert into RKD_MX(ID,XH,SPBM,SPTM,SPMC,SL,DJ,JE) values('R1',1,'P1','6901000000035','可乐',10,2.4,24.05)"));
    auto t = transfer("01", "02", {});
    // The empty first line of the new bill gives way to the filled ones: two goods in stock, two
    // lines.
    t->fillAll(QStringLiteral("0"), 0);
    ASSERT_EQ(t->lines()->rowCount(), 2) << "P1 has no quantity";
    EXPECT_EQ(t->lines()->value(0, "SPBM").toString(), QStringLiteral("G1"));
    EXPECT_DOUBLE_EQ(t->lines()->value(1, "SL").toDouble(), 5);
    // A receipt is added behind the lines already there, whereas filling from stock left no room
    // for the empty line.
    t->fillFromReceipt(QStringLiteral("R1"), 0);
    ASSERT_EQ(t->lines()->rowCount(), 3);
    EXPECT_DOUBLE_EQ(t->lines()->value(2, "JE").toDouble(), 24.05) << "at cost the receipt's amount";
    t->setBasis(QStringLiteral("零售价"), true);
    // Changing the basis recalculates the existing lines: 10 pieces at the retail price of 90 make
    // 900.
    EXPECT_DOUBLE_EQ(t->lines()->value(2, "JE").toDouble(), 900);
    EXPECT_DOUBLE_EQ(t->lines()->value(2, "CBJJ").toDouble(), 2.4) << "the cost stays";
    // The cost total uses the unit cost, 10 x 2.4 = 24 for the receipt line, not its amount of
    // 24.05; with 20 and 30 this makes 74.
    EXPECT_DOUBLE_EQ(t->headerValue(QStringLiteral("ZCB")).toDouble(), 20 + 30 + 24);
}

TEST_P(StockDocuments, StocktakeWaysMakeTheirLines)
{
    setStock("01", "G1", 5, 50, 10);
    setStock("01", "G2", 2, 12, 6);
    setStock("01", "P1", -1, 0, 2);
    struct Sheet {
        const char *goods;
        double count;
    };
    // G1 is on two rows on purpose, since the counts of one goods have to be summed before they
    // are compared with the book.
    const Sheet sheet[] = {{"G1", 3}, {"P2", 4}, {"G1", 2}, {"G2", 3}};
    int xh = 0;
    for (const Sheet &k : sheet)
        c->exec(QStringLiteral("insert into PDD_FB(BMBM,XH,SPBM,SPMC,SPSL) values('01',?,?,'品名',?)"),
                {++xh, QString::fromLatin1(k.goods), k.count});
    auto s = fresh<StocktakeService>();
    ASSERT_EQ(s->generateFromSheet(), 2);
    db::Dataset &l = *s->lines();
    // G1 on two rows adds up to its book 5: no line. P2 counted without a
    // stock row; G2 one above its book.
    struct Line {
        const char *goods;
        QVariant ZMSL;
        double SPSL, SL, DJ, JE;
    };
    // For P2 the book quantity must be null and not 0, as there is no stock row: the difference is
    // the whole count of 4, at no cost. G2 gives 3 - 2 = 1 at 6.
    const Line expected[] = {{"P2", QVariant(), 4, 4, 0, 0}, {"G2", 2.0, 3, 1, 6, 6}};
    for (int i = 0; i < 2; ++i) {
        const Line &e = expected[i];
        EXPECT_EQ(l.value(i, "SPBM").toString(), QString::fromLatin1(e.goods));
        EXPECT_EQ(l.value(i, "ZMSL").isNull(), e.ZMSL.isNull()) << e.goods;
        if (!e.ZMSL.isNull()) {
            EXPECT_DOUBLE_EQ(l.value(i, "ZMSL").toDouble(), e.ZMSL.toDouble());
        }
        EXPECT_DOUBLE_EQ(l.value(i, "SPSL").toDouble(), e.SPSL) << e.goods;
        EXPECT_DOUBLE_EQ(l.value(i, "SL").toDouble(), e.SL) << e.goods;
        EXPECT_DOUBLE_EQ(l.value(i, "DJ").toDouble(), e.DJ) << e.goods;
        EXPECT_DOUBLE_EQ(l.value(i, "JE").toDouble(), e.JE) << e.goods;
        EXPECT_EQ(l.value(i, "FLAG").toString(), QStringLiteral("T"));
    }
    // A count of 0 for goods without a stock row is no difference either. The lines of the earlier
    // run are removed, even though no new ones follow.
    c->exec(QStringLiteral("update PDD_FB set SPSL=0 where SPBM='P2'"));
    c->exec(QStringLiteral("update PDD_FB set SPSL=2 where SPBM='G2'"));
    EXPECT_EQ(s->generateFromSheet(), 0) << "every count equal";
    EXPECT_EQ(l.rowCount(), 0);
    // Way two: positive rows unless negative ones are asked for.
    StockRowFilter f;
    // The row of P1 with its -1 is left out at first and makes the third line once negative rows
    // are wanted.
    EXPECT_EQ(s->generateFromStock(f), 2);
    f.withNegative = true;
    EXPECT_EQ(s->generateFromStock(f), 3);
    f.category = QStringLiteral("0101");
    EXPECT_EQ(s->generateFromStock(f), 1);
    // The percent sign lifts the limit to a category; the location then narrows the rows. Negative
    // rows are still asked for, and each call replaces the lines of the one before.
    f.category = QStringLiteral("%");
    f.location = QStringLiteral("A0");
    EXPECT_EQ(s->generateFromStock(f), 2);
    EXPECT_EQ(l.value(0, "FLAG").toString(), QStringLiteral("F"));
    EXPECT_DOUBLE_EQ(l.value(0, "SPSL").toDouble(), 5) << "the book as the count";
    // A count equal to the book still selects its line.
    l.setValue(1, "SPSL", -1);
    s->lineChanged(1, QStringLiteral("SPSL"));
    EXPECT_EQ(l.value(1, "FLAG").toString(), QStringLiteral("T"));
    EXPECT_DOUBLE_EQ(l.value(1, "SL").toDouble(), 0);
}

TEST_P(StockDocuments, StocktakePrintsSelectedLinesAndOnlyTheAuditDropsTheOthers)
{
    setStock("01", "G1", 5, 50, 10);
    setStock("01", "G2", 2, 12, 6);
    auto s = fresh<StocktakeService>();
    ASSERT_EQ(s->generateFromStock({}), 2);
    db::Dataset &l = *s->lines();
    // Saving for output refuses as long as no line is selected, whereas the plain save below does
    // not look for unselected lines to drop.
    EXPECT_EQ(refusalOf(*s, SaveFor::Output), texts::noStocktakeLines()) << "nothing selected to print";
    l.setValue(1, "SPSL", 3);
    s->lineChanged(1, QStringLiteral("SPSL"));
    EXPECT_EQ(refusalOf(*s), QString());
    EXPECT_EQ(refusalOf(*s, SaveFor::Output), QString());
    // Both lines are in the database after the plain save and the save for output, although one
    // alone is selected.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from PDD_MX where ID=?"), {s->number()}).toInt(), 2);
    // The totals are those of the differences: G2 has 3 - 2 = 1 at 6, and the untouched G1 adds
    // nothing.
    EXPECT_DOUBLE_EQ(s->headerValue(QStringLiteral("ZSL")).toDouble(), 1);
    EXPECT_DOUBLE_EQ(s->headerValue(QStringLiteral("ZJE")).toDouble(), 6);
    // A line added by hand takes the key above the greatest.
    const int r = s->appendLine();
    EXPECT_EQ(l.value(r, "XH").toInt(), 3);
    EXPECT_EQ(l.value(r, "NB").toInt(), 3);
    // Saving for the audit drops what is not selected, here G1 and the line just added, so one of
    // three lines is left before anything is posted.
    EXPECT_EQ(refusalOf(*s, SaveFor::Audit), QString());
    EXPECT_EQ(l.rowCount(), 1);
    s->audit();
    EXPECT_EQ(stock("01", "G2"), (std::array<double, 3>{3, 18, 6}));
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from PDD_MX where ID=?"), {s->number()}).toInt(), 1);
    s->unaudit();
    EXPECT_EQ(stock("01", "G2"), (std::array<double, 3>{2, 12, 6}));
}

TEST_P(StockDocuments, VerifiedStocktakeIsRefusedWhenTheBookMovedAndPostsWhenItDidNot)
{
    setStock("01", "G1", 5, 50, 10);
    auto s = fresh<StocktakeService>();
    s->generateFromStock({});
    s->lines()->setValue(0, "SPSL", 4);
    s->lineChanged(0, QStringLiteral("SPSL"));
    ASSERT_TRUE(s->save(SaveFor::Audit).saved());
    // Moves the book from 5 to 3.5 after the count was saved, as a sale in between would.
    c->exec(QStringLiteral("update KC_KCDTB set KCSL=3.5 where SPBM='G1'"));
    EXPECT_EQ(postingRefusal([&] { s->audit(); }), texts::bookChanged(QStringLiteral("3.5")) + QStringLiteral("（商品：G1）"));
    // The refusal must also take back the audit mark, so that the stocktake can be audited later.
    EXPECT_EQ(stored("PDD_ZB", s->number(), "SH"), QStringLiteral("F"));
    // Without the check the stored difference of 4 - 5 = -1 is applied to the present stock, 3.5 -
    // 1 = 2.5. The stock is not set to the counted 4.
    s->verifyBook = false;
    s->audit();
    EXPECT_DOUBLE_EQ(stock("01", "G1")[0], 2.5) << "the difference counted before goes onto the changed stock";
}

// A save stamps the lines it wrote as a read of them would: whatever the
// lines held, the window saves and audits on without a conflict, and a line
// another session changed after the save still stops the audit.
TEST_P(StockDocuments, StocktakeSavedLinesStampAsStored)
{
    setStock("01", "G1", 5, 50, 10);
    setStock("01", "G2", 2, 12, 6);
    // One way in which the lines in memory can differ from what a read returns: by the type of a
    // value or by the order of the rows.
    struct Case {
        const char *what;
        QVariant name; // SPMC of the second line
        bool swapKeys;
    };
    const Case cases[] = {
        {"texts and numbers", QStringLiteral("品名"), false},
        {"a number in a text column", 123, false},
        {"a date-time in a text column", QDateTime(QDate(2026, 5, 4), QTime(8, 30)), false},
        {"lines out of key order", QStringLiteral("品名"), true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        auto s = fresh<StocktakeService>();
        ASSERT_EQ(s->generateFromStock({}), 2);
        db::Dataset &l = *s->lines();
        // The column holds text, so a number or a date-time set here comes back from the database
        // as a string. A stamp taken from the value in memory could differ from the stored one.
        l.setValue(1, "SPMC", k.name);
        // With the keys swapped, the rows in memory stand in another order than a read sorted by
        // XH would give.
        if (k.swapKeys) {
            l.setValue(0, "XH", 2);
            l.setValue(1, "XH", 1);
        }
        for (int r = 0; r < 2; ++r) {
            l.setValue(r, "SPSL", 1 + r);
            s->lineChanged(r, QStringLiteral("SPSL"));
        }
        ASSERT_TRUE(s->save().saved());
        l.setValue(0, "SPSL", 4);
        s->lineChanged(0, QStringLiteral("SPSL"));
        // The second save compares the stored lines with the stamp of the first one. A wrong stamp
        // would show up here as a conflict with the session's own data.
        ASSERT_TRUE(s->save().saved()) << "the stored lines are the ones the save stamped";
        // Changes a line past the service. The audit must then throw a ConflictError, which is a
        // different outcome from a refusal with a message.
        c->exec(QStringLiteral("update PDD_MX set SPSL=SPSL+1 where ID=? and SPBM='G2'"), {s->number()});
        EXPECT_THROW(s->audit(), db::ConflictError);
        // As the audit fails in each case, no stock moves and the next case again starts from two
        // stock rows.
        EXPECT_EQ(stored("PDD_ZB", s->number(), "SH"), QStringLiteral("F"));
    }
}

TEST_P(StockDocuments, SheetSaveRefusesASheetChangedMeanwhileAndKeepsItsRows)
{
    // Both sheets of one department are loaded before either is saved, so b knows nothing of the
    // row that a stores.
    StocktakeSheet a(session, QStringLiteral("01")), b(session, QStringLiteral("01"));
    a.load();
    b.load();
    const int r = a.appendRow();
    a.fillRow(r, *goods(QStringLiteral("G1")), 0);
    a.rows().setValue(r, "SPSL", 3);
    a.save();
    // The row gets its number with the save.
    EXPECT_EQ(a.rows().value(0, "XH").toInt(), 1);
    const int rb = b.appendRow();
    b.fillRow(rb, *goods(QStringLiteral("G2")), 0);
    // The rows do not overlap, but a save writes the department's sheet as a whole, so b would
    // wipe out the G1 row.
    EXPECT_EQ(postingRefusal([&] { b.save(); }), texts::sheetChanged());
    EXPECT_EQ(b.rows().rowCount(), 1) << "the window keeps what was typed";
    EXPECT_EQ(c->scalar(QStringLiteral("select SPBM from PDD_FB where BMBM='01'")).toString(), QStringLiteral("G1"));
    // A scan adds to the goods' row; a new goods fills the empty last row.
    EXPECT_EQ(a.rowForScan(QStringLiteral("G1")), -1);
    EXPECT_DOUBLE_EQ(a.rows().value(0, "SPSL").toDouble(), 4);
    a.clear();
    // Saving an empty sheet is allowed and removes the stored rows.
    a.save();
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from PDD_FB")).toInt(), 0);
}

TEST_P(StockDocuments, TerminalImportStopsAtTheFirstBadRowKeepingTheRowsBefore)
{
    QTemporaryDir dir;
    // Describes one row of a test workbook; the mark '#' chooses a number cell over a text cell,
    // as terminals may write either.
    struct Row {
        const char *barcode; // a number when it starts with '#'
        const char *count;   // empty: no cell; '#': a number
    };
    // Writes a workbook and gives its path. The callers' names end in .xls although libxlsxwriter
    // writes the xlsx format, so the import cannot depend on the suffix.
    const auto write = [&](const QString &name, std::initializer_list<Row> rows) {
        const QString path = dir.filePath(name);
        lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
        // A foreign sheet comes first, so an import that simply took the first sheet would miss
        // the data on Sheet1.
        lxw_worksheet *other = workbook_add_worksheet(book, "其他");
        worksheet_write_string(other, 0, 0, "x", nullptr);
        lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
        worksheet_write_string(sheet, 0, 0, "条码", nullptr);
        worksheet_write_string(sheet, 0, 1, "数量", nullptr);
        // Row 0 holds the headings, so the data starts at row 1.
        int n = 1;
        for (const Row &r : rows) {
            // A 13 digit barcode fits a double exactly, so writing it as a number loses no digit;
            // the import has to turn it back into the same text.
            if (r.barcode[0] == '#')
                worksheet_write_number(sheet, lxw_row_t(n), 0, std::atof(r.barcode + 1), nullptr);
            else if (r.barcode[0])
                worksheet_write_string(sheet, lxw_row_t(n), 0, r.barcode, nullptr);
            if (r.count[0] == '#')
                worksheet_write_number(sheet, lxw_row_t(n), 1, std::atof(r.count + 1), nullptr);
            else if (r.count[0])
                worksheet_write_string(sheet, lxw_row_t(n), 1, r.count, nullptr);
            ++n;
        }
        // Closing is what writes the file and frees the workbook, so the path may be handed out
        // only afterwards.
        workbook_close(book);
        return path;
    };
    StocktakeSheet s(session, QStringLiteral("01"));
    s.load();
    // Leaves a row in the sheet that the import has to clear away.
    s.appendRow();
    EXPECT_EQ(s.importTerminal(write(QStringLiteral("a.xls"), {{"#6901000000011", ""}, {"", "#5"}, {"6901000000011", "#0"},
                                                               {"6901000000028", "2.5"}})),
              QString());
    ASSERT_EQ(s.rows().rowCount(), 3) << "the sheet emptied first, the empty barcode skipped, repeats kept";
    EXPECT_EQ(s.rows().value(0, "SPBM").toString(), QStringLiteral("G1"));
    // A missing count stands for 1, but a written 0 stays 0, and a count given as text is read as
    // a number.
    EXPECT_DOUBLE_EQ(s.rows().value(0, "SPSL").toDouble(), 1);
    EXPECT_DOUBLE_EQ(s.rows().value(1, "SPSL").toDouble(), 0);
    EXPECT_DOUBLE_EQ(s.rows().value(2, "SPSL").toDouble(), 2.5);
    // The import stops at the bad count in the second row and keeps the first. The three rows of
    // the earlier import are gone.
    EXPECT_EQ(s.importTerminal(write(QStringLiteral("b.xls"), {{"6901000000011", "#2"}, {"6901000000028", "abc"}})),
              texts::badCount(QStringLiteral("abc")));
    EXPECT_EQ(s.rows().rowCount(), 1);
    // The unknown barcode in the middle ends the import: G2 before it stays, and the valid G1
    // after it is not read.
    EXPECT_EQ(s.importTerminal(write(QStringLiteral("c.xls"), {{"6901000000028", ""}, {"123", ""}, {"6901000000011", ""}})),
              texts::unknownBarcode(QStringLiteral("123")));
    EXPECT_EQ(s.rows().rowCount(), 1);
    EXPECT_EQ(s.rows().value(0, "SPBM").toString(), QStringLiteral("G2"));
}

TEST_P(StockDocuments, ResidualsAreClearedWhileTheirRowsStayAsListed)
{
    struct Case {
        const char *goods;
        double residual;
    };
    const Case cases[] = {{"G1", 12.50}, {"G2", -3}};
    // Quantity 0, an amount left over and a cost price of 7, which has to outlive the clearing.
    for (const Case &k : cases)
        setStock("01", QString::fromLatin1(k.goods), 0, k.residual, 7);
    setStock("01", "P1", 1, 5, 5);  // a quantity: never listed
    setStock("01", "P2", 0, 0, 0);  // nothing left
    auto s = fresh<CostAdjustmentService>();
    // The service lists on request, while the window asks for it by itself when a bill is added.
    s->listResiduals();
    ASSERT_EQ(s->lines()->rowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s->lines()->value(i, "SPBM").toString(), QString::fromLatin1(cases[i].goods));
        EXPECT_DOUBLE_EQ(s->lines()->value(i, "JE").toDouble(), cases[i].residual);
    }
    // Residuals of opposite sign offset each other in the total: 12.5 - 3 = 9.5.
    EXPECT_DOUBLE_EQ(s->headerValue(QStringLiteral("ZJE")).toDouble(), 9.5);
    ASSERT_TRUE(s->save().saved());
    s->audit();
    // The audit takes off the listed amount and leaves the price of 7 on the row; the unaudit puts
    // the same amount back.
    for (const Case &k : cases)
        EXPECT_EQ(stock("01", QString::fromLatin1(k.goods)), (std::array<double, 3>{0, 0, 7})) << k.goods;
    s->unaudit();
    for (const Case &k : cases)
        EXPECT_DOUBLE_EQ(stock("01", QString::fromLatin1(k.goods))[1], k.residual);
    // A row that moved since the listing is not cleared.
    c->exec(QStringLiteral("update KC_KCDTB set KCJE=13 where SPBM='G1'"));
    // The listing says 12.5 and the row now says 13. Taking off the listed amount would leave 0.5,
    // so the audit is refused and names the goods.
    EXPECT_EQ(postingRefusal([&] { s->audit(); }), texts::residualChanged() + QStringLiteral("（商品：G1）"));
    // One moved row stops the whole bill, so G2 is not cleared either.
    EXPECT_DOUBLE_EQ(stock("01", "G2")[1], -3);
    auto none = fresh<CostAdjustmentService>();
    // Department 02 has no stock rows here, so the listing stays empty, and a bill without lines
    // cannot be saved.
    none->header().setValue(0, "BMBM", QStringLiteral("02"));
    none->listResiduals();
    EXPECT_EQ(refusalOf(*none), texts::noAdjustmentLines());
}

// Both kinds run the same expectations, so a difference in rounding, sorting or null handling
// between the databases shows up as a failure of one of them.
INSTANTIATE_TEST_SUITE_P(Kinds, StockDocuments, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
