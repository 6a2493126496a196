// Member-card readers behind one interface. The kinds a counter may have:
//   - a magnetic-stripe reader that types the track as keys (the card input
//     dialog takes the ";…?" burst; nothing is read or written here),
//   - a serial magnetic-stripe reader and writer (track 2, the ESC command
//     set of the common serial encoders),
//   - a contactless (Mifare Classic 1K) card on a PC/SC reader: key A
//     loaded, block 4 of sector 1 authenticated, read and updated,
//   - a contact memory card (SLE4442), an identity-card reader and a card
//     time clock, for which this machine has no driver: they open only
//     through a test double.
// Every failure is a CardError carrying the text the operator is shown.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace devices {

enum class CardReaderKind { None, KeyboardStripe, SerialStripe, Contactless, ContactMemory, IdentityCard, TimeClock };

struct CardReaderModel {
    CardReaderKind kind;
    QString name;       // the text of [Public] CardType
    QString interface;  // named in "打开读卡器接口(…)失败！"
};
// The kinds in the order the settings offer them.
const std::vector<CardReaderModel> &cardReaderModels();
QStringList cardReaderNames();
// The kind of a CardType text; None for an empty or unknown one.
CardReaderKind cardReaderKind(const QString &cardType);
const CardReaderModel *cardReaderModel(CardReaderKind kind);
// The ports the settings offer for the card reader.
QStringList cardReaderPorts();

// Card layouts. The number a kind can hold: empty when it fits, else the
// reason. Contactless: at most 32 hexadecimal digits other than F (F ends
// the number); contact memory: at most 14 characters (its terminating zero
// must lie within the 15 bytes read back); magnetic stripe: at most 37
// digits of track 2, none of the sentinels.
QString cardNumberLayoutError(CardReaderKind kind, const QString &number);
// Block 4 of a contactless card: the number padded on the right with "f"
// to 32 hexadecimal digits; and back: the text up to the first F.
QString contactlessBlockHex(const QString &number);
QString contactlessNumber(const QString &blockHex);
// A track read as ";…?": both sentinels removed; other text is kept.
QString stripTrackSentinels(const QString &text);

class CardError : public std::runtime_error {
public:
    // warning: shown with the caption "提示：" and the warning icon (the card
    // checks), else captioned "提示".
    explicit CardError(const QString &message, bool warning = false);
    const QString &message() const { return m_message; }
    bool warning() const { return m_warning; }

private:
    QString m_message;
    bool m_warning;
};

// The card access codes (hexadecimal): the contact memory card's security
// code and the contactless card's key A.
struct CardAccess {
    QString securityCode = QStringLiteral("FFFFFF");
    QString keyA = QStringLiteral("FFFFFFFFFFFF");
};

// One opened reader; everything stays on the caller's thread.
class CardReader {
public:
    virtual ~CardReader() = default;
    // The card number (a time clock: the member code of the card punched;
    // an identity reader: the identity-card number). Throws CardError.
    virtual QString read() = 0;
    // Writes the number (a time clock registers it with the member code).
    // False when the device refused the write; CardError when a check
    // stopped it with its own message.
    virtual bool write(const QString &number, const QString &memberCode) = 0;
    virtual void close() = 0;
    // The port the reader was found on when it looks for itself; empty else.
    virtual QString foundPort() const { return {}; }
};

struct CardReaderTarget {
    CardReaderKind kind = CardReaderKind::None;
    QString port;   // as configured, "COM" cut off ("3"), or "USB"
    QString device; // the device file of a serial port
    CardAccess access;
};

class CardReaders {
public:
    virtual ~CardReaders() = default;
    // Throws CardError when the reader cannot be opened.
    virtual std::unique_ptr<CardReader> open(const CardReaderTarget &target) = 0;
};

// The readers in use (the system's unless a test replaced them).
CardReaders &cardReaders();
// Replaces them and returns the previous ones; null puts the system's back.
std::unique_ptr<CardReaders> setCardReaders(std::unique_ptr<CardReaders> r);

// The contactless card's commands, over any channel that carries APDUs to
// the card (PC/SC, or a scripted card in tests).
class ApduChannel {
public:
    virtual ~ApduChannel() = default;
    // The card's answer with its two status bytes; empty when nothing
    // reached the card.
    virtual QByteArray transmit(const QByteArray &apdu) = 0;
};
// Reads or writes block 4 on a channel: load key A into slot 0, the card's
// serial, authentication of block 4 with key A, then read or update.
QString readContactless(ApduChannel &channel, const CardAccess &access);
bool writeContactless(ApduChannel &channel, const CardAccess &access, const QString &number);

// The serial stripe encoder's track-2 commands over a byte stream.
class ByteChannel {
public:
    virtual ~ByteChannel() = default;
    virtual void send(const QByteArray &bytes) = 0;
    // Bytes until `end` arrives (included) or the wait runs out (then the
    // bytes so far); throws CardError when the line fails.
    virtual QByteArray receiveUntil(const QByteArray &end, int timeoutMs) = 0;
};
QString readStripe(ByteChannel &channel, int timeoutMs);
bool writeStripe(ByteChannel &channel, const QString &number, int timeoutMs);

// The system's readers: serial stripe over QSerialPort, contactless over
// PC/SC; the keyboard stripe opens with nothing to talk to.
class SystemCardReaders : public CardReaders {
public:
    explicit SystemCardReaders(int swipeTimeoutMs = 15000) : m_swipeTimeoutMs(swipeTimeoutMs) {}
    std::unique_ptr<CardReader> open(const CardReaderTarget &target) override;

private:
    int m_swipeTimeoutMs;
};

} // namespace devices
