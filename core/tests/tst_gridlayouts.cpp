// Operators' grid layouts, number formats and cost columns on both kinds.
#include "AccountSetSuite.h"
#include "core/GridLayouts.h"
#include "core/NumberEntry.h"
#include "core/SetDisplayStyleForm.h"
#include "testing/ScriptedDialogs.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QLineEdit>
#include <QPushButton>

using db::Kind;

namespace {

// The tests address columns by position, following the field list in SetUp: 0 BM, 1 MC, 2 SX01, 3
// MJSL, 4 JHJ, 5 LSJ, 6 PFJ, 7 ZK_LS, 8 ZK_PF. Inserting a field in the middle would shift the
// numbers used throughout.
class GridLayouts : public AccountSetSuite {
protected:
    void prepare() override
    {
        // Three places for quantities of this account set.
        c().exec(QStringLiteral("update GG_TB_XS set XSW=3 where XH=1"));
        // A single goods row with known values keeps the footer count at 1 and the footer sum
        // equal to the row's own quantity.
        c().exec(QStringLiteral("delete from BM_SP"));
        c().exec(QStringLiteral("insert into BM_SP(BM,MC,SX01,MJSL,JHJ,LSJ,PFJ) values('001','茶',null,1.5,2.25,3,2.8)"));
    }
    void SetUp() override
    {
        AccountSetSuite::SetUp();
        if (!set)
            return;
        // Each test starts without saved layouts, because the tests themselves write rows for
        // operator 0007.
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
        // Four slots for captions of goods attributes. Only the first is filled, and it becomes
        // the title of SX01.
        ctx.goodsAttrCaptions = QStringList{QStringLiteral("产地"), QString(), QString(), QString()};
    }
    // Saves one column setting for operator 0007 and layout SP. xh is the column's position
    // counted from 0, and shown is T or F.
    void layoutRow(int xh, const QString &title, int width, const QString &shown)
    {
        c().exec(QStringLiteral("insert into GG_TB_GS(CZYBM,BBName,XH,DisplayName_Old,DisplayName_New,DisplayWidth,AllowDisplay) "
                                "values('0007','SP',?,'',?,?,?)"),
                 {xh, title, width, shown});
    }
    // Declared before grid, so the grid that was given this dataset is destroyed first.
    std::unique_ptr<db::Dataset> ds;
    ui::DataGrid grid;
    core::GridLayoutContext ctx;
};

TEST_P(GridLayouts, DesignedLayoutWithFormatsWhenNoRowsAreSaved)
{
    core::ApplyGridLayout(grid, QStringLiteral("SP"), QString(), ctx);
    EXPECT_EQ(grid.gridColumn(2).column.title, QStringLiteral("产地"));
    // The 3 comes from the GG_TB_XS row changed in prepare(); the price in column 4 keeps two
    // places.
    EXPECT_EQ(grid.gridColumn(3).decimals, 3); // listed with 3 places
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 3)).toString(), QStringLiteral("1.500"));
    EXPECT_EQ(grid.gridColumn(4).decimals, 2);
    // -1 stands for no number format, as on this text column.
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
    // The frozen count lives in a table of its own, one row for operator and layout.
    c().exec(QStringLiteral("insert into GG_TB_LS(CZYBM,BBName,LS) values('0007','SP',2)"));
    // Another operator's rows do not apply.
    c().exec(QStringLiteral("insert into GG_TB_GS(CZYBM,BBName,XH,DisplayName_New,DisplayWidth,AllowDisplay) values('0008','SP',0,'X',10,'F')"));
    ctx.hideCost = true;
    // Extra cost fields are passed as names in square brackets, and they are hidden together with
    // JHJ because hideCost is set.
    core::ApplyGridLayout(grid, QStringLiteral("SP"), QStringLiteral("[LSJ]"), ctx);
    EXPECT_EQ(grid.gridColumn(1).column.title, QStringLiteral("品名"));
    EXPECT_EQ(grid.columnWidth(1), 120);
    EXPECT_TRUE(grid.isColumnHidden(4)); // hidden without the cost right though saved "T"
    EXPECT_TRUE(grid.isColumnHidden(5)); // the caller's extra cost field
    EXPECT_TRUE(grid.isColumnHidden(6));
    // Operator 0008 saved column 0 as hidden, so a lookup that ignored the operator would fail
    // here.
    EXPECT_FALSE(grid.isColumnHidden(0));
    EXPECT_EQ(grid.frozenColumns(), 2);

    // A frozen count as large as the columns is ignored.
    ui::DataGrid other;
    other.setDataset(*ds, {ui::DataGridColumn{{QStringLiteral("BM"), QStringLiteral("BM")}}});
    // One column and a count of 1: a count equal to the number of columns is already too large and
    // leaves nothing frozen.
    c().exec(QStringLiteral("update GG_TB_LS set LS=1"));
    core::ApplyGridLayout(other, QStringLiteral("SP"), QString(), ctx);
    EXPECT_EQ(other.frozenColumns(), 0);
}

