/*
 * Turns settlement documents into the rows and totals of the settlement reports. The money reports
 * walk moneyKinds(), run one query per kind of document under a shared condition, and place each
 * sum in that kind's column or on its receipt or payment side. The open items and the partner
 * statement read their own lists of documents, starting at the year's opening documents when there
 * are any. The balance list gets a where condition, footers and cell text from here, not rows.
 * Cells are written by field name, so a table needs the columns of its matching field function
 * before it is filled.
 */
#include "JS_ReportRules.h"

#include "core/BLL_1.h"
#include "core/RightsCheck.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/text/Decimal.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace settlement {

using business::Closing;
using business::FieldKind;
using business::Move;
using business::numberField;
using business::Pass;
using business::PassColumn;
using business::textField;

namespace {

// Bound for the SH flag in the queries, and also compared with the BJ flag of receipts and
// payments in the statement.
const QString T = QStringLiteral("T");
// In a staff or method filter this value, like an empty one, adds no condition at all; it is never
// sent to the database.
const QString kAll = QStringLiteral("%");

// Year first with padded month and day, so that comparing these texts in sortRows gives date
// order.
QString dayText(const QVariant &v)
{
    return db::toDateTime(v).date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Adding doubles leaves tiny remainders: 0.1 + 0.2 - 0.3 is not exactly 0. Rounding to six
// decimals lets the tests against zero work and keeps such remainders out of the cells.
double round6(double v)
{
    return text::roundHalfAway(v, 6);
}

// Audited documents of the range in the chosen department (or the
// operator's), with the staff filters.
SqlCondition moneyCondition(db::Connection &c, const ReportScope &s, const StaffFilter *staff)
{
    // The text relies on the aliases Z for the document head and J for its settlement lines, as
    // tablesOf() sets them. Values are bound by position, so each added piece of text must append
    // its parameters in the same order.
    SqlCondition w{QStringLiteral(" where Z.ID=J.ID and Z.SH=?"), {T}};
    w += business::dateRange(QStringLiteral("Z.RQ"), s.from, s.to);
    w += business::deptCondition(c, QStringLiteral("Z.BMBM"), s.dept, s.loginName, s.deptRights);
    if (staff) {
        // The handler is matched by code, the maker and the auditor by name. The column names come
        // from this fixed list and only the values are bound.
        for (const auto &[column, value] : {std::pair{QStringLiteral("Z.JBRBM"), staff->handlerCode},
                                            {QStringLiteral("Z.ZDR"), staff->makerName},
                                            {QStringLiteral("Z.SHR"), staff->auditorName}})
            if (!value.isEmpty() && value != kAll) {
                w.text += QStringLiteral(" and ") + column + QStringLiteral("=?");
                w.params << value;
            }
    }
    return w;
}

// Each kind keeps its heads in a _ZB table and its settlement lines in a _JS table: prefix SKD
// gives " from SKD_ZB Z,SKD_JS J". The join itself, Z.ID=J.ID, is in moneyCondition.
QString tablesOf(const MoneyKind &k)
{
    return QStringLiteral(" from %1_ZB Z,%1_JS J").arg(QLatin1String(k.prefix));
}

// closeMoney adds up these two lists, not moneyKinds(). A kind added to the table but not here
// would get its own column yet be left out of the side's total and the balance.
const char *const kReceiptColumns[] = {"SK_XDD", "SK_XSD", "SK_THD", "SK_SKD", "SK_SRD", "SK_CZD"};
const char *const kPaymentColumns[] = {"FK_DHD", "FK_RKD", "FK_XTD", "FK_FKD", "FK_ZCD", "FK_FSD"};

// Columns follow the order of moneyKinds(). The side's name before the bar in the label groups the
// columns under one heading.
std::vector<ReportField> amountFields()
{
    std::vector<ReportField> f;
    for (const MoneyKind &k : moneyKinds()) {
        f.push_back(numberField(k.column, "", 10));
        f.back().label = (k.receipt ? QStringLiteral("收款|") : QStringLiteral("付款|")) + QString::fromUtf8(k.caption);
        // The receipt total is placed straight after SK_CZD and the payment total after FK_FSD
        // because those are the last kinds of their sides. If moneyKinds() is reordered, these two
        // tests have to move as well.
        if (QLatin1String(k.column) == QLatin1String("SK_CZD"))
            f.push_back(numberField("SK_HJ", "收款|合计"));
        if (QLatin1String(k.column) == QLatin1String("FK_FSD")) {
            f.back().width = 14;
            f.push_back(numberField("FK_HJ", "付款|合计"));
        }
    }
    f.push_back(numberField("SFKJE", "余额"));
    return f;
}

// Sums per row, zero cells emptied, the totals row "合  计" first by key.
void closeMoney(ReportTable &t)
{
    // Receipts of 300 and 50 against a payment of 120 give SK_HJ 350, FK_HJ 120 and SFKJE 230.
    // This runs before closeResult, so the three derived columns are there to be summed into the
    // totals row too.
    for (int r = 0; r < t.rowCount(); ++r) {
        double in = 0, out = 0;
        for (const char *f : kReceiptColumns)
            in += t.number(r, QString::fromLatin1(f));
        for (const char *f : kPaymentColumns)
            out += t.number(r, QString::fromLatin1(f));
        t.setValue(r, QStringLiteral("SK_HJ"), round6(in));
        t.setValue(r, QStringLiteral("FK_HJ"), round6(out));
        t.setValue(r, QStringLiteral("SFKJE"), round6(in - out));
    }
    // All number columns are summed, whatever kinds the table holds. The money tables have no SORT
    // column, hence sortField is off, and the label goes into MC, the name column.
    Closing cl;
    for (const ReportField &f : t.fields())
        if (f.kind == FieldKind::Number)
            cl.summed << f.name;
    cl.sortField = false;
    cl.totalsField = QStringLiteral("MC");
    cl.totalsLabel = QStringLiteral("合  计");
    business::closeResult(t, cl);
    business::orderByKey(t);
}

// The amounts of a statement row, in the order of the statement's columns.
enum Amount { YS_ZJ, YS_JS, YF_ZJ, YF_JS, US_ZJ, US_JS, UF_ZJ, UF_JS, AmountCount };
const char *const kAmountFields[AmountCount] = {"YS_ZJ", "YS_JS", "YF_ZJ", "YF_JS", "US_ZJ", "US_JS", "UF_ZJ", "UF_JS"};
const char *const kBalanceFields[4] = {"YS_YE", "YF_YE", "US_YE", "UF_YE"};

// One document as read for the statement, before rows are sorted and split at the start date. The
// amounts begin at zero, so a reader fills just the ones its document moves; open is what remains
// unsettled on it.
struct StatementRow {
    QDateTime rq;
    int sort = 0;
    QString lx, id, zy;
    std::array<double, AmountCount> a{};
    double open = 0;
};

// Partners of the kinds the operator may not see: suppliers without
// SEE_GHS, members without HY_SEE.
QStringList hiddenKinds(const QString &loginName, const QString &otherRights, bool dealersToo)
{
    QStringList kinds;
    if (core::isAdminLogin(loginName))
        return kinds;
    if (!core::rightListHas(otherRights, QStringLiteral("SEE_GHS")))
        kinds << QStringLiteral("1");
    if (!core::rightListHas(otherRights, QStringLiteral("HY_SEE"))) {
        if (dealersToo)
            kinds << QStringLiteral("2");
        kinds << QStringLiteral("3");
    }
    return kinds;
}

// A missing date becomes an empty text, which sorts before every real date. The total row of the
// open items comes first this way.
QString sortKeyDate(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// By date, kind order and number; with closingLast the closing rows
// (order 88 and more) after every other row, whatever their date.
void sortRows(ReportTable &t, bool closingLast)
{
    // Sorts row indexes and hands the table the new order, so no cells are moved while comparing.
    std::vector<int> order(std::size_t(t.rowCount()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int sa = t.value(a, QStringLiteral("SORT")).toInt(), sb = t.value(b, QStringLiteral("SORT")).toInt();
        if (closingLast) {
            // When just one of the two rows is a closing row, a goes first exactly if b is the
            // closing one. Two closing rows fall through to the date and then to SORT, which puts
            // 88 before 99.
            const bool ca = sa >= 88, cb = sb >= 88;
            if (ca != cb)
                return cb;
        }
        const QString da = sortKeyDate(t.value(a, QStringLiteral("RQ"))), dbs = sortKeyDate(t.value(b, QStringLiteral("RQ")));
        if (da != dbs)
            return da < dbs;
        if (sa != sb)
            return sa < sb;
        return t.value(a, QStringLiteral("ID")).toString() < t.value(b, QStringLiteral("ID")).toString();
    });
    t.setOrder(std::move(order));
}

} // namespace

// The one table that drives the three money reports: table prefix, amount column, caption, SORT
// value and side. The captions are also what moneyAnalysis matches the chosen document type
// against, so they must agree with documentTypes().
const std::vector<MoneyKind> &moneyKinds()
{
    static const std::vector<MoneyKind> kinds = {
        {"XDD", "SK_XDD", "销售订货单", 0, true},  {"XSD", "SK_XSD", "销售出库单", 1, true},
        {"THD", "SK_THD", "采购退货单", 2, true},  {"SKD", "SK_SKD", "收款单", 3, true},
        {"SRD", "SK_SRD", "收入单", 4, true},      {"CZD", "SK_CZD", "充值单", 5, true},
        {"DHD", "FK_DHD", "采购订货单", 7, false}, {"RKD", "FK_RKD", "采购入库单", 6, false},
        {"XTD", "FK_XTD", "销售退货单", 7, false}, {"FKD", "FK_FKD", "付款单", 8, false},
        {"ZCD", "FK_ZCD", "支出单", 9, false},     {"FSD", "FK_FSD", "待摊费用发生单", 10, false},
    };
    return kinds;
}

// moneySummary compares its grouping with these same texts and refuses any other, so a new entry
// here needs a branch there.
QStringList moneyGroupings()
{
    return {QStringLiteral("部门"), QStringLiteral("日期"), QStringLiteral("年月"), QStringLiteral("经办人"), QStringLiteral("制单人"),
            QStringLiteral("审核人")};
}

// BM holds the group key and MC the name shown, headed by the chosen grouping.
std::vector<ReportField> moneySummaryFields(const QString &groupName)
{
    std::vector<ReportField> f{textField("BM", "", 10, false), textField("MC", "", 10)};
    f[1].label = groupName;
    for (const ReportField &x : amountFields())
        f.push_back(x);
    return f;
}

// Picks a key and a name expression for the grouping, then runs one query per kind of document.
// Rows meet on BM, so a department with both sales and payments shows them side by side in one
// row. An unknown grouping returns false before any query and leaves the table as it was.
bool moneySummary(db::Connection &c, ReportTable &t, const ReportScope &s, const QString &grouping)
{
    // Both are pieces of SQL, not values, which is why they come from the fixed branches below and
    // never from the caller's text. Where there is no separate code, as with dates, the maker and
    // the auditor, key and name are the same expression.
    QString key, name;
    if (grouping == QStringLiteral("部门"))
        key = QStringLiteral("Z.BMBM"), name = QStringLiteral("Z.BMMC");
    else if (grouping == QStringLiteral("日期"))
        key = name = c.dialect().formatDate(QStringLiteral("Z.RQ"), db::DatePart::Day);
    else if (grouping == QStringLiteral("年月"))
        key = name = c.dialect().formatDate(QStringLiteral("Z.RQ"), db::DatePart::Month);
    else if (grouping == QStringLiteral("经办人"))
        key = QStringLiteral("Z.JBRBM"), name = QStringLiteral("Z.JBRMC");
    else if (grouping == QStringLiteral("制单人"))
        key = name = QStringLiteral("Z.ZDR");
    else if (grouping == QStringLiteral("审核人"))
        key = name = QStringLiteral("Z.SHR");
    else
        return false;
    const SqlCondition w = moneyCondition(c, s, nullptr);
    for (const MoneyKind &k : moneyKinds()) {
        // By the key alone, the greatest name standing for it: a renamed
        // department or handler keeps one row with every amount.
        Pass p;
        p.sql = QStringLiteral("select ") + key + QStringLiteral(",max(") + name + QStringLiteral("),sum(J.JSJE)") + tablesOf(k) +
                w.text + QStringLiteral(" group by ") + key;
        // The numbers are positions in the select list: 0 the key, 1 the name, 2 the sum. They
        // have to change with the select.
        p.params = w.params;
        p.newRow = {{QStringLiteral("BM"), 0}, {QStringLiteral("MC"), 1}};
        p.values = {{QString::fromLatin1(k.column), 2, Move::Add}};
        business::runPass(c, t, p);
    }
    closeMoney(t);
    return true;
}

std::vector<ReportField> moneyDetailFields()
{
    std::vector<ReportField> f{textField("BM", "结算方式|编码", 6), textField("MC", "结算方式|名称", 10)};
    for (const ReportField &x : amountFields())
        f.push_back(x);
    return f;
}

// Works like moneySummary but groups the settlement lines by method, J.BM, and also applies the
// staff filters. A document settled partly by one method and partly by another therefore counts in
// two rows.
void moneyDetail(db::Connection &c, ReportTable &t, const ReportScope &s, const StaffFilter &staff)
{
    const SqlCondition w = moneyCondition(c, s, &staff);
    for (const MoneyKind &k : moneyKinds()) {
        Pass p;
        p.sql = QStringLiteral("select J.BM,max(J.MC),sum(J.JSJE)") + tablesOf(k) + w.text + QStringLiteral(" group by J.BM");
        p.params = w.params;
        p.newRow = {{QStringLiteral("BM"), 0}, {QStringLiteral("MC"), 1}};
        p.values = {{QString::fromLatin1(k.column), 2, Move::Add}};
        business::runPass(c, t, p);
    }
    closeMoney(t);
}

// The first entry stands for all kinds; each of the others must equal a caption in moneyKinds()
// letter for letter, or moneyAnalysis finds nothing for it.
QStringList documentTypes()
{
    return {QStringLiteral("全部"),   QStringLiteral("采购订货单"), QStringLiteral("采购入库单"), QStringLiteral("采购退货单"),
            QStringLiteral("销售订货单"), QStringLiteral("销售出库单"), QStringLiteral("销售退货单"), QStringLiteral("充值单"),
            QStringLiteral("收款单"), QStringLiteral("付款单"),     QStringLiteral("收入单"),     QStringLiteral("支出单"),
            QStringLiteral("待摊费用发生单")};
}

// SORT has no caption: it carries the kind's order for sorting, and the value 99 marks the total.
std::vector<ReportField> moneyAnalysisFields()
{
    return {{QStringLiteral("SORT"), QString(), FieldKind::Integer, 4, false, false},
            textField("RQ", "单据日期", 10),
            textField("LX", "单据类型", 16),
            textField("ID", "单据编号", 16),
            textField("ZY", "摘要", 16),
            numberField("ZJ", "金额|增加"),
            numberField("JS", "金额|减少"),
            textField("DWMC", "往来单位", 30),
            textField("JBRMC", "经办人", 10),
            textField("BZ", "备注", 50)};
}

// Lists one row per document, its settlement lines summed, with the amount under ZJ for receipts
// and JS for payments. With a method chosen only the lines of that method count, so the amount can
// be less than the document's whole settlement.
void moneyAnalysis(db::Connection &c, ReportTable &t, const ReportScope &s, const QString &type, const QString &method,
                   const StaffFilter &staff)
{
    SqlCondition w = moneyCondition(c, s, &staff);
    if (!method.isEmpty() && method != kAll) {
        w.text += QStringLiteral(" and J.BM=?");
        w.params << method;
    }
    double in = 0, out = 0;
    for (const MoneyKind &k : moneyKinds()) {
        // The leading "全部," makes the choice of all match every kind, while a caption matches its
        // own kind only. An empty type matches every kind too, since any text contains the empty
        // one.
        if (!(QStringLiteral("全部,") + QString::fromUtf8(k.caption)).contains(type))
            continue;
        // The FSD query selects null in place of the partner name, which keeps the column
        // positions below the same for all kinds.
        const bool partner = QLatin1String(k.prefix) != QLatin1String("FSD");
        // Grouping is by Z.ID alone, so max() merely picks the head's single value. The having
        // clause drops documents whose lines cancel out, such as 50 and -50.
        db::Rows rows = c.query(QStringLiteral("select Z.ID,max(Z.RQ),max(Z.ZY),max(Z.BZ),") +
                                    (partner ? QStringLiteral("max(Z.DWMC)") : QStringLiteral("null")) +
                                    QStringLiteral(",max(Z.JBRMC),sum(J.JSJE)") + tablesOf(k) + w.text +
                                    QStringLiteral(" group by Z.ID having round(sum(J.JSJE),4)<>0"),
                                w.params);
        while (rows.next()) {
            const int r = t.appendRow();
            t.setValue(r, QStringLiteral("SORT"), k.sort);
            t.setValue(r, QStringLiteral("LX"), QString::fromUtf8(k.caption));
            t.setValue(r, QStringLiteral("ID"), rows.value(0));
            t.setValue(r, QStringLiteral("RQ"), dayText(rows.value(1)));
            t.setValue(r, QStringLiteral("ZY"), rows.value(2));
            t.setValue(r, QStringLiteral("BZ"), rows.value(3));
            t.setValue(r, QStringLiteral("DWMC"), rows.value(4));
            t.setValue(r, QStringLiteral("JBRMC"), rows.value(5));
            const double v = round6(rows.value(6).toDouble());
            t.setValue(r, k.receipt ? QStringLiteral("ZJ") : QStringLiteral("JS"), v);
            (k.receipt ? in : out) += v;
        }
    }
    // The total carries the business date, which may lie before or after the listed documents. Its
    // SORT of 99 is what keeps it at the end when orderByDateKindNumber sorts. A side that adds up
    // to zero stays blank.
    const int total = t.appendRow();
    t.setValue(total, QStringLiteral("SORT"), 99);
    t.setValue(total, QStringLiteral("RQ"), s.businessDate.toString(QStringLiteral("yyyy-MM-dd")));
    t.setValue(total, QStringLiteral("LX"), QStringLiteral("合 计"));
    if (round6(in) != 0)
        t.setValue(total, QStringLiteral("ZJ"), round6(in));
    if (round6(out) != 0)
        t.setValue(total, QStringLiteral("JS"), round6(out));
    orderByDateKindNumber(t);
}

void orderByDateKindNumber(ReportTable &t)
{
    sortRows(t, true);
}

// ---- JS103 ----

SqlCondition balanceListCondition(const db::Dialect &d, const BalanceListChoice &choice)
{
    SqlCondition w{QStringLiteral("1=1"), {}};
    // Turns the position of the choice into a DWLX code. The last two are crossed: choice 3 looks
    // for code 4 and choice 4 for code 3. Choice 0, or one out of range, sets no kind and takes
    // the branch with the hidden kinds.
    static const int kinds[] = {0, 1, 2, 4, 3};
    if (choice.partnerKind > 0 && choice.partnerKind < 5) {
        w.text += QStringLiteral(" and DWLX=?");
        w.params << kinds[choice.partnerKind];
    } else {
        const QStringList hidden = hiddenKinds(choice.loginName, choice.otherRights, true);
        // The null test is needed because in SQL "null not in (...)" is not true, so partners
        // without a kind would drop out.
        if (!hidden.isEmpty())
            w.text += QStringLiteral(" and (DWLX is null or DWLX not in (%1))").arg(hidden.join(QLatin1Char(',')));
    }
    switch (choice.direction) {
    case 1:
        w.text += QStringLiteral(" and WLYE<0");
        break;
    case 2:
        w.text += QStringLiteral(" and WLYE>0");
        break;
    case 3:
        // A partner whose balance was never filled in counts as settled.
        w.text += QStringLiteral(" and (WLYE=0 or WLYE is null)");
        break;
    default:
        break;
    }
    const BLL_1::Condition search = BLL_1::PartnerSearchCondition(d, choice.searchField, choice.searchText);
    if (!search.isEmpty()) {
        // The search text may come with its own leading "and". That word is removed, after
        // trimming so it is found at the start, and the rest is put in brackets so that an "or"
        // inside cannot widen the other conditions.
        QString text = search.sql.trimmed();
        if (text.startsWith(QLatin1String("and "), Qt::CaseInsensitive))
            text = text.mid(4);
        w.text += QStringLiteral(" and (") + text + QLatin1Char(')');
        w.params += search.params;
    }
    return w;
}

// Sums over every partner that matches the choice. With no match the sums are null and read as 0.
BalanceFooters balanceFooters(db::Connection &c, const BalanceListChoice &choice)
{
    const SqlCondition w = balanceListCondition(c.dialect(), choice);
    db::Rows r = c.query(QStringLiteral("select sum(YUSYE),sum(YUFYE),sum(YINSYE),sum(YINFYE),sum(WLYE) from BM_WLDW where ") + w.text,
                         w.params);
    BalanceFooters f;
    if (r.next()) {
        f.yusye = text::roundHalfAway(r.value(0).toDouble(), 2);
        f.yufye = text::roundHalfAway(r.value(1).toDouble(), 2);
        f.yinsye = text::roundHalfAway(r.value(2).toDouble(), 2);
        f.yinfye = text::roundHalfAway(r.value(3).toDouble(), 2);
        const double net = text::roundHalfAway(r.value(4).toDouble(), 2);
        // Direction 1 lists negative balances only, and its total is shown without the minus sign:
        // a sum of -350 gives 350. netBalanceText does the same for the single cells.
        f.hjye = choice.direction == 1 ? -net : net;
    }
    return f;
}

QString netBalanceText(const QVariant &wlye, int direction)
{
    if (wlye.isNull() || direction == 3)
        return {};
    const double v = text::roundHalfAway(wlye.toDouble(), 2);
    if (v == 0)
        return {};
    auto fmt = [](double x) { return QString::number(x, 'f', 2); };
    switch (direction) {
    case 1:
        return fmt(-v);
    case 2:
        return fmt(v);
    default:
        return v >= 0 ? fmt(v) : QStringLiteral("(") + fmt(-v) + QStringLiteral(")");
    }
}

// "20" and " 20 " give 20; an empty text, "abc", "0" and "-5" all give 0, so a caller has to treat
// 0 as no usable size.
int pageSizeOf(const QString &typed)
{
    bool ok = false;
    const int n = typed.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// ---- Open items ----

std::vector<ReportField> openItemFields(int kind)
{
    std::vector<ReportField> f{{QStringLiteral("SORT"), QString(), FieldKind::Integer, 4, false, false},
                               textField("RQ", "单据日期", 10),
                               textField("LX", "单据类型", 16),
                               textField("ID", "单据编号", 16),
                               numberField("YJS", "应结算"),
                               numberField("EJS", "已结算"),
                               numberField("WJS", "未结算")};
    // Only kind 2, advances received, has stored value put in and spent, so only it gets the CZE,
    // XFE and JYE columns. openItems tests for the same kind before writing them.
    if (kind == 2) {
        f.push_back(numberField("CZE", "充值"));
        f.push_back(numberField("XFE", "消费"));
        f.push_back(numberField("JYE", "余额"));
    }
    f.push_back(textField("JBRMC", "经办人", 10));
    f.push_back(textField("BZ", "备注", 50));
    return f;
}

// Collects the documents of one partner with an unsettled rest for one kind of money, then adds
// the total. The kind must be 0 to 3, since it indexes the names below.
void openItems(db::Connection &c, ReportTable &t, int kind, const QString &partner, const QDate &businessDate)
{
    const int year = businessDate.year();
    // An audited opening document in the business year already states what was open before, so
    // reading starts at January 1 of that year. Without one, reading starts at 1899 to take in the
    // whole past.
    const bool opening = c.scalar(QStringLiteral("select count(*) from QCWLD_ZB where SH=? and RQ>=? and RQ<?"),
                                  {T, QDate(year, 1, 1), QDate(year + 1, 1, 1)})
                             .toInt() > 0;
    const QDate start = opening ? QDate(year, 1, 1) : QDate(1899, 1, 1);
    static const char *const kinds[] = {"应收账款", "应付账款", "预收账款", "预付账款"};
    struct Source {
        int sort;
        const char *lx;
        QString sql; // columns: RQ, ID, YJS, EJS, WJS, CZE, XFE, JBRMC, BZ
    };
    // Every source must have exactly two placeholders, the start date and then the partner,
    // because one loop binds them all alike. The opening query spells this out itself as its
    // partner is on the M lines.
    const QString head = QStringLiteral(" and Z.SH='T' and Z.RQ>=? and Z.DWBM=?");
    // Builds the select for kinds whose open amount is on the head. yjs names the column to show
    // as the amount due, ZJE where the document has just a total, and the two nulls hold the
    // places of CZE and XFE.
    auto doc = [&](const char *table, const char *yjs, const char *extra) {
        return QStringLiteral("select Z.RQ,Z.ID,%2,Z.EJS,Z.WJS,null,null,Z.JBRMC,Z.BZ from %1 Z where Z.WJS<>0%3")
                   .arg(QLatin1String(table), QLatin1String(yjs), QLatin1String(extra)) +
               head;
    };
    std::vector<Source> sources;
    sources.push_back({0, "期初往来余额单",
                       QStringLiteral("select Z.RQ,Z.ID,M.YJS,M.EJS,M.WJS,null,null,M.JBRMC,M.BZ from QCWLD_ZB Z,QCWLD_MX M "
                                      "where Z.ID=M.ID and M.KXLX='%1' and M.WJS<>0 and Z.SH='T' and Z.RQ>=? and M.DWBM=?")
                           .arg(QString::fromUtf8(kinds[kind]))});
    switch (kind) {
    case 0:
        sources.push_back({1, "销售出库单", doc("XSD_ZB", "Z.YJS", "")});
        sources.push_back({2, "采购退货单", doc("THD_ZB", "Z.YJS", "")});
        sources.push_back({3, "收入单", doc("SRD_ZB", "Z.ZJE", "")});
        break;
    case 1:
        sources.push_back({1, "采购入库单", doc("RKD_ZB", "Z.YJS", "")});
        sources.push_back({2, "销售退货单", doc("XTD_ZB", "Z.YJS", "")});
        sources.push_back({3, "支出单", doc("ZCD_ZB", "Z.ZJE", "")});
        break;
    case 2:
        // The BJ flag picks out receipts taken as an advance; the payments under kind 3 use it the
        // same way.
        sources.push_back({1, "收款单", doc("SKD_ZB", "Z.ZJE", " and Z.BJ='T'")});
        // Top-ups are listed whole, with no test for an open rest, because what is left of them
        // shows only against the spending in the next two sources.
        sources.push_back({2, "充值单", QStringLiteral("select Z.RQ,Z.ID,null,null,null,Z.HJ,null,Z.JBRMC,Z.BZ from CZD_ZB Z where 1=1") + head});
        sources.push_back({3, "销售出库单",
                           QStringLiteral("select Z.RQ,Z.ID,null,null,null,null,J.JSJE,Z.JBRMC,Z.BZ from XSD_ZB Z,XSD_JS J "
                                          "where Z.ID=J.ID and J.LX=2") + head});
        // A sales return gives stored value back, so its amount is negated: it lowers the spending
        // column and raises the balance.
        sources.push_back({4, "销售退货单",
                           QStringLiteral("select Z.RQ,Z.ID,null,null,null,null,-J.JSJE,Z.JBRMC,Z.BZ from XTD_ZB Z,XTD_JS J "
                                          "where Z.ID=J.ID and J.LX=2") + head});
        sources.push_back({5, "销售订货单", doc("XDD_ZB", "Z.YJS", "")});
        break;
    default:
        sources.push_back({1, "付款单", doc("FKD_ZB", "Z.ZJE", " and Z.BJ='T'")});
        sources.push_back({5, "采购订货单", doc("DHD_ZB", "Z.YJS", "")});
        break;
    }
    double wjs = 0, cze = 0, xfe = 0;
    for (const Source &src : sources) {
        db::Rows rows = c.query(src.sql, {start, partner});
        while (rows.next()) {
            const int r = t.appendRow();
            t.setValue(r, QStringLiteral("SORT"), src.sort);
            t.setValue(r, QStringLiteral("LX"), QString::fromUtf8(src.lx));
            t.setValue(r, QStringLiteral("RQ"), dayText(rows.value(0)));
            t.setValue(r, QStringLiteral("ID"), rows.value(1));
            // These names follow the select list from position 2 on. A null amount leaves its cell
            // empty instead of showing 0.
            const char *const amounts[] = {"YJS", "EJS", "WJS", "CZE", "XFE"};
            for (int i = 0; i < 5; ++i)
                if (!rows.value(2 + i).isNull() && (i < 3 || kind == 2))
                    t.setValue(r, QString::fromLatin1(amounts[i]), round6(rows.value(2 + i).toDouble()));
            t.setValue(r, QStringLiteral("JBRMC"), rows.value(7));
            t.setValue(r, QStringLiteral("BZ"), rows.value(8));
            wjs += t.number(r, QStringLiteral("WJS"));
            if (kind == 2) {
                cze += t.number(r, QStringLiteral("CZE"));
                xfe += t.number(r, QStringLiteral("XFE"));
                // The row's own effect, not a running balance: unsettled plus topped up minus
                // spent. The total uses the same formula on the sums, so 100 open, 50 topped up
                // and 30 spent give 120.
                t.setValue(r, QStringLiteral("JYE"),
                           round6(t.number(r, QStringLiteral("WJS")) + t.number(r, QStringLiteral("CZE")) - t.number(r, QStringLiteral("XFE"))));
            }
        }
    }
    const int total = t.appendRow();
    t.setValue(total, QStringLiteral("LX"), QStringLiteral("合  计"));
    t.setValue(total, QStringLiteral("WJS"), round6(wjs));
    if (kind == 2) {
        t.setValue(total, QStringLiteral("CZE"), round6(cze));
        t.setValue(total, QStringLiteral("XFE"), round6(xfe));
        t.setValue(total, QStringLiteral("JYE"), round6(wjs + cze - xfe));
    }
    // The total has no date, so with closingLast off it sorts ahead of the dated rows.
    sortRows(t, false);
}

// ---- JS106 ----

std::vector<ReportField> statementFields()
{
    std::vector<ReportField> f{{QStringLiteral("SORT"), QString(), FieldKind::Integer, 4, false, false},
                               textField("RQ", "单据日期", 10),
                               textField("LX", "单据类型", 16),
                               textField("ID", "单据编号", 16),
                               textField("ZY", "摘要", 50)};
    const char *groups[] = {"应收账款", "应付账款", "预收账款", "预付账款"};
    const char *prefixes[] = {"YS", "YF", "US", "UF"};
    for (int g = 0; g < 4; ++g)
        for (const auto &[suffix, caption] : {std::pair{"_ZJ", "|增加"}, {"_JS", "|减少"}, {"_YE", "|累计余额"}}) {
            ReportField x;
            x.name = QLatin1String(prefixes[g]) + QLatin1String(suffix);
            x.label = QString::fromUtf8(groups[g]) + QString::fromUtf8(caption);
            f.push_back(x);
        }
    f.push_back(numberField("BDWJS", "本单未结算"));
    return f;
}

// Reads every document from the start of the books up to s.to, sorts them, then splits them at
// s.from: earlier ones feed the opening row, later ones become rows with running balances. Returns
// false with a message in refusal, before touching the table, if the range cannot be reported;
// netBalance may be null.
bool statement(db::Connection &c, ReportTable &t, const ReportScope &s, const StatementChoice &choice, QString &refusal,
               double *netBalance)
{
    const int year = s.to.year();
    const bool opening = c.scalar(QStringLiteral("select count(*) from QCWLD_ZB where SH=? and RQ>=? and RQ<?"),
                                  {T, QDate(year, 1, 1), QDate(year + 1, 1, 1)})
                             .toInt() > 0;
    // An opening document restarts the balances on January 1. A range from December into such a
    // year would need rows from before that restart, so it is refused; without an opening document
    // the range may span years.
    if (opening && s.from.year() != s.to.year()) {
        refusal = QStringLiteral("日期范围不能跨年度！");
        return false;
    }
    const QDate start = opening ? QDate(year, 1, 1) : QDate(1899, 1, 1);
    const QStringList hidden = hiddenKinds(choice.loginName, choice.otherRights, false);
    // Bounds, the partner (or the kinds the operator may see) on a column.
    auto where = [&](const QString &partnerColumn, bool needsPartner) {
        // The text begins with " and", so each select needs a where clause of its own to hang it
        // on; docWhere supplies "where 1=1" for those without a join.
        SqlCondition w{QStringLiteral(" and Z.SH=?"), {T}};
        w += business::dateRange(QStringLiteral("Z.RQ"), start, s.to);
        if (!choice.partner.isEmpty()) {
            w.text += QStringLiteral(" and ") + partnerColumn + QStringLiteral("=?");
            w.params << choice.partner;
        } else {
            // With no partner chosen, income, expense and order documents without a partner are
            // left out. The other kinds pass false here and keep such documents.
            if (needsPartner)
                w.text += QStringLiteral(" and %1 is not null and %1<>''").arg(partnerColumn);
            if (!hidden.isEmpty())
                w.text += QStringLiteral(" and (%1 is null or %1 not in (select BM from BM_WLDW where DWLX in (%2)))")
                              .arg(partnerColumn, hidden.join(QLatin1Char(',')));
        }
        return w;
    };
    std::vector<StatementRow> rows;
    // Every select must give the number at 0 and the date at 1; the fill function takes over from
    // 2. The full date and time are kept, since the balances run in that order.
    auto read = [&](int sort, const char *lx, const QString &select, const SqlCondition &w, auto &&fill) {
        db::Rows r = c.query(select + w.text, w.params);
        while (r.next()) {
            StatementRow row;
            row.sort = sort;
            row.lx = QString::fromUtf8(lx);
            row.id = r.value(0).toString();
            row.rq = db::toDateTime(r.value(1));
            fill(row, r);
            rows.push_back(std::move(row));
        }
    };
    auto d = [](db::Rows &r, int i) { return round6(r.value(i).toDouble()); };
    // 1 opening documents, per document and kind of money.
    {
        SqlCondition w = where(QStringLiteral("M.DWBM"), false);
        // Appended after the conditions because SQL wants "group by" last. An opening document
        // that covers several kinds of money gives one row for each.
        w.text += QStringLiteral(" group by Z.ID,Z.RQ,M.KXLX");
        read(1, "期初往来单", QStringLiteral("select Z.ID,Z.RQ,M.KXLX,sum(M.YJS),sum(M.WJS) from QCWLD_ZB Z,QCWLD_MX M where Z.ID=M.ID"),
             w, [&](StatementRow &row, db::Rows &r) {
                 // A kind of money not named here moves no balance, but its row is still kept with
                 // the unsettled amount.
                 const QString k = r.value(2).toString();
                 const int at = k == QStringLiteral("应收账款")   ? YS_ZJ
                                : k == QStringLiteral("应付账款") ? YF_ZJ
                                : k == QStringLiteral("预收账款") ? US_ZJ
                                : k == QStringLiteral("预付账款") ? UF_ZJ
                                                                  : -1;
                 if (at >= 0)
                     row.a[std::size_t(at)] = d(r, 3);
                 row.open = d(r, 4);
             });
    }
    const QString docWhere = QStringLiteral(" where 1=1");
    // For documents with number, date and summary text on the head. The columns passed in start at
    // position 3, so the first one named is read with d(r, 3).
    auto simple = [&](int sort, const char *lx, const char *table, const char *columns, bool needsPartner, auto &&fill) {
        read(sort, lx, QStringLiteral("select Z.ID,Z.RQ,Z.ZY,%1 from %2 Z").arg(QLatin1String(columns), QLatin1String(table)) + docWhere,
             where(QStringLiteral("Z.DWBM"), needsPartner), [&](StatementRow &row, db::Rows &r) {
                 row.zy = r.value(2).toString();
                 fill(row, r);
             });
    };
    simple(2, "采购入库单", "RKD_ZB", "Z.YJS,Z.XJS,Z.WJS", false, [&](StatementRow &row, db::Rows &r) {
        row.a[YF_ZJ] = d(r, 3), row.a[YF_JS] = d(r, 4), row.open = d(r, 5);
    });
    simple(3, "采购退货单", "THD_ZB", "Z.YJS,Z.XJS,Z.WJS", false, [&](StatementRow &row, db::Rows &r) {
        row.a[YS_ZJ] = d(r, 3), row.a[YS_JS] = d(r, 4), row.open = d(r, 5);
    });
    // A sale lowers the receivable by all it settled at once; the part paid
    // from stored value also lowers the advance received.
    simple(4, "销售出库单", "XSD_ZB", "Z.YJS,Z.XJS,Z.WJS,Z.CZJE", false, [&](StatementRow &row, db::Rows &r) {
        row.a[YS_ZJ] = d(r, 3), row.a[YS_JS] = d(r, 4), row.open = d(r, 5), row.a[US_JS] = d(r, 6);
    });
    // The mirror of the sale: the return raises the payable, what was settled at once lowers it,
    // and the part put back as stored value raises the advance received.
    simple(5, "销售退货单", "XTD_ZB", "Z.YJS,Z.XJS,Z.WJS,Z.CZJE", false, [&](StatementRow &row, db::Rows &r) {
        row.a[YF_ZJ] = d(r, 3), row.a[YF_JS] = d(r, 4), row.open = d(r, 5), row.a[US_ZJ] = d(r, 6);
    });
    // With BJ set the whole receipt is an advance received. Otherwise it is split: YSE lowers the
    // receivable and YFE lowers the advance paid.
    simple(6, "收款单", "SKD_ZB", "Z.BJ,Z.ZJE,Z.WJS,Z.YSE,Z.YFE", false, [&](StatementRow &row, db::Rows &r) {
        if (r.value(3).toString() == T) {
            row.a[US_ZJ] = d(r, 4), row.open = d(r, 5);
        } else {
            row.a[YS_JS] = d(r, 6), row.a[UF_JS] = d(r, 7);
        }
    });
    // The counterpart for payments. The select names YFE before YSE, the reverse of the receipts,
    // so position 6 is the payable part here.
    simple(7, "付款单", "FKD_ZB", "Z.BJ,Z.ZJE,Z.WJS,Z.YFE,Z.YSE", false, [&](StatementRow &row, db::Rows &r) {
        if (r.value(3).toString() == T) {
            row.a[UF_ZJ] = d(r, 4), row.open = d(r, 5);
        } else {
            row.a[YF_JS] = d(r, 6), row.a[US_JS] = d(r, 7);
        }
    });
    // A write-off takes the same amount from two balances that cancel out in the net: receivable
    // with advance received, payable with advance paid, or receivable with payable. The partner's
    // net balance therefore stays the same.
    simple(8, "核销单", "HXD_ZB", "Z.LX,Z.ZJE", false, [&](StatementRow &row, db::Rows &r) {
        const int lx = r.value(3).toInt();
        const double v = d(r, 4);
        if (lx == 0)
            row.a[YS_JS] = v, row.a[US_JS] = v;
        else if (lx == 1)
            row.a[YF_JS] = v, row.a[UF_JS] = v;
        else if (lx == 2)
            row.a[YS_JS] = v, row.a[YF_JS] = v;
    });
    simple(9, "充值单", "CZD_ZB", "Z.HJ", false, [&](StatementRow &row, db::Rows &r) { row.a[US_ZJ] = d(r, 3); });
    simple(10, "收入单", "SRD_ZB", "Z.ZJE,Z.XJS,Z.WJS", true, [&](StatementRow &row, db::Rows &r) {
        row.a[YS_ZJ] = d(r, 3), row.a[YS_JS] = d(r, 4), row.open = d(r, 5);
    });
    simple(11, "支出单", "ZCD_ZB", "Z.ZJE,Z.XJS,Z.WJS", true, [&](StatementRow &row, db::Rows &r) {
        row.a[YF_ZJ] = d(r, 3), row.a[YF_JS] = d(r, 4), row.open = d(r, 5);
    });
    // Orders count as advances, purchase orders as paid and sales orders as received. Both share
    // the SORT value 13, so at the same moment the document number decides.
    for (const auto &[lx, table, at] : {std::tuple{"采购订货单", "DHD_ZB", UF_ZJ}, {"销售订货单", "XDD_ZB", US_ZJ}}) {
        SqlCondition w = where(QStringLiteral("Z.DWBM"), true);
        w.text += QStringLiteral(" and Z.YJS>0");
        read(13, lx, QStringLiteral("select Z.ID,Z.RQ,Z.ZY,Z.YJS,Z.WJS from %1 Z where 1=1").arg(QLatin1String(table)), w,
             [&, at = at](StatementRow &row, db::Rows &r) {
                 row.zy = r.value(2).toString();
                 row.a[std::size_t(at)] = d(r, 3), row.open = d(r, 4);
             });
    }
    std::stable_sort(rows.begin(), rows.end(), [](const StatementRow &a, const StatementRow &b) {
        if (a.rq != b.rq)
            return a.rq < b.rq;
        if (a.sort != b.sort)
            return a.sort < b.sort;
        return a.id < b.id;
    });
    // before gathers everything ahead of s.from and period everything from its midnight on.
    // Together they give the running balance at any row.
    std::array<double, AmountCount> before{}, period{};
    const QDateTime from(s.from, QTime(0, 0));
    for (const StatementRow &row : rows) {
        if (row.rq < from) {
            for (int i = 0; i < AmountCount; ++i)
                before[std::size_t(i)] += row.a[std::size_t(i)];
            continue;
        }
        const int r = t.appendRow();
        t.setValue(r, QStringLiteral("SORT"), row.sort);
        t.setValue(r, QStringLiteral("RQ"), row.rq.date().toString(QStringLiteral("yyyy-MM-dd")));
        t.setValue(r, QStringLiteral("LX"), row.lx);
        t.setValue(r, QStringLiteral("ID"), row.id);
        if (!row.zy.isEmpty())
            t.setValue(r, QStringLiteral("ZY"), row.zy);
        for (int i = 0; i < AmountCount; ++i) {
            const double v = row.a[std::size_t(i)];
            period[std::size_t(i)] += v;
            if (round6(v) != 0)
                t.setValue(r, QString::fromLatin1(kAmountFields[i]), round6(v));
        }
        for (int b = 0; b < 4; ++b) {
            // A balance is shown just for the kinds of money this row moves. With 100 - 40 from
            // before and an increase of 30 in the row, the cell shows 90. A balance of zero stays
            // blank.
            if (round6(row.a[std::size_t(2 * b)]) == 0 && round6(row.a[std::size_t(2 * b + 1)]) == 0)
                continue;
            const double balance = round6(before[std::size_t(2 * b)] - before[std::size_t(2 * b + 1)] + period[std::size_t(2 * b)] -
                                          period[std::size_t(2 * b + 1)]);
            if (balance != 0)
                t.setValue(r, QString::fromLatin1(kBalanceFields[b]), balance);
        }
        if (round6(row.open) != 0)
            t.setValue(r, QStringLiteral("BDWJS"), round6(row.open));
    }
    const QString today = s.businessDate.toString(QStringLiteral("yyyy-MM-dd"));
    // Appends one summary row and returns its index, which the display order and the net balance
    // below depend on. The row for the period alone gets no balances, since without the opening
    // amounts they would not be true ones.
    auto summary = [&](int sort, const char *lx, const QString &rq, const std::array<double, AmountCount> &sums, bool balances) {
        const int r = t.appendRow();
        t.setValue(r, QStringLiteral("SORT"), sort);
        if (!rq.isEmpty())
            t.setValue(r, QStringLiteral("RQ"), rq);
        t.setValue(r, QStringLiteral("LX"), QString::fromUtf8(lx));
        for (int i = 0; i < AmountCount; ++i)
            if (round6(sums[std::size_t(i)]) != 0)
                t.setValue(r, QString::fromLatin1(kAmountFields[i]), round6(sums[std::size_t(i)]));
        if (balances)
            for (int b = 0; b < 4; ++b) {
                const double v = round6(sums[std::size_t(2 * b)] - sums[std::size_t(2 * b + 1)]);
                if (v != 0)
                    t.setValue(r, QString::fromLatin1(kBalanceFields[b]), v);
            }
        return r;
    };
    const int openingRow = summary(0, "期初发生额及余额", QString(), before, true);
    summary(88, "本期发生额", today, period, false);
    std::array<double, AmountCount> all{};
    for (int i = 0; i < AmountCount; ++i)
        all[std::size_t(i)] = before[std::size_t(i)] + period[std::size_t(i)];
    const int cumulative = summary(99, "累计发生额及余额", today, all, true);
    // What the partner owes minus what is owed to the partner: receivable 500, payable 200,
    // advance received 50 and advance paid 30 give 280. It uses the cumulative row, so amounts
    // from before s.from are included.
    if (netBalance)
        *netBalance = round6(t.number(cumulative, QStringLiteral("YS_YE")) - t.number(cumulative, QStringLiteral("YF_YE")) -
                             t.number(cumulative, QStringLiteral("US_YE")) + t.number(cumulative, QStringLiteral("UF_YE")));
    // Shown in the order the balances ran (date and time, kind, number): by
    // the day alone a later document of an earlier kind would show its
    // balance above the one it followed. The opening first, the closing rows last.
    std::vector<int> order{openingRow};
    // The summaries were appended after the detail rows, so openingRow equals the number of detail
    // rows. With three of them the order becomes 3, 0, 1, 2, 4, 5. Adding another summary row
    // means extending this list.
    for (int r = 0; r < openingRow; ++r)
        order.push_back(r);
    order.push_back(openingRow + 1);
    order.push_back(cumulative);
    t.setOrder(std::move(order));
    return true;
}

} // namespace settlement
