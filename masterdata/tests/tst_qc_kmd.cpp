/*
 * Drives the opening-balance document window through entry, roll-up, balance test, saving, audit,
 * extraction and deletion against a real database, once on SQLite and once on PostgreSQL. Tests
 * start from emptied QCKMD tables and a small chart of accounts, open a document with NewBill,
 * find lines by account ID through RowOf, and compare the window's lines or the stored rows with
 * worked figures. A message box is scripted just before the call that raises it, so the order of
 * the script is part of what is tested.
 */
#include "OrgFixture.h"
#include "masterdata/QC_KMDForm.h"
#include "platform/ui/DataGrid.h"

#include <QPushButton>

using db::Kind;
using namespace masterdata;

namespace {

// Adds three first-level accounts, one in each of classes 1, 2 and 3, and a child below 1901. An
// ID carries the whole path, such as "1901,190101", while BM holds only the account's own code;
// RowOf and KMID work with the path.
class OpeningAccounts : public OrgSuite {
protected:
    void SetUp() override
    {
        OrgSuite::SetUp();
        // A skip raised in the base SetUp returns from that function only, so without this check
        // the statements below would still run for a skipped database kind.
        if (IsSkipped())
            return;
        DM().Login.OperatorCode = QStringLiteral("0001");
        c().exec("delete from QCKMD_MX");
        c().exec("delete from QCKMD_ZB");
        // The underscore stands for exactly one character, so this clears codes whose second
        // character is 9: the four below and also 190102, which two of the tests add themselves.
        c().exec("delete from BM_KM where BM like '_9%'");
        // Values are ID, BM, name, parent, level and side. The name is bound twice, for MC and QC.
        // A first-level account has its class as parent ("1"), the child has "1901"; 借 marks a
        // debit account and 贷 a credit account.
        const char *rows[][6] = {{"1901", "1901", "测试资产", "1", "0", "借"},
                                 {"1901,190101", "190101", "甲", "1901", "1", "借"},
                                 {"2901", "2901", "测试负债", "2", "0", "贷"},
                                 {"3901", "3901", "测试权益", "3", "0", "贷"}};
        for (auto &r : rows)
            c().exec("insert into BM_KM(ID,BM,MC,QC,FL,CC,FX,QY_FLAG) values(?,?,?,?,?,?,?,'T')",
                     {r[0], r[1], QString::fromUtf8(r[2]), QString::fromUtf8(r[2]), r[3], QString(r[4]).toInt(),
                      QString::fromUtf8(r[5])});
    }
    // The column name is put into the SQL text because an identifier cannot be a bound parameter.
    // There is no filter on the document number, so the answer is only meaningful while a single
    // document holds the account.
    double stored(const char *path, const char *column)
    {
        return value(QStringLiteral("select %1 from QCKMD_MX where KMID=?").arg(column), {path});
    }
};

TEST_P(OpeningAccounts, EnteredSavedRolledUpBalancedAndAudited)
{
    // Declared before the window and therefore destroyed after it, so the script is still in place
    // while the window is torn down.
    ScopedScriptedDialogs d;
    TFormQC_KMD w;
    w.NewBill();
    const int leaf = w.RowOf("1901,190101");
    // RowOf gives -1 for an account without a line, and every later step needs this row.
    ASSERT_GE(leaf, 0);
    // Only leaf accounts take amounts.
    d->expectMessage("非末级科目，不能直接填写数字！", ui::Button::Ok);
    EXPECT_FALSE(w.EnterAmount(w.RowOf("1901"), "NC_JF", "5"));
    EXPECT_TRUE(w.Lines().value(w.RowOf("1901"), "NC_JF").isNull());
    // The closing balance is the opening debit less the accumulated credit: 5300 - 300 = 5000.
    // With 3000 of liabilities and 2000 of equity the document balances, 5000 = 3000 + 2000.
    ASSERT_TRUE(w.EnterAmount(leaf, "NC_JF", "5300"));
    ASSERT_TRUE(w.EnterAmount(leaf, "LJ_DF", "300"));
    ASSERT_TRUE(w.EnterAmount(w.RowOf("2901"), "NC_DF", "3000"));
    ASSERT_TRUE(w.EnterAmount(w.RowOf("3901"), "NC_DF", "2000"));
    // With false the figures are only returned; with true, as below, the verdict is also shown in
    // a message.
    const TrialBalance t = w.TestBalance(false);
    EXPECT_DOUBLE_EQ(t.assets, 5000);
    EXPECT_DOUBLE_EQ(t.liabilities, 3000);
    EXPECT_DOUBLE_EQ(t.equity, 2000);
    d->expectMessage("恭喜您，期初会计科目余额平衡！", ui::Button::Ok);
    w.TestBalance(true);
    // A balanced document audits without a question; the save goes first.
    d->expectMessage("审核通过成功！", ui::Button::Ok);
    ASSERT_TRUE(w.Audit(true));
    // Nothing was saved explicitly, so these rows exist only because Audit stored them. The parent
    // 1901 carries the summed opening 5300, and the class totals are stored as lines of their own
    // under "1" and "2".
    EXPECT_DOUBLE_EQ(stored("1901,190101", "YE_JF"), 5000);
    EXPECT_DOUBLE_EQ(stored("1901", "NC_JF"), 5300);
    EXPECT_DOUBLE_EQ(stored("1", "YE_JF"), 5000);
    EXPECT_DOUBLE_EQ(stored("2", "YE_DF"), 3000);
    EXPECT_EQ(c().scalar("select SH from QCKMD_ZB where ID=?", {w.BillNo()}).toString(), "T");
    EXPECT_EQ(c().scalar("select SHR from QCKMD_ZB where ID=?", {w.BillNo()}).toString(), "管理员");
    // Audited: read-only.
    EXPECT_FALSE(w.EnterAmount(leaf, "NC_JF", "1"));
    d->expectMessage("取消审核成功！", ui::Button::Ok);
    // Taking the audit back keeps the document and only turns SH from T to F.
    ASSERT_TRUE(w.Audit(false));
    EXPECT_EQ(c().scalar("select SH from QCKMD_ZB where ID=?", {w.BillNo()}).toString(), "F");
    d->verifyAllConsumed();
}

// Two windows of one operator offered the same number: the second is stored
// under the next serial instead of failing on the taken number every time.
TEST_P(OpeningAccounts, TwoWindowsOfOneOperatorSaveUnderTwoNumbers)
{
    ScopedScriptedDialogs d;
    // The number ending in 0002 expected below depends on the serials starting afresh.
    c().exec("delete from GG_LSH");
    TFormQC_KMD a, b;
    a.NewBill();
    b.NewBill();
    // The premise of the test: NewBill offers a number without reserving it, so the clash can only
    // come to light when the second window saves.
    ASSERT_EQ(a.BillNo(), b.BillNo());
    const QString first = a.BillNo();
    ASSERT_TRUE(a.EnterAmount(a.RowOf("1901,190101"), "NC_JF", "100"));
    ASSERT_TRUE(b.EnterAmount(b.RowOf("1901,190101"), "NC_JF", "200"));
    ASSERT_TRUE(a.Save(true));
    ASSERT_TRUE(b.Save(true));
    EXPECT_EQ(a.BillNo(), first);
    // The last four characters are the serial, so the expected number keeps the prefix of the
    // first and changes only that part. The window must also show the new number, since BillNo is
    // used for the queries below.
    EXPECT_EQ(b.BillNo(), first.left(first.size() - 4) + QStringLiteral("0002"));
    // Both documents hold this account, so the query has to name the document; stored() would not
    // tell them apart.
    EXPECT_DOUBLE_EQ(value("select NC_JF from QCKMD_MX where ID=? and KMID='1901,190101'", {b.BillNo()}), 200);
    EXPECT_DOUBLE_EQ(value("select NC_JF from QCKMD_MX where ID=? and KMID='1901,190101'", {first}), 100);
    // The renumbered window saves again under its own number.
    ASSERT_TRUE(b.EnterAmount(b.RowOf("1901,190101"), "NC_JF", "250"));
    ASSERT_TRUE(b.Save(true));
    EXPECT_DOUBLE_EQ(value("select NC_JF from QCKMD_MX where ID=? and KMID='1901,190101'", {b.BillNo()}), 250);
    // Still two heads: the repeated save updated the second document and did not take a third
    // number.
    EXPECT_EQ(c().scalar("select count(*) from QCKMD_ZB").toInt(), 2);
    d->verifyAllConsumed();
}

TEST_P(OpeningAccounts, ClosingWithUnsavedChangesAsksFirst)
{
    ScopedScriptedDialogs d;
    TFormQC_KMD w;
    w.NewBill();
    ASSERT_TRUE(w.EnterAmount(w.RowOf("2901"), "NC_DF", "10"));
    d->expectMessage("数据还没有保存，您确信要退出吗？", ui::Button::No);
    // Answering No must return false, which keeps the window open with the amount still in it for
    // the save that follows.
    EXPECT_FALSE(w.FormCloseQuery());
    d->expectMessage("保存成功！", ui::Button::Ok);
    // With false the save reports its success; the two-window test passes true and scripts no
    // message.
    ASSERT_TRUE(w.Save(false));
    // Saved: closing asks nothing.
    EXPECT_TRUE(w.FormCloseQuery());
    // A new entry after the save makes the document unsaved again, so the question returns. Yes
    // lets the window close without a save message.
    ASSERT_TRUE(w.EnterAmount(w.RowOf("2901"), "NC_DF", "20"));
    d->expectMessage("数据还没有保存，您确信要退出吗？", ui::Button::Yes);
    EXPECT_TRUE(w.FormCloseQuery());
    d->verifyAllConsumed();
}

TEST_P(OpeningAccounts, UnbalancedIsReportedAndAuditsOnlyAfterYes)
{
    ScopedScriptedDialogs d;
    TFormQC_KMD w;
    w.NewBill();
    ASSERT_TRUE(w.EnterAmount(w.RowOf("1901,190101"), "NC_JF", "5000"));
    ASSERT_TRUE(w.EnterAmount(w.RowOf("2901"), "NC_DF", "3000"));
    // Assets less liabilities and equity: 5000 - 3000 - 0 = 2000.
    EXPECT_DOUBLE_EQ(w.TestBalance(false).difference, 2000);
    d->expectMessage("期初会计科目余额不平,请认真核对！", ui::Button::Ok);
    w.TestBalance(true);
    d->expectMessage("期初余额不平,您确信要审核通过吗?", ui::Button::No);
    EXPECT_FALSE(w.Audit(true));
    // The question comes before the save, so a No leaves no document behind.
    EXPECT_EQ(value("select count(*) from QCKMD_ZB"), 0);
    d->expectMessage("期初余额不平,您确信要审核通过吗?", ui::Button::Yes);
    d->expectMessage("审核通过成功！", ui::Button::Ok);
    // Yes overrides the imbalance: the same document is now stored and audited although the
    // difference is still 2000.
    EXPECT_TRUE(w.Audit(true));
    EXPECT_EQ(c().scalar("select SH from QCKMD_ZB where ID=?", {w.BillNo()}).toString(), "T");
    d->verifyAllConsumed();
}

// The roll-up rounds by the money rule under the accounts' own captions: a
// parent's sum too long for its field is named, and the parent stays empty.
TEST_P(OpeningAccounts, RollUpNamesASumTooLongForItsField)
{
    // A second child of 1901, so that two amounts which each fit their field can add up to one
    // that does not.
    c().exec("insert into BM_KM(ID,BM,MC,QC,FL,CC,FX,QY_FLAG) values('1901,190102','190102','乙','乙','1901',1,'借','T')");
    ScopedScriptedDialogs d;
    TFormQC_KMD w;
    w.NewBill();
    ASSERT_TRUE(w.EnterAmount(w.RowOf("1901,190101"), "NC_JF", "999999999.99"));
    // Compared as text, so that the exact cents count and not a nearby double.
    EXPECT_EQ(w.Lines().value(w.RowOf("1901"), "NC_JF").toString(), "999999999.99");
    d->expectMessage("[测试资产-本年年初(借方)]的值[1999999999.98]超出允许范围！", ui::Button::Ok);
    // The entry itself succeeds; only the parent's sum fails, 999999999.99 + 999999999.99 =
    // 1999999999.98. The parent must drop its earlier sum of 999999999.99 too, since that no
    // longer matches its children.
    ASSERT_TRUE(w.EnterAmount(w.RowOf("1901,190102"), "NC_JF", "999999999.99"));
    EXPECT_TRUE(w.Lines().value(w.RowOf("1901"), "NC_JF").isNull());
    EXPECT_TRUE(w.Lines().value(w.RowOf("1901"), "YE_JF").isNull());
    EXPECT_EQ(w.Lines().value(w.RowOf("1901,190102"), "YE_JF").toString(), "999999999.99");
    d->verifyAllConsumed();
}

TEST_P(OpeningAccounts, GridEntryTakesTheLeafCheckAndRollsUp)
{
    ScopedScriptedDialogs d;
    TFormQC_KMD w;
    w.NewBill();
    // Writes through the grid's model, as a cell editor does, instead of calling EnterAmount.
    // RowOf gives dataset rows, so viewRow has to translate them before a model index is made.
    QAbstractItemModel *m = w.Grid()->model();
    const int col = w.Grid()->columnOfField("NC_JF");
    const int parent = w.RowOf("1901"), leaf = w.RowOf("1901,190101");
    // Leaving an editor unchanged is no entry: no message.
    EXPECT_FALSE(m->setData(m->index(w.Grid()->viewRow(parent), col), "", Qt::EditRole));
    d->expectMessage("非末级科目，不能直接填写数字！", ui::Button::Ok);
    EXPECT_FALSE(m->setData(m->index(w.Grid()->viewRow(parent), col), "5", Qt::EditRole));
    EXPECT_TRUE(w.Lines().value(parent, "NC_JF").isNull());
    ASSERT_TRUE(m->setData(m->index(w.Grid()->viewRow(leaf), col), "1000", Qt::EditRole));
    // One entry has to reach three levels: the leaf's own balance, the sum on 1901 and the balance
    // of class 1.
    EXPECT_DOUBLE_EQ(w.Lines().value(leaf, "YE_JF").toDouble(), 1000);
    EXPECT_DOUBLE_EQ(w.Lines().value(parent, "NC_JF").toDouble(), 1000);
    EXPECT_DOUBLE_EQ(w.Lines().value(w.RowOf("1"), "YE_JF").toDouble(), 1000);
    // Back to 0: the parents' sums go empty.
    ASSERT_TRUE(m->setData(m->index(w.Grid()->viewRow(leaf), col), "0", Qt::EditRole));
    // A typed 0 reads back as null on the leaf as well, so no amount and zero are the same state.
    EXPECT_TRUE(w.Lines().value(leaf, "NC_JF").isNull());
    EXPECT_TRUE(w.Lines().value(parent, "NC_JF").isNull());
    // A text that is no number is refused with the number message.
    d->expectMessage("甲-本年年初(借方)]的值[abc]不是合法的数字！", ui::Button::Ok);
    EXPECT_FALSE(m->setData(m->index(w.Grid()->viewRow(leaf), col), "abc", Qt::EditRole));
    EXPECT_TRUE(w.Lines().value(leaf, "NC_JF").isNull());
    d->verifyAllConsumed();
}

TEST_P(OpeningAccounts, ExtractionFillsSubAccountsOnceAndOnlyWithTheAuxiliary)
{
    ScopedScriptedDialogs d;
    c().exec("delete from QCWLD_MX");
    c().exec("delete from QCWLD_ZB");
    c().exec("delete from QCKCD_ZB");
    c().exec("delete from QCKMD_MX");
    // The flags decide which accounts may grow sub-accounts here: 2203 by trading partner, 1405 by
    // department, while 1123 is barred and serves as the counter-example.
    c().exec("update BM_KM set FZ_DW='T' where BM='2203'");
    c().exec("update BM_KM set FZ_DW='F' where BM='1123'");
    c().exec("update BM_KM set FZ_BM='T' where BM='1405'");
    // W1 is audited and W2 is not, so the 900 of partner P3 must never be extracted.
    c().exec("insert into QCWLD_ZB(ID,ZDR,SH) values('W1','x','T')");
    c().exec("insert into QCWLD_ZB(ID,ZDR,SH) values('W2','x','F')");
    // For P1, 预收账款 100 and 会员充值 50 both count towards 2203 and give 150; P2 adds 30, so 2203 comes
    // to 180. The 70 of 预付账款 belongs to 1123. Each amount is bound twice, to YJS and WJS, with EJS
    // fixed at 0.
    const char *lines[][6] = {{"W1", "1", "P1", "甲", "预收账款", "100"}, {"W1", "2", "P1", "甲", "会员充值", "50"},
                              {"W1", "3", "P2", "乙", "预收账款", "30"},  {"W1", "4", "P2", "乙", "预付账款", "70"},
                              {"W2", "1", "P3", "丙", "预收账款", "900"}};
    for (auto &l : lines)
        c().exec("insert into QCWLD_MX(ID,XH,DWBM,DWMC,KXLX,YJS,EJS,WJS,DJLX) values(?,?,?,?,?,?,0,?,'期初往来余额单')",
                 {l[0], QString(l[1]).toInt(), l[2], QString::fromUtf8(l[3]), QString::fromUtf8(l[4]),
                  QString(l[5]).toDouble(), QString(l[5]).toDouble()});
    c().exec("insert into QCKCD_ZB(ID,BMBM,BMMC,ZJE,ZDR,SH) values('K1','01','总店',480,'x','T')");
    c().exec("insert into QCKCD_ZB(ID,BMBM,BMMC,ZJE,ZDR,SH) values('K2','01','总店',20,'x','T')");
    TFormQC_KMD w;
    w.NewBill();
    // Offered on the first-level line only, by its name as shown.
    w.SetCurrentLine(w.RowOf("2203"));
    ASSERT_FALSE(w.GetDataButton()->isHidden());
    EXPECT_EQ(w.GetDataButton()->text(), "从[期初往来余额单]中提取期初[预收账款]");
    // The second run must find the sub-accounts of the first and set their amounts again: P1 stays
    // at 150 instead of becoming 300 or getting a second line.
    for (int run = 0; run < 2; ++run) {
        w.SetCurrentLine(w.RowOf("2203"));
        ASSERT_TRUE(w.btGetDataClick());
    }
    EXPECT_DOUBLE_EQ(w.Lines().value(w.RowOf("2203,2203P1"), "NC_DF").toDouble(), 150);
    EXPECT_DOUBLE_EQ(w.Lines().value(w.RowOf("2203,2203P1"), "YE_DF").toDouble(), 150);
    // The sub-account's ID is the parent's path plus the parent code joined with the partner code,
    // 2203P1, and its shown name is indented by four spaces.
    EXPECT_EQ(w.Lines().value(w.RowOf("2203,2203P1"), "KMMC").toString(), "    甲");
    EXPECT_EQ(w.RowOf("2203,2203P3"), -1);
    EXPECT_DOUBLE_EQ(w.Lines().value(w.RowOf("2203"), "NC_DF").toDouble(), 180);
    EXPECT_DOUBLE_EQ(w.Lines().value(w.RowOf("2"), "YE_DF").toDouble(), 180);
    // Lines were inserted below 2203, yet the current line must still be the account from which
    // the extraction was started.
    EXPECT_EQ(w.CurrentLine(), w.RowOf("2203"));
    EXPECT_GT(w.RowOf("2203,2203P1"), w.RowOf("2203"));
    // A sub-account line has an indented name: nothing offered; and its
    // parent now adds up the sub-accounts, so it takes no typed amount.
    w.SetCurrentLine(w.RowOf("2203,2203P1"));
    EXPECT_TRUE(w.GetDataButton()->isHidden());
    d->expectMessage("非末级科目，不能直接填写数字！", ui::Button::Ok);
    EXPECT_FALSE(w.EnterAmount(w.RowOf("2203"), "NC_DF", "1"));
    // Without the auxiliary nothing is written for missing sub-accounts.
    w.SetCurrentLine(w.RowOf("1123"));
    // The call still reports success; the 70 of P2 is left out and not booked on 1123 itself.
    ASSERT_TRUE(w.btGetDataClick());
    EXPECT_EQ(w.RowOf("1123,1123P2"), -1);
    EXPECT_TRUE(w.Lines().value(w.RowOf("1123"), "NC_JF").isNull());
    // Stock by department, a debit side.
    w.SetCurrentLine(w.RowOf("1405"));
    EXPECT_EQ(w.GetDataButton()->text(), "从[期初商品库存单]中提取期初[库存商品]");
    ASSERT_TRUE(w.btGetDataClick());
    // Two audited stock documents of department 01 are added up, 480 + 20 = 500, on one
    // sub-account that also records the department in BMBM.
    EXPECT_DOUBLE_EQ(w.Lines().value(w.RowOf("1405,140501"), "YE_JF").toDouble(), 500);
    EXPECT_EQ(w.Lines().value(w.RowOf("1405,140501"), "BMBM").toString(), "01");
    EXPECT_DOUBLE_EQ(w.Lines().value(w.RowOf("1"), "NC_JF").toDouble(), 500);
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.Save(false));
    EXPECT_DOUBLE_EQ(value("select NC_DF from QCKMD_MX where KMID='2203,2203P2'"), 30);
    d->verifyAllConsumed();
}

