// What the settlement documents share besides the open items: the single
// settlement row that follows the header's method, the account lists the
// documents choose from and the level codes of an account, the partner and
// department names the header takes, and the texts of their checks.
#pragma once

#include "business/DocumentService.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace settlement {

// The header's method: its name into JSFSMC and its row of BM_JSFS into the
// one settlement row (appended with XH 1 when there is none), with JSJE.
// withKind also copies the method's LX. False for an unknown or empty code
// (nothing changes then).
bool setSettlementMethod(db::Connection &c, db::Dataset &header, db::Dataset &rows, const QString &number,
                         const QString &code, double jsje, bool withKind = false);
// JSJE of the settlement row, when there is one.
void setSettlementAmount(db::Dataset &rows, double jsje);

// An account a document may choose.
struct AccountChoice {
    QString id; // the path of level codes, "1002,01"
    QString bm;
    QString mc; // indented by two blanks per level
    QString qc;
};
// The enabled accounts under the accounts of the roles of GG_KM, role by
// role in the order given (a role without account adds nothing), each in
// path order.
std::vector<AccountChoice> accountsOfRoles(db::Connection &c, const QStringList &roles);
// The enabled accounts under every enabled account of the classes (BM_KM.LX).
std::vector<AccountChoice> accountsOfClasses(db::Connection &c, const QStringList &classes);
// The first three level codes of a path (empty where it is shorter).
struct LevelCodes {
    QString km1, km2, km3;
};
LevelCodes levelCodes(const QString &path);
// The account's full name and level codes into <prefix>KMQC and
// <prefix>KM1BM..KM3BM of the row (all empty for none).
void setAccountColumns(db::Dataset &ds, int row, const QString &prefix, const AccountChoice *a);
// An account of the list by its code; null when the list has none.
const AccountChoice *findAccount(const std::vector<AccountChoice> &list, const QString &code);

// The settlement methods a settlement document offers: enabled, cash or bank.
void loadMoneyMethods(db::Dataset &into);
// The default settlement method of new documents (Default.ini [Public] JSFS).
QString defaultSettlementMethod(const business::DocumentSession &s);

// Header department and handler: BMMC from the department (its plain name),
// and a department change empties the handler; JBRMC from the staff row.
void setDepartment(db::Connection &c, db::Dataset &header, const QString &code);
void setHandler(db::Connection &c, db::Dataset &header, const QString &code);
// The partner taken from a found row (none: empty code and name): its
// contact department and person, or the operator's.
void takePartner(db::Connection &c, db::Dataset &header, const business::DocumentSession &s, const db::Dataset *rows,
                 int row);

// Partners matching a typed text (code equal, or pinyin initials containing
// it), or exactly the code, leaving out the kinds the operator may not see.
void findPartners(const business::DocumentSession &s, const QString &text, bool exact, db::Dataset &into);

// A balance as its box shows it: two places, empty for 0.
QString balanceText(double v);

// Money rounding of a total to two places (the caption names the field when
// it does not fit).
double money(const QString &caption, double v);

// A header field's check: the refusal naming the field, or nothing.
std::optional<business::Refusal> require(const db::Dataset &header, const char *field, const char *caption);

// The account lines of a document before its save: rows without an account
// dropped, a kept row with no amount refused (the amount's caption named),
// XH and ID numbered, the header's summary from the first line's account.
std::optional<business::Refusal> tidyAccountLines(business::DocumentService &doc, const QString &amountColumn,
                                                  const QString &amountCaption);

} // namespace settlement
