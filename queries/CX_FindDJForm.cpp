/*
 * Builds a search over the head tables of business documents and shows the matches in a window
 * with the document kinds on the left and the found documents on the right. One table of column
 * layouts drives everything: which kinds are offered, which filters apply, which status texts the
 * SQL works out and which columns the grid shows. Picking a kind runs kindChanged, which sets
 * m_table, adjusts the filter controls and empties the result. tbHZClick then collects the
 * controls into a FindFilter, has findSelect turn it into SQL with parameters, and opens the
 * result. Printing, exporting and opening a document work on that result, so m_table and m_result
 * must describe the same kind.
 */
#include "CX_FindDJForm.h"

#include "QueryParts.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/Lookups.h"
#include "core/Periods.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "business/ReportFrame.h"
#include "platform/db/Dataset.h"
#include "platform/db/KeysetPager.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

namespace queries {

namespace {

// Titles a layout does not repeat.
QString defaultTitle(const QString &field)
{
    // Only titles that mean the same for several kinds belong here. A field missing from this map
    // is titled with its own name, so the bare item "SH-" ends up as a hidden column titled SH.
    static const std::map<QString, QString> titles = {
        {QStringLiteral("RQ"), QStringLiteral("单据日期")},   {QStringLiteral("ID"), QStringLiteral("单据编号")},
        {QStringLiteral("SHMC"), QStringLiteral("单据状态")}, {QStringLiteral("ZSL"), QStringLiteral("总数量")},
        {QStringLiteral("ZJE"), QStringLiteral("总金额")},    {QStringLiteral("BMMC"), QStringLiteral("部门")},
        {QStringLiteral("JBRMC"), QStringLiteral("经办人")},  {QStringLiteral("ZDR"), QStringLiteral("制单人")},
        {QStringLiteral("SHR"), QStringLiteral("审核人")},    {QStringLiteral("PZH"), QStringLiteral("凭证号")},
        {QStringLiteral("BZ"), QStringLiteral("备注")}};
    const auto it = titles.find(field);
    return it == titles.end() ? field : it->second;
}

// "FIELD title" items joined by ";": a "-" after the field hides it.
std::vector<FindColumn> parse(const char *layout)
{
    // For example, "DWMC 供货商" gives field DWMC with title 供货商, "ZCE- 总调拨差额" gives the hidden field
    // ZCE with its title, and "RQ" gives field RQ with the default title 单据日期. The title is
    // everything after the first space, so it may itself contain spaces but never a semicolon.
    std::vector<FindColumn> out;
    for (const QString &item : QString::fromUtf8(layout).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        FindColumn c;
        const QString t = item.trimmed();
        c.field = t.section(QLatin1Char(' '), 0, 0);
        c.title = t.section(QLatin1Char(' '), 1);
        if (c.field.endsWith(QLatin1Char('-'))) {
            c.field.chop(1);
            c.hidden = true;
        }
        if (c.title.isEmpty())
            c.title = defaultTitle(c.field);
        out.push_back(c);
    }
    return out;
}

// Built once on first use and never changed afterwards, so references into it stay valid for the
// rest of the run. A field name here is a contract with the SQL: it must come from the head
// table's own columns or from an alias that findSelect adds, such as SHMC or LXMC.
const std::map<QString, std::vector<FindColumn>> &layouts()
{
    static const std::map<QString, std::vector<FindColumn>> all = [] {
        const char *purchase = "RQ;ID;SH-;SHMC;DWMC 供货商;ZSL;ZJE;TJE 调减额;YJS 应结算;XJS 本次现付;EJS 已结算;WJS 未结算;ZZK 总折扣;"
                               "JSFSMC 结算方式;BMMC;JBRMC;ZDR;SHR;PZH;ZDZK 整单折扣(%);%1;BZ";
        // Fills the %1 slot of the shared purchase layout, as RKD_ZB and THD_ZB differ only in the
        // deadline column. The replacement looks for the two characters "%1", so the percent sign
        // in the title 整单折扣(%) is left alone. The returned bytes are a temporary that lives until
        // parse has copied its texts into the columns.
        auto withDeadline = [](const char *base, const char *deadline) {
            return QString::fromUtf8(base).replace(QStringLiteral("%1"), QString::fromUtf8(deadline)).toUtf8();
        };
        std::map<QString, std::vector<FindColumn>> m;
        m[QStringLiteral("RKD_ZB")] = parse(withDeadline(purchase, "FKQZ 付款期至").constData());
        m[QStringLiteral("THD_ZB")] = parse(withDeadline(purchase, "SKQZ 收款期至").constData());
        m[QStringLiteral("XSD_ZB")] = parse("RQ;ID;SH-;SHMC;DWMC 客户;ZSL;ZJE;TJE 调减额;YJS 应结算;XJS 本次现付;EJS 已结算;WJS 未结算;ZZK 总折扣;"
                                            "ZCB 总成本;ZML 总毛利;JSFSMC 结算方式;BMMC;JBRMC;ZDR;SHR;PZH;ZDZK 整单折扣(%);SKQZ 收款期至;"
                                            "JQH 机器号;BZ");
        m[QStringLiteral("XTD_ZB")] = parse("RQ;ID;SH-;SHMC;DWMC 客户;ZSL;ZJE;TJE 调减额;YJS 应结算;XJS 本次现付;EJS 已结算;WJS 未结算;ZZK 总折扣;"
                                            "JSFSMC 结算方式;BMMC;JBRMC;ZDR;SHR;PZH;ZDZK 整单折扣(%);FKQZ 付款期至;JQH 机器号;BZ");
        m[QStringLiteral("DHD_ZB")] = parse("RQ;ID;SH-;SHMC;ZZ-;ZZMC 整单终止;DWMC 供货商;ZSL;ZJE;YJS 预付款|应结算;EJS 预付款|已结算;"
                                            "WJS 预付款|未结算;BMMC;JBRMC;DHDD 到货地点;LXR 联系人;LXDH 联系电话;HTH 合同号;ZDR;SHR;BZ");
        m[QStringLiteral("XDD_ZB")] = parse("RQ;ID;SH-;SHMC;DWMC 客户;ZSL;ZJE;YJS 预收款|应结算;EJS 预收款|已结算;WJS 预收款|未结算;BMMC;JBRMC;"
                                            "ZDR;SHR;BZ");
        m[QStringLiteral("BHD_ZB")] = parse("RQ;ID;SH-;SHMC;ZSL;ZJE;BMMC;JBRMC;ZDR;SHR;ID_XDD 销售订货单号;BZ");
        for (const char *t : {"BSD_ZB", "BYD_ZB", "PDD_ZB"})
            m[QLatin1String(t)] = parse("RQ;ID;SH-;SHMC;ZSL;ZJE;BMMC;JBRMC;ZDR;SHR;PZH;BZ");
        m[QStringLiteral("TZD_ZB")] = parse("RQ;ID;SH-;SHMC;ZJE;BMMC;JBRMC;ZDR;SHR;PZH;BZ");
        m[QStringLiteral("DBD_ZB")] = parse("RQ;ID;SH-;SHMC;QR-;QRMC 确认状态;DCBMMC 调出部门;DRBMMC 调入部门;ZSL;ZJE;ZCE- 总调拨差额;JBRMC;ZDR;"
                                            "SHR;QRR 确认人;PZH;BZ");
        m[QStringLiteral("CLD_ZB")] = parse("RQ;ID;SH-;SHMC;SPBM 商品编码;SPMC 商品名称;SX01 SX01;SX02 SX02;JLDW 单位;SL 数量;BMMC;JBRMC;ZDR;"
                                            "SHR;BZ");
        m[QStringLiteral("TJD_ZB")] = parse("RQ;ID;SH-;SHMC;SSSJ1 起始日期;SSSJ2 终止日期;BMMC;JBRMC;ZDR;SHR;BZ");
        m[QStringLiteral("FKD_ZB")] = parse("RQ;ID;SH-;SHMC;DWMC 往来单位;ZJE 实付金额;TJE 调减额;EJS 已结算;WJS 未结算;JSFSMC 结算方式;BJ-;"
                                            "BJMC 预付款;BMMC;JBRMC;ZDR;SHR;PZH;BZ");
        m[QStringLiteral("SKD_ZB")] = parse("RQ;ID;SH-;SHMC;DWMC 往来单位;ZJE 实收金额;TJE 调减额;EJS 已结算;WJS 未结算;JSFSMC 结算方式;BJ-;"
                                            "BJMC 预收款;BMMC;JBRMC;ZDR;SHR;PZH;BZ");
        m[QStringLiteral("HXD_ZB")] = parse("RQ;ID;SH-;SHMC;LX-;LXMC 核销类型;DWMC 往来单位;ZJE 总金额;BMMC;JBRMC;ZDR;SHR;PZH;BZ");
        for (const char *t : {"SRD_ZB", "ZCD_ZB"})
            m[QLatin1String(t)] = parse("RQ;ID;SH-;SHMC;DWMC 往来单位;ZJE 总金额;EJS 已结算;WJS 未结算;JSFSMC 结算方式;BMMC;JBRMC;ZDR;SHR;PZH;BZ");
        m[QStringLiteral("ZZD_ZB")] = parse("RQ;ID;SH-;SHMC;ZC_KMQC 付款帐户;ZR_KMQC 收款帐户;JE 金额;ZPH 支票号;BMMC;ZDR;SHR;PZH;BZ");
        m[QStringLiteral("FSD_ZB")] = parse("RQ;ID;SH-;SHMC;ZJE 总金额;JSFSMC 结算方式;BMMC;JBRMC;ZDR;SHR;PZH;BZ");
        m[QStringLiteral("TXD_ZB")] = parse("RQ;ID;SH-;SHMC;KMQC 摊销帐户;ZJE 金额;BMMC;JBRMC;ZDR;SHR;PZH;BZ");
        m[QStringLiteral("CZD_ZB")] = parse("RQ;ID;SH-;SHMC;DWMC 客户;JE 充值金额;ZS 赠送金额;HJ 合计;JSFSMC 结算方式;BMMC;JBRMC;ZDR;SHR;PZH;BZ");
        m[QStringLiteral("DFD_ZB")] = parse("RQ;ID;SH-;SHMC;DWMC 客户;DXJF 兑现积分;BMMC;JBRMC;ZDR;SHR;BZ");
        m[QStringLiteral("JBD_ZB")] = parse("ID 单据编号;SJ 交班时间;BMMC 部门;JBR 交班人;GBR 接班人;SL1 销售出库单|数量;XJ1 销售出库单|收现金;"
                                            "SL2 销售退货单|数量;XJ2 销售退货单|退现金;SL3 会员充值单|数量;XJ3 会员充值单|充现金;CSJE 初始现金;"
                                            "YYJE 营业现金;QXJE 现金合计;BBYE 留存现金;BZ 备注");
        return m;
    }();
    return all;
}

// ZSL and SL are listed here as well, but bindResult takes them out again before it fixes two
// decimals, so quantities keep the grid's default format.
bool isMoney(const QString &field)
{
    static const QStringList money{QStringLiteral("ZJE"), QStringLiteral("TJE"), QStringLiteral("YJS"), QStringLiteral("XJS"),
                                   QStringLiteral("EJS"), QStringLiteral("WJS"), QStringLiteral("ZZK"), QStringLiteral("ZCB"),
                                   QStringLiteral("ZML"), QStringLiteral("ZCE"), QStringLiteral("JE"),  QStringLiteral("ZS"),
                                   QStringLiteral("HJ"),  QStringLiteral("XJ1"), QStringLiteral("XJ2"), QStringLiteral("XJ3"),
                                   QStringLiteral("CSJE"), QStringLiteral("YYJE"), QStringLiteral("QXJE"), QStringLiteral("BBYE"),
                                   QStringLiteral("ZSL"), QStringLiteral("SL")};
    return money.contains(field);
}

// The general list holds more fields than most kinds have. Callers match it against the layout:
// for TZD_ZB only ZJE remains, for BSD_ZB ZSL and ZJE.
QStringList footerSums(const QString &table)
{
    if (table == QLatin1String("JBD_ZB"))
        return {QStringLiteral("XJ1"), QStringLiteral("XJ2"), QStringLiteral("XJ3"), QStringLiteral("YYJE")};
    return QStringLiteral("ZSL,ZJE,TJE,YJS,XJS,EJS,WJS,ZZK,ZCB,ZML,ZS").split(QLatin1Char(','));
}

// Which amount columns are costs, shown only with the cost right.
QStringList costColumns(const QString &table)
{
    // On sales tickets only the cost and the gross profit are withheld and the sales amounts stay
    // visible. For the kinds in purchaseSide the document amounts themselves are withheld, while
    // the quantity ZSL stays. Names in the list that a layout lacks have no effect.
    if (table == QLatin1String("XSD_ZB"))
        return {QStringLiteral("ZCB"), QStringLiteral("ZML")};
    static const QStringList purchaseSide{QStringLiteral("DHD_ZB"), QStringLiteral("RKD_ZB"), QStringLiteral("THD_ZB"),
                                          QStringLiteral("BSD_ZB"), QStringLiteral("BYD_ZB"), QStringLiteral("DBD_ZB"),
                                          QStringLiteral("PDD_ZB"), QStringLiteral("BHD_ZB")};
    if (purchaseSide.contains(table))
        return QStringLiteral("ZJE,ZSE,ZHJ,TJE,YJS,XJS,EJS,WJS,ZCE,ZZK").split(QLatin1Char(','));
    return {};
}

// Escapes the code before adding the wildcard, so a % or _ inside it matches literally. Because
// the match is by prefix, a choice covers everything below it in the code tree: "01" becomes "01%"
// and also finds "0102".
QString likePrefix(const QString &code)
{
    return db::Dialect::escapeLike(code) + QLatin1Char('%');
}

} // namespace

// The names come out in the sort order of the map keys, not in the order in which the layouts are
// written.
const QStringList &findTables()
{
    static const QStringList t = [] {
        QStringList out;
        for (const auto &[table, columns] : layouts())
            out << table;
        return out;
    }();
    return t;
}

// An unknown or empty table gives an empty layout rather than an error. Both possible results are
// static, so callers may hold the reference.
const std::vector<FindColumn> &findLayout(const QString &table)
{
    static const std::vector<FindColumn> none;
    const auto it = layouts().find(table);
    return it == layouts().end() ? none : it->second;
}

// Used in two places that have to agree: kindChanged disables the goods controls for these kinds,
// and findSelect leaves out the goods and category conditions, which would otherwise look for a
// lines table.
bool findWithoutGoods(const QString &table)
{
    static const QStringList t = QStringLiteral("FKD_ZB,SKD_ZB,HXD_ZB,CZD_ZB,SRD_ZB,ZCD_ZB,ZZD_ZB,FSD_ZB,TXD_ZB,DFD_ZB,JBD_ZB")
                                     .split(QLatin1Char(','));
    return t.contains(table);
}

// Appends one condition after another to "where 1=1", so each piece can start with " and " whether
// or not others precede it. The placeholders are positional: every value must be added to params
// in the same order as its ? appears in the text. No order by is added here, because tbHZClick
// hands the sort columns to openResult separately.
business::SqlCondition findSelect(db::Connection &c, const FindFilter &f)
{
    business::SqlCondition q;
    // The table name goes into the SQL text itself and cannot be a parameter, so only names that
    // have a layout get past this point. For others the returned text is empty.
    if (!layouts().count(f.table))
        return q;
    const std::vector<FindColumn> &layout = findLayout(f.table);
    // Optional parts of the statement depend on the layout, so adding a column such as QRMC or
    // DWMC to a kind also switches on the matching SQL below, which then needs Z.QR or Z.DWBM in
    // that table.
    auto has = [&](const char *field) {
        for (const FindColumn &col : layout)
            if (col.field == QLatin1String(field))
                return true;
        return false;
    };
    // The shown states are worked out in the statement.
    QString computed;
    if (f.table != QLatin1String("JBD_ZB"))
        computed += QStringLiteral(",case when Z.SH='T' then '已审核' else '待审核' end as SHMC");
    if (has("ZZMC"))
        computed += QStringLiteral(",case when Z.ZZ='T' then '是' else '否' end as ZZMC");
    if (has("BJMC"))
        computed += QStringLiteral(",case when Z.BJ='T' then '是' else '否' end as BJMC");
    if (has("QRMC"))
        computed += QStringLiteral(",case when Z.QR='T' then '已确认' else '待确认' end as QRMC");
    // The alias must equal the layout's field name for the grid to find the value. A row with LX
    // '1' shows 预付冲应付, and an LX outside 0 to 2 shows an empty text.
    if (has("LXMC"))
        computed += QStringLiteral(",case when Z.LX='0' then '预收冲应收' when Z.LX='1' then '预付冲应付' when Z.LX='2' then '应收冲应付' "
                                   "else '' end as LXMC");
    q.text = QStringLiteral("select Z.*") + computed + QStringLiteral(" from ") + f.table + QStringLiteral(" Z where 1=1");
    q += business::dateRange(QStringLiteral("Z.RQ"), f.from, f.to);
    // A transfer has two departments. The outgoing one goes through deptCondition with the login
    // name and department rights; the incoming one is a plain prefix match, skipped when the
    // choice is empty or "%", which stands for all.
    if (f.table == QLatin1String("DBD_ZB")) {
        q += business::deptCondition(c, QStringLiteral("Z.DCBMBM"), f.dept, f.loginName, f.deptRights);
        if (!f.dept2.isEmpty() && f.dept2 != QLatin1String("%")) {
            q.text += QStringLiteral(" and ") + c.dialect().likeClause(QStringLiteral("Z.DRBMBM"));
            q.params << likePrefix(f.dept2);
        }
    } else if (f.deptEnabled) {
        q += business::deptCondition(c, QStringLiteral("Z.BMBM"), f.dept, f.loginName, f.deptRights);
    }
    // The lines table is named after the head table: RKD_ZB gives RKD_MX.
    const QString lines = f.table.section(QLatin1Char('_'), 0, 0) + QStringLiteral("_MX");
    // CLD_ZB carries its goods code in the head row, so goods and category are tested on Z.SPBM
    // directly instead of through a lines table.
    const bool split = f.table == QLatin1String("CLD_ZB");
    // The tests on lines use exists rather than a join, so a document with three matching lines
    // still appears once and the totals are not multiplied. Both branches of each test contain
    // exactly one placeholder, which is why a single value is added after them.
    if (!findWithoutGoods(f.table)) {
        if (!f.goods.isEmpty()) {
            if (split)
                q.text += QStringLiteral(" and Z.SPBM=?");
            else
                q.text += QStringLiteral(" and exists(select 1 from ") + lines + QStringLiteral(" where SPBM=? and ID=Z.ID)");
            q.params << f.goods;
        }
        if (!f.category.isEmpty() && f.category != QLatin1String("%")) {
            if (split)
                q.text += QStringLiteral(" and exists(select 1 from BM_SP where ") + c.dialect().likeClause(QStringLiteral("LB"))
                          + QStringLiteral(" and BM=Z.SPBM)");
            else
                q.text += QStringLiteral(" and exists(select 1 from ") + lines + QStringLiteral(" M,BM_SP S where M.SPBM=S.BM and ")
                          + c.dialect().likeClause(QStringLiteral("S.LB")) + QStringLiteral(" and M.ID=Z.ID)");
            q.params << likePrefix(f.category);
        }
    }
    // A partner is only tested for kinds whose layout shows DWMC. For the others a partner left in
    // the filter is ignored.
    if (!f.partner.isEmpty() && has("DWMC")) {
        q.text += QStringLiteral(" and Z.DWBM=?");
        q.params << f.partner;
    }
    // 1 is audited, 2 is waiting; any other value, such as the 0 sent for 全部, adds no condition.
    if (f.state == 1)
        q.text += QStringLiteral(" and Z.SH='T'");
    else if (f.state == 2)
        q.text += QStringLiteral(" and Z.SH='F'");
    // The extra text is appended as it stands, so it must begin with " and " and bring its
    // parameters along. It comes last, which keeps its parameters behind those of the conditions
    // above.
    if (!f.extra.text.isEmpty())
        q += f.extra;
    return q;
}

// The same selection as one complete, ordered statement. ID settles the order of documents that
// share the same RQ. The table must have a layout, since findSelect returns no statement
// otherwise.
business::SqlCondition findSql(db::Connection &c, const FindFilter &f)
{
    business::SqlCondition q = findSelect(c, f);
    q.text += QStringLiteral(" order by Z.RQ,Z.ID");
    return q;
}

TFormCX_FindDJ::TFormCX_FindDJ(QWidget *parent)
    : PagedWindow(parent, QStringLiteral("TFormCX_FindDJ"), QStringLiteral("业务单据查找"), QStringLiteral("ID"), QStringLiteral("查询失败！")),
      m_kinds(std::make_unique<db::Dataset>(DM().MainConnection, QStringLiteral("GG_TB_ZB"), QStringList{QStringLiteral("TableName")}))
{
    TFormDM &dm = DM();
    QHBoxLayout *row1 = beginLayout(QStringLiteral("开单日期："));
    Label_BM1 = new QLabel(QStringLiteral("部    门："), this);
    Label_BM2 = new QLabel(QStringLiteral("调入部门："), this);
    DBLookupComboboxEh_BM1 = new QComboBox(this);
    DBLookupComboboxEh_BM2 = new QComboBox(this);
    DBLookupComboboxEh_BM1->setObjectName(QStringLiteral("DBLookupComboboxEh_BM1"));
    DBLookupComboboxEh_BM2->setObjectName(QStringLiteral("DBLookupComboboxEh_BM2"));
    {
        db::Dataset depts(dm.MainConnection, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
        dm.OpenDeptList(depts, false, true, QString());
        core::IndentTree(depts, QString());
        // Both lists start with 全部, whose value "%" means no restriction. kindChanged relies on it
        // being entry 0 when it resets the department.
        for (QComboBox *b : {DBLookupComboboxEh_BM1, DBLookupComboboxEh_BM2}) {
            b->addItem(QStringLiteral("全部"), QStringLiteral("%"));
            for (int r = 0; r < depts.rowCount(); ++r)
                b->addItem(depts.value(r, QStringLiteral("MC")).toString(), depts.value(r, QStringLiteral("BM")));
        }
    }
    row1->addWidget(Label_BM1);
    row1->addWidget(DBLookupComboboxEh_BM1);
    row1->addWidget(Label_BM2);
    row1->addWidget(DBLookupComboboxEh_BM2);
    row1->addStretch();
    outer()->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("商品编码："), this));
    Edit_SPBM = new QLineEdit(this);
    Edit_SPBM->setObjectName(QStringLiteral("Edit_SPBM"));
    row2->addWidget(Edit_SPBM);
    btCode = addToolButton(this, row2, "btCode", QStringLiteral("..."));
    row2->addWidget(new QLabel(QStringLiteral("商品名称："), this));
    stSPMC = new QLabel(this);
    stSPMC->setObjectName(QStringLiteral("stSPMC"));
    row2->addWidget(stSPMC);
    // The search offers suppliers to choose from and looks typed text up in telephone numbers too.
    addPartner(row2, QStringLiteral("GHS"), true);
    DBLookupComboboxEh_LB = new QComboBox(this);
    DBLookupComboboxEh_LB->setObjectName(QStringLiteral("DBLookupComboboxEh_LB"));
    DBLookupComboboxEh_LB->addItem(QStringLiteral("全部"), QStringLiteral("%"));
    {
        db::Dataset list(dm.MainConnection, QStringLiteral("BM_SPLB"), {QStringLiteral("BM")});
        // Only categories with QY_FLAG 'T' are offered. Ordering by BM puts each code directly
        // ahead of the longer codes that start with it.
        list.load(QStringLiteral("select * from BM_SPLB where QY_FLAG=? order by BM"), {QStringLiteral("T")});
        core::IndentTree(list, QString());
        for (int r = 0; r < list.rowCount(); ++r)
            DBLookupComboboxEh_LB->addItem(list.value(r, QStringLiteral("MC")).toString(), list.value(r, QStringLiteral("BM")));
    }
    row2->addWidget(new QLabel(QStringLiteral("商品类别："), this));
    row2->addWidget(DBLookupComboboxEh_LB);
    auto *state = new QGroupBox(QStringLiteral("单据状态"), this);
    state->setObjectName(QStringLiteral("RadioGroup1"));
    auto *sl = new QHBoxLayout(state);
    RadioGroup1_All = new QRadioButton(QStringLiteral("全部"), state);
    RadioGroup1_Audited = new QRadioButton(QStringLiteral("已审核"), state);
    RadioGroup1_Waiting = new QRadioButton(QStringLiteral("待审核"), state);
    for (QRadioButton *b : {RadioGroup1_All, RadioGroup1_Audited, RadioGroup1_Waiting})
        sl->addWidget(b);
    RadioGroup1_All->setChecked(true);
    row2->addWidget(state);
    row2->addStretch();
    outer()->addLayout(row2);

