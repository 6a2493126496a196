/*
 * Checks how member numbers are laid out on cards and how readers exchange them with the hardware.
 * The contactless tests run the library against a simulated card that answers command bytes. The
 * stripe test runs it against a thread at the far end of a pseudo-terminal. Both fakes keep the
 * bytes they received, so the tests can compare the exact commands as well as the results. The
 * last test writes and reads through the scripted readers, which need no device.
 */
#include "platform/devices/CardReaders.h"
#include "testing/devices/ScriptedCardReaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

using devices::CardReaderKind;

// An empty error text means that the number fits. The cases sit on both sides of each length
// limit: 32 digits pass and 33 fail on a contactless card, 14 pass and 15 fail on contact memory.
TEST(CardLayouts, NumbersEachKindCanHold)
{
    struct Case {
        CardReaderKind kind;
        QString number;
        bool fits;
    };
    const Case cases[] = {
        {CardReaderKind::Contactless, QStringLiteral("67890"), true},
        {CardReaderKind::Contactless, QStringLiteral("abcde0123456789ABCDE0123456789ab"), true}, // 32 digits
        {CardReaderKind::Contactless, QStringLiteral("abcde0123456789ABCDE0123456789abc"), false}, // 33
        {CardReaderKind::Contactless, QStringLiteral("12F4"), false}, // F ends the number on the card
        {CardReaderKind::Contactless, QStringLiteral("12f4"), false},
        {CardReaderKind::Contactless, QStringLiteral("12G4"), false},
        {CardReaderKind::ContactMemory, QStringLiteral("12345678901234"), true}, // 14
        {CardReaderKind::ContactMemory, QStringLiteral("123456789012345"), false},
        {CardReaderKind::ContactMemory, QStringLiteral("会员"), false},
        {CardReaderKind::SerialStripe, QStringLiteral("67890"), true},
        {CardReaderKind::SerialStripe, QStringLiteral(";67890?"), false},
        {CardReaderKind::SerialStripe, QString(38, QLatin1Char('1')), false},
        {CardReaderKind::SerialStripe, QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(devices::cardNumberLayoutError(c.kind, c.number).isEmpty(), c.fits) << c.number.toStdString();
}

TEST(CardLayouts, BlockAndTrackTexts)
{
    // The block is 32 hex digits, 16 bytes in all, so the five digits of 67890 are followed by 27
    // filler digits.
    EXPECT_EQ(devices::contactlessBlockHex(QStringLiteral("67890")), QStringLiteral("67890") + QString(27, QLatin1Char('f')));
    EXPECT_EQ(devices::contactlessNumber(QStringLiteral("67890FFFFFFFFFFFFFFFFFFFFFFFFFFF")), QStringLiteral("67890"));
    // A number that fills all 32 digits has no F to end it and comes back whole.
    EXPECT_EQ(devices::contactlessNumber(QStringLiteral("0123456789ABCDE0123456789ABCDE01")),
              QStringLiteral("0123456789ABCDE0123456789ABCDE01"));
    // The sentinels come off as a pair. A text with just one of them stays as it is, and a bare
    // pair leaves an empty number.
    const std::pair<const char *, const char *> tracks[] = {
        {";67890?", "67890"}, {"67890", "67890"}, {";67890", ";67890"}, {"67890?", "67890?"}, {";?", ""}};
    for (const auto &[in, out] : tracks)
        EXPECT_EQ(devices::stripTrackSentinels(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    // Settings name our kinds; unknown texts configure nothing.
    for (const devices::CardReaderModel &m : devices::cardReaderModels())
        EXPECT_EQ(devices::cardReaderKind(m.name), m.kind);
    EXPECT_EQ(devices::cardReaderKind(QStringLiteral("HCE300")), CardReaderKind::None);
    EXPECT_EQ(devices::cardReaderKind(QString()), CardReaderKind::None);
}

namespace {

// A Mifare Classic card on a PC/SC reader as the reader's pseudo-commands
// see it: a key slot, the card's serial, block 4 behind key A.
class MifareCard : public devices::ApduChannel {
public:
    QByteArray keyA = QByteArray::fromHex("FFFFFFFFFFFF");
    QByteArray block4 = QByteArray(16, '\xff');
    bool present = true;
    QList<QByteArray> seen;

    // Answers like a reader: data if there is any, then status 9000 for success or 6300 for
    // refusal. With no card present the answer is empty, without even a status. The command is
    // recorded before any check, so refused ones appear in seen too.
    QByteArray transmit(const QByteArray &a) override
    {
        seen << a;
        const QByteArray ok = QByteArray::fromHex("9000"), no = QByteArray::fromHex("6300");
        if (!present)
            return {};
        const QByteArray head = a.left(4);
        // Loading a key takes 11 bytes: a four-byte head, a length byte and the six key bytes,
        // which start at offset 5.
        if (head == QByteArray::fromHex("FF820000") && a.size() == 11) {
            m_slot = a.mid(5);
            return ok;
        }
        if (head == QByteArray::fromHex("FFCA0000"))
            return QByteArray::fromHex("04A1B2C3") + ok;
        if (head == QByteArray::fromHex("FF860000")) {
            // The whole command must match, and the loaded key must equal the card's. A failed
            // attempt also clears an earlier success, so block 4 is closed again until the right
            // key is used.
            m_authenticated = a == QByteArray::fromHex("FF860000050100046000") && m_slot == keyA;
            return m_authenticated ? ok : no;
        }
        if (head == QByteArray::fromHex("FFB00004") && m_authenticated)
            return block4 + ok;
        // Writing takes 21 bytes: five of header and the 16 of the block. Any other length is
        // refused and leaves the block unchanged.
        if (head == QByteArray::fromHex("FFD60004") && m_authenticated && a.size() == 21) {
            block4 = a.mid(5);
            return ok;
        }
        return no;
    }

private:
    QByteArray m_slot;
    bool m_authenticated = false;
};

} // namespace

TEST(ContactlessCard, WritesBlockFourAndReadsItBack)
{
    MifareCard card;
    devices::CardAccess access;
    ASSERT_TRUE(devices::writeContactless(card, access, QStringLiteral("67890")));
    EXPECT_EQ(card.block4, QByteArray::fromHex("67890fffffffffffffffffffffffffff"));
    // The access settings were left at their defaults, so this also pins the default key to six FF
    // bytes.
    EXPECT_EQ(card.seen.first(), QByteArray::fromHex("FF82000006FFFFFFFFFFFF"));
    // The write itself is the last command: no read follows it inside writeContactless. The byte
    // 10 before the data is the length, 16 in hex.
    EXPECT_EQ(card.seen.last(), QByteArray::fromHex("FFD600041067890fffffffffffffffffffffffffff"));
    EXPECT_EQ(devices::readContactless(card, access), QStringLiteral("67890"));
    EXPECT_EQ(card.seen.last(), QByteArray::fromHex("FFB0000410"));
}

TEST(ContactlessCard, EachStepNamesItsFailure)
{
    struct Case {
        // Spoils either the card or the access settings, so that a different step of the read
        // fails.
        std::function<void(MifareCard &, devices::CardAccess &)> spoil;
        const char *message;
    };
    // An absent card already fails at the first command, the key load, and so gives the same
    // message as a key that is two bytes long. A card with another key lets the load pass and
    // fails at authentication.
    const Case cases[] = {
        {[](MifareCard &, devices::CardAccess &a) { a.keyA = QStringLiteral("FFFF"); }, "加载密码失败！"},
        {[](MifareCard &c, devices::CardAccess &) { c.present = false; }, "加载密码失败！"},
        {[](MifareCard &c, devices::CardAccess &) { c.keyA = QByteArray::fromHex("A0A1A2A3A4A5"); }, "验证IC卡密码失败！"},
    };
    for (const Case &c : cases) {
        MifareCard card;
        devices::CardAccess access;
        c.spoil(card, access);
        try {
            devices::readContactless(card, access);
            // Reached when the read did not throw; the message tells which case it was.
            ADD_FAILURE() << c.message;
        } catch (const devices::CardError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    // The installation's key opens a card whose key was changed to it.
    MifareCard card;
    // The same key that failed above opens the card once both sides hold it.
    card.keyA = QByteArray::fromHex("A0A1A2A3A4A5");
    devices::CardAccess access;
    access.keyA = QStringLiteral("A0A1A2A3A4A5");
    EXPECT_TRUE(devices::writeContactless(card, access, QStringLiteral("1234")));
}

namespace {

// The encoder's end of a serial line: answers each command it reads.
struct SerialEncoder {
    int master = -1, slave = -1;
    char name[64] = {};
    std::thread thread;
    QByteArray command;

    SerialEncoder() { openpty(&master, &slave, name, nullptr, nullptr); }
    // The thread uses master and writes into command, so it must be joined before the descriptors
    // are closed and the members go away.
    ~SerialEncoder()
    {
        if (thread.joinable())
            thread.join();
        close(slave);
        close(master);
    }
    // Reads one command (until its last byte) and sends the answer.
    void answer(char lastByte, QByteArray reply)
    {
        // The reply is captured by value because the thread outlives this call. If the command
        // stays incomplete for three seconds, the loop gives up and the reply is sent all the
        // same; the test then fails on the bytes it compares.
        thread = std::thread([this, lastByte, reply] {
            pollfd p{master, POLLIN, 0};
            while (poll(&p, 1, 3000) > 0) {
                // A command may arrive in several pieces, so they are gathered until the expected
                // last byte.
                char buf[128];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0)
                    break;
                command.append(buf, int(n));
                if (command.endsWith(lastByte))
                    break;
            }
            (void)::write(master, reply.constData(), size_t(reply.size()));
        });
    }
};

} // namespace

TEST(SerialStripe, ReadsTrackTwoAndWritesItOverTheLine)
{
    devices::SystemCardReaders readers(3000);
    devices::CardReaderTarget t;
    t.kind = CardReaderKind::SerialStripe;
    {
        SerialEncoder enc;
        t.device = QString::fromLocal8Bit(enc.name);
        auto reader = readers.open(t);
        // The answer carries three tracks, marked 1, 2 and 3 after an escape byte, and ends with a
        // status digit of 0. Just track two must come back, without its sentinels. The literal is
        // split before that digit because a hex escape would otherwise swallow it.
        enc.answer('r', QByteArray("\x1bs\x1b\x01%B12^A?\x1b\x02;67890?\x1b\x03;1?" "?\x1c\x1b" "0"));
        EXPECT_EQ(reader->read(), QStringLiteral("67890"));
        EXPECT_EQ(enc.command, QByteArray("\x1br"));
        reader->close();
    }
    {
        SerialEncoder enc;
        t.device = QString::fromLocal8Bit(enc.name);
        auto reader = readers.open(t);
        enc.answer('\x1c', QByteArray("\x1b" "0"));
        EXPECT_TRUE(reader->write(QStringLiteral("67890"), QStringLiteral("0001")));
        // The number goes out with its end sentinel but without the leading semicolon. The 0001
        // passed to write does not appear on the line.
        EXPECT_EQ(enc.command, QByteArray("\x1bw\x1bs\x1b\x02" "67890?\x1c"));
    }
    {
        // A swipe that failed answers with a non-zero status.
        SerialEncoder enc;
        t.device = QString::fromLocal8Bit(enc.name);
        auto reader = readers.open(t);
        // Track two is empty here and the status digit is 1.
        enc.answer('r', QByteArray("\x1bs\x1b\x02;?" "?\x1c\x1b" "1"));
        try {
            reader->read();
            ADD_FAILURE();
        } catch (const devices::CardError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("读取会员卡号失败！"));
        }
    }
    // A missing device is reported by open, before any read or write.
    t.device = QStringLiteral("/nonexistent/tty");
    EXPECT_THROW(readers.open(t), devices::CardError);
}

TEST(ScriptedReaders, CardsReadBackInTheirKindsLayout)
{
    devices::ScriptedCardReaders r;
    r.putCard(QString());
    struct Case {
        CardReaderKind kind;
        QString written, readBack;
    };
    // The scripted readers shorten what they are given instead of refusing it. Sixteen digits on
    // contact memory read back as the first 15, and 12f4 on a contactless card reads back as 12
    // because f ends the number.
    const Case cases[] = {
        {CardReaderKind::ContactMemory, QStringLiteral("1234567890"), QStringLiteral("1234567890")},
        {CardReaderKind::ContactMemory, QStringLiteral("123456789012345"), QStringLiteral("123456789012345")},
        {CardReaderKind::ContactMemory, QStringLiteral("1234567890123456"), QStringLiteral("123456789012345")},
        {CardReaderKind::Contactless, QStringLiteral("67890"), QStringLiteral("67890")},
        {CardReaderKind::Contactless, QStringLiteral("12f4"), QStringLiteral("12")},
        {CardReaderKind::SerialStripe, QStringLiteral("67890"), QStringLiteral("67890")},
    };
    for (const Case &c : cases) {
        devices::CardReaderTarget t;
        t.kind = c.kind;
        auto reader = r.open(t);
        ASSERT_TRUE(reader->write(c.written, QStringLiteral("0001")));
        EXPECT_EQ(reader->read(), c.readBack) << c.written.toStdString();
    }
    devices::CardReaderTarget clock;
    clock.kind = CardReaderKind::TimeClock;
    auto reader = r.open(clock);
    ASSERT_TRUE(reader->write(QStringLiteral("C77"), QStringLiteral("0107")));
    // For the time clock, the second argument of write is what reads back, not the card number
    // C77.
    EXPECT_EQ(reader->read(), QStringLiteral("0107"));
}
