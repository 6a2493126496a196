// The HTTP client of the SMS gateways and the notice service: one request
// at a time, waited for while the window keeps painting. TLS certificates
// are always verified, a redirect is followed only to the same scheme,
// host and port. The time-out is the installation's and bounds the whole
// call, however slowly a server sends; a reply larger than the limit is cut
// off as it arrives, never read whole. Errors never carry the request's
// address (its query holds the account).
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace membership {

struct HttpReply {
    bool ok = false;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QString error; // what went wrong, without the address's query
};

// The body as text: in the charset the reply names, else UTF-8 when it
// reads as such, else GBK (what the gateways answer in).
QString replyText(const HttpReply &reply);

struct HttpRequest {
    QUrl url;
    bool post = false;
    QByteArray body;
    QByteArray contentType = "application/x-www-form-urlencoded";
    QString userAgent;
    int timeoutSec = 15; // the whole call: connecting, sending and the reply
    // The gateways answer a line and the notice service a small object.
    qint64 maxReplyBytes = 1024 * 1024;
};

HttpReply httpFetch(const HttpRequest &request);

// The address as it may be shown: scheme, host and port only.
QString shownAddress(const QUrl &url);

} // namespace membership
