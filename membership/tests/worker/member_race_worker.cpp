// One operator of the member race tests. Reads commands from stdin, one a
// line, and answers each: "DFD <number>" or "XSD <number>" opens that
// redemption or sales ticket, "member <code> <name>" opens the member's row
// with its name changed, "batch <PH>" names a coupon batch; each answers
// "ready". Then "go" audits the document, saves the member row as the member
// window does, or deletes the batch, and answers "ok" or "refused <text>".
// Argument: the account set's connection in libpq keyword form.
#include "membership/MemberRules.h"
#include "membership/PointsService.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "sales/XS_XSDService.h"
#include "sales/tests/TicketSession.h"

#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    db::Connection c;
    business::DocumentSession session;
    fillTicketSession(session, &c);
    session.rights.OtherRights += QStringLiteral(",'SEE_ALL_DJ'");
    try {
        c.open(db::ConnectionParams::fromPgKeywords(app.arguments().at(1)));
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::unique_ptr<business::DocumentService> doc;
    std::unique_ptr<db::Dataset> member;
    std::function<void()> action;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString cmd = QString::fromStdString(line).trimmed();
        try {
            if (cmd == QLatin1String("go")) {
                action();
                std::printf("ok\n");
            } else {
                const QStringList parts = cmd.split(QLatin1Char(' '));
                const QString kind = parts.value(0), key = parts.value(1);
                if (kind == QLatin1String("member")) {
                    member = std::make_unique<db::Dataset>(c, QStringLiteral("BM_WLDW"), QStringList{QStringLiteral("BM")});
                    member->load(QStringLiteral("select * from BM_WLDW where BM=?"), {key});
                    member->setValue(0, "MC", parts.value(2));
                    action = [&] { db::runInTransaction(c, [&] { member->write(); }); };
                } else if (kind == QLatin1String("batch")) {
                    action = [&c, key] { membership::deleteCouponBatch(c, key); };
                } else {
                    if (kind == QLatin1String("DFD"))
                        doc = std::make_unique<membership::PointsRedemptionService>(session);
                    else
                        doc = std::make_unique<sales::SalesBillService>(session, false);
                    doc->openHeader(key);
                    doc->openRest();
                    action = [&] { doc->audit(); };
                }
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
