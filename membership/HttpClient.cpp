/*
 * Fetches one address over HTTP/1.1 and waits for the result, following redirects within the same
 * origin. httpFetch makes a new Exchange per hop, all under one deadline. Exchange::run opens the
 * socket and spins a local event loop whose signals drive the steps: send writes the request,
 * readAvailable collects bytes, readHeaders interprets the head and takeBody gathers the body. An
 * exchange normally ends in finish or fail, which set m_done and quit the loop. replyText turns
 * the received bytes into text.
 */
#include "HttpClient.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMap>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace membership {

namespace {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// Error texts may name the whole address; keep its origin only.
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

// Tries the charset named in the content type, then UTF-8, then GBK. An unknown charset name falls
// through to the guesses.
QString replyText(const HttpReply &reply)
{
    const qsizetype at = reply.contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        // Lowering the case keeps the length, so the position fits the original too; 8 is the
        // length of "charset=". From charset="GBK"; x=1 this leaves GBK.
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

namespace {

// Limits the reply head and also an unfinished line between chunks.
constexpr qint64 kHeaderLimit = 64 * 1024;
constexpr int kRedirects = 5;

// An empty error means the exchange succeeded; status may be set even beside an error. A header
// that is repeated keeps its last value.
struct Answer {
    QString error;
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// One exchange on a connection of this thread, read as it arrives and no
// further than the limits: the socket holds at most a small buffer, so a
// server sending without end costs no memory, and the deadline ends the
// wait however slowly it sends.
class Exchange {
public:
    Exchange(const HttpRequest &r, const QUrl &url, bool post, const QByteArray &body, const QDeadlineTimer &deadline)
        : m_request(r), m_url(url), m_post(post), m_body(body), m_deadline(deadline)
    {
    }

    // Serves for one call only, as the flags and buffers are not reset. The loop is declared after
    // the socket and so destroyed first, which drops the connections before the socket goes.
    Answer run()
    {
        const bool tls = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        std::unique_ptr<QTcpSocket> socket = tls ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
        m_socket = socket.get();
        m_socket->setReadBufferSize(64 * 1024);
        QEventLoop loop;
        m_loop = &loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [this] { fail(timedOut()); });
        // On a later hop the time may already be used up; the minimum of 1 ms then makes the
        // timeout come almost at once.
        deadline.start(std::max<qint64>(1, m_deadline.remainingTime()));
        QObject::connect(m_socket, &QAbstractSocket::readyRead, &loop, [this] { readAvailable(); });
        QObject::connect(m_socket, &QAbstractSocket::disconnected, &loop, [this] { closed(); });
        QObject::connect(m_socket, &QAbstractSocket::errorOccurred, &loop, [this](QAbstractSocket::SocketError e) {
            // The server closing the connection can be the normal end of a reply, so closed()
            // decides whether it was complete.
            if (e == QAbstractSocket::RemoteHostClosedError)
                closed();
            else
                fail(scrubbed(m_socket->errorString()));
        });
        const quint16 port = quint16(m_url.port(tls ? 443 : 80));
        if (tls) {
            auto *ssl = static_cast<QSslSocket *>(m_socket);
            // Over TLS the request waits for the finished handshake, not merely for the
            // connection.
            QObject::connect(ssl, &QSslSocket::encrypted, &loop, [this] { send(); });
            ssl->connectToHostEncrypted(m_url.host(), port);
        } else {
            QObject::connect(m_socket, &QAbstractSocket::connected, &loop, [this] { send(); });
            m_socket->connectToHost(m_url.host(), port);
        }
        // A failure may be reported during the connect call itself. quit() has no effect on a loop
        // not yet running, so without this check the wait would last until the deadline. User
        // input is held back meanwhile, while sockets and timers go on.
        if (!m_done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_socket->abort();
        return m_answer;
    }

private:
    QString timedOut() const { return QStringLiteral("连接[%1]超时。").arg(shownAddress(m_url)); }
    QString tooLarge() const
    {
        return QStringLiteral("服务器[%1]的回复超过%2字节，已中止。").arg(shownAddress(m_url)).arg(m_request.maxReplyBytes);
    }
    QString broken() const { return QStringLiteral("服务器[%1]的回复不完整。").arg(shownAddress(m_url)); }

    void finish()
    {
        m_done = true;
        m_loop->quit();
    }
    // The first outcome counts; later signals are ignored. A partial body is dropped, so an error
    // never comes with half a reply.
    void fail(const QString &error)
    {
        if (m_done)
            return;
        m_answer.error = error;
        m_answer.body.clear();
        finish();
    }

    void send()
    {
        QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        // The request line needs a path: an empty one becomes "/", and "?a=1" becomes "/?a=1".
        if (target.isEmpty() || target.startsWith('?'))
            target.prepend('/');
        QByteArray head = (m_post ? "POST " : "GET ") + target + " HTTP/1.1\r\n";
        head += "Host: " + m_url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
        if (!m_request.userAgent.isEmpty())
            head += "User-Agent: " + m_request.userAgent.toUtf8() + "\r\n";
        head += "Content-Type: " + m_request.contentType + "\r\n";
        if (m_post)
            head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        // No compression is asked for because the body is not unpacked here, and the closing
        // connection marks the end of a body that has no length.
        head += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
        m_socket->write(head + (m_post ? m_body : QByteArray()));
    }

    void readAvailable()
    {
        while (!m_done && m_socket->bytesAvailable() > 0) {
            if (!m_headersRead) {
                // At most one byte beyond the limit is read, enough to notice the excess: with
                // 65536 bytes pending one more is requested, and 65537 without a blank line fails.
                m_pending += m_socket->read(kHeaderLimit + 1 - m_pending.size());
                const qsizetype end = m_pending.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (m_pending.size() > kHeaderLimit)
                        fail(broken());
                    continue;
                }
                if (!readHeaders(m_pending.left(end)))
                    return;
                // Bytes behind the blank line already belong to the body. takeBody runs even if
                // there are none, so a reply with Content-Length 0 finishes here.
                m_pending.remove(0, end + 4);
                takeBody();
                continue;
            }
            m_pending += m_socket->read(64 * 1024);
            takeBody();
        }
    }

    bool readHeaders(const QByteArray &text)
    {
        const QList<QByteArray> lines = text.split('\n');
        const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
        bool ok = false;
        m_answer.status = status.value(1).toInt(&ok);
        if (!status.value(0).startsWith("HTTP/1.") || !ok) {
            fail(broken());
            return false;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                m_answer.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        m_headersRead = true;
        // Chunked coding takes precedence, and a Content-Length beside it is ignored. A length
        // above the limit is refused below before the body is collected.
        m_chunked = m_answer.headers.value("transfer-encoding").toLower().contains("chunked");
        if (m_answer.headers.contains("content-length") && !m_chunked) {
            m_length = m_answer.headers.value("content-length").toLongLong(&ok);
            if (!ok || m_length < 0) {
                fail(broken());
                return false;
            }
            if (m_length > m_request.maxReplyBytes) {
                fail(tooLarge());
                return false;
            }
        }
        return true;
    }

    void addBody(const QByteArray &bytes)
    {
        m_answer.body += bytes;
        if (m_answer.body.size() > m_request.maxReplyBytes)
            fail(tooLarge());
    }

    // The body so far: by its length, by chunks, or up to the close.
    void takeBody()
    {
        if (!m_chunked) {
            // Bytes beyond the stated length are dropped: with length 10, 7 stored and 5 pending,
            // 3 are taken and 2 discarded. Without a length everything pending is taken.
            const qint64 want = m_length >= 0 ? m_length - m_answer.body.size() : m_pending.size();
            addBody(m_pending.left(want));
            m_pending.clear();
            if (!m_done && m_length >= 0 && m_answer.body.size() >= m_length)
                finish();
            return;
        }
        // m_chunkLeft is the state: above 0 is data still due, -2 the line end after data, 0 a
        // size line, or trailers once m_lastChunk is set. For "5\r\nhello\r\n0\r\n\r\n" it goes 5,
        // -2, 0; then size 0 sets m_lastChunk and the empty line finishes.
        while (!m_done) {
            if (m_chunkLeft > 0) {
                const QByteArray part = m_pending.left(m_chunkLeft);
                m_pending.remove(0, part.size());
                m_chunkLeft -= part.size();
                addBody(part);
                if (m_chunkLeft > 0)
                    return;
                m_chunkLeft = -2; // the line end after the data
                continue;
            }
            const qsizetype eol = m_pending.indexOf("\r\n");
            if (eol < 0) {
                if (m_pending.size() > kHeaderLimit)
                    fail(broken());
                return;
            }
            const QByteArray line = m_pending.left(eol).trimmed();
            m_pending.remove(0, eol + 2);
            if (m_chunkLeft == -2) {
                m_chunkLeft = 0;
                continue;
            }
            if (m_lastChunk) {
                if (line.isEmpty())
                    finish(); // the end of the trailers
                continue;
            }
            bool ok = false;
            // Sizes are hexadecimal and may carry an extension after a semicolon: "1A;x=1" gives
            // 26.
            const qint64 size = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(broken());
                return;
            }
            // Compared with the room left rather than by adding, so a huge size cannot overflow.
            // With a limit of 100 and 80 stored, a chunk of 30 is refused before its data is read.
            if (size > m_request.maxReplyBytes - m_answer.body.size()) {
                fail(tooLarge());
                return;
            }
            if (size == 0)
                m_lastChunk = true;
            else
                m_chunkLeft = size;
        }
    }

    void closed()
    {
        if (m_done)
            return;
        // Data may still lie in the socket's buffer when the close is reported, so it is read
        // before completeness is judged.
        readAvailable();
        if (m_done)
            return;
        // Only a body without length and chunks ends with the connection.
        if (!m_headersRead || m_chunked || (m_length >= 0 && m_answer.body.size() < m_length))
            fail(m_headersRead ? broken() : scrubbed(m_socket->errorString()));
        else
            finish();
    }

    const HttpRequest &m_request;
    QUrl m_url;
    bool m_post;
    QByteArray m_body;
    QDeadlineTimer m_deadline;
    QTcpSocket *m_socket = nullptr;
    QEventLoop *m_loop = nullptr;
    Answer m_answer;
    QByteArray m_pending;
    bool m_done = false, m_headersRead = false, m_chunked = false, m_lastChunk = false;
    // -1 means that no Content-Length applies.
    qint64 m_length = -1;
    qint64 m_chunkLeft = 0;
};

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

HttpReply httpFetch(const HttpRequest &request)
{
    HttpReply out;
    // One deadline covers all hops, so redirects do not extend the wait; a timeout of 0 or less
    // counts as one second.
    const QDeadlineTimer deadline(std::max(1, request.timeoutSec) * 1000);
    QUrl url = request.url;
    bool post = request.post;
    QByteArray body = request.body;
    for (int hop = 0;; ++hop) {
        Answer a = Exchange(request, url, post, body, deadline).run();
        out.status = a.status;
        if (!a.error.isEmpty()) {
            out.error = a.error;
            return out;
        }
        if (isRedirect(a.status) && a.headers.contains("location")) {
            const QUrl target = url.resolved(QUrl::fromEncoded(a.headers.value("location")));
            if (!sameOrigin(request.url, target)) {
                out.error = QStringLiteral("服务器要求转到其他网站[%1]，已拒绝。").arg(shownAddress(target));
                return out;
            }
            // Hops 0 to 4 may be followed and a redirect at hop 5 is refused, which makes at most
            // six requests.
            if (hop >= kRedirects) {
                out.error = QStringLiteral("服务器[%1]转向次数过多。").arg(shownAddress(request.url));
                return out;
            }
            // As browsers do: a form posted on is fetched after 301, 302 and 303.
            if (a.status != 307 && a.status != 308) {
                post = false;
                body.clear();
            }
            url = target;
            continue;
        }
        // The error reply's body is not passed on; the caller gets the status and the message.
        if (a.status >= 400) {
            out.error = QStringLiteral("服务器[%1]回复错误%2。").arg(shownAddress(request.url)).arg(a.status);
            return out;
        }
        out.ok = true;
        out.body = a.body;
        out.contentType = a.headers.value("content-type");
        return out;
    }
}

} // namespace membership
