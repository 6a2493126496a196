// One back office of the payroll and attendance race tests. Reads commands
// from stdin, one a line, and answers each with one line:
//   "open <year> <month>"  reads the month as the payroll window shows it: "ready <state>";
//   "accrual" / "delete" / "unaudit" / "audit"
//                          acts on the month last opened: "ok" or "refused <text>";
//   "cycle <year> <month>" opens the month and unaudits it, then opens it again
//                          and audits it: "ok" when either step went through;
//   "sign <employee> <yyyy-MM-dd> <shift>"
//                          signs the employee in at the desk: "ok" or "refused <text>".
// Arguments: the account set's connection in libpq keyword form, the
// operator's code.
#include "membership/Attendance.h"
#include "membership/PayrollService.h"
#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace membership;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 3)
        return 2;
    db::Connection c;
    const QString op = app.arguments().at(2);
    try {
        c.open(db::ConnectionParams::fromPgKeywords(app.arguments().at(1)));
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::unique_ptr<PayrollMonth> month;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList cmd = QString::fromStdString(line).trimmed().split(QLatin1Char(' '));
        const QString verb = cmd.value(0);
        QString answer = QStringLiteral("ok");
        try {
            if (verb == QLatin1String("open")) {
                month = std::make_unique<PayrollMonth>(c, PayItems::load(c));
                month->open(cmd.value(1), cmd.value(2), op);
                answer = QStringLiteral("ready %1").arg(int(month->state()));
            } else if (verb == QLatin1String("accrual")) {
                month->makeAccrual(op, op, QDate(2024, 3, 15));
            } else if (verb == QLatin1String("delete")) {
                month->deleteAccrual();
            } else if (verb == QLatin1String("unaudit")) {
                month->unaudit(op);
            } else if (verb == QLatin1String("audit")) {
                month->audit(op);
            } else if (verb == QLatin1String("cycle")) {
                QString refusal;
                bool went = false;
                for (int step = 0; step < 2; ++step) {
                    try {
                        month = std::make_unique<PayrollMonth>(c, PayItems::load(c));
                        month->open(cmd.value(1), cmd.value(2), op);
                        if (step == 0)
                            month->unaudit(op);
                        else
                            month->audit(op);
                        went = true;
                    } catch (const Refused &r) {
                        refusal = r.text();
                    }
                }
                if (!went)
                    answer = QStringLiteral("refused ") + refusal;
            } else if (verb == QLatin1String("sign")) {
                SignRecord r;
                r.employee = findEmployee(c, cmd.value(1));
                r.day = QDate::fromString(cmd.value(2), QStringLiteral("yyyy-MM-dd"));
                for (const Shift &s : loadShifts(c))
                    if (s.code == cmd.value(3))
                        r.shift = s;
                r.shiftShown = r.shift.name;
                r.time = QDateTime(r.day, QTime(8, 0));
                r.operatorName = op;
                writeSignRecord(c, r);
            } else {
                answer = QStringLiteral("unknown");
            }
        } catch (const Refused &r) {
            answer = QStringLiteral("refused ") + r.text();
        } catch (const db::DbError &e) {
            answer = QStringLiteral("refused ") + e.message().simplified();
        }
        std::cout << answer.toStdString() << std::endl;
    }
    return 0;
}
