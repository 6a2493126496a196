// Operators' grid layouts, number formats and cost columns on both kinds.
#include "AccountSetSuite.h"
#include "core/GridLayouts.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QLineEdit>
#include <QPushButton>

using db::Kind;

namespace {

class GridLayouts : public AccountSetSuite {
protected:
    void prepare() override
    {
        // Three places for quantities of this account set.
        c().exec(QStringLiteral("update GG_TB_XS set XSW=3 where XH=1"));
        c().exec(QStringLiteral("delete from BM_SP"));
        c().exec(QStringLiteral("insert into BM_SP(BM,MC,SX01,MJSL,JHJ,LSJ,PFJ) values('001','茶',null,1.5,2.25,3,2.8)"));
    }
    void SetUp() override
    {
        AccountSetSuite::SetUp();
        if (!set)
            return;
        c().exec(QStringLiteral("delete from GG_TB_GS"));
        c().exec(QStringLiteral("delete from GG_TB_LS"));
        ds = std::make_unique<db::Dataset>(c(), QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
        ds->load(QStringLiteral("select BM,MC,SX01,MJSL,JHJ,LSJ,PFJ,ZK_LS,ZK_PF from BM_SP"));
        std::vector<ui::DataGridColumn> cols;
        for (const char *f : {"BM", "MC", "SX01", "MJSL", "JHJ", "LSJ", "PFJ", "ZK_LS", "ZK_PF"}) {
            ui::DataGridColumn gc;
            gc.column.field = QLatin1String(f);
            gc.column.title = QLatin1String(f);
            cols.push_back(gc);
        }
        grid.setDataset(*ds, cols);
        ctx.connection = &c();
        ctx.operatorCode = QStringLiteral("0007");
        ctx.goodsAttrCaptions = QStringList{QStringLiteral("产地"), QString(), QString(), QString()};
    }
    void layoutRow(int xh, const QString &title, int width, const QString &shown)
    {
        c().exec(QStringLiteral("insert into GG_TB_GS(CZYBM,BBName,XH,DisplayName_Old,DisplayName_New,DisplayWidth,AllowDisplay) "
                                "values('0007','SP',?,'',?,?,?)"),
                 {xh, title, width, shown});
    }
    std::unique_ptr<db::Dataset> ds;
    ui::DataGrid grid;
    core::GridLayoutContext ctx;
};

TEST_P(GridLayouts, DesignedLayoutWithFormatsWhenNoRowsAreSaved)
{
    core::ApplyGridLayout(grid, QStringLiteral("SP"), QString(), ctx);
    EXPECT_EQ(grid.gridColumn(2).column.title, QStringLiteral("产地"));
    EXPECT_EQ(grid.gridColumn(3).decimals, 3); // listed with 3 places
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 3)).toString(), QStringLiteral("1.500"));
    EXPECT_EQ(grid.gridColumn(4).decimals, 2);
    EXPECT_EQ(grid.gridColumn(1).decimals, -1);
    for (int i = 0; i < grid.columnCountShown(); ++i)
        EXPECT_FALSE(grid.isColumnHidden(i)) << i;
    EXPECT_EQ(grid.frozenColumns(), 0);
}

TEST_P(GridLayouts, SavedRowsCostColumnsAndFrozenCount)
{
    layoutRow(1, QStringLiteral("品名"), 120, QStringLiteral("T"));
    layoutRow(4, QString(), 60, QStringLiteral("T"));   // JHJ: a cost column
    layoutRow(6, QString(), 60, QStringLiteral("F"));
    c().exec(QStringLiteral("insert into GG_TB_LS(CZYBM,BBName,LS) values('0007','SP',2)"));
    // Another operator's rows do not apply.
    c().exec(QStringLiteral("insert into GG_TB_GS(CZYBM,BBName,XH,DisplayName_New,DisplayWidth,AllowDisplay) values('0008','SP',0,'X',10,'F')"));
    ctx.hideCost = true;
    core::ApplyGridLayout(grid, QStringLiteral("SP"), QStringLiteral("[LSJ]"), ctx);
    EXPECT_EQ(grid.gridColumn(1).column.title, QStringLiteral("品名"));
    EXPECT_EQ(grid.columnWidth(1), 120);
    EXPECT_TRUE(grid.isColumnHidden(4)); // hidden without the cost right though saved "T"
    EXPECT_TRUE(grid.isColumnHidden(5)); // the caller's extra cost field
    EXPECT_TRUE(grid.isColumnHidden(6));
    EXPECT_FALSE(grid.isColumnHidden(0));
    EXPECT_EQ(grid.frozenColumns(), 2);

    // A frozen count as large as the columns is ignored.
    ui::DataGrid other;
    other.setDataset(*ds, {ui::DataGridColumn{{QStringLiteral("BM"), QStringLiteral("BM")}}});
    c().exec(QStringLiteral("update GG_TB_LS set LS=1"));
    core::ApplyGridLayout(other, QStringLiteral("SP"), QString(), ctx);
    EXPECT_EQ(other.frozenColumns(), 0);
}

TEST_P(GridLayouts, PriceColumnsFootersAndReadOnly)
{
    core::ApplyGridLayout(grid, QString(), QString(), ctx);
    core::ShowPriceColumns(grid, QStringLiteral("LSJ"), false);
    EXPECT_FALSE(grid.isColumnHidden(5)); // LSJ
    EXPECT_FALSE(grid.isColumnHidden(7)); // ZK_LS
    EXPECT_TRUE(grid.isColumnHidden(6));  // PFJ
    EXPECT_TRUE(grid.isColumnHidden(8));  // ZK_PF
    EXPECT_FALSE(grid.isColumnHidden(4)); // JHJ left as it was
    core::ShowPriceColumns(grid, QStringLiteral("LSJ"), true);
    EXPECT_TRUE(grid.isColumnHidden(4));

    core::SetupGridFooter(grid, QStringLiteral("BM"), QStringLiteral("MJSL,MC"));
    EXPECT_EQ(grid.footerText(0), QStringLiteral("合计(记录:1)"));
    EXPECT_EQ(grid.footerText(3), QStringLiteral("1.500"));
    EXPECT_EQ(grid.footerText(1), QString()); // not a number column

    core::SetColumnsReadOnly(grid, QStringLiteral("ZK_"), true, Qt::blue);
    EXPECT_TRUE(grid.gridColumn(7).column.readOnly);
    EXPECT_FALSE(grid.gridColumn(5).column.readOnly);
    core::SetBlueColumnsReadOnly(grid, false);
    EXPECT_FALSE(grid.gridColumn(7).column.readOnly);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GridLayouts, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

TEST(EnableEditors, ByTag)
{
    QWidget w;
    auto *low = new QLineEdit(&w);
    auto *high = new QPushButton(&w);
    high->setProperty("tag", 5);
    core::EnableEditors(&w, false, 3);
    EXPECT_TRUE(low->isEnabled());
    EXPECT_FALSE(high->isEnabled());
}

} // namespace
