// The purchase order's stock and sales panel refreshed on a move to another
// line (the goods item's ten latest receipt lines, its stock in the stock
// department and its sales of the last 30 days) over 100,000 goods,
// 1,000,000 ticket lines and 200,000 receipt lines on SQLite, against the
// same three indexed queries run raw. Prints, last,
// "order panel / raw queries: <ratio>".
#include "BenchSchema.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "stock/OrderPanel.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// Both sides reduce their goods numbers modulo this count, so every line and every move refers to
// goods that exist.
const int kGoods = benchSize(100000, 1000);
const int kTicketLines = benchSize(1000000, 10000);
const int kReceiptLines = benchSize(200000, 2000);
constexpr int kLinesPerBill = 10;
const QDate kToday(2026, 5, 31);

// Number 7 becomes 0100000007. The stock rows, the bill lines and the moves all use this one form,
// and must do so to meet in the queries.
QString goodsCode(int i)
{
    return QStringLiteral("01%1").arg(i, 8, 10, QLatin1Char('0'));
}

struct Fixture {
    QTemporaryDir dir;
    db::Connection c;

    Fixture()
    {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("panel.db"));
        c.open(p);
        createDictionaryTables(c, {QStringLiteral("BM_SP"), QStringLiteral("KC_KCDTB"), QStringLiteral("XSD_ZB"), QStringLiteral("XSD_MX"), QStringLiteral("RKD_ZB"), QStringLiteral("RKD_MX")});
        db::runInTransaction(c, [&] {
            QSqlQuery goods = c.prepare(QStringLiteral("insert into BM_SP(BM,MC,LB,PRICE,JHJ,QY_FLAG) values(?,?,'0101',10,6,'T')"));
            // Each item gets stock in departments 01 and 02. The panel asks for 01 only, so the
            // query has to tell the two apart.
            QSqlQuery stock = c.prepare(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values(?,?,100,600,6)"));
            for (int i = 0; i < kGoods; ++i) {
                c.execPrepared(goods, {goodsCode(i), QStringLiteral("商品%1").arg(i)});
                c.execPrepared(stock, {QStringLiteral("01"), goodsCode(i)});
                c.execPrepared(stock, {QStringLiteral("02"), goodsCode(i)});
            }
            // Fills one head and line table pair; kind is both the table prefix and the start of
            // each bill's ID. A million ticket lines make 100,000 bills of ten lines.
            auto bills = [&](const char *kind, int lines, bool receipt) {
                QSqlQuery head = c.prepare(QStringLiteral("insert into %1_ZB(ID,RQ,DWBM,DWMC,BMBM,JBRMC,SH) values(?,?,'S1','供货商','01','张三','T')")
                                               .arg(QLatin1String(kind)));
                QSqlQuery line = c.prepare(QStringLiteral("insert into %1_MX(ID,XH,SPBM,SL,DJ,JE) values(?,?,?,?,?,?)").arg(QLatin1String(kind)));
                for (int bill = 0; bill < lines / kLinesPerBill; ++bill) {
                    const QString id = QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(bill, 8, 10, QLatin1Char('0'));
                    // Bills spread over the 120 days ending at kToday, so the sales window takes
                    // in about a quarter of them. Bill 130 falls 130 % 120 = 10 days back, on 21
                    // May 2026, at 18:10.
                    c.execPrepared(head, {id, c.toDb(QDateTime(kToday.addDays(-(bill % 120)), QTime(8 + bill % 12, bill % 60)))});
                    for (int x = 0; x < kLinesPerBill; ++x) {
                        const int g = (bill * (receipt ? 17 : 7) + x * 9973) % kGoods;
                        const double qty = 1 + (bill + x) % 5;
                        c.execPrepared(line, {id, x + 1, goodsCode(g), qty, 6, qty * 6});
                    }
                }
            };
            bills("XSD", kTicketLines, false);
            bills("RKD", kReceiptLines, true);
        });
        // Gives SQLite's query planner statistics on the tables and indexes. It has to follow the
        // inserts, since it measures the rows present when it runs.
        c.exec(QStringLiteral("analyze"));
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The goods of the line moved to: spread over the catalogue.
QString goodsAt(int move)
{
    // 7919 is prime and divides neither catalogue size, so the moves reach every item once before
    // one repeats. Move 13 gives 102947 % 100000 = 2947. The product is formed in long, as it
    // outgrows the catalogue size quickly.
    return goodsCode(int((long(move) * 7919) % kGoods));
}

// Starts at move 0 like the raw side, so both walk through the same goods in the same order. The
// department and the 30 days must also equal the values bound there.
void BM_OrderPanel(benchmark::State &state)
{
    db::Connection &c = fixture().c;
    db::Dataset history(c, QStringLiteral("RKD_MX"), {QStringLiteral("ID")});
    stock::OrderPanelQuery q;
    q.stockDept = QStringLiteral("01");
    q.daysText = QStringLiteral("30");
    q.serverDay = kToday;
    int move = 0;
    for (auto _ : state) {
        q.goods = goodsAt(move++);
        // The figures come back as the result, while the receipt lines go to the history dataset,
        // which is used again for each move.
        const stock::OrderPanelFigures f = stock::RefreshOrderPanel(c, q, history);
        benchmark::DoNotOptimize(f.stock);
        benchmark::DoNotOptimize(history.rowCount());
    }
}

// The three statements are prepared once before the loop, so an iteration pays only for binding,
// running and reading them.
void BM_RawQueries(benchmark::State &state)
{
    db::Connection &c = fixture().c;
    QSqlQuery history = c.prepare(QStringLiteral("select Z.RQ,M.SL,M.DJ,M.JE,Z.DWMC,Z.JBRMC,Z.ID,Z.BZ from RKD_MX M "
                                                 "join RKD_ZB Z on Z.ID=M.ID where M.SPBM=? order by Z.RQ desc,Z.ID desc limit 10"));
    QSqlQuery stock = c.prepare(QStringLiteral("select COALESCE(SUM(KCSL),0) from KC_KCDTB where SPBM=? and BMBM=?"));
    QSqlQuery sales = c.prepare(QStringLiteral("select COALESCE(SUM(M.SL),0) from XSD_MX M join XSD_ZB Z on Z.ID=M.ID "
                                               "where M.SPBM=? and Z.RQ>=? and Z.RQ<? and Z.BMBM=?"));
    // A half-open range from 1 May up to, but not including, 1 June 2026, so tickets of any hour
    // on kToday count.
    const QVariant from = c.toDb(kToday.addDays(-30)), to = c.toDb(kToday.addDays(1));
    int move = 0;
    for (auto _ : state) {
        const QString goods = goodsAt(move++);
        c.execPrepared(history, {goods});
        int rows = 0;
        // Steps through all the rows, as loading them into the panel would; every quantity is at
        // least 1, so this counts the lines read.
        while (history.next())
            rows += history.value(1).toInt() > 0;
        c.execPrepared(stock, {goods, QStringLiteral("01")});
        // A sum without grouping gives exactly one row, and COALESCE turns the null of no matching
        // rows into 0, so goods without stock or sales need no special case.
        stock.next();
        double figures = stock.value(0).toDouble();
        c.execPrepared(sales, {goods, from, to, QStringLiteral("01")});
        sales.next();
        figures += sales.value(0).toDouble();
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(figures);
    }
}

} // namespace

// One refresh is short, so the runs are bounded by time and the library picks the number of
// iterations.
BENCHMARK(BM_OrderPanel)->Unit(benchmark::kMicrosecond)->MinTime(benchMinTime(2));
BENCHMARK(BM_RawQueries)->Unit(benchmark::kMicrosecond)->MinTime(benchMinTime(2));

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Filling the tables takes long and is done before the benchmarks start.
    fixture();
    RatioReporter reporter("BM_OrderPanel", "BM_RawQueries");
    return reporter.runAndPrint(argc, argv, "order panel / raw queries");
}
