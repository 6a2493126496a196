/*
 * Checks logging in from the account set registry to the loaded options: choosing and connecting a
 * set, password and computer rules, remembered logins, switching users, changing passwords and
 * upgrade handling. A LoginService works on a TFormDM, whose ZTConnection holds the registry and
 * whose MainConnection holds the chosen set. The order is to load the sets, connect one by its
 * index in that list, then log in; the operator, rights and options end up in the TFormDM.
 * Expected message boxes are queued before the call that raises them.
 */
#include "accountsets/SystemDatabase.h"
#include "core/DMForm.h"
#include "core/LoginService.h"
#include "core/Passwords.h"
#include "core/StartUp.h"
#include "core/UserSwitch.h"
#include "platform/crypto/Secrets.h"
#include "testing/EventTicks.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <QDir>
#include <QTcpServer>
#include <gtest/gtest.h>

using db::Kind;
using Result = core::LoginService::Result;

// One demonstration account set per kind for the whole suite; each test
// gets its own program folder registering it.
class LoginTest : public ::testing::TestWithParam<Kind> {
protected:
    using Sets = rtest::SuiteAccountSets<LoginTest>;
    static void TearDownTestSuite() { Sets::clear(); }

    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        // Must come before sealSecret() below: the password is sealed with this key, and
        // connecting opens it with the same one.
        crypto::setSecretKeyFile(home.file(QStringLiteral("key")));
        // The account set is shared by the tests of one kind, so a test that changes options has
        // to put them back or rely on the clean-up below.
        set = &Sets::get(GetParam());
        // The registry file has to be built before the data module opens it.
        zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
        dm = std::make_unique<TFormDM>(home.path());
        dm->OpenSystemDatabase();
        const db::ConnectionParams &p = set->params();
        const db::Dialect &d = dm->ZTConnection.dialect();
        // A second set that is not the default and has another LineNo, so a mix-up between index,
        // LineNo and default shows. The column names go through quoteIdent() because DEFAULT is a
        // reserved word in SQL.
        dm->ZTConnection.exec(QStringLiteral("insert into GG_ZT(XH,MC,DBType,DBName1,DBName2,ServerName,UserID,UserPass,TimeOut,%1,%2,ZTType) "
                                             "values(1,'其它',0,'none.db','','','','',15,1,0,0)")
                                  .arg(d.quoteIdent(QStringLiteral("LineNo")), d.quoteIdent(QStringLiteral("Default"))));
        dm->ZTConnection.exec(QStringLiteral("insert into GG_ZT(XH,MC,DBType,DBName1,DBName2,ServerName,UserID,UserPass,TimeOut,%1,%2,ZTType) "
                                             "values(2,'测试',?,?,?,?,?,?,0,2,1,0)")
                                  .arg(d.quoteIdent(QStringLiteral("LineNo")), d.quoteIdent(QStringLiteral("Default"))),
                              {int(p.kind), p.file, p.database, p.host + QLatin1Char(',') + QString::number(p.port), p.user,
                               crypto::sealSecret(p.password)});
        db::Connection &c = set->connection();
        // Removes staff and the administrator password left by the test before; the other options
        // are not reset here.
        c.exec(QStringLiteral("delete from BM_YG where BM like 'T%'"));
        c.exec(QStringLiteral("update GG_XTBL set AdminPassword=''"));
    }
    // The key file is a setting of the process, not of this object, and its path lies in the home
    // folder that goes away with the fixture.
    void TearDown() override { crypto::setSecretKeyFile(QString()); }

    // mm is stored exactly as given, so the caller decides between a protected, a plain and an
    // empty password. limit is 1 for a check by computer name, 2 by address and 3 by both; the
    // address is not set here, tests write it to COMPUTER_IP themselves.
    void addStaff(const QString &bm, const QString &dlmc, const QString &mm, const QString &flag = QStringLiteral("T"),
                  const QString &limit = QString(), const QString &computer = QString())
    {
        // LIMIT is a keyword in both databases and has to be quoted.
        set->connection().exec(QStringLiteral("insert into BM_YG(BM,ID,MC,DLMC,MM,BMBM,QY_FLAG,QX_QT,%1,COMPUTER_NAME) "
                                              "values(?,?,?,?,?,?,?,?,?,?)")
                                   .arg(set->connection().dialect().quoteIdent(QStringLiteral("LIMIT"))),
                               {bm, QStringLiteral("7"), QStringLiteral("员工") + bm, dlmc, mm, QStringLiteral("01"), flag,
                                QStringLiteral("'SEE_CB'"), limit, computer});
    }
    // Connects to the registered test set (second in the list).
    void connect(core::LoginService &s)
    {
        int def = -1;
        const auto list = s.loadAccountSets(&def);
        // A fatal assertion leaves only this helper; the calling test carries on.
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(def, 1);
        // Takes the index in the loaded list, counted from 0, not the number in XH: index 1 is the
        // set with XH 2.
        ASSERT_TRUE(s.connectAccountSet(def));
    }

    // Declared first and therefore destroyed last, after the data module that works in this
    // folder.
    rtest::TempHome home;
    // Not owned; Sets keeps it until TearDownTestSuite().
    rtest::TestAccountSet *set = nullptr;
    std::unique_ptr<TFormDM> dm;
};

