/*
 * Builds and shows a journal of document lines, for purchases or for sales depending on one flag.
 * journalSelect turns a JournalFilter into a union of ordinary documents and returns, and
 * journalKeys gives the order that belongs to it. In the window, tbTJClick stores an extra
 * condition, while tbHZClick runs the query and sets m_open on success. Printing, export and
 * opening a document do nothing until then, and the first two read the whole result before using
 * it. The columns in bindResult must stay in step with the select and with the sums asked for in
 * tbHZClick.
 */
#include "CX_LSZForm.h"

#include "business/ReportFrame.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/db/KeysetPager.h"
#include "platform/report/DataSource.h"
#include "platform/ui/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace queries {

QString journalCondition(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("\\bDJID\\b")), QStringLiteral("Z.ID"));
}

// Collects text and values side by side in cond, then uses them in both halves of the union. Each
// ? needs its value appended in the same order as the text, or the values shift to the wrong
// place.
business::SqlCondition journalSelect(db::Connection &c, const JournalFilter &f)
{
    business::SqlCondition cond;
    cond.text = QStringLiteral(" where Z.SH='T'");
    cond += business::dateRange(QStringLiteral("Z.RQ"), f.from, f.to);
    cond += business::deptCondition(c, QStringLiteral("Z.BMBM"), f.dept, f.loginName, f.deptRights);
    if (!f.partner.isEmpty()) {
        cond.text += QStringLiteral(" and Z.DWBM=?");
        cond.params << f.partner;
    }
    if (f.open)
        cond.text += QStringLiteral(" and Z.WJS>0");
    // A null WJS counts as settled; WJS=0 alone would drop such documents, since a comparison with
    // null is not true.
    if (f.settled)
        cond.text += QStringLiteral(" and (Z.WJS=0 or Z.WJS is null)");
    // The extra text lands behind existing conditions, so it must begin with its own "and", as
    // tbTJClick writes it.
    if (!f.extra.text.isEmpty())
        cond += f.extra;
    const QString values = f.sales ? QStringLiteral("M.SL,M.PRICE,M.ZK,M.DJ,M.JE,M.ZKJE,M.CBJJ,M.XSCB,M.XSML")
                                   : QStringLiteral("M.SL,M.PRICE,M.ZK,M.DJ,M.JE,M.ZKJE");
    // Quantities and totals change sign on returns, while prices, discount rate and average cost
    // do not. A sale of 10 at 5 (JE 50) and a return of 2 (JE -10) give SL 8 and JE 40 in the
    // footer. Both lists need the same columns in the same order, since a union matches by
    // position and takes its names from the first select.
    const QString negated = f.sales ? QStringLiteral("-M.SL,M.PRICE,M.ZK,M.DJ,-M.JE,-M.ZKJE,M.CBJJ,-M.XSCB,-M.XSML")
                                    : QStringLiteral("-M.SL,M.PRICE,M.ZK,M.DJ,-M.JE,-M.ZKJE");
    // The kind is a table prefix: XSD reads XSD_ZB for the headers and XSD_MX for the lines.
    // cond.text is joined on after the arg calls, so that a percent sign in it cannot be taken for
    // a place marker.
    auto half = [&](int sort, const char *caption, const QString &kind, const QString &list) {
        // Goods and category joined outer: a line whose goods item is gone still counts.
        return QStringLiteral("select %1 as Sort,Z.RQ,'%2' as DJLX,Z.ID as DJID,M.XH,M.SPBM,M.SPMC,M.SX01,M.SX02,M.SX03,M.JLDW,%3,"
                              "L.MC as SPLB,Z.DWMC,Z.BMMC,Z.JBRMC,Z.ZDR,Z.SHR from %4_ZB Z inner join %4_MX M on Z.ID=M.ID "
                              "left join BM_SP S on M.SPBM=S.BM left join BM_SPLB L on S.LB=L.BM")
                   .arg(sort)
                   .arg(QString::fromUtf8(caption), list, kind)
               + cond.text;
    };
    business::SqlCondition q;
    q.text = half(1, f.sales ? "销售出库单" : "采购入库单", f.sales ? QStringLiteral("XSD") : QStringLiteral("RKD"), values)
             + QStringLiteral(" union all ")
             + half(2, f.sales ? "销售退货单" : "采购退货单", f.sales ? QStringLiteral("XTD") : QStringLiteral("THD"), negated);
    // The condition text stands in both halves, so its values are bound twice: three ? in cond
    // make six in the statement.
    q.params = cond.params + cond.params;
    return q;
}

// RQ is shared by many rows; Sort parts ordinary documents from returns, and XH parts the lines of
// one document. Paging by keys continues behind the last row read, so rows with equal keys could
// be skipped or repeated.
const QStringList &journalKeys()
{
    static const QStringList keys{QStringLiteral("RQ"), QStringLiteral("Sort"), QStringLiteral("DJID"), QStringLiteral("XH")};
    return keys;
}

