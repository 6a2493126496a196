// Several counters on one PostgreSQL account set: one transfer confirmed
// from two processes, transfers in opposite directions audited at once, and
// a verified stocktake audited while losses of its goods are audited.
#include "stock/KC_DRQRService.h"
#include "stock/KC_PDDService.h"
#include "testing/TestAccountSet.h"
#include "testing/WorkerProcesses.h"

#include <gtest/gtest.h>

namespace {

// Runs the same stock operations from separate worker processes against one PostgreSQL account
// set, then checks the answers and the resulting stock. Each test writes its documents straight
// into the tables over the fixture's own connection, has the workers open them, and releases all
// of them on one command through actTogether. Worker i answers in slot i, so a reply can be
// matched to the document that worker opened. The workers stay alive across rounds, while document
// ids carry the round number so that no round meets an earlier one's documents.
class StockRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
        set = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
        // A borrowed pointer into the account set, valid only as long as set is alive.
        c = &set->connection();
        c->exec(QStringLiteral("delete from BM_BM"));
        c->exec(QStringLiteral("insert into BM_BM(BM,MC,FL,CC,LX,QY_FLAG) values('01','总店','*',0,'总部','T'),"
                               "('02','分店','*',0,'自营','T')"));
    }
    rtest::WorkerProcesses workers(int n)
    {
        // The workers get this set's connection parameters, so they contend for the same rows that
        // the test reads back.
        return rtest::WorkerProcesses(QStringLiteral(RAVELO_STOCKDOC_WORKER), n, set->params());
    }
    double stock(const QString &dept, const QString &goods)
    {
        return c->scalar(QStringLiteral("select KCSL from KC_KCDTB where BMBM=? and SPBM=?"), {dept, goods}).toDouble();
    }
    // Writes a header with QR='F' and one line of quantity 1 at price 5 per goods code, numbered
    // from 1 in list order. The audited flag only fills SH; no posting runs here, so stock is
    // untouched either way.
    void addTransfer(const QString &id, const QString &from, const QString &to, const QStringList &goods, bool audited)
    {
        c->exec(QStringLiteral("insert into DBD_ZB(ID,DCBMBM,DRBMBM,JBRBM,SH,QR,ZDR,SYJG) values(?,?,?,'0007',?,'F','worker','成本价')"),
                {id, from, to, audited ? QStringLiteral("T") : QStringLiteral("F")});
        int xh = 0;
        for (const QString &g : goods)
            c->exec(QStringLiteral("insert into DBD_MX(ID,XH,SPBM,SPMC,SL,DJ,JE,CBJJ,DBCB,DBCE) values(?,?,?,'商品',1,5,5,5,5,0)"),
                    {id, ++xh, g});
    }

    std::unique_ptr<rtest::TestAccountSet> set;
    db::Connection *c = nullptr;
};

TEST_F(StockRace, TwoCountersConfirmOneTransferOnce)
{
    auto w = workers(2);
    for (int round = 0; round < 100; ++round) {
        const QString id = QStringLiteral("Q%1").arg(round), goods = QStringLiteral("QG%1").arg(round);
        // Inserted as already audited and with goods no other round uses, so department 02 ends at
        // exactly 1 after one confirmation and would show 2 if both went through.
        addTransfer(id, QStringLiteral("01"), QStringLiteral("02"), {goods}, true);
        const QString open = QStringLiteral("DRQR %1 F").arg(id);
        const auto answers = w.actTogether({open, open}, QStringLiteral("confirm"));
        int ok = 0;
        for (const QString &a : answers) {
            if (a == QLatin1String("ok"))
                ++ok;
            else
                EXPECT_EQ(a, QStringLiteral("refused ") + stock::texts::takenByOther()) << "round " << round;
        }
        ASSERT_EQ(ok, 1) << "round " << round;
        ASSERT_DOUBLE_EQ(stock(QStringLiteral("02"), goods), 1) << "one in-side posting, round " << round;
    }
}

