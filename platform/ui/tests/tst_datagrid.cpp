// The data grid's titles, footers and frozen columns, the tab strip of child
// windows and window placement.
#include "platform/ui/DataGrid.h"
#include "platform/ui/FormTabs.h"
#include "testing/ScriptedDialogs.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Three rows are appended in memory over a connection the fixture never opens. BM runs "00", "01",
// "02", MC is left unset, and the values of SL and JE are the ones the footer and sorting tests
// calculate with.
struct GridFixture : ::testing::Test {
    GridFixture() : ds(conn, QStringLiteral("SP"), {QStringLiteral("BM")})
    {
        ds.setColumns({QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("SL"), QStringLiteral("JE")});
        const double rows[][2] = {{1.5, 10.25}, {2, 20.5}, {0.125, 0.1}};
        for (int r = 0; r < 3; ++r) {
            ds.appendRow();
            ds.setValue(r, QStringLiteral("BM"), QStringLiteral("0%1").arg(r));
            ds.setValue(r, QStringLiteral("SL"), rows[r][0]);
            ds.setValue(r, QStringLiteral("JE"), rows[r][1]);
        }
    }
    std::vector<ui::DataGridColumn> columns(bool twoLevel)
    {
        // The two-level form differs only in the titles of SL and JE, which share the part before
        // the bar. Fields, decimals and footers stay the same, so two grids built from the two
        // forms can be compared by their headers alone.
        std::vector<ui::DataGridColumn> cols(4);
        cols[0].column = {QStringLiteral("BM"), QStringLiteral("编码")};
        cols[0].footer = ui::FooterKind::Count;
        cols[1].column = {QStringLiteral("MC"), QStringLiteral("名称")};
        cols[2].column = {QStringLiteral("SL"), twoLevel ? QStringLiteral("销售|数量") : QStringLiteral("数量")};
        cols[2].decimals = 3;
        cols[2].footer = ui::FooterKind::Sum;
        cols[3].column = {QStringLiteral("JE"), twoLevel ? QStringLiteral("销售|金额") : QStringLiteral("金额")};
        cols[3].decimals = 2;
        cols[3].footer = ui::FooterKind::Sum;
        return cols;
    }
    // Declared before the dataset, which is constructed with it: members are built in this order
    // and destroyed in the reverse one.
    db::Connection conn;
    db::Dataset ds;
};

TEST_F(GridFixture, FootersSumAndCountAndFollowEdits)
{
    ui::DataGrid grid;
    grid.setDataset(ds, columns(false));
    grid.resize(500, 300);
    grid.show();
    EXPECT_TRUE(grid.footerVisible());
    EXPECT_EQ(grid.footerText(0), QStringLiteral("合计(记录:3)"));
    EXPECT_EQ(grid.footerText(1), QString());
    // 1.5 + 2 + 0.125 = 3.625, with the three decimals of the column.
    EXPECT_EQ(grid.footerText(2), QStringLiteral("3.625"));
    // 10.25 + 20.5 + 0.1 = 30.85, with two decimals.
    EXPECT_EQ(grid.footerText(3), QStringLiteral("30.85"));
    EXPECT_EQ(grid.model()->data(grid.model()->index(2, 2)).toString(), QStringLiteral("0.125"));
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 3)).toString(), QStringLiteral("10.25"));
    // JE of row 0 drops from 10.25 to 1, so the sum becomes 1 + 20.5 + 0.1 = 21.6, shown as
    // "21.60". The appended row has no JE and only raises the record count to 4.
    ds.setValue(0, QStringLiteral("JE"), 1.0);
    ds.appendRow();
    // The events run before the footers are read, so the test does not require them to be up to
    // date right after an edit.
    QApplication::processEvents();
    EXPECT_EQ(grid.footerText(3), QStringLiteral("21.60"));
    EXPECT_EQ(grid.footerText(0), QStringLiteral("合计(记录:4)"));
    // A footer the owner gives stays through edits.
    grid.editColumn(1).footer = ui::FooterKind::Text;
    grid.applyColumns();
    grid.setFooterText(QStringLiteral("MC"), QStringLiteral("共[4]个品种"));
    // An edit in another column after the text was set: the new total must not overwrite the
    // owner's text.
    ds.setValue(1, QStringLiteral("JE"), 2.0);
    QApplication::processEvents();
    EXPECT_EQ(grid.footerText(1), QStringLiteral("共[4]个品种"));
    // The footer sits between the rows and the scroll bar.
    QWidget *footer = grid.findChild<QWidget *>(QStringLiteral("footer"));
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(footer->isVisible());
    // QRect's bottom() is top + height - 1, so the + 1 names the first pixel line below the
    // viewport: the footer touches the rows without gap or overlap.
    EXPECT_EQ(footer->geometry().top(), grid.viewport()->geometry().bottom() + 1);
}

