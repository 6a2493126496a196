/*
 * Runs the main window: a menu and a tool bar that lead to one command dispatcher, a tab widget
 * that holds the child windows, and a status bar with the session's data. Menu actions, tool
 * buttons and navigator links all end in RunCommand, which handles some codes itself and opens the
 * rest through the window registry; modal results then go to afterModal, which refreshes whatever
 * the dialog may have changed. ApplyMenuRights enables the actions, and the tool buttons follow
 * them. Closing passes through closeEvent, askToClose and FormClose, where child windows are
 * deleted before the database is closed. The free functions in core hold the decisions that need
 * no window.
 */
#include "MainForm.h"

#include "DMForm.h"
#include "BusinessLookups.h"
#include "MainMenu.h"
#include "CalendarExchange.h"
#include "NavigatorForm.h"
#include "ReLoginForm.h"
#include "SetupQXForm.h"
#include "ShellForms.h"
#include "SystemLogForm.h"
#include "WindowRegistry.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace core {

namespace {

// Registers window class W under its code and menu code. Codes are read as Latin-1 and captions as
// UTF-8, because the captions are Chinese.
template <class W>
void add(const char *code, const char *caption, const char *menu, OpenMode mode)
{
    WindowEntry e;
    e.code = QString::fromLatin1(code);
    e.caption = QString::fromUtf8(caption);
    e.menuRight = QString::fromLatin1(menu);
    e.mode = mode;
    e.programs = ProgramKind::Ravelo;
    e.factory = [](QWidget *owner) -> QWidget * {
        // Decided at compile time: a class that takes a parent widget gets the owner, any other is
        // built with its default constructor, so both kinds fit the same factory type.
        if constexpr (std::is_constructible_v<W, QWidget *>)
            return new W(owner);
        else
            return new W;
    };
    registerWindow(std::move(e));
}

} // namespace

// Commands of the main window itself: they need no window of a library.
bool isOwnCommand(const QString &code)
{
    // ApplyMenuRights counts these codes as present without asking the registry, so only the
    // operator's right decides whether they are enabled.
    static const QStringList own = {QStringLiteral("XT_PrinterSetup"), QStringLiteral("XT_UpdateSoft"), QStringLiteral("XT_Protect"),
                                    QStringLiteral("FZ_JSQ"),          QStringLiteral("Help_Help"),    QStringLiteral("XT_MENU1"),
                                    QStringLiteral("XT_MENU2"),        QStringLiteral("XT_MENU3"),
                                    QStringLiteral("XT_ChangePass"),   QStringLiteral("XT_ReLogin"),   QStringLiteral("XT_LockScreen")};
    return own.contains(code);
}

// Has to run before a TFormMain is built: its constructor calls ApplyMenuRights, which disables
// items whose window is not registered.
void registerShellWindows()
{
    add<TFormSetupQX>("SetupQX", "操作权限设置", "XT_QX", OpenMode::Child);
    add<TFormSystemLog>("SystemLog", "系统日志", "FZ_SystemLog", OpenMode::Child);
    add<TFormRjyl>("Rjyl", "日积月累", "Help_Rjyl", OpenMode::Child);
    add<TFormMsg>("Msg", "公告信息", "FZ_MSG", OpenMode::Modal);
    add<TFormAbout>("About", "关于本软件", "Help_About", OpenMode::Modal);
    add<TFormOperationGuide>("OperationGuide", "操作向导(操作流程)", "Help_OperationGuide", OpenMode::Modal);
}

const WindowEntry *menuWindow(const QString &menuCode)
{
    const WindowEntry *e = windowForMenu(menuCode);
    // The program kinds are bit flags; one bit in common with the running program is enough.
    // Callers thus get null for an unknown code, an entry without a factory and a window of
    // another program alike.
    if (!e || !e->factory || (int(e->programs) & int(currentProgram())) == 0)
        return nullptr;
    return e;
}