TEST_F(StockRace, OppositeTransfersOfTheSameGoodsNeverDeadlockAUser)
{
    const QStringList goods{QStringLiteral("X1"), QStringLiteral("X2"), QStringLiteral("X3"), QStringLiteral("X4")};
    QStringList reversed = goods;
    // The reversed list makes half the documents touch X4 to X1 while the others touch X1 to X4,
    // the pattern in which two transactions can each hold a row the other needs.
    std::reverse(reversed.begin(), reversed.end());
    for (const QString &g : goods)
        for (const char *d : {"01", "02"})
            c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values(?,?,1000,5000,5)"),
                    {QString::fromLatin1(d), g});
    constexpr int kCounters = 8, kRounds = 25;
    auto w = workers(kCounters);
    std::vector<QString> options(kCounters, QStringLiteral("option QR_DBD 0"));
    // The option goes to all workers before any answer is awaited, and each must report ready
    // before the first document is opened.
    for (int i = 0; i < kCounters; ++i)
        w.send(i, options[size_t(i)]);
    for (int i = 0; i < kCounters; ++i)
        ASSERT_EQ(w.answer(i), QStringLiteral("ready"));
    for (int round = 0; round < kRounds; ++round) {
        std::vector<QString> open;
        for (int i = 0; i < kCounters; ++i) {
            const QString id = QStringLiteral("T%1-%2").arg(round).arg(i);
            // Half move 01 -> 02 in goods order, half 02 -> 01 the other way round.
            const bool east = i % 2 == 0;
            addTransfer(id, east ? QStringLiteral("01") : QStringLiteral("02"), east ? QStringLiteral("02") : QStringLiteral("01"),
                        east ? goods : reversed, false);
            open.push_back(QStringLiteral("DBD ") + id);
        }
        for (const QString &a : w.actTogether(open, QStringLiteral("audit")))
            ASSERT_EQ(a, QStringLiteral("ok")) << "round " << round;
        // Both sides start at 1000, and a transfer only moves goods between them, so each goods
        // code must still total 2000 after every round.
        for (const QString &g : goods)
            ASSERT_DOUBLE_EQ(stock(QStringLiteral("01"), g) + stock(QStringLiteral("02"), g), 2000) << g.toStdString();
    }
    // No confirm command is sent in this test, so QR='T' on all 8 * 25 = 200 transfers must come
    // from the audit itself.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DBD_ZB where SH='T' and QR='T'")).toInt(), kCounters * kRounds);
}

TEST_F(StockRace, VerifiedStocktakeRacingLossesIsRefusedWithTheNewQuantityOrPostsOnTheOldOne)
{
    auto w = workers(2);
    int refused = 0, posted = 0;
    for (int round = 0; round < 50; ++round) {
        const QString goods = QStringLiteral("S%1").arg(round), take = QStringLiteral("P%1").arg(round),
                      loss = QStringLiteral("L%1").arg(round);
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,10,50,5)"), {goods});
        c->exec(QStringLiteral("insert into PDD_ZB(ID,BMBM,JBRBM,SH,ZDR) values(?,'01','0007','F','worker')"), {take});
        // The line records a book quantity of 10 and a count of 8, hence a difference of -2 and,
        // at price 5, an amount of -10.
        c->exec(QStringLiteral("insert into PDD_MX(ID,NB,XH,SPBM,SPMC,ZMSL,SPSL,SL,DJ,JE,FLAG) values(?,1,1,?,'商品',10,8,-2,5,-10,'T')"),
                {take, goods});
        c->exec(QStringLiteral("insert into BSD_ZB(ID,BMBM,JBRBM,SH,ZDR) values(?,'01','0007','F','worker')"), {loss});
        c->exec(QStringLiteral("insert into BSD_MX(ID,XH,SPBM,SPMC,SL,DJ,JE) values(?,1,?,'商品',1,5,5)"), {loss, goods});
        const auto a = w.actTogether({QStringLiteral("PDD ") + take, QStringLiteral("BSD ") + loss}, QStringLiteral("audit"));
        // The loss must succeed in either order; only the stocktake depends on who comes first.
        ASSERT_EQ(a[1], QStringLiteral("ok")) << "round " << round;
        if (a[0] == QLatin1String("ok")) {
            ++posted;
            // Stocktake first: 10 - 2 = 8, then the loss of 1 leaves 7.
            ASSERT_DOUBLE_EQ(stock(QStringLiteral("01"), goods), 7) << "counted on 10, then the loss";
        } else {
            ++refused;
            // Loss first: the book quantity is now 9 instead of the recorded 10, so the refusal
            // has to name 9 and the goods code, and stock stays at 9.
            ASSERT_EQ(a[0], QStringLiteral("refused ") + stock::texts::bookChanged(QStringLiteral("9")) + QStringLiteral("（商品：")
                                + goods + QStringLiteral("）"))
                << "round " << round;
            ASSERT_DOUBLE_EQ(stock(QStringLiteral("01"), goods), 9);
        }
    }
    // The split between the two outcomes depends on timing, so only the total is fixed.
    EXPECT_EQ(refused + posted, 50);
}

} // namespace
