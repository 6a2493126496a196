// A scan in the counter sale's barcode box into a bill of 300 lines, over
// 100,000 goods with 20 gift schemes in force (every fifth goods item in one
// of them), with 检索加速 off (/0) and on (/1), against the single indexed
// barcode lookup of the same goods. Prints the p95 of one scan in ms per
// mode and, last, "counter scan / indexed lookup: <ratio>" (检索加速 on).
#include "BenchGoods.h"
#include "platform/db/Dataset.h"
#include "sales/XS_XSD_POSForm.h"
#include "RatioReporter.h"

#include <QCheckBox>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace {

const int kGoods = benchSize(100000, 1000);
constexpr int kSchemes = 20;
const int kBillLines = benchSize(300, 30);

struct Fixture : GoodsFixture {
    Fixture() : GoodsFixture(goodsSet())
    {
        session.rights.OtherRights = QStringLiteral("'POS_DeleteSP','POS_SEE_KCSL','SJTZ','HY_SG'");
    }
    static GoodsSet goodsSet()
    {
        GoodsSet s;
        s.goods = kGoods;
        s.stock = 100000;
        s.staffName = s.operatorName = QStringLiteral("收银员");
        // Every fifth goods item in one of the schemes.
        s.giftScheme = [](int i) {
            return i % 5 == 0 ? QVariant(QStringLiteral("%1").arg(1 + i / 5 % kSchemes, 3, 10, QLatin1Char('0'))) : QVariant();
        };
        s.more = [](db::Connection &c, const QDateTime &now) {
            // Buy 3, get 1 of the same goods free.
            for (int s = 1; s <= kSchemes; ++s)
                c.exec(QStringLiteral("insert into BM_ZPCX(BM,MC,LX,QSSJ,JZSJ,MZSL,ZSSL,QY_FLAG) values(?,?,'0',?,?,3,1,'T')"),
                       {QStringLiteral("%1").arg(s, 3, 10, QLatin1Char('0')), QStringLiteral("方案%1").arg(s),
                        c.toDb(now.addDays(-1)), c.toDb(now.addDays(1))});
            c.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LLBM,LLR,QY_FLAG) values('K1','零售客户',4,'01','0101','T')"));
        };
        return s;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

std::map<int, std::vector<double>> g_scans; // ms per scan of the last run, by mode

void scan(sales::TFormXS_XSD_POS &w, int goods)
{
    w.Edit_TM->setText(goodsBarcode(goods));
    w.barcodeEntered();
}

void BM_CounterScan(benchmark::State &state)
{
    Fixture &f = fixture();
    sales::TFormXS_XSD_POS w(f.session);
    w.CheckBoxSearchFast->setChecked(state.range(0) == 1);
    w.StartNextBill();
    w.SQL_ZBDWBMSetText(QStringLiteral("K1"), false);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, kGoods - 1);
    while (w.bill().lines()->rowCount() < kBillLines)
        scan(w, pick(random));
    std::vector<double> &times = g_scans[int(state.range(0))];
    times.clear();
    for (auto _ : state) {
        const int before = w.bill().lines()->rowCount();
        const auto start = std::chrono::steady_clock::now();
        scan(w, pick(random));
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        state.PauseTiming();
        db::Dataset &l = *w.bill().lines();
        if (l.rowCount() <= before) {
            state.SkipWithError("the scan added no line");
            break;
        }
        // Back to 300 lines: the scanned line and any gift it brought.
        while (l.rowCount() > kBillLines)
            w.bill().deleteLine(l.rowCount() - 1);
        state.ResumeTiming();
    }
}

void BM_IndexedLookup(benchmark::State &state)
{
    indexedBarcodeLookup(state, fixture().c, kGoods);
}

BENCHMARK(BM_CounterScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedLookup)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    TimesReporter reporter("BM_CounterScan", "BM_IndexedLookup", [](const benchmark::BenchmarkReporter::Run &r) {
        const int mode = r.benchmark_name().find("/1") != std::string::npos ? 1 : 0;
        const std::vector<double> &v = g_scans[mode];
        if (!v.empty())
            std::printf("counter scan p95 (检索加速 %s): %.3f ms over %zu scans\n", mode ? "on" : "off", percentile95(v), v.size());
    });
    return runWindowBenchmarks(argc, argv, reporter, "counter scan / indexed lookup", [] { fixture(); });
}
