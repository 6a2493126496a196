// The rules of the point of sale's main window without its screen: the ten
// buttons with their menu rights and windows, the right check, the digit
// keys, the birthday reminder and the settings written at close.
#pragma once

#include <QDate>
#include <QString>
#include <Qt>
#include <vector>

namespace db {
class Connection;
}
namespace ini {
class IniFile;
}

namespace pos {

struct PosButton {
    int key;              // 1 … 9, 0
    QString caption;      // "1.前台销售"
    QString right;        // the menu-right code; empty: none
    QString rightCaption; // named in the refusal
    QString window;       // the registered window it opens; empty: the main window's own action
};
// In their order on the window: 1 2 / 3 4 / 5 6 / 7 8 / 9 0.
const std::vector<PosButton> &posButtons();
const PosButton *posButton(int key);

// The button a key press stands for: the digits of the main keyboard and of
// the numeric pad; -1 for any other key or with Ctrl or Alt held.
int buttonOfKey(int key, Qt::KeyboardModifiers modifiers);
// Ctrl+Alt+L locks the screen.
bool isScreenLockKey(int key, Qt::KeyboardModifiers modifiers);

// CheckRight: the administrator ("admin" in any case) passes; anyone else
// needs the quoted code in the menu-right list.
bool rightRefused(const QString &loginName, const QString &menuRights, const QString &code);
QString rightRefusalText(const QString &rightCaption);

// [Public] Birthdy_Alert_Days read as text: a text that is no integer is 0.
int birthdayAlertDays(const ini::IniFile &ini);
// Panel 4: the members whose birthday falls `days` after the business date.
QString birthdayPanel(db::Connection &c, const QDate &serverDate, int days);

// The window's caption: the program title, "-前台销售 " and the version.
QString mainCaption(const QString &programTitle);
QString headOfficeRefusalText();

// At close: [Update1] URL and Path (from [Update2] Path), [Update2] URL.
void writeUpdaterSettings(ini::IniFile &ini, const QString &updateUrl);

} // namespace pos
