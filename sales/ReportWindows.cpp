/*
 * Registers the sales report windows, most here under a code with caption and name; the summary
 * and goods flow windows have registration functions of their own, called in between.
 */
#include "Windows.h"
#include "XS_Reports.h"
#include "core/WindowRegistry.h"

namespace sales {

void registerReportWindows()
{
    registerSummaryWindows();
    business::registerReportWindow<TFormXS104>("XS104", "供货商销售分析表", "XS_GHSXSFX");
    business::registerReportWindow<TFormXS105>("XS105", "滞销商品明细表", "XS_ZX");
    registerGoodsFlowWindow();
    business::registerReportWindow<TFormXS107>("XS107", "员工提成明细表", "XS_TC");
    business::registerReportWindow<TFormXS108>("XS108", "销售开单日报表", "XS_KD_RBB");
    business::registerReportWindow<TFormXS109>("XS109", "销售收款明细表", "XS_SK_MXB");
}

} // namespace sales