// Turns a program name from the settings into a path. A name with a slash is a path, relative ones
// counting from the program folder: "tools/calc" under "/opt/app" gives "/opt/app/tools/calc". A
// bare name is looked up in the program folder first and then on the search path.
QString outsideProgram(const QString &name, const QString &programFolder)
{
    if (name.contains(QLatin1Char('/')))
        return QDir(programFolder).absoluteFilePath(name);
    const QString inFolder = QDir(programFolder).filePath(name);
    if (QFileInfo(inFolder).isExecutable() && QFileInfo(inFolder).isFile())
        return inFolder;
    const QString onPath = QStandardPaths::findExecutable(name);
    // When nothing is found the path in the program folder is returned all the same, so
    // runSetting's executable test fails and its message can name a full path.
    return onPath.isEmpty() ? inFolder : onPath;
}

// Tells whether this machine also holds the database, which decides the question askToClose puts.
// An SQLite database is a file and counts as local whatever the host says.
bool runsOnDatabaseServer(db::Kind kind, const QString &host, const QString &machineName, const QString &machineAddress)
{
    if (kind == db::Kind::SQLite)
        return true;
    const QString h = host.trimmed();
    // An empty host, a host that is a path, and the loopback names and addresses are this machine.
    if (h.isEmpty() || h.startsWith(QLatin1Char('/')) || h == QLatin1String("localhost") || h.startsWith(QLatin1String("127."))
        || h == QLatin1String("::1"))
        return true;
    // Machine names are compared without regard to case, the address exactly.
    return h.compare(machineName, Qt::CaseInsensitive) == 0 || h == machineAddress;
}

// With 3 days and 5 members the text is "[3]天后将有[5]位会员过生日"; with 0 days it speaks of today and
// uses only the count.
QString birthdayText(int days, int count)
{
    if (days != 0)
        return QStringLiteral("[%1]天后将有[%2]位会员过生日").arg(days).arg(count);
    return QStringLiteral("今天共有[%1]位过生日的会员").arg(count);
}

// Counts rows whose SR ends with the given day. For 5 March the solar pattern is "%03-05", while
// the lunar one has its four digits without a hyphen. Both tests stand in one condition, so a row
// matching both counts once.
int birthdayCount(db::Connection &c, const QDate &day, const QString &lunarMonthDay)
{
    const QString solar = QLatin1Char('%') + day.toString(QStringLiteral("MM-dd"));
    // Without a lunar date its condition has to go: the pattern would shrink to "%" and match
    // every row that has an SR.
    if (lunarMonthDay.isEmpty())
        return c.scalar(QStringLiteral("select count(*) from BM_WLDW where DWLX=3 and SR like ?"), {solar}).toInt();
    return c.scalar(QStringLiteral("select count(*) from BM_WLDW where DWLX=3\nand (SR like ? or SR like ?)"),
                    {QLatin1Char('%') + lunarMonthDay, solar})
        .toInt();
}

} // namespace core

namespace {
// The lunar month and day "mmdd" of a date; empty outside the calendar's years.
QString lunarMonthDay(const QDate &d)
{
    return CalendarExchange::SolarToLunar(d).right(4);
}

const QString kPublic = QStringLiteral("Public");
} // namespace

// The order matters. The tool bar looks up actions that buildMenu has stored, ShowSessionInfo
// writes into the status panels, and ShowNavigator fills page 0 of the tab widget. DM() is used
// from ShowSessionInfo on, so its login and options must be ready before the window is built.
TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    resize(1024, 700);
    buildMenu();
    buildToolBar();
    m_pc = new QTabWidget(this);
    m_pc->setObjectName(QStringLiteral("Pc"));
    m_pc->setDocumentMode(true);
    m_pc->setTabsClosable(true);
    auto *first = new QWidget;
    first->setObjectName(QStringLiteral("TabSheet1"));
    auto *firstLay = new QVBoxLayout(first);
    firstLay->setContentsMargins(0, 0, 0, 0);
    m_pc->addTab(first, QStringLiteral("导航窗口"));
    // Page 0 is the navigator's place and must stay, since the other methods count child windows
    // from index 1. The button is removed on both sides because the style decides where it sits.
    m_pc->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    m_pc->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    setCentralWidget(m_pc);
    // close() sends the window its own close event, so a child can still refuse; closeChildren
    // gives it no such chance.
    connect(m_pc, &QTabWidget::tabCloseRequested, this, [this](int i) {
        if (i > 0)
            m_pc->widget(i)->close();
    });
    // A click on the navigator's tab brings a closed navigator back.
    connect(m_pc, &QTabWidget::tabBarClicked, this, [this](int i) {
        if (i <= 0 && !m_navigator)
            ShowNavigator();
    });

    static const int widths[6] = {150, 150, 150, 150, 200, 200};
    for (int i = 0; i < 6; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        // Only the last panel stretches and takes the width the others leave.
        statusBar()->addWidget(m_panels[i], i == 5 ? 1 : 0);
    }
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    core::setWindowHost(this);
    ShowSessionInfo();
    ApplyMenuRights();
    ShowNavigator();
}