TEST_P(GridLayouts, PriceColumnsFootersAndReadOnly)
{
    core::ApplyGridLayout(grid, QString(), QString(), ctx);
    // Naming LSJ keeps that price and its companion ZK_LS and hides the other pair, PFJ and ZK_PF.
    // The last argument decides whether the cost column JHJ is hidden too.
    core::ShowPriceColumns(grid, QStringLiteral("LSJ"), false);
    EXPECT_FALSE(grid.isColumnHidden(5)); // LSJ
    EXPECT_FALSE(grid.isColumnHidden(7)); // ZK_LS
    EXPECT_TRUE(grid.isColumnHidden(6));  // PFJ
    EXPECT_TRUE(grid.isColumnHidden(8));  // ZK_PF
    EXPECT_FALSE(grid.isColumnHidden(4)); // JHJ left as it was
    core::ShowPriceColumns(grid, QStringLiteral("LSJ"), true);
    EXPECT_TRUE(grid.isColumnHidden(4));

    // The first field carries the label and record count; the listed fields get totals in their
    // own number format, so 1.5 appears as 1.500. MC is listed on purpose to show that a text
    // column is passed over.
    core::SetupGridFooter(grid, QStringLiteral("BM"), QStringLiteral("MJSL,MC"));
    EXPECT_EQ(grid.footerText(0), QStringLiteral("合计(记录:1)"));
    EXPECT_EQ(grid.footerText(3), QStringLiteral("1.500"));
    EXPECT_EQ(grid.footerText(1), QString()); // not a number column

    // ZK_ is only part of a field name, so it reaches ZK_LS but not LSJ.
    core::SetColumnsReadOnly(grid, QStringLiteral("ZK_"), true, Qt::blue);
    EXPECT_TRUE(grid.gridColumn(7).column.readOnly);
    EXPECT_FALSE(grid.gridColumn(5).column.readOnly);
    // No field is named in this call: the blue given above is what picks the columns out again.
    core::SetBlueColumnsReadOnly(grid, false);
    EXPECT_FALSE(grid.gridColumn(7).column.readOnly);
}

// A result table's fields by kind, before the table has rows.
TEST_P(GridLayouts, FieldsOfAResultTableByKind)
{
    // Without a table name or keys, the dataset's columns can only come from AddField.
    db::Dataset result(c(), QString(), {});
    std::vector<ui::DataGridColumn> cols;
    // Row B has no label, so the title falls back to the field name. Decimals get two places. A
    // date-time of size 10 is treated as a date, one of size 19 is not. Kind 2 is refused, and so
    // is the second A, because the name is taken.
    const struct {
        const char *name, *label;
        bool visible;
        int width, size, kind;
        bool added;
        const char *title;
        int decimals;
        bool date;
    } cases[] = {
        {"A", "名称", true, 80, 20, core::FieldText, true, "名称", -1, false},
        {"B", "", true, 0, 0, core::FieldInteger, true, "B", -1, false},
        {"C", "销售出库|金额", false, 0, 0, core::FieldDecimal, true, "销售出库|金额", 2, false},
        {"D", "日期", true, 0, 0, core::FieldDate, true, "日期", -1, true},
        {"E", "开单日期", true, 0, 10, core::FieldDateTime, true, "开单日期", -1, true},
        {"F", "时间", true, 0, 19, core::FieldDateTime, true, "时间", -1, false},
        {"G", "其它", true, 0, 0, 2, false, "", -1, false},
        {"A", "又一个", true, 0, 0, core::FieldText, false, "", -1, false},
    };
    for (const auto &k : cases) {
        const std::size_t before = cols.size();
        EXPECT_EQ(core::AddField(result, cols, QLatin1String(k.name), QString::fromUtf8(k.label), k.visible, k.width, k.size, k.kind),
                  k.added)
            << k.name;
        // An assertion that stops the test, because cols.back() below would otherwise describe the
        // wrong column.
        ASSERT_EQ(cols.size(), before + (k.added ? 1 : 0)) << k.name;
        if (!k.added)
            continue;
        const ui::DataGridColumn &gc = cols.back();
        EXPECT_EQ(gc.column.field, QLatin1String(k.name));
        EXPECT_EQ(gc.column.title, QString::fromUtf8(k.title)) << k.name;
        EXPECT_EQ(gc.visible, k.visible) << k.name;
        EXPECT_EQ(gc.width, k.width) << k.name;
        EXPECT_EQ(gc.decimals, k.decimals) << k.name;
        EXPECT_EQ(gc.date, k.date) << k.name;
    }
    // Hidden C is listed as well: visibility concerns the grid column, not the table. The two
    // refused fields left no trace.
    EXPECT_EQ(result.columns(), (QStringList{"A", "B", "C", "D", "E", "F"}));
    result.appendRow();
    EXPECT_FALSE(core::AddField(result, cols, QStringLiteral("H"), {}, true, 0, 0, core::FieldText)) << "a table with rows";
}

