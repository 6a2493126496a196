// The recharge, income and expense, and transfer documents without a screen.
#include "SettleFixture.h"
#include "core/PartnerPosting.h"
#include "platform/db/Dataset.h"
#include "settlement/IncomeService.h"
#include "settlement/RechargeService.h"

#include <gtest/gtest.h>

namespace {

class MoneyDocuments : public SettleFixture<MoneyDocuments> {
protected:
    void prepare() override
    {
        // The disabled type 00 sorts before 01, so a service that took simply the first row as its
        // default would be caught. Type 01 has a fixed amount with a bonus, 02 has neither.
        c->exec(QStringLiteral("delete from BM_CZLX"));
        c->exec(QStringLiteral("insert into BM_CZLX(BM,MC,CZJE,ZSJE,QY_FLAG) values"
                               "('01','充100送20',100,20,'T'),('02','自由充值',0,0,'T'),('00','停用',50,50,'F')"));
    }
    template <class S, class... A>
    std::unique_ptr<S> fresh(A &&...args)
    {
        // The session is appended behind the given arguments: fresh<IncomeService>("SRD") builds
        // IncomeService("SRD", session), and a service without arguments gets the session alone.
        return started(std::make_unique<S>(std::forward<A>(args)..., session));
    }
};

// The bonus is credited but not paid: HJ is JE + ZS, 100 + 20 = 120, while the settlement row
// holds only the 100 that came in.
TEST_P(MoneyDocuments, RechargeTotalsAndTheSettlementRow)
{
    struct Case {
        const char *name, *type;
        double typed; // 0: the type's amount
        double je, zs, hj, jsje;
    } cases[] = {
        {"a type with a bonus", "01", 0, 100, 20, 120, 100},
        {"a free recharge takes the typed amount", "02", 250, 250, 0, 250, 250},
    };
    for (const Case &k : cases) {
        auto s = fresh<settlement::RechargeService>();
        EXPECT_EQ(s->headerValue("LXBM").toString(), QStringLiteral("01")) << "the first enabled type";
        s->setType(QString::fromLatin1(k.type));
        // A type with a bonus locks its amount, because the bonus belongs to exactly that amount;
        // the free type leaves it open.
        EXPECT_EQ(s->amountLocked(), k.zs > 0) << k.name;
        // Set after the type, so that the typed amount has the last word.
        if (k.typed != 0)
            s->setAmount(k.typed);
        auto m = partner(QStringLiteral("M1"));
        s->takeMember(m.get(), 0);
        ASSERT_TRUE(s->save().saved()) << k.name;
        EXPECT_DOUBLE_EQ(value(QStringLiteral("CZD_ZB"), s->number(), "JE"), k.je) << k.name;
        EXPECT_DOUBLE_EQ(value(QStringLiteral("CZD_ZB"), s->number(), "ZS"), k.zs) << k.name;
        EXPECT_DOUBLE_EQ(value(QStringLiteral("CZD_ZB"), s->number(), "HJ"), k.hj) << k.name;
        EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select JSJE from CZD_JS where ID=?"), {s->number()}).toDouble(), k.jsje);
        EXPECT_EQ(c->scalar(QStringLiteral("select LX from CZD_JS where ID=?"), {s->number()}).toInt(), 0) << "cash";
        // The next case starts with empty recharge tables again, as after SetUp.
        c->exec(QStringLiteral("delete from CZD_JS"));
        c->exec(QStringLiteral("delete from CZD_ZB"));
    }
}

TEST_P(MoneyDocuments, RechargeCreditsTheCardAndTakesItBackOnlyWhileItIsThere)
{
    // One document goes through the refusals in turn; a refused save leaves it usable, so only the
    // missing part is filled in before the next try.
    auto s = fresh<settlement::RechargeService>();
    EXPECT_EQ(s->save().refusal->text, QStringLiteral("请先填写[会员]！"));
    auto m = partner(QStringLiteral("M1"));
    s->takeMember(m.get(), 0);
    // Type 02 brings the amount 0 and none is typed, which leads to the refusal below.
    s->setType(QStringLiteral("02"));
    EXPECT_EQ(s->save().refusal->text, QStringLiteral("[充值金额]不能为零！"));
    s->setType(QStringLiteral("01"));
    EXPECT_EQ(auditOf(*s), QString());
    // M1 started at 0, so the 120 with the bonus are the balances themselves. Money held for the
    // member counts against the total, hence WLYE -120.
    EXPECT_DOUBLE_EQ(balance("M1", "CARD_CZ"), 120);
    EXPECT_DOUBLE_EQ(balance("M1", "CARD_YE"), 120);
    EXPECT_DOUBLE_EQ(balance("M1", "YUSYE"), 120);
    EXPECT_DOUBLE_EQ(balance("M1", "WLYE"), -120);
    // The member spends 30 of it; the recharge can no longer be taken back.
    c->exec(QStringLiteral("update BM_WLDW set CARD_YE=90 where BM='M1'"));
    // The failure line is reached only if unaudit returns. The 90 left on the card are less than
    // the 120 to take back, so it has to throw.
    try {
        s->unaudit();
        ADD_FAILURE() << "unaudited";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), settlement::cardTooLowText());
    }
    // A refused unaudit must leave the balances as they were.
    EXPECT_DOUBLE_EQ(balance("M1", "CARD_CZ"), 120);
    c->exec(QStringLiteral("update BM_WLDW set CARD_YE=120 where BM='M1'"));
    s->unaudit();
    EXPECT_DOUBLE_EQ(balance("M1", "CARD_YE"), 0);
    EXPECT_DOUBLE_EQ(balance("M1", "YUSYE"), 0);
    EXPECT_DOUBLE_EQ(balance("M1", "WLYE"), 0);
}

