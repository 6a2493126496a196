/*
 * Builds the rows and column lists of the sales reports. A report has one function that names its
 * columns and another that runs grouped SQL and writes the results into a ReportTable by those
 * names, so the two must be changed together. Where several queries feed one report, rows meet on
 * a key, which puts sales, returns and stock of the same goods on one line. Most reports then call
 * closeResult and orderByKey; commission and receipts total and sort their own rows. SQL text and
 * its parameters must grow in the same order, because the placeholders are positional. Nothing is
 * kept between calls.
 */
#include "XS_ReportRules.h"

#include "core/BusinessLookups.h"
#include "core/RightsCheck.h"
#include "platform/db/Connection.h"
#include "platform/text/Decimal.h"

#include <algorithm>
#include <numeric>

namespace sales {

using business::Closing;
using business::FieldKind;
using business::Move;
using business::Pass;
using business::PassColumn;

namespace {

const QString T = QStringLiteral("T");
// Six columns, used both in select and in group by. Their order matches goodsFields and the
// positions that goodsNewRow reads, so the first sum in such a query is column 6. Adding a column
// here shifts the index given to passColumns in each goods report.
const QString kGoodsColumns = QStringLiteral("S.BM,S.MC,S.SX01,S.SX02,S.SX03,S.JLDW");

// Names are plain ASCII identifiers, while labels hold Chinese text and need the UTF-8 conversion.
// The function shares its name with the namespace in text::roundHalfAway; that still resolves,
// since a name before :: is looked up without regard to functions.
ReportField text(const char *name, const char *label, int width, bool visible = true)
{
    return {QString::fromLatin1(name), QString::fromUtf8(label), FieldKind::Text, width, visible, false};
}

ReportField num(const char *name, const char *label, int width = 10, bool visible = true)
{
    return {QString::fromLatin1(name), QString::fromUtf8(label), FieldKind::Number, width, visible, false};
}

ReportField rankField(int width = 6)
{
    return {QStringLiteral("IsMC"), QStringLiteral("名次"), FieldKind::Integer, width, true, true};
}

// Hidden helper column. The reports that leave it out of their field list and call closeResult set
// cl.sortField to false; the ones that include it keep the default.
ReportField sortField()
{
    return {QStringLiteral("Sort"), QString(), FieldKind::Integer, 4, false, false};
}

// sum(expr) rounded to the stored column's scale: SQLite adds REALs, so a
// stock of 1000 × 0.1 less 100 sums to 1e-12, not 0, and would pass "<>0".
QString roundedSum(db::Connection &c, const char *expr, const char *table, const char *column)
{
    // A negative scale means there is nothing to round to, and the bare sum is returned. With
    // scale 2, KCSL becomes round(sum(KCSL),2). Callers put the same string in select and having,
    // so the value tested is the value shown.
    const int scale = c.columnScale(QLatin1String(table), QLatin1String(column));
    const QString sum = QStringLiteral("sum(%1)").arg(QLatin1String(expr));
    return scale < 0 ? sum : QStringLiteral("round(%1,%2)").arg(sum).arg(scale);
}

// Applies the run's department and the operator's department rights to the given column. The
// column is passed in because the alias differs between queries: Z.BMBM on tickets, plain BMBM in
// the stock subquery.
SqlCondition deptOf(db::Connection &c, const ReportRun &run, const QString &column)
{
    return business::deptCondition(c, column, run.dept, run.loginName, run.deptRights);
}

// Goods code, name, attributes and unit: the first columns of the goods reports.
std::vector<ReportField> goodsFields(const QStringList &captions, const char *code = "SPBM", const char *name = "SPMC")
{
    // Code, name, three attributes and unit make six fields, parallel to kGoodsColumns. slowMovers
    // relies on that position when it fills cells by index.
    std::vector<ReportField> f{text(code, "商品编码", 15), text(name, "商品名称", 30)};
    for (const ReportField &a : attributeFields(captions))
        f.push_back(a);
    f.push_back(text("JLDW", "单位", 4));
    return f;
}

// Columns that closeResult is to total. XSMLL is left out because it is a percentage: rates of 10
// and 30 do not add up to a rate of 40.
const QStringList kSalesRange = {QStringLiteral("XSSL"), QStringLiteral("XSJE"), QStringLiteral("THSL"), QStringLiteral("THJE"),
                                 QStringLiteral("SXSL"), QStringLiteral("SXJE"), QStringLiteral("XSCB"), QStringLiteral("XSML")};

// The three arguments are group headings, joined to the caption with a bar, as in 销售出库|数量. Cost,
// margin and margin rate stand under the net heading because salesAndReturns has already taken the
// returns out of them.
std::vector<ReportField> netColumns(const char *sales, const char *returns, const char *net)
{
    const QString s = QString::fromUtf8(sales), r = QString::fromUtf8(returns), n = QString::fromUtf8(net);
    return {{QStringLiteral("XSSL"), s + QStringLiteral("|数量")}, {QStringLiteral("XSJE"), s + QStringLiteral("|金额")},
            {QStringLiteral("THSL"), r + QStringLiteral("|数量")}, {QStringLiteral("THJE"), r + QStringLiteral("|金额")},
            {QStringLiteral("SXSL"), n + QStringLiteral("|数量")}, {QStringLiteral("SXJE"), n + QStringLiteral("|金额")},
            {QStringLiteral("XSCB"), n + QStringLiteral("|成本")}, {QStringLiteral("XSML"), n + QStringLiteral("|毛利")},
            {QStringLiteral("XSMLL"), n + QStringLiteral("|毛利率(%)")}};
}

// The goods reports' totals row "合  计" under the name; rows by code.
void closeGoods(ReportTable &t, Closing &cl)
{
    // The caller sets what is summed and which extra columns are derived; only the place and text
    // of the totals label are fixed here. Ordering comes last, after closeResult has finished with
    // the rows.
    cl.totalsField = QStringLiteral("SPMC");
    cl.totalsLabel = QStringLiteral("合  计");
    business::closeResult(t, cl);
    business::orderByKey(t);
}

// Sales tickets, then returns merged into them by the key of column 0.
void salesAndReturns(db::Connection &c, ReportTable &t, const QString &select, const QString &from, const SqlCondition &where,
                     const QString &groupBy, std::vector<PassColumn> newRow, int first)
{
    // The select list, where clause and grouping serve both sides unchanged, which works because
    // the header is aliased Z and the lines M in either pair of tables. A return whose key has no
    // sale still gets a row through newRow.
    for (int side = 0; side < 2; ++side) {
        const QString tables = side == 0 ? QStringLiteral("XSD_ZB Z,XSD_MX M") : QStringLiteral("XTD_ZB Z,XTD_MX M");
        Pass p;
        // The parts are joined without separators: from must begin with a comma and where.text
        // with a space.
        p.sql = select + QStringLiteral(" from ") + tables + from + where.text + QStringLiteral(" group by ") + groupBy;
        p.params = where.params;
        p.newRow = newRow;
        // first is the index of the first sum, and the four names follow the select order SL, JE,
        // XSCB, XSML. Quantity and amount go to separate columns per side, but cost and margin
        // share theirs: a sales cost of 80 and a return cost of 20 leave 60 in XSCB. SXSL, SXJE
        // and XSMLL are not filled here; closeResult is asked for them through its flags.
        p.values = side == 0 ? business::passColumns({{"XSSL", Move::Set}, {"XSJE", Move::Set}, {"XSCB", Move::Add}, {"XSML", Move::Add}}, first)
                             : business::passColumns({{"THSL", Move::Set}, {"THJE", Move::Set}, {"XSCB", Move::Subtract}, {"XSML", Move::Subtract}}, first);
        business::runPass(c, t, p);
    }
}

} // namespace

// These strings are also the keys that grouping compares with, so a changed or added caption needs
// the same change there.
QStringList salesGroupings()
{
    return {QStringLiteral("部门"), QStringLiteral("日期"), QStringLiteral("年月"), QStringLiteral("客户"),
            QStringLiteral("经办人"), QStringLiteral("商品类别"), QStringLiteral("单位类别"), QStringLiteral("会员级别")};
}

// Turns a caption into the SQL fragments of a summary. The choice has to be one of salesGroupings;
// with another text the expression stays empty and the select list would start with a comma.
// Callers must have BM_SP as S and BM_WLDW as W in their from clause, since the extra joins refer
// to them.
Grouping grouping(db::Connection &c, const QString &choice)
{
    Grouping g;
    g.choice = choice;
    // A date has no separate code and name, so its expression is selected twice. Each grouping
    // thus yields exactly two columns, and the sums start at index 2 whatever was chosen.
    auto twice = [](const QString &e) { return e + QLatin1Char(',') + e; };
    if (choice == QStringLiteral("部门"))
        g.expression = QStringLiteral("Z.BMBM,Z.BMMC");
    else if (choice == QStringLiteral("日期")) {
        g.expression = twice(c.dialect().formatDate(QStringLiteral("Z.RQ"), db::DatePart::Day));
        g.dateLike = true;
    } else if (choice == QStringLiteral("年月")) {
        g.expression = twice(c.dialect().formatDate(QStringLiteral("Z.RQ"), db::DatePart::Month));
        g.dateLike = true;
    } else if (choice == QStringLiteral("客户"))
        g.expression = QStringLiteral("Z.DWBM,Z.DWMC");
    else if (choice == QStringLiteral("经办人"))
        g.expression = QStringLiteral("Z.JBRBM,Z.JBRMC");
    else if (choice == QStringLiteral("商品类别")) {
        // The extra table is an inner join: goods whose LB has no row in BM_SPLB drop out of this
        // grouping. The two groupings below behave the same way for LB and HYJB of W.
        g.expression = QStringLiteral("L.BM,L.MC");
        g.extraTable = QStringLiteral(",BM_SPLB L");
        g.extraJoin = QStringLiteral(" and S.LB=L.BM");
    } else if (choice == QStringLiteral("单位类别")) {
        g.expression = QStringLiteral("D.BM,D.MC");
        g.extraTable = QStringLiteral(",BM_DWLB D");
        g.extraJoin = QStringLiteral(" and W.LB=D.BM");
    } else if (choice == QStringLiteral("会员级别")) {
        g.expression = QStringLiteral("J.BM,J.MC");
        g.extraTable = QStringLiteral(",BM_HYJB J");
        g.extraJoin = QStringLiteral(" and W.HYJB=J.BM");
    }
    return g;
}

std::vector<ReportField> attributeFields(const QStringList &captions)
{
    std::vector<ReportField> out;
    // The default caption 属性1 to 属性3 is used only when the list is too short. A caption that is
    // present but empty stays empty.
    for (int i = 0; i < 3; ++i)
        out.push_back({QStringLiteral("SX0%1").arg(i + 1), captions.value(i, QStringLiteral("属性%1").arg(i + 1)), FieldKind::Text, 15,
                       true, false});
    return out;
}

// ---- Orders ----

std::vector<ReportField> orderSummaryFields()
{
    return {text("BM", "", 15), text("MC", "", 20), num("SL", "数量", 16), num("JE", "金额", 16)};
}

// One query gives one row per group. g supplies the select columns, the grouping and, for category
// groupings, an extra table with its join; the join text goes in before the first placeholder and
// carries no parameter of its own.
void orderSummary(db::Connection &c, ReportTable &t, const ReportRun &run, const Grouping &g)
{
    SqlCondition w{QStringLiteral(" where Z.ID=M.ID and Z.DWBM=W.BM and M.SPBM=S.BM") + g.extraJoin + QStringLiteral(" and Z.SH=?"), {T}};
    w += business::dateRange(QStringLiteral("Z.RQ"), run.from, run.to);
    // The caller's condition is inserted as it stands, so it can refer only to aliases of this
    // from clause: Z, M, W, S and the one added by g.
    w += run.condition;
    w += deptOf(c, run, QStringLiteral("Z.BMBM"));
    Pass p;
    p.sql = QStringLiteral("select ") + g.expression + QStringLiteral(",sum(M.SL),sum(M.JE) from XDD_ZB Z,XDD_MX M,BM_WLDW W,BM_SP S") +
            g.extraTable + w.text + QStringLiteral(" group by ") + g.expression;
    p.params = w.params;
    // Result columns 0 and 1 are the code and name from g.expression; the two sums after them are
    // columns 2 and 3.
    p.newRow = {{QStringLiteral("BM"), 0}, {QStringLiteral("MC"), 1}};
    p.values = business::passColumns({{"SL", Move::Set}, {"JE", Move::Set}}, 2);
    business::runPass(c, t, p);
    Closing cl;
    cl.summed = {QStringLiteral("JE")};
    cl.clearZeros = false;
    cl.sortField = false;
    // For a day or month BM and MC hold the same text, and the totals label goes into BM;
    // otherwise it stands under the name.
    cl.totalsField = g.dateLike ? QStringLiteral("BM") : QStringLiteral("MC");
    business::closeResult(t, cl);
    business::orderByKey(t);
}

std::vector<ReportField> orderDetailFields(const QStringList &captions)
{
    std::vector<ReportField> f = goodsFields(captions);
    f.push_back(num("SL", "数量"));
    f.push_back(num("JE", "金额"));
    return f;
}

// Works like orderSummary, but groups by goods and can be narrowed to a goods category. The six
// goods columns come first, so SL and JE are read from columns 6 and 7.
void orderDetail(db::Connection &c, ReportTable &t, const ReportRun &run)
{
    SqlCondition w{QStringLiteral(" where Z.ID=M.ID and Z.DWBM=W.BM and M.SPBM=S.BM and Z.SH=?"), {T}};
    w += business::dateRange(QStringLiteral("Z.RQ"), run.from, run.to);
    w += run.condition;
    w += deptOf(c, run, QStringLiteral("Z.BMBM"));
    w += business::categoryCondition(c, QStringLiteral("S.LB"), run.category);
    Pass p;
    p.sql = QStringLiteral("select ") + kGoodsColumns + QStringLiteral(",sum(M.SL),sum(M.JE) from XDD_ZB Z,XDD_MX M,BM_WLDW W,BM_SP S") +
            w.text + QStringLiteral(" group by ") + kGoodsColumns;
    p.params = w.params;
    p.newRow = business::goodsNewRow();
    p.values = business::passColumns({{"SL", Move::Set}, {"JE", Move::Set}}, 6);
    business::runPass(c, t, p);
    Closing cl;
    cl.summed = {QStringLiteral("SL"), QStringLiteral("JE")};
    cl.clearZeros = false;
    cl.sortField = false;
    closeGoods(t, cl);
}

// ---- Sales summary and detail ----

std::vector<ReportField> salesSummaryFields()
{
    std::vector<ReportField> f{text("BM", "", 15), text("MC", "", 20)};
    // The loop takes a copy of each field, since the width is changed before it is stored: the
    // rate column gets 16, the rest 10.
    for (ReportField n : netColumns("销售出库", "销售退货", "实际销售")) {
        n.width = n.name == QLatin1String("XSMLL") ? 16 : 10;
        f.push_back(n);
    }
    f.push_back(rankField());
    f.push_back(sortField());
    return f;
}

// One where clause is built and handed to salesAndReturns, which runs it on the sales tables and
// then on the returns tables. The conditions may therefore use only Z and M columns that exist in
// both.
void salesSummary(db::Connection &c, ReportTable &t, const ReportRun &run, const Grouping &g)
{
    SqlCondition w{QStringLiteral(" where Z.ID=M.ID and Z.DWBM=W.BM and M.SPBM=S.BM") + g.extraJoin + QStringLiteral(" and Z.SH=?"), {T}};
    w += business::dateRange(QStringLiteral("Z.RQ"), run.from, run.to);
    w += run.condition;
    w += deptOf(c, run, QStringLiteral("Z.BMBM"));
    salesAndReturns(c, t, QStringLiteral("select ") + g.expression + QStringLiteral(",sum(M.SL),sum(M.JE),sum(M.XSCB),sum(M.XSML)"),
                    QStringLiteral(",BM_WLDW W,BM_SP S") + g.extraTable, w, g.expression,
                    {{QStringLiteral("BM"), 0}, {QStringLiteral("MC"), 1}}, 2);
    Closing cl;
    cl.summed = kSalesRange;
    // Asks closeResult for the net quantity and amount and for the margin rate, which the passes
    // leave unset.
    cl.netColumns = true;
    cl.marginRate = true;
    cl.totalsField = g.dateLike ? QStringLiteral("BM") : QStringLiteral("MC");
    business::closeResult(t, cl);
    business::orderByKey(t);
}

std::vector<ReportField> salesDetailFields(const QStringList &captions)
{
    std::vector<ReportField> f = goodsFields(captions);
    for (const ReportField &n : netColumns("销售出库", "销售退货", "实际销售"))
        f.push_back(n);
    // Filled by the separate stock pass in salesDetail, not by the ticket queries, and not part of
    // kSalesRange.
    f.push_back(num("KCSL", "库存数量"));
    f.push_back(rankField());
    f.push_back(sortField());
    return f;
}

// The order of passes matters: sales and returns create the goods rows first, and the stock pass
// then only adds a figure to rows already there.
void salesDetail(db::Connection &c, ReportTable &t, const ReportRun &run)
{
    SqlCondition w{QStringLiteral(" where Z.ID=M.ID and Z.DWBM=W.BM and M.SPBM=S.BM and Z.SH=?"), {T}};
    w += business::dateRange(QStringLiteral("Z.RQ"), run.from, run.to);
    w += run.condition;
    w += deptOf(c, run, QStringLiteral("Z.BMBM"));
    w += business::categoryCondition(c, QStringLiteral("S.LB"), run.category);
    salesAndReturns(c, t, QStringLiteral("select ") + kGoodsColumns + QStringLiteral(",sum(M.SL),sum(M.JE),sum(M.XSCB),sum(M.XSML)"),
                    QStringLiteral(",BM_WLDW W,BM_SP S"), w, kGoodsColumns, business::goodsNewRow(), 6);
    // Current stock of the goods listed: a chosen department counts its
    // stock department (the parent of a section).
    Pass stock;
    const QString stockSum = roundedSum(c, "KCSL", "KC_KCDTB", "KCSL");
    stock.sql = QStringLiteral("select SPBM,") + stockSum + QStringLiteral(" from KC_KCDTB");
    // Both "%" and an empty department mean no single department was chosen. The stock is then
    // limited only by the operator's department rights.
    if (run.dept != QLatin1String("%") && !run.dept.isEmpty()) {
        // CostDept changes its argument in place, hence the copy; run itself is const.
        QString costDept = run.dept;
        BLL_2::CostDept(c, costDept);
        stock.sql += QStringLiteral(" where BMBM=?");
        stock.params << costDept;
    } else {
        stock.sql += core::deptFilter(QStringLiteral("BMBM"), QStringLiteral("where"), run.loginName, run.deptRights);
    }
    stock.sql += QStringLiteral(" group by SPBM having ") + stockSum + QStringLiteral("<>0");
    // Goods that have stock but neither sales nor returns in the period must not appear in this
    // report. Column 0, SPBM, finds the row and column 1 is the quantity.
    stock.onlyExisting = true;
    stock.values = {{QStringLiteral("KCSL"), 1}};
    business::runPass(c, t, stock);
    Closing cl;
    cl.summed = kSalesRange;
    cl.netColumns = true;
    cl.marginRate = true;
    closeGoods(t, cl);
}

// ---- Supplier analysis ----

std::vector<ReportField> supplierFields(const QStringList &captions)
{
    std::vector<ReportField> f = goodsFields(captions);
    for (auto [n, l] : {std::pair{"RKSL", "入库|数量"}, {"RKJE", "入库|金额"}, {"XSSL", "销售|数量"}, {"XSJE", "销售|金额"},
                        {"XSCB", "销售|成本"}, {"XSML", "销售|毛利"}, {"KCSL", "库存|数量"}, {"KCJE", "库存|金额"}})
        f.push_back(num(n, l));
    f.push_back(rankField());
    f.push_back(sortField());
    return f;
}

// Five passes fill one table keyed by goods: four over ticket tables for the period, then one over
// the stock. Because each pass supplies newRow, goods of the supplier that only have stock, or
// only a return, are listed as well.
void supplierAnalysis(db::Connection &c, ReportTable &t, const ReportRun &run, const QString &supplier, const QString &method)
{
    // Department and supplier apply to the ticket passes and to the stock query alike. That is why
    // the stock table is also aliased Z below: the same text must fit both.
    SqlCondition tail = deptOf(c, run, QStringLiteral("Z.BMBM"));
    tail += SqlCondition{QStringLiteral(" and S.GHSBM=?"), {supplier}};
    struct Side {
        const char *tables;
        bool sales;
        bool back;
    };
    // back marks the return tables, whose sums are subtracted. With 100 received, 30 sent back, 40
    // sold and 5 returned, RKSL ends at 70 and XSSL at 35.
    for (const Side side : {Side{"RKD_ZB Z,RKD_MX M", false, false}, Side{"THD_ZB Z,THD_MX M", false, true},
                            Side{"XSD_ZB Z,XSD_MX M", true, false}, Side{"XTD_ZB Z,XTD_MX M", true, true}}) {
        SqlCondition w{QStringLiteral(" where Z.ID=M.ID and M.SPBM=S.BM and Z.SH=?"), {T}};
        // The payment method narrows only the sales tables; receipts from and returns to the
        // supplier are counted in full. Empty and "%" both mean no restriction.
        if (side.sales && !method.isEmpty() && method != QLatin1String("%"))
            w += SqlCondition{QStringLiteral(" and Z.JSFSBM=?"), {method}};
        w += business::dateRange(QStringLiteral("Z.RQ"), run.from, run.to);
        w += tail;
        Pass p;
        // Only the sales sides select cost and margin. The column list in p.values has to follow
        // the same choice, four names against two, starting after the six goods columns.
        p.sql = QStringLiteral("select ") + kGoodsColumns +
                (side.sales ? QStringLiteral(",sum(M.SL),sum(M.JE),sum(M.XSCB),sum(M.XSML)") : QStringLiteral(",sum(M.SL),sum(M.JE)")) +
                QStringLiteral(" from ") + QString::fromLatin1(side.tables) + QStringLiteral(",BM_SP S") + w.text +
                QStringLiteral(" group by ") + kGoodsColumns;
        p.params = w.params;
        p.newRow = business::goodsNewRow();
        const Move m = side.back ? Move::Subtract : Move::Add;
        p.values = side.sales ? business::passColumns({{"XSSL", m}, {"XSJE", m}, {"XSCB", m}, {"XSML", m}}, 6) : business::passColumns({{"RKSL", m}, {"RKJE", m}}, 6);
        business::runPass(c, t, p);
    }
    // Stock has no period, so neither the date range nor the SH test is applied. Goods whose
    // rounded quantity is zero are dropped by having, even if an amount is left on them.
    Pass stock;
    const QString stockSum = roundedSum(c, "Z.KCSL", "KC_KCDTB", "KCSL");
    stock.sql = QStringLiteral("select ") + kGoodsColumns + QLatin1Char(',') + stockSum + QLatin1Char(',') +
                roundedSum(c, "Z.KCJE", "KC_KCDTB", "KCJE") + QStringLiteral(" from KC_KCDTB Z,BM_SP S where Z.SPBM=S.BM") +
                tail.text + QStringLiteral(" group by ") + kGoodsColumns + QStringLiteral(" having ") + stockSum +
                QStringLiteral("<>0");
    stock.params = tail.params;
    stock.newRow = business::goodsNewRow();
    stock.values = business::passColumns({{"KCSL", Move::Set}, {"KCJE", Move::Set}}, 6);
    business::runPass(c, t, stock);
    Closing cl;
    cl.summed = {QStringLiteral("RKSL"), QStringLiteral("RKJE"), QStringLiteral("XSSL"), QStringLiteral("XSJE"),
                 QStringLiteral("XSCB"), QStringLiteral("XSML"), QStringLiteral("KCSL"), QStringLiteral("KCJE")};
    closeGoods(t, cl);
}

// ---- Slow movers ----

std::vector<ReportField> slowMoverFields(const QStringList &captions)
{
    std::vector<ReportField> f = goodsFields(captions, "BM", "MC");
    f.push_back(num("XS_SL", "销售数量"));
    f.push_back(num("KC_SL", "库存数量"));
    f.push_back(num("KC_JE", "库存金额"));
    return f;
}

// Lists goods in stock whose sales in the period equal, stay below or do not exceed the typed
// number. Returns the text of the threshold really used, which differs from the input when that
// was blank or not a number.
QString slowMovers(db::Connection &c, ReportTable &t, const ReportRun &run, int op, const QString &typed)
{
    bool ok = false;
    QString text = typed.trimmed();
    double threshold = text.toDouble(&ok);
    if (!ok) {
        text = QStringLiteral("0");
        threshold = 0;
    }
    const SqlCondition stockDept = deptOf(c, run, QStringLiteral("BMBM"));
    const SqlCondition salesDept = deptOf(c, run, QStringLiteral("Z.BMBM"));
    const QString stockSum = roundedSum(c, "KCSL", "KC_KCDTB", "KCSL");
    SqlCondition q;
    // L is the goods with positive stock and X the sales per goods. The text is assembled from the
    // inside out, and parameters are added at the moment their text is: stock department,
    // category, dates, sales department, SH, threshold. Moving one piece without its parameters
    // would bind values to the wrong placeholders. LB is carried in L only for the final ordering.
    q.text = QStringLiteral("select L.BM,L.MC,L.SX01,L.SX02,L.SX03,L.JLDW,X.XS_SL,L.KC_SL,L.KC_JE from ("
                            "select S.BM,S.MC,S.SX01,S.SX02,S.SX03,S.JLDW,S.LB,K.KC_SL,K.KC_JE from BM_SP S "
                            "inner join (select SPBM,") + stockSum + QStringLiteral(" as KC_SL,") +
             roundedSum(c, "KCJE", "KC_KCDTB", "KCJE") + QStringLiteral(" as KC_JE from KC_KCDTB where KCSL>0") +
             stockDept.text + QStringLiteral(" group by SPBM having ") + stockSum + QStringLiteral(">0) K on S.BM=K.SPBM");
    q.params = stockDept.params;
    const SqlCondition cat = business::categoryCondition(c, QStringLiteral("S.LB"), run.category);
    // The category text continues an existing where clause, so a neutral 1=1 is put in front of
    // it. Without a category neither is needed.
    if (!cat.text.isEmpty()) {
        q.text += QStringLiteral(" where 1=1") + cat.text;
        q.params += cat.params;
    }
    // The sold quantity is compared with the typed threshold: rounded like the stock.
    q.text += QStringLiteral(") L left join (select M.SPBM,") + roundedSum(c, "M.SL", "XSD_MX", "SL") +
              QStringLiteral(" as XS_SL from XSD_ZB Z,XSD_MX M where Z.ID=M.ID");
    // Dates, department and SH are tested inside the subquery, not after the join. In the outer
    // where they would reject the null rows that stand for unsold goods, the very goods this
    // report looks for.
    q += business::dateRange(QStringLiteral("Z.RQ"), run.from, run.to);
    q += salesDept;
    q += SqlCondition{QStringLiteral(" and Z.SH=? group by M.SPBM) X on L.BM=X.SPBM where "), {T}};
    // Goods without a sale have a null XS_SL from the left join, and SQL comparisons with null do
    // not hold, so the null test is written out. With threshold 5, case 1 lists goods sold 4 times
    // or not at all, and the default case also those sold exactly 5 times.
    switch (op) {
    case 0:
        if (text != QLatin1String("0"))
            q += SqlCondition{QStringLiteral("X.XS_SL=?"), {threshold}};
        else
            q.text += QStringLiteral("(X.XS_SL is null or X.XS_SL=0)");
        break;
    case 1:
        q += SqlCondition{QStringLiteral("(X.XS_SL is null or X.XS_SL<?)"), {threshold}};
        break;
    default:
        q += SqlCondition{QStringLiteral("(X.XS_SL is null or X.XS_SL<=?)"), {threshold}};
        break;
    }
    q.text += QStringLiteral(" order by L.LB,L.BM");
    db::Rows rows = c.query(q.text, q.params);
    while (rows.next()) {
        const int r = t.appendRow();
        // Cells are filled by position: the nine selected columns must stay in the order of
        // slowMoverFields.
        for (int i = 0; i < 9; ++i)
            t.setValue(r, t.fields().at(std::size_t(i)).name, rows.value(i));
    }
    return text;
}

// ---- Goods flow ----

std::vector<ReportField> goodsFlowFields()
{
    // Thirteen fields in the order of the select list in goodsFlow, which copies them by index.
    return {text("ID", "单据号码", 16), text("RQ", "单据日期", 12), text("DWBM", "客户编码", 15), text("DWMC", "客户名称", 20),
            text("DZ", "地址", 20), text("DH", "电话", 12), text("SJ", "手机", 12), num("SL", "数量"), num("DJ", "单价"),
            num("JE", "金额"), num("XSCB", "销售成本"), num("XSML", "销售毛利"), text("BMMC", "部门", 12)};
}

// One row per ticket line of the given goods, newest first, with no grouping and no totals row.
// Address and phones come from the inner join with BM_WLDW, so a ticket whose DWBM is not found
// there is not listed.
void goodsFlow(db::Connection &c, ReportTable &t, const ReportRun &run, const QString &goodsCode)
{
    SqlCondition q{QStringLiteral("select Z.ID,Z.RQ,Z.DWBM,Z.DWMC,W.DZ,W.DH,W.SJ,M.SL,M.DJ,M.JE,M.XSCB,M.XSML,Z.BMMC "
                                  "from XSD_ZB Z,XSD_MX M,BM_WLDW W where Z.ID=M.ID and Z.DWBM=W.BM and Z.SH=?"),
                   {T}};
    q += business::dateRange(QStringLiteral("Z.RQ"), run.from, run.to);
    q += SqlCondition{QStringLiteral(" and M.SPBM=?"), {goodsCode}};
    q.text += core::deptFilter(QStringLiteral("Z.BMBM"), QStringLiteral("and"), run.loginName, run.deptRights);
    q.text += QStringLiteral(" order by Z.RQ desc,Z.ID desc");
    db::Rows rows = c.query(q.text, q.params);
    while (rows.next()) {
        const int r = t.appendRow();
        for (int i = 0; i < 13; ++i) {
            QVariant v = rows.value(i);
            // Column 1 is the ticket date. A value that converts to a date is formatted without
            // its time; other text is cut to its first ten characters and its dashes become
            // slashes, giving the same look.
            if (i == 1)
                v = v.toDateTime().isValid() ? v.toDateTime().toString(QStringLiteral("yyyy/MM/dd")) : v.toString().left(10).replace(QLatin1Char('-'), QLatin1Char('/'));
            t.setValue(r, t.fields().at(std::size_t(i)).name, v);
        }
    }
}

// ---- Commission ----

std::vector<ReportField> commissionFields(bool hideCost)
{
    // Hiding the cost only makes the two margin columns invisible. They stay in the list because
    // commission still writes to them.
    return {text("BM", "员工|编码", 8),
            text("MC", "员工|名称", 10),
            num("SL", "销售|数量", 12),
            num("JE", "销售|金额", 12),
            num("LR", "销售|毛利", 12, !hideCost),
            num("TC_SL", "数量提成"),
            num("TC_JE", "金额提成"),
            num("TC_LR", "毛利提成", 10, !hideCost),
            num("TC_HJ", "提成合计"),
            rankField(10)};
}

// Sums sales less returns per JBRBM, computes three commissions from the rates in Y, then adds
// them up, ranks the rows and appends a totals row. It counts and ranks every row of t, so t
// should be empty on entry.
void commission(db::Connection &c, ReportTable &t, const ReportRun &run, bool goodsRates, bool seeAll)
{
    QString rateTable, join;
    // Rates come either from the goods or from the employee. Both tables take the alias Y, so one
    // select list serves both. With goods rates, lines whose goods have no positive rate are
    // excluded altogether and do not count in SL, JE or LR either.
    if (goodsRates) {
        rateTable = QStringLiteral("BM_SP Y");
        join = QStringLiteral(" and M.SPBM=Y.BM and (Y.TCL_SL>0 or Y.TCL_JE>0 or Y.TCL_LR>0) and M.ZP=?");
    } else {
        rateTable = QStringLiteral("BM_YG Y");
        join = QStringLiteral(" and Z.JBRBM=Y.BM and M.ZP=?");
    }
    SqlCondition w{QStringLiteral(" where Z.ID=M.ID"), {}};
    w += deptOf(c, run, QStringLiteral("Z.BMBM"));
    w += business::dateRange(QStringLiteral("Z.RQ"), run.from, run.to);
    w += SqlCondition{join, {QStringLiteral("F")}};
    // Without the right to see all, the operator gets only the rows under his own code.
    if (!seeAll)
        w += SqlCondition{QStringLiteral(" and Z.JBRBM=?"), {run.operatorCode}};
    w += SqlCondition{QStringLiteral(" and Z.SH=?"), {T}};
    for (int side = 0; side < 2; ++side) {
        Pass p;
        // The quantity rate is an amount per unit, the other two are percentages: 10 units at 0.5
        // give 5, and an amount of 1000 at 2 gives 1000*2/100 = 20.
        p.sql = QStringLiteral("select Z.JBRBM,Z.JBRMC,sum(M.SL),sum(M.JE),sum(M.XSML),sum(M.SL*Y.TCL_SL),sum(M.JE*Y.TCL_JE/100.0),"
                               "sum(M.XSML*Y.TCL_LR/100.0) from ") +
                (side == 0 ? QStringLiteral("XSD_ZB Z,XSD_MX M,") : QStringLiteral("XTD_ZB Z,XTD_MX M,")) + rateTable + w.text +
                QStringLiteral(" group by Z.JBRBM,Z.JBRMC");
        p.params = w.params;
        p.newRow = {{QStringLiteral("BM"), 0}, {QStringLiteral("MC"), 1}};
        // Returns are subtracted from every figure, including the commissions, so a person with
        // more returns than sales ends with a negative commission.
        const Move m = side == 0 ? Move::Add : Move::Subtract;
        p.values = business::passColumns({{"SL", m}, {"JE", m}, {"LR", m}, {"TC_SL", m}, {"TC_JE", m}, {"TC_LR", m}}, 2);
        business::runPass(c, t, p);
    }
    const QStringList parts = {QStringLiteral("TC_SL"), QStringLiteral("TC_JE"), QStringLiteral("TC_LR")};
    double totals[4] = {0, 0, 0, 0};
    const int n = t.rowCount();
    for (int r = 0; r < n; ++r) {
        for (int i = 0; i < 3; ++i) {
            const double v = t.number(r, parts[i]);
            // Zero parts are blanked for display and not added, so a row whose three parts are all
            // zero gets no value written to TC_HJ. The ranking below relies on that to put such
            // rows last.
            if (v != 0)
                t.add(r, QStringLiteral("TC_HJ"), v);
            else
                t.setValue(r, parts[i], QVariant());
            totals[i] += v;
        }
        totals[3] += t.number(r, QStringLiteral("TC_HJ"));
    }
    // Ranks by total commission, the highest first; rows without one come last.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Equal commissions are ordered by BM, which makes the sequence repeatable. Ties do not share
    // a rank: totals of 30, 30 and 10 are numbered 1, 2 and 3.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QVariant x = t.value(a, QStringLiteral("TC_HJ")), y = t.value(b, QStringLiteral("TC_HJ"));
        if (x.isNull() != y.isNull())
            return !x.isNull();
        if (x.toDouble() != y.toDouble())
            return x.toDouble() > y.toDouble();
        return t.value(a, QStringLiteral("BM")).toString() < t.value(b, QStringLiteral("BM")).toString();
    });
    for (int i = 0; i < n; ++i)
        t.setValue(order[std::size_t(i)], QStringLiteral("IsMC"), i + 1);
    // Appended only after ranking, so the totals row has no rank and cannot take part in the sort.
    // n still counts the staff rows alone.
    const int total = t.appendRow();
    t.setValue(total, QStringLiteral("MC"), QStringLiteral("合计"));
    const QStringList all = parts + QStringList{QStringLiteral("TC_HJ")};
    // totals and all run in parallel, with TC_HJ at index 3. Rounding removes the noise of adding
    // doubles, such as 0.30000000000000004 for 0.1 + 0.2.
    for (int i = 0; i < 4; ++i)
        if (totals[i] != 0)
            t.setValue(total, all[i], text::roundHalfAway(totals[i], 6));
    // The totals row is stored last but shown first. The order passed on must name each stored row
    // once, n + 1 in all.
    order.insert(order.begin(), total);
    t.setOrder(std::move(order));
}