// Typed text of the decimal fields goes through the number entry; other
// fields and decimal columns tagged 2 or above are left to the grid.
TEST_P(GridLayouts, DecimalFieldsTakeTypedTextThroughTheNumberEntry)
{
    core::ApplyGridLayout(grid, QString(), QString(), ctx);
    // Set before SetBcdOnSetText, so that LSJ is already tagged when the typed-text handling is
    // attached.
    grid.editColumn(5).tag = 2; // LSJ
    int edits = 0;
    grid.datasetModel()->onEdited = [&](int, const QString &) { ++edits; };
    core::SetBcdOnSetText(grid, core::numberEntry);
    ScopedScriptedDialogs dialogs;
    // The cases build on each other: stored is the value left in the row, and edits is the running
    // total of accepted changes. For example 2.125 fits the three places of MJSL and raises the
    // total to 1, then 3.456 exceeds the two places of JHJ, so 2.25 stays and the total does too.
    const struct {
        int column;
        const char *text;
        const char *message; // empty: taken
        const char *stored;
        int edits;
    } cases[] = {
        {3, "1.2345", "对于[MJSL]的值[1.2345],其小数部分超出允许范围！", "1.5", 0},
        {3, "abc", "[MJSL]的值[abc]不是合法的数字！", "1.5", 0},
        {3, "2.125", "", "2.125", 1},
        {4, "3.456", "对于[JHJ]的值[3.456],其小数部分超出允许范围！", "2.25", 1},
        {4, "", "", "0", 2}, // empty: no value
        {5, "3.456", "", "3.456", 3}, // tagged 2: the grid stores what it gets
        {1, "1.2345", "", "1.2345", 4}, // a text field
    };
    for (const auto &k : cases) {
        if (*k.message)
            dialogs->expectMessage(QString::fromUtf8(k.message), ui::Button::Ok);
        // Setting the edit role on the model stands in for an operator typing into the cell.
        grid.model()->setData(grid.model()->index(0, k.column), QString::fromLatin1(k.text), Qt::EditRole);
        EXPECT_EQ(QString::number(ds->value(0, grid.fieldName(k.column)).toDouble(), 'g', 10), QLatin1String(k.stored))
            << k.column << " " << k.text;
        EXPECT_EQ(edits, k.edits) << k.column << " " << k.text;
    }
    EXPECT_EQ(ds->value(0, "MJSL").typeId(), QMetaType::Double) << "stored as the number, not the text";
    // Tells a cleared field from a zero, which the loop cannot do because a null also converts to
    // 0.
    EXPECT_TRUE(ds->value(0, "JHJ").isNull());
    dialogs->verifyAllConsumed();
    // Drops the edits unsaved, so the table keeps the row written by prepare().
    ds->cancelChanges();
}

