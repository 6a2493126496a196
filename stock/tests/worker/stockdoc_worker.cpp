// One counter of the stock documents' race tests. Reads commands from
// stdin, one a line, and answers one line each:
//   "<BSD|DBD|PDD> <number>"  opens the bill: "ready"
//   "audit", "unaudit"        acts on it: "ok", "refused <text>" (a rule or
//                             the bill's state said no) or "error <text>"
//   "DRQR <number> <T|F>"     readies a confirmation of the transfer as
//                             listed (T: listed confirmed): "ready"
//   "confirm"                 runs it: "ok", "refused <text>", "error <text>"
//   "option QR_DBD <0|1>"     sets the account-set option: "ready"
// Argument: the account set's connection in libpq keyword form.
#include "platform/db/Connection.h"
#include "stock/KC_BSDService.h"
#include "stock/KC_DBDService.h"
#include "stock/KC_DRQRService.h"
#include "stock/KC_PDDService.h"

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
    session.options.QtyDecimals = 2;
    try {
        c.open(db::ConnectionParams::fromPgKeywords(app.arguments().at(1)));
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::unique_ptr<business::DocumentService> doc;
    QString transfer;
    bool listedConfirmed = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString cmd = QString::fromStdString(line).trimmed();
        const QStringList parts = cmd.split(QLatin1Char(' '));
        try {
            if (cmd == QLatin1String("audit")) {
                doc->audit();
                std::printf("ok\n");
            } else if (cmd == QLatin1String("unaudit")) {
                doc->unaudit();
                std::printf("ok\n");
            } else if (cmd == QLatin1String("confirm")) {
                stock::ConfirmTransfer(session, transfer, listedConfirmed);
                std::printf("ok\n");
            } else if (parts.value(0) == QLatin1String("option")) {
                session.options.TransferNeedsConfirm = parts.value(2) == QLatin1String("1");
                std::printf("ready\n");
            } else if (parts.value(0) == QLatin1String("DRQR")) {
                transfer = parts.value(1);
                listedConfirmed = parts.value(2) == QLatin1String("T");
                std::printf("ready\n");
            } else {
                const QString kind = parts.value(0);
                if (kind == QLatin1String("BSD"))
                    doc = std::make_unique<stock::LossOverageService>(session, true);
                else if (kind == QLatin1String("DBD"))
                    doc = std::make_unique<stock::TransferService>(session);
                else
                    doc = std::make_unique<stock::StocktakeService>(session);
                doc->openHeader(parts.value(1));
                doc->openRest();
                std::printf("ready\n");
            }
        } catch (const core::PostingRefused &e) {
            std::printf("refused %s\n", e.message().toUtf8().constData());
        } catch (const db::ConflictError &e) {
            std::printf("refused %s\n", e.message().toUtf8().constData());
        } catch (const db::DbError &e) {
            std::printf("error %s\n", e.message().toUtf8().constData());
        }
        std::fflush(stdout);
    }
    return 0;
}