TEST_P(LoginTest, AdminWithDefaultPasswordLeavesOptionsUnchanged)
{
    ScopedScriptedDialogs dialogs;
    core::LoginService s(*dm);
    connect(s);
    // The name is accepted in capitals but kept as "admin" in the login data and the ini file.
    EXPECT_EQ(s.login(QStringLiteral("ADMIN"), dm->installation().defaultAdminPassword, true), Result::LoggedIn);
    EXPECT_EQ(dm->Login.LoginName, QStringLiteral("admin"));
    EXPECT_EQ(dm->Login.OperatorCode, QStringLiteral("000"));
    EXPECT_EQ(dm->Login.OperatorName, QStringLiteral("管理员"));
    EXPECT_EQ(dm->Login.ZTNo, QString::number(int(GetParam())) + QStringLiteral("1"));
    EXPECT_EQ(dm->DefaultIni->readString(QStringLiteral("Public"), QStringLiteral("LoginName")), QStringLiteral("admin"));
    EXPECT_EQ(dm->DefaultIni->readInteger(QStringLiteral("Public"), QStringLiteral("LineNo")), 2);
    // While the column is empty the default password counts, and logging in with it must not write
    // anything there.
    EXPECT_TRUE(set->connection().scalar(QStringLiteral("select AdminPassword from GG_XTBL")).toString().isEmpty());
    EXPECT_FALSE(dm->Rights.HideCost);
    // Remembered for the next start.
    QString remembered;
    // The third argument of login() asked for this. The password comes back readable, ready to be
    // filled in at the next start.
    EXPECT_TRUE(s.rememberedFor(QStringLiteral("admin"), remembered));
    EXPECT_EQ(remembered, dm->installation().defaultAdminPassword);
}

TEST_P(LoginTest, StaffByLoginNameOrCodeAndExactNameWins)
{
    ScopedScriptedDialogs dialogs;
    addStaff(QStringLiteral("T01"), QStringLiteral("zhang"), ProtectPassword(QStringLiteral("p1")));
    // Sets up the clash on purpose: the login name of T02 is the code of T01, and their passwords
    // differ, so the wrong choice would fail the login.
    addStaff(QStringLiteral("T02"), QStringLiteral("T01"), ProtectPassword(QStringLiteral("p2")));
    core::LoginService s(*dm);
    connect(s);
    // The same service logs in again and again below; a success replaces the operator in
    // dm->Login.
    EXPECT_EQ(s.login(QStringLiteral("zhang"), QStringLiteral("p1"), false), Result::LoggedIn);
    EXPECT_EQ(dm->Login.OperatorCode, QStringLiteral("T01"));
    EXPECT_EQ(dm->Login.OperatorDept, QStringLiteral("01"));
    EXPECT_EQ(dm->Rights.OtherRights, QStringLiteral("'SEE_CB'"));
    // "T01" is T02's login name and T01's code: the login name wins.
    EXPECT_EQ(s.login(QStringLiteral("T01"), QStringLiteral("p2"), false), Result::LoggedIn);
    EXPECT_EQ(dm->Login.OperatorCode, QStringLiteral("T02"));
    // A code that is nobody's login name logs in by code.
    EXPECT_EQ(s.login(QStringLiteral("T02"), QStringLiteral("p2"), false), Result::LoggedIn);
    EXPECT_EQ(dm->Login.OperatorCode, QStringLiteral("T02"));
    // The login name in any case.
    EXPECT_EQ(s.login(QStringLiteral("ZHANG"), QStringLiteral("p1"), false), Result::LoggedIn);
    EXPECT_EQ(dm->Login.OperatorCode, QStringLiteral("T01"));
}

