// One counter of the numbering load test: takes and saves COUNT numbers of
// one kind for one operator and prints each saved number on a line.
// Arguments: host port user password database operator count
#include "core/Numbering.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDate>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 8)
        return 2;
    db::ConnectionParams p;
    p.kind = db::Kind::PostgreSQL;
    p.host = a[1];
    p.port = a[2].toInt();
    p.user = a[3];
    p.password = a[4];
    p.database = a[5];
    db::Connection c;
    QString operatorID = QStringLiteral("12");
    core::BillNoContext ctx;
    ctx.connection = &c;
    ctx.operatorCode = a[6];
    ctx.operatorID = &operatorID;
    ctx.ztNo = QStringLiteral("1");
    ctx.day = QDate(2024, 3, 5);
    try {
        c.open(p);
        const int count = a[7].toInt();
        for (int i = 0; i < count; ++i) {
            const QString proposed = core::newBillNo(ctx, QStringLiteral("XSD"));
            const QString saved = db::runInTransaction(c, [&] {
                const QString number = core::saveBillSerial(ctx, QStringLiteral("XSD"), proposed);
                c.exec(QStringLiteral("insert into XSD_ZB(ID,ZDR) values(?,?)"), {number, ctx.operatorCode});
                return number;
            });
            std::printf("%s\n", qPrintable(saved));
        }
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