TEST_P(MoneyDocuments, IncomeLeavesWhatIsNotReceivedOpenWithThePartner)
{
    auto s = fresh<settlement::IncomeService>(QStringLiteral("SRD"));
    ASSERT_FALSE(s->accounts().empty());
    const QString account = s->accounts().front().bm;
    db::Dataset &l = *s->lines();
    for (double je : {300.0, 200.0}) {
        const int r = l.appendRow();
        // The row is appended to the dataset directly, so the test gives it its document number
        // and its line number, counted from 1.
        l.setValue(r, "ID", s->number());
        l.setValue(r, "XH", r + 1);
        s->setLineAccount(r, account);
        s->setLineAmount(r, je);
    }
    // A line without account goes silently.
    l.setValue(l.appendRow(), "JE", 9);
    // The 9 was written past setLineAmount and so did not enter the total: 300 + 200 = 500. Until
    // an amount is set, all of it counts as received.
    EXPECT_DOUBLE_EQ(s->headerValue("ZJE").toDouble(), 500);
    EXPECT_DOUBLE_EQ(s->headerValue("XJS").toDouble(), 500);
    s->setReceivedNow(350);
    // What is not received stays open, 500 - 350 = 150, and the settlement row follows the
    // received amount.
    EXPECT_DOUBLE_EQ(s->headerValue("WJS").toDouble(), 150);
    EXPECT_DOUBLE_EQ(s->settlement()->value(0, "JSJE").toDouble(), 350);
    // Filled in first, so that the missing partner is what the save complains about.
    s->setDepartment(QStringLiteral("01"));
    s->setHandler(QStringLiteral("0007"));
    EXPECT_EQ(s->save().refusal->text, QStringLiteral("请先填写[往来单位]！")) << "150 owed by nobody";
    auto p = partner(QStringLiteral("C1"));
    s->takePartner(p.get(), 0);
    // More than the total of 500, which is refused although the partner is now there.
    s->setReceivedNow(600);
    EXPECT_EQ(s->save().refusal->text, QStringLiteral("[本次现收]不能大于[应收金额]！"));
    s->setReceivedNow(350);
    EXPECT_EQ(auditOf(*s), QString());
    // The third line had an amount but no account and was dropped on the way to the audit.
    EXPECT_EQ(l.rowCount(), 2);
    EXPECT_DOUBLE_EQ(balance("C1", "YINSYE"), 150);
    EXPECT_TRUE(s->headerValue("ZY").toString().contains(s->accounts().front().qc.trimmed()));

    // A receipt settles 100 of it: the income stays audited.
    c->exec(QStringLiteral("update SRD_ZB set EJS=450,WJS=50 where ID=?"), {s->number()});
    // A second service reads the row as changed: 350 from the document itself and 100 settled
    // later make EJS 450, leaving WJS 50. The first one still holds the old amounts.
    auto again = std::make_unique<settlement::IncomeService>(QStringLiteral("SRD"), session);
    again->openHeader(s->number());
    again->openRest();
    EXPECT_DOUBLE_EQ(again->headerValue("XJS").toDouble(), 350) << "reopening keeps the stored amount";
    // EJS 450 is above the document's own 350, so a later settlement rests on it and unaudit has
    // to refuse.
    try {
        again->unaudit();
        ADD_FAILURE() << "unaudited";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), business::texts::laterSettlement());
    }
}

