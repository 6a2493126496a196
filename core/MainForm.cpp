#include "MainForm.h"

#include "DMForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>

TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    resize(1024, 700);
    auto *center = new QLabel(this);
    center->setObjectName(QStringLiteral("lbWelcome"));
    center->setAlignment(Qt::AlignCenter);
    setCentralWidget(center);
    ShowLoginInfo();
    DM().WriteLog(QStringLiteral("进入系统(后台)"));
}

void TFormMain::ShowLoginInfo()
{
    TFormDM &dm = DM();
    setWindowTitle(dm.installation().programTitle + QStringLiteral(" ") + ProgramVersion() + QStringLiteral(" - [")
                   + dm.Login.AccountSetName + QStringLiteral("]"));
    static_cast<QLabel *>(centralWidget())->setText(QStringLiteral("欢迎使用") + dm.installation().programTitle);
    statusBar()->showMessage(QStringLiteral("账套：") + dm.Login.AccountSetName + QStringLiteral("    操作员：") + dm.Login.OperatorName
                             + QStringLiteral("    日期：") + dm.Login.ServerDate.toString(QStringLiteral("yyyy-MM-dd")));
}

void TFormMain::closeEvent(QCloseEvent *e)
{
    DM().WriteLog(QStringLiteral("退出系统(后台)"));
    DM().CloseDatabase();
    e->accept();
}
