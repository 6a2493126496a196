// The stock windows headless on both kinds with the data module of a test:
// the stock-row editor, the stock list and the two alarms.
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "core/StockServices.h"
#include "stock/KC_KCTZForm.h"
#include "stock/StockReportForms.h"
#include "stock/Windows.h"
#include "testing/ClosedUnderDialog.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the stock list, the row editor and the two alarm windows without a user: a test sets a
// window's boxes, calls its click handlers and reads back the grid, the footers or the database.
// SetUp makes a new data module for operator zhang with departments 01 and 02 and writes the same
// goods and stock rows for every test. Messages must be queued in dialogs before the action that
// raises them. Tests change rights and options on dm along the way to steer what the windows
// allow.
class StockWindows : public ::testing::TestWithParam<db::Kind> {
protected:
    // Runs once after the suite's last test, when TearDown has already let go of the data module
    // connected to the set.
    static void TearDownTestSuite() { rtest::SuiteAccountSets<StockWindows>::clear(); }
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        // The set is fetched by kind and shared by the suite's tests, so what one test writes is
        // still there for the next.
        rtest::TestAccountSet &set = rtest::SuiteAccountSets<StockWindows>::get(GetParam(), false);
        dm = std::make_unique<TFormDM>(set.programFolder());
        dm->MainConnection.open(set.params());
        dm->Login.LoginName = QStringLiteral("zhang");
        dm->Login.OperatorCode = QStringLiteral("0007");
        dm->Login.OperatorName = QStringLiteral("张三");
        dm->Login.ServerDate = QDate(2026, 5, 4);
        dm->Rights.DeptRights = QStringLiteral("'01','02'");
        dm->Options.QtyDecimals = 2;
        dm->Options.PriceDecimals = 2;
        // Clears what an earlier test left in the shared set; without this the inserts below would
        // meet old rows.
        for (const char *t : {"KC_KCDTB", "BM_SP", "BM_BM", "BM_SPLB"})
            c().exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        c().exec(QStringLiteral("insert into BM_BM(BM,MC,FL,CC,LX,QY_FLAG) values('01','总店','*',0,'总部','T'),"
                                "('02','分店','*',0,'自营','T')"));
        c().exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('01','文具','*',1,'T'),('0101','笔','01',2,'T')"));
        // The limits are chosen to fit the stock below: P1 holds 3, exactly its minimum, and P2
        // holds 5, one above its maximum of 4.
        c().exec(QStringLiteral("insert into BM_SP(BM,TM,MC,LB,JLDW,PRICE,PFJ,LSJ,HYJ,MIN_KC,MAX_KC,QY_FLAG) values"
                                "('P1','690001','铅笔','01','支',10,9,9.5,8.5,3,10,'T'),"
                                "('P2','690002','钢笔','0101','支',20,18,19,17,0,4,'T')"));
        c().exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','P1',3,24,8),('02','P2',5,90,18)"));
    }
    // Windows on a test's stack are already destroyed here, so none outlives the data module it
    // works on.
    void TearDown() override { dm.reset(); }
    db::Connection &c() { return dm->MainConnection; }
    // setText alone does not emit editingFinished, so handlers tied to that signal would not run.
    // The signal is emitted by hand, as if the user had left the box.
    static void type(QLineEdit *box, const QString &text)
    {
        box->setText(text);
        emit box->editingFinished();
    }
    std::unique_ptr<TFormDM> dm;
    ScopedScriptedDialogs dialogs;
};

