// The goods pickers on both kinds: ticks kept across pages, single choice,
// the stock picker's keyset pages and its join by kind, its hidden columns,
// and the match list.
#include "GoodsFixture.h"
#include "core/StockServices.h"
#include "core/WindowRegistry.h"
#include "masterdata/ChoiceSPForm.h"
#include "masterdata/GoodsList.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

using namespace masterdata;

namespace {

// The tests reach a picker in two ways: through core::entryPoints(), which depends on
// installGoodsPickers() having run in SetUp, or by building the dialog directly and reading its
// grid. Goods and stock rows are added by each test itself, so exact codes and counts can be
// compared.
class GoodsPickerTest : public GoodsFixture {
protected:
    void SetUp() override
    {
        GoodsFixture::SetUp();
        // A skip raised in the base SetUp leaves that function alone, so this override has to test
        // for it and return, or it would go on to run SQL for a kind that is being skipped.
        if (IsSkipped())
            return;
        c().exec("delete from KC_KCDTB");
        installGoodsPickers();
    }
    // Codes 010002, 010004, … (gaps between them), with stock in department 01.
    void addStockedGoods(int n)
    {
        for (int i = 1; i <= n; ++i) {
            // The number is doubled and padded to four digits, so text order equals number order:
            // i = 7 gives 010014 and i = 41 gives 010082. The quantity stored below is i itself,
            // so a row's expected stock can be worked out from its code.
            const QString bm = QStringLiteral("01%1").arg(i * 2, 4, 10, QLatin1Char('0'));
            addGoods(bm, QStringLiteral("商品%1").arg(i));
            c().exec("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('01',?,?)", {bm, i});
        }
    }
    // Keeps the dataset's row order, so a comparison with the result checks the sorting of a page
    // as well as its content.
    QStringList codes(const db::Dataset &ds)
    {
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.value(r, "BM").toString();
        return out;
    }
};

TEST_P(GoodsPickerTest, TicksOnTwoPagesAreChosenInTheirOrder)
{
    for (int i = 1; i <= 5; ++i)
        addGoods(QStringLiteral("01000%1").arg(i), QStringLiteral("商品%1").arg(i));
    ScopedScriptedDialogs d;
    // The script has to be queued before chooseGoods is called, because the dialog opens and
    // closes inside that call. The cast in it is unchecked and relies on the name given here
    // belonging to that dialog class.
    d->expectModal("FormChoiceSP", [](QDialog &w) {
        auto &p = static_cast<TFormChoiceSP &>(w);
        // With two rows a page the five goods fall into 010001 and 010002, 010003 and 010004, then
        // 010005. The tick on 010004 is set first and taken back by untickAll on page 2, which
        // must leave both ticks of page 1 in place.
        p.list().setPageSize(2);
        p.list().load(1);
        p.list().load(2);
        p.toggle(1); // 010004
        p.list().load(1);
        p.tickAll(); // 010001, 010002
        p.list().load(2);
        p.untickAll(); // page 2 only
        p.toggle(0);   // 010003
        // Choosing happens from page 1 although 010003 was ticked on page 2, so the result has to
        // come from the remembered ticks and not from the rows on show.
        p.list().load(1);
        p.choose();
        return w.result();
    });
    // The list is both input and output. The "1" in second place asks for several choices and "0"
    // for a single one; after Ok the input is gone and the list holds just the chosen codes.
    QStringList parameters{"", "1"};
    ASSERT_EQ(core::entryPoints().chooseGoods(parameters), core::Outcome::Ok);
    EXPECT_EQ(parameters, (QStringList{"010001", "010002", "010003"}));
}

TEST_P(GoodsPickerTest, SingleChoiceTakesTheCurrentRowAndAnEmptyListNothing)
{
    addGoods("010001", "苹果");
    addGoods("010002", "香蕉");
    ScopedScriptedDialogs d;
    d->expectModal("FormChoiceSP", [](QDialog &w) {
        auto &p = static_cast<TFormChoiceSP &>(w);
        EXPECT_TRUE(p.singleChoice());
        // Column 0 is the tick column, which has no use in single choice. If the toggle below
        // still counted, 010001 would turn up in the result beside or instead of the current row's
        // 010002.
        EXPECT_FALSE(p.list().grid()->gridColumn(0).visible);
        p.toggle(0); // no ticking in single choice
        p.list().setCurrentRow(1);
        p.choose();
        return w.result();
    });
    QStringList parameters{"", "0"};
    ASSERT_EQ(core::entryPoints().chooseGoods(parameters), core::Outcome::Ok);
    EXPECT_EQ(parameters, QStringList{"010002"});

    c().exec("delete from BM_SP");
    d->expectModal("FormChoiceSP", [](QDialog &w) {
        EXPECT_FALSE(static_cast<TFormChoiceSP &>(w).choose());
        return w.result();
    });
    // The first call replaced the parameters with its result, so they are filled again. A
    // cancelled call must clear them, otherwise the caller could take the two input strings for
    // chosen codes.
    parameters = QStringList{"", "0"};
    EXPECT_EQ(core::entryPoints().chooseGoods(parameters), core::Outcome::Cancelled);
    EXPECT_TRUE(parameters.isEmpty());
}

// Page 3 of 20 starts after the greatest code of the first 40 in code
// order, with gaps between the codes.
TEST_P(GoodsPickerTest, StockPagesFollowTheLastCodeOfTheEarlierPages)
{
    addStockedGoods(45);
    db::Dataset ds(c(), "BM_SP", {"BM"});
    const BLL_1::Condition cond = goodsListCondition(c().dialect(), "%", true, "全部", "", attrCaptions());
    // Both counts are filled in by openStockPage: 45 records at 20 a page make two full pages and
    // a third of five rows, which starts at the 41st goods item, code 010082 with stock 41.
    int records = 0, pages = 0;
    openStockPage(c(), ds, {"01", "XSD", false}, cond, records, pages, 3, 20);
    EXPECT_EQ(records, 45);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(codes(ds), (QStringList{"010082", "010084", "010086", "010088", "010090"}));
    EXPECT_DOUBLE_EQ(ds.value(0, "SL").toDouble(), 41);
    // The search narrows the pages by bound pattern.
    const BLL_1::Condition search = goodsListCondition(c().dialect(), "%", true, "编码", "0008", attrCaptions());
    // The text is matched anywhere in the code: 010008 contains 0008, while 010080 contains only
    // 0080 and stays out.
    openStockPage(c(), ds, {"01", "XSD", false}, search, records, pages, 1, 20);
    EXPECT_EQ(codes(ds), QStringList{"010008"});
}

// Without negative stock a goods item whose stock rows are all 0 or less is
// missing from a sale's picker but listed, with empty stock, for an order.
TEST_P(GoodsPickerTest, StockJoinDependsOnTheKind)
{
    addStockedGoods(2);
    addGoods("020001", "无库存");
    c().exec("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('01','020001',0)");
    // Stock in department 02 must not count for department 01. A join that ignored the department
    // would let these 5 pieces bring 020001 into the sale's list.
    c().exec("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('02','020001',5)");
    db::Dataset ds(c(), "BM_SP", {"BM"});
    const BLL_1::Condition cond = goodsListCondition(c().dialect(), "%", true, "全部", "", attrCaptions());
    int records = 0, pages = 0;
    // Page size 0 asks for all rows at once. The last value of the braces tells whether negative
    // stock is allowed, which is what the third call below turns on.
    openStockPage(c(), ds, {"01", "XSD", false}, cond, records, pages, 1, 0);
    EXPECT_EQ(codes(ds), (QStringList{"010002", "010004"}));
    openStockPage(c(), ds, {"01", "XDD", false}, cond, records, pages, 1, 0);
    ASSERT_EQ(codes(ds), (QStringList{"010002", "010004", "020001"}));
    // An order lists 020001 with a null quantity, because its only row in department 01 was not
    // joined. With negative stock allowed the same row is joined and gives a real 0, so the two
    // results must be told apart.
    EXPECT_TRUE(ds.value(2, "SL").isNull());
    openStockPage(c(), ds, {"01", "XSD", true}, cond, records, pages, 1, 0);
    ASSERT_EQ(codes(ds).size(), 3);
    EXPECT_DOUBLE_EQ(ds.value(2, "SL").toDouble(), 0);
}

TEST_P(GoodsPickerTest, StockPickerShowsStockUnderItsRightAndOnePriceColumn)
{
    addStockedGoods(3);
    // The login and the rights have to be in place before a picker is built, since column
    // visibility is examined straight after construction.
    dm->Login.LoginName = "clerk";
    dm->Rights.OtherRights.clear();
    struct Case {
        const char *price, *kind;
        bool stock;
        const char *shownPrice;
    };
    // Without the right, the stock column SL follows the kind: shown for XDD, hidden for XSD. CBJJ
    // is none of the three price columns, and the picker then shows LSJ.
    const Case cases[] = {{"LSJ", "XSD", false, "LSJ"}, {"CBJJ", "XDD", true, "LSJ"}, {"PFJ", "XSD", false, "PFJ"},
                          {"", "XDD", true, ""}};
    for (const Case &k : cases) {
        QStringList parameters{"01", k.price, k.kind, "1"};
        TFormChoiceSP_KC w(parameters);
        ui::DataGrid *g = w.list().grid();
        EXPECT_EQ(g->gridColumn(g->columnOfField("SL")).visible, k.stock) << k.price << k.kind;
        for (const char *price : {"PFJ", "LSJ", "HYJ"})
            EXPECT_EQ(g->gridColumn(g->columnOfField(price)).visible, QLatin1String(price) == QLatin1String(k.shownPrice))
                << k.price << price;
        EXPECT_EQ(w.list().goods().rowCount(), 3);
    }
    // The single quotes are part of the stored text. The parameters below equal those of the first
    // case, so the right alone turns the stock column from hidden to visible.
    dm->Rights.OtherRights = "'POS_SEE_KCSL'";
    QStringList parameters{"01", "LSJ", "XSD", "1"};
    TFormChoiceSP_KC w(parameters);
    EXPECT_TRUE(w.list().grid()->gridColumn(w.list().grid()->columnOfField("SL")).visible);
}

TEST_P(GoodsPickerTest, StockPickerChoosesTheTickedCodes)
{
    addStockedGoods(4);
    ScopedScriptedDialogs d;
    d->expectModal("FormChoiceSP_KC", [](QDialog &w) {
        auto &p = static_cast<TFormChoiceSP_KC &>(w);
        // Row 3 is ticked before row 1, and the codes come back in ticking order, 010008 before
        // 010004, not in code order.
        p.toggle(3);
        p.toggle(1);
        p.choose();
        return w.result();
    });
    QStringList parameters{"01", "LSJ", "XSD", "1"};
    ASSERT_EQ(core::entryPoints().chooseStockGoods(parameters), core::Outcome::Ok);
    EXPECT_EQ(parameters, (QStringList{"010008", "010004"}));
}

// The 选择 column of both pickers is a check box over the ticked codes, and
// the stock picker's flags are check boxes too; none of them shows letters.
TEST_P(GoodsPickerTest, TicksShowAsCheckBoxesInBothPickers)
{
    addStockedGoods(2);
    QStringList stockParameters{"01", "LSJ", "XSD", "1"};
    TFormChoiceSP_KC stockPicker(stockParameters);
    QStringList parameters{"", "1"};
    TFormChoiceSP picker(parameters);
    const struct {
        const char *name;
        GoodsPickerDialog *dialog;
    } cases[] = {{"stock", &stockPicker}, {"plain", &picker}};
    for (const auto &k : cases) {
        ui::DataGrid *g = k.dialog->list().grid();
        ASSERT_EQ(g->model()->rowCount(), 2) << k.name;
        // Dataset rows and grid rows may be numbered differently, so viewRow translates the row
        // and the column is looked up by its field name.
        const auto cell = [g](int datasetRow, const char *field) {
            return g->model()->index(g->viewRow(datasetRow), g->columnOfField(field));
        };
        k.dialog->toggle(1);
        const QModelIndex ticked = g->model()->index(g->viewRow(1), 0);
        const QModelIndex clear = g->model()->index(g->viewRow(0), 0);
        EXPECT_EQ(ticked.data(Qt::CheckStateRole), QVariant(Qt::Checked)) << k.name;
        EXPECT_EQ(clear.data(Qt::CheckStateRole), QVariant(Qt::Unchecked)) << k.name;
        EXPECT_FALSE(ticked.data(Qt::DisplayRole).isValid()) << k.name;
        k.dialog->toggle(1);
        // The index taken before the second toggle is read again. That works because data() asks
        // the model each time, and it requires that toggling does not reset the model, which would
        // make the index stale.
        EXPECT_EQ(ticked.data(Qt::CheckStateRole), QVariant(Qt::Unchecked)) << k.name;
        for (const char *flag : {"ZP_FLAG", "DZ_FLAG", "JF_FLAG"}) {
            const QModelIndex f = cell(0, flag);
            EXPECT_TRUE(f.data(Qt::CheckStateRole).isValid()) << k.name << flag;
            EXPECT_FALSE(f.data(Qt::DisplayRole).isValid()) << k.name << flag;
        }
    }
    // Ticks of the stock picker's flags show what is stored; they are not edited there.
    ui::DataGrid *g = stockPicker.list().grid();
    EXPECT_FALSE(g->model()->index(0, g->columnOfField("ZP_FLAG")).flags() & Qt::ItemIsUserCheckable);
}

TEST_P(GoodsPickerTest, StockDistributionOfTheCurrentRowFromBothPickers)
{
    addStockedGoods(2);
    QStringList shown;
    // The handler keeps a reference to the local list and is installed in a registry that outlives
    // this test. It is therefore removed at the end; the checks are EXPECTs, which carry on after
    // a failure, so the removal is still reached.
    core::stockServices().showStockDistribution.install([&shown](QWidget *, const QString &code) {
        shown << code;
        return core::Outcome::Ok;
    });
    QStringList stockParameters{"01", "LSJ", "XSD", "1"};
    TFormChoiceSP_KC stockPicker(stockParameters);
    stockPicker.list().setCurrentRow(1);
    stockPicker.showStockDistribution();
    QStringList parameters{"", "1"};
    TFormChoiceSP picker(parameters);
    picker.list().setCurrentRow(0);
    picker.showStockDistribution();
    EXPECT_EQ(shown, (QStringList{"010004", "010002"}));
    core::stockServices().showStockDistribution.install({});
}

TEST_P(GoodsPickerTest, MatchListReturnsTheChosenRow)
{
    addGoods("010001", "苹果", "01", "6901");
    addGoods("010002", "苹果干", "01", "6902");
    db::Dataset matches(c(), "BM_SP", {"BM"});
    matches.load("select * from BM_SP order by BM");
    ScopedScriptedDialogs d;
    // Two scripts are queued under one name and used in order: the first call is cancelled and
    // must keep both rows, the second picks row 1 and keeps 010002 alone.
    d->expectModal("TFormShowSP", [](QDialog &) { return int(QDialog::Rejected); });
    d->expectModal("TFormShowSP", [](QDialog &w) {
        auto &p = static_cast<TFormShowSP &>(w);
        p.grid()->setCurrentIndex(p.grid()->model()->index(1, 0));
        p.choose();
        return w.result();
    });
    EXPECT_EQ(core::entryPoints().showGoodsMatches(matches, "LSJ"), core::Outcome::Cancelled);
    EXPECT_EQ(matches.rowCount(), 2);
    // The chosen row is left alone in the caller's dataset, which writes nothing.
    ASSERT_EQ(core::entryPoints().showGoodsMatches(matches, "LSJ"), core::Outcome::Ok);
    ASSERT_EQ(matches.rowCount(), 1);
    EXPECT_EQ(matches.value(0, "BM").toString(), "010002");
    // The row that was dropped must not be recorded as a deletion, or a later save of this dataset
    // would delete 010001 from the table.
    EXPECT_FALSE(matches.hasChanges());
}

GOODS_KINDS(GoodsPickerTest);

} // namespace
