/*
 * Supplies the column lists, the queries and the goods summary for looking at a shift and at past
 * handovers. The query functions return SQL text with its parameters for the caller to run,
 * whereas runShiftGoods runs its own passes and fills a ReportTable. Column names tie the parts
 * together: field lists, select results and pass targets must agree on them. Conditions are
 * appended to an existing where clause, so parameters have to be added in the order of their
 * question marks, and the sorting comes last.
 */
#include "ShiftReports.h"

#include "XS_ReportRules.h"
#include "platform/db/Connection.h"

namespace sales {

using business::Closing;
using business::FieldKind;
using business::Move;
using business::Pass;

namespace {

ReportField field(const char *name, const char *label, FieldKind kind = FieldKind::Number, int width = 10,
                  bool visible = true)
{
    return {QString::fromLatin1(name), QString::fromUtf8(label), kind, width, visible, false};
}

ReportField textField(const char *name, const char *label, int width, bool visible = true)
{
    return field(name, label, FieldKind::Text, width, visible);
}

// Spaces around the name and its case do not matter: " Admin " counts as the administrator.
bool isAdmin(const QString &loginName)
{
    return loginName.trimmed().toLower() == QLatin1String("admin");
}

} // namespace

// The text starts with " and", so it must follow an existing where condition. The prefix qualifies
// the column in joins, as "Z." does in runShiftGoods. An open shift adds no parameters and has no
// date limit, so bills left from earlier days still count; otherwise the range runs from today to
// today.
SqlCondition shiftScope(ShiftScope scope, const QDate &today, const QString &prefix)
{
    if (scope == ShiftScope::OpenShift)
        return {QStringLiteral(" and (%1ID_JBD is null or %1ID_JBD='')").arg(prefix), {}};
    return business::dateRange(prefix + QStringLiteral("RQ"), today, today);
}

// YYJE includes the recharge cash of XJ3 although that column is hidden at first. Counts and cash
// columns are null where ConfirmHandover had a zero to store.
std::vector<ReportField> handoverListFields()
{
    return {textField("ID", "单据编号", 16),
            textField("SJ", "交班时间", 19),
            textField("JBR", "交班人", 10),
            textField("GBR", "接班人", 10),
            field("SL1", "销售出库单|数量", FieldKind::Integer, 6),
            field("XJ1", "销售出库单|收现金"),
            field("SL2", "销售退货单|数量", FieldKind::Integer, 6),
            field("XJ2", "销售退货单|退现金"),
            field("SL3", "会员充值单|数量", FieldKind::Integer, 6),
            field("XJ3", "会员充值单|充现金", FieldKind::Number, 10, false),
            field("CSJE", "初始现金"),
            field("YYJE", "营业现金"),
            field("QXJE", "现金合计"),
            field("BBYE", "留存现金"),
            textField("BZ", "备注", 30),
            textField("RQ", "日期", 10, false),
            textField("BMBM", "部门", 10, false)};
}

SqlCondition handoverListQuery(db::Connection &c, const QDate &from, const QDate &to, const QString &chosenDept,
                               const ShiftOperator &op)
{
    // The condition 1=1 gives the appended parts a where clause to continue.
    SqlCondition q{QStringLiteral("select * from JBD_ZB where 1=1"), {}};
    q += business::dateRange(QStringLiteral("RQ"), from, to);
    // No chosen department is passed on as "%". The operator's login name and department rights go
    // along, so the result depends on who asks.
    q += business::deptCondition(c, QStringLiteral("BMBM"), chosenDept.isEmpty() ? QStringLiteral("%") : chosenDept,
                                 op.loginName, op.deptRights);
    q.text += QStringLiteral(" order by RQ,ID");
    return q;
}

// The columns match the rows ConfirmHandover writes to JBD_MX, one for each settlement method of
// the shift.
std::vector<ReportField> handoverLineFields()
{
    return {textField("ID", "单号", 16, false), field("XH", "序号", FieldKind::Integer, 4),
            textField("BM", "结算方式|编码", 4), textField("MC", "结算方式|名称", 20),
            field("SK", "收款"), field("TK", "退款"), field("YE", "余额")};
}

// A table name cannot be a bound parameter, so it is joined into the SQL text; it comes from this
// fixed list and not from input.
QString shiftDocTable(ShiftDocKind kind)
{
    switch (kind) {
    case ShiftDocKind::Tickets:
        return QStringLiteral("XSD_ZB");
    case ShiftDocKind::Returns:
        return QStringLiteral("XTD_ZB");
    default:
        return QStringLiteral("CZD_ZB");
    }
}

// One list serves the three kinds of document. It holds columns that a single kind may lack, and
// shiftDocFieldShown decides which of them apply.
std::vector<ReportField> shiftDocumentFields()
{
    return {textField("RQ", "单据日期", 19), textField("ID", "单据编号", 16), textField("ZY", "摘要", 30),
            textField("DWMC", "客户", 20), field("ZSL", "总数量"), field("ZJE", "总金额"),
            field("JE", "充值金额"), field("ZS", "赠送金额"), field("HJ", "合计"),
            field("TJE", "调减额"), field("YJS", "应结算"), field("XJS", "本次现付"),
            field("EJS", "已结算"), field("WJS", "未结算"), field("ZZK", "总折扣"),
            textField("JSFSMC", "结算方式", 10), textField("BMMC", "部门", 12), textField("JBRMC", "经办人", 10),
            textField("ZDR", "制单人", 10), textField("SHR", "审核人", 10), field("ZDZK", "整单折扣"),
            textField("SKQZ", "收款期至", 10), textField("FKQZ", "付款期至", 10), textField("BZ", "备注", 30)};
}

// Recharges use a list of permitted columns, so a column added to shiftDocumentFields stays hidden
// for them until it is named here. Tickets and returns work the other way round: a new column
// shows unless it is excluded below.
bool shiftDocFieldShown(ShiftDocKind kind, const QString &f)
{
    static const QStringList recharge{QStringLiteral("RQ"),     QStringLiteral("ID"),   QStringLiteral("ZY"),
                                      QStringLiteral("DWMC"),   QStringLiteral("JE"),   QStringLiteral("ZS"),
                                      QStringLiteral("HJ"),     QStringLiteral("JSFSMC"), QStringLiteral("BMMC"),
                                      QStringLiteral("JBRMC"),  QStringLiteral("ZDR"),  QStringLiteral("SHR"),
                                      QStringLiteral("BZ")};
    if (kind == ShiftDocKind::Recharges)
        return recharge.contains(f);
    if (f == QLatin1String("JE") || f == QLatin1String("ZS") || f == QLatin1String("HJ"))
        return false;
    // The due date for receiving belongs to tickets and the one for paying to returns, so each of
    // the two kinds shows one of them.
    if (f == QLatin1String("SKQZ"))
        return kind == ShiftDocKind::Tickets;
    if (f == QLatin1String("FKQZ"))
        return kind == ShiftDocKind::Returns;
    return true;
}

SqlCondition shiftDocumentsQuery(ShiftDocKind kind, ShiftScope scope, bool owing, const ShiftOperator &op,
                                 const QDate &today)
{
    SqlCondition q{QStringLiteral("select * from ") + shiftDocTable(kind) + QStringLiteral(" where BMBM=? and SHR=?"),
                   {op.dept, op.name}};
    // Recharges have no open amount: the box is hidden for them.
    if (owing && kind != ShiftDocKind::Recharges)
        q.text += QStringLiteral(" and WJS>0");
    // The date parameters of the scope follow department and name, as their question marks do. The
    // parts added around it carry no parameters and do not disturb that order.
    q += shiftScope(scope, today);
    q.text += QStringLiteral(" and SH='T' order by RQ,ID");
    return q;
}

QStringList shiftDocumentSums(ShiftDocKind kind)
{
    QStringList out;
    for (const char *f : {"ZSL", "ZJE", "ZSE", "ZHJ", "TJE", "YJS", "EJS", "WJS", "ZZK", "ZS"}) {
        const QString name = QString::fromLatin1(f);
        bool known = false;
        for (const ReportField &r : shiftDocumentFields())
            known = known || r.name == name;
        // The test against the field list is needed because shiftDocFieldShown answers true for
        // unknown names of tickets and returns. ZSE and ZHJ are not in that list and drop out
        // here.
        if (known && shiftDocFieldShown(kind, name))
            out << name;
    }
    return out;
}

// The attribute columns depend on the captions passed in and stand between name and unit. No pass
// of runShiftGoods writes SXSL, SXJE or XSMLL; they are left to the closing step.
std::vector<ReportField> shiftGoodsFields(const QStringList &attrCaptions)
{
    std::vector<ReportField> f{textField("SPBM", "商品编码", 15), textField("SPMC", "商品名称", 30)};
    for (const ReportField &a : attributeFields(attrCaptions))
        f.push_back(a);
    f.push_back(textField("JLDW", "单位", 4));
    for (auto [name, label] : {std::pair{"XSSL", "销售|数量"}, std::pair{"XSJE", "销售|金额"},
                               std::pair{"THSL", "退货|数量"}, std::pair{"THJE", "退货|金额"},
                               std::pair{"SXSL", "实际销售|数量"}, std::pair{"SXJE", "实际销售|金额"},
                               std::pair{"XSCB", "实际销售|成本"}, std::pair{"XSML", "实际销售|毛利"},
                               std::pair{"XSMLL", "实际销售|毛利率(%)"}, std::pair{"KCSL", "库存数量"}})
        f.push_back(field(name, label));
    return f;
}

void runShiftGoods(db::Connection &c, ReportTable &t, ShiftScope scope, const SqlCondition &category,
                   const ShiftOperator &op, const QDate &today)
{
    // Cost and margin are added to what a row already holds, so rows of an earlier run must be
    // gone first.
    t.clear();
    // The same condition and parameters serve both sides. The auditor's name is added after the
    // scope's parameters and before those of the category, in the order of the text.
    SqlCondition tail = shiftScope(scope, today, QStringLiteral("Z."));
    tail.text += QStringLiteral(" and Z.SHR=?");
    tail.params << op.name;
    tail += category;
    const QString groupBy = QStringLiteral(" group by S.BM,S.MC,S.SX01,S.SX02,S.SX03,S.JLDW");
    // Tickets come first, then returns. Both selects have the same shape, so the numbers below are
    // column positions: 0 to 5 describe the goods, 6 is quantity, 7 amount, 8 cost and 9 margin. A
    // column inserted into the select shifts them.
    for (int side = 0; side < 2; ++side) {
        Pass p;
        p.sql = QStringLiteral("select S.BM,S.MC,S.SX01,S.SX02,S.SX03,S.JLDW,sum(M.SL),sum(M.JE),sum(M.XSCB),sum(M.XSML) "
                               "from %1_ZB Z,%1_MX M,BM_SP S where Z.ID=M.ID and Z.SH='T' and M.SPBM=S.BM")
                    .arg(side == 0 ? QStringLiteral("XSD") : QStringLiteral("XTD")) +
                tail.text + groupBy;
        p.params = tail.params;
        p.newRow = {{QStringLiteral("SPBM"), 0}, {QStringLiteral("SPMC"), 1}, {QStringLiteral("SX01"), 2},
                    {QStringLiteral("SX02"), 3}, {QStringLiteral("SX03"), 4}, {QStringLiteral("JLDW"), 5}};
        if (side == 0)
            p.values = {{QStringLiteral("XSSL"), 6}, {QStringLiteral("XSJE"), 7}, {QStringLiteral("XSCB"), 8, Move::Add},
                        {QStringLiteral("XSML"), 9, Move::Add}};
        else
            p.values = {{QStringLiteral("THSL"), 6}, {QStringLiteral("THJE"), 7},
                        {QStringLiteral("XSCB"), 8, Move::Subtract}, {QStringLiteral("XSML"), 9, Move::Subtract}};
        business::runPass(c, t, p);
    }
    // The stock of the operator's stock department: a department below the
    // top level keeps its stock in its parent; the administrator sees all.
    Pass stock;
    const int scale = c.columnScale(QStringLiteral("KC_KCDTB"), QStringLiteral("KCSL"));
    // A negative scale leaves the sum unrounded. Otherwise the rounded sum is both shown and
    // tested in the having clause, so with scale 2 a remainder of 0.004 counts as no stock.
    const QString sum = scale < 0 ? QStringLiteral("sum(KCSL)") : QStringLiteral("round(sum(KCSL),%1)").arg(scale);
    stock.sql = QStringLiteral("select SPBM,") + sum + QStringLiteral(" from KC_KCDTB");
    if (!isAdmin(op.loginName)) {
        QString dept = op.dept;
        db::Rows r = c.query(QStringLiteral("select BM,CC,FL from BM_BM where BM=?"), {op.dept});
        // A department with CC 0 or null uses its own code and one with CC 1 or more uses FL. If
        // the department has no row in BM_BM, the operator's own code stays in use.
        if (r.next())
            dept = r.value(QStringLiteral("CC")).toInt() < 1 ? r.text(QStringLiteral("BM")) : r.text(QStringLiteral("FL"));
        stock.sql += QStringLiteral(" where BMBM=?");
        stock.params << dept;
    }
    stock.sql += QStringLiteral(" group by SPBM having ") + sum + QStringLiteral("<>0");
    // Stock only completes goods that the sales and return passes have listed; without this the
    // summary would take in goods that did not move in the shift.
    stock.onlyExisting = true;
    stock.values = {{QStringLiteral("KCSL"), 1}};
    business::runPass(c, t, stock);
    Closing cl;
    // The margin rate and the stock are not among the summed columns; a rate cannot be added up
    // over rows. Closing has to wait for the three passes, since it works on their finished rows.
    cl.summed = {QStringLiteral("XSSL"), QStringLiteral("XSJE"), QStringLiteral("THSL"), QStringLiteral("THJE"),
                 QStringLiteral("SXSL"), QStringLiteral("SXJE"), QStringLiteral("XSCB"), QStringLiteral("XSML")};
    cl.netColumns = true;
    cl.marginRate = true;
    cl.sortField = false;
    cl.totalsField = QStringLiteral("SPMC");
    business::closeResult(t, cl);
    business::orderByKey(t);
}

} // namespace sales
