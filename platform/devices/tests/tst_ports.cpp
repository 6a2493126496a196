/*
 * Checks how port names become devices and how bytes reach them unchanged. Names are resolved by
 * portTarget, and SystemPorts opens the result as a file, a serial line or a print job. The tests
 * replace the hardware with a temporary file, a pseudo-terminal and small shell scripts that act
 * as the print commands. A file or serial port takes bytes as they are written, while a print job
 * is handed over on close, so that is where its errors appear.
 */
#include "platform/devices/Ports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using devices::PortKind;

TEST(PortNames, MapToKindsAndDeviceFiles)
{
    // Surrounding blanks, lower case and leading zeros disappear from the canonical name. Device
    // files count from zero, so COM10 is ttyS9 and USB002 is usb/lp1.
    struct Case { const char *name; PortKind kind; const char *canonical; const char *device; };
    const Case cases[] = {
        {"COM1", PortKind::Serial, "COM1", "/dev/ttyS0"},
        {"com10", PortKind::Serial, "COM10", "/dev/ttyS9"},
        {" LPT2 ", PortKind::Parallel, "LPT2", "/dev/lp1"},
        {"USB", PortKind::Usb, "USB1", "/dev/usb/lp0"},
        {"USB002", PortKind::Usb, "USB2", "/dev/usb/lp1"},
        {"COM3", PortKind::Serial, "COM3", "/dev/pts/7"}, // from the setting
    };
    // An empty answer means that nothing is configured and the built-in device file applies.
    const auto setting = [](const QString &name) {
        return name == QLatin1String("COM3") ? QStringLiteral("/dev/pts/7") : QString();
    };
    for (const Case &c : cases) {
        const auto t = devices::portTarget(QString::fromUtf8(c.name), setting);
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(t->kind, c.kind) << c.name;
        EXPECT_EQ(t->name, QString::fromUtf8(c.canonical));
        EXPECT_EQ(t->device, QString::fromUtf8(c.device));
    }
    // A port needs a number from 1 upwards, except that plain USB stands for USB1. Paths and a
    // trailing colon are refused too.
    for (const char *bad : {"COM", "COM0", "LPT1:", "/dev/lp0", "C:\\receipt.txt", "COMX", "驱动", ""})
        EXPECT_FALSE(devices::portTarget(QString::fromUtf8(bad), setting)) << bad;
}

TEST(PortNames, PrinterNamesCannotBecomePathsOrOptions)
{
    for (const char *good : {"XP58", "receipt_printer", "收银机"})
        EXPECT_TRUE(devices::isPrinterName(QString::fromUtf8(good))) << good;
    // A leading dash would read as an option on the command line, and a slash as a path.
    for (const char *bad : {"", "-o", "a b", "../x", "a/b", "a\\b", "x#1", "a\tb"})
        EXPECT_FALSE(devices::isPrinterName(QString::fromUtf8(bad))) << bad;
}

TEST(DeviceFilePort, WritesRawBytesAndNeverCreatesAMissingDevice)
{
    QTemporaryDir dir;
    const QString dev = dir.filePath(QStringLiteral("lp0"));
    QFile f(dev);
    // The file is created beforehand because the port must open an existing device.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    devices::SystemPorts ports;
    auto t = devices::portTarget(QStringLiteral("LPT1"), [&](const QString &) { return dev; });
    // The length is given because the data holds a zero byte, at which a plain C string would
    // stop. The line ending must also arrive as the same two bytes.
    const QByteArray bytes("\x1c\x26\xc6\xbb\xb9\xfb\r\n\x00\x1c\x2e", 11);
    auto port = ports.open(*t);
    port->write(bytes);
    port->close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    const QString missing = dir.filePath(QStringLiteral("usb/lp0"));
    auto u = devices::portTarget(QStringLiteral("USB"), [&](const QString &) { return missing; });
    EXPECT_THROW(ports.open(*u), devices::DeviceError);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(SerialPort, SendsBytesAtTheRateThroughAPseudoTerminal)
{
    int master = -1, slave = -1;
    char name[256] = {};
    // The test keeps its own slave descriptor open, so the terminal outlives the port's close and
    // the bytes can still be read.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    devices::SystemPorts ports;
    auto t = devices::portTarget(QStringLiteral("COM2"), [&](const QString &) { return QString::fromLocal8Bit(name); });
    const QByteArray bytes("\x1b\x51\x41" "35.50\r\x1b\x73\x32\x00\x0c", 13);
    {
        auto port = ports.open(*t, 2400);
        termios tio{};
        // Both descriptors refer to the same terminal, so the rate set through the port shows up
        // here.
        ASSERT_EQ(tcgetattr(slave, &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), speed_t(B2400));
        port->write(bytes);
        port->close();
    }
    QByteArray got;
    pollfd p{master, POLLIN, 0};
    // The bytes may come in pieces; two seconds of silence end the wait, and the comparison then
    // fails.
    while (got.size() < bytes.size() && poll(&p, 1, 2000) > 0) {
        char buf[64];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, int(n));
    }
    EXPECT_EQ(got, bytes);
    close(slave);
    close(master);
}

