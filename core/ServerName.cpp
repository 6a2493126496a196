/*
 * Splits a server name into host and port, and decides how strictly the link to that host is
 * encrypted. serverSslMode asks isLoopbackHost first, so the setting counts only for other hosts.
 * serverLinkFailure takes the mode chosen there and, when it is not empty, explains encryption
 * errors in its terms.
 */
#include "ServerName.h"

#include <QHostAddress>

namespace core {

namespace {

// A port text; 0 when it is none.
int portOf(const QString &text)
{
    // The result 0 tells splitServerName to keep the port it has and leave the text uncut.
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
        // "db1,5433" gives db1 and 5433; in "db1,abc" the text after the comma is no port, so the
        // whole stays the host.
        if (const int p = portOf(s.mid(comma + 1))) {
            a.port = p;
            s = s.left(comma).trimmed();
        }
    }
    // "[fe80::1]:5433" gives fe80::1 and 5433. The early return keeps the address's own colons out
    // of the count below.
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

bool isLoopbackHost(const QString &host)
{
    const QString h = host.trimmed();
    if (h.isEmpty() || h.startsWith(QLatin1Char('/')) || h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A name that is no literal address parses to null and counts as remote; nothing is looked up.
    const QHostAddress a(h);
    return !a.isNull() && a.isLoopback();
}

QString serverTlsCaption(const QString &setting)
{
    return setting == QLatin1String(RelaxedServerTls) ? QStringLiteral("只加密") : QStringLiteral("验证证书");
}

QString serverSslMode(const QString &host, const QString &setting)
{
    if (isLoopbackHost(host))
        return {};
    // Any setting but "require", an unknown one included, ends in full verification.
    return setting.trimmed() == QLatin1String(RelaxedServerTls) ? QString::fromLatin1(RelaxedServerTls)
                                                                  : QStringLiteral("verify-full");
}

QString serverLinkFailure(const QString &error, const QString &sslMode)
{
    // Without a mode the link was not encrypted by setting, so the error passes unchanged.
    if (sslMode.isEmpty()
        || (!error.contains(QLatin1String("SSL"), Qt::CaseInsensitive) && !error.contains(QLatin1String("certificate"), Qt::CaseInsensitive)))
        return error;
    const bool relaxed = sslMode == QLatin1String(RelaxedServerTls);
    QString hint = QStringLiteral("\r\n\r\n网络账套只经加密连接访问服务器，不加密的连接不会建立。该账套的[加密连接]是[")
                   + serverTlsCaption(sslMode) + QStringLiteral("]：");
    if (relaxed)
        return error + hint + QStringLiteral("请在服务器上启用SSL。");
    return error + hint
           + QStringLiteral("服务器须启用SSL，并出示与其地址相符、由本机信任的根证书(~/.postgresql/root.crt)签发的证书；"
                            "没有证书的局域网可在[账套管理]中把该账套的[加密连接]改为[只加密]。");
}

} // namespace core
