// Payroll on both kinds: a month saved, audited and booked, the vouchers on
// the roles' accounts, the states that refuse, a stale window, the items'
// columns and the summaries.
#include "MembershipFixture.h"
#include "membership/GZ_SetupForms.h"
#include "membership/PayrollService.h"
#include "membership/PayrollSummary.h"
#include "platform/db/Dataset.h"

#include <gtest/gtest.h>
#include <functional>

using namespace membership;

namespace {

// Gives the payroll tests a small staff, enabled accounts and helpers that play the part of
// payroll windows. A test opens a month, appends lines in memory, lets calculate() fill the totals
// and then saves or audits, after which it reads the stored month (GZ_ZB, GZ_MX) and the vouchers
// (JZPZ_ZB, JZPZ_MX) by SQL. Each call of month() opens the month anew from the database, so two
// calls for the same month act as two windows that do not see each other's edits.
class Payroll : public MembershipFixture<Payroll> {
protected:
    // Three employees replace whatever staff the account set brings: one without a login, one with
    // an ordinary login and one with the login sa. All accounts are enabled and 应付工资 is tied to
    // 2211, since makeAccrual() refuses a role without an enabled account.
    void prepare() override
    {
        c->exec(QStringLiteral("delete from BM_YG"));
        staff(QStringLiteral("001"), QStringLiteral("李明"), QString());
        staff(QStringLiteral("002"), QStringLiteral("王芳"), QStringLiteral("wf"));
        staff(QStringLiteral("003"), QStringLiteral("系统"), QStringLiteral("sa"));
        c->exec(QStringLiteral("update BM_KM set QY_FLAG='T'"));
        c->exec(QStringLiteral("update GG_KM set KMBM='2211' where KMMC='应付工资'"));
    }
    void staff(const QString &code, const QString &name, const QString &login, bool enabled = true)
    {
        // An empty login is stored as null, not as an empty text.
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,BMBM,QY_FLAG) values(?,?,?,'01',?)"),
                {code, name, login.isEmpty() ? QVariant() : QVariant(login),
                 enabled ? QStringLiteral("T") : QStringLiteral("F")});
    }
    std::unique_ptr<PayrollMonth> month(const QString &year = QStringLiteral("2024"), const QString &m = QStringLiteral("3"))
    {
        // The pay items are loaded afresh for each window, so every PayrollMonth owns its own
        // list.
        auto p = std::make_unique<PayrollMonth>(*c, PayItems::load(*c));
        p->open(year, m, QStringLiteral("张三"));
        return p;
    }
    // A line: code, name, expense type, pay F1, F2 and deduction K1.
    int line(PayrollMonth &p, const QString &code, double f1, double f2, double k1,
             const QString &type = QStringLiteral("管理费用"))
    {
        // Only the items are filled in. The line's totals and net pay stay unset until calculate()
        // runs, which some tests use on purpose.
        const int row = p.appendLine();
        p.lines().setValue(row, QStringLiteral("BM"), code);
        p.lines().setValue(row, QStringLiteral("MC"), QStringLiteral("员工") + code);
        p.lines().setValue(row, QStringLiteral("F1"), f1);
        p.lines().setValue(row, QStringLiteral("F2"), f2);
        p.lines().setValue(row, QStringLiteral("K1"), k1);
        p.lines().setValue(row, QStringLiteral("FYLX"), type);
        return row;
    }
    // Two lines whose figures the voucher test relies on: 001 nets 5765 as administrative expense,
    // 002 nets 3985 as sales expense, with 135 and 15 of tax. There is no save() because audit()
    // stores the lines itself.
    std::unique_ptr<PayrollMonth> auditedMonth()
    {
        auto p = month();
        line(*p, QStringLiteral("001"), 5000, 1200, 300);
        line(*p, QStringLiteral("002"), 4000, 0, 0, QStringLiteral("营业费用"));
        p->calculate(true, loadBrackets(*c));
        p->audit(QStringLiteral("张三"));
        return p;
    }
    // km1 and km2 hold the first two levels of the account's path, kmbm the account that is booked
    // and kmqc its full name.
    struct VoucherLine {
        QString km1, km2, kmbm, kmqc;
        double debit, credit;
    };
    std::vector<VoucherLine> voucherLines(const QString &id)
    {
        std::vector<VoucherLine> out;
        // Ordered by XH, which starts at 1, so element 0 is the voucher's first line.
        db::Rows r = c->query(QStringLiteral("select KM1BM,KM2BM,KMBM,KMQC,JFJE,DFJE from JZPZ_MX where ID=? order by XH"), {id});
        while (r.next())
            out.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                           r.value(4).toDouble(), r.value(5).toDouble()});
        return out;
    }
};