TEST_F(GridFixture, TwoLevelTitlesTakeTwoLines)
{
    // Both grids show the same dataset and differ only in their titles. The header heights are
    // compared with each other, not with a pixel count, which would depend on the font.
    ui::DataGrid one, two;
    one.setDataset(ds, columns(false));
    two.setDataset(ds, columns(true));
    EXPECT_GT(two.horizontalHeader()->sizeHint().height(), one.horizontalHeader()->sizeHint().height());
    two.resize(500, 300);
    two.show();
    QApplication::processEvents();
    QPixmap shot = two.grab(); // paints the shared upper cell without failing
    EXPECT_FALSE(shot.isNull());
}

TEST_F(GridFixture, FrozenColumnsAndColumnChanges)
{
    ui::DataGrid grid;
    grid.setDataset(ds, columns(false));
    grid.resize(400, 200);
    grid.show();
    grid.setFrozenColumns(2);
    EXPECT_EQ(grid.frozenColumns(), 2);
    // The frozen columns are shown by a table view that is a child of the grid. It is found by
    // type alone, so another QTableView inside the grid would confuse this lookup and the last
    // check of the test.
    auto *frozen = grid.findChild<QTableView *>();
    ASSERT_NE(frozen, nullptr);
    EXPECT_FALSE(frozen->isColumnHidden(1));
    EXPECT_TRUE(frozen->isColumnHidden(2));
    // A double click on a frozen cell is the grid's own: windows open what the row lists.
    int doubleClicks = 0;
    // Only double clicks that arrive with row 0 count, so a signal naming another row fails the
    // check below as a missing one does.
    QObject::connect(&grid, &QAbstractItemView::doubleClicked, [&](const QModelIndex &i) { doubleClicks += i.row() == 0; });
    const QRect cell = frozen->visualRect(frozen->model()->index(0, 1));
    // A plain click comes first, as it does for a user; together with the double click it must
    // give exactly one signal.
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(doubleClicks, 1);
    {
        // Scrolled to the right, each footer cell stays under its column's
        // cells: the frozen ones where the frozen view shows them, the others
        // moved with the rows.
        for (int c = 0; c < 4; ++c)
            grid.setColumnWidth(c, 150);
        // Four columns of 150 need 600 pixels in a grid 400 wide. The events run first so that the
        // scroll bar's maximum, read next, reflects the new widths.
        QApplication::processEvents();
        grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
        QApplication::processEvents();
        // Without any scrolling the positions below would agree trivially, so the test stops here
        // if the bar did not move.
        ASSERT_GT(grid.horizontalScrollBar()->value(), 0);
        for (int c = 0; c < 2; ++c) {
            const QRect at = frozen->visualRect(frozen->model()->index(0, c));
            // A span is the left edge and the width of the footer cell. For a frozen column the
            // left edge is compared with the frozen view, since the grid's own cells have scrolled
            // away.
            EXPECT_EQ(grid.footerCellSpan(c), std::make_pair(at.left(), 150)) << c;
        }
        const QRect at = grid.visualRect(grid.model()->index(0, 3));
        EXPECT_EQ(grid.footerCellSpan(3), std::make_pair(at.left(), 150));
        // Two frozen columns of 150 each.
        EXPECT_EQ(grid.frozenWidth(), 300);
        QPixmap shot = grid.grab(); // paints the footer clipped at the frozen columns
        EXPECT_FALSE(shot.isNull());
        grid.horizontalScrollBar()->setValue(0);
    }
    grid.setColumnShown(1, false);
    grid.setColumnTitle(2, QStringLiteral("件数"));
    EXPECT_TRUE(grid.isColumnHidden(1)); // a title change keeps the visibility
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("件数"));
    grid.setColumnReadOnly(2, true);
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 2)) & Qt::ItemIsEditable);
    grid.setFrozenColumns(0);
    // No events run between the call and this check, so the frozen view must leave the grid's
    // children at once. The pointer taken above is not used from here on.
    EXPECT_EQ(grid.findChild<QTableView *>(), nullptr);
}

