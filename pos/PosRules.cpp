/*
 * Holds the counter's button table and the decisions and texts the main window needs, without
 * touching a widget. Keys are turned into button numbers, button numbers into table entries, and
 * an entry's right is tested against the operator's list. The remaining functions build captions
 * and the birthday text or read and write the settings file. Apart from the constant table no
 * state is kept here; everything else comes in through parameters or core calls.
 */
#include "PosRules.h"

#include "core/CalendarExchange.h"
#include "core/DMForm.h"
#include "core/MainForm.h"
#include "core/RightsCheck.h"
#include "platform/ini/IniFile.h"

namespace pos {

const std::vector<PosButton> &posButtons()
{
    // Each row gives key, caption, right, the right's name for the refusal message, and window. An
    // empty right means no check, an empty window means the main form handles the key itself. The
    // row order is the order on screen. Being static, the table is built once, so pointers into it
    // stay valid.
    static const std::vector<PosButton> b = {
        {1, QStringLiteral("1.前台销售"), QStringLiteral("QT_XS"), QStringLiteral("前台销售"), QStringLiteral("XS_XSD_POS")},
        {2, QStringLiteral("2.前台退货"), QStringLiteral("QT_TH"), QStringLiteral("前台退货"), QStringLiteral("XS_THD_POS")},
        {3, QStringLiteral("3.前台交班"), QStringLiteral("QT_JB"), QStringLiteral("前台交班"), QStringLiteral("XS_JBD")},
        {4, QStringLiteral("4.销售明细"), QStringLiteral("QT_XSMX"), QStringLiteral("销售明细"), QString()},
        {5, QStringLiteral("5.会员管理"), QStringLiteral("QT_HYGL"), QStringLiteral("会员管理"), QStringLiteral("HY_POS")},
        {6, QStringLiteral("6.修改密码"), QStringLiteral("QT_XGMM"), QStringLiteral("修改密码"), QString()},
        {7, QStringLiteral("7.上传下载"), QStringLiteral("QT_SCXZ"), QStringLiteral("上传下载"), QStringLiteral("ZT_Up_DownData")},
        {8, QStringLiteral("8.断网重连"), QString(), QString(), QStringLiteral("ChangeZT")},
        {9, QStringLiteral("9.参数配置"), QStringLiteral("QT_CSPZ"), QStringLiteral("参数配置"), QStringLiteral("SetupPosCS")},
        {0, QStringLiteral("0.退出系统"), QString(), QString(), QString()},
    };
    return b;
}

const PosButton *posButton(int key)
{
    for (const PosButton &b : posButtons())
        if (b.key == key)
            return &b;
    return nullptr;
}

int buttonOfKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Shift and the keypad modifier are not in this mask, so digits from the numeric keypad count
    // too. Ctrl+3 gives -1, a plain 3 gives 3.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return -1;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    return -1;
}

bool isScreenLockKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Other modifier bits, such as the keypad's, are dropped before the exact comparison.
    // Ctrl+Alt+L matches; Ctrl+Alt+Shift+L does not.
    const Qt::KeyboardModifiers held = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    return key == Qt::Key_L && held == (Qt::ControlModifier | Qt::AltModifier);
}

bool rightRefused(const QString &loginName, const QString &menuRights, const QString &code)
{
    // The login name is compared without regard to case, so "Admin" passes too, whatever the
    // rights list holds.
    if (loginName.toLower() == QLatin1String("admin"))
        return false;
    return !core::rightListHas(menuRights, code);
}

QString rightRefusalText(const QString &rightCaption)
{
    return QStringLiteral("对不起，您没有[") + rightCaption + QStringLiteral("]权！\r\r请在[系统维护->权限设置->菜单->前台]中设置！");
}

int birthdayAlertDays(const ini::IniFile &ini)
{
    bool ok = false;
    const int n = ini.readString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"), QStringLiteral("0"))
                      .trimmed()
                      .toInt(&ok);
    // Text that is not a whole number, such as "abc" or an empty value, gives 0, while " 3 " is
    // trimmed to 3. Negative numbers pass through unchanged.
    return ok ? n : 0;
}

QString birthdayPanel(db::Connection &c, const QDate &serverDate, int days)
{
    // The count is for the day that lies the given number of days ahead: 30 January with 3 days
    // gives 2 February. That date goes in together with the last four characters of its lunar
    // form. A database error is left to the caller.
    const QDate day = serverDate.addDays(days);
    return core::birthdayText(days, core::birthdayCount(c, day, CalendarExchange::SolarToLunar(day).right(4)));
}

QString mainCaption(const QString &programTitle)
{
    return programTitle + QStringLiteral("-前台销售 ") + ProgramVersion();
}

QString headOfficeRefusalText()
{
    return QStringLiteral("您当前使用的是[总店帐套],禁止使用[上传下载]功能！");
}

void writeUpdaterSettings(ini::IniFile &ini, const QString &updateUrl)
{
    ini.writeString(QStringLiteral("Update1"), QStringLiteral("URL"), updateUrl);
    // Update1 takes its path from Update2, whose own path stays untouched; the URL is the same in
    // both sections.
    ini.writeString(QStringLiteral("Update1"), QStringLiteral("Path"), ini.readString(QStringLiteral("Update2"), QStringLiteral("Path")));
    ini.writeString(QStringLiteral("Update2"), QStringLiteral("URL"), updateUrl);
}

} // namespace pos
