#include "Windows.h"

#include "CX_TJForm.h"
#include "ChartForm.h"
#include "PrintFormat_ALLForm.h"
#include "PrintFormat_DJForm.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/ui/Dialogs.h"

namespace queries {

void registerWindows()
{
    core::setPrintFormatEditor(&editPrintFormat);
    core::entryPoints().reportConditions.install([](QWidget *owner, const QString &reportCode, db::Dataset *items) {
        TFormCX_TJ dialog(owner, reportCode, items);
        core::ReportCondition out;
        if (ui::dialogs().runModal(dialog) == 2) {
            out.outcome = core::Outcome::Cancelled;
            return out;
        }
        out.outcome = core::Outcome::Ok;
        out.text = dialog.conditionText().text;
        out.params = dialog.conditionText().params;
        return out;
    });
    core::entryPoints().showChart.install([](QWidget *owner, const core::ChartData &data) {
        TFormChart chart(owner, data, DM().Rights.HideCost);
        ui::dialogs().runModal(chart);
        return core::Outcome::Ok;
    });
    core::registerWindow({QStringLiteral("PrintFormat_DJ"), QStringLiteral("单据打印格式设置 ( 全局打印格式 )"), QStringLiteral("XT_DJGS"),
                          core::OpenMode::Child, core::ProgramKind::Ravelo,
                          [](QWidget *parent) -> QWidget * { return new TFormPrintFormat_DJ(parent); }, {}, {}});
    core::registerWindow({QStringLiteral("PrintFormat_BB"), QStringLiteral("业务报表打印格式设置 ( 全局打印格式 )"), QStringLiteral("XT_BBGS"),
                          core::OpenMode::Child, core::ProgramKind::Ravelo,
                          [](QWidget *parent) -> QWidget * { return new TFormPrintFormat_BB(parent); }, {}, {}});
}

} // namespace queries
