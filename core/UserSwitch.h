// The rules of the user switch, the password change and the screen lock.
#pragma once

#include <QString>

class TFormDM;

namespace core {

enum class SwitchResult { Switched, Refused, TooManyAttempts };

// The user switch: checks name and password (counting wrong passwords in
// `wrong`), logs the old operator out and the new one in.
SwitchResult switchUser(TFormDM &dm, const QString &loginName, const QString &password, int &wrong);

// The logged-in operator's stored password ("" means, for admin, the
// installation's default).
QString storedPasswordOfOperator(TFormDM &dm, bool &isDefault);

// The password change; shows its messages; true when stored.
bool changePassword(TFormDM &dm, const QString &oldPassword, const QString &newPassword, const QString &verify);

// The screen lock opens for the operator's current password.
bool unlocks(TFormDM &dm, const QString &typed);

} // namespace core
