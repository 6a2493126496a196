// The goods search of a document on both kinds: found by code, barcode or
// initials, the lines that carry it in turn, the question at the end, and
// the counted quantity typed in the stocktake mode.
#include "GoodsFixture.h"
#include "core/WindowRegistry.h"
#include "masterdata/ChoiceSPForm.h"
#include "masterdata/SearchSPForm.h"
#include "platform/db/Dataset.h"

#include <QLineEdit>
#include <QPushButton>

using namespace masterdata;

namespace {

class GoodsSearchTest : public GoodsFixture {
protected:
    void SetUp() override
    {
        GoodsFixture::SetUp();
        if (IsSkipped())
            return;
        installGoodsPickers();
        installGoodsSearch();
        addGoods("010001", "苹果", "01", "6901234567892");
        addGoods("010002", "苹果干", "01", "6901234567893");
        addGoods("010003", "香蕉", "01");
        lines = std::make_unique<db::Dataset>(c(), "XSD_MX", QStringList{"ID", "XH"});
        lines->setColumns({"SPBM", "SPSL"});
        for (const char *code : {"010003", "010001", "010002", "010001"}) {
            const int r = lines->appendRow();
            lines->setValue(r, "SPBM", code);
            lines->setValue(r, "SPSL", 1);
        }
    }
    void type(TFormSearchSP &w, const QString &text)
    {
        w.goodsText()->setText(text);
        w.lookUp();
    }
    std::unique_ptr<db::Dataset> lines;
};

TEST_P(GoodsSearchTest, BarcodeFindsTheLinesInTurnAndAsksAtTheEnd)
{
    ScopedScriptedDialogs d;
    TFormSearchSP w(0, *lines, 2, nullptr);
    type(w, "6901234567892");
    EXPECT_EQ(w.goodsText()->text(), "010001");
    EXPECT_EQ(w.shownName(), "苹果");
    // The first search starts at the first line, whatever line is current.
    ASSERT_TRUE(w.search());
    EXPECT_EQ(w.currentRow(), 1);
    EXPECT_EQ(w.searchButton()->text(), "搜索下一处[&N]");
    ASSERT_TRUE(w.search());
    EXPECT_EQ(w.currentRow(), 3);
    d->expectMessage("已到结尾，没有搜索到该商品。是否从开始处搜索？", ui::Button::No);
    EXPECT_FALSE(w.search());
    EXPECT_EQ(w.currentRow(), 3);
    d->expectMessage("已到结尾，没有搜索到该商品。是否从开始处搜索？", ui::Button::Yes);
    ASSERT_TRUE(w.search());
    EXPECT_EQ(w.currentRow(), 1);
    // A changed text starts from the top again.
    type(w, "010002");
    EXPECT_EQ(w.searchButton()->text(), "从开始处搜索[&S]");
    ASSERT_TRUE(w.search());
    EXPECT_EQ(w.currentRow(), 2);
}

TEST_P(GoodsSearchTest, RefusalsAndSeveralMatches)
{
    ScopedScriptedDialogs d;
    TFormSearchSP w(0, *lines, -1, nullptr);
    d->expectMessage("请先选择商品！", ui::Button::Ok);
    EXPECT_FALSE(w.search());
    d->expectMessage("无符合条件的商品！", ui::Button::Ok);
    type(w, "999");
    EXPECT_TRUE(w.goodsText()->text().isEmpty());
    // Initials matching two goods: the clerk picks one; the LIKE text is literal.
    d->expectModal("TFormShowSP", [](QDialog &m) {
        auto &p = static_cast<TFormShowSP &>(m);
        p.grid()->setCurrentIndex(p.grid()->model()->index(1, 0));
        p.choose();
        return m.result();
    });
    type(w, "苹果");
    EXPECT_EQ(w.goodsText()->text(), "010002");
    d->expectMessage("无符合条件的商品！", ui::Button::Ok);
    type(w, "苹%");
    // Goods that no line carries.
    c().exec("insert into BM_SP(BM,MC,LB,JP,QY_FLAG) values('020001','毛巾','02','MJ','T')");
    type(w, "020001");
    d->expectMessage("没有搜索到该商品！", ui::Button::Ok);
    EXPECT_FALSE(w.search());
    EXPECT_TRUE(w.goodsText()->text().isEmpty());
}

TEST_P(GoodsSearchTest, StocktakeModeTypesTheCountedQuantityOfTheFoundLine)
{
    ScopedScriptedDialogs d;
    TFormSearchSP w(1, *lines, -1, nullptr);
    type(w, "010001"); // searches at once in this mode
    EXPECT_EQ(w.currentRow(), 1);
    ASSERT_TRUE(w.countedQuantity()->isEnabled());
    w.countedQuantity()->setText("7");
    emit w.countedQuantity()->textEdited("7");
    EXPECT_DOUBLE_EQ(lines->value(1, "SPSL").toDouble(), 7);
    EXPECT_DOUBLE_EQ(lines->value(3, "SPSL").toDouble(), 1);
    // Through the entry point the found line goes back to the document.
    d->expectModal("TFormSearchSP", [](QDialog &m) {
        auto &s = static_cast<TFormSearchSP &>(m);
        s.goodsText()->setText("010002");
        s.lookUp();
        return int(QDialog::Rejected);
    });
    int row = 0;
    EXPECT_EQ(core::entryPoints().searchGoods(*lines, 1, row), core::Outcome::Ok);
    EXPECT_EQ(row, 2);
}

GOODS_KINDS(GoodsSearchTest);

} // namespace
