// One operator of the settlement race tests. Reads commands from stdin, one a
// line: "<kind> <number>" names the document to act on and answers "ready";
// "audit" or "unaudit" then acts and answers "ok", or "refused <text>" for a
// refusal of the rules or a document found in another state.
// Kinds: SKD, FKD, HXD, FSD, TXD, and RKD, the purchase receipt as the open
// item's source (its unaudit is refused while anything settled it). A test
// program: it links the purchase documents beside the settlement ones, as the
// programs do.
// Argument: the account set's connection in libpq keyword form.
#include "settlement/OffsetService.h"
#include "settlement/PrepaidService.h"
#include "settlement/ReceiptService.h"
#include "stock/CG_RKDService.h"
#include "testing/DocumentWorker.h"

#include <QCoreApplication>

namespace {

std::unique_ptr<business::DocumentService> serviceOf(const QString &kind, business::DocumentSession &s)
{
    if (kind == QLatin1String("SKD") || kind == QLatin1String("FKD"))
        return std::make_unique<settlement::ReceiptService>(kind, s);
    if (kind == QLatin1String("HXD"))
        return std::make_unique<settlement::OffsetService>(s);
    if (kind == QLatin1String("FSD"))
        return std::make_unique<settlement::PrepaidService>(s);
    if (kind == QLatin1String("TXD"))
        return std::make_unique<settlement::AmortisationService>(s);
    return std::make_unique<stock::PurchaseReceiptService>(s);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    rtest::WorkerSession w;
    if (!rtest::openWorkerConnection(w.connection, app.arguments().at(1)))
        return 1;
    return rtest::answerDocumentCommands([&](const QString &kind) { return serviceOf(kind, w.session); });
}