TEST_P(LoginTest, RefusalsAndTheThirdWrongPassword)
{
    ScopedScriptedDialogs dialogs;
    addStaff(QStringLiteral("T03"), QStringLiteral("li"), ProtectPassword(QStringLiteral("ok")));
    addStaff(QStringLiteral("T04"), QStringLiteral("off"), QString(), QStringLiteral("F"));
    core::LoginService s(*dm);
    connect(s);
    // The three refusals that follow end before a password is compared, which is why the counter
    // is still 0 after them.
    dialogs->expectMessage(QStringLiteral("[登录名称]还没有填写呢!"), ui::Button::Ok);
    EXPECT_EQ(s.login(QString(), QString(), false), Result::Refused);
    dialogs->expectMessage(QStringLiteral("[登录名称]不存在,请重新填写!"), ui::Button::Ok);
    EXPECT_EQ(s.login(QStringLiteral("nobody"), QString(), false), Result::Refused);
    dialogs->expectMessage(QStringLiteral("员工[员工T04]已停止使用!"), ui::Button::Ok);
    EXPECT_EQ(s.login(QStringLiteral("off"), QString(), false), Result::Refused);
    EXPECT_EQ(s.wrongPasswords(), 0);
    dialogs->expectMessage(QStringLiteral("[登录密码]不正确,请重新填写!"), QStringLiteral("提示"), ui::Button::Ok);
    EXPECT_EQ(s.login(QStringLiteral("li"), QStringLiteral("bad"), false), Result::Refused);
    dialogs->expectMessage(QStringLiteral("[登录密码]不正确,请重新填写!"), ui::Button::Ok);
    // Counted together with the wrong staff password before it: attempts belong to the service,
    // not to a login name.
    EXPECT_EQ(s.login(QStringLiteral("admin"), QStringLiteral("bad"), false), Result::Refused);
    // The third wrong password returns TooManyAttempts, and no further message is queued for it.
    EXPECT_EQ(s.login(QStringLiteral("li"), QStringLiteral("bad"), false), Result::TooManyAttempts);
    EXPECT_TRUE(dm->Login.OperatorCode.isEmpty());
}

TEST_P(LoginTest, PlainStoredPasswordIsAcceptedAndProtectedAgain)
{
    ScopedScriptedDialogs dialogs;
    addStaff(QStringLiteral("T05"), QStringLiteral("wang"), QStringLiteral("Plain1"));
    // Builds an empty but not null string, so that an empty text is what goes into MM.
    addStaff(QStringLiteral("T06"), QStringLiteral("empty"), QString(QLatin1String("")));
    core::LoginService s(*dm);
    connect(s);
    dialogs->expectMessage(QStringLiteral("[登录密码]不正确"), ui::Button::Ok);
    // Differs from the stored text in one capital letter: login names ignore case, passwords do
    // not.
    EXPECT_EQ(s.login(QStringLiteral("wang"), QStringLiteral("plain1"), false), Result::Refused);
    EXPECT_EQ(s.login(QStringLiteral("wang"), QStringLiteral("Plain1"), false), Result::LoggedIn);
    // The first successful login has replaced the plain text by its Argon2 form, which can be
    // checked with PasswordMatches() but not read back.
    const QString stored = set->connection().scalar(QStringLiteral("select MM from BM_YG where BM='T05'")).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("Plain1"), stored));
    // An empty stored password lets its operator in with an empty password.
    EXPECT_EQ(s.login(QStringLiteral("empty"), QString(), false), Result::LoggedIn);

    // The user switch protects a matching plain password the same way, for
    // staff and for the administrator.
    db::Connection &c = set->connection();
    // Puts plain text back for both accounts, since the login above has already protected the one
    // in BM_YG.
    c.exec(QStringLiteral("update BM_YG set MM='Plain2' where BM='T05'"));
    c.exec(QStringLiteral("update GG_XTBL set AdminPassword='Adm3'"));
    // switchUser() leaves the counting to its caller, unlike LoginService, which keeps its own
    // number.
    int wrong = 0;
    const struct { const char *name, *typed, *sql; } switches[] = {
        {"wang", "Plain2", "select MM from BM_YG where BM='T05'"},
        {"admin", "Adm3", "select AdminPassword from GG_XTBL"},
    };
    for (const auto &sw : switches) {
        // Fatal, because the stored value is only worth reading after a switch that succeeded.
        ASSERT_EQ(core::switchUser(*dm, QString::fromUtf8(sw.name), QString::fromUtf8(sw.typed), wrong), core::SwitchResult::Switched);
        const QString now = c.scalar(QString::fromUtf8(sw.sql)).toString();
        EXPECT_TRUE(now.startsWith(QStringLiteral("$argon2id$"))) << sw.name;
        EXPECT_TRUE(PasswordMatches(QString::fromUtf8(sw.typed), now)) << sw.name;
    }
    c.exec(QStringLiteral("update GG_XTBL set AdminPassword=''"));
}

