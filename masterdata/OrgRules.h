// The rules of the organisation-side master data and of the three opening
// documents, apart from their windows: row checks of the code trees, the
// refusals before a delete, the staff login checks, the member-level push
// and the postings of the opening stock, partner balances and account
// balances. Postings run inside the caller's unit of work or one of their
// own, and raise their refusals as errors so that nothing of them stays.
#pragma once

#include <QString>
#include <QStringList>
#include "core/PartnerPosting.h"
#include "core/PartnerRules.h"

class QWidget;

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace masterdata {

// A refusal inside a posting; the unit rolls back and the caller shows
// the action word followed by "失败！" and its message().
using Refused = core::PostingRefused;

// The message of a row of a code tree (categories, departments) that may
// not be saved, empty when it may: the last failing check wins.
QString codeTreeRowError(const QString &code, const QString &parentCode, bool atRoot);
// Department rows: parentType "*" at the top, else the parent's LX.
QString departmentRowError(const QString &parentType, const QString &parentCode, const QString &type,
                           const QString &code);
// The type of a new department under a parent of that type.
QString newDepartmentType(const QString &parentType);
// Chart of accounts rows: the last failing check wins.
QString accountRowError(const QString &direction, const QString &code, const QString &parentCode);

// A partner's birthday text: solar "yyyy-mm-dd", "yy-mm-dd" or "mm-dd", or
// lunar "yyyymmdd", "yymmdd" or "mmdd" (lunar months have at most 30 days).
bool birthdayTextValid(const QString &text);

// Refusals before a delete; each shows its message and answers true.
// Partners: core's rule, which the member windows share.
using core::partnerDeleteRefused;
// Departments: a sub-department, or the code used by staff, stock rows,
// documents or partners in charge.
bool departmentDeleteRefused(db::Connection &c, const QString &code, QWidget *window);
// Accounts (path id and code): opening balances, a sub-account, vouchers,
// settlement methods.
bool accountDeleteRefused(db::Connection &c, const QString &id, const QString &code, QWidget *window);

// The staff rows of the dataset: DLMC unique ignoring case over the whole
// table and never another member's BM. Returns the message of the first
// clash (and its row), empty when none.
QString staffLoginClash(db::Connection &c, const db::Dataset &staff, int &row);

// Pushes the values of every level of the dataset to its members, in one
// unit of work.
void pushMemberLevels(db::Connection &c, const db::Dataset &levels);

struct PostingContext {
    QString operatorName;
    bool allowNegativeStock = false;
    int priceDecimals = 2;
};

// Audits (audit true) or unaudits the opening stock document: every line
// moves the department's stock row; its header is stamped. One unit.
void postOpeningStock(db::Connection &c, const QString &id, bool audit, const PostingContext &ctx);
// The same for the opening partner balances. An audit refuses duplicate
// partner and kind lines and a line whose partner is missing; an unaudit
// refuses a document of which a line has been settled.
void postOpeningBalances(db::Connection &c, const QString &id, bool audit, const PostingContext &ctx);
// The partner postings of its lines alone (the caller stamps the header).
void postOpeningBalanceLines(db::Connection &c, const QString &id, bool audit);
// The first duplicate partner-and-kind pair of the document as its refusal
// message, empty when none.
QString openingBalanceDuplicate(db::Connection &c, const QString &id);

// Opening account balances: the lines (QCKMD_MX columns) with the amounts
// of changed row rolled up to the class line through FL.
// Rounded by the money rule under the account's captions (KMMC +
// "-期初余额(借方)", a parent's KMMC + "-" + the column's caption), so an
// amount too long for its field is reported and becomes 0.
void recomputeOpeningBalance(db::Dataset &lines, int row);
void rollUpAccount(db::Dataset &lines, int row, const QString &column);
// "本年年初(借方)" … "本年累计(贷方)" of NC_JF, NC_DF, LJ_JF, LJ_DF.
QString openingAmountCaption(const QString &column);

struct TrialBalance {
    double assets = 0, liabilities = 0, equity = 0, difference = 0;
    bool balanced() const;
};
TrialBalance trialBalance(const db::Dataset &lines);
// Flags only, after the balance; one unit.
void stampOpeningAccounts(db::Connection &c, const QString &id, bool audit, const QString &operatorName);

} // namespace masterdata
