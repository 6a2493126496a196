// One operator of the settlement race tests. Reads commands from stdin, one a
// line: "<kind> <number>" names the document to act on and answers "ready";
// "audit" or "unaudit" then acts and answers "ok", or "refused <text>" for a
// refusal of the rules or a document found in another state.
// Kinds: SKD, FKD, HXD, FSD, TXD, and RKD, the purchase receipt as the open
// item's source (its unaudit is refused while anything settled it). A test
// program: it links the purchase documents beside the settlement ones, as the
// programs do.
// Argument: the account set's connection in libpq keyword form.
#include "business/DocumentKinds.h"
#include "platform/db/Connection.h"
#include "settlement/OffsetService.h"
#include "settlement/PrepaidService.h"
#include "settlement/ReceiptService.h"
#include "stock/CG_RKDService.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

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
    db::Connection c;
    business::DocumentSession session;
    session.connection = &c;
    session.login.LoginName = session.login.OperatorName = session.login.OperatorCode = QStringLiteral("worker");
    try {
        c.open(db::ConnectionParams::fromPgKeywords(app.arguments().at(1)));
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::unique_ptr<business::DocumentService> doc;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString cmd = QString::fromStdString(line).trimmed();
        try {
            if (cmd == QLatin1String("audit") || cmd == QLatin1String("unaudit")) {
                if (cmd == QLatin1String("audit"))
                    doc->audit();
                else
                    doc->unaudit();
                std::printf("ok\n");
            } else {
                const QStringList parts = cmd.split(QLatin1Char(' '));
                doc = serviceOf(parts.value(0), session);
                doc->openHeader(parts.value(1));
                doc->openRest();
                std::printf("ready\n");
            }
        } catch (const core::PostingRefused &e) {
            std::printf("refused %s\n", e.message().toUtf8().constData());
        } catch (const db::DbError &e) {
            std::printf("refused %s\n", e.message().toUtf8().constData());
        }
        std::fflush(stdout);
    }
    return 0;
}
