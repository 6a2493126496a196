// One back office or counter of the stock ledger's race test. Reads one
// command a line and answers one line:
//   "XSD <number>"                      opens the sale          -> "ready"
//   "audit"                             audits it               -> "ok" | "refused <text>"
//   "ledger <dept> <goods> <from> <to>" builds the ledger       -> "ready"
//   "update"                            更新库存 from it         -> "ok" | "kept <text>"
//   "recost <kind> <number> <goods> <cost>"                     -> "ready"
//   "apportion"                         重摊成本                 -> "ok" | "refused <text>"
// Argument: the account set's connection in libpq keyword form.
#include "business/DocumentKinds.h"
#include "business/StockDocumentService.h"
#include "platform/db/Connection.h"
#include "queries/StockLedger.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

// Keeps the document, the ledger and the recost order between commands, so the driving test can
// prepare a step here, let another process act, and then have the step carried out on what is by
// now old data. Ends with 2 for a wrong argument count, 1 if the connection fails and 0 when input
// ends.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    // Declared before the session and the document, so it is destroyed after them; the session
    // holds a plain pointer to it.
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
    queries::Ledger ledger;
    queries::Reapportion recost;
    std::string line;
    // Standard output to a pipe is buffered in blocks, so without the flush the reader would wait
    // for an answer that is still held here.
    auto answer = [](const QString &text) {
        std::printf("%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    };
    while (std::getline(std::cin, line)) {
        // Arguments are separated by single spaces and so cannot contain one. A missing argument
        // reads as an empty string.
        const QStringList p = QString::fromStdString(line).trimmed().split(QLatin1Char(' '));
        const QString cmd = p.value(0);
        try {
            if (cmd == QLatin1String("audit")) {
                // Needs a document opened by an earlier command, since doc is empty until then.
                doc->audit();
                answer(QStringLiteral("ok"));
            } else if (cmd == QLatin1String("ledger")) {
                queries::LedgerQuery q;
                q.dept = p.value(1);
                q.goods = p.value(2);
                q.from = QDate::fromString(p.value(3), Qt::ISODate);
                q.to = QDate::fromString(p.value(4), Qt::ISODate);
                q.loginName = QStringLiteral("admin");
                ledger = queries::buildLedger(c, q);
                answer(QStringLiteral("ready"));
            } else if (cmd == QLatin1String("update")) {
                // Passing the ledger's own end date as today keeps the check for an end before
                // today out of play, so the race alone decides the result. The message is
                // simplified because an answer must stay on one line.
                const queries::RepairResult r = queries::updateStockFromLedger(c, ledger, ledger.to, 2);
                answer(r.written ? QStringLiteral("ok") : QStringLiteral("kept ") + r.message.simplified());
            } else if (cmd == QLatin1String("recost")) {
                recost = {p.value(1), p.value(2), p.value(3), p.value(4).toDouble()};
                answer(QStringLiteral("ready"));
            } else if (cmd == QLatin1String("apportion")) {
                queries::reapportionCost(c, recost, 2);
                answer(QStringLiteral("ok"));
            } else {
                // Any other first word is taken as a document kind. A new document replaces the
                // one held before, and its header is opened ahead of the rest.
                const business::DocumentKindInfo *def = business::documentKindInfo(p.value(0));
                doc = std::make_unique<business::StockDocumentService>(*def, session, business::StockSide::Outbound,
                                                                       QStringLiteral("XSCB"));
                doc->openHeader(p.value(1));
                doc->openRest();
                answer(QStringLiteral("ready"));
            }
        } catch (const core::PostingRefused &e) {
            answer(QStringLiteral("refused ") + e.message());
        } catch (const db::DbError &e) {
            // A database error, such as a lost lock, is answered like a refusal, and the worker
            // goes on to the next command.
            answer(QStringLiteral("refused ") + e.message());
        }
    }
    return 0;
}
