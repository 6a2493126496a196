#include "Windows.h"

#include "PrintFormat_ALLForm.h"
#include "PrintFormat_DJForm.h"
#include "core/WindowRegistry.h"

namespace queries {

void registerWindows()
{
    core::setPrintFormatEditor(&editPrintFormat);
    core::registerWindow({QStringLiteral("PrintFormat_DJ"), QStringLiteral("单据打印格式设置 ( 全局打印格式 )"), QStringLiteral("XT_DJGS"),
                          core::OpenMode::Child, core::ProgramKind::Ravelo,
                          [](QWidget *parent) -> QWidget * { return new TFormPrintFormat_DJ(parent); }, {}, {}});
    core::registerWindow({QStringLiteral("PrintFormat_BB"), QStringLiteral("业务报表打印格式设置 ( 全局打印格式 )"), QStringLiteral("XT_BBGS"),
                          core::OpenMode::Child, core::ProgramKind::Ravelo,
                          [](QWidget *parent) -> QWidget * { return new TFormPrintFormat_BB(parent); }, {}, {}});
}

} // namespace queries
