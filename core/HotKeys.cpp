/*
 * Translates between Windows virtual-key codes and Qt keys, and uses this to look up a window's
 * hot keys and to post synthetic key events. A key event runs through VirtualKeyOf and ModifierSum
 * into a linear search of HotKeyQuery::rows, so OpenHotKeys has to fill the query before a lookup
 * can find anything. EditHotKeys refills the same query after its dialog closes. SendKeyChord goes
 * the other way, from key codes back to Qt keys.
 */
#include "HotKeys.h"

#include "DMForm.h"
#include "HotKeyDefForm.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace core {

namespace {

// Row order matters, since both lookups take the first match. Code 187 becomes Key_Equal on the
// way to Qt because the Key_Plus row comes later, while Key_Plus without the keypad flag still
// finds 187 on the way back. Further aliases therefore belong at the end.
struct KeyMap {
    int vk;
    int qt;
    bool keypad;
};

// Windows virtual-key codes against Qt keys. Letters, digits and function
// keys are ranges and handled below.
const KeyMap kKeys[] = {
    {8, Qt::Key_Backspace, false},  {9, Qt::Key_Tab, false},        {13, Qt::Key_Return, false},
    {16, Qt::Key_Shift, false},     {17, Qt::Key_Control, false},   {18, Qt::Key_Alt, false},
    {27, Qt::Key_Escape, false},    {32, Qt::Key_Space, false},     {33, Qt::Key_PageUp, false},
    {34, Qt::Key_PageDown, false},  {35, Qt::Key_End, false},       {36, Qt::Key_Home, false},
    {37, Qt::Key_Left, false},      {38, Qt::Key_Up, false},        {39, Qt::Key_Right, false},
    {40, Qt::Key_Down, false},      {45, Qt::Key_Insert, false},    {46, Qt::Key_Delete, false},
    {106, Qt::Key_Asterisk, true},  {107, Qt::Key_Plus, true},      {109, Qt::Key_Minus, true},
    {110, Qt::Key_Period, true},    {111, Qt::Key_Slash, true},     {186, Qt::Key_Semicolon, false},
    {187, Qt::Key_Equal, false},    {188, Qt::Key_Comma, false},    {189, Qt::Key_Minus, false},
    {190, Qt::Key_Period, false},   {191, Qt::Key_Slash, false},    {192, Qt::Key_QuoteLeft, false},
    {219, Qt::Key_BracketLeft, false}, {220, Qt::Key_Backslash, false}, {221, Qt::Key_BracketRight, false},
    {222, Qt::Key_Apostrophe, false},
    // Shifted characters arrive as their own Qt keys; they are the same
    // physical keys as above.
    {187, Qt::Key_Plus, false},     {56, Qt::Key_Asterisk, false},  {186, Qt::Key_Colon, false},
    {189, Qt::Key_Underscore, false},
};

} // namespace

int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers & Qt::KeypadModifier;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    // With the keypad modifier 5 becomes 96 + 5 = 101, without it 48 + 5 = 53.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (keypad ? 96 : 48) + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return 112 + (qtKey - Qt::Key_F1);
    if (qtKey == Qt::Key_Enter)
        return 13;
    // Qt reports Shift+Tab as Key_Backtab; Shift stays in the modifiers, so the combination is
    // looked up as code 9 with sum 4.
    if (qtKey == Qt::Key_Backtab)
        return 9;
    // The keypad's own codes first, then the main keyboard's.
    for (const KeyMap &k : kKeys)
        if (k.qt == qtKey && k.keypad == keypad)
            return k.vk;
    // Keys flagged as keypad that have no keypad row, such as the arrows, fall back to their
    // ordinary code: keypad Left gives 37.
    for (const KeyMap &k : kKeys)
        if (k.qt == qtKey)
            return k.vk;
    return 0;
}

int QtKeyOf(int vk, bool *keypad)
{
    if (keypad)
        *keypad = false;
    if (vk >= 65 && vk <= 90)
        return Qt::Key_A + (vk - 65);
    if (vk >= 48 && vk <= 57)
        return Qt::Key_0 + (vk - 48);
    if (vk >= 96 && vk <= 105) {
        if (keypad)
            *keypad = true;
        return Qt::Key_0 + (vk - 96);
    }
    if (vk >= 112 && vk <= 123)
        return Qt::Key_F1 + (vk - 112);
    for (const KeyMap &k : kKeys)
        if (k.vk == vk) {
            if (keypad)
                *keypad = k.keypad;
            return k.qt;
        }
    return 0;
}

