// Several operators on one PostgreSQL account set: redemptions of one
// member audited together (some by two operators at once) while sales earn
// points and the member window saves the name; a coupon batch deleted while
// sales paid with its coupons are audited.
#include "membership/PointsService.h"
#include "platform/db/Connection.h"
#include "sales/XS_XSDService.h"
#include "sales/tests/TicketSession.h"
#include "testing/LineWorkers.h"
#include "testing/TestAccountSet.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The competing work is done by worker processes. A worker gets one job as a line, answers ready,
// and runs it on go, so the jobs overlap while this process only prepares the data and reads the
// outcome. redemption and ticket leave saved but unaudited documents for the workers to audit.
class MemberRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
        set = rtest::TestAccountSet::create(db::Kind::PostgreSQL, true);
        c = &set->connection();
        // Clears the codes used below, so that the inserts cannot meet rows the new account set
        // may bring along.
        c->exec(QStringLiteral("delete from BM_SP where BM like 'S%'"));
        c->exec(QStringLiteral("delete from BM_WLDW where BM in ('M1','K1')"));
        c->exec(QStringLiteral("insert into BM_SP(BM,TM,MC,JP,LB,DZ_FLAG,JF_FLAG,PRICE,PFJ,LSJ,HYJ,ZK_HY,JHJ,QY_FLAG) "
                               "values('S1','8800000000001','测试商品','CSSP','01','T','T',10,9,10,10,100,4,'T')"));
        c->exec(QStringLiteral("delete from KC_KCDTB"));
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','S1',100,500,5)"));
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,JP,DWLX,SYZK,SYJG,LLBM,XYTS,YINSYE,YINFYE,YUSYE,WLYE,LJXF,LJJF,DXJF,"
                               "SYJF,CARD_YE,QY_FLAG,SB_FLAG) values('M1','会员甲','HYJ',3,100,'零售价','01',15,0,0,0,0,0,0,0,0,0,'T','F')"));
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LLBM,XYTS,YINSYE,YINFYE,WLYE,QY_FLAG) values('K1','客户乙',4,'01',30,0,0,0,'T')"));
        c->exec(QStringLiteral("delete from BM_YG where BM='0007'"));
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,BMBM,MM,QX_QT,QY_FLAG) values('0007','张三','zhang','01','','','T')"));
        // The operator the worker logs in as.
        fillTicketSession(session, c);
        session.rights.OtherRights += QStringLiteral(",'SEE_ALL_DJ'");
    }
    // Saves a redemption without auditing it. The document is opened under its new number before
    // startNew fills it, and the member is set before the points. Three of 100 can be saved for a
    // member holding 250, so the limit is applied by the audit and not by the save.
    QString redemption(double points)
    {
        membership::PointsRedemptionService s(session);
        const QString number = s.newNumber();
        s.openHeader(number);
        s.openRest();
        s.startNew(number);
        EXPECT_TRUE(s.setMember(QStringLiteral("M1")));
        s.header().setValue(0, "DXJF", points);
        EXPECT_TRUE(s.save().saved());
        return s.number();
    }
    // An unaudited ticket of one goods, paid in cash or by one coupon.
    QString ticket(const char *customer, const QString &coupon = {})
    {
        sales::SalesBillService s(session, false);
        const QString number = s.newNumber();
        s.openHeader(number);
        s.openRest();
        s.startNew(number);
        s.header().setValue(0, "RQ", QDateTime(QDate(2026, 5, 4), QTime(9, 30)));
        const auto found = s.findCustomers(QString::fromLatin1(customer), false);
        EXPECT_EQ(found.size(), 1u);
        s.takeCustomer(found.front());
        s.setMethod(coupon.isEmpty() ? QStringLiteral("1") : QStringLiteral("4"));
        const auto g = s.findGoods(QStringLiteral("8800000000001"), sales::GoodsMode::Barcode);
        EXPECT_EQ(g.size(), 1u);
        s.addGoods(g.front(), sales::GoodsMode::Barcode, 0);
        if (!coupon.isEmpty()) {
            s.settlement()->setValue(0, "JSJE", 10);
            // PH of the settlement row takes the coupon's own number, the HM of DJQ_MX, whereas PH
            // in the coupon tables is the batch.
            s.settlement()->setValue(0, "PH", coupon);
        }
        EXPECT_TRUE(s.save().saved());
        return s.number();
    }
    double member(const char *column)
    {
        return c->scalar(QStringLiteral("select %1 from BM_WLDW where BM='M1'").arg(QLatin1String(column))).toDouble();
    }
    std::vector<QStringList> arguments(int n) { return std::vector<QStringList>(std::size_t(n), {rtest::pgKeywords(set->params())}); }

    // Members are destroyed in reverse order, so session goes before the set whose connection it
    // was filled with. Keep set declared first.
    std::unique_ptr<rtest::TestAccountSet> set;
    db::Connection *c = nullptr;
    business::DocumentSession session;
};

} // namespace

