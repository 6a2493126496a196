// Output ports of receipt printers, cash drawers and customer displays, all
// behind one interface: "COMn" is a serial port (QSerialPort), "LPTn" and
// "USBn" are raw writes to a device file, and a printer is a raw CUPS job.
// Which device file a port name stands for is a setting; the defaults are
// /dev/ttyS(n-1), /dev/lp(n-1) and /dev/usb/lp(n-1).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace devices {

enum class PortKind { Serial, Parallel, Usb, Printer };

struct Target {
    PortKind kind = PortKind::Printer;
    // "COM2", "LPT1", "USB1"; for a printer its CUPS queue (empty: the default one).
    QString name;
    int number = 0;
    // The device file of a port.
    QString device;
};

// The device file set for a port name ("COM2"); an empty answer keeps the default.
using DeviceSetting = std::function<QString(const QString &portName)>;

// A port name, in any case: COM, LPT or USB followed by its whole number
// (COM10 is port 10; a bare "USB" is USB1). Anything else is no port.
std::optional<Target> portTarget(const QString &name, const DeviceSetting &setting = {});
Target printerTarget(const QString &queue);
// Whether text can be a CUPS queue name: printable, no blank, no '/', '\\'
// or '#', and no leading '-', so it can never turn into a path or an option.
bool isPrinterName(const QString &name);

class DeviceError : public std::runtime_error {
public:
    explicit DeviceError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// One opened output. Writes go out as given (no conversion, no line ends).
class Port {
public:
    virtual ~Port() = default;
    virtual void write(const QByteArray &bytes) = 0;
    // Waits for the bytes to leave; a printer job is handed to CUPS here.
    virtual void close() = 0;
};

class Ports {
public:
    virtual ~Ports() = default;
    // baud is used by serial ports; 0 keeps the port's own rate. Throws
    // DeviceError when the port cannot be opened.
    virtual std::unique_ptr<Port> open(const Target &target, int baud = 0) = 0;
    // The printer queues installed; empty when none or when CUPS cannot tell.
    virtual QStringList printers() = 0;
};

// The ports in use (the system's unless a test replaced them).
Ports &ports();
// Replaces them and returns the previous ones; null puts the system's back.
std::unique_ptr<Ports> setPorts(std::unique_ptr<Ports> p);

class SystemPorts : public Ports {
public:
    // The programs are run with argument lists, never through a shell.
    explicit SystemPorts(QString lpProgram = QStringLiteral("lp"), QString lpstatProgram = QStringLiteral("lpstat"),
                         int timeoutMs = 5000);
    std::unique_ptr<Port> open(const Target &target, int baud = 0) override;
    QStringList printers() override;

private:
    QString m_lp;
    QString m_lpstat;
    int m_timeoutMs;
};

} // namespace devices
