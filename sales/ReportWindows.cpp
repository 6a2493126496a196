#include "Windows.h"
#include "XS_Reports.h"
#include "core/WindowRegistry.h"

namespace sales {

namespace {

template <class Window>
void reportWindow(const char *code, const char *caption, const char *menuRight)
{
    core::WindowEntry e;
    e.code = QString::fromLatin1(code);
    e.caption = QString::fromUtf8(caption);
    e.menuRight = QString::fromLatin1(menuRight);
    e.factory = [](QWidget *parent) -> QWidget * { return new Window(parent); };
    core::registerWindow(std::move(e));
}

} // namespace

void registerReportWindows()
{
    reportWindow<TFormXS001>("XS001", "销售订单汇总表", "XS_DD_HZB");
    reportWindow<TFormXS002>("XS002", "销售订单明细表", "XS_DD_MXB");
    reportWindow<TFormXS101>("XS101", "销售开单汇总表", "XS_KD_HZB");
    reportWindow<TFormXS102>("XS102", "销售开单明细表", "XS_KD_MXB");
    reportWindow<TFormXS104>("XS104", "供货商销售分析表", "XS_GHSXSFX");
    reportWindow<TFormXS105>("XS105", "滞销商品明细表", "XS_ZX");
    reportWindow<TFormXS106>("XS106", "商品销售流向表", "XS_LXB");
    reportWindow<TFormXS107>("XS107", "员工提成明细表", "XS_TC");
    reportWindow<TFormXS108>("XS108", "销售开单日报表", "XS_KD_RBB");
    reportWindow<TFormXS109>("XS109", "销售收款明细表", "XS_SK_MXB");
}

} // namespace sales
