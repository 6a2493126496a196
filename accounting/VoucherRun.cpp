/*
 * Turns audited business documents into accounting vouchers by a fixed table of rules, and takes a
 * day's vouchers back again. run() looks up the account codes and the number prefix, then handles
 * each ticked kind in a transaction of its own, so one failing kind is reported and the next still
 * goes ahead. Within a kind, runKind stamps numbers on the documents, reads them back, lets
 * bookDocument build balanced lines in memory and inserts the result. The stamp in PZH is what
 * marks a document as booked, and reverse() clears it before deleting the vouchers. The codes,
 * prefix and serial in the members are set by run() and must be in place before runKind.
 */
#include "VoucherRun.h"

#include "Closing.h"
#include "VoucherRules.h"
#include "business/MachineVoucher.h"
#include "core/Lookups.h"
#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Transaction.h"

#include <QDateTime>
#include <QHash>

namespace accounting {

namespace texts {
QString runFailed(const QString &caption, const QString &reason)
{
    return QStringLiteral("根据[") + caption + QStringLiteral("]编制记帐凭证失败！原因：") + reason;
}
QString reversalFailed(const QString &caption, const QString &reason)
{
    return caption + QStringLiteral("反制作记帐凭证失败！原因：") + reason;
}
QString roleWithoutAccount(const QString &role)
{
    return QLatin1Char('[') + role + QStringLiteral("]没有对应的会计科目！");
}
QString unbalancedDocument(const QString &id)
{
    return QStringLiteral("单据[") + id + QStringLiteral("]生成的凭证借方和贷方金额合计不相等！");
}
} // namespace texts

namespace {

using Side = KindLine::Side;
using Shape = KindLine::Shape;
using Op = KindLine::When::Op;

// These names do two jobs: roleCodes looks up the account code by them, and bookDocument writes
// them into the KMQC text. Changing one changes both.
const QString kReceivable = QStringLiteral("应收账款"), kPayable = QStringLiteral("应付账款"),
              kAdvanceIn = QStringLiteral("预收账款"), kAdvanceOut = QStringLiteral("预付账款"),
              kRevenue = QStringLiteral("主营业务收入"), kSalesRevenue = QStringLiteral("商品销售收入"),
              kTransferRevenue = QStringLiteral("商品调拨收入"), kCost = QStringLiteral("主营业务成本"),
              kStock = QStringLiteral("库存商品"), kPending = QStringLiteral("待处理财产损溢"),
              kPendingCurrent = QStringLiteral("待处理流动资产损溢"), kFinance = QStringLiteral("财务费用"),
              kDiscount = QStringLiteral("现金折扣");

KindLine::When nonZero(const QString &e) { return {Op::NonZero, e}; }
KindLine::When positive(const QString &e) { return {Op::Positive, e}; }
KindLine::When notPositive(const QString &e) { return {Op::NotPositive, e}; }
// holds() trims and upper-cases the stored value but not t, so t has to be given in upper case.
KindLine::When is(const QString &col, const QString &t) { return {Op::Is, col, t}; }
KindLine::When isNot(const QString &col, const QString &t) { return {Op::IsNot, col, t}; }

KindLine kindLine(Side s, Shape shape, const QString &role, const QString &amount, std::vector<KindLine::When> w)
{
    KindLine l;
    l.side = s;
    l.shape = shape;
    l.role = role;
    l.amount = amount;
    l.when = std::move(w);
    return l;
}
KindLine partner(Side s, const QString &role, const QString &amount, std::vector<KindLine::When> w = {})
{
    return kindLine(s, Shape::Partner, role, amount, std::move(w));
}
// The department columns stay at KindLine's defaults here; dept() replaces them for a rule that
// names its departments differently.
KindLine stock(Side s, const QString &amount, std::vector<KindLine::When> w = {})
{
    return kindLine(s, Shape::DeptStock, kStock, amount, std::move(w));
}
KindLine pair(Side s, const QString &parent, const QString &child, const QString &amount,
              std::vector<KindLine::When> w = {})
{
    KindLine l = kindLine(s, Shape::Pair, parent, amount, std::move(w));
    l.role2 = child;
    return l;
}
KindLine single(Side s, const QString &role, const QString &amount, std::vector<KindLine::When> w = {})
{
    return kindLine(s, Shape::Single, role, amount, std::move(w));
}
// These lines have no role because each row brings its own account. amountColumn is one plain
// column of the row, not an expression, while the conditions in w are still tested on the header.
KindLine rows(Side s, Shape shape, const QString &amountColumn, std::vector<KindLine::When> w = {})
{
    return kindLine(s, shape, QString(), amountColumn, std::move(w));
}
KindLine own(Side s, const QString &prefix, const QString &amount)
{
    KindLine l;
    l.side = s;
    l.shape = Shape::OwnAccount;
    l.accountPrefix = prefix;
    l.amount = amount;
    return l;
}
// Voucher numbers count from 1 and bookDocument uses v - 1 as an index, so 2 may appear only in a
// rule added with two set to true.
KindLine inVoucher(int v, KindLine l)
{
    l.voucher = v;
    return l;
}
// code and name pick the department that goes into the account, lineDept the one that goes into
// the line's BMBM; they are separate columns and can differ.
KindLine dept(KindLine l, const QString &code, const QString &name, const QString &lineDept)
{
    l.deptColumn = code;
    l.deptNameColumn = name;
    l.lineDeptColumn = lineDept;
    return l;
}
KindLine lineDept(KindLine l, const QString &column)
{
    l.lineDeptColumn = column;
    return l;
}

const QString kXjs = QStringLiteral("XJS");

// The order of lines in a rule is the order of XH in the voucher. A rule balances only if its
// header columns and row amounts add up, which bookDocument checks for each document.
std::vector<KindRule> buildRules()
{
    const Side Dr = Side::Debit, Cr = Side::Credit;
    const QString rec = QStringLiteral("收"), pay = QStringLiteral("付"), tr = QStringLiteral("转"),
                  gen = QStringLiteral("记帐");
    // The partner's share is the difference of two header columns; when they are equal, the
    // nonZero(open) condition drops the partner line.
    const QString open = QStringLiteral("YJS-XJS"), tje = QStringLiteral("TJE"), zje = QStringLiteral("ZJE"),
                  zcb = QStringLiteral("ZCB"), jsje = QStringLiteral("JSJE");
    std::vector<KindRule> v;
    // extra is pasted into the where clause of runKind as it stands, so it has to begin with
    // "and".
    auto add = [&](const char *kind, const QString &word, std::vector<KindLine> lines, QString extra = {},
                   bool two = false) {
        KindRule r;
        r.kind = QString::fromLatin1(kind);
        r.word = word;
        r.lines = std::move(lines);
        r.extraCondition = std::move(extra);
        r.twoVouchers = two;
        v.push_back(std::move(r));
    };
    add("DHD", rec, {partner(Dr, kAdvanceOut, QStringLiteral("YJS")), rows(Cr, Shape::Settlement, jsje)});
    // With ZJE 1000, YJS 980, XJS 600 and TJE 20, stock is debited 1000 and the credits are 380 to
    // the partner, 600 over the settlement rows and 20 discount. The rows must add up to XJS for
    // this to balance.
    add("RKD", gen,
        {stock(Dr, zje, {nonZero(zje)}), partner(Cr, kPayable, open, {nonZero(open)}),
         rows(Cr, Shape::Settlement, jsje, {nonZero(kXjs)}), pair(Cr, kFinance, kDiscount, tje, {nonZero(tje)})});
    add("THD", gen,
        {partner(Dr, kReceivable, open, {nonZero(open)}), rows(Dr, Shape::Settlement, jsje, {nonZero(kXjs)}),
         pair(Dr, kFinance, kDiscount, tje, {nonZero(tje)}), stock(Cr, zje, {nonZero(zje)})});
    add("XDD", rec, {rows(Dr, Shape::Settlement, jsje), partner(Cr, kAdvanceIn, QStringLiteral("YJS"))});
    // The first voucher books ZJE, the second moves ZCB from stock to cost. When ZCB is zero both
    // lines of the second fall away and bookDocument drops that voucher.
    add("XSD", gen,
        {partner(Dr, kReceivable, open, {nonZero(open)}), rows(Dr, Shape::Settlement, jsje, {nonZero(kXjs)}),
         pair(Dr, kFinance, kDiscount, tje, {nonZero(tje)}), pair(Cr, kRevenue, kSalesRevenue, zje, {nonZero(zje)}),
         inVoucher(2, single(Dr, kCost, zcb, {nonZero(zcb)})), inVoucher(2, stock(Cr, zcb, {nonZero(zcb)}))},
        {}, true);
    add("XTD", gen,
        {pair(Dr, kRevenue, kSalesRevenue, zje, {nonZero(zje)}), partner(Cr, kPayable, open, {nonZero(open)}),
         rows(Cr, Shape::Settlement, jsje, {nonZero(kXjs)}), pair(Cr, kFinance, kDiscount, tje, {nonZero(tje)}),
         inVoucher(2, stock(Dr, zcb, {nonZero(zcb)})), inVoucher(2, single(Cr, kCost, zcb, {nonZero(zcb)}))},
        {}, true);
    add("BSD", gen, {pair(Dr, kPending, kPendingCurrent, zje), stock(Cr, zje)});
    add("BYD", gen, {stock(Dr, zje), pair(Cr, kPending, kPendingCurrent, zje)});
    // Stock enters one department at ZJE and leaves the other at ZCB, with ZCE as the difference:
    // 1200 in, 1000 out and 200 to revenue. Documents without QR='T' are not selected.
    add("DBD", gen,
        {dept(stock(Dr, zje, {nonZero(zje)}), QStringLiteral("DRBMBM"), QStringLiteral("DRBMMC"), QStringLiteral("DRBMBM")),
         dept(stock(Cr, zcb, {nonZero(zcb)}), QStringLiteral("DCBMBM"), QStringLiteral("DCBMMC"), QStringLiteral("DCBMBM")),
         lineDept(pair(Cr, kRevenue, kTransferRevenue, QStringLiteral("ZCE"), {nonZero(QStringLiteral("ZCE"))}),
                  QStringLiteral("DCBMBM"))},
        QStringLiteral("and QR='T'"));
    // The sign of ZJE decides the sides, so that amounts are booked without a minus: -50 credits
    // stock and debits the pending account with 50 each. Zero counts as not positive and gives two
    // lines of 0.
    add("PDD", gen,
        {stock(Dr, zje, {positive(zje)}), stock(Cr, QStringLiteral("-ZJE"), {notPositive(zje)}),
         pair(Cr, kPending, kPendingCurrent, zje, {positive(zje)}),
         pair(Dr, kPending, kPendingCurrent, QStringLiteral("-ZJE"), {notPositive(zje)})});
    add("TZD", gen, {single(Dr, kCost, zje), stock(Cr, zje)});
    const QString bj = QStringLiteral("BJ"), t = QStringLiteral("T"), yse = QStringLiteral("YSE"),
                  yfe = QStringLiteral("YFE");
    // With BJ = 'T' the whole ZJE goes to one account; otherwise YSE and YFE are booked apart,
    // each only when it is not zero. The conditions exclude each other, so an amount is never
    // booked both ways.
    add("SKD", rec,
        {rows(Dr, Shape::Settlement, jsje), pair(Dr, kFinance, kDiscount, tje, {nonZero(tje)}),
         partner(Cr, kAdvanceIn, zje, {is(bj, t)}), partner(Cr, kReceivable, yse, {isNot(bj, t), nonZero(yse)}),
         partner(Cr, kAdvanceOut, yfe, {isNot(bj, t), nonZero(yfe)})});
    add("FKD", pay,
        {partner(Dr, kAdvanceOut, zje, {is(bj, t)}), partner(Dr, kPayable, yfe, {isNot(bj, t), nonZero(yfe)}),
         partner(Dr, kAdvanceIn, yse, {isNot(bj, t), nonZero(yse)}), rows(Cr, Shape::Settlement, jsje),
         pair(Cr, kFinance, kDiscount, tje, {nonZero(tje)})});
    const QString lx = QStringLiteral("LX");
    // LX picks exactly one debit and credit pair of the same ZJE. The extra condition keeps out
    // values from '3' on, for which no line would hold and a voucher without lines would be
    // booked.
    add("HXD", tr,
        {partner(Dr, kAdvanceIn, zje, {is(lx, QStringLiteral("0"))}), partner(Cr, kReceivable, zje, {is(lx, QStringLiteral("0"))}),
         partner(Cr, kAdvanceOut, zje, {is(lx, QStringLiteral("1"))}), partner(Dr, kPayable, zje, {is(lx, QStringLiteral("1"))}),
         partner(Cr, kReceivable, zje, {is(lx, QStringLiteral("2"))}), partner(Dr, kPayable, zje, {is(lx, QStringLiteral("2"))})},
        QStringLiteral("and LX<'3'"));
    add("CZD", rec,
        {rows(Dr, Shape::Settlement, jsje), pair(Dr, kFinance, kDiscount, QStringLiteral("ZS"), {nonZero(QStringLiteral("ZS"))}),
         partner(Cr, kAdvanceIn, QStringLiteral("HJ"))});
    const QString unsettled = QStringLiteral("ZJE-XJS");
    add("SRD", rec,
        {partner(Dr, kReceivable, unsettled, {nonZero(unsettled)}), rows(Dr, Shape::Settlement, jsje, {nonZero(kXjs)}),
         rows(Cr, Shape::Detail, QStringLiteral("JE"))});
    add("ZCD", pay,
        {rows(Dr, Shape::Detail, QStringLiteral("JE")), partner(Cr, kPayable, unsettled, {nonZero(unsettled)}),
         rows(Cr, Shape::Settlement, jsje, {nonZero(kXjs)})});
    // Both accounts stand in the document itself under prefixed columns, such as ZR_KMBM for the
    // debit and ZC_KMBM for the credit, so no role has to be looked up.
    add("ZZD", tr, {own(Dr, QStringLiteral("ZR_"), QStringLiteral("JE")), own(Cr, QStringLiteral("ZC_"), QStringLiteral("JE"))});
    add("FSD", pay, {rows(Dr, Shape::Detail, QStringLiteral("DTX")), rows(Cr, Shape::Settlement, jsje)});
    add("TXD", gen, {own(Dr, QString(), zje), rows(Cr, Shape::Detail, QStringLiteral("XTX"))});
    return v;
}

QString upper(const QString &s) { return s.toUpper(); }

// Keys are upper case because addNames makes them so. A column that was not selected reads as
// empty text or 0 cents without any error, so whatever bookDocument reads must also be listed in
// headerColumns or rowColumns.
QVariant field(const QVariantMap &m, const QString &column)
{
    return m.value(upper(column));
}
QString textOf(const QVariantMap &m, const QString &column)
{
    return field(m, column).toString();
}
qint64 centsOf(const QVariantMap &m, const QString &column)
{
    return cents(field(m, column).toDouble());
}

// "ZJE", "-ZJE", "YJS-XJS": names joined by minus signs, an optional leading minus.
qint64 evaluate(const QVariantMap &m, const QString &expr)
{
    QString e = expr;
    bool negate = false;
    if (e.startsWith(QLatin1Char('-'))) {
        negate = true;
        e.remove(0, 1);
    }
    const QStringList parts = e.split(QLatin1Char('-'));
    // Each column is rounded to cents before the subtraction: YJS 980.00 and XJS 600.00 give 98000
    // - 60000 = 38000.
    qint64 v = centsOf(m, parts.front());
    for (int i = 1; i < parts.size(); ++i)
        v -= centsOf(m, parts[i]);
    // The leading minus turns the sign of the whole result, not just of the first name. The table
    // uses it with a single name, as in "-ZJE".
    return negate ? -v : v;
}

// Every condition has to be met, and a line without conditions always holds. An empty column
// passes IsNot, so a document with no BJ is treated like one whose BJ is not 'T'.
bool holds(const KindLine &l, const QVariantMap &h)
{
    for (const KindLine::When &w : l.when) {
        switch (w.op) {
        case Op::NonZero:
            if (evaluate(h, w.expr) == 0)
                return false;
            break;
        case Op::Positive:
            if (evaluate(h, w.expr) <= 0)
                return false;
            break;
        case Op::NotPositive:
            if (evaluate(h, w.expr) > 0)
                return false;
            break;
        case Op::Is:
            if (textOf(h, w.expr).trimmed().toUpper() != w.text)
                return false;
            break;
        case Op::IsNot:
            if (textOf(h, w.expr).trimmed().toUpper() == w.text)
                return false;
            break;
        }
    }
    return true;
}

constexpr int kKmqcWidth = 100;

QString partnerText(const QString &name, const QString &itemName, const QString &itemCode)
{
    return (name + QStringLiteral(" - ") + itemName + QLatin1Char('(') + itemCode + QLatin1Char(')')).left(kKmqcWidth);
}

// Values are matched to names by position, so names must be the very list the select was built
// from, in the same order.
QVariantMap rowMap(const db::Rows &r, const QStringList &names)
{
    QVariantMap m;
    for (int i = 0; i < names.size(); ++i)
        m.insert(names[i], r.value(i));
    return m;
}

void addNames(QStringList &out, const QString &expr)
{
    // Empty parts are skipped so that "-ZJE" yields just ZJE, and names already present are left
    // out so that no column is selected twice.
    for (QString n : expr.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        n = n.toUpper();
        if (!out.contains(n))
            out << n;
    }
}

// The header columns a rule reads (ID and PZH first), so a kind's select
// carries no more than its vouchers need.
QStringList headerColumns(const KindRule &rule)
{
    QStringList out{QStringLiteral("ID"), QStringLiteral("PZH"), QStringLiteral("ZY")};
    for (const KindLine &l : rule.lines) {
        if (l.lineDeptColumn.isEmpty())
            addNames(out, QStringLiteral("BMBM"));
        else
            addNames(out, l.lineDeptColumn);
        if (l.shape == KindLine::Shape::Partner) {
            addNames(out, QStringLiteral("DWBM"));
            addNames(out, QStringLiteral("DWMC"));
        } else if (l.shape == KindLine::Shape::DeptStock) {
            addNames(out, l.deptColumn);
            addNames(out, l.deptNameColumn);
        } else if (l.shape == KindLine::Shape::OwnAccount) {
            for (const char *c : {"KM1BM", "KM2BM", "KM3BM", "KMBM", "KMQC"})
                addNames(out, l.accountPrefix + QLatin1String(c));
        }
        // For the two row shapes the amount names a column of the row table, which rowColumns
        // selects; asking the header table for it would be wrong.
        if (l.shape != KindLine::Shape::Settlement && l.shape != KindLine::Shape::Detail)
            addNames(out, l.amount);
        // Conditions are tested on the header for every shape, so their columns are needed even
        // for lines built from rows, such as XJS for settlement.
        for (const KindLine::When &w : l.when)
            addNames(out, w.expr);
    }
    return out;
}

QStringList rowColumns(const KindRule &rule, KindLine::Shape shape)
{
    QStringList out{QStringLiteral("ID"), QStringLiteral("KM1BM"), QStringLiteral("KM2BM"), QStringLiteral("KM3BM"),
                    QStringLiteral("KMBM"), QStringLiteral("KMQC")};
    for (const KindLine &l : rule.lines)
        if (l.shape == shape)
            addNames(out, l.amount);
    return out;
}

// Unused account levels and missing partners or departments are bound as a null string instead of
// an empty one.
QVariant orNull(const QString &s)
{
    return s.isEmpty() ? QVariant(QString()) : QVariant(s);
}

// The run and the reversal lock the options row first: runs of several back
// offices (whose operators' codes may end alike, so share a prefix) book one
// kind after the other, and a closing moving the period is waited for.
void lockPeriod(db::Connection &c, const QDate &day, bool periodChecked)
{
    db::Rows r = c.query(QStringLiteral("select QYBJ,QYND,DQYF from GG_XTBL") + c.dialect().forUpdate());
    // The query above comes before this return on purpose: a run that does not check the period
    // still has to queue behind the others.
    if (!periodChecked || !r.next())
        return;
    // While the account set is not enabled there is no current period to compare with, so any day
    // is accepted.
    if (r.value(0).toString() != QLatin1String("T"))
        return;
    const int year = r.value(1).toInt(), month = r.value(2).toInt();
    // The month is tested first because periodFirstDay would bend a month outside 1 to 12 into a
    // valid date. Otherwise the day must lie within the period, both ends included.
    if (month < 1 || month > 12 || day < periodFirstDay(year, month) || day > periodLastDay(year, month))
        throw core::PostingRefused(texts::periodChanged());
}

// The four kinds named here do not count as generated when looking for the last generation day. In
// SQL a null DJLX fails "not in" as well, so such vouchers are left out too.
const QString kGeneratedKinds = QStringLiteral("DJLX not in ('SG','JZ','JTGZ','ZFGZ')");

} // namespace

bool KindRule::readsSettlement() const
{
    for (const KindLine &l : lines)
        if (l.shape == KindLine::Shape::Settlement)
            return true;
    return false;
}

bool KindRule::readsLines() const
{
    for (const KindLine &l : lines)
        if (l.shape == KindLine::Shape::Detail)
            return true;
    return false;
}

// Gives each role once. Row shapes and own accounts have none, so runKind checks just the accounts
// this kind needs, and a missing account blocks no other kind.
QStringList KindRule::roles() const
{
    QStringList out;
    for (const KindLine &l : lines)
        for (const QString &r : {l.role, l.role2})
            if (!r.isEmpty() && !out.contains(r))
                out << r;
    return out;
}

const std::vector<KindRule> &kindRules()
{
    // Built on the first call and kept until the program ends, so the pointers kindRule returns
    // stay valid.
    static const std::vector<KindRule> rules = buildRules();
    return rules;
}

const KindRule *kindRule(const QString &kind)
{
    // The code must match exactly, including case; callers have to handle the null for a kind
    // without a rule.
    for (const KindRule &r : kindRules())
        if (r.kind == kind)
            return &r;
    return nullptr;
}

// Every role used in buildRules has to be in this list. One left out would get no code in
// roleCodes, and runKind would refuse each kind that uses it.
const QStringList &runRoles()
{
    static const QStringList roles{kReceivable, kPayable, kAdvanceIn, kAdvanceOut, kRevenue, kSalesRevenue,
                                   kTransferRevenue, kCost, kStock, kPending, kPendingCurrent, kFinance, kDiscount};
    return roles;
}

std::vector<KindChoice> voucherKindList(db::Connection &c)
{
    std::vector<KindChoice> out;
    for (db::Rows r = c.query(QStringLiteral("select ShortName,FullName,IsMake from GG_PZ where IsVoucher='T' order by ID"));
         r.next();)
        out.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString() == QLatin1String("T")});
    return out;
}