int ModifierSum(Qt::KeyboardModifiers m)
{
    // Distinct powers of two give each combination its own number: Ctrl+Shift is 2 + 4 = 6. Other
    // modifiers, such as keypad or Meta, add nothing.
    return (m & Qt::AltModifier ? 1 : 0) + (m & Qt::ControlModifier ? 2 : 0) + (m & Qt::ShiftModifier ? 4 : 0);
}

QString HotKeyText(bool ctrl, bool alt, bool shift, const QString &keyName)
{
    if (keyName.isEmpty())
        return QString();
    QString t;
    if (ctrl)
        t += QStringLiteral("Ctrl+");
    if (alt)
        t += QStringLiteral("Alt+");
    if (shift)
        t += QStringLiteral("Shift+");
    return t + keyName;
}

void OpenHotKeys(db::Connection &c, const QString &windowKey, HotKeyQuery &query)
{
    query.windowKey = windowKey;
    // Emptied before the query runs, so a failed read leaves no combinations of the previous
    // window.
    query.rows.clear();
    // The comma ends the key inside RANGE: a search for 12 does not hit 123.
    db::Rows r = c.query(QStringLiteral("select XH,MOD_VALUE,KEY_VALUE from GG_KEY_HOT where KEY_VALUE is not null and %1 "
                                        "order by MOD_VALUE,KEY_VALUE")
                             .arg(c.dialect().likeClause(c.dialect().quoteIdent(QStringLiteral("RANGE")))),
                         {db::Dialect::containsPattern(windowKey + QLatin1Char(','))});
    while (r.next())
        query.rows.push_back({r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt()});
}

int FindHotKey(int virtualKey, int modifierSum, const HotKeyQuery &query)
{
    // 0 means the key has no code; without this check a stored row with key 0 would answer for it.
    if (virtualKey == 0)
        return 0;
    for (const auto &row : query.rows)
        if (row.mod == modifierSum && row.key == virtualKey)
            return row.action;
    return 0;
}

int FindHotKey(const QKeyEvent &e, const HotKeyQuery &query)
{
    return FindHotKey(VirtualKeyOf(e.key(), e.modifiers()), ModifierSum(e.modifiers()), query);
}

void EditHotKeys(QWidget *parent, const QString &windowKey, HotKeyQuery *query)
{
    {
        TFormHotKeyDef w(windowKey, parent);
        ui::dialogs().runModal(w);
    }
    if (query) {
        try {
            // A query already opened keeps its own window key; the argument serves a query that
            // has none yet.
            OpenHotKeys(DM().MainConnection, query->windowKey.isEmpty() ? windowKey : query->windowKey, *query);
        } catch (const db::DbError &) {
            query->rows.clear();
        }
    }
}

void SendKeyChord(int k1, int k2, int k3, int k4)
{
    const int keys[] = {k1, k2, k3, k4};
    Qt::KeyboardModifiers mods;
    auto modOf = [](int vk) {
        return vk == 16 ? Qt::ShiftModifier : vk == 17 ? Qt::ControlModifier : vk == 18 ? Qt::AltModifier : Qt::NoModifier;
    };
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return;
    for (int vk : keys) {
        if (vk == 0)
            continue;
        bool keypad = false;
        const int qt = QtKeyOf(vk, &keypad);
        // The modifier joins before its own press is posted: for 17, 67 both the Control and the C
        // press carry Ctrl.
        mods |= modOf(vk);
        // The event queue takes ownership of posted events, so they must come from new. They are
        // delivered by the event loop, not during this call.
        QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, qt, mods | (keypad ? Qt::KeypadModifier : Qt::NoModifier)));
    }
    for (int vk : keys) {
        if (vk == 0)
            continue;
        bool keypad = false;
        const int qt = QtKeyOf(vk, &keypad);
        QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, qt, mods | (keypad ? Qt::KeypadModifier : Qt::NoModifier)));
        // Dropped after its own release is posted, so for 17, 67 the Control release still carries
        // Ctrl and the C release does not.
        mods &= ~modOf(vk);
    }
}

} // namespace core
