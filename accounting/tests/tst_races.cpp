// Several back offices on one PostgreSQL account set: two close the same
// month together, eight write machine vouchers of one prefix, an audit
// races a closing, four voucher runs race each other, their reversals and
// a fifth back office unauditing, and two audit one depreciation month.
#include "accounting/VoucherRules.h"
#include "accounting/Closing.h"
#include "platform/db/Transaction.h"
#include "testing/LineWorkers.h"
#include "testing/TestAccountSet.h"

#include <QDateTime>
#include <QSet>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The back offices, alive for the whole test.
class Workers : public rtest::LineWorkers {
public:
    // Repeats one operator code n times, for tests in which the back offices differ in nothing but
    // their process.
    Workers(int n, const db::ConnectionParams &p, const QString &operatorCode)
        : Workers(p, QStringList(QList<QString>(n, operatorCode)))
    {
    }
    // One worker per operator code.
    Workers(const db::ConnectionParams &p, const QStringList &operatorCodes)
        : rtest::LineWorkers(QStringLiteral(RAVELO_ACCOUNTING_WORKER), arguments(p, operatorCodes))
    {
    }

private:
    // Static because it runs while the base class is still being constructed, before the object's
    // own members may be used.
    static std::vector<QStringList> arguments(const db::ConnectionParams &p, const QStringList &operatorCodes)
    {
        // One argument list per worker in the order of the codes. Tests address workers by that
        // position, both in send and answer and in the order of the answers from together.
        std::vector<QStringList> out;
        for (const QString &operatorCode : operatorCodes)
            out.push_back({rtest::pgKeywords(p), operatorCode});
        return out;
    }
};

class AccountingRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
        set = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
        c = &set->connection();
        // Bookkeeping is switched on with 2024 starting in month 1 and March as the current month,
        // the state to which the closing tests return after each round.
        c->exec(QStringLiteral("update GG_XTBL set QYBJ='T',QYND=2024,QYYF=1,DQYF=3"));
    }
    QVariant day(const QDate &d) { return c->toDb(QDateTime(d, QTime())); }
    // Books cash against revenue for the same amount. With audited false the voucher exists but a
    // closing does not count it.
    void revenue(const QString &id, const QDate &date, double amount, bool audited)
    {
        c->exec(QStringLiteral("insert into JZPZ_ZB(ID,RQ,PZZ,FJS,ZDR,SH,DJLX) values(?,?,'记',1,'w',?,'SG')"),
                {id, day(date), audited ? QStringLiteral("T") : QStringLiteral("F")});
        // One statement inserts both lines, so id and amount are bound twice.
        c->exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KMBM,KMQC,JFJE,DFJE) values(?,1,'收入','1001','1001','现金',?,0),"
                               "(?,2,'收入','5001','5001','主营业务收入',0,?)"),
                {id, amount, id, amount});
    }
    // Read through the test's own connection, so it shows what the workers have committed.
    int month() { return c->scalar(QStringLiteral("select DQYF from GG_XTBL")).toInt(); }

    // Owns the connection that c points to; c must not be used after set is gone.
    std::unique_ptr<rtest::TestAccountSet> set;
    db::Connection *c = nullptr;
};