// Follows the month's total through two windows. For 001 the taxable pay is 5000 + 1200 - 300 -
// 3500 = 2400, the tax 135 and the net pay 5900 - 135 = 5765.
TEST_P(Payroll, SavedMonthHoldsTheTotalsOfItsStoredLines)
{
    auto p = month();
    line(*p, QStringLiteral("001"), 5000, 1200, 300);
    line(*p, QStringLiteral("002"), 4000, 0, 0, QStringLiteral("营业费用"));
    p->calculate(true, loadBrackets(*c));
    EXPECT_EQ(p->lines().value(0, QStringLiteral("SDS")).toDouble(), 135.0);
    EXPECT_EQ(p->lines().value(0, QStringLiteral("SFGZ")).toDouble(), 5765.0);
    // Another window opens the month before this one saves.
    auto other = month();
    p->save();
    db::Rows r = c->query(QStringLiteral("select ZJE,GLFY,YYFY,SDS,ZBR,SH,JT,ZF from GZ_ZB where ND='2024' and YF='3'"));
    ASSERT_TRUE(r.next());
    // 4000 - 0 - 3500 = 500 taxable at 3 %: 15.00.
    EXPECT_EQ(r.value(1).toDouble(), 5765.0);
    // 4000 less 15 of tax; the total below is 5765 + 3985 = 9750 and the tax 135 + 15 = 150.
    EXPECT_EQ(r.value(2).toDouble(), 3985.0);
    EXPECT_EQ(r.value(0).toDouble(), 9750.0);
    EXPECT_EQ(r.value(3).toDouble(), 150.0);
    EXPECT_EQ(r.value(4).toString(), QStringLiteral("张三"));
    // The three flags for audited, accrued and paid are joined so that one comparison covers them
    // all; a month that has merely been saved has none of them set.
    EXPECT_EQ(r.value(5).toString() + r.value(6).toString() + r.value(7).toString(), QStringLiteral("FFF"));

    // The other window adds a line: the month counts every stored line.
    line(*other, QStringLiteral("009"), 3000, 0, 0);
    // The new line was not calculated and so has no net pay yet: the total stays at 9750.
    other->save();
    EXPECT_EQ(c->scalar(QStringLiteral("select ZJE from GZ_ZB where ND='2024' and YF='3'")).toDouble(), 9750.0);
    other->calculate(false, {});
    other->save();
    // 9750 + 3000. This window was opened before the first two lines were stored, so the total
    // must come from the stored lines and not from the ones it shows.
    EXPECT_EQ(c->scalar(QStringLiteral("select ZJE from GZ_ZB where ND='2024' and YF='3'")).toDouble(), 12750.0);
}

// Of four employees two are fetched: 003 is left out for its login sa and 004 because it is
// disabled, while 002 with an ordinary login is kept.
TEST_P(Payroll, StaffAreFetchedWithoutSaAndWithoutLoginNames)
{
    staff(QStringLiteral("004"), QStringLiteral("停用"), QString(), false);
    auto p = month();
    EXPECT_EQ(p->appendStaff(), 2);
    EXPECT_EQ(p->lines().value(0, QStringLiteral("BM")).toString(), QStringLiteral("001"));
    EXPECT_EQ(p->lines().value(1, QStringLiteral("BM")).toString(), QStringLiteral("002"));
    // A fetched line starts with administrative expense as its type.
    EXPECT_EQ(p->lines().value(1, QStringLiteral("FYLX")).toString(), QStringLiteral("管理费用"));
    // Fetched again, an employee appears twice.
    EXPECT_EQ(p->appendStaff(), 2);
    // 2 + 2: fetching does not look at the lines already there.
    EXPECT_EQ(p->lines().rowCount(), 4);
}

