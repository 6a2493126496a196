/*
 * Follows a hot key from the Qt key event to the number of the action it triggers. Qt keys and
 * modifiers are turned into the stored key code and modifier sum, OpenHotKeys reads one window's
 * combinations into a HotKeyQuery, and FindHotKey returns the XH of the matching row or 0. The
 * definition window edits the same GG_KEY_HOT rows. Tests that save changes there write the old
 * values back at the end, because later tests may read them.
 */
#include "ShellFixture.h"
#include "core/HotKeyDefForm.h"
#include "core/HotKeys.h"
#include "platform/db/Dataset.h"

#include <QComboBox>
#include <QKeyEvent>

TEST(HotKeyCodes, QtKeysMapToTheStoredKeyCodes)
{
    // vk is the Windows virtual-key code, and sum adds 1 for Alt, 2 for Ctrl and 4 for Shift, so
    // Ctrl+Shift is 6. The keypad modifier adds nothing to the sum but selects another code: 5 is
    // 53 on the main row and 101 on the keypad.
    struct Case {
        int qt;
        Qt::KeyboardModifiers mods;
        int vk;
        int sum;
    };
    const Case cases[] = {
        {Qt::Key_F5, Qt::ShiftModifier | Qt::ControlModifier, 116, 6},
        {Qt::Key_A, Qt::AltModifier, 65, 1},
        {Qt::Key_5, Qt::NoModifier, 53, 0},
        {Qt::Key_5, Qt::KeypadModifier, 101, 0},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 106, 0},
        {Qt::Key_Plus, Qt::KeypadModifier, 107, 0},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 109, 2},
        {Qt::Key_Minus, Qt::NoModifier, 189, 0},
        {Qt::Key_Delete, Qt::ControlModifier, 46, 2},
        {Qt::Key_Up, Qt::ControlModifier, 38, 2},
        {Qt::Key_Enter, Qt::KeypadModifier, 13, 0},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 83, 6},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(core::VirtualKeyOf(c.qt, c.mods), c.vk) << c.vk;
        EXPECT_EQ(core::ModifierSum(c.mods), c.sum) << c.vk;
    }
    // Modifiers are written in the order Ctrl, Alt, Shift. Without a key name the text is empty,
    // even when a modifier is set.
    EXPECT_EQ(core::HotKeyText(true, false, true, QStringLiteral("S")), QStringLiteral("Ctrl+Shift+S"));
    EXPECT_EQ(core::HotKeyText(true, true, true, QStringLiteral("F5")), QStringLiteral("Ctrl+Alt+Shift+F5"));
    EXPECT_EQ(core::HotKeyText(true, false, false, QString()), QString());
}

class HotKeyTest : public ShellTest {};

TEST_P(HotKeyTest, EveryListedKeyHasAQtKeyAndBack)
{
    db::Rows r = db().query(QStringLiteral("select KEY_VALUE,KEY_NAME from GG_KEY_LIST"));
    int n = 0;
    while (r.next()) {
        const int vk = r.value(0).toInt();
        bool keypad = false;
        // The keypad flag has to travel back with the key, otherwise 101 would return as 53.
        const int qt = core::QtKeyOf(vk, &keypad);
        ASSERT_NE(qt, 0) << r.value(1).toString().toStdString();
        EXPECT_EQ(core::VirtualKeyOf(qt, keypad ? Qt::KeypadModifier : Qt::NoModifier), vk) << r.value(1).toString().toStdString();
        ++n;
    }
    // Guards against a list that is empty or cut short, which the loop alone would accept.
    EXPECT_GT(n, 80);
}

