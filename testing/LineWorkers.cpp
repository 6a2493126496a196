/*
 * Starts one process per argument list and exchanges lines with it over its standard input and
 * output. A worker's number in send and answer is the position of its argument list. Destruction
 * closes each input, which ends a worker's answerLines loop.
 */
#include "LineWorkers.h"

#include <gtest/gtest.h>

namespace rtest {

LineWorkers::LineWorkers(const QString &program, const std::vector<QStringList> &arguments)
{
    for (const QStringList &args : arguments) {
        auto w = std::make_unique<QProcess>();
        w->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        w->start(program, args);
        m_workers.push_back(std::move(w));
    }
    // Waiting begins only after all have been launched, so their start-up times overlap.
    for (auto &w : m_workers)
        EXPECT_TRUE(w->waitForStarted(10000)) << qPrintable(program);
}

LineWorkers::~LineWorkers()
{
    for (auto &w : m_workers) {
        w->closeWriteChannel();
        if (!w->waitForFinished(10000))
            w->kill();
    }
}

void LineWorkers::send(int worker, const QString &line)
{
    QProcess &w = *m_workers[std::size_t(worker)];
    w.write((line + QLatin1Char('\n')).toUtf8());
    // Written through at once: QProcess otherwise keeps the bytes until the
    // test waits on that worker, which would run the lines one after another.
    w.waitForBytesWritten(10000);
}

QString LineWorkers::answer(int worker, int timeoutMs)
{
    QProcess &w = *m_workers[std::size_t(worker)];
    // One arrival may carry only part of a line, so the loop waits until a whole one is there; the
    // timeout starts afresh with each arrival.
    while (!w.canReadLine())
        if (!w.waitForReadyRead(timeoutMs))
            return QStringLiteral("no answer");
    return QString::fromUtf8(w.readLine()).trimmed();
}

std::vector<QString> LineWorkers::together(const std::vector<QString> &lines)
{
    // There may be at most size() lines, as the index is not checked.
    for (int i = 0; i < int(lines.size()); ++i)
        send(i, lines[std::size_t(i)]);
    std::vector<QString> out;
    for (int i = 0; i < int(lines.size()); ++i)
        out.push_back(answer(i));
    return out;
}

} // namespace rtest