// Walks one month forward through audit, accrual and payment and then back again, checking at each
// state which steps are refused. The way back must run in reverse order: payment, accrual, audit.
TEST_P(Payroll, AuditAndBothVouchersFollowTheMonthsStates)
{
    auto p = auditedMonth();
    EXPECT_EQ(p->state(), MonthState::Audited);
    // An audited month is closed to every change of its lines, including a new calculation.
    EXPECT_THROW(p->calculate(true, {}), Refused);
    EXPECT_THROW(p->save(), Refused);
    EXPECT_THROW(p->appendLine(), Refused);
    EXPECT_THROW(p->clearAmounts(), Refused);

    const QString accrual = p->makeAccrual(QStringLiteral("张三"), QStringLiteral("A0012"), QDate(2024, 4, 10));
    // The number starts with the voucher's date as yymmdd: 240331, the last day of the month,
    // although the business date passed in is April 10.
    EXPECT_EQ(accrual, QStringLiteral("2403310012300001"));
    try {
        // The try block is used instead of EXPECT_THROW because the text of the refusal is checked
        // as well.
        p->unaudit(QStringLiteral("张三"));
        ADD_FAILURE() << "unaudited after the accrual";
    } catch (const Refused &r) {
        EXPECT_EQ(r.text(), QStringLiteral("本月工资已生成计提工资凭证，取消审核前，请先删除计提工资凭证！"));
    }
    db::Rows h = c->query(QStringLiteral("select RQ,PZZ,FJS,ZDR,SHR,DJLX,DJMC,SH,PZH from JZPZ_ZB where ID=?"), {accrual});
    ASSERT_TRUE(h.next());
    EXPECT_EQ(db::toDateTime(h.value(0)).date(), QDate(2024, 3, 31));
    EXPECT_EQ(h.value(1).toString(), QStringLiteral("记帐"));
    EXPECT_EQ(h.value(5).toString(), QStringLiteral("JTGZ"));
    EXPECT_EQ(h.value(6).toString(), QStringLiteral("计提工资"));
    // The voucher is created already audited.
    EXPECT_EQ(h.value(7).toString(), QStringLiteral("T"));
    EXPECT_EQ(h.value(8).toString(), accrual);
    const auto lines = voucherLines(accrual);
    // Fatal, because the checks below index five lines directly.
    ASSERT_EQ(lines.size(), 5u);
    // 5602, 560201 and 560201 written together: first level, second level and the account booked.
    EXPECT_EQ(lines[0].km1 + lines[0].km2 + lines[0].kmbm, QStringLiteral("5602560201560201"));
    EXPECT_EQ(lines[0].debit, 5765.0);
    EXPECT_EQ(lines[1].kmbm, QStringLiteral("560101"));
    EXPECT_EQ(lines[1].debit, 3985.0);
    EXPECT_EQ(lines[2].kmbm, QStringLiteral("2211"));
    // The wages payable are the two net amounts, 5765 + 3985. The tax of 150 is booked by a pair
    // of its own, 5403 against 222104.
    EXPECT_EQ(lines[2].credit, 9750.0);
    EXPECT_EQ(lines[3].kmbm, QStringLiteral("5403"));
    EXPECT_EQ(lines[3].debit, 150.0);
    // The tax payable line keeps its whole path, so its ledger finds it.
    EXPECT_EQ(lines[4].km1 + QLatin1Char('/') + lines[4].km2 + QLatin1Char('/') + lines[4].kmbm,
              QStringLiteral("2221/222104/222104"));
    EXPECT_EQ(lines[4].kmqc, QStringLiteral("应交税金 - 个人所得税"));
    // Both sides come to 9900: 5765 + 3985 + 150 against 9750 + 150. Whole amounts like these are
    // exact in a double, so a plain comparison is enough.
    double debit = 0, credit = 0;
    for (const auto &l : lines) {
        debit += l.debit;
        credit += l.credit;
    }
    EXPECT_EQ(debit, credit);
    EXPECT_EQ(c->scalar(QStringLiteral("select ZY from JZPZ_MX where ID=? and XH=1"), {accrual}).toString(),
              QStringLiteral("计提2024年3月工资"));

    const std::vector<AccountChoice> choices = paymentAccountChoices(*c);
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(choices.front().code, QStringLiteral("1001"));
    // Without a chosen account the payment is refused and the month stays as it was, so the next
    // call can still succeed.
    EXPECT_THROW(p->makePayment(QStringLiteral("张三"), QStringLiteral("A0012"), QDate(2024, 4, 10), {}), Refused);
    const QString payment = p->makePayment(QStringLiteral("张三"), QStringLiteral("A0012"), QDate(2024, 4, 10),
                                           QStringLiteral("1002"));
    // Unlike the accrual, the payment bears the business date itself, 240410.
    EXPECT_EQ(payment, QStringLiteral("2404100012300001"));
    const auto paid = voucherLines(payment);
    ASSERT_EQ(paid.size(), 2u);
    // The payment debits 2211 with the 9750 that the accrual credited there, which clears the
    // liability.
    EXPECT_EQ(paid[0].kmbm, QStringLiteral("2211"));
    EXPECT_EQ(paid[0].debit, 9750.0);
    EXPECT_EQ(paid[1].kmbm, QStringLiteral("1002"));
    EXPECT_EQ(paid[1].kmqc, QStringLiteral("银行存款"));
    EXPECT_EQ(paid[1].credit, 9750.0);
    EXPECT_EQ(p->paymentAccount(), QStringLiteral("1002"));
    EXPECT_EQ(c->scalar(QStringLiteral("select DJLX from JZPZ_ZB where ID=?"), {payment}).toString(), QStringLiteral("ZFGZ"));

    try {
        p->deleteAccrual();
        ADD_FAILURE() << "accrual deleted before the payment";
    } catch (const Refused &r) {
        EXPECT_EQ(r.text(), QStringLiteral("本月工资数据已生成支付工资凭证，删除前，请先删除支付工资凭证！"));
    }
    p->deletePayment();
    p->deleteAccrual();
    p->unaudit(QStringLiteral("张三"));
    // Deleting the vouchers leaves no header behind, and the flags return to those of a month that
    // has only been saved.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 0);
    EXPECT_EQ(c->scalar(QStringLiteral("select SH||JT||ZF from GZ_ZB")).toString(), QStringLiteral("FFF"));
}

