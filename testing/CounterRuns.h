// The counters of the stress tests: worker processes started at once on one
// PostgreSQL account set, each given its connection, a seed, its rounds and
// the bills. A worker prints "done <ok> <conflicts>" at its end; every other
// line it prints is a failure of the test.
#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace rtest {

struct CounterTally {
    int ok = 0, conflicts = 0;
};

// Runs `counters` workers of the program (seeds firstSeed, firstSeed + 1 …)
// until all have ended (each within timeoutMs) and adds up their tallies.
// `meanwhile`, when given, runs again and again while any worker runs.
CounterTally runCounters(const QString &program, const db::ConnectionParams &params, int counters, int firstSeed,
                         int rounds, const QStringList &bills, int timeoutMs = 240000,
                         const std::function<void()> &meanwhile = {});

} // namespace rtest
