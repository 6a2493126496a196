/*
 * Moves the profit-and-loss balances of one period into the profit account and advances the stored
 * period, or reverses that step. closePeriod and cancelClosing each do all their work inside one
 * transaction and call movePeriod first, so a refusal comes before a voucher is written or
 * deleted. planClosing only reads and computes; closePeriod passes its result to the voucher
 * writer. The two directions meet in the kind JZ and the text of periodText, by which
 * cancelClosing finds what to delete.
 */
#include "Closing.h"

#include "VoucherRules.h"
#include "core/Lookups.h"
#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include <QDateTime>

namespace accounting {

namespace texts {
QString periodChanged() { return QStringLiteral("会计期间已被他人改变，请重新打开！"); }
QString noProfitAccount() { return QStringLiteral("[本年利润]没有对应的启用科目，请先在[账套选项]中设置！"); }
QString closingSummary(int month) { return QStringLiteral("结转") + QString::number(month) + QStringLiteral("月份损益"); }
} // namespace texts

const std::vector<SubClass> &profitLossSubClasses()
{
    static const std::vector<SubClass> v{
        {QStringLiteral("营业收入"), true},      {QStringLiteral("其它收益"), true},
        {QStringLiteral("成本"), false},          {QStringLiteral("营业成本及税金"), false},
        {QStringLiteral("期间费用"), false},      {QStringLiteral("其它损失"), false},
        {QStringLiteral("所得税"), false},
    };
    return v;
}

// The month is not padded, and cancelClosing compares this text with SSNY for equality, so a
// changed format would no longer match vouchers already stored.
QString periodText(int year, int month)
{
    return QString::number(year) + QString::number(month);
}

namespace {

// A null QTime with a valid date makes QDateTime start at midnight, which the day bounds in
// planClosing depend on.
QVariant day(db::Connection &c, const QDate &d)
{
    return c.toDb(QDateTime(d, QTime()));
}

// Moves the period row from the shown period; no row: another session moved it.
void movePeriod(db::Connection &c, const PeriodShown &from, const PeriodShown &to)
{
    // The where clause is the check itself: if the row already stands at 2024/3 and the window
    // still shows 2024/2, no row matches and n is 0. The throw then leaves the caller's
    // transaction. QYYF is written but not compared.
    const int n = c.exec(QStringLiteral("update GG_XTBL set QYND=?,QYYF=?,DQYF=? where QYND=? and DQYF=?"),
                         {to.year, to.firstMonth, to.month, from.year, from.month});
    if (n < 1)
        throw core::PostingRefused(texts::periodChanged());
}

} // namespace

std::vector<business::MachineVoucher> planClosing(db::Connection &c, int year, int month, const QString &profitAccount,
                                                  const ClosingRequest &req)
{
    const QDate start = periodFirstDay(year, month), end = periodLastDay(year, month);
    // The bare code serves as the first level unless exactly one account with a filled path is
    // found. Levels beyond the path come out as empty strings through value() below.
    QStringList profitPath = {profitAccount};
    if (const auto a = accountsOfCode(c, profitAccount); a.size() == 1 && !a.front().path.isEmpty())
        profitPath = a.front().path;
    std::vector<business::MachineVoucher> out;
    for (const SubClass &sc : profitLossSubClasses()) {
        business::MachineVoucher v;
        v.date = end;
        v.word = req.word;
        v.maker = v.auditor = req.operatorName;
        v.audited = true;
        v.kind = QStringLiteral("JZ");
        v.period = periodText(year, month);
        const QString summary = req.summary + QLatin1Char('-') + sc.name;
        qint64 total = 0;
        // Every first-level account of the class 损益类 and the sub-class, enabled
        // or not: a disabled account that moved must close too.
        QStringList accounts;
        for (db::Rows a = c.query(QStringLiteral("select BM from BM_KM where CC=0 and FL='5' and LX=? order by BM"), {sc.name});
             a.next();)
            accounts << a.value(0).toString();
        for (const QString &account : accounts) {
            // The upper bound is the day after the last day and is exclusive, so a voucher stamped
            // at any hour of 31 March still counts for March. Grouping by account and KMQC gives
            // each such pair its own closing line.
            db::Rows g = c.query(
                QStringLiteral("select M.KM1BM,M.KM2BM,M.KM3BM,M.KMBM,M.KMQC,sum(M.JFJE) as JFJE,sum(M.DFJE) as DFJE "
                               "from JZPZ_ZB Z,JZPZ_MX M where Z.ID=M.ID and Z.SH='T' and Z.RQ>=? and Z.RQ<? "
                               "and M.KM1BM=? and Z.DJLX<>'JZ' group by M.KM1BM,M.KM2BM,M.KM3BM,M.KMBM,M.KMQC "
                               "order by M.KMBM,M.KMQC"),
                {day(c, start), day(c, end.addDays(1)), account});
            while (g.next()) {
                const qint64 jf = cents(g.value(5).toDouble()), df = cents(g.value(6).toDouble());
                // Amounts are summed as whole cents to keep the total exact. Credit 1000.00 and
                // debit 200.00 on a credit-side class give b = 80000 and a debit line of 800.00; a
                // balance of the opposite sign stays on the same side as a negative amount.
                const qint64 b = sc.creditSide ? df - jf : jf - df;
                if (b == 0)
                    continue;
                business::MachineVoucherLine l;
                l.summary = summary;
                l.km1 = g.value(0).toString();
                l.km2 = g.value(1).toString();
                l.km3 = g.value(2).toString();
                l.kmbm = g.value(3).toString();
                l.kmqc = g.value(4).toString();
                (sc.creditSide ? l.debit : l.credit) = double(b) / 100.0;
                v.lines.push_back(std::move(l));
                total += b;
            }
        }
        // A sub-class without a balance yields no voucher, so the result can be empty.
        if (v.lines.empty())
            continue;
        // The counter line carries the sum of all lines on the opposite side, which balances the
        // voucher.
        business::MachineVoucherLine p;
        p.summary = summary;
        p.km1 = profitPath.value(0);
        p.km2 = profitPath.value(1);
        p.km3 = profitPath.value(2);
        p.kmbm = profitAccount;
        p.kmqc = QStringLiteral("本年利润");
        (sc.creditSide ? p.credit : p.debit) = double(total) / 100.0;
        v.lines.push_back(std::move(p));
        out.push_back(std::move(v));
    }
    return out;
}

PeriodShown closePeriod(db::Connection &c, const ClosingRequest &r, QStringList *written)
{
    const PeriodShown &from = r.period;
    PeriodShown to = from;
    // Closing 2024/12 leads to 2025/1 and restarts firstMonth at 1; within a year only the month
    // changes.
    if (from.month >= 12) {
        to.year = from.year + 1;
        to.firstMonth = 1;
        to.month = 1;
    } else {
        to.month = from.month + 1;
    }
    QStringList numbers;
    db::runInTransaction(c, [&] {
        numbers.clear();
        movePeriod(c, from, to);
        // The period has already been moved here, so a missing or disabled account must throw to
        // undo that move.
        const QString profit = core::AccountCodeByName(c, QStringLiteral("本年利润"));
        if (profit.isEmpty()
            || !c.scalar(QStringLiteral("select 1 from BM_KM where BM=? and QY_FLAG='T' and CC>=0"), {profit}).isValid())
            throw core::PostingRefused(texts::noProfitAccount());
        business::MachineVoucherWriter writer(c, periodLastDay(from.year, from.month), r.operatorCode,
                                              business::voucherType::Closing);
        // The whole plan is computed before the first voucher is written.
        for (const business::MachineVoucher &v : planClosing(c, from.year, from.month, profit, r))
            numbers << writer.write(v);
    });
    // Filled only after the transaction has ended, so a failed closing leaves the caller's list as
    // it was.
    if (written)
        *written = numbers;
    return to;
}

PeriodShown cancelClosing(db::Connection &c, const PeriodShown &from)
{
    PeriodShown to = from;
    if (from.month <= 1) {
        to.year = from.year - 1;
        to.month = 12;
    } else {
        to.month = from.month - 1;
    }
    db::runInTransaction(c, [&] {
        movePeriod(c, from, to);
        // The vouchers to delete belong to the period being returned to, not to the one shown.
        const QString ssny = periodText(to.year, to.month);
        QStringList ids;
        for (db::Rows r = c.query(QStringLiteral("select ID from JZPZ_ZB where DJLX='JZ' and SSNY=?"), {ssny}); r.next();)
            ids << r.value(0).toString();
        // Lines go before their header. Without closing vouchers the loop does nothing and only
        // the period moves back.
        for (const QString &id : ids) {
            c.exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {id});
            c.exec(QStringLiteral("delete from JZPZ_ZB where ID=?"), {id});
        }
    });
    return to;
}

} // namespace accounting
