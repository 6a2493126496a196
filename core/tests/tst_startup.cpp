/*
 * Checks start-up at three levels: whole programs run as separate processes, the login and lock
 * windows driven against a freshly prepared home folder, and the date formats put on plain Qt
 * widgets. The process test watches lock files in a private runtime folder, because it can't look
 * inside the other programs. The window tests share a fixture that prepares the data module first.
 * The windows take no data module as an argument, yet what they do shows in the fixture's dm, so
 * it must exist before a window is built. Message boxes and modal windows go to a scripted dialog
 * layer, and each expectation has to be queued before the click or key press that triggers it.
 */
#include "accountsets/FirstStart.h"
#include "accountsets/Windows.h"
#include "core/DMForm.h"
#include "core/DateFormats.h"
#include "core/LoginForm.h"
#include "core/MainForm.h"
#include "core/ReLoginForm.h"
#include "core/StartUp.h"
#include "core/UserManagerForm.h"
#include "testing/ModalDriver.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestDb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Looks for the file before it looks at the clock, so a file that is already there gives true even
// with a limit of 0. Otherwise it sleeps 50 ms between looks and gives false once more than ms
// milliseconds have passed.
bool waitForFile(const QString &path, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path)) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Only the kind differs between the lock files: "后台" gives "Ravelo商业管理系统-后台.lock". This is why a
// counter and a back office can each hold a lock in the same runtime folder.
QString lockFile(const QString &runtime, const QString &kind)
{
    return QDir(runtime).filePath(QStringLiteral("Ravelo商业管理系统-") + kind + QStringLiteral(".lock"));
}

} // namespace

// Two back offices never run at once on one computer; a counter may run beside one.
TEST(StartUp, SecondBackOfficeEndsAndCounterRunsBeside)
{
    // All three processes share one home and one runtime folder, so the counter can't owe its
    // success to separate data.
    rtest::TempHome home, runtime;
    // The XDG rules want a runtime folder that only its owner can enter, and Qt checks the
    // permissions when it looks the folder up.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.file(QStringLiteral("config"))); // keeps the user's key file out of it
    // The second program's notice is read back from its standard error further down, since nobody
    // can press a button on the offscreen platform.
    env.insert(QStringLiteral("RAVELO_DIALOGS"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString bin = QStringLiteral(RAVELO_BIN_DIR);
    const QStringList args{QStringLiteral("--home"), home.path()};

    QProcess first, second, counter;
    for (QProcess *p : {&first, &second, &counter})
        p->setProcessEnvironment(env);
    first.start(bin + QStringLiteral("/ravelo/Ravelo"), args);
    ASSERT_TRUE(first.waitForStarted());
    // The second start must wait for this lock. Started earlier, it could win the lock itself, and
    // the wrong process would end.
    ASSERT_TRUE(waitForFile(lockFile(runtime.path(), QStringLiteral("后台")), 60000)) << first.readAllStandardError().toStdString();

    second.start(bin + QStringLiteral("/ravelo/Ravelo"), args);
    // The second program has to end by itself, with exit code 1 and the notice on standard error.
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("[提示] 程序已经运行!")));

    counter.start(bin + QStringLiteral("/ravelpos/Ravelpos"), args);
    ASSERT_TRUE(counter.waitForStarted());
    EXPECT_TRUE(waitForFile(lockFile(runtime.path(), QStringLiteral("前台")), 60000));
    EXPECT_EQ(counter.state(), QProcess::Running);
    EXPECT_EQ(first.state(), QProcess::Running);
    // The second process has already ended, so only these two are left to stop. Waiting after the
    // kill means neither still runs when the temporary folders go.
    for (QProcess *p : {&first, &counter}) {
        p->kill();
        p->waitForFinished();
    }
}

// A program folder after its first start, as a new user finds it.
class FirstStartTest : public ::testing::Test {
protected:
    // The windows are registered before the first start is prepared. A failed ASSERT here makes
    // GoogleTest skip the test body, so no test runs on a half-made home.
    void SetUp() override
    {
        zt::registerWindows();
        ASSERT_TRUE(zt::ensureFirstStart(dm));
    }
    // The member order matters: dm is built from home.path(), so home must be declared first, and
    // it is then also destroyed after dm.
    rtest::TempHome home;
    TFormDM dm{home.path()};
    ScopedScriptedDialogs dialogs;
};

