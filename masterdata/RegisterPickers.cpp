/*
 * Installs the small pickers and registers the modal ZL_PY window, whose code is also its menu
 * right and whose factory creates the form.
 */
#include "SmallPickers.h"
#include "Windows.h"
#include "ZL_PYForm.h"
#include "core/WindowRegistry.h"

namespace masterdata {

void registerPickers()
{
    installSmallPickers();
    core::WindowEntry e;
    e.code = QStringLiteral("ZL_PY");
    e.caption = QStringLiteral("拼音首字");
    e.menuRight = e.code;
    e.mode = core::OpenMode::Modal;
    e.factory = [](QWidget *parent) -> QWidget * { return new TFormZL_PY(parent); };
    core::registerWindow(std::move(e));
}

} // namespace masterdata
