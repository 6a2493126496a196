/*
 * Opens, reads, writes and closes the configured card reader for the card windows and tells the
 * user how it went. CardContext gathers the settings; CardOpen turns them into a target and puts
 * the reader in the one slot held by current(), which CardRead and CardWrite use and CardClose
 * empties. The slot is shared by all contexts, so opening through one closes the reader of
 * another.
 */
#include "CardFacade.h"

#include "core/DMForm.h"
#include "core/ReceiptPrint.h"
#include "platform/ui/Dialogs.h"

#include <memory>

namespace membership {

namespace {

// The reader opened last, kept until it is closed (as the vendor libraries
// keep their device handle).
std::unique_ptr<devices::CardReader> &current()
{
    static std::unique_ptr<devices::CardReader> r;
    return r;
}

void show(QWidget *parent, const devices::CardError &e)
{
    if (e.warning())
        ui::showWarning(parent, e.message());
    else
        ui::showInfo(parent, e.message());
}

} // namespace

CardContext CardContext::fromDataModule(QWidget *parent)
{
    TFormDM &dm = DM();
    CardContext ctx;
    ctx.machine = &dm.Machine;
    ctx.portSetting = core::portSettings(dm.DefaultIni.get());
    // An access code replaces the default of CardAccess only when the installation has one.
    const core::Installation &i = dm.installation();
    if (!i.cardSecurityCode.isEmpty())
        ctx.access.securityCode = i.cardSecurityCode;
    if (!i.cardKeyA.isEmpty())
        ctx.access.keyA = i.cardKeyA;
    ctx.parent = parent;
    return ctx;
}

devices::CardReaderKind CardContext::kind() const
{
    return machine ? devices::cardReaderKind(machine->CardReaderModel) : devices::CardReaderKind::None;
}

int CardOpen(CardContext &ctx)
{
    // The old reader goes first, so a device it still holds is free again before the new one is
    // opened.
    current().reset();
    if (!ctx.machine)
        return 1;
    // This is a reference into the machine settings: "COM3" is stored back there as "3", and so is
    // a port found below.
    QString &port = ctx.machine->CardReaderPort;
    if (port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        port = port.mid(3);
    const devices::CardReaderKind kind = ctx.kind();
    if (port.trimmed().isEmpty() || kind == devices::CardReaderKind::None)
        return 1;
    devices::CardReaderTarget target;
    target.kind = kind;
    target.port = port;
    target.access = ctx.access;
    bool isNumber = false;
    port.toInt(&isNumber);
    // Only a numbered port is looked up for its device; for other text target.device keeps its
    // default.
    if (isNumber)
        if (const auto t = devices::portTarget(QStringLiteral("COM") + port, ctx.portSetting))
            target.device = t->device;
    try {
        current() = devices::cardReaders().open(target);
    } catch (const devices::CardError &e) {
        show(ctx.parent, e);
        return 1;
    }
    // A reader that looks for itself keeps the port it was found on.
    if (const QString found = current()->foundPort(); !found.isEmpty())
        port = found;
    return 0;
}

void CardClose(CardContext &)
{
    if (current()) {
        current()->close();
        current().reset();
    }
}

// Every path after a successful open passes CardClose. A failed read shows its message and gives
// an empty text.
QString CardRead(CardContext &ctx)
{
    if (CardOpen(ctx) != 0)
        return {};
    QString number;
    try {
        number = current()->read();
    } catch (const devices::CardError &e) {
        show(ctx.parent, e);
        number.clear();
    }
    CardClose(ctx);
    return number;
}

void CardWrite(CardContext &ctx, const QString &cardNumber, const QString &memberCode)
{
    if (CardOpen(ctx) != 0)
        return;
    const devices::CardReaderKind kind = ctx.kind();
    // The number is checked against the kind's layout before anything reaches the card.
    const QString layout = devices::cardNumberLayoutError(kind, cardNumber);
    if (!layout.isEmpty()) {
        // Here and below the reader is closed before the message, so it is not held while the
        // dialog waits.
        CardClose(ctx);
        ui::showInfo(ctx.parent, ui::failureText(QStringLiteral("写卡"), layout));
        return;
    }
    bool ok = false;
    try {
        ok = current()->write(cardNumber, memberCode);
    } catch (const devices::CardError &e) {
        // A check of the card stopped the write with its own message.
        CardClose(ctx);
        show(ctx.parent, e);
        return;
    }
    if (ok) {
        // What the card gives back is what counts.
        const QString expected = kind == devices::CardReaderKind::TimeClock ? memberCode : cardNumber;
        try {
            ok = current()->read() == expected;
        } catch (const devices::CardError &) {
            ok = false;
        }
    }
    CardClose(ctx);
    ui::showInfo(ctx.parent, ok ? QStringLiteral("写卡成功！") : QStringLiteral("写卡失败！"));
}

} // namespace membership