// The login window already offers admin with the remembered default
// password, and one press logs in.
TEST_F(FirstStartTest, NewUserLogsInAsAdminAtOnce)
{
    TFormLogin login;
    EXPECT_EQ(login.windowTitle(), dm.installation().programTitle + QStringLiteral(" Ver21.0428"));
    EXPECT_EQ(login.findChild<QComboBox *>(QStringLiteral("ComboBox_ZT"))->currentText(), QStringLiteral("演示账套"));
    EXPECT_EQ(login.findChild<QComboBox *>(QStringLiteral("DBLookupComboboxEh_LoginName"))->currentText(), QStringLiteral("admin"));
    EXPECT_EQ(login.findChild<QLineEdit *>(QStringLiteral("Edit_Password"))->text(), dm.installation().defaultAdminPassword);
    // Nothing has been typed, so the click works only with the offered name and password. The
    // handler sets the dialog's result directly, which is why exec() isn't needed.
    login.findChild<QPushButton *>(QStringLiteral("btLogin"))->click();
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(dm.Login.OperatorName, QStringLiteral("管理员"));
    EXPECT_EQ(dm.Login.ZTNo, QStringLiteral("00"));
    TFormMain main;
    EXPECT_EQ(main.panelText(0), QStringLiteral("账套名称：演示账套"));
    // Exactly one entry is expected: 0 would mean the login went unlogged, 2 that it was logged
    // twice.
    EXPECT_EQ(dm.MainConnection.scalar(QStringLiteral("select count(*) from GG_LOG where CONTENT='进入系统(后台)'")).toInt(), 1);
}

TEST_F(FirstStartTest, AccountButtonOpensTheRegistryAndReloadsTheList)
{
    TFormLogin login;
    // The handler stands in for running the window: it presses btInsert and returns the result
    // itself. The list starts with one set, so a count of 2 shows that it was read again even
    // though the window was rejected.
    dialogs->expectModal(QStringLiteral("FormZT_Setup"), [](QDialog &w) {
        w.findChild<QPushButton *>(QStringLiteral("btInsert"))->click();
        return int(QDialog::Rejected);
    });
    login.findChild<QPushButton *>(QStringLiteral("btAccount"))->click();
    EXPECT_EQ(login.findChild<QComboBox *>(QStringLiteral("ComboBox_ZT"))->count(), 2);
}

// Behind the open account-set window the login's buttons do nothing, even
// when pressed as assistive tools can press them past the modal block: its
// exit would close the system database under the window. Each time the
// window closes the list is read again, and the login goes on working.
TEST_F(FirstStartTest, LoginBehindTheAccountSetWindowStaysPutAndReloadsEachTime)
{
    TFormLogin login;
    login.show();
    auto *sets = login.findChild<QComboBox *>(QStringLiteral("ComboBox_ZT"));
    for (int round = 1; round <= 2; ++round) {
        dialogs->expectModal(QStringLiteral("FormZT_Setup"), [&](QDialog &w) {
            // The driver must exist before w.exec(), because its callback runs inside that modal
            // loop, while the account-set window is really open.
            rtest::ModalDriver driver([&](QDialog &setup) {
                // A modal window holds back mouse and key input only. click() calls the button
                // directly and gets past that, so the login itself has to ignore these presses.
                for (const char *button : {"btExit", "btAccount", "btLogin", "spClearList"})
                    login.findChild<QPushButton *>(QString::fromLatin1(button))->click();
                EXPECT_TRUE(dm.ZTConnection.isOpen()) << round;
                EXPECT_TRUE(login.isVisible()) << round;
                setup.findChild<QPushButton *>(QStringLiteral("btInsert"))->click();
                // The window's own btExit ends the loop, which lets w.exec() return.
                setup.findChild<QPushButton *>(QStringLiteral("btExit"))->click();
            });
            return w.exec();
        });
        login.findChild<QPushButton *>(QStringLiteral("btAccount"))->click();
        dialogs->verifyAllConsumed();
        // The streamed text is evaluated only when the check fails, so front() isn't called on an
        // empty list.
        EXPECT_TRUE(dialogs->shown().empty()) << round << ": " << dialogs->shown().front().text.toStdString();
        // Each round inserts one set beside the one from the first start: 2 after round 1, 3 after
        // round 2.
        EXPECT_EQ(sets->count(), 1 + round);
        EXPECT_EQ(sets->currentText(), QStringLiteral("演示账套"));
        ASSERT_TRUE(login.isVisible());
    }
    login.findChild<QPushButton *>(QStringLiteral("btLogin"))->click();
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(dm.Login.AccountSetName, QStringLiteral("演示账套"));
}

