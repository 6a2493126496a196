/*
 * Runs partner and member postings against a real account set and reads the BM_WLDW row back to
 * check balances, points, card money and level. The fixture resets the T-coded partners and the
 * level table, each test adds its partners with addPartner, posts inside a transaction and
 * compares columns through value or text. Single postings come first, then queued batches, which
 * must end in the same row state, then row locks. The last test starts this same executable
 * several times with an environment variable set, and the worker test at the end posts the sales
 * in those child processes.
 */
#include "SharedAccountSet.h"
#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "testing/TestAccountSet.h"

#include <QCoreApplication>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using db::Kind;

namespace {

// Carries the connection keywords and the number of sales, joined by ';', from the concurrency
// test to its child processes. When it is unset or empty the worker test skips itself, so an
// ordinary run of all tests posts nothing there.
constexpr const char *kWorkerVariable = "RAVELO_POSTING_WORKER";

// The tests share the tables, so SetUp removes what an earlier test left. Partner codes used here
// must begin with T, because only those rows are deleted.
class PartnerPosting : public SharedAccountSet<PartnerPosting> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        c->exec(QStringLiteral("delete from BM_WLDW where BM like 'T%'"));
        // The rows below hold the lower bound of the points in SX and the upper bound in XX. Level
        // 1 is also the level addPartner gives a new row.
        c->exec(QStringLiteral("delete from BM_HYJB"));
        // Overlapping ranges: 2 and 3 both hold 600 points; 4 has no upper bound.
        for (const auto &[bm, sx, xx, zk] : std::initializer_list<std::tuple<const char *, int, int, int>>{
                 {"1", 0, 500, 98}, {"2", 300, 1000, 95}, {"3", 500, 1000, 92}, {"4", 1000, 0, 90}, {"9", 0, 0, 50}})
            c->exec(QStringLiteral("insert into BM_HYJB(BM,MC,SX,XX,ZK,JG) values(?,?,?,?,?,'会员价')"),
                    {QString::fromLatin1(bm), QStringLiteral("级别") + QString::fromLatin1(bm), sx, xx, zk});
    }

    // Builds a row whose columns already agree. An opening card balance of 200 goes into CARD_CZ,
    // CARD_YE and YUSYE as 200 and into WLYE as -200, since an advance counts against the total.
    // Opening points go into both LJJF and SYJF, with nothing redeemed yet.
    void addPartner(const QString &bm, int dwlx, double cardBalance = 0, double points = 0, const QString &sjFlag = QStringLiteral("T"))
    {
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,YINSYE,YUSYE,YINFYE,YUFYE,WLYE,LJXF,LJJF,DXJF,SYJF,"
                               "CARD_CZ,CARD_XF,CARD_YE,SJ_FLAG,HYJB) values(?,?,?,0,?,0,0,?,0,?,0,?,?,0,?,?,'1')"),
                {bm, QStringLiteral("客户") + bm, dwlx, cardBalance, -cardBalance, points, points, cardBalance,
                 cardBalance, sjFlag});
    }

    // The column name is put into the SQL text because a placeholder can stand only for a value;
    // the partner code is bound.
    double value(const QString &bm, const QString &column)
    {
        return c->scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(column), {bm}).toDouble();
    }
    // Reads the column as text so that a test can compare the stored digits, such as "12.35",
    // instead of a double close to them.
    QString text(const QString &bm, const QString &column)
    {
        return c->scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(column), {bm}).toString();
    }

    // One posting in a transaction of its own, so a refusal leaves the row as it was. The
    // document's four numbers are the amount, points earned, points redeemed and card payment.
    // Mode 1 posts, mode 0 takes a posting back.
    void post(const QString &bm, const core::MemberDocument &doc, int mode, QDate day = QDate(2026, 5, 1))
    {
        db::runInTransaction(*c, [&] { core::PostMemberConsumption(*c, bm, doc, mode, day, 2); });
    }

};

