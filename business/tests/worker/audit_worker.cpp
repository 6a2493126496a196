// One counter of the posting race tests. Reads commands from stdin, one a
// line: "<kind> <number>" names the bill to act on and answers "ready";
// "audit" or "unaudit" then acts and answers "ok", or "refused <text>" for
// a refusal of the rules or a bill found in another state.
// Argument: the account set's connection in libpq keyword form.
#include "business/DocumentKinds.h"
#include "business/StockDocumentService.h"
#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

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
    try {
        c.open(db::ConnectionParams::fromPgKeywords(app.arguments().at(1)));
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::unique_ptr<business::StockDocumentService> doc;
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
                const business::DocumentKindInfo *def = business::documentKindInfo(parts.value(0));
                doc = std::make_unique<business::StockDocumentService>(*def, session, business::StockSide::Outbound,
                                                                       QStringLiteral("XSCB"));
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
