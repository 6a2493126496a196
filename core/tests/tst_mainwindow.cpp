/*
 * Drives the main window through its menu commands and checks what the user would see: child
 * windows and tabs, enabled items and buttons, message boxes and status panels. Login, rights and
 * server date live in the shared data module, so tests change them there and then build the window
 * or call the method that takes them over. Boxes are scripted before the action that raises them,
 * and verifyAllConsumed() reports one that never came. A closed child goes away only when its
 * deferred delete is delivered, which the tests force with sendPostedEvents(). The close tests
 * build their own account set and data module because closing the window also closes the
 * connection.
 */
#include "ShellFixture.h"
#include "core/MainForm.h"
#include "core/MainMenu.h"
#include "core/RightsModel.h"
#include "core/SetupQXForm.h"
#include "core/MyTreeView.h"

#include "platform/ini/IniFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QDialog>
#include <QTabWidget>
#include <QTreeWidgetItem>

using db::Kind;

class MainWindowTest : public ShellTest {
protected:
    void TearDown() override
    {
        // Staff rows made by a test would otherwise stay in the account set for the next one. The
        // guard covers a test that ended before it had an account set.
        if (set)
            db().exec(QStringLiteral("delete from BM_YG where BM like 'T%'"));
    }
};

// Walks the real menu instead of a fixed list, so a newly registered window is covered without
// touching this test. Items without a window are skipped.
TEST_P(MainWindowTest, EveryProvidedWindowOpensFromTheMenuAndClosesWithoutABox)
{
    ScopedScriptedDialogs boxes;
    TFormMain main;
    int opened = 0;
    for (const core::MenuItem &m : core::mainMenu()) {
        const core::WindowEntry *w = core::menuWindow(m.code);
        if (!w)
            continue;
        SCOPED_TRACE(m.code.toStdString());
        // Checked first because running a disabled item does nothing, and the later expectations
        // would then fail for a misleading reason.
        ASSERT_TRUE(main.menuAction(m.code)->isEnabled());
        if (w->mode == core::OpenMode::Modal) {
            // The probe is never shown. It is built to learn the object name under which the modal
            // dialog has to be scripted before the command runs.
            std::unique_ptr<QWidget> probe(w->factory(nullptr));
            boxes->expectModal(probe->objectName(), [](QDialog &) { return int(QDialog::Rejected); });
            main.RunCommand(m.code);
        } else {
            const int tabs = main.tabStrip()->count();
            main.RunCommand(m.code);
            QWidget *child = main.childWindow(m.code);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(main.tabStrip()->count(), tabs + 1);
            EXPECT_EQ(main.tabStrip()->currentWidget(), child);
            EXPECT_EQ(main.tabStrip()->tabText(main.tabStrip()->currentIndex()), child->windowTitle());
            child->close();
            // No event loop is running here, so the deferred delete must be delivered by hand.
            // Until then childWindow() could still find the closed window and the tab count could
            // be one too high.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(main.childWindow(m.code), nullptr);
            EXPECT_EQ(main.tabStrip()->count(), tabs);
        }
        ++opened;
    }
    // Without a lower bound the loop would also pass when no window is registered at all.
    EXPECT_GE(opened, 6);
    EXPECT_TRUE(boxes->shown().empty());
    boxes->verifyAllConsumed();
}

TEST_P(MainWindowTest, ASingleChildWindowIsReusedUntilItCloses)
{
    ScopedScriptedDialogs boxes;
    TFormMain main;
    main.RunCommand(QStringLiteral("FZ_SystemLog"));
    // A QPointer turns null when its window is deleted, so it can be tested after the close, where
    // a plain pointer would dangle.
    QPointer<QWidget> first = main.childWindow(QStringLiteral("FZ_SystemLog"));
    // Another command runs in between, so the currentWidget() check shows that the repeated
    // command brings the existing log window back to the front.
    main.RunCommand(QStringLiteral("Help_Rjyl"));
    main.RunCommand(QStringLiteral("FZ_SystemLog"));
    EXPECT_EQ(main.childWindow(QStringLiteral("FZ_SystemLog")), first.data());
    EXPECT_EQ(main.tabStrip()->currentWidget(), first.data());
    // A second log window would make this 4.
    EXPECT_EQ(main.tabStrip()->count(), 3);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // After the delete the same command has to build a new window and must not trip over an entry
    // for the old one.
    main.RunCommand(QStringLiteral("FZ_SystemLog"));
    EXPECT_NE(main.childWindow(QStringLiteral("FZ_SystemLog")), nullptr);
}

