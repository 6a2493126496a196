// The back office's main window: menu (items named by their menu-right
// codes), tool bar, the tab strip with the navigator on its first page and
// one page per child window, and the status bar with the login state and
// the member birthday reminder.
#pragma once

#include "NavigatorForm.h"
#include "WindowRegistry.h"
#include "platform/db/Dialect.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QTabWidget;
class QWidget;
class QDate;
namespace db {
class Connection;
}

namespace core {
// Registers the shell's own windows (rights editor, log viewer, tips, notice
// text, about box, guide, password change, user switch, screen lock).
void registerShellWindows();
// The window a menu item opens in this program, when a library provides it.
const WindowEntry *menuWindow(const QString &menuCode);
// The main window's own commands, which need no library's window.
bool isOwnCommand(const QString &code);
// The backup question at close is asked only on the computer that holds
// the database: always for SQLite, for PostgreSQL when the server is this one.
bool runsOnDatabaseServer(db::Kind kind, const QString &host, const QString &machineName, const QString &machineAddress);
// The file of an outside program named in a setting: a path is taken from
// the program folder; a bare name is the program folder's file of that name,
// else the one found on the PATH.
QString outsideProgram(const QString &name, const QString &programFolder);
// The birthday reminder of the status bar for N days ahead and the count.
QString birthdayText(int days, int count);
// The member count whose birthday text ends with the solar "mm-dd" of the
// day or with its lunar "mmdd" (an empty lunar text is not searched).
int birthdayCount(db::Connection &c, const QDate &day, const QString &lunarMonthDay);
} // namespace core

class TFormMain : public QMainWindow, public core::WindowHost {
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    void ShowSessionInfo();
    void ApplyMenuRights();
    void ShowNavigator();
    // The main window's handler of a menu code; does nothing while the
    // item is disabled (unless the item works whatever its state).
    void RunCommand(const QString &code);
    // At start: the operation guide when ShowOperationGuide asks for it.
    void ShowGuideAtStart();

    QAction *menuAction(const QString &code) const { return m_actions.value(code); }
    // The tool-bar button of a name ("TB_RKD").
    QAction *toolButton(const QString &name) const;
    QTabWidget *tabStrip() const { return m_pc; }
    TFormNavigator *navigator() const { return m_navigator; }
    // The open single child window of a menu item, null when none.
    QWidget *childWindow(const QString &menuCode) const;
    void adoptChild(QWidget &window, const core::WindowEntry &entry) override;
    void bringForward(QWidget &window) override;
    int openChildCount() const;
    QString panelText(int panel) const;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void buildMenu();
    void buildToolBar();
    void afterModal(const QString &code, int result);
    void closeChildren();
    bool allowedToSwitch(const QString &what);
    bool askToClose();
    void FormClose();
    void runSetting(const QString &key);
    void openManual();
    bool onDatabaseServer();

    QHash<QString, QAction *> m_actions;
    QTabWidget *m_pc = nullptr;
    QPointer<TFormNavigator> m_navigator;
    QLabel *m_panels[6] = {};
    bool m_updateOnClose = false;
    bool m_closing = false;
};
