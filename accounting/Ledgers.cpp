/*
 * Builds the ledger, the account balance list and the trial balance as in-memory report tables
 * from SQL sums over opening lines (QCKMD) and vouchers (JZPZ) whose header has SH='T'. Both
 * balance reports start from loadChart, then add voucher sums to arrays that run parallel to
 * Chart::accounts, found through byCode. runLedger works without the chart: it looks up one
 * account, works out its opening, and carries a running balance down the lines. Database values
 * become whole cents on reading and turn back into decimals only when a cell is written. Refusals
 * come back as text, and an empty optional means the table was filled.
 */
#include "Ledgers.h"

#include "VoucherRules.h"
#include "platform/db/Connection.h"

#include <QDateTime>
#include <algorithm>

namespace accounting {

using business::FieldKind;
using business::ReportField;
using business::ReportTable;

namespace texts {
QString acrossYears() { return QStringLiteral("日期范围不能跨年度！"); }
QString chooseAccount() { return QStringLiteral("请选择科目！"); }
} // namespace texts

namespace {

const QString kDebit = QStringLiteral("借");

QVariant day(db::Connection &c, const QDate &d)
{
    // An invalid QTime paired with a valid date makes QDateTime use midnight, so the bound value
    // is the first moment of the day. The half-open ranges in the queries (RQ>=start and RQ<day
    // after end) depend on that.
    return c.toDb(QDateTime(d, QTime()));
}

qint64 centsOf(const QVariant &v)
{
    // SQL sum over no rows yields null, which counts as zero here, so callers need no separate
    // test for an account without entries.
    return v.isNull() ? 0 : cents(v.toDouble());
}

ReportField text(const char *name, const char *label, int width, bool visible = true)
{
    return ReportField{QLatin1String(name), QString::fromUtf8(label), FieldKind::Text, width, visible};
}

ReportField money(const char *name, const char *label, bool visible = true)
{
    return ReportField{QLatin1String(name), QString::fromUtf8(label), FieldKind::Number, 12, visible};
}

void setCents(ReportTable &t, int row, const QString &field, qint64 v)
{
    t.setValue(row, field, shownAmount(v));
}

} // namespace

QVariant shownAmount(qint64 c)
{
    // Zero becomes a null QVariant so that the cell stays blank; 12345 becomes 123.45. Code that
    // reads a cell back must therefore accept null as zero.
    return c == 0 ? QVariant() : QVariant(double(c) / 100.0);
}

// Opening values and the 1 January starting point are taken from the year of `from` alone, so a
// range reaching into another year would be added to the wrong opening. Only the years are
// compared here, not the order of the dates.
std::optional<QString> yearRefusal(const QDate &from, const QDate &to)
{
    if (from.year() != to.year())
        return texts::acrossYears();
    return std::nullopt;
}

// The stored direction is trimmed before comparing, so padding from the database does not matter.
// Any other value, including an empty one, is treated as a credit account.
bool ChartAccount::debitSide() const
{
    return direction.trimmed() == kDebit;
}

qint64 ChartAccount::netOpening() const
{
    return debitSide() ? ncJf - ncDf : ncDf - ncJf;
}

// The result is negative when the account stands against its own direction: a credit account with
// 30.00 debit and 10.00 credit gives -20.00.
qint64 ChartAccount::netBalance() const
{
    return debitSide() ? yeJf - yeDf : yeDf - yeJf;
}

// The pointer refers into `accounts`, so it lasts only as long as the chart lives and the vector
// is not changed. An unknown code gives nullptr.
const ChartAccount *Chart::find(const QString &code) const
{
    const auto it = byCode.constFind(code);
    return it == byCode.cend() ? nullptr : &accounts[std::size_t(*it)];
}

// Works in three steps: read the chart rows, merge the year's opening lines by path, then sort by
// code and build the lookup maps. The maps hold positions in the vector, so nothing may be
// inserted or reordered after they are filled.
Chart loadChart(db::Connection &c, int year, bool enabledOnly, bool firstLevelOnly)
{
    Chart chart;
    QString sql = QStringLiteral("select ID,BM,MC,FL,CC,FX,LX,QY_FLAG from BM_KM where FL<>'*' and CC>=0");
    if (enabledOnly)
        sql += QStringLiteral(" and QY_FLAG='T'");
    if (firstLevelOnly)
        sql += QStringLiteral(" and CC=0");
    for (db::Rows r = c.query(sql + QStringLiteral(" order by BM")); r.next();) {
        ChartAccount a;
        a.path = r.value(0).toString();
        a.code = r.value(1).toString();
        a.name = r.value(2).toString();
        a.parentPath = r.value(3).toString();
        a.level = r.value(4).toInt();
        a.direction = r.value(5).toString();
        a.type = r.value(6).toString();
        a.enabled = r.value(7).toString() == QLatin1String("T");
        chart.accounts.push_back(std::move(a));
    }
    // This local map serves only the merge below. Its positions become stale once the vector is
    // sorted, which is why the chart's own maps are built separately at the end.
    QHash<QString, int> byPath;
    for (int i = 0; i < int(chart.accounts.size()); ++i)
        byPath.insert(chart.accounts[std::size_t(i)].path, i);

    // The year's audited opening lines, added up per path (class lines left out).
    db::Rows o = c.query(
        QStringLiteral("select M.KMID,max(M.KMBM),max(M.KMMC),max(M.FL),max(M.FX),sum(M.NC_JF),sum(M.NC_DF),"
                       "sum(M.LJ_JF),sum(M.LJ_DF),sum(M.YE_JF),sum(M.YE_DF) from QCKMD_ZB Z,QCKMD_MX M "
                       "where Z.ID=M.ID and Z.SH='T' and Z.RQ>=? and Z.RQ<? and (M.FL is null or M.FL<>'*') "
                       "group by M.KMID"),
        {day(c, QDate(year, 1, 1)), day(c, QDate(year + 1, 1, 1))});
    // The query groups by KMID, which is matched against the account's path rather than its code.
    // Its null test on FL is needed because FL<>'*' alone is not true for a null FL and would drop
    // those lines.
    while (o.next()) {
        const QString path = o.value(0).toString();
        int i = byPath.value(path, -1);
        if (i < 0) {
            // The level of an appended line is the number of commas in its path, so a path with
            // two commas gets level 2. Balance rows use this level for indentation and filtering.
            const int depth = int(path.count(QLatin1Char(',')));
            if (firstLevelOnly || path.isEmpty())
                continue;
            ChartAccount a;
            a.path = path;
            a.code = o.value(1).toString();
            a.name = o.value(2).toString().trimmed();
            a.parentPath = o.value(3).toString();
            a.direction = o.value(4).toString();
            a.level = depth;
            a.auxOnly = true;
            chart.accounts.push_back(std::move(a));
            i = int(chart.accounts.size()) - 1;
            byPath.insert(path, i);
        }
        // The reference is taken only after the possible push_back, since growing the vector can
        // move its elements.
        ChartAccount &a = chart.accounts[std::size_t(i)];
        a.ncJf += centsOf(o.value(5));
        a.ncDf += centsOf(o.value(6));
        a.ljJf += centsOf(o.value(7));
        a.ljDf += centsOf(o.value(8));
        a.yeJf += centsOf(o.value(9));
        a.yeDf += centsOf(o.value(10));
    }
    // Appended opening lines sit at the end until this sort puts them in code order. An item's
    // code that extends its account's code compares greater, so it lands after the account; equal
    // codes keep their earlier order.
    std::stable_sort(chart.accounts.begin(), chart.accounts.end(),
                     [](const ChartAccount &a, const ChartAccount &b) { return a.code < b.code; });
    for (int i = 0; i < int(chart.accounts.size()); ++i) {
        // If two entries share a code, the later one replaces the earlier in the map, and voucher
        // sums looked up by that code go to the later one.
        chart.byCode.insert(chart.accounts[std::size_t(i)].code, i);
        chart.byPath.insert(chart.accounts[std::size_t(i)].path, i);
    }
    return chart;
}

// One query delivers both the sums before the period and those inside it. With from 1 March and to
// 31 March, a voucher of 15 February goes into jfBefore/dfBefore and one of 31 March into
// jfIn/dfIn, while 1 April is outside.
std::vector<Movement> movements(db::Connection &c, const QDate &from, const QDate &to)
{
    std::vector<Movement> out;
    const QVariant split = day(c, from);
    // The placeholders are positional: four times the split date for the case expressions, then
    // the year start and the day after `to`. Changing the order of the sums or conditions means
    // changing this list with it.
    db::Rows r = c.query(
        QStringLiteral("select M.KM1BM,M.KM2BM,M.KM3BM,"
                       "sum(case when Z.RQ<? then M.JFJE else 0 end),sum(case when Z.RQ<? then M.DFJE else 0 end),"
                       "sum(case when Z.RQ>=? then M.JFJE else 0 end),sum(case when Z.RQ>=? then M.DFJE else 0 end) "
                       "from JZPZ_ZB Z,JZPZ_MX M where Z.ID=M.ID and Z.SH='T' and Z.RQ>=? and Z.RQ<? "
                       "group by M.KM1BM,M.KM2BM,M.KM3BM"),
        {split, split, split, split, day(c, QDate(from.year(), 1, 1)), day(c, to.addDays(1))});
    while (r.next()) {
        Movement m;
        m.km1 = r.value(0).toString();
        m.km2 = r.value(1).toString();
        m.km3 = r.value(2).toString();
        m.jfBefore = centsOf(r.value(3));
        m.dfBefore = centsOf(r.value(4));
        m.jfIn = centsOf(r.value(5));
        m.dfIn = centsOf(r.value(6));
        out.push_back(std::move(m));
    }
    return out;
}

// ---- Ledgers ----

std::vector<ReportField> ledgerFields(bool detail)
{
    std::vector<ReportField> f;
    f.push_back(ReportField{QStringLiteral("RQ"), QStringLiteral("日期"), FieldKind::Text, 10});
    if (detail)
        f.push_back(text("PZH", "凭证编号", 20));
    f.push_back(text("ZY", "摘要", 30));
    f.push_back(money("JFJE", "借方金额"));
    f.push_back(money("DFJE", "贷方金额"));
    ReportField fx = text("FX", "方向", detail ? 6 : 10);
    fx.centred = true;
    f.push_back(fx);
    f.push_back(money("YE", "余额"));
    if (detail) {
        f.push_back(text("DJMC", "原始单据|类型", 20));
        f.push_back(text("DJID", "原始单据|编号", 20));
    }
    // Hidden column for the row number, which runLedger fills starting from 1.
    f.push_back(ReportField{QStringLiteral("LineNo"), QString(), FieldKind::Integer, 4, false});
    return f;
}

// The table is cleared first, so a refusal leaves it empty. nameOut is written only once the
// account and the dates have been accepted. The rest collects all lines before writing, because
// each balance depends on the lines above it.
std::optional<QString> runLedger(db::Connection &c, const LedgerRequest &req, ReportTable &t, QString *nameOut)
{
    t.clear();
    if (req.account.isEmpty())
        return texts::chooseAccount();
    db::Rows a = c.query(QStringLiteral("select FX,CC,QC from BM_KM where BM=? and CC>=0"), {req.account});
    if (!a.next())
        return texts::chooseAccount();
    const QString direction = a.value(0).toString();
    const int level = a.value(1).toInt();
    QString name = a.value(2).toString();
    if (auto r = yearRefusal(req.from, req.to))
        return r;
    // Vouchers carry the account code of each level in its own column, so the account's level
    // decides which one to match. Level 0 uses KM1BM, level 1 KM2BM, and level 2 or deeper KM3BM;
    // matching an upper level thereby takes in the entries of its sub-accounts.
    const QString column = level == 0 ? QStringLiteral("KM1BM") : level == 1 ? QStringLiteral("KM2BM") : QStringLiteral("KM3BM");
    QString condition = QStringLiteral(" and M.") + column + QStringLiteral("=?");
    QVariantList cp{req.account};
    // An item filter applies only when both kind and code are given. The kind becomes part of a
    // column name, which cannot be a bound parameter, so it must be the prefix of an existing
    // ...BM column; the code itself is bound.
    const bool item = !req.auxKind.isEmpty() && !req.auxCode.isEmpty();
    if (item) {
        condition += QStringLiteral(" and M.") + req.auxKind + QStringLiteral("BM=?");
        cp << req.auxCode;
        name += QStringLiteral(" - ") + req.auxName;
    }
    if (nameOut)
        *nameOut = name;
    const bool debit = direction.trimmed() == kDebit;
    const QDate j(req.from.year(), 1, 1);

    // An item's opening line is stored under the account code followed directly by the item code:
    // account 1122 with item 05 is looked up as 112205. The opening adds the NC and LJ sums of
    // each side.
    db::Rows o = c.query(QStringLiteral("select sum(M.NC_JF),sum(M.NC_DF),sum(M.LJ_JF),sum(M.LJ_DF) from QCKMD_ZB Z,QCKMD_MX M "
                                        "where Z.ID=M.ID and Z.RQ>=? and Z.RQ<? and Z.SH='T' and M.KMBM=?"),
                         {day(c, j), day(c, j.addYears(1)), req.account + (item ? req.auxCode : QString())});
    qint64 openJf = 0, openDf = 0;
    if (o.next()) {
        openJf = centsOf(o.value(0)) + centsOf(o.value(2));
        openDf = centsOf(o.value(1)) + centsOf(o.value(3));
    }
    // Vouchers from 1 January up to the day before `from` are moved into the opening. When the
    // period starts on 1 January the range is empty and both sums count as zero.
    db::Rows e = c.query(QStringLiteral("select sum(M.JFJE),sum(M.DFJE) from JZPZ_ZB Z,JZPZ_MX M where Z.ID=M.ID and Z.SH='T' "
                                        "and Z.RQ>=? and Z.RQ<?") + condition,
                         QVariantList{day(c, j), day(c, req.from)} + cp);
    if (e.next()) {
        openJf += centsOf(e.value(0));
        openDf += centsOf(e.value(1));
    }
    struct Line {
        QVariant rq, pzh, zy, djmc, djid;
        qint64 jf = 0, df = 0;
    };
    std::vector<Line> lines;
    // The opening must remain the first line: the loop further down recognises it by index 0 and
    // keeps it out of the period totals.
    lines.push_back({QVariant(), QVariant(), QStringLiteral("期初余额"), QVariant(), QVariant(), openJf, openDf});
    const QVariantList range = QVariantList{day(c, req.from), day(c, req.to.addDays(1))} + cp;
    if (!req.detail) {
        // The dialect's expression must yield yyyy-MM-dd, since the text is parsed back into a
        // date below. The same expression is used for selecting, grouping and ordering, giving one
        // summary line per day that has vouchers. The two-argument arg() replaces both markers in
        // one pass, so percent signs inside the inserted text are left alone.
        const QString d = c.dialect().formatDate(QStringLiteral("Z.RQ"), db::DatePart::Day);
        db::Rows r = c.query(QStringLiteral("select %1,sum(M.JFJE),sum(M.DFJE) from JZPZ_ZB Z,JZPZ_MX M where Z.ID=M.ID "
                                            "and Z.SH='T' and Z.RQ>=? and Z.RQ<?%2 group by %1 order by %1")
                                 .arg(d, condition),
                             range);
        while (r.next())
            lines.push_back({QDate::fromString(r.value(0).toString(), QStringLiteral("yyyy-MM-dd")), QVariant(),
                             QStringLiteral("汇总"), QVariant(), QVariant(), centsOf(r.value(1)), centsOf(r.value(2))});
    } else {
        // The running balance follows the order of the rows, so the sort by date, voucher ID and
        // XH decides which balance appears beside each entry. The columns are read out of sequence
        // below to fit the members of Line.
        db::Rows r = c.query(QStringLiteral("select Z.ID,Z.RQ,Z.DJMC,Z.DJID,M.ZY,M.JFJE,M.DFJE from JZPZ_ZB Z,JZPZ_MX M "
                                            "where Z.ID=M.ID and Z.SH='T' and Z.RQ>=? and Z.RQ<?") +
                                 condition + QStringLiteral(" order by Z.RQ,Z.ID,M.XH"),
                             range);
        while (r.next())
            lines.push_back({db::toDateTime(r.value(1)).date(), r.value(0), r.value(4), r.value(2), r.value(3),
                             centsOf(r.value(5)), centsOf(r.value(6))});
    }
    auto balanceOf = [debit](qint64 jf, qint64 df) { return debit ? jf - df : df - jf; };
    // The direction shown is always the account's own, with a contrary balance appearing as a
    // negative amount. A debit account overdrawn by 50.00 shows 借 and -50.00; only a zero balance
    // changes the text to 平.
    auto put = [&](const Line &l, qint64 balance) {
        const int row = t.appendRow();
        t.setValue(row, QStringLiteral("LineNo"), row + 1);
        t.setValue(row, QStringLiteral("RQ"), l.rq);
        t.setValue(row, QStringLiteral("PZH"), l.pzh);
        t.setValue(row, QStringLiteral("ZY"), l.zy);
        t.setValue(row, QStringLiteral("DJMC"), l.djmc);
        t.setValue(row, QStringLiteral("DJID"), l.djid);
        setCents(t, row, QStringLiteral("JFJE"), l.jf);
        setCents(t, row, QStringLiteral("DFJE"), l.df);
        t.setValue(row, QStringLiteral("FX"), balance == 0 ? QStringLiteral("平") : direction);
        setCents(t, row, QStringLiteral("YE"), balance);
    };
    // run* includes the opening and range* leaves it out. With a debit opening of 100.00 and one
    // day of 50.00 debit and 30.00 credit, the lines show balances of 100.00 and 120.00. The
    // period row then shows 50.00, 30.00 and 20.00, and the cumulative row 150.00, 30.00 and
    // 120.00.
    qint64 runJf = 0, runDf = 0, rangeJf = 0, rangeDf = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        runJf += lines[i].jf;
        runDf += lines[i].df;
        if (i > 0) {
            rangeJf += lines[i].jf;
            rangeDf += lines[i].df;
        }
        put(lines[i], balanceOf(runJf, runDf));
    }
    // The balance in this row is the net movement of the period alone, without the opening; the
    // cumulative row after it carries the closing balance.
    put({QVariant(), QVariant(), QStringLiteral("本期发生额及本期余额"), QVariant(), QVariant(), rangeJf, rangeDf},
        balanceOf(rangeJf, rangeDf));
    put({QVariant(), QVariant(), QStringLiteral("累计发生额及期未余额"), QVariant(), QVariant(), runJf, runDf},
        balanceOf(runJf, runDf));
    return std::nullopt;
}

