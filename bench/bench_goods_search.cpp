// A keystroke in the goods picker over 100,000 goods (search field 全部:
// code, barcode, name, initials and attributes) to its first page of 50,
// with the record count, against the same match as one raw indexed query
// for the first 50 rows, on one SQLite account-set table.
#include "core/BLL_1.h"
#include "masterdata/GoodsList.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

namespace {

// Measures one search over kGoods goods, first through the list's own condition and paging, then
// as a hand-built statement, and main prints the ratio. Both benchmarks call connection() before
// their loops, and its first call creates and fills the table, so that work is not timed. The
// connection and its directory belong to main and are reached through global pointers, which must
// be set before the benchmarks run.
const int kGoods = benchSize(100000, 1000);
const QStringList kCaptions{QStringLiteral("颜色"), QStringLiteral("尺码"), QStringLiteral("产地")};

// Made in main and closed before the application goes.
db::Connection *g_connection = nullptr;
QTemporaryDir *g_dir = nullptr;

// An open connection is the sign that the table exists, so the filling happens once and the second
// benchmark reuses it.
db::Connection &connection()
{
    db::Connection &c = *g_connection;
    QTemporaryDir &dir = *g_dir;
    if (!c.isOpen()) {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("goods.db"));
        c.open(p);
        c.exec(QStringLiteral("create table BM_SP(BM varchar(30) primary key, TM varchar(50), MC varchar(50), JP varchar(50), "
                              "LB varchar(10), SX01 varchar(50), SX02 varchar(50), SX03 varchar(50), HWBH varchar(10), "
                              "LSJ numeric(16,4), QY_FLAG varchar(1))"));
        // BM needs no index here because its primary key brings one; MC and the SX columns have
        // none.
        for (const char *col : {"JP", "TM", "LB"})
            c.exec(QStringLiteral("create index IX_BM_SP_%1 on BM_SP(%1)").arg(QLatin1String(col)));
        const QStringList names{QStringLiteral("苹果"), QStringLiteral("香蕉"), QStringLiteral("可乐"), QStringLiteral("毛巾"),
                                QStringLiteral("铅笔")};
        // One transaction keeps SQLite from committing each row separately.
        db::runInTransaction(c, [&] {
            for (int i = 0; i < kGoods; ++i) {
                // The last digit of i, padded to two, goes before i in six digits: 12345 gives
                // 05012345. Ordering by BM therefore sorts by this prefix first, and the same two
                // characters are stored in LB.
                const QString bm = QStringLiteral("%1%2").arg(i % 10, 2, 10, QLatin1Char('0')).arg(i, 6, 10, QLatin1Char('0'));
                // There is no column list, so the ten values must follow the order of the create
                // statement. The fixed T fills QY_FLAG, which the raw query filters on.
                c.exec(QStringLiteral("insert into BM_SP values(?,?,?,?,?,?,?,?,?,?,'T')"),
                       {bm, QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')), names[i % 5] + QString::number(i),
                        QStringLiteral("PG%1").arg(i), bm.left(2), QStringLiteral("红"), QStringLiteral("L"),
                        QStringLiteral("北京"), QString(), 1.5});
            }
        });
    }
    return c;
}

// A text that a few hundred goods match.
const QString kText = QStringLiteral("9999");

void BM_PickerSearch(benchmark::State &state)
{
    db::Connection &c = connection();
    db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    // Kept outside the loop because the count of the last search is reported after it.
    int records = 0, pages = 0;
    for (auto _ : state) {
        // Built anew in each iteration, so its cost is part of the search. BM_RawQuery prepares
        // its text and parameters before the loop and times only running and reading.
        const BLL_1::Condition cond = masterdata::goodsListCondition(c.dialect(), QStringLiteral("%"), true, QStringLiteral("全部"),
                                                                     kText, kCaptions);
        BLL_1::OpenPage(c, goods, QStringLiteral("BM_SP"), QStringLiteral("BM"), records, pages, 1, 50, cond);
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = records;
}

void BM_RawQuery(benchmark::State &state)
{
    db::Connection &c = connection();
    const QString p = db::Dialect::containsPattern(kText);
    QStringList parts;
    QVariantList params;
    // Each column adds one clause and one copy of the pattern, which keeps placeholders and
    // parameters equal in number.
    for (const char *col : {"BM", "TM", "MC", "JP", "SX01", "SX02", "SX03", "HWBH"}) {
        parts << c.dialect().likeClause(QLatin1String(col));
        params << p;
    }
    // The parentheses hold the or-terms together; without them the QY_FLAG test would apply to the
    // first column only.
    const QString sql = c.dialect().limit(QStringLiteral("select * from BM_SP where QY_FLAG='T' and (") + parts.join(QStringLiteral(" or "))
                                              + QStringLiteral(") order by BM"),
                                          50);
    for (auto _ : state) {
        db::Rows r = c.query(sql, params);
        int n = 0;
        // SQLite finds rows as they are stepped through, so they have to be read for the search to
        // be fully counted.
        while (r.next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}

// No iteration count is fixed: the searches leave the table unchanged, so the library may repeat
// them as often as it needs.
BENCHMARK(BM_PickerSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawQuery)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Declared before the connection and so destroyed after it, when the database file is no
    // longer in use.
    QTemporaryDir dir;
    db::Connection c;
    g_dir = &dir;
    g_connection = &c;
    RatioReporter reporter("BM_PickerSearch", "BM_RawQuery");
    const int rc = reporter.runAndPrint(argc, argv, "picker search / raw query");
    c.close();
    return rc;
}