// ---- Hourly ----

std::vector<ReportField> hourlyFields()
{
    std::vector<ReportField> f{{QStringLiteral("SDBM"), QString(), FieldKind::Integer, 4, false, false},
                               {QStringLiteral("YYSD"), QStringLiteral("营业时段"), FieldKind::Text, 10, true, true}};
    for (const ReportField &n : netColumns("销售", "退货", "实际销售"))
        f.push_back(n);
    f.push_back(rankField());
    f.push_back(sortField());
    return f;
}

// Groups one day by hour. Both ends of the date range are run.from; run.to is not used.
void hourly(db::Connection &c, ReportTable &t, const ReportRun &run)
{
    // The cast turns the formatted hour, a text, into the integer that SDBM holds. The whole
    // expression is used in select and group by alike.
    const QString hour = QStringLiteral("cast(") + c.dialect().formatDate(QStringLiteral("Z.RQ"), db::DatePart::Hour) +
                         QStringLiteral(" as integer)");
    SqlCondition w{QStringLiteral(" where Z.ID=M.ID and M.SPBM=S.BM and Z.SH=?"), {T}};
    w += business::dateRange(QStringLiteral("Z.RQ"), run.from, run.from);
    w += deptOf(c, run, QStringLiteral("Z.BMBM"));
    w += business::categoryCondition(c, QStringLiteral("S.LB"), run.category);
    // Only one column precedes the sums here, hence 1 as the index of the first sum.
    salesAndReturns(c, t, QStringLiteral("select ") + hour + QStringLiteral(",sum(M.SL),sum(M.JE),sum(M.XSCB),sum(M.XSML)"),
                    QStringLiteral(",BM_SP S"), w, hour, {{QStringLiteral("SDBM"), 0}}, 1);
    // The query delivers only the hour number; its label is derived here. This has to come before
    // closeResult, which writes the totals label into the same YYSD column.
    for (int r = 0; r < t.rowCount(); ++r)
        t.setValue(r, QStringLiteral("YYSD"), business::hourLabel(t.value(r, QStringLiteral("SDBM")).toInt()));
    Closing cl;
    cl.summed = kSalesRange;
    cl.netColumns = true;
    cl.marginRate = true;
    cl.totalsField = QStringLiteral("YYSD");
    business::closeResult(t, cl);
    business::orderByKey(t);
}

