// One counter of the ticket stress test: two windows on each bill it is
// given, and rounds of random edits, saves, audits, unaudits and reopenings
// as the windows' buttons allow them by what each window shows (so copies
// go stale on purpose; a window that lost a race opens the bill again, as
// the conflict text asks). Prints "unexpected <text>" for every failure that
// is neither a success nor the conflict text, then "done <ok> <conflicts>".
// Arguments: the account set's connection in libpq keyword form, the seed,
// the number of rounds, and the bills as "XSD:<number>,XTD:<number>,…".
#include "sales/XS_XSDService.h"
#include "../TicketSession.h"
#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Window {
    std::unique_ptr<sales::SalesBillService> bill;
    QString number;
    void open()
    {
        bill->openHeader(number);
        bill->openRest();
    }
};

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
    try {
        c.open(db::ConnectionParams::fromPgKeywords(args.at(1)));
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    QRandomGenerator random(args.at(2).toUInt());
    const int rounds = args.at(3).toInt();
    std::vector<Window> windows;
    for (const QString &item : args.at(4).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const bool isReturn = item.startsWith(QLatin1String("XTD:"));
        for (int copy = 0; copy < 2; ++copy) {
            Window w;
            w.bill = std::make_unique<sales::SalesBillService>(session, isReturn);
            w.number = item.mid(4);
            w.open();
            windows.push_back(std::move(w));
        }
    }
    int ok = 0, conflicts = 0;
    for (int round = 0; round < rounds; ++round) {
        Window &w = windows[random.bounded(int(windows.size()))];
        sales::SalesBillService &s = *w.bill;
        const int pick = random.bounded(100);
        try {
            if (pick < 15) {
                w.open();
                continue;
            }
            if (!s.isAudited()) {
                if (pick < 55) {
                    // An edit of a line and the save.
                    db::Dataset &l = *s.lines();
                    const int row = random.bounded(l.rowCount());
                    l.setValue(row, "SL", 1 + random.bounded(5));
                    s.lineChanged(row, QStringLiteral("SL"));
                    const auto r = s.save();
                    if (!r.saved()) {
                        std::printf("unexpected %s\n", r.refusal->text.toUtf8().constData());
                        continue;
                    }
                } else {
                    s.save(); // the window saves silently first
                    s.audit();
                }
            } else {
                s.unaudit();
            }
            ++ok;
        } catch (const db::ConflictError &e) {
            if (e.message() == db::conflictText()) {
                ++conflicts;
                w.open(); // as the message asks
            } else
                std::printf("unexpected %s\n", e.message().toUtf8().constData());
        } catch (const core::PostingRefused &e) {
            std::printf("unexpected %s\n", e.message().toUtf8().constData());
        } catch (const db::DbError &e) {
            std::printf("unexpected %s\n", e.message().toUtf8().constData());
        }
    }
    std::printf("done %d %d\n", ok, conflicts);
    std::fflush(stdout);
    return 0;
}