TEST_P(StockWindows, RowEditorRecomputesTheValueAndRefusesAChangedRow)
{
    // The names go into the title; the codes P1 and 01 find the row, which holds 3, 24 and a cost
    // of 8.
    stock::TFormKC_KCTZ w(nullptr, QStringLiteral("铅笔"), QStringLiteral("P1"), QStringLiteral("总店"), QStringLiteral("01"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("库存调整(部门:总店  品名:铅笔)"));
    EXPECT_EQ(w.Edit_KCJE->text(), QStringLiteral("24.00"));
    // The value follows a changed quantity: 5 x 8 = 40.
    type(w.Edit_KCSL, QStringLiteral("5"));
    EXPECT_EQ(w.Edit_KCJE->text(), QStringLiteral("40.00"));
    // Entering the same quantity of 5 again must not put 40 back over the typed 41.
    type(w.Edit_KCJE, QStringLiteral("41"));
    type(w.Edit_KCSL, QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(w.values().KCJE, 41) << "a typed value stands";
    // "8x" is refused with a message and the cost keeps its last good value, 8.
    dialogs->expectMessage(QStringLiteral("不是合法的数字"), ui::Button::Ok);
    type(w.Edit_CBJJ, QStringLiteral("8x"));
    EXPECT_DOUBLE_EQ(w.values().CBJJ, 8);

    // A receipt posted since the editor opened.
    c().exec(QStringLiteral("update KC_KCDTB set KCSL=4,KCJE=32 where BMBM='01' and SPBM='P1'"));
    // The editor opened the row with 3 and 24 and now finds 4 and 32, so it saves nothing. It then
    // takes over the stored row, which is why the next save can succeed.
    dialogs->expectMessage(QStringLiteral("库存已被其他单据修改，请重新打开！"), ui::Button::Ok);
    w.BitBtn1Click();
    EXPECT_EQ(w.Edit_KCSL->text(), QStringLiteral("4.00")) << "shown again as stored";
    EXPECT_DOUBLE_EQ(c().scalar(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='P1'")).toDouble(), 4);
    // 6 x 8 = 48 is the value the save must store.
    type(w.Edit_KCSL, QStringLiteral("6"));
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    w.BitBtn1Click();
    EXPECT_DOUBLE_EQ(c().scalar(QStringLiteral("select KCJE from KC_KCDTB where BMBM='01' and SPBM='P1'")).toDouble(), 48);
    // Saved again at once: the editor now holds what it wrote.
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    w.BitBtn1Click();
    dialogs->verifyAllConsumed();
}

TEST_P(StockWindows, StockListFootersFilterAndRemoval)
{
    // A row with neither quantity nor value: hidden by the list's initial state, shown under state
    // 0, and the one the removal must delete.
    c().exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','P2',0,0,0)"));
    stock::TFormKc001 w;
    EXPECT_EQ(w.shown().rowCount(), 0) << "empty until the first refresh";
    w.tbHZClick();
    ASSERT_EQ(w.shown().rowCount(), 2);
    EXPECT_EQ(w.grid()->footerText(w.grid()->columnOfField(QStringLiteral("MC"))), QStringLiteral("共[2]个品种"));
    EXPECT_EQ(w.grid()->footerText(w.grid()->columnOfField(QStringLiteral("KCSL"))), QStringLiteral("8.00"));
    // Price footers add quantity times price, not the prices themselves: 3 x 10 + 5 x 20 = 130.
    EXPECT_EQ(w.grid()->footerText(w.grid()->columnOfField(QStringLiteral("PRICE"))), QStringLiteral("130.00"));
    EXPECT_EQ(w.grid()->footerText(w.grid()->columnOfField(QStringLiteral("KCJE"))), QStringLiteral("114.00"));
    // 3 x 9.5 + 5 x 19 = 28.5 + 95.
    EXPECT_EQ(w.grid()->footerText(w.grid()->columnOfField(QStringLiteral("LSJ"))), QStringLiteral("123.50"));
    // The text filter narrows the rows already loaded, without another refresh.
    w.Edit_FilterContent->setText(QStringLiteral("钢"));
    EXPECT_EQ(w.shown().rowCount(), 1);
    EXPECT_EQ(w.shown().value(0, "BM").toString(), QStringLiteral("P2"));
    w.Edit_FilterContent->clear();
    // State 0 also shows zero quantities, which brings in 01/P2 as the third row.
    w.ComboBox_State->setCurrentIndex(0);
    w.tbHZClick();
    EXPECT_EQ(w.shown().rowCount(), 3);
    // The department is found by its code, not by the name shown. 01/P1 and 01/P2 remain.
    w.DBLookupComboboxEh_BM->setCurrentIndex(w.DBLookupComboboxEh_BM->findData(QStringLiteral("01")));
    w.tbHZClick();
    EXPECT_EQ(w.shown().rowCount(), 2);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("商品库存明细表"));

    // Without the right KCTZ neither the editor nor the removal opens.
    dialogs->expectMessage(QStringLiteral("对不起，您没有["), ui::Button::Ok);
    w.tbDeleteClick();
    // The right is looked up at the click, so the window already open sees the change.
    dm->Rights.OtherRights = QStringLiteral("'KCTZ'");
    dialogs->expectMessage(QStringLiteral("您确信要删除库存数量为零的商品吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("删除成功！"), ui::Button::Ok);
    w.tbDeleteClick();
    // An invalid value means that the query found no row.
    EXPECT_FALSE(c().scalar(QStringLiteral("select 1 from KC_KCDTB where SPBM='P2' and BMBM='01'")).isValid());
    dialogs->verifyAllConsumed();
}

// The stock-row editor on the stack of the stock list, which is closed
// under it.
TEST_P(StockWindows, StockListClosedUnderItsRowEditorWithoutACrash)
{
    // Without this right the click would end in the refusal message and no editor would open.
    dm->Rights.OtherRights = QStringLiteral("'KCTZ'");
    // On the heap, because the window is closed while its own click handler is still running. The
    // test neither uses nor deletes it after the helper returns.
    auto *w = new stock::TFormKc001;
    w->tbHZClick();
    ASSERT_GT(w->shown().rowCount(), 0);
    // The editor opens for the grid's current row, so one has to be current before the click.
    w->grid()->setCurrentIndex(w->grid()->model()->index(0, 1));
    rtest::expectOwnerClosedUnderItsDialog(*dialogs, w, QStringLiteral("TFormKC_KCTZ"), [w] { w->KCTZClick(); });
}

TEST_P(StockWindows, StockLevelAlarmBelowAndAbove)
{
    stock::TFormKc003 w;
    w.tbHZClick();
    ASSERT_EQ(w.shown().rowCount(), 0) << "P1 holds 3, its minimum";
    // One below the minimum is enough to be listed, with CY = 3 - 2 = 1.
    c().exec(QStringLiteral("update KC_KCDTB set KCSL=2 where SPBM='P1'"));
    w.tbHZClick();
    ASSERT_EQ(w.shown().rowCount(), 1);
    EXPECT_DOUBLE_EQ(w.shown().value(0, "CY").toDouble(), 1);
    // Turns the report to the maximum, where P2 is listed with 5 against 4; P1 with 2 is far below
    // its 10.
    w.RB2->setChecked(true);
    w.tbHZClick();
    ASSERT_EQ(w.shown().rowCount(), 1);
    EXPECT_EQ(w.shown().value(0, "BM").toString(), QStringLiteral("P2"));
    EXPECT_EQ(w.modeWord(), QStringLiteral("上限"));
}

TEST_P(StockWindows, ReturnAlarmOpensAtStartWhenRowsAreDue)
{
    const QDate today = dm->Login.ServerDate;
    // P1 falls due in 3 days and P2 fell due yesterday, so an alarm of 2 days finds nothing and
    // one of 3 days finds P1.
    c().exec(QStringLiteral("update KC_KCDTB set THTS=10,THQZ=? where SPBM='P1'"), {QDateTime(today.addDays(3), QTime(0, 0))});
    c().exec(QStringLiteral("update KC_KCDTB set THTS=10,THQZ=? where SPBM='P2'"), {QDateTime(today.addDays(-1), QTime(0, 0))});
    // Has to come before openReturnAlarm, which is reached through the core services and not
    // through the window class.
    stock::registerWindows();
    dm->Options.ReturnAlarmDays = 2;
    // P2's past date does not raise the alarm either: nothing is due within 2 days, and no window
    // is left behind.
    EXPECT_EQ(core::stockServices().openReturnAlarm(nullptr), core::Outcome::Cancelled);
    EXPECT_EQ(core::livingWindow(QStringLiteral("Kc009")), nullptr);
    dm->Options.ReturnAlarmDays = 3;
    // Only an operator who may open the report is shown it, without a word to the others.
    c().exec(QStringLiteral("delete from BM_YG where BM='0007'"));
    // The right comes from the operator's row in BM_YG; dm->Rights is not touched in this test.
    // With KC_KCCX alone the answer is NotAvailable, although P1 is due.
    c().exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,BMBM,QX_CD,QY_FLAG) values('0007','张三','zhang','01',?,'T')"),
             {QStringLiteral("'KC_KCCX'")});
    EXPECT_EQ(core::stockServices().openReturnAlarm(nullptr), core::Outcome::NotAvailable);
    EXPECT_EQ(core::livingWindow(QStringLiteral("Kc009")), nullptr);
    c().exec(QStringLiteral("update BM_YG set QX_CD=? where BM='0007'"), {QStringLiteral("'KC_THQBJ'")});
    ASSERT_EQ(core::stockServices().openReturnAlarm(nullptr), core::Outcome::Ok);
    // The call returns an outcome and no window, so the window is looked up by its registered
    // name.
    auto *w = dynamic_cast<stock::TFormKc009 *>(core::livingWindow(QStringLiteral("Kc009")));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->openedByAlarm());
    ASSERT_EQ(w->shown().rowCount(), 1) << "listed at once";
    EXPECT_EQ(w->shown().value(0, "BM").toString(), QStringLiteral("P1"));
    EXPECT_EQ(w->shown().value(0, "SYTS").toInt(), 3);
    // Switches to goods past their date; after the refresh P2 is listed with -1 and P1 is gone.
    w->rb2->setChecked(true);
    w->tbHZClick();
    ASSERT_EQ(w->shown().rowCount(), 1);
    EXPECT_EQ(w->shown().value(0, "SYTS").toInt(), -1);
    // The alarm's window is disposed of here, before the test builds a second one of the same
    // class.
    delete w;
    // From the menu it stays empty until refreshed.
    stock::TFormKc009 menu;
    // P1 is still due within the 3 days, so the empty list comes from the way the window was
    // opened, not from the data.
    EXPECT_EQ(menu.shown().rowCount(), 0);
    // The registry is shared beyond this test, so it is emptied for those that follow.
    core::clearRegistry();
}

// Every test above runs once for each kind, and kindName supplies the ending of its name.
INSTANTIATE_TEST_SUITE_P(Kinds, StockWindows, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
