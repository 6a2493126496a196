/*
 * Checks how access rights are ticked, stored and passed on. Ticks in the rights editor become
 * lists of quoted codes, saved for a staff member or a group, and a group's lists can be copied
 * into the pages or sent to its members. The first tests need no database: they cover the tick
 * tree and the list functions. The editor tests work on one staff member, T11, whose stored lists
 * SetUp resets, and queue each expected message before the click that shows it.
 */
#include "ShellFixture.h"
#include "core/MainMenu.h"
#include "core/MyTreeView.h"
#include "core/RightsModel.h"
#include "core/SetupQXForm.h"
#include "platform/db/Dataset.h"
#include "testing/ClosedUnderDialog.h"

#include <QComboBox>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

namespace {
// Walks the whole tree and returns the first node with the code, or null if there is none; callers
// pass the result on unchecked, so the code must exist in the tree.
QTreeWidgetItem *nodeOf(TMyTreeView &t, const QString &code)
{
    for (QTreeWidgetItemIterator it(&t); *it; ++it)
        if (TMyTreeView::nodeCode(*it) == code)
            return *it;
    return nullptr;
}
} // namespace

TEST(CheckTree, AClickMovesTheSubtreeAndOnlyTheDirectParent)
{
    TMyTreeView t;
    auto *xt = t.addNode(nullptr, QStringLiteral("系统维护"), QStringLiteral("XT"), false);
    auto *qc = t.addNode(xt, QStringLiteral("期初建账"), QStringLiteral("XT_QCJZ"), false);
    auto *kc = t.addNode(qc, QStringLiteral("期初商品库存"), QStringLiteral("ZT_SPKC"), false);
    auto *wl = t.addNode(qc, QStringLiteral("期初往来余额"), QStringLiteral("ZT_WLYE"), false);
    int clicks = 0;
    // Counts signals, not changed nodes: a click that moves a whole subtree counts once, and
    // SetChecked gives no signal. The five ClickCheck calls below therefore make 5.
    QObject::connect(&t, &TMyTreeView::OnCheckCilck, [&](QTreeWidgetItem *, bool) { ++clicks; });

    t.ClickCheck(kc);
    EXPECT_TRUE(t.IsChecked(qc));
    EXPECT_FALSE(t.IsChecked(xt));
    // Codes come out in tree order, the parent first, although the child was the one clicked.
    EXPECT_EQ(t.CheckedCodes(), (QStringList{QStringLiteral("XT_QCJZ"), QStringLiteral("ZT_SPKC")}));

    t.ClickCheck(wl);
    t.ClickCheck(wl); // one of two ticked children stays: the parent stays
    EXPECT_TRUE(t.IsChecked(qc));
    t.ClickCheck(kc); // the last ticked child goes: the parent goes
    EXPECT_FALSE(t.IsChecked(qc));

    t.ClickCheck(xt); // every depth takes the node's state
    EXPECT_TRUE(t.IsChecked(qc) && t.IsChecked(kc) && t.IsChecked(wl));
    t.SetChecked(kc, false); // in code: nothing else moves
    EXPECT_TRUE(t.IsChecked(qc));
    EXPECT_EQ(clicks, 5);
}

TEST(RightsLists, QuotesArePartOfTheTest)
{
    EXPECT_EQ(core::joinRights({QStringLiteral("XS_XSD"), QStringLiteral("XS_THD")}), QStringLiteral("'XS_XSD','XS_THD'"));
    EXPECT_EQ(core::joinRights({}), QString());
    EXPECT_TRUE(core::hasRight(QStringLiteral("'SEE_ALL_DJ'"), QStringLiteral("SEE_ALL_DJ")));
    // The quotes round each code keep a right from matching as the start of a longer one.
    EXPECT_FALSE(core::hasRight(QStringLiteral("'SEE_ALL_DJ'"), QStringLiteral("SEE_ALL")));
    EXPECT_TRUE(core::menuItemAllowed(QStringLiteral("admin"), QString(), QStringLiteral("XT_QX")));
    // The name admin passes with an empty rights list, but only in lower case.
    EXPECT_FALSE(core::menuItemAllowed(QStringLiteral("Admin"), QString(), QStringLiteral("XT_QX")));
}

class RightsEditorTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns only from that function, so it is
        // checked here before the database is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        db().exec(QStringLiteral("delete from BM_YG where BM like 'T%'"));
        db().exec(QStringLiteral("delete from BM_QXZ"));
        // Doubled quotes in the SQL store one quote each, so '''XT''' is saved as 'XT' with its
        // quotes, the form that the rights functions read.
        db().exec(QStringLiteral("insert into BM_YG(BM,ID,MC,DLMC,BMBM,QY_FLAG,QX_CD,QX_DJ,QX_BM,QX_QT) "
                                 "values('T11','1','甲','T11','01','T','''XT''','''XSD1''','''01''','''SEE_CB''')"));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no account set to
        // clean.
        if (set) {
            db().exec(QStringLiteral("delete from BM_YG where BM like 'T%'"));
            db().exec(QStringLiteral("delete from BM_QXZ"));
        }
    }
    // A failed assertion leaves only this helper; the calling test goes on with whatever node was
    // chosen before.
    void choose(TFormSetupQX &w, TFormSetupQX::NodeRole role, const QString &code)
    {
        QTreeWidgetItem *n = w.findSubject(role, code);
        ASSERT_NE(n, nullptr);
        w.chooseNode(n);
    }
};

TEST_P(RightsEditorTest, TicksBecomeTheStoredListsOfTheStaffMember)
{
    ScopedScriptedDialogs boxes;
    TFormSetupQX w;
    choose(w, TFormSetupQX::StaffNode, QStringLiteral("T11"));
    EXPECT_TRUE(w.menuTree()->IsChecked(nodeOf(*w.menuTree(), QStringLiteral("XT"))));
    EXPECT_TRUE(w.billRight(QStringLiteral("XSD"), 1));
    EXPECT_FALSE(w.billRight(QStringLiteral("XSD"), 2));

    // XT is already ticked from the stored list and the click adds the direct parent XT_QCJZ,
    // which explains the three menu codes read back below.
    w.menuTree()->ClickCheck(nodeOf(*w.menuTree(), QStringLiteral("ZT_SPKC")));
    w.setBillRight(QStringLiteral("XTD"), 1, true); // the view right brings the other six
    // Taking one right away leaves the others alone, so the stored list has XTD1 to XTD7 without
    // XTD5.
    w.setBillRight(QStringLiteral("XTD"), 5, false);
    w.deptTree()->ClickCheck(nodeOf(*w.deptTree(), QStringLiteral("0101")));
    boxes->expectMessage(QStringLiteral("保存成功！"), QStringLiteral("提示"), ui::Button::Ok);
    w.btSaveClick();

    const core::RightsLists l = core::readRights(db(), core::Subject::Staff, QStringLiteral("T11"));
    EXPECT_EQ(l.menu, QStringLiteral("'XT','XT_QCJZ','ZT_SPKC'"));
    EXPECT_EQ(l.bill, QStringLiteral("'XSD1','XTD1','XTD2','XTD3','XTD4','XTD6','XTD7'"));
    EXPECT_EQ(l.dept, QStringLiteral("'01','0101'"));
    EXPECT_EQ(l.other, QStringLiteral("'SEE_CB'"));

    // Nothing ticked: four empty lists.
    for (int page = 0; page < 4; ++page) {
        // SelectAll works on the page in front, so each of the four has to be brought up first.
        w.pages()->setCurrentIndex(page);
        w.SelectAll(false);
    }
    boxes->expectMessage(QStringLiteral("保存成功！"), QStringLiteral("提示"), ui::Button::Ok);
    w.btSaveClick();
    const core::RightsLists none = core::readRights(db(), core::Subject::Staff, QStringLiteral("T11"));
    EXPECT_TRUE(none.menu.isEmpty() && none.bill.isEmpty() && none.dept.isEmpty() && none.other.isEmpty());
    boxes->verifyAllConsumed();
}

// The group window on the stack of the rights editor, which is closed
// under it (a screen reader pressing its close button).
TEST_P(RightsEditorTest, ClosedUnderItsGroupWindowWithoutACrash)
{
    ScopedScriptedDialogs boxes;
    auto *w = new TFormSetupQX;
    // The callback opens the group window from the editor, and the helper closes the editor while
    // that window is still up.
    rtest::expectOwnerClosedUnderItsDialog(*boxes, w, QStringLiteral("FormZL_QXZ"), [w] { w->btQXZClick(); });
}