// Works on the maps alone and touches no database. Each rule line whose conditions hold gives one
// line, or one per row for the row shapes; an unbalanced voucher throws, which in runKind abandons
// the whole kind.
std::vector<GeneratedVoucher> bookDocument(const KindRule &rule, const RoleCodes &roles, const QVariantMap &h,
                                           const std::vector<QVariantMap> &settlementRows,
                                           const std::vector<QVariantMap> &lineRows)
{
    // Both slots exist from the start because lines pick theirs by index, and the reference taken
    // in the loop relies on the vector not growing.
    std::vector<GeneratedVoucher> out(rule.twoVouchers ? 2 : 1);
    if (rule.twoVouchers) {
        out[0].idSuffix = QStringLiteral("-1");
        out[1].idSuffix = QStringLiteral("-2");
    }
    const QString zy = textOf(h, QStringLiteral("ZY")), bmbm = textOf(h, QStringLiteral("BMBM"));
    const QString dwbm = textOf(h, QStringLiteral("DWBM")), dwmc = textOf(h, QStringLiteral("DWMC"));
    for (const KindLine &l : rule.lines) {
        if (!holds(l, h))
            continue;
        std::vector<GeneratedLine> &target = out[size_t(l.voucher - 1)].lines;
        GeneratedLine g;
        g.zy = zy;
        g.debit = l.side == KindLine::Side::Debit;
        // A rule can name its own department column for the line; without one the document's BMBM
        // is used.
        g.bmbm = l.lineDeptColumn.isEmpty() ? bmbm : textOf(h, l.lineDeptColumn);
        const QString code = roles.value(l.role);
        switch (l.shape) {
        case KindLine::Shape::Partner:
            g.km1 = code;
            // The second level is the role's code followed by the partner's: "1122" and "007" give
            // "1122007", the same form applyAccount builds for an auxiliary item.
            g.km2 = g.kmbm = code + dwbm;
            g.kmqc = partnerText(l.role, dwmc, dwbm);
            g.dwbm = dwbm;
            break;
        case KindLine::Shape::DeptStock: {
            const QString d = textOf(h, l.deptColumn);
            g.km1 = code;
            g.km2 = g.kmbm = code + d;
            g.kmqc = partnerText(l.role, textOf(h, l.deptNameColumn), d);
            break;
        }
        case KindLine::Shape::Pair:
            g.km1 = code;
            // Unlike the partner and stock lines, the second level here is a complete account code
            // of its own, not one built from the first.
            g.km2 = g.kmbm = roles.value(l.role2);
            g.kmqc = l.role + QStringLiteral(" - ") + l.role2;
            break;
        case KindLine::Shape::Single:
            g.km1 = g.kmbm = code;
            g.kmqc = l.role;
            break;
        case KindLine::Shape::OwnAccount:
            g.km1 = textOf(h, l.accountPrefix + QStringLiteral("KM1BM"));
            g.km2 = textOf(h, l.accountPrefix + QStringLiteral("KM2BM"));
            g.km3 = textOf(h, l.accountPrefix + QStringLiteral("KM3BM"));
            g.kmbm = textOf(h, l.accountPrefix + QStringLiteral("KMBM"));
            g.kmqc = textOf(h, l.accountPrefix + QStringLiteral("KMQC"));
            break;
        case KindLine::Shape::Settlement:
        case KindLine::Shape::Detail: {
            const bool settlement = l.shape == KindLine::Shape::Settlement;
            for (const QVariantMap &row : settlement ? settlementRows : lineRows) {
                const qint64 a = centsOf(row, l.amount);
                // Settlement rows of zero are left out, while detail rows of zero are kept as
                // lines.
                if (settlement && a == 0)
                    continue;
                // The copy carries the summary, side and department of the rule line; the account
                // and amount come from the row.
                GeneratedLine r = g;
                r.km1 = textOf(row, QStringLiteral("KM1BM"));
                r.km2 = textOf(row, QStringLiteral("KM2BM"));
                r.km3 = textOf(row, QStringLiteral("KM3BM"));
                r.kmbm = textOf(row, QStringLiteral("KMBM"));
                r.kmqc = textOf(row, QStringLiteral("KMQC"));
                r.cents = a;
                target.push_back(std::move(r));
            }
            // This continues the loop over the rule lines, so g itself, which has no account or
            // amount, is not added below.
            continue;
        }
        }
        g.cents = evaluate(h, l.amount);
        target.push_back(std::move(g));
    }
    // Only the second voucher can be dropped. The first keeps its suffix "-1" even when it stands
    // alone.
    if (rule.twoVouchers && out[1].lines.empty())
        out.pop_back();
    for (const GeneratedVoucher &v : out) {
        // Each voucher has to balance by itself, not just the two together. In cents the test is
        // exact: 100000 - 38000 - 60000 - 2000 = 0.
        qint64 d = 0;
        for (const GeneratedLine &l : v.lines)
            d += l.debit ? l.cents : -l.cents;
        if (d != 0)
            throw core::PostingRefused(texts::unbalancedDocument(textOf(h, QStringLiteral("ID"))));
    }
    return out;
}

