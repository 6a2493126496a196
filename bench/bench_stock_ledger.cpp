// The stock ledger of one goods item with 20,000 movements among 1,000,000
// document lines of the thirteen sources on SQLite, against the raw UNION
// ALL of the same thirteen selects read to the end; and the same at ten
// times the rows (200,000 movements among 10,000,000 lines) in a copy of
// the database grown tenfold, measured in the same run (GrowthReporter).
#include "BenchGrowth.h"
#include "BenchSchema.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "queries/StockLedger.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kLinesPerBill = 10;
const int kBills = benchSize(100000, 1000); // 1,000,000 lines
const int kGoods = benchSize(5000, 500);
// Every fifth bill holds the measured goods item: 20,000 movements.
constexpr int kEvery = 5;

// The shares in the table below add up to 100, so the bills of all kinds together come to kBills.
// Changing one share means changing another, or the line and movement totals shift.
struct Kind {
    const char *code;
    int share; // of every 100 bills
};
const Kind kinds[] = {{"XSD", 55}, {"RKD", 15}, {"XTD", 8}, {"DBD", 6}, {"BSD", 3}, {"BYD", 3},
                      {"THD", 3},  {"PDD", 3},  {"CLD", 2}, {"TZD", 2}};

struct Fixture {
    // Members are destroyed in reverse order, so both connections go before the directory that
    // holds their database files.
    QTemporaryDir dir;
    db::Connection c, tenfold;

