// The print variables of a saved 500-line sales ticket resolved for printing
// (header lookups once, goods, stock and customer codes for all lines
// together) against the raw query that reads those 500 lines, both on one
// SQLite account set.
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/PrintVariables.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

#include "RatioReporter.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// One count sizes the goods, the stock rows and the ticket lines, so each ticket line has a goods
// code of its own and no lookup is shared between lines.
const int kLines = benchSize(500, 50);

// The directory is made on the first call and removed with its contents when the static is
// destroyed at program exit, so the database file leaves nothing behind.
QTemporaryDir &home()
{
    static QTemporaryDir d;
    return d;
}

// The lambda runs on the first call only. Both benchmarks call this before their timing loops, so
// whichever runs first builds the data without the build being timed, and both then read the same
// connection.
TFormDM &dataModule()
{
    static TFormDM *dm = [] {
        auto *m = new TFormDM(home().path());
        db::ConnectionParams p;
        p.file = home().filePath(QStringLiteral("bench.db"));
        m->MainConnection.open(p);
        db::Connection &c = m->MainConnection;
        // The insert below fills these twelve columns by position and names none, so a column
        // added or moved here needs the same change in the value list there.
        c.exec(QStringLiteral("create table BM_SP(BM varchar(30) primary key, MC varchar(80), SX01 varchar(40), SX02 varchar(40), "
                              "JLDW varchar(10), HWBH varchar(10), MJSL numeric(16,4), PRICE numeric(16,4), LSJ numeric(16,4), "
                              "TM varchar(30), LB varchar(20), BZ varchar(100))"));
        c.exec(QStringLiteral("create table KC_KCDTB(BMBM varchar(10), SPBM varchar(30), KCSL numeric(16,4), KCJE numeric(16,4), "
                              "primary key(BMBM,SPBM))"));
        c.exec(QStringLiteral("create table SP_KHSPBM(KHBM varchar(15), SPBM varchar(30), KHSPBM varchar(30), primary key(KHBM,SPBM))"));
        c.exec(QStringLiteral("create table BM_WLDW(BM varchar(15) primary key, MC varchar(80), LB varchar(10), HYJB varchar(2), "
                              "WLYE numeric(16,4), CARD_YE numeric(16,4), DH varchar(30))"));
        c.exec(QStringLiteral("create table BM_DWLB(BM varchar(10) primary key, MC varchar(40))"));
        c.exec(QStringLiteral("create table BM_HYJB(BM varchar(2) primary key, MC varchar(40))"));
        c.exec(QStringLiteral("create table HY_CARD(CARD varchar(20) primary key, KHBM varchar(15))"));
        c.exec(QStringLiteral("create table XSD_ZB(ID varchar(20) primary key, RQ varchar(19), DWBM varchar(15), BMBM varchar(10), "
                              "ZJE numeric(16,4), WJS numeric(16,4), HJ numeric(16,4), ZZK numeric(16,4), TJE numeric(16,4))"));
        // Filled by position as well: the ID is a literal in the insert and the other fourteen
        // columns are bound in this order.
        c.exec(QStringLiteral("create table XSD_MX(ID varchar(20), XH int, SPBM varchar(30), SPMC varchar(80), SX01 varchar(40), "
                              "SX02 varchar(40), JLDW varchar(10), SL numeric(16,4), PRICE numeric(16,4), ZK numeric(16,4), "
                              "DJ numeric(16,4), JE numeric(16,4), HJ numeric(16,4), ZKJE numeric(16,4), BZ varchar(100), primary key(ID,XH))"));
        // All rows go in under one transaction. Without it SQLite would commit each insert
        // separately, several for every ticket line, and the set-up would take far longer.
        db::Transaction t(c);
        c.exec(QStringLiteral("insert into BM_DWLB values('01','批发客户')"));
        c.exec(QStringLiteral("insert into BM_HYJB values('1','金卡')"));
        c.exec(QStringLiteral("insert into BM_WLDW values('K001','华联超市','01','1',500,88,'5550001')"));
        c.exec(QStringLiteral("insert into HY_CARD values('C0001','K001')"));
        // The customer K001 and department 01 here tie the ticket to the partner, customer code
        // and stock rows. The first amount is a fixed 1000, the figure also handed to
        // PrintVariables, and does not follow the line amounts of 105 each.
        c.exec(QStringLiteral("insert into XSD_ZB values('XSD0001','2026-03-08 09:30:00','K001','01',1000,120,8,0,0)"));
        for (int i = 0; i < kLines; ++i) {
            // The number is padded to five digits, so i = 7 gives SP00007.
            const QString code = QStringLiteral("SP%1").arg(i, 5, 10, QLatin1Char('0'));
            // The location repeats every 50 goods, and the bar code is 69 followed by eleven
            // digits, thirteen characters in all.
            c.exec(QStringLiteral("insert into BM_SP values(?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {code, QStringLiteral("商品%1").arg(i), QStringLiteral("规格"), QString(), QStringLiteral("个"),
                    QStringLiteral("A-%1").arg(i % 50), 12, 3.5, 4.5, QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')),
                    QStringLiteral("0101"), QString()});
            // Stock is kept under department 01, the one on the ticket header. Goods 7 gets a
            // quantity of 14 and an amount of 49.
            c.exec(QStringLiteral("insert into KC_KCDTB values('01',?,?,?)"), {code, i * 2, i * 7.0});
            // Only goods 0, 3, 6 and so on have a code of the customer's own, so resolving KHSPBM
            // meets lines with a match and lines without one.
            if (i % 3 == 0)
                c.exec(QStringLiteral("insert into SP_KHSPBM values('K001',?,?)"), {code, QStringLiteral("KH") + code});
            // Line numbers start at 1 while i starts at 0. Each line holds 30 pieces at 3.5, which
            // gives the 105 written to both JE and HJ.
            c.exec(QStringLiteral("insert into XSD_MX values('XSD0001',?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {i + 1, code, QStringLiteral("商品%1").arg(i), QStringLiteral("规格"), QString(), QStringLiteral("个"), 30,
                    3.5, 100, 3.5, 105, 105, 0, QString()});
        }
        t.commit();
        m->Options.CompanyShortName = QStringLiteral("演示");
        return m;
    }();
    return *dm;
}