// Closes and cancels March fifty times with two rivals. Each race must have exactly one winner,
// the loser must be refused with the period-changed text, and the database must hold the result of
// one run.
TEST_F(AccountingRace, TwoBackOfficesCloseTogether)
{
    // Revenue of 100 here and an expense of 40 below give a profit of 60 and movements in two
    // sub-classes.
    revenue(QStringLiteral("S1"), QDate(2024, 3, 10), 100, true);
    c->exec(QStringLiteral("insert into JZPZ_ZB(ID,RQ,SH,DJLX) values('E1',?,'T','SG')"), {day(QDate(2024, 3, 11))});
    c->exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KMBM,KMQC,JFJE,DFJE) values('E1',1,'费用','5601','5601','销售费用',40,0),"
                           "('E1',2,'费用','1001','1001','现金',0,40)"));
    Workers w(2, set->params(), QStringLiteral("A0012"));
    const QString lost = QStringLiteral("refused ") + accounting::texts::periodChanged();
    // Showing first makes both workers hold the same period, so the one that comes second acts on
    // a period that has just moved.
    const std::vector<QString> show{QStringLiteral("show"), QStringLiteral("show")};
    for (int round = 0; round < 50; ++round) {
        // Both windows show March, then both close it.
        for (const QString &a : w.together(show))
            ASSERT_EQ(a, QStringLiteral("ready 2024 3"));
        int ok = 0;
        for (const QString &a : w.together({QStringLiteral("close"), QStringLiteral("close")})) {
            if (a == QLatin1String("ok 2024 4"))
                ++ok;
            else
                EXPECT_EQ(a, lost) << "round " << round;
        }
        ASSERT_EQ(ok, 1) << "round " << round;
        ASSERT_EQ(month(), 4);
        // One voucher per sub-class that moved, never two closings of March.
        ASSERT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JZ' and SSNY='20243'")).toInt(), 2);
        // 3103 is credited with 100 and debited with 40. A sum of 60 shows that the profit was
        // transferred once.
        ASSERT_DOUBLE_EQ(c->scalar(QStringLiteral("select sum(M.DFJE)-sum(M.JFJE) from JZPZ_MX M,JZPZ_ZB Z "
                                                  "where Z.ID=M.ID and Z.DJLX='JZ' and M.KMBM='3103'"))
                             .toDouble(),
                         60);
        // Both must show April before the cancel race, because the loser of the closing last
        // showed March.
        for (const QString &a : w.together(show))
            ASSERT_EQ(a, QStringLiteral("ready 2024 4"));
        ok = 0;
        for (const QString &a : w.together({QStringLiteral("cancel"), QStringLiteral("cancel")})) {
            if (a == QLatin1String("ok 2024 3"))
                ++ok;
            else
                EXPECT_EQ(a, lost) << "round " << round;
        }
        ASSERT_EQ(ok, 1) << "round " << round;
        ASSERT_EQ(month(), 3);
        // With no closing voucher left, the next round starts from the same state as the first.
        ASSERT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JZ'")).toInt(), 0);
    }
}

// Eight processes each ask for 25 numbers at the same time under one operator code. The test then
// looks for duplicates, lost vouchers and gaps.
TEST_F(AccountingRace, EightProcessesNumberMachineVouchersOfOnePrefix)
{
    constexpr int kWorkers = 8, kEach = 25;
    Workers w(kWorkers, set->params(), QStringLiteral("A0012"));
    QSet<QString> numbers;
    for (const QString &a : w.together(std::vector<QString>(kWorkers, QStringLiteral("machine %1").arg(kEach)))) {
        // An answer is the word ok followed by the numbers; once ok is taken off, the rest must be
        // exactly 25 numbers.
        QStringList parts = a.split(QLatin1Char(' '));
        ASSERT_EQ(parts.takeFirst(), QStringLiteral("ok")) << a.toStdString();
        ASSERT_EQ(parts.size(), kEach);
        for (const QString &n : parts) {
            // The prefix starts with the date as 240331, followed by 0012, the end of operator
            // code A0012.
            EXPECT_TRUE(n.startsWith(QStringLiteral("24033100129")));
            // A number given out twice collapses in the set and leaves it smaller than 200.
            numbers.insert(n);
        }
    }
    EXPECT_EQ(numbers.size(), kWorkers * kEach) << "distinct numbers";
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), kWorkers * kEach);
    // The serial is padded to five digits, so the text maximum is also the numeric one. With 200
    // distinct numbers counted from 1, a highest serial of 00200 means that none was skipped.
    EXPECT_EQ(c->scalar(QStringLiteral("select max(PZH) from JZPZ_ZB")).toString(),
              QStringLiteral("24033100129%1").arg(kWorkers * kEach, 5, 10, QLatin1Char('0')));
}

