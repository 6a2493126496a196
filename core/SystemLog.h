// The system log GG_LOG: who did what, when (server clock) and from which
// computer. Writing it never fails the caller.
#pragma once

#include <QString>

namespace db {
class Connection;
}

namespace core {

struct LogWriter {
    QString operatorCode, operatorName, machineName, machineAddress;
};

// Appends one row; any error (closed connection, a text too long for
// CONTENT) leaves no row and shows nothing.
void WriteLog(db::Connection &c, const LogWriter &who, const QString &text);

} // namespace core
