// One counter of the counter race test. "sell": posts the held bills it is
// given (another counter is given the same ones), then rings up and posts
// its sales one by one as the counter does (each saved and audited in one
// unit): the member with three goods, paid by card, a coupon and cash. "handover": confirms the cashier's
// handover a few times while the counters post. Prints "unexpected <text>"
// for a failure that is neither a lost race nor a coupon taken by another
// sale, then "done <posted> <lost>".
// Arguments: connection (libpq keywords), mode, count, coupons (one per
// sale, comma-separated), held bills (comma-separated).
#include "sales/ShiftHandover.h"
#include "sales/XS_XSDService.h"
#include "../TicketSession.h"
#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

namespace {

void saleRows(sales::SalesBillService &s, const QString &coupon)
{
    // The split as the counter's dialog leaves it: 1.00 from the card, a
    // coupon of 2.00, the rest in cash, nothing open.
    s.setMethod(QStringLiteral("8"));
    db::Dataset &rows = *s.settlement();
    const double yjs = s.headerValue(QStringLiteral("YJS")).toDouble();
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString bm = rows.value(r, "BM").toString();
        if (bm == QLatin1String("3"))
            rows.setValue(r, "JSJE", 1.0), rows.setValue(r, "SK", 1.0);
        else if (bm == QLatin1String("4") && !coupon.isEmpty())
            rows.setValue(r, "JSJE", 2.0), rows.setValue(r, "SK", 2.0), rows.setValue(r, "PH", coupon);
        else if (bm == QLatin1String("1")) {
            const double cash = std::round((yjs - 1 - (coupon.isEmpty() ? 0 : 2)) * 100) / 100;
            rows.setValue(r, "JSJE", cash), rows.setValue(r, "SK", cash);
        }
    }
    db::Dataset &h = s.header();
    h.setValue(0, "SK", yjs);
    h.setValue(0, "ZL", 0);
    h.setValue(0, "XJS", yjs);
    h.setValue(0, "EJS", yjs);
    h.setValue(0, "WJS", 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    db::Connection c;
    business::DocumentSession session;
    fillTicketSession(session, &c);
    session.rights.OtherRights = QStringLiteral("'CanLowPrice','HY_SEE','POS_AllowArrears'");
    try {
        c.open(db::ConnectionParams::fromPgKeywords(args.at(1)));
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const QString mode = args.at(2);
    const int count = args.at(3).toInt();
    const QStringList coupons = args.at(4).split(QLatin1Char(','));
    const QStringList held = args.at(5).split(QLatin1Char(','), Qt::SkipEmptyParts);
    int posted = 0, lost = 0;
    auto unexpected = [](const QString &text) { std::printf("unexpected %s\n", text.toUtf8().constData()); };

    if (mode == QLatin1String("handover")) {
        const sales::ShiftCashier cashier{session.login.OperatorCode, session.login.OperatorName, session.login.OperatorDept};
        for (int i = 0; i < count; ++i) {
            QThread::msleep(400);
            try {
                sales::HandoverInput in;
                in.figures = sales::ReadShiftFigures(c, cashier);
                in.number = QStringLiteral("JB2605040007%1").arg(i, 4, 10, QLatin1Char('0'));
                in.date = session.login.ServerDate;
                in.cashier = cashier;
                in.deptName = QStringLiteral("门市部");
                for (const sales::ShiftReceiver &r : sales::ReceiverCandidates(c, cashier))
                    if (r.code == QLatin1String("0101"))
                        in.receiver = r;
                in.CSJE = in.figures.storedFloat;
                sales::ConfirmHandover(c, in);
                ++posted;
            } catch (const core::PostingRefused &e) {
                unexpected(e.message());
            } catch (const db::DbError &e) {
                unexpected(e.message());
            }
        }
        std::printf("done %d %d\n", posted, lost);
        std::fflush(stdout);
        return 0;
    }

    // The held bills: one of the two counters given a bill posts it.
    for (const QString &number : held) {
        sales::SalesBillService s(session, false, true);
        try {
            s.openHeader(number);
            s.openRest();
            if (s.isAudited()) {
                ++lost;
                continue;
            }
            // Posted as the counter posts a recalled bill: saved and audited in one unit.
            s.cardVerified = true;
            if (const auto refusal = s.check()) {
                unexpected(refusal->text);
                continue;
            }
            const auto saved = s.saveAndAudit();
            if (!saved.saved()) {
                unexpected(saved.refusal->text);
                continue;
            }
            ++posted;
        } catch (const db::ConflictError &) {
            ++lost;
        } catch (const core::PostingRefused &e) {
            unexpected(e.message());
        } catch (const db::DbError &e) {
            unexpected(e.message());
        }
    }
    for (int i = 0; i < count; ++i) {
        sales::SalesBillService s(session, false, true);
        s.counterSalesperson = session.login.OperatorCode; // as the window gives a new bill
        try {
            const QString number = s.newNumber();
            s.openHeader(number);
            s.openRest();
            s.startNew(number);
            s.takeCustomer(s.findCustomers(QStringLiteral("M1"), false).front());
            int row = 0;
            for (int g = 1; g <= 3; ++g)
                row = s.addGoods(s.findGoods(QStringLiteral("880000000000%1").arg(g), sales::GoodsMode::Barcode).front(),
                                 sales::GoodsMode::Barcode, row);
            if (const auto refusal = s.check()) {
                unexpected(refusal->text);
                continue;
            }
            saleRows(s, i < coupons.size() ? coupons.at(i) : QString());
            // The window checked the member's card before the posting, which
            // saves and audits the bill in one unit.
            s.cardVerified = true;
            const auto saved = s.saveAndAudit();
            if (!saved.saved()) {
                unexpected(saved.refusal->text);
                continue;
            }
            ++posted;
        } catch (const core::PostingRefused &e) {
            // The coupon went with the other sale it was offered to.
            if (i < coupons.size() && e.message() == sales::texts::couponNotFree(coupons.at(i)))
                ++lost;
            else
                unexpected(e.message());
        } catch (const db::DbError &e) {
            unexpected(e.message());
        }
    }
    std::printf("done %d %d\n", posted, lost);
    std::fflush(stdout);
    return 0;
}