// The audit and the closing of one month must act as if one came wholly before the other. Either
// the audit succeeds and the closing includes the voucher, or it is refused and the closing leaves
// it out.
TEST_F(AccountingRace, AnAuditRacingAClosingIsCountedOrRefused)
{
    Workers w(2, set->params(), QStringLiteral("A0012"));
    int counted = 0, refused = 0;
    for (int round = 0; round < 30; ++round) {
        const QString id = QStringLiteral("U%1").arg(round);
        // The amount differs per round, so the closed sum can be traced to this round's voucher.
        revenue(id, QDate(2024, 3, 20), 10 + round, false);
        // The document is opened while March is still current; the audit later acts on what was
        // opened here.
        w.send(0, QStringLiteral("open ") + id);
        ASSERT_EQ(w.answer(0), QStringLiteral("ready"));
        std::vector<QString> answers;
        // Every third round, ten of the thirty, waits for the closing to finish before it sends
        // the audit. The refusal is therefore tested even if timing favours the audit in all the
        // other rounds.
        if (round % 3 == 2) {
            // The closing first: the audit that follows is refused.
            w.send(1, QStringLiteral("close"));
            const QString closed = w.answer(1);
            w.send(0, QStringLiteral("audit"));
            // Same order as together gives below: the audit first, the closing second.
            answers = {w.answer(0), closed};
        } else {
            answers = w.together({QStringLiteral("audit"), QStringLiteral("close")});
        }
        // The closing must succeed whichever of the two comes first.
        ASSERT_EQ(answers[1], QStringLiteral("ok 2024 4")) << "round " << round;
        const bool audited = c->scalar(QStringLiteral("select SH from JZPZ_ZB where ID=?"), {id}).toString() == QLatin1String("T");
        // Revenue is closed by a debit on 5001. When nothing was closed the sum is null and reads
        // as 0.
        const double closed = c->scalar(QStringLiteral("select sum(M.JFJE) from JZPZ_MX M,JZPZ_ZB Z where Z.ID=M.ID "
                                                       "and Z.DJLX='JZ' and M.KMBM='5001'"))
                                  .toDouble();
        if (answers[0] == QLatin1String("ok")) {
            ++counted;
            ASSERT_TRUE(audited);
            // An audit reported as ok but missing from the closing would leave revenue behind in a
            // closed month.
            ASSERT_DOUBLE_EQ(closed, 10 + round) << "the closing counted the audited voucher";
        } else {
            ++refused;
            ASSERT_EQ(answers[0], QStringLiteral("refused ") + accounting::texts::closedNoAudit()) << "round " << round;
            ASSERT_FALSE(audited);
            ASSERT_DOUBLE_EQ(closed, 0);
        }
        // Back to March for the next round, without this round's voucher.
        w.send(1, QStringLiteral("cancel"));
        ASSERT_EQ(w.answer(1), QStringLiteral("ok 2024 3"));
        // Removed once the cancel has reopened March; otherwise the next closing would count this
        // voucher too and its sum would no longer match 10 + round.
        c->exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {id});
        c->exec(QStringLiteral("delete from JZPZ_ZB where ID=?"), {id});
    }
    // How the rounds split depends on timing, so the figures are printed and not checked one by
    // one.
    std::printf("audits counted %d, refused %d\n", counted, refused);
    EXPECT_EQ(counted + refused, 30);
}

