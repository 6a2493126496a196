// The counter benchmarks' own parts: an operator's session; a SQLite account
// set of n goods items (barcode, prices and stock in department 01), the
// department, one operator and cash, with a session on it as that operator;
// the single indexed barcode lookup they are measured against; their main.
#pragma once

#include "BenchSchema.h"
#include "RatioReporter.h"
#include "business/DocumentService.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <random>
#include <vector>

// An operator's session on the connection: prices, discounts and points to
// two places.
inline business::DocumentSession counterSession(db::Connection &c, const QString &loginName, const QString &operatorName,
                                                const QString &operatorCode, const QString &dept)
{
    business::DocumentSession s;
    s.connection = &c;
    s.login.LoginName = loginName;
    s.login.OperatorName = operatorName;
    s.login.OperatorCode = operatorCode;
    s.login.OperatorDept = dept;
    s.login.ZTNo = QStringLiteral("1");
    s.login.ServerDate = QDate::currentDate();
    s.options.PriceDecimals = 2;
    s.options.DiscountDecimals = 2;
    s.options.PointsDecimals = 2;
    return s;
}

inline QString goodsBarcode(int i)
{
    return QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0'));
}

struct GoodsSet {
    int goods = 0;
    int stock = 0; // KCSL of each item, at the cost price 6
    QString staffName;    // BM_YG 0101, the session's operator
    QString operatorName; // the session's name for it
    // BM_SP.ZPCX of item i; not set: none.
    std::function<QVariant(int)> giftScheme;
    // The program's own rows, in the same unit.
    std::function<void(db::Connection &, const QDateTime &now)> more;
};

struct GoodsFixture {
    QTemporaryDir dir;
    db::Connection c;
    business::DocumentSession session;

    explicit GoodsFixture(const GoodsSet &s)
    {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("goods.db"));
        c.open(p);
        createAccountSetTables(c);
        const QDateTime now = QDateTime::currentDateTime();
        db::runInTransaction(c, [&] {
            QSqlQuery goods = c.prepare(QStringLiteral(
                "insert into BM_SP(BM,TM,MC,JP,LB,JLDW,PRICE,JHJ,PFJ,LSJ,HYJ,ZK_HY,DZ_FLAG,JF_FLAG,ZP_FLAG,QY_FLAG,ZPCX) "
                "values(?,?,?,?,'0101','袋',10,6,9,9.5,9,90,'T','T','F','T',?)"));
            QSqlQuery stock = c.prepare(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,?,?,6)"));
            for (int i = 0; i < s.goods; ++i) {
                const QString bm = QStringLiteral("01%1").arg(i, 8, 10, QLatin1Char('0'));
                c.execPrepared(goods, {bm, goodsBarcode(i), QStringLiteral("测试商品%1").arg(i), QStringLiteral("CSSP%1").arg(i),
                                       s.giftScheme ? s.giftScheme(i) : QVariant()});
                c.execPrepared(stock, {bm, s.stock, s.stock * 6});
            }
            c.exec(QStringLiteral("insert into BM_BM(BM,MC,LX,QY_FLAG) values('01','门市部','自营','T')"));
            c.exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('0101',?,'01','T')"), {s.staffName});
            c.exec(QStringLiteral("insert into BM_JSFS(BM,MC,LX,QY_FLAG) values('1','现金',0,'T')"));
            if (s.more)
                s.more(c, now);
        });
        session = counterSession(c, QStringLiteral("admin"), s.operatorName, QStringLiteral("0101"), QStringLiteral("01"));
        session.options.QtyDecimals = 2;
    }
};

// The reference: one indexed select of a random goods item by its barcode.
inline void indexedBarcodeLookup(benchmark::State &state, db::Connection &c, int goods)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, goods - 1);
    for (auto _ : state) {
        db::Rows r = c.query(QStringLiteral("select * from BM_SP where TM=?"), {goodsBarcode(pick(random))});
        if (!r.next()) {
            state.SkipWithError("no goods");
            break;
        }
        benchmark::DoNotOptimize(r.value(0));
    }
}

// The 95th percentile of a run's times.
inline double percentile95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
}

// The ratio's reporter that also prints a line for each iteration run of
// the measured benchmark (its p95).
class TimesReporter : public RatioReporter {
public:
    TimesReporter(const std::string &measured, const std::string &reference, std::function<void(const Run &)> line)
        : RatioReporter(measured, reference), m_prefix(measured), m_line(std::move(line))
    {
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.benchmark_name().rfind(m_prefix, 0) == 0)
                m_line(r);
    }

private:
    std::string m_prefix;
    std::function<void(const Run &)> m_line;
};

// A program whose benchmarks drive windows (offscreen unless a platform is
// set): the fixture is built before the first run.
inline int runWindowBenchmarks(int argc, char **argv, RatioReporter &reporter, const char *label, const std::function<void()> &prepare)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prepare();
    return reporter.runAndPrint(argc, argv, label);
}
