// Attendance without a screen: shifts, the shift a signing preselects, the
// status of a signing from the shift's times and the server clock, the
// employee typed at the desk, and writing one record. A second record of a
// day, employee, shift and sign type is refused by the table's key, so two
// desks signing one employee at once leave one record.
#pragma once

#include "PayrollRules.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <vector>

namespace db {
class Connection;
}

namespace membership {

struct Shift {
    QString code, name, start, end; // times "hh:mm"
};
std::vector<Shift> loadShifts(db::Connection &c);
// A shift time as typed ("9:00", "0900", "900", "09:00") as "hh:mm"; empty
// when it is no time of day.
QString shiftTimeText(const QString &typed);

enum class SignType { In, Out };
QString signTypeWord(SignType t); // "上班" / "下班"

// The shift whose start (sign-in) or end (sign-out) on the day lies nearest
// to now in whole minutes; the last in code order among equals; -1 for none.
int preselectShift(const std::vector<Shift> &shifts, SignType type, const QDate &day, const QDateTime &now);

struct SignStatus {
    QString status;   // QDZT
    QString column;   // "ZD", "CD", "ZT", "JB" or empty
    int hours = 0, minutes = 0;
    QString message;  // as shown after the record is written
};
SignStatus signStatus(SignType type, const Shift &shift, const QDate &day, const QDateTime &now, bool absent,
                      bool leave);

struct Employee {
    bool found = false, enabled = false;
    QString code, name, deptCode, deptName, fingerprint;
};
// By login name first, then by code.
Employee findEmployee(db::Connection &c, const QString &typed);

struct SignRecord {
    QDate day;
    Employee employee;
    Shift shift;
    QString shiftShown;
    SignType type = SignType::In;
    QDateTime time;
    bool absent = false, leave = false;
    QString reason, note, operatorName;
};
// Checks the record's fields (the text of the first missing one), empty when complete.
QString signRecordError(const SignRecord &r);
QString duplicateSignText(); // "不好意思，请不要重复签到！"
// Writes the record in one unit; Refused with duplicateSignText() when the
// day already has it. The status written.
SignStatus writeSignRecord(db::Connection &c, const SignRecord &r);

// 考勤记录 and 考勤汇总: the condition on the records of a date range, a
// department ("%" or empty: the operator's departments through deptFilter),
// an employee and a status ("全部": any).
struct RecordFilter {
    QDate from, to;
    QString dept, employee, status;
    QString deptFilter; // the operator's department condition on BMBM ("" for all)
};
QString recordCondition(const RecordFilter &f, QVariantList &params);
QString recordListSql(const RecordFilter &f, QVariantList &params);
QString recordSummarySql(const RecordFilter &f, QVariantList &params);

} // namespace membership
