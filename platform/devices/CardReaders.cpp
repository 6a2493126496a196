/*
 * Reads and writes member card numbers on magnetic stripe and contactless cards, through a serial
 * port or PC/SC. SystemCardReaders::open picks a CardReader for the target's kind, and that reader
 * runs the stripe or contactless protocol functions over a channel it owns or creates. Those
 * functions know only the abstract channel, so they hold the framing and status checks while the
 * channels hold the device calls. Failures to open or read surface as CardError, whereas a write
 * that the device refuses returns false. The active CardReaders object sits in one shared slot
 * that can be swapped.
 */
#include "CardReaders.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>

#include <winscard.h>

namespace devices {

const std::vector<CardReaderModel> &cardReaderModels()
{
    // Built once and constant afterwards, so the pointers that cardReaderModel() returns into it
    // stay valid. The name is also the lookup key of cardReaderKind(), so changing one breaks the
    // match with any text saved under the old name.
    static const std::vector<CardReaderModel> m = {
        {CardReaderKind::KeyboardStripe, QStringLiteral("磁条卡(键盘输入)"), QStringLiteral("键盘")},
        {CardReaderKind::SerialStripe, QStringLiteral("磁条卡读写器(串口)"), QStringLiteral("串口")},
        {CardReaderKind::Contactless, QStringLiteral("非接触IC卡读写器(PC/SC)"), QStringLiteral("PC/SC")},
        {CardReaderKind::ContactMemory, QStringLiteral("接触式IC卡读写器(SLE4442)"), QStringLiteral("SLE4442")},
        {CardReaderKind::IdentityCard, QStringLiteral("身份证阅读器"), QStringLiteral("身份证阅读器")},
        {CardReaderKind::TimeClock, QStringLiteral("考勤卡钟"), QStringLiteral("考勤卡钟")},
    };
    return m;
}

QStringList cardReaderNames()
{
    QStringList out;
    for (const CardReaderModel &m : cardReaderModels())
        out << m.name;
    return out;
}

// Only surrounding blanks are forgiven; the rest must equal a name in the table. Empty or unknown
// text gives None, which SystemCardReaders::open answers with an error.
CardReaderKind cardReaderKind(const QString &cardType)
{
    const QString t = cardType.trimmed();
    for (const CardReaderModel &m : cardReaderModels())
        if (m.name == t)
            return m.kind;
    return CardReaderKind::None;
}

// Gives null for a kind without a row in the table, None among them, so callers have to check.
const CardReaderModel *cardReaderModel(CardReaderKind kind)
{
    for (const CardReaderModel &m : cardReaderModels())
        if (m.kind == kind)
            return &m;
    return nullptr;
}

// A fixed list of choices, COM1 to COM8 and then USB; no port is probed.
QStringList cardReaderPorts()
{
    QStringList out;
    for (int i = 1; i <= 8; ++i)
        out << QStringLiteral("COM%1").arg(i);
    out << QStringLiteral("USB");
    return out;
}

// Returns the message to show, or an empty string when the number fits the card kind. An empty
// number is refused for all kinds before the kind is looked at.
QString cardNumberLayoutError(CardReaderKind kind, const QString &number)
{
    if (number.isEmpty())
        return QStringLiteral("卡号为空");
    switch (kind) {
    case CardReaderKind::Contactless: {
        // F is left out because contactlessBlockHex() fills the block with it and
        // contactlessNumber() cuts at the first one: a number 12F4 would read back as 12. The
        // limit of 32 digits is the 16 bytes of one block.
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Ea-e]{1,32}$"));
        if (!hex.match(number).hasMatch())
            return QStringLiteral("非接触IC卡的卡号只能是1到32位不含F的十六进制数字");
        return {};
    }
    case CardReaderKind::ContactMemory:
        // Comparing the two encodings lets only ASCII through. An é is one byte in Latin-1 but two
        // in UTF-8, and a Chinese character turns into a single substitute byte in Latin-1, so
        // both differ.
        if (number.toLatin1().size() > 14 || number.contains(QChar(0)) || number.toLatin1() != number.toUtf8())
            return QStringLiteral("接触式IC卡的卡号最多14个字符");
        return {};
    case CardReaderKind::SerialStripe:
    case CardReaderKind::KeyboardStripe: {
        // The equals sign is allowed besides digits because it is the field separator on track 2.
        static const QRegularExpression track2(QStringLiteral("^[0-9=]{1,37}$"));
        if (!track2.match(number).hasMatch())
            return QStringLiteral("磁条卡的卡号只能是1到37位数字");
        return {};
    }
    default:
        return {};
    }
}