// Checks two refusals on one month: an audit without net pay, and an accrual whose roles lead to
// no enabled account.
TEST_P(Payroll, RefusalsOfTheStatesAndTheRoles)
{
    auto p = month();
    line(*p, QStringLiteral("001"), 0, 0, 0);
    try {
        p->audit(QStringLiteral("张三"));
        ADD_FAILURE() << "audited with no net pay";
    } catch (const Refused &r) {
        EXPECT_EQ(r.text(), QStringLiteral("本月实发工资为零,审核不能通过！"));
    }
    // The refused audit leaves the window usable. The net pay comes from calculate(), so changing
    // F1 alone would not let the audit pass.
    p->lines().setValue(0, QStringLiteral("F1"), 3000.0);
    p->calculate(false, {});
    p->audit(QStringLiteral("张三"));
    // Without an enabled account for a role, no voucher is written.
    c->exec(QStringLiteral("update BM_KM set QY_FLAG='F' where BM='560201'"));
    // Two roles fail in different ways, one through a disabled account and one through the code
    // 9999; the refusal is expected to name both at once.
    c->exec(QStringLiteral("update GG_KM set KMBM='9999' where KMMC='应付工资'"));
    try {
        p->makeAccrual(QStringLiteral("张三"), QStringLiteral("A0012"), QDate(2024, 4, 1));
        ADD_FAILURE() << "voucher on a disabled account";
    } catch (const Refused &r) {
        EXPECT_EQ(r.text(), QStringLiteral("科目设置中[管理人员工资、应付工资]没有对应的启用科目，不能生成凭证！"));
    }
    // The refusal comes before anything is written: the accrual flag is still unset and no voucher
    // header exists.
    EXPECT_EQ(c->scalar(QStringLiteral("select JT from GZ_ZB")).toString(), QStringLiteral("F"));
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 0);
}

