// One counter of the report race test. Each round opens one of the bills at
// random and audits it when it finds it unaudited, else unaudits it.
// Prints every failure other than the conflict text on a line of its own,
// then "done <ok> <conflicts>".
// Arguments: the account set's connection in libpq keyword form, the seed,
// the number of rounds, and the bills as "RKD:<number>,XSD:…,DBD:…,FKD:…".
#include "sales/XS_XSDService.h"
#include "sales/tests/TicketSession.h"
#include "settlement/ReceiptService.h"
#include "stock/CG_RKDService.h"
#include "stock/KC_DBDService.h"
#include "testing/LineWorker.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<business::DocumentService> serviceOf(const QString &kind, business::DocumentSession &s)
{
    if (kind == QLatin1String("XSD"))
        return std::make_unique<sales::SalesBillService>(s, false);
    if (kind == QLatin1String("DBD"))
        return std::make_unique<stock::TransferService>(s);
    if (kind == QLatin1String("FKD"))
        return std::make_unique<settlement::ReceiptService>(kind, s);
    return std::make_unique<stock::PurchaseReceiptService>(s);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    db::Connection c;
    business::DocumentSession session;
    fillTicketSession(session, &c);
    if (!rtest::openWorkerConnection(c, args.at(1)))
        return 1;
    QRandomGenerator random(args.at(2).toUInt());
    const int rounds = args.at(3).toInt();
    const QStringList bills = args.at(4).split(QLatin1Char(','), Qt::SkipEmptyParts);
    int ok = 0, conflicts = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString bill = bills.at(int(random.bounded(qsizetype(bills.size()))));
        try {
            auto doc = serviceOf(bill.left(3), session);
            doc->openHeader(bill.mid(4));
            doc->openRest();
            if (doc->isAudited())
                doc->unaudit();
            else
                doc->audit();
            ++ok;
        } catch (const db::ConflictError &) {
            ++conflicts;
        } catch (const core::PostingRefused &e) {
            std::printf("refused %s %s\n", qPrintable(bill), e.message().toUtf8().constData());
        } catch (const db::DbError &e) {
            std::printf("failed %s %s\n", qPrintable(bill), e.message().toUtf8().constData());
        }
        std::fflush(stdout);
    }
    std::printf("done %d %d\n", ok, conflicts);
    return 0;
}
