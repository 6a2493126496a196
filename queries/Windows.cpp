#include "Windows.h"

#include "CX_CKDJForm.h"
#include "CX_TJForm.h"
#include "CX_TZForm.h"
#include "CX_FindDJForm.h"
#include "CX_LSZForm.h"
#include "PrintTMForm.h"
#include "CX_XFJLForm.h"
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
    core::entryPoints().chooseReferenceDocument.install(
        [](QWidget *owner, int mode, db::Dataset &list, const QString &captionWord, const QString &table,
           const QString &partnerCode, const QString &deptCode) {
            core::Picked p;
            p.outcome = core::Outcome::Cancelled;
            if (!isReferenceTable(table))
                return p;
            TFormCX_CKDJ picker(owner, mode, list, captionWord, table, partnerCode, deptCode);
            if (ui::dialogs().runModal(picker) == 1 && !picker.ChosenID.isEmpty()) {
                p.outcome = core::Outcome::Ok;
                p.code = picker.ChosenID;
            }
            return p;
        });
    core::entryPoints().showConsumption.install([](QWidget *owner, const QString &customer) {
        TFormCX_XFJL history(owner, customer);
        ui::dialogs().runModal(history);
        return core::Outcome::Ok;
    });
    core::entryPoints().showChart.install([](QWidget *owner, const core::ChartData &data) {
        TFormChart chart(owner, data, DM().Rights.HideCost);
        ui::dialogs().runModal(chart);
        return core::Outcome::Ok;
    });
    core::registerWindow({QStringLiteral("CX_TZ"), QStringLiteral("商品进销存台帐"), QStringLiteral("KC_TZ"), core::OpenMode::Child,
                          core::ProgramKind::Ravelo, [](QWidget *parent) -> QWidget * { return new TFormCX_TZ(parent); }, {}, {}});
    core::registerWindow({QStringLiteral("CX_FindDJ"), QStringLiteral("业务单据查找"), QStringLiteral("CX_FindDJ"), core::OpenMode::Child,
                          core::ProgramKind::Ravelo, [](QWidget *parent) -> QWidget * { return new TFormCX_FindDJ(parent); }, {}, {}});
    core::registerWindow({QStringLiteral("CX_LSZ_CG"), QStringLiteral("商品采购流水帐"), QStringLiteral("CX_LSZ_CG"), core::OpenMode::Child,
                          core::ProgramKind::Ravelo, [](QWidget *parent) -> QWidget * { return new TFormCX_LSZ(false, parent); }, {}, {}});
    core::registerWindow({QStringLiteral("CX_LSZ_XS"), QStringLiteral("商品销售流水帐"), QStringLiteral("CX_LSZ_XS"), core::OpenMode::Child,
                          core::ProgramKind::Ravelo, [](QWidget *parent) -> QWidget * { return new TFormCX_LSZ(true, parent); }, {}, {}});
    core::registerWindow({QStringLiteral("PrintTM"), QStringLiteral("商品条码打印"), QStringLiteral("FZ_PrintTM"), core::OpenMode::Child,
                          core::ProgramKind::Ravelo, [](QWidget *parent) -> QWidget * { return new TFormPrintTM(parent); }, {}, {}});
    core::registerWindow({QStringLiteral("PrintFormat_DJ"), QStringLiteral("单据打印格式设置 ( 全局打印格式 )"), QStringLiteral("XT_DJGS"),
                          core::OpenMode::Child, core::ProgramKind::Ravelo,
                          [](QWidget *parent) -> QWidget * { return new TFormPrintFormat_DJ(parent); }, {}, {}});
    core::registerWindow({QStringLiteral("PrintFormat_BB"), QStringLiteral("业务报表打印格式设置 ( 全局打印格式 )"), QStringLiteral("XT_BBGS"),
                          core::OpenMode::Child, core::ProgramKind::Ravelo,
                          [](QWidget *parent) -> QWidget * { return new TFormPrintFormat_BB(parent); }, {}, {}});
}

} // namespace queries
