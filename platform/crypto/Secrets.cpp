/*
 * Hashes operator passwords one way, seals other secrets reversibly and computes keyed digests,
 * all through libsodium. Stored texts carry their form as a prefix: the marker decides whether a
 * value is verified or opened, or taken as plain text. Sealing and opening both fetch the key from
 * the key file on each call, creating it if it is missing, and wipe their copy afterwards. The
 * path of that file is the state they share, guarded by a mutex. Failures throw
 * std::runtime_error, except in the functions that answer with a bool. A digest is built in order:
 * constructor, add() for each part, then hex() once.
 */
#include "Secrets.h"

#include <atomic>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crypto {

namespace {

// This is also how libsodium's own argon2id strings begin, so hashPassword() output carries the
// marker without anything being added.
constexpr QLatin1StringView kHashMarker("$argon2id$");
constexpr QLatin1StringView kSealMarker("sb1:");
constexpr qsizetype kKeySize = crypto_secretbox_KEYBYTES;

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

void ensureSodium()
{
    // sodium_init() is safe to call again, but once is enough; the static
    // makes the first call thread-safe.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        fail(QStringLiteral("libsodium could not be initialised"));
}

// An empty path stands for the default location; secretKeyFile() works that out at each call. Hold
// the mutex for every access to path.
struct KeyPath {
    QMutex mutex;
    QString path;
};

KeyPath &keyPath()
{
    static KeyPath k;
    return k;
}

// Wiped when it goes out of scope, so the key does not linger on the stack.
struct Key {
    // Left uninitialised by the constructor; the bytes mean something only after loadKey() or
    // randombytes_buf() has filled them.
    unsigned char bytes[kKeySize];
    Key() = default;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// The new key is written to a private temporary file (mode 0600 from its
// creation) and published under the final name with link(), which never
// replaces a file: when two programs start at once, both end up with the
// key of whichever published first, and nobody reads a half-written key.
void createKeyFile(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        fail(QStringLiteral("Cannot create the folder of the secret key file %1").arg(path));

    // A random suffix of 16 hex digits keeps programs that start together from sharing a temporary
    // file; NewOnly below makes a clash an error instead of an overwrite.
    unsigned char tag[8];
    randombytes_buf(tag, sizeof tag);
    const QString tmpPath = path + QStringLiteral(".new-")
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(tag), sizeof tag).toHex());

    Key key;
    randombytes_buf(key.bytes, sizeof key.bytes);
    {
        QFile tmp(tmpPath);
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            fail(QStringLiteral("Cannot create the secret key file %1: %2").arg(tmpPath, tmp.errorString()));
        // The bytes must reach the disk before link() gives them the final name, or a crash could
        // leave a short key there. The chain stops at the first step that fails.
        const bool written = tmp.write(reinterpret_cast<const char *>(key.bytes), kKeySize) == kKeySize
            && tmp.flush() && ::fsync(tmp.handle()) == 0;
        // Taken before close(), which resets the error text.
        const QString error = tmp.errorString();
        tmp.close();
        if (!written) {
            QFile::remove(tmpPath);
            fail(QStringLiteral("Cannot write the secret key file %1: %2").arg(tmpPath, error));
        }
    }
    const QByteArray from = QFile::encodeName(tmpPath);
    const QByteArray to = QFile::encodeName(path);
    const int rc = ::link(from.constData(), to.constData());
    // Saved at once, because removing the temporary file may change errno. EEXIST counts as
    // success below: another program's key is in place, and loadKey() reads that one.
    const int err = errno;
    QFile::remove(tmpPath);
    if (rc != 0 && err != EEXIST)
        fail(QStringLiteral("Cannot create the secret key file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
}

// Normally one pass is enough. On first use, pass 0 finds no file and creates it, and pass 1 reads
// it back from disk, so the key used is the published one even when another program won the race.
void loadKey(Key &key)
{
    ensureSodium();
    const QString path = secretKeyFile();
    for (int attempt = 0; attempt < 3; ++attempt) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // Asks for one byte more than a key holds, so a file that is too long fails the size
            // test instead of being cut to a key that seems valid.
            QByteArray bytes = file.read(kKeySize + 1);
            const qsizetype size = file.size();
            const bool good = bytes.size() == kKeySize && size == kKeySize;
            if (good)
                std::memcpy(key.bytes, bytes.constData(), kKeySize);
            // Wiped before the size check can throw.
            sodium_memzero(bytes.data(), size_t(bytes.size()));
            if (!good)
                fail(QStringLiteral("The secret key file %1 has %2 bytes instead of %3; it is not a key of this program")
                         .arg(path)
                         .arg(size)
                         .arg(kKeySize));
            return;
        }
        if (!file.exists()) {
            createKeyFile(path);
            continue;
        }
        // Another program may have published the key between the open and
        // the test; only a file that still cannot be opened is a fault.
        if (attempt > 0)
            fail(QStringLiteral("Cannot read the secret key file %1: %2").arg(path, file.errorString()));
    }
    // Reached only when the third pass also found the file missing.
    fail(QStringLiteral("Cannot read the secret key file %1").arg(path));
}

std::atomic<bool> lowHashCost{false};

} // namespace

void setLowHashCostForTests(bool low)
{
    lowHashCost = low;
}

