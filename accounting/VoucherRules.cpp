/*
 * Applies the bookkeeping rules of a voucher to its lines and answers the account, summary and
 * period lookups around them. An account found by path or by code becomes an AccountChoice, which
 * applyAccount spreads over the columns of a line. checkVoucherLines cleans, checks and numbers
 * the lines, while autoBalance fills the gap between the two sides. Both rely on totalsOf, which
 * adds whole cents, so no floating-point remainder can make equal sides differ. The functions keep
 * no state between calls; they work on the dataset or connection handed in.
 */
#include "VoucherRules.h"

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"

#include <cmath>

namespace accounting {

namespace texts {
QString bothAmountsEmpty() { return QStringLiteral("当前行的借方或贷方金额还没有填写呢！"); }
QString bothAmountsSet() { return QStringLiteral("当前行的借方和贷方金额同时不为零是错误的！"); }
QString missingSummary() { return QStringLiteral("当前行[摘要]还没有填写呢！"); }
QString totalsDiffer() { return QStringLiteral("借方和贷方金额合计不相等！"); }
QString noVoucherLines() { return QStringLiteral("还没有填写记帐凭证明细呢！"); }
QString machineNoUnaudit() { return QStringLiteral("该凭证是机制凭证,不能在此取消审核！"); }
QString closedNoAudit() { return QStringLiteral("该凭证所属期间已结转损益，不能审核！"); }
QString closedNoUnaudit() { return QStringLiteral("该凭证所属期间已结转损益，不能取消审核！"); }
QString voucherConflict() { return QStringLiteral("该凭证已被他人修改，请重新打开！"); }
} // namespace texts

namespace {

bool isSet(const QString &flag)
{
    // Blanks around the flag and its case do not count, so "t " is set, while an empty column is
    // not.
    return flag.trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
}

AccountChoice choiceOf(db::Rows &r)
{
    AccountChoice a;
    // ID holds the level codes joined by commas: "1001,100101" gives a two-level path, and an
    // empty ID gives an empty path rather than one blank level.
    a.path = r.text(QStringLiteral("ID")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    a.fullName = r.text(QStringLiteral("QC"));
    a.auxKind = auxKindOf(r.text(QStringLiteral("FZ_DW")), r.text(QStringLiteral("FZ_BM")), r.text(QStringLiteral("FZ_YG")));
    return a;
}

const QString kAccountColumns = QStringLiteral("select ID,QC,FZ_DW,FZ_BM,FZ_YG from BM_KM");

void setIfPresent(db::Dataset &ds, int row, const QString &column, const QVariant &v)
{
    if (ds.columnIndex(column) >= 0)
        ds.setValue(row, column, v);
}

} // namespace

qint64 cents(double amount)
{
    // Scaling can land just under the whole number: 0.29 * 100.0 is 28.999999999999996, which a
    // plain cast would cut to 28 and llround turns into 29.
    return qint64(std::llround(text::roundHalfAway(amount, 2) * 100.0));
}

QString auxKindOf(const QString &fzDw, const QString &fzBm, const QString &fzYg)
{
    // Asked from the last flag backwards, so with both fzDw and fzYg set the answer is "YG".
    if (isSet(fzYg))
        return QStringLiteral("YG");
    if (isSet(fzBm))
        return QStringLiteral("BM");
    if (isSet(fzDw))
        return QStringLiteral("DW");
    return {};
}

std::optional<AccountChoice> accountOfPath(db::Connection &c, const QString &id)
{
    db::Rows r = c.query(kAccountColumns + QStringLiteral(" where ID=?"), {id});
    if (!r.next())
        return std::nullopt;
    return choiceOf(r);
}

std::vector<AccountChoice> accountsOfCode(db::Connection &c, const QString &code)
{
    std::vector<AccountChoice> out;
    // Class rows (CC < 0) are no accounts to post on.
    db::Rows r = c.query(kAccountColumns + QStringLiteral(" where BM=? and CC>=0"), {code});
    while (r.next())
        out.push_back(choiceOf(r));
    return out;
}

bool takesAuxItem(const AccountChoice &a)
{
    return !a.auxKind.isEmpty() && a.path.size() < 3;
}

void applyAccount(db::Dataset &lines, int row, const AccountChoice &a, const std::optional<AuxItem> &item)
{
    static const QString levels[3] = {QStringLiteral("KM1BM"), QStringLiteral("KM2BM"), QStringLiteral("KM3BM")};
    // All three levels are written, so a shorter account leaves no code of the previous one
    // behind.
    for (int i = 0; i < 3; ++i)
        lines.setValue(row, levels[i], i < a.path.size() ? a.path.at(i) : QString());
    const QString last = a.path.isEmpty() ? QString() : a.path.last();
    const bool withItem = item && takesAuxItem(a) && !item->code.isEmpty();
    for (const char *col : {"DWBM", "BMBM", "YGBM"})
        setIfPresent(lines, row, QLatin1String(col), QString());
    if (!withItem) {
        lines.setValue(row, QStringLiteral("KMQC"), a.fullName.left(100));
        lines.setValue(row, QStringLiteral("KMBM"), last);
        return;
    }
    const QString code = last + item->code;
    lines.setValue(row, QStringLiteral("KMQC"),
                   (a.fullName + QStringLiteral(" - ") + item->name + QLatin1Char('(') + item->code + QLatin1Char(')')).left(100));
    // takesAuxItem has made sure the path has fewer than three levels, so the index stays in
    // range. Path {"1122"} with item "007" puts "1122007" into KM2BM and KMBM.
    lines.setValue(row, levels[a.path.size()], code);
    lines.setValue(row, QStringLiteral("KMBM"), code);
    setIfPresent(lines, row, a.auxKind + QStringLiteral("BM"), item->code);
}

Totals totalsOf(const db::Dataset &lines)
{
    Totals t;
    const int jf = lines.columnIndex(QStringLiteral("JFJE")), df = lines.columnIndex(QStringLiteral("DFJE"));
    for (int r = 0; r < lines.rowCount(); ++r) {
        t.debit += cents(lines.value(r, jf).toDouble());
        t.credit += cents(lines.value(r, df).toDouble());
    }
    return t;
}

std::optional<business::Refusal> checkVoucherLines(db::Dataset &l, const QString &number)
{
    int pos = 0;
    while (pos < l.rowCount()) {
        if (l.value(pos, QStringLiteral("KMBM")).toString().trimmed().isEmpty()) {
            // Removing the row moves the next one to pos, so pos must not advance here or that
            // line would go unchecked.
            l.removeRow(pos);
            continue;
        }
        // A refusal leaves the earlier changes in the dataset: removed lines stay removed and the
        // lines before pos keep their new XH and ID.
        if (l.value(pos, QStringLiteral("ZY")).toString().trimmed().isEmpty())
            return business::Refusal{texts::missingSummary(), QStringLiteral("ZY"), pos};
        const qint64 jf = cents(l.value(pos, QStringLiteral("JFJE")).toDouble());
        const qint64 df = cents(l.value(pos, QStringLiteral("DFJE")).toDouble());
        if (jf == 0 && df == 0)
            return business::Refusal{texts::bothAmountsEmpty(), QStringLiteral("JFJE"), pos};
        if (jf != 0 && df != 0)
            return business::Refusal{texts::bothAmountsSet(), QStringLiteral("JFJE"), pos};
        // Numbered after the removals, so XH has no gaps: when the first of three lines goes, the
        // other two become 1 and 2.
        if (l.value(pos, QStringLiteral("XH")).toInt() != pos + 1)
            l.setValue(pos, QStringLiteral("XH"), pos + 1);
        if (l.value(pos, QStringLiteral("ID")).toString() != number)
            l.setValue(pos, QStringLiteral("ID"), number);
        ++pos;
    }
    const Totals t = totalsOf(l);
    if (t.debit != t.credit)
        return business::Refusal{texts::totalsDiffer(), QStringLiteral("JFJE"), -1};
    // Without lines both totals are 0 and the check above passes, so the empty voucher has to be
    // caught separately.
    if (l.rowCount() == 0)
        return business::Refusal{texts::noVoucherLines(), QStringLiteral("KMBM"), -1};
    return std::nullopt;
}

int autoBalance(db::Dataset &l, const QString &number, const QString &summary)
{
    const Totals t = totalsOf(l);
    // A positive difference means the credit side is short. Debits of 500.00 against credits of
    // 300.00 give d = 20000, and 200.00 goes into DFJE.
    const qint64 d = t.debit - t.credit;
    if (d == 0)
        return -1;
    int row = -1;
    for (int r = 0; r < l.rowCount() && row < 0; ++r)
        if (cents(l.value(r, QStringLiteral("JFJE")).toDouble()) == 0 && cents(l.value(r, QStringLiteral("DFJE")).toDouble()) == 0)
            row = r;
    if (row < 0) {
        row = l.appendRow();
        l.setValue(row, QStringLiteral("ID"), number);
        l.setValue(row, QStringLiteral("XH"), l.rowCount());
        l.setValue(row, QStringLiteral("ZY"), summary);
    }
    if (d > 0)
        l.setValue(row, QStringLiteral("DFJE"), double(d) / 100.0);
    else
        l.setValue(row, QStringLiteral("JFJE"), double(-d) / 100.0);
    return row;
}

QStringList summaryMatches(db::Connection &c, const QString &typed)
{
    QStringList out;
    db::Rows r = c.query(QStringLiteral("select MC from BM_ZY where BM=? or ") + c.dialect().likeClause(QStringLiteral("JP")),
                         {typed, db::Dialect::containsPattern(typed)});
    while (r.next())
        out << r.value(0).toString();
    return out;
}

QDate periodFirstDay(int year, int month)
{
    // A month past 12 means the January after that year, so (2023, 13) gives 2024-01-01; a month
    // below 1 is taken as January.
    if (month > 12)
        return QDate(year + 1, 1, 1);
    return QDate(year, std::max(month, 1), 1);
}

QDate periodLastDay(int year, int month)
{
    // Going by the next month's first day spares any month lengths: (2024, 2) goes to 2024-03-01
    // and back to 2024-02-29.
    return periodFirstDay(year, month).addMonths(1).addDays(-1);
}

std::optional<QDate> currentPeriodStart(db::Connection &c, bool lock)
{
    QString sql = QStringLiteral("select QYBJ,QYND,DQYF from GG_XTBL");
    // The locking clause is added for PostgreSQL alone; other databases get the plain select even
    // when lock is true.
    if (lock && c.kind() == db::Kind::PostgreSQL)
        sql += QStringLiteral(" for share");
    db::Rows r = c.query(sql);
    if (!r.next() || !isSet(r.text(QStringLiteral("QYBJ"))))
        return std::nullopt;
    return periodFirstDay(r.value(1).toInt(), r.value(2).toInt());
}

} // namespace accounting
