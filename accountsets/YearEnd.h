// The year-end carry-forward inside one account set: the closing stock, the
// open receivables and payables, the member totals and the account balances
// of year Y become audited opening documents dated D = 1 January of Y + 1,
// and the period moves to Y + 1; the clean-up then removes what is dated
// before D.
//
// The carry-forward reads, checks and writes in one unit (PostgreSQL
// repeatable read), so what it carries is one state of the books; it is
// refused once D has been carried or audited documents are dated D or later
// (their effects are already in the balances it would carry).
#pragma once

#include "core/Numbering.h"
#include "platform/db/Connection.h"

#include <QDate>
#include <QStringList>
#include <stdexcept>

namespace zt {

// The carry-forward or clean-up will not run; message() is shown as it stands.
class YearEndRefused : public std::runtime_error {
public:
    explicit YearEndRefused(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

struct YearEndContext {
    int year = 0;
    QString operatorCode, operatorName;
    core::BillNoContext numbering; // its connection is the account set's
    QString deptCondition;         // the operator's department filter on BM ("and …"), empty for all
};

// The header summaries of the carried documents.
inline const QString &yearEndSummary()
{
    static const QString s = QStringLiteral("年初结转");
    return s;
}

// Why year Y cannot be carried forward now; empty when it can.
QString yearEndRefusal(db::Connection &c, int year);

struct YearEndResult {
    QStringList documents; // "QCKCD:<number>", … in the order written
};

// The carry-forward of year Y in one unit. Throws YearEndRefused or db::DbError.
YearEndResult carryForward(db::Connection &c, const YearEndContext &ctx);

// The clean-up of year Y in one unit: each table the year end empties loses
// its rows dated before D (lines with their headers; a table without a date
// is emptied), prepaid expenses with an amount left stay, and the opening
// documents dated before D go. Throws db::DbError.
void cleanUpYear(db::Connection &c, int year);

} // namespace zt
