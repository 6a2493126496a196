// Several operators on one PostgreSQL account set: payments audited together
// against one open item while its source is unaudited, and amortisations
// drawing one prepaid line while its document is unaudited.
#include "settlement/OpenItems.h"
#include "testing/TestAccountSet.h"
#include "testing/WorkerProcesses.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Lets worker processes act on one PostgreSQL account set at the same moment and checks what is
// left afterwards. Every round inserts a new source and several unaudited documents against it,
// hands the audits together with the unaudit of the source to the workers, and compares their
// answers with the stored amounts. The server decides who comes first, so the tests accept both
// outcomes, but nothing in between: either the source was unaudited and nothing was drawn from it,
// or as many documents passed as the amount allows.
class SettleRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
        set = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
        c = &set->connection();
        // Replaces the supplier so that it starts without balances. Each round of the payment test
        // then sets the payable it needs.
        c->exec(QStringLiteral("delete from BM_WLDW where BM='S1'"));
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,YUSYE,YINSYE,YINFYE,YUFYE,WLYE,QY_FLAG) "
                               "values('S1','供应商',1,0,0,0,0,0,'T')"));
    }
    double number(const QString &sql, const QVariantList &params = {}) { return c->scalar(sql, params).toDouble(); }

    std::unique_ptr<rtest::TestAccountSet> set;
    // Points into the account set held above and is usable only as long as that lives.
    db::Connection *c = nullptr;
};

// 100 covers three payments of 30 and leaves 10, so exactly three may pass and the other five must
// be refused. If the unaudit of the receipt comes first, none may pass.
TEST_F(SettleRace, EightPaymentsOfThirtyOnOneItemOfAHundredAndItsSourceUnaudited)
{
    constexpr int kPayments = 8, kRounds = 50;
    // One worker for each payment and one for the unaudit. They are started once and serve all the
    // rounds.
    rtest::WorkerProcesses workers(QStringLiteral(RAVELO_SETTLE_WORKER), kPayments + 1, set->params());
    const QDateTime day(QDate(2026, 5, 4), QTime(9, 0));
    int unauditWon = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The round is part of every number, so the documents of earlier rounds can stay in the
        // tables.
        const QString source = QStringLiteral("K%1").arg(round);
        // Sets the payable to this round's receipt alone, so that what earlier rounds left over
        // does not count.
        c->exec(QStringLiteral("update BM_WLDW set YINFYE=100,WLYE=-100 where BM='S1'"));
        c->exec(QStringLiteral("insert into RKD_ZB(ID,RQ,DWBM,BMBM,SH,ZDR,YJS,XJS,EJS,WJS) "
                               "values(?,?,'S1','01','T','worker',100,0,0,100)"),
                {source, day});
        std::vector<QString> docs, actions;
        for (int i = 0; i < kPayments; ++i) {
            const QString id = QStringLiteral("P%1-%2").arg(round).arg(i);
            c->exec(QStringLiteral("insert into FKD_ZB(ID,RQ,DWBM,BMBM,JBRBM,JSFSBM,SH,ZDR,ZJE,TJE,YSE,YFE,EJS,WJS,BJ) "
                                   "values(?,?,'S1','01','0001','1','F','worker',30,0,0,30,0,0,'F')"),
                    {id, day});
            // The line carries 100 open as its list would have shown it. All eight payments rely
            // on the same figure, which goes stale as soon as one of them is audited.
            c->exec(QStringLiteral("insert into FKD_MX(ID,XH,DJLX,DJID,DJRQ,YJS,EJS,WJS,XJS) "
                                   "values(?,1,'RKD',?,?,100,0,100,30)"),
                    {id, source, day});
            docs.push_back(QStringLiteral("FKD ") + id);
            actions.push_back(QStringLiteral("audit"));
        }
        // Added last, so the answer to the unaudit is the last one.
        docs.push_back(QStringLiteral("RKD ") + source);
        actions.push_back(QStringLiteral("unaudit"));
        // The final argument changes from round to round, so that the rounds do not all run alike.
        const std::vector<QString> answers = workers.actTogether(docs, actions, round % workers.size());
        int passed = 0;
        for (int i = 0; i < kPayments; ++i) {
            if (answers[std::size_t(i)] == QLatin1String("ok"))
                ++passed;
            else
                EXPECT_EQ(answers[std::size_t(i)], QStringLiteral("refused ") + settlement::notOpenEnoughText(1, source))
                    << "round " << round;
        }
        const bool unaudited = answers.back() == QLatin1String("ok");
        if (!unaudited) {
            EXPECT_TRUE(answers.back().startsWith(QLatin1String("refused "))) << answers.back().toStdString();
        }
        const double ejs = number(QStringLiteral("select EJS from RKD_ZB where ID=?"), {source});
        const double wjs = number(QStringLiteral("select WJS from RKD_ZB where ID=?"), {source});
        // Holds whoever wins. An update lost between two workers would break the sum.
        ASSERT_DOUBLE_EQ(ejs + wjs, 100) << "round " << round;
        const double payable = number(QStringLiteral("select YINFYE from BM_WLDW where BM='S1'"));
        if (unaudited) {
            ++unauditWon;
            ASSERT_EQ(passed, 0) << "round " << round << ": a payment settled an unaudited receipt";
            ASSERT_DOUBLE_EQ(ejs, 0);
            ASSERT_DOUBLE_EQ(payable, 0) << "the receipt's own payable went";
        } else {
            // Exactly three, not at most three: a payment refused while 30 was still open would be
            // as wrong as a fourth one passing.
            ASSERT_EQ(passed, 3) << "round " << round;
            ASSERT_DOUBLE_EQ(ejs, 90);
            ASSERT_DOUBLE_EQ(payable, 10) << "round " << round << ": YINFYE falls by 90";
        }
        // Checks the stored audit marks against the answers. arg() fills in the round and leaves
        // the last % as the wildcard of LIKE, and the dash keeps round 1 from counting the
        // payments of round 10.
        ASSERT_EQ(number(QStringLiteral("select count(*) from FKD_ZB where ID like ? and SH='T'"),
                         {QStringLiteral("P%1-%").arg(round)}),
                  passed);
    }
    // Which side wins is the server's; the rounds where the unaudit came
    // first are recorded, not required.
    RecordProperty("unaudit_won", unauditWon);
}

