/*
 * Works out attendance signings, stores them in KQ_JL and builds the queries that list and sum
 * them. The shifts come from loadShifts, preselectShift proposes one and findEmployee looks up who
 * signs; writeSignRecord then checks the filled record, has signStatus compare the time with the
 * shift and inserts the row. Nothing is kept between calls. The query builders share
 * recordCondition and append their values to params in the order of the placeholders.
 */
#include "Attendance.h"

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include <cstdlib>

namespace membership {

namespace {

// Text that is no "hh:mm" time counts as midnight of the day, so the result is a valid time for a
// valid day.
QDateTime at(const QDate &day, const QString &hhmm)
{
    const QTime t = QTime::fromString(hhmm.trimmed(), QStringLiteral("hh:mm"));
    return QDateTime(day, t.isValid() ? t : QTime(0, 0));
}

// Whole hours and the remaining whole minutes of |a - b|.
void duration(const QDateTime &a, const QDateTime &b, int &hours, int &minutes)
{
    // Both divisions cut off: 3725 seconds become 1 hour and 2 minutes, and the last 5 seconds are
    // dropped.
    const qint64 secs = std::llabs(a.msecsTo(b)) / 1000;
    hours = int(secs / 3600);
    minutes = int((secs % 3600) / 60);
}

} // namespace

std::vector<Shift> loadShifts(db::Connection &c)
{
    std::vector<Shift> out;
    // The order by code matters to preselectShift, which settles a tie by position.
    db::Rows r = c.query(QStringLiteral("select BM,MC,SBSJ,XBSJ from KQ_BC order by BM"));
    while (r.next())
        out.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString()});
    return out;
}

QString signTypeWord(SignType t)
{
    return t == SignType::In ? QStringLiteral("上班") : QStringLiteral("下班");
}

QString shiftTimeText(const QString &typed)
{
    QString t = typed.trimmed();
    // The colon goes before the last two digits, so "900" becomes "9:00" and "0900" becomes
    // "09:00". Other lengths are left for the parser to refuse.
    if (!t.contains(QLatin1Char(':')) && (t.size() == 3 || t.size() == 4))
        t.insert(t.size() - 2, QLatin1Char(':'));
    // "H" takes an hour with one or two digits. "2560" turns into "25:60", which is no time, and
    // gives an empty text.
    const QTime time = QTime::fromString(t, QStringLiteral("H:mm"));
    return time.isValid() ? time.toString(QStringLiteral("hh:mm")) : QString();
}

int preselectShift(const std::vector<Shift> &shifts, SignType type, const QDate &day, const QDateTime &now)
{
    int best = -1;
    qint64 bestMinutes = 0;
    for (int i = 0; i < int(shifts.size()); ++i) {
        const Shift &s = shifts[std::size_t(i)];
        const QDateTime t = at(day, type == SignType::In ? s.start : s.end);
        const qint64 minutes = std::llabs(t.msecsTo(now)) / 60000;
        // "<=" lets the later shift win a tie: at 08:30, starts of 08:00 and 09:00 are both 30
        // minutes away and the second is taken.
        if (best < 0 || minutes <= bestMinutes) {
            best = i;
            bestMinutes = minutes;
        }
    }
    return best;
}