TEST_P(MoneyDocuments, AnIncomeWithoutPartnerIsReceivedInFullAndMovesNoBalance)
{
    // The same service handles the expense document, chosen by the code "ZCD".
    auto s = fresh<settlement::IncomeService>(QStringLiteral("ZCD"));
    ASSERT_FALSE(s->accounts().empty());
    db::Dataset &l = *s->lines();
    const int r = l.appendRow();
    l.setValue(r, "ID", s->number());
    l.setValue(r, "XH", 1);
    s->setLineAccount(r, s->accounts().front().bm);
    // With an account and no amount the line is refused, not dropped as a line without account is.
    l.setValue(r, "JE", 0);
    s->setDepartment(QStringLiteral("01"));
    s->setHandler(QStringLiteral("0007"));
    EXPECT_EQ(s->save().refusal->text, QStringLiteral("当前行的[金额]还没有填写呢！"));
    // Goes through the service, so the totals follow; no received amount is set, which leaves
    // nothing open and the partner may stay empty.
    s->setLineAmount(r, 80);
    EXPECT_EQ(auditOf(*s), QString());
    EXPECT_DOUBLE_EQ(balance("S1", "YINFYE"), 0);
    s->unaudit();
    EXPECT_FALSE(s->isAudited());
}

TEST_P(MoneyDocuments, TransferChecksItsAccountsAndOnlyMarksItself)
{
    auto s = fresh<settlement::TransferService>();
    // Two accounts are needed, so that the first and the last differ.
    ASSERT_GE(s->accounts().size(), 2u);
    EXPECT_EQ(s->headerValue("BMBM").toString(), QStringLiteral("01"));
    EXPECT_EQ(s->headerValue("JBRMC").toString(), QStringLiteral("张三"));
    EXPECT_EQ(s->save().refusal->text, QStringLiteral("请先填写[付款帐户]！"));
    const auto &cash = s->accounts().front();
    // The prefix picks the side: ZC_ for the paying account, ZR_ for the receiving one. The same
    // account on both is refused before the missing amount is looked at.
    s->setAccount(QStringLiteral("ZC_"), cash.bm);
    s->setAccount(QStringLiteral("ZR_"), cash.bm);
    EXPECT_EQ(s->save().refusal->text, QStringLiteral("[付款帐户]与[收款款帐户]不能相同！"));
    s->setAccount(QStringLiteral("ZR_"), s->accounts().back().bm);
    EXPECT_EQ(s->save().refusal->text, QStringLiteral("[金额]不能为零！"));
    s->header().setValue(0, "JE", 500);
    EXPECT_EQ(auditOf(*s), QString());
    // The account's id is a comma-separated list, and its first part becomes ZC_KM1BM.
    EXPECT_EQ(s->headerValue("ZC_KM1BM").toString(), cash.id.section(QLatin1Char(','), 0, 0));
    EXPECT_TRUE(s->headerValue("ZY").toString().contains(QStringLiteral("=>")));
    s->unaudit();
    // Read from the table, not from the open document, to show that the mark was stored.
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from ZZD_ZB where ID=?"), {s->number()}).toString(), QStringLiteral("F"));
}

SETTLE_KINDS(MoneyDocuments);

} // namespace