// Runs, reversals and unaudits compete for the same documents for twenty days. Single answers may
// vary with timing, so most of the proof is in the counts at the end, which compare documents and
// vouchers in both directions.
TEST_F(AccountingRace, FourVoucherRunsAReversalAndAnUnauditTogether)
{
    // 2,000 audited documents of ten kinds over twenty days.
    const QStringList kinds{QStringLiteral("XSD"), QStringLiteral("XTD"), QStringLiteral("RKD"), QStringLiteral("THD"),
                            QStringLiteral("BSD"), QStringLiteral("BYD"), QStringLiteral("PDD"), QStringLiteral("TZD"),
                            QStringLiteral("SKD"), QStringLiteral("FKD")};
    db::runInTransaction(*c, [&] {
        for (const QString &k : kinds)
            for (int i = 0; i < 200; ++i) {
                const QString id = k + QString::number(i);
                // Spreads each kind evenly: number i falls on day 1 + i % 20, ten documents a day.
                // XSD25 is dated 6 March.
                const QVariant rq = day(QDate(2024, 3, 1 + i % 20));
                // The kinds have three header shapes: goods, money, and the rest with a department
                // name and a summary.
                const bool goods = k == QLatin1String("XSD") || k == QLatin1String("XTD") || k == QLatin1String("RKD") || k == QLatin1String("THD");
                const bool money = k == QLatin1String("SKD") || k == QLatin1String("FKD");
                if (goods)
                    c->exec(QStringLiteral("insert into %1_ZB(ID,RQ,SH,BMBM,DWBM,DWMC,ZJE,YJS,XJS,TJE) values(?,?,'T','01','C1','客户',100,100,100,0)").arg(k),
                            {id, rq});
                else if (money)
                    c->exec(QStringLiteral("insert into %1_ZB(ID,RQ,SH,BMBM,DWBM,DWMC,ZJE,YSE,YFE,TJE,BJ) values(?,?,'T','01','C1','客户',50,?,?,0,'F')").arg(k),
                            {id, rq, k == QLatin1String("SKD") ? 50 : 0, k == QLatin1String("FKD") ? 50 : 0});
                else
                    c->exec(QStringLiteral("insert into %1_ZB(ID,RQ,SH,BMBM,BMMC,ZJE,ZY) values(?,?,'T','01','门店',10,'盘点')").arg(k), {id, rq});
                // These two kinds also carry a cost, and they are the ones for which two vouchers
                // per document are expected below.
                if (k == QLatin1String("XSD") || k == QLatin1String("XTD"))
                    c->exec(QStringLiteral("update %1_ZB set ZCB=70 where ID=?").arg(k), {id});
                if (goods || money) {
                    const QString js = QStringLiteral("insert into %1_JS(ID,XH,KM1BM,KMBM,KMQC,JSJE) values(?,?,?,?,?,?)").arg(k);
                    // The two settlement lines add up to the document's total: 60 and 40 for
                    // goods, 10 and 40 for money.
                    const double total = goods ? 100 : 50;
                    c->exec(js, {id, 1, QStringLiteral("1001"), QStringLiteral("1001"), QStringLiteral("库存现金"), total - 40});
                    c->exec(js, {id, 2, QStringLiteral("1002"), QStringLiteral("1002"), QStringLiteral("银行存款"), 40});
                }
            }
    });
    // Two operators' codes end alike: their runs share one number prefix.
    Workers w(set->params(), {QStringLiteral("A0012"), QStringLiteral("B0012"), QStringLiteral("C0003"), QStringLiteral("D0004"),
                              QStringLiteral("E0005")});
    // Each command names all ten kinds, so the runs meet on every kind.
    const QString all = kinds.join(QLatin1Char(','));
    int unaudited = 0;
    for (int round = 1; round <= 20; ++round) {
        const QString d = QDate(2024, 3, round).toString(Qt::ISODate);
        const QString run = QStringLiteral("run ") + d + QLatin1Char(' ') + all;
        // The fifth unaudits a document while the four run.
        const QString kind = kinds[1 + round % (kinds.size() - 1)] == QLatin1String("XTD") ? kinds[0] : kinds[1 + round % (kinds.size() - 1)];
        // Odd rounds: a document of the day being run; even ones: of the next day.
        const int dayIndex = round % 2 == 1 || round == 20 ? round - 1 : round;
        // The multiple of 20 picks another document of the same day. Round 3 gives 2 + 60, so
        // BSD62, dated 3 March.
        const QString victim = kind + QString::number(dayIndex + 20 * (round % 5));
        const auto answers = w.together({run, run, run, run, QStringLiteral("unaudit ") + kind + QLatin1Char(' ') + victim});
        // Runs that find the documents already booked by a rival must still report success.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(answers[size_t(i)].startsWith(QStringLiteral("ok"))) << answers[size_t(i)].toStdString();
        if (answers[4] == QLatin1String("ok"))
            ++unaudited;
        else
            // Booked before it was opened, or stamped between its opening and its unit.
            ASSERT_TRUE(answers[4].contains(QStringLiteral("该单已记帐")) || answers[4].contains(QStringLiteral("请重新打开")))
                << answers[4].toStdString();
        // Every other round one back office takes the day back while another runs the next.
        if (round % 2 == 1 && round < 20) {
            // The reversal of this day and the run of the next share the number prefixes and the
            // voucher tables but not the day they name.
            const auto back = w.together({QStringLiteral("reverse ") + d + QLatin1Char(' ') + all,
                                          QStringLiteral("run ") + QDate(2024, 3, round + 1).toString(Qt::ISODate) + QLatin1Char(' ') + all});
            ASSERT_TRUE(back[0].startsWith(QStringLiteral("ok"))) << back[0].toStdString();
            ASSERT_TRUE(back[1].startsWith(QStringLiteral("ok"))) << back[1].toStdString();
        }
    }
    // One more run without a rival, so documents left open by the last race are booked before the
    // counts are compared.
    w.send(0, QStringLiteral("run 2024-03-20 ") + all);
    ASSERT_TRUE(w.answer(0).startsWith(QStringLiteral("ok")));
    // Every booked document has exactly its vouchers, every generated voucher a stamp.
    int booked = 0;
    for (const QString &k : kinds) {
        // An XSD or XTD document gets two vouchers under one number, the other kinds one.
        const int want = k == QLatin1String("XSD") || k == QLatin1String("XTD") ? 2 : 1;
        booked += c->scalar(QStringLiteral("select count(*) from %1_ZB where PZH is not null").arg(k)).toInt();
        // Counts audited documents that break the rule. The vouchers bearing the document's number
        // and those that also name its kind and ID must both come to the expected count, so
        // neither a missing voucher nor one of another document under the same number gets
        // through.
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from %1_ZB D where SH='T' and (PZH is null or "
                                           "(select count(*) from JZPZ_ZB V where V.PZH=D.PZH)<>%2 or "
                                           "(select count(*) from JZPZ_ZB V where V.PZH=D.PZH and V.DJLX='%1' and V.DJID=D.ID)<>%2)")
                                .arg(k)
                                .arg(want))
                      .toInt(),
                  0)
            << k.toStdString();
        // An unaudited document must not carry a voucher number, which would mean that a run
        // booked it after the unaudit.
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from %1_ZB where SH='F' and PZH is not null").arg(k)).toInt(), 0);
        // The opposite direction: a voucher whose document no longer bears its number was left
        // behind by a reversal or a lost race.
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB V where DJLX='%1' and not exists "
                                           "(select 1 from %1_ZB D where D.ID=V.DJID and D.PZH=V.PZH)")
                                .arg(k))
                      .toInt(),
                  0)
            << k.toStdString();
    }
    // No document is picked for unaudit twice, so each ok lowers the expected count by one.
    EXPECT_EQ(booked, 2000 - unaudited);
    const int twoVoucherDocs = c->scalar(QStringLiteral("select count(*) from XSD_ZB where PZH is not null")).toInt()
                               + c->scalar(QStringLiteral("select count(*) from XTD_ZB where PZH is not null")).toInt();
    // Each XSD and XTD document adds one voucher beyond its first, so the total also shows up
    // vouchers of any other type.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), booked + twoVoucherDocs);
    std::printf("documents unaudited meanwhile: %d\n", unaudited);
}

