/*
 * Starts every worker process before waiting on any, so that they overlap, then reads each one's
 * output after it has ended and sums the "done" lines. The optional callback is interleaved with
 * polling in between, on the calling thread.
 */
#include "CounterRuns.h"

#include "TestAccountSet.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace rtest {

CounterTally runCounters(const QString &program, const db::ConnectionParams &params, int counters, int firstSeed,
                         int rounds, const QStringList &bills, int timeoutMs, const std::function<void()> &meanwhile)
{
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < counters; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, {pgKeywords(params), QString::number(firstSeed + i), QString::number(rounds),
                           bills.join(QLatin1Char(','))});
        running.push_back(std::move(p));
    }
    if (meanwhile) {
        QElapsedTimer clock;
        clock.start();
        // Polls every worker without blocking. waitForFinished(0) also returns false for a process
        // that had already ended, so the state decides whether it still runs.
        auto anyRunning = [&] {
            bool any = false;
            for (auto &p : running)
                any = !p->waitForFinished(0) && p->state() != QProcess::NotRunning ? true : any;
            return any;
        };
        // The time is looked at only between calls, so a long `meanwhile` is never cut short.
        while (anyRunning() && clock.elapsed() < timeoutMs)
            meanwhile();
    }
    CounterTally t;
    for (auto &p : running) {
        if (p->state() != QProcess::NotRunning && !p->waitForFinished(timeoutMs)) {
            ADD_FAILURE() << "a counter did not finish";
            // A killed worker is skipped: its output is not read and adds nothing to the tally.
            p->kill();
            p->waitForFinished();
            continue;
        }
        EXPECT_EQ(p->exitCode(), 0);
        for (const QByteArray &line : p->readAllStandardOutput().split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            // "done 12 3" adds 12 to ok and 3 to conflicts; the empty piece after the last newline
            // is ignored.
            if (text.startsWith(QLatin1String("done "))) {
                t.ok += text.section(QLatin1Char(' '), 1, 1).toInt();
                t.conflicts += text.section(QLatin1Char(' '), 2, 2).toInt();
            } else if (!text.isEmpty()) {
                ADD_FAILURE() << text.toStdString();
            }
        }
    }
    return t;
}

} // namespace rtest
