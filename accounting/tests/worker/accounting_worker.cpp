// One back office of the accounting race tests. Reads commands from stdin,
// one a line, and answers each with one line:
//   "show"              reads the period as a window shows it when it opens:
//                       "ready <year> <month>";
//   "close" / "cancel"  closes or cancels the period last shown (read now
//                       when none was): "ok <year> <month>" or "refused <text>";
//   "machine <n>"       writes n machine vouchers, each in its own unit:
//                       "ok <number> …" or "refused <text>";
//   "open <id>"         opens a voucher: "ready";
//   "audit"             audits the opened voucher: "ok" or "refused <text>";
//   "run <day> <kinds>" the voucher run of the day over the comma list of
//                       kinds: "ok <documents booked>" or "refused <first failure>";
//   "reverse <day> <kinds>" the reversal of the day: "ok" or "refused <text>";
//   "unaudit <kind> <id>" unaudits the document through the frame's service;
//   "depaudit <period>" audits the month's depreciation: "ok <rows>".
// Arguments: the account set's connection in libpq keyword form, the
// operator's code.
#include "accounting/Closing.h"
#include "accounting/FixedAssets.h"
#include "accounting/VoucherRun.h"
#include "accounting/VoucherService.h"
#include "business/DocumentKinds.h"
#include "business/MachineVoucher.h"
#include "core/PartnerPosting.h"
#include "platform/db/Transaction.h"
#include "testing/LineWorker.h"

#include <QCoreApplication>
#include <optional>

namespace {

accounting::PeriodShown shownPeriod(db::Connection &c)
{
    db::Rows r = c.query(QStringLiteral("select QYND,QYYF,DQYF from GG_XTBL"));
    accounting::PeriodShown p;
    if (r.next()) {
        p.year = r.value(0).toInt();
        p.firstMonth = r.value(1).toInt();
        p.month = r.value(2).toInt();
    }
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 3)
        return 2;
    db::Connection c;
    const QString op = app.arguments().at(2);
    if (!rtest::openWorkerConnection(c, app.arguments().at(1)))
        return 1;
    business::DocumentSession session;
    session.connection = &c;
    session.login.LoginName = QStringLiteral("admin");
    session.login.OperatorName = session.login.OperatorCode = op;
    std::unique_ptr<accounting::VoucherService> voucher;
    std::optional<accounting::PeriodShown> shown;
    return rtest::answerLines([&](const QString &line) {
        const QStringList cmd = line.split(QLatin1Char(' '));
        QString answer;
        if (cmd.value(0) == QLatin1String("show")) {
            shown = shownPeriod(c);
            answer = QStringLiteral("ready %1 %2").arg(shown->year).arg(shown->month);
        } else if (cmd.value(0) == QLatin1String("close") || cmd.value(0) == QLatin1String("cancel")) {
            const accounting::PeriodShown from = shown.value_or(shownPeriod(c));
            shown.reset();
            accounting::PeriodShown now;
            if (cmd.value(0) == QLatin1String("close")) {
                accounting::ClosingRequest r;
                r.period = from;
                r.summary = accounting::texts::closingSummary(from.month);
                r.operatorName = r.operatorCode = op;
                now = accounting::closePeriod(c, r);
            } else {
                now = accounting::cancelClosing(c, from);
            }
            answer = QStringLiteral("ok %1 %2").arg(now.year).arg(now.month);
        } else if (cmd.value(0) == QLatin1String("machine")) {
            answer = QStringLiteral("ok");
            for (int i = 0; i < cmd.value(1).toInt(); ++i) {
                const QString number = db::runInTransaction(c, [&] {
                    business::MachineVoucherWriter w(c, QDate(2024, 3, 31), op, business::voucherType::Generated);
                    business::MachineVoucher v;
                    v.date = QDate(2024, 3, 31);
                    v.maker = op;
                    v.kind = QStringLiteral("XSD");
                    business::MachineVoucherLine a, b;
                    a.summary = b.summary = QStringLiteral("并发");
                    a.km1 = a.kmbm = QStringLiteral("1001");
                    b.km1 = b.kmbm = QStringLiteral("5001");
                    a.debit = b.credit = 1;
                    v.lines = {a, b};
                    return w.write(v);
                });
                answer += QLatin1Char(' ') + number;
            }
        } else if (cmd.value(0) == QLatin1String("open")) {
            voucher = std::make_unique<accounting::VoucherService>(session);
            voucher->openHeader(cmd.value(1));
            voucher->openRest();
            answer = QStringLiteral("ready");
        } else if (cmd.value(0) == QLatin1String("audit")) {
            voucher->audit();
            answer = QStringLiteral("ok");
        } else if (cmd.value(0) == QLatin1String("run") || cmd.value(0) == QLatin1String("reverse")) {
            const QDate day = QDate::fromString(cmd.value(1), Qt::ISODate);
            const QStringList kinds = cmd.value(2).split(QLatin1Char(','));
            std::vector<accounting::KindChoice> list;
            for (accounting::KindChoice k : accounting::voucherKindList(c)) {
                k.ticked = kinds.contains(k.kind);
                list.push_back(k);
            }
            accounting::VoucherRun run(c);
            std::vector<accounting::KindOutcome> out;
            if (cmd.value(0) == QLatin1String("run")) {
                accounting::VoucherRun::Request r;
                r.day = day;
                r.operatorCode = r.operatorName = op;
                out = run.run(r, list);
            } else {
                out = run.reverse(day, false, list);
            }
            int booked = 0;
            for (const accounting::KindOutcome &o : out) {
                if (!o.failure.isEmpty() && answer.isEmpty())
                    answer = QStringLiteral("refused ") + o.failure;
                booked += o.booked;
            }
            if (answer.isEmpty())
                answer = QStringLiteral("ok %1").arg(booked);
        } else if (cmd.value(0) == QLatin1String("unaudit")) {
            const business::DocumentKindInfo *def = business::documentKindInfo(cmd.value(1));
            if (!def)
                throw core::PostingRefused(QStringLiteral("no kind"));
            business::DocumentService s(*def, session);
            s.openHeader(cmd.value(2));
            s.openRest();
            s.unaudit();
            answer = QStringLiteral("ok");
        } else if (cmd.value(0) == QLatin1String("depaudit")) {
            accounting::Depreciation d(c);
            answer = QStringLiteral("ok %1").arg(d.audit(cmd.value(1), op));
        } else {
            answer = QStringLiteral("refused unknown command");
        }
        return answer;
    });
}
