// Hot keys of the document windows: GG_KEY_HOT maps a key combination
// (modifier sum Alt 1 + Ctrl 2 + Shift 4 and a Windows virtual-key code, as
// the table has always stored them) to a three-digit action number per
// window key. One table maps those key codes to Qt's keys.
#pragma once

#include <QString>
#include <Qt>
#include <vector>

class QKeyEvent;
class QWidget;
namespace db {
class Connection;
}

namespace core {

// The virtual-key code of a Qt key (keypad keys have their own codes);
// 0 when the key has none.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
// The Qt key of a virtual-key code and whether it sits on the keypad; 0 when unknown.
int QtKeyOf(int virtualKey, bool *keypad = nullptr);
// Alt 1 + Ctrl 2 + Shift 4.
int ModifierSum(Qt::KeyboardModifiers modifiers);
// "Ctrl+", "Alt+", "Shift+" in this order, then the key's name; empty without a key.
QString HotKeyText(bool ctrl, bool alt, bool shift, const QString &keyName);

// One window's combinations, in the order MOD_VALUE, KEY_VALUE.
struct HotKeyQuery {
    struct Row {
        int action;
        int mod;
        int key;
    };
    QString windowKey;
    std::vector<Row> rows;
};

// (Re)reads the combinations of the window key: rows with a key whose RANGE
// holds the key followed by ",".
void OpenHotKeys(db::Connection &c, const QString &windowKey, HotKeyQuery &query);
// The action number of the combination, 0 when none; the first row wins.
int FindHotKey(int virtualKey, int modifierSum, const HotKeyQuery &query);
int FindHotKey(const QKeyEvent &e, const HotKeyQuery &query);
// Shows the definition window for the window key, then reads the query again
// so that changes apply at once.
void EditHotKeys(QWidget *parent, const QString &windowKey, HotKeyQuery *query);
// Presses the keys in order, then releases them in the same order, on the
// focused widget (0 fills unused places).
void SendKeyChord(int k1, int k2 = 0, int k3 = 0, int k4 = 0);

} // namespace core