TEST_P(LoginTest, RestrictedComputerIsRefusedWithTheReason)
{
    ScopedScriptedDialogs dialogs;
    addStaff(QStringLiteral("T07"), QStringLiteral("zhao"), QString(), QStringLiteral("T"), QStringLiteral("1"), QStringLiteral("counter-9"));
    // The computer name is stored in capitals to show that the comparison ignores case.
    addStaff(QStringLiteral("T08"), QStringLiteral("qian"), QString(), QStringLiteral("T"), QStringLiteral("1"), dm->Host.MachineName.toUpper());
    core::LoginService s(*dm);
    connect(s);
    dialogs->expectMessage(QStringLiteral("员工[员工T07]只能在计算机[counter-9]上登录!"), ui::Button::Ok);
    EXPECT_EQ(s.login(QStringLiteral("zhao"), QString(), false), Result::Refused);
    EXPECT_EQ(s.login(QStringLiteral("qian"), QString(), false), Result::LoggedIn);
    // The user switch applies the same rule.
    int wrong = 0;
    dialogs->expectMessage(QStringLiteral("只能在计算机[counter-9]上登录"), ui::Button::Ok);
    EXPECT_EQ(core::switchUser(*dm, QStringLiteral("zhao"), QString(), wrong), core::SwitchResult::Refused);
    // A refused switch leaves the operator who was logged in, T08, in place.
    EXPECT_EQ(dm->Login.OperatorCode, QStringLiteral("T08"));
}

TEST_P(LoginTest, RememberedLoginFillsAndUntickedForgets)
{
    ScopedScriptedDialogs dialogs;
    addStaff(QStringLiteral("T09"), QStringLiteral("sun"), ProtectPassword(QStringLiteral("s9")));
    core::LoginService s(*dm);
    connect(s);
    ASSERT_EQ(s.login(QStringLiteral("sun"), QStringLiteral("s9"), true), Result::LoggedIn);
    // Kept in the registry, not in the account set. It is sealed, not hashed, because the login
    // window needs the password back.
    const QString mm = dm->ZTConnection.scalar(QStringLiteral("select MM from GG_DL where BM='T09'")).toString();
    EXPECT_TRUE(mm.startsWith(QStringLiteral("sb1:")));
    QString password;
    EXPECT_TRUE(s.rememberedFor(QStringLiteral("SUN"), password));
    EXPECT_EQ(password, QStringLiteral("s9"));
    // A login without the tick forgets what was remembered: MM becomes empty and rememberedFor()
    // returns false.
    ASSERT_EQ(s.login(QStringLiteral("sun"), QStringLiteral("s9"), false), Result::LoggedIn);
    EXPECT_FALSE(s.rememberedFor(QStringLiteral("sun"), password));
    EXPECT_TRUE(dm->ZTConnection.scalar(QStringLiteral("select MM from GG_DL where BM='T09'")).toString().isEmpty());
}

TEST_P(LoginTest, SwitchChangeAndLock)
{
    ScopedScriptedDialogs dialogs;
    addStaff(QStringLiteral("T10"), QStringLiteral("zhou"), ProtectPassword(QStringLiteral("old")));
    core::LoginService s(*dm);
    connect(s);
    ASSERT_EQ(s.login(QStringLiteral("zhou"), QStringLiteral("old"), false), Result::LoggedIn);
    dialogs->expectMessage(QStringLiteral("[原密码]错，请重新填写！"), ui::Button::Ok);
    // The old password is checked before the two new ones are compared; the next call has the
    // right old one and fails on the repetition.
    EXPECT_FALSE(core::changePassword(core::operatorAccount(*dm), QStringLiteral("bad"), QStringLiteral("new"), QStringLiteral("new")));
    dialogs->expectMessage(QStringLiteral("[新密码]与[验证密码]不一致！"), ui::Button::Ok);
    EXPECT_FALSE(core::changePassword(core::operatorAccount(*dm), QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("nex")));
    dialogs->expectMessage(QStringLiteral("密码更改成功！"), ui::Button::Ok);
    EXPECT_TRUE(core::changePassword(core::operatorAccount(*dm), QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new")));
    // The lock opens for the new password only.
    EXPECT_TRUE(core::unlocks(core::operatorAccount(*dm), QStringLiteral("new")));
    // The account is read again through operatorAccount(), and the stored value has already
    // changed, so the old password no longer opens the lock.
    EXPECT_FALSE(core::unlocks(core::operatorAccount(*dm), QStringLiteral("old")));

    // Switch to admin: the same operator code as the login gives.
    int wrong = 0;
    EXPECT_EQ(core::switchUser(*dm, QStringLiteral("Admin"), dm->installation().defaultAdminPassword, wrong),
              core::SwitchResult::Switched);
    EXPECT_EQ(dm->Login.OperatorCode, QStringLiteral("000"));
    // Admin has no staff row, so the ID of the operator before, 7, must not remain.
    EXPECT_TRUE(dm->Login.OperatorID.isEmpty());
    // Without a department of its own admin takes the first one at once.
    EXPECT_EQ(dm->Login.OperatorDept, QStringLiteral("01"));
    // Admin changes its default password: stored protected.
    dialogs->expectMessage(QStringLiteral("密码更改成功！"), ui::Button::Ok);
    // With no stored password yet, the default one is accepted as the old password. From here on
    // the stored one counts.
    EXPECT_TRUE(core::changePassword(core::operatorAccount(*dm), dm->installation().defaultAdminPassword, QStringLiteral("adm2"), QStringLiteral("adm2")));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("adm2"), set->connection().scalar(QStringLiteral("select AdminPassword from GG_XTBL")).toString()));
    // Three wrong passwords close the switch; the operator stays.
    dialogs->expectMessage(QStringLiteral("[登录密码]不正确"), ui::Button::Ok).expectMessage(QStringLiteral("[登录密码]不正确"), ui::Button::Ok);
    // wrong is passed on from call to call and grows with each failure: two refusals with a
    // message, then TooManyAttempts without one.
    EXPECT_EQ(core::switchUser(*dm, QStringLiteral("zhou"), QStringLiteral("x"), wrong), core::SwitchResult::Refused);
    EXPECT_EQ(core::switchUser(*dm, QStringLiteral("zhou"), QStringLiteral("x"), wrong), core::SwitchResult::Refused);
    EXPECT_EQ(core::switchUser(*dm, QStringLiteral("zhou"), QStringLiteral("x"), wrong), core::SwitchResult::TooManyAttempts);
    EXPECT_EQ(dm->Login.OperatorCode, QStringLiteral("000"));
    set->connection().exec(QStringLiteral("update GG_XTBL set AdminPassword=''"));
}

