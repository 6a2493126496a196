// The stock analysis of last month (openings, the thirteen movement kinds
// gathered before the range and in it, the stock-row check, closing figures
// and totals) over 100,000 goods and 1,000,000 document lines spread over
// the thirteen kinds and five months on SQLite, against one raw UNION ALL
// of the same lines grouped by goods per pair of bounds; then the same at
// ten times the rows (1,000,000 goods, 10,000,000 lines). Prints, last,
// "stock analysis / raw union: <ratio>".
#include "BenchGrowth.h"
#include "BenchSchema.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "stock/KC_ReportRules.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// The goods count is also the modulus that spreads document lines over the goods. Codes therefore
// run from 0 to kGoods - 1, and every line meets an existing item.
const int kGoods = benchSize(100000, 1000);
const int kLines = benchSize(1000000, 10000);
constexpr int kLinesPerBill = 10;
// A fixed last day of a month, so the reported range and the share of bills in it do not depend on
// the day of the run.
const QDate kToday(2026, 5, 31);

// Item 42 becomes 0100000042: the category 01 that the goods are inserted with, then eight digits.
QString goodsCode(int i)
{
    return QStringLiteral("01%1").arg(i, 8, 10, QLatin1Char('0'));
}

// The directory is declared before the connection, so the connection is destroyed first and the
// file is removed after that.
struct Fixture {
    QTemporaryDir dir;
    db::Connection c;

