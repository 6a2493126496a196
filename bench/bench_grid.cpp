// Loads 100,000 goods rows into the data grid with a saved layout, footers
// and two-level titles and scrolls from top to bottom, against filling a
// plain QStandardItemModel with the same rows and scrolling a plain view.
#include "core/GridLayouts.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Compares loading, showing and scrolling the goods in a ui::DataGrid with doing so in a
// QTableView over a QStandardItemModel. main selects the offscreen platform, creates the
// application and builds the database once; each benchmark then opens its own connection to that
// file. Every iteration makes its data and widget from nothing, so loading, painting and teardown
// are all timed. Both finish with scrollDown(), which asks the same number of repaints of either
// view.
const int kRows = benchSize(100000, 2000);
const int kSteps = benchSize(200, 20); // repaints on the way down
const char *kFields[] = {"BM", "TM", "MC", "LB", "JLDW", "PRICE", "JHJ", "PFJ", "LSJ", "MJSL"};
// Matched to kFields by position, so the two lists must change together. The bar splits an upper
// title from a lower one: the four price columns share 价格.
const char *kTitles[] = {"编码", "条码", "名称", "类别", "单位", "价格|定价", "价格|进货价", "价格|批发价", "价格|零售价", "每件数量"};

QTemporaryDir &home()
{
    static QTemporaryDir d;
    return d;
}

// The one place that names the file, so that the builder and both benchmarks open the same
// database.
db::ConnectionParams params()
{
    db::ConnectionParams p;
    p.file = home().filePath(QStringLiteral("grid.db"));
    return p;
}