// After a normal close FormClose has already deleted the children, and closeChildren then finds
// nothing left. The host is withdrawn last, so the registry does not keep a pointer to a destroyed
// window.
TFormMain::~TFormMain()
{
    closeChildren();
    core::setWindowHost(nullptr);
}

void TFormMain::closeChildren()
{
    // Child windows go before the data module's connections do.
    for (int i = m_pc->count() - 1; i > 0; --i)
        delete m_pc->widget(i);
    delete m_navigator.data();
}

// Gives the open window behind a menu code, or null when the code has no usable window or that
// window is not open.
QWidget *TFormMain::childWindow(const QString &menuCode) const
{
    const core::WindowEntry *e = core::menuWindow(menuCode);
    return e ? core::livingWindow(e->code) : nullptr;
}

// Takes a newly opened child window into a tab of its own and brings that tab to the front.
void TFormMain::adoptChild(QWidget &window, const core::WindowEntry &)
{
    const int at = m_pc->addTab(&window, window.windowTitle());
    m_pc->widget(at)->setProperty("tabName", QStringLiteral("ts_") + window.objectName());
    m_pc->setCurrentIndex(at);
    // The rights window may have changed what the operator is allowed to do, so the menu is worked
    // out again once it closes.
    if (auto *qx = qobject_cast<TFormSetupQX *>(&window))
        connect(qx, &TFormSetupQX::closed, this, &TFormMain::ApplyMenuRights);
}

void TFormMain::bringForward(QWidget &window)
{
    m_pc->setCurrentWidget(&window);
    window.setFocus();
}

void TFormMain::buildMenu()
{
    QHash<QString, QMenu *> menus;
    for (const core::MenuItem &m : core::mainMenu()) {
        // Empty for a heading. The other kinds use it unchecked, so mainMenu() has to list a
        // heading or submenu before the items that name it as parent.
        QMenu *parentMenu = menus.value(m.parent);
        switch (m.kind) {
        case core::MenuKind::Heading: {
            QMenu *menu = menuBar()->addMenu(m.caption);
            menu->setObjectName(m.code);
            menus.insert(m.code, menu);
            m_actions.insert(m.code, menu->menuAction());
            break;
        }
        case core::MenuKind::SubMenu: {
            QMenu *menu = parentMenu->addMenu(m.caption);
            menu->setObjectName(m.code);
            menu->menuAction()->setObjectName(m.code);
            menus.insert(m.code, menu);
            m_actions.insert(m.code, menu->menuAction());
            break;
        }
        case core::MenuKind::Separator:
            parentMenu->addSeparator()->setObjectName(m.code);
            break;
        default: {
            QAction *a = parentMenu->addAction(m.caption);
            a->setObjectName(m.code);
            if (!m.shortcut.isEmpty())
                a->setShortcut(QKeySequence(m.shortcut));
            // The slot runs long after the loop, so it keeps its own copy of the code.
            const QString code = m.code;
            connect(a, &QAction::triggered, this, [this, code] { RunCommand(code); });
            m_actions.insert(m.code, a);
        }
        }
    }
}