TEST_P(LoginTest, OptionsVersionAndAlarm)
{
    ScopedScriptedDialogs dialogs;
    db::Connection &c = set->connection();
    core::LoginService s(*dm);
    connect(s);
    // Values that need a default: an empty SoftVersion is filled with the version of the program,
    // and JF 0 becomes 1 amount per point.
    c.exec(QStringLiteral("update GG_XTBL set SoftVersion='', JF=0"));
    // This entry stands for no customer display and has to load as an empty model, not as a model
    // of that name.
    dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("GXType"), QStringLiteral("无顾显"));
    // An empty separator falls back to "[".
    dm->DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("SeparatorL"), QString());
    ASSERT_EQ(s.login(QStringLiteral("admin"), dm->installation().defaultAdminPassword, false), Result::LoggedIn);
    EXPECT_EQ(c.scalar(QStringLiteral("select SoftVersion from GG_XTBL")).toString(), ProgramVersion());
    EXPECT_DOUBLE_EQ(dm->Options.AmountPerPoint, 1.0);
    EXPECT_TRUE(dm->Machine.DisplayModel.isEmpty()) << dm->Machine.DisplayModel.toStdString();
    EXPECT_EQ(dm->Machine.ReceiptFieldOpen, QStringLiteral("["));

    // A newer database stops the program; an older one does not.
    c.exec(QStringLiteral("update GG_XTBL set SoftVersion='Ver21.0512'"));
    dialogs->expectMessage(QStringLiteral("当前软件版本过低！"), QStringLiteral("升级提示"), ui::Button::Ok);
    dm->LoadOptions();
    EXPECT_TRUE(dm->StopMark);
    // Lowered by hand, so that the check after the next load shows whether LoadOptions() raises it
    // again.
    dm->StopMark = false;
    c.exec(QStringLiteral("update GG_XTBL set SoftVersion='Ver20.1231'"));
    dm->LoadOptions();
    EXPECT_FALSE(dm->StopMark);
    // The set is shared and SetUp() does not reset this column.
    c.exec(QStringLiteral("update GG_XTBL set SoftVersion=?"), {ProgramVersion()});
}

// The computer restriction by address (2) and by name and address (3).
TEST_P(LoginTest, RestrictionByAddress)
{
    ScopedScriptedDialogs dialogs;
    const QString here = dm->Host.MachineName, address = dm->Host.MachineAddress;
    // With limit 2 the name does not count: T12 names another computer and still gets in. With
    // limit 3 both must fit: T13 fails on the address, T14 on the name. A null refusal means that
    // the login succeeds.
    const struct { const char *bm, *limit; QString computer, ip; const char *refusal; } cases[] = {
        {"T11", "2", QString(), QStringLiteral("10.9.9.9"), "只能在IP地址为[10.9.9.9]的计算机上登录!"},
        {"T12", "2", QStringLiteral("elsewhere"), address, nullptr},
        {"T13", "3", here, QStringLiteral("10.9.9.8"), "只能在IP地址为[10.9.9.8]的计算机上登录!"},
        {"T14", "3", QStringLiteral("elsewhere"), address, "只能在计算机[elsewhere]上登录!"},
        {"T16", "3", here, address, nullptr},
    };
    core::LoginService s(*dm);
    connect(s);
    for (const auto &c : cases) {
        const QString bm = QString::fromUtf8(c.bm);
        addStaff(bm, bm.toLower(), QString(), QStringLiteral("T"), QString::fromUtf8(c.limit), c.computer);
        // addStaff() does not fill the address, so it has to be written before the login.
        set->connection().exec(QStringLiteral("update BM_YG set COMPUTER_IP=? where BM=?"), {c.ip, bm});
        if (c.refusal)
            dialogs->expectMessage(QString::fromUtf8(c.refusal), ui::Button::Ok);
        EXPECT_EQ(s.login(bm.toLower(), QString(), false), c.refusal ? Result::Refused : Result::LoggedIn) << c.bm;
    }
}

