// The payroll's rules without a screen: the pay and deduction items and the
// columns that hold them, the income-tax brackets, the calculation of a
// line and the totals of a month.
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace membership {

// A check or a state that stops an action: the text to show.
class Refused : public std::runtime_error {
public:
    explicit Refused(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

struct PayItem {
    int xh = 0;
    QString name;
    bool deduction = false;
    bool shown = true;
    QString column; // "F3": the third pay item; "K2": the second deduction
};

// The items in XH order, each kind numbered into its own columns.
struct PayItems {
    std::vector<PayItem> pay, deductions;

    // Reads GZ_XM; refused when a kind has more items than GZ_MX has columns.
    static PayItems load(db::Connection &c);
    // Numbers the items (already in XH order) into their columns.
    static PayItems fromList(const std::vector<PayItem> &inOrder);
    QStringList payColumns() const;
    QStringList deductionColumns() const;
    // ND,YF,BM,MC, the F columns, YFXMHJ, the K columns, SDS,KCXMHJ,SFGZ,FYLX.
    QStringList lineFields() const;
};

// How many F and K columns the account set's GZ_MX has.
int payColumnCount(db::Connection &c);
int deductionColumnCount(db::Connection &c);

struct TaxBracket {
    int js = 0;
    double lower = 0, upper = 0; // upper 0: no upper limit
    double rate = 0;             // percent
    double quickDeduction = 0;
};

// GZ_SL by bracket number: the first bracket that holds an amount decides.
std::vector<TaxBracket> loadBrackets(db::Connection &c);
// The tax on the taxable amount: 0 when it is not above 0 or no bracket
// holds it; else amount × rate ÷ 100 − quick deduction, the half cent to
// the even cent.
double incomeTax(double taxable, const std::vector<TaxBracket> &brackets);

// An amount to the cent, half away from zero (platform/text's rule).
double cents(double v);

// The allowance taken off before tax.
constexpr double kTaxFreeAllowance = 3500;

struct LineFigures {
    double pay = 0;         // YFXMHJ
    double deductions = 0;  // the deduction items
    double tax = 0;         // SDS
    double totalDeductions = 0; // KCXMHJ
    double net = 0;         // SFGZ
};
LineFigures calculateLine(const std::vector<double> &pay, const std::vector<double> &deductions, bool withTax,
                          const std::vector<TaxBracket> &brackets);
// 计算: every line of the dataset (hidden items count too).
void calculateLines(db::Dataset &lines, const PayItems &items, bool withTax, const std::vector<TaxBracket> &brackets);

struct MonthTotals {
    double zje = 0, glfy = 0, yyfy = 0, sds = 0;
};
// GLFY: net pay of the lines of "管理费用", YYFY: of all others.
MonthTotals monthTotals(const db::Dataset &lines);

// The first line without code or name: its message and row; empty when none.
QString lineError(const db::Dataset &lines, int &row);

// The expense types of a line.
QString managementExpense(); // "管理费用"
QString salesExpense();      // "营业费用"

// Texts of the payroll shown in more than one place.
namespace payrollTexts {
QString changedMeanwhile();  // the month row moved under the window
QString auditedNoChange(const QString &action);
QString zeroNetPay();
QString unauditAfterAccrual();
QString auditRight(); // "GZ_SH": the other right of audits, vouchers and clearing
} // namespace payrollTexts

} // namespace membership
