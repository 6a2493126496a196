// Ravelo, the back-office program.
#include "accountsets/FirstStart.h"
#include "apps/ProgramApplication.h"
#include "apps/Libraries.h"
#include "core/DMForm.h"
#include "core/MainForm.h"
#include "core/StartUp.h"
#include "core/StockServices.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>

int main(int argc, char **argv)
{
    ProgramApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelo"));
    // The windows are registered before the start-up and the main window, so both find the
    // registry filled.
    registerLibraries(core::ProgramKind::Ravelo);
    int exitCode = 0;
    // Without a program there is nothing to run, and exitCode, 0 unless startProgram changes it,
    // becomes the result.
    auto program = core::startProgram(QStringLiteral("后台"), QString(), zt::ensureFirstStart, exitCode);
    if (!program)
        return exitCode;
    TFormDM &dm = *program->dm;
    TFormMain mainWindow;
    QApplication::processEvents();
    mainWindow.show();
    if (dm.Options.ReturnAlarmOn) {
        // The event loop is not running yet, so its exception reporting does not cover this call.
        // A database error is shown here and the start goes on.
        try {
            core::stockServices().openReturnAlarm(&mainWindow);
        } catch (const db::DbError &e) {
            ui::showFailure(&mainWindow, QStringLiteral("退货期限报警"), e.message());
        }
    }
    mainWindow.ShowGuideAtStart();
    return runProgramLoop([&] { return app.exec(); });
}