// The order by stands behind the whole union, so it uses the result's column names and not Z or M.
business::SqlCondition journalSql(db::Connection &c, const JournalFilter &f)
{
    business::SqlCondition q = journalSelect(c, f);
    q.text += QStringLiteral(" order by ") + journalKeys().join(QLatin1Char(','));
    return q;
}

TFormCX_LSZ::TFormCX_LSZ(bool sales, QWidget *parent)
    : PagedWindow(parent, sales ? QStringLiteral("TFormCX_LSZ_XS") : QStringLiteral("TFormCX_LSZ_CG"),
                  sales ? QStringLiteral("商品销售流水帐") : QStringLiteral("商品采购流水帐"), QStringLiteral("DJID"),
                  QStringLiteral("汇总失败！")),
      m_sales(sales), m_code(sales ? QStringLiteral("LSZ_XS") : QStringLiteral("LSZ_CG"))
{
    TFormDM &dm = DM();
    QHBoxLayout *row = beginLayout(QStringLiteral("日期范围："), {{&tbPrintFormat, "tbPrintFormat", "格式[&G]"}, {&tbBL, "tbBL", "表栏[&B]"}});
    addPartner(row, sales ? QStringLiteral("KH") : QStringLiteral("GHS"), false);
    row->addWidget(new QLabel(QStringLiteral("部门："), this));
    DBLookupComboboxEh_BM = new QComboBox(this);
    DBLookupComboboxEh_BM->setObjectName(QStringLiteral("DBLookupComboboxEh_BM"));
    // The first item added becomes current, so the window opens on all departments, with % as the
    // code.
    DBLookupComboboxEh_BM->addItem(QStringLiteral("全部"), QStringLiteral("%"));
    {
        // A temporary list: names and codes are copied into the combo, the code as item data, and
        // the dataset ends with the block.
        db::Dataset depts(dm.MainConnection, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
        dm.OpenDeptList(depts, false, true, QString());
        for (int r = 0; r < depts.rowCount(); ++r)
            DBLookupComboboxEh_BM->addItem(depts.value(r, QStringLiteral("MC")).toString(), depts.value(r, QStringLiteral("BM")));
    }
    row->addWidget(DBLookupComboboxEh_BM);
    CheckBox1 = new QCheckBox(QStringLiteral("未结清(未结算>0)"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("已结清(未结算=0)"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    row->addWidget(CheckBox1);
    row->addWidget(CheckBox2);
    row->addStretch();
    outer()->addLayout(row);
    if (sales) {
        // The two conditions exclude each other, so ticking one box unticks the other. That fires
        // the other handler with false, where the test ends the exchange.
        connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
            if (on)
                CheckBox2->setChecked(false);
        });
        connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
            if (on)
                CheckBox1->setChecked(false);
        });
    }

    DBGridEh1 = listGrid(this, "DBGridEh1");
    DBGridEh1->setToolTip(QStringLiteral("双击－打开单据"));
    outer()->addWidget(DBGridEh1, 1);
    // Runs before the first query so that the grid has its columns at once; it needs m_sales and
    // DBGridEh1 to be set.
    bindResult();

    connect(tbPrintFormat, &QToolButton::clicked, this, &TFormCX_LSZ::tbPrintFormatClick);
    connect(tbBL, &QToolButton::clicked, this, &TFormCX_LSZ::tbBLClick);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormCX_LSZ::DBGridEh1DblClick);
}

TFormCX_LSZ::~TFormCX_LSZ() = default;