// Always yields 32 hex digits, the 16 bytes of a block: 1234 becomes 1234 followed by 28 f, and
// anything longer is cut. Padding the text before it is converted also lets a number with an odd
// count of digits keep its last one.
QString contactlessBlockHex(const QString &number)
{
    return (number.left(32) + QString(32, QLatin1Char('f'))).left(32);
}

// Undoes the padding by cutting at the first F of either case. A block without an F is a full
// number of 32 digits, and one that starts with F gives an empty number.
QString contactlessNumber(const QString &blockHex)
{
    const int f = blockHex.indexOf(QLatin1Char('F'), 0, Qt::CaseInsensitive);
    return f < 0 ? blockHex : blockHex.left(f);
}

// The sentinels are removed only as a pair: ;123=4? becomes 123=4, while text with just one of
// them is returned unchanged.
QString stripTrackSentinels(const QString &text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char(';')) && text.endsWith(QLatin1Char('?')))
        return text.mid(1, text.size() - 2);
    return text;
}

CardError::CardError(const QString &message, bool warning)
    : std::runtime_error(message.toStdString()), m_message(message), m_warning(warning)
{
}

namespace {

QString openFailed()
{
    return QStringLiteral("打开读卡器失败,请检查设备！");
}
QString interfaceFailed(CardReaderKind kind)
{
    // The model can be null for a kind outside the table; the message then has empty brackets.
    const CardReaderModel *m = cardReaderModel(kind);
    return QStringLiteral("打开读卡器接口(%1)失败！").arg(m ? m->interface : QString());
}
QString readFailed()
{
    return QStringLiteral("读取会员卡号失败！");
}

bool answerOk(const QByteArray &answer)
{
    // A card answer ends with two status bytes, and 90 00 means success. The length test also
    // turns the empty answer of a failed transmit into a plain no.
    return answer.size() >= 2 && quint8(answer.at(answer.size() - 2)) == 0x90 && quint8(answer.at(answer.size() - 1)) == 0x00;
}

// The head is taken as int because values such as 0xFF do not fit a signed char without narrowing,
// which a braced list of char would reject.
QByteArray apdu(std::initializer_list<int> head, const QByteArray &data = {})
{
    QByteArray out;
    for (int b : head)
        out.append(char(b));
    out.append(data);
    return out;
}

// Load key A into slot 0, the card's serial, authenticate block 4.
void openBlock4(ApduChannel &channel, const CardAccess &access)
{
    const QByteArray key = QByteArray::fromHex(access.keyA.toLatin1());
    // The header announces 06 bytes of key, so a key of any other length is turned down before
    // anything is sent. The same message covers a malformed key and a reader that refuses it.
    if (key.size() != 6 || !answerOk(channel.transmit(apdu({0xFF, 0x82, 0x00, 0x00, 0x06}, key))))
        throw CardError(QStringLiteral("加载密码失败！"));
    const QByteArray uid = channel.transmit(apdu({0xFF, 0xCA, 0x00, 0x00, 0x00}));
    // Six bytes are the least that can hold a four-byte serial and the two status bytes. The
    // serial is not used further; getting it shows that a card answers.
    if (!answerOk(uid) || uid.size() < 6)
        throw CardError(QStringLiteral("获取IC卡系列号失败！"));
    // General authenticate: version 1, block 4, key A, slot 0.
    if (!answerOk(channel.transmit(apdu({0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, 0x04, 0x60, 0x00}))))
        throw CardError(QStringLiteral("验证IC卡密码失败！"));
}

} // namespace

