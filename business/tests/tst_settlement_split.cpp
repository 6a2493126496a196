// The split arithmetic: change, points to cash, coupons, several methods and
// the refusals of typed amounts and of OK.
#include "business/SettlementSplit.h"

#include <gtest/gtest.h>

using namespace business;

namespace {

PayMethod method(const char *bm, int lx)
{
    PayMethod m;
    m.BM = QString::fromLatin1(bm);
    m.MC = QStringLiteral("方式") + m.BM;
    m.LX = lx;
    return m;
}

// Cash, card, bank, coupon, Alipay, WeChat, points and the several-methods kind.
std::vector<PayMethod> methods()
{
    // The order counts: tests address rows by index, with cash at 0, card at 1 and bank at 2. The
    // several-methods kind is last and gets no row of its own.
    return {method("01", KindCash),   method("02", KindCard),    method("03", KindBank),
            method("04", KindCoupon), method("05", KindAlipay),  method("06", KindWxPay),
            method("08", KindPoints), method("09", KindSeveral)};
}

// Returns -1 when no row has the kind. Callers that cast the result to size_t must therefore ask
// only for kinds that are in the list.
int rowOf(const std::vector<SplitRow> &rows, int kind)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].method.LX == kind)
            return int(i);
    return -1;
}

} // namespace

TEST(SettlementSplit, RowsSkipTheSeveralKindAndTheCurrentRowFollowsTheHeader)
{
    const auto rows = BuildSplitRows(methods());
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows.front().method.BM, QStringLiteral("01"));
    EXPECT_EQ(rows.back().method.BM, QStringLiteral("08"));
    EXPECT_EQ(SeveralMethod(methods()).BM, QStringLiteral("09"));
    // Code 03 is the third row, hence 2. A header on the several-methods code falls back to the
    // default 02 at index 1, and an unknown code falls back to the first row.
    EXPECT_EQ(InitialRow(rows, QStringLiteral("03"), QStringLiteral("09"), QStringLiteral("02")), 2);
    EXPECT_EQ(InitialRow(rows, QStringLiteral("09"), QStringLiteral("09"), QStringLiteral("02")), 1);
    EXPECT_EQ(InitialRow(rows, QStringLiteral("77"), QStringLiteral("09"), QStringLiteral("02")), 0);
}

// One payment and its expected totals: yjs is the amount due, sk the sum received, zl the change,
// xjs what is kept after change, and nonCash the part not paid in cash.
struct TenderCase {
    const char *name;
    double yjs;
    std::vector<std::pair<int, double>> tender; // kind, 收款
    double sk, zl, xjs, nonCash;
    bool okRefused;
};

class TenderTest : public ::testing::TestWithParam<TenderCase> {};

TEST_P(TenderTest, HeaderTotalsAndOk)
{
    const TenderCase &c = GetParam();
    auto rows = BuildSplitRows(methods());
    for (auto [kind, sk] : c.tender)
        rows[size_t(rowOf(rows, kind))].SK = sk;
    const TenderTotals t = RecomputeTender(rows, c.yjs);
    EXPECT_DOUBLE_EQ(t.tendered, c.sk);
    EXPECT_DOUBLE_EQ(t.change, c.zl);
    EXPECT_DOUBLE_EQ(t.kept, c.xjs);
    EXPECT_DOUBLE_EQ(t.nonCash, c.nonCash);
    // OK is judged on the non-cash part alone: a payment that is still short passes this check,
    // and cash above the amount due is no reason to refuse.
    EXPECT_EQ(!CheckSalesOk(c.yjs, t.nonCash).isEmpty(), c.okRefused);
    // Change is entered on the cash row, since only cash can be handed back.
    if (c.zl > 0) {
        EXPECT_DOUBLE_EQ(rows[size_t(rowOf(rows, KindCash))].ZL, c.zl);
    }
}

