/*
 * Checks how a store reaches its head office's database: which settings are required, how they
 * become connection parameters, how the password is kept, and what the store's login may do there.
 * The settings live in the JK section of an ini file in a temporary home, which the fixture fills
 * before ConnectHeadOffice or headOfficeParams reads them. Dialogs are scripted beforehand, so a
 * test states the messages it expects and then makes the call. The first two tests need no server,
 * the password test goes through the settings form and its data module, and the last two work
 * against PostgreSQL.
 */
#include "accountsets/SystemDatabase.h"
#include "accountsets/Windows.h"
#include "accountsets/exchange/HeadOffice.h"
#include "accountsets/exchange/StoreRole.h"
#include "accountsets/exchange/ZT_JK_DatabaseForm.h"
#include "core/DMForm.h"
#include "core/UserManagerForm.h"
#include "platform/crypto/Secrets.h"
#include "platform/ini/IniFile.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zt;

namespace {

const QString JK = QStringLiteral("JK");

class HeadOfficeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key file must be named before anything is sealed or unsealed. Placing it in the
        // temporary home gives each test its own.
        crypto::setSecretKeyFile(home.file(QStringLiteral("mine.key")));
        ini = std::make_unique<ini::IniFile>(home.file(QStringLiteral("Default.ini")));
    }
    // The key file setting belongs to the process and not to the fixture, so it would outlive this
    // test and point into a removed folder.
    void TearDown() override { crypto::setSecretKeyFile(QString()); }
    void settings(const QString &server, const QString &user, const QString &password, const QString &dbname)
    {
        ini->writeString(JK, QStringLiteral("Server"), server);
        ini->writeString(JK, QStringLiteral("User"), user);
        ini->writeString(JK, QStringLiteral("Password"), password);
        ini->writeString(JK, QStringLiteral("Dbname"), dbname);
    }
    // Settings naming the test server (on loopback) and a database there.
    void serverSettings(const db::ConnectionParams &p, const QString &user, const QString &password)
    {
        // Spaces and capitals are added on purpose: host localhost with port 5433 is written as "
        // LOCALHOST,5433 ". The connection has to cope with settings typed carelessly.
        settings(QStringLiteral("  ") + p.host.toUpper() + QStringLiteral(",%1 ").arg(p.port), user, password, p.database);
    }
    static HeadOfficeLink noLookup()
    {
        HeadOfficeLink l;
        // Stands in for the name lookup. It rewrites its argument in place and reports success, so
        // the tests depend on no name server.
        l.resolve = [](QString &s) {
            s = s.trimmed().toLower();
            return true;
        };
        return l;
    }
    // Declared before ini because members are destroyed in reverse order: the ini file object goes
    // first, then the folder it lies in.
    rtest::TempHome home;
    std::unique_ptr<ini::IniFile> ini;
};

} // namespace

