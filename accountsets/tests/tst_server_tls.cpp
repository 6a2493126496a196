// A server account set away from this machine speaks TLS only: through
// relays on an address that is not a loopback one (scripts/tls-relay.sh),
// to the test server without TLS and to a cluster with a certificate of a
// test authority, each way of connecting (the login, the account-set
// window's creator) refuses plain text by default, opens with a verified
// certificate, and with the relaxed 加密连接 opens encrypted without one;
// the account-set window writes the setting into the registry.
#include "accountsets/Backup.h"
#include "accountsets/Registry.h"
#include "accountsets/SystemDatabase.h"
#include "accountsets/ZT_SetupForm.h"
#include "core/DMForm.h"
#include "core/LoginService.h"
#include "core/ServerName.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestDb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Filled once for the suite from the KEY=VALUE lines the script prints. A tlsPort of 0 means that
// no relay is running, which SetUp takes as its sign to skip or fail.
struct Relay {
    QString address, caFile, dir;
    int plainPort = 0, tlsPort = 0;
    QString error;
    bool cannot = false; // the machine lets no address be added
};

QString script()
{
    return QDir(qEnvironmentVariable("RAVELO_SOURCE_DIR")).filePath(QStringLiteral("scripts/tls-relay.sh"));
}

// Gives a test its own system database in a temporary home. The last test uses it directly, as it
// needs no server; ServerTls adds the relays.
class SystemDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
        dm = std::make_unique<TFormDM>(home.path());
        dm->OpenSystemDatabase();
    }
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

class ServerTls : public SystemDatabaseTest {
protected:
    static void SetUpTestSuite()
    {
        const auto server = rtest::pgServer();
        if (!server)
            return;
        QProcess p;
        p.start(QStringLiteral("bash"), {script(), QStringLiteral("start"), server->host, QString::number(server->port)});
        p.waitForFinished(120000);
        relay = Relay{};
        // Exit code 3 is the script's way to say that no address can be added; other failures
        // leave cannot false and so fail the tests.
        relay.cannot = p.exitCode() == 3;
        relay.error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            // The value runs from the first '=' to the end of the line, so a path with an '=' in
            // it stays whole: CA_FILE=/tmp/a=b gives the key CA_FILE and the value /tmp/a=b.
            const QString key = line.section(QLatin1Char('='), 0, 0), value = line.section(QLatin1Char('='), 1);
            if (key == QLatin1String("ADDRESS")) relay.address = value;
            else if (key == QLatin1String("PLAIN_PORT")) relay.plainPort = value.toInt();
            else if (key == QLatin1String("TLS_PORT")) relay.tlsPort = value.toInt();
            else if (key == QLatin1String("CA_FILE")) relay.caFile = value;
            else if (key == QLatin1String("DIR")) relay.dir = value;
        }
    }
    static void TearDownTestSuite()
    {
        if (!relay.dir.isEmpty())
            QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("stop"), relay.dir});
        relay = Relay{};
    }
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
        if (relay.tlsPort == 0) {
            const std::string why = "no relay on a non-loopback address: " + relay.error.toStdString();
            // Off the CI a machine that cannot add an address skips the test. On the CI, or when
            // the script failed in some other way, the missing relay is a failure, so the TLS
            // checks cannot drop out unnoticed.
            if (relay.cannot && !rtest::onCi())
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        previousRoot = qgetenv("PGSSLROOTCERT");
        SystemDatabaseTest::SetUp();
    }
    void TearDown() override
    {
        if (previousRoot.isEmpty())
            qunsetenv("PGSSLROOTCERT");
        else
            qputenv("PGSSLROOTCERT", previousRoot);
    }
    // Where libpq finds the authority it trusts: the test one, or none.
    static void trust(bool testAuthority)
    {
        // libpq reads this variable when it connects, so trust() must come before the connection
        // is opened. The path to nowhere matters for "require" too: libpq checks the certificate
        // in that mode as well once it finds a root file.
        qputenv("PGSSLROOTCERT", testAuthority ? relay.caFile.toLocal8Bit() : QByteArray("/nonexistent/root.crt"));
    }
    static QString serverName(int port) { return relay.address + QLatin1Char(',') + QString::number(port); }
    // True when the connection is open and encrypted.
    static bool encrypted(db::Connection &c)
    {
        // The server is asked about its own session, so the answer does not rest on what the
        // client asked for. A closed connection gives false without a query.
        return c.isOpen() && c.scalar(QStringLiteral("select ssl from pg_stat_ssl where pid=pg_backend_pid()")).toBool();
    }

    // Static, as SetUpTestSuite runs before any fixture object exists and the tests share one pair
    // of relays.
    static Relay relay;
    QByteArray previousRoot;
};