// Absence is looked at before leave, and both return with an empty column and no time. The message
// already speaks of success, so it may be shown only once the record is written.
SignStatus signStatus(SignType type, const Shift &shift, const QDate &day, const QDateTime &now, bool absent,
                      bool leave)
{
    SignStatus s;
    if (absent) {
        s.status = QStringLiteral("旷工");
        s.message = QStringLiteral("旷工登记成功！");
        return s;
    }
    if (leave) {
        s.status = QStringLiteral("请假");
        s.message = QStringLiteral("请假登记成功！");
        return s;
    }
    QString body;
    if (type == SignType::In) {
        const QDateTime start = at(day, shift.start);
        duration(start, now, s.hours, s.minutes);
        // Adding one millisecond makes the exact start still count as on time.
        if (now < start.addMSecs(1)) {
            s.status = QStringLiteral("正常");
            s.column = QStringLiteral("ZD");
            body = QStringLiteral("恭喜您按时上班！");
        } else {
            s.status = QStringLiteral("迟到");
            s.column = QStringLiteral("CD");
            body = QStringLiteral("不好意思，您迟到");
        }
    } else {
        const QDateTime end = at(day, shift.end);
        duration(end, now, s.hours, s.minutes);
        if (now > end) {
            // Whole minutes decide: 29 minutes 59 seconds stay 正常, 30 minutes are 加班. The time
            // goes to column JB in both cases.
            const bool overtime = s.hours * 60 + s.minutes >= 30;
            s.status = overtime ? QStringLiteral("加班") : QStringLiteral("正常");
            s.column = QStringLiteral("JB");
            body = overtime ? QStringLiteral("辛苦了，您加班时间为") : QStringLiteral("恭喜您按时下班！");
        } else {
            s.status = QStringLiteral("早退");
            s.column = QStringLiteral("ZT");
            body = QStringLiteral("不好意思，您早退");
        }
    }
    s.message = QStringLiteral("签到成功！\r\n\r\n") + body;
    // The time is added only from one full minute on, so someone 20 seconds late reads the text
    // without a figure.
    if (s.hours > 0 || s.minutes > 0)
        s.message += QStringLiteral("%1小时%2分！").arg(s.hours).arg(s.minutes);
    return s;
}

// Blank input is turned away before the query, as it could match staff whose DLMC is empty.
// Someone whose QY_FLAG is not "T" is still found, with enabled false, and it is left to the
// caller what to do with that.
Employee findEmployee(db::Connection &c, const QString &typed)
{
    Employee e;
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return e;
    // A login name wins over a staff code that happens to read the same; it
    // is matched in any case, as the login matches it.
    db::Rows r = c.query(QStringLiteral("select BM,MC,BMBM,QY_FLAG,Fingerprint from BM_YG where lower(DLMC)=lower(?) or BM=? "
                                        "order by case when lower(DLMC)=lower(?) then 0 else 1 end,BM"),
                         {t, t, t});
    if (!r.next())
        return e;
    e.found = true;
    e.code = r.value(0).toString();
    e.name = r.value(1).toString();
    e.deptCode = r.value(2).toString();
    e.enabled = r.value(3).toString() == QLatin1String("T");
    e.fingerprint = r.value(4).toString();
    e.deptName = c.scalar(QStringLiteral("select MC from BM_BM where BM=?"), {e.deptCode}).toString();
    return e;
}

QString signRecordError(const SignRecord &r)
{
    if (r.shift.code.isEmpty())
        return QStringLiteral("请先填写[班次]！");
    if (r.employee.code.isEmpty())
        return QStringLiteral("请先填写[工号]！");
    if (r.leave && r.reason.trimmed().isEmpty())
        return QStringLiteral("还没有填写[事由]呢！");
    return {};
}

QString duplicateSignText()
{
    return QStringLiteral("不好意思，请不要重复签到！");
}