VoucherRun::VoucherRun(db::Connection &c, QObject *parent) : QObject(parent), m_c(c) {}

// The day comes back as a date-time or as text, depending on what the connection delivers. Text is
// cut to 19 characters, the length of "2024-03-31T00:00:00", and if that does not parse the first
// ten are read as a date. With no voucher the result is a null date.
QDate VoucherRun::lastGenerationDay(db::Connection &c)
{
    const QVariant v = c.scalar(QStringLiteral("select max(RQ) from JZPZ_ZB where ") + kGeneratedKinds);
    if (v.isNull())
        return {};
    const QDateTime dt = v.typeId() == QMetaType::QDateTime ? v.toDateTime()
                                                             : QDateTime::fromString(v.toString().left(19), Qt::ISODate);
    return dt.isValid() ? dt.date() : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// A role without an account is not refused here; runKind does that, and only for a kind that has
// documents to book.
RoleCodes VoucherRun::roleCodes(db::Connection &c)
{
    RoleCodes r;
    for (const QString &role : runRoles())
        r.insert(role, core::AccountCodeByName(c, role));
    return r;
}

std::vector<KindOutcome> VoucherRun::run(const Request &r, const std::vector<KindChoice> &kinds)
{
    m_roles = roleCodes(m_c);
    m_prefix = business::machineVoucherPrefix(r.day, r.operatorCode, business::voucherType::Generated);
    // Starts at 0 for each run; runKind lifts it to the highest stored number under the prefix and
    // then carries it from kind to kind.
    m_serial = 0;
    std::vector<KindOutcome> out;
    for (const KindChoice &k : kinds) {
        if (!k.ticked)
            continue;
        emit progress(QStringLiteral("正在编制") + k.caption + QStringLiteral("..."));
        const KindRule *rule = kindRule(k.kind);
        // A kind without a rule leaves no outcome in the result, although its progress has been
        // announced. reverse() does report such a kind.
        if (!rule)
            continue;
        KindOutcome o;
        // Caught for each kind separately, so the loop goes on. The exception comes before the
        // assignment, which leaves o with its default counts.
        try {
            o = runKind(*rule, k, r);
        } catch (const core::PostingRefused &e) {
            o.failure = texts::runFailed(k.caption, e.message());
        } catch (const db::DbError &e) {
            o.failure = texts::runFailed(k.caption, e.message());
        }
        // Filled in after runKind, because its result replaces the whole of o.
        o.kind = k.kind;
        o.caption = k.caption;
        if (!o.failure.isEmpty())
            emit failed(o.failure);
        out.push_back(std::move(o));
    }
    return out;
}

KindOutcome VoucherRun::runKind(const KindRule &rule, const KindChoice &k, const Request &req)
{
    db::Connection &c = m_c;
    KindOutcome o;
    db::runInTransaction(c, [&] {
        // The counts start afresh each time this block is entered, so a repeated pass could not
        // add to those of an earlier one.
        o = KindOutcome{};
        lockPeriod(c, req.day, req.periodChecked);
        // The bound is midnight after the day and is itself excluded: for 2024-03-31 it is
        // 2024-04-01 00:00. Documents with a time of day on the 31st are included, and so are
        // unbooked ones from earlier days.
        const QVariant bound = c.toDb(QDateTime(req.day.addDays(1), QTime()));
        const QString zb = rule.headerTable();
        QStringList ids;
        for (db::Rows s = c.query(QStringLiteral("select ID from ") + zb
                                      + QStringLiteral(" where RQ<? and SH='T' and (PZH is null or PZH='') ")
                                      + rule.extraCondition + QStringLiteral(" order by RQ,ID"),
                                  {bound});
             s.next();)
            ids << s.value(0).toString();
        // Leaves before the accounts are checked, so a kind with nothing to book does not fail
        // over a missing account.
        if (ids.isEmpty())
            return;
        for (const QString &role : rule.roles()) {
            const QString code = m_roles.value(role);
            if (code.isEmpty()
                || !c.scalar(QStringLiteral("select 1 from BM_KM where BM=? and QY_FLAG='T' and CC>=0"), {code}).isValid())
                throw core::PostingRefused(texts::roleWithoutAccount(role));
        }
        // The serial goes on from this run's last number or the stored one,
        // whichever is greater (read after the lock, so no one else writes it now).
        const QVariant top = c.scalar(QStringLiteral("select max(PZH) from JZPZ_ZB where PZH like ? escape '\\'"),
                                      {db::Dialect::escapeLike(m_prefix) + QLatin1Char('%')});
        // The serial is the last five digits, so a highest number ending in 00042 makes 43 the
        // next. With nothing stored yet the run's own count stands.
        m_serial = std::max(m_serial, top.toString().size() >= 5 ? top.toString().right(5).toInt() : 0);
        auto number = [&](int serial) {
            // The serial must stay five digits wide, because max(PZH) and the range query below
            // compare numbers as text, where "100000" would sort before "99999".
            if (serial > 99999)
                throw db::DbError(QStringLiteral("机制凭证号[%1]的流水号已用完！").arg(m_prefix));
            return m_prefix + QStringLiteral("%1").arg(serial, 5, 10, QLatin1Char('0'));
        };
        // The conditions of the first select are repeated in the update, so a document that has
        // changed since then is not stamped and the row count shows it.
        const QString stamp = QStringLiteral("update ") + zb
                              + QStringLiteral(" set PZH=? where ID=? and (PZH is null or PZH='') and SH='T'");
        QString first, last;
        QHash<QString, QString> stamped; // document -> number
        for (const QString &id : ids) {
            // The number is only tried here; m_serial moves on after the update has succeeded, so
            // a skipped document leaves no gap.
            const QString n = number(m_serial + 1);
            if (c.exec(stamp, {n, id}) != 1)
                continue; // unaudited or booked meanwhile
            ++m_serial;
            stamped.insert(id, n);
            if (first.isEmpty())
                first = n;
            last = n;
        }
        if (first.isEmpty())
            return;
        // The stamped documents as stored, and their rows, one query each.
        const QVariantList range{first, last};
        std::vector<QVariantMap> headers;
        const QStringList names = headerColumns(rule);
        for (db::Rows h = c.query(QStringLiteral("select ") + names.join(QLatin1Char(',')) + QStringLiteral(" from ") + zb
                                      + QStringLiteral(" where PZH>=? and PZH<=? order by RQ,ID"),
                                  range);
             h.next();) {
            QVariantMap m = rowMap(h, names);
            // The range may also match a document this pass did not number. Comparing with the
            // noted number keeps such a one from being booked.
            if (stamped.value(m.value(QStringLiteral("ID")).toString()) == m.value(QStringLiteral("PZH")).toString())
                headers.push_back(std::move(m));
        }
        // Fetches the rows of all stamped documents in one query and groups them by document, in
        // XH order. Rows of other documents in the range do no harm, since the lists are looked up
        // by the ids in headers.
        auto rowsOf = [&](const QString &table, KindLine::Shape shape) {
            QHash<QString, std::vector<QVariantMap>> byId;
            const QStringList cols = rowColumns(rule, shape);
            for (db::Rows r = c.query(QStringLiteral("select R.") + cols.join(QStringLiteral(",R.")) + QStringLiteral(" from ") + table + QStringLiteral(" R,") + zb
                                          + QStringLiteral(" Z where R.ID=Z.ID and Z.PZH>=? and Z.PZH<=? order by R.ID,R.XH"),
                                      range);
                 r.next();) {
                QVariantMap m = rowMap(r, cols);
                byId[m.value(QStringLiteral("ID")).toString()].push_back(std::move(m));
            }
            return byId;
        };
        using ById = QHash<QString, std::vector<QVariantMap>>;
        // A kind without lines of a shape skips that query and works with an empty map.
        const ById settlement = rule.readsSettlement() ? rowsOf(rule.settlementTable(), KindLine::Shape::Settlement) : ById{};
        const ById detail = rule.readsLines() ? rowsOf(rule.lineTable(), KindLine::Shape::Detail) : ById{};
        const std::vector<QVariantMap> none;
        // The voucher carries the day of the run, not the document's own date; reverseKind finds
        // it by this day. An invalid QTime beside a valid date means midnight in Qt.
        const QVariant rq = c.toDb(QDateTime(req.day, QTime()));
        // The voucher is stored as audited straight away, with the operator entered as both ZDR
        // and SHR.
        const QString insertHeader = QStringLiteral(
            "insert into JZPZ_ZB(ID,RQ,PZZ,FJS,ZDR,SHR,SH,DJLX,DJMC,DJID,PZH) values(?,?,?,1,?,?,'T',?,?,?,?)");
        // The two line inserts differ in the amount column alone; the other side's column is not
        // written.
        const QString insertDebit = QStringLiteral(
            "insert into JZPZ_MX(ID,XH,ZY,KM1BM,KM2BM,KM3BM,KMBM,KMQC,JFJE,DWBM,BMBM) values(?,?,?,?,?,?,?,?,?,?,?)");
        const QString insertCredit = QStringLiteral(
            "insert into JZPZ_MX(ID,XH,ZY,KM1BM,KM2BM,KM3BM,KMBM,KMQC,DFJE,DWBM,BMBM) values(?,?,?,?,?,?,?,?,?,?,?)");
        for (const QVariantMap &h : headers) {
            const QString id = h.value(QStringLiteral("ID")).toString(), pzh = h.value(QStringLiteral("PZH")).toString();
            const auto s = settlement.find(id);
            const auto d = detail.find(id);
            // A document without rows is given the empty list. It then has no row lines, and the
            // balance check decides whether it can be booked.
            const auto vouchers = bookDocument(rule, m_roles, h, s == settlement.end() ? none : s.value(),
                                               d == detail.end() ? none : d.value());
            for (const GeneratedVoucher &v : vouchers) {
                // Two vouchers of one document share PZH and differ in ID: a number ending in
                // 00043 gives IDs ending in 00043-1 and 00043-2. That is why vouchers and booked
                // are counted apart.
                const QString vid = pzh + v.idSuffix;
                c.exec(insertHeader, {vid, rq, rule.word, req.operatorName, req.operatorName, rule.kind, k.caption, id, pzh});
                int xh = 0;
                for (const GeneratedLine &l : v.lines)
                    c.exec(l.debit ? insertDebit : insertCredit,
                           {vid, ++xh, l.zy, orNull(l.km1), orNull(l.km2), orNull(l.km3), l.kmbm, l.kmqc,
                            double(l.cents) / 100.0, orNull(l.dwbm), orNull(l.bmbm)});
                ++o.vouchers;
            }
            ++o.booked;
        }
    });
    return o;
}

std::vector<KindOutcome> VoucherRun::reverse(const QDate &day, bool periodChecked, const std::vector<KindChoice> &kinds)
{
    std::vector<KindOutcome> out;
    for (const KindChoice &k : kinds) {
        if (!k.ticked)
            continue;
        emit progress(QStringLiteral("正在反编制") + k.caption + QStringLiteral("..."));
        KindOutcome o;
        o.kind = k.kind;
        o.caption = k.caption;
        // A code outside the fixed table has no vouchers and no table to clear.
        if (const KindRule *rule = kindRule(k.kind); rule && day.isValid()) {
            try {
                reverseKind(*rule, day, periodChecked);
            } catch (const core::PostingRefused &e) {
                o.failure = texts::reversalFailed(k.caption, e.message());
            } catch (const db::DbError &e) {
                o.failure = texts::reversalFailed(k.caption, e.message());
            }
        }
        if (!o.failure.isEmpty())
            emit failed(o.failure);
        out.push_back(std::move(o));
    }
    return out;
}

// Undoes a kind by the voucher date, so it also frees documents with an earlier date that were
// booked in that day's run. All three statements share one transaction, so stamps and vouchers go
// together or not at all.
void VoucherRun::reverseKind(const KindRule &rule, const QDate &day, bool periodChecked)
{
    db::Connection &c = m_c;
    db::runInTransaction(c, [&] {
        lockPeriod(c, day, periodChecked);
        // The values follow the three placeholders in ofDay, which each statement contains exactly
        // once, so one list serves them all. The range runs from midnight up to, but not
        // including, the next midnight.
        const QVariantList p{c.toDb(QDateTime(day, QTime())), c.toDb(QDateTime(day.addDays(1), QTime())), rule.kind};
        const QString ofDay = QStringLiteral(" from JZPZ_ZB where RQ>=? and RQ<? and DJLX=?");
        // Stamps and lines are found through the voucher headers, so the headers must be deleted
        // last; without them both subselects would come back empty.
        c.exec(QStringLiteral("update ") + rule.headerTable()
                   + QStringLiteral(" set PZH=null where PZH in (select PZH") + ofDay + QLatin1Char(')'),
               p);
        c.exec(QStringLiteral("delete from JZPZ_MX where ID in (select ID") + ofDay + QLatin1Char(')'), p);
        c.exec(QStringLiteral("delete") + ofDay, p);
    });
}

} // namespace accounting
