// One operator of the replenishment race test. Reads commands from stdin,
// one a line: "<order>" makes a new replenishment bill from the order and
// answers "ready"; "save" then saves it and answers "ok <bill>", or
// "refused <text>" for a refusal or a database error.
// Arguments: the account set's connection in libpq keyword form, and the
// operator code.
#include "sales/XS_BHDService.h"
#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 3)
        return 2;
    db::Connection c;
    business::DocumentSession session;
    session.connection = &c;
    session.login.LoginName = session.login.OperatorName = session.login.OperatorCode = app.arguments().at(2);
    session.login.OperatorDept = QStringLiteral("01");
    session.login.ZTNo = QStringLiteral("1");
    try {
        c.open(db::ConnectionParams::fromPgKeywords(app.arguments().at(1)));
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::unique_ptr<sales::ReplenishmentService> bill;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString cmd = QString::fromStdString(line).trimmed();
        try {
            if (cmd == QLatin1String("save")) {
                const auto r = bill->save();
                if (r.saved())
                    std::printf("ok %s\n", qPrintable(bill->number()));
                else
                    std::printf("refused %s\n", r.refusal->text.toUtf8().constData());
            } else {
                bill = std::make_unique<sales::ReplenishmentService>(session);
                bill->setOrder(cmd, QStringLiteral("01"));
                const QString number = bill->newNumber();
                bill->openHeader(number);
                bill->openRest();
                bill->startNew(number);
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