// A password change that finds no row to write is a failure, not a success.
TEST_P(LoginTest, PasswordChangeWithoutItsRowFails)
{
    ScopedScriptedDialogs dialogs;
    addStaff(QStringLiteral("T15"), QStringLiteral("gone"), QString(QLatin1String("")));
    core::LoginService s(*dm);
    connect(s);
    ASSERT_EQ(s.login(QStringLiteral("gone"), QString(), false), Result::LoggedIn);
    // Deleted after the login, so dm still names an operator whose row is gone. The old password
    // fits, and it is the write that finds nothing to update.
    set->connection().exec(QStringLiteral("delete from BM_YG where BM='T15'"));
    dialogs->expectMessage(QStringLiteral("员工资料中没有当前操作员"), ui::Button::Ok);
    EXPECT_FALSE(core::changePassword(core::operatorAccount(*dm), QString(), QStringLiteral("n1"), QStringLiteral("n1")));
}

// Options after a login: the operator's default customer wins, decimals
// come from GG_TB_XS by field, cost is hidden without SEE_CB.
TEST_P(LoginTest, OptionsFollowTheOperatorAndTheDecimalsTable)
{
    ScopedScriptedDialogs dialogs;
    db::Connection &c = set->connection();
    c.exec(QStringLiteral("update GG_XTBL set DEFAULT_KH='KH01'"));
    // Gives neighbouring rows different decimals, so an option taken from the wrong row shows up.
    // Row 5, the discounts, gets 4.
    c.exec(QStringLiteral("update GG_TB_XS set XSW=XH-1"));
    addStaff(QStringLiteral("T17"), QStringLiteral("mr"), QString());
    // Takes away the SEE_CB right that addStaff() gave and sets a customer of its own. T18 keeps
    // the right and has no customer, so it falls back to the one in the options table.
    c.exec(QStringLiteral("update BM_YG set MRKH='KH09', QX_QT='' where BM='T17'"));
    addStaff(QStringLiteral("T18"), QStringLiteral("plain"), QString());
    const struct { const char *name; const char *customer; bool hideCost; } cases[] = {
        {"mr", "KH09", true}, {"plain", "KH01", false}, {"admin", "KH01", false},
    };
    core::LoginService s(*dm);
    connect(s);
    for (const auto &k : cases) {
        const QString pw = QString::fromUtf8(k.name) == QLatin1String("admin") ? dm->installation().defaultAdminPassword : QString();
        ASSERT_EQ(s.login(QString::fromUtf8(k.name), pw, false), Result::LoggedIn) << k.name;
        EXPECT_EQ(dm->Options.DefaultCustomer, QString::fromUtf8(k.customer)) << k.name;
        EXPECT_EQ(dm->Rights.HideCost, k.hideCost) << k.name;
    }
    // Seeded rows: 1 quantities, 2 prices, 3 points, 5 discounts.
    EXPECT_EQ(dm->Options.QtyDecimals, 0);
    EXPECT_EQ(dm->Options.PriceDecimals, 1);
    EXPECT_EQ(dm->Options.PointsDecimals, 2);
    EXPECT_EQ(dm->Options.DiscountDecimals, 4);
    // Puts the decimals back for the tests that follow: 0 for row 3, 2 for the others. SetUp()
    // does not do this.
    c.exec(QStringLiteral("update GG_TB_XS set XSW=case when XH=3 then 0 else 2 end"));
    c.exec(QStringLiteral("update GG_XTBL set DEFAULT_KH=''"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoginTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

TEST(LoginConnect, MissingFileAndServerPasswords)
{
    rtest::TempHome home;
    zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
    TFormDM dm(home.path());
    dm.OpenSystemDatabase();
    // Both rows are of the file kind: the first names no file, the second a file that does not
    // exist.
    dm.ZTConnection.exec(QStringLiteral("insert into GG_ZT(XH,MC,DBType,DBName1,TimeOut) values(1,'A',0,'',0),(2,'B',0,'Gone',0)"));
    core::LoginService s(dm);
    // The index of the default set may be left out by passing nullptr.
    s.loadAccountSets(nullptr);
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("当前所选账套没有配置数据库文件！"), ui::Button::Ok);
    EXPECT_FALSE(s.connectAccountSet(0));
    // The bare name Gone is completed to a file in the DATA folder of the home folder, with the
    // ending .db.
    dialogs->expectMessage(QStringLiteral("当前所选账套配置的数据库文件[") + home.file(QStringLiteral("DATA/Gone.db")) + QStringLiteral("]不存在！"),
                           ui::Button::Ok);
    EXPECT_FALSE(s.connectAccountSet(1));
    // The ending of the first argument chooses the form: _md5 gives the MD5 of the password as
    // capital hex digits, _com puts the third argument in front of it, and anything else here
    // returns it unchanged. The ending is matched with its case, so _MD5 has no effect.
    EXPECT_EQ(core::serverPassword(QStringLiteral("shop_md5"), QStringLiteral("abc"), QStringLiteral("P")),
              QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(core::serverPassword(QStringLiteral("shop_MD5"), QStringLiteral("abc"), QStringLiteral("P")), QStringLiteral("abc"));
    EXPECT_EQ(core::serverPassword(QStringLiteral("x_com"), QStringLiteral("abc"), QStringLiteral("P")), QStringLiteral("Pabc"));
}

TEST(LoginConnect, RegistryWithoutNewColumnsIsUpgraded)
{
    rtest::TempHome home;
    // The folder is made by hand because this test creates its own old registry instead of calling
    // buildSystemDatabase().
    QDir().mkpath(home.file(QStringLiteral("data")));
    TFormDM dm(home.path());
    dm.OpenSystemDatabase();
    // An older layout without LineNo and ZTType. Loading the list has to cope with it and deliver
    // 1 and 0 for the two columns.
    dm.ZTConnection.exec(QStringLiteral("create table GG_ZT(XH integer, MC varchar(30), RQ datetime, DBType integer, DBName1 varchar(200), "
                                        "DBName2 varchar(200), ServerName varchar(50), UserID varchar(50), UserPass varchar(50), "
                                        "TimeOut integer, \"Default\" integer)"));
    dm.ZTConnection.exec(QStringLiteral("insert into GG_ZT(XH,MC,RQ,DBType,\"Default\") values(1,'旧','2009-05-01 00:00:00',0,1)"));
    core::LoginService s(dm);
    int def = -1;
    const auto list = s.loadAccountSets(&def);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].lineNo, 1);
    EXPECT_EQ(list[0].ztType, 0);
    EXPECT_EQ(def, 0);
    // Loading has replaced the date of 2009 by the current one.
    EXPECT_EQ(db::toDateTime(dm.ZTConnection.scalar(QStringLiteral("select RQ from GG_ZT"))).date(), QDate::currentDate());
}

// A sealed password that does not open here names the cure; a server that
// accepts and never answers fails after the row's time-out while events run.
TEST(LoginConnect, UnreadablePasswordAndSilentServer)
{
    rtest::TempHome home;
    zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
    // Sealed under one key file and read under another, so the stored text is well formed but
    // cannot be opened.
    crypto::setSecretKeyFile(home.file(QStringLiteral("other.key")));
    const QString sealed = crypto::sealSecret(QStringLiteral("pw"));
    crypto::setSecretKeyFile(home.file(QStringLiteral("mine.key")));
    // Listens without ever replying: the system completes the connection, and the client then
    // waits for an answer that does not come.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TFormDM dm(home.path());
    dm.OpenSystemDatabase();
    // Row A fails on its password. Row B holds a plain one, which needs no key, so it gets as far
    // as the server and runs into its time-out of 2 seconds.
    dm.ZTConnection.exec(QStringLiteral("insert into GG_ZT(XH,MC,DBType,DBName2,ServerName,UserID,UserPass,TimeOut) "
                                        "values(1,'A',1,'x','127.0.0.1','u',?,15),(2,'B',1,'x',?,'u','pw',2)"),
                         {sealed, QStringLiteral("127.0.0.1,%1").arg(silent.serverPort())});
    core::LoginService s(dm);
    s.loadAccountSets(nullptr);
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("账套[A]保存的数据库密码无法解开"), ui::Button::Ok);
    EXPECT_FALSE(s.connectAccountSet(0));

    int lastPercent = 0;
    // Counts event loop turns from here on. At least 10 during the wait prove that the window
    // would stay alive.
    rtest::EventTicks events;
    dialogs->expectMessage(QStringLiteral("连接超时(2秒)"), ui::Button::Ok);
    EXPECT_FALSE(s.connectAccountSet(1, [&](int percent) { lastPercent = percent; }));
    // The lower limit leaves a little room below 2 seconds, the upper one catches a wait that
    // falls back to a longer time-out.
    EXPECT_GE(events.elapsedMs(), 1800);
    EXPECT_LT(events.elapsedMs(), 4000);
    EXPECT_GE(events.ticks(), 10);
    // The progress runs to its end for a failed connection too, so a progress bar is not left
    // standing.
    EXPECT_EQ(lastPercent, 100);
    crypto::setSecretKeyFile(QString());
}