// ---- Account balances ----

std::vector<ReportField> balanceFields()
{
    return {text("KMBM", "科目编码", 20),
            text("KMMC", "科目名称", 50),
            text("KMFX", "方向", 4, false),
            ReportField{QStringLiteral("KMCC"), QStringLiteral("级次"), FieldKind::Integer, 4, false},
            money("NCYE_JF", "年初余额|借方"),
            money("NCYE_DF", "年初余额|贷方"),
            money("QCFS_JF", "期初发生|借方"),
            money("QCFS_DF", "期初发生|贷方"),
            money("QCYE_JF", "期初余额|借方"),
            money("QCYE_DF", "期初余额|贷方"),
            money("BQFS_JF", "本期发生|借方"),
            money("BQFS_DF", "本期发生|贷方"),
            money("QMYE_JF", "期末余额|借方"),
            money("QMYE_DF", "期末余额|贷方"),
            money("BNLJ_JF", "本年累计|借方"),
            money("BNLJ_DF", "本年累计|贷方")};
}

// Starts each account's pre-period sums with the LJ values of its opening line, adds the voucher
// movements, and then writes one row per chart entry, including those with no amounts.
std::optional<QString> runAccountBalances(db::Connection &c, const QDate &from, const QDate &to, ReportTable &t)
{
    t.clear();
    if (auto r = yearRefusal(from, to))
        return r;
    const Chart chart = loadChart(c, from.year(), true, false);
    struct Sums {
        qint64 qcJf = 0, qcDf = 0, bqJf = 0, bqDf = 0;
    };
    // Parallel to chart.accounts: the same index means the same account, so the positions held in
    // byCode work for both.
    std::vector<Sums> sums(chart.accounts.size());
    for (std::size_t i = 0; i < chart.accounts.size(); ++i) {
        sums[i].qcJf = chart.accounts[i].ljJf;
        sums[i].qcDf = chart.accounts[i].ljDf;
    }
    // A movement is added to each account on its path, which gives parents the totals of their
    // children without a separate roll-up. Levels left empty are skipped, and codes not in the
    // loaded chart are ignored.
    for (const Movement &m : movements(c, from, to))
        for (const QString *code : {&m.km1, &m.km2, &m.km3}) {
            if (code->isEmpty())
                continue;
            const auto it = chart.byCode.constFind(*code);
            if (it == chart.byCode.cend())
                continue;
            Sums &s = sums[std::size_t(*it)];
            s.qcJf += m.jfBefore;
            s.qcDf += m.dfBefore;
            s.bqJf += m.jfIn;
            s.bqDf += m.dfIn;
        }
    for (std::size_t i = 0; i < chart.accounts.size(); ++i) {
        const ChartAccount &a = chart.accounts[i];
        const Sums &s = sums[i];
        const int row = t.appendRow();
        t.setValue(row, QStringLiteral("KMBM"), a.code);
        // Two spaces per level indent the name, so level 2 gets four. The padding is part of the
        // stored value, and a comparison by name has to trim it.
        t.setValue(row, QStringLiteral("KMMC"), QString(a.level * 2, QLatin1Char(' ')) + a.name);
        t.setValue(row, QStringLiteral("KMFX"), a.direction);
        t.setValue(row, QStringLiteral("KMCC"), a.level);
        setCents(t, row, QStringLiteral("NCYE_JF"), a.ncJf);
        setCents(t, row, QStringLiteral("NCYE_DF"), a.ncDf);
        setCents(t, row, QStringLiteral("QCFS_JF"), s.qcJf);
        setCents(t, row, QStringLiteral("QCFS_DF"), s.qcDf);
        setCents(t, row, QStringLiteral("BQFS_JF"), s.bqJf);
        setCents(t, row, QStringLiteral("BQFS_DF"), s.bqDf);
        // The year opening counts on both sides, so an account opened against
        // its direction (a debit sub-account under a credit account) nets.
        if (a.debitSide()) {
            // Only the columns on the account's own side are filled. A debit account with a year
            // opening of 100.00 and earlier movements of 30.00 debit and 10.00 credit opens at
            // 120.00; 5.00 debit and 25.00 credit in the period close it at 100.00.
            const qint64 open = a.ncJf - a.ncDf + s.qcJf - s.qcDf;
            setCents(t, row, QStringLiteral("QCYE_JF"), open);
            setCents(t, row, QStringLiteral("QMYE_JF"), open + s.bqJf - s.bqDf);
        } else {
            const qint64 open = a.ncDf - a.ncJf + s.qcDf - s.qcJf;
            setCents(t, row, QStringLiteral("QCYE_DF"), open);
            setCents(t, row, QStringLiteral("QMYE_DF"), open + s.bqDf - s.bqJf);
        }
        // Year-to-date turnover is the pre-period sum plus the period on each side, without
        // netting. The year opening (NC) is not part of it.
        setCents(t, row, QStringLiteral("BNLJ_JF"), s.qcJf + s.bqJf);
        setCents(t, row, QStringLiteral("BNLJ_DF"), s.qcDf + s.bqDf);
    }
    return std::nullopt;
}

