// The rules of the login, apart from its window: the account-set list of
// the registry, the connection to the chosen account set, the operator
// check and the remembered logins. Messages go through the dialog layer.
#pragma once

#include <QList>
#include <QString>
#include <functional>

class TFormDM;
namespace db {
class Connection;
struct ConnectionParams;
}

namespace core {

struct HostInfo;
struct LoginState;
struct Rights;

struct AccountSetEntry {
    int xh = 0;
    QString mc;
    int dbType = 0;
    QString dbName1, dbName2, serverName, userId, userPass;
    int timeOut = 15;
    int lineNo = 1;
    int isDefault = 0;
    int ztType = 0;
    QString sslMode; // GG_ZT.SSLMode, the set's 加密连接
};

// Adds the registry columns of later versions to an older system database.
void upgradeRegistry(db::Connection &zt);

struct RememberedLogin {
    QString bm, mc, dlmc, mm;
    bool remember = false;
};

class LoginService {
public:
    enum class Result { LoggedIn, Refused, TooManyAttempts, Stopped };
    using Progress = std::function<void(int percent)>;

    explicit LoginService(TFormDM &dm);

    // Upgrades an older registry in place and reads the account sets in
    // list order; defaultIndex gets the (last) default row, or -1.
    QList<AccountSetEntry> loadAccountSets(int *defaultIndex);
    const QList<AccountSetEntry> &accountSets() const { return m_sets; }

    // Adds the administrator's row when the list is empty.
    void ensureRememberedSeed();
    QList<RememberedLogin> rememberedLogins();
    // The remembered password of a login name (empty when not remembered).
    bool rememberedFor(const QString &loginName, QString &password);
    void clearRemembered();

    // Connects MainConnection to the account set at `index` of the list,
    // within its time-out, reporting progress; false after a message.
    bool connectAccountSet(int index, const Progress &progress = {});
    bool isConnected() const { return m_connected; }
    void resetConnection() { m_connected = false; }

    // The operator check and everything after it. A third wrong password
    // gives TooManyAttempts.
    Result login(const QString &loginName, const QString &password, bool remember);
    int wrongPasswords() const { return m_wrong; }

private:
    TFormDM &m_dm;
    QList<AccountSetEntry> m_sets;
    int m_index = -1;
    bool m_connected = false;
    int m_wrong = 0;
};

// The password of a remembered login (empty when not remembered or unreadable).
QString rememberedPassword(const RememberedLogin &l);

// A staff row as the login and the user switch read it.
struct OperatorRow {
    bool found = false;
    bool enabled = false;
    QString code, id, name, dept, qxCd, qxDj, qxBm, qxQt, stored, limit, computer, ip;
};
// The staff member of a login name: an exact login name (DLMC) wins over a
// staff code (BM) of another row.
OperatorRow findOperator(db::Connection &c, const QString &loginName);
// The operator's computer restriction (LIMIT 1 this computer's name, 2 its
// address, 3 both); false after a message naming the reason.
bool computerAllowed(const HostInfo &host, const OperatorRow &op);
// A password that matched in plain form is stored protected from now on
// (op.stored as read: the administrator's empty default is left alone).
void protectPlainPassword(db::Connection &c, bool admin, const OperatorRow &op, const QString &typed);
// Makes the operator of the row the logged-in one.
void becomeOperator(LoginState &login, Rights &rights, const OperatorRow &op, const QString &loginName, const QString &password);

// Waits on a worker, within the time-out (below 1 counts as 15), until the
// server accepts a connection of `p`, reporting progress while the window
// keeps painting. Empty text on success, else the reason
// ("连接超时(n秒)" for a server that does not answer).
QString waitForServer(const db::ConnectionParams &p, int timeoutSec, const std::function<void(int percent)> &progress = {});

// The plain text of a stored server password; false after a message that
// names the cure when it cannot be opened here.
bool openServerPassword(const QString &accountSet, const QString &stored, QString &plain);

// Password of a server login as sent: MD5 for "md5" logins, the hosted
// prefix for "_com" logins, otherwise as stored.
QString serverPassword(const QString &userId, const QString &plain, const QString &hostedPrefix);

} // namespace core