// In ChangeAboveCashRowIsNone 95 + 0.5 + 10 = 105.5 is received for 100. The 5.5 over is more than
// the 0.5 in cash, so no change is given and all of it is kept; the non-cash 105 then refuses OK.
// CentsCompare guards the comparison: 0.1 + 0.2 as doubles is slightly above 0.3 and must still
// count as equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, TenderTest,
    ::testing::Values(TenderCase{"CashGivesChange", 100, {{KindCash, 150}}, 150, 50, 100, 0, false},
                      TenderCase{"CardAndCashShort", 100, {{KindCard, 80}, {KindCash, 10}}, 90, 0, 90, 80, false},
                      TenderCase{"NonCashAboveAmount", 100, {{KindCard, 80}, {KindBank, 30}}, 110, 0, 110, 110, true},
                      TenderCase{"CardPlusCashChange", 100, {{KindCard, 60}, {KindCash, 50}}, 110, 10, 100, 60, false},
                      TenderCase{"ChangeAboveCashRowIsNone", 100, {{KindCard, 95}, {KindCash, 0.5}, {KindBank, 10}},
                                 105.5, 0, 105.5, 105, true},
                      TenderCase{"CentsCompare", 0.3, {{KindCard, 0.1}, {KindBank, 0.2}}, 0.3, 0, 0.3, 0.3, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SettlementSplit, TypedTenderRefusals)
{
    auto rows = BuildSplitRows(methods());
    CouponPromotion none;
    // Three promotions: none running, one where coupons go by number, and one that ignores numbers
    // and allows up to 20 by amount.
    CouponPromotion byNumber;
    byNumber.active = true;
    CouponPromotion byAmount = byNumber;
    byAmount.ignoreNumbers = true;
    byAmount.allowed = 20;
    // These are references into the vector, and the cases below keep them, so rows must not grow
    // or shrink in this test.
    const SplitRow &cash = rows[size_t(rowOf(rows, KindCash))];
    const SplitRow &card = rows[size_t(rowOf(rows, KindCard))];
    const SplitRow &coupon = rows[size_t(rowOf(rows, KindCoupon))];
    const SplitRow &ali = rows[size_t(rowOf(rows, KindAlipay))];
    // The counter flag decides for Alipay: a typed amount of 10 is refused at the counter and
    // accepted elsewhere. Cash may exceed the amount due, as 500 against 100 shows, while a card
    // may reach 100 but not 120.
    struct {
        const SplitRow &row;
        double value;
        bool counter;
        const CouponPromotion &promo;
        QString refusal;
    } cases[] = {
        {cash, 500, true, none, {}},
        {card, 100, false, none, {}},
        {card, 120, false, none, QStringLiteral("当前结算方式的[收款]不能大于[应收金额]！")},
        {coupon, 10, true, byNumber, QStringLiteral("当前结算方式不能直接输入[收款]！")},
        {coupon, 25, true, byAmount, QStringLiteral("当前结算方式的[收款]不能大于可抵扣代金券金额(20)！")},
        {coupon, 20, true, byAmount, {}},
        {ali, 10, true, none, QStringLiteral("当前结算方式不能直接输入[收款]！")},
        {ali, 10, false, none, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckTender(c.row, c.value, 100, c.counter, c.promo), c.refusal) << c.row.method.BM.toStdString();
    // A promotion by number lets neither an amount nor a number be typed into the coupon row; the
    // one by amount accepts both.
    EXPECT_FALSE(CheckTicketNumber(coupon, byNumber).isEmpty());
    EXPECT_TRUE(CheckTicketNumber(coupon, byAmount).isEmpty());

    // A copy, so the shared row stays unpaid. Once paid by code the row refuses even 0, and does
    // so away from the counter, where Alipay was open to typing.
    SplitRow paid = ali;
    paid.paidByCode = true;
    EXPECT_FALSE(CheckTender(paid, 0, 100, false, none).isEmpty());
}

TEST(SettlementSplit, ReturnSplitRefusesAboveTheAmountAtTheCounterOnly)
{
    auto rows = BuildSplitRows(methods());
    // 70 in cash and 50 by bank give 120, which is above the 100 due.
    rows[0].JSJE = 70;
    rows[2].JSJE = 50;
    const double total = SettledTotal(rows);
    EXPECT_DOUBLE_EQ(total, 120);
    EXPECT_EQ(CheckReturnOk(QStringLiteral("XTD_POS"), 100, total), QStringLiteral("[结算金额]合计不能大于[应付]！"));
    // The same sums pass for RKD, so the limit depends on the bill kind. At the counter an equal
    // total of 120 against 120 is still accepted.
    EXPECT_TRUE(CheckReturnOk(QStringLiteral("RKD"), 100, total).isEmpty());
    EXPECT_TRUE(CheckReturnOk(QStringLiteral("XTD_POS"), 120, total).isEmpty());
}

TEST(SettlementSplit, OkDropsEmptyRowsAndChoosesTheHeaderMethod)
{
    // One filled row gives its own method, two give the several-methods code 09, and none gives
    // the default 02.
    struct {
        std::vector<int> filled; // row indexes with an amount
        const char *method;
    } cases[] = {{{2}, "03"}, {{0, 1}, "09"}, {{}, "02"}};
    for (const auto &c : cases) {
        auto rows = BuildSplitRows(methods());
        for (int i : c.filled)
            rows[size_t(i)].JSJE = 10;
        // Runs before the header method is chosen, so that choice sees only the rows that carry an
        // amount.
        DropEmptyRows(rows, false);
        EXPECT_EQ(rows.size(), c.filled.size());
        const auto header = HeaderMethodAfterOk(rows, methods(), QStringLiteral("02"));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->BM, QString::fromLatin1(c.method));
    }
    // With no rows and a default that is not among the methods there is nothing to choose. Callers
    // must handle the empty result.
    std::vector<SplitRow> none;
    EXPECT_FALSE(HeaderMethodAfterOk(none, methods(), QStringLiteral("77")).has_value());
}

// rate is the number of points for one unit of money, and otherTender is what the card row has
// already taken.
struct PointsCase {
    const char *name;
    double yjs, points, rate, otherTender;
    double sk, dxjf;
    const char *message;
};

class PointsTest : public ::testing::TestWithParam<PointsCase> {};

TEST_P(PointsTest, PointsFollowTheAmountCredited)
{
    const PointsCase &c = GetParam();
    auto rows = BuildSplitRows(methods());
    rows[size_t(rowOf(rows, KindCard))].SK = c.otherTender;
    const PointsUse use = ExchangePoints(rows, c.yjs, c.points, c.rate);
    EXPECT_TRUE(use.refusal.isEmpty());
    EXPECT_EQ(use.row, rowOf(rows, KindPoints));
    EXPECT_DOUBLE_EQ(use.SK, c.sk);
    EXPECT_DOUBLE_EQ(use.DXJF, c.dxjf);
    EXPECT_EQ(use.message, QString::fromUtf8(c.message));
}

// With 5000 points at 100 each the 20 due costs 2000 and leaves 3000. 500 points cover only 5 and
// are used up. When the card has paid everything, the exchange takes 0 points and still reports it
// as a message, not as a refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointsTest,
    ::testing::Values(PointsCase{"PointsShort", 20, 500, 100, 0, 5, 500, "本次共消耗500点积分，剩余0点积分。"},
                      PointsCase{"PointsCover", 20, 5000, 100, 0, 20, 2000, "本次共消耗2000点积分，剩余3000点积分。"},
                      // Only what the card leaves open is credited, and paid for in points.
                      PointsCase{"CoverTheRestOnly", 20, 5000, 100, 15, 5, 500, "本次共消耗500点积分，剩余4500点积分。"},
                      PointsCase{"NothingOpen", 20, 5000, 100, 20, 0, 0, "本次共消耗0点积分，剩余5000点积分。"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SettlementSplit, PointsAndCouponsNeedTheirRows)
{
    // With cash as the only row the points have nowhere to go, and the refusal says so.
    std::vector<SplitRow> rows = BuildSplitRows({method("01", KindCash)});
    EXPECT_EQ(ExchangePoints(rows, 20, 500, 100).refusal, QStringLiteral("没有找到与[积分兑现金]相对应的结算方式！"));
}

TEST(SettlementSplit, CouponPromotion)
{
    // Each full 100 spent allows 10: 250 holds two full steps and gives 20, and 50 more would
    // reach 30. At exactly 300 the text leaves out the hint about spending more.
    CouponOptions o;
    o.enabled = true;
    o.stepAmount = 100;
    o.stepValue = 10;
    const CouponPromotion p250 = EvaluatePromotion(o, 250, false);
    EXPECT_TRUE(p250.active);
    EXPECT_TRUE(p250.voucherButton);
    EXPECT_DOUBLE_EQ(p250.allowed, 20);
    EXPECT_EQ(p250.panelText, QStringLiteral(" 消费已满250元，可抵扣代金券20元。若再消费50元，即可抵扣代金券30元。"));
    const CouponPromotion p300 = EvaluatePromotion(o, 300, false);
    EXPECT_DOUBLE_EQ(p300.allowed, 30);
    EXPECT_EQ(p300.panelText, QStringLiteral(" 消费已满300元，可抵扣代金券30元。"));
    // The last argument tells whether the customer is a member. Without membership the same 300
    // allows nothing.
    o.membersOnly = true;
    EXPECT_DOUBLE_EQ(EvaluatePromotion(o, 300, false).allowed, 0);
    EXPECT_DOUBLE_EQ(EvaluatePromotion(o, 300, true).allowed, 30);
    EXPECT_DOUBLE_EQ(EvaluatePromotion(o, 50, true).allowed, 0);
}

TEST(SettlementSplit, CouponsByNumber)
{
    // A fixed day keeps the validity checks independent of the clock.
    const QDate today(2026, 6, 1);
    SplitRow row;
    row.method = method("04", KindCoupon);
    // The leading 0 marks an unused coupon; U1 below has 1 and is refused as used. An empty date
    // sets no limit on its side.
    const CouponInfo good{0, QDate(2026, 1, 1), QDate(2026, 12, 31), 15};
    // The steps share one row and build on each other. A1 brings 15, and A12 would make 30 but is
    // cut to the allowed 20. From then on the row is full, so A2 is refused for that reason, while
    // an unknown, used, early or expired coupon still gets its own message. The validity checks
    // therefore come before the one on the amount.
    struct {
        const char *number;
        std::optional<CouponInfo> info;
        const char *refusal; // empty: taken
        double sk;
    } steps[] = {
        {"A1", good, "", 15},
        {"A1", good, "代金券编号(A1)已使用！", 15},
        {"A12", good, "", 20}, // a longer number holding "A1" is its own coupon; cut to the allowed 20
        {"A2", good, "[代金券]用多了！", 20},
        {"X9", std::nullopt, "代金券编号(X9)不存在！", 20},
        {"U1", CouponInfo{1, {}, {}, 5}, "代金券编号(U1)已使用！", 20},
        {"F1", CouponInfo{0, QDate(2026, 7, 1), {}, 5}, "代金券编号(F1)尚未到使用期！", 20},
        {"E1", CouponInfo{0, {}, QDate(2026, 5, 31), 5}, "代金券编号(E1)已过期！", 20},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(TakeCoupon(row, QString::fromLatin1(s.number), s.info, today, 20), QString::fromUtf8(s.refusal))
            << s.number;
        // A refusal leaves the amount as it was.
        EXPECT_DOUBLE_EQ(row.SK, s.sk) << s.number;
    }
    // Only the coupons taken are listed; the refused A2 is absent.
    EXPECT_EQ(row.PH, QStringLiteral("A1,A12"));
    EXPECT_TRUE(HasToken(QStringLiteral("A12,B3"), QStringLiteral("B3")));
    // Numbers are compared whole. A plain substring search would find A1 inside A12.
    EXPECT_FALSE(HasToken(QStringLiteral("A12,B3"), QStringLiteral("A1")));
}
