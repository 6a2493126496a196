#include "Numbering.h"

#include "RightsCheck.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include <QRegularExpression>

#include <algorithm>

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

bool plainKind(const QString &kind)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return plainName.match(kind).hasMatch();
}

// The day of a number of this operator's own series (yymmdd + operator
// number + account-set number + serial); false for typed or foreign numbers.
bool ownSeriesDay(BillNoContext &ctx, const QString &number, QDate &day)
{
    billNoPrefix(ctx); // fills the operator number
    const QString middle = (ctx.operatorID ? *ctx.operatorID : QString()) + ctx.ztNo;
    if (number.size() != 6 + middle.size() + 4 || number.mid(6, middle.size()) != middle)
        return false;
    const int century = ctx.day.isValid() ? ctx.day.year() / 100 * 100 : 2000;
    day = QDate::fromString(QString::number(century / 100) + number.left(6), QStringLiteral("yyyyMMdd"));
    return day.isValid();
}

QString prefixOf(BillNoContext &ctx, const QDate &day)
{
    return dayText(day).mid(2) + (ctx.operatorID ? *ctx.operatorID : QString()) + ctx.ztNo;
}

// GG_LSH keeps one row per operator and kind, for the latest day any
// counter of the operator numbered on. A counter still on an earlier
// business day finds that day's last serial among the stored documents.
int lastStoredSerial(db::Connection &c, const QString &kind, const QString &prefix)
{
    const QString table = kind.section(QLatin1Char('_'), 0, 0) + QStringLiteral("_ZB");
    if (!plainKind(kind) || !c.tableExists(table))
        return 0;
    db::Rows rows = c.query(QStringLiteral("select ID from %1 where ID>=? and ID<=? and length(ID)=? order by ID desc").arg(table),
                            {prefix + QStringLiteral("0000"), prefix + QStringLiteral("9999"), int(prefix.size()) + 4});
    int serial = 0;
    while (rows.next())
        if (serialOf(rows.value(0).toString(), serial))
            return serial;
    return 0;
}

struct SerialRow {
    QString day; // yyyymmdd of the row after rolling forward
    int serial = 0;
};

// Takes the serial after the row's in one statement under the row's lock:
// a row of an earlier day starts the day again (never back), a row of the
// day steps one past its serial, or to the proposed one when that is
// larger; a row of a later day is only locked. A missing row is made first.
SerialRow stepRow(db::Connection &c, const QString &code, const QString &kind, const QString &day, int proposed)
{
    const QString next = QStringLiteral("(case when coalesce(RQ,'')<? then 1 else LSH+1 end)");
    const QString sql = QStringLiteral("update GG_LSH set LSH=case when coalesce(RQ,'')>? then LSH when %1>? then %1 else ? end,"
                                       "RQ=case when coalesce(RQ,'')<? then ? else RQ end where YGBM=? and DJLX=? returning RQ,LSH")
                            .arg(next);
    const QVariantList params{day, day, proposed, day, proposed, day, day, code, kind};
    for (int attempt = 0; attempt < 2; ++attempt) {
        db::Rows r = c.query(sql, params);
        if (r.next())
            return SerialRow{r.value(0).toString(), r.value(1).toInt()};
        c.exec(QStringLiteral("insert into GG_LSH(YGBM,DJLX,RQ,LSH) values(?,?,?,0) on conflict do nothing"), {code, kind, day});
    }
    return {};
}

} // namespace

QString billNoPrefix(BillNoContext &ctx)
{
    if (ctx.operatorID && ctx.operatorID->isEmpty())
        *ctx.operatorID = ctx.operatorCode.right(4);
    return prefixOf(ctx, ctx.day);
}

QString newBillNo(BillNoContext &ctx, const QString &kind)
{
    db::Connection &c = *ctx.connection;
    const QString day = dayText(ctx.day);
    const QString prefix = billNoPrefix(ctx);
    QString rowDay;
    int rowSerial = 0;
    {
        db::Rows r = c.query(QStringLiteral("select RQ,LSH from GG_LSH where YGBM=? and DJLX=?"), {ctx.operatorCode, kind});
        if (r.next()) {
            rowDay = r.value(0).toString();
            rowSerial = r.value(1).toInt();
        }
    }
    int last = 0;
    if (rowDay.isEmpty())
        c.exec(QStringLiteral("insert into GG_LSH(YGBM,DJLX,RQ,LSH) values(?,?,?,0) on conflict do nothing"),
               {ctx.operatorCode, kind, day});
    else if (rowDay == day)
        last = rowSerial;
    else if (rowDay < day) // a later day starts again on the same row
        c.exec(QStringLiteral("update GG_LSH set RQ=?,LSH=0 where YGBM=? and DJLX=? and coalesce(RQ,'')<?"), {day, ctx.operatorCode, kind, day});
    else
        last = lastStoredSerial(c, kind, prefix);
    return checked(prefix, last + 1);
}

QString saveBillSerial(BillNoContext &ctx, const QString &kind, const QString &number)
{
    int proposed = 0;
    QDate numberDay;
    if (!serialOf(number, proposed) || !ownSeriesDay(ctx, number, numberDay))
        return number;
    db::Connection &c = *ctx.connection;
    const QString day = dayText(numberDay);
    const QString prefix = prefixOf(ctx, numberDay);
    return db::runInTransaction(c, [&] {
        // The serial belongs to the number's own day, whatever day the
        // counter or the row is on: a bill begun before midnight and saved
        // after takes its serial among that day's numbers.
        const SerialRow row = stepRow(c, ctx.operatorCode, kind, day, proposed);
        int serial = 0;
        if (row.day == day) {
            // One step past the stored serial; a number proposed beyond that
            // is kept, so the stored serial is the larger.
            serial = row.serial;
            checked(prefix, serial);
        } else {
            // The row is on a later day; the lock still orders this
            // operator's counters while the stored documents are read.
            serial = std::max(lastStoredSerial(c, kind, prefix) + 1, proposed);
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
    if (!plainKind(kind))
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
