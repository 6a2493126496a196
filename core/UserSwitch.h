// The rules of the user switch, the password change and the screen lock.
#pragma once

#include <QString>

class TFormDM;
namespace db {
class Connection;
}

namespace core {

struct Installation;
struct LoginState;

// What the password routines read of the logged-in operator.
struct OperatorAccount {
    db::Connection &connection;
    const LoginState &login;
    const Installation &installation;
};
// The account of the data module's operator.
OperatorAccount operatorAccount(TFormDM &dm);

enum class SwitchResult { Switched, Refused, TooManyAttempts };

// The log rows of a switch: the old operator leaving, the new one entering.
struct SwitchLog {
    QString leaving = QStringLiteral("退出[后台]");
    QString entering = QStringLiteral("进入系统(后台)");
};

// The user switch: checks name and password (counting wrong passwords in
// `wrong`), logs the old operator out and the new one in.
SwitchResult switchUser(TFormDM &dm, const QString &loginName, const QString &password, int &wrong,
                        const SwitchLog &log = {});

// The logged-in operator's stored password ("" means, for admin, the
// installation's default).
QString storedPasswordOfOperator(const OperatorAccount &a, bool &isDefault);

// The password change; shows its messages; true when stored.
bool changePassword(const OperatorAccount &a, const QString &oldPassword, const QString &newPassword, const QString &verify);

// The screen lock opens for the operator's current password.
bool unlocks(const OperatorAccount &a, const QString &typed);

} // namespace core