TEST_F(HeadOfficeTest, MissingSettingsAreNamedAndNothingIsTried)
{
    // With both settings missing only the server is named, so the server is checked first. The
    // last case has a single space as database name, which counts as missing too.
    const struct {
        const char *server, *dbname, *message;
    } cases[] = {
        {"", "", "[服务器]还没有配置！"},
        {"", "hq", "[服务器]还没有配置！"},
        {"hq.example.com", " ", "[数据库]还没有配置！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        settings(QString::fromUtf8(c.server), QString(), QString(), QString::fromUtf8(c.dbname));
        bool looked = false;
        HeadOfficeLink link;
        // The assignment records the call and also yields true. A lookup made too early would
        // therefore succeed and show up in the flag, not hide behind a failure.
        link.resolve = [&](QString &) { return looked = true; };
        db::Connection con;
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(QString::fromUtf8(c.message), QStringLiteral("提示："), ui::Button::Ok);
        EXPECT_FALSE(ConnectHeadOffice(con, *ini, link));
        // Exactly one message: the check stops at the first missing setting.
        EXPECT_EQ(dialogs->shown().size(), 1u);
        EXPECT_FALSE(looked);
        EXPECT_FALSE(con.isOpen());
    }
    // A failed name lookup stops without a message of its own.
    settings(QStringLiteral("shop.top"), QString(), QString(), QStringLiteral("hq"));
    // Both settings are filled in here, so the lookup is the only thing that can stop the
    // connection. No dialog is scripted, and the list of shown ones must stay empty.
    HeadOfficeLink failing;
    failing.resolve = [](QString &) { return false; };
    db::Connection con;
    ScopedScriptedDialogs dialogs;
    EXPECT_FALSE(ConnectHeadOffice(con, *ini, failing));
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(HeadOfficeTest, ParametersTlsAwayFromLoopbackAndLibpqDefaultsForAnEmptyUser)
{
    // Each row gives the server text and user, then the expected host, port, TLS choice and
    // password. A port follows a comma, or a colon after a bracketed IPv6 address; without one it
    // is 5432. The stored password is "abc" throughout: it goes out unchanged for shop01, as 32
    // hex digits for shopmd5, unchanged again for shopMD5 because case matters, and not at all
    // when the user is empty.
    const struct {
        const char *server, *user;
        QString host;
        int port;
        bool tls;
        const char *sent;
    } cases[] = {
        {"127.0.0.1", "shop01", QStringLiteral("127.0.0.1"), 5432, false, "abc"},
        {"localhost,5433", "", QStringLiteral("localhost"), 5433, false, ""},
        {"[::1]:6000", "shop01", QStringLiteral("::1"), 6000, false, "abc"},
        {"hq.example.com", "shop01", QStringLiteral("hq.example.com"), 5432, true, "abc"},
        {"10.1.2.3,5433", "shopmd5", QStringLiteral("10.1.2.3"), 5433, true, "900150983CD24FB0D6963F7D28E17F72"},
        {"10.1.2.3", "shopMD5", QStringLiteral("10.1.2.3"), 5432, true, "abc"},
        {"10.1.2.3", "", QStringLiteral("10.1.2.3"), 5432, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        // The database name carries a space on either side to show that headOfficeParams trims it
        // to "hq".
        const HeadOfficeSettings s{QString::fromUtf8(c.server), QString::fromUtf8(c.user), QStringLiteral("abc"), QStringLiteral(" hq ")};
        const db::ConnectionParams p = headOfficeParams(s, s.server, {});
        EXPECT_EQ(p.kind, db::Kind::PostgreSQL);
        EXPECT_EQ(p.host, c.host);
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.database, QStringLiteral("hq"));
        EXPECT_EQ(p.user, QString::fromUtf8(c.user));
        EXPECT_EQ(p.password, QString::fromUtf8(c.sent));
        // In libpq, verify-full checks both the certificate chain and that the certificate matches
        // the host name. Loopback hosts leave the mode unset.
        EXPECT_EQ(p.sslMode, c.tls ? QStringLiteral("verify-full") : QString());
    }
    for (const char *host : {"", "/run/postgresql", "LOCALHOST", "127.0.0.2", "::1"})
        EXPECT_TRUE(isLoopbackHost(QString::fromLatin1(host))) << host;
    // A private network address is still another machine, and an IPv4 address mapped into IPv6 is
    // judged by the address inside it, here 10.0.0.1.
    for (const char *host : {"192.168.1.5", "hq.example.com", "::ffff:10.0.0.1"})
        EXPECT_FALSE(isLoopbackHost(QString::fromLatin1(host))) << host;
}

TEST_F(HeadOfficeTest, PasswordIsSealedAndNeverShownBack)
{
    // The system database is built first, in the same folder the data module is then opened on.
    // The forms below take no arguments, yet they save into this module's DefaultIni, so dm has to
    // outlive them.
    zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
    TFormDM dm(home.path());
    // An older plain value still reads as it stands.
    dm.DefaultIni->writeString(JK, QStringLiteral("Password"), QStringLiteral("old-plain"));
    EXPECT_EQ(readHeadOfficeSettings(*dm.DefaultIni).password, QStringLiteral("old-plain"));
    {
        TFormZT_JK_Database d;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("总店数据库服务器(SQLServer)配置"));
        auto *password = d.findChild<QLineEdit *>(QStringLiteral("Edit_password"));
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        // A password is stored at this point, yet the field starts empty. On saving, an empty
        // field therefore has to mean "unchanged" and not "no password".
        EXPECT_TRUE(password->text().isEmpty());
        d.findChild<QLineEdit *>(QStringLiteral("Edit_server"))->setText(QStringLiteral("hq.example.com"));
        d.findChild<QLineEdit *>(QStringLiteral("Edit_dbname"))->setText(QStringLiteral("hq"));
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Button::Ok);
        EXPECT_TRUE(d.btSaveClick()); // an untouched field keeps the password, sealed now
    }
    // Read straight from the ini to see the stored form; readHeadOfficeSettings below unseals it
    // and must give back the same old text.
    const QString sealed = dm.DefaultIni->readString(JK, QStringLiteral("Password"));
    EXPECT_TRUE(crypto::isSealedSecret(sealed));
    EXPECT_FALSE(sealed.contains(QLatin1String("old-plain")));
    EXPECT_EQ(readHeadOfficeSettings(*dm.DefaultIni).password, QStringLiteral("old-plain"));
    EXPECT_EQ(readHeadOfficeSettings(*dm.DefaultIni).server, QStringLiteral("hq.example.com"));
    {
        TFormZT_JK_Database d;
        EXPECT_TRUE(d.findChild<QLineEdit *>(QStringLiteral("Edit_password"))->text().isEmpty());
        d.findChild<QLineEdit *>(QStringLiteral("Edit_password"))->setText(QStringLiteral("new-secret"));
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
        EXPECT_TRUE(d.btSaveClick());
        // The field is emptied after a save as well, so the new password does not linger in the
        // open form.
        EXPECT_TRUE(d.findChild<QLineEdit *>(QStringLiteral("Edit_password"))->text().isEmpty());
    }
    EXPECT_EQ(readHeadOfficeSettings(*dm.DefaultIni).password, QStringLiteral("new-secret"));
    // Looks at the bytes on disk, so a plain copy under any other key of the ini would be found
    // too.
    QFile f(dm.DefaultIni->fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("new-secret"));
}

