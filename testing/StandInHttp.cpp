/*
 * Serves scripted HTTP replies on the loopback address, driven wholly by socket signals. Bytes
 * gather in a buffer per socket until serve() finds a complete request; it then records the
 * request, emits served() and takes the front entry of the reply queue. A reply has to be in the
 * queue by the time its request is complete, and replies go out in the order they were queued.
 */
#include "StandInHttp.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace rtest {

StandInHttp::StandInHttp(quint16 port) : m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, port);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                // Buffers are keyed by the socket's address, so a stale entry would prefix the
                // bytes of a later socket allocated at the same place.
                m_buffers.remove(s);
                s->deleteLater();
            });
        }
    });
}

StandInHttp::~StandInHttp() = default;

QString StandInHttp::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

quint16 StandInHttp::port() const
{
    return m_server->serverPort();
}

StandInHttp &StandInHttp::reply(const QByteArray &body, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    m_replies.push_back(r);
    return *this;
}

StandInHttp &StandInHttp::redirect(const QString &location, int status)
{
    Reply r;
    r.status = status;
    r.headers.append({"Location", location.toUtf8()});
    m_replies.push_back(r);
    return *this;
}

StandInHttp &StandInHttp::silence()
{
    Reply r;
    r.silent = true;
    m_replies.push_back(r);
    return *this;
}

void StandInHttp::serve(QTcpSocket *s)
{
    QByteArray &buf = m_buffers[s];
    buf += s->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request req;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray l = lines.at(i).trimmed();
        const qsizetype colon = l.indexOf(':');
        if (colon > 0)
            req.headers.insert(l.left(colon).trimmed().toLower(), l.mid(colon + 1).trimmed());
    }
    const int length = req.headers.value("content-length", "0").toInt();
    // With end = 50 and a Content-Length of 10, the request is whole at 64 bytes: the 4 are the
    // blank-line separator.
    if (buf.size() < end + 4 + length)
        return; // the body is still on its way
    req.body = buf.mid(end + 4, length);
    buf.remove(0, end + 4 + length);
    m_requests.append(req);
    // Emitted before the queue is read, so a directly connected slot can still queue the reply to
    // this very request.
    emit served(req);
    Reply r;
    if (!m_replies.empty()) {
        r = m_replies.front();
        m_replies.pop_front();
    }
    if (r.silent)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status < 400 ? " OK" : " Error") + "\r\n";
    for (const auto &[name, value] : r.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Type: text/plain; charset=GBK\r\nContent-Length: " + QByteArray::number(r.body.size())
           + "\r\nConnection: close\r\n\r\n" + r.body;
    s->write(out);
    // Closes only after the pending bytes are written; a silent reply returned above and leaves
    // the connection open.
    s->disconnectFromHost();
}

} // namespace rtest