TEST_F(MemberRace, RedemptionsSalesAndTheNameSaveKeepEveryTotal)
{
    rtest::LineWorkers workers(QStringLiteral(RAVELO_MEMBER_RACE_WORKER), arguments(8));
    // Held 1,000 (all three pass), then 250 (two of three).
    const int rounds[] = {1000, 250};
    for (int round = 0; round < 2; ++round) {
        const double initial = rounds[round];
        // The start keeps the rule SYJF = LJJF - DXJF, as 250 = 250 - 0. The name is put back too,
        // so the one checked at the end must come from this round's save.
        c->exec(QStringLiteral("update BM_WLDW set MC='会员甲',LJJF=?,DXJF=0,SYJF=? where BM='M1'"), {initial, initial});
        const QString d1 = redemption(100), d2 = redemption(100), d3 = redemption(100);
        const QString t1 = ticket("M1"), t2 = ticket("M1");
        const QString name = QStringLiteral("会员甲%1").arg(round);
        // Two operators each on the first two redemptions.
        const std::vector<QString> open = {QStringLiteral("DFD ") + d1, QStringLiteral("DFD ") + d2, QStringLiteral("DFD ") + d3,
                                           QStringLiteral("DFD ") + d1, QStringLiteral("DFD ") + d2, QStringLiteral("XSD ") + t1,
                                           QStringLiteral("XSD ") + t2, QStringLiteral("member M1 ") + name};
        // No go is sent before all eight have answered ready; otherwise an early job could be done
        // before the others open and nothing would compete.
        for (const QString &a : workers.together(open))
            ASSERT_EQ(a, QStringLiteral("ready"));
        const std::vector<QString> answers = workers.together(std::vector<QString>(8, QStringLiteral("go")));
        // Answers stand in the order of open, so 5 to 7 are the two sales and the name save. These
        // must succeed in whatever order the jobs meet; only redemptions may be refused.
        for (int i = 5; i < 8; ++i)
            EXPECT_EQ(answers[std::size_t(i)], QStringLiteral("ok")) << i;
        for (const QString &a : answers)
            EXPECT_TRUE(a == QLatin1String("ok") || a.startsWith(QLatin1String("refused"))) << qPrintable(a);
        const int audited = c->scalar(QStringLiteral("select count(*) from DFD_ZB where ID in (?,?,?) and SH='T'"), {d1, d2, d3}).toInt();
        // 250 points cover two redemptions of 100 and leave 50. The third is refused only while
        // the two tickets together earn less than 50, which matters when the price or the goods
        // change.
        EXPECT_EQ(audited, round == 0 ? 3 : 2);
        // Each document was audited by one operator at most.
        int oks = 0;
        // Entries 0 to 4 are the redemptions, with d1 and d2 each given to two workers. In the
        // first round three of the five say ok; a fourth would mean that one document was audited
        // twice.
        for (int i = 0; i < 5; ++i)
            oks += answers[std::size_t(i)] == QLatin1String("ok");
        EXPECT_EQ(oks, audited);
        const double earned = c->scalar(QStringLiteral("select sum(BCJF) from XSD_ZB where ID in (?,?) and SH='T'"), {t1, t2}).toDouble();
        EXPECT_GT(earned, 0);
        EXPECT_DOUBLE_EQ(member("DXJF"), 100.0 * audited);
        // If one sale wrote back a total it had read before the other committed, points would be
        // lost and LJJF would fall short of this sum.
        EXPECT_DOUBLE_EQ(member("LJJF"), initial + earned);
        EXPECT_DOUBLE_EQ(member("SYJF"), member("LJJF") - member("DXJF"));
        EXPECT_GE(member("SYJF"), 0);
        // The name and the totals share one row, so neither the name save nor an audit may write
        // back an old value of the other.
        EXPECT_EQ(c->scalar(QStringLiteral("select MC from BM_WLDW where BM='M1'")).toString(), name);
    }
}

