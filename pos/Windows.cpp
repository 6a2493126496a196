/*
 * Registers the counter settings dialog as a modal window needing the QT_CSPZ right; the factory
 * hands each new dialog to the given parent.
 */
#include "Windows.h"

#include "SetupPosCSForm.h"
#include "core/WindowRegistry.h"

namespace pos {

void registerWindows()
{
    core::WindowEntry e;
    e.code = QStringLiteral("SetupPosCS");
    e.caption = QStringLiteral("参数配置");
    e.menuRight = QStringLiteral("QT_CSPZ");
    e.mode = core::OpenMode::Modal;
    e.programs = core::ProgramKind::Ravelpos;
    e.factory = [](QWidget *parent) -> QWidget * { return new TFormSetupPosCS(parent); };
    core::registerWindow(std::move(e));
}

} // namespace pos
