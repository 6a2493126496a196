// Stored secrets. Passwords of operators are kept only in a one-way form
// (argon2id behind its own "$argon2id$" marker); connection passwords that
// must be sent to a server are kept in a reversible form sealed with a key
// that belongs to the local user (a key file of mode 0600). Both readers
// still accept values stored earlier in plain form.
#pragma once

#include <QString>
#include <QByteArray>

namespace crypto {

// One-way form; each call uses a fresh salt, so two calls differ.
QString hashPassword(const QString &plain);
// Tests only: hash at argon2's lowest cost, so tests that store many
// passwords stay fast. The programs never call it; such hashes verify like
// any other.
void setLowHashCostForTests(bool low);

// A stored form that no typed password matches: for a row that came
// without its own password, until one is set.
QString lockedPassword();

// True when `typed` matches `stored`, which is a hashPassword() text or, as
// written by older versions, the password itself.
bool verifyPassword(const QString &stored, const QString &typed);
// True when the text is in the one-way form (a plain value needs re-hashing).
bool isHashedPassword(const QString &stored);

// Reversible form: "sb1:" + base64(nonce || ciphertext).
QString sealSecret(const QString &plain);
// The plain text of a sealSecret() value; any text without the marker is
// returned unchanged (an older plain value). A sealed text that does not open
// with this user's key throws std::runtime_error.
QString openSecret(const QString &stored);
bool isSealedSecret(const QString &stored);

// A keyed digest (BLAKE2b, 32 bytes) that proves data came from a holder of
// the key: an exchange file carries one of its rows under the sending
// store's key. Feed the parts in order, then take the hex text once.
class KeyedDigest {
public:
    // key: 16 to 64 bytes; throws std::runtime_error otherwise.
    explicit KeyedDigest(const QByteArray &key);
    ~KeyedDigest();
    KeyedDigest(const KeyedDigest &) = delete;
    KeyedDigest &operator=(const KeyedDigest &) = delete;
    void add(const QByteArray &part);
    QString hex();

private:
    alignas(64) unsigned char m_state[384];
};
// A fresh random key for KeyedDigest (32 bytes).
QByteArray newDigestKey();
// Compares two digests in constant time (different lengths are unequal).
bool sameDigest(const QString &a, const QString &b);

// Files that carry an account set's rows (live SQLite sets, table exports:
// password hashes, card passwords) are readable by their owner only. Creates
// the file empty with mode 0600 when it is missing, else takes group and
// other access off it; false when neither can be done.
bool makeOwnerOnlyFile(const QString &path);

// The key file: default <user config dir>/Ravelo/secret.key, created on first
// use with mode 0600. Tests point it elsewhere.
QString secretKeyFile();
void setSecretKeyFile(const QString &path);

} // namespace crypto