    auto *split = new QSplitter(this);
    DBGridEh1 = listGrid(split, "DBGridEh1");
    DBGridEh2 = listGrid(split, "DBGridEh2");
    DBGridEh2->setToolTip(QStringLiteral("双击 － 打开单据"));
    split->addWidget(DBGridEh1);
    split->addWidget(DBGridEh2);
    split->setStretchFactor(1, 5);
    outer()->addWidget(split, 1);

    m_kinds->load(QStringLiteral("select TableName,BillName from GG_TB_ZB where BillName<>'' order by ID"));
    // Only the kinds this window knows are offered.
    m_kinds->removeRowsIf([this](int r) { return !layouts().count(m_kinds->value(r, QStringLiteral("TableName")).toString()); });
    ui::DataGridColumn kind;
    kind.column.field = QStringLiteral("BillName");
    kind.column.title = QStringLiteral("单据类型");
    kind.column.readOnly = true;
    DBGridEh1->setDataset(*m_kinds, {kind});

    connect(btCode, &QToolButton::clicked, this, &TFormCX_FindDJ::btCodeClick);
    // textEdited fires only for typing, not for setText. So the code and name that lookupGoods
    // writes neither clear the name again nor mark the field as typed; only real typing makes the
    // shown name out of date and calls for a lookup on leaving.
    connect(Edit_SPBM, &QLineEdit::textEdited, this, [this] {
        stSPMC->clear();
        m_goodsTyped = true;
    });
    connect(Edit_SPBM, &QLineEdit::editingFinished, this, &TFormCX_FindDJ::Edit_SPBMExit);
    // Connected after setDataset, because a Qt view gets a new selection model whenever its model
    // is set, and before the first row is selected below, so that this selection already runs
    // kindChanged and prepares the window.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { kindChanged(); });
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormCX_FindDJ::tbHZClick);
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this, &TFormCX_FindDJ::DBGridEh2DblClick);
    if (m_kinds->rowCount() > 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(0, 0));
}

