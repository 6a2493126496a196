// Enter in the sales ticket's barcode box until the new line stands priced in
// the lines (goods lookup with stock, member price under the member's level
// discount and the running promotion period, adjusted price, totals and the
// amounts to settle), over 100,000 goods, against the single indexed barcode
// lookup of the same goods. Prints the p95 of one entry in ms and, last,
// "line entry / indexed lookup: <ratio>".
#include "BenchGoods.h"
#include "platform/db/Dataset.h"
#include "sales/XS_XSDForm.h"
#include "RatioReporter.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const int kGoods = benchSize(100000, 1000);
const int kLinesPerTicket = benchSize(50, 10);

GoodsFixture &fixture()
{
    static GoodsFixture f([] {
        GoodsSet s;
        s.goods = kGoods;
        s.stock = 1000;
        s.staffName = QStringLiteral("营业员");
        s.operatorName = QStringLiteral("管理员");
        s.more = [](db::Connection &c, const QDateTime &now) {
            c.exec(QStringLiteral("insert into BM_HYJB(BM,MC,SX,XX,ZK,JG,QY_FLAG) values('2','银卡会员',2000,9999,95,'会员价','T')"));
            c.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,HYJB,SYJG,SYZK,LLBM,LLR,QY_FLAG) "
                                  "values('M1','会员',3,'2','会员价',95,'01','0101','T')"));
            // The promotion period runs from yesterday to tomorrow.
            c.exec(QStringLiteral("insert into GG_CXSD(XH,QSSJ,JZSJ,ZK,QY_FLAG) values(1,?,?,88,'T')"),
                   {c.toDb(now.addDays(-1)), c.toDb(now.addDays(1))});
        };
        return s;
    }());
    return f;
}

std::vector<double> g_entries; // ms per entry of the last run

void newTicket(sales::TFormXS_XSD &w)
{
    w.tbADDClick();
    w.SQL_ZBDWBMSetText(QStringLiteral("M1"), false);
}

void BM_LineEntry(benchmark::State &state)
{
    sales::TFormXS_XSD w(fixture().session);
    newTicket(w);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, kGoods - 1);
    g_entries.clear();
    int lines = 0;
    for (auto _ : state) {
        if (lines == kLinesPerTicket) {
            state.PauseTiming();
            newTicket(w);
            lines = 0;
            state.ResumeTiming();
        }
        const int i = pick(random);
        const auto start = std::chrono::steady_clock::now();
        w.Edit_TM->setText(goodsBarcode(i));
        w.barcodeEntered();
        const auto end = std::chrono::steady_clock::now();
        g_entries.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        ++lines;
        db::Dataset &l = *w.bill().lines();
        if (l.value(l.rowCount() - 1, QStringLiteral("DJ")).toDouble() <= 0) {
            state.SkipWithError("the line was not priced");
            break;
        }
    }
}

void BM_IndexedLookup(benchmark::State &state)
{
    indexedBarcodeLookup(state, fixture().c, kGoods);
}

BENCHMARK(BM_LineEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedLookup)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    TimesReporter reporter("BM_LineEntry", "BM_IndexedLookup", [](const benchmark::BenchmarkReporter::Run &) {
        if (!g_entries.empty())
            std::printf("line entry p95: %.3f ms over %zu entries\n", percentile95(g_entries), g_entries.size());
    });
    return runWindowBenchmarks(argc, argv, reporter, "line entry / indexed lookup", [] { fixture(); });
}
