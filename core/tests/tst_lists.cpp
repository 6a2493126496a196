/*
 * Checks the helpers behind list windows: building a where clause, paging, searching goods and
 * partners, and filling category trees. The first two tests need no database; the Lists tests run
 * against an account set of each kind, because pattern matching and paging go through the SQL
 * dialect. They mark their own rows with codes that begin with T, which SetUp() removes from the
 * goods and partner tables before a test starts. Search text travels as a Condition, SQL with its
 * bound values, which the paging and search calls take in or hand back.
 */
#include "SharedAccountSet.h"
#include "core/BLL_1.h"
#include "platform/ui/DataGrid.h"
#include "platform/db/Dataset.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <climits>
#include <gtest/gtest.h>
#include <utility>

using db::Kind;

namespace {

// The word has to end after "and", by a space or a bracket: "And(BM='1')" loses it, "android='1'"
// does not. An "and" further inside stays, and blank input gives no where at all.
TEST(MakeWhere, StripsOnlyALeadingWordAnd)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", ""}, {"   ", ""}, {"and BM='1'", " where BM='1'"}, {" AND (BM='1')", " where (BM='1')"},
        {"And(BM='1')", " where (BM='1')"}, {"android='1'", " where android='1'"}, {"BM='1' and MC=''", " where BM='1' and MC=''"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(BLL_1::MakeWhere(QString::fromLatin1(in)).toStdString(), out) << in;
}

TEST(ShowPager, ButtonsFollowThePage)
{
    QPushButton first, prior, next, last;
    QLabel label;
    // back covers the first and prior buttons, forward the next and last ones. 41 records at 20 a
    // page make 3 pages, so page 2 has both directions open. Size 0 means no paging: the buttons
    // are off and the label is hidden, although the page numbers would allow moving.
    struct Case {
        int records, pages, page, size;
        bool back, forward, label;
    };
    for (const Case &k : {Case{0, 0, 1, 20, false, false, true}, Case{15, 1, 1, 20, false, false, true},
                          Case{41, 3, 1, 20, false, true, true}, Case{41, 3, 2, 20, true, true, true},
                          Case{41, 3, 3, 20, true, false, true}, Case{41, 3, 2, 0, false, false, false}}) {
        // The same widgets go through all cases, so the call has to switch a button off as well as
        // on.
        BLL_1::ShowPager(&first, &prior, &next, &last, k.records, k.pages, k.page, k.size, &label);
        EXPECT_EQ(first.isEnabled(), k.back);
        EXPECT_EQ(prior.isEnabled(), k.back);
        EXPECT_EQ(next.isEnabled(), k.forward);
        EXPECT_EQ(last.isEnabled(), k.forward) << k.page << "/" << k.pages;
        // The label has no parent and starts out hidden, so the first case already requires the
        // call to show it.
        EXPECT_EQ(!label.isHidden(), k.label);
    }
    BLL_1::ShowPager(&first, &prior, &next, &last, 41, 3, 2, 20, &label);
    EXPECT_EQ(label.text(), QStringLiteral("第2页 共3页 记录总数：41"));
}

// Fixture over the shared account set. c is the connection and is ready for use once openSet() has
// run.
class Lists : public SharedAccountSet<Lists> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        // Cleared at the start, not at the end, so rows left by a test that stopped halfway do no
        // harm.
        c->exec(QStringLiteral("delete from BM_SP where BM like 'T%'"));
        c->exec(QStringLiteral("delete from BM_WLDW where BM like 'T%'"));
    }
    // Adds one goods row. An empty tm is bound as a null QVariant instead of an empty text.
    void addGoods(const QString &bm, const QString &mc, const QString &lb = QStringLiteral("01"),
                  const QString &tm = {}, const QString &sx03 = {}, const QString &hwbh = {})
    {
        c->exec(QStringLiteral("insert into BM_SP(BM,MC,LB,TM,SX03,HWBH,JP) values(?,?,?,?,?,?,'')"),
                {bm, mc, lb, tm.isEmpty() ? QVariant() : QVariant(tm), sx03, hwbh});
    }
    // Returns the BM column in row order, so comparing the list checks the sorting too.
    QStringList codes(const db::Dataset &ds)
    {
        QStringList out;
        for (int i = 0; i < ds.rowCount(); ++i)
            out << ds.value(i, QStringLiteral("BM")).toString();
        return out;
    }
};