// Defined here, where Dataset.h is included, because deleting the dataset owned by m_kinds needs
// its complete type.
TFormCX_FindDJ::~TFormCX_FindDJ() = default;

// Lets a caller preselect a document kind. A table that is not among the offered kinds leaves the
// selection as it was.
void TFormCX_FindDJ::chooseKind(const QString &table)
{
    for (int r = 0; r < m_kinds->rowCount(); ++r)
        if (m_kinds->value(r, QStringLiteral("TableName")).toString() == table) {
            // r counts dataset rows, while the grid may show them in another order, so viewRow
            // translates it. Moving the current row normally runs kindChanged through the
            // selection signal; the check that follows calls it only if m_table has not followed,
            // which avoids resetting the window twice.
            DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(r), 0));
            if (m_table != table)
                kindChanged();
            return;
        }
}

void TFormCX_FindDJ::kindChanged()
{
    // An extra condition is chosen against the columns of one kind, so it must not survive a
    // change to another.
    m_condition = {};
    const int r = currentRow(DBGridEh1);
    m_table = r >= 0 ? m_kinds->value(r, QStringLiteral("TableName")).toString() : QString();
    const std::vector<FindColumn> &layout = findLayout(m_table);
    auto has = [&](const char *field) {
        for (const FindColumn &c : layout)
            if (c.field == QLatin1String(field))
                return true;
        return false;
    };
    const bool transfer = m_table == QLatin1String("DBD_ZB");
    Label_BM1->setText(transfer ? QStringLiteral("调出部门：") : QStringLiteral("部    门："));
    Label_BM2->setVisible(transfer);
    DBLookupComboboxEh_BM2->setVisible(transfer);
    const bool dept = transfer || has("BMMC");
    // The department is put back to 全部 before it is disabled, so the locked box does not show a
    // restriction that no longer applies.
    if (!dept)
        DBLookupComboboxEh_BM1->setCurrentIndex(0);
    DBLookupComboboxEh_BM1->setEnabled(dept);
    const bool goods = !findWithoutGoods(m_table);
    for (QWidget *w : {static_cast<QWidget *>(Edit_SPBM), static_cast<QWidget *>(btCode), static_cast<QWidget *>(DBLookupComboboxEh_LB)})
        w->setEnabled(goods);
    // The category box is disabled but keeps its choice, so it is back when a kind with goods is
    // picked again. tbHZClick sends "%" while the box is disabled.
    if (!goods) {
        Edit_SPBM->clear();
        stSPMC->clear();
    }
    const bool partner = has("DWMC");
    Edit_WLDW->setEnabled(partner);
    btWLDW->setEnabled(partner);
    if (!partner) {
        Edit_WLDW->clear();
        stWLDW->clear();
    }
    // The order matters: the pager is closed first, then the old columns are dropped, and
    // bindResult takes the empty column list as the sign to set up those of the new kind. After
    // this no rows of the former kind remain under the new m_table.
    m_pager->close();
    m_result->setColumns({});
    bindResult();
}