QString hashPassword(const QString &plain)
{
    ensureSodium();
    QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Read once, so that both limits below come from the same setting even if another thread
    // changes the flag.
    const bool low = lowHashCost;
    const int rc = crypto_pwhash_str_alg(out, utf8.constData(), quint64(utf8.size()),
                                         low ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                         low ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                         crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (rc != 0)
        fail(QStringLiteral("Password hashing failed (out of memory)"));
    return QString::fromLatin1(out);
}

// The marker sends verifyPassword() to libsodium, which rejects the text, instead of to the plain
// comparison, where typing this very text would match.
QString lockedPassword()
{
    // The hashed form's marker, but no hash libsodium can verify.
    return kHashMarker + QStringLiteral("locked");
}

bool verifyPassword(const QString &stored, const QString &typed)
{
    if (!isHashedPassword(stored))
        return stored == typed;
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    // STRBYTES counts the terminating zero, so a genuine hash is always shorter than this.
    if (hash.size() >= qsizetype(crypto_pwhash_STRBYTES))
        return false;
    QByteArray utf8 = typed.toUtf8();
    const bool ok = crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return ok;
}

bool isHashedPassword(const QString &stored)
{
    return stored.startsWith(kHashMarker);
}

QString sealSecret(const QString &plain)
{
    Key key;
    loadKey(key);
    QByteArray message = plain.toUtf8();
    // The box holds nonce, MAC and ciphertext in that order. With a 24-byte nonce and a 16-byte
    // MAC, a 10-byte secret gives 50 bytes, which is 68 base64 characters, or 72 with the marker.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), nonce, key.bytes);
    sodium_memzero(message.data(), size_t(message.size()));
    return kSealMarker + QString::fromLatin1(box.toBase64());
}

QString openSecret(const QString &stored)
{
    if (!isSealedSecret(stored))
        return stored;
    // By default Qt skips invalid characters; aborting reports a damaged text as such.
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(kSealMarker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(QStringLiteral("The sealed secret is damaged (not base64)"));
    const QByteArray &box = *decoded;
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Keeps the message size below from going negative. A box of exactly the overhead is valid and
    // opens to an empty text.
    if (box.size() < overhead)
        fail(QStringLiteral("The sealed secret is damaged (too short)"));

    Key key;
    loadKey(key);
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray message(box.size() - overhead, Qt::Uninitialized);
    // The MAC is checked first, so a wrong key or a changed byte fails here and yields no text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(box.size() - crypto_secretbox_NONCEBYTES), nonce, key.bytes)
        != 0)
        fail(QStringLiteral("The sealed secret does not open with the key in %1: it was sealed with another key or changed")
                 .arg(secretKeyFile()));
    const QString plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return plain;
}

bool isSealedSecret(const QString &stored)
{
    return stored.startsWith(kSealMarker);
}

bool makeOwnerOnlyFile(const QString &path)
{
    // Created with the mode itself, so no other user can open it even for
    // the moment before a chmod.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The mode given to open() applies only to a file it creates; this call tightens one that
    // already existed. Its content stays, since open() does not truncate.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

QString secretKeyFile()
{
    KeyPath &k = keyPath();
    QMutexLocker lock(&k.mutex);
    if (!k.path.isEmpty())
        return k.path;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Ravelo/secret.key");
}

// Takes effect at the next seal or open, as the key is not cached. Texts sealed under the former
// file's key no longer open unless the new file holds the same key. An empty path restores the
// default.
void setSecretKeyFile(const QString &path)
{
    KeyPath &k = keyPath();
    QMutexLocker lock(&k.mutex);
    k.path = path;
}

// m_state is a raw buffer that is cast to libsodium's type; a larger state would be written past
// its end.
static_assert(sizeof(crypto_generichash_state) <= 384, "KeyedDigest state too small");

KeyedDigest::KeyedDigest(const QByteArray &key)
{
    ensureSodium();
    if (key.size() < qsizetype(crypto_generichash_KEYBYTES_MIN) || key.size() > qsizetype(crypto_generichash_KEYBYTES_MAX))
        fail(QStringLiteral("A digest key must hold 16 to 64 bytes"));
    // The digest length of 32 must equal the size of the buffer in hex().
    crypto_generichash_init(reinterpret_cast<crypto_generichash_state *>(m_state),
                            reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()), 32);
}

KeyedDigest::~KeyedDigest()
{
    sodium_memzero(m_state, sizeof m_state);
}

// Parts are hashed as one continuous stream: their order changes the digest, but where one ends
// and the next begins does not.
void KeyedDigest::add(const QByteArray &part)
{
    crypto_generichash_update(reinterpret_cast<crypto_generichash_state *>(m_state),
                              reinterpret_cast<const unsigned char *>(part.constData()), quint64(part.size()));
}

// Finalising ends the state, so neither add() nor a second hex() may follow. The result is 64
// lower-case hex digits.
QString KeyedDigest::hex()
{
    unsigned char out[32];
    crypto_generichash_final(reinterpret_cast<crypto_generichash_state *>(m_state), out, sizeof out);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

QByteArray newDigestKey()
{
    ensureSodium();
    QByteArray key(32, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    return key;
}

bool sameDigest(const QString &a, const QString &b)
{
    const QByteArray x = a.toLatin1(), y = b.toLatin1();
    // Two empty texts are unequal too, so a missing digest never matches another missing one. The
    // comparison is case-sensitive, which suits the lower-case output of hex().
    if (x.size() != y.size() || x.isEmpty())
        return false;
    return sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

} // namespace crypto