QString readContactless(ApduChannel &channel, const CardAccess &access)
{
    openBlock4(channel, access);
    const QByteArray answer = channel.transmit(apdu({0xFF, 0xB0, 0x00, 0x04, 0x10}));
    // 16 bytes of block data plus 2 status bytes make 18; a shorter block is refused instead of
    // being read as a shorter number.
    if (!answerOk(answer) || answer.size() != 18)
        throw CardError(readFailed());
    return contactlessNumber(QString::fromLatin1(answer.left(16).toHex().toUpper()));
}

// Returns false only when the final write is refused; failures while loading the key or
// authenticating throw from openBlock4. The number must consist of hex digits, since fromHex skips
// other characters and the block would no longer have the 16 bytes that the command announces.
bool writeContactless(ApduChannel &channel, const CardAccess &access, const QString &number)
{
    openBlock4(channel, access);
    const QByteArray block = QByteArray::fromHex(contactlessBlockHex(number).toLatin1());
    return answerOk(channel.transmit(apdu({0xFF, 0xD6, 0x00, 0x04, 0x10}, block)));
}

namespace {
const char ESC = 0x1B;
const char FS = 0x1C;

QByteArray bytes(std::initializer_list<char> list)
{
    QByteArray out;
    for (char c : list)
        out.append(c);
    return out;
}
} // namespace

QString readStripe(ByteChannel &channel, int timeoutMs)
{
    channel.send(bytes({ESC, 'r'}));
    // ESC s [ESC 1 t1] [ESC 2 t2] [ESC 3 t3] ? FS ESC status
    QByteArray answer = channel.receiveUntil(QByteArray(1, FS), timeoutMs);
    // receiveUntil returns as soon as FS is in, so the two bytes behind it, ESC and the status,
    // may still be on the way. They get up to 200 ms more; without this a good swipe could be
    // taken for a cut-off answer.
    if (answer.indexOf(FS) >= 0 && answer.size() < answer.indexOf(FS) + 3)
        answer += channel.receiveUntil({}, 200);
    const int fs = answer.indexOf(FS);
    // The answer counts only if ESC and the status '0' directly follow FS. This also covers a
    // timeout without a swipe, when FS never came.
    if (fs < 0 || answer.size() < fs + 3 || answer.at(fs + 1) != ESC || answer.at(fs + 2) != '0')
        throw CardError(readFailed());
    const int t2 = answer.indexOf(bytes({ESC, char(0x02)}));
    if (t2 < 0)
        throw CardError(readFailed());
    // The data block ends with "?" before FS; a track ends at the next mark.
    const int blockEnd = answer.at(fs - 1) == '?' ? fs - 1 : fs;
    // With track 123 and no third track, the bytes are ESC s ESC 02 1 2 3 ? FS ESC 0. The track
    // mark is at 2 and the block ends at 7, but the next ESC is the status one at 9, so the end is
    // pulled back to 7 and the three characters from 4 on are taken.
    int end = answer.indexOf(ESC, t2 + 2);
    if (end < 0 || end > blockEnd)
        end = blockEnd;
    const QString track = stripTrackSentinels(QString::fromLatin1(answer.mid(t2 + 2, end - t2 - 2)));
    if (track.isEmpty())
        throw CardError(readFailed());
    return track;
}

bool writeStripe(ByteChannel &channel, const QString &number, int timeoutMs)
{
    QByteArray cmd = bytes({ESC, 'w', ESC, 's', ESC, char(0x02)});
    cmd += number.toLatin1();
    cmd += bytes({'?', FS});
    channel.send(cmd);
    // An empty end marker collects bytes until the line goes quiet, as the reply to a write has no
    // FS to wait for here. A silent device gives an empty answer, which ends up as false below.
    const QByteArray answer = channel.receiveUntil({}, timeoutMs);
    const int at = answer.lastIndexOf(ESC);
    return at >= 0 && at + 1 < answer.size() && answer.at(at + 1) == '0';
}