// The total is WLYE = YINSYE - YUSYE - YINFYE + YUFYE, and each adjustment has to move it by the
// signed amount.
TEST_P(PartnerPosting, BalanceColumnsMoveTheTotal)
{
    addPartner(QStringLiteral("T01"), 1);
    struct Step {
        const char *column;
        bool add;
        double amount;
        double wlye;
    };
    // Each step builds on the one before: 100.25 - 30 = 70.25, - 50.5 = 19.75, + 10 = 29.75.
    // Taking 0.25 off YINSYE gives 29.5, and taking 30 off YUSYE raises the total to 59.5. The
    // last step also shows that the column name may be in lower case.
    for (const Step &s : {Step{"YINSYE", true, 100.25, 100.25}, Step{"YUSYE", true, 30, 70.25},
                          Step{"YINFYE", true, 50.5, 19.75}, Step{"YUFYE", true, 10, 29.75},
                          Step{"YINSYE", false, 0.25, 29.5}, Step{"yusye", false, 30, 59.5}}) {
        db::runInTransaction(*c, [&] {
            core::AdjustPartnerBalance(*c, QStringLiteral("T01"), QString::fromLatin1(s.column), s.add, s.amount);
        });
        EXPECT_DOUBLE_EQ(value(QStringLiteral("T01"), QStringLiteral("WLYE")), s.wlye) << s.column;
    }
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T01"), QStringLiteral("YINSYE")), 100);
    // An amount of 0 changes nothing, not even a total that is out of step.
    c->exec(QStringLiteral("update BM_WLDW set WLYE=999 where BM='T01'"));
    core::AdjustPartnerBalance(*c, QStringLiteral("T01"), QStringLiteral("YINSYE"), true, 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T01"), QStringLiteral("WLYE")), 999);
    // MC is a column of the table but not a balance, so it is refused as an argument.
    EXPECT_THROW(core::AdjustPartnerBalance(*c, QStringLiteral("T01"), QStringLiteral("MC"), true, 1),
                 std::invalid_argument);
}

// The balances hold 12 digits with 2 places: a posting is rounded to the
// cent, half away from zero on its decimal text, on both kinds.
TEST_P(PartnerPosting, PostingsAreStoredToTheCent)
{
    // The rounding expected below rests on these column definitions, so they are checked first.
    for (const char *column : {"YINSYE", "WLYE", "LJXF", "CARD_YE", "SYJF"}) {
        const db::ColumnSpec *spec = c->columnSpec(QStringLiteral("BM_WLDW"), QString::fromLatin1(column));
        ASSERT_TRUE(spec) << column;
        EXPECT_EQ(spec->precision, 12) << column;
        EXPECT_EQ(spec->scale, 2) << column;
    }
    addPartner(QStringLiteral("T09"), 3, 100);
    const auto adjust = [&](const char *column, bool add, double amount) {
        db::runInTransaction(*c, [&] { core::AdjustPartnerBalance(*c, QStringLiteral("T09"), QString::fromLatin1(column), add, amount); });
    };
    adjust("YINSYE", true, 12.345);
    EXPECT_EQ(text(QStringLiteral("T09"), QStringLiteral("YINSYE")), QStringLiteral("12.35"));
    // 2.675 has no exact binary form and the nearest double lies slightly below it, so rounding
    // the double itself would give 2.67.
    adjust("YINFYE", true, 2.675);
    EXPECT_EQ(text(QStringLiteral("T09"), QStringLiteral("YINFYE")), QStringLiteral("2.68"));
    // 0.125 is exact in binary and so a true tie. Subtracting it gives -0.13, away from zero,
    // where rounding half to even would give -0.12.
    adjust("YUFYE", false, 0.125);
    EXPECT_EQ(text(QStringLiteral("T09"), QStringLiteral("YUFYE")), QStringLiteral("-0.13"));
    // -100 advance (the card) + 12.35 - 2.68 - 0.13
    EXPECT_EQ(text(QStringLiteral("T09"), QStringLiteral("WLYE")), QStringLiteral("-90.46"));
    post(QStringLiteral("T09"), core::MemberDocument{10.005, 0, 0, 0.125}, 1);
    EXPECT_EQ(text(QStringLiteral("T09"), QStringLiteral("LJXF")), QStringLiteral("10.01"));
    EXPECT_EQ(text(QStringLiteral("T09"), QStringLiteral("CARD_XF")), QStringLiteral("0.13"));
    // The card balance falls by the rounded payment: 100 - 0.13 = 99.87. Rounding 99.875 on its
    // own would give 99.88, and spent and remaining money would no longer add up to 100.
    EXPECT_EQ(text(QStringLiteral("T09"), QStringLiteral("CARD_YE")), QStringLiteral("99.87"));
}

TEST_P(PartnerPosting, SaleAndItsUnauditCancelOut)
{
    addPartner(QStringLiteral("T02"), 3, 200, 40);
    // Points go to 40 + 12 = 52 earned, and 52 - 10 = 42 remain. The card payment of 50 lowers
    // CARD_YE and YUSYE from 200 to 150, which lifts WLYE from -200 to -150. The sale amount of
    // 120.5 reaches LJXF but not WLYE.
    const core::MemberDocument sale{120.5, 12, 10, 50};
    post(QStringLiteral("T02"), sale, 1, QDate(2026, 5, 1));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QStringLiteral("LJXF")), 120.5);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QStringLiteral("LJJF")), 52);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QStringLiteral("DXJF")), 10);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QStringLiteral("SYJF")), 42);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QStringLiteral("CARD_YE")), 150);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QStringLiteral("CARD_XF")), 50);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QStringLiteral("YUSYE")), 150);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QStringLiteral("WLYE")), -150);
    EXPECT_TRUE(text(QStringLiteral("T02"), QStringLiteral("ZJXFRQ")).startsWith(QLatin1String("2026-05-01")));

    // Taken back with a later date on purpose, so that a reversal which wrote its own day would
    // show in ZJXFRQ.
    post(QStringLiteral("T02"), sale, 0, QDate(2026, 6, 1));
    for (const char *column : {"LJXF", "DXJF", "CARD_XF"})
        EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QString::fromLatin1(column)), 0) << column;
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QStringLiteral("LJJF")), 40);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QStringLiteral("CARD_YE")), 200);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T02"), QStringLiteral("WLYE")), -200);
    EXPECT_TRUE(text(QStringLiteral("T02"), QStringLiteral("ZJXFRQ")).startsWith(QLatin1String("2026-05-01")))
        << "an un-audit leaves the date of the last purchase";
}