// Throws Refused for an incomplete or repeated record and passes other database errors on. The
// returned status is the one stored.
SignStatus writeSignRecord(db::Connection &c, const SignRecord &r)
{
    const QString error = signRecordError(r);
    if (!error.isEmpty())
        throw Refused(error);
    const SignStatus s = signStatus(r.type, r.shift, r.day, r.time, r.absent, r.leave);
    // The day is stored at midnight, so signings at different hours of one day share the same RQ
    // and meet in the key.
    const QVariant day = c.toDb(QDateTime(r.day, QTime(0, 0)));
    const QVariantList key{day, r.employee.code, r.shift.code, signTypeWord(r.type)};
    auto taken = [&] {
        return c.scalar(QStringLiteral("select 1 from KQ_JL where RQ=? and YGBM=? and BCBM=? and QDLX=?"), key).isValid();
    };
    // This look covers the usual repeat. Another desk can still insert between it and the insert
    // below, which is what the catch is for.
    if (taken())
        throw Refused(duplicateSignText());
    // Entries left unset are written as null. Being late by 1 hour 5 minutes fills only hours[1]
    // and minutes[1], that is CD_H and CD_M, so the order of columns must match the insert.
    // Absence and leave fill none.
    QVariant hours[4], minutes[4];
    static const char *const columns[] = {"ZD", "CD", "ZT", "JB"};
    for (int i = 0; i < 4; ++i)
        if (s.column == QLatin1String(columns[i])) {
            hours[i] = s.hours;
            minutes[i] = s.minutes;
        }
    // The catch lies outside the transaction because it queries again, and PostgreSQL refuses
    // queries inside a failed transaction.
    try {
        db::runInTransaction(c, [&] {
            c.exec(QStringLiteral("insert into KQ_JL(RQ,YGBM,YGMC,BCBM,BCMC,QDLX,QDSJ,QDZT,ZD_H,ZD_M,CD_H,CD_M,ZT_H,ZT_M,"
                                  "JB_H,JB_M,QJSY,BMBM,BMMC,CZYMC,BZ) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {day, r.employee.code, r.employee.name, r.shift.code, r.shiftShown, signTypeWord(r.type),
                    c.toDb(r.time), s.status, hours[0], minutes[0], hours[1], minutes[1], hours[2], minutes[2], hours[3],
                    minutes[3], r.leave ? r.reason : QString(), r.employee.deptCode, r.employee.deptName, r.operatorName,
                    r.note});
        });
    } catch (const db::DbError &) {
        // Another desk wrote the same key first.
        if (taken())
            throw Refused(duplicateSignText());
        throw;
    }
    return s;
}

// Values are appended, not replaced: a caller whose SQL has placeholders before the where clause
// must have added their values already.
QString recordCondition(const RecordFilter &f, QVariantList &params)
{
    // The upper bound is midnight after the last day and is excluded, so the whole of that day
    // counts.
    QString sql = QStringLiteral(" where RQ>=? and RQ<?");
    params << QVariant(QDateTime(f.from, QTime(0, 0))) << QVariant(QDateTime(f.to.addDays(1), QTime(0, 0)));
    // A chosen department matches by prefix: "01" also brings "0102". Otherwise deptFilter is put
    // in as it stands after a space, so it must begin with its own "and".
    if (!f.dept.isEmpty() && f.dept != QLatin1String("%")) {
        sql += QStringLiteral(" and BMBM like ?");
        params << f.dept + QLatin1Char('%');
    } else if (!f.deptFilter.isEmpty()) {
        sql += QLatin1Char(' ') + f.deptFilter;
    }
    if (!f.employee.isEmpty() && f.employee != QLatin1String("%")) {
        sql += QStringLiteral(" and YGBM=?");
        params << f.employee;
    }
    if (!f.status.isEmpty() && f.status != QStringLiteral("全部")) {
        sql += QStringLiteral(" and QDZT=?");
        params << f.status;
    }
    return sql;
}

QString recordListSql(const RecordFilter &f, QVariantList &params)
{
    return QStringLiteral("select * from KQ_JL") + recordCondition(f, params) + QStringLiteral(" order by RQ,BMBM,YGBM");
}

QString recordSummarySql(const RecordFilter &f, QVariantList &params)
{
    // The caller's filter stays untouched. Employee and status are cleared in the copy, since the
    // summary counts all six statuses for each employee of the range.
    RecordFilter all = f;
    all.employee.clear();
    all.status.clear();
    static const char *const counters[][2] = {{"正常", "ZCCS"}, {"迟到", "CDCS"}, {"早退", "ZTCS"},
                                              {"加班", "JBCS"}, {"旷工", "KGCS"}, {"请假", "QJCS"}};
    QString sql = QStringLiteral("select BMBM,BMMC,YGBM,YGMC");
    // These placeholders stand in the select list, so their values must enter params before
    // recordCondition adds its own. A status that never occurs sums to null, not 0.
    for (const auto &c : counters) {
        sql += QStringLiteral(",sum(case when QDZT=? then 1.00 else null end) as ") + QLatin1String(c[1]);
        params << QString::fromUtf8(c[0]);
    }
    return sql + QStringLiteral(" from KQ_JL") + recordCondition(all, params)
           + QStringLiteral(" group by BMBM,BMMC,YGBM,YGMC order by BMBM,YGBM");
}

} // namespace membership
