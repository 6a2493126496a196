// Ravelpos, the point-of-sale program.
#include "accountsets/FirstStart.h"
#include "apps/ProgramApplication.h"
#include "apps/Libraries.h"
#include "core/DMForm.h"
#include "core/StartUp.h"
#include "pos/PosMainForm.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>

int main(int argc, char **argv)
{
    ProgramApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelpos"));
    registerLibraries(core::ProgramKind::Ravelpos);
    int exitCode = 0;
    // Its own lock ("前台"): one back office and one counter may run side by side.
    auto program = core::startProgram(QStringLiteral("前台"), QStringLiteral("-前台销售"), zt::ensureFirstStart, exitCode);
    if (!program)
        return exitCode;
    // The main window is modal; closing it ends the program.
    return runProgramLoop([] {
        TFormPosMain mainWindow;
        ui::dialogs().runModal(mainWindow);
        return 0;
    });
}