// A stand-in for lp that keeps its arguments and its input.
class PrinterJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lp = dir.filePath(QStringLiteral("lp"));
        QFile f(lp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes its arguments to args, each followed by a bar, and its input to data.
        // The second argument is the queue name when the call starts with -d, so a queue named
        // broken makes it exit with an error on stderr.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1/args'\ncat > '%1/data'\n"
                               "[ \"$2\" = broken ] && { echo 'lp: The printer or class does not exist.' >&2; exit 1; }\nexit 0\n")
                    .arg(dir.path())
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray read(const char *file)
    {
        QFile f(dir.filePath(QString::fromLatin1(file)));
        // A file that does not exist reads as empty, which is how a test sees that the script has
        // not run yet.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QString lp;
};

TEST_F(PrinterJobTest, HandsTheWholeJobToCupsRaw)
{
    devices::SystemPorts ports(lp);
    const QByteArray bytes("\x1b\x70\x00\x32\xc8", 5);
    auto job = ports.open(devices::printerTarget(QStringLiteral("XP58")));
    // Two writes must end up in one job, with the zero byte intact.
    job->write(bytes.left(2));
    job->write(bytes.mid(2));
    EXPECT_TRUE(read("data").isEmpty()); // nothing leaves before close
    job->close();
    EXPECT_EQ(read("args"), QByteArray("-d|XP58|-o|raw|"));
    EXPECT_EQ(read("data"), bytes);

    // Without a printer name the -d option is left out, and the system's default queue takes the
    // job.
    auto def = ports.open(devices::printerTarget(QString()));
    def->write("x");
    def->close();
    EXPECT_EQ(read("args"), QByteArray("-o|raw|"));
}

TEST_F(PrinterJobTest, ListsTheInstalledQueues)
{
    const QString lpstat = dir.filePath(QStringLiteral("lpstat"));
    QFile f(lpstat);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Names are printed only for the option -e, so the test also fixes how the command is called.
    f.write("#!/bin/sh\n[ \"$1\" = -e ] && printf 'XP58\\nOffice\\n'\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(devices::SystemPorts(lp, lpstat).printers(), QStringList({QStringLiteral("XP58"), QStringLiteral("Office")}));
    // A missing command gives an empty list, not an exception.
    EXPECT_TRUE(devices::SystemPorts(lp, dir.filePath(QStringLiteral("none"))).printers().isEmpty());
}

TEST_F(PrinterJobTest, RefusedJobsAndBadNamesFail)
{
    devices::SystemPorts ports(lp);
    auto job = ports.open(devices::printerTarget(QStringLiteral("broken")));
    job->write("x");
    try {
        // The job opened without complaint; the refusal surfaces here, with the command's stderr
        // text in the message.
        job->close();
        FAIL() << "no error";
    } catch (const devices::DeviceError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("does not exist"))) << e.what();
    }
    // A bad name is refused at open, but a print command that cannot be started is noticed at
    // close.
    EXPECT_THROW(ports.open(devices::printerTarget(QStringLiteral("-oX"))), devices::DeviceError);
    devices::SystemPorts none(dir.filePath(QStringLiteral("no-such-lp")));
    auto lost = none.open(devices::printerTarget(QStringLiteral("XP58")));
    EXPECT_THROW(lost->close(), devices::DeviceError);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
