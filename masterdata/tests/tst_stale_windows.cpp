// Master windows that write values they worked out, each against another
// back office on a second connection of the same account set, on both
// kinds. A save worked out from rows changed since they were read is refused
// with the window's text, or worked out again from what is stored; every
// stored row keeps its rule:
//   goods prices (goods master, price manager, goods picker)   refused
//   split shares, bundle lines and their goods flag            refused
//   opening account balances rolled up to the parents          refused
//   full names of accounts under a parent                      recomputed
//   partner balances corrected by the administrator            recomputed
#include "GoodsFixture.h"
#include "OrgFixture.h"
#include "core/PartnerPosting.h"
#include "masterdata/GoodsRules.h"
#include "masterdata/PriceManagerForm.h"
#include "masterdata/QC_KMDForm.h"
#include "masterdata/SPSplitForm.h"
#include "masterdata/SplitBundleRules.h"
#include "masterdata/ZL_InputKbxsForm.h"
#include "masterdata/ZL_KMForm.h"
#include "masterdata/ZL_WLDWForm.h"
#include "platform/db/Dataset.h"
#include "platform/db/DbError.h"
#include "platform/text/Decimal.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

using namespace masterdata;

namespace {

// Gives each test two connections to one account set: c() stands for one back office and other for
// the second. A window or dataset that has read a row goes stale as soon as the other side writes
// it.
class StaleGoods : public GoodsFixture {
protected:
    void SetUp() override
    {
        GoodsFixture::SetUp();
        // A skip raised in the base SetUp does not leave this function, so it returns before using
        // a set that may not be there.
        if (IsSkipped())
            return;
        other.open(set->params());
        // The split and bundle test sums and counts these rows, so it has to start from empty
        // tables.
        for (const char *t : {"SP_SPLIT", "SP_KB"})
            c().exec(QStringLiteral("delete from ") + QLatin1String(t));
        addGoods("010001", "整箱可乐");
        addGoods("010002", "可乐听装");
        addGoods("010003", "可乐瓶装");
        // The row starts with its prices in step: LSJ 9 is PRICE 10 at ZK_LS 90 percent, and PFJ
        // and HYJ are 10 at 100 percent.
        c().exec("update BM_SP set PRICE=10,ZK_LS=90,LSJ=9,ZK_PF=100,PFJ=10,ZK_HY=100,HYJ=10,DZ_FLAG='T' where BM='010001'");
    }
    // Edits through the grid's model with EditRole, the way a typed cell arrives, and returns
    // whether the model took the value. The field name is turned into its grid column here.
    bool type(MasterWindow &w, int row, const char *field, const QVariant &v)
    {
        ui::DataGrid *g = w.grid();
        return g->datasetModel()->setData(g->datasetModel()->index(row, g->columnOfField(field)), v, Qt::EditRole);
    }
    db::Connection other;
};

// Both sides read PRICE 10 and ZK_LS 90. The first saves PRICE 12 with LSJ 10.8; the second then
// works out 8 from 80 percent of the old 10. Stored over the new price that 8 would break the
// rule, as 80 percent of 12 is 9.6.
TEST_P(StaleGoods, PricesWorkedOutFromAStaleRowAreRefused)
{
    // Each call reads the row afresh into a dataset of its own, so every holder compares with what
    // it read itself.
    auto goods = [](db::Connection &on) {
        auto ds = std::make_unique<db::Dataset>(on, "BM_SP", QStringList{"BM"});
        ds->load("select * from BM_SP where BM='010001'");
        return ds;
    };
    auto a = goods(c()), b = goods(other);
    // The rules are attached before the first edit, because LSJ follows a change of PRICE or ZK_LS
    // through them.
    GoodsRules ra(c(), *a, {}), rb(other, *b, {});
    a->setValue(0, "PRICE", 12);
    EXPECT_DOUBLE_EQ(a->value(0, "LSJ").toDouble(), 10.8);
    ra.save();
    b->setValue(0, "ZK_LS", 80);
    EXPECT_DOUBLE_EQ(b->value(0, "LSJ").toDouble(), 8) << "worked out from the list price 10";
    try {
        rb.save();
        ADD_FAILURE() << "a stale price was saved";
    } catch (const db::ApplyError &e) {
        EXPECT_EQ(e.row(), 0);
        EXPECT_EQ(e.message(), goodsPriceChanged("整箱可乐", "010001"));
    }
    // Repeats the rule on the stored row, rounded to two places: 12 * 90 / 100 gives 10.8. It uses
    // EXPECT inside because an ASSERT cannot return from a lambda that yields a value.
    auto linkageHolds = [&] {
        db::Rows r = c().query("select PRICE,ZK_LS,LSJ from BM_SP where BM='010001'");
        EXPECT_TRUE(r.next());
        return text::roundHalfAway(r.value(0).toDouble() * r.value(1).toDouble() / 100, 2) == r.value(2).toDouble();
    };
    EXPECT_DOUBLE_EQ(c().scalar("select LSJ from BM_SP where BM='010001'").toDouble(), 10.8);
    EXPECT_TRUE(linkageHolds());
    // A stale row whose prices stay as read saves its other columns.
    b->cancelChanges();
    // The dataset still holds the PRICE 10 it read while 12 is stored. Only MC may be written; the
    // check on PRICE below would fail if the old price went back with it.
    b->setValue(0, "MC", "整箱可乐330");
    rb.save();
    EXPECT_EQ(c().scalar("select MC from BM_SP where BM='010001'").toString(), "整箱可乐330");
    EXPECT_DOUBLE_EQ(c().scalar("select PRICE from BM_SP where BM='010001'").toDouble(), 12);

    // The price manager, stale against the other back office, says so.
    ScopedScriptedDialogs d;
    // The window reads its goods here, before the next change by the other side, so it holds PRICE
    // 12, ZK_LS 90 and the new name.
    TFormPriceManager w;
    int row = -1;
    for (int i = 0; i < w.goods().rowCount(); ++i)
        if (w.goods().value(i, "BM").toString() == "010001")
            row = i;
    ASSERT_GE(row, 0);
    // A fresh read lets this save pass: PRICE 20 at 90 percent stores LSJ 18.
    auto b2 = goods(other);
    GoodsRules rb2(other, *b2, {});
    b2->setValue(0, "PRICE", 20);
    rb2.save();
    // From the window's PRICE 12 this would give 6, while the stored price is already 20.
    w.goods().setValue(row, "ZK_LS", 50);
    // The answer is scripted before the call that raises the message. The text carries the name as
    // changed above, which the window has read.
    d->expectMessage(ui::failureText("保存", goodsPriceChanged("整箱可乐330", "010001")), ui::Button::Ok);
    EXPECT_FALSE(w.save());
    EXPECT_DOUBLE_EQ(c().scalar("select LSJ from BM_SP where BM='010001'").toDouble(), 18);
    EXPECT_TRUE(linkageHolds());
    d->verifyAllConsumed();
}

// Two cases of a rule that spans several rows: the CBBL shares of a pack add up to 100, and
// KB_FLAG is set while the goods have bundle lines. A check of single rows would miss a line that
// was added meanwhile, so both windows are tried against an inserted one.
TEST_P(StaleGoods, SplitSharesAndBundleLinesOfAStaleWindowAreRefused)
{
    c().exec("insert into SP_SPLIT(SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values('010001','010002','可乐听装',12,100)");
    ScopedScriptedDialogs d;
    {
        TFormSPSplit w("010001");
        ASSERT_EQ(w.rows().rowCount(), 1);
        // The other back office splits the pack in two, half each.
        other.exec("update SP_SPLIT set CBBL=50 where SPBM='010001'");
        // Stored are now 50 and 50, while the window still holds a single row of 100. Writing that
        // row back beside the new one would make 150.
        other.exec("insert into SP_SPLIT(SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values('010001','010003','可乐瓶装',6,50)");
        // Only SPLIT_NUM is edited, yet the save must be refused, because the rows have changed
        // since the window read them. The 12 stays stored.
        ASSERT_TRUE(type(w, 0, "SPLIT_NUM", "24"));
        d->expectMessage(QStringLiteral("保存失败！原因：") + splitChangedText(), ui::Button::Ok);
        EXPECT_FALSE(w.save());
    }
    EXPECT_DOUBLE_EQ(c().scalar("select sum(CBBL) from SP_SPLIT where SPBM='010001'").toDouble(), 100);
    EXPECT_DOUBLE_EQ(c().scalar("select SPLIT_NUM from SP_SPLIT where SPLIT_SPBM='010002'").toDouble(), 12);

    c().exec("insert into SP_KB(SPBM,XH,KBBM,KBMC,KBSL) values('010001',1,'010002','可乐听装',1)");
    c().exec("update BM_SP set KB_FLAG='T' where BM='010001'");
    // Loaded after KB_FLAG is set and declared outside the blocks, as both bundle windows work on
    // this same goods row.
    db::Dataset goods(c(), "BM_SP", {"BM"});
    goods.load("select * from BM_SP where BM='010001'");
    {
        TFormZL_InputKbxs w(goods, 0);
        other.exec("insert into SP_KB(SPBM,XH,KBBM,KBMC,KBSL) values('010001',2,'010003','可乐瓶装',1)");
        d->expectMessage("您确信要删除捆绑销售设置吗?", ui::Button::Yes);
        // This empties the lines in the window only; the table changes with save, which is why the
        // refusal can still keep both lines.
        w.deleteAll();
        d->expectMessage(QStringLiteral("保存失败！原因：") + bundleChangedText(), ui::Button::Ok);
        EXPECT_FALSE(w.save());
    }
    EXPECT_EQ(c().scalar("select count(*) from SP_KB where SPBM='010001'").toInt(), 2);
    EXPECT_EQ(c().scalar("select KB_FLAG from BM_SP where BM='010001'").toString(), "T") << "the flag follows the lines";
    // Opened again the window sees both lines and its deletion is written.
    {
        TFormZL_InputKbxs w(goods, 0);
        ASSERT_EQ(w.rows().rowCount(), 2);
        d->expectMessage("您确信要删除捆绑销售设置吗?", ui::Button::Yes);
        w.deleteAll();
        d->expectMessage("保存成功！", ui::Button::Ok);
        ASSERT_TRUE(w.save());
    }
    EXPECT_EQ(c().scalar("select count(*) from SP_KB where SPBM='010001'").toInt(), 0);
    // A null reads as an empty string here, so the check holds whether the flag is cleared to null
    // or to an empty text.
    EXPECT_EQ(c().scalar("select KB_FLAG from BM_SP where BM='010001'").toString(), "");
    d->verifyAllConsumed();
}

GOODS_KINDS(StaleGoods);

// Sets up a small account tree, parent 1901 with two children, for the tests on sums and names
// that a parent shares with its children. As in StaleGoods, other plays the second back office.
class StaleOrg : public OrgSuite {
protected:
    void SetUp() override
    {
        OrgSuite::SetUp();
        if (IsSkipped())
            return;
        other.open(set->params());
        DM().Login.OperatorCode = QStringLiteral("0001");
        c().exec("delete from QCKMD_MX");
        c().exec("delete from QCKMD_ZB");
        c().exec("delete from BM_KM where BM like '19%'");
        c().exec("delete from BM_WLDW where BM='109001'");
        // The columns are ID, BM, MC, FL, CC and FX. ID is the path of codes joined by commas and
        // FL holds the parent's ID, so "1901,190101" lies under "1901".
        const char *rows[][6] = {{"1901", "1901", "测试资产", "1", "0", "借"},
                                 {"1901,190101", "190101", "甲", "1901", "1", "借"},
                                 {"1901,190102", "190102", "乙", "1901", "1", "借"}};
        // QC is worked out rather than listed: a row with CC 0 takes its own name, the others get
        // the parent's name in front, as in "测试资产 - 甲".
        for (auto &r : rows)
            c().exec("insert into BM_KM(ID,BM,MC,QC,FL,CC,FX,QY_FLAG) values(?,?,?,?,?,?,?,'T')",
                     {r[0], r[1], QString::fromUtf8(r[2]),
                      QString(r[4]) == "0" ? QString::fromUtf8(r[2]) : QStringLiteral("测试资产 - ") + QString::fromUtf8(r[2]),
                      r[3], QString(r[4]).toInt(), QString::fromUtf8(r[5])});
    }
    // TearDown also runs after a skipped SetUp, when there may be no connection to delete through.
    void TearDown() override
    {
        if (IsSkipped())
            return;
        c().exec("delete from BM_KM where BM like '19%'");
        c().exec("delete from BM_WLDW where BM='109001'");
    }
    db::Connection other;
};

// Parents store the sum of their children, so two offices that edit different children still write
// the same parent row. Here 1000 and 500 make 1500; the stale window would store 2000 for the
// parent and lose the sibling's 500.
TEST_P(StaleOrg, OpeningBalancesRolledUpFromAStaleDocumentAreRefused)
{
    ScopedScriptedDialogs d;
    TFormQC_KMD w;
    w.NewBill();
    const QString id = w.BillNo();
    ASSERT_TRUE(w.EnterAmount(w.RowOf("1901,190101"), "NC_JF", "1000"));
    ASSERT_TRUE(w.Save(true));
    // The other back office types 500 on the sibling and rolls it up.
    db::Dataset lines(other, "QCKMD_MX", {"ID", "KMID"});
    lines.load("select * from QCKMD_MX where ID=? order by KMID", {id});
    int sibling = -1;
    // The line is looked up by its account path, since the document holds lines for other accounts
    // too.
    for (int i = 0; i < lines.rowCount(); ++i)
        if (lines.value(i, "KMID").toString() == "1901,190102")
            sibling = i;
    ASSERT_GE(sibling, 0);
    lines.setValue(sibling, "NC_JF", 500.0);
    // No window is involved on this side, so the sum is carried to the parents by hand before the
    // lines are written together.
    rollUpAccount(lines, sibling, "NC_JF");
    lines.applyChanges();
    // The stale window rolls its own copy up without the 500.
    ASSERT_TRUE(w.EnterAmount(w.RowOf("1901,190101"), "NC_JF", "2000"));
    EXPECT_DOUBLE_EQ(w.Lines().value(w.RowOf("1901"), "NC_JF").toDouble(), 2000);
    d->expectMessage(QStringLiteral("保存失败！原因：") + db::conflictText(), ui::Button::Ok);
    EXPECT_FALSE(w.Save(false));
    auto stored = [&](const char *path) {
        return value("select NC_JF from QCKMD_MX where ID=? and KMID=?", {id, path});
    };
    EXPECT_DOUBLE_EQ(stored("1901,190101"), 1000);
    EXPECT_DOUBLE_EQ(stored("1901"), 1500) << "the parent holds the sum of its children";
    // One level higher the same rule is checked against the rows whose FL is "1", 1901 among them.
    EXPECT_DOUBLE_EQ(stored("1"), value("select sum(NC_JF) from QCKMD_MX where ID=? and FL='1'", {id}));
    // Opened again it rolls up over both.
    w.OpenBill(id);
    ASSERT_TRUE(w.EnterAmount(w.RowOf("1901,190101"), "NC_JF", "2000"));
    ASSERT_TRUE(w.Save(true));
    EXPECT_DOUBLE_EQ(stored("1901"), 2500);
    d->verifyAllConsumed();
}

// A child's QC repeats the parent's name, so a name built from the window's copy of a renamed
// parent would be out of date. The save has to take the parent as stored and goes through without
// a refusal.
TEST_P(StaleOrg, AccountFullNamesFollowTheParentAsStored)
{
    ScopedScriptedDialogs d;
    TFormZL_KM w;
    w.chooseClass(1);
    ASSERT_TRUE(w.selectAccount("1901"));
    ASSERT_EQ(w.rows().rowCount(), 2);
    // The other back office renames the parent meanwhile.
    other.exec("update BM_KM set MC='在建资产',QC='在建资产' where ID='1901'");
    w.insertRow();
    const int row = w.rows().rowCount() - 1;
    // The code offered follows the highest one under the parent, 190102.
    EXPECT_EQ(w.rows().value(row, "BM").toString(), "190103");
    w.rows().setValue(row, "MC", "丙");
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    // Every saved row's full name is its parent's as stored, then its own name.
    for (db::Rows r = c().query("select BM,MC,QC from BM_KM where FL='1901'"); r.next();)
        EXPECT_EQ(r.value(2).toString(), "在建资产 - " + r.value(1).toString()) << r.value(0).toString().toStdString();
    // A parent gone meanwhile leaves nothing half written.
    ASSERT_TRUE(w.selectAccount("1901,190103"));
    // The account saved just above now serves as the parent and is deleted after the window
    // selected it. There is no name left to build from, so the save is refused and no child may
    // remain under the missing ID.
    other.exec("delete from BM_KM where ID='1901,190103'");
    w.insertRow();
    w.rows().setValue(w.rows().rowCount() - 1, "MC", "戊");
    d->expectMessage("保存失败！原因：上级科目[190103]已被他人删除，请刷新后重新录入！", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    EXPECT_EQ(value("select count(*) from BM_KM where FL='1901,190103'"), 0);
    d->verifyAllConsumed();
}

// WLYE is YINSYE - YUSYE - YINFYE + YUFYE. The window corrects YINSYE from 100 to 150 while a
// posting raises YUSYE from 0 to 80, so the stored total has to be 150 - 80 = 70, not the 150 the
// window showed.
TEST_P(StaleOrg, PartnerBalancesCorrectedOverAPostingAreWorkedOutAgain)
{
    ScopedScriptedDialogs d;
    c().exec("insert into BM_WLDW(BM,MC,LB,DWLX,YINSYE,YUSYE,WLYE,QY_FLAG) values('109001','余额客户','101',1,100,0,100,'T')");
    TFormZL_WLDW w;
    ASSERT_TRUE(w.selectCategory("101"));
    int row = -1;
    for (int i = 0; i < w.rows().rowCount(); ++i)
        if (w.rows().value(i, "BM").toString() == "109001")
            row = i;
    ASSERT_GE(row, 0);
    QAbstractItemModel *m = w.grid()->model();
    // The model wants the row as the grid shows it, so the dataset row is translated by viewRow
    // first.
    ASSERT_TRUE(m->setData(m->index(w.grid()->viewRow(row), w.grid()->columnOfField("YINSYE")), "150", Qt::EditRole));
    EXPECT_DOUBLE_EQ(w.rows().value(row, "WLYE").toDouble(), 150) << "shown from the window's copy";
    // An audit on the other connection posts 80 received in advance meanwhile.
    core::AdjustPartnerBalance(other, "109001", "YUSYE", true, 80);
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    db::Rows r = c().query("select YINSYE,YUSYE,YINFYE,YUFYE,WLYE from BM_WLDW where BM='109001'");
    ASSERT_TRUE(r.next());
    EXPECT_DOUBLE_EQ(r.value(0).toDouble(), 150);
    EXPECT_DOUBLE_EQ(r.value(1).toDouble(), 80) << "the posting is kept";
    EXPECT_DOUBLE_EQ(r.value(4).toDouble(),
                     r.value(0).toDouble() - r.value(1).toDouble() - r.value(2).toDouble() + r.value(3).toDouble());
    // The window's own copy must be brought up to the recomputed total as well, or it would go on
    // showing 150.
    EXPECT_DOUBLE_EQ(w.rows().value(row, "WLYE").toDouble(), 70) << "the window shows what is stored";
    d->verifyAllConsumed();
}

INSTANTIATE_TEST_SUITE_P(Kinds, StaleOrg, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
