// The goods window on both kinds: the entry handlers of typed values, the
// row copy, the attribute tabs, the save check, and the list over 100,000
// goods paged and searched with literal patterns.
#include "GoodsFixture.h"
#include "core/WindowRegistry.h"
#include "masterdata/ChoiceSPForm.h"
#include "masterdata/GoodsForm.h"
#include "masterdata/GoodsList.h"
#include "masterdata/SmallPickers.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

using namespace masterdata;

namespace {

class GoodsWindowTest : public GoodsFixture {
protected:
    void SetUp() override
    {
        GoodsFixture::SetUp();
        if (IsSkipped())
            return;
        installSmallPickers();
        for (const char *t : {"BM_SX01", "BM_JLDW", "BM_ZPCX"})
            c().exec(QStringLiteral("delete from ") + QLatin1String(t));
        c().exec("delete from BM_WLDW where BM like 'T%'");
        c().exec("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('01','食品','*',1,'T')");
        for (const auto &[bm, mc, jp] : {std::tuple{"01", "红色", "HS"}, std::tuple{"02", "红黑", "HH"}, std::tuple{"03", "蓝色", "LS"}})
            c().exec("insert into BM_SX01(BM,MC,JP,QY_FLAG) values(?,?,?,'T')", {bm, mc, jp});
        c().exec("insert into BM_JLDW(BM,MC,JP,QY_FLAG) values('01','个','G','T')");
        c().exec("insert into BM_JLDW(BM,MC,JP,QY_FLAG) values('02','箱','X','T')");
        c().exec("insert into BM_ZPCX(BM,MC,JP) values('001','买一送一','MYSY')");
        c().exec("insert into BM_WLDW(BM,MC,JP,DWLX,QY_FLAG) values('T01','华联供应','HLGY',1,'T')");
        addGoods("010001", "苹果", "01", "6901234567892");
        addGoods("010002", "香蕉", "01");
        c().exec("update BM_SP set DZ_FLAG='F',PRICE=10,ZK_LS=100,LSJ=10");
    }
    bool type(TFormZL_SP &w, int row, const char *field, const QVariant &v)
    {
        ui::DataGrid *g = w.list().grid();
        return g->datasetModel()->setData(g->datasetModel()->index(row, g->columnOfField(field)), v, Qt::EditRole);
    }
    QString value(TFormZL_SP &w, int row, const char *field) { return w.list().goods().value(row, field).toString(); }
};

TEST_P(GoodsWindowTest, TypedValuesGoThroughTheirLookups)
{
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    ASSERT_EQ(w.list().goods().rowCount(), 2);
    // One match stores its name; none keeps the typed text; several open the picker.
    EXPECT_FALSE(type(w, 0, "SX01", "LS"));
    EXPECT_EQ(value(w, 0, "SX01"), "蓝色");
    EXPECT_TRUE(type(w, 1, "SX01", "绿色"));
    EXPECT_EQ(value(w, 1, "SX01"), "绿色");
    d->expectModal("TFormChoiceCode", [](QDialog &m) {
        auto &p = static_cast<TFormChoiceCode &>(m);
        EXPECT_EQ(p.searchBox()->text(), "红");
        p.setCurrentRow(1);
        p.choose();
        return m.result();
    });
    EXPECT_FALSE(type(w, 0, "SX01", "红"));
    EXPECT_EQ(value(w, 0, "SX01"), "红黑");
    // A unit is never stored as typed: without a match the picker opens.
    EXPECT_FALSE(type(w, 0, "JLDW", "X"));
    EXPECT_EQ(value(w, 0, "JLDW"), "箱");
    d->expectModal("TFormChoiceCode", [](QDialog &m) { return int(QDialog::Rejected); });
    EXPECT_FALSE(type(w, 0, "JLDW", "斤"));
    EXPECT_EQ(value(w, 0, "JLDW"), "箱");
    // A taken code, a barcode of another goods item, a discount without the flag.
    d->expectMessage("该编码已存在!", ui::Button::Ok);
    EXPECT_FALSE(type(w, 1, "BM", "010001"));
    d->expectMessage("该条码已被[苹果(010001)]使用，您确信输入正确吗?", ui::Button::No);
    EXPECT_FALSE(type(w, 1, "TM", "6901234567892"));
    EXPECT_EQ(value(w, 1, "TM"), "");
    d->expectMessage("该商品不允许打折！", ui::Button::Ok);
    EXPECT_FALSE(type(w, 1, "ZK_LS", "90"));
    EXPECT_DOUBLE_EQ(w.list().goods().value(1, "ZK_LS").toDouble(), 100);
    // The list price moves the retail price through its discount.
    EXPECT_TRUE(type(w, 1, "PRICE", 12));
    EXPECT_DOUBLE_EQ(w.list().goods().value(1, "LSJ").toDouble(), 12);
    d->expectMessage("数据还没有保存，您确信要退出吗？", ui::Button::Yes);
    w.close();
}

TEST_P(GoodsWindowTest, CopiedRowKeepsTheNewCodeAndTheTabsLookUp)
{
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    GoodsList &list = w.list();
    // Select the leaf category to insert.
    QTreeWidgetItem *root = list.tree()->topLevelItem(0);
    ASSERT_GT(root->childCount(), 0);
    list.tree()->setCurrentItem(root->child(0));
    list.setCurrentRow(0);
    w.copyRow();
    ASSERT_TRUE(list.insertRow());
    const int row = list.currentRow();
    const QString code = value(w, row, "BM");
    EXPECT_EQ(code, "010003");
    w.pasteRow();
    EXPECT_EQ(value(w, row, "BM"), code);
    EXPECT_EQ(value(w, row, "MC"), "苹果");
    // The scheme by its initials, with its name beside it; an unknown supplier clears both.
    w.attributeEdit("ZPCX")->setText("MYSY");
    emit w.attributeEdit("ZPCX")->editingFinished();
    EXPECT_EQ(value(w, row, "ZPCX"), "001");
    EXPECT_EQ(w.schemeName()->text(), "买一送一");
    w.attributeEdit("GHSBM")->setText("HLGY");
    emit w.attributeEdit("GHSBM")->editingFinished();
    EXPECT_EQ(value(w, row, "GHSMC"), "华联供应");
    d->expectMessage("无符合条件的供货商！", ui::Button::Ok);
    w.attributeEdit("GHSBM")->setText("没有");
    emit w.attributeEdit("GHSBM")->editingFinished();
    EXPECT_EQ(value(w, row, "GHSBM"), "");
    // The pasted barcode is in use by the copied goods item: it stays, as typed text would not.
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    EXPECT_EQ(c().scalar("select ZPCX from BM_SP where BM='010003'").toString(), "001");
}

TEST_P(GoodsWindowTest, SaveStopsAtTheFirstRowWithoutCode)
{
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    w.list().goods().setValue(1, "BM", "");
    w.list().goods().setValue(1, "LB", "");
    d->expectMessage("当前行的[商品编码]还没有填呢！", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    EXPECT_EQ(w.list().currentRow(), 1);
    w.list().goods().cancelChanges();
}

// 100,000 goods: pages by code and searches that match typed % and _ literally.
TEST_P(GoodsWindowTest, HundredThousandGoodsPageAndSearch)
{
    c().exec("delete from BM_SP");
    const QString rows = GetParam() == db::Kind::SQLite
                             ? QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<100000) "
                                              "insert into BM_SP(BM,TM,MC,JP,LB,QY_FLAG,DZ_FLAG,PRICE,ZK_LS,LSJ) "
                                              "select '01'||substr('000000'||i,-6),'69'||substr('00000000000'||i,-11),"
                                              "'商品'||i,'SP'||i,'01','T','T',10,90,9 from n")
                             : QStringLiteral("insert into BM_SP(BM,TM,MC,JP,LB,QY_FLAG,DZ_FLAG,PRICE,ZK_LS,LSJ) "
                                              "select '01'||lpad(i::text,6,'0'),'69'||lpad(i::text,11,'0'),"
                                              "'商品'||i,'SP'||i,'01','T','T',10,90,9 from generate_series(1,100000) i");
    c().exec(rows);
    c().exec("update BM_SP set MC='50%折扣_A' where BM='01000500'");
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    GoodsList &list = w.list();
    list.setPageSize(50);
    list.load(1);
    EXPECT_EQ(list.recordCount(), 100000);
    EXPECT_EQ(list.pageCount(), 2000);
    list.load(2000);
    EXPECT_EQ(list.goods().value(49, "BM").toString(), "01100000");
    list.load(1000);
    EXPECT_EQ(list.goods().value(0, "BM").toString(), "01049951");
    struct Case {
        const char *field, *text;
        int records;
        const char *first;
    };
    const Case cases[] = {{"编码", "0100050", 10, "01000500"}, {"名称", "商品9999", 11, "01009999"},
                          {"简拼", "sp1234", 11, "01001234"},  {"条码", "6900000077777", 1, "01077777"},
                          {"名称", "50%", 1, "01000500"},      {"名称", "%折扣_", 1, "01000500"},
                          {"名称", "_A", 1, "01000500"},       {"全部", "6900000012345", 1, "01012345"}};
    for (const Case &k : cases) {
        list.searchField()->setCurrentText(k.field);
        list.searchText()->setText(k.text);
        list.load(1);
        EXPECT_EQ(list.recordCount(), k.records) << k.field << k.text;
        ASSERT_GT(list.goods().rowCount(), 0) << k.text;
        EXPECT_EQ(list.goods().value(0, "BM").toString(), k.first) << k.text;
    }
    // An edit on a searched page follows the price linkage and saves alone.
    list.goods().setValue(0, "PRICE", 20);
    EXPECT_DOUBLE_EQ(list.goods().value(0, "LSJ").toDouble(), 18);
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    EXPECT_DOUBLE_EQ(c().scalar("select LSJ from BM_SP where BM='01012345'").toDouble(), 18);
    c().exec("delete from BM_SP");
}

GOODS_KINDS(GoodsWindowTest);

} // namespace
