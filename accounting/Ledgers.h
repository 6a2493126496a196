// The ledgers and balances without a screen, each built in memory from the
// year's audited opening balances and the audited vouchers of one calendar
// year: the general and detail ledger of one account (optionally one
// auxiliary item), the account balance list over every level, and the
// trial balance of the first-level accounts. Amounts are added up in cents.
#pragma once

#include "business/ReportRules.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace accounting {

namespace texts {
QString acrossYears();    // "日期范围不能跨年度！"
QString chooseAccount();  // "请选择科目！"
} // namespace texts

// "日期范围不能跨年度！" when the two dates lie in different years.
std::optional<QString> yearRefusal(const QDate &from, const QDate &to);

// One account of the chart with the year's opening values (cents).
struct ChartAccount {
    QString path, code, name, parentPath, direction, type;
    int level = 0;
    bool enabled = true;
    bool auxOnly = false; // an auxiliary item's opening line that the chart does not list
    qint64 ncJf = 0, ncDf = 0, ljJf = 0, ljDf = 0, yeJf = 0, yeDf = 0;
    bool debitSide() const;
    // In the account's direction.
    qint64 netOpening() const; // NC
    qint64 netBalance() const; // YE
};

struct Chart {
    std::vector<ChartAccount> accounts; // by code, items after their account
    QHash<QString, int> byCode;
    QHash<QString, int> byPath;
    const ChartAccount *find(const QString &code) const;
};
// Accounts of the chart (class rows left out; enabledOnly: QY_FLAG 'T';
// firstLevelOnly: CC 0) with the audited opening lines of the year added up
// by path; opening lines the chart lacks are appended unless firstLevelOnly.
Chart loadChart(db::Connection &c, int year, bool enabledOnly, bool firstLevelOnly);

// Audited voucher movements from 1 January of the year up to `to`, split at
// `from`, grouped by the three path levels, in one pass.
struct Movement {
    QString km1, km2, km3;
    qint64 jfBefore = 0, dfBefore = 0, jfIn = 0, dfIn = 0;
};
std::vector<Movement> movements(db::Connection &c, const QDate &from, const QDate &to);

// ---- General and detail ledger ----

struct LedgerRequest {
    QString account;
    QString auxKind, auxCode, auxName; // an auxiliary item, or empty
    QDate from, to;
    bool detail = false;
};
std::vector<business::ReportField> ledgerFields(bool detail);
// Fills the result; a refusal text stops before anything is read. name:
// the account's full name (with the item), for the title and the label.
std::optional<QString> runLedger(db::Connection &c, const LedgerRequest &r, business::ReportTable &t, QString *name = nullptr);

// ---- Account balances ----

std::vector<business::ReportField> balanceFields();
std::optional<QString> runAccountBalances(db::Connection &c, const QDate &from, const QDate &to, business::ReportTable &t);
// The level and branch filter: "KMCC < level" and, for a node, codes that begin with it.
bool balanceRowShown(const business::ReportTable &t, int row, int level, const QString &nodeCode);

// ---- Trial balance ----

std::vector<business::ReportField> trialFields();
std::optional<QString> runTrialBalance(db::Connection &c, const QDate &from, const QDate &to, business::ReportTable &t);

// Zero amounts are shown empty.
QVariant shownAmount(qint64 cents);

} // namespace accounting