// Meant to run once per process, as the create statements would fail on tables that already exist.
void buildDatabase()
{
    db::Connection c;
    c.open(params());
    c.exec(QStringLiteral("create table BM_SP(BM varchar(30) primary key, TM varchar(50), MC varchar(50), LB varchar(10), "
                          "JLDW varchar(10), PRICE numeric(16,4), JHJ numeric(16,4), PFJ numeric(16,4), LSJ numeric(16,4), "
                          "MJSL numeric(16,4))"));
    c.exec(QStringLiteral("create table GG_TB_GS(CZYBM varchar(20), BBName varchar(50), XH int, DisplayName_Old varchar(50), "
                          "DisplayName_New varchar(50), DisplayWidth int, AllowDisplay varchar(1), primary key(CZYBM,BBName,XH))"));
    c.exec(QStringLiteral("create table GG_TB_LS(CZYBM varchar(20), BBName varchar(50), LS int, primary key(CZYBM,BBName))"));
    c.exec(QStringLiteral("create table GG_TB_XS(XH int primary key, XM varchar(50), XSW int, FW varchar(200))"));
    db::runInTransaction(c, [&] {
        // The field lists have a comma at both ends too, so a field can be looked up as ,LSJ,
        // without hitting part of a longer name.
        c.exec(QStringLiteral("insert into GG_TB_XS values(1,'数量',3,',MJSL,'),(2,'单价',2,',PRICE,JHJ,PFJ,LSJ,')"));
        // One layout row per column, XH 0 to 9, with widths 60 to 69. Only XH 2 carries a new
        // title, 品名. The keys 0001 and SP must match the operator code and layout name used in
        // BM_Grid.
        for (int x = 0; x < 10; ++x)
            c.exec(QStringLiteral("insert into GG_TB_GS values('0001','SP',?,'',?,?,'T')"),
                   {x, x == 2 ? QStringLiteral("品名") : QString(), 60 + x});
        c.exec(QStringLiteral("insert into GG_TB_LS values('0001','SP',2)"));
        QSqlQuery q = c.prepare(QStringLiteral("insert into BM_SP values(?,?,?,?,?,?,?,?,?,?)"));
        for (int i = 0; i < kRows; ++i) {
            // Prices repeat after 997 rows and run from 1 to 369.52: row 1000 gives 1 + 3 * 0.37 =
            // 2.11. JHJ and PFJ are 70 and 90 percent of it.
            const double price = 1 + (i % 997) * 0.37;
            c.execPrepared(q, {QStringLiteral("SP%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')),
                               QStringLiteral("商品%1").arg(i), QStringLiteral("%1").arg(i % 50, 2, 10, QLatin1Char('0')),
                               QStringLiteral("个"), price, price * 0.7, price * 0.9, price, double(1 + i % 12)});
        }
    });
}

// Both ends are included, so 200 steps make 201 positions, from the top row to exactly the
// maximum.
void scrollDown(QTableView &v)
{
    QScrollBar *bar = v.verticalScrollBar();
    for (int s = 0; s <= kSteps; ++s) {
        // Multiplied in 64 bits because the maximum times the step can pass the range of int: with
        // 200 steps that happens above roughly 10.7 million.
        bar->setValue(int(qint64(bar->maximum()) * s / kSteps));
        // repaint() paints at once, whereas update() would let Qt merge the steps into fewer
        // paints.
        v.viewport()->repaint();
    }
}

void BM_Grid(benchmark::State &state)
{
    db::Connection c;
    c.open(params());
    // The context holds a pointer to the connection, so both live outside the loop and outlast
    // every grid.
    core::GridLayoutContext ctx;
    ctx.connection = &c;
    ctx.operatorCode = QStringLiteral("0001");
    for (auto _ : state) {
        // Declared before the grid, so the grid is destroyed while its dataset still exists.
        db::Dataset ds(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
        ds.load(QStringLiteral("select BM,TM,MC,LB,JLDW,PRICE,JHJ,PFJ,LSJ,MJSL from BM_SP order by BM"));
        ui::DataGrid grid;
        std::vector<ui::DataGridColumn> cols;
        for (int i = 0; i < 10; ++i) {
            ui::DataGridColumn gc;
            gc.column.field = QLatin1String(kFields[i]);
            gc.column.title = QString::fromUtf8(kTitles[i]);
            cols.push_back(gc);
        }
        grid.setDataset(ds, cols);
        // Applies the layout stored under SP for the operator to the columns just set, which is
        // why it follows setDataset.
        core::ApplyGridLayout(grid, QStringLiteral("SP"), QString(), ctx);
        core::SetupGridFooter(grid, QStringLiteral("BM"), QStringLiteral("PRICE,JHJ,PFJ,LSJ,MJSL"));
        grid.resize(1000, 700);
        grid.show();
        scrollDown(grid);
        // Index 5 is PRICE in kFields, one of the footer columns named above.
        benchmark::DoNotOptimize(grid.footerText(5));
    }
}

void BM_PlainModel(benchmark::State &state)
{
    db::Connection c;
    c.open(params());
    for (auto _ : state) {
        QStandardItemModel model;
        model.setColumnCount(10);
        db::Rows r = c.query(QStringLiteral("select BM,TM,MC,LB,JLDW,PRICE,JHJ,PFJ,LSJ,MJSL from BM_SP order by BM"));
        int row = 0;
        while (r.next()) {
            QList<QStandardItem *> items;
            items.reserve(10);
            for (int i = 0; i < 10; ++i)
                items << new QStandardItem(r.value(i).toString());
            // The model takes ownership of the items, so they are not deleted here.
            model.appendRow(items);
            ++row;
        }
        QTableView view;
        // The view does not own the model; being declared later, it is destroyed first.
        view.setModel(&model);
        view.resize(1000, 700);
        view.show();
        scrollDown(view);
        benchmark::DoNotOptimize(row);
    }
}

} // namespace

BENCHMARK(BM_Grid)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlainModel)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    // Has to be set before the application object, which picks its platform plugin when
    // constructed. It lets the widgets paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    buildDatabase();
    RatioReporter reporter("BM_Grid", "BM_PlainModel");
    return reporter.runAndPrint(argc, argv, "grid / plain model");
}
