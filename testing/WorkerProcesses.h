// The counters of the race tests that act in step: worker processes alive
// for a whole test on one PostgreSQL account set, each taking one command
// line at a time on its standard input and answering one line.
#pragma once

#include "platform/db/Connection.h"

#include <QProcess>
#include <QString>
#include <memory>
#include <vector>

namespace rtest {

class WorkerProcesses {
public:
    // Starts n copies of the program, each given the connection in libpq
    // keyword form as its one argument.
    WorkerProcesses(const QString &program, int n, const db::ConnectionParams &p);
    ~WorkerProcesses();
    WorkerProcesses(const WorkerProcesses &) = delete;
    WorkerProcesses &operator=(const WorkerProcesses &) = delete;

    int size() const { return int(m_workers.size()); }
    void send(int i, const QString &line);
    // The worker's next line; "no answer" after 30 s of silence.
    QString answer(int i);
    // Every worker gets its own command and answers it (expected: "ready"),
    // then all are sent the action at once; their answers in order.
    std::vector<QString> actTogether(const std::vector<QString> &prepare, const QString &action);
    std::vector<QString> actTogether(const std::vector<QString> &prepare, const std::vector<QString> &actions);

private:
    std::vector<std::unique_ptr<QProcess>> m_workers;
};

} // namespace rtest
