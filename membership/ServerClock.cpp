/*
 * Reads the server time in a worker thread and reports it by signal. tick() claims the busy flag
 * and queues a read; the reader clears the flag whether or not the read worked, so one failure
 * cannot block later ticks. The signal is emitted from the worker thread, so with a default
 * connection a receiver in another thread gets it queued.
 */
#include "ServerClock.h"

#include <QMetaObject>
#include <memory>

namespace membership {

class ServerClock::Reader : public QObject {
public:
    Reader(db::ConnectionParams params, ServerClock *clock) : m_params(std::move(params)), m_clock(clock) {}

    void read()
    {
        QDateTime now;
        try {
            // Opened at the first read, inside the worker thread, and kept for later ones.
            if (!m_c) {
                m_c = std::make_unique<db::Connection>();
                m_c->open(m_params);
            }
            now = db::toDateTime(m_c->scalar(QStringLiteral("select ") + m_c->dialect().now()));
        } catch (const db::DbError &) {
            // Dropping the connection makes the next read open a fresh one; this read just emits
            // nothing.
            m_c.reset();
        }
        m_clock->m_busy = false;
        if (now.isValid())
            emit m_clock->timeRead(now);
    }
    void finish() { m_c.reset(); }

private:
    db::ConnectionParams m_params;
    ServerClock *m_clock;
    std::unique_ptr<db::Connection> m_c;
};

ServerClock::ServerClock(const db::ConnectionParams &params, QObject *parent)
    : QObject(parent), m_reader(new Reader(params, this))
{
    m_reader->moveToThread(&m_thread);
    m_thread.start();
}

ServerClock::~ServerClock()
{
    // Waits for a read already queued or running, then closes the connection in the thread that
    // opened it. This must come before quit(), since a stopped event loop would never run the call
    // and the wait would not end.
    QMetaObject::invokeMethod(m_reader, [r = m_reader] { r->finish(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_reader;
}

bool ServerClock::tick()
{
    bool expected = false;
    // Test and set in one atomic step, so two ticks cannot both queue a read.
    if (!m_busy.compare_exchange_strong(expected, true))
        return false;
    QMetaObject::invokeMethod(m_reader, [r = m_reader] { r->read(); }, Qt::QueuedConnection);
    return true;
}

} // namespace membership
