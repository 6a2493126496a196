/*
 * Logs in through the real TFormChangeZT window and checks which operator and which database the
 * data module holds afterwards. The fixture prepares a SQLite account set, adds a PostgreSQL set
 * when a server can be reached, registers them in the SQLite set's system database and opens that
 * database through the data module. The tests fill in the window by way of the login helper, with
 * the message boxes they expect scripted beforehand. Result 2 means logged in; after it the tests
 * read the outcome from the data module, not from the window.
 */
#include "accountsets/ChangeZTForm.h"
#include "accountsets/Registry.h"
#include "core/DMForm.h"
#include "core/Passwords.h"
#include "platform/crypto/Secrets.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using db::Kind;

namespace {

// A program folder whose registry lists its SQLite set first and, when a
// server is there, a PostgreSQL set second (the default).
class ChangeZTTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(Kind::SQLite);
        local = rtest::TestAccountSet::create(Kind::SQLite, false);
        // The key file has to be set before sealSecret below, or the password would be sealed with
        // another key than the one in force when the window opens the server set.
        crypto::setSecretKeyFile(QDir(local->programFolder()).filePath(QStringLiteral("mine.key")));
        zt::Registry::insert(local->system(), QStringLiteral("单机账套"), 0, local->params().file, {}, false,
                             QDate::currentDate());
        if (rtest::unavailableReason(Kind::PostgreSQL).isEmpty()) {
            server = rtest::TestAccountSet::create(Kind::PostgreSQL, false);
            const db::ConnectionParams &p = server->params();
            zt::Registry::insert(local->system(), QStringLiteral("联网账套"), 1, {}, p.database, true, QDate::currentDate());
            local->system().exec(QStringLiteral("update GG_ZT set ServerName=?,UserID=?,UserPass=? where XH=2"),
                                 {p.host + QLatin1Char(',') + QString::number(p.port), p.user, crypto::sealSecret(p.password)});
        }
        dm = std::make_unique<TFormDM>(local->programFolder());
        dm->OpenSystemDatabase();
        dm->Login.LoginName = QStringLiteral("admin");
        // MM holds the password as plain text here, which lets a test watch the first successful
        // login replace it.
        local->connection().exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,MM,BMBM,QX_CD,QY_FLAG) values(?,?,?,?,?,?,?)"),
                                 {QStringLiteral("007"), QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("pw7"),
                                  QStringLiteral("01"), QStringLiteral("XS_XSD,"), QStringLiteral("T")});
    }
    void TearDown() override { crypto::setSecretKeyFile(QString()); }

    // Chooses the set, types the login and presses Login.
    int login(TFormChangeZT &w, int set, const QString &name, const QString &password)
    {
        // The combo box counts from 0 and the registry's XH from 1: set 0 is XH 1, the SQLite set.
        w.findChild<QComboBox *>(QStringLiteral("ComboBox_ZT"))->setCurrentIndex(set);
        w.findChild<QLineEdit *>(QStringLiteral("Edit_LoginName"))->setText(name);
        w.findChild<QLineEdit *>(QStringLiteral("Edit_Password"))->setText(password);
        w.btLoginClick();
        return w.result();
    }

    // server stays null without PostgreSQL, so a test that needs it checks first. Members are
    // destroyed in reverse order, so dm goes before the sets whose databases it has open.
    std::unique_ptr<rtest::TestAccountSet> local, server;
    std::unique_ptr<TFormDM> dm;
};

} // namespace

