/*
 * Answers each reader call from public fields the test sets, and logs most calls in order. The int
 * methods return 0 for success and another value for failure. open starts a fresh count of image
 * tries, which getImage compares with imageOnTry.
 */
#include "ScriptedFingerprint.h"

namespace devices {

ScriptedFingerprintReader::ScriptedFingerprintReader()
{
    features.resize(300);
    // A fixed, varied pattern that wraps at 256: byte 0 is 11, byte 1 is 48 and byte 7 is 14 (270
    // less 256).
    for (int i = 0; i < features.size(); ++i)
        features[i] = char((i * 37 + 11) & 0xff);
}

bool ScriptedFingerprintReader::load()
{
    calls << QStringLiteral("load");
    return librariesPresent;
}

int ScriptedFingerprintReader::open(const ReaderOpening &how)
{
    calls << QStringLiteral("open %1 %2").arg(how.deviceType).arg(how.port);
    // The port matters only for type 1; any other matching type opens whatever port is given.
    if (noReader || how.deviceType != readerType || (readerType == 1 && how.port != readerPort))
        return 1;
    m_tries = 0;
    return 0;
}

int ScriptedFingerprintReader::verifyPassword(quint32, const QByteArray &given)
{
    calls << QStringLiteral("password");
    return given == password ? 0 : 1;
}

int ScriptedFingerprintReader::getImage(quint32)
{
    // Repeated polling for a finger is logged once, so the log does not depend on how often the
    // caller tried.
    if (calls.isEmpty() || calls.last() != QLatin1String("image"))
        calls << QStringLiteral("image");
    ++m_tries;
    // With imageOnTry 3, the first two tries return 2 and the third and later ones return 0.
    return imageOnTry > 0 && m_tries >= imageOnTry ? 0 : 2;
}

int ScriptedFingerprintReader::upImage(quint32, QByteArray &out)
{
    calls << QStringLiteral("upimage");
    out = image;
    return failUpImage;
}

int ScriptedFingerprintReader::genChar(quint32, int buffer)
{
    calls << QStringLiteral("genchar %1").arg(buffer);
    return 0;
}

int ScriptedFingerprintReader::upChar(quint32, int buffer, QByteArray &out)
{
    calls << QStringLiteral("upchar %1").arg(buffer);
    out = features;
    return failUpChar;
}

bool ScriptedFingerprintReader::match(const QByteArray &stored, const QByteArray &)
{
    calls << QStringLiteral("match");
    // An empty template never matches, even with sameFinger set; the captured features play no
    // part.
    return !stored.isEmpty() && sameFinger;
}

ScopedScriptedFingerprint::ScopedScriptedFingerprint()
{
    auto r = std::make_unique<ScriptedFingerprintReader>();
    m_reader = r.get();
    m_previous = setFingerprintReader(std::move(r));
}

ScopedScriptedFingerprint::~ScopedScriptedFingerprint()
{
    setFingerprintReader(std::move(m_previous));
}

} // namespace devices