// ---- Receipts ----

std::vector<Method> receiptMethods(db::Connection &c)
{
    std::vector<Method> out;
    // The order by BM also fixes the order of the amount columns, since receiptFields goes through
    // this list as it is.
    db::Rows r = c.query(QStringLiteral("select BM,MC from BM_JSFS where LX<9 and QY_FLAG=? order by BM"), {T});
    while (r.next())
        out.push_back({r.text(QStringLiteral("BM")), r.text(QStringLiteral("MC"))});
    return out;
}

QString receiptGroupLabel(int group)
{
    // Same order as the groups array in receipts: a group number picks the heading here and the
    // SQL column there. Out-of-range numbers are clamped, so -1 gives the first entry and 7 the
    // last.
    static const char *labels[] = {"经办人", "制单人", "审核人", "部门"};
    return QString::fromUtf8(labels[std::clamp(group, 0, 3)]);
}

std::vector<ReportField> receiptFields(const std::vector<Method> &methods, const QString &groupLabel)
{
    std::vector<ReportField> f{{QStringLiteral("MC"), groupLabel, FieldKind::Text, 10, true, false},
                               {QStringLiteral("HJ"), QStringLiteral("合计"), FieldKind::Number, 12, true, false}};
    // One column per method, named J plus its code. receipts builds the same names, so it must be
    // given the same methods list that made the table.
    for (const Method &m : methods)
        f.push_back({QStringLiteral("J") + m.code, m.name, FieldKind::Number, 12, true, false});
    return f;
}

