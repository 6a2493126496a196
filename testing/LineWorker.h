// The worker side of the race tests' processes (testing/LineWorkers.h,
// testing/WorkerProcesses.h): a small program that opens its account set
// and answers each command line on its standard input with one line.
#pragma once

#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"

#include <QString>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

namespace rtest {

// Opens the connection given in libpq keyword form; false, with the reason
// on standard error, when it cannot.
inline bool openWorkerConnection(db::Connection &c, const QString &keywords)
{
    try {
        c.open(db::ConnectionParams::fromPgKeywords(keywords));
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return false;
    }
    return true;
}

// Reads command lines until the input ends and writes the answer `act`
// gives to each (it gets the line trimmed); a refusal of the rules or of
// the database is answered "refused <text>". Each answer is flushed at once,
// as the test waits for it.
inline int answerLines(const std::function<QString(const QString &command)> &act)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        QString answer;
        try {
            answer = act(QString::fromStdString(line).trimmed());
        } catch (const core::PostingRefused &e) {
            answer = QStringLiteral("refused ") + e.message();
        } catch (const db::DbError &e) {
            answer = QStringLiteral("refused ") + e.message();
        }
        std::printf("%s\n", answer.toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}

} // namespace rtest
