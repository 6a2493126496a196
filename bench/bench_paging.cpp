// Paging the goods table of 100,000 rows through the list windows' paging,
// page 1 and the last, page 500, of 200 rows (with the record count each time), against
// the raw keyset query that loads the same rows when the last key of the
// page before is already known.
#include "accountsets/Dictionary.h"
#include "accountsets/SystemDatabase.h"
#include "core/BLL_1.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

// Must be a multiple of kPageSize, or the last page would not be full and the row count checks
// would fail.
const int kRows = benchSize(100000, 2000);
constexpr int kPageSize = 200;
const int kFarPage = kRows / kPageSize;

// The directory outlives the connection, as members are destroyed in reverse order.
struct Fixture {
    QTemporaryDir dir;
    db::Connection c;

    Fixture()
    {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("paging.db"));
        c.open(p);
        const zt::TableDef *t = zt::Dictionary::accountSet().table(QStringLiteral("BM_SP"));
        const zt::CreateStatements s = zt::createStatements(c.dialect(), t->tableName, t->columns);
        c.exec(s.createTable);
        for (const QString &after : s.after)
            c.exec(after);
        db::runInTransaction(c, [&] {
            QSqlQuery q = c.prepare(QStringLiteral("insert into BM_SP(BM,TM,MC,JP,LB,SX01,SX02,SX03,JLDW,PRICE,PFJ,LSJ,HYJ,QY_FLAG) "
                                                   "values(?,?,?,?,?,?,?,?,?,?,?,?,?,'T')"));
            for (int i = 0; i < kRows; ++i) {
                // The codes run without gaps and at a fixed width, so text order is number order.
                // BM_RawKeyset relies on this to work out a key from a row number.
                const QString bm = QStringLiteral("01%1").arg(i, 8, 10, QLatin1Char('0'));
                c.execPrepared(q, {bm, QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')), QStringLiteral("测试商品%1").arg(i),
                                   QStringLiteral("CSSP%1").arg(i), QStringLiteral("0101"), QStringLiteral("500克"),
                                   QStringLiteral("上海"), QStringLiteral("品牌"), QStringLiteral("袋"), 9.9, 8.5, 9.9, 9.5});
            }
        });
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The page number comes from the benchmark's argument. The dataset is made once outside the loop,
// and each iteration replaces its rows and asks for the record count again.
void BM_OpenPage(benchmark::State &state)
{
    Fixture &f = fixture();
    const int page = int(state.range(0));
    db::Dataset ds(f.c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    int records = 0, pages = 0;
    for (auto _ : state)
        BLL_1::OpenPage(f.c, ds, QStringLiteral("BM_SP"), QStringLiteral("BM"), records, pages, page, kPageSize);
    // Looks at the state left by the last iteration: a full page, and a count equal to all the
    // rows of the table.
    if (ds.rowCount() != kPageSize || records != kRows)
        state.SkipWithError("wrong page");
}

void BM_RawKeyset(benchmark::State &state)
{
    Fixture &f = fixture();
    const int page = int(state.range(0));
    // The key that ends the page before. For page 500 it is row 499 * 200 - 1 = 99799, so
    // 0100099799, and the query loads rows 99800 to 99999. Page 1 has no such key.
    const QString lastKey = QStringLiteral("01%1").arg((page - 1) * kPageSize - 1, 8, 10, QLatin1Char('0'));
    db::Dataset ds(f.c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    // Loads into the same kind of dataset as BM_OpenPage, so the ratio shows the cost of the count
    // and of finding the page, not of holding the rows.
    for (auto _ : state)
        ds.load(QStringLiteral("select * from BM_SP where BM>? order by BM LIMIT %1").arg(kPageSize), {lastKey});
    if (ds.rowCount() != kPageSize)
        state.SkipWithError("wrong page");
}

} // namespace

BENCHMARK(BM_OpenPage)->Arg(1)->Arg(kFarPage)->Unit(benchmark::kMillisecond);
// Registered for the far page alone, so page 1 is timed but never compared.
BENCHMARK(BM_RawKeyset)->Arg(kFarPage)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Takes the library's own options out of the arguments and must come before the benchmarks
    // run.
    benchmark::Initialize(&argc, argv);
    TimeKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The library adds the argument to the benchmark's name, as in BM_OpenPage/500, and the ratio
    // is looked up by these full names.
    const std::string far = "/" + std::to_string(kFarPage);
    const std::string label = "page " + std::to_string(kFarPage) + " / raw keyset";
    const bool compared = reporter.printRatio("BM_OpenPage" + far, "BM_RawKeyset" + far, label.c_str());
    benchmark::Shutdown();
    return reporter.status(compared);
}