// Turns the layout of m_table into grid columns. Hidden fields, and cost fields when the user may
// not see costs, are still created but invisible, so their values stay in the result.
void TFormCX_FindDJ::bindResult()
{
    std::vector<ui::DataGridColumn> columns;
    const QStringList sums = footerSums(m_table);
    const QStringList costs = costColumns(m_table);
    const bool hideCost = DM().Rights.HideCost;
    bool first = true;
    for (const FindColumn &f : findLayout(m_table)) {
        ui::DataGridColumn c;
        c.column.field = f.field;
        c.column.title = f.title;
        // The goods attribute columns take their titles from the options. SX02 gives n = 2 and so
        // caption index 1; the clamp keeps the index within 0 to 3 whatever the last character is.
        // A blank caption leaves the layout's title.
        if (f.field.startsWith(QLatin1String("SX0"))) {
            const int n = f.field.right(1).toInt();
            const QString caption = DM().Options.GoodsAttrCaption[std::size_t(std::clamp(n - 1, 0, 3))];
            if (!caption.isEmpty())
                c.column.title = caption;
        }
        c.column.readOnly = true;
        c.visible = !f.hidden && !(hideCost && costs.contains(f.field));
        c.date = f.field == QLatin1String("RQ");
        if (isMoney(f.field) && f.field != QLatin1String("ZSL") && f.field != QLatin1String("SL"))
            c.decimals = 2;
        // The ID column counts the documents. Other columns get a sum only if footerSums names
        // them.
        if (f.field == QLatin1String("ID"))
            c.footer = ui::FooterKind::Count;
        else if (sums.contains(f.field))
            c.footer = ui::FooterKind::Sum;
        Q_UNUSED(first);
        columns.push_back(c);
    }
    QStringList fields;
    for (const ui::DataGridColumn &c : columns)
        fields << c.column.field;
    // Before a search the result has no columns, so it takes those of the layout and the grid can
    // show its headings. Columns that are already there are left alone. The field names are
    // gathered above because the column list is moved into the grid next.
    if (m_result->columnCount() == 0)
        m_result->setColumns(fields);
    DBGridEh2->setDataset(*m_result, std::move(columns));
    DBGridEh2->setFooterVisible(true);
}

