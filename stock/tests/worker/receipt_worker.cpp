// One counter of the receipt race test. Arguments: the account set's
// connection in libpq keyword form, a seed, the number of rounds and the
// receipts (comma-separated). Each round opens a receipt at random and
// audits it when it found it unaudited, else unaudits it, so windows meet
// bills other counters changed meanwhile. Prints each refusal other than
// the conflict text on a line of its own, then "done <ok> <conflicts>".
#include "platform/db/Connection.h"
#include "stock/CG_RKDService.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    db::Connection c;
    business::DocumentSession session;
    session.connection = &c;
    session.login.LoginName = session.login.OperatorName = session.login.OperatorCode = QStringLiteral("worker");
    session.options.PriceDecimals = 2;
    session.options.DiscountDecimals = 2;
    try {
        c.open(db::ConnectionParams::fromPgKeywords(args.at(1)));
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    QRandomGenerator random(args.at(2).toUInt());
    const int rounds = args.at(3).toInt();
    const QStringList receipts = args.at(4).split(QLatin1Char(','));
    int ok = 0, conflicts = 0;
    for (int round = 0; round < rounds; ++round) {
        stock::PurchaseReceiptService doc(session);
        try {
            doc.openHeader(receipts.at(int(random.bounded(qsizetype(receipts.size())))));
            doc.openRest();
            if (doc.isAudited())
                doc.unaudit();
            else
                doc.audit();
            ++ok;
        } catch (const db::ConflictError &) {
            ++conflicts;
        } catch (const core::PostingRefused &e) {
            std::printf("refused %s\n", e.message().toUtf8().constData());
        } catch (const db::DbError &e) {
            std::printf("failed %s\n", e.message().toUtf8().constData());
        }
    }
    std::printf("done %d %d\n", ok, conflicts);
    return 0;
}