    Fixture()
    {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("ledger.db"));
        c.open(p);
        QStringList tables{QStringLiteral("BM_BM"), QStringLiteral("KC_KCDTB"), QStringLiteral("QCKCD_ZB"), QStringLiteral("QCKCD_MX")};
        for (const Kind &k : kinds)
            tables << QLatin1String(k.code) + QStringLiteral("_ZB") << QLatin1String(k.code) + QStringLiteral("_MX");
        createDictionaryTables(c, tables);
        // One transaction spans the whole fill, as SQLite would otherwise commit after each single
        // insert.
        db::runInTransaction(c, [&] {
            c.exec(QStringLiteral("insert into BM_BM(BM,MC,FL,CC,LX,QY_FLAG) values('01','总店','*',0,'总部','T'),"
                                  "('02','分店','*',0,'总部','T')"));
            // Counts on across the kinds instead of restarting, so the date, goods and every-fifth
            // patterns run through the whole set of bills.
            int bill = 0;
            for (const Kind &k : kinds) {
                const QString code = QLatin1String(k.code);
                const bool transfer = code == QLatin1String("DBD");
                const bool split = code == QLatin1String("CLD");
                // Three header shapes: a transfer names two departments, CLD carries one goods
                // item with quantity and amount in the header itself, and the rest share a plain
                // form. The values bound to h further down must follow the order of the marks
                // chosen here.
                QSqlQuery head = c.prepare(
                    transfer ? QStringLiteral("insert into DBD_ZB(ID,RQ,SH,DCBMBM,DCBMMC,DRBMBM,DRBMMC,QR,ZY,JBRMC) "
                                              "values(?,?,'T',?,'分店',?,'总店','T','调货','张三')")
                    : split  ? QStringLiteral("insert into CLD_ZB(ID,RQ,SH,BMBM,BMMC,ZY,JBRMC,SPBM,SL,DJ,JE) "
                                              "values(?,?,'T',?,'总店','摘要','张三',?,1,8,8)")
                             : QStringLiteral("insert into %1_ZB(ID,RQ,SH,BMBM,BMMC,ZY,JBRMC) values(?,?,'T',?,'总店','摘要','张三')")
                                   .arg(code));
                // Only XSD, XTD and DBD lines store a cost, and the column of the cost total
                // differs between sales and transfers.
                const QString costs = code == QLatin1String("XSD") || code == QLatin1String("XTD") ? QStringLiteral(",CBJJ,XSCB")
                                      : transfer                                                  ? QStringLiteral(",CBJJ,DBCB")
                                                                                                  : QString();
                // TZD lines have an amount but neither quantity nor price, so both columns drop
                // out of the insert.
                const QString qty = code == QLatin1String("TZD") ? QString() : QStringLiteral("SL,DJ,");
                // The marks grow with the optional columns: an XSD line binds eight values (ID,
                // XH, SPBM, SL, DJ, JE, CBJJ, XSCB), a TZD line only four (ID, XH, SPBM, JE).
                QSqlQuery line = c.prepare(QStringLiteral("insert into %1_MX(ID,XH,SPBM,%2JE%3) values(?,?,?,%4?%5)")
                                               .arg(code, qty, costs, qty.isEmpty() ? QString() : QStringLiteral("?,?,"),
                                                    costs.isEmpty() ? QString() : QStringLiteral(",?,?")));
                // Integer arithmetic: with 100,000 bills, XSD gets 55,000 and TZD 2,000.
                const int bills = kBills * k.share / 100;
                for (int b = 0; b < bills; ++b, ++bill) {
                    const QString id = code + QStringLiteral("%1").arg(bill, 8, 10, QLatin1Char('0'));
                    // Days stop at 28, so each date exists in each month. Bill 100 gives
                    // 2026-05-17 12:40:00: month 1 + 4, day 1 + 16, hour 8 + 4, minute 40.
                    const QString when = QStringLiteral("2026-%1-%2 %3:%4:00")
                                             .arg(1 + bill % 12, 2, 10, QLatin1Char('0'))
                                             .arg(1 + bill % 28, 2, 10, QLatin1Char('0'))
                                             .arg(8 + bill % 12, 2, 10, QLatin1Char('0'))
                                             .arg(bill % 60, 2, 10, QLatin1Char('0'));
                    QVariantList h{id, when};
                    // Odd bills move goods from 01 to 02 and even ones from 02 to 01, so
                    // department 01, the one queried, is on one side of each transfer.
                    if (transfer)
                        h << (bill % 2 ? QStringLiteral("01") : QStringLiteral("02")) << (bill % 2 ? QStringLiteral("02") : QStringLiteral("01"));
                    else
                        h << QStringLiteral("01");
                    // The number starts at G1, so a CLD header never names the measured G0.
                    if (split)
                        h << QStringLiteral("G%1").arg(1 + bill % kGoods);
                    c.execPrepared(head, h);
                    for (int x = 0; x < kLinesPerBill; ++x) {
                        // The first line of every fifth bill: 100,000 / 5 gives the 20,000
                        // movements, spread over all ten kinds.
                        const bool measured = x == 0 && bill % kEvery == 0;
                        // The remainder plus 1 runs from 1 to kGoods, which keeps filler lines off
                        // G0. Bill 7, line index 2 gives 1 + (49 + 26) % 5000, so G76.
                        const QString goods = measured ? QStringLiteral("G0") : QStringLiteral("G%1").arg(1 + (bill * 7 + x * 13) % kGoods);
                        // Quantities run from 1 to 5 and prices from 5 to 7. A measured line has x
                        // at 0 and a bill divisible by five, so its quantity is always 1 and its
                        // price 5.
                        const double sl = 1 + (bill + x) % 5, dj = 5 + x % 3, je = sl * dj;
                        QVariantList l{id, x + 1, goods};
                        // The optional values are appended under the same conditions that added
                        // their marks to the statement; the two have to change together.
                        if (!qty.isEmpty())
                            l << sl << dj;
                        l << je;
                        // A fixed unit cost of 5, then the line's cost: quantity 3 gives 15.
                        if (!costs.isEmpty())
                            l << 5.0 << sl * 5;
                        c.execPrepared(line, l);
                    }
                }
            }
        });
        // Gathers SQLite's planner statistics. It has to follow the fill, because it describes the
        // rows present when it runs.
        c.exec(QStringLiteral("analyze"));
        openCopy(c, dir.filePath(QStringLiteral("ledger10.db")), tenfold);
        // Just the head and line tables of the ten kinds are listed for growth, each with its ID
        // column. The department, stock and opening tables are left out.
        std::vector<std::pair<QString, QStringList>> grown;
        for (const Kind &k : kinds)
            for (const char *part : {"_ZB", "_MX"})
                grown.push_back({QLatin1String(k.code) + QLatin1String(part), {QStringLiteral("ID")}});
        growTenfold(tenfold, grown);
    }

    // The database of the benchmark's argument: 1, the program's size; 10, ten times its rows.
    db::Connection &at(int64_t factor) { return factor == 10 ? tenfold : c; }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The period covers all of 2026, the year of each generated document, so no movement of G0 falls
