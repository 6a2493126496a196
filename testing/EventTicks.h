// Counts event-loop turns and elapsed time while a call waits, to show that
// a window keeps painting during a slow operation.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace rtest {

class EventTicks {
public:
    EventTicks()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start(100);
        m_clock.start();
    }
    // Turns of 100 ms seen so far.
    int ticks() const { return m_ticks; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_ticks = 0;
};

} // namespace rtest
