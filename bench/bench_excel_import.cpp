// Importing 100,000 goods from an .xlsx sheet (reading the workbook, the
// mapping, checking every row, the goods rules of the import with the
// initials of each name, and the save) against raw prepared INSERTs of the
// same rows in one transaction, on SQLite.
#include "masterdata/GoodsRules.h"
#include "masterdata/ImportData.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/excel/SheetReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

namespace {

// Times two ways of filling BM_SP with kGoods rows, and main prints the first as a ratio of the
// second. code() and name() give both ways the same values; sheetFile() puts them into a workbook
// once, and openFresh() rebuilds the database with the clock paused. The import goes from workbook
// to SheetData to a Dataset and then to the save, while the raw way binds the values straight into
// its inserts.
const int kGoods = benchSize(100000, 500);

// Made on the first call and removed with its files when statics are destroyed at exit.
QTemporaryDir &home()
{
    static QTemporaryDir d;
    return d;
}

// Pads to six digits, so 0 gives 01000000 and 42 gives 01000042. The leading 01 is also the value
// given to fillNewRow and to LB in the raw insert.
QString code(int i)
{
    return QStringLiteral("01%1").arg(i, 6, 10, QLatin1Char('0'));
}
QString name(int i)
{
    static const QStringList names{QStringLiteral("红苹果"), QStringLiteral("香蕉"), QStringLiteral("可口可乐"), QStringLiteral("纯棉毛巾")};
    return names[i % 4] + QString::number(i);
}

// The lambda runs on the first call only; later calls return the stored path without writing
// again.
const QString &sheetFile()
{
    static const QString file = [] {
        const QString f = home().filePath(QStringLiteral("goods.xlsx"));
        lxw_workbook *book = workbook_new(QFile::encodeName(f).constData());
        lxw_worksheet *s = workbook_add_worksheet(book, "Sheet1");
        // The same four titles stand in the items of BM_ExcelImport and have to stay equal to
        // them.
        const char *headers[] = {"编码", "名称", "条码", "定价"};
        for (int c = 0; c < 4; ++c)
            worksheet_write_string(s, 0, lxw_col_t(c), headers[c], nullptr);
        for (int i = 0; i < kGoods; ++i) {
            // Row 0 holds the titles, so goods i sits on row i + 1.
            const lxw_row_t r = lxw_row_t(i + 1);
            worksheet_write_string(s, r, 0, code(i).toUtf8().constData(), nullptr);
            worksheet_write_string(s, r, 1, name(i).toUtf8().constData(), nullptr);
            // 69 and eleven digits make 13 characters: 42 gives 6900000000042. BM_RawInsert builds
            // the same text.
            worksheet_write_string(s, r, 2, QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')).toUtf8().constData(), nullptr);
            worksheet_write_number(s, r, 3, 10 + i % 50, nullptr);
        }
        // Writes the file out and frees the book, so the path must not be read before this.
        workbook_close(book);
        return f;
    }();
    return file;
}

// Closes before removing, since an open database file may not be deletable. A missing file on the
// first run does no harm, as the result of the removal is not used.
void openFresh(db::Connection &c, const QString &file)
{
    db::ConnectionParams p;
    p.file = home().filePath(file);
    c.close();
    QFile::remove(p.file);
    c.open(p);
    c.exec(QStringLiteral("create table BM_SP(BM varchar(30) primary key, TM varchar(50), MC varchar(50), JP varchar(50), "
                          "LB varchar(10), PRICE numeric(16,4), ZK_JH numeric(16,4), QY_FLAG varchar(1))"));
    c.exec(QStringLiteral("create table GG_TB_MX(TableName varchar(50), XH int, MC varchar(50), LX varchar(20), KD int, XSW int)"));
    c.exec(QStringLiteral("create table GG_HZ(HZ varchar(2) primary key, SZM varchar(1))"));
    // Each entry becomes one row with XH counted from 1, and the third text is turned into the
    // number for KD: BM gives XH 1 and KD 30.
    const char *columns[][3] = {{"BM", "varchar", "30"}, {"TM", "varchar", "50"}, {"MC", "varchar", "50"}, {"PRICE", "numeric", "16"}};
    for (int i = 0; i < 4; ++i)
        c.exec(QStringLiteral("insert into GG_TB_MX values('BM_SP',?,?,?,?,4)"),
               {i + 1, QLatin1String(columns[i][0]), QLatin1String(columns[i][1]), QString::fromLatin1(columns[i][2]).toInt()});
}

void BM_ExcelImport(benchmark::State &state)
{
    // Called ahead of the loop so that writing the workbook is not timed.
    sheetFile();
    db::Connection c;
    const std::vector<masterdata::ImportItem> items{{1, QStringLiteral("BM"), QStringLiteral("商品编码"), QStringLiteral("编码"), true},
                                                    {2, QStringLiteral("MC"), QStringLiteral("商品名称"), QStringLiteral("名称"), true},
                                                    {3, QStringLiteral("TM"), QStringLiteral("商品条码"), QStringLiteral("条码"), true},
                                                    {4, QStringLiteral("PRICE"), QStringLiteral("定价"), QStringLiteral("定价"), true}};
    for (auto _ : state) {
        state.PauseTiming();
        // The codes repeat in each run and BM is the primary key, so rows left from an earlier run
        // would make the inserts fail.
        openFresh(c, QStringLiteral("import.db"));
        state.ResumeTiming();
        excel::SheetReader reader(sheetFile());
        const excel::SheetData sheet = reader.read(QStringLiteral("Sheet1"));
        db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
        // The false condition fetches no rows, so the dataset starts empty but still gets its
        // columns from the query.
        goods.load(QStringLiteral("select * from BM_SP where 1=0"));
        masterdata::GoodsRules rules(c, goods, {});
        rules.setImportMode(true);
        // The callback supplies the target row for an imported line: it appends one, fills it for
        // 01 and hands back its index.
        masterdata::importRows(c, sheet, items, goods, [&] {
            const int row = goods.appendRow();
            rules.fillNewRow(row, QStringLiteral("01"));
            return row;
        });
        rules.save();
    }
}

void BM_RawInsert(benchmark::State &state)
{
    db::Connection c;
    for (auto _ : state) {
        state.PauseTiming();
        openFresh(c, QStringLiteral("raw.db"));
        state.ResumeTiming();
        // Without the shared transaction SQLite would commit every insert by itself, and the
        // baseline would measure commits.
        db::runInTransaction(c, [&] {
            for (int i = 0; i < kGoods; ++i)
                c.exec(QStringLiteral("insert into BM_SP(BM,MC,TM,PRICE,LB,QY_FLAG) values(?,?,?,?,?,?)"),
                       {code(i), name(i), QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')), 10 + i % 50, QStringLiteral("01"),
                        QStringLiteral("T")});
        });
    }
}

BENCHMARK(BM_ExcelImport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RatioReporter reporter("BM_ExcelImport", "BM_RawInsert");
    return reporter.runAndPrint(argc, argv, "excel import / raw insert");
}