namespace {

class SerialChannel : public ByteChannel {
public:
    explicit SerialChannel(const QString &device)
    {
        m_port.setPortName(device);
        m_port.setBaudRate(9600);
        if (!m_port.open(QIODevice::ReadWrite))
            throw CardError(openFailed());
        // Drops bytes left in the port's buffers from earlier, so that they are not taken for the
        // start of the next reply.
        m_port.clear();
    }
    void send(const QByteArray &bytes) override
    {
        // A partial write, or one not sent within two seconds, is reported the same way as a port
        // that would not open.
        if (m_port.write(bytes) != bytes.size() || !m_port.waitForBytesWritten(2000))
            throw CardError(openFailed());
    }
    // An empty end: whatever arrives until the line is quiet.
    QByteArray receiveUntil(const QByteArray &end, int timeoutMs) override
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        // When time runs out, whatever has arrived is returned, possibly nothing and possibly
        // without the end marker, so callers have to look for the marker themselves.
        while (t.elapsed() < timeoutMs) {
            if (!end.isEmpty() && got.contains(end))
                break;
            // Kept at 1 or more because time passes between the loop test and this line, and
            // waitForReadyRead takes -1 as no limit at all.
            const int left = int(qMax<qint64>(1, timeoutMs - t.elapsed()));
            // Without an end marker, the first byte may take all the remaining time, but after it
            // a gap of 100 ms counts as the end of the reply.
            if (!m_port.waitForReadyRead(end.isEmpty() && !got.isEmpty() ? qMin(left, 100) : left)) {
                if (end.isEmpty() && !got.isEmpty())
                    break;
                continue;
            }
            got += m_port.readAll();
        }
        return got;
    }
    void close() { m_port.close(); }

private:
    QSerialPort m_port;
};

class SerialStripeReader : public CardReader {
public:
    // The channel opens the port while this object is being constructed, so a missing or busy port
    // already throws from open(), not from the first read.
    SerialStripeReader(const QString &device, int timeoutMs) : m_channel(device), m_timeoutMs(timeoutMs) {}
    QString read() override { return readStripe(m_channel, m_timeoutMs); }
    bool write(const QString &number, const QString &) override { return writeStripe(m_channel, number, m_timeoutMs); }
    void close() override { m_channel.close(); }

private:
    SerialChannel m_channel;
    int m_timeoutMs;
};

// Keys typed by the reader reach the card dialog; here there is nothing to do.
class KeyboardStripeReader : public CardReader {
public:
    QString read() override { return {}; }
    bool write(const QString &, const QString &) override { return false; }
    void close() override {}
};

// Borrows the card handle from PcscReader and never releases it, so a channel is of use only until
// the reader disconnects.
class PcscChannel : public ApduChannel {
public:
    PcscChannel(SCARDHANDLE card, DWORD protocol) : m_card(card), m_protocol(protocol) {}
    QByteArray transmit(const QByteArray &command) override
    {
        // The protocol header has to match the protocol that SCardConnect settled on, which is why
        // it is passed in along with the handle.
        const SCARD_IO_REQUEST *pci = m_protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
        // Room for 256 data bytes and the 2 status bytes of a short answer.
        BYTE answer[258];
        DWORD length = sizeof answer;
        if (SCardTransmit(m_card, pci, reinterpret_cast<const BYTE *>(command.constData()), DWORD(command.size()),
                          nullptr, answer, &length)
            != SCARD_S_SUCCESS)
            return {};
        return QByteArray(reinterpret_cast<const char *>(answer), int(length));
    }

private:
    SCARDHANDLE m_card;
    DWORD m_protocol;
};