// These names are asked for once per print, with row -1. One of them is a quoted column of the
// partner table, so that form of name is resolved too.
const QStringList kHeaderVariables{QStringLiteral("TITLE"), QStringLiteral("DXJE"), QStringLiteral("QZ_PRIOR"), QStringLiteral("CZ_PRIOR"),
                                   QStringLiteral("HYKH"), QStringLiteral("DWLB"), QStringLiteral("HYJB"), QStringLiteral("BM_WLDW.\"DH\""),
                                   QStringLiteral("RECORDCOUNT"), QStringLiteral("BZSLHJ")};
// These names are asked for on every ticket line. With 500 lines the five names make 2,500 calls
// of value() per iteration.
const QStringList kLineVariables{QStringLiteral("PMGG"), QStringLiteral("KCSL"), QStringLiteral("KHSPBM"), QStringLiteral("BZSL_DW"),
                                 QStringLiteral("BM_SP.\"HWBH\"")};

} // namespace
namespace {
// The header and lines are loaded before the loop, so the measured time is that of building
// PrintVariables and resolving the names, without the reading of the ticket itself.
void BM_PrintVariables(benchmark::State &state)
{
    TFormDM &dm = dataModule();
    db::Dataset header(dm.MainConnection, QStringLiteral("XSD_ZB"), {QStringLiteral("ID")});
    header.load(QStringLiteral("select * from XSD_ZB where ID=?"), {QStringLiteral("XSD0001")});
    db::Dataset lines(dm.MainConnection, QStringLiteral("XSD_MX"), {QStringLiteral("ID"), QStringLiteral("XH")});
    lines.load(QStringLiteral("select * from XSD_MX where ID=? order by XH"), {QStringLiteral("XSD0001")});
    // Both sources are built over the datasets loaded above, and those datasets stay in scope for
    // the whole loop.
    const core::DatasetSource h(header), l(lines);
    for (auto _ : state) {
        // A new object in every iteration makes each one resolve its names from the start. If it
        // were built outside the loop, later iterations could reuse what the object already holds.
        core::PrintVariables v(dm, h, l, 1000, QStringLiteral("销售出库单"));
        int n = 0;
        // The summed lengths give each value a use. A name that yields no value counts as an empty
        // string and adds 0, so it does not stop the run.
        for (const QString &name : kHeaderVariables)
            n += int(v.value(name, -1).value_or(QString()).size());
        for (int r = 0; r < lines.rowCount(); ++r)
            for (const QString &name : kLineVariables)
                n += int(v.value(name, r).value_or(QString()).size());
        // Keeps the compiler from dropping the loop's work because n is otherwise unused.
        benchmark::DoNotOptimize(n);
    }
}

// The base of the ratio: the same select that fills the lines dataset above, but run inside the
// loop and read straight from the rows.
void BM_RawLinesQuery(benchmark::State &state)
{
    TFormDM &dm = dataModule();
    for (auto _ : state) {
        db::Rows r = dm.MainConnection.query(QStringLiteral("select * from XSD_MX where ID=? order by XH"), {QStringLiteral("XSD0001")});
        int n = 0;
        // Every column of every row is touched, so the base includes fetching the values and not
        // just stepping over the rows.
        while (r.next())
            for (int i = 0; i < r.columnCount(); ++i)
                n += r.value(i).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(n);
    }
}

} // namespace

// Both benchmarks get the same unit and minimum time, which keeps their results comparable.
BENCHMARK(BM_PrintVariables)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(0.5));
BENCHMARK(BM_RawLinesQuery)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(0.5));

int main(int argc, char **argv)
{
    // The data module is first built inside a benchmark function, so the application object
    // already exists by then.
    QApplication app(argc, argv);
    // The two names are the function names as BENCHMARK registers them. Renaming a function means
    // changing its string here too.
    RatioReporter reporter("BM_PrintVariables", "BM_RawLinesQuery");
    return reporter.runAndPrint(argc, argv, "print variables / raw lines query");
}
