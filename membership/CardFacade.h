// The four card routines the card windows call: open the configured reader,
// read a card, write one, close the reader. They talk to the reader of
// [Public] CardType on CardPort through platform/devices and show their own
// messages; every read and write opens the reader and closes it again.
#pragma once

#include "platform/devices/CardReaders.h"
#include "platform/devices/Ports.h"

#include <QString>

class QWidget;

namespace core {
struct MachineSettings;
}

namespace membership {

struct CardContext {
    core::MachineSettings *machine = nullptr; // CardReaderModel and CardReaderPort (the latter without "COM" once opened)
    devices::DeviceSetting portSetting;        // Default.ini [Devices]
    devices::CardAccess access;                // the installation's access codes
    QWidget *parent = nullptr;                 // of the messages

    static CardContext fromDataModule(QWidget *parent);
    devices::CardReaderKind kind() const;
};

// 0 when the reader is ready; non-zero when not (the message shown, except
// for an empty port or an unknown kind, which fail silently).
int CardOpen(CardContext &ctx);
// The card number (a time clock: the member code); empty when nothing was read.
QString CardRead(CardContext &ctx);
// Writes the number when it fits the kind's layout, reads it back and says
// "写卡成功！" only when the card gives the same again, else "写卡失败！".
void CardWrite(CardContext &ctx, const QString &cardNumber, const QString &memberCode);
void CardClose(CardContext &ctx);

} // namespace membership
