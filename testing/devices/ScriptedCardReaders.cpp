/*
 * Simulates one card and its reader in memory. open hands out ScriptedReader objects that keep no
 * card state of their own and pass reads and writes back to the ScriptedCardReaders that made
 * them, so readers opened one after another see the same card and the same scripted failures. A
 * write stores the number in the form of the reader's kind, and a later read decodes it from
 * there. ScopedScriptedCardReaders swaps such an object in through setCardReaders.
 */
#include "ScriptedCardReaders.h"

namespace devices {

class ScriptedReader : public CardReader {
public:
    // Holds the owner by reference, so the ScriptedCardReaders must outlive each reader it opened.
    ScriptedReader(ScriptedCardReaders &owner, CardReaderKind kind) : m_owner(owner), m_kind(kind) {}
    QString read() override { return m_owner.readCard(m_kind); }
    bool write(const QString &number, const QString &memberCode) override
    {
        return m_owner.writeCard(m_kind, number, memberCode);
    }
    void close() override { ++m_owner.m_closes; }
    QString foundPort() const override { return m_kind == CardReaderKind::IdentityCard ? m_owner.m_foundPort : QString(); }

private:
    ScriptedCardReaders &m_owner;
    CardReaderKind m_kind;
};

ScriptedCardReaders &ScriptedCardReaders::putCard(const QString &number, const QString &memberCode)
{
    m_present = true;
    m_cardNumber = number;
    m_stored = number;
    // Without a member code the register stays as it was, so a time clock read of a number not
    // registered before fails even with the card present.
    if (!memberCode.isEmpty())
        m_register[number] = memberCode;
    return *this;
}

ScriptedCardReaders &ScriptedCardReaders::takeCard()
{
    // The register is left alone: codes registered earlier are still there when the card is put
    // back.
    m_present = false;
    m_stored.clear();
    m_cardNumber.clear();
    return *this;
}

ScriptedCardReaders &ScriptedCardReaders::failOpen(const QString &message)
{
    m_failOpen = message;
    return *this;
}

ScriptedCardReaders &ScriptedCardReaders::failNextRead(const QString &message, bool warning)
{
    // Replaces a failure still waiting, so at most one is pending; it stays until a read uses it
    // up.
    m_failRead.emplace(message, warning);
    return *this;
}

ScriptedCardReaders &ScriptedCardReaders::refuseWrites(bool on)
{
    m_refuse = on;
    return *this;
}

ScriptedCardReaders &ScriptedCardReaders::garbleWrites(bool on)
{
    m_garble = on;
    return *this;
}

ScriptedCardReaders &ScriptedCardReaders::findOnPort(const QString &port)
{
    m_foundPort = port;
    return *this;
}

std::unique_ptr<CardReader> ScriptedCardReaders::open(const CardReaderTarget &target)
{
    // Recorded before the failure check, so lastTarget also tells what a failed open asked for,
    // while opens counts successes only.
    m_last = target;
    if (!m_failOpen.isEmpty())
        throw CardError(m_failOpen);
    ++m_opens;
    return std::make_unique<ScriptedReader>(*this, target.kind);
}

QString ScriptedCardReaders::readCard(CardReaderKind kind)
{
    if (m_failRead) {
        // Copied out first because reset destroys the held error, and reset before the throw so
        // that the next read works normally. This comes before the switch, so the failure reaches
        // every kind, even one that otherwise returns an empty text.
        const CardError e = *m_failRead;
        m_failRead.reset();
        throw e;
    }
    switch (kind) {
    case CardReaderKind::KeyboardStripe:
        return {};
    case CardReaderKind::SerialStripe:
        if (!m_present)
            throw CardError(QStringLiteral("读取会员卡号失败！"));
        return stripTrackSentinels(m_stored);
    case CardReaderKind::Contactless:
        if (!m_present)
            throw CardError(QStringLiteral("获取IC卡系列号失败！"));
        // The block holds 16 bytes; a number written shorter is padded with F.
        return contactlessNumber(contactlessBlockHex(m_stored).toUpper());
    case CardReaderKind::ContactMemory: {
        if (!m_present)
            throw CardError(QStringLiteral("读卡器无卡！"), true);
        // 15 bytes from address 32, up to the terminating zero.
        QString bytes = m_stored.left(15);
        // A number stored by a write ends in a zero, so 12345 plus its zero reads back as 12345.
        // One laid down by putCard has no zero, and then the whole slice is the number.
        const int zero = bytes.indexOf(QChar(0));
        return zero < 0 ? bytes : bytes.left(zero);
    }
    case CardReaderKind::IdentityCard:
        if (!m_present)
            throw CardError(QStringLiteral("读取会员身份证失败！"));
        return m_stored;
    case CardReaderKind::TimeClock: {
        // Looked up by card number rather than by the stored layout, and the answer is the member
        // code, not the number.
        const auto it = m_register.find(m_cardNumber);
        if (!m_present || it == m_register.end())
            throw CardError(QStringLiteral("读取记录失败,请检查设备！"));
        return it->second;
    }
    case CardReaderKind::None:
        break;
    }
    return {};
}

bool ScriptedCardReaders::writeCard(CardReaderKind kind, const QString &number, const QString &memberCode)
{
    // A refusal is a false return, not an exception, and leaves the card and the register
    // unchanged.
    if (kind == CardReaderKind::KeyboardStripe || kind == CardReaderKind::IdentityCard || !m_present || m_refuse)
        return false;
    // A garbled 123 is stored as 1239 while the write still reports success.
    const QString written = m_garble ? number + QStringLiteral("9") : number;
    switch (kind) {
    case CardReaderKind::SerialStripe:
        m_stored = QLatin1Char(';') + written + QLatin1Char('?');
        break;
    case CardReaderKind::Contactless:
        m_stored = contactlessBlockHex(written).toUpper();
        break;
    case CardReaderKind::ContactMemory:
        // 21 bytes from address 32: the number and its terminating zero.
        m_stored = (written + QChar(0)).left(21);
        break;
    case CardReaderKind::TimeClock:
        // The written number also becomes the current card, so the next time clock read finds this
        // entry.
        m_register[written] = memberCode;
        m_cardNumber = written;
        break;
    default:
        return false;
    }
    return true;
}

ScopedScriptedCardReaders::ScopedScriptedCardReaders()
{
    auto r = std::make_unique<ScriptedCardReaders>();
    // The plain pointer is taken before the move gives up ownership; it serves operator-> and
    // operator* while the object is installed.
    m_readers = r.get();
    m_previous = setCardReaders(std::move(r));
}

ScopedScriptedCardReaders::~ScopedScriptedCardReaders()
{
    // Nested scopes must end in reverse order, or an older set of readers would replace the wrong
    // one.
    setCardReaders(std::move(m_previous));
}

} // namespace devices
