// The sign-in window's clock: the database server's time read once a
// second on a connection of its own in a thread of its own, so a slow
// server never stalls the window; a tick while a read is still running is
// skipped.
#pragma once

#include "platform/db/Connection.h"

#include <QDateTime>
#include <QObject>
#include <QThread>
#include <atomic>

namespace membership {

class ServerClock : public QObject {
    Q_OBJECT
public:
    explicit ServerClock(const db::ConnectionParams &params, QObject *parent = nullptr);
    ~ServerClock() override;

    // Asks for the time unless a read is under way; false when skipped.
    bool tick();
    bool busy() const { return m_busy.load(); }

signals:
    void timeRead(const QDateTime &serverNow);

private:
    class Reader;
    QThread m_thread;
    Reader *m_reader;
    std::atomic<bool> m_busy{false};
};

} // namespace membership
