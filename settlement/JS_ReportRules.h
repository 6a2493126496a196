// What the settlement reports compute, without a screen: money in and out
// by group or settlement method (JS101, JS102) and by document (JS107) from
// the settlement rows of twelve kinds, the partner balance list's condition,
// footers and net-balance text (JS103), the four open-item lists
// (JS301-JS304) and the partner statement rebuilt from the documents
// (JS106). The windows and the tests call these.
#pragma once

#include "business/ReportRules.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace db {
class Connection;
class Dialect;
}

namespace settlement {

using business::ReportField;
using business::ReportScope;
using business::ReportTable;
using business::SqlCondition;

// One of the twelve kinds whose settlement rows move money.
struct MoneyKind {
    const char *prefix;   // "XDD": tables XDD_ZB and XDD_JS
    const char *column;   // its column in JS101/JS102 ("SK_XDD")
    const char *caption;  // "销售订货单"
    int sort;             // JS107's order within a day
    bool receipt;         // 收款 (else 付款)
};
const std::vector<MoneyKind> &moneyKinds();

// The handler, maker and auditor filters of JS102 and JS107 ("%" for all);
// the maker and auditor compare names.
struct StaffFilter {
    QString handlerCode = QStringLiteral("%");
    QString makerName = QStringLiteral("%");
    QString auditorName = QStringLiteral("%");
};

// JS101 收款付款情况汇总表: the grouping (部门 日期 年月 经办人 制单人 审核人).
QStringList moneyGroupings();
std::vector<ReportField> moneySummaryFields(const QString &groupName);
// False for an unknown grouping.
bool moneySummary(db::Connection &c, ReportTable &t, const ReportScope &s, const QString &grouping);
// JS102 收款付款情况明细表: one row per settlement method.
std::vector<ReportField> moneyDetailFields();
void moneyDetail(db::Connection &c, ReportTable &t, const ReportScope &s, const StaffFilter &staff);

// JS107 收款付款情况分析表: one row per document; type "全部" or a caption,
// method "%" or a code. The total row sorts after every document row and
// shows the business date.
QStringList documentTypes();
std::vector<ReportField> moneyAnalysisFields();
void moneyAnalysis(db::Connection &c, ReportTable &t, const ReportScope &s, const QString &type, const QString &method,
                   const StaffFilter &staff);
// Rows by date, kind order and number, the total row last.
void orderByDateKindNumber(ReportTable &t);

// ---- JS103 应收应付账款明细表 ----

// 单位类型: 0 全部, 1 供货商, 2 经销商, 3 普通客户, 4 VIP会员; 欠款类型: 0 全部,
// 1 我欠对方, 2 对方欠我, 3 互不欠款.
struct BalanceListChoice {
    int partnerKind = 0;
    int direction = 0;
    QString searchField = QStringLiteral("全部");
    QString searchText;
    QString loginName, otherRights; // kinds the operator may not see stay out of 全部
};
// The condition over BM_WLDW, without "where".
SqlCondition balanceListCondition(const db::Dialect &d, const BalanceListChoice &choice);
// Sums of YUSYE, YUFYE, YINSYE, YINFYE and the signed WLYE of every
// partner meeting the condition (one query).
struct BalanceFooters {
    double yusye = 0, yufye = 0, yinsye = 0, yinfye = 0, hjye = 0;
};
BalanceFooters balanceFooters(db::Connection &c, const BalanceListChoice &choice);
// HJYE of a row: "(n)" for a negative balance under 全部, negated under 我欠对方,
// empty under 互不欠款 and for a zero or empty balance.
QString netBalanceText(const QVariant &wlye, int direction);
// A page size as typed: a whole number, never below 0 (0: no paging).
int pageSizeOf(const QString &typed);

// ---- JS301-JS304 open items: 0 应收, 1 应付, 2 预收, 3 预付 ----
std::vector<ReportField> openItemFields(int kind);
void openItems(db::Connection &c, ReportTable &t, int kind, const QString &partner, const QDate &businessDate);

// ---- JS106 应收应付账款分析表 ----

struct StatementChoice {
    QString partner; // empty: every partner the operator may see
    QString loginName, otherRights;
};
std::vector<ReportField> statementFields();
// False with the refusal when the range crosses years while the end year
// has an audited partner opening document. The net balance of the closing
// row goes to netBalance.
bool statement(db::Connection &c, ReportTable &t, const ReportScope &s, const StatementChoice &choice, QString &refusal,
               double *netBalance = nullptr);

} // namespace settlement
