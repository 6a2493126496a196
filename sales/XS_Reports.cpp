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

// Orders and bills share one definition, and the flag picks each value that differs. The
// designated initialisers must follow the member order of ReportDef, or the code does not compile.
// The parentheses around the choice of BtnFormat are needed: ?: binds more weakly than |, so
// without them the whole mask would turn into the condition and be lost.
ReportDef summaryDef(bool orders)
{
    ReportDef s{.code = orders ? QStringLiteral("XS001") : QStringLiteral("XS101"),
                .caption = orders ? QStringLiteral("销售订单汇总表") : QStringLiteral("销售开单汇总表"),
                .menuRight = orders ? QStringLiteral("XS_DD_HZB") : QStringLiteral("XS_KD_HZB"),
                .buttons = business::BtnStandard | business::BtnChart | business::BtnCondition | (orders ? 0 : business::BtnFormat),
                .deptLabel = orders ? QStringLiteral("部门：") : QStringLiteral("部    门："),
                .conditionCode = orders ? QStringLiteral("XS_001") : QStringLiteral("XS_101"),
                .printFormat = !orders,
                .chartTitle = orders ? QStringLiteral("销售订货情况") : QStringLiteral("销售开单情况"),
                .chartLabel = QStringLiteral("MC"),
                .chartValue = orders ? QStringLiteral("JE") : QStringLiteral("SXJE")};
    // Each pair is a caption and the column it ranks by. The last one, for no ranking, names BM,
    // the key column that summarySpec sets.
    if (!orders)
        s.ranking = {{QStringLiteral("销售金额排行榜"), QStringLiteral("SXJE")},
                     {QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")},
                     {QStringLiteral("销售毛利率排行榜"), QStringLiteral("XSMLL")},
                     {QStringLiteral("不使用排行榜功能"), QStringLiteral("BM")}};
    return s;
}

ReportDef detailDef(bool orders)
{
    ReportDef s{.code = orders ? QStringLiteral("XS002") : QStringLiteral("XS102"),
                .caption = orders ? QStringLiteral("销售订单明细表") : QStringLiteral("销售开单明细表"),
                .menuRight = orders ? QStringLiteral("XS_DD_MXB") : QStringLiteral("XS_KD_MXB"),
                .buttons = business::BtnStandard | business::BtnCondition | (orders ? 0 : business::BtnFormat),
                .deptLabel = orders ? QStringLiteral("部门：") : QStringLiteral("部    门："),
                .category = true,
                .conditionCode = orders ? QStringLiteral("XS_002") : QStringLiteral("XS_102"),
                .printFormat = !orders};
    // As in the summary, with quantity added. The rows here are goods items, so the entry for no
    // ranking names SPBM instead of BM.
    if (!orders)
        s.ranking = {{QStringLiteral("销售数量排行榜"), QStringLiteral("SXSL")},
                     {QStringLiteral("销售金额排行榜"), QStringLiteral("SXJE")},
                     {QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")},
                     {QStringLiteral("销售毛利率排行榜"), QStringLiteral("XSMLL")},
                     {QStringLiteral("不使用排行榜功能"), QStringLiteral("SPBM")}};
    return s;
}

business::ReportSpec summarySpec(bool orders)
{
    business::ReportSpec s;
    s.fields = orders ? orderSummaryFields() : salesSummaryFields();
    s.key = QStringLiteral("BM");
    // Orders take the first six entries, so a grouping inserted near the front of salesGroupings()
    // pushes another one out of the order summary and also shifts the default picked by index
    // below.
    s.groupings = orders ? salesGroupings().mid(0, 6) : salesGroupings();
    s.firstGrouping = s.groupings.value(orders ? 0 : 1); // 部门 / 日期
    // The lambda turns down a Grouping whose expression is empty, as there would be nothing to
    // group by. The query function must belong to the same side as the fields set above, since it
    // fills those columns.
    business::groupBy<Grouping>(s, &grouping, [](const Grouping &g) { return !g.expression.isEmpty(); },
                                orders ? &orderSummary : &salesSummary);
    s.headerWord = orders ? QStringLiteral("日期范围:") : QStringLiteral("开单日期:");
    s.headerTimes = !orders;
    // The month grouping presets this year's period.
    s.monthPeriod = QStringLiteral("今年");
    if (orders) // the totals row and rows without a name stay out of the order chart
        s.chartRow = [](const business::ReportTable &t, int row) {
            // A row is dropped when either column reads 合计, because the marker is looked for in
            // both. MC is also the chart label, so a row with a code but an empty MC is dropped
            // too.
            const QString mc = t.value(row, QStringLiteral("MC")).toString();
            return t.value(row, QStringLiteral("BM")).toString() != QStringLiteral("合计") && !mc.isEmpty() && mc != QStringLiteral("合计");
        };
    return s;
}

business::ReportSpec detailSpec(bool orders)
{
    const QStringList captions = business::goodsAttrCaptions();
    // The field list and the query function are picked by the same flag and must stay paired, as
    // the function writes into the columns the list declares.
    business::ReportSpec s = business::goodsDetail(orders ? orderDetailFields(captions) : salesDetailFields(captions),
                                                   orders ? &orderDetail : &salesDetail, orders);
    s.headerTimes = !orders; // the bill detail's header shows the times
    return s;
}

} // namespace

void registerSummaryWindows()
{
    // The builders capture the flag by value, so they do not depend on the loop variable. Captions
    // are read inside detailSpec, that is, when a builder is called and not at registration.
    for (bool orders : {true, false}) {
        business::registerReportWindow(summaryDef(orders), [orders] { return summarySpec(orders); });
        business::registerReportWindow(detailDef(orders), [orders] { return detailSpec(orders); });
    }
}

} // namespace sales
