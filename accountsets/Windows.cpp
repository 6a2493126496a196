#include "Windows.h"

#include "ZT_SetupForm.h"
#include "core/WindowRegistry.h"

namespace zt {

void registerWindows()
{
    core::registerDialog(QStringLiteral("ZT_Setup"), [](QWidget *parent) -> QDialog * { return new TFormZT_Setup(parent); });
}

} // namespace zt
