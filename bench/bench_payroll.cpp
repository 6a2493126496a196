// 计算 and 保存 of a payroll month of 5,000 lines with 30 pay and 20
// deduction items on SQLite, against raw prepared updates of the same
// values in one transaction. Before each round every amount of every line
// changes (outside the timing), so both sides write every amount and the
// four figures of each line.
#include "membership/PayrollService.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

#include "RatioReporter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The raw side takes its line count from the table, so this constant governs both benchmarks.
const int kLines = benchSize(5000, 100);
constexpr int kPay = 30, kDeductions = 20;

QTemporaryDir &home()
{
    static QTemporaryDir d;
    return d;
}

// Opened and filled on the first call, then shared by both benchmarks until the process ends. Both
// therefore update the same GZ_MX rows, and each sets its own amounts before it is timed.
db::Connection &connection()
{
    static db::Connection *c = [] {
        auto *conn = new db::Connection;
        db::ConnectionParams p;
        p.file = home().filePath(QStringLiteral("bench.db"));
        conn->open(p);
        db::Connection &k = *conn;
        QString mx = QStringLiteral("create table GZ_MX(XH integer primary key autoincrement, ND varchar(4), YF varchar(2), "
                                    "BM varchar(20), MC varchar(50)");
        // The amount columns F1 to F30 and K1 to K20 follow from the two constants, and both
        // benchmarks build the same names again; a change to either constant carries through all
        // of them.
        for (int i = 1; i <= kPay; ++i)
            mx += QStringLiteral(", F%1 numeric(16,4) default 0").arg(i);
        mx += QStringLiteral(", YFXMHJ numeric(16,4) default 0");
        for (int i = 1; i <= kDeductions; ++i)
            mx += QStringLiteral(", K%1 numeric(16,4) default 0").arg(i);
        mx += QStringLiteral(", SDS numeric(16,4) default 0, KCXMHJ numeric(16,4) default 0, SFGZ numeric(16,4) default 0, "
                             "FYLX varchar(10) default '管理费用')");
        k.exec(mx);
        // The lines of a month are picked by ND and YF.
        k.exec(QStringLiteral("create index IX_GZ_MX_ND on GZ_MX(ND,YF)"));
        k.exec(QStringLiteral("create table GZ_ZB(ND varchar(4), YF varchar(2), ZJE numeric(16,4) default 0, GLFY numeric(16,4) "
                              "default 0, YYFY numeric(16,4) default 0, SDS numeric(16,4) default 0, ZBR varchar(50), SHR "
                              "varchar(50), SH varchar(1) default 'F', JT varchar(1) default 'F', ZF varchar(1) default 'F', "
                              "PZH_JT varchar(30), PZH_ZF varchar(30), primary key(ND,YF))"));
        k.exec(QStringLiteral("create table GZ_XM(XH int primary key, XM varchar(50), KCXM varchar(1), SHOW varchar(1))"));
        k.exec(QStringLiteral("create table GZ_SL(JS int primary key, SX numeric(16,2), XX numeric(16,2), SL numeric(16,2), "
                              "SSKCS numeric(16,2))"));
        db::Transaction t(k);
        // Items 1 to 30 are pay and 31 to 50 deductions: item 30 gets F in KCXM and item 31 gets
        // T.
        for (int i = 1; i <= kPay + kDeductions; ++i)
            k.exec(QStringLiteral("insert into GZ_XM values(?,?,?,'T')"),
                   {i, QStringLiteral("项目%1").arg(i), i > kPay ? QStringLiteral("T") : QStringLiteral("F")});
        // Each bracket begins where the one before ends, and the last has 0 in place of an upper
        // end. The final figure makes neighbouring brackets agree where they meet: at 4500, 10%
        // less 105 and 20% less 555 both give 345.
        const double brackets[][5] = {{1, 0, 1500, 3, 0},         {2, 1500, 4500, 10, 105},   {3, 4500, 9000, 20, 555},
                                      {4, 9000, 35000, 25, 1005}, {5, 35000, 55000, 30, 2755}, {6, 55000, 80000, 35, 5505},
                                      {7, 80000, 0, 45, 13505}};
        for (const auto &b : brackets)
            k.exec(QStringLiteral("insert into GZ_SL values(?,?,?,?,?)"), {int(b[0]), b[1], b[2], b[3], b[4]});
        k.exec(QStringLiteral("insert into GZ_ZB(ND,YF,ZBR) values('2024','3','张三')"));
        QSqlQuery line = k.prepare(QStringLiteral("insert into GZ_MX(ND,YF,BM,MC) values('2024','3',?,?)"));
        // The codes are zero-padded, so sorting by BM gives the order in which the lines were
        // inserted.
        for (int i = 0; i < kLines; ++i)
            k.execPrepared(line, {QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i)});
        t.commit();
        return conn;
    }();
    return *c;
}