TEST_P(Lists, PagesFollowTheKeyOfTheMatchingRows)
{
    // 61 goods, every third one outside the search.
    int matching = 0;
    QStringList expected;
    // Multiples of 3 get another name, which leaves 61 - 20 = 41 matches. expected starts with the
    // 41st match and so ends up holding T061 alone.
    for (int i = 1; i <= 61; ++i) {
        // Padded to three digits so that the text order of the key equals the numeric order.
        const QString bm = QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0'));
        const bool match = i % 3 != 0;
        addGoods(bm, match ? QStringLiteral("页测试") : QStringLiteral("其它"));
        if (match && ++matching > 40 && expected.size() < 20)
            expected << bm;
    }
    ASSERT_EQ(matching, 41);
    db::Dataset ds(*c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    // Both are written by OpenPage(); -1 cannot be mistaken for a real count.
    int records = -1, pages = -1;
    const BLL_1::Condition cond{QStringLiteral("BM like 'T%' and ") + c->dialect().likeClause(QStringLiteral("MC")),
                                {QStringLiteral("%页测%")}};
    BLL_1::OpenPage(*c, ds, QStringLiteral("BM_SP"), QStringLiteral("BM"), records, pages, 3, 20, cond);
    EXPECT_EQ(records, 41);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(codes(ds), expected.mid(0, 1)) << "page 3 holds the one row after the 40th";
    BLL_1::OpenPage(*c, ds, QStringLiteral("BM_SP"), QStringLiteral("BM"), records, pages, 2, 20, cond,
                    QStringLiteral("BM,MC"));
    // Must be fatal, because first() below may not be called on an empty list.
    ASSERT_EQ(ds.rowCount(), 20);
    EXPECT_EQ(ds.columnCount(), 2);
    // Two of every three codes match, so the first 20 matches end at T029; T030 is outside the
    // search and page 2 starts at T031.
    EXPECT_EQ(codes(ds).first(), QStringLiteral("T031"));

    // Nothing matches: both counts are 0; without paging they stay.
    const BLL_1::Condition none{QStringLiteral("BM='none' or BM='nothing'"), {}};
    BLL_1::OpenPage(*c, ds, QStringLiteral("BM_SP"), QStringLiteral("BM"), records, pages, 1, 20, none);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(pages, 0);
    // 7 is neither the old count nor the new one, so a write by the unpaged call would show.
    records = pages = 7;
    BLL_1::OpenPage(*c, ds, QStringLiteral("BM_SP"), QStringLiteral("BM"), records, pages, 1, 0, cond);
    EXPECT_EQ(ds.rowCount(), 41);
    EXPECT_EQ(records, 7);
}

TEST_P(Lists, NegativePageSizesAreRefusedBeforeAnyRowIsRead)
{
    for (int i = 1; i <= 5; ++i)
        addGoods(QStringLiteral("T%1").arg(i), QStringLiteral("页测试"));
    db::Dataset ds(*c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    const BLL_1::Condition cond{QStringLiteral("BM like 'T%'"), {}};
    int records = 7, pages = 7;
    // A good page comes first: 5 rows at 2 a page give 3 pages. The refused calls below must leave
    // these rows and both counts as they are.
    BLL_1::OpenPage(*c, ds, QStringLiteral("BM_SP"), QStringLiteral("BM"), records, pages, 1, 2, cond);
    const QStringList shown = codes(ds);
    // INT_MIN is included because its sign cannot be turned round within an int.
    for (const auto &[page, size] : {std::pair{1, -1}, std::pair{2, -1}, std::pair{1, -20}, std::pair{3, INT_MIN}}) {
        try {
            BLL_1::OpenPage(*c, ds, QStringLiteral("BM_SP"), QStringLiteral("BM"), records, pages, page, size, cond);
            // Reached only when nothing was thrown; without it a size that is accepted would go
            // unnoticed here.
            ADD_FAILURE() << "size " << size << " was taken";
        } catch (const db::DbError &e) {
            EXPECT_EQ(e.message(), BLL_1::pageSizeText(size));
        }
        EXPECT_EQ(codes(ds), shown) << size;
        EXPECT_EQ(records, 5);
        EXPECT_EQ(pages, 3);
    }
    EXPECT_EQ(BLL_1::pageSizeText(-1), QStringLiteral("每页记录数[-1]不能小于0（值为[0]时不分页）！"));
}

TEST_P(Lists, TypedSearchTextIsOnlyAPattern)
{
    const QStringList attrs{QStringLiteral("规格"), QStringLiteral("产地"), QStringLiteral("品牌")};
    // Each row carries the searched text in another column: T120 in BM, T200 in TM, T300 in SX03
    // and T400 in HWBH. T500 and T600 hold characters with a meaning in SQL.
    addGoods(QStringLiteral("T120"), QStringLiteral("甲"));
    addGoods(QStringLiteral("T200"), QStringLiteral("乙"), QStringLiteral("01"), QStringLiteral("6900012"));
    addGoods(QStringLiteral("T300"), QStringLiteral("丙"), QStringLiteral("01"), {}, QStringLiteral("X12"));
    addGoods(QStringLiteral("T400"), QStringLiteral("丁"), QStringLiteral("01"), {}, {}, QStringLiteral("A-12"));
    addGoods(QStringLiteral("T500"), QStringLiteral("O'Neil 100%纯"));
    addGoods(QStringLiteral("T600"), QStringLiteral("1000纯_x"));
    db::Dataset ds(*c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    struct Case {
        const char *field;
        const char *text;
        QStringList codes;
    };
    // "%" and "_" must be escaped and the quote bound as a value. An unescaped "%" would match
    // every name, not just T500. 品牌, the third caption in attrs, searches SX03.
    const Case cases[] = {
        {"全部", "12", {"T120", "T200", "T300", "T400"}},
        {"品牌", "12", {"T300"}},
        {"名称", "'", {"T500"}},
        {"名称", "%", {"T500"}},
        {"名称", "_", {"T600"}},
        {"名称", "o'neil", {"T500"}}, // case does not matter on either kind
    };
    for (const Case &k : cases) {
        BLL_1::OpenGoods(*c, ds, attrs, QString::fromUtf8(k.field), QString::fromUtf8(k.text));
        QStringList got;
        // The account set may hold goods of its own that match, so only the test's codes are
        // compared.
        for (const QString &bm : codes(ds))
            if (bm.startsWith(QLatin1Char('T')))
                got << bm;
        EXPECT_EQ(got, k.codes) << k.field << " " << k.text;
    }
    // Mode 1 narrows the rows already loaded to the same goods, reading nothing.
    BLL_1::OpenGoods(*c, ds, attrs, QStringLiteral("编码"), QStringLiteral("T"));
    ui::DataGrid grid;
    grid.setDataset(ds, {});
    const int loaded = ds.rowCount();
    for (const Case &k : cases) {
        BLL_1::OpenGoods(*c, ds, attrs, QString::fromUtf8(k.field), QString::fromUtf8(k.text), 1, &grid);
        // The filter acts on the grid, not on the dataset: the row count stays and rows disappear
        // from view.
        ASSERT_EQ(ds.rowCount(), loaded);
        QStringList got;
        // r counts dataset rows; viewRow() turns it into the row number of the grid.
        for (int r = 0; r < ds.rowCount(); ++r)
            if (!grid.isRowHidden(grid.viewRow(r)) && ds.value(r, "BM").toString().startsWith(QLatin1Char('T')))
                got << ds.value(r, "BM").toString();
        EXPECT_EQ(got, k.codes) << "mode 1 " << k.field << " " << k.text;
    }
    BLL_1::OpenGoods(*c, ds, attrs, QStringLiteral("全部"), QString(), 1, &grid);
    for (int r = 0; r < ds.rowCount(); ++r)
        EXPECT_FALSE(grid.isRowHidden(grid.viewRow(r)));
    // A condition a caller puts beside others, with an alias.
    const BLL_1::Condition cond =
        BLL_1::PartnerSearchCondition(c->dialect(), QStringLiteral("全部"), QStringLiteral("x"), QStringLiteral("W"), 2);
    // The values are bound in the order of their placeholders, so a caller who joins this
    // condition with others has to append the parameters in the same order as the SQL.
    EXPECT_EQ(cond.params.size(), 8);
    EXPECT_TRUE(cond.sql.contains(QLatin1String("W.SR"))) << cond.sql.toStdString();
    // A blank search text gives an empty condition, not one that matches everything.
    EXPECT_TRUE(BLL_1::PartnerSearchCondition(c->dialect(), QStringLiteral("名称"), {}).isEmpty());

    QComboBox combo;
    BLL_1::FillGoodsSearchFields(&combo, attrs);
    EXPECT_EQ(combo.count(), 9);
    EXPECT_EQ(combo.itemText(6), QStringLiteral("产地"));
    BLL_1::FillPartnerSearchFields(&combo, 1);
    EXPECT_EQ(combo.itemText(combo.count() - 1), QStringLiteral("状态"));
    EXPECT_EQ(combo.currentIndex(), 0);
}

// Lists the direct children as "text=datum", so one comparison covers both the label shown and the
// code stored behind it.
QStringList nodes(const QTreeWidgetItem *parent)
{
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << parent->child(i)->text(0) + QLatin1Char('=') + BLL_1::nodeDatum(parent->child(i));
    return out;
}

TEST_P(Lists, CategoryTreesShowTheUnclassified)
{
    // SetUp() clears goods and partners but not categories, so the test does this itself.
    c->exec(QStringLiteral("delete from BM_SPLB where BM like 'T%'"));
    c->exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,QY_FLAG) values('T1','测试类','*','T')"));
    c->exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,QY_FLAG) values('T101','子类','T1','T')"));
    c->exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,QY_FLAG) values('T102','停用','T1','F')"));
    addGoods(QStringLiteral("T001"), QStringLiteral("无类"), QString());
    addGoods(QStringLiteral("T002"), QStringLiteral("旧类"), QStringLiteral("T9"));
    addGoods(QStringLiteral("T003"), QStringLiteral("全类"), QStringLiteral("%"));
    QTreeWidget tree;
    BLL_1::FillCategoryTree(*c, &tree, QStringLiteral("%"), QStringLiteral("全部类别"), QStringLiteral("BM like 'T%'"),
                            QStringLiteral("BM_SPLB"), true, true, QStringLiteral("*"));
    // Beside the root stand two command nodes, for a new code and for refreshing, told apart by
    // their datum.
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    EXPECT_EQ(tree.currentItem(), root);
    EXPECT_EQ(BLL_1::nodeDatum(root), QStringLiteral("%"));
    const QStringList children = nodes(root);
    EXPECT_EQ(children.first(), QStringLiteral("T1.测试类=T1"));
    for (const char *n : {"??.请归类=??", "T9.请归类=T9", "@@.请归类=@@"})
        EXPECT_TRUE(children.contains(QString::fromUtf8(n))) << n;
    EXPECT_EQ(BLL_1::nodeDatum(tree.topLevelItem(1)), QStringLiteral("AddNewCode"));
    EXPECT_EQ(BLL_1::nodeDatum(tree.topLevelItem(2)), QStringLiteral("RefreshTreeView"));

    tree.setCurrentItem(root->child(0));
    BLL_1::ExpandCategory(*c, false, &tree, QStringLiteral("T1"), {}, QStringLiteral("BM_SPLB"), true);
    // T102 has QY_FLAG F and is left out.
    EXPECT_EQ(nodes(root->child(0)), QStringList{QStringLiteral("T101.子类=T101")});
    BLL_1::ExpandCategory(*c, true, &tree, QStringLiteral("T1"), {}, QStringLiteral("BM_SPLB"), false);
    EXPECT_EQ(root->child(0)->childCount(), 1) << "a node with children is left alone";
}

TEST_P(Lists, PartnerKindGetsItsFirstCategory)
{
    c->exec(QStringLiteral("delete from BM_DWLB where LX=9"));
    c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LB) values('T01','无类',9,'')"));
    QTreeWidget tree;
    BLL_1::FillPartnerCategoryTree(*c, &tree, QStringLiteral("全部"), 9, 1);
    EXPECT_EQ(nodes(tree.topLevelItem(0)),
              (QStringList{QStringLiteral("901.第一类=901"), QStringLiteral("??.请归类=??")}));
    EXPECT_EQ(tree.topLevelItemCount(), 3);
    BLL_1::FillPartnerCategoryTree(*c, &tree, QStringLiteral("全部"), 9, 0);
    EXPECT_EQ(BLL_1::nodeDatum(tree.topLevelItem(0)), QStringLiteral("*"));
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    // The category is a stored row, not just a tree node, and the second fill has not added
    // another.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BM_DWLB where LX=9")).toInt(), 1);
    // SetUp() does not clear this table, and a row left here would stay in the shared set.
    c->exec(QStringLiteral("delete from BM_DWLB where LX=9"));
    c->exec(QStringLiteral("delete from BM_WLDW where BM='T01'"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Lists, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