    Fixture()
    {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("analysis.db"));
        c.open(p);
        // These four are always wanted. The loop adds the header and line tables of each movement
        // kind, skips an empty name, and takes a table shared by several kinds only once.
        QStringList tables = {QStringLiteral("BM_SP"), QStringLiteral("KC_KCDTB"), QStringLiteral("QCKCD_ZB"), QStringLiteral("QCKCD_MX")};
        for (const stock::MovementKind &k : stock::movementKinds()) {
            for (const char *t : {k.header, k.lines})
                if (*t && !tables.contains(QLatin1String(t)))
                    tables << QLatin1String(t);
        }
        createDictionaryTables(c, tables);
        db::runInTransaction(c, [&] {
            QSqlQuery goods = c.prepare(QStringLiteral("insert into BM_SP(BM,MC,LB,JLDW,QY_FLAG) values(?,?,'01','个','T')"));
            // Every item starts with 100 pieces worth 600, which agrees with the unit cost of 6
            // that the document lines use as well.
            QSqlQuery stock = c.prepare(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,100,600,6)"));
            for (int i = 0; i < kGoods; ++i) {
                c.execPrepared(goods, {goodsCode(i), QStringLiteral("商品%1").arg(i)});
                c.execPrepared(stock, {goodsCode(i)});
            }
            // The lines of each kind: headers of ten lines, one a day back over 150 days.
            const int kinds = 10; // thirteen kinds in ten pairs of tables
            int kindNo = 0;
            QStringList done;
            for (const stock::MovementKind &k : stock::movementKinds()) {
                const QString header = QLatin1String(k.header);
                // Several kinds can read the same pair of tables, and filling a pair twice would
                // repeat its bill IDs. An entry for CLD_ZB without a line table is passed over, so
                // its headers are written only by an entry that names one.
                if (done.contains(header + QLatin1String(k.lines)) || (header == QLatin1String("CLD_ZB") && !*k.lines))
                    continue;
                done << header + QLatin1String(k.lines);
                const bool transfer = header == QLatin1String("DBD_ZB");
                const bool split = header == QLatin1String("CLD_ZB");
                // A transfer names two departments and carries the extra flag QR. A CLD_ZB header
                // holds goods, quantity and amount itself, because one kind of movement is read
                // from the header alone.
                QSqlQuery head = c.prepare(
                    transfer ? QStringLiteral("insert into DBD_ZB(ID,RQ,DCBMBM,DRBMBM,SH,QR) values(?,?,'01','02','T','T')")
                    : split  ? QStringLiteral("insert into CLD_ZB(ID,RQ,BMBM,SPBM,SL,JE,SH) values(?,?,'01',?,1,6,'T')")
                             : QStringLiteral("insert into %1(ID,RQ,BMBM,SH) values(?,?,'01','T')").arg(header));
                const QString lines = QLatin1String(k.lines);
                const bool sales = lines == QLatin1String("XSD_MX") || lines == QLatin1String("XTD_MX");
                // The column list follows the line table: sales, returns and transfers have a
                // separate cost column, and TZD_MX lines are written with an amount but no
                // quantity. The branches of the inner loop must bind values in these same orders.
                QSqlQuery line = c.prepare(
                    sales      ? QStringLiteral("insert into %1(ID,XH,SPBM,SL,JE,XSCB) values(?,?,?,?,?,?)").arg(lines)
                    : transfer ? QStringLiteral("insert into DBD_MX(ID,XH,SPBM,SL,JE,DBCB) values(?,?,?,?,?,?)")
                    : lines == QLatin1String("TZD_MX") ? QStringLiteral("insert into TZD_MX(ID,XH,SPBM,JE) values(?,?,?,?)")
                                                       : QStringLiteral("insert into %1(ID,XH,SPBM,SL,JE) values(?,?,?,?,?)").arg(lines));
                // At full size this is 1,000,000 / 10 / 10 = 10,000 bills for each pair of tables.
                const int bills = kLines / kinds / kLinesPerBill;
                for (int bill = 0; bill < bills; ++bill) {
                    const QString id = QStringLiteral("%1%2").arg(header.left(3)).arg(bill, 8, 10, QLatin1Char('0'));
                    // Bill 200 lies 200 % 150 = 50 days back, on 11 April 2026 at 16:20. The 150
                    // days run from 2 January to 31 May, so there are movements both before the
                    // reported month and in it. toDb() gives the value the form this database
                    // stores.
                    const QVariant when = c.toDb(QDateTime(kToday.addDays(-(bill % 150)), QTime(8 + bill % 12, bill % 60)));
                    if (split)
                        c.execPrepared(head, {id, when, goodsCode((bill * 31) % kGoods)});
                    else
                        c.execPrepared(head, {id, when});
                    for (int x = 0; x < kLinesPerBill; ++x) {
                        // The pair number changes the factor, so the same bill number meets other
                        // goods in each pair. Bill 3 of pair 2 with x = 1 gives 3 * 9 + 9973 =
                        // 10000.
                        const int g = (bill * (7 + kindNo) + x * 9973) % kGoods;
                        double qty = 1 + (bill + x) % 5;
                        // Every second line of a PDD_ZB bill is negative, so these bills hold both
                        // gains and losses.
                        if (header == QLatin1String("PDD_ZB") && x % 2)
                            qty = -qty;
                        // Amounts here are small, from 0.1 to 0.5, since the line changes value
                        // only and moves no pieces.
                        if (lines == QLatin1String("TZD_MX"))
                            c.execPrepared(line, {id, x + 1, goodsCode(g), qty * 0.1});
                        else if (sales || transfer)
                            c.execPrepared(line, {id, x + 1, goodsCode(g), qty, qty * 6, qty * 6});
                        else
                            c.execPrepared(line, {id, x + 1, goodsCode(g), qty, qty * 6});
                    }
                }
                // Reached only for a pair that was filled, so skipped kinds leave no gaps in the
                // numbering.
                ++kindNo;
            }
        });
        // Gives SQLite's planner statistics on the finished tables, so it must come after the
        // fill.
        c.exec(QStringLiteral("analyze"));
    }

    // Every goods item, its stock row and every bill nine times more, the
    // copies' lines on the copied goods.
    void growTenfold()
    {
        // Each entry pairs a table with the columns that must change in its copies. The goods code
        // is BM in BM_SP and SPBM in the stock table, and both are listed so that a copied stock
        // row belongs to a copied item.
        std::vector<std::pair<QString, QStringList>> tables{{QStringLiteral("BM_SP"), {QStringLiteral("BM")}},
                                                            {QStringLiteral("KC_KCDTB"), {QStringLiteral("SPBM")}}};
        QStringList done;
        for (const stock::MovementKind &k : stock::movementKinds())
            for (const char *t : {k.header, k.lines}) {
                // Kinds share tables, and a table listed twice would be multiplied twice, hence
                // the list of those already done.
                const QString table = QLatin1String(t);
                if (!*t || done.contains(table))
                    continue;
                done << table;
                // Headers and lines both have their ID changed, which keeps copied lines attached
                // to their copied header.
                QStringList suffixed{QStringLiteral("ID")};
                // The column is looked up in the database because some headers carry a goods code
                // of their own and others do not.
                if (c.columnNames(table).contains(QStringLiteral("SPBM"), Qt::CaseInsensitive))
                    suffixed << QStringLiteral("SPBM");
                tables.push_back({table, suffixed});
            }
        ::growTenfold(c, tables);
    }
};

// Both benchmarks and the growth step share this one fixture, so whatever runs after the growth
// reads the enlarged tables.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