// Runs the search. Without a chosen kind, or without the See right for it, nothing is queried and
// the shown result stays.
void TFormCX_FindDJ::tbHZClick()
{
    TFormDM &dm = DM();
    if (m_table.isEmpty() || dm.LacksBillRight(m_table, QStringLiteral("See")))
        return;
    FindFilter f;
    fillFilter(f, DBLookupComboboxEh_BM1);
    f.table = m_table;
    f.dept2 = DBLookupComboboxEh_BM2->currentData().toString();
    f.deptEnabled = DBLookupComboboxEh_BM1->isEnabled();
    // A disabled control counts as empty, or as "%" for the category, whatever it still holds.
    // That way a choice left over from another kind cannot narrow this search.
    f.goods = Edit_SPBM->isEnabled() ? Edit_SPBM->text().trimmed() : QString();
    f.category = DBLookupComboboxEh_LB->isEnabled() ? DBLookupComboboxEh_LB->currentData().toString() : QStringLiteral("%");
    f.partner = Edit_WLDW->isEnabled() ? Edit_WLDW->text().trimmed() : QString();
    f.state = RadioGroup1_Audited->isChecked() ? 1 : RadioGroup1_Waiting->isChecked() ? 2 : 0;
    const business::SqlCondition q = findSelect(dm.MainConnection, f);
    // The footer sums what the kind shows of them, over every row found.
    QStringList sums;
    // Only fields that the kind's layout really has are summed, as the general list names columns
    // that many tables lack. For DBD_ZB this leaves ZSL and ZJE.
    for (const QString &s : footerSums(m_table))
        for (const FindColumn &c : findLayout(m_table))
            if (c.field == s)
                sums << s;
    // RQ alone is not unique, so ID is added to give the rows a definite order.
    openResult(q, {QStringLiteral("RQ"), QStringLiteral("ID")}, sums);
}