void TFormMain::buildToolBar()
{
    auto *bar = addToolBar(QStringLiteral("ToolBar2"));
    bar->setObjectName(QStringLiteral("ToolBar2"));
    bar->setMovable(false);
    const struct {
        const char *name, *hint, *code;
    } buttons[] = {
        {"TB_RKD", "采购入库单", "CG_RKD"},   {"TB_XSD", "销售出库单", "XS_XSD"}, {"TB_DB", "调拨单", "KC_DBD"},
        {"TB_KCCX", "库存明细", "KC_KCCX"},    {"TB_KMYEB", "科目余额表", "ZW_KMYEB"}, {"TB_SPZL", "商品资料", "ZL_SPZL"},
        {"TB_HY", "会员管理", "FZ_HY"},        {"TB_JK", "数据接口", "XT_JK"},     {"TB_MSG", "公告信息", "FZ_MSG"},
        {"TB_Calculate", "计算器", "FZ_JSQ"},   {"TB_Backup", "数据备份", "XT_Backup"}, {"TB_PrinterSetup", "打印机设置", "XT_PrinterSetup"},
        {"TB_Help", "帮助", "Help_Help"},      {"TB_Exit", "退出", ""},
    };
    for (const auto &b : buttons) {
        QAction *a = bar->addAction(QString::fromUtf8(b.hint));
        a->setObjectName(QString::fromLatin1(b.name));
        a->setToolTip(QString::fromUtf8(b.hint));
        const QString code = QString::fromLatin1(b.code);
        // The exit button has no command code. It closes the window like the frame's button does
        // and so meets the same questions in closeEvent.
        if (code.isEmpty()) {
            connect(a, &QAction::triggered, this, &QWidget::close);
            continue;
        }
        connect(a, &QAction::triggered, this, [this, code] { RunCommand(code); });
        // A button is as usable as its menu command; the commands that work
        // whatever their item's state keep their buttons usable.
        const core::MenuItem *item = core::findMenuItem(code);
        QAction *command = m_actions.value(code);
        if (!item || !command || item->noTest)
            continue;
        // An action reports every change through changed, so the button copies the state whenever
        // ApplyMenuRights touches the command. The direct call sets the state the button starts
        // with.
        const auto follow = [a, command] { a->setEnabled(command->isEnabled()); };
        connect(command, &QAction::changed, a, follow);
        follow();
    }
}

QAction *TFormMain::toolButton(const QString &name) const
{
    return findChild<QAction *>(name);
}

// Writes title, status panels and the menu texts that depend on the account set. afterModal calls
// it again after commands that change these values, so it must be able to run repeatedly.
void TFormMain::ShowSessionInfo()
{
    TFormDM &dm = DM();
    bool ok = false;
    // Days to look ahead for birthdays; text that is no number counts as 0, meaning today.
    int days = dm.DefaultIni->readString(kPublic, QStringLiteral("Birthdy_Alert_Days"), QStringLiteral("0")).trimmed().toInt(&ok);
    if (!ok)
        days = 0;
    setWindowTitle(dm.installation().programTitle + QStringLiteral(" ") + ProgramVersion() + QStringLiteral(" － ") + dm.Options.CompanyFullName);
    m_panels[0]->setText(QStringLiteral("账套名称：") + dm.Login.AccountSetName);
    m_panels[1]->setText(QStringLiteral("操作员：") + dm.Login.OperatorName);
    m_panels[2]->setText(QStringLiteral("机器号：") + dm.Host.MachineName);
    if (QAction *a = menuAction(QStringLiteral("XT_ZTQY")))
        a->setText(dm.Options.AccountSetEnabled ? QStringLiteral("账套取消启用") : QStringLiteral("账套启用"));
    m_panels[3]->setText(dm.Options.AccountSetEnabled ? QStringLiteral("会计期间：%1年%2月").arg(dm.Options.StartYear).arg(dm.Options.CurrentMonth)
                                              : QStringLiteral("会计期间：账套未启用"));
    if (QAction *a = menuAction(QStringLiteral("KC_DRQR")))
        a->setVisible(dm.Options.TransferNeedsConfirm);
    int count = 0;
    // The look-ahead starts from the server's date: with 3 days on 30 May the search is for 2
    // June. If the query fails the count stays 0 and the window opens regardless.
    try {
        const QDate day = dm.Login.ServerDate.addDays(days);
        count = core::birthdayCount(dm.MainConnection, day, lunarMonthDay(day));
    } catch (const db::DbError &) {
    }
    m_panels[5]->setText(core::birthdayText(days, count));
    dm.WriteLog(QStringLiteral("进入系统(后台)"));
}