TEST_P(MainWindowTest, PartialMenuRightsEnableExactlyThoseItems)
{
    // Rights are a comma-separated list of quoted codes. XT_QX_X is there as a trap: it contains
    // XT_QX, which must stay disabled, so codes have to be matched whole, quotes included.
    loginAsStaff(QStringLiteral("T01"), QStringLiteral("'XT','XT_QCJZ','FZ_SystemLog','Help_About','XT_QX_X'"));
    ScopedScriptedDialogs boxes;
    TFormMain main;
    for (const core::MenuItem &m : core::mainMenu()) {
        if (m.kind == core::MenuKind::Separator)
            continue;
        SCOPED_TRACE(m.code.toStdString());
        // Headings are enabled whatever the rights say. Among the other items just the three
        // granted commands may be on.
        const bool expected = m.kind == core::MenuKind::Heading || m.code == QLatin1String("XT_QCJZ")
                              || m.code == QLatin1String("FZ_SystemLog") || m.code == QLatin1String("Help_About");
        EXPECT_EQ(main.menuAction(m.code)->isEnabled(), expected);
    }
    // A disabled item does nothing, from wherever it is run.
    main.RunCommand(QStringLiteral("XT_QX"));
    EXPECT_EQ(main.childWindow(QStringLiteral("XT_QX")), nullptr);

    // Changing the string alone does not touch the open window; ApplyMenuRights() carries it over
    // to the items. Headings stay enabled even with no rights left.
    dm->Rights.MenuRights.clear();
    main.ApplyMenuRights();
    EXPECT_FALSE(main.menuAction(QStringLiteral("Help_About"))->isEnabled());
    EXPECT_TRUE(main.menuAction(QStringLiteral("Help"))->isEnabled());
    boxes->verifyAllConsumed();
}

// Each tool-bar button is as usable as its menu command, also after the
// rights change; the calculator, printer setup and help work whatever their
// items' state, and 退出 always.
TEST_P(MainWindowTest, ToolBarButtonsFollowTheirMenuCommands)
{
    loginAsStaff(QStringLiteral("T02"), QStringLiteral("'FZ','FZ_MSG','CG_RKD'"));
    ScopedScriptedDialogs boxes;
    TFormMain main;
    // Button and command are compared with each other and not with fixed values, so the table
    // holds for any set of rights. Two disabled sides would also agree, hence the separate checks
    // on TB_MSG.
    const struct {
        const char *button, *command;
    } buttons[] = {{"TB_RKD", "CG_RKD"},     {"TB_XSD", "XS_XSD"}, {"TB_DB", "KC_DBD"},     {"TB_KCCX", "KC_KCCX"},
                   {"TB_KMYEB", "ZW_KMYEB"}, {"TB_SPZL", "ZL_SPZL"}, {"TB_HY", "FZ_HY"},    {"TB_JK", "XT_JK"},
                   {"TB_MSG", "FZ_MSG"},     {"TB_Backup", "XT_Backup"}};
    // A failed ASSERT inside the lambda leaves only the lambda; the test itself goes on with its
    // next step.
    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        for (const auto &b : buttons) {
            SCOPED_TRACE(b.button);
            ASSERT_NE(main.toolButton(QString::fromLatin1(b.button)), nullptr);
            EXPECT_EQ(main.toolButton(QString::fromLatin1(b.button))->isEnabled(),
                      main.menuAction(QString::fromLatin1(b.command))->isEnabled());
        }
        for (const char *always : {"TB_Calculate", "TB_PrinterSetup", "TB_Help", "TB_Exit"})
            EXPECT_TRUE(main.toolButton(QString::fromLatin1(always))->isEnabled()) << always;
    };
    check("staff");
    EXPECT_TRUE(main.toolButton(QStringLiteral("TB_MSG"))->isEnabled());
    // The purchase receipt's window is no library's here: its button is off too.
    EXPECT_FALSE(main.toolButton(QStringLiteral("TB_RKD"))->isEnabled());
    dm->Rights.MenuRights.clear();
    main.ApplyMenuRights();
    check("no rights");
    EXPECT_FALSE(main.toolButton(QStringLiteral("TB_MSG"))->isEnabled());
    // The rights string is still empty at this point, so TB_MSG coming back on shows that the
    // admin login does not depend on it.
    dm->Login.LoginName = QStringLiteral("admin");
    main.ApplyMenuRights();
    check("admin");
    EXPECT_TRUE(main.toolButton(QStringLiteral("TB_MSG"))->isEnabled());
    boxes->verifyAllConsumed();
}

