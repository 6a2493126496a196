#include "UserSwitch.h"

#include "DMForm.h"
#include "Passwords.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

namespace core {

namespace {

bool isAdminName(const QString &name)
{
    return name.trimmed().toLower() == QLatin1String("admin");
}

void warnBox(const QString &text, const QString &caption = QStringLiteral("提示"))
{
    ui::dialogs().message(nullptr, ui::Message{text, caption, ui::Icon::Warning, ui::Buttons::Ok, ui::Button::Ok});
}

} // namespace

SwitchResult switchUser(TFormDM &dm, const QString &loginName, const QString &password, int &wrong)
{
    const QString name = loginName.trimmed();
    if (name.isEmpty()) {
        ui::showWarning(nullptr, QStringLiteral("请先填写[登录名称]！"));
        return SwitchResult::Refused;
    }
    db::Connection &c = dm.MainConnection;
    const bool admin = isAdminName(name);
    QString stored, code, id, opName, dept, cd, dj, bm, qt;
    if (admin) {
        stored = c.scalar(QStringLiteral("select AdminPassword as MM from GG_XTBL")).toString();
        if (stored.isEmpty())
            stored = dm.installation().defaultAdminPassword;
    } else {
        db::Rows r = c.query(QStringLiteral("select * from BM_YG where DLMC=?"), {name});
        bool found = r.next();
        if (!found) {
            r = c.query(QStringLiteral("select * from BM_YG where BM=?"), {name});
            found = r.next();
        }
        if (!found) {
            ui::showWarning(nullptr, QStringLiteral("[登录名称]不存在,请重新填写!"));
            return SwitchResult::Refused;
        }
        opName = r.text(QStringLiteral("MC"));
        if (!isTrueFlag(r.value(QStringLiteral("QY_FLAG")))) {
            ui::showWarning(nullptr, QStringLiteral("员工[") + opName + QStringLiteral("]已停止使用!"));
            return SwitchResult::Refused;
        }
        stored = r.text(QStringLiteral("MM"));
        code = r.text(QStringLiteral("BM"));
        id = r.text(QStringLiteral("ID"));
        dept = r.text(QStringLiteral("BMBM"));
        cd = r.text(QStringLiteral("QX_CD"));
        dj = r.text(QStringLiteral("QX_DJ"));
        bm = r.text(QStringLiteral("QX_BM"));
        qt = r.text(QStringLiteral("QX_QT"));
        const QString limit = r.text(QStringLiteral("LIMIT")).trimmed();
        if (PasswordMatches(password, stored)) {
            const QString computer = r.text(QStringLiteral("COMPUTER_NAME")).trimmed();
            const QString ip = r.text(QStringLiteral("COMPUTER_IP")).trimmed();
            if ((limit == QLatin1String("1") || limit == QLatin1String("3"))
                && computer.compare(dm.MachineName, Qt::CaseInsensitive) != 0) {
                warnBox(QStringLiteral("员工[") + opName + QStringLiteral("]只能在计算机[") + computer + QStringLiteral("]上登录!"));
                return SwitchResult::Refused;
            }
            if ((limit == QLatin1String("2") || limit == QLatin1String("3")) && ip != dm.MachineAddress) {
                warnBox(QStringLiteral("员工[") + opName + QStringLiteral("]只能在IP地址为[") + ip + QStringLiteral("]的计算机上登录!"));
                return SwitchResult::Refused;
            }
        }
    }
    if (!PasswordMatches(password, stored)) {
        if (++wrong > 2)
            return SwitchResult::TooManyAttempts;
        warnBox(QStringLiteral("[登录密码]不正确,请重新填写!"));
        return SwitchResult::Refused;
    }
    dm.WriteLog(QStringLiteral("退出[后台]"));
    dm.LoginPassword = password;
    if (admin) {
        dm.OperatorCode = QStringLiteral("000");
        dm.OperatorID.clear();
        dm.OperatorName = QStringLiteral("管理员");
        dm.OperatorDept.clear();
        dm.LoginName = QStringLiteral("admin");
    } else {
        dm.OperatorCode = code;
        dm.OperatorID = id;
        dm.OperatorName = opName;
        dm.OperatorDept = dept;
        dm.LoginName = name;
        dm.MenuRights = cd;
        dm.BillRights = dj;
        dm.DeptRights = bm;
        dm.OtherRights = qt;
    }
    dm.HideCost = dm.LacksRight(nullptr, QStringLiteral("SEE_CB"));
    dm.WriteLog(QStringLiteral("进入系统(后台)"));
    return SwitchResult::Switched;
}

QString storedPasswordOfOperator(TFormDM &dm, bool &isDefault)
{
    isDefault = false;
    QString stored;
    if (isAdminName(dm.LoginName)) {
        stored = dm.MainConnection.scalar(QStringLiteral("select AdminPassword from GG_XTBL")).toString();
        if (stored.isEmpty()) {
            isDefault = true;
            stored = dm.installation().defaultAdminPassword;
        }
    } else {
        stored = dm.MainConnection.scalar(QStringLiteral("select MM from BM_YG where BM=?"), {dm.OperatorCode}).toString();
    }
    return stored;
}

bool changePassword(TFormDM &dm, const QString &oldPassword, const QString &newPassword, const QString &verify)
{
    try {
        bool isDefault = false;
        const QString stored = storedPasswordOfOperator(dm, isDefault);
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
        db::runInTransaction(dm.MainConnection, [&] {
            if (isAdminName(dm.LoginName))
                dm.MainConnection.exec(QStringLiteral("update GG_XTBL set AdminPassword=?"), {protectedForm});
            else
                dm.MainConnection.exec(QStringLiteral("update BM_YG set MM=? where BM=?"), {protectedForm, dm.OperatorCode});
        });
    } catch (const db::DbError &e) {
        ui::showFailure(nullptr, QStringLiteral("密码更改"), e.message());
        return false;
    }
    ui::dialogs().message(nullptr, ui::Message{QStringLiteral("密码更改成功！"), QStringLiteral("提示："), ui::Icon::None,
                                               ui::Buttons::Ok, ui::Button::Ok});
    return true;
}

bool unlocks(TFormDM &dm, const QString &typed)
{
    try {
        bool isDefault = false;
        return PasswordMatches(typed, storedPasswordOfOperator(dm, isDefault));
    } catch (const db::DbError &) {
        // Without the database the password typed at login still unlocks.
        return typed == dm.LoginPassword;
    }
}

} // namespace core