// The amounts of a round: pay item i of line r, deduction j of line r.
double pay(int round, int r, int i)
{
    return 100 + (r * 7 + i * 13 + round) % 400 + 0.25 * (round % 2);
}
double deduction(int round, int r, int j)
{
    return 10 + (r * 3 + j * 5 + round) % 40;
}

// Opens the month and loads the tax brackets once, ahead of the loop, so only calculating and
// saving are timed. The year and month must be those of the seeded lines, or there would be
// nothing to save.
void BM_PayrollCalculateAndSave(benchmark::State &state)
{
    db::Connection &c = connection();
    membership::PayrollMonth month(c, membership::PayItems::load(c));
    month.open(QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("张三"));
    const auto brackets = membership::loadBrackets(c);
    db::Dataset &lines = month.lines();
    // The column positions are looked up once, as the setup sets 50 amounts on each of the lines
    // in every round.
    std::vector<int> payCols, deductionCols;
    for (int i = 1; i <= kPay; ++i)
        payCols.push_back(lines.columnIndex(QStringLiteral("F%1").arg(i)));
    for (int j = 1; j <= kDeductions; ++j)
        deductionCols.push_back(lines.columnIndex(QStringLiteral("K%1").arg(j)));
    int round = 0;
    for (auto _ : state) {
        // Changing the amounts marks out the work of the round but is not part of it, so the clock
        // stands still until they are all set.
        state.PauseTiming();
        ++round;
        for (int r = 0; r < lines.rowCount(); ++r) {
            for (int i = 0; i < kPay; ++i)
                lines.setValue(r, payCols[std::size_t(i)], pay(round, r, i));
            for (int j = 0; j < kDeductions; ++j)
                lines.setValue(r, deductionCols[std::size_t(j)], deduction(round, r, j));
        }
        state.ResumeTiming();
        // Has to come before save, which stores the figures worked out here along with the changed
        // amounts.
        month.calculate(true, brackets);
        month.save();
    }
}

void BM_RawPreparedUpdates(benchmark::State &state)
{
    db::Connection &c = connection();
    // One statement for all lines: 30 pay amounts, 20 deductions, four figures and the key, 55
    // placeholders in all, filled strictly by position.
    QString sql = QStringLiteral("update GZ_MX set ");
    for (int i = 1; i <= kPay; ++i)
        sql += QStringLiteral("F%1=?,").arg(i);
    for (int j = 1; j <= kDeductions; ++j)
        sql += QStringLiteral("K%1=?,").arg(j);
    sql += QStringLiteral("YFXMHJ=?,SDS=?,KCXMHJ=?,SFGZ=? where XH=?");
    std::vector<QVariant> keys;
    // The keys are read once before the loop; the position in this list is the line number r given
    // to pay and deduction.
    for (db::Rows r = c.query(QStringLiteral("select XH from GZ_MX order by BM,XH")); r.next();)
        keys.push_back(r.value(0));
    // The figures the raw side writes are worked out before the timing; it
    // binds them and runs one prepared update a line.
    int round = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        std::vector<std::vector<double>> figures(keys.size());
        for (int r = 0; r < int(keys.size()); ++r) {
            std::vector<double> &v = figures[std::size_t(r)];
            double p = 0, d = 0;
            for (int i = 0; i < kPay; ++i) {
                v.push_back(pay(round, r, i));
                p += v.back();
            }
            for (int j = 0; j < kDeductions; ++j) {
                v.push_back(deduction(round, r, j));
                d += v.back();
            }
            // The order must follow the end of the statement: pay total, tax, deduction total,
            // net. The tax is written as 0, since this side measures the writing and not the
            // calculation.
            v.insert(v.end(), {p, 0.0, d, p - d});
        }
        state.ResumeTiming();
        // The transaction, preparing the statement, binding and the commit all fall inside the
        // timing, as the save on the other side has to store its changes too.
        db::Transaction t(c);
        QSqlQuery q = c.prepare(sql);
        for (int r = 0; r < int(keys.size()); ++r) {
            QVariantList params;
            params.reserve(int(figures[std::size_t(r)].size()) + 1);
            for (double x : figures[std::size_t(r)])
                params << x;
            // The key goes last, for the where clause.
            params << keys[std::size_t(r)];
            c.execPrepared(q, params);
        }
        t.commit();
    }
}

// Both benchmarks use the same iteration and repetition counts, so their medians rest on equally
// many rounds.
BENCHMARK(BM_PayrollCalculateAndSave)->Unit(benchmark::kMillisecond)->Iterations(benchSize(5, 1))->Repetitions(benchSize(5, 1));
BENCHMARK(BM_RawPreparedUpdates)->Unit(benchmark::kMillisecond)->Iterations(benchSize(5, 1))->Repetitions(benchSize(5, 1));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Creates and fills the database before the first benchmark; it needs the application object
    // above for the Qt driver.
    connection();
    RatioReporter reporter("BM_PayrollCalculateAndSave", "BM_RawPreparedUpdates");
    return reporter.runAndPrint(argc, argv, "payroll save / raw update", true);
}
