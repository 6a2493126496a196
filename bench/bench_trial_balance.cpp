// 科目余额表 and 科目试算平衡表 over 1,000,000 audited voucher lines of one
// year on SQLite (a chart of 640 accounts on three levels with the year's
// openings), each against the raw GROUP BY KM1BM, KM2BM, KM3BM of the same
// rows: the measured benchmark runs both reports, the reference the raw
// GROUP BY once for each of them; then the same at ten times the voucher
// lines (the chart as it is).
#include "accounting/Ledgers.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include "BenchGrowth.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const int kLines = benchSize(1000000, 10000);
constexpr int kLinesPerVoucher = 10;
// 40 first-level, 40 × 5 = 200 second-level and 40 × 5 × 2 = 400 third-level accounts make 640;
// only the 400 leaves receive voucher lines.
constexpr int kFirstLevel = 40, kSecond = 5, kThird = 2;

QTemporaryDir &home()
{
    static QTemporaryDir d;
    return d;
}

// The codes along the path to one third-level account, kept so that a voucher line can fill its
// three level columns without a lookup.
struct Leaf {
    QString km1, km2, km3;
};

db::Connection &connection()
{
    // The lambda runs once, on the first call; later calls get the same filled database.
    static db::Connection *c = [] {
        auto *conn = new db::Connection;
        db::ConnectionParams p;
        p.file = home().filePath(QStringLiteral("bench.db"));
        conn->open(p);
        db::Connection &k = *conn;
        k.exec(QStringLiteral("create table BM_KM(ID varchar(100) primary key, BM varchar(20), MC varchar(50), QC varchar(100), "
                              "FL varchar(100), CC int, FX varchar(2), LX varchar(20), FZ_DW varchar(1), FZ_BM varchar(1), "
                              "FZ_YG varchar(1), QY_FLAG varchar(1))"));
        // The primary key holds the comma-separated path of an account, so finding one by its
        // plain code needs an index of its own.
        k.exec(QStringLiteral("create index IX_BM_KM_BM on BM_KM(BM)"));
        k.exec(QStringLiteral("create table JZPZ_ZB(ID varchar(30) primary key, RQ datetime, PZZ varchar(10), SH varchar(1), "
                              "DJLX varchar(10))"));
        k.exec(QStringLiteral("create index IX_JZPZ_ZB_RQ on JZPZ_ZB(RQ)"));
        k.exec(QStringLiteral("create table JZPZ_MX(ID varchar(30), XH int, ZY varchar(250), KM1BM varchar(50), KM2BM varchar(50), "
                              "KM3BM varchar(50), KMBM varchar(50), JFJE numeric(16,2) default 0, DFJE numeric(16,2) default 0, "
                              "primary key(ID,XH))"));
        for (const char *col : {"KM1BM", "KM2BM", "KM3BM", "KMBM"})
            k.exec(QStringLiteral("create index IX_JZPZ_MX_%1 on JZPZ_MX(%1)").arg(QLatin1String(col)));
        k.exec(QStringLiteral("create table QCKMD_ZB(ID varchar(30) primary key, RQ datetime, SH varchar(1))"));
        k.exec(QStringLiteral("create table QCKMD_MX(ID varchar(30), KMID varchar(100), KMBM varchar(50), KMMC varchar(100), "
                              "FL varchar(100), FX varchar(2), NC_JF numeric(16,4), NC_DF numeric(16,4), LJ_JF numeric(16,4), "
                              "LJ_DF numeric(16,4), YE_JF numeric(16,4), YE_DF numeric(16,4), primary key(ID,KMID))"));
        // Begun after the tables exist and held to the commit below, so the fill is not committed
        // row by row.
        db::Transaction t(k);
        std::vector<Leaf> leaves;
        // Five class rows above the accounts, with level -1 and parent '*'. Their codes 1 to 5 are
        // what first-level accounts name in FL.
        for (int classDigit = 1; classDigit <= 5; ++classDigit)
            k.exec(QStringLiteral("insert into BM_KM values(?,?,?,?,'*',-1,'借','','F','F','F','T')"),
                   {QString::number(classDigit), QString::number(classDigit), QStringLiteral("类"), QStringLiteral("类")});
        k.exec(QStringLiteral("insert into QCKMD_ZB values('QC','2024-01-01 00:00:00','T')"));
        for (int a = 0; a < kFirstLevel; ++a) {
            const QString cls = QString::number(1 + a % 5);
            // Classes 1 and 4 lie on the debit side and the others on the credit side; the levels
            // below take over the same side.
            const QString fx = (a % 5 == 0 || a % 5 == 3) ? QStringLiteral("借") : QStringLiteral("贷");
            // The class digit followed by 100 + a: a = 7 falls in class 3 and gives 3107. As a
            // differs each time, no code repeats.
            const QString km1 = cls + QStringLiteral("%1").arg(100 + a, 3, 10, QLatin1Char('0'));
            k.exec(QStringLiteral("insert into BM_KM values(?,?,?,?,?,0,?,'','F','F','F','T')"),
                   {km1, km1, QStringLiteral("科目%1").arg(km1), QStringLiteral("科目%1").arg(km1), cls, fx});
            // Openings exist on the first level only, 1,000 each in the debit columns whatever the
            // account's side.
            k.exec(QStringLiteral("insert into QCKMD_MX(ID,KMID,KMBM,KMMC,FL,FX,NC_JF,YE_JF) values('QC',?,?,'科目',?,?,1000,1000)"),
                   {km1, km1, cls, fx});
            for (int b = 0; b < kSecond; ++b) {
                const QString km2 = km1 + QString::number(10 + b);
                // An ID is the parent's path plus the own code, and FL holds the parent's path:
                // 310710 has ID 3107,310710 and its first child 3107,310710,31071010.
                const QString path2 = km1 + QLatin1Char(',') + km2;
                k.exec(QStringLiteral("insert into BM_KM values(?,?,'二级','二级',?,1,?,'','F','F','F','T')"), {path2, km2, km1, fx});
                for (int x = 0; x < kThird; ++x) {
                    const QString km3 = km2 + QString::number(10 + x);
                    k.exec(QStringLiteral("insert into BM_KM values(?,?,'三级','三级',?,2,?,'','F','F','F','T')"),
                           {path2 + QLatin1Char(',') + km3, km3, path2, fx});
                    leaves.push_back({km1, km2, km3});
                }
            }
        }
        // Both inserts are prepared once and reused, since at full size they run 100,000 and
        // 1,000,000 times.
        QSqlQuery head = k.prepare(QStringLiteral("insert into JZPZ_ZB values(?,?,'记','T','SG')"));
        QSqlQuery line = k.prepare(QStringLiteral("insert into JZPZ_MX values(?,?,'摘要',?,?,?,?,?,?)"));
        const QDate first(2024, 1, 1);
        for (int v = 0; v < kLines / kLinesPerVoucher; ++v) {
            const QString id = QStringLiteral("V%1").arg(v, 8, 10, QLatin1Char('0'));
            // 2024 has 366 days, so the remainder spreads the vouchers from 1 January to 31
            // December and voucher 366 starts again at the first day.
            k.execPrepared(head, {id, first.addDays(v % 366).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")});
            for (int x = 0; x < kLinesPerVoucher; ++x) {
                // 31 shares no factor with the 400 leaves, so any 400 vouchers in a row reach each
                // leaf. Voucher 2, line index 3 takes leaf (62 + 51) % 400 = 113.
                const Leaf &l = leaves[std::size_t((v * 31 + x * 17) % int(leaves.size()))];
                const double amount = 1 + (v + x) % 997;
                // Lines alternate, five debit and five credit in each voucher, and the unused side
                // is stored as 0 rather than null.
                const bool debit = x % 2 == 0;
                // The third-level code is bound twice, as KM3BM and as KMBM, the account the line
                // is booked on.
                k.execPrepared(line, {id, x + 1, l.km1, l.km2, l.km3, l.km3, debit ? amount : 0.0, debit ? 0.0 : amount});
            }
        }
        t.commit();
        // After the commit, so that the planner's statistics count the finished tables.
        k.exec(QStringLiteral("analyze"));
        return conn;
    }();
    return *c;
}

// The reports are asked for the second half of the year, while the raw query below groups all
// twelve months.
const QDate kFrom(2024, 7, 1), kTo(2024, 12, 31);

void BM_BalancesAndTrialBalance(benchmark::State &state)
{
    db::Connection &c = connection();
    for (auto _ : state) {
        // New tables in each iteration, with their fields set before the run, so no rows carry
        // over and the setup is part of the measured time.
        business::ReportTable balances, trial;
        balances.setFields(accounting::balanceFields());
        trial.setFields(accounting::trialFields());
        accounting::runAccountBalances(c, kFrom, kTo, balances);
        accounting::runTrialBalance(c, kFrom, kTo, trial);
        benchmark::DoNotOptimize(balances.rowCount() + trial.rowCount());
    }
}

void BM_RawGroupBy(benchmark::State &state)
{
    db::Connection &c = connection();
    for (auto _ : state) {
        int rows = 0;
        // Runs twice because the measured side makes two reports; a single pass would double the
        // ratio.
        for (int report = 0; report < 2; ++report) {
            // The end date is exclusive, which takes in the whole of 31 December. Each pass
            // returns one group per leaf, so rows ends at 800.
            db::Rows r = c.query(QStringLiteral("select M.KM1BM,M.KM2BM,M.KM3BM,sum(M.JFJE),sum(M.DFJE) from JZPZ_ZB Z,JZPZ_MX M "
                                                "where Z.ID=M.ID and Z.SH=? and Z.RQ>=? and Z.RQ<? group by M.KM1BM,M.KM2BM,M.KM3BM"),
                                 {QStringLiteral("T"), QStringLiteral("2024-01-01 00:00:00"), QStringLiteral("2025-01-01 00:00:00")});
            while (r.next())
                ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}

} // namespace

// Three repetitions of each, taking turns, compared by their medians: one
// run of each swung by a fifth on a shared machine.
BENCHMARK(BM_BalancesAndTrialBalance)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(3))->Repetitions(benchSize(3, 1));
BENCHMARK(BM_RawGroupBy)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(3))->Repetitions(benchSize(3, 1));

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Fills the database before the benchmarks start.
    connection();
    RatioReporter reporter("BM_BalancesAndTrialBalance", "BM_RawGroupBy");
    return runWithGrowth(reporter, argc, argv, "trial balance / raw group-by", [] {
        // The growth changes the very database that connection() returns, not a copy, so figures
        // for the first size can only be taken before it. The chart and the openings are not in
        // the list.
        growTenfold(connection(), {{QStringLiteral("JZPZ_ZB"), {QStringLiteral("ID")}}, {QStringLiteral("JZPZ_MX"), {QStringLiteral("ID")}}});
    }, true);
}