void TFormCX_LSZ::bindResult()
{
    struct Col {
        const char *field, *title;
        bool number, visible, sum;
    };
    const bool s = m_sales;
    const Col cols[] = {{"RQ", "单据日期", false, true, false},   {"DJLX", "单据类型", false, true, false},
                        {"DJID", "单据编号", false, true, false}, {"SPBM", "商品编码", false, true, false},
                        {"SPMC", "商品名称", false, true, false}, {"SX01", "", false, true, false},
                        {"SX02", "", false, true, false},         {"SX03", "", false, true, false},
                        {"JLDW", "单位", false, true, false},     {"SL", "数量", true, true, true},
                        {"PRICE", "定价", true, s, false},        {"ZK", "折扣(%)", true, s, false},
                        {"DJ", "单价", true, true, false},        {"JE", "金额", true, true, true},
                        {"ZKJE", "折扣额", true, s, true},        {"CBJJ", "成本均价", true, false, false},
                        {"XSCB", "销售成本", true, false, true},  {"XSML", "销售毛利", true, false, true},
                        {"SPLB", "商品类别", false, true, false}, {"DWMC", s ? "客户" : "供货商", false, true, false},
                        {"BMMC", "部门", false, true, false},     {"JBRMC", "经办人", false, true, false},
                        {"ZDR", "制单人", false, true, false},    {"SHR", "审核人", false, true, false}};
    TFormDM &dm = DM();
    std::vector<ui::DataGridColumn> columns;
    QStringList fields;
    for (const Col &c : cols) {
        const QString field = QLatin1String(c.field);
        // The purchase select does not return the cost fields, so their columns are left out and
        // not merely hidden.
        if (!s && (field == QLatin1String("CBJJ") || field == QLatin1String("XSCB") || field == QLatin1String("XSML")))
            continue;
        ui::DataGridColumn g;
        g.column.field = field;
        g.column.title = QString::fromUtf8(c.title);
        // The captions of SX01 to SX03 come from the options, counted from 0: SX02 takes entry 1.
        // An empty caption falls back to the field name.
        if (field.startsWith(QLatin1String("SX0")))
            g.column.title = dm.Options.GoodsAttrCaption[std::size_t(field.right(1).toInt() - 1)];
        if (g.column.title.isEmpty())
            g.column.title = field;
        g.column.readOnly = true;
        g.visible = c.visible;
        if (c.number)
            g.decimals = 2;
        if (field == QLatin1String("RQ") && s) {
            g.column.format = [](const QVariant &v) { return db::toDateTime(v).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
            g.width = 150;
        }
        // Counts rows, and so goods lines rather than documents: one document with three lines
        // counts 3.
        if (field == QLatin1String("DJID"))
            g.footer = ui::FooterKind::Count;
        else if (c.sum)
            g.footer = ui::FooterKind::Sum;
        fields << field;
        columns.push_back(g);
    }
    if (m_result->columnCount() == 0)
        m_result->setColumns(fields);
    DBGridEh1->setDataset(*m_result, std::move(columns));
    DBGridEh1->setFooterVisible(true);
    // The layout hides the cost columns of an operator without the cost
    // right; the purchase journal also its prices and amounts.
    dm.ApplyGridLayout(*DBGridEh1, objectName(), s ? QStringLiteral("CBJJ,XSCB,XSML") : QStringLiteral("ZK,DJ,JE"));
}

// The select goes in without its order by, because openResult gets the order as a list of keys.
// m_open is set on success alone.
void TFormCX_LSZ::tbHZClick()
{
    TFormDM &dm = DM();
    JournalFilter f;
    f.sales = m_sales;
    fillFilter(f, DBLookupComboboxEh_BM);
    f.partner = Edit_WLDW->text().trimmed();
    f.open = CheckBox1->isChecked();
    f.settled = CheckBox2->isChecked();
    const business::SqlCondition q = journalSelect(dm.MainConnection, f);
    // The same fields carry the sum flag in bindResult; cost and profit exist in the sales select
    // alone.
    const QStringList sums = m_sales ? QStringList{QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("ZKJE"), QStringLiteral("XSCB"),
                                                   QStringLiteral("XSML")}
                                     : QStringList{QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("ZKJE")};
    if (openResult(q, journalKeys(), sums))
        m_open = true;
}

// Stores the condition without running a query. Cancelling keeps the previous one, while an OK
// with no condition clears it.
void TFormCX_LSZ::tbTJClick()
{
    const core::ReportCondition c = core::entryPoints().reportConditions(this, m_code, m_result.get());
    if (!c.ok())
        return;
    m_condition = c.text.isEmpty() ? business::SqlCondition{}
                                   : business::SqlCondition{QStringLiteral(" and ") + journalCondition(c.text), c.params};
}

// A stored print format is tried first; when printWithFormat returns false, the plain table print
// takes over.
void TFormCX_LSZ::tbPrintClick()
{
    if (!m_open)
        return;
    TFormDM &dm = DM();
    if (!fetchAll())
        return;
    const auto source = business::shownColumns(*m_result, *DBGridEh1);
    const QString from = DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd"));
    // Supplies the two date names a format may use; other names give an empty text.
    if (business::printWithFormat(this, m_code, *source, windowTitle(), [&](const QString &name) {
            return name == QStringLiteral("起始日期") ? from : name == QStringLiteral("截止日期") ? to : QString();
        }))
        return;
    dm.PrintDataSet(this, windowTitle(), QString(), QStringLiteral("制表日期：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                    0, 1, true, 8, *source);
}

void TFormCX_LSZ::tbDCClick()
{
    if (!m_open)
        return;
    if (!fetchAll())
        return;
    DM().ExportToExcel(this, *business::shownColumns(*m_result, *DBGridEh1), windowTitle(), QStringLiteral("黑体"), 18);
}

// Uses the same m_code as printWithFormat, so the formats edited belong to the code that is
// printed.
void TFormCX_LSZ::tbPrintFormatClick()
{
    DM().EditPrintFormats(this, QStringLiteral("BB"), m_code);
}

void TFormCX_LSZ::tbBLClick()
{
    DM().ShowGridSetup(*DBGridEh1, objectName());
}

// The document is opened by its DJLX caption and number, so the captions written in journalSelect
// are also input to openDocument and must not be changed as mere labels.
void TFormCX_LSZ::DBGridEh1DblClick()
{
    if (!m_open)
        return;
    const int r = currentRow(DBGridEh1);
    if (r < 0)
        return;
    TFormDM &dm = DM();
    core::openDocument(dm.Login, dm.MainConnection, m_result->value(r, QStringLiteral("DJLX")).toString(),
                       m_result->value(r, QStringLiteral("DJID")).toString(), this);
}

} // namespace queries
