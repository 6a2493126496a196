// 未结清业务单据清册 without a screen: the audited documents and opening
// rows of one balance kind still open up to a cut-off date, for one partner
// and department or all, optionally only the overdue ones.
#pragma once

#include "business/ReportRules.h"

#include <QDate>

namespace settlement {

// The balance kinds in the order of the window's choice.
enum class BalanceKind { Receivable = 0, Payable = 1, AdvanceReceived = 2, AdvancePaid = 3 };
const QStringList &balanceKindNames(); // 应收账款, 应付帐款, 预收帐款, 预付帐款

struct UnsettledRequest {
    BalanceKind kind = BalanceKind::Receivable;
    QDate cutOff;
    QDate today;          // the business date the deadlines are compared with
    QString partner;      // empty: every partner
    QString dept = QStringLiteral("%");
    QString loginName, deptRights;
    bool overdueOnly = false; // receivables and payables only
};

// The result's fields (SORT hidden), for the window and the tests.
std::vector<business::ReportField> unsettledFields();
// Fills the table: the rows by date, kind order and number, the total row
// "合  计" (WJS only) first.
void unsettledDocuments(db::Connection &c, business::ReportTable &t, const UnsettledRequest &r);

} // namespace settlement