// An account set whose options table has no row changes no option, the
// hidden-cost flag included; the machine settings are still read.
class LoadOptionsTest : public ::testing::TestWithParam<Kind> {};

TEST_P(LoadOptionsTest, OptionsTableWithoutARowChangesNothing)
{
    RAVELO_REQUIRE_KIND(GetParam());
    rtest::ScratchDatabase scratch(GetParam());
    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.MainConnection.open(scratch.params());
    // The table exists but holds no row, and it lacks most option columns, so reading an option
    // from it would fail or change something.
    dm.MainConnection.exec(QStringLiteral("create table GG_XTBL(DWMC varchar(40), SoftVersion varchar(20))"));
    dm.DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("GXType"), QStringLiteral("VFD"));
    // A staff login without SEE_CB hides the cost after a normal load. HideCost staying false
    // therefore shows that the rights were not evaluated either.
    dm.Login.LoginName = QStringLiteral("someone");
    dm.Options.CompanyFullName = QStringLiteral("keep");
    dm.Rights.HideCost = false;
    ScopedScriptedDialogs dialogs;
    dm.LoadOptions();
    EXPECT_EQ(dm.Options.CompanyFullName, QStringLiteral("keep"));
    EXPECT_FALSE(dm.Rights.HideCost);
    EXPECT_FALSE(dm.StopMark);
    // Comes from the ini file, which is read whether or not the options table has a row.
    EXPECT_EQ(dm.Machine.DisplayModel, QStringLiteral("VFD"));
    dm.MainConnection.close();
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoadOptionsTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

