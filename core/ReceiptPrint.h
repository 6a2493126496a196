// Receipts on small receipt printers from a receipt format (an INI text with
// the sections Public, Title, Data and Footer), and the cash-drawer kick.
// Widths and the bytes sent are GBK: a Chinese character counts two bytes.
#pragma once

#include "DataModuleState.h"
#include "platform/devices/Ports.h"

#include <QByteArray>
#include <QString>

class QWidget;
namespace db {
class Connection;
class Dataset;
}
namespace ini {
class IniFile;
}

namespace core {

// A line of a receipt format's Title, Data or Footer as the format means
// it: one pair of surrounding quotes, which keeps a line's leading or
// trailing blanks in the file, is taken off (as Windows reads such files).
QString ReceiptFormatLine(const ini::IniFile &format, const QString &section, const QString &key);
// The value to store for a line so that ReceiptFormatLine reads it back
// unchanged: quoted when it has blanks at either end or surrounding quotes.
QString ReceiptFormatValue(const QString &line);

// Where port names lead: the device file set for a port in Default.ini
// [Devices] (COM1=/dev/ttyUSB0), else the default device of its number.
devices::DeviceSetting portSettings(const ini::IniFile *defaultIni);

class ReceiptPrinter {
public:
    ReceiptPrinter(db::Connection &c, const LoginState &login, const HostInfo &host, const MachineSettings &machine,
                   const AccountSetOptions &options, devices::DeviceSetting portSetting = {});

    // One template line with its fields replaced, as GBK bytes (no line end).
    // Head and foot lines take the first line row; a row the lines lack
    // reads as empty. A field of a column the dataset lacks throws db::DbError.
    QByteArray expandLine(const db::Dataset &header, const db::Dataset &lines, int lineRow, const QString &line,
                          QString *outside = nullptr) const;
    // The whole receipt as sent to the printer; the characters GBK lacks
    // (sent as "?") are added to outside.
    QByteArray receiptBytes(const db::Dataset &header, const db::Dataset &lines, ini::IniFile &format,
                            QString *outside = nullptr) const;
    // Prints one receipt; every failure is shown ("打印失败！原因：" + why)
    // and answers false, and then nothing was printed. Characters GBK lacks
    // print as "?" and are named in a message after the receipt.
    bool print(QWidget *parent, const db::Dataset &header, const db::Dataset &lines, ini::IniFile &format) const;

private:
    struct Value {
        QString text;
        bool left = true;
    };
    Value fieldValue(const QString &name, const db::Dataset &header, const db::Dataset &lines, int lineRow) const;
    QString lookup(const QString &sql, const QVariantList &params) const;

    db::Connection &m_c;
    const LoginState &m_login;
    const HostInfo &m_host;
    const MachineSettings &m_machine;
    const AccountSetOptions &m_options;
    devices::DeviceSetting m_portSetting;
};

// Said after a receipt whose characters GBK lacks were printed as "?".
QString outsideGbkMessage(const QString &characters);

// The drawer-kick bytes chosen by the number in the first two characters of
// the drawer code (variant 4 when they are no number or no variant).
QByteArray drawerKick(const QString &drawerCode);

// Kicks the drawer on the configured port: LPT, USB, a printer ("驱动"), COM,
// or the configured program ("指令"). Shows every failure itself and answers
// whether the kick went out.
bool openCashDrawer(QWidget *parent, const MachineSettings &machine, const devices::DeviceSetting &portSetting = {});

} // namespace core
