// Several counters on one PostgreSQL account set: audits of bills that
// compete for one stock row, and one bill audited from two processes.
#include "testing/TestAccountSet.h"
#include "testing/WorkerProcesses.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The counters, alive for the whole test; each opens its sale, then all act at once.
class Workers : public rtest::WorkerProcesses {
public:
    Workers(int n, const db::ConnectionParams &p) : rtest::WorkerProcesses(QStringLiteral(RAVELO_AUDIT_WORKER), n, p) {}
    // Hides the base method of the same name, so the call below has to be qualified; unqualified
    // it would call itself without end.
    std::vector<QString> actTogether(const std::vector<QString> &bills, const QString &action)
    {
        std::vector<QString> open;
        for (const QString &b : bills)
            open.push_back(QStringLiteral("XSD ") + b);
        return rtest::WorkerProcesses::actTogether(open, action);
    }
};

class PostingRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
        set = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
        // Points into the account set, so it is valid only as long as set is alive.
        c = &set->connection();
    }
    // Writes an unaudited sale of one line in department 01. The cost is for the whole line: 3
    // pieces at 5 are passed as 15.
    void addSale(const QString &id, const QString &goods, double qty, double cost)
    {
        c->exec(QStringLiteral("insert into XSD_ZB(ID,BMBM,SH,ZDR) values(?,'01','F','worker')"), {id});
        c->exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SPMC,SL,XSCB) values(?,1,?,'商品',?,?)"),
                {id, goods, qty, cost});
    }
    double stock(const QString &goods)
    {
        return c->scalar(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM=?"), {goods}).toDouble();
    }

    std::unique_ptr<rtest::TestAccountSet> set;
    db::Connection *c = nullptr;
};

TEST_F(PostingRace, TwentyCountersSellTheLastTen)
{
    // 100 rounds of 20 counters keep the test within about a minute.
    constexpr int kCounters = 20, kRounds = 100;
    // Started once for all rounds, so the cost of starting processes is not paid a hundred times.
    Workers workers(kCounters, set->params());
    for (int round = 0; round < kRounds; ++round) {
        // A new goods code per round gives each round its own stock row, untouched by the sales
        // before it.
        const QString goods = QStringLiteral("R%1").arg(round);
        // Ten pieces at 5 make a value of 50. Twenty bills of one piece each then compete, so
        // exactly ten can pass.
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,10,50,5)"), {goods});
        std::vector<QString> bills;
        for (int i = 0; i < kCounters; ++i) {
            bills.push_back(QStringLiteral("R%1-%2").arg(round).arg(i));
            addSale(bills.back(), goods, 1, 5);
        }
        int ok = 0, refused = 0;
        for (const QString &a : workers.actTogether(bills, QStringLiteral("audit"))) {
            // The refusal must quote 0, the quantity after all ten sales. A text with another
            // quantity, or a database error, lands in the failure branch.
            if (a == QLatin1String("ok"))
                ++ok;
            else if (a == QStringLiteral("refused 审核通过后，当前行商品的库存数量(0)将为负数！"))
                ++refused;
            else
                ADD_FAILURE() << a.toStdString();
        }
        ASSERT_EQ(ok, 10) << "round " << round;
        ASSERT_EQ(refused, 10) << "round " << round;
        ASSERT_DOUBLE_EQ(stock(goods), 0) << "round " << round;
        // The dash ends the round number in the pattern: "R7-%" finds R7-3 but not R70-3.
        ASSERT_EQ(c->scalar(QStringLiteral("select count(*) from XSD_ZB where ID like ? and SH='T'"),
                            {QStringLiteral("R%1-%").arg(round)})
                      .toInt(),
                  10);
    }
}

TEST_F(PostingRace, TwoCountersAuditOneBillOnce)
{
    Workers workers(2, set->params());
    for (int round = 0; round < 20; ++round) {
        const QString id = QStringLiteral("D%1").arg(round), goods = QStringLiteral("DG%1").arg(round);
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,10,50,5)"), {goods});
        addSale(id, goods, 3, 15);
        // Both counters get the same bill, so here they compete for the bill itself and not just
        // for its stock row.
        const auto answers = workers.actTogether({id, id}, QStringLiteral("audit"));
        EXPECT_EQ(std::count(answers.begin(), answers.end(), QStringLiteral("ok")), 1) << answers[0].toStdString();
        // 10 less 3 is 7; a bill posted twice would leave 4.
        EXPECT_DOUBLE_EQ(stock(goods), 7);
        // And back: one unaudit passes, the other finds the bill unaudited.
        const auto back = workers.actTogether({id, id}, QStringLiteral("unaudit"));
        EXPECT_EQ(std::count(back.begin(), back.end(), QStringLiteral("ok")), 1);
        // One reversal returns to 10, while two would give 13.
        EXPECT_DOUBLE_EQ(stock(goods), 10);
    }
}

} // namespace
