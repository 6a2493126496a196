/*
 * Turns an amount and a lamp code into the bytes a display model expects and writes them to its
 * serial port. OpenCustomerDisplay finds the port and takes the rate from displayBaud; from then
 * on m_out marks the display as open, and showing or closing without it does nothing. A model is
 * recognised by the lists below, once for its rate and once for its message form. A failed opening
 * is shown to the user, while failed writes and closes are swallowed.
 */
#include "CustomerDisplay.h"

#include "core/NumberEntry.h"
#include "platform/ui/Dialogs.h"

namespace sales {

namespace {

const QString kSlowModels = QStringLiteral("DIY PD-LED8,VT-LED8CV");
const QString kFastModels = QStringLiteral("LANPOS IC-851,HK-VC110");
const QString kEscModels = QStringLiteral("DIY PD-LED8,VT-LED8CV,HK-VC110");
const QString kLanpos = QStringLiteral("LANPOS IC-851");

} // namespace

int displayBaud(const QString &model)
{
    // The lists are searched as text, and an empty string is found in any text, so without this
    // check an empty model would get 2400.
    if (model.isEmpty())
        return 0;
    if (kSlowModels.contains(model))
        return 2400;
    if (kFastModels.contains(model))
        return 9600;
    return 0;
}

QByteArray displayMessage(const QString &model, int lamp, double amount)
{
    // The display has eight places: keep the rightmost eight characters.
    const QByteArray text = core::FormatNumber(12, 2, true, amount).right(8).toLatin1();
    const QByteArray show = QByteArray("\x1b" "QA") + text + '\r';
    if (model.isEmpty())
        return {};
    if (kEscModels.contains(model)) {
        switch (lamp) {
        case LampTotal:
            return show + "\x1b" "s2";
        case LampPaid:
            return show + "\x1b" "s3";
        case LampChange:
            return show + "\x1b" "s4";
        case LampClear:
            return QByteArray("\x0c");
        default:
            return show;
        }
    }
    if (model == kLanpos) {
        // The zero bytes belong to the lamp commands and are sent.
        if (lamp == LampTotal)
            return QByteArray("\x1b\x0c\x1b\x73\x02\x01\x1b\x0c\x1b\x73\x05\x00", 12) + show;
        // The length 12 is needed because the last byte is zero: without it the array would stop
        // after 11 bytes.
        if (lamp == LampChange)
            return QByteArray("\x1b\x0c\x1b\x73\x05\x01\x1b\x0c\x1b\x73\x02\x00", 12) + show;
        return show;
    }
    return {};
}

CustomerDisplay::CustomerDisplay(QString model, QString port, devices::DeviceSetting portSetting)
    : m_model(std::move(model)), m_portName(std::move(port)), m_portSetting(std::move(portSetting))
{
}

CustomerDisplay::~CustomerDisplay()
{
    CloseCustomerDisplay();
}

void CustomerDisplay::OpenCustomerDisplay(QWidget *parent)
{
    if (m_model.isEmpty() || m_portName.isEmpty() || m_out)
        return;
    const auto target = devices::portTarget(m_portName, m_portSetting);
    if (target && target->kind == devices::PortKind::Serial) {
        try {
            m_out = devices::ports().open(*target, displayBaud(m_model));
        } catch (const devices::DeviceError &) {
        }
    }
    // One warning covers a port name that gives no target, a port that is not serial and an
    // opening that threw.
    if (!m_out)
        ui::showWarning(parent, QStringLiteral("打开") + m_portName + QStringLiteral("端口(顾显)失败！"));
}

void CustomerDisplay::ShowOnDisplay(int lamp, double amount)
{
    if (!m_out)
        return;
    try {
        m_out->write(displayMessage(m_model, lamp, amount));
    } catch (const devices::DeviceError &) {
    }
}

void CustomerDisplay::CloseCustomerDisplay()
{
    if (!m_out)
        return;
    // The destructor comes through here, and an exception leaving it would end the program.
    try {
        m_out->close();
    } catch (const devices::DeviceError &) {
    }
    m_out.reset();
}

} // namespace sales