Relay ServerTls::relay;

// One way to connect and its outcome. Both connection tests run through the same table, so the
// login and the account-set window are held to one rule.
struct Case {
    const char *what;
    bool tlsServer;
    const char *setting;
    bool testAuthority;
    bool opens;
    const char *named; // the setting's value the refusal names
};

// An empty setting means verification, "require" means encryption without it. The second row shows
// that the relaxed setting still refuses a plain server. named is null where the connection opens,
// as no refusal is shown there.
const Case kCases[] = {
    {"plain server, default", false, "", true, false, "[验证证书]"},
    {"plain server, relaxed", false, "require", false, false, "[只加密]"},
    {"certificate verified", true, "", true, true, nullptr},
    {"certificate of an authority not trusted", true, "", false, false, "[验证证书]"},
    {"relaxed, no authority at all", true, "require", false, true, nullptr},
};

TEST_F(ServerTls, LoginRefusesPlainTextAndOpensOnlyEncrypted)
{
    const db::ConnectionParams server = *rtest::pgServer();
    for (const Case &k : kCases) {
        SCOPED_TRACE(k.what);
        // Leaves the row inserted next as the only one, so that index 0 below is this case's
        // account set.
        dm->ZTConnection.exec(QStringLiteral("delete from GG_ZT"));
        const int xh = zt::Registry::insert(dm->ZTConnection, QStringLiteral("门店"), 1, QString(), QStringLiteral("postgres"), true,
                                            QDate::currentDate());
        dm->ZTConnection.exec(QStringLiteral("update GG_ZT set ServerName=?,UserID=?,SSLMode=? where XH=?"),
                              {serverName(k.tlsServer ? relay.tlsPort : relay.plainPort), server.user,
                               QString::fromLatin1(k.setting), xh});
        trust(k.testAuthority);
        core::LoginService login(*dm);
        int def = -1;
        ASSERT_EQ(login.loadAccountSets(&def).size(), 1);
        EXPECT_EQ(login.accountSets().front().sslMode, QString::fromLatin1(k.setting));
        ScopedScriptedDialogs dialogs;
        // A message is scripted for a refusal alone; verifyAllConsumed() then shows that it really
        // came.
        if (!k.opens)
            dialogs->expectMessage(QStringLiteral("数据库连接失败！原因："), ui::Button::Ok);
        EXPECT_EQ(login.connectAccountSet(0, {}), k.opens);
        dialogs->verifyAllConsumed();
        if (k.opens) {
            EXPECT_TRUE(encrypted(dm->MainConnection));
        } else {
            EXPECT_FALSE(dm->MainConnection.isOpen());
            const QString text = dialogs->shown().back().text;
            RecordProperty(k.what, text.toStdString());
            EXPECT_TRUE(text.contains(QStringLiteral("[加密连接]是") + QString::fromUtf8(k.named))) << text.toStdString();
        }
        // Closed so that the next case cannot pass on this one's connection.
        dm->MainConnection.close();
    }
    // On this machine no certificate is asked for.
    dm->ZTConnection.exec(QStringLiteral("update GG_ZT set ServerName=?,SSLMode=''"),
                          {server.host + QLatin1Char(',') + QString::number(server.port)});
    core::LoginService login(*dm);
    int def = -1;
    login.loadAccountSets(&def);
    ScopedScriptedDialogs dialogs;
    EXPECT_TRUE(login.connectAccountSet(0, {}));
    // connectAccountSet() has returned true, so false here means an open connection in plain text,
    // not a closed one.
    EXPECT_FALSE(encrypted(dm->MainConnection));
}

TEST_F(ServerTls, AccountSetWindowConnectsByTheSameRule)
{
    const db::ConnectionParams server = *rtest::pgServer();
    db::Connection main;
    zt::AccountSetCreator creator(main, dm->ZTConnection, home.path());
    for (const Case &k : kCases) {
        SCOPED_TRACE(k.what);
        zt::RegistryRow row;
        row.mc = QStringLiteral("门店");
        row.dbType = 1;
        row.serverName = serverName(k.tlsServer ? relay.tlsPort : relay.plainPort);
        row.userId = server.user;
        row.dbName2 = QStringLiteral("postgres");
        row.sslMode = QString::fromLatin1(k.setting);
        trust(k.testAuthority);
        ScopedScriptedDialogs dialogs;
        if (!k.opens)
            dialogs->expectMessage(QStringLiteral("[加密连接]是") + QString::fromUtf8(k.named), ui::Button::Ok);
        EXPECT_EQ(creator.ConnectSQLServerDB(row, 2), k.opens);
        dialogs->verifyAllConsumed();
        // encrypted() is false for a closed connection too, so one comparison covers both
        // outcomes.
        EXPECT_EQ(encrypted(main), k.opens);
        main.close();
    }
}

