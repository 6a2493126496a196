// The profit statement and the balance sheet without a screen: each runs
// its stored definition (GG_LRB, GG_ZCFZB) over the chart, the year's
// audited openings and the audited vouchers; neither writes its figures
// back. The balance sheet's definition is checked before it is saved.
#pragma once

#include "business/ReportRules.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace accounting {

// ---- Profit statement ----

std::vector<business::ReportField> profitFields();
// Lines in ID order with 本期数 (BQ) and 本年累计数 (LJ); closing vouchers
// are left out of both.
std::optional<QString> runProfitStatement(db::Connection &c, const QDate &from, const QDate &to,
                                          business::ReportTable &t);

// ---- Balance sheet ----

std::vector<business::ReportField> balanceSheetFields();
std::optional<QString> runBalanceSheet(db::Connection &c, const QDate &end, business::ReportTable &t);

// A formula of line numbers: signed "H" terms ("H1+H2-H5"); none when the
// text is not of that form. Terms are (sign, line number).
std::optional<std::vector<std::pair<int, int>>> parseFormula(const QString &text);
// True when the comma list names the code as a whole entry.
bool listNames(const QString &list, const QString &code);
// The left (asset and cost) side is 1, the right (liability and equity) 2,
// profit and loss 0.
int sideOf(const QString &code);

// Refuses a definition whose formula is not made of signed H terms or whose
// line numbers (own or in formulas) lie outside 0 … the last row's HC2 (200
// when that is -1), naming the row. The rows as the dialog holds them.
std::optional<QString> checkBalanceSheetDefinition(const db::Dataset &rows);

} // namespace accounting
