/*
 * Tests the price display at the till at two levels. The byte message and the baud rate of a model
 * come from free functions that need no port, so they are compared directly. The life of a display
 * object, from opening through sending to closing, runs against recording ports and scripted
 * dialogs that stand in for hardware and message boxes. Those two are created before the display,
 * so the closing done when the display goes away is still recorded and can be read afterwards.
 */
#include "platform/devices/RecordingPorts.h"
#include "sales/CustomerDisplay.h"
#include "testing/ScriptedDialogs.h"

#include <gtest/gtest.h>

using namespace sales;

namespace {

// The size is given explicitly because a message may hold a zero byte, as the LANPOS rows do; a
// length taken from the terminator would stop there.
QByteArray bytes(const char *raw, int size)
{
    return QByteArray(raw, size);
}

TEST(CustomerDisplay, MessagesByModelAndLamp)
{
    struct Case { const char *model; int lamp; double amount; QByteArray bytes; };
    // The literals are split after \x41 because a hex escape swallows following hex digits, so
    // "\x41" joined to "35.50" would be read as one oversized escape. Sizes count bytes: 3 for the
    // prefix, 6 for "35.50\r" and 3 for the lamp make 12. 123456.78 loses its leading digit to fit
    // 8 characters, and 2.675 must show as 2.68. Lamp 9 yields the amount with no lamp command.
    const Case cases[] = {
        {"VT-LED8CV", LampTotal, 35.5, bytes("\x1b\x51\x41" "35.50\r\x1b\x73\x32", 12)},
        {"HK-VC110", LampChange, 35.5, bytes("\x1b\x51\x41" "35.50\r\x1b\x73\x34", 12)},
        {"DIY PD-LED8", LampPaid, 35.5, bytes("\x1b\x51\x41" "35.50\r\x1b\x73\x33", 12)},
        {"DIY PD-LED8", LampClear, 35.5, bytes("\x0c", 1)},
        {"VT-LED8CV", 9, 0, bytes("\x1b\x51\x41" "0.00\r", 8)},
        {"LANPOS IC-851", LampTotal, 35.5,
         bytes("\x1b\x0c\x1b\x73\x02\x01\x1b\x0c\x1b\x73\x05\x00\x1b\x51\x41" "35.50\r", 21)},
        {"LANPOS IC-851", LampChange, 35.5,
         bytes("\x1b\x0c\x1b\x73\x05\x01\x1b\x0c\x1b\x73\x02\x00\x1b\x51\x41" "35.50\r", 21)},
        {"LANPOS IC-851", LampPaid, 35.5, bytes("\x1b\x51\x41" "35.50\r", 9)},
        {"LANPOS IC-851", LampClear, 0, bytes("\x1b\x51\x41" "0.00\r", 8)}, // no clear command
        {"HK-VC110", LampTotal, 123456.78, bytes("\x1b\x51\x41" "23456.78\r\x1b\x73\x32", 15)},
        {"HK-VC110", LampChange, -5, bytes("\x1b\x51\x41" "-5.00\r\x1b\x73\x34", 12)},
        {"HK-VC110", LampTotal, 2.675, bytes("\x1b\x51\x41" "2.68\r\x1b\x73\x32", 11)},
        {"OTHER-1", LampTotal, 35.5, QByteArray()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(displayMessage(QString::fromLatin1(c.model), c.lamp, c.amount), c.bytes) << c.model << ' ' << c.lamp;
}

TEST(CustomerDisplay, RateByModel)
{
    EXPECT_EQ(displayBaud(QStringLiteral("DIY PD-LED8")), 2400);
    EXPECT_EQ(displayBaud(QStringLiteral("VT-LED8CV")), 2400);
    EXPECT_EQ(displayBaud(QStringLiteral("LANPOS IC-851")), 9600);
    EXPECT_EQ(displayBaud(QStringLiteral("HK-VC110")), 9600);
    EXPECT_EQ(displayBaud(QStringLiteral("OTHER-1")), 0);
}

TEST(CustomerDisplay, OpensOnceSendsWhileOpenAndClosesWithTheWindow)
{
    devices::ScopedRecordingPorts ports;
    ScopedScriptedDialogs dialogs;
    {
        CustomerDisplay d(QStringLiteral("VT-LED8CV"), QStringLiteral("COM10"));
        d.ShowOnDisplay(LampTotal, 1); // not open yet: nothing
        d.OpenCustomerDisplay(nullptr);
        // The repeated call must leave the first opening in use; the count of 1 below would be 2
        // otherwise.
        d.OpenCustomerDisplay(nullptr);
        ASSERT_TRUE(d.isOpen());
        d.ShowOnDisplay(LampTotal, 35.5);
        d.ShowOnDisplay(LampClear, 0);
        ASSERT_EQ(ports->openings().size(), 1u);
        EXPECT_EQ(ports->openings().front().target.number, 10);
        // COM numbers start at 1 and ttyS devices at 0, so COM10 becomes ttyS9.
        EXPECT_EQ(ports->openings().front().target.device, QStringLiteral("/dev/ttyS9"));
        EXPECT_EQ(ports->openings().front().baud, 2400);
        EXPECT_FALSE(ports->openings().front().closed);
    }
    const auto &o = ports->openings().front();
    EXPECT_TRUE(o.closed);
    // 12 bytes of the total plus the single clear byte make 13, so the call made before opening
    // left no trace.
    EXPECT_EQ(o.bytes, bytes("\x1b\x51\x41" "35.50\r\x1b\x73\x32\x0c", 13));
    EXPECT_TRUE(dialogs->shown().empty());

    // A model outside the offered ones opens at rate 0 and sends nothing.
    CustomerDisplay other(QStringLiteral("OTHER-1"), QStringLiteral("COM3"));
    other.OpenCustomerDisplay(nullptr);
    other.ShowOnDisplay(LampTotal, 35.5);
    ASSERT_EQ(ports->openings().size(), 2u);
    EXPECT_EQ(ports->openings().back().target.number, 3);
    EXPECT_EQ(ports->openings().back().baud, 0);
    EXPECT_TRUE(ports->openings().back().bytes.isEmpty());
}

TEST(CustomerDisplay, NoDisplayOrAFailedPortLeavesTheSaleAlone)
{
    devices::ScopedRecordingPorts ports;
    ports->failOpen(QStringLiteral("COM2")).failWrite(QStringLiteral("COM4"));
    ScopedScriptedDialogs dialogs;
    for (const auto &[model, port] : {std::pair{"", "COM1"}, std::pair{"HK-VC110", ""}}) {
        CustomerDisplay none(QString::fromLatin1(model), QString::fromLatin1(port));
        none.OpenCustomerDisplay(nullptr);
        EXPECT_FALSE(none.isOpen());
    }
    EXPECT_TRUE(ports->openings().empty());

    // Only COM2 is scripted to fail; the other two are refused without that, and none of the three
    // leaves an opening behind.
    for (const char *port : {"COM2", "LPT1", "/dev/ttyS0"}) {
        dialogs->expectMessage(QStringLiteral("打开%1端口(顾显)失败！").arg(QString::fromLatin1(port)), QStringLiteral("提示："),
                               ui::Button::Ok);
        CustomerDisplay failed(QStringLiteral("HK-VC110"), QString::fromLatin1(port));
        failed.OpenCustomerDisplay(nullptr);
        EXPECT_FALSE(failed.isOpen());
        failed.ShowOnDisplay(LampTotal, 1);
    }
    EXPECT_TRUE(ports->openings().empty());

    CustomerDisplay deaf(QStringLiteral("HK-VC110"), QStringLiteral("COM4"));
    deaf.OpenCustomerDisplay(nullptr);
    EXPECT_NO_THROW(deaf.ShowOnDisplay(LampTotal, 1)); // a write failure is not the sale's business
    EXPECT_TRUE(deaf.isOpen());
}

} // namespace
