#include "Windows.h"

#include "ZT_SetupForm.h"
#include "core/WindowRegistry.h"

namespace zt {

void registerWindows()
{
    core::WindowEntry setup;
    setup.code = QStringLiteral("ZT_Setup");
    setup.caption = QStringLiteral("账套管理");
    setup.mode = core::OpenMode::Modal;
    setup.programs = core::ProgramKind::Both; // opened from the login of either program
    setup.factory = [](QWidget *parent) -> QWidget * { return new TFormZT_Setup(parent); };
    core::registerWindow(std::move(setup));
}

} // namespace zt
