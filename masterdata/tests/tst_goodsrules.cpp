// Goods record rules on both kinds: price linkage, discount flag, barcode
// and ISBN, initials, new codes, saves that touch only changed columns and
// codes taken by another session meanwhile.
#include "GoodsFixture.h"
#include "masterdata/GoodsList.h"
#include "masterdata/GoodsRules.h"
#include "platform/db/Dataset.h"

using masterdata::GoodsRules;

namespace {

class GoodsRulesTest : public GoodsFixture {
protected:
    // The condition is pasted into the SQL as it stands, so callers pass fixed text only. Sorting
    // by code makes row 0 the lowest code, which the tests rely on.
    std::unique_ptr<db::Dataset> open(const QString &where = QStringLiteral("1=1"))
    {
        auto ds = std::make_unique<db::Dataset>(c(), QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
        ds->load(QStringLiteral("select * from BM_SP where ") + where + QStringLiteral(" order by BM"));
        return ds;
    }
};

TEST_P(GoodsRulesTest, PriceLinkage)
{
    struct Step {
        const char *column;
        double value;
    };
    // The start steps go through the same setValue as the tested ones, so the linkage already acts
    // on them. In the first case PRICE 10 with ZK_LS 90 has settled before PRICE becomes 12.
    struct Case {
        const char *name;
        int amountPlaces;
        std::vector<Step> start, steps;
        std::vector<std::pair<const char *, double>> expect;
    };
    // Worked values: 12 at 90 percent is 10.8, or 11 without decimal places; 8 of 10 is a discount
    // of 80; 25 at 90 percent is 22.5. JHJ typed before there is a list price leaves ZK_JH at 0,
    // and such a kind is not recalculated when PRICE changes. Without a list price there is
    // nothing to divide by, so the discount of 50 stays.
    const Case cases[] = {
        {"list price moves the discounted kinds", 2, {{"JHJ", 7}, {"PRICE", 10}, {"ZK_LS", 90}}, {{"PRICE", 12}},
         {{"LSJ", 10.8}, {"JHJ", 7}, {"ZK_JH", 0}}},
        {"no amount places", 0, {{"PRICE", 10}, {"ZK_LS", 90}}, {{"PRICE", 12}}, {{"LSJ", 11}}},
        {"a typed price sets its discount", 2, {{"PRICE", 10}}, {{"LSJ", 8}}, {{"ZK_LS", 80}}},
        {"without list price the discount stays", 2, {{"ZK_LS", 50}}, {{"LSJ", 8}}, {{"ZK_LS", 50}}},
        {"a discount sets its price", 2, {{"PRICE", 25}}, {{"ZK_PF", 90}}, {{"PFJ", 22.5}}},
    };
    addGoods(QStringLiteral("010001"), QStringLiteral("苹果"));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case loads the row anew and saves nothing, so no case sees the prices of the one
        // before. The dataset is declared ahead of the rules that refer to it and so is destroyed
        // after them.
        auto ds = open();
        masterdata::PricePlaces places;
        places.amount = k.amountPlaces;
        GoodsRules rules(c(), *ds, places);
        for (const Step &s : k.start)
            ds->setValue(0, QLatin1String(s.column), s.value);
        for (const Step &s : k.steps)
            ds->setValue(0, QLatin1String(s.column), s.value);
        for (const auto &[column, value] : k.expect)
            EXPECT_DOUBLE_EQ(ds->value(0, QLatin1String(column)).toDouble(), value) << column;
    }
}

TEST_P(GoodsRulesTest, RulesFollowTheColumnsOfEachLoad)
{
    addGoods(QStringLiteral("010001"), QStringLiteral("苹果"));
    db::Dataset ds(c(), QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    // The rules are attached before the first load, when there are no columns yet, so they have to
    // find their columns at each load. PRICE is at position 3 in the first order and 2 in the
    // second, where position 3 is JP; a remembered position would write to the wrong column.
    GoodsRules rules(c(), ds, {});
    // The same columns in another order: each load is read by its own names.
    for (const char *columns : {"BM,MC,JP,PRICE,ZK_LS,LSJ", "LSJ,ZK_LS,PRICE,JP,MC,BM"}) {
        SCOPED_TRACE(columns);
        // The select leaves out PFJ, HYJ and JHJ, so a new list price has to pass over the price
        // kinds whose columns are absent. LSJ becomes 20 at 90 percent, which is 18.
        ds.load(QStringLiteral("select %1 from BM_SP").arg(QLatin1String(columns)));
        ds.setValue(0, QStringLiteral("ZK_LS"), 90);
        ds.setValue(0, QStringLiteral("PRICE"), 20);
        ds.setValue(0, QStringLiteral("MC"), QStringLiteral("香蕉"));
        EXPECT_DOUBLE_EQ(ds.value(0, QStringLiteral("LSJ")).toDouble(), 18);
        EXPECT_EQ(ds.value(0, QStringLiteral("JP")).toString(), QStringLiteral("XJ"));
        EXPECT_DOUBLE_EQ(ds.value(0, QStringLiteral("ZK_LS")).toDouble(), 90);
    }
}

TEST_P(GoodsRulesTest, DiscountFlagOffFixesSellingDiscounts)
{
    addGoods(QStringLiteral("010001"), QStringLiteral("苹果"));
    auto ds = open();
    GoodsRules rules(c(), *ds, {});
    ds->setValue(0, QStringLiteral("PRICE"), 20);
    ds->setValue(0, QStringLiteral("ZK_JH"), 50);
    // Turning the flag off resets the three selling discounts to 100, which lifts their prices to
    // the list price of 20. The purchase side is left out of this: JHJ stays at 50 percent of 20,
    // which is 10.
    ds->setValue(0, QStringLiteral("DZ_FLAG"), QStringLiteral("F"));
    for (const char *col : {"ZK_PF", "ZK_LS", "ZK_HY"})
        EXPECT_DOUBLE_EQ(ds->value(0, QLatin1String(col)).toDouble(), 100);
    for (const char *col : {"PFJ", "LSJ", "HYJ"})
        EXPECT_DOUBLE_EQ(ds->value(0, QLatin1String(col)).toDouble(), 20);
    EXPECT_DOUBLE_EQ(ds->value(0, QStringLiteral("JHJ")).toDouble(), 10);
    ScopedScriptedDialogs boxes;
    boxes->expectMessage(QStringLiteral("该商品不允许打折！"), ui::Button::Ok);
    // A refused value makes typeSellingValue return false after the message, and the discount in
    // the dataset must still be 100.
    EXPECT_FALSE(rules.typeSellingValue(nullptr, 0, QStringLiteral("ZK_LS"), QStringLiteral("80")));
    EXPECT_DOUBLE_EQ(ds->value(0, QStringLiteral("ZK_LS")).toDouble(), 100);
}

TEST_P(GoodsRulesTest, NewRowCodeBarcodeIsbnAndInitials)
{
    addGoods(QStringLiteral("010007"), QStringLiteral("梨"));
    auto ds = open();
    GoodsRules rules(c(), *ds, {});
    ds->setValue(0, QStringLiteral("JLDW"), QStringLiteral("个"));
    // The remembered row supplies values for the next new row, here the unit set just above. The
    // code is not copied: it is the highest one of the category plus one, 010007 giving 010008.
    rules.rememberRow(0);
    const int row = ds->appendRow();
    rules.fillNewRow(row, QStringLiteral("01"));
    EXPECT_EQ(ds->value(row, QStringLiteral("BM")).toString(), QStringLiteral("010008"));
    EXPECT_EQ(ds->value(row, QStringLiteral("JLDW")).toString(), QStringLiteral("个"));
    EXPECT_EQ(ds->value(row, QStringLiteral("DZ_FLAG")).toString(), QStringLiteral("T"));
    EXPECT_EQ(ds->value(row, QStringLiteral("ZP_FLAG")).toString(), QStringLiteral("F"));
    ds->setValue(row, QStringLiteral("MC"), QStringLiteral("红富士苹果"));
    EXPECT_EQ(ds->value(row, QStringLiteral("JP")).toString(), QStringLiteral("HFSPG"));
    // By the ISBN rule 978 is dropped and the check digit worked out anew: 711121382 weighted 10
    // down to 2 sums to 151, and 3 brings it to 154, a multiple of 11, so the number is
    // 7111213823. The test itself looks only at the length of ten.
    ds->setValue(row, QStringLiteral("TM"), QStringLiteral("9787111213826"));
    EXPECT_EQ(ds->value(row, QStringLiteral("SX04")).toString().size(), 10);
    const QString isbn = ds->value(row, QStringLiteral("SX04")).toString();
    ds->setValue(row, QStringLiteral("TM"), QStringLiteral("6901234567892"));
    EXPECT_EQ(ds->value(row, QStringLiteral("SX04")).toString(), isbn); // a filled ISBN stays
    // A goods barcode or a 979 number has no ISBN-10 to fill in.
    for (const char *barcode : {"6901234567892", "9791034303311", "9787111213820"}) {
        const int plain = ds->appendRow();
        rules.fillNewRow(plain, QStringLiteral("01"));
        ds->setValue(plain, QStringLiteral("TM"), QLatin1String(barcode));
        EXPECT_TRUE(ds->value(plain, QStringLiteral("SX04")).toString().isEmpty()) << barcode;
        ds->removeRow(plain);
    }
    // The first goods item of an empty category.
    const int other = ds->appendRow();
    rules.rememberRow(-1);
    EXPECT_EQ(GoodsRules::nextGoodsCode(c(), {}, QStringLiteral("02")), QStringLiteral("020001"));
    // Two different refusals: "%" means that no particular category is selected, while the true in
    // the second call marks a category that still has categories below it.
    EXPECT_EQ(GoodsRules::insertRefusal(QStringLiteral("%"), QStringLiteral("商品类别"), false),
              QStringLiteral("请先在左侧窗口中选择具体的[商品类别]！"));
    EXPECT_EQ(GoodsRules::insertRefusal(QStringLiteral("01"), QStringLiteral("01.水果"), true),
              QStringLiteral("请先在左侧窗口中选择[01.水果]的最下一级类别！"));
    ds->removeRow(other);
}

TEST_P(GoodsRulesTest, SaveWritesChangedColumnsAndMovesTakenCodesOn)
{
    addGoods(QStringLiteral("010001"), QStringLiteral("苹果"));
    auto ds = open();
    GoodsRules rules(c(), *ds, {});
    ds->setValue(0, QStringLiteral("MC"), QStringLiteral("青苹果"));
    const int row = ds->appendRow();
    rules.fillNewRow(row, QStringLiteral("01"));
    ASSERT_EQ(ds->value(row, QStringLiteral("BM")).toString(), QStringLiteral("010002"));
    ds->setValue(row, QStringLiteral("MC"), QStringLiteral("香蕉"));
    // Meanwhile a purchase receipt sets the price and another session takes the code.
    db::Connection other;
    // A second connection changes the table after the dataset was loaded, so the dataset still
    // holds the old JHJ and a new row whose code 010002 is now taken.
    other.open(set->params());
    other.exec(QStringLiteral("update BM_SP set JHJ=7.5 where BM='010001'"));
    other.exec(QStringLiteral("insert into BM_SP(BM,MC,LB) values('010002','别人的','01')"));
    // A row without code is refused before anything is written.
    const int bad = ds->appendRow();
    ds->setValue(bad, QStringLiteral("LB"), QStringLiteral("01"));
    // checkRows reports the row and message of the refusal, and row -1 when nothing is wrong. The
    // bad row is removed again before the save.
    EXPECT_EQ(GoodsRules::checkRows(*ds).row, bad);
    EXPECT_EQ(GoodsRules::checkRows(*ds).message, QStringLiteral("当前行的[商品编码]还没有填呢！"));
    ds->removeRow(bad);
    EXPECT_EQ(GoodsRules::checkRows(*ds).row, -1);
    // The new row has to move on from 010002 to 010003 without touching the other session's row.
    // For 010001 only the changed columns may be written: MC and the initials that follow it, so
    // the price of 7.5 set meanwhile survives.
    rules.save();
    EXPECT_EQ(c().scalar(QStringLiteral("select MC from BM_SP where BM='010003'")).toString(), QStringLiteral("香蕉"));
    EXPECT_EQ(c().scalar(QStringLiteral("select MC from BM_SP where BM='010002'")).toString(), QStringLiteral("别人的"));
    EXPECT_DOUBLE_EQ(c().scalar(QStringLiteral("select JHJ from BM_SP where BM='010001'")).toDouble(), 7.5);
    EXPECT_EQ(c().scalar(QStringLiteral("select JP from BM_SP where BM='010001'")).toString(), QStringLiteral("QPG"));
    EXPECT_FALSE(ds->hasChanges());
}

TEST_P(GoodsRulesTest, ListConditionMatchesPatternsLiterally)
{
    addGoods(QStringLiteral("010001"), QStringLiteral("100%纯果汁"), QStringLiteral("01"), QStringLiteral("6901"));
    // This name is the counterexample for the search "0%": it contains a 0, so a percent sign
    // taken as a wildcard would find it beside 010001.
    addGoods(QStringLiteral("010002"), QStringLiteral("1000纯果汁"), QStringLiteral("01"));
    addGoods(QStringLiteral("0201_1"), QStringLiteral("可乐"), QStringLiteral("0201"));
    addGoods(QStringLiteral("020112"), QStringLiteral("雪碧"), QStringLiteral("0201"));
    const QStringList captions{QStringLiteral("颜色"), QStringLiteral("尺码"), QStringLiteral("产地")};
    struct Case {
        const char *category, *field, *text;
        QStringList expect;
    };
    // The category is matched by its beginning: "02" finds goods of 0201, and "0" covers all four
    // goods, so in the last case only the literal percent sign narrows the result to 010001.
    const Case cases[] = {
        {"%", "名称", "0%", {QStringLiteral("010001")}},
        {"%", "编码", "1_1", {QStringLiteral("0201_1")}},
        {"02", "全部", "", {QStringLiteral("020112"), QStringLiteral("0201_1")}},
        {"%", "条码", "690", {QStringLiteral("010001")}},
        {"%", "简拼", "100", {QStringLiteral("010001"), QStringLiteral("010002")}},
        {"0", "名称", "%", {QStringLiteral("010001")}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        const auto cond = masterdata::goodsListCondition(c().dialect(), QString::fromUtf8(k.category), true,
                                                         QString::fromUtf8(k.field), QString::fromUtf8(k.text), captions);
        // The condition comes as SQL text with placeholders plus their values, so both parts have
        // to be handed on together; the search text itself travels as a bound value.
        db::Rows r = c().query(QStringLiteral("select BM from BM_SP where ") + cond.sql + QStringLiteral(" order by BM"), cond.params);
        QStringList got;
        while (r.next())
            got << r.value(0).toString();
        EXPECT_EQ(got, k.expect);
    }
}

GOODS_KINDS(GoodsRulesTest);

} // namespace
