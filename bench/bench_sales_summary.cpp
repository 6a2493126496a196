// The sales summary by goods category (sales pass, returns pass merged by
// key, closing pass, ranking) over 1,000,000 ticket lines and 100,000
// return lines on SQLite, against the raw GROUP BY of the same rows.
#include "sales/XS_ReportRules.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include "RatioReporter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// fill() turns lines into bills by integer division, so 1,000,000 lines make 100,000 bills of ten.
// A count that is not a multiple of kLinesPerBill would lose its remainder.
const int kTicketLines = benchSize(1000000, 10000);
const int kReturnLines = benchSize(100000, 1000);
constexpr int kLinesPerBill = 10;
const int kGoods = benchSize(2000, 200);
constexpr int kCategories = 20;
const int kCustomers = benchSize(500, 50);

// The static directory outlives the benchmarks and takes the database file with it when it is
// destroyed at exit.
QTemporaryDir &home()
{
    static QTemporaryDir d;
    return d;
}

// Writes the bills of one kind, whose name is both the table prefix and the start of the bill ID.
// The tables must exist, and the caller holds the transaction. Each insert is prepared once and
// run again for every row, which spares parsing the SQL each time.
void fill(db::Connection &c, const char *kind, int lines)
{
    QSqlQuery head = c.prepare(QStringLiteral("insert into %1_ZB(ID,RQ,DWBM,BMBM,SH) values(?,?,?,?,'T')").arg(QLatin1String(kind)));
    QSqlQuery line =
        c.prepare(QStringLiteral("insert into %1_MX(ID,XH,SPBM,SL,JE,XSCB,XSML) values(?,?,?,?,?,?,?)").arg(QLatin1String(kind)));
    for (int bill = 0; bill < lines / kLinesPerBill; ++bill) {
        // Bill 42 of kind XSD becomes XSD00000042. The padding to eight digits keeps text order
        // equal to number order.
        const QString id = QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(bill, 8, 10, QLatin1Char('0'));
        // Bill 45 is dated 2026-05-18 17:45:00: day 1 + 45 % 28, hour 8 + 45 % 12, minute 45. Days
        // stay within 1 to 28, so every bill falls in the month that both benchmarks ask for.
        const QString when = QStringLiteral("2026-05-%1 %2:%3:00")
                                 .arg(1 + bill % 28, 2, 10, QLatin1Char('0'))
                                 .arg(8 + bill % 12, 2, 10, QLatin1Char('0'))
                                 .arg(bill % 60, 2, 10, QLatin1Char('0'));
        c.execPrepared(head, {id, when, QStringLiteral("C%1").arg(bill % kCustomers), QStringLiteral("01")});
        for (int x = 0; x < kLinesPerBill; ++x) {
            // The two factors spread the lines over the goods. Bill 3 with x = 2 gives 21 + 26 =
            // 47, so the line is for G47.
            const int goods = (bill * 7 + x * 13) % kGoods;
            // The same line has quantity 1 + 5 % 5 = 1, amount 1 * (5 + 47) = 52, cost 36.4 and
            // margin 15.6. Cost and margin add up to the amount.
            const double qty = 1 + (bill + x) % 5, amount = qty * (5 + goods % 50), cost = amount * 0.7;
            c.execPrepared(line, {id, x + 1, QStringLiteral("G%1").arg(goods), qty, amount, cost, amount - cost});
        }
    }
}

