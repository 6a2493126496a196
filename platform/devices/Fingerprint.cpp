/*
 * Keeps one fingerprint reader in a function-local static slot, built when first asked for and
 * replaceable, and turns templates into hex text and back.
 */
#include "Fingerprint.h"

#include <cctype>

namespace devices {

namespace {

std::unique_ptr<FingerprintReader> &slot()
{
    static std::unique_ptr<FingerprintReader> r;
    return r;
}

} // namespace

FingerprintReader &fingerprintReader()
{
    if (!slot())
        slot() = makeLibfprintReader();
    return *slot();
}

std::unique_ptr<FingerprintReader> setFingerprintReader(std::unique_ptr<FingerprintReader> r)
{
    std::unique_ptr<FingerprintReader> previous = std::move(slot());
    slot() = std::move(r);
    return previous;
}

QString templateText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray templateBytes(const QString &text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    if (latin.size() % 2 != 0)
        return {};
    // fromHex skips characters that are not hex digits, so "0G1A" must be refused here or it would
    // decode to wrong bytes.
    for (char ch : latin)
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            return {};
    return QByteArray::fromHex(latin);
}

} // namespace devices