// A round has two valid ends: the delete wins and no sale is posted, or the batch stays whole and
// each posted sale holds its coupon. Anything between is a failure.
TEST_F(MemberRace, ABatchDeleteAndSalesPayingWithItsCoupons)
{
    rtest::LineWorkers workers(QStringLiteral(RAVELO_MEMBER_RACE_WORKER), arguments(5));
    int kept = 0, gone = 0;
    for (int round = 0; round < 6; ++round) {
        const QString batch = QStringLiteral("R%1").arg(round);
        c->exec(QStringLiteral("insert into DJQ_ZB(PH,MC,SL,MZ,QH,ZH) values(?,'券',4,10,'1','4')"), {batch});
        QStringList coupons;
        for (int i = 1; i <= 4; ++i) {
            // Round 2 gives 21 to 24. The numbers must differ between rounds because the checks
            // below look a coupon up by HM without its batch.
            coupons << QStringLiteral("%1%2").arg(round).arg(i);
            c->exec(QStringLiteral("insert into DJQ_MX(PH,HM,ZT) values(?,?,0)"), {batch, coupons.last()});
        }
        std::vector<QString> open, tickets;
        for (int i = 0; i < 4; ++i) {
            tickets.push_back(ticket("K1", coupons[i]));
            open.push_back(QStringLiteral("XSD ") + tickets.back());
        }
        open.push_back(QStringLiteral("batch ") + batch);
        // The delete goes first in some rounds, last in others.
        if (round % 2)
            std::rotate(open.begin(), open.end() - 1, open.end());
        for (const QString &a : workers.together(open))
            ASSERT_EQ(a, QStringLiteral("ready"));
        // The answers are not looked at, since either side may rightly be refused; the tables tell
        // which one won.
        workers.together(std::vector<QString>(5, QStringLiteral("go")));
        const bool stays = c->scalar(QStringLiteral("select 1 from DJQ_ZB where PH=?"), {batch}).isValid();
        for (int i = 0; i < 4; ++i) {
            const bool posted =
                c->scalar(QStringLiteral("select SH from XSD_ZB where ID=?"), {tickets[std::size_t(i)]}).toString() == QLatin1String("T");
            const QVariant usedBy = c->scalar(QStringLiteral("select ID from DJQ_MX where HM=? and ZT=1"), {coupons[i]});
            if (stays) {
                // Every coupon is there; a used one names the one sale posted with it.
                EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DJQ_MX where HM=?"), {coupons[i]}).toInt(), 1);
                EXPECT_EQ(posted, usedBy.isValid()) << qPrintable(coupons[i]);
                if (posted) {
                    EXPECT_EQ(usedBy.toString(), tickets[std::size_t(i)]);
                }
            } else {
                EXPECT_FALSE(posted) << "a posted sale lists a deleted coupon " << qPrintable(coupons[i]);
                EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DJQ_MX where HM=?"), {coupons[i]}).toInt(), 0);
            }
        }
        (stays ? kept : gone) += 1;
    }
    // Timing decides how many rounds go each way, so only the sum can be checked.
    EXPECT_EQ(kept + gone, 6);
}
