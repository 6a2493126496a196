// The order and sales summaries and details.
#include "XS_Reports.h"

#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

namespace sales {

using business::ReportDef;
using business::TFormReport;

ReportRun runOf(const TFormReport &w)
{
    return w.scope();
}

namespace {

QStringList attrCaptions()
{
    QStringList out;
    for (int i = 0; i < 3; ++i)
        out << DM().Options.GoodsAttrCaption[std::size_t(i)];
    return out;
}

ReportDef groupedDef(bool orders)
{
    ReportDef s;
    s.code = orders ? QStringLiteral("XS001") : QStringLiteral("XS101");
    s.caption = orders ? QStringLiteral("销售订单汇总表") : QStringLiteral("销售开单汇总表");
    s.buttons = business::BtnStandard | business::BtnChart | business::BtnCondition | (orders ? 0 : business::BtnFormat);
    s.deptLabel = orders ? QStringLiteral("部门：") : QStringLiteral("部    门：");
    s.conditionCode = orders ? QStringLiteral("XS_001") : QStringLiteral("XS_101");
    s.printFormat = !orders;
    if (!orders)
        s.ranking = {{QStringLiteral("销售金额排行榜"), QStringLiteral("SXJE")},
                     {QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")},
                     {QStringLiteral("销售毛利率排行榜"), QStringLiteral("XSMLL")},
                     {QStringLiteral("不使用排行榜功能"), QStringLiteral("BM")}};
    s.chartTitle = orders ? QStringLiteral("销售订货情况") : QStringLiteral("销售开单情况");
    s.chartLabel = QStringLiteral("MC");
    s.chartValue = orders ? QStringLiteral("JE") : QStringLiteral("SXJE");
    return s;
}

ReportDef detailDef(bool orders)
{
    ReportDef s;
    s.code = orders ? QStringLiteral("XS002") : QStringLiteral("XS102");
    s.caption = orders ? QStringLiteral("销售订单明细表") : QStringLiteral("销售开单明细表");
    s.buttons = business::BtnStandard | business::BtnCondition | (orders ? 0 : business::BtnFormat);
    s.deptLabel = orders ? QStringLiteral("部门：") : QStringLiteral("部    门：");
    s.category = true;
    s.conditionCode = orders ? QStringLiteral("XS_002") : QStringLiteral("XS_102");
    s.printFormat = !orders;
    if (!orders)
        s.ranking = {{QStringLiteral("销售数量排行榜"), QStringLiteral("SXSL")},
                     {QStringLiteral("销售金额排行榜"), QStringLiteral("SXJE")},
                     {QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")},
                     {QStringLiteral("销售毛利率排行榜"), QStringLiteral("XSMLL")},
                     {QStringLiteral("不使用排行榜功能"), QStringLiteral("SPBM")}};
    return s;
}

} // namespace

TFormGroupedReport::TFormGroupedReport(ReportDef def, bool orders, QWidget *parent)
    : TFormReport(std::move(def), parent), m_orders(orders)
{
    QStringList choices = salesGroupings();
    if (orders)
        choices = choices.mid(0, 6);
    addGrouping(choices);
    ComboBox1->setCurrentIndex(orders ? 0 : 1); // 部门 / 日期
    setFields(orders ? orderSummaryFields() : salesSummaryFields(), QStringLiteral("BM"));
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormGroupedReport::ComboBox1Change);
    ComboBox1Change();
}

void TFormGroupedReport::ComboBox1Change()
{
    m_grouping = grouping(connection(), ComboBox1->currentText());
    const QString choice = m_grouping.choice;
    if (m_grouping.dateLike) {
        relabel(QStringLiteral("BM"), choice, true);
        relabel(QStringLiteral("MC"), choice, false);
    } else {
        relabel(QStringLiteral("BM"), choice + QStringLiteral("编码"), true);
        relabel(QStringLiteral("MC"), choice + QStringLiteral("名称"), true);
    }
    // The month grouping presets this year's period.
    if (choice == QStringLiteral("年月") && ComboBox_sd) {
        ComboBox_sd->setCurrentText(QStringLiteral("今年"));
    }
    clearResult();
}

bool TFormGroupedReport::runReport()
{
    if (ComboBox1->currentText().isEmpty() || m_grouping.expression.isEmpty()) {
        ui::showWarning(this, QStringLiteral("请选择汇总方式！"));
        return false;
    }
    if (m_orders)
        orderSummary(connection(), table(), runOf(*this), m_grouping);
    else
        salesSummary(connection(), table(), runOf(*this), m_grouping);
    return true;
}

QString TFormGroupedReport::outputTitle() const
{
    return def().caption + QStringLiteral("-") + ComboBox1->currentText();
}

QString TFormGroupedReport::pageHeader() const
{
    if (m_orders)
        return QStringLiteral("日期范围:") + fromDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至") +
               toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("开单日期:") + fromText() + QStringLiteral("至") + toText();
}

QString TFormGroupedReport::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("名称"))
        return ComboBox1->currentText();
    return TFormReport::frReport1GetValue(name);
}

bool TFormGroupedReport::chartRow(int row) const
{
    if (!m_orders)
        return TFormReport::chartRow(row);
    // The totals row and rows without a name stay out of the order chart.
    const QString bm = table().value(row, QStringLiteral("BM")).toString();
    const QString mc = table().value(row, QStringLiteral("MC")).toString();
    return bm != QStringLiteral("合计") && !mc.isEmpty() && mc != QStringLiteral("合计");
}

TFormXS001::TFormXS001(QWidget *parent) : TFormGroupedReport(groupedDef(true), true, parent) {}
TFormXS101::TFormXS101(QWidget *parent) : TFormGroupedReport(groupedDef(false), false, parent) {}

TFormGoodsDetail::TFormGoodsDetail(ReportDef def, bool orders, QWidget *parent)
    : TFormReport(std::move(def), parent), m_orders(orders)
{
    setFields(orders ? orderDetailFields(attrCaptions()) : salesDetailFields(attrCaptions()), QStringLiteral("SPBM"));
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片)"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormGoodsDetail::DBGridEh1DblClick);
}

void TFormGoodsDetail::DBGridEh1DblClick()
{
    const int row = DBGridEh1->datasetRow(DBGridEh1->currentIndex().row());
    if (row < 0 || row >= shown().rowCount())
        return;
    const QString code = shown().value(row, QStringLiteral("SPBM")).toString();
    if (!code.isEmpty())
        core::entryPoints().showGoodsPicture(code, QString());
}

bool TFormGoodsDetail::runReport()
{
    if (m_orders)
        orderDetail(connection(), table(), runOf(*this));
    else
        salesDetail(connection(), table(), runOf(*this));
    return true;
}

QString TFormGoodsDetail::pageHeader() const
{
    if (m_orders)
        return QStringLiteral("日期范围:") + fromDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至") +
               toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("开单日期:") + fromText() + QStringLiteral("至") + toText();
}

TFormXS002::TFormXS002(QWidget *parent) : TFormGoodsDetail(detailDef(true), true, parent) {}
TFormXS102::TFormXS102(QWidget *parent) : TFormGoodsDetail(detailDef(false), false, parent) {}

} // namespace sales