// Sets every menu action from the current operator's rights and the registered windows. It
// computes each state afresh, so it can be called after any change of operator, rights or account
// set.
void TFormMain::ApplyMenuRights()
{
    TFormDM &dm = DM();
    for (const core::MenuItem &m : core::mainMenu()) {
        QAction *a = m_actions.value(m.code);
        if (!a || m.kind == core::MenuKind::Separator)
            continue;
        // Headings stay usable, so an operator can open each menu even when all its items are
        // disabled.
        if (m.kind == core::MenuKind::Heading) {
            a->setEnabled(true);
            continue;
        }
        const bool allowed = core::menuItemAllowed(dm.Login.LoginName, dm.Rights.MenuRights, m.code);
        // An item whose window no library provides stays visible but disabled.
        const bool present = m.kind == core::MenuKind::SubMenu || core::isOwnCommand(m.code) || core::menuWindow(m.code);
        // An item needs both the right and something to open. This change also reaches the linked
        // tool button through its changed signal.
        a->setEnabled(allowed && present);
    }
}

// Page 0 is not a window, but a navigator living in it counts as one. The navigator with two other
// windows gives 1 + 3 - 1 = 3.
int TFormMain::openChildCount() const
{
    return (m_navigator ? 1 : 0) + m_pc->count() - 1;
}

QString TFormMain::panelText(int panel) const
{
    return panel >= 0 && panel < 6 ? m_panels[panel]->text() : QString();
}

// Puts a fresh navigator into page 0, replacing one that is still open.
void TFormMain::ShowNavigator()
{
    if (m_navigator)
        delete m_navigator.data();
    m_pc->setCurrentIndex(0);
    // A program folder without the page set gets the one the program carries.
    if (!QFile::exists(DM().programPath(QStringLiteral("Navigator/index.htm"))))
        core::ExtractNavigatorPages(DM().programPath(QStringLiteral("Navigator")));
    // The navigator starts commands through RunCommand, so its links obey the same enabled test as
    // the menu. Page 0 is its parent and deletes it at the latest.
    auto *nav = new TFormNavigator([this](const QString &code) { RunCommand(code); }, m_pc->widget(0));
    m_pc->widget(0)->layout()->addWidget(nav);
    m_navigator = nav;
}

