#include "accountsets/FirstStart.h"
#include "accountsets/Windows.h"
#include "core/DMForm.h"
#include "core/LoginForm.h"
#include "core/MainForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestDb.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

namespace {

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

QString lockFile(const QString &runtime, const QString &kind)
{
    return QDir(runtime).filePath(QStringLiteral("Ravelo商业管理系统-") + kind + QStringLiteral(".lock"));
}

} // namespace

// Two back offices never run at once on one computer; a counter may run beside one.
TEST(StartUp, SecondBackOfficeEndsAndCounterRunsBeside)
{
    rtest::TempHome home, runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.file(QStringLiteral("config"))); // keeps the user's key file out of it
    env.insert(QStringLiteral("RAVELO_DIALOGS"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString bin = QStringLiteral(RAVELO_BIN_DIR);
    const QStringList args{QStringLiteral("--home"), home.path()};

    QProcess first, second, counter;
    for (QProcess *p : {&first, &second, &counter})
        p->setProcessEnvironment(env);
    first.start(bin + QStringLiteral("/ravelo/Ravelo"), args);
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitForFile(lockFile(runtime.path(), QStringLiteral("后台")), 60000)) << first.readAllStandardError().toStdString();

    second.start(bin + QStringLiteral("/ravelo/Ravelo"), args);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("[提示] 程序已经运行!")));

    counter.start(bin + QStringLiteral("/ravelpos/Ravelpos"), args);
    ASSERT_TRUE(counter.waitForStarted());
    EXPECT_TRUE(waitForFile(lockFile(runtime.path(), QStringLiteral("前台")), 60000));
    EXPECT_EQ(counter.state(), QProcess::Running);
    EXPECT_EQ(first.state(), QProcess::Running);
    for (QProcess *p : {&first, &counter}) {
        p->kill();
        p->waitForFinished();
    }
}

// A program folder after its first start, as a new user finds it.
class FirstStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zt::registerWindows();
        ASSERT_TRUE(zt::ensureFirstStart(dm));
    }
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
    login.findChild<QPushButton *>(QStringLiteral("btLogin"))->click();
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(dm.Login.OperatorName, QStringLiteral("管理员"));
    EXPECT_EQ(dm.Login.ZTNo, QStringLiteral("00"));
    TFormMain main;
    EXPECT_TRUE(main.windowTitle().contains(QStringLiteral("[演示账套]")));
    EXPECT_EQ(dm.MainConnection.scalar(QStringLiteral("select count(*) from GG_LOG where CONTENT='进入系统(后台)'")).toInt(), 1);
}

TEST_F(FirstStartTest, AccountButtonOpensTheRegistryAndReloadsTheList)
{
    TFormLogin login;
    dialogs->expectModal(QStringLiteral("FormZT_Setup"), [](QDialog &w) {
        w.findChild<QPushButton *>(QStringLiteral("btInsert"))->click();
        return int(QDialog::Rejected);
    });
    login.findChild<QPushButton *>(QStringLiteral("btAccount"))->click();
    EXPECT_EQ(login.findChild<QComboBox *>(QStringLiteral("ComboBox_ZT"))->count(), 2);
}
