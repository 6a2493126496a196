// Goods categories on both kinds: the save checks under a parent and the
// push of commission and points rule to the goods of a category.
#include "GoodsFixture.h"
#include "masterdata/CategoryForm.h"
#include "platform/db/Dataset.h"

namespace {

// Tests checkCategoryRows on a row that is never saved, and pushCategoryRules by reading the goods
// back from BM_SP after the push. The fixture empties both tables before each test, so the rows
// added here are the only ones.
class CategoryTest : public GoodsFixture {};

TEST_P(CategoryTest, SaveChecksUnderTheParent)
{
    db::Dataset rows(c(), QStringLiteral("BM_SPLB"), {QStringLiteral("BM")});
    // The condition is never true: the dataset gets the table's columns but no rows.
    rows.load(QStringLiteral("select * from BM_SPLB where 1=0"));
    const int row = rows.appendRow();
    struct Case {
        const char *code, *parent, *message;
    };
    // Under parent 01 a code must start with 01, so 0201 fails and 0101 passes. The parent *
    // stands for the top level, where 07 needs no prefix.
    const Case cases[] = {
        {"0201", "01", "当前行[编码]的前2位必须是[01]！"},
        {"", "01", "当前行[编码]还没有填呢！"},
        {"*", "*", "当前行[编码]不能为[*]！"},
        {"0101", "01", ""},
        {"07", "*", ""},
    };
    for (const Case &k : cases) {
        rows.setValue(row, QStringLiteral("BM"), QString::fromUtf8(k.code));
        const auto problem = masterdata::checkCategoryRows(rows, QString::fromUtf8(k.parent));
        EXPECT_EQ(problem.message, QString::fromUtf8(k.message)) << k.code;
        // A problem names row 0, the only one; no problem gives row -1 with an empty message.
        EXPECT_EQ(problem.row, *k.message ? 0 : -1);
    }
}

TEST_P(CategoryTest, PushSetsOnlyTheGivenValuesOnTheCategorysGoods)
{
    c().exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,TCL_JE,QY_FLAG) values('01','食品','*',0,3,'T')"));
    // Read as a LIKE pattern, 0_ would match the goods under both 01 and 02. It has no TCL_JE, and
    // the 3 pushed from 01 must survive it.
    c().exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('0_','其他','*',0,'T')"));
    addGoods(QStringLiteral("010001"), QStringLiteral("饼干"), QStringLiteral("0101"));
    addGoods(QStringLiteral("020001"), QStringLiteral("毛巾"), QStringLiteral("02"));
    // Category 01 leaves TCL_LR null, so this 5 must still be there after the push.
    c().exec(QStringLiteral("update BM_SP set TCL_LR=5"));
    db::Dataset rows(c(), QStringLiteral("BM_SPLB"), {QStringLiteral("BM")});
    rows.load(QStringLiteral("select * from BM_SPLB where FL='*' order by BM"));
    masterdata::pushCategoryRules(c(), rows);
    EXPECT_DOUBLE_EQ(c().scalar(QStringLiteral("select TCL_JE from BM_SP where BM='010001'")).toDouble(), 3);
    EXPECT_DOUBLE_EQ(c().scalar(QStringLiteral("select TCL_LR from BM_SP where BM='010001'")).toDouble(), 5);
    EXPECT_TRUE(c().scalar(QStringLiteral("select TCL_JE from BM_SP where BM='020001'")).isNull());
}

GOODS_KINDS(CategoryTest);

} // namespace
