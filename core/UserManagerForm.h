// Server logins of a PostgreSQL account set: new login roles with the rights
// on the account set's tables (not its ownership) and password changes. A
// login whose name contains "md5" gets the MD5 digest of its password, as
// the login sends it.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
namespace db {
class Connection;
struct ConnectionParams;
} // namespace db

namespace core {

// Why the name cannot be a login (empty when it can): letters, digits and
// "_", not starting with a digit.
QString loginNameProblem(const QString &name);
// The password the server keeps for the login.
QString serverLoginPassword(const QString &name, const QString &typed);
// What a new login may do with the account set's rows: everything an
// operator does, or a store's upload to its head office (add its
// documents and change only what replaying them changes). Neither owns a
// table, so neither runs DDL.
enum class LoginRights { Operator, Store };
// What makes a new login a store's login; the account-set library sets it
// (its rights follow the exchanged tables).
using StoreLoginRights = std::function<void(db::Connection &, const QString &login)>;
void setStoreLoginRights(StoreLoginRights rights);
// Creates the login and grants it its rights, in one unit: nothing stays
// when a step fails. Errors carry no statement, so no password reaches a
// message or a log.
void createServerLogin(db::Connection &c, const QString &name, const QString &password,
                       LoginRights rights = LoginRights::Operator);
// Changes the password after the old one has opened a connection of its own.
void changeServerLoginPassword(db::Connection &c, const QString &name, const QString &oldPassword,
                               const QString &newPassword);

} // namespace core

class TFormUserManager : public QDialog {
    Q_OBJECT
public:
    TFormUserManager(QWidget *owner, db::Connection &connection);

public slots:
    void btNewClick();
    void btModifyClick();

private:
    db::Connection &m_c;
    QLineEdit *m_n1, *m_p1, *m_v1;
    QCheckBox *m_store;
    QLineEdit *m_n2, *m_o, *m_n, *m_v2;
};
