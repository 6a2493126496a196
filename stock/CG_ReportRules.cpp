/*
 * Builds SQL over order, receipt, return and transfer bills and fills a ReportTable, grouped by a
 * chosen key or by goods code. Summaries and details share one path: a condition is put together,
 * groupedPass or goodsPass turns it into a Pass, business::runPass brings the result into the
 * table, and a closing step deals with the totals. The SQL relies on fixed aliases, Z for the bill
 * header, M for its lines and S for the goods, so one condition fits different bill tables. The
 * price analysis stands apart: it reads receipt lines directly and has no closing step.
 */
#include "CG_ReportRules.h"

#include "core/RightsCheck.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"

namespace stock {

using business::Closing;
using business::FieldKind;
using business::Move;
using business::numberField;
using business::Pass;
using business::PassColumn;
using business::SqlCondition;
using business::textField;

namespace {

const QString T = QStringLiteral("T");
// Goods columns of the detail reports: grouped by the code alone, so a
// goods row is one result row; the other columns come with it.
const QString kGoodsSelect = QStringLiteral("S.BM,max(S.MC),max(S.SX01),max(S.SX02),max(S.SX03),max(S.JLDW)");

SqlCondition deptOf(db::Connection &c, const ReportScope &s, const QString &column)
{
    return business::deptCondition(c, column, s.dept, s.loginName, s.deptRights);
}

// The conditions every purchasing query adds after its joins: audited,
// in the range, the dialog's condition, the department and (goods reports)
// the category.
SqlCondition common(db::Connection &c, const ReportScope &s, bool withCategory)
{
    // The text starts with "and", so it can only follow an existing where clause, as in
    // groupedPass and goodsPass. Values are bound by position, so each piece must bring its text
    // and its values in the same order.
    SqlCondition w{QStringLiteral(" and Z.SH=?"), {T}};
    w += business::dateRange(QStringLiteral("Z.RQ"), s.from, s.to);
    w += s.condition;
    w += deptOf(c, s, QStringLiteral("Z.BMBM"));
    // Needs the alias S in the query. The summaries pass false, so s.category has no effect on
    // them.
    if (withCategory)
        w += business::categoryCondition(c, QStringLiteral("S.LB"), s.category);
    return w;
}

// Grouped by the key alone, the greatest name standing for it: a renamed
// department, supplier or handler keeps one row and all of its amounts.
Pass groupedPass(const QString &tables, const PurchaseGrouping &g, const SqlCondition &w, const QString &sums,
                 std::vector<PassColumn> values)
{
    // The result columns are key, name, then the sums, so the sums start at 2. The key is spliced
    // into both the select and the group by and must not be empty. The joins are inner: a line
    // whose SPBM has no row in BM_SP is not counted.
    Pass p;
    p.sql = QStringLiteral("select ") + g.key + QStringLiteral(",max(") + g.name + QStringLiteral("),") + sums +
            QStringLiteral(" from ") + tables + QStringLiteral(",BM_SP S") + g.extraTable +
            QStringLiteral(" where Z.ID=M.ID and M.SPBM=S.BM") + g.extraJoin + w.text + QStringLiteral(" group by ") + g.key;
    // Only w brings bound values, so an expression in g must not contain a placeholder.
    p.params = w.params;
    p.newRow = {{QStringLiteral("BM"), 0}, {QStringLiteral("MC"), 1}};
    p.values = std::move(values);
    return p;
}

Pass goodsPass(const QString &tables, const SqlCondition &w, const QString &sums, std::vector<PassColumn> values)
{
    // kGoodsSelect takes result columns 0 to 5, so the sums begin at 6, the offset the callers
    // pass. The mapping from goodsNewRow has to agree with that order of goods columns.
    Pass p;
    p.sql = QStringLiteral("select ") + kGoodsSelect + QLatin1Char(',') + sums + QStringLiteral(" from ") + tables +
            QStringLiteral(",BM_SP S where Z.ID=M.ID and M.SPBM=S.BM") + w.text + QStringLiteral(" group by S.BM");
    p.params = w.params;
    p.newRow = business::goodsNewRow();
    p.values = std::move(values);
    return p;
}

void closeSummary(ReportTable &t, const QStringList &summed, bool dateLike)
{
    Closing cl;
    cl.summed = summed;
    cl.sortField = false;
    // For date groupings the MC column is hidden, so the label goes into BM, where it can be seen.
    cl.totalsField = dateLike ? QStringLiteral("BM") : QStringLiteral("MC");
    cl.totalsLabel = QStringLiteral("合计");
    business::closeResult(t, cl);
    business::orderByKey(t);
}

void closeGoods(ReportTable &t, const QStringList &summed)
{
    Closing cl;
    cl.summed = summed;
    cl.sortField = false;
    cl.totalsField = QStringLiteral("SPMC");
    cl.totalsLabel = QStringLiteral("合  计");
    business::closeResult(t, cl);
    business::orderByKey(t);
}

// These names tie together the fields from orderFigures, the targets given to passColumns and the
// columns that are totalled. A figure added to one place must be added to the others.
const QStringList kOrderFigures = {QStringLiteral("DHSL"), QStringLiteral("DHJE"), QStringLiteral("YDSL"), QStringLiteral("WDSL")};
// SRSL and SRJE come from no query; receiptsLessReturns works them out, so it has to run before
// closeSummary or closeGoods.
const QStringList kReceiptFigures = {QStringLiteral("RKSL"), QStringLiteral("RKJE"), QStringLiteral("THSL"),
                                     QStringLiteral("THJE"), QStringLiteral("SRSL"), QStringLiteral("SRJE")};

std::vector<ReportField> orderFigures()
{
    return {numberField("DHSL", "订货|数量"), numberField("DHJE", "订货|金额"), numberField("YDSL", "已到货数量"),
            numberField("WDSL", "未到货数量")};
}

std::vector<ReportField> receiptFigures()
{
    return {numberField("RKSL", "采购入库|数量"), numberField("RKJE", "采购入库|金额"), numberField("THSL", "采购退货|数量"),
            numberField("THJE", "采购退货|金额"), numberField("SRSL", "实际入库|数量"), numberField("SRJE", "实际入库|金额")};
}

// Receipts, then returns into the rows of their keys; the net figures last.
template <class MakePass>
void receiptsLessReturns(db::Connection &c, ReportTable &t, MakePass make)
{
    // The column numbers given to make count from 0, the first sum; make moves them past its own
    // key columns.
    business::runPass(c, t, make(QStringLiteral("RKD_ZB Z,RKD_MX M"), business::passColumns({{"RKSL", Move::Add}, {"RKJE", Move::Add}}, 0)));
    business::runPass(c, t, make(QStringLiteral("THD_ZB Z,THD_MX M"), business::passColumns({{"THSL", Move::Add}, {"THJE", Move::Add}}, 0)));
    // Runs after both passes, since either may have supplied the figures of a row. Each net figure
    // is first set to the received value, then lowered by the returned one: 10 received and 3
    // returned give SRSL 10, then 7.
    for (int r = 0; r < t.rowCount(); ++r) {
        t.setValue(r, QStringLiteral("SRSL"), t.number(r, QStringLiteral("RKSL")));
        t.add(r, QStringLiteral("SRSL"), -t.number(r, QStringLiteral("THSL")));
        t.setValue(r, QStringLiteral("SRJE"), t.number(r, QStringLiteral("RKJE")));
        t.add(r, QStringLiteral("SRJE"), -t.number(r, QStringLiteral("THJE")));
    }
}

// Turns sum positions into result columns. By 2, RKSL moves from 0 to 2 and RKJE from 1 to 3; by
// 6, they land on 6 and 7.
std::vector<PassColumn> shifted(std::vector<PassColumn> v, int by)
{
    for (PassColumn &p : v)
        p.column += by;
    return v;
}

} // namespace

QStringList orderGroupings()
{
    // Each text must match a branch of purchaseGrouping exactly, or the choice ends with an empty
    // key.
    return {QStringLiteral("部门"), QStringLiteral("日期"), QStringLiteral("年月"), QStringLiteral("供货商"), QStringLiteral("经办人")};
}

QStringList receiptGroupings()
{
    return {QStringLiteral("部门"), QStringLiteral("日期"), QStringLiteral("年月"), QStringLiteral("类别"), QStringLiteral("供货商"),
            QStringLiteral("经办人")};
}

// The choice is only compared with fixed texts and never enters the SQL; the expressions that do
// are set here.
PurchaseGrouping purchaseGrouping(db::Connection &c, const QString &choice)
{
    PurchaseGrouping g;
    g.choice = choice;
    if (choice == QStringLiteral("部门")) {
        g.key = QStringLiteral("Z.BMBM");
        g.name = QStringLiteral("Z.BMMC");
    } else if (choice == QStringLiteral("日期")) {
        // Key and name are the same formatted text, so bills of one day share a row whatever time
        // of day RQ holds.
        g.key = g.name = c.dialect().formatDate(QStringLiteral("Z.RQ"), db::DatePart::Day);
        g.dateLike = true;
    } else if (choice == QStringLiteral("年月")) {
        g.key = g.name = c.dialect().formatDate(QStringLiteral("Z.RQ"), db::DatePart::DottedMonth);
        g.dateLike = true;
    } else if (choice == QStringLiteral("类别")) {
        // The join on S.LB is an inner one: goods whose LB has no row in BM_SPLB drop out of this
        // grouping, so its totals can be lower than those of the others.
        g.key = QStringLiteral("L.BM");
        g.name = QStringLiteral("L.MC");
        g.extraTable = QStringLiteral(",BM_SPLB L");
        g.extraJoin = QStringLiteral(" and S.LB=L.BM");
    } else if (choice == QStringLiteral("供货商")) {
        g.key = QStringLiteral("Z.DWBM");
        g.name = QStringLiteral("Z.DWMC");
    } else if (choice == QStringLiteral("经办人")) {
        g.key = QStringLiteral("Z.JBRBM");
        g.name = QStringLiteral("Z.JBRMC");
    }
    return g;
}

std::vector<ReportField> orderSummaryFields()
{
    // BM and MC have empty captions here, as what they show depends on the grouping.
    std::vector<ReportField> f{textField("BM", "", 15), textField("MC", "", 50)};
    for (const ReportField &x : orderFigures())
        f.push_back(x);
    return f;
}

void orderSummary(db::Connection &c, ReportTable &t, const ReportScope &s, const PurchaseGrouping &g)
{
    // Figures are assigned by position, so the sums and the passColumns list must keep the same
    // order: after key and name, column 2 is DHSL, 3 DHJE, 4 YDSL and 5 WDSL.
    business::runPass(c, t,
                      groupedPass(QStringLiteral("DHD_ZB Z,DHD_MX M"), g, common(c, s, false),
                                  QStringLiteral("sum(M.SL),sum(M.JE),sum(M.YDSL),sum(M.WDSL)"),
                                  business::passColumns({{"DHSL", Move::Add}, {"DHJE", Move::Add}, {"YDSL", Move::Add}, {"WDSL", Move::Add}}, 2)));
    closeSummary(t, kOrderFigures, g.dateLike);
}

std::vector<ReportField> orderDetailFields(const QStringList &attrCaptions)
{
    std::vector<ReportField> f = business::goodsFields(attrCaptions, 30, 50);
    for (const ReportField &x : orderFigures())
        f.push_back(x);
    return f;
}

void orderDetail(db::Connection &c, ReportTable &t, const ReportScope &s)
{
    // Behind the six goods columns the same four sums occupy 6 to 9. Unlike the summary, this
    // report applies the category.
    business::runPass(c, t,
                      goodsPass(QStringLiteral("DHD_ZB Z,DHD_MX M"), common(c, s, true),
                                QStringLiteral("sum(M.SL),sum(M.JE),sum(M.YDSL),sum(M.WDSL)"),
                                business::passColumns({{"DHSL", Move::Add}, {"DHJE", Move::Add}, {"YDSL", Move::Add}, {"WDSL", Move::Add}}, 6)));
    closeGoods(t, kOrderFigures);
}

std::vector<ReportField> receiptSummaryFields()
{
    std::vector<ReportField> f{textField("BM", "", 15), textField("MC", "", 50)};
    for (const ReportField &x : receiptFigures())
        f.push_back(x);
    return f;
}

void receiptSummary(db::Connection &c, ReportTable &t, const ReportScope &s, const PurchaseGrouping &g)
{
    // Built once for both passes, so receipts and returns are cut by the same dates, department
    // and condition.
    const SqlCondition w = common(c, s, false);
    receiptsLessReturns(c, t, [&](const QString &tables, std::vector<PassColumn> values) {
        return groupedPass(tables, g, w, QStringLiteral("sum(M.SL),sum(M.JE)"), shifted(std::move(values), 2));
    });
    closeSummary(t, kReceiptFigures, g.dateLike);
}

std::vector<ReportField> receiptDetailFields(const QStringList &attrCaptions)
{
    std::vector<ReportField> f = business::goodsFields(attrCaptions, 30, 50);
    for (const ReportField &x : receiptFigures())
        f.push_back(x);
    return f;
}

void receiptDetail(db::Connection &c, ReportTable &t, const ReportScope &s)
{
    const SqlCondition w = common(c, s, true);
    receiptsLessReturns(c, t, [&](const QString &tables, std::vector<PassColumn> values) {
        return goodsPass(tables, w, QStringLiteral("sum(M.SL),sum(M.JE)"), shifted(std::move(values), 6));
    });
    closeGoods(t, kReceiptFigures);
}

std::vector<ReportField> priceAnalysisFields()
{
    // The order must equal that of the select in priceAnalysis, which fills the last three fields
    // by index.
    ReportField rq = textField("RQ", "单据日期", 10);
    return {textField("ID", "单据号码", 16), rq, textField("BMMC", "部门", 20), textField("DWMC", "供货商", 30),
            numberField("SL", "数量"), numberField("DJ", "单价"), numberField("JE", "金额")};
}

void priceAnalysis(db::Connection &c, ReportTable &t, const ReportScope &s, const QString &goodsCode)
{
    // No where clause comes earlier, so the text starts with one. s.condition, s.dept and
    // s.category are not applied here.
    SqlCondition w{QStringLiteral(" where Z.ID=M.ID and Z.SH=? and M.SPBM=?"), {T, goodsCode}};
    w += business::dateRange(QStringLiteral("Z.RQ"), s.from, s.to);
    // deptFilter yields text alone, so it is added to w.text and the bound values stay as they
    // are.
    w.text += core::deptFilter(QStringLiteral("Z.BMBM"), QStringLiteral("and"), s.loginName, s.deptRights);
    db::Rows rows = c.query(QStringLiteral("select Z.ID,Z.RQ,Z.BMMC,Z.DWMC,M.SL,M.DJ,M.JE from RKD_ZB Z,RKD_MX M") + w.text +
                                QStringLiteral(" order by M.DJ,Z.RQ,Z.ID"),
                            w.params);
    while (rows.next()) {
        const int r = t.appendRow();
        t.setValue(r, QStringLiteral("ID"), rows.value(0));
        t.setValue(r, QStringLiteral("RQ"), db::toDateTime(rows.value(1)).toString(QStringLiteral("yyyy/MM/dd")));
        t.setValue(r, QStringLiteral("BMMC"), rows.value(2));
        t.setValue(r, QStringLiteral("DWMC"), rows.value(3));
        // Columns 4 to 6 are SL, DJ and JE in both the field list and the select. A null stays an
        // empty value, so a missing price does not turn into 0.
        for (int i = 4; i < 7; ++i)
            t.setValue(r, t.fields().at(std::size_t(i)).name, rows.value(i).isNull() ? QVariant() : QVariant(rows.value(i).toDouble()));
    }
}

std::vector<ReportField> transferFields(const QStringList &attrCaptions)
{
    std::vector<ReportField> f = business::goodsFields(attrCaptions, 30, 30);
    f.push_back(numberField("DBSL", "调拨数量"));
    f.push_back(numberField("DBJE", "调拨金额"));
    f.push_back(numberField("DBCB", "调拨成本"));
    f.push_back(numberField("DBCE", "调拨差额"));
    return f;
}

void transferReport(db::Connection &c, ReportTable &t, const ReportScope &s, const QString &outDept, const QString &inDept)
{
    const QString all = QStringLiteral("%");
    SqlCondition w{QStringLiteral(" and Z.SH=?"), {T}};
    w += business::dateRange(QStringLiteral("Z.RQ"), s.from, s.to);
    // Each side: a chosen department by code prefix, or the operator's departments.
    for (const auto &[column, chosen] : {std::pair{QStringLiteral("Z.DCBMBM"), outDept}, {QStringLiteral("Z.DRBMBM"), inDept}}) {
        // Only a side left at "%" gets the rights filter here; the condition for a chosen code is
        // not given the operator's rights.
        if (chosen == all)
            w.text += core::deptFilter(column, QStringLiteral("and"), s.loginName, s.deptRights);
        else
            w += business::categoryCondition(c, column, chosen);
    }
    // With one side at "%", that side already carries the rights filter. When both are chosen, no
    // rights test has been added yet, so it happens here.
    if (outDept != all && inDept != all) {
        // Two chosen departments: the operator must see at least one side.
        const QString a = core::deptFilter(QStringLiteral("Z.DCBMBM"), QString(), s.loginName, s.deptRights);
        // Both filters are made with an empty joiner, so they can stand inside the parentheses
        // with "or" between them.
        const QString b = core::deptFilter(QStringLiteral("Z.DRBMBM"), QString(), s.loginName, s.deptRights);
        // An empty filter is left out, since " and ( or " would break the SQL.
        if (!a.isEmpty())
            w.text += QStringLiteral(" and (") + a + QStringLiteral(" or ") + b + QLatin1Char(')');
    }
    w += business::categoryCondition(c, QStringLiteral("S.LB"), s.category);
    business::runPass(c, t,
                      goodsPass(QStringLiteral("DBD_ZB Z,DBD_MX M"), w, QStringLiteral("sum(M.SL),sum(M.JE),sum(M.DBCB),sum(M.DBCE)"),
                                business::passColumns({{"DBSL", Move::Add}, {"DBJE", Move::Add}, {"DBCB", Move::Add}, {"DBCE", Move::Add}}, 6)));
    // The same settings as closeGoods, but without its orderByKey call.
    Closing cl;
    cl.summed = {QStringLiteral("DBSL"), QStringLiteral("DBJE"), QStringLiteral("DBCB"), QStringLiteral("DBCE")};
    cl.sortField = false;
    cl.totalsField = QStringLiteral("SPMC");
    cl.totalsLabel = QStringLiteral("合  计");
    business::closeResult(t, cl);
}

} // namespace stock