TEST_P(HotKeyTest, AWindowFindsItsOwnCombinations)
{
    core::HotKeyQuery xsd, pos, sd;
    core::OpenHotKeys(db(), QStringLiteral("XSD"), xsd);
    core::OpenHotKeys(db(), QStringLiteral("XSD_POS"), pos);
    core::OpenHotKeys(db(), QStringLiteral("SD"), sd);
    const QKeyEvent audit(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(core::FindHotKey(audit, xsd), 501);
    EXPECT_EQ(core::FindHotKey(audit, pos), 0); // the counter has no audit key
    EXPECT_EQ(core::FindHotKey(audit, sd), 501); // "SD," ends "XSD,"
    EXPECT_EQ(core::FindHotKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier), pos), 601);
    EXPECT_EQ(core::FindHotKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::AltModifier), xsd), 0);
    // A row without a key takes no combination.
    db().exec(QStringLiteral("update GG_KEY_HOT set KEY_VALUE=null where XH=501"));
    // Opened again so that xsd reflects the changed row before the lookup.
    core::OpenHotKeys(db(), QStringLiteral("XSD"), xsd);
    EXPECT_EQ(core::FindHotKey(audit, xsd), 0);
    db().exec(QStringLiteral("update GG_KEY_HOT set KEY_VALUE=83 where XH=501"));
}

TEST_P(HotKeyTest, TheDefinitionWindowSavesAndTheWindowUsesItAtOnce)
{
    ScopedScriptedDialogs boxes;
    core::HotKeyQuery xsd;
    core::OpenHotKeys(db(), QStringLiteral("XSD"), xsd);
    const QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(core::FindHotKey(f5, xsd), 0);

    dm->Login.LoginName = QStringLiteral("T31");
    boxes->expectModal(QStringLiteral("FormHotKeyDef"), [&](QDialog &d) {
        auto &w = static_cast<TFormHotKeyDef &>(d);
        EXPECT_EQ(w.scope()->currentData().toString(), QStringLiteral("XSD"));
        // The row is found by its XH, since its position in the list is not fixed here.
        int row = -1;
        for (int r = 0; r < w.rows().rowCount(); ++r)
            if (w.rows().value(r, QStringLiteral("XH")).toInt() == 409)
                row = r;
        EXPECT_GE(row, 0);
        // The flags are Ctrl, Alt, Shift, and 116 is F5. Ctrl and Alt give the modifier sum 2 + 1
        // = 3.
        w.setCombination(row, true, true, false, 116);
        EXPECT_EQ(w.rows().value(row, QStringLiteral("KEY_LIST")).toString(), QStringLiteral("Ctrl+Alt+F5"));
        EXPECT_EQ(w.rows().value(row, QStringLiteral("MOD_VALUE")).toInt(), 3);
        // Without the right the first save is refused.
        w.btSaveClick();
        dm->Login.LoginName = QStringLiteral("admin");
        w.btSaveClick();
        return int(QDialog::Accepted);
    });
    boxes->expectMessage(QStringLiteral("对不起，您没有["), ui::Button::Ok);
    boxes->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    // The whole script must be queued before this call, which runs the window. Passing the open
    // query lets it pick up the saved combination without another OpenHotKeys.
    core::EditHotKeys(nullptr, QStringLiteral("XSD"), &xsd);
    EXPECT_EQ(core::FindHotKey(f5, xsd), 409);
    // Puts row 409 back to plain F9, key code 120 without modifiers.
    db().exec(QStringLiteral("update GG_KEY_HOT set CTRL='F',ALT='F',KEY_VALUE=120,MOD_VALUE=0,KEY_LIST='F9' where XH=409"));
    boxes->verifyAllConsumed();
}

TEST_P(HotKeyTest, ClosingWithUnsavedCombinationsAsks)
{
    ScopedScriptedDialogs boxes;
    TFormHotKeyDef w(QStringLiteral("CLD_POS"));
    EXPECT_EQ(w.scope()->currentData().toString(), QStringLiteral("CLD_POS"));
    ASSERT_GT(w.rows().rowCount(), 0);
    // No modifiers and key 0 clear the combination, which counts as an unsaved change.
    w.setCombination(0, false, false, false, 0);
    EXPECT_EQ(w.rows().value(0, QStringLiteral("KEY_LIST")).toString(), QString());
    boxes->expectMessage(QStringLiteral("数据还没有保存，您确信要退出吗？"), ui::Button::No);
    w.reject();
    EXPECT_EQ(w.result(), 0);
    // After No the edits must still be there, so nothing is lost by declining to leave.
    EXPECT_TRUE(w.rows().hasChanges());
    boxes->verifyAllConsumed();
}

SHELL_KINDS(HotKeyTest);