TEST_P(GridLayouts, ColumnSetupCreatesSavesClearsAndGuardsTheFrozenCount)
{
    // This tag takes BM out of the setup list, so row r of the dialog describes grid column r + 1.
    // Row 1 is therefore SX01, with the width of 77 set below, and row 4 is LSJ.
    grid.editColumn(0).tag = 1; // never set up
    grid.applyColumns();
    grid.setColumnWidth(2, 77);
    ctx.hideCost = true;
    bool granted = false;
    // Stands in for the rights check and returns true while the right is missing. It shows the
    // message only when it is given a window, so a call with null asks silently.
    auto lacks = [&](QWidget *w, const QString &code) {
        EXPECT_EQ(code, QStringLiteral("SetupBL"));
        if (!granted && w)
            ui::dialogs().message(w, {QStringLiteral("对不起，您没有[表栏设置]！"), QStringLiteral("提示："), ui::Icon::Warning});
        return !granted;
    };
    ScopedScriptedDialogs dialogs;
    {
        TFormSetDisplayStyle f(grid, QStringLiteral("SP"), QStringLiteral("[LSJ]"), ctx, lacks);
        db::Dataset &rows = f.rows();
        ASSERT_EQ(rows.rowCount(), grid.columnCountShown() - 1);
        EXPECT_EQ(rows.value(0, QStringLiteral("XH")).toInt(), 1);
        EXPECT_EQ(rows.value(1, QStringLiteral("DisplayWidth")).toInt(), 77);
        // Ticking a cost column is refused silently.
        const QModelIndex lsj = f.rowGrid().model()->index(4, 4); // XH 5: LSJ
        // Written straight into the row so that the box starts unticked; the tick that follows
        // goes through the grid model, where LSJ is refused as an extra cost field while hideCost
        // is set.
        rows.setValue(4, QStringLiteral("AllowDisplay"), QStringLiteral("F"));
        f.rowGrid().model()->setData(lsj, Qt::Checked, Qt::CheckStateRole);
        EXPECT_EQ(rows.value(4, QStringLiteral("AllowDisplay")).toString(), QStringLiteral("F"));
        rows.setValue(0, QStringLiteral("DisplayName_New"), QStringLiteral("品名"));

        // Two saves follow: the first is refused for lack of the right, the second succeeds once
        // granted is true.
        dialogs->expectMessage(QStringLiteral("对不起，您没有[表栏设置]！"), ui::Button::Ok)
            .expectMessage(QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Button::Ok);
        f.tbSaveClick();
        granted = true;
        f.tbSaveClick();
        EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from GG_TB_GS where CZYBM='0007' and BBName='SP'")).toInt(),
                  grid.columnCountShown() - 1);
        EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from GG_TB_LS where CZYBM='0007'")).toInt(), 1);

        // Too few columns shown for the frozen count keeps the dialog open.
        for (int r = 0; r < rows.rowCount(); ++r)
            rows.setValue(r, QStringLiteral("AllowDisplay"), r < 3 ? QStringLiteral("T") : QStringLiteral("F"));
        // Freezing three columns requires at least four shown, and only three rows are ticked.
        // With two frozen, three are enough and the dialog can close.
        f.frozenEdit()->setText(QStringLiteral("3"));
        dialogs->expectMessage(QStringLiteral("显示列不能少于4！"), ui::Button::Ok);
        EXPECT_FALSE(f.canClose());
        f.frozenEdit()->setText(QStringLiteral("2"));
        f.accept();
        // Accepting applies the edited rows to the grid at once, without another ApplyGridLayout
        // call.
        EXPECT_EQ(grid.gridColumn(1).column.title, QStringLiteral("品名"));
        EXPECT_EQ(grid.frozenColumns(), 2);
        EXPECT_TRUE(grid.isColumnHidden(5));
        EXPECT_FALSE(grid.isColumnHidden(3));
    }
    {
        // Rows exist now: widths follow the grid; clearing drops them all.
        TFormSetDisplayStyle f(grid, QStringLiteral("SP"), QString(), ctx, lacks);
        EXPECT_EQ(f.rows().rowCount(), grid.columnCountShown() - 1);
        dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
        // Only the save is expected to show a message. After clear and save, both the column rows
        // and the frozen count are gone from the tables.
        f.tbClearClick();
        f.tbSaveClick();
        EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from GG_TB_GS where CZYBM='0007'")).toInt(), 0);
        EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from GG_TB_LS where CZYBM='0007'")).toInt(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, GridLayouts, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

TEST(EnableEditors, ByTag)
{
    QWidget w;
    auto *low = new QLineEdit(&w);
    auto *high = new QPushButton(&w);
    // The line edit has no tag and stays below the limit of 3, so it is left alone; the button
    // with 5 is switched off.
    high->setProperty("tag", 5);
    core::EnableEditors(&w, false, 3);
    EXPECT_TRUE(low->isEnabled());
    EXPECT_FALSE(high->isEnabled());
}

} // namespace