// Stores the condition without starting a search. Cancelling keeps the previous one, while
// confirming an empty condition removes it. The leading " and " is the form findSelect expects of
// an extra condition.
void TFormCX_FindDJ::tbTJClick()
{
    const core::ReportCondition c = core::entryPoints().reportConditions(this, QString(), m_result.get());
    if (c.outcome == core::Outcome::Cancelled || c.outcome == core::Outcome::NotAvailable)
        return;
    m_condition = c.text.isEmpty() ? business::SqlCondition{} : business::SqlCondition{QStringLiteral(" and ") + c.text, c.params};
}

// The right is tested before fetchAll, so the remaining rows are not read for a user who may not
// print or export them. False means the caller must stop, since the result may be incomplete.
bool TFormCX_FindDJ::readAllFor(const QString &right)
{
    return !m_table.isEmpty() && !DM().LacksBillRight(m_table, right) && fetchAll();
}

void TFormCX_FindDJ::tbPrintClick()
{
    if (!readAllFor(QStringLiteral("Print")))
        return;
    TFormDM &dm = DM();
    // The dataset built for printing is held in a local, so it lives until PrintDataSet returns.
    const auto source = business::shownColumns(*m_result, *DBGridEh2);
    dm.PrintDataSet(this, windowTitle(), QString(), QStringLiteral("制表日期：") + dm.ServerDateText(), 0, 1, true, 9, *source);
}

