// The chart of accounts' extraction and clearing, and the account picker
// over the same chart, on both kinds.
#include "OrgFixture.h"
#include "core/WindowRegistry.h"
#include "masterdata/ChoiceKMForm.h"
#include "masterdata/ZL_KMForm.h"
#include "testing/OnScreen.h"

#include <QTabBar>
#include <QTreeWidget>

using db::Kind;
using namespace masterdata;

namespace {

// Runs the account window TFormZL_KM and the picker TFormChoiceKM against rows in BM_KM, with the
// answers to their messages scripted before the call that raises them. SetUp clears the accounts
// under 2202 and 1002 and adds three suppliers and one bank sub-account; TearDown removes them
// again, because the account set is shared by the whole suite. Extraction and clearing work on the
// grid, and save() is called before the tests look for the result in BM_KM.
class Accounts : public OrgSuite {
protected:
    void SetUp() override
    {
        OrgSuite::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // statements below would run with no data module for the kind.
        if (IsSkipped())
            return;
        // A leftover opening balance row on a 2202 sub-account would block the clearing that the
        // first test expects to succeed.
        c().exec("delete from QCKMD_MX");
        c().exec("delete from BM_KM where FL like '2202%' or FL like '1002%'");
        c().exec("delete from BM_WLDW where BM like '1089%'");
        c().exec("insert into BM_WLDW(BM,MC,LB,DWLX,QY_FLAG) values('108901','科目供货商甲','101',1,'T')");
        c().exec("insert into BM_WLDW(BM,MC,LB,DWLX,QY_FLAG) values('108902','科目供货商乙','101',1,'T')");
        // Disabled, so it is not in the expected count; an extraction that took it would give one
        // row too many.
        c().exec("insert into BM_WLDW(BM,MC,LB,DWLX,QY_FLAG) values('108903','停用供货商','101',1,'F')");
        // ID is the path of codes from the top account down, joined by commas. Of the three FZ_
        // flags only FZ_BM is T, which the picker hands back as auxKind "BM".
        c().exec("insert into BM_KM(ID,BM,MC,QC,FL,CC,FX,QY_FLAG,FZ_DW,FZ_BM,FZ_YG) "
                 "values('1002,100201','100201','工行','银行存款 - 工行','1002',1,'借','T','F','T','F')");
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        c().exec("delete from BM_WLDW where BM like '1089%'");
        c().exec("delete from BM_KM where FL like '2202%' or FL like '1002%'");
    }
    int rowOf(MasterWindow &w, const QString &code)
    {
        for (int i = 0; i < w.rows().rowCount(); ++i)
            if (w.rows().value(i, "BM").toString() == code)
                return i;
        return -1;
    }
};

TEST_P(Accounts, ExtractionAddsEachSourceOnceAndClearingTakesTheDeleteChecks)
{
    ScopedScriptedDialogs d;
    TFormZL_KM w;
    w.chooseClass(2);
    ASSERT_TRUE(w.selectAccount("2202"));
    // Counted from the table, since the account set may hold suppliers besides the two enabled
    // ones added in SetUp.
    const int suppliers = int(value("select count(*) from BM_WLDW where DWLX=1 and QY_FLAG='T'"));
    ASSERT_GT(suppliers, 0);
    const QString first = c().scalar("select min(BM) from BM_WLDW where DWLX=1 and QY_FLAG='T'").toString();
    d->expectMessage("您确信要提取供货商吗?", ui::Button::No);
    EXPECT_FALSE(w.extractAccounts(0));
    EXPECT_EQ(w.rows().rowCount(), 0);
    d->expectMessage("您确信要提取供货商吗?", ui::Button::Yes);
    ASSERT_TRUE(w.extractAccounts(0));
    ASSERT_EQ(w.rows().rowCount(), suppliers);
    // An extracted code is the parent's code followed by the supplier's: 108901 under 2202 becomes
    // 2202108901.
    const int row = rowOf(w, "2202" + first);
    ASSERT_GE(row, 0);
    EXPECT_EQ(w.rows().value(row, "FL").toString(), "2202");
    EXPECT_EQ(w.rows().value(row, "FX").toString(), "贷");
    EXPECT_EQ(w.rows().value(row, "FZ_DW").toString(), "F");
    // The rows of the first extraction are still unsaved here, so a check for duplicates against
    // BM_KM alone would add them all again.
    d->expectMessage("您确信要提取供货商吗?", ui::Button::Yes);
    ASSERT_TRUE(w.extractAccounts(0));
    EXPECT_EQ(w.rows().rowCount(), suppliers) << "codes already in the grid are skipped";
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    EXPECT_EQ(d->shown().back().icon, ui::Icon::Information) << "a success is no warning";
    EXPECT_EQ(c().scalar("select QC from BM_KM where BM=?", {"2202" + first}).toString().startsWith("应付账款 - "), true);
    // A sub-account in an opening balance document stops the clearing.
    c().exec("insert into QCKMD_MX(ID,KMID,KMBM) values('X1',?,?)", {"2202,2202" + first, "2202" + first});
    d->expectMessage("您确信要清空科目吗?", ui::Button::Yes);
    d->expectMessage("当前科目在[期初科目余额单]中已使用，不能删除！", ui::Button::Ok);
    // One account in use refuses the whole clearing: the grid keeps all its rows, not just the one
    // in the document.
    EXPECT_FALSE(w.clearAccounts());
    EXPECT_EQ(w.rows().rowCount(), suppliers);
    c().exec("delete from QCKMD_MX");
    d->expectMessage("您确信要清空科目吗?", ui::Button::Yes);
    ASSERT_TRUE(w.clearAccounts());
    EXPECT_EQ(w.rows().rowCount(), 0);
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    EXPECT_EQ(value("select count(*) from BM_KM where FL='2202'"), 0);
    d->verifyAllConsumed();
}

TEST_P(Accounts, PickerOpensOnTheClassAndNameAndChoosesSavedAccountsOnly)
{
    ScopedScriptedDialogs d;
    {
        TFormChoiceKM w(nullptr, "2", "应付账款");
        // Tabs count from 0, so class "2" is tab 1.
        EXPECT_EQ(w.findChild<QTabBar *>()->currentIndex(), 1);
        EXPECT_EQ(w.currentNode(), "2202");
        // The class root is no account.
        w.tree()->setCurrentItem(w.tree()->topLevelItem(0));
        // choose(true) takes the tree's current node, choose(false) the grid's current row.
        EXPECT_FALSE(w.choose(true));
        EXPECT_EQ(w.result(), QDialog::Rejected);
        // A row not saved yet has no path to hand back.
        w.insertRow();
        EXPECT_FALSE(w.choose(false));
        w.rows().cancelChanges();
    }
    // Must come before the calls through core::entryPoints() below, which open the picker.
    installAccountPicker();
    d->expectModal("TFormChoiceKM", [](QDialog &dlg) {
        auto &w = dynamic_cast<TFormChoiceKM &>(dlg);
        EXPECT_TRUE(w.selectAccount("1002,100201"));
        EXPECT_TRUE(w.choose(true));
        return w.result();
    });
    const core::Picked p = core::entryPoints().chooseAccount("1", {});
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.code, "100201");
    EXPECT_EQ(p.name, "银行存款 - 工行");
    EXPECT_EQ(p.auxKind, "BM");
    // The same account again, this time through the grid: its parent 1002 is selected in the tree
    // and the row 100201 below it is chosen.
    d->expectModal("TFormChoiceKM", [](QDialog &dlg) {
        auto &w = dynamic_cast<TFormChoiceKM &>(dlg);
        EXPECT_TRUE(w.selectAccount("1002"));
        const int row = [&] {
            for (int i = 0; i < w.rows().rowCount(); ++i)
                if (w.rows().value(i, "BM").toString() == "100201")
                    return i;
            return -1;
        }();
        w.setCurrentRow(row);
        EXPECT_TRUE(w.choose(false));
        return w.result();
    });
    QStringList path;
    const core::Picked q = core::entryPoints().chooseAccountPath("1", path);
    ASSERT_TRUE(q.ok());
    // The ID "1002,100201" comes back split into its codes, top account first.
    EXPECT_EQ(path, QStringList({"1002", "100201"}));
    d->verifyAllConsumed();
}

// The picker as the dialog layer shows it: within its screen, with every
// button it shows inside the screen as well.
TEST_P(Accounts, PickerFitsItsScreenWithEveryButtonOnIt)
{
    ScopedScriptedDialogs d;
    TFormChoiceKM w(nullptr, "2", "应付账款");
    rtest::expectShownOnScreen(w);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Accounts, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
