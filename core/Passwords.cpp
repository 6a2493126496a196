/*
 * Turns passwords into their stored forms and back, leaving hashing and sealing to the crypto
 * helpers. The Protect functions write the current forms, while the readers also take the older
 * ones. toGbk and fromGbk fix the bytes that scrambling and MD5 work on.
 */
#include "Passwords.h"

#include "platform/crypto/Secrets.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QByteArray toGbk(const QString &s)
{
    QStringEncoder enc("GBK");
    QByteArray b = enc.encode(s);
    // Text that GBK cannot hold is taken as UTF-8 instead, so no character is lost.
    return enc.hasError() ? s.toUtf8() : b;
}

QString fromGbk(const QByteArray &b)
{
    QStringDecoder dec("GBK");
    QString s = dec.decode(b);
    return dec.hasError() ? QString::fromLatin1(b) : s;
}

} // namespace

QString ProtectPassword(const QString &plain)
{
    return crypto::hashPassword(plain);
}

bool PasswordMatches(const QString &typed, const QString &stored)
{
    // verifyPassword takes the stored value first. Both are QString, so the compiler would not
    // notice a swap.
    return crypto::verifyPassword(stored, typed);
}

bool IsPlainPassword(const QString &stored)
{
    return !stored.isEmpty() && !crypto::isHashedPassword(stored);
}

QString ProtectRemembered(const QString &plain)
{
    return crypto::sealSecret(plain);
}

QString UnprotectRemembered(const QString &stored)
{
    if (stored.isEmpty())
        return {};
    if (crypto::isSealedSecret(stored)) {
        try {
            return crypto::openSecret(stored);
        } catch (const std::exception &) {
            return {}; // another user's or a lost key: not remembered
        }
    }
    return ScrambleText(stored, 0);
}

QString ScrambleText(const QString &text, int direction)
{
    if (direction != 0 && direction != 1)
        return {};
    // XOR undoes itself: "AB" becomes "@@" (0x41^1, 0x42^2), and "@@" becomes "AB" again.
    QByteArray b = toGbk(text);
    for (int i = 0; i < b.size(); ++i)
        b[i] = char(uchar(b[i]) ^ uchar((i + 1) & 0xFF));
    return fromGbk(b);
}

QString MD5Upper(const QString &text, const QString &mode)
{
    const QString hex = QString::fromLatin1(QCryptographicHash::hash(toGbk(text), QCryptographicHash::Md5).toHex().toUpper());
    return mode == QLatin1String("Q") ? QLatin1Char('\'') + hex + QLatin1Char('\'') : hex;
}
