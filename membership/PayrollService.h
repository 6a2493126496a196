// One payroll month as a window holds it: the month row of GZ_ZB as shown,
// its lines of GZ_MX in memory, and the steps that change the stored month.
// Every step that moves the month row does so only from the state shown
// (one row changes, or the unit rolls back), so two back offices never
// book, unbook or unaudit one month twice. Voucher amounts come from the
// month row as stored, read inside the step's unit.
#pragma once

#include "PayrollRules.h"

#include <QDate>
#include <QString>
#include <memory>
#include <vector>

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace membership {

struct MonthRow {
    bool stored = false;
    QString year, month;
    QString maker, auditor;
    double zje = 0, glfy = 0, yyfy = 0, sds = 0;
    bool audited = false, accrued = false, paid = false;
    QString accrualVoucher, paymentVoucher;
};

enum class MonthState { Open, Audited, Accrued, Paid };

// An account a payroll voucher posts to: the path key of BM_KM (ID, codes
// joined by ","), the code and the full name.
struct PostingAccount {
    QString path, code, fullName;
};

// The accounts of the roles, each enabled; refused naming the roles whose
// account is missing or disabled.
std::vector<PostingAccount> roleAccounts(db::Connection &c, const QStringList &roles);
// The enabled accounts under the roles "现金" and "银行存款" for the payment
// account box: path, code, name indented by two blanks a level.
struct AccountChoice {
    QString path, code, name, fullName;
};
std::vector<AccountChoice> paymentAccountChoices(db::Connection &c);

class PayrollMonth {
public:
    PayrollMonth(db::Connection &c, PayItems items);
    ~PayrollMonth();

    db::Connection &connection() const { return m_c; }
    const PayItems &items() const { return m_items; }
    // Reads the month row (a new one when the month has none) and its lines.
    void open(const QString &year, const QString &month, const QString &operatorName);
    const MonthRow &row() const { return m_row; }
    MonthState state() const;
    db::Dataset &lines() const { return *m_lines; }
    bool hasChanges() const;

    // In memory; refused for an audited month.
    int appendLine();
    void removeLine(int row);
    // 提取员工: a line per enabled staff member other than "sa".
    int appendStaff();
    // 粘贴数据: the lines of another month appended (columns from BM on).
    int pasteFrom(const QString &year, const QString &month);
    void clearAmounts();
    void clearLines();
    void calculate(bool withTax, const std::vector<TaxBracket> &brackets);

    // One unit: the month row and the lines; the totals are those of the
    // stored lines. Refused for an audited month, and when a line it
    // changes or removes is no longer stored as this window read it.
    void save();
    // The save (committed), then the audit from the state shown.
    void audit(const QString &operatorName);
    void unaudit(const QString &operatorName);
    // The vouchers: header and lines and the month row in one unit; the
    // number written.
    QString makeAccrual(const QString &operatorName, const QString &operatorCode, const QDate &businessDate);
    QString makePayment(const QString &operatorName, const QString &operatorCode, const QDate &businessDate,
                        const QString &accountPath);
    void deleteAccrual();
    void deletePayment();
    // KMBM of line 2 of the payment voucher.
    QString paymentAccount() const;

    // 清除所有未审核数据: every unaudited month of every year, one unit.
    static void clearAllUnaudited(db::Connection &c);

    // The voucher date of the accrual: the month's last day, or the business
    // date when that is earlier.
    static QDate accrualDate(const QString &year, const QString &month, const QDate &businessDate);

private:
    void refuseWhenAudited(const QString &action) const;
    void readRow();
    void writeLines();
    // Locks the month row in the state shown; ConflictError when it moved.
    void guard(const QString &condition);

    db::Connection &m_c;
    PayItems m_items;
    MonthRow m_row;
    std::unique_ptr<db::Dataset> m_lines;
};

} // namespace membership
