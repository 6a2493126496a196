/*
 * Turns a port name or queue into a Target and opens it as one of three kinds of Port. Device
 * files and serial ports send bytes at each write, while a printer job gathers them and runs lp at
 * close. Failures to open, write or hand over a job are thrown as DeviceError with the port, queue
 * or program in the text. The Ports object in use lives in one static slot, which ports() fills
 * with SystemPorts when it is empty.
 */
#include "Ports.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>

namespace devices {

// The base class gets the text as UTF-8 for what(); message() keeps the QString for display.
DeviceError::DeviceError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

// Normalises the name as well as finding the device: " com03 " becomes number 3, name "COM3" and
// device /dev/ttyS2.
std::optional<Target> portTarget(const QString &name, const DeviceSetting &setting)
{
    static const QRegularExpression re(QStringLiteral("^(COM|LPT|USB)(\\d*)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(name.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QString prefix = m.captured(1).toUpper();
    bool ok = true;
    // A bare "USB" counts as 1, a bare "COM" or "LPT" as 0, which the next test refuses along with
    // "COM0". Digits too large for an int clear ok and are refused too.
    const int number = m.captured(2).isEmpty() ? (prefix == QLatin1String("USB") ? 1 : 0) : m.captured(2).toInt(&ok);
    if (!ok || number < 1)
        return std::nullopt;
    Target t;
    t.number = number;
    t.name = prefix + QString::number(number);
    const QString n1 = QString::number(number - 1);
    if (prefix == QLatin1String("COM")) {
        t.kind = PortKind::Serial;
        t.device = QStringLiteral("/dev/ttyS") + n1;
    } else if (prefix == QLatin1String("LPT")) {
        t.kind = PortKind::Parallel;
        t.device = QStringLiteral("/dev/lp") + n1;
    } else {
        t.kind = PortKind::Usb;
        t.device = QStringLiteral("/dev/usb/lp") + n1;
    }
    if (setting) {
        // The setting is asked with the normalised name, so "com2" and "COM02" both look up
        // "COM2"; a blank answer leaves the default device.
        const QString set = setting(t.name).trimmed();
        if (!set.isEmpty())
            t.device = set;
    }
    return t;
}

// The queue name is not checked here but when the PrinterJob is built; an empty one stands for the
// default printer.
Target printerTarget(const QString &queue)
{
    Target t;
    t.kind = PortKind::Printer;
    t.name = queue.trimmed();
    return t;
}

bool isPrinterName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : name)
        if (!c.isPrint() || c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('#'))
            return false;
    return true;
}

namespace {

class FilePort : public Port {
public:
    explicit FilePort(const Target &t) : m_file(t.device), m_name(t.name)
    {
        // ExistingOnly: a missing device must fail, not become a new file.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered))
            throw DeviceError(m_name + QStringLiteral(" (") + m_file.fileName() + QStringLiteral("): ") + m_file.errorString());
    }
    void write(const QByteArray &bytes) override
    {
        // A short write counts as a failure, since part of a receipt or command is no use to the
        // device.
        if (m_file.write(bytes) != bytes.size())
            throw DeviceError(m_name + QStringLiteral(": ") + m_file.errorString());
    }
    void close() override
    {
        const bool ok = m_file.flush();
        m_file.close();
        if (!ok)
            throw DeviceError(m_name + QStringLiteral(": ") + m_file.errorString());
    }

private:
    QFile m_file;
    QString m_name;
};

class SerialPort : public Port {
public:
    SerialPort(const Target &t, int baud, int timeoutMs) : m_name(t.name), m_timeoutMs(timeoutMs)
    {
        m_port.setPortName(t.device);
        if (!m_port.open(QIODevice::WriteOnly))
            throw DeviceError(m_name + QStringLiteral(" (") + t.device + QStringLiteral("): ") + m_port.errorString());
        // Set after opening; a rate of 0 or less leaves the port as it is.
        if (baud > 0 && !m_port.setBaudRate(baud))
            throw DeviceError(m_name + QStringLiteral(": ") + m_port.errorString());
    }
    void write(const QByteArray &bytes) override
    {
        if (m_port.write(bytes) != bytes.size())
            throw DeviceError(m_name + QStringLiteral(": ") + m_port.errorString());
        // QSerialPort's write just fills a buffer, so this loop waits until it has drained. The
        // timeout applies to each wait, not to the whole: a long text may take longer than
        // m_timeoutMs as long as bytes keep moving.
        while (m_port.bytesToWrite() > 0)
            if (!m_port.waitForBytesWritten(m_timeoutMs))
                throw DeviceError(m_name + QStringLiteral(": ") + m_port.errorString());
    }
    // Nothing is left to wait for, as write returns only once its bytes have left the buffer.
    void close() override { m_port.close(); }

private:
    QSerialPort m_port;
    QString m_name;
    int m_timeoutMs;
};

// The bytes are collected and given to lp at close, so a job is printed
// whole or not at all.
class PrinterJob : public Port {
public:
    PrinterJob(const Target &t, QString lp, int timeoutMs) : m_queue(t.name), m_lp(std::move(lp)), m_timeoutMs(timeoutMs)
    {
        // Checked before any bytes are collected, because the name later becomes an argument of
        // lp. Empty is allowed and leaves out -d.
        if (!m_queue.isEmpty() && !isPrinterName(m_queue))
            throw DeviceError(QStringLiteral("打印机名称无效：") + m_queue);
    }
    void write(const QByteArray &bytes) override { m_bytes += bytes; }
    // For a queue "bar" this runs "lp -d bar -o raw" with the bytes on standard input; raw keeps
    // CUPS from converting the printer commands. An object destroyed without close prints nothing.
    void close() override
    {
        QStringList args;
        if (!m_queue.isEmpty())
            args << QStringLiteral("-d") << m_queue;
        args << QStringLiteral("-o") << QStringLiteral("raw");
        QProcess p;
        p.start(m_lp, args);
        if (!p.waitForStarted(m_timeoutMs))
            throw DeviceError(m_lp + QStringLiteral(": ") + p.errorString());
        p.write(m_bytes);
        // lp reads its input to the end, so without this it would wait for more until the timeout.
        p.closeWriteChannel();
        if (!p.waitForFinished(m_timeoutMs)) {
            p.kill();
            // Gives the killed process a second to end before the QProcess is destroyed.
            p.waitForFinished(1000);
            throw DeviceError(m_lp + QStringLiteral(": ") + p.errorString());
        }
        // A normal exit with a code other than 0 means lp refused the job, for instance for an
        // unknown queue; its own error output becomes the message.
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw DeviceError(m_lp + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        m_bytes.clear();
    }

private:
    QString m_queue;
    QString m_lp;
    int m_timeoutMs;
    QByteArray m_bytes;
};

std::unique_ptr<Ports> &installed()
{
    static std::unique_ptr<Ports> p;
    return p;
}

} // namespace

SystemPorts::SystemPorts(QString lpProgram, QString lpstatProgram, int timeoutMs)
    : m_lp(std::move(lpProgram)), m_lpstat(std::move(lpstatProgram)), m_timeoutMs(timeoutMs)
{
}

// Any failure to run lpstat, or an error code from it, gives an empty list instead of an
// exception.
QStringList SystemPorts::printers()
{
    QProcess p;
    p.start(m_lpstat, {QStringLiteral("-e")});
    if (!p.waitForStarted(m_timeoutMs) || !p.waitForFinished(m_timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    QStringList names;
    // The output holds one queue per line; the last line end leaves an empty piece, which is
    // skipped.
    for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            names << line.trimmed();
    return names;
}

std::unique_ptr<Port> SystemPorts::open(const Target &target, int baud)
{
    switch (target.kind) {
    case PortKind::Serial:
        return std::make_unique<SerialPort>(target, baud, m_timeoutMs);
    case PortKind::Parallel:
    case PortKind::Usb:
        return std::make_unique<FilePort>(target);
    case PortKind::Printer:
        // Leaves the switch for the PrinterJob below, so the function returns a port on every
        // path.
        break;
    }
    return std::make_unique<PrinterJob>(target, m_lp, m_timeoutMs);
}

// The reference is good until setPorts next replaces the object, so callers should not keep it.
Ports &ports()
{
    auto &p = installed();
    if (!p)
        p = std::make_unique<SystemPorts>();
    return *p;
}

std::unique_ptr<Ports> setPorts(std::unique_ptr<Ports> p)
{
    auto previous = std::move(installed());
    installed() = std::move(p);
    return previous;
}

} // namespace devices
