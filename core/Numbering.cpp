#include "Numbering.h"

#include "RightsCheck.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include <QRegularExpression>

namespace core {

namespace {

QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

QString serialText(int n)
{
    return QString::number(n).rightJustified(4, QLatin1Char('0')).right(4);
}

bool serialOf(const QString &number, int &serial)
{
    const QString tail = number.right(4);
    bool ok = tail.size() == 4;
    for (QChar ch : tail)
        ok = ok && ch.isDigit();
    serial = ok ? tail.toInt() : 0;
    return ok;
}

QString checked(const QString &prefix, int serial)
{
    if (serial > kMaxDailySerial)
        throw NumberingError(QStringLiteral("今天这类单据的流水号已用完（每人每天最多%1张）！").arg(kMaxDailySerial));
    const QString number = prefix + serialText(serial);
    if (number.size() > kBillNoLength)
        throw NumberingError(QStringLiteral("单号[%1]超过%2位，请缩短操作员编号或账套编号！").arg(number).arg(kBillNoLength));
    return number;
}

// A row of an earlier day starts again at 0. Only forward: a counter whose
// business date is behind must not reset the row of a later day.
void rollDay(db::Connection &c, const QString &code, const QString &kind, const QString &day)
{
    c.exec(QStringLiteral("update GG_LSH set RQ=?,LSH=0 where YGBM=? and DJLX=? and RQ<?"), {day, code, kind, day});
}

} // namespace

QString billNoPrefix(BillNoContext &ctx)
{
    if (ctx.operatorID && ctx.operatorID->isEmpty())
        *ctx.operatorID = ctx.operatorCode.right(4);
    return dayText(ctx.day).mid(2) + (ctx.operatorID ? *ctx.operatorID : QString()) + ctx.ztNo;
}

QString newBillNo(BillNoContext &ctx, const QString &kind)
{
    db::Connection &c = *ctx.connection;
    const QString day = dayText(ctx.day);
    const QString prefix = billNoPrefix(ctx);
    const QVariant n = c.scalar(QStringLiteral("select LSH from GG_LSH where YGBM=? and DJLX=? and RQ=?"),
                                {ctx.operatorCode, kind, day});
    if (!n.isValid()) {
        rollDay(c, ctx.operatorCode, kind, day);
        c.exec(QStringLiteral("insert into GG_LSH(YGBM,DJLX,RQ,LSH) values(?,?,?,0) on conflict do nothing"),
               {ctx.operatorCode, kind, day});
    }
    return checked(prefix, n.toInt() + 1);
}

QString saveBillSerial(BillNoContext &ctx, const QString &kind, const QString &number)
{
    int proposed = 0;
    if (!serialOf(number, proposed))
        return number;
    db::Connection &c = *ctx.connection;
    const QString day = dayText(ctx.day);
    const QString prefix = billNoPrefix(ctx);
    return db::runInTransaction(c, [&] {
        rollDay(c, ctx.operatorCode, kind, day);
        // One step past the stored serial, under the row's lock; a number
        // proposed beyond that is kept, so the stored serial is the larger.
        int serial = int(db::upsertIncrement(c, QStringLiteral("GG_LSH"), {QStringLiteral("YGBM"), QStringLiteral("DJLX"), QStringLiteral("RQ")},
                                         {ctx.operatorCode, kind, day}, QStringLiteral("LSH"), 1));
        if (serial < proposed) {
            c.exec(QStringLiteral("update GG_LSH set LSH=? where YGBM=? and DJLX=? and RQ=?"),
                   {proposed, ctx.operatorCode, kind, day});
            serial = proposed;
        }
        if (serial == proposed)
            return number;
        return checked(prefix, serial);
    });
}

QString noPriorBillText()
{
    return QStringLiteral("不好意思，前面已经没有单据了！");
}

QString adjacentBillNo(BillNoContext &ctx, const QString &kind, const QString &current, const QString &direction,
                       bool *noPrior)
{
    if (noPrior)
        *noPrior = false;
    if (current.isEmpty())
        return {};
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (!plainName.match(kind).hasMatch())
        throw db::DbError(QStringLiteral("单据类型[%1]无效！").arg(kind));
    const bool next = direction == QLatin1String("next");
    db::Connection &c = *ctx.connection;
    QString condition;
    QVariantList params{current};
    if (lacksRight(nullptr, QStringLiteral("SEE_ALL_DJ"), ctx.loginName, ctx.otherRights, nullptr)) {
        condition += QStringLiteral(" and ZDR=?");
        params << ctx.operatorName;
    }
    if (kind == QLatin1String("DBD"))
        condition += deptFilter(QStringLiteral("DCBMBM"), QStringLiteral("and"), ctx.loginName, ctx.deptRights);
    else if (kind != QLatin1String("JZPZ"))
        condition += deptFilter(QStringLiteral("BMBM"), QStringLiteral("and"), ctx.loginName, ctx.deptRights);
    const QString select = QStringLiteral("select ID from %1_ZB where ID%2?%3 order by ID%4")
                               .arg(kind, next ? QStringLiteral(">") : QStringLiteral("<"), condition,
                                    next ? QString() : QStringLiteral(" desc"));
    const QVariant found = c.scalar(c.dialect().limit(select, 1), params);
    if (found.isValid() && !found.toString().isEmpty())
        return found.toString();

    const QString prefix = billNoPrefix(ctx);
    if (current.startsWith(prefix)) {
        int value = 0;
        if (!serialOf(current, value))
            value = 0;
        int serial = 1;
        if (serialOf(current, value)) {
            if (next)
                serial = value >= kMaxDailySerial ? 1 : value + 1;
            else
                serial = value > 1 ? value - 1 : kMaxDailySerial;
        }
        return prefix + serialText(serial);
    }
    if (next)
        return prefix + serialText(1);
    if (noPrior)
        *noPrior = true;
    return current;
}

} // namespace core
