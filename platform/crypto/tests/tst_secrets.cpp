/*
 * Exercises password hashing, the sealing of secrets under a key file, and keyed digests through
 * their public functions alone. The hash tests need no key file, while the sealing tests run in a
 * fixture that points the process-wide key path into a temporary directory before each test. That
 * path is shared state: a test that switches it changes what every later seal and open in the same
 * test uses. Most cases pair a round trip with near misses, so that both wrong acceptance and
 * wrong refusal show up.
 */
#include "crypto/Secrets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace crypto;

namespace {

// Each test gets its own key file, so none touches the user's real key.
class SecretsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Only names the path. The file and its folders don't exist yet, which the tests of first
        // use and of unsealed text rely on.
        setSecretKeyFile(keyPath());
    }
    void TearDown() override { setSecretKeyFile(m_dir.filePath("unused/secret.key")); }

    QString keyPath(const QString &name = QStringLiteral("config/Ravelo/secret.key")) const { return m_dir.filePath(name); }

    // Makes missing folders first, then replaces whatever the file held. An ASSERT that fails
    // returns from this helper only, so the calling test goes on; it also requires the helper to
    // return void.
    static void putBytes(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QTemporaryDir m_dir;
};

TEST(PasswordHash, FreshSaltEachTimeAndOnlyTheRightPasswordVerifies)
{
    struct Case {
        QString password;
        QStringList wrong;
    };
    // The wrong passwords differ by letter case, one character less or more, or a leading or
    // trailing space, so trimming or case folding would be noticed. The null password is a case of
    // its own: it must hash and verify like the others.
    const Case cases[] = {
        {QStringLiteral("Secret123"), {"secret123", "Secret12", "Secret1234", " Secret123", ""}},
        {QStringLiteral("收银员密码"), {"收银员", "收银员密码 ", "shouyin"}},
        {QString(), {" ", "0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        const QString h1 = hashPassword(c.password);
        const QString h2 = hashPassword(c.password);
        // Equal passwords must give different texts, so verification can't work by hashing again
        // and comparing; it has to read the salt from the stored text.
        EXPECT_NE(h1, h2);
        for (const QString &h : {h1, h2}) {
            EXPECT_TRUE(h.startsWith("$argon2id$")) << h.toStdString();
            EXPECT_TRUE(isHashedPassword(h));
            EXPECT_TRUE(verifyPassword(h, c.password));
            for (const QString &w : c.wrong)
                EXPECT_FALSE(verifyPassword(h, w)) << w.toStdString();
            // The stored text itself is no password.
            EXPECT_FALSE(verifyPassword(h, h));
        }
    }
}

TEST(PasswordHash, LowTestCostOnlyWhenTurnedOn)
{
    // The cost travels in the hash text: memory in KiB and passes.
    EXPECT_TRUE(hashPassword("pw").contains("$m=65536,t=2,"));
    setLowHashCostForTests(true);
    const QString low = hashPassword("pw");
    // Switched back before the checks below, so the cheap hash is verified while the normal cost
    // is in force. That passes only if verification takes the cost from the hash text.
    setLowHashCostForTests(false);
    EXPECT_TRUE(low.contains("$m=8,t=1,")) << low.toStdString();
    EXPECT_TRUE(verifyPassword(low, "pw"));
    EXPECT_FALSE(verifyPassword(low, "pW"));
    EXPECT_TRUE(hashPassword("pw").contains("$m=65536,t=2,"));
}

TEST(PasswordHash, PlainValuesOfOlderVersionsAreStillAccepted)
{
    struct Case {
        const char *stored;
        const char *typed;
        bool matches;
    };
    // Stored text without the argon2id prefix is compared as it stands, case included, and an
    // empty stored value matches only an empty entry. The last row looks like a hash but begins
    // with argon2i, so it too counts as plain text.
    const Case cases[] = {
        {"123", "123", true},
        {"123", "1234", false},
        {"123", "", false},
        {"", "", true},
        {"", "123", false},
        {"Abc", "abc", false},
        {"密码", "密码", true},
        {"$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA", "$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.typed);
        EXPECT_FALSE(isHashedPassword(QString::fromUtf8(c.stored)));
        EXPECT_EQ(verifyPassword(QString::fromUtf8(c.stored), QString::fromUtf8(c.typed)), c.matches);
    }
}

TEST(PasswordHash, DamagedHashMatchesNothing)
{
    QString h = hashPassword("pw");
    // All of these still begin with the argon2id prefix: nothing after it, nonsense after it, four
    // characters cut off, and 200 added. The prefix alone must rule out the plain comparison, or
    // typing the damaged text itself would log in.
    const QString damaged[] = {
        QStringLiteral("$argon2id$"),
        QStringLiteral("$argon2id$garbage"),
        h.left(h.size() - 4),
        h + QString(200, u'A'),
    };
    for (const QString &d : damaged) {
        EXPECT_FALSE(verifyPassword(d, "pw")) << d.toStdString();
        EXPECT_FALSE(verifyPassword(d, d)) << d.toStdString();
    }
}

TEST_F(SecretsTest, SealedTextsRoundTrip)
{
    // The last text begins with the marker itself. Sealing must wrap it like any other, so that
    // opening once gives back the text with its marker instead of trying to open it twice.
    const QString texts[] = {
        QString(),
        QStringLiteral("p@ss word"),
        QStringLiteral("数据库密码：中文，带标点！"),
        QString(5000, u'字'),
        QStringLiteral("sb1:looks sealed"),
    };
    for (const QString &t : texts) {
        const QString sealed = sealSecret(t);
        SCOPED_TRACE(sealed.toStdString());
        EXPECT_TRUE(sealed.startsWith("sb1:"));
        EXPECT_TRUE(isSealedSecret(sealed));
        // Every string contains the empty one, so the empty text is left out of this check.
        EXPECT_FALSE(sealed.contains(t) && !t.isEmpty());
        EXPECT_EQ(openSecret(sealed), t);
        EXPECT_NE(sealSecret(t), sealed); // fresh nonce
    }
}

TEST_F(SecretsTest, TextWithoutTheMarkerPassesThrough)
{
    // The marker counts only at the very start and in lower case: upper case or a leading space
    // makes the text plain, and it comes back unchanged.
    for (const QString &t : {QString(), QStringLiteral("plain"), QStringLiteral("SB1:abc"), QStringLiteral(" sb1:abc"),
                             QStringLiteral("旧密码")}) {
        EXPECT_FALSE(isSealedSecret(t));
        EXPECT_EQ(openSecret(t), t);
    }
    // Nothing sealed, so no key was needed.
    EXPECT_FALSE(QFile::exists(keyPath()));
}

TEST_F(SecretsTest, KeyFileIsCreatedPrivateOnFirstUse)
{
    ASSERT_FALSE(QFile::exists(keyPath()));
    // Even with a permissive umask the file must never be readable by others,
    // not even for a moment.
    const mode_t old = ::umask(0);
    // The first seal creates the key file. With the umask at 0 nothing is masked off, so the mode
    // checked below is the one the code asked for. The umask belongs to the whole process and is
    // put back at once.
    const QString sealed = sealSecret("x");
    ::umask(old);

    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(keyPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    // Hidden files are listed too, so a temporary file left beside the key would fail the test.
    EXPECT_EQ(QDir(QFileInfo(keyPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"secret.key"}));

    QFile f(keyPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray key = f.readAll();
    f.close();
    EXPECT_EQ(openSecret(sealed), "x");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), key); // later uses keep the key
}

TEST_F(SecretsTest, AnotherKeyCannotOpenTheSecret)
{
    const QString sealed = sealSecret("连接密码");
    // The new path must take effect at once: a key remembered from the earlier path would open the
    // secret here. Switching back below shows that the first key file was left as it was.
    setSecretKeyFile(keyPath("other/secret.key"));
    EXPECT_THROW(openSecret(sealed), std::runtime_error);
    const QString sealedByOther = sealSecret("y");
    setSecretKeyFile(keyPath());
    EXPECT_EQ(openSecret(sealed), "连接密码");
    EXPECT_THROW(openSecret(sealedByOther), std::runtime_error);
}

TEST_F(SecretsTest, DamagedSealedTextThrows)
{
    const QString sealed = sealSecret("secret");
    // Skips the four characters of the marker to reach the raw bytes, so the damage is done to the
    // sealed data and not to its base64 form.
    QByteArray box = QByteArray::fromBase64(sealed.mid(4).toLatin1());
    QByteArray flipped = box;
    flipped[flipped.size() - 1] = char(flipped.back() ^ 1);
    // One bit flipped in the last byte, one byte missing, only 20 bytes left, nothing after the
    // marker, and characters outside base64. Each keeps the marker, so each must throw and not
    // pass through as plain text.
    const QString damaged[] = {
        "sb1:" + QString::fromLatin1(flipped.toBase64()),
        "sb1:" + QString::fromLatin1(box.left(box.size() - 1).toBase64()),
        "sb1:" + QString::fromLatin1(box.left(20).toBase64()),
        QStringLiteral("sb1:"),
        QStringLiteral("sb1:not*base64!"),
    };
    for (const QString &d : damaged)
        EXPECT_THROW(openSecret(d), std::runtime_error) << d.toStdString();
}

TEST_F(SecretsTest, KeyFileOfWrongSizeThrows)
{
    const QString sealed = sealSecret("x");
    // 31 and 33 sit right beside the expected 32 bytes, and 0 is a file that exists but is empty.
    // Each size gets its own folder, such as bad31, so no file is reused.
    for (int size : {0, 16, 31, 33, 64}) {
        SCOPED_TRACE(size);
        const QString path = keyPath(QStringLiteral("bad%1/secret.key").arg(size));
        putBytes(path, QByteArray(size, 'k'));
        setSecretKeyFile(path);
        EXPECT_THROW(sealSecret("x"), std::runtime_error);
        EXPECT_THROW(openSecret(sealed), std::runtime_error);
        EXPECT_EQ(QFileInfo(path).size(), size); // never replaced
    }
}

TEST_F(SecretsTest, ConcurrentFirstUseAgreesOnOneKey)
{
    constexpr int n = 8;
    std::vector<QString> sealed(n);
    std::vector<std::string> errors(n);
    // Holds the threads until all eight have arrived, so their first uses of the missing key file
    // overlap as much as possible.
    std::latch start(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        // Each thread writes only its own slots of the two vectors, which are sized beforehand, so
        // no lock is needed. Exceptions are kept as text because one leaving a thread would end
        // the process.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                sealed[i] = sealSecret(QString::number(i));
            } catch (const std::exception &e) {
                errors[i] = e.what();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(errors[i], "");
        // Opened after all threads have joined, with the key that ended up in the file. Had two
        // threads sealed under different keys, at least one text would not open.
        EXPECT_EQ(openSecret(sealed[i]), QString::number(i));
    }
}

} // namespace

TEST(KeyedDigestTest, DependsOnKeyAndEveryByteAndChecksTheKeySize)
{
    const QByteArray k1 = newDigestKey(), k2 = newDigestKey();
    ASSERT_EQ(k1.size(), 32);
    ASSERT_NE(k1, k2);
    auto digest = [](const QByteArray &key, std::initializer_list<QByteArray> parts) {
        KeyedDigest d(key);
        for (const QByteArray &p : parts)
            d.add(p);
        return d.hex();
    };
    const QString base = digest(k1, {"abc", "def"});
    // Two hex digits per byte, so 64 characters stand for a 32-byte digest.
    EXPECT_EQ(base.size(), 64);
    EXPECT_TRUE(sameDigest(base, digest(k1, {"abcdef"}))); // a stream: framing is the caller's
    EXPECT_FALSE(sameDigest(base, digest(k2, {"abcdef"})));
    EXPECT_FALSE(sameDigest(base, digest(k1, {"abcdeg"})));
    EXPECT_FALSE(sameDigest(base, base.left(63)));
    // Two empty digests don't count as the same, so a digest that is missing on both sides never
    // passes as a match.
    EXPECT_FALSE(sameDigest(QString(), QString()));
    // Keys of 15 and 65 bytes are refused and one of 16 is taken, which pins the lower limit
    // exactly.
    EXPECT_THROW(KeyedDigest(QByteArray(15, 'x')), std::runtime_error);
    EXPECT_THROW(KeyedDigest(QByteArray(65, 'x')), std::runtime_error);
    EXPECT_NO_THROW(KeyedDigest(QByteArray(16, 'x')));
}
