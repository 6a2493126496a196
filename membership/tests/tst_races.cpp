// Several back offices on one PostgreSQL account set: six act on one audited
// payroll month together for fifty rounds (three make the accrual voucher,
// one deletes it, two unaudit it and audit it again), and two desks sign one
// employee in at once.
#include "testing/LineWorkers.h"
#include "testing/TestAccountSet.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Sets several workers on one account set at the same moment and checks the stored rows after they
// have answered. Each worker gets the connection keywords and its own name, W0, W1 and so on.
// LineWorkers passes every worker one command and returns the answers in the same order, so a
// position in the command list tells who answered. The test's own connection seeds the data and
// reads the result between the joint steps.
std::vector<QStringList> workerArguments(int n, const db::ConnectionParams &p)
{
    std::vector<QStringList> args;
    for (int i = 0; i < n; ++i)
        args.push_back({rtest::pgKeywords(p), QStringLiteral("W%1").arg(i)});
    return args;
}

class MembershipRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
        set = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
        c = &set->connection();
    }
    std::unique_ptr<rtest::TestAccountSet> set;
    // Points into the set above and does not own it, so it is valid only while set lives.
    db::Connection *c = nullptr;
};

TEST_F(MembershipRace, OneAccrualVoucherExistsExactlyWhileTheMonthSaysSo)
{
    // The month starts audited and without an accrual. Its 8000 are the two lines below, 5000 and
    // 3000, each under a different FYLX to match GLFY and YYFY.
    c->exec(QStringLiteral("insert into GZ_ZB(ND,YF,ZJE,GLFY,YYFY,SDS,ZBR,SHR,SH,JT,ZF) "
                           "values('2024','2',8000,5000,3000,0,'张三','张三','T','F','F')"));
    c->exec(QStringLiteral("insert into GZ_MX(ND,YF,BM,MC,F1,YFXMHJ,SFGZ,FYLX) values('2024','2','001','李明',5000,5000,5000,'管理费用')"));
    c->exec(QStringLiteral("insert into GZ_MX(ND,YF,BM,MC,F1,YFXMHJ,SFGZ,FYLX) values('2024','2','002','王芳',3000,3000,3000,'营业费用')"));
    rtest::LineWorkers w(QStringLiteral(RAVELO_MEMBERSHIP_WORKER), workerArguments(6, set->params()));
    // Every round begins with a fresh open, so that all six act on the same stored state and not
    // on what the last round left in their memory.
    const std::vector<QString> open(6, QStringLiteral("open 2024 2"));
    // The positions matter: 0 to 2 accrue, 3 deletes, 4 and 5 cycle. The counting in the loop
    // relies on these indexes.
    const std::vector<QString> act{QStringLiteral("accrual"), QStringLiteral("accrual"), QStringLiteral("accrual"),
                                   QStringLiteral("delete"),  QStringLiteral("cycle 2024 2"), QStringLiteral("cycle 2024 2")};
    int accruals = 0, deletes = 0, cycles = 0;
    for (int round = 0; round < 50; ++round) {
        for (const QString &a : w.together(open))
            ASSERT_TRUE(a.startsWith(QLatin1String("ready"))) << qPrintable(a);
        const std::vector<QString> answers = w.together(act);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            // Losing the race is a normal outcome and must come as a refusal. Any other answer,
            // such as a raw database error, ends the test.
            ASSERT_TRUE(answers[i] == QLatin1String("ok") || answers[i].startsWith(QLatin1String("refused ")))
                << qPrintable(answers[i]);
            if (answers[i] == QLatin1String("ok"))
                ++(i < 3 ? accruals : i == 3 ? deletes : cycles);
        }
        db::Rows r = c->query(QStringLiteral("select SH,JT,PZH_JT from GZ_ZB where ND='2024' and YF='2'"));
        ASSERT_TRUE(r.next());
        const QString sh = r.value(0).toString(), jt = r.value(1).toString(), number = r.value(2).toString();
        const int vouchers = c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JTGZ'")).toInt();
        // The flag, the voucher number and the voucher have to agree: with T there is exactly one
        // voucher, it carries the month's number, and its two sides cancel out.
        if (jt == QLatin1String("T")) {
            ASSERT_EQ(vouchers, 1) << "round " << round;
            EXPECT_EQ(c->scalar(QStringLiteral("select ID from JZPZ_ZB where DJLX='JTGZ'")).toString(), number);
            EXPECT_EQ(c->scalar(QStringLiteral("select sum(JFJE)-sum(DFJE) from JZPZ_MX where ID=?"), {number}).toDouble(), 0.0);
        } else {
            ASSERT_EQ(vouchers, 0) << "round " << round;
            EXPECT_TRUE(number.isEmpty());
        }
        // An unaudited month must not be marked as accrued, or its figures could change beneath an
        // existing voucher.
        if (sh == QLatin1String("F")) {
            ASSERT_EQ(jt, QStringLiteral("F")) << "round " << round;
        }
        // Looks for voucher lines whose header is gone, which a half finished delete or accrual
        // would leave.
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_MX where ID not in (select ID from JZPZ_ZB)")).toInt(), 0);
    }
    // Every kind of step went through at some point.
    EXPECT_GT(accruals, 0);
    EXPECT_GT(deletes, 0);
    EXPECT_GT(cycles, 0);
}

TEST_F(MembershipRace, TwoDesksSigningOneEmployeeLeaveOneRecord)
{
    c->exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,BMBM,QY_FLAG) values('001','李明','lm','01','T')"));
    rtest::LineWorkers w(QStringLiteral(RAVELO_MEMBERSHIP_WORKER), workerArguments(2, set->params()));
    for (int day = 1; day <= 20; ++day) {
        // Pads the day to two digits, 1 becoming 01. A new date each time gives twenty separate
        // races, as an earlier record would make both desks lose.
        const QString cmd = QStringLiteral("sign lm 2024-03-%1 1").arg(day, 2, 10, QLatin1Char('0'));
        const std::vector<QString> answers = w.together({cmd, cmd});
        int ok = 0;
        for (const QString &a : answers) {
            if (a == QLatin1String("ok"))
                ++ok;
            else
                EXPECT_EQ(a, QStringLiteral("refused 不好意思，请不要重复签到！"));
        }
        // One desk wins and the other gets the refusal above; two wins would mean a double record,
        // none a lost one.
        EXPECT_EQ(ok, 1) << "day " << day;
    }
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from KQ_JL")).toInt(), 20);
    // Twenty rows on twenty different dates leave exactly one record per day.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(distinct RQ) from KQ_JL where YGBM='001'")).toInt(), 20);
}

} // namespace
