/*
 * Checks the stored forms of passwords, the remembered-password round trip, the scramble and
 * digest helpers, and how server names and service lines turn into addresses. The first and third
 * tests work on bare strings, while others set up a home folder, two of them with a TFormDM on it.
 * The secret key file and the fetch function are settings that outlive a test, so the tests that
 * replace them reset them as their last step.
 */
#include "core/DMForm.h"
#include "core/DynaseekHelper.h"
#include "core/Passwords.h"
#include "core/ServerName.h"
#include "platform/crypto/Secrets.h"
#include "testing/TestDb.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(Passwords, ProtectedAndPlainFormsBothMatch)
{
    const QString stored = ProtectPassword(QStringLiteral("Abc123"));
    // This is the prefix of an encoded Argon2id hash, and it is what separates a protected value
    // from a plain one here.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("Abc123"), stored));
    EXPECT_FALSE(PasswordMatches(QStringLiteral("abc123"), stored));
    // Older plain values: exact, case-sensitive; empty accepts only empty.
    EXPECT_TRUE(PasswordMatches(QStringLiteral("Abc123"), QStringLiteral("Abc123")));
    EXPECT_FALSE(PasswordMatches(QStringLiteral("abc123"), QStringLiteral("Abc123")));
    EXPECT_TRUE(PasswordMatches(QString(), QString()));
    EXPECT_FALSE(PasswordMatches(QStringLiteral("x"), QString()));
    EXPECT_TRUE(IsPlainPassword(QStringLiteral("Abc123")));
    EXPECT_FALSE(IsPlainPassword(stored));
    // An empty stored value is not reported as plain, although an empty password matches it.
    EXPECT_FALSE(IsPlainPassword(QString()));
}

TEST(Passwords, RememberedFormsReadBack)
{
    rtest::TempHome home;
    // The key must be in place before sealing, since a sealed text opens only under the key that
    // made it.
    crypto::setSecretKeyFile(home.file(QStringLiteral("key")));
    const QString sealed = ProtectRemembered(QStringLiteral("密码1"));
    EXPECT_NE(sealed, QStringLiteral("密码1"));
    EXPECT_EQ(UnprotectRemembered(sealed), QStringLiteral("密码1"));
    // Older scrambled values are still read.
    EXPECT_EQ(UnprotectRemembered(ScrambleText(QStringLiteral("abc"), 0)), QStringLiteral("abc"));
    // Another user's key cannot open it: not remembered.
    crypto::setSecretKeyFile(home.file(QStringLiteral("other")));
    // A key that does not fit gives an empty text and no exception.
    EXPECT_TRUE(UnprotectRemembered(sealed).isEmpty());
    crypto::setSecretKeyFile(QString());
}

TEST(Passwords, ScrambleAndMd5)
{
    EXPECT_EQ(ScrambleText(ScrambleText(QStringLiteral("pass中文"), 0), 1), QStringLiteral("pass中文"));
    // 0x41 ^ 1 is 0x40, so "A" becomes "@".
    EXPECT_EQ(ScrambleText(QStringLiteral("A"), 0), QString(QChar(0x41 ^ 1)));
    EXPECT_TRUE(ScrambleText(QStringLiteral("A"), 2).isEmpty());
    EXPECT_EQ(MD5Upper(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // The second argument adds single quotes around the digest; the digest itself stays the same.
    EXPECT_EQ(MD5Upper(QStringLiteral("abc"), QStringLiteral("Q")), QStringLiteral("'900150983CD24FB0D6963F7D28E17F72'"));
}

TEST(ServerNames, DynamicNamesAreLookedUpAndAnswersChecked)
{
    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.Login.ServiceBaseURL = QStringLiteral("http://svc");
    QString asked;
    QString answer;
    DynaseekHelper::setFetch([&](const QString &url) {
        asked = url;
        return answer;
    });
    const struct { const char *name; const char *answer; bool failed; const char *result; const char *url; } cases[] = {
        {" Shop.ORG ,1433", "10.1.2.3", false, "10.1.2.3,1433", "http://svc/Api/ErpUser/GetServerDynIp?compCode=shop.org"},
        {"db.top", "null", true, "db.top", "http://svc/Api/ErpUser/GetServerDynIp?compCode=db.top"},
        {"a&b.org", "host.example:5433", false, "host.example:5433", "http://svc/Api/ErpUser/GetServerDynIp?compCode=a%26b.org"},
        {"x.org", "1.2.3.4;rm -rf", true, "x.org", "http://svc/Api/ErpUser/GetServerDynIp?compCode=x.org"},
        {"127.0.0.1,5432", "", false, "127.0.0.1,5432", ""},
    };
    for (const auto &c : cases) {
        // Cleared so that a case without a request shows an empty URL and not the one before it.
        asked.clear();
        answer = QString::fromUtf8(c.answer);
        QString name = QString::fromUtf8(c.name);
        // True means the lookup failed; the name is rewritten in place.
        EXPECT_EQ(DynaseekHelper::ResolveServerName(name), c.failed) << c.name;
        EXPECT_EQ(name, QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(asked, QString::fromUtf8(c.url)) << c.name;
    }
    // The lambda refers to locals of this test, so it must be gone before they are.
    DynaseekHelper::setFetch({});
}

TEST(ServerNames, HostAndPortIncludingIpv6)
{
    // One colon splits off a port only when a number follows. Several colons mean a bare IPv6
    // address, whose port needs brackets or a comma.
    const struct { const char *name; const char *host; int port; } cases[] = {
        {"db.local", "db.local", 5432},
        {" db.local,6543 ", "db.local", 6543},
        {"db.local:6544", "db.local", 6544},
        {"10.0.0.5", "10.0.0.5", 5432},
        {"::1", "::1", 5432},
        {"fe80::1", "fe80::1", 5432},
        {"[fe80::1]:5433", "fe80::1", 5433},
        {"[::1]", "::1", 5432},
        {"::1,5434", "::1", 5434},
        {"host:notaport", "host:notaport", 5432},
    };
    for (const auto &c : cases) {
        const core::ServerAddress a = core::splitServerName(QString::fromUtf8(c.name));
        EXPECT_EQ(a.host, QString::fromUtf8(c.host)) << c.name;
        EXPECT_EQ(a.port, c.port) << c.name;
    }
}

TEST(ServiceLine, LineChoosesTheAddressAndOthersKeepIt)
{
    rtest::TempHome home;
    TFormDM dm(home.path());
    const QString *urls = dm.installation().serviceUrls;
    // line, [Public] LineNo (0: absent), expected address index (-1: unchanged)
    const struct { int line; int iniLine; int expected; } cases[] = {
        {1, 0, 0}, {5, 0, 4}, {0, 0, 0}, {-1, 0, 0}, {0, 3, 2}, {-1, 4, 3}, {6, 0, -1}, {0, 7, -1},
    };
    for (const auto &c : cases) {
        if (c.iniLine > 0)
            dm.DefaultIni->writeInteger(QStringLiteral("Public"), QStringLiteral("LineNo"), c.iniLine);
        else
            dm.DefaultIni->deleteKey(QStringLiteral("Public"), QStringLiteral("LineNo"));
        dm.Login.ServiceBaseURL = QStringLiteral("before");
        dm.SetServiceLine(c.line);
        EXPECT_EQ(dm.Login.ServiceBaseURL, c.expected < 0 ? QStringLiteral("before") : urls[c.expected])
            << c.line << " " << c.iniLine;
    }
}