// The level is an exclusive limit: 1 shows only level 0 rows, 2 adds level 1. The branch test is a
// plain prefix match on the code, so node 1002 keeps 1002 and 100201.
bool balanceRowShown(const ReportTable &t, int row, int level, const QString &nodeCode)
{
    if (t.value(row, QStringLiteral("KMCC")).toInt() >= level)
        return false;
    if (nodeCode.isEmpty() || nodeCode == QLatin1String("%"))
        return true;
    return t.value(row, QStringLiteral("KMBM")).toString().startsWith(nodeCode);
}

// ---- Trial balance ----

std::vector<ReportField> trialFields()
{
    return {text("KMBM", "科目|编码", 20),
            text("KMMC", "科目|名称", 30),
            text("FX", "方向", 4, false),
            money("QCJFYE", "期初余额|借方"),
            money("QCDFYE", "期初余额|贷方"),
            money("BQJFJE", "本期发生额|借方"),
            money("BQDFJE", "本期发生额|贷方"),
            money("QMJFYE", "期末余额|借方"),
            money("QMDFYE", "期末余额|贷方")};
}

// Loads first-level accounts whether enabled or not, and groups vouchers by KM1BM only, since that
// column already covers the sub-accounts. The opening starts from the YE values, unlike the
// balance list, which starts from NC and LJ.
std::optional<QString> runTrialBalance(db::Connection &c, const QDate &from, const QDate &to, ReportTable &t)
{
    t.clear();
    if (auto r = yearRefusal(from, to))
        return r;
    const Chart chart = loadChart(c, from.year(), false, true);
    struct Row {
        qint64 qcJf = 0, qcDf = 0, bqJf = 0, bqDf = 0;
        // Decides whether the account gets a row. It is set by a non-zero opening or any non-zero
        // voucher sum, so an account whose debits and credits cancel out is still listed.
        bool used = false;
    };
    std::vector<Row> rows(chart.accounts.size());
    for (std::size_t i = 0; i < chart.accounts.size(); ++i) {
        const ChartAccount &a = chart.accounts[i];
        const qint64 ye = a.netBalance();
        if (ye == 0)
            continue;
        rows[i].used = true;
        (a.debitSide() ? rows[i].qcJf : rows[i].qcDf) = ye;
    }
    const QVariant split = day(c, from);
    db::Rows r = c.query(
        QStringLiteral("select M.KM1BM,"
                       "sum(case when Z.RQ<? then M.JFJE else 0 end),sum(case when Z.RQ<? then M.DFJE else 0 end),"
                       "sum(case when Z.RQ>=? then M.JFJE else 0 end),sum(case when Z.RQ>=? then M.DFJE else 0 end) "
                       "from JZPZ_ZB Z,JZPZ_MX M where Z.ID=M.ID and Z.SH='T' and Z.RQ>=? and Z.RQ<? group by M.KM1BM"),
        {split, split, split, split, day(c, QDate(from.year(), 1, 1)), day(c, to.addDays(1))});
    while (r.next()) {
        const auto it = chart.byCode.constFind(r.value(0).toString());
        if (it == chart.byCode.cend())
            continue;
        const ChartAccount &a = chart.accounts[std::size_t(*it)];
        Row &row = rows[std::size_t(*it)];
        const qint64 jf = centsOf(r.value(1)), df = centsOf(r.value(2));
        const qint64 bjf = centsOf(r.value(3)), bdf = centsOf(r.value(4));
        if (jf == 0 && df == 0 && bjf == 0 && bdf == 0)
            continue;
        row.used = true;
        // Movements before the period are netted onto the account's own side, so the opposite
        // opening column stays zero. The period's own movements below are kept gross on both
        // sides.
        if (a.debitSide())
            row.qcJf += jf - df;
        else
            row.qcDf += df - jf;
        row.bqJf += bjf;
        row.bqDf += bdf;
    }
    qint64 total[6] = {};
    for (std::size_t i = 0; i < chart.accounts.size(); ++i) {
        if (!rows[i].used)
            continue;
        const ChartAccount &a = chart.accounts[i];
        const Row &s = rows[i];
        // The closing balance goes to the account's own side as well: a debit account opening at
        // 200.00 with 50.00 debit and 80.00 credit closes at 170.00 in QMJFYE. A contrary balance
        // stays there as a negative amount.
        qint64 qmJf = 0, qmDf = 0;
        if (a.debitSide())
            qmJf = s.qcJf + s.bqJf - s.qcDf - s.bqDf;
        else
            qmDf = s.qcDf + s.bqDf - s.qcJf - s.bqJf;
        // The order must match the column names below and the totals array, as all three are
        // walked with the same index.
        const qint64 v[6] = {s.qcJf, s.qcDf, s.bqJf, s.bqDf, qmJf, qmDf};
        const int row = t.appendRow();
        t.setValue(row, QStringLiteral("KMBM"), a.code);
        t.setValue(row, QStringLiteral("KMMC"), a.name);
        t.setValue(row, QStringLiteral("FX"), a.direction);
        static const char *cols[6] = {"QCJFYE", "QCDFYE", "BQJFJE", "BQDFJE", "QMJFYE", "QMDFYE"};
        for (int k = 0; k < 6; ++k) {
            setCents(t, row, QLatin1String(cols[k]), v[k]);
            total[k] += v[k];
        }
    }
    // The totals row is appended even when no account was listed; its amounts are then blank. Its
    // code is a fixed text, not an account from the chart.
    const int row = t.appendRow();
    t.setValue(row, QStringLiteral("KMBM"), QStringLiteral("99999"));
    t.setValue(row, QStringLiteral("KMMC"), QStringLiteral("合 计"));
    static const char *cols[6] = {"QCJFYE", "QCDFYE", "BQJFJE", "BQDFJE", "QMJFYE", "QMDFYE"};
    for (int k = 0; k < 6; ++k)
        setCents(t, row, QLatin1String(cols[k]), total[k]);
    return std::nullopt;
}

} // namespace accounting