// A cross table: groups down, methods across. Rows are keyed by the group's name rather than a
// code, so people with the same name share a row.
void receipts(db::Connection &c, ReportTable &t, const ReportRun &run, int group, const std::vector<Method> &methods)
{
    static const char *groups[] = {"Z.JBRMC", "Z.ZDR", "Z.SHR", "Z.BMMC"};
    const QString g = QString::fromLatin1(groups[std::clamp(group, 0, 3)]);
    SqlCondition w{QStringLiteral(" where Z.ID=J.ID and Z.SH=?"), {T}};
    w += business::dateRange(QStringLiteral("Z.RQ"), run.from, run.to);
    w += deptOf(c, run, QStringLiteral("Z.BMBM"));
    struct Side {
        const char *tables;
        double sign;
    };
    // sign makes the XTD amounts negative, while XSD and CZD count as positive: 500, 80 and 100
    // for one person and method give 520.
    for (const Side side : {Side{"XSD_ZB Z,XSD_JS J", 1}, Side{"XTD_ZB Z,XTD_JS J", -1}, Side{"CZD_ZB Z,CZD_JS J", 1}}) {
        db::Rows rows = c.query(QStringLiteral("select ") + g + QStringLiteral(",J.BM,sum(J.JSJE) from ") + QString::fromLatin1(side.tables) +
                                    w.text + QStringLiteral(" group by ") + g + QStringLiteral(",J.BM"),
                                w.params);
        while (rows.next()) {
            const QString field = QStringLiteral("J") + rows.value(1).toString();
            // A method without a column (disabled since, or of a kind not
            // listed) has no place in the result.
            if (!t.hasField(field))
                continue;
            const QString name = rows.value(0).toString();
            int r = t.findKey(name);
            // A negative result means the name has no row yet. The same name in a later table
            // finds the row made by an earlier one.
            if (r < 0) {
                r = t.appendRow();
                t.setValue(r, QStringLiteral("MC"), name);
            }
            t.add(r, field, side.sign * rows.value(2).toDouble());
        }
    }
    std::vector<double> totals(methods.size() + 1, 0.0);
    const int n = t.rowCount();
    for (int r = 0; r < n; ++r) {
        double sum = 0;
        // HJ is the sum of the listed methods only, so it always agrees with the columns shown
        // beside it. Zero amounts are blanked after being read.
        for (std::size_t i = 0; i < methods.size(); ++i) {
            const QString field = QStringLiteral("J") + methods[i].code;
            const double v = t.number(r, field);
            sum += v;
            totals[i] += v;
            if (v == 0)
                t.setValue(r, field, QVariant());
        }
        // A row whose methods cancel out, such as 50 and -50, keeps an empty HJ and is sorted with
        // the rows without a sum.
        if (sum != 0) {
            t.setValue(r, QStringLiteral("HJ"), text::roundHalfAway(sum, 6));
            totals.back() += sum;
        }
    }
    // Unlike in commission, the totals row joins the sort below. With a single person both rows
    // hold the same sum, and the stable sort keeps the later totals row underneath.
    const int total = t.appendRow();
    t.setValue(total, QStringLiteral("MC"), QStringLiteral("合计"));
    if (totals.back() != 0)
        t.setValue(total, QStringLiteral("HJ"), text::roundHalfAway(totals.back(), 6));
    for (std::size_t i = 0; i < methods.size(); ++i)
        if (totals[i] != 0)
            t.setValue(total, QStringLiteral("J") + methods[i].code, text::roundHalfAway(totals[i], 6));
    // Shown by HJ ascending: rows without a sum first.
    std::vector<int> order(std::size_t(t.rowCount()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QVariant x = t.value(a, QStringLiteral("HJ")), y = t.value(b, QStringLiteral("HJ"));
        if (x.isNull() != y.isNull())
            return x.isNull();
        return x.toDouble() < y.toDouble();
    });
    t.setOrder(std::move(order));
}

} // namespace sales
