/*
 * Replaces a dynamic server name with the address a web service returns for it. ResolveServerName
 * normalises the name, asks CallService and checks the shape of the answer. CallService uses the
 * function given to setFetch, or httpGet while none is set.
 */
#include "DynaseekHelper.h"

#include "DMForm.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace DynaseekHelper {

namespace {

Fetch &fetcher()
{
    static Fetch f;
    return f;
}

QString httpGet(const QString &url)
{
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Win64; x64; Trident/5.0)");
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setTransferTimeout(10000);
    QNetworkReply *reply = nam.get(req);
    // The local loop turns the asynchronous request into a blocking call. A transfer that stalls
    // for 10 seconds is aborted, which also emits finished and ends the loop. Other events of this
    // thread are still handled meanwhile.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QString body = reply->error() == QNetworkReply::NoError ? QString::fromUtf8(reply->readAll()) : QString();
    reply->deleteLater();
    return body;
}

// A host name or IPv4/IPv6 address, optionally with a port.
bool isHostAnswer(const QString &s)
{
    static const QRegularExpression re(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,62})(?:\\.[A-Za-z0-9-]{1,63})*|\\[[0-9A-Fa-f:.]+\\])(?:[:,][0-9]{1,5})?$"));
    return re.match(s).hasMatch();
}

} // namespace

void setFetch(Fetch f)
{
    fetcher() = std::move(f);
}

QString CallService(const QString &method, const QString &query)
{
    // The query is appended as it stands, so callers must percent-encode their values first.
    const QString url = DM().Login.ServiceBaseURL + QStringLiteral("/Api/ErpUser/") + method + QLatin1Char('?') + query;
    return fetcher() ? fetcher()(url) : httpGet(url);
}

bool ResolveServerName(QString &serverName)
{
    serverName = serverName.trimmed().toLower();
    // Any other name is returned trimmed and in lower case, without a request.
    if (!serverName.contains(QLatin1String(".org")) && !serverName.contains(QLatin1String(".top")))
        return false;
    QString host = serverName, tail;
    // "srv.org,1433" splits into host "srv.org" and tail ",1433"; only the host is sent, and the
    // tail is put back behind the answer.
    const int comma = serverName.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        tail = serverName.mid(comma);
        host = serverName.left(comma).trimmed();
    }
    const QString answer = CallService(QStringLiteral("GetServerDynIp"),
                                       QStringLiteral("compCode=") + QString::fromLatin1(QUrl::toPercentEncoding(host))).trimmed();
    // Only an address may come back: the answer becomes part of a connection.
    if (answer == QLatin1String("null") || (!answer.isEmpty() && !isHostAnswer(answer)))
        return true;
    serverName = answer + tail;
    return false;
}

} // namespace DynaseekHelper
