#include "ServerName.h"

namespace core {

namespace {

// A port text; 0 when it is none.
int portOf(const QString &text)
{
    bool ok = false;
    const int p = text.trimmed().toInt(&ok);
    return ok && p > 0 && p < 65536 ? p : 0;
}

} // namespace

ServerAddress splitServerName(const QString &serverName)
{
    ServerAddress a;
    QString s = serverName.trimmed();
    // A comma always separates the port, whatever the host looks like.
    const int comma = s.lastIndexOf(QLatin1Char(','));
    if (comma > 0) {
        if (const int p = portOf(s.mid(comma + 1))) {
            a.port = p;
            s = s.left(comma).trimmed();
        }
    }
    if (s.startsWith(QLatin1Char('['))) {
        const int close = s.indexOf(QLatin1Char(']'));
        if (close > 0) {
            const QString tail = s.mid(close + 1).trimmed();
            if (tail.startsWith(QLatin1Char(':')))
                if (const int p = portOf(tail.mid(1)))
                    a.port = p;
            a.host = s.mid(1, close - 1).trimmed();
            return a;
        }
    }
    // One colon is "host:port"; more are an IPv6 address without a port.
    if (s.count(QLatin1Char(':')) == 1) {
        const int colon = s.indexOf(QLatin1Char(':'));
        if (const int p = portOf(s.mid(colon + 1))) {
            a.port = p;
            s = s.left(colon).trimmed();
        }
    }
    a.host = s;
    return a;
}

} // namespace core
