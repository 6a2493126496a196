// A stand-in web server for tests of HTTP clients: it listens on a free
// port of 127.0.0.1 (or the one given), records every request (method,
// path with query as sent, headers, body) and answers each from a queue of
// scripted replies
// (status, headers, body; or no answer at all, for time-outs). It is served
// by whatever event loop the client under test runs, so a client that
// waits in a local loop needs no thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <deque>

class QTcpServer;
class QTcpSocket;

namespace rtest {

class StandInHttp : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method, target; // target: path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool silent = false; // never answers (the client times out)
    };

    // port 0: a free one.
    explicit StandInHttp(quint16 port = 0);
    ~StandInHttp() override;

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    quint16 port() const;
    // Queues a reply; with no reply queued, requests get 200 and an empty body.
    StandInHttp &reply(const QByteArray &body, int status = 200);
    StandInHttp &redirect(const QString &location, int status = 302);
    StandInHttp &silence();
    const QList<Request> &requests() const { return m_requests; }

signals:
    void served(const rtest::StandInHttp::Request &request);

private:
    void serve(QTcpSocket *s);

    QTcpServer *m_server;
    std::deque<Reply> m_replies;
    QList<Request> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace rtest