// The same contest on a prepaid line: 100 covers two draws of 40 and leaves 20, so the other two
// must be refused.
TEST_F(SettleRace, FourAmortisationsOfFortyOnALineOfAHundredAndItsPrepaidUnaudited)
{
    constexpr int kDraws = 4, kRounds = 50;
    rtest::WorkerProcesses workers(QStringLiteral(RAVELO_SETTLE_WORKER), kDraws + 1, set->params());
    const QDateTime day(QDate(2026, 5, 4), QTime(9, 0));
    int unauditWon = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString prepaid = QStringLiteral("F%1").arg(round);
        c->exec(QStringLiteral("insert into FSD_ZB(ID,RQ,BMBM,JBRBM,JSFSBM,ZJE,SH,ZDR) values(?,?,'01','0001','1',100,'T','worker')"),
                {prepaid, day});
        c->exec(QStringLiteral("insert into FSD_MX(ID,XH,KMBM,KMQC,KM1BM,DTX,ETX,WTX) values(?,1,'1801','长期待摊费用','1801',100,0,100)"),
                {prepaid});
        std::vector<QString> docs, actions;
        for (int i = 0; i < kDraws; ++i) {
            const QString id = QStringLiteral("T%1-%2").arg(round).arg(i);
            c->exec(QStringLiteral("insert into TXD_ZB(ID,RQ,BMBM,JBRBM,KMBM,KM1BM,ZJE,SH,ZDR) "
                                   "values(?,?,'01','0001','5601','5601',40,'F','worker')"),
                    {id, day});
            // Each draw names the prepaid document and the account 1801, and takes 40 of the same
            // 100.
            c->exec(QStringLiteral("insert into TXD_MX(ID,XH,DJID,KMBM,KM1BM,DTX,ETX,WTX,XTX) values(?,1,?,'1801','1801',100,0,100,40)"),
                    {id, prepaid});
            docs.push_back(QStringLiteral("TXD ") + id);
            actions.push_back(QStringLiteral("audit"));
        }
        docs.push_back(QStringLiteral("FSD ") + prepaid);
        actions.push_back(QStringLiteral("unaudit"));
        const std::vector<QString> answers = workers.actTogether(docs, actions, round % workers.size());
        int passed = 0;
        // The comparison adds 1 for a passed audit and 0 for a refused one.
        for (int i = 0; i < kDraws; ++i)
            passed += answers[std::size_t(i)] == QLatin1String("ok");
        const bool unaudited = answers.back() == QLatin1String("ok");
        const double etx = number(QStringLiteral("select ETX from FSD_MX where ID=?"), {prepaid});
        const double wtx = number(QStringLiteral("select WTX from FSD_MX where ID=?"), {prepaid});
        // What is drawn has to equal the draws reported as passed, so an answer of ok without its
        // amount stored, or the reverse, is noticed.
        ASSERT_DOUBLE_EQ(etx, 40.0 * passed) << "round " << round;
        ASSERT_DOUBLE_EQ(etx + wtx, 100) << "round " << round;
        // Ties the two sides together: the unaudit passes exactly when no draw did. It may not
        // pass beside a draw, and it may not be refused when nothing was drawn.
        ASSERT_EQ(unaudited, passed == 0) << "round " << round << ": " << answers.back().toStdString();
        if (!unaudited) {
            ASSERT_EQ(passed, 2) << "round " << round << ": 40 + 40, and 20 left";
        }
        unauditWon += unaudited;
        // The stored mark must agree with the answer of the worker that tried the unaudit.
        ASSERT_EQ(c->scalar(QStringLiteral("select SH from FSD_ZB where ID=?"), {prepaid}).toString(),
                  unaudited ? QStringLiteral("F") : QStringLiteral("T"));
    }
    RecordProperty("unaudit_won", unauditWon);
}

} // namespace
