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
    rtest::WorkerSession w;
    w.session.options.PriceDecimals = 2;
    if (!rtest::openWorkerConnection(w.connection, app.arguments().at(1)))
        return 1;
    return rtest::answerDocumentCommands([&](const QString &kind) -> std::unique_ptr<business::DocumentService> {
        return std::make_unique<business::StockDocumentService>(*business::documentKindInfo(kind), w.session,
                                                                business::StockSide::Outbound, QStringLiteral("XSCB"));
    });
}