// One run logs in to an SQLite set, then a PostgreSQL set, then the SQLite
// set again; each connection carries only its own driver and options, and
// nothing is left in the working folder.
TEST(LoginConnect, BothKindsInOneRun)
{
    RAVELO_REQUIRE_KIND(Kind::PostgreSQL);
    // Two sets of its own instead of the suite's shared ones, so that both kinds are at hand in
    // the same test.
    auto file = rtest::TestAccountSet::create(Kind::SQLite, false);
    auto server = rtest::TestAccountSet::create(Kind::PostgreSQL, false);
    rtest::TempHome home;
    // Before sealSecret() further down, for the same reason as in LoginTest::SetUp().
    crypto::setSecretKeyFile(home.file(QStringLiteral("key")));
    zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
    TFormDM dm(home.path());
    dm.OpenSystemDatabase();
    const db::ConnectionParams &pg = server->params();
    dm.ZTConnection.exec(QStringLiteral("insert into GG_ZT(XH,MC,DBType,DBName1,DBName2,ServerName,UserID,UserPass,TimeOut) "
                                        "values(1,'单机',0,?,'','','','',15),(2,'网络',1,'',?,?,?,?,15)"),
                         {file->params().file, pg.database, pg.host + QLatin1Char(',') + QString::number(pg.port), pg.user,
                          crypto::sealSecret(pg.password)});
    // Taken before the first connection. A driver given the wrong kind of name could create a file
    // here, and the comparison at the end would find it.
    const QStringList before = QDir::current().entryList(QDir::Files);
    core::LoginService s(dm);
    s.loadAccountSets(nullptr);
    ScopedScriptedDialogs dialogs;
    const QString admin = dm.installation().defaultAdminPassword;
    // A wrong password on one set, then a set of the other kind, and back.
    const struct { int index; Kind kind; bool wrongFirst; } steps[] = {
        {0, Kind::SQLite, true}, {1, Kind::PostgreSQL, true}, {0, Kind::SQLite, false},
    };
    for (const auto &st : steps) {
        ASSERT_TRUE(s.connectAccountSet(st.index)) << st.index;
        EXPECT_EQ(dm.MainConnection.params().kind, st.kind);
        if (st.wrongFirst) {
            dialogs->expectMessage(QStringLiteral("[登录密码]不正确"), ui::Button::Ok);
            EXPECT_EQ(s.login(QStringLiteral("admin"), QStringLiteral("wrong"), false), Result::Refused);
        }
        EXPECT_EQ(s.login(QStringLiteral("admin"), admin, false), Result::LoggedIn) << st.index;
        // Runs a query on the connection just made, because matching parameters alone do not show
        // that it works.
        EXPECT_EQ(dm.MainConnection.scalar(QStringLiteral("select count(*) from GG_XTBL")).toInt(), 1);
    }
    EXPECT_EQ(QDir::current().entryList(QDir::Files), before);
    // Closes the set before file and server, declared above dm, are destroyed.
    dm.CloseDatabase();
    crypto::setSecretKeyFile(QString());
}