TEST_P(PartnerPosting, NonMembersAreLeftAlone)
{
    addPartner(QStringLiteral("T03"), 4, 100, 10);
    // For a member this document would be refused twice over: it redeems 50 points where 10 + 10
    // are there, and pays 500 from a card holding 100. For DWLX 4 neither the tests nor the totals
    // apply, so it passes without an exception.
    post(QStringLiteral("T03"), {100, 10, 50, 500}, 1);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T03"), QStringLiteral("LJXF")), 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T03"), QStringLiteral("CARD_YE")), 100);
}

TEST_P(PartnerPosting, RefusalsRollTheWholeUnitBack)
{
    struct Case {
        core::MemberDocument doc;
        int mode;
        const char *message; // empty: the posting passes
    };
    const Case cases[] = {
        {{10, 0, 100, 0}, 1, "客户T04(T04)没有足够的[剩余积分]兑现！"},
        {{10, 0, 0, 0}, 1, ""},            // negative points without redemption pass
        {{10, 0, 0, 30}, 1, "客户T04(T04)的卡中没有足够的金额支付！"},
        {{10, 0, 0, 30}, 2, ""},           // the head-office exchange skips the card test
    };
    for (const Case &k : cases) {
        // A passing case changes the row, so each case starts from a new one.
        c->exec(QStringLiteral("delete from BM_WLDW where BM='T04'"));
        addPartner(QStringLiteral("T04"), 3, 20, 80);
        // 80 points earned and 90 redeemed leave -10, the state in which a sale that redeems
        // nothing must still pass. The card holds 20, less than the payment of 30 in the last two
        // cases.
        c->exec(QStringLiteral("update BM_WLDW set DXJF=90, SYJF=-10 where BM='T04'"));
        QString refused;
        try {
            db::runInTransaction(*c, [&] {
                // The balance is moved before the member posting can refuse, so a refusal has
                // something to roll back. YINSYE is then 0 again, not 10.
                core::AdjustPartnerBalance(*c, QStringLiteral("T04"), QStringLiteral("YINSYE"), true, 10);
                core::PostMemberConsumption(*c, QStringLiteral("T04"), k.doc, k.mode, QDate(2026, 5, 1), 2);
            });
        } catch (const core::PostingRefused &e) {
            refused = e.message();
        }
        // A case that passes never assigns refused, and it compares equal to the empty message.
        EXPECT_EQ(refused, QString::fromUtf8(k.message));
        EXPECT_DOUBLE_EQ(value(QStringLiteral("T04"), QStringLiteral("YINSYE")), refused.isEmpty() ? 10 : 0)
            << "the balance moves with the posting or not at all";
        EXPECT_DOUBLE_EQ(value(QStringLiteral("T04"), QStringLiteral("LJXF")), refused.isEmpty() ? 10 : 0);
    }
}

