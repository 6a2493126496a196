// Card readers for tests: one card lies on the reader (or none), held in the layout of the reader's
// kind, so what is written reads back as the card would give it (a contact
// memory card returns at most 14 characters, a contactless card its block up
// to the first F). Chosen steps fail with the texts the real readers give.
#pragma once

#include "platform/devices/CardReaders.h"

#include <map>
#include <optional>

namespace devices {

class ScriptedCardReaders : public CardReaders {
public:
    // The card on the reader: its number (a time clock: the card whose
    // punch is read, registered to the member code).
    ScriptedCardReaders &putCard(const QString &number, const QString &memberCode = {});
    ScriptedCardReaders &takeCard();
    // Every open fails with the message until cleared with an empty one.
    ScriptedCardReaders &failOpen(const QString &message);
    // The next read fails with the message (warning: the card checks' caption).
    ScriptedCardReaders &failNextRead(const QString &message, bool warning = false);
    // Writes are refused by the device, or stored wrongly (read back differs).
    ScriptedCardReaders &refuseWrites(bool on = true);
    ScriptedCardReaders &garbleWrites(bool on = true);
    // The port an identity reader finds itself on.
    ScriptedCardReaders &findOnPort(const QString &port);

    // What the card holds as its layout stores it (block hex, memory bytes).
    const QString &stored() const { return m_stored; }
    bool hasCard() const { return m_present; }
    int opens() const { return m_opens; }
    int closes() const { return m_closes; }
    const CardReaderTarget &lastTarget() const { return m_last; }
    // The time clock's register: card number to member code.
    const std::map<QString, QString> &clockRegister() const { return m_register; }

    std::unique_ptr<CardReader> open(const CardReaderTarget &target) override;

private:
    friend class ScriptedReader;
    QString readCard(CardReaderKind kind);
    bool writeCard(CardReaderKind kind, const QString &number, const QString &memberCode);

    QString m_stored;
    QString m_cardNumber;
    bool m_present = false;
    QString m_failOpen;
    std::optional<CardError> m_failRead;
    bool m_refuse = false, m_garble = false;
    QString m_foundPort = QStringLiteral("1001");
    int m_opens = 0, m_closes = 0;
    CardReaderTarget m_last;
    std::map<QString, QString> m_register;
};

// Installs a ScriptedCardReaders for its lifetime and puts the previous back.
class ScopedScriptedCardReaders {
public:
    ScopedScriptedCardReaders();
    ~ScopedScriptedCardReaders();
    ScopedScriptedCardReaders(const ScopedScriptedCardReaders &) = delete;
    ScopedScriptedCardReaders &operator=(const ScopedScriptedCardReaders &) = delete;
    ScriptedCardReaders *operator->() { return m_readers; }
    ScriptedCardReaders &operator*() { return *m_readers; }

private:
    ScriptedCardReaders *m_readers;
    std::unique_ptr<CardReaders> m_previous;
};

} // namespace devices