void TFormCX_FindDJ::tbDCClick()
{
    if (readAllFor(QStringLiteral("Export")))
        DM().ExportToExcel(this, *business::shownColumns(*m_result, *DBGridEh2), windowTitle(), QStringLiteral("黑体"), 18);
}

// Resolves the text in Edit_SPBM to one goods item and writes back its code and name. With typed
// false the text must be an exact code, as it is after btCodeClick. With typed true, TM must equal
// the text or JP or MC contain it, which is why the text is passed four times, once for each
// placeholder. If nothing is found, the text stays as entered.
void TFormCX_FindDJ::lookupGoods(bool typed)
{
    const QString text = Edit_SPBM->text().trimmed();
    if (text.isEmpty())
        return;
    db::Connection &c = DM().MainConnection;
    db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    QString sql = QStringLiteral("select * from BM_SP where BM=?");
    QVariantList p{text};
    if (typed) {
        sql += QStringLiteral(" or TM=? or ") + c.dialect().likeClause(QStringLiteral("JP")) + QStringLiteral(" or ")
               + c.dialect().likeClause(QStringLiteral("MC"));
        p << text << db::Dialect::containsPattern(text) << db::Dialect::containsPattern(text);
    }
    // A typed text is looked up in a bounded list.
    goods.load(c.dialect().limit(sql + QStringLiteral(" order by LB,BM"), 200), p);
    if (goods.rowCount() == 0) {
        BLL_2::ShowMsg(this, QStringLiteral("无符合条件的商品！"));
        return;
    }
    // A single match is accepted without asking. With several, anything but Ok from the list
    // leaves the field unchanged. In both cases row 0 is the one read afterwards.
    if (goods.rowCount() > 1 && core::entryPoints().showGoodsMatches(goods, QString()) != core::Outcome::Ok)
        return;
    Edit_SPBM->setText(goods.value(0, QStringLiteral("BM")).toString());
    stSPMC->setText(goods.value(0, QStringLiteral("MC")).toString());
}

void TFormCX_FindDJ::Edit_SPBMExit()
{
    if (!m_goodsTyped)
        return;
    // Cleared before the lookup, because lookupGoods can open a message or a list. The field then
    // loses the focus, editingFinished can fire a second time, and the lookup would run twice.
    m_goodsTyped = false;
    lookupGoods(true);
}

void TFormCX_FindDJ::btCodeClick()
{
    QStringList codes;
    // Several codes may come back, but the search filters by one goods item, so the first is used.
    // The lookup that follows fills in the name.
    if (core::entryPoints().chooseGoods(codes) != core::Outcome::Ok || codes.isEmpty())
        return;
    Edit_SPBM->setText(codes.first());
    lookupGoods(false);
}

void TFormCX_FindDJ::DBGridEh2DblClick()
{
    const int r = currentRow(DBGridEh2);
    // The index is checked because the document can only be opened by its ID. m_table is the right
    // kind for the row, since kindChanged empties the result whenever the kind changes.
    if (r < 0 || m_result->columnIndex(QStringLiteral("ID")) < 0)
        return;
    TFormDM &dm = DM();
    core::openDocument(dm.Login, dm.MainConnection, m_table, m_result->value(r, QStringLiteral("ID")).toString(), this);
}

} // namespace queries