// Holds the PC/SC context for its whole life but connects to the card afresh for each read or
// write, so cards can be changed between calls.
class PcscReader : public CardReader {
public:
    PcscReader(const CardAccess &access) : m_access(access)
    {
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context) != SCARD_S_SUCCESS)
            throw CardError(interfaceFailed(CardReaderKind::Contactless));
        DWORD size = 0;
        // The first call only asks for the size of the name list. The list ends with an extra zero
        // byte, so a size below 2 cannot contain a name.
        if (SCardListReaders(m_context, nullptr, nullptr, &size) != SCARD_S_SUCCESS || size < 2) {
            // The destructor does not run when a constructor throws, so the context has to be
            // released by hand on this path and the next.
            SCardReleaseContext(m_context);
            throw CardError(openFailed());
        }
        QByteArray names(int(size), '\0');
        if (SCardListReaders(m_context, nullptr, names.data(), &size) != SCARD_S_SUCCESS) {
            SCardReleaseContext(m_context);
            throw CardError(openFailed());
        }
        // The names lie one after another, each closed by a zero byte; building from a plain char
        // pointer stops at the first zero and so keeps just the first name.
        m_reader = QByteArray(names.constData()); // the first reader
    }
    ~PcscReader() override { close(); }

    QString read() override
    {
        auto channel = connect();
        QString number = readContactless(*channel, m_access);
        disconnect();
        return number;
    }
    bool write(const QString &number, const QString &) override
    {
        auto channel = connect();
        const bool ok = writeContactless(*channel, m_access, number);
        disconnect();
        return ok;
    }
    void close() override
    {
        // The card goes before the context it was opened under. Both handles are set to 0 once
        // released, so the destructor can call this again after an explicit close.
        disconnect();
        if (m_context) {
            SCardReleaseContext(m_context);
            m_context = 0;
        }
    }

private:
    std::unique_ptr<PcscChannel> connect()
    {
        DWORD protocol = 0;
        // Either protocol is offered and the one in use comes back in protocol, for the channel to
        // apply.
        if (SCardConnect(m_context, m_reader.constData(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                         &m_card, &protocol)
            != SCARD_S_SUCCESS) {
            m_card = 0;
            throw CardError(QStringLiteral("获取IC卡系列号失败！"));
        }
        return std::make_unique<PcscChannel>(m_card, protocol);
    }
    void disconnect()
    {
        if (m_card) {
            // Leaves the card as it is, without a reset or power-down.
            SCardDisconnect(m_card, SCARD_LEAVE_CARD);
            m_card = 0;
        }
    }

    CardAccess m_access;
    SCARDCONTEXT m_context = 0;
    SCARDHANDLE m_card = 0;
    QByteArray m_reader;
};

// The single owner of the active CardReaders, created empty on first use and shared by
// cardReaders() and setCardReaders().
std::unique_ptr<CardReaders> &slot()
{
    static std::unique_ptr<CardReaders> r;
    return r;
}

} // namespace

// Returns a reader owned by the caller or throws CardError; it does not return null. Kinds without
// a driver name their interface in the message, while None ends in the general one at the bottom.
std::unique_ptr<CardReader> SystemCardReaders::open(const CardReaderTarget &target)
{
    switch (target.kind) {
    case CardReaderKind::KeyboardStripe:
        return std::make_unique<KeyboardStripeReader>();
    case CardReaderKind::SerialStripe:
        if (target.device.isEmpty())
            throw CardError(openFailed());
        return std::make_unique<SerialStripeReader>(target.device, m_swipeTimeoutMs);
    case CardReaderKind::Contactless:
        return std::make_unique<PcscReader>(target.access);
    case CardReaderKind::ContactMemory:
    case CardReaderKind::IdentityCard:
    case CardReaderKind::TimeClock:
        // No driver for these on this system.
        throw CardError(interfaceFailed(target.kind));
    case CardReaderKind::None:
        break;
    }
    throw CardError(openFailed());
}

// Fills an empty slot with the system readers on demand. The reference stays good only while that
// object lives, which after a swap is up to whoever took the previous one.
CardReaders &cardReaders()
{
    if (!slot())
        slot() = std::make_unique<SystemCardReaders>();
    return *slot();
}

// Hands the former object back so that the caller can restore it later. Passing null empties the
// slot, and the next cardReaders() call then creates the system readers again.
std::unique_ptr<CardReaders> setCardReaders(std::unique_ptr<CardReaders> r)
{
    std::unique_ptr<CardReaders> previous = std::move(slot());
    slot() = std::move(r);
    return previous;
}

} // namespace devices