// With sales staff alone, the voucher has no administrative line and starts with 560101. The pay
// of 3000 lies below the 3500 that is free of tax, so the tax pair drops out too and two lines
// remain.
TEST_P(Payroll, OnlySalesStaffStartTheAccrualWithTheSalesWages)
{
    auto p = month(QStringLiteral("2024"), QStringLiteral("2"));
    line(*p, QStringLiteral("002"), 3000, 0, 0, QStringLiteral("营业费用"));
    p->calculate(true, loadBrackets(*c));
    p->audit(QStringLiteral("张三"));
    // The business date lies before the month's last day: it dates the voucher.
    EXPECT_EQ(PayrollMonth::accrualDate(QStringLiteral("2024"), QStringLiteral("2"), QDate(2024, 2, 20)), QDate(2024, 2, 20));
    // The accrual takes the earlier of the two dates. February 20 lies before the end of February
    // and is kept; January 5, 2025 lies after December 2024 and gives December 31.
    EXPECT_EQ(PayrollMonth::accrualDate(QStringLiteral("2024"), QStringLiteral("12"), QDate(2025, 1, 5)), QDate(2024, 12, 31));
    const QString id = p->makeAccrual(QStringLiteral("张三"), QStringLiteral("A0012"), QDate(2024, 3, 15));
    const auto lines = voucherLines(id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(c->scalar(QStringLiteral("select KMBM from JZPZ_MX where ID=? and XH=1"), {id}).toString(),
              QStringLiteral("560101"));
    EXPECT_EQ(lines[1].kmbm, QStringLiteral("2211"));
}

// Each step works from a window that was opened before another one changed the month's state. The
// refusals therefore have to rest on the stored state, not on the one the window shows.
TEST_P(Payroll, AStaleWindowNeitherSavesNorUnauditsNorBooksTwice)
{
    auto shown = month();
    line(*shown, QStringLiteral("001"), 5000, 0, 0);
    shown->calculate(false, {});
    shown->save();
    // Opened after the save, so it holds the stored line and can audit it while the first window
    // still shows the month as open.
    auto other = month();
    other->audit(QStringLiteral("李四"));
    shown->lines().setValue(0, QStringLiteral("F1"), 9000.0);
    try {
        shown->save();
        ADD_FAILURE() << "saved over an audited month";
    } catch (const Refused &r) {
        EXPECT_EQ(r.text(), QStringLiteral("本月工资数据已被他人改变，请重新打开！"));
    }
    // The 9000 typed into the stale window did not reach the table.
    EXPECT_EQ(c->scalar(QStringLiteral("select F1 from GZ_MX")).toDouble(), 5000.0);
    // Both windows see the month audited and without an accrual; the first to book wins.
    auto first = month(), second = month();
    first->makeAccrual(QStringLiteral("张三"), QStringLiteral("A0012"), QDate(2024, 3, 15));
    EXPECT_THROW(second->makeAccrual(QStringLiteral("李四"), QStringLiteral("B0001"), QDate(2024, 3, 15)), Refused);
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JTGZ'")).toInt(), 1);
    // second still shows the month audited without accrual.
    EXPECT_THROW(second->unaudit(QStringLiteral("李四")), Refused);
    // The refused unaudit has left the month audited, as its accrual requires.
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from GZ_ZB")).toString(), QStringLiteral("T"));
}

// Two back offices on two connections, both showing the month's line at 0:
// the later save of that line is refused, so no stored line carries totals
// other than those of its items, nor the month a total its lines lack.
TEST_P(Payroll, AStaleLineIsNeitherSavedNorRemoved)
{
    {
        auto setup = month(QStringLiteral("2026"), QStringLiteral("12"));
        line(*setup, QStringLiteral("001"), 0, 0, 0);
        line(*setup, QStringLiteral("002"), 0, 0, 0);
        setup->save();
    }
    // Takes the connection as a parameter so that the two windows work on separate connections, as
    // two back offices would.
    auto open = [&](db::Connection &on) {
        auto p = std::make_unique<PayrollMonth>(on, PayItems::load(on));
        p->open(QStringLiteral("2026"), QStringLiteral("12"), QStringLiteral("张三"));
        return p;
    };
    auto a = open(*c), b = open(dm->MainConnection);
    a->lines().setValue(0, QStringLiteral("F1"), 5000.0);
    a->calculate(false, {});
    a->save();
    // Runs a step that must be refused with the message about another user's change; a step that
    // goes through is reported as a failure.
    auto refused = [&](const std::function<void()> &step) {
        try {
            step();
            ADD_FAILURE() << "a stale line was written";
        } catch (const Refused &r) {
            EXPECT_EQ(r.text(), QStringLiteral("本月工资数据已被他人改变，请重新打开！"));
        }
    };
    // The other window changed F1 and this one changes F2. The line is refused all the same,
    // because its totals were computed without the other's 5000.
    b->lines().setValue(0, QStringLiteral("F2"), 1200.0);
    b->calculate(false, {});
    refused([&] { b->save(); });
    // Drops the refused edit, so that the next save carries nothing but the removal.
    b->lines().cancelChanges();
    b->removeLine(0);
    refused([&] { b->save(); });
    // The other line was not touched: a window may still change it.
    b->lines().cancelChanges();
    // The row of 002 is looked up by its code, so the test does not depend on the order of the
    // rows after the cancelled removal.
    const int untouched = b->lines().value(0, QStringLiteral("BM")).toString() == QLatin1String("002") ? 0 : 1;
    b->lines().setValue(untouched, QStringLiteral("F1"), 3000.0);
    b->calculate(false, {});
    // This window's copy of 001 is still out of date, yet the save succeeds: the check concerns
    // the lines being written, not the whole month.
    b->save();
    // Returns one text per stored line, with the chosen columns joined by spaces. Ordering by BM
    // puts 001 first and 002 second.
    auto stored = [&](const char *columns) {
        QStringList out;
        for (db::Rows r = c->query(QStringLiteral("select %1 from GZ_MX where ND='2026' and YF='12' order by BM")
                                       .arg(QLatin1String(columns)));
             r.next();) {
            QStringList row;
            for (int i = 0; i < r.columnCount(); ++i)
                row << QString::number(r.value(i).toDouble());
            out << row.join(QLatin1Char(' '));
        }
        return out;
    };
    EXPECT_EQ(stored("F1,F2,YFXMHJ,SFGZ"), (QStringList{QStringLiteral("5000 0 5000 5000"), QStringLiteral("3000 0 3000 3000")}));
    // 5000 from one window plus 3000 from the other.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select ZJE from GZ_ZB where ND='2026' and YF='12'")).toDouble(), 8000);
    // Opened again, the window sees the other's amounts and its line saves.
    b = open(dm->MainConnection);
    b->lines().setValue(0, QStringLiteral("F2"), 1200.0);
    b->calculate(false, {});
    b->save();
    EXPECT_EQ(stored("F1,F2,YFXMHJ,SFGZ").value(0), QStringLiteral("5000 1200 6200 6200"));
    // 6200 for 001 after the new save, plus the 3000 of 002.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select ZJE from GZ_ZB where ND='2026' and YF='12'")).toDouble(), 9200);
    // Every stored line's totals are its items'.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from GZ_MX where YFXMHJ<>F1+F2+F3 or SFGZ<>YFXMHJ-KCXMHJ")).toInt(), 0);
}

// Saves months in two different years and audits the middle one, so the clearing has to pass over
// a year's end and around an audited month.
TEST_P(Payroll, ClearingTheUnauditedMonthsOfEveryYearKeepsTheAuditedOnes)
{
    for (const auto &[y, m] : {std::pair{"2023", "12"}, std::pair{"2024", "1"}, std::pair{"2024", "3"}}) {
        auto p = month(QString::fromLatin1(y), QString::fromLatin1(m));
        line(*p, QStringLiteral("001"), 3000, 0, 0);
        p->calculate(false, {});
        p->save();
    }
    // A new window loads the stored month and audits it without any further edit.
    month(QStringLiteral("2024"), QStringLiteral("1"))->audit(QStringLiteral("张三"));
    PayrollMonth::clearAllUnaudited(*c);
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from GZ_ZB")).toInt(), 1);
    // The lines go together with their headers; the one left belongs to January 2024.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from GZ_MX")).toInt(), 1);
    EXPECT_EQ(c->scalar(QStringLiteral("select YF from GZ_MX")).toString(), QStringLiteral("1"));
}

// The items' numbers decide which column holds their amounts. With 5000 stored in F1 and nothing
// in the other columns, only changes that would touch F1 are to be reported.
TEST_P(Payroll, ItemsWithAmountsKeepTheirColumns)
{
    auto p = month();
    line(*p, QStringLiteral("001"), 5000, 0, 0);
    // Saved without calculating: the amount in the item's column is what counts here, not the
    // totals.
    p->save();
    auto items = [&] {
        std::vector<EditedItem> list;
        db::Rows r = c->query(QStringLiteral("select XH,XM,KCXM from GZ_XM order by XH"));
        while (r.next())
            list.push_back({r.value(0).toInt(), r.value(0).toInt(), r.value(1).toString(), r.value(2).toString() == "T"});
        return list;
    };
    auto edited = items();
    edited[0].name = QStringLiteral("基础工资"); // a new name keeps the column
    EXPECT_TRUE(movedItemsWithAmounts(*c, edited).isEmpty());
    edited = items();
    std::swap(edited[0].xh, edited[1].xh); // 基本工资 after 岗位工资: F1 would change hands
    // Both items change places, but only the one whose column holds amounts is named.
    EXPECT_EQ(movedItemsWithAmounts(*c, edited), QStringList{QStringLiteral("[基本工资]")});
    edited = items();
    edited.erase(edited.begin());
    EXPECT_EQ(movedItemsWithAmounts(*c, edited), QStringList{QStringLiteral("[基本工资]")});
    edited = items();
    // Turning a pay item into a deduction would give its stored amounts another meaning, so that
    // is reported as well.
    edited[0].deduction = true;
    EXPECT_FALSE(movedItemsWithAmounts(*c, edited).isEmpty());
    // A column without amounts may change: 岗位工资 (F2) holds none.
    edited = items();
    // Erasing the entry does not renumber the ones after it, so no other item moves.
    edited.erase(edited.begin() + 1);
    EXPECT_EQ(movedItemsWithAmounts(*c, edited), QStringList());
    edited = items();
    edited.push_back({0, 99, QStringLiteral("新项目"), false});
    EXPECT_TRUE(movedItemsWithAmounts(*c, edited).isEmpty());
}

// March and May are audited, October is merely saved. May has a second line of 1000 under a longer
// code, so the rows and the monthly totals differ from each other.
TEST_P(Payroll, SummariesCountAuditedMonthsOnly)
{
    for (const char *m : {"3", "5", "10"}) {
        auto p = month(QStringLiteral("2024"), QString::fromLatin1(m));
        line(*p, QStringLiteral("001"), 4000, 0, 0);
        if (QLatin1String(m) == QLatin1String("5"))
            line(*p, QStringLiteral("A-CODE-LONGER"), 1000, 0, 0);
        p->calculate(false, {});
        if (QLatin1String(m) == QLatin1String("10"))
            p->save();
        else
            p->audit(QStringLiteral("张三"));
    }
    const SummaryTable byEmployee = payrollByEmployee(*c, QStringLiteral("2024"));
    // Two employees and the closing total row. Column 0 holds the code, 1 the name, 2 to 13 the
    // months January to December and 14 the year's total, so month m stands at 2 + (m - 1).
    ASSERT_EQ(byEmployee.rows.size(), 3u);
    const auto &li = byEmployee.rows[0];
    EXPECT_EQ(li[0].toString(), QStringLiteral("001"));
    EXPECT_EQ(li[2 + 2].toDouble(), 4000.0); // March
    EXPECT_EQ(li[2 + 4].toDouble(), 4000.0); // May
    EXPECT_TRUE(li[2 + 3].isNull());         // April stays empty
    EXPECT_TRUE(li[2 + 9].isNull());         // October is not audited
    // 4000 for March and 4000 for May; October's 4000 is not in it.
    EXPECT_EQ(li[14].toDouble(), 8000.0);
    EXPECT_EQ(byEmployee.rows[1][0].toString(), QStringLiteral("A-CODE-LONGER"));
    EXPECT_EQ(byEmployee.rows[2][1].toString(), QStringLiteral("合计"));
    // 8000 + 1000 over both employees; for May alone it is 4000 + 1000 = 5000.
    EXPECT_EQ(byEmployee.rows[2][14].toDouble(), 9000.0);
    EXPECT_EQ(byEmployee.rows[2][2 + 4].toDouble(), 5000.0);

    // Months with one and two digits are added out of order to show how the rows are sorted.
    for (const char *m : {"1", "11", "2"}) {
        auto p = month(QStringLiteral("2024"), QString::fromLatin1(m));
        line(*p, QStringLiteral("001"), 100, 0, 0);
        p->calculate(false, {});
        p->audit(QStringLiteral("张三"));
    }
    const SummaryTable byMonth = payrollByMonth(*c, QStringLiteral("2024"));
    QStringList order;
    for (const auto &row : byMonth.rows)
        order << row[0].toString();
    // The month is stored as text and sorted as text, so 11 comes before 2. October stays out here
    // too.
    EXPECT_EQ(order.join(QLatin1Char(',')), QStringLiteral("1,11,2,3,5,合计"));
    // The 9000 from before plus three new months of 100 each.
    EXPECT_EQ(byMonth.rows.back()[1].toDouble(), 9300.0);
}

// Every test above runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Kinds, Payroll, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
