// A scan in the counter sale's barcode box into a bill of 300 lines, over
// 100,000 goods with 20 gift schemes in force (every fifth goods item in one
// of them), with 检索加速 off (/0) and on (/1), against the single indexed
// barcode lookup of the same goods. Prints the p95 of one scan in ms per
// mode and, last, "counter scan / indexed lookup: <ratio>" (检索加速 on).
#include "BenchSchema.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "sales/XS_XSD_POSForm.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace {

const int kGoods = benchSize(100000, 1000);
constexpr int kSchemes = 20;
const int kBillLines = benchSize(300, 30);

QString barcode(int i)
{
    return QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0'));
}

struct Fixture {
    QTemporaryDir dir;
    db::Connection c;
    business::DocumentSession session;

    Fixture()
    {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("scan.db"));
        c.open(p);
        createAccountSetTables(c);
        const QDateTime now = QDateTime::currentDateTime();
        db::runInTransaction(c, [&] {
            QSqlQuery goods = c.prepare(QStringLiteral(
                "insert into BM_SP(BM,TM,MC,JP,LB,JLDW,PRICE,JHJ,PFJ,LSJ,HYJ,ZK_HY,DZ_FLAG,JF_FLAG,ZP_FLAG,QY_FLAG,ZPCX) "
                "values(?,?,?,?,'0101','袋',10,6,9,9.5,9,90,'T','T','F','T',?)"));
            QSqlQuery stock =
                c.prepare(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,100000,600000,6)"));
            for (int i = 0; i < kGoods; ++i) {
                const QString bm = QStringLiteral("01%1").arg(i, 8, 10, QLatin1Char('0'));
                const QVariant scheme = i % 5 == 0 ? QVariant(QStringLiteral("%1").arg(1 + i / 5 % kSchemes, 3, 10, QLatin1Char('0')))
                                                   : QVariant();
                c.execPrepared(goods, {bm, barcode(i), QStringLiteral("测试商品%1").arg(i), QStringLiteral("CSSP%1").arg(i), scheme});
                c.execPrepared(stock, {bm});
            }
            // Buy 3, get 1 of the same goods free.
            for (int s = 1; s <= kSchemes; ++s)
                c.exec(QStringLiteral("insert into BM_ZPCX(BM,MC,LX,QSSJ,JZSJ,MZSL,ZSSL,QY_FLAG) values(?,?,'0',?,?,3,1,'T')"),
                       {QStringLiteral("%1").arg(s, 3, 10, QLatin1Char('0')), QStringLiteral("方案%1").arg(s),
                        c.toDb(now.addDays(-1)), c.toDb(now.addDays(1))});
            c.exec(QStringLiteral("insert into BM_BM(BM,MC,LX,QY_FLAG) values('01','门市部','自营','T')"));
            c.exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('0101','收银员','01','T')"));
            c.exec(QStringLiteral("insert into BM_JSFS(BM,MC,LX,QY_FLAG) values('1','现金',0,'T')"));
            c.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LLBM,LLR,QY_FLAG) values('K1','零售客户',4,'01','0101','T')"));
        });
        session.connection = &c;
        session.login.LoginName = QStringLiteral("admin");
        session.login.OperatorName = QStringLiteral("收银员");
        session.login.OperatorCode = QStringLiteral("0101");
        session.login.OperatorDept = QStringLiteral("01");
        session.login.ZTNo = QStringLiteral("1");
        session.login.ServerDate = QDate::currentDate();
        session.rights.OtherRights = QStringLiteral("'POS_DeleteSP','POS_SEE_KCSL','SJTZ','HY_SG'");
        session.options.PriceDecimals = 2;
        session.options.DiscountDecimals = 2;
        session.options.PointsDecimals = 2;
        session.options.QtyDecimals = 2;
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
    w.Edit_TM->setText(barcode(goods));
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
    Fixture &f = fixture();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, kGoods - 1);
    for (auto _ : state) {
        db::Rows r = f.c.query(QStringLiteral("select * from BM_SP where TM=?"), {barcode(pick(random))});
        if (!r.next()) {
            state.SkipWithError("no goods");
            break;
        }
        benchmark::DoNotOptimize(r.value(0));
    }
}

BENCHMARK(BM_CounterScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedLookup)->Unit(benchmark::kMillisecond);

class ScanReporter : public RatioReporter {
public:
    using RatioReporter::RatioReporter;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration || r.benchmark_name().rfind("BM_CounterScan", 0) != 0)
                continue;
            const int mode = r.benchmark_name().find("/1") != std::string::npos ? 1 : 0;
            std::vector<double> v = g_scans[mode];
            if (v.empty())
                continue;
            std::sort(v.begin(), v.end());
            const double p95 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
            std::printf("counter scan p95 (检索加速 %s): %.3f ms over %zu scans\n", mode ? "on" : "off", p95, v.size());
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fixture();
    ScanReporter reporter("BM_CounterScan", "BM_IndexedLookup");
    return reporter.runAndPrint(argc, argv, "counter scan / indexed lookup");
}