TEST_P(OpeningAccounts, TreeLinesDeleteAndRights)
{
    ScopedScriptedDialogs d;
    TFormQC_KMD w;
    w.NewBill();
    const int leaf = w.RowOf("1901,190101");
    ASSERT_TRUE(w.EnterAmount(leaf, "NC_JF", "400"));
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.Save(false));
    // An account added to the chart later joins the document when chosen.
    c().exec("insert into BM_KM(ID,BM,MC,QC,FL,CC,FX,QY_FLAG) values('1901,190102','190102','乙','乙','1901',1,'借','T')");
    ASSERT_TRUE(w.LocateAccount("1901,190102"));
    // The new line goes directly after its sibling 190101, not at the end, and becomes the current
    // line.
    EXPECT_EQ(w.RowOf("1901,190102"), leaf + 1);
    EXPECT_EQ(w.CurrentLine(), leaf + 1);
    ASSERT_TRUE(w.EnterAmount(leaf + 1, "NC_JF", "100"));
    EXPECT_DOUBLE_EQ(w.Lines().value(w.RowOf("1901"), "NC_JF").toDouble(), 500);
    // A deleted line leaves its parents first.
    ASSERT_TRUE(w.DeleteLine(w.RowOf("1901,190101")));
    // The parents are reduced at once, 500 - 400 = 100, before anything is saved; the stored line
    // only disappears with the next save.
    EXPECT_DOUBLE_EQ(w.Lines().value(w.RowOf("1901"), "NC_JF").toDouble(), 100);
    EXPECT_DOUBLE_EQ(w.Lines().value(w.RowOf("1"), "YE_JF").toDouble(), 100);
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.Save(false));
    EXPECT_EQ(value("select count(*) from QCKMD_MX where KMID='1901,190101'"), 0);
    const QString id = w.BillNo();
    // Another operator sees it only with SEE_ALL_DJ.
    DM().Login.LoginName = "u1";
    DM().Login.OperatorName = "别人";
    // All three document rights are granted, so the refusal below can only come from the document
    // belonging to another operator.
    DM().Rights.BillRights = "'QCKMD1','QCKMD2','QCKMD3'";
    d->expectMessage("对不起，您没有[", ui::Button::Ok);
    w.OpenBill(id);
    // The window had this very document open before; a refused OpenBill leaves it with none.
    EXPECT_FALSE(w.IsOpen());
    DM().Rights.OtherRights = "'SEE_ALL_DJ'";
    w.OpenBill(id);
    ASSERT_TRUE(w.IsOpen());
    // Deleting: a question first, then both tables in one unit.
    d->expectMessage("您确信要删除该单吗?", ui::Button::No);
    EXPECT_FALSE(w.DeleteBill());
    d->expectMessage("您确信要删除该单吗?", ui::Button::Yes);
    d->expectMessage("删除成功！", ui::Button::Ok);
    ASSERT_TRUE(w.DeleteBill());
    // After the deletion the window holds no document, so the number kept in id is needed for the
    // two counts.
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(value("select count(*) from QCKMD_MX where ID=?", {id}), 0);
    EXPECT_EQ(value("select count(*) from QCKMD_ZB where ID=?", {id}), 0);
    d->verifyAllConsumed();
}

// Each test of the suite runs once per database kind, with kindName supplying the suffix of its
// name.
INSTANTIATE_TEST_SUITE_P(Kinds, OpeningAccounts, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