// The backup's pg_dump takes the set's link too (a stand-in pg_dump first on
// the path says what it was given).
TEST_F(ServerTls, BackupToolsTakeTheSetsTlsRule)
{
    const db::ConnectionParams server = *rtest::pgServer();
    db::ConnectionParams p;
    p.kind = db::Kind::PostgreSQL;
    p.host = relay.address;
    p.port = relay.tlsPort;
    p.user = server.user;
    p.database = QStringLiteral("postgres");
    // The relay's address is not a loopback one, so the relaxed setting becomes "require". That is
    // the value the script below must find in PGSSLMODE.
    p.sslMode = core::serverSslMode(p.host, QLatin1String(core::RelaxedServerTls));
    trust(false);
    db::Connection c;
    c.open(p);
    ASSERT_TRUE(encrypted(c));
    const QString tools = home.file(QStringLiteral("tools"));
    QDir().mkpath(tools);
    QFile fake(QDir(tools).filePath(QStringLiteral("pg_dump")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // Writes the mode beside itself and exits with 1, so the backup ends in a BackupError after
    // the value has been recorded.
    fake.write("#!/bin/sh\necho \"$PGSSLMODE\" > \"$(dirname \"$0\")/sslmode\"\nexit 1\n");
    fake.close();
    // Without the execute right the search along PATH would pass this file over and could go on to
    // a real pg_dump.
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools) + ':' + path);
    EXPECT_THROW(zt::backupAccountSet(c, home.file(QStringLiteral("set.bak"))), zt::BackupError);
    // EXPECT_THROW lets the test go on when it fails, so PATH is put back either way.
    qputenv("PATH", path);
    QFile seen(QDir(tools).filePath(QStringLiteral("sslmode")));
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_EQ(seen.readAll().trimmed(), QByteArray("require"));
}

TEST_F(SystemDatabaseTest, AccountSetWindowShowsAndKeepsTheTlsSettingInTheRegistry)
{
    zt::Registry::insert(dm->ZTConnection, QStringLiteral("门店"), 1, QString(), QStringLiteral("postgres"), true, QDate::currentDate());
    {
        ScopedScriptedDialogs dialogs;
        TFormZT_Setup w;
        QComboBox *box = w.sslModeBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->currentText(), QStringLiteral("验证证书(verify-full)"));
        box->setFocus();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        // The key moves the box one entry down, as a user would. Unlike setCurrentIndex() it also
        // raises activated.
        QApplication::sendEvent(box, &down);
        EXPECT_EQ(box->currentText(), QStringLiteral("只加密(require)"));
        w.reject();
    }
    // A new Registry reads GG_ZT again, so the value must have reached the database, not just the
    // window.
    zt::Registry registry(dm->ZTConnection);
    registry.reload();
    EXPECT_EQ(registry.row(0).sslMode, QStringLiteral("require"));
    core::LoginService login(*dm);
    int def = -1;
    EXPECT_EQ(login.loadAccountSets(&def).front().sslMode, QStringLiteral("require"));
    // Shown again as kept.
    ScopedScriptedDialogs dialogs;
    TFormZT_Setup again;
    EXPECT_EQ(again.sslModeBox()->currentText(), QStringLiteral("只加密(require)"));
    // A system database of an older version gets the column, empty: verified.
    dm->ZTConnection.exec(QStringLiteral("alter table GG_ZT drop column SSLMode"));
    // The missing column reads as an empty setting instead of an error.
    EXPECT_EQ(login.loadAccountSets(&def).front().sslMode, QString());
    EXPECT_EQ(core::serverSslMode(QStringLiteral("10.1.2.3"), QString()), QStringLiteral("verify-full"));
    // "disable" is no way out for a far server: it gives verify-full, like the empty setting. On
    // the loopback address the result is empty even with "require".
    EXPECT_EQ(core::serverSslMode(QStringLiteral("10.1.2.3"), QStringLiteral("disable")), QStringLiteral("verify-full"));
    EXPECT_EQ(core::serverSslMode(QStringLiteral("127.0.0.1"), QStringLiteral("require")), QString());
}

} // namespace