// Brings the main window up to date after a dialog, chosen by the command that opened it.
// RunCommand calls it for the login dialogs and for modal windows that did open; result is the
// dialog's own code, which means different things for different commands.
void TFormMain::afterModal(const QString &code, int result)
{
    TFormDM &dm = DM();
    const bool ok = result == QDialog::Accepted;
    // Only an accepted dialog changes the operator; a cancelled one leaves menu and panel as they
    // are.
    if ((code == QLatin1String("XT_ReLogin") || code == QLatin1String("FZ_JB")) && ok) {
        ApplyMenuRights();
        m_panels[1]->setText(QStringLiteral("操作员:") + dm.Login.OperatorName);
    } else if (code == QLatin1String("XT_Option")) {
        dm.LoadOptions();
        setWindowTitle(dm.installation().programTitle + QStringLiteral(" ") + ProgramVersion() + QStringLiteral(" － ")
                       + dm.Options.CompanyFullName);
        if (QAction *a = menuAction(QStringLiteral("KC_DRQR")))
            a->setVisible(dm.Options.TransferNeedsConfirm);
    } else if (code == QLatin1String("XT_ZTQY") || code == QLatin1String("ZW_JZ")) {
        ShowSessionInfo();
    } else if (code == QLatin1String("XT_UpdateDB")) {
        dm.LoadOptions();
    } else if (code == QLatin1String("XT_JZ")) {
        // The flag is read again from the database because this command may have changed it. If
        // the read fails the old value stays in force.
        try {
            dm.Options.AccountSetEnabled = isTrueFlag(dm.MainConnection.scalar(QStringLiteral("select QYBJ from GG_XTBL")));
        } catch (const db::DbError &) {
        }
        ShowSessionInfo();
    } else if (code == QLatin1String("XT_Restore")) {
        dm.LoadOptions();
        if (dm.StopMark) {
            QCoreApplication::processEvents();
            // Set before anything is torn down: a close event arriving later is then accepted at
            // once and does not run the backup question or FormClose on a closed database.
            m_closing = true;
            // Same order as in FormClose: the child windows go while their connection still
            // exists.
            closeChildren();
            dm.CloseDatabase();
            QCoreApplication::exit(0);
            return;
        }
        ShowSessionInfo();
        ApplyMenuRights();
    } else if (code == QLatin1String("XT_ChangeZT")) {
        // Result 2 leads to a full refresh for the account set now in use, result 1 ends the
        // program. Any other result changes nothing.
        if (result == 2) {
            dm.LoadOptions();
            ShowSessionInfo();
            ApplyMenuRights();
        } else if (result == 1) {
            // The connection is gone: no backup question follows.
            if (QAction *a = menuAction(QStringLiteral("XT_Backup")))
                a->setEnabled(false);
            close();
        }
    }
}

// Refuses a change of user or account set while windows are open. The navigator alone counts 1 and
// is no obstacle; with one more window the count is 2 and the message appears.
bool TFormMain::allowedToSwitch(const QString &what)
{
    if (openChildCount() < 2)
        return true;
    ui::dialogs().message(this, ui::Message{QStringLiteral("[%1]前，请先关闭所有已打开的窗口!").arg(what), QStringLiteral("提示"),
                                            ui::Icon::Warning, ui::Buttons::Ok, ui::Button::Ok});
    return false;
}

void TFormMain::runSetting(const QString &key)
{
    // The outside program and its arguments are a setting of the installation.
    ini::IniFile install(DM().programPath(QStringLiteral("Install.ini")));
    // splitCommand honours quotes, so an argument containing blanks stays whole. The first part is
    // the program, the rest go to it unchanged.
    QStringList args = QProcess::splitCommand(install.readString(QStringLiteral("Install"), key));
    if (args.isEmpty()) {
        ui::showWarning(this, QStringLiteral("没有设置[%1]！").arg(key));
        return;
    }
    const QString program = core::outsideProgram(args.takeFirst(), DM().programFolder());
    if (!QFileInfo(program).isExecutable()) {
        ui::showWarning(this, QStringLiteral("[%1]程序不存在！").arg(program));
        return;
    }
    // Started detached, the program keeps running when the main window closes.
    if (!QProcess::startDetached(program, args, DM().programFolder()))
        ui::showWarning(this, QStringLiteral("未能运行[%1]！").arg(program));
}