// An operator may narrow his own rights (widening them is another's to
// do): the change reaches his row and, once the editor closes, his menu.
TEST_P(MainWindowTest, RightsEditorChangesReachTheMemberAndTheOpenMenu)
{
    // Clears leftovers first, so that the T02 read and saved below is the one created on the next
    // line.
    db().exec(QStringLiteral("delete from BM_YG where BM like 'T%'"));
    loginAsStaff(QStringLiteral("T02"), QStringLiteral("'XT','XT_QX','FZ','FZ_SystemLog'"));
    ScopedScriptedDialogs boxes;
    TFormMain main;
    ASSERT_TRUE(main.menuAction(QStringLiteral("FZ_SystemLog"))->isEnabled());
    main.RunCommand(QStringLiteral("XT_QX"));
    auto *qx = qobject_cast<TFormSetupQX *>(main.childWindow(QStringLiteral("XT_QX")));
    ASSERT_NE(qx, nullptr);
    // The editor lists the departments the operator may see: give T02 all.
    dm->Rights.DeptRights.clear();
    // The login is admin only while the editor fills its staff list and T02 is chosen, so that his
    // row can be found there.
    dm->Login.LoginName = QStringLiteral("admin");
    qx->setGroupMode(false);
    QTreeWidgetItem *node = qx->findSubject(TFormSetupQX::StaffNode, QStringLiteral("T02"));
    ASSERT_NE(node, nullptr);
    qx->chooseNode(node);
    // Back to T02 before saving: the change must count as the operator editing his own row, which
    // is what carries it into dm->Rights.
    dm->Login.LoginName = QStringLiteral("T02");
    TMyTreeView *menu = qx->menuTree();
    // The item lies below a heading, so the search has to be recursive; a plain one would look at
    // the top level only.
    QTreeWidgetItem *log = menu->findItems(QStringLiteral("系统日志"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(log, nullptr);
    menu->ClickCheck(log);
    boxes->expectMessage(QStringLiteral("保存成功！"), QStringLiteral("提示"), ui::Button::Ok);
    qx->btSaveClick();
    // Clearing the one granted item under FZ takes FZ away too, so four codes shrink to two.
    EXPECT_EQ(core::readRights(db(), core::Subject::Staff, QStringLiteral("T02")).menu, QStringLiteral("'XT','XT_QX'"));
    qx->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The menu is checked after the editor has closed and been deleted, because that is when the
    // main window takes the new rights over.
    EXPECT_FALSE(main.menuAction(QStringLiteral("FZ_SystemLog"))->isEnabled());
    EXPECT_EQ(dm->Rights.MenuRights, QStringLiteral("'XT','XT_QX'"));
    boxes->verifyAllConsumed();
}

TEST_P(MainWindowTest, SwitchingUserNeedsTheOtherWindowsClosed)
{
    ScopedScriptedDialogs boxes;
    TFormMain main;
    main.RunCommand(QStringLiteral("FZ_SystemLog"));
    // With a child still open the command stops at this message. No modal is scripted yet, so the
    // login dialog must not appear.
    boxes->expectMessage(QStringLiteral("[切换用户]前，请先关闭所有已打开的窗口!"), QStringLiteral("提示"), ui::Button::Ok);
    main.RunCommand(QStringLiteral("XT_ReLogin"));
    main.childWindow(QStringLiteral("FZ_SystemLog"))->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Stands in for a successful login: it sets the operator's name as the dialog would and
    // returns Accepted, after which the main window has to refresh its panel.
    boxes->expectModal(QStringLiteral("FormReLogin"), [this](QDialog &) {
        dm->Login.OperatorName = QStringLiteral("张三");
        return int(QDialog::Accepted);
    });
    main.RunCommand(QStringLiteral("XT_ReLogin"));
    // The colon is the half-width one here, while the panel text in the next test has the
    // full-width one; both are compared exactly.
    EXPECT_EQ(main.panelText(1), QStringLiteral("操作员:张三"));
    boxes->verifyAllConsumed();
}

TEST_P(MainWindowTest, SessionInfoAndTheBirthdayReminder)
{
    db().exec(QStringLiteral("delete from BM_WLDW where BM like 'TB%'"));
    // Three days after 27 February 2024 is 1 March, since that year has a 29th. TB1 and TB2 match
    // by month and day and give 2; TB3 has the same day but DWLX 1, and TB4's day is the 27th
    // itself.
    db().exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,SR) values('TB1','甲',3,'1990-03-01'),('TB2','乙',3,'1985-03-01'),"
                             "('TB3','丙',1,'1980-03-01'),('TB4','丁',3,'1990-02-27')"));
    dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"), QStringLiteral("3"));
    dm->Login.ServerDate = QDate(2024, 2, 27);
    ScopedScriptedDialogs boxes;
    TFormMain main;
    EXPECT_EQ(main.panelText(0), QStringLiteral("账套名称：测试账套"));
    EXPECT_EQ(main.panelText(1), QStringLiteral("操作员：管理员"));
    EXPECT_EQ(main.panelText(3), QStringLiteral("会计期间：账套未启用"));
    EXPECT_EQ(main.panelText(5), QStringLiteral("[3]天后将有[2]位会员过生日"));
    // A value that is not a number counts as zero days, so the reminder switches to today's
    // wording and finds TB4 alone.
    dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"), QStringLiteral("x"));
    dm->Login.ServerDate = QDate(2024, 2, 27);
    main.ShowSessionInfo();
    EXPECT_EQ(main.panelText(5), QStringLiteral("今天共有[1]位过生日的会员"));
    // One pass comes from building the window and one from the call above. It is a lower bound
    // because the log may still hold the same text from other windows.
    EXPECT_GE(db().scalar(QStringLiteral("select count(*) from GG_LOG where CONTENT='进入系统(后台)'")).toInt(), 2);
    db().exec(QStringLiteral("delete from BM_WLDW where BM like 'TB%'"));
}