business::ReportScope lastMonth()
{
    // The scope runs from 1 May to 31 May 2026, and BM_RawUnion derives its bounds from the same
    // function so that the two cannot drift apart.
    business::ReportScope s;
    s.from = QDate(kToday.year(), kToday.month(), 1);
    s.to = kToday;
    s.loginName = QStringLiteral("admin");
    s.businessDate = kToday;
    s.qtyDecimals = 2;
    s.priceDecimals = 2;
    return s;
}

void BM_StockAnalysis(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // The table is new in each iteration and gets its fields and key before the analysis fills
        // it by goods code.
        business::ReportTable t;
        t.setFields(stock::stockAnalysisFields({}));
        t.setKey(QStringLiteral("SPBM"));
        QString refusal;
        // The analysis reads in several passes. Within one snapshot they all see the same state of
        // the data, and the raw side pays for a snapshot as well.
        db::readInSnapshot(f.c, [&] { return stock::stockAnalysis(f.c, t, lastMonth(), refusal); });
        benchmark::DoNotOptimize(t.rowCount());
        state.counters["rows"] = t.rowCount();
    }
}

// One UNION ALL of every kind's lines, grouped by goods, per pair of bounds.
void BM_RawUnion(benchmark::State &state)
{
    // The SQL text is put together before the loop, so only running it and reading the result is
    // timed.
    Fixture &f = fixture();
    QStringList parts;
    for (const stock::MovementKind &k : stock::movementKinds()) {
        // A kind with no line table is read from its header alone. The goods code then comes from
        // Z, and the join to M is left out.
        const bool alone = !*k.lines;
        const QString goods = alone ? QStringLiteral("Z.SPBM") : QStringLiteral("M.SPBM");
        // A kind without a quantity expression contributes 0 pieces but still its amount.
        const QString qty = *k.quantity ? QLatin1String(k.quantity) : QStringLiteral("0");
        const QString sign = k.negated ? QStringLiteral("-") : QString();
        const QString q = sign + qty, a = sign + QLatin1String(k.amount);
        // Incoming kinds fill a and b, outgoing ones c and d, with zeros in the other pair. Every
        // part thus has the same five columns, as UNION ALL requires, and one outer sum separates
        // the two directions.
        const QString figures = k.incoming ? q + QStringLiteral(" a,") + a + QStringLiteral(" b,0 c,0 d")
                                           : QStringLiteral("0 a,0 b,") + q + QStringLiteral(" c,") + a + QStringLiteral(" d");
        // Each part holds exactly two placeholders, the lower and the upper date. The parameter
        // list in the loop relies on that.
        parts << QStringLiteral("select ") + goods + QStringLiteral(" SPBM,") + figures + QStringLiteral(" from ") + QLatin1String(k.header) +
                     QStringLiteral(" Z") + (alone ? QString() : QStringLiteral(",") + QLatin1String(k.lines) + QStringLiteral(" M")) +
                     QStringLiteral(" where ") + (alone ? QString() : QStringLiteral("Z.ID=M.ID and ")) +
                     QStringLiteral("Z.SH='T' and Z.RQ>=? and Z.RQ<?") +
                     (*k.condition ? QStringLiteral(" and ") + QLatin1String(k.condition) : QString());
    }
    const QString named = QStringLiteral("select SPBM,sum(a),sum(b),sum(c),sum(d) from (") + parts.join(QStringLiteral(" union all ")) +
                          QStringLiteral(") U group by SPBM");
    for (auto _ : state) {
        int rows = 0;
        db::readInSnapshot(f.c, [&] {
            // The first pair covers everything before 1 May, the second 1 May up to but excluding
            // 1 June. The ranges meet without overlap, and the last day counts in full.
            for (const auto &[from, to] : {std::pair{QDate(1899, 1, 1), lastMonth().from}, {lastMonth().from, kToday.addDays(1)}}) {
                // The same two dates are repeated once for every part, so thirteen parts take 26
                // values.
                QVariantList params;
                for (int i = 0; i < parts.size(); ++i)
                    params << from << to;
                db::Rows r = f.c.query(named, params);
                while (r.next())
                    ++rows;
            }
        });
        benchmark::DoNotOptimize(rows);
    }
}

// One run over this much data is long enough to measure, so the iterations are fixed at one and
// repeated runs even out the variation.
BENCHMARK(BM_StockAnalysis)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(benchSize(3, 1));
BENCHMARK(BM_RawUnion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(benchSize(3, 1));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Fills the database before the first benchmark, outside any timing.
    fixture();
    RatioReporter reporter("BM_StockAnalysis", "BM_RawUnion");
    // The growth step is handed over as a function, which lets runWithGrowth() enlarge the shared
    // fixture itself when it needs the larger data.
    return runWithGrowth(reporter, argc, argv, "stock analysis / raw union", [] { fixture().growTenfold(); }, true);
}
