// Worker processes of a race test that answer one line per command line:
// each is started with its arguments, the test sends every worker its line
// at once and then reads the answers in order.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace rtest {

class LineWorkers {
public:
    // One worker per argument list.
    LineWorkers(const QString &program, const std::vector<QStringList> &arguments);
    ~LineWorkers();
    LineWorkers(const LineWorkers &) = delete;
    LineWorkers &operator=(const LineWorkers &) = delete;

    int size() const { return int(m_workers.size()); }
    void send(int worker, const QString &line);
    // The worker's next line, or "no answer" after the deadline.
    QString answer(int worker, int timeoutMs = 60000);
    // Sends each worker its line, then collects the answers.
    std::vector<QString> together(const std::vector<QString> &lines);

private:
    std::vector<std::unique_ptr<QProcess>> m_workers;
};

} // namespace rtest
