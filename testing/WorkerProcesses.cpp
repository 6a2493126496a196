#include "WorkerProcesses.h"

#include "TestAccountSet.h"

#include <gtest/gtest.h>

namespace rtest {

WorkerProcesses::WorkerProcesses(const QString &program, int n, const db::ConnectionParams &p)
{
    for (int i = 0; i < n; ++i) {
        auto w = std::make_unique<QProcess>();
        w->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        w->start(program, {pgKeywords(p)});
        m_workers.push_back(std::move(w));
    }
    for (auto &w : m_workers)
        EXPECT_TRUE(w->waitForStarted(10000));
}

WorkerProcesses::~WorkerProcesses()
{
    for (auto &w : m_workers) {
        w->closeWriteChannel();
        if (!w->waitForFinished(10000))
            w->kill();
    }
}

void WorkerProcesses::send(int i, const QString &line)
{
    m_workers[size_t(i)]->write((line + QLatin1Char('\n')).toUtf8());
}

QString WorkerProcesses::answer(int i)
{
    QProcess &w = *m_workers[size_t(i)];
    while (!w.canReadLine())
        if (!w.waitForReadyRead(30000))
            return QStringLiteral("no answer");
    return QString::fromUtf8(w.readLine()).trimmed();
}

std::vector<QString> WorkerProcesses::actTogether(const std::vector<QString> &prepare, const QString &action)
{
    return actTogether(prepare, std::vector<QString>(size_t(size()), action));
}

std::vector<QString> WorkerProcesses::actTogether(const std::vector<QString> &prepare, const std::vector<QString> &actions)
{
    for (int i = 0; i < size(); ++i)
        send(i, prepare[size_t(i)]);
    for (int i = 0; i < size(); ++i)
        EXPECT_EQ(answer(i), QStringLiteral("ready"));
    for (int i = 0; i < size(); ++i)
        send(i, actions[size_t(i)]);
    std::vector<QString> out;
    for (int i = 0; i < size(); ++i)
        out.push_back(answer(i));
    return out;
}

} // namespace rtest
