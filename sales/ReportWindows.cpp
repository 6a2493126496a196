#include "Windows.h"
#include "XS_Reports.h"
#include "core/WindowRegistry.h"

namespace sales {

void registerReportWindows()
{
    business::registerReportWindow<TFormXS001>("XS001", "销售订单汇总表", "XS_DD_HZB");
    business::registerReportWindow<TFormXS002>("XS002", "销售订单明细表", "XS_DD_MXB");
    business::registerReportWindow<TFormXS101>("XS101", "销售开单汇总表", "XS_KD_HZB");
    business::registerReportWindow<TFormXS102>("XS102", "销售开单明细表", "XS_KD_MXB");
    business::registerReportWindow<TFormXS104>("XS104", "供货商销售分析表", "XS_GHSXSFX");
    business::registerReportWindow<TFormXS105>("XS105", "滞销商品明细表", "XS_ZX");
    business::registerReportWindow<TFormXS106>("XS106", "商品销售流向表", "XS_LXB");
    business::registerReportWindow<TFormXS107>("XS107", "员工提成明细表", "XS_TC");
    business::registerReportWindow<TFormXS108>("XS108", "销售开单日报表", "XS_KD_RBB");
    business::registerReportWindow<TFormXS109>("XS109", "销售收款明细表", "XS_SK_MXB");
}

} // namespace sales
