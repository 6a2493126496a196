// A fingerprint reader for tests: it answers from what the test set up and
// records every call, so the dialog's steps and messages can be checked
// without a reader.
#pragma once

#include "platform/devices/Fingerprint.h"

#include <QSet>
#include <QStringList>

namespace devices {

class ScriptedFingerprintReader : public FingerprintReader {
public:
    // What the reader does.
    bool librariesPresent = true;
    // The opening that finds the reader: device type, and for type 1 the port.
    int readerType = 0;
    int readerPort = 0;
    bool noReader = false;
    QByteArray password = QByteArray(4, '\0');
    // getImage succeeds on this call (0: never).
    int imageOnTry = 1;
    int failUpImage = 0, failUpChar = 0;
    QByteArray image = QByteArray(256, '\x7f');
    QByteArray features;      // the captured features (256 bytes by default)
    bool sameFinger = true;   // match() answer when the stored template is not empty

    ScriptedFingerprintReader();

    // Every call in order: "load", "open 1 5", "password", "image", "upimage",
    // "genchar 2", "upchar 2", "match", "close".
    QStringList calls;
    QByteArray comparedWith;

    bool load() override;
    int open(const ReaderOpening &how) override;
    int verifyPassword(quint32 address, const QByteArray &password) override;
    int getImage(quint32 address) override;
    int upImage(quint32 address, QByteArray &image) override;
    int genChar(quint32 address, int buffer) override;
    int upChar(quint32 address, int buffer, QByteArray &features) override;
    void compareWith(const QByteArray &stored) override { comparedWith = stored; }
    bool match(const QByteArray &stored, const QByteArray &captured) override;
    void close() override { calls << QStringLiteral("close"); }

private:
    int m_tries = 0;
};

// Installs a ScriptedFingerprintReader for its lifetime.
class ScopedScriptedFingerprint {
public:
    ScopedScriptedFingerprint();
    ~ScopedScriptedFingerprint();
    ScopedScriptedFingerprint(const ScopedScriptedFingerprint &) = delete;
    ScopedScriptedFingerprint &operator=(const ScopedScriptedFingerprint &) = delete;
    ScriptedFingerprintReader *operator->() { return m_reader; }
    ScriptedFingerprintReader &operator*() { return *m_reader; }

private:
    ScriptedFingerprintReader *m_reader;
    std::unique_ptr<FingerprintReader> m_previous;
};

} // namespace devices
