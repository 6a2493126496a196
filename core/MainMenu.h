// The back office's menu as data: one row per item in menu order, named by
// its menu-right code. The main window builds its menu from it, the rights
// editor its menu tree, and the navigator's links name the same codes.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace core {

enum class MenuKind {
    Heading,    // top-level heading: never disabled, opens nothing
    SubMenu,    // sub-menu heading: opens nothing, takes its right
    Separator,  // "-": takes no right
    Child,      // single child window with a tab
    Modal,      // modal dialog made for this use
    Command     // the main window's own command
};

struct MenuItem {
    QString code;     // object name and menu-right code
    QString caption;  // with its "(&X)" accelerator where it has one
    QString parent;   // code of the heading or sub-menu holding it
    MenuKind kind;
    QString window;   // class of the window it opens (documentation and lists)
    QString shortcut; // Qt key sequence text, empty for none
    bool noTest = false; // works whatever the item's state
};

// Every item, headings and separators included, in menu order.
const std::vector<MenuItem> &mainMenu();
const MenuItem *findMenuItem(const QString &code);

// The caption without its "(&X)" accelerator, as the rights editor shows it.
QString MenuCaption(const QString &caption);

// The codes and captions of the point-of-sale program's rights, shown in
// the rights editor under "前台" (code "POS").
struct PosRight {
    QString code;
    QString caption;
};
const std::vector<PosRight> &posRights();

} // namespace core
