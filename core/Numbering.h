// Document numbers: yymmdd + operator number + account-set number + a daily
// serial of four digits per operator and document kind, kept in GG_LSH.
// A new number is only proposed; its serial is taken when the document is
// first saved, inside the save's own transaction, in one atomic step, so two
// counters of one operator never store the same number.
#pragma once

#include "platform/db/DbError.h"

#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace core {

// A number that cannot be given (the day's serials are used up, or the
// number would not fit the 16 characters of ID). Inside a save it rolls the
// unit back like any database error.
class NumberingError : public db::DbError {
public:
    using db::DbError::DbError;
};

// What numbering needs of the login state.
struct BillNoContext {
    db::Connection *connection = nullptr;
    QString operatorCode;
    QString *operatorID = nullptr; // filled from operatorCode when empty
    QString ztNo;
    QDate day;                     // the business date (ServerDate)
    // For stepping through stored documents.
    QString loginName, operatorName, otherRights, deptRights;
};

constexpr int kBillNoLength = 16;
constexpr int kMaxDailySerial = 9999;

// yymmdd + operator number + account-set number of the context's day.
QString billNoPrefix(BillNoContext &ctx);
// The number the next new document of the kind would get; nothing of it is
// reserved. Throws NumberingError when no number can be given.
QString newBillNo(BillNoContext &ctx, const QString &kind);
// Takes the serial of a number being saved and returns the number to store:
// the same number when its serial is still free, else the next free one of
// the day (another counter of the operator saved first). The stored serial
// never goes down. Joins the caller's transaction.
QString saveBillSerial(BillNoContext &ctx, const QString &kind, const QString &number);
// The number to show when stepping "prior" or "next" from current; the
// empty text for an empty current number. showNoPrior is told when there is
// nothing before (the current number is returned).
QString adjacentBillNo(BillNoContext &ctx, const QString &kind, const QString &current, const QString &direction,
                       bool *noPrior = nullptr);

// "不好意思，前面已经没有单据了！"
QString noPriorBillText();

} // namespace core