// Two back offices audit the same thirty rows at once. They may share the rows in any way, but
// each card must be raised a single time.
TEST_F(AccountingRace, TwoAuditsOfOneDepreciationMonthRaiseTheCardsOnce)
{
    c->exec(QStringLiteral("delete from FA_Info"));
    c->exec(QStringLiteral("delete from FA_Depreciation"));
    for (int round = 0; round < 10; ++round) {
        // Cards and rows are reset together in one transaction, so the new workers start from a
        // complete, unaudited month.
        db::runInTransaction(*c, [&] {
            c->exec(QStringLiteral("delete from FA_Depreciation"));
            c->exec(QStringLiteral("delete from FA_Info"));
            for (int i = 0; i < 30; ++i) {
                // Two digits, F00 to F29, give each card its own code.
                const QString code = QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
                // A row that describes its card, as generation writes it.
                c->exec(QStringLiteral("insert into FA_Info(Code,InState,DepMode,OrgValue,LifeSpan,PerValue,AccDepPerid,AccDepValue,RemainderValue) "
                                       "values(?,'在册','平均年限法',1000,100,10,0,0,1000)"),
                        {code});
                // The row carries 10 of depreciation for the month and a running total of 10,
                // against a card that still has 0.
                c->exec(QStringLiteral("insert into FA_Depreciation(Period,FaCode,DepMode,OrgValue,LifeSpan,NetValue,PerValue,CurWork,AccDepPerid,"
                                       "CurDepValue,AccDepValue,Audit) values('202403',?,'平均年限法',1000,100,0,10,1,1,10,10,'F')"),
                        {code});
            }
        });
        Workers w(2, set->params(), QStringLiteral("A0012"));
        int rows = 0;
        for (const QString &a : w.together({QStringLiteral("depaudit 202403"), QStringLiteral("depaudit 202403")})) {
            // The number after "ok " is how many rows this worker audited. Answers of 30 and 0 are
            // as good as 17 and 13, so the sum is what counts.
            ASSERT_TRUE(a.startsWith(QStringLiteral("ok "))) << a.toStdString();
            rows += a.mid(3).toInt();
        }
        ASSERT_EQ(rows, 30) << "each row audited once";
        // Raised once, a card goes from 0 to 10 and from 1000 to 990. Raised twice it would show
        // 20 and 980, and the count would fall short.
        ASSERT_EQ(c->scalar(QStringLiteral("select count(*) from FA_Info where AccDepValue=10 and RemainderValue=990 and AccDepPerid=1")).toInt(), 30);
    }
}

} // namespace
