// The fingerprint reader behind the capture dialog: the operations the
// dialog calls, each answering 0 for success as the reader libraries do.
// The system's reader is driven through libfprint; tests install a
// ScriptedFingerprintReader.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace devices {

// How the dialog asks for a reader: device type 0 and 2 are readers on USB,
// type 1 a reader on the serial port `port` (1 to 16).
struct ReaderOpening {
    int deviceType = 0;
    int port = 0;
    int baudCode = 1;
    int packageCode = 2;
    int deviceNumber = 0;
};

class FingerprintReader {
public:
    virtual ~FingerprintReader() = default;
    // Loads what drives the reader once for the run; false when it cannot.
    virtual bool load() = 0;
    virtual int open(const ReaderOpening &how) = 0;
    virtual int verifyPassword(quint32 address, const QByteArray &password) = 0;
    // 0 once a finger image has been taken; it answers within a short while
    // otherwise, and the dialog asks again.
    virtual int getImage(quint32 address) = 0;
    // The image taken (kept in memory only; it may be empty when the reader
    // keeps no image).
    virtual int upImage(quint32 address, QByteArray &image) = 0;
    virtual int genChar(quint32 address, int buffer) = 0;
    // The features of the finger in the buffer: the template's bytes.
    virtual int upChar(quint32 address, int buffer, QByteArray &features) = 0;
    // A reader that compares on the device compares the next finger with
    // this stored template (empty: the next capture is a registration).
    virtual void compareWith(const QByteArray &stored) = 0;
    // Whether the captured features are the stored template's finger.
    virtual bool match(const QByteArray &stored, const QByteArray &captured) = 0;
    virtual void close() = 0;
    // How many leading bytes of the features make the template (0: all of them).
    virtual int templateSize() const { return 256; }
};

// The reader in use (the system's unless a test replaced it).
FingerprintReader &fingerprintReader();
// Replaces it and returns the previous one; null puts the system's back.
std::unique_ptr<FingerprintReader> setFingerprintReader(std::unique_ptr<FingerprintReader> r);

// The system's reader: the first reader libfprint finds on USB (libfprint
// drives no serial readers and asks no access password); a registration is
// libfprint's enrolment, its template the serialized print, and a
// verification runs on the device against the stored print.
std::unique_ptr<FingerprintReader> makeLibfprintReader();

// Templates as stored: two uppercase hexadecimal digits per byte.
QString templateText(const QByteArray &bytes);
// The bytes of a stored template; empty for a text that is no hex.
QByteArray templateBytes(const QString &text);

} // namespace devices
