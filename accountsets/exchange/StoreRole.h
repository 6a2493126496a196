// A store's login at its head office (PostgreSQL): it holds the rights of
// one group role of the account set's database, which may read the base
// data a store downloads (never a password, fingerprint or rights column),
// add the documents a store uploads with their receipt-log rows, partners
// and member cards, and change only the stock, partner, member, open-item
// and coupon columns that replaying those documents changes. A guard at
// the head office (triggers owned by the account set's owner) lets such a
// change stand at commit only for the rows the documents added in the same
// transaction name; anything else the login tries is refused.
#pragma once

#include "accountsets/Dictionary.h"

#include <QStringList>
#include <map>

namespace db {
class Connection;
}

namespace zt {

// Columns that never leave the head office for a store: passwords,
// fingerprints and rights.
bool isSecretColumn(const QString &table, const QString &column);
// The secret columns that are passwords: a store learns of them only
// whether one is set (through the guard's view), never the value.
bool isPasswordColumn(const QString &table, const QString &column);
// The view of the keys of the staff and cards that have a password
// (columns TB: table, K: key), which the store group may read.
inline constexpr const char *PasswordView = "ravelo_guard.password_set";

// What the store group may do with one table.
struct StoreTableRights {
    QStringList select; // columns it may read
    bool insert = false;
    QStringList update; // columns it may change (guarded)
};
// Every table the group gets anything on (upper-case names).
std::map<QString, StoreTableRights> storeTableRights(const Dictionary &d = Dictionary::accountSet());

// The group role of the database the connection is on.
QString storeGroupRole(db::Connection &c);

// Creates or refreshes, on the owner's connection, the group, its grants
// (all earlier ones revoked first, none by default for later tables) and
// the guard. One unit.
void applyStoreRights(db::Connection &owner, const Dictionary &d = Dictionary::accountSet());
// Makes an existing login a store login: a member of the group with no
// rights of its own and no default rights on later tables.
void makeStoreLogin(db::Connection &owner, const QString &login);
// The logins that are store logins: members of the group, and those made
// before it (they may add and change rows, never delete one).
QStringList storeLogins(db::Connection &owner);
// The upgrade's step: narrows every store login to the group and refreshes
// the group's rights; nothing when the database has no store login. The
// statements, for a unit of the caller's, or run in one of their own.
QStringList narrowStoreLoginStatements(db::Connection &owner, const Dictionary &d = Dictionary::accountSet());
void narrowStoreLogins(db::Connection &owner, const Dictionary &d = Dictionary::accountSet());

// Why a store must not use the head-office login it is connected as (a
// superuser or the owner of the account set's tables), or empty.
QString headOfficeLoginProblem(db::Connection &hq);

} // namespace zt