// Each case states whether the question may appear, how it is answered, and whether the window
// then closes.
TEST(MainWindowClose, QuestionsAtClose)
{
    struct Case {
        const char *name;
        bool backupRight;
        ui::Button answer; // None: no question
        bool closes;
    };
    const Case cases[] = {
        {"without the backup right", false, ui::Button::None, true},
        {"backup question, cancel", true, ui::Button::Cancel, false},
        {"backup question, no", true, ui::Button::No, true},
    };
    auto set = rtest::TestAccountSet::create(db::Kind::SQLite, true);
    // These tests do not use the fixture, so the program kind and the shell windows are set up
    // here, before the first main window is built.
    core::setCurrentProgram(core::ProgramKind::Ravelo);
    core::registerShellWindows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Home folder and data module are new for each case, since a case that closes the window
        // leaves its connection closed. The module is declared after the folder and is therefore
        // destroyed before it.
        rtest::TempHome home;
        TFormDM dm(home.path());
        dm.MainConnection.open(set->params());
        dm.Login.LoginName = c.backupRight ? QStringLiteral("admin") : QStringLiteral("T09");
        ScopedScriptedDialogs boxes;
        auto main = std::make_unique<TFormMain>();
        // The backup window itself comes with the account-set library.
        main->menuAction(QStringLiteral("XT_Backup"))->setEnabled(c.backupRight);
        if (c.answer != ui::Button::None)
            boxes->expectMessage(QStringLiteral("退出时备份数据吗(是-备份；否-不备份；取消-不退出)?"), QStringLiteral("提示"), c.answer);
        EXPECT_EQ(main->close(), c.closes);
        // Cancel must leave both the window and the connection as they were; the other two cases
        // end with both closed.
        EXPECT_EQ(dm.MainConnection.isOpen(), !c.closes);
        boxes->verifyAllConsumed();
        main.reset();
    }
}