// What the login-name box does to the name, the password, the tick and the
// list for key sequences a user types.
TEST_F(FirstStartTest, LoginNameBoxKeySequences)
{
    core::LoginService(dm).ensureRememberedSeed();
    // The empty MM and the 'F' in JZMM lead to the empty password and cleared tick expected in the
    // case that types "li".
    dm.ZTConnection.exec(QStringLiteral("insert into GG_DL(BM,MC,DLMC,MM,JZMM) values('T1','李','li','','F')"));
    enum Step { Name, Enter, Password, Pick };
    struct Action { Step step; const char *text; };
    const struct {
        const char *what;
        std::vector<Action> actions;
        // A null password means that the installation's default admin password is expected, while
        // "" means that the box must be empty.
        const char *name, *password;
        bool ticked;
        // Null skips the focus check for that case.
        const char *focus;
    } cases[] = {
        {"pre-filled admin + Enter", {{Enter, ""}}, "admin", nullptr, true, "Edit_Password"},
        {"unknown name + Enter, retyped", {{Password, "pw1"}, {Name, "zhang"}, {Enter, ""}, {Name, "zhang"}}, "zhang", "pw1", true,
         nullptr},
        {"remembered login picked", {{Password, "x"}, {Name, "zhang"}, {Pick, "admin"}}, "admin", nullptr, true, nullptr},
        {"password typed, name corrected", {{Name, "zhan"}, {Password, "pw2"}, {Name, "zhang"}}, "zhang", "pw2", true, nullptr},
        {"remembered without password", {{Password, "pw3"}, {Name, "li"}}, "li", "", false, nullptr},
    };
    for (const auto &c : cases) {
        // A new window for each case keeps typed text and ticks from leaking into the next one.
        TFormLogin login;
        login.show();
        // The key sequences depend on focus moving between the boxes, which needs an active
        // window.
        QApplication::setActiveWindow(&login);
        auto *name = login.findChild<QComboBox *>(QStringLiteral("DBLookupComboboxEh_LoginName"));
        auto *password = login.findChild<QLineEdit *>(QStringLiteral("Edit_Password"));
        auto *tick = login.findChild<QCheckBox *>(QStringLiteral("CheckBox_Password"));
        // An editable combo box may add unknown text to its list on Enter, so the count is kept to
        // show that typing "zhang" adds nothing.
        const int items = name->count();
        name->setFocus();
        for (const Action &a : c.actions) {
            switch (a.step) {
            case Name:
                name->setFocus();
                // Selecting everything makes the typing replace the old text: "zhan" followed by
                // "zhang" leaves "zhang", not "zhanzhang".
                name->lineEdit()->selectAll();
                QTest::keyClicks(name->lineEdit(), QString::fromUtf8(a.text));
                break;
            case Enter:
                QTest::keyClick(name->lineEdit(), Qt::Key_Return);
                break;
            case Password:
                password->setFocus();
                password->selectAll();
                QTest::keyClicks(password, QString::fromUtf8(a.text));
                break;
            case Pick:
                // The lookup goes by item data, which holds the login name, and picks the entry
                // without any typing.
                name->setCurrentIndex(name->findData(QString::fromUtf8(a.text)));
                break;
            }
        }
        EXPECT_EQ(name->count(), items) << c.what;
        EXPECT_EQ(name->currentText(), QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(password->text(), c.password ? QString::fromUtf8(c.password) : dm.installation().defaultAdminPassword) << c.what;
        EXPECT_EQ(tick->isChecked(), c.ticked) << c.what;
        if (c.focus) {
            EXPECT_EQ(login.focusWidget() ? login.focusWidget()->objectName() : QString(), QString::fromUtf8(c.focus)) << c.what;
        }
        login.reject();
    }
}

// One Enter with a wrong password gives one box, not one per handler.
TEST_F(FirstStartTest, LockScreenWrongPasswordShowsOneBox)
{
    // The lock screen checks against this field, so the test can set it without logging in.
    dm.Login.LoginPassword = QStringLiteral("right");
    TFormLockScreen lock;
    lock.show();
    QApplication::setActiveWindow(&lock);
    auto *password = lock.findChild<QLineEdit *>(QStringLiteral("Edit_Password"));
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("wrong"));
    dialogs->expectMessage(QStringLiteral("密码错,请重新填写！"), ui::Button::Ok);
    QTest::keyClick(password, Qt::Key_Return);
    // Enter in a line edit can reach both the box's own handler and the dialog's default button. A
    // second box would make this count 2.
    EXPECT_EQ(dialogs->shown().size(), 1u);
    EXPECT_TRUE(lock.isVisible());
}