TEST_F(ChangeZTTest, OperatorRulesOfTheLoginApply)
{
    ScopedScriptedDialogs dialogs;
    // A marker that differs from the employee's QX_CD, so the check after the loop can tell that
    // the last login replaced it.
    dm->Rights.MenuRights = QStringLiteral("kept");
    // A null message marks a login that must succeed without a box; a null password is filled in
    // with the installation's default administrator password.
    struct Case {
        const char *name, *password;
        int result;
        const char *message, *code;
    } cases[] = {
        {"", "", 1, "请先填写[登录名称]！", ""},
        {"nobody", "", 1, "[登录名称]不存在,请重新填写!", ""},
        {"zs", "wrong", 1, "[登录密码]不正确,请重新填写!", ""},
        // The administrator's empty password stands for the default one.
        {"Admin", nullptr, 2, nullptr, "000"},
        // A staff code logs in as well as a login name.
        {"007", "pw7", 2, nullptr, "007"},
    };
    for (const Case &c : cases) {
        // A new window for each case keeps the wrong password of the third case out of the later
        // counts.
        TFormChangeZT w;
        if (c.message)
            dialogs->expectMessage(QString::fromUtf8(c.message), ui::Button::Ok);
        const QString password = c.password ? QString::fromUtf8(c.password) : dm->installation().defaultAdminPassword;
        const int got = login(w, 0, QString::fromUtf8(c.name), password);
        if (c.result != 2)
            EXPECT_NE(got, 2) << c.name;
        else {
            EXPECT_EQ(got, 2) << c.name;
            EXPECT_EQ(dm->Login.OperatorCode, QString::fromUtf8(c.code)) << c.name;
            // Admin is accepted in mixed case and recorded as admin, while the staff code is
            // recorded as typed: 007, not the login name zs.
            EXPECT_EQ(dm->Login.LoginName, QString::fromUtf8(c.name).toLower() == QLatin1String("admin")
                                               ? QStringLiteral("admin") : QString::fromUtf8(c.name));
            EXPECT_EQ(dm->Login.ZTNo, QStringLiteral("10"));
        }
    }
    EXPECT_EQ(dm->Rights.MenuRights, QStringLiteral("XS_XSD,"));
    // The plain password matched once and is stored protected from now on.
    const QString stored = local->connection().scalar(QStringLiteral("select MM from BM_YG where BM='007'")).toString();
    EXPECT_NE(stored, QStringLiteral("pw7"));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("pw7"), stored));
}

TEST_F(ChangeZTTest, FourthWrongPasswordEndsTheWindowWithResultOne)
{
    ScopedScriptedDialogs dialogs;
    TFormChangeZT w;
    // Three boxes for four attempts: the fourth wrong password is counted too, but it ends the
    // window instead of asking again.
    for (int i = 0; i < 3; ++i)
        dialogs->expectMessage(QStringLiteral("[登录密码]不正确"), ui::Button::Ok);
    for (int i = 0; i < 4; ++i)
        login(w, 0, QStringLiteral("zs"), QStringLiteral("bad"));
    EXPECT_EQ(w.wrongPasswords(), 4);
    EXPECT_EQ(w.result(), 1);
}

TEST_F(ChangeZTTest, SwitchesToTheServerSetAndBack)
{
    if (!server)
        GTEST_SKIP() << "no PostgreSQL server";
    ScopedScriptedDialogs dialogs;
    {
        TFormChangeZT w;
        EXPECT_EQ(w.findChild<QComboBox *>(QStringLiteral("ComboBox_ZT"))->currentIndex(), 1); // the default row
        EXPECT_EQ(login(w, 1, QStringLiteral("admin"), dm->installation().defaultAdminPassword), 2);
    }
    EXPECT_EQ(dm->MainConnection.kind(), Kind::PostgreSQL);
    EXPECT_EQ(dm->Login.AccountSetName, QStringLiteral("联网账套"));
    EXPECT_EQ(dm->Login.ZTNo, QStringLiteral("21"));
    // Going back to the file set has to replace the PostgreSQL connection inside the same
    // MainConnection, so both its kind and the recorded database name are checked.
    TFormChangeZT back;
    EXPECT_EQ(login(back, 0, QStringLiteral("admin"), dm->installation().defaultAdminPassword), 2);
    EXPECT_EQ(dm->MainConnection.kind(), Kind::SQLite);
    EXPECT_EQ(dm->Login.DatabaseName, local->params().file);
}