TEST_F(GridFixture, TitleClickSortsTheFetchedRows)
{
    ui::DataGrid grid;
    grid.setDataset(ds, columns(false));
    // JE holds 10.25, 20.5 and 0.1, so ascending order lists dataset rows 2, 0, 1 and a second
    // click on the same title turns that into 1, 0, 2.
    ASSERT_TRUE(grid.sortByColumn(3));
    EXPECT_EQ(grid.sortOrder(), Qt::AscendingOrder);
    EXPECT_EQ(grid.datasetRow(0), 2); // JE 0.1 first
    // viewRow is the inverse of datasetRow: dataset row 2 now stands at the top.
    EXPECT_EQ(grid.viewRow(2), 0);
    ASSERT_TRUE(grid.sortByColumn(3));
    EXPECT_EQ(grid.sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(grid.datasetRow(0), 1);
    ASSERT_TRUE(grid.sortByColumn(0)); // another column starts ascending
    EXPECT_EQ(grid.sortOrder(), Qt::AscendingOrder);
    EXPECT_EQ(grid.datasetRow(0), 0);
    // The grid has four columns, so index 9 is refused.
    EXPECT_FALSE(grid.sortByColumn(9));
    EXPECT_EQ(ds.hasChanges(), true); // the rows themselves are untouched (still the appended ones)
    EXPECT_EQ(ds.value(0, QStringLiteral("BM")).toString(), QStringLiteral("00"));
}

// A cell's editor takes only what its column can hold, typed key by key:
// no letters in a number, no more places or digits than the column has, no
// text beyond its width.
TEST(GridEditors, TypedInputIsHeldToTheColumn)
{
    // Declared before the connection, so the directory is removed only after the connection object
    // is gone.
    QTemporaryDir dir;
    db::Connection c;
    db::ConnectionParams p;
    p.file = dir.filePath(QStringLiteral("grid.db"));
    c.open(p);
    // The limits the cases below run into: five characters in MC, ten in BM, and in PRICE six
    // digits of which two are decimals, which leaves four before the point.
    c.exec(QStringLiteral("create table SP(BM varchar(10) not null primary key, MC varchar(5), PRICE numeric(6,2), SL integer)"));
    // MC, PRICE and SL stay null here. Ordered by BM this is row 0, and the filled record is row
    // 1.
    c.exec(QStringLiteral("insert into SP(BM) values('01')"));
    c.exec(QStringLiteral("insert into SP(BM,MC,PRICE,SL) values('02','名',12.5,3)"));
    db::Dataset ds(c, QStringLiteral("SP"), {QStringLiteral("BM")});
    ds.load(QStringLiteral("select * from SP order by BM"));
    ui::DataGrid grid;
    std::vector<ui::DataGridColumn> cols(4);
    const char *fields[] = {"BM", "MC", "PRICE", "SL"};
    for (int i = 0; i < 4; ++i)
        cols[std::size_t(i)].column = {QString::fromLatin1(fields[i]), QString::fromLatin1(fields[i])};
    grid.setDataset(ds, cols);
    // Makes the cell's editor through the delegate and adds the keys one at a time, so that each
    // is accepted or refused on its own as in real typing. The editor is not loaded from the cell,
    // so the text returned is just what it let through.
    auto typed = [&](int row, const char *field, const QString &keys) {
        const QModelIndex at = grid.model()->index(row, grid.columnOfField(QLatin1String(field)));
        std::unique_ptr<QWidget> e(grid.itemDelegate()->createEditor(grid.viewport(), QStyleOptionViewItem(), at));
        auto *line = qobject_cast<QLineEdit *>(e.get());
        if (!line)
            return QStringLiteral("<no line edit>");
        for (const QChar ch : keys)
            line->insert(QString(ch));
        return line->text();
    };
    // Texts are held to their width as typed.
    const struct {
        // The width counts characters, not bytes: MC keeps five Chinese characters just as it
        // keeps five Latin letters.
        const char *field, *keys, *shown;
    } cases[] = {{"MC", "中文五个字还有", "中文五个字"}, {"MC", "abcdefg", "abcde"}, {"BM", "0123456789AB", "0123456789"}};
    for (const auto &k : cases)
        EXPECT_EQ(typed(0, k.field, QString::fromUtf8(k.keys)), QString::fromUtf8(k.shown)) << k.field << " " << k.keys;
    // A number cell keeps every typed character; the commit takes a text
    // that fits, or refuses it by the column's caption and keeps the value.
    ScopedScriptedDialogs dialogs;
    const struct {
        // A null refusal means the commit is accepted; stored is the dataset's value afterwards.
        // The cases build on each other: PRICE of row 1 keeps 12.5 through four refusals and then
        // becomes -9999.99, which fills all six digits, the sign not counted. The text 1e5 is
        // refused although it can be read as a number, and 12.345 has one decimal too many.
        int row;
        const char *field, *keys, *refusal;
        QVariant stored;
    } numbers[] = {
        {1, "PRICE", "abc", "[PRICE]的值[abc]不是合法的数字！", 12.5},
        {1, "PRICE", "12.345", "对于[PRICE]的值[12.345],其小数部分超出允许范围！", 12.5},
        {1, "PRICE", "1e5", "[PRICE]的值[1e5]不是合法的数字！", 12.5},
        {1, "PRICE", "123456", "对于[PRICE]的值[123456],其整数部分超出允许范围！", 12.5},
        {1, "PRICE", "-9999.99", nullptr, -9999.99},
        {0, "PRICE", "7.5", nullptr, 7.5},
        {1, "SL", "3.5", "[SL]的值[3.5]不是合法的整数！", 3},
        {1, "SL", "-12", nullptr, -12},
    };
    for (const auto &k : numbers) {
        SCOPED_TRACE(std::string(k.field) + " " + k.keys);
        const QModelIndex at = grid.model()->index(k.row, grid.columnOfField(QLatin1String(k.field)));
        std::unique_ptr<QWidget> e(grid.itemDelegate()->createEditor(grid.viewport(), QStyleOptionViewItem(), at));
        auto *line = qobject_cast<QLineEdit *>(e.get());
        ASSERT_TRUE(line);
        // The editor is loaded first, as in a real edit, and then emptied, so the commit has an
        // old value to keep or replace.
        grid.itemDelegate()->setEditorData(line, at);
        line->clear();
        for (const QChar ch : QString::fromLatin1(k.keys))
            line->insert(QString(ch));
        EXPECT_EQ(line->text(), QString::fromLatin1(k.keys)) << "typed as it is";
        // The answer has to be queued before the commit, because the refusal box appears inside
        // setModelData.
        if (k.refusal)
            dialogs->expectMessage(QString::fromUtf8(k.refusal), QStringLiteral("提示"), ui::Button::Ok);
        grid.itemDelegate()->setModelData(line, grid.model(), at);
        // Fails when a queued refusal was never shown, that is when a bad text was accepted
        // silently.
        dialogs->verifyAllConsumed();
        EXPECT_EQ(ds.value(k.row, QLatin1String(k.field)).toDouble(), k.stored.toDouble());
    }
}

TEST(FormTabs, PagesFollowTheirWindows)
{
    QTabWidget pc;
    pc.addTab(new QWidget, QStringLiteral("导航"));
    // Two windows share a caption and only the first has an object name. The strip does not own
    // them; it holds guarded pointers.
    QWidget a, b, c;
    a.setObjectName(QStringLiteral("FormA"));
    a.setWindowTitle(QStringLiteral("销售单"));
    b.setWindowTitle(QStringLiteral("销售单"));
    c.setWindowTitle(QStringLiteral("商品"));
    for (QWidget *w : {&a, &b, &c})
        ui::addFormTab(&pc, w);
    ASSERT_EQ(pc.count(), 4);
    EXPECT_EQ(pc.widget(1)->objectName(), QStringLiteral("ts_FormA"));
    EXPECT_EQ(ui::formOfTab(&pc, 3), &c);
    EXPECT_EQ(ui::formOfTab(&pc, 0), nullptr);
    // Two windows with one caption: the page nearer the end is chosen.
    ui::activateFormTab(&pc, &a);
    // The pages are the navigator at 0, then a, b and c. The search runs from the end and compares
    // captions, so asking for a selects the page of b at 2.
    EXPECT_EQ(pc.currentIndex(), 2);
    // Closing the active page's window selects the one before.
    pc.setCurrentIndex(3);
    ui::removeFormTab(&pc, &c);
    EXPECT_EQ(pc.count(), 3);
    // Page 3 was active, so 3 - 1 = 2 is selected.
    EXPECT_EQ(pc.currentIndex(), 2);
    EXPECT_EQ(ui::formOfTab(&pc, 2), &b);
    // This time a page in front of the active one goes: b moves from page 2 to page 1, and its
    // page still leads to it.
    ui::removeFormTab(&pc, &a);
    EXPECT_EQ(ui::formOfTab(&pc, 1), &b);
}

TEST(FormPlacement, Modes)
{
    // The client width is odd on purpose of the arithmetic: (1001 - 300) / 2 is cut to 350. The
    // fill height of 600 differs from the client height of 700, so mode "F" shows which of the two
    // it uses.
    const ui::MainMetrics m{1001, 700, 600, 51};
    struct Case {
        const char *mode;
        QRect expected;
    };
    const Case cases[] = {
        {"C", QRect(350, 199, 300, 200)},
        {"L", QRect(350, 0, 300, 200)},
        {"F", QRect(0, 0, 1001, 600)},
        {"LT", QRect(0, 0, 300, 200)},
    };
    for (const Case &c : cases) {
        QWidget w;
        // Starts away from the origin, so that a mode which failed to move the window would be
        // noticed, "LT" included.
        w.setGeometry(5, 5, 300, 200);
        ui::placeForm(&w, QLatin1String(c.mode), QStringLiteral("H"), m);
        EXPECT_EQ(w.geometry(), c.expected) << c.mode;
    }
    QWidget w;
    ui::placeForm(&w, QStringLiteral("LT"), QStringLiteral("N"), m);
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
}

} // namespace
