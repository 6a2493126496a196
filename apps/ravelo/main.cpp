// Ravelo, the back-office program.
#include "accountsets/FirstStart.h"
#include "apps/ProgramApplication.h"
#include "apps/Libraries.h"
#include "core/DMForm.h"
#include "core/MainForm.h"
#include "core/StartUp.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDate>
#include <QStatusBar>

int main(int argc, char **argv)
{
    ProgramApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelo"));
    registerLibraries(core::ProgramKind::Ravelo);
    int exitCode = 0;
    auto program = core::startProgram(QStringLiteral("后台"), QString(), zt::ensureFirstStart, exitCode);
    if (!program)
        return exitCode;
    TFormDM &dm = *program->dm;
    TFormMain mainWindow;
    if (dm.Options.ReturnAlarmOn) {
        try {
            // The alarm report itself comes with the stock reports.
            if (core::returnAlarmDue(dm.MainConnection, QDate::currentDate(), dm.Options.ReturnAlarmDays))
                core::showStartUpNote(mainWindow.statusBar(), QStringLiteral("有商品即将到达退货期限！"));
        } catch (const db::DbError &e) {
            ui::showFailure(&mainWindow, QStringLiteral("退货期限报警"), e.message());
        }
    }
    QApplication::processEvents();
    mainWindow.show();
    mainWindow.ShowGuideAtStart();
    return runProgramLoop([&] { return app.exec(); });
}