db::Connection &connection()
{
    // Created and filled on the first call, then shared, so both benchmarks read the same rows.
    static db::Connection *c = [] {
        auto *conn = new db::Connection;
        db::ConnectionParams p;
        p.file = home().filePath(QStringLiteral("bench.db"));
        conn->open(p);
        db::Connection &k = *conn;
        // Sales and returns get tables of the same shape, which lets fill() and the raw query
        // switch kind by prefix alone.
        for (const char *kind : {"XSD", "XTD"}) {
            k.exec(QStringLiteral("create table %1_ZB(ID varchar(30) primary key, RQ datetime, DWBM varchar(15), BMBM varchar(10), "
                                  "SH varchar(1))")
                       .arg(QLatin1String(kind)));
            // Both sides select bills by date range, and this index serves that condition.
            k.exec(QStringLiteral("create index IX_%1_ZB_RQ on %1_ZB(RQ)").arg(QLatin1String(kind)));
            k.exec(QStringLiteral("create table %1_MX(ID varchar(30), XH int, SPBM varchar(30), SL numeric(16,4), JE numeric(16,4), "
                                  "XSCB numeric(16,4), XSML numeric(16,4), primary key(ID,XH))")
                       .arg(QLatin1String(kind)));
        }
        k.exec(QStringLiteral("create table BM_SP(BM varchar(30) primary key, MC varchar(50), LB varchar(10))"));
        k.exec(QStringLiteral("create table BM_SPLB(BM varchar(10) primary key, MC varchar(60))"));
        k.exec(QStringLiteral("create table BM_WLDW(BM varchar(15) primary key, MC varchar(60), LB varchar(10), HYJB varchar(2))"));
        // One transaction spans the master data and both fills. Committing each of the many line
        // inserts separately would dominate the set-up.
        db::Transaction t(k);
        for (int i = 0; i < kCategories; ++i)
            k.exec(QStringLiteral("insert into BM_SPLB values(?,?)"), {QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0')),
                                                                       QStringLiteral("类别%1").arg(i)});
        // Goods are dealt out to the categories in turn, so G47 belongs to L07 and the categories
        // stay about equal in size.
        for (int i = 0; i < kGoods; ++i)
            k.exec(QStringLiteral("insert into BM_SP values(?,?,?)"),
                   {QStringLiteral("G%1").arg(i), QStringLiteral("商品%1").arg(i), QStringLiteral("L%1").arg(i % kCategories, 2, 10, QLatin1Char('0'))});
        // The codes run over the same range as bill % kCustomers in fill(), so the inner join to
        // BM_WLDW in the raw query loses no bill.
        for (int i = 0; i < kCustomers; ++i)
            k.exec(QStringLiteral("insert into BM_WLDW values(?,?,'','')"), {QStringLiteral("C%1").arg(i), QStringLiteral("客户%1").arg(i)});
        fill(k, "XSD", kTicketLines);
        fill(k, "XTD", kReturnLines);
        t.commit();
        // Gathers the statistics SQLite's planner uses to choose indexes and join order. It has to
        // follow the fill, since it describes the rows present when it runs.
        k.exec(QStringLiteral("analyze"));
        return conn;
    }();
    return *c;
}

// The bounds are the first and last day of May 2026, the month the raw query expresses as from 1
// May to before 1 June.
sales::ReportRun monthRun()
{
    sales::ReportRun r;
    r.from = QDate(2026, 5, 1);
    r.to = QDate(2026, 5, 31);
    r.loginName = QStringLiteral("admin");
    return r;
}

void BM_SalesSummary(benchmark::State &state)
{
    db::Connection &c = connection();
    // The grouping is looked up once before the loop, so its cost is not part of the measured
    // time.
    const sales::Grouping g = sales::grouping(c, QStringLiteral("商品类别"));
    for (auto _ : state) {
        // Each iteration starts with an empty table. Its fields and key are set before
        // salesSummary() fills it, and the ranking comes last because it needs the finished
        // figures.
        sales::ReportTable t;
        t.setFields(sales::salesSummaryFields());
        t.setKey(QStringLiteral("BM"));
        sales::salesSummary(c, t, monthRun(), g);
        business::rankBy(t, QStringLiteral("SXJE"));
        benchmark::DoNotOptimize(t.rowCount());
    }
}

// The base runs one grouped query per kind and does not merge them. A category with both sales and
// returns is therefore counted as two rows.
void BM_RawGroupBy(benchmark::State &state)
{
    db::Connection &c = connection();
    for (auto _ : state) {
        int rows = 0;
        for (const char *kind : {"XSD", "XTD"}) {
            // The upper bound is the day after the month and is excluded, so any time of day on 31
            // May would still count. SH is bound to T, the value fill() writes on every bill.
            db::Rows r = c.query(QStringLiteral("select L.BM,L.MC,sum(M.SL),sum(M.JE),sum(M.XSCB),sum(M.XSML) from %1_ZB Z,%1_MX M,"
                                                "BM_WLDW W,BM_SP S,BM_SPLB L where Z.ID=M.ID and Z.DWBM=W.BM and M.SPBM=S.BM and S.LB=L.BM "
                                                "and Z.SH=? and Z.RQ >= ? and Z.RQ < ? group by L.BM,L.MC")
                                     .arg(QLatin1String(kind)),
                                 {QStringLiteral("T"), QDate(2026, 5, 1), QDate(2026, 6, 1)});
            // Reading to the end makes the database deliver the whole result, not just its first
            // row.
            while (r.next())
                ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}

} // namespace

BENCHMARK(BM_SalesSummary)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(2));
BENCHMARK(BM_RawGroupBy)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(2));

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Builds the data before any benchmark starts. The call comes after the application object,
    // which Qt needs for loading its SQL drivers.
    connection();
    RatioReporter reporter("BM_SalesSummary", "BM_RawGroupBy");
    return reporter.runAndPrint(argc, argv, "summary / raw group-by");
}
