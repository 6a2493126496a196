#include "HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>

namespace membership {

namespace {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// Qt's error texts name the whole address; keep its origin only.
QString scrubbed(const QString &text)
{
    static const QRegularExpression url(QStringLiteral("https?://[^\\s]+"), QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = url.match(out, from)).hasMatch()) {
        const QString shown = shownAddress(QUrl(m.captured(0)));
        out.replace(m.capturedStart(), m.capturedLength(), shown);
        from = m.capturedStart() + shown.size();
    }
    return out;
}

} // namespace

QString replyText(const HttpReply &reply)
{
    const qsizetype at = reply.contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        const QByteArray name = reply.contentType.mid(at + 8).split(';').value(0).trimmed().replace('"', "");
        QStringDecoder named(name.constData());
        if (named.isValid())
            return named.decode(reply.body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(reply.body);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    return gbk.decode(reply.body);
}

QString shownAddress(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::StripTrailingSlash);
}

HttpReply httpFetch(const HttpRequest &request)
{
    HttpReply out;
    QNetworkAccessManager nam;
    QNetworkRequest req(request.url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    if (!request.userAgent.isEmpty())
        req.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    req.setMaximumRedirectsAllowed(5);
    req.setTransferTimeout(std::max(1, request.timeoutSec) * 1000);
    QNetworkReply *reply = request.post ? nam.post(req, request.body) : nam.get(req);
    QString refusedRedirect;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&, reply](const QUrl &to) {
        const QUrl target = request.url.resolved(to);
        if (sameOrigin(request.url, target)) {
            emit reply->redirectAllowed();
        } else {
            refusedRedirect = shownAddress(target);
            reply->abort();
        }
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!refusedRedirect.isEmpty()) {
        out.error = QStringLiteral("服务器要求转到其他网站[%1]，已拒绝。").arg(refusedRedirect);
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        out.error = QStringLiteral("连接[%1]超时。").arg(shownAddress(request.url));
    } else if (reply->error() != QNetworkReply::NoError) {
        out.error = scrubbed(reply->errorString());
    } else {
        out.ok = true;
        out.body = reply->readAll();
        out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    }
    reply->deleteLater();
    return out;
}

} // namespace membership