// Every password box of the login, the user switch, the password change,
// the screen lock and the server-login manager shows what is typed as "*".
TEST_F(FirstStartTest, PasswordBoxesShowStars)
{
    // Plain, and under the program's skin (an application style sheet).
    for (const bool skinned : {false, true}) {
        // The plain pass comes first because the skin applies to the whole application. The
        // windows are built after it, anew for each pass.
        if (skinned)
            dm.ApplySkin();
        TFormLogin login;
        TFormReLogin relogin;
        TFormChangePass change;
        TFormLockScreen lock;
        TFormUserManager logins(nullptr, dm.MainConnection);
        const struct {
            QDialog *window;
            int boxes;
        } windows[] = {{&login, 1}, {&relogin, 1}, {&change, 3}, {&lock, 1}, {&logins, 5}};
        for (const auto &w : windows) {
            w.window->show();
            int boxes = 0;
            for (QLineEdit *e : w.window->findChildren<QLineEdit *>()) {
                // A box that lost its password mode would be skipped here without a failure of its
                // own. Only the count after the loop catches it: TFormChangePass would then give 2
                // instead of 3.
                if (e->echoMode() != QLineEdit::Password)
                    continue;
                ++boxes;
                e->setText(QStringLiteral("ab1"));
                // The mask character comes from the style, so a skin could change it. Three typed
                // characters must show as three stars.
                EXPECT_EQ(e->displayText(), QStringLiteral("***")) << w.window->objectName().toStdString() << skinned;
            }
            EXPECT_EQ(boxes, w.boxes) << w.window->objectName().toStdString();
            w.window->hide();
        }
    }
    // The style sheet belongs to the application and would otherwise stay on for later tests.
    qApp->setStyleSheet(QString());
}

// The caption shows the title once; Qt's own buttons speak Chinese; a
// start-up note leaves the status bar's login state readable.
TEST_F(FirstStartTest, CaptionTranslationsAndStartUpNote)
{
    TFormLogin login;
    // On some platforms Qt adds the display name to each window caption, so an equal name would
    // show the title twice.
    EXPECT_NE(QGuiApplication::applicationDisplayName(), dm.installation().programTitle);
    ASSERT_TRUE(core::installQtTranslations());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    login.findChild<QPushButton *>(QStringLiteral("btLogin"))->click();
    ASSERT_EQ(login.result(), QDialog::Accepted);
    TFormMain main;
    EXPECT_EQ(main.panelText(0), QStringLiteral("账套名称：演示账套"));
    // A temporary status bar message would hide the ordinary panels. The note has to be a label of
    // its own, so panel 0 reads the same before and after.
    core::showStartUpNote(main.statusBar(), QStringLiteral("有商品即将到达退货期限！"));
    EXPECT_EQ(main.panelText(0), QStringLiteral("账套名称：演示账套"));
    auto *note = main.statusBar()->findChild<QLabel *>(QStringLiteral("StartUpNote"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QStringLiteral("有商品即将到达退货期限！"));
}

// Dates read yyyy-mm-dd whatever the locale; widgets that chose their own
// format keep it.
TEST(StartUp, DateFormatsApplyWhateverTheLocale)
{
    const QLocale before;
    // The default locale holds for the whole process. A US one makes month-first dates likely
    // wherever the formats aren't applied, and the old one is put back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    core::applyDateFormats();
    QDateEdit plain, chosen;
    // The format is chosen before polishing, so the check shows that a widget's own choice
    // survives it.
    chosen.setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    QDateTimeEdit stamp;
    // The widgets are never shown, so ensurePolished() brings on the step that showing them would.
    // The casts give the list one element type.
    for (QWidget *w : {static_cast<QWidget *>(&plain), static_cast<QWidget *>(&chosen), static_cast<QWidget *>(&stamp)})
        w->ensurePolished();
    EXPECT_EQ(plain.displayFormat(), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(chosen.displayFormat(), QStringLiteral("yyyy/MM/dd"));
    EXPECT_EQ(stamp.displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QTableView view;
    view.ensurePolished();
    auto *d = qobject_cast<QStyledItemDelegate *>(view.itemDelegate());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->displayText(QDate(2026, 3, 5), QLocale()), QStringLiteral("2026-03-05"));
    EXPECT_EQ(d->displayText(QDateTime(QDate(2026, 3, 5), QTime(7, 30)), QLocale()), QStringLiteral("2026-03-05 07:30:00"));
    // Values that aren't dates must come through the delegate unchanged.
    EXPECT_EQ(d->displayText(QStringLiteral("x"), QLocale()), QStringLiteral("x"));
    QLocale::setDefault(before);
}
