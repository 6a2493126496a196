/*
 * Drives a round in two phases: each worker is prepared and must report ready, and only then is
 * the action sent to all of them. The answers are collected after the last send, so the actions
 * can overlap.
 */
#include "WorkerProcesses.h"

#include "TestAccountSet.h"

#include <gtest/gtest.h>

namespace rtest {

WorkerProcesses::WorkerProcesses(const QString &program, int n, const db::ConnectionParams &p)
    : LineWorkers(program, std::vector<QStringList>(size_t(n), QStringList{pgKeywords(p)}))
{
}

std::vector<QString> WorkerProcesses::actTogether(const std::vector<QString> &prepare, const QString &action)
{
    return actTogether(prepare, std::vector<QString>(size_t(size()), action));
}

std::vector<QString> WorkerProcesses::actTogether(const std::vector<QString> &prepare, const std::vector<QString> &actions,
                                                  int first)
{
    for (int i = 0; i < size(); ++i)
        send(i, prepare[size_t(i)]);
    // Waiting for each worker here keeps slow preparation out of the race.
    for (int i = 0; i < size(); ++i)
        EXPECT_EQ(answer(i), QStringLiteral("ready"));
    for (int k = 0; k < size(); ++k) {
        // Wraps round the worker list: with three workers and first 2, the sending order is 2, 0,
        // 1.
        const int i = (first + k) % size();
        send(i, actions[size_t(i)]);
    }
    std::vector<QString> out;
    for (int i = 0; i < size(); ++i)
        out.push_back(answer(i));
    return out;
}

} // namespace rtest
