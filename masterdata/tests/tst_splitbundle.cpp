// The split definition and the bundle definition on both kinds: the split's
// save rules (even shares, the last row's remainder, totals other than 100,
// missing codes and quantities), part look-ups, the bundle's renumbering and
// goods flag, and both windows opened from the goods window.
#include "GoodsFixture.h"
#include "testing/CellTyping.h"
#include "core/WindowRegistry.h"
#include "masterdata/ChoiceSPForm.h"
#include "masterdata/GoodsForm.h"
#include "masterdata/GoodsList.h"
#include "masterdata/SPSplitForm.h"
#include "masterdata/SplitBundleRules.h"
#include "masterdata/ZL_InputKbxsForm.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <optional>

using namespace masterdata;

namespace {

// Goods 010001 is the pack or bundle being defined and the others are its possible parts. The
// tests write through the grid's model where look-ups matter, and directly into the rows where
// only the save rules do.
class SplitBundleTest : public GoodsFixture {
protected:
    void SetUp() override
    {
        GoodsFixture::SetUp();
        if (IsSkipped())
            return;
        c().exec("delete from SP_SPLIT");
        c().exec("delete from SP_KB");
        addGoods("010001", "整箱可乐");
        addGoods("010002", "可乐听装");
        addGoods("010003", "可乐瓶装");
        addGoods("010004", "雪碧");
        // Unit and colour are set so that a look-up has something to copy into the row; 010004 is
        // disabled, which the split and the bundle treat differently.
        c().exec("update BM_SP set JLDW='箱' where BM='010001'");
        c().exec("update BM_SP set JLDW='听',SX01='红' where BM='010002'");
        c().exec("update BM_SP set QY_FLAG='F' where BM='010004'");
    }
    // Returns the answer of setData, which is no proof that the value was refused: a code cell can
    // answer false and still have been filled by the look-up.
    bool type(MasterWindow &w, int row, const char *field, const QVariant &v)
    {
        ui::DataGrid *g = w.grid();
        return g->datasetModel()->setData(g->datasetModel()->index(row, g->columnOfField(field)), v, Qt::EditRole);
    }
    // Stored rows of a table for the goods item, as "code:value" in key order.
    QStringList stored(const QString &sql)
    {
        QStringList out;
        db::Rows r = c().query(sql);
        while (r.next())
            out << r.value(0).toString() + QLatin1Char(':') + QString::number(r.value(1).toDouble(), 'f', 2);
        return out;
    }
};

// An empty share becomes a null cell, which is kept apart from a typed 0 so that both forms can be
// tested.
struct Part {
    const char *code;
    double quantity;
    std::optional<double> share;
};

// An empty list of shares doubles as the mark of a refused save, so a case that succeeds must list
// one share for each part.
struct SplitCase {
    const char *name;
    std::vector<Part> parts;
    const char *message;        // shown by the save
    std::vector<double> shares; // stored shares by row; empty when refused
};

TEST_P(SplitBundleTest, SplitSaveFillsSharesOrRefuses)
{
    // Empty shares get 100 divided by the number of rows, and the last row gets what is left:
    // 33.33, 33.33, then 100 - 66.66 = 33.34. With 30 typed first, the middle row still gets
    // 33.33, a third of the whole and not half of the remaining 70, and the last gets 100 - 63.33
    // = 36.67. Typed shares are not adjusted: 60 + 60 and 40 + 40 are refused.
    const std::vector<SplitCase> cases{
        {"three without shares", {{"A", 1, {}}, {"B", 2, {}}, {"C", 3, {}}}, "保存成功！", {33.33, 33.33, 33.34}},
        {"zero counts as empty", {{"A", 1, 50}, {"B", 1, 0}}, "保存成功！", {50, 50}},
        {"last row takes the rest", {{"A", 1, 30}, {"B", 1, {}}, {"C", 1, {}}}, "保存成功！", {30, 33.33, 36.67}},
        {"total reached keeps zero", {{"A", 1, 100}, {"B", 1, {}}}, "保存成功！", {100, 0}},
        {"total above 100", {{"A", 1, 60}, {"B", 1, 60}}, "[分摊成本比例]的合计不等于100！", {}},
        {"total below 100", {{"A", 1, 40}, {"B", 1, 40}}, "[分摊成本比例]的合计不等于100！", {}},
        {"missing code", {{"A", 1, 50}, {"", 1, 50}}, "当前行的[商品编码]还没有填写呢！", {}},
        {"missing quantity", {{"A", 1, 50}, {"B", 0, 50}}, "当前行的[数量]还没有填写呢！", {}},
        {"the code wins", {{"", 0, 100}}, "当前行的[商品编码]还没有填写呢！", {}},
    };
    for (const SplitCase &k : cases) {
        SCOPED_TRACE(k.name);
        c().exec("delete from SP_SPLIT");
        // A stored row that no case contains shows whether a save replaced the old definition or
        // left it alone.
        c().exec("insert into SP_SPLIT(SPBM,SPLIT_SPBM,SPLIT_NUM,CBBL) values('010001','OLD',1,100)");
        ScopedScriptedDialogs d;
        TFormSPSplit w("010001");
        EXPECT_EQ(w.windowTitle(), "商品拆零定义 － 品名：整箱可乐 单位：箱");
        ASSERT_EQ(w.rows().rowCount(), 1);
        // Removes the row in the window only; the table keeps OLD until a save succeeds.
        w.rows().removeRow(0);
        for (const Part &p : k.parts) {
            const int row = w.rows().appendRow();
            w.rows().setValue(row, "SPLIT_SPBM", p.code);
            w.rows().setValue(row, "SPLIT_NUM", p.quantity);
            w.rows().setValue(row, "CBBL", p.share ? QVariant(*p.share) : QVariant());
        }
        d->expectMessage(QString::fromUtf8(k.message), ui::Button::Ok);
        EXPECT_EQ(w.save(), !k.shares.empty());
        // Sorting by code gives the order of the parts, because the successful cases list A, B, C
        // in that order.
        const QStringList rows = stored("select SPLIT_SPBM,CBBL from SP_SPLIT where SPBM='010001' order by SPLIT_SPBM");
        if (k.shares.empty()) {
            // A refused save must leave the stored definition exactly as it was.
            EXPECT_EQ(rows, QStringList{"OLD:100.00"});
            continue;
        }
        QStringList expected;
        for (std::size_t i = 0; i < k.shares.size(); ++i)
            expected << QString::fromUtf8(k.parts[i].code) + QLatin1Char(':') + QString::number(k.shares[i], 'f', 2);
        EXPECT_EQ(rows, expected);
    }
}

TEST_P(SplitBundleTest, PartsAreLookedUpAmongEnabledGoods)
{
    // Both cans match the pinyin; the first is chosen from the list.
    core::entryPoints().showGoodsMatches.install([](db::Dataset &goods, const QString &) {
        // The pack 整箱可乐 has the typed word in its name too, but only the two other items are
        // offered.
        EXPECT_EQ(goods.rowCount(), 2);
        // The choice is handed back by reducing the dataset to the chosen row and returning Ok.
        goods.keepOnly(0);
        return core::Outcome::Ok;
    });
    ScopedScriptedDialogs d;
    TFormSPSplit w("010001");
    w.rows().appendRow();
    // False although the code was found: the look-up has itself put 010002 in place of the typed
    // text, together with name, colour, unit and a quantity of 1.
    EXPECT_FALSE(type(w, 0, "SPLIT_SPBM", "可乐"));
    EXPECT_EQ(w.rows().value(0, "SPLIT_SPBM").toString(), "010002");
    EXPECT_EQ(w.rows().value(0, "SPMC").toString(), "可乐听装");
    EXPECT_EQ(w.rows().value(0, "SX01").toString(), "红");
    EXPECT_EQ(w.rows().value(0, "JLDW").toString(), "听");
    EXPECT_EQ(w.rows().value(0, "SPLIT_NUM").toDouble(), 1);
    // A disabled goods item is not found and the row keeps its part.
    d->expectMessage("无符合条件的商品！", ui::Button::Ok);
    EXPECT_FALSE(type(w, 0, "SPLIT_SPBM", "010004"));
    EXPECT_EQ(w.rows().value(0, "SPLIT_SPBM").toString(), "010002");
    // The pick button and Ctrl+Enter take the chosen code alone.
    core::entryPoints().chooseGoods.install([](QStringList &parameters) {
        // The list works both ways: it brings the request in and must hold the chosen code when Ok
        // is returned.
        EXPECT_EQ(parameters, (QStringList{"", "0"}));
        parameters = QStringList{"010003"};
        return core::Outcome::Ok;
    });
    QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(&w, &ctrlEnter);
    EXPECT_EQ(w.rows().value(0, "SPMC").toString(), "可乐瓶装");
    core::entryPoints().chooseGoods.install([](QStringList &parameters) {
        parameters = QStringList{"010002"};
        return core::Outcome::Ok;
    });
    rtest::pressCellButton(*w.grid(), 0, "SPLIT_SPBM", QStringLiteral("btPickGoods"));
    EXPECT_EQ(w.rows().value(0, "SPMC").toString(), "可乐听装");
    core::entryPoints().showGoodsMatches.install({});
    core::entryPoints().chooseGoods.install({});
}

TEST_P(SplitBundleTest, BundleLinesAreRenumberedAndFlagTheGoods)
{
    c().exec("insert into SP_KB(SPBM,XH,KBBM,KBMC,KBSL) values('010001',1,'010002','可乐听装',2)");
    c().exec("insert into SP_KB(SPBM,XH,KBBM,KBMC,KBSL) values('010001',2,'010003','可乐瓶装',1)");
    db::Dataset goods(c(), "BM_SP", {"BM"});
    goods.load("select * from BM_SP where BM='010001'");
    ScopedScriptedDialogs d;
    {
        // The window works on row 0 of the goods dataset and reads the two bundle lines from the
        // table. The inner block destroys it before the stored rows are checked.
        TFormZL_InputKbxs w(goods, 0);
        EXPECT_EQ(w.windowTitle(), "捆绑销售设置 - 品名：整箱可乐");
        ASSERT_EQ(w.rows().rowCount(), 2);
        // A new line, a disabled goods item typed in, and the first line's code cleared.
        w.insertRow();
        EXPECT_EQ(w.rows().value(2, "XH").toInt(), 3);
        // False again means that the look-up filled the row. Unlike in the split, the disabled
        // item is accepted, as the stored "010004:3.00" below shows.
        EXPECT_FALSE(type(w, 2, "KBBM", "010004"));
        d->expectMessage("[捆绑数量]不是合法的小数！", ui::Button::Ok);
        // Text in the quantity is refused with a message, and the line stays open to the valid 3
        // typed next.
        EXPECT_FALSE(type(w, 2, "KBSL", "两个"));
        EXPECT_TRUE(type(w, 2, "KBSL", "3"));
        EXPECT_TRUE(type(w, 0, "KBBM", ""));
        // The code cell's button chooses the goods of the line.
        core::entryPoints().chooseGoods.install([](QStringList &parameters) {
            parameters = QStringList{"010004"};
            return core::Outcome::Ok;
        });
        rtest::pressCellButton(*w.grid(), 0, "KBBM", QStringLiteral("btPickGoods"));
        core::entryPoints().chooseGoods.install({});
        EXPECT_EQ(w.rows().value(0, "KBBM").toString(), "010004");
        // Clears the code just chosen, so that the first line goes into the save without one.
        EXPECT_TRUE(type(w, 0, "KBBM", ""));
        d->expectMessage("保存成功！", ui::Button::Ok);
        ASSERT_TRUE(w.save());
    }
    EXPECT_EQ(stored("select KBBM,KBSL from SP_KB where SPBM='010001' order by XH"),
              (QStringList{"010003:1.00", "010004:3.00"}));
    EXPECT_EQ(c().scalar("select max(XH) from SP_KB where SPBM='010001'").toInt(), 2);
    EXPECT_EQ(c().scalar("select KB_FLAG from BM_SP where BM='010001'").toString(), "T");
    {
        TFormZL_InputKbxs w(goods, 0);
        d->expectMessage("您确信要删除捆绑销售设置吗?", ui::Button::No);
        w.deleteAll();
        // Answering No leaves both lines in the window.
        EXPECT_EQ(w.rows().rowCount(), 2);
        d->expectMessage("您确信要删除捆绑销售设置吗?", ui::Button::Yes);
        w.deleteAll();
        d->expectMessage("数据没有保存，您确信要退出吗", ui::Button::No);
        // Deleting has only emptied the window so far, so closing counts as losing changes; No
        // keeps it open for the save that empties the table and clears KB_FLAG.
        EXPECT_FALSE(w.close());
        d->expectMessage("保存成功！", ui::Button::Ok);
        ASSERT_TRUE(w.save());
    }
    EXPECT_EQ(c().scalar("select count(*) from SP_KB").toInt(), 0);
    EXPECT_EQ(c().scalar("select KB_FLAG from BM_SP where BM='010001'").toString(), "");
}

TEST_P(SplitBundleTest, ABundleCannotListItsOwnGoods)
{
    c().exec("insert into SP_KB(SPBM,XH,KBBM,KBMC,KBSL) values('010001',1,'010002','可乐听装',2)");
    db::Dataset goods(c(), "BM_SP", {"BM"});
    goods.load("select * from BM_SP where BM='010001'");
    ScopedScriptedDialogs d;
    TFormZL_InputKbxs w(goods, 0);
    w.insertRow();
    EXPECT_FALSE(type(w, 1, "KBBM", "010001"));
    // The cell accepts the bundle's own code; the rule is applied only by the save, which then
    // moves to the offending line.
    ASSERT_EQ(w.rows().value(1, "KBBM").toString(), "010001");
    d->expectMessage(bundleOfItselfText(), ui::Button::Ok);
    EXPECT_FALSE(w.save());
    EXPECT_EQ(w.currentRow(), 1);
    EXPECT_EQ(stored("select KBBM,KBSL from SP_KB where SPBM='010001' order by XH"), QStringList{"010002:2.00"});
    // Tests only that the flag is not T: the row was inserted directly into SP_KB, and a refused
    // save must not set it.
    EXPECT_NE(c().scalar("select KB_FLAG from BM_SP where BM='010001'").toString(), "T");
    d->expectMessage("数据没有保存，您确信要退出吗", ui::Button::Yes);
    w.close();
}

TEST_P(SplitBundleTest, GoodsWindowOpensBothForItsCurrentRow)
{
    installGoodsSplit();
    ScopedScriptedDialogs d;
    TFormZL_SP goodsWindow;
    ASSERT_GT(goodsWindow.list().goods().rowCount(), 0);
    // The callbacks below expect 010001, so the first row of the list has to be that item.
    goodsWindow.list().setCurrentRow(0);
    // Finds the button by its full caption, including the & that marks the shortcut key, and fails
    // the test if there is none; otherwise a changed caption would only show up as a dialog that
    // never opened.
    const auto click = [&](const QString &text) {
        for (auto *b : goodsWindow.findChildren<QPushButton *>())
            if (b->text() == text) {
                EXPECT_TRUE(b->isEnabled()) << text.toStdString();
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    };
    // The callback stands in for the user while the dialog is open. The cast is unchecked and
    // relies on the name given here belonging to that window class.
    d->expectModal("FormSPSplit", [](QDialog &w) {
        EXPECT_EQ(static_cast<TFormSPSplit &>(w).packCode(), "010001");
        return 0;
    });
    click("拆零[&C]");
    d->expectModal("FormZL_InputKbxs", [](QDialog &w) {
        EXPECT_EQ(static_cast<TFormZL_InputKbxs &>(w).goodsCode(), "010001");
        return 0;
    });
    click("&1.捆绑销售设置");
}

GOODS_KINDS(SplitBundleTest);

} // namespace
