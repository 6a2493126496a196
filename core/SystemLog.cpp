#include "SystemLog.h"

#include "platform/db/Connection.h"

namespace core {

void WriteLog(db::Connection &c, const LogWriter &who, const QString &text)
{
    try {
        // CONTENT holds 30 characters; SQLite would store a longer text that
        // PostgreSQL refuses, so both kinds refuse it here alike.
        if (!c.isOpen() || text.size() > 30)
            return;
        c.exec(QStringLiteral("insert into GG_LOG(BM,MC,LOGIN_TIME,CONTENT,COMPUTER_NAME,COMPUTER_IP) values(?,?,%1,?,?,?)")
                   .arg(c.dialect().now()),
               {who.operatorCode, who.operatorName, text, who.machineName, who.machineAddress});
    } catch (const db::DbError &) {
    }
}

} // namespace core