TEST_P(RightsEditorTest, AGroupReachesItsMembersAsLastSaved)
{
    db().exec(QStringLiteral("insert into BM_QXZ(BM,MC,QY_FLAG,QX_CD,QX_DJ,QX_BM,QX_QT) values('01','收银','T','''FZ'',''FZ_XS''','','','')"));
    ScopedScriptedDialogs boxes;
    TFormSetupQX w;
    // Staff mode: choosing the group copies its lists into the pages only.
    choose(w, TFormSetupQX::StaffNode, QStringLiteral("T11"));
    w.GroupChosen(w.groupBox()->findData(QStringLiteral("01")));
    EXPECT_TRUE(w.menuTree()->IsChecked(nodeOf(*w.menuTree(), QStringLiteral("FZ_XS"))));
    // Choosing a group replaces the ticks instead of adding to them: XT came from T11's own list
    // and is gone.
    EXPECT_FALSE(w.menuTree()->IsChecked(nodeOf(*w.menuTree(), QStringLiteral("XT"))));
    EXPECT_EQ(core::readRights(db(), core::Subject::Staff, QStringLiteral("T11")).menu, QStringLiteral("'XT'"));
    boxes->expectMessage(QStringLiteral("保存成功！"), QStringLiteral("提示"), ui::Button::Ok);
    w.btSaveClick();
    // Saving also records which group the staff member took the rights from.
    EXPECT_EQ(core::staffGroup(db(), QStringLiteral("T11")), QStringLiteral("01"));

    // Group mode: unsaved ticks do not travel, the stored lists do.
    w.setGroupMode(true);
    choose(w, TFormSetupQX::GroupNode, QStringLiteral("01"));
    w.menuTree()->ClickCheck(nodeOf(*w.menuTree(), QStringLiteral("FZ_TH")));
    // Emptied directly in the database, so the list read back below can only have come from the
    // update.
    db().exec(QStringLiteral("update BM_YG set QX_CD='' where BM='T11'"));
    boxes->expectMessage(QStringLiteral("更新成功！"), QStringLiteral("提示"), ui::Button::Ok);
    w.btUpdateClick();
    // FZ_TH was ticked but not saved, so it is missing here.
    EXPECT_EQ(core::readRights(db(), core::Subject::Staff, QStringLiteral("T11")).menu, QStringLiteral("'FZ','FZ_XS'"));
    boxes->verifyAllConsumed();
}

TEST_P(RightsEditorTest, GroupListGetsCodesAndRefusesEmptyOnes)
{
    ScopedScriptedDialogs boxes;
    TFormZL_QXZ w;
    // The table was emptied in SetUp, so numbering starts at 01 and the second row gets the next
    // code.
    w.Append();
    w.Append();
    EXPECT_EQ(w.rows().value(0, QStringLiteral("BM")).toString(), QStringLiteral("01"));
    EXPECT_EQ(w.rows().value(1, QStringLiteral("BM")).toString(), QStringLiteral("02"));
    EXPECT_EQ(w.rows().value(1, QStringLiteral("QY_FLAG")).toString(), QStringLiteral("T"));
    // The navigator moves the current row.
    const auto press = [&w](const char *name) { return pressNavigator(w, w.grid(), name); };
    EXPECT_EQ(press("navFirst"), 0);
    EXPECT_EQ(press("navNext"), 1);
    // At the last row, next stays where it is.
    EXPECT_EQ(press("navNext"), 1);
    EXPECT_EQ(press("navPrior"), 0);
    EXPECT_EQ(press("navLast"), 1);
    // A blank code must stop the save with a message and a false result; the same row is then
    // given a code and saved.
    w.rows().setValue(1, QStringLiteral("BM"), QString());
    boxes->expectMessage(QStringLiteral("当前行[编码]还没有填呢！"), QStringLiteral("提示："), ui::Button::Ok);
    EXPECT_FALSE(w.btSaveClick());
    w.rows().setValue(1, QStringLiteral("BM"), QStringLiteral("07"));
    w.rows().setValue(1, QStringLiteral("MC"), QStringLiteral("店长"));
    boxes->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    EXPECT_TRUE(w.btSaveClick());
    EXPECT_EQ(boxes->shown().back().icon, ui::Icon::Information);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_QXZ")).toInt(), 2);
    boxes->verifyAllConsumed();
}

// TEST_P bodies run only through an instantiation, so this line is what makes the editor tests
// run.
SHELL_KINDS(RightsEditorTest);
