/*
 * Checks typed passwords against the account set to switch operators, change a password and unlock
 * the screen. The administrator's password sits in GG_XTBL, with the installation's default
 * standing in while it is empty; other operators have theirs in BM_YG. Once its checks have
 * passed, switchUser rewrites dm.Login, which the other functions read through the references in
 * OperatorAccount. changePassword and unlocks catch database errors; switchUser lets them through
 * to its caller.
 */
#include "UserSwitch.h"

#include "DMForm.h"
#include "LoginService.h"
#include "Passwords.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

namespace core {

namespace {

bool isAdminName(const QString &name)
{
    // Outer spaces and letter case do not count, so " Admin " is the administrator; the answer
    // decides which table is read.
    return name.trimmed().toLower() == QLatin1String("admin");
}

void warnBox(const QString &text, const QString &caption = QStringLiteral("提示"))
{
    ui::dialogs().message(nullptr, ui::Message{text, caption, ui::Icon::Warning, ui::Buttons::Ok, ui::Button::Ok});
}

} // namespace

OperatorAccount operatorAccount(TFormDM &dm)
{
    // The struct keeps references into dm, so an account made before a switch sees the new login
    // afterwards and must not outlive dm.
    return OperatorAccount{dm.MainConnection, dm.Login, dm.installation()};
}

SwitchResult switchUser(TFormDM &dm, const QString &loginName, const QString &password, int &wrong, const SwitchLog &log)
{
    const QString name = loginName.trimmed();
    if (name.isEmpty()) {
        ui::showWarning(nullptr, QStringLiteral("请先填写[登录名称]！"));
        return SwitchResult::Refused;
    }
    const bool admin = isAdminName(name);
    OperatorRow op;
    QString stored;
    if (admin) {
        op.stored = dm.MainConnection.scalar(QStringLiteral("select AdminPassword as MM from GG_XTBL")).toString();
        // op.stored keeps what the table holds, even when empty; the default goes into the local
        // copy alone, and protectPlainPassword later receives op.
        stored = op.stored.isEmpty() ? dm.installation().defaultAdminPassword : op.stored;
    } else {
        op = findOperator(dm.MainConnection, name);
        if (!op.found) {
            ui::showWarning(nullptr, QStringLiteral("[登录名称]不存在,请重新填写!"));
            return SwitchResult::Refused;
        }
        if (!op.enabled) {
            ui::showWarning(nullptr, QStringLiteral("员工[") + op.name + QStringLiteral("]已停止使用!"));
            return SwitchResult::Refused;
        }
        stored = op.stored;
        // The computer is tested once the password matches, so a wrong password falls through to
        // the count below and a refused computer leaves wrong unchanged.
        if (PasswordMatches(password, stored) && !computerAllowed(dm.Host, op))
            return SwitchResult::Refused;
    }
    if (!PasswordMatches(password, stored)) {
        // Starting from 0, the first two wrong passwords make the count 1 and 2 and show the
        // message; the third makes it 3 and returns TooManyAttempts without one. The count is not
        // reset here on success.
        if (++wrong > 2)
            return SwitchResult::TooManyAttempts;
        warnBox(QStringLiteral("[登录密码]不正确,请重新填写!"));
        return SwitchResult::Refused;
    }
    protectPlainPassword(dm.MainConnection, admin, op, password);
    // Must come before dm.Login is overwritten, since this row belongs to the operator who leaves.
    dm.WriteLog(log.leaving);
    if (admin) {
        dm.Login.LoginPassword = password;
        dm.Login.OperatorCode = QStringLiteral("000");
        dm.Login.OperatorID.clear();
        dm.Login.OperatorName = QStringLiteral("管理员");
        dm.Login.OperatorDept.clear();
        // The fixed spelling replaces whatever was typed, so " ADMIN" later passes exact
        // comparisons with "admin" too.
        dm.Login.LoginName = QStringLiteral("admin");
    } else {
        becomeOperator(dm.Login, dm.Rights, op, name, password);
    }
    dm.Rights.HideCost = dm.LacksRight(nullptr, QStringLiteral("SEE_CB"));
    dm.FillOperatorDept();
    dm.WriteLog(log.entering);
    return SwitchResult::Switched;
}

QString storedPasswordOfOperator(const OperatorAccount &a, bool &isDefault)
{
    isDefault = false;
    QString stored;
    if (isAdminName(a.login.LoginName)) {
        stored = a.connection.scalar(QStringLiteral("select AdminPassword from GG_XTBL")).toString();
        if (stored.isEmpty()) {
            isDefault = true;
            stored = a.installation.defaultAdminPassword;
        }
    } else {
        stored = a.connection.scalar(QStringLiteral("select MM from BM_YG where BM=?"), {a.login.OperatorCode}).toString();
    }
    return stored;
}

bool changePassword(const OperatorAccount &a, const QString &oldPassword, const QString &newPassword, const QString &verify)
{
    try {
        bool isDefault = false;
        const QString stored = storedPasswordOfOperator(a, isDefault);
        if (!PasswordMatches(oldPassword, stored)) {
            ui::showWarning(nullptr, QStringLiteral("[原密码]错，请重新填写！"));
            return false;
        }
        if (newPassword.isEmpty()) {
            ui::showWarning(nullptr, QStringLiteral("[新密码]还没有填写呢！"));
            return false;
        }
        if (newPassword != verify) {
            ui::showWarning(nullptr, QStringLiteral("[新密码]与[验证密码]不一致！，请重新填写！"));
            return false;
        }
        const QString protectedForm = ProtectPassword(newPassword);
        db::runInTransaction(a.connection, [&] {
            // The administrator's update has no where clause, so two rows in GG_XTBL give n = 2
            // and an error; an operator without a BM_YG row gives 0. The throw reaches the catch
            // below, which skips the success message.
            const int n = isAdminName(a.login.LoginName)
                ? a.connection.exec(QStringLiteral("update GG_XTBL set AdminPassword=?"), {protectedForm})
                : a.connection.exec(QStringLiteral("update BM_YG set MM=? where BM=?"), {protectedForm, a.login.OperatorCode});
            // Nothing written must not read as a success.
            if (n != 1)
                throw db::DbError(isAdminName(a.login.LoginName) ? QStringLiteral("帐套选项表(GG_XTBL)应有且只有一行")
                                                            : QStringLiteral("员工资料中没有当前操作员"));
        });
    } catch (const db::DbError &e) {
        ui::showFailure(nullptr, QStringLiteral("密码更改"), e.message());
        return false;
    }
    ui::dialogs().message(nullptr, ui::Message{QStringLiteral("密码更改成功！"), QStringLiteral("提示："), ui::Icon::None,
                                               ui::Buttons::Ok, ui::Button::Ok});
    return true;
}

bool unlocks(const OperatorAccount &a, const QString &typed)
{
    try {
        bool isDefault = false;
        return PasswordMatches(typed, storedPasswordOfOperator(a, isDefault));
    } catch (const db::DbError &) {
        // Without the database the password typed at login still unlocks.
        return typed == a.login.LoginPassword;
    }
}

} // namespace core