// outside it.
queries::LedgerQuery query()
{
    queries::LedgerQuery q;
    q.goods = QStringLiteral("G0");
    q.dept = QStringLiteral("01");
    q.from = QDate(2026, 1, 1);
    q.to = QDate(2026, 12, 31);
    q.loginName = QStringLiteral("admin");
    return q;
}

void BM_StockLedger(benchmark::State &state)
{
    db::Connection &c = fixture().at(state.range(0));
    // Lives outside the loop, so the counter below reports the row count of the last iteration.
    size_t rows = 0;
    for (auto _ : state) {
        const queries::Ledger l = queries::buildLedger(c, query());
        rows = l.rows.size();
        benchmark::DoNotOptimize(l.closingValue);
    }
    state.counters["rows"] = double(rows);
}

void BM_RawUnion(benchmark::State &state)
{
    db::Connection &c = fixture().at(state.range(0));
    // The thirteen selects as one statement, nothing done with the rows.
    QStringList parts;
    // Four values per source, appended in the order of its marks: goods, lower bound, upper bound,
    // department pattern.
    QVariantList params;
    for (const queries::LedgerSource &s : queries::ledgerSources()) {
        // A source without a handler selects null in that place, since each branch of a union
        // needs the same number of columns.
        QString sql = QStringLiteral("select Z.ID,Z.RQ,%1,%2,%3,Z.ZY,Z.%4,%5 from %6 Z")
                          .arg(QLatin1String(s.qty), QLatin1String(s.price), QLatin1String(s.amount), QLatin1String(s.summary),
                               s.handler ? QStringLiteral("Z.JBRMC") : QStringLiteral("null"), QLatin1String(s.header));
        // A source with a line table is joined to it and filtered by the line's goods; one without
        // it holds the goods in its header.
        sql += s.lines ? QStringLiteral(",%1 M where Z.ID=M.ID and M.SPBM=?").arg(QLatin1String(s.lines)) : QStringLiteral(" where Z.SPBM=?");
        sql += QStringLiteral(" and Z.SH='T' and Z.RQ>=? and Z.RQ<? and Z.%1 like ?").arg(QLatin1String(s.deptColumn));
        sql += QLatin1String(s.extra);
        parts << sql;
        // The early lower bound cuts nothing off. The upper bound is exclusive, so the whole of 31
        // December counts, and the pattern takes 01 with any code that begins with it.
        params << QStringLiteral("G0") << QStringLiteral("1899-01-01 00:00:00") << QStringLiteral("2027-01-01 00:00:00")
               << QStringLiteral("01%");
    }
    const QString sql = parts.join(QStringLiteral(" union all "));
    size_t rows = 0;
    for (auto _ : state) {
        db::Rows r = c.query(sql, params);
        // Reset for each pass, so the count is that of one full read and not a running total.
        rows = 0;
        while (r.next())
            ++rows;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}

} // namespace

// Repetitions of the four taking turns, compared by their medians: one busy
// moment of a shared machine moves one repetition, not a ratio. The short
// runs of the first size swing most, and cost least, so they repeat more.
BENCHMARK(BM_StockLedger)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(1))->Repetitions(benchSize(15, 1));
BENCHMARK(BM_RawUnion)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(1))->Repetitions(benchSize(15, 1));
BENCHMARK(BM_StockLedger)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(1))->Repetitions(benchSize(9, 1));
BENCHMARK(BM_RawUnion)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(1))->Repetitions(benchSize(9, 1));

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Builds both databases before any benchmark starts.
    fixture();
    // The strings repeat the function names that BENCHMARK registers, so renaming a benchmark
    // means renaming it here as well.
    GrowthReporter reporter("BM_StockLedger", "BM_RawUnion");
    return reporter.runAndPrint(argc, argv, "stock ledger / raw union");
}