TEST_F(HeadOfficeTest, ConnectsOrSaysWhyNot)
{
    RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
    rtest::ScratchDatabase hq(db::Kind::PostgreSQL);
    const db::ConnectionParams p = hq.params();
    // A login that is neither a superuser nor the owner, its password
    // sealed; the name trimmed and lower-cased.
    const QString login = QStringLiteral("reader_%1").arg(QCoreApplication::applicationPid());
    db::Connection admin;
    admin.open(p);
    admin.exec(QStringLiteral("drop role if exists ") + login);
    admin.exec(QStringLiteral("create role ") + login + QStringLiteral(" login password 'r3ad'"));
    // Declared after admin and therefore destroyed before it, while the connection it was given
    // still exists.
    rtest::DroppedRoles drop(admin, {login});
    serverSettings(p, login, crypto::sealSecret(QStringLiteral("r3ad")));
    db::Connection con;
    {
        ScopedScriptedDialogs dialogs;
        // Starts at -1, so the 100 checked below can only have come from the progress callback.
        int last = -1;
        HeadOfficeLink link = noLookup();
        link.progress = [&](int percent) { last = percent; };
        ASSERT_TRUE(ConnectHeadOffice(con, *ini, link));
        EXPECT_TRUE(con.isOpen());
        // Asks the server itself which database it serves, so the check does not rest on the
        // parameters sent.
        EXPECT_EQ(con.scalar(QStringLiteral("select current_database()")).toString(), p.database);
        EXPECT_EQ(last, 100);
    }
    // A database the server lacks: the server's reason, and no connection.
    ini->writeString(JK, QStringLiteral("Dbname"), QStringLiteral("no_such_hq_db"));
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("数据库链接失败！原因："), QStringLiteral("提示："), ui::Button::Ok);
    // The connection is still open from the first part. A failed attempt must leave it closed, or
    // the caller would go on working in the former database.
    EXPECT_FALSE(ConnectHeadOffice(con, *ini, noLookup()));
    EXPECT_FALSE(con.isOpen());
    // The scripted text covers only the fixed wording; the server's own reason, which names the
    // missing database, has to be in the same message.
    EXPECT_TRUE(dialogs->shown().front().text.contains(QLatin1String("no_such_hq_db")));
    con.close();
}

TEST_F(HeadOfficeTest, TheStoresRoleAddsRowsButNeverChangesDeletesNorAltersThem)
{
    RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
    zt::registerWindows();
    auto set = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
    db::Connection &owner = set->connection();
    const QString role = QStringLiteral("store_md5_%1").arg(QCoreApplication::applicationPid());
    // The role is created with the password that serverLoginPassword derives from its name, while
    // the settings below hold the plain "s3cret", sealed. The login works only if
    // ConnectHeadOffice derives the same password from the same name.
    core::createServerLogin(owner, role, core::serverLoginPassword(role, QStringLiteral("s3cret")), core::LoginRights::Store);
    // The group role is listed along with the login, since both are roles of the server and would
    // remain after the test database is gone.
    rtest::DroppedRoles drop(owner, {role, zt::storeGroupRole(owner)});

    serverSettings(set->params(), role, crypto::sealSecret(QStringLiteral("s3cret")));
    db::Connection store;
    ScopedScriptedDialogs dialogs;
    ASSERT_TRUE(ConnectHeadOffice(store, *ini, noLookup()));
    // Must succeed: adding rows is what the store's role is for. It also gives the refused
    // statements a row to aim at.
    store.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX) values('M9','会员',3)"));
    // The first two try to change or remove the row, the others to change the schema or empty the
    // table. Each must be refused on its own, and its short name tells which one got through.
    const struct {
        const char *what, *sql;
    } refused[] = {
        {"update", "update BM_WLDW set MC='会员乙' where BM='M9'"},
        {"delete", "delete from BM_WLDW where BM='M9'"},
        {"drop", "drop table BM_WLDW"},
        {"alter", "alter table BM_WLDW add column X int"},
        {"create", "create table JK_X(A int)"},
        {"truncate", "truncate table BM_WLDW"},
    };
    for (const auto &r : refused)
        EXPECT_THROW(store.exec(QString::fromLatin1(r.sql)), db::DbError) << r.what;
    // Read through the owner's connection, so the row must have been committed. The name still
    // being 会员 and not 会员乙 shows that neither the update nor the delete took effect.
    EXPECT_EQ(owner.scalar(QStringLiteral("select MC from BM_WLDW where BM='M9'")).toString(), QStringLiteral("会员"));
}