TEST(MainWindowClose, TheBackupQuestionOnlyOnTheDatabaseServer)
{
    struct Case {
        db::Kind kind;
        const char *host;
        bool onServer;
    };
    const Case cases[] = {
        {db::Kind::SQLite, "", true},           {db::Kind::PostgreSQL, "127.0.0.1", true},
        {db::Kind::PostgreSQL, "localhost", true}, {db::Kind::PostgreSQL, "SHOP-PC", true},
        {db::Kind::PostgreSQL, "10.0.0.9", true}, {db::Kind::PostgreSQL, "10.0.0.8", false},
        {db::Kind::PostgreSQL, "server", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::runsOnDatabaseServer(c.kind, QString::fromLatin1(c.host), QStringLiteral("shop-pc"), QStringLiteral("10.0.0.9")),
                  c.onServer)
            << c.host;
}

SHELL_KINDS(MainWindowTest);

namespace {
// The desktop's opener while it lives: a stand-in first on PATH that notes
// the file it was given and ends with the code the test chose (3 is the real
// one's "nothing here can open it").
class StandInOpener {
public:
    // PATH is saved in the initializer list, before the body changes it, so the destructor can put
    // back exactly what was there.
    StandInOpener(const QString &folder, int exitCode) : m_log(folder + QStringLiteral("/opened.txt")), m_path(qgetenv("PATH"))
    {
        const QString bin = folder + QStringLiteral("/opener-bin");
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/xdg-open"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // arg() replaces only a percent sign followed by a digit, so the shell's %s survives. The
        // script appends one line per start, which lets a test see how often it ran as well as
        // with what.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n").arg(m_log).arg(exitCode).toUtf8());
        script.close();
        // A newly written file is not executable as a rule, and the search along PATH would pass
        // over it.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        // An earlier opener in the same folder may have left its log behind.
        QFile::remove(m_log);
        qputenv("PATH", bin.toUtf8() + ':' + m_path);
    }
    ~StandInOpener() { qputenv("PATH", m_path); }
    // A log that does not exist yet gives an empty list, so a test can poll this while the opener
    // is still starting.
    QStringList opened() const
    {
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }

private:
    QString m_log;
    QByteArray m_path;
};
} // namespace

// 操作手册 puts the carried Chinese guide into the program folder under the
// installation's manual name and hands it to the desktop; the calculator and
// the screen saver run the installation's programs; a missing file or
// program is said in the system's words.
TEST_P(MainWindowTest, ManualCalculatorAndScreenSaver)
{
    ScopedScriptedDialogs boxes;
    {
        // The inner block ends the window and restores PATH before the data module is replaced
        // further down.
        StandInOpener opener(home.path(), 0);
        TFormMain main;
        main.RunCommand(QStringLiteral("Help_Help"));
        const QString manual = home.file(QStringLiteral("help/操作手册.htm"));
        // The opener is a separate process, so its log appears some time after the command has
        // returned.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened().isEmpty(); }, 10000));
        EXPECT_EQ(opener.opened(), QStringList{manual});
        QFile f(manual);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (const char *part : {"启动与登录", "DefaultAdminPassword", "账套", "基础资料", "业务单据及其审核", "报表", "打印", "备份"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    }
    // Another installation: its own names, one of each missing.
    const QString marker = home.file(QStringLiteral("ran.txt"));
    {
        QFile script(home.file(QStringLiteral("calc.sh")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // ran.txt is a relative name, so the marker turns up in the home folder only if the
        // program is started with that folder as its working directory.
        script.write("#!/bin/sh\necho \"$@\" > ran.txt\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    ini::IniFile install(home.file(QStringLiteral("Install.ini")));
    install.writeString(QStringLiteral("Install"), QStringLiteral("ManualFile"), QStringLiteral("help/没有的手册.htm"));
    install.writeString(QStringLiteral("Install"), QStringLiteral("CalculatorProgram"), QStringLiteral("calc.sh 1+1"));
    install.writeString(QStringLiteral("Install"), QStringLiteral("ScreenSaverProgram"), QStringLiteral("no-such-saver -a"));
    // The names written to Install.ini are taken up by a new data module. The old one is destroyed
    // first so that two never exist together, and connection, login and options then have to be
    // set again.
    dm.reset();
    dm = std::make_unique<TFormDM>(home.path());
    dm->MainConnection.open(set->params());
    dm->Login.LoginName = QStringLiteral("admin");
    dm->LoadOptions();
    TFormMain main;
    boxes->expectMessage(QStringLiteral("[") + home.file(QStringLiteral("help/没有的手册.htm")) + QStringLiteral("]文件不存在！"),
                         ui::Button::Ok);
    main.RunCommand(QStringLiteral("Help_Help"));
    main.RunCommand(QStringLiteral("FZ_JSQ"));
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(marker) && !deadline.hasExpired())
        QThread::msleep(20);
    // The shell creates ran.txt for the redirection before echo has written to it; the pause gives
    // it time to finish.
    QThread::msleep(50);
    QFile ran(marker);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    // "calc.sh 1+1" must be split at the space, with the script as program and 1+1 as its
    // argument.
    EXPECT_EQ(ran.readAll().trimmed(), QByteArray("1+1"));
    // The message names the program without its -a and with the home folder in front: arguments
    // are cut off and a bare name is looked up in the program folder.
    boxes->expectMessage(QStringLiteral("[") + home.file(QStringLiteral("no-such-saver")) + QStringLiteral("]程序不存在！"),
                         ui::Button::Ok);
    main.RunCommand(QStringLiteral("XT_Protect"));
    boxes->verifyAllConsumed();
}

// 操作手册 on a machine where nothing can show the guide: the desktop's
// opener starts and gives up, and the user is told which file it was.
TEST_P(MainWindowTest, ManualWithoutAnythingToShowItSaysSo)
{
    // Exit code 3 lets the process start normally and then report failure, which is a different
    // path from a missing opener.
    StandInOpener opener(home.path(), 3);
    ScopedScriptedDialogs boxes;
    TFormMain main;
    const QString manual = home.file(QStringLiteral("help/操作手册.htm"));
    boxes->expectMessage(QStringLiteral("未能打开[") + manual + QStringLiteral("]，本机没有可以打开它的程序！"), ui::Button::Ok);
    main.RunCommand(QStringLiteral("Help_Help"));
    // The failure is known only once the process has ended, so the box comes later; qWaitFor()
    // keeps events running until it does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes->shown().empty(); }, 10000));
    // The opener did receive the manual, exactly once, so the message follows a real attempt.
    EXPECT_EQ(opener.opened(), QStringList{manual});
    boxes->verifyAllConsumed();
}

