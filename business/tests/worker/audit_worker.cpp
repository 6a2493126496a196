// One counter of the posting race tests. Reads commands from stdin, one a
// line: "<kind> <number>" names the bill to act on and answers "ready";
// "audit" or "unaudit" then acts and answers "ok", or "refused <text>" for
// a refusal of the rules or a bill found in another state.
// Argument: the account set's connection in libpq keyword form.
#include "business/DocumentKinds.h"
#include "business/StockDocumentService.h"
#include "testing/DocumentWorker.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    db::Connection c;
    business::DocumentSession session;
    session.connection = &c;
    session.login.LoginName = session.login.OperatorName = session.login.OperatorCode = QStringLiteral("worker");
    session.options.PriceDecimals = 2;
    if (!rtest::openWorkerConnection(c, app.arguments().at(1)))
        return 1;
    return rtest::answerDocumentCommands([&](const QString &kind) -> std::unique_ptr<business::DocumentService> {
        return std::make_unique<business::StockDocumentService>(*business::documentKindInfo(kind), session,
                                                                business::StockSide::Outbound, QStringLiteral("XSCB"));
    });
}
