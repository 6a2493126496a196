// Enter in the sales ticket's barcode box until the new line stands priced in
// the lines (goods lookup with stock, member price under the member's level
// discount and the running promotion period, adjusted price, totals and the
// amounts to settle), over 100,000 goods, against the single indexed barcode
// lookup of the same goods. Prints the p95 of one entry in ms and, last,
// "line entry / indexed lookup: <ratio>".
#include "BenchSchema.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "sales/XS_XSDForm.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const int kGoods = benchSize(100000, 1000);
const int kLinesPerTicket = benchSize(50, 10);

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
        p.file = dir.filePath(QStringLiteral("entry.db"));
        c.open(p);
        createAccountSetTables(c);
        const QDateTime now = QDateTime::currentDateTime();
        db::runInTransaction(c, [&] {
            QSqlQuery goods = c.prepare(QStringLiteral(
                "insert into BM_SP(BM,TM,MC,JP,LB,JLDW,PRICE,JHJ,PFJ,LSJ,HYJ,ZK_HY,DZ_FLAG,JF_FLAG,ZP_FLAG,QY_FLAG) "
                "values(?,?,?,?,'0101','袋',10,6,9,9.5,9,90,'T','T','F','T')"));
            QSqlQuery stock =
                c.prepare(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,1000,6000,6)"));
            for (int i = 0; i < kGoods; ++i) {
                const QString bm = QStringLiteral("01%1").arg(i, 8, 10, QLatin1Char('0'));
                c.execPrepared(goods, {bm, barcode(i), QStringLiteral("测试商品%1").arg(i), QStringLiteral("CSSP%1").arg(i)});
                c.execPrepared(stock, {bm});
            }
            c.exec(QStringLiteral("insert into BM_BM(BM,MC,LX,QY_FLAG) values('01','门市部','自营','T')"));
            c.exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('0101','营业员','01','T')"));
            c.exec(QStringLiteral("insert into BM_JSFS(BM,MC,LX,QY_FLAG) values('1','现金',0,'T')"));
            c.exec(QStringLiteral("insert into BM_HYJB(BM,MC,SX,XX,ZK,JG,QY_FLAG) values('2','银卡会员',2000,9999,95,'会员价','T')"));
            c.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,HYJB,SYJG,SYZK,LLBM,LLR,QY_FLAG) "
                                  "values('M1','会员',3,'2','会员价',95,'01','0101','T')"));
            // The promotion period runs from yesterday to tomorrow.
            c.exec(QStringLiteral("insert into GG_CXSD(XH,QSSJ,JZSJ,ZK,QY_FLAG) values(1,?,?,88,'T')"),
                   {c.toDb(now.addDays(-1)), c.toDb(now.addDays(1))});
        });
        session.connection = &c;
        session.login.LoginName = QStringLiteral("admin");
        session.login.OperatorName = QStringLiteral("管理员");
        session.login.OperatorCode = QStringLiteral("0101");
        session.login.OperatorDept = QStringLiteral("01");
        session.login.ZTNo = QStringLiteral("1");
        session.login.ServerDate = QDate::currentDate();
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

std::vector<double> g_entries; // ms per entry of the last run

void newTicket(sales::TFormXS_XSD &w)
{
    w.tbADDClick();
    w.SQL_ZBDWBMSetText(QStringLiteral("M1"), false);
}

void BM_LineEntry(benchmark::State &state)
{
    Fixture &f = fixture();
    sales::TFormXS_XSD w(f.session);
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
        w.Edit_TM->setText(barcode(i));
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

BENCHMARK(BM_LineEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedLookup)->Unit(benchmark::kMillisecond);

class EntryReporter : public RatioReporter {
public:
    using RatioReporter::RatioReporter;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.benchmark_name().rfind("BM_LineEntry", 0) == 0 && !g_entries.empty()) {
                std::vector<double> v = g_entries;
                std::sort(v.begin(), v.end());
                const double p95 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
                std::printf("line entry p95: %.3f ms over %zu entries\n", p95, v.size());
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
    EntryReporter reporter("BM_LineEntry", "BM_IndexedLookup");
    return reporter.runAndPrint(argc, argv, "line entry / indexed lookup");
}
