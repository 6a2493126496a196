// Ravelpos, the point-of-sale program.
#include "accountsets/FirstStart.h"
#include "accountsets/Windows.h"
#include "core/DMForm.h"
#include "core/LoginForm.h"
#include "core/ProgramFolder.h"
#include "core/StartUp.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelpos"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    core::installDialogsFromEnvironment();

    const QString home = core::resolveProgramFolder(QApplication::arguments());
    const core::Installation installation = core::Installation::load(home);
    // Its own lock: one back office and one counter may run side by side.
    const auto lock = core::takeInstanceLock(installation.programTitle, QStringLiteral("前台"));
    if (!lock) {
        ui::dialogs().message(nullptr, ui::Message{QStringLiteral("程序已经运行!"), QStringLiteral("提示"), ui::Icon::None,
                                                   ui::Buttons::Ok, ui::Button::Ok});
        return 1;
    }
    TFormDM dm(home);
    zt::registerWindows();
    if (!zt::ensureFirstStart(dm))
        return 1;
    dm.ApplySkin();
    TFormLogin login(nullptr, QStringLiteral("-前台销售"));
    // The counter's main window comes with the point of sale.
    return ui::dialogs().runModal(login) == QDialog::Accepted ? 0 : 1;
}
