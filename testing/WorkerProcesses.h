// The counters of the race tests that act in step: worker processes alive
// for a whole test on one PostgreSQL account set, each taking one command
// line at a time on its standard input and answering one line.
#pragma once

#include "platform/db/Connection.h"
#include "testing/LineWorkers.h"

#include <QString>
#include <vector>

namespace rtest {

class WorkerProcesses : public LineWorkers {
public:
    // Starts n copies of the program, each given the connection in libpq
    // keyword form as its one argument.
    WorkerProcesses(const QString &program, int n, const db::ConnectionParams &p);

    // The worker's next line; "no answer" after 30 s of silence.
    QString answer(int i) { return LineWorkers::answer(i, 30000); }
    // Every worker gets its own command and answers it (expected: "ready"),
    // then all are sent the action at once, from worker `first` on (so that
    // each can be the first in some round); their answers in worker order.
    std::vector<QString> actTogether(const std::vector<QString> &prepare, const QString &action);
    std::vector<QString> actTogether(const std::vector<QString> &prepare, const std::vector<QString> &actions,
                                     int first = 0);
};

} // namespace rtest
