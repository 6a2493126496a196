// A counter of the document race tests: "<kind> <number>" opens the document
// through the service the worker makes for the kind and answers "ready";
// "audit" or "unaudit" then acts on it and answers "ok", or "refused <text>"
// for a refusal of the rules or a document found in another state.
#pragma once

#include "business/DocumentService.h"
#include "testing/LineWorker.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace rtest {

// The counter's connection and its session, logged in as "worker".
struct WorkerSession {
    WorkerSession()
    {
        session.connection = &connection;
        session.login.LoginName = session.login.OperatorName = session.login.OperatorCode = QStringLiteral("worker");
    }
    WorkerSession(const WorkerSession &) = delete;
    WorkerSession &operator=(const WorkerSession &) = delete;

    db::Connection connection;
    business::DocumentSession session;
};

using DocumentServiceMaker = std::function<std::unique_ptr<business::DocumentService>(const QString &kind)>;

inline int answerDocumentCommands(const DocumentServiceMaker &serviceOf)
{
    std::unique_ptr<business::DocumentService> doc;
    return answerLines([&](const QString &cmd) {
        if (cmd == QLatin1String("audit") || cmd == QLatin1String("unaudit")) {
            if (cmd == QLatin1String("audit"))
                doc->audit();
            else
                doc->unaudit();
            return QStringLiteral("ok");
        }
        const QStringList parts = cmd.split(QLatin1Char(' '));
        doc = serviceOf(parts.value(0));
        doc->openHeader(parts.value(1));
        doc->openRest();
        return QStringLiteral("ready");
    });
}

} // namespace rtest
