// The voucher's own rules, without a screen: the account path with its
// auxiliary item, the line check and its order, totals compared in cents,
// the auto-balance, the summary and account lookups, and the period a
// voucher may still be audited in.
#pragma once

#include "business/DocumentService.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace accounting {

namespace texts {
QString bothAmountsEmpty();   // "当前行的借方或贷方金额还没有填写呢！"
QString bothAmountsSet();     // "当前行的借方和贷方金额同时不为零是错误的！"
QString missingSummary();     // "当前行[摘要]还没有填写呢！"
QString totalsDiffer();       // "借方和贷方金额合计不相等！"
QString noVoucherLines();     // "还没有填写记帐凭证明细呢！"
QString machineNoUnaudit();   // "该凭证是机制凭证,不能在此取消审核！"
QString closedNoAudit();      // "该凭证所属期间已结转损益，不能审核！"
QString closedNoUnaudit();    // "该凭证所属期间已结转损益，不能取消审核！"
QString voucherConflict();    // "该凭证已被他人修改，请重新打开！"
} // namespace texts

// An amount as whole cents (half away from zero), so totals compare exactly.
qint64 cents(double amount);

// An account as the pickers and the chart give it.
struct AccountChoice {
    QStringList path;  // level codes, first level first
    QString fullName;  // BM_KM.QC
    QString auxKind;   // "DW", "BM", "YG" or empty
};
struct AuxItem {
    QString code, name;
};

// The last of FZ_DW, FZ_BM, FZ_YG that is set: "DW", "BM", "YG" or empty.
QString auxKindOf(const QString &fzDw, const QString &fzBm, const QString &fzYg);
// The chart row of a path (BM_KM.ID), none when it is missing.
std::optional<AccountChoice> accountOfPath(db::Connection &c, const QString &id);
// Accounts whose code is exactly the typed text (zero, one or several rows).
std::vector<AccountChoice> accountsOfCode(db::Connection &c, const QString &code);
// An auxiliary item asks for one more level; a third-level account has none.
bool takesAuxItem(const AccountChoice &a);

// Puts the account on a voucher or template line (KM1BM..KM3BM, KMBM, KMQC;
// with an item also the next level, KMBM and the item's column; the other
// item columns are cleared when the line has them).
void applyAccount(db::Dataset &lines, int row, const AccountChoice &a, const std::optional<AuxItem> &item);

// Both totals, each the sum of the lines' cents.
struct Totals {
    qint64 debit = 0, credit = 0;
    double debitAmount() const { return double(debit) / 100.0; }
    double creditAmount() const { return double(credit) / 100.0; }
};
Totals totalsOf(const db::Dataset &lines);

// The save's line check: lines without KMBM go; the first faulty line stops
// (summary first, then the amounts); good lines get XH and ID; then the
// totals and the empty voucher.
std::optional<business::Refusal> checkVoucherLines(db::Dataset &lines, const QString &number);

// Debit total minus credit total goes to the first line whose amounts are
// both zero, else to a new line (with the summary); -1 when balanced.
int autoBalance(db::Dataset &lines, const QString &number, const QString &summary);

// The summary phrases matching a typed text (BM equal, or JP containing it).
QStringList summaryMatches(db::Connection &c, const QString &typed);

// The first day of the current accounting period of the account set, read
// under a shared lock of the options row inside the caller's unit (so a
// closing that has moved the period is waited for); none while the set is
// not enabled.
std::optional<QDate> currentPeriodStart(db::Connection &c, bool lock);
QDate periodFirstDay(int year, int month);
QDate periodLastDay(int year, int month);

} // namespace accounting
