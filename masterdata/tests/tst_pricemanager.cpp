// The price manager on both kinds: the list by category and price
// conditions, the discount run that passes over goods without the discount
// flag, the purchase price rounded to money and the save of the changed rows.
#include "GoodsFixture.h"
#include "masterdata/PriceManagerForm.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

using masterdata::TFormPriceManager;

namespace {

class PriceManagerTest : public GoodsFixture {
protected:
    void SetUp() override
    {
        GoodsFixture::SetUp();
        if (IsSkipped())
            return;
        dm->Options.PriceDecimals = 2;
        dm->Options.DiscountDecimals = 2;
        // code, category, list price, retail price, discount flag, enabled
        const std::tuple<const char *, const char *, double, double, const char *, const char *> rows[] = {
            {"020001", "02", 30, 15, "T", "T"}, {"010002", "0101", 25, 10, "T", "T"},
            {"010001", "0101", 25, 25, "F", "T"}, {"010003", "0102", 40, 20, "T", "F"},
            {"010004", "0102", 12, 12, "T", "T"}};
        for (const auto &[bm, lb, price, lsj, dz, qy] : rows)
            c().exec(QStringLiteral("insert into BM_SP(BM,MC,LB,PRICE,LSJ,ZK_LS,ZK_PF,ZK_HY,PFJ,DZ_FLAG,QY_FLAG) "
                                    "values(?,?,?,?,?,100,100,100,?,?,?)"),
                     {bm, QStringLiteral("商品") + bm, lb, price, lsj, price, dz, qy});
    }
    QStringList codes(TFormPriceManager &w)
    {
        QStringList out;
        for (int r = 0; r < w.goods().rowCount(); ++r)
            out << w.goods().value(r, "BM").toString();
        return out;
    }
};

TEST_P(PriceManagerTest, ListsByCategoryAndConditions)
{
    ScopedScriptedDialogs d;
    TFormPriceManager w;
    // The root lists every enabled goods item by category and code.
    EXPECT_EQ(codes(w), (QStringList{"010001", "010002", "010004", "020001"}));
    struct Case {
        int column[3];
        const char *value[3];
        QStringList expect;
    };
    const Case cases[] = {
        // 零售价 greater than 10 and less than 20: strictly between.
        {{0, 3, 3}, {"", "10", "20"}, {"010004", "020001"}},
        {{0, 0, 0}, {"25", "", ""}, {"010001", "010002"}},
        // A value that is no number is ignored.
        {{0, 0, 3}, {"", "abc", "13"}, {"010002", "010004"}},
    };
    for (const Case &k : cases) {
        for (int i = 0; i < 3; ++i) {
            w.conditionColumn(i)->setCurrentIndex(k.column[i]);
            w.conditionValue(i)->setText(QString::fromUtf8(k.value[i]));
        }
        w.listGoods();
        EXPECT_EQ(codes(w), k.expect) << k.value[1];
    }
    // The search narrows the listed rows only; a field change clears it.
    w.searchText()->setText("0002");
    EXPECT_EQ(w.shownRows(), 1);
    w.conditionColumn(0)->setCurrentIndex(2);
    EXPECT_TRUE(w.searchText()->text().isEmpty());
    EXPECT_EQ(w.shownRows(), 2);
}

TEST_P(PriceManagerTest, DiscountRunPassesOverGoodsThatMayNotBeDiscounted)
{
    ScopedScriptedDialogs d;
    TFormPriceManager w;
    w.discountText(0)->setText("");
    w.discountText(1)->setText("90");
    w.discountText(2)->setText("x");
    d->expectMessage("[会员折扣]的值[x]不是有效的数字！", ui::Button::Ok);
    EXPECT_FALSE(w.runDiscounts());
    EXPECT_FALSE(w.goods().hasChanges());
    w.discountText(2)->setText("");
    d->expectMessage("调价成功！", ui::Button::Ok);
    ASSERT_TRUE(w.runDiscounts());
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    struct Expect {
        const char *bm;
        double zkLs, lsj, zkPf, pfj;
    };
    const Expect expected[] = {{"010002", 90, 22.5, 100, 25}, {"010001", 100, 25, 100, 25}, {"020001", 90, 27, 100, 30}};
    for (const Expect &e : expected) {
        db::Rows r = c().query("select ZK_LS,LSJ,ZK_PF,PFJ from BM_SP where BM=?", {e.bm});
        ASSERT_TRUE(r.next());
        EXPECT_DOUBLE_EQ(r.value(0).toDouble(), e.zkLs) << e.bm;
        EXPECT_DOUBLE_EQ(r.value(1).toDouble(), e.lsj) << e.bm;
        EXPECT_DOUBLE_EQ(r.value(2).toDouble(), e.zkPf) << e.bm;
        EXPECT_DOUBLE_EQ(r.value(3).toDouble(), e.pfj) << e.bm;
    }
}

TEST_P(PriceManagerTest, TypingFollowsTheLinkageAndTheDiscountFlag)
{
    dm->Options.PriceDecimals = 1;
    ScopedScriptedDialogs d;
    TFormPriceManager w;
    const int flagged = int(codes(w).indexOf("010002"));
    const int fixed = int(codes(w).indexOf("010001"));
    db::DatasetModel *m = w.grid()->datasetModel();
    const auto cell = [&](int row, const char *field) { return m->index(row, w.grid()->columnOfField(field)); };
    // The purchase price from its discount is rounded to money places here.
    ASSERT_TRUE(m->setData(cell(flagged, "PRICE"), 12.34, Qt::EditRole));
    ASSERT_TRUE(m->setData(cell(flagged, "ZK_JH"), 33, Qt::EditRole));
    EXPECT_DOUBLE_EQ(w.goods().value(flagged, "JHJ").toDouble(), 4.07);
    // Selling prices and discounts of goods without the flag are refused.
    for (const char *field : {"ZK_LS", "PFJ", "HYJ"}) {
        d->expectMessage("该商品不允许打折！", ui::Button::Ok);
        EXPECT_FALSE(m->setData(cell(fixed, field), 80, Qt::EditRole)) << field;
    }
    EXPECT_DOUBLE_EQ(w.goods().value(fixed, "ZK_LS").toDouble(), 100);
    EXPECT_TRUE(m->setData(cell(flagged, "LSJ"), 6.17, Qt::EditRole));
    EXPECT_DOUBLE_EQ(w.goods().value(flagged, "ZK_LS").toDouble(), 50);
}

// A failed read from the category tree's signal is a message, never an
// exception out of the slot; the list keeps what it showed.
TEST_P(PriceManagerTest, FailedReadFromTheTreeIsAMessage)
{
    c().exec("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('02','饮料','*',0,'T')");
    ScopedScriptedDialogs d;
    TFormPriceManager w;
    const QStringList before = codes(w);
    ASSERT_EQ(before.size(), 4);
    QTreeWidgetItem *node = w.tree()->topLevelItem(0)->child(0);
    ASSERT_NE(node, nullptr);
    withoutTable("BM_SP", [&] {
        d->expectMessage("汇总失败！", ui::Button::Ok);
        w.tree()->setCurrentItem(node);
        d->verifyAllConsumed();
    });
    EXPECT_EQ(codes(w), before);
    withoutTable("BM_SPLB", [&] {
        d->expectMessage("读取失败！", ui::Button::Ok);
        emit w.tree()->itemClicked(node, 0);
        d->verifyAllConsumed();
    });
    w.tree()->setCurrentItem(w.tree()->topLevelItem(0));
    EXPECT_EQ(codes(w), before);
}

GOODS_KINDS(PriceManagerTest);

} // namespace
