// Ravelo, the back-office program.
#include "accountsets/FirstStart.h"
#include "accountsets/Windows.h"
#include "core/DMForm.h"
#include "core/LoginForm.h"
#include "core/MainForm.h"
#include "core/ProgramFolder.h"
#include "core/StartUp.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QStatusBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelo"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    core::installDialogsFromEnvironment();

    const QString home = core::resolveProgramFolder(QApplication::arguments());
    const core::Installation installation = core::Installation::load(home);
    const auto lock = core::takeInstanceLock(installation.programTitle, QStringLiteral("后台"));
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
    {
        TFormLogin login;
        if (ui::dialogs().runModal(login) != QDialog::Accepted)
            return 0;
    }
    TFormMain mainWindow;
    if (dm.ReturnAlarmOn) {
        try {
            // The alarm report itself comes with the stock reports.
            if (core::returnAlarmDue(dm, QDate::currentDate(), dm.ReturnAlarmDays))
                mainWindow.statusBar()->showMessage(QStringLiteral("有商品即将到达退货期限！"));
        } catch (const db::DbError &e) {
            ui::showFailure(&mainWindow, QStringLiteral("退货期限报警"), e.message());
        }
    }
    QApplication::processEvents();
    mainWindow.show();
    try {
        return app.exec();
    } catch (...) {
        return 0;
    }
}
