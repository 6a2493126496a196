// Ravelo, the back-office program.
#include "accountsets/FirstStart.h"
#include "accountsets/ZT_SetupForm.h"
#include "core/DMForm.h"
#include "core/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelo"));
    TFormDM dm(core::resolveProgramFolder(QApplication::arguments()));
    if (!zt::ensureFirstStart(dm))
        return 1;
    try {
        if (!dm.ZTConnection.isOpen())
            dm.OpenSystemDatabase();
    } catch (const db::DbError &e) {
        ui::showFailure(nullptr, QStringLiteral("打开系统数据库"), e.message());
        return 1;
    }
    TFormZT_Setup setup;
    ui::dialogs().runModal(setup);
    return 0;
}
