// The month-end closing without a screen: the profit-and-loss balances of
// the period move into 本年利润 by one machine voucher per sub-class, and
// the account set's period moves on; the cancel takes the last closing
// back. Each is one unit that begins by moving the period row from the
// period the window showed, so two back offices never close one month twice.
#pragma once

#include "business/MachineVoucher.h"

#include <QString>
#include <vector>

namespace db {
class Connection;
}

namespace accounting {

namespace texts {
QString periodChanged();   // "会计期间已被他人改变，请重新打开！"
QString noProfitAccount(); // 本年利润 names no enabled account
QString closingSummary(int month); // "结转3月份损益"
} // namespace texts

struct SubClass {
    QString name;
    bool creditSide; // the balance is credit − debit and closes on the debit side
};
// 营业收入 … 所得税, in closing order.
const std::vector<SubClass> &profitLossSubClasses();

// The period as the window shows it (the login state's copy).
struct PeriodShown {
    int year = 0;       // QYND
    int firstMonth = 1; // QYYF
    int month = 1;      // DQYF
};

struct ClosingRequest {
    PeriodShown period;
    QString word = QStringLiteral("记");
    QString summary;
    QString operatorName, operatorCode;
};

// The closing vouchers of a period as the stored audited vouchers give
// them now (closing vouchers left out); nothing is written.
std::vector<business::MachineVoucher> planClosing(db::Connection &c, int year, int month, const QString &profitAccount,
                                                  const ClosingRequest &r);
QString periodText(int year, int month); // SSNY: "20243", "202412"

// Both return the period now stored; they throw core::PostingRefused for a
// period changed by another session or a missing 本年利润, db::DbError else.
PeriodShown closePeriod(db::Connection &c, const ClosingRequest &r, QStringList *written = nullptr);
PeriodShown cancelClosing(db::Connection &c, const PeriodShown &shown);

} // namespace accounting