TEST_P(PartnerPosting, LevelFollowsThePointsBothWays)
{
    struct Case {
        double earned;
        const char *sjFlag;
        const char *level;
    };
    // 600 lies in the ranges of 2 and 3: the higher one wins; 0/0 never matches.
    for (const Case &k : {Case{100, "T", "1"}, Case{600, "T", "3"}, Case{5000, "T", "4"}, Case{5000, "F", "1"}}) {
        // The member starts at level 1 with no points each time, so the level found comes from
        // this one posting. With SJ_FLAG 'F' even 5000 points leave it at 1.
        c->exec(QStringLiteral("delete from BM_WLDW where BM='T05'"));
        addPartner(QStringLiteral("T05"), 3, 0, 0, QString::fromLatin1(k.sjFlag));
        post(QStringLiteral("T05"), {10, k.earned, 0, 0}, 1);
        EXPECT_EQ(text(QStringLiteral("T05"), QStringLiteral("HYJB")), QString::fromLatin1(k.level)) << k.earned;
    }
    // Un-auditing moves the member down again.
    post(QStringLiteral("T05"), {10, 5000, 0, 0}, 0);
    // The loop's last case left the flag at 'F', which would hold the level still.
    c->exec(QStringLiteral("update BM_WLDW set SJ_FLAG='T' where BM='T05'"));
    post(QStringLiteral("T05"), {0, 600, 0, 0}, 1);
    // 600 - 300 leaves 300 points, the lower bound of level 2 and also inside level 1. The bound
    // counts as within the range and the higher level wins, so the member falls from 3 to 2 and
    // SYZK takes that level's 95.
    post(QStringLiteral("T05"), {0, 300, 0, 0}, 0);
    EXPECT_EQ(text(QStringLiteral("T05"), QStringLiteral("HYJB")), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T05"), QStringLiteral("SYZK")), 95);
}

// A batch (a replayed batch of documents, or one sale's receivable and member
// totals) ends as the documents posted one by one end; a refusal names the
// document that causes it and nothing of the batch is written.
TEST_P(PartnerPosting, ABatchEndsAsItsDocumentsOneByOne)
{
    // One document as it is queued: a receivable that moves YINSYE and WLYE, the member's figures,
    // and an optional direct move.
    struct Doc {
        const char *partner;
        double receivable;
        core::MemberDocument member;
        double direct = 0; // then YINSYE moved alone, the total left as it was
    };
    const std::vector<Doc> docs{{"T08", 10.25, {10.25, 3, 0, 0}},   {"T09", 5, {5, 1, 0, 0}},
                                {"T08", 0, {40, 4, 5, 20}},          {"T08", 7.5, {7.5, 0.5, 0, 0}, 3.5},
                                {"T09", 2.125, {2.125, 0.25, 0, 0}, -1}};
    // The order of the calls matters: the direct move follows the adjustment, so the total has
    // been worked out before YINSYE moves alone.
    auto queue = [](core::PartnerPostings &p, const Doc &d) {
        p.adjustBalance(QString::fromLatin1(d.partner), QStringLiteral("YINSYE"), true, d.receivable);
        p.postMember(QString::fromLatin1(d.partner), d.member, 1, QDate(2026, 5, 1));
        if (d.direct != 0)
            p.addToColumn(QString::fromLatin1(d.partner), QStringLiteral("YINSYE"), d.direct);
    };
    // Both runs must start from equal rows. T08 is a member with 100 on the card and 2 points; T09
    // is not a member, so only its receivables count; T10 is a member with nothing to redeem.
    auto fresh = [&] {
        c->exec(QStringLiteral("delete from BM_WLDW where BM in ('T08','T09','T10')"));
        addPartner(QStringLiteral("T08"), 3, 100, 2);
        addPartner(QStringLiteral("T09"), 4, 0, 0);
        addPartner(QStringLiteral("T10"), 3, 0, 0);
    };
    const QStringList columns{QStringLiteral("YINSYE"), QStringLiteral("WLYE"), QStringLiteral("LJXF"), QStringLiteral("LJJF"),
                              QStringLiteral("DXJF"), QStringLiteral("SYJF"), QStringLiteral("CARD_YE"), QStringLiteral("YUSYE"),
                              QStringLiteral("HYJB")};
    auto state = [&] {
        QStringList out;
        for (const char *bm : {"T08", "T09"})
            for (const QString &col : columns)
                out << text(QString::fromLatin1(bm), col);
        return out;
    };
    fresh();
    for (const Doc &d : docs) {
        // A new queue for each document, posted in its own transaction, gives the reference state
        // for the batch.
        core::PartnerPostings one;
        queue(one, d);
        db::runInTransaction(*c, [&] { one.post(*c, 2); });
    }
    const QStringList oneByOne = state();
    fresh();
    core::PartnerPostings batch;
    for (const Doc &d : docs)
        queue(batch, d);
    EXPECT_FALSE(batch.isEmpty());
    db::runInTransaction(*c, [&] { batch.post(*c, 2); });
    // Posting empties the queue, which lets the same object be filled again below.
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_EQ(state(), oneByOne);
    // The total follows the balances as each last moved it, the direct moves after it left out.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T08"), QStringLiteral("YINSYE")), 21.25);
    // -100 for the card, + 10.25 and + 7.5 receivable, + 20 paid from the card. The direct 3.5 is
    // in YINSYE only: 10.25 + 7.5 + 3.5 = 21.25.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T08"), QStringLiteral("WLYE")), -62.25);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T09"), QStringLiteral("YINSYE")), 6.13);
    // 5 + 2.125 is stored as 7.13. The direct -1 then lowers YINSYE to 6.13 and leaves the total.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T09"), QStringLiteral("WLYE")), 7.13);

    // The third document redeems more points than the member then has.
    fresh();
    const QStringList before = state();
    for (const Doc &d : docs)
        batch.postMember(QString::fromLatin1(d.partner), d.member, 1, QDate(2026, 5, 1));
    // T10 has no points and redeems 9. It is queued behind documents that would pass, so the
    // refusal has to name T10 and still leave T08 and T09 as they were.
    batch.postMember(QStringLiteral("T10"), {1, 0, 9, 0}, 1, QDate(2026, 5, 1));
    QString refused;
    try {
        db::runInTransaction(*c, [&] { batch.post(*c, 2); });
    } catch (const core::PostingRefused &e) {
        refused = e.message();
    }
    EXPECT_EQ(refused, QStringLiteral("客户T10(T10)没有足够的[剩余积分]兑现！"));
    EXPECT_EQ(state(), before);

    // A partner that is gone: refused by an audit, passed over by a copy.
    batch.clear();
    batch.postMember(QStringLiteral("T99"), {1, 0, 0, 0}, 1, QDate(2026, 5, 1));
    EXPECT_THROW(db::runInTransaction(*c, [&] { batch.post(*c, 2); }), core::PostingRefused);
    batch.clear();
    batch.adjustBalance(QStringLiteral("T99"), QStringLiteral("YINSYE"), true, 5);
    batch.adjustBalance(QStringLiteral("T09"), QStringLiteral("YINSYE"), true, 5);
    // With Skip the missing T99 is passed over and the rest of the batch is still written, so T09
    // gets its 5. Without that argument, as above, a missing partner is refused.
    db::runInTransaction(*c, [&] { batch.post(*c, 2, core::PartnerPostings::Missing::Skip); });
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T09"), QStringLiteral("YINSYE")), 5);
}

// A sale to an ordinary customer changes nothing of its row and does not
// hold it, so every counter selling to it goes on; a member's row is held
// until the sale's unit ends.
TEST_P(PartnerPosting, OnlyTheRowsAPostingChangesAreHeld)
{
    if (GetParam() != Kind::PostgreSQL)
        GTEST_SKIP() << "row locks of two sessions: the server kind";
    addPartner(QStringLiteral("T11"), 4);
    addPartner(QStringLiteral("T12"), 3);
    db::Connection other;
    other.open(set->params());
    // Without a limit the second session would wait for a lock that this same thread releases only
    // further down, and the test would hang. The timeout turns the wait into a DbError.
    other.exec(QStringLiteral("set lock_timeout = '300ms'"));
    // Stays open across both updates of the other session, because PostgreSQL holds row locks
    // until the transaction ends. Committing earlier would let the update of T12 through.
    db::Transaction unit(*c);
    core::PartnerPostings sale;
    sale.postMember(QStringLiteral("T11"), {10, 1, 0, 0}, 1, QDate(2026, 5, 1));
    sale.postMember(QStringLiteral("T12"), {10, 1, 0, 0}, 1, QDate(2026, 5, 1));
    sale.post(*c, 2);
    EXPECT_EQ(other.exec(QStringLiteral("update BM_WLDW set BZ='x' where BM='T11'")), 1);
    EXPECT_THROW(other.exec(QStringLiteral("update BM_WLDW set BZ='x' where BM='T12'")), db::DbError);
    unit.commit();
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T12"), QStringLiteral("LJXF")), 10);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("T11"), QStringLiteral("LJXF")), 0);
}

// The amount of sale i of every worker.
double saleAmount(int i)
{
    // Seven amounts in turn, from 10.01 to 12.23. The worker posts them and the parent adds them
    // up, so both must use this function. They are whole cents, so storing them rounds nothing
    // away.
    return 10.01 + (i % 7) * 0.37;
}

TEST_P(PartnerPosting, CountersPostingAtOnceLoseNothing)
{
    if (GetParam() != Kind::PostgreSQL)
        GTEST_SKIP() << "several processes on one database: the server kind";
    constexpr int workers = 8, sales = 200;
    addPartner(QStringLiteral("T06"), 4);
    // The card has to cover all sales: 8 * 200 * 0.5 = 800 of the 10000, so no posting is refused
    // for lack of money.
    addPartner(QStringLiteral("T07"), 3, 10000);
    const db::ConnectionParams &p = set->params();
    // The worker reads this back with fromPgKeywords. User, password and database go in through
    // one arg call, so a '%' followed by a digit in one of them is not taken for a place to fill.
    const QString target = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                               .arg(p.host).arg(p.port).arg(p.user, p.password, p.database);
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int w = 0; w < workers; ++w) {
        auto proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWorkerVariable), target + QStringLiteral(";%1").arg(sales));
        proc->setProcessEnvironment(env);
        proc->setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same test program, limited to the worker test. All processes are started
        // before the first is waited for, otherwise they would post one after another and never
        // meet on a row.
        proc->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PostingWorker.PostsSales")});
        procs.push_back(std::move(proc));
    }
    for (auto &proc : procs) {
        ASSERT_TRUE(proc->waitForFinished(240000));
        EXPECT_EQ(proc->exitCode(), 0) << proc->readAll().toStdString();
    }
    double total = 0;
    for (int i = 0; i < sales; ++i)
        total += saleAmount(i);
    // One worker's 200 sales come to 2221.78, eight workers' to 17774.24. A lost update would
    // leave a column short by at least one sale. Points come to 1600 * 1.5 = 2400.
    total *= workers;
    const double cardSpent = workers * sales * 0.5;
    EXPECT_NEAR(value(QStringLiteral("T06"), QStringLiteral("YINSYE")), total, 1e-6);
    EXPECT_NEAR(value(QStringLiteral("T06"), QStringLiteral("WLYE")), total, 1e-6);
    EXPECT_NEAR(value(QStringLiteral("T07"), QStringLiteral("LJXF")), total, 1e-6);
    EXPECT_NEAR(value(QStringLiteral("T07"), QStringLiteral("LJJF")), workers * sales * 1.5, 1e-6);
    EXPECT_NEAR(value(QStringLiteral("T07"), QStringLiteral("SYJF")), workers * sales * 1.5, 1e-6);
    EXPECT_NEAR(value(QStringLiteral("T07"), QStringLiteral("CARD_XF")), cardSpent, 1e-6);
    EXPECT_NEAR(value(QStringLiteral("T07"), QStringLiteral("CARD_YE")), 10000 - cardSpent, 1e-6);
    EXPECT_NEAR(value(QStringLiteral("T07"), QStringLiteral("YUSYE")), 10000 - cardSpent, 1e-6);
}

