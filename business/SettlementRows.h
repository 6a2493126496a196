// The settlement rows of a document (its _JS table) as they follow the
// header's settlement method: the enabled methods a document offers, and
// the rows rebuilt for a chosen method: one row for a single method, one
// for every listed method but the several-methods kind for a method of
// kind 9 (the split dialog then spreads the amount over them).
#pragma once

#include "SettlementSplit.h"

#include <QString>
#include <vector>

namespace db {
class Connection;
class Dataset;
}

namespace business {

// The enabled methods of the kinds ("0,1" or "0,1,9"), by code.
std::vector<PayMethod> LoadPayMethods(db::Connection &c, const QString &kinds);
// The method of the code in the list, or null.
const PayMethod *FindPayMethod(const std::vector<PayMethod> &methods, const QString &code);

// Deletes every row and builds the method's rows (ID, XH from 1, BM, MC,
// the accounts; LX where the table has it); the first row takes the amount.
void RebuildSettlementRows(db::Dataset &rows, const QString &number, const PayMethod *method,
                           const std::vector<PayMethod> &methods, double firstAmount);
// The whole amount on the first row; every other row's amount and every PH emptied.
void PutAmountOnFirstRow(db::Dataset &rows, double amount);

} // namespace business