// Shows the manual with the desktop's own program for it, after copying it from the built-in
// resources if the folder has none. A manual already in the folder is never overwritten.
void TFormMain::openManual()
{
    TFormDM &dm = DM();
    const QString name = dm.installation().manualFile;
    const QString manual = dm.programPath(name);
    // The guide the program carries goes into the folder on first use.
    if (!QFile::exists(manual) && QFile::exists(QStringLiteral(":/ravelo/") + name)) {
        QDir().mkpath(QFileInfo(manual).path());
        BLL_2::ExtractResource(QFileInfo(name).path(), QFileInfo(name).fileName(), manual);
    }
    if (!QFile::exists(manual)) {
        ui::showWarning(this, QStringLiteral("[%1]文件不存在！").arg(manual));
        return;
    }
    // The desktop's opener tells only by its end whether anything could show
    // the file (it starts without a browser too); the window does not wait.
    const QString failed = QStringLiteral("未能打开[%1]，本机没有可以打开它的程序！").arg(manual);
    // Has no parent and deletes itself in whichever handler reports its end. The handlers are tied
    // to this window, so neither runs on a destroyed one.
    auto *opener = new QProcess;
    connect(opener, &QProcess::finished, this, [this, opener, failed](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            ui::showWarning(this, failed);
    });
    connect(opener, &QProcess::errorOccurred, this, [this, opener, failed](QProcess::ProcessError e) {
        // A process that fails to start never sends finished, so only that error is handled here.
        // A crash sends both signals and is left to the other handler, which keeps the message to
        // one.
        if (e != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        ui::showWarning(this, failed);
    });
    opener->start(QStringLiteral("xdg-open"), {manual});
}

// The single entry point for a command code, whatever control it came from. An unknown code is
// ignored. The window's own commands are handled first and return; what remains is looked up in
// the registry.
void TFormMain::RunCommand(const QString &code)
{
    const core::MenuItem *item = core::findMenuItem(code);
    QAction *a = m_actions.value(code);
    if (!item || !a)
        return;
    // Needed although a disabled menu item cannot be clicked, because the navigator and the
    // program itself also call with a code. Items marked noTest pass regardless.
    if (!item->noTest && !a->isEnabled())
        return;
    if (code == QLatin1String("XT_PrinterSetup")) {
        QPrinter printer;
        QPrintDialog d(&printer, this);
        d.setObjectName(QStringLiteral("PrinterSetupDialog1"));
        ui::dialogs().runModal(d);
        return;
    }
    if (code == QLatin1String("FZ_JSQ")) {
        runSetting(QStringLiteral("CalculatorProgram"));
        return;
    }
    if (code == QLatin1String("XT_Protect")) {
        runSetting(QStringLiteral("ScreenSaverProgram"));
        return;
    }
    if (code == QLatin1String("Help_Help")) {
        openManual();
        return;
    }
    if (code == QLatin1String("XT_UpdateSoft")) {
        ui::Message m{QStringLiteral("升级前必须先关闭软件。\r\n\r\n您确信要升级吗？"), QStringLiteral("提示"), ui::Icon::Question,
                      ui::Buttons::YesNo, ui::Button::No};
        if (ui::dialogs().message(this, m) == ui::Button::No)
            return;
        // Has to be set before close(), because closeEvent and FormClose run inside that call and
        // read it.
        m_updateOnClose = true;
        close();
        return;
    }
    if (code == QLatin1String("XT_ReLogin") && !allowedToSwitch(QStringLiteral("切换用户")))
        return;
    if (code == QLatin1String("XT_ChangeZT") && !allowedToSwitch(QStringLiteral("切换账套")))
        return;
    // The login's own dialogs: the lock cannot be cancelled, so no walk of
    // the registry may open it.
    if (code == QLatin1String("XT_ReLogin") || code == QLatin1String("XT_ChangePass") || code == QLatin1String("XT_LockScreen")) {
        std::unique_ptr<QDialog> d;
        if (code == QLatin1String("XT_ReLogin"))
            d = std::make_unique<TFormReLogin>();
        else if (code == QLatin1String("XT_ChangePass"))
            d = std::make_unique<TFormChangePass>();
        else
            d = std::make_unique<TFormLockScreen>();
        const int result = ui::dialogs().runModal(*d);
        // The dialog is destroyed before afterModal runs, since that may rebuild the menu state
        // and the panels for another operator.
        d.reset();
        afterModal(code, result);
        return;
    }
    const core::WindowEntry *w = core::menuWindow(code);
    if (!w)
        return;
    // These dialogs have the main window as owner; the others the application.
    static const QStringList ownedByMain = {QStringLiteral("FZ_MSG"), QStringLiteral("XT_Restore"), QStringLiteral("XT_InOut")};
    // The open mode decides two things: a modal window gets no owner unless it is on the list
    // above, and only a modal window has a result to act on.
    const bool modal = w->mode == core::OpenMode::Modal;
    // The item's own right decided whether it is enabled (guide at start: none).
    const core::OpenResult r =
        core::openWindow(w->code, modal && !ownedByMain.contains(code) ? nullptr : this, core::RightCheck::CheckedByCaller);
    // A child window is still open at this point, so there is nothing to evaluate yet.
    if (modal && r.opened())
        afterModal(code, r.modalResult);
}

void TFormMain::ShowGuideAtStart()
{
    if (DM().DefaultIni->readBool(kPublic, QStringLiteral("ShowOperationGuide"), true))
        return;
    // The guide opens at start whatever the operator's menu rights.
    RunCommand(QStringLiteral("Help_OperationGuide"));
}

bool TFormMain::onDatabaseServer()
{
    TFormDM &dm = DM();
    return core::runsOnDatabaseServer(dm.MainConnection.kind(), dm.MainConnection.params().host, dm.Host.MachineName, dm.Host.MachineAddress);
}

// Asks the question that fits the machine and returns false when the window is to stay open.
bool TFormMain::askToClose()
{
    QAction *backup = menuAction(QStringLiteral("XT_Backup"));
    // A backup command that is missing or disabled means closing without any question. afterModal
    // relies on this when the account set's connection is gone.
    if (!backup || !backup->isEnabled())
        return true;
    // On the database's own machine the question offers a backup and "no" still closes; elsewhere
    // it is a plain confirmation, where "no" keeps the window open.
    if (onDatabaseServer()) {
        ui::Message m{QStringLiteral("退出时备份数据吗(是-备份；否-不备份；取消-不退出)?"), QStringLiteral("提示"), ui::Icon::Question,
                      ui::Buttons::YesNoCancel, ui::Button::No};
        const ui::Button b = ui::dialogs().message(this, m);
        if (b == ui::Button::Cancel)
            return false;
        // The backup starts while the database is still connected; FormClose disconnects only
        // after this method has returned.
        if (b == ui::Button::Yes)
            RunCommand(QStringLiteral("XT_Backup"));
        return true;
    }
    ui::Message m{QStringLiteral("您确认要退出系统吗?"), QStringLiteral("提示"), ui::Icon::Question, ui::Buttons::YesNo, ui::Button::Yes};
    return ui::dialogs().message(this, m) == ui::Button::Yes;
}

// The work done once on leaving: log entry, update settings, child windows, database, and last the
// updater if one was asked for. closeEvent guards it, so it runs only after the user has agreed.
void TFormMain::FormClose()
{
    TFormDM &dm = DM();
    dm.WriteLog(QStringLiteral("退出系统(后台)"));
    ini::IniFile &ini = *dm.DefaultIni;
    ini.writeString(QStringLiteral("Update1"), QStringLiteral("URL"), dm.Login.ServiceBaseURL);
    // Update1 takes over the path held by Update2, and both sections get the same service address
    // from the current login.
    ini.writeString(QStringLiteral("Update1"), QStringLiteral("Path"), ini.readString(QStringLiteral("Update2"), QStringLiteral("Path")));
    ini.writeString(QStringLiteral("Update2"), QStringLiteral("URL"), dm.Login.ServiceBaseURL);
    closeChildren();
    dm.CloseDatabase();
    // The updater starts only after the database is closed, and detached, so it outlives this
    // program. If its file is not in the program folder the exit goes on without it.
    if (m_updateOnClose) {
        const QString updater = dm.programPath(QStringLiteral("AutoUpdate"));
        if (QFile::exists(updater))
            QProcess::startDetached(updater, {}, dm.programFolder());
    }
}

void TFormMain::closeEvent(QCloseEvent *e)
{
    // The shutdown work is done or under way, so a further close event passes without a second
    // question or a second FormClose.
    if (m_closing) {
        e->accept();
        return;
    }
    if (!askToClose()) {
        // Staying open also withdraws a requested update; otherwise the next ordinary exit would
        // start the updater.
        m_updateOnClose = false;
        e->ignore();
        return;
    }
    // Set before FormClose so that a close event arriving during its work finds the mark and does
    // not start it again.
    m_closing = true;
    FormClose();
    e->accept();
}