// Runs each TEST_P above once for SQLite and once for PostgreSQL; the lock and concurrency tests
// skip themselves on SQLite.
INSTANTIATE_TEST_SUITE_P(Kinds, PartnerPosting, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

// One counter of the concurrency test, started as a process of its own.
TEST(PostingWorker, PostsSales)
{
    // A posting that throws fails this test, the process then ends with a nonzero code, and the
    // parent reports its output.
    const QString def = qEnvironmentVariable(kWorkerVariable);
    if (def.isEmpty())
        GTEST_SKIP() << "run by PartnerPosting.CountersPostingAtOnceLoseNothing";
    const QStringList parts = def.split(QLatin1Char(';'));
    db::Connection c;
    c.open(db::ConnectionParams::fromPgKeywords(parts.at(0)));
    const int sales = parts.at(1).toInt();
    for (int i = 0; i < sales; ++i) {
        // Each sale commits by itself, so the processes interleave between sales. Since each takes
        // the row of T06 before that of T07, no two can hold one row while waiting for the
        // other's.
        db::runInTransaction(c, [&] {
            // Code order: the customer T06 before the member T07.
            core::AdjustPartnerBalance(c, QStringLiteral("T06"), QStringLiteral("YINSYE"), true, saleAmount(i));
            core::PostMemberConsumption(c, QStringLiteral("T07"), {saleAmount(i), 1.5, 0, 0.5}, 1, QDate(2026, 5, 1), 2);
        });
    }
}

} // namespace
