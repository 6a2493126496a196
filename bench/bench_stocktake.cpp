// A stocktake by way two over 100,000 stock rows on SQLite: the lines made
// from the stock rows, 20,000 counts typed, then the verified audit (the
// silent save that drops the uncounted lines, the book quantities checked
// under the row locks, the differences posted), against the raw select of
// those stock rows plus 20,000 prepared relative UPDATEs in one
// transaction, in the same run. Prints, last, "stocktake / raw: <ratio>".
#include "BenchSchema.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "stock/KC_PDDService.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// kCounts has to divide kRows evenly. The counting loop steps by kRows / kCounts, which is 5 at
// both sizes, and so visits exactly kCounts rows; 1,000 rows with 300 counts would step by 3 and
// visit 334.
const int kRows = benchSize(100000, 1000);
const int kCounts = benchSize(20000, 200);

// Zero padding gives all codes one width, so their text order is their number order: 42 becomes
// 0100000042.
QString goodsCode(int i)
{
    return QStringLiteral("01%1").arg(i, 8, 10, QLatin1Char('0'));
}

struct Fixture {
    QTemporaryDir dir;
    db::Connection c;
    business::DocumentSession session;
    // Outlives the single iteration, so each stocktake gets a number not used before in this
    // database.
    int serial = 0;

    Fixture()
    {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("stocktake.db"));
        c.open(p);
        createDictionaryTables(c, {QStringLiteral("BM_SP"), QStringLiteral("KC_KCDTB"), QStringLiteral("PDD_ZB"), QStringLiteral("PDD_MX"), QStringLiteral("BM_BM"), QStringLiteral("BM_YG"), QStringLiteral("GG_LSH"), QStringLiteral("GG_PZ")});
        db::runInTransaction(c, [&] {
            c.exec(QStringLiteral("insert into BM_BM(BM,MC,FL,CC,LX,QY_FLAG) values('01','总店','*',0,'总部','T')"));
            c.exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('0007','张三','01','T')"));
            QSqlQuery goods = c.prepare(
                QStringLiteral("insert into BM_SP(BM,TM,MC,LB,JLDW,HWBH,PRICE,JHJ,QY_FLAG) values(?,?,?,'0101','个','A01',10,6,'T')"));
            // Each item starts with 100 pieces at cost 6, hence the amount of 600.
            QSqlQuery stock = c.prepare(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,100,600,6)"));
            for (int i = 0; i < kRows; ++i) {
                c.execPrepared(goods, {goodsCode(i), QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')),
                                       QStringLiteral("商品%1").arg(i)});
                c.execPrepared(stock, {goodsCode(i)});
            }
        });
        c.exec(QStringLiteral("analyze"));
        // Points at the fixture's own member, so the session may be used only as long as the
        // fixture lives.
        session.connection = &c;
        session.login.LoginName = QStringLiteral("zhang");
        session.login.OperatorName = QStringLiteral("张三");
        // Operator 0007 and department 01 are the rows inserted into BM_YG and BM_BM above.
        session.login.OperatorCode = QStringLiteral("0007");
        session.login.OperatorDept = QStringLiteral("01");
        session.login.ZTNo = QStringLiteral("1");
        session.login.ServerDate = QDate(2026, 5, 4);
        session.options.PriceDecimals = 2;
        session.options.QtyDecimals = 2;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_Stocktake(benchmark::State &state)
{
    // Fetched before the loop, where timing begins, so the fill done by the first call is not
    // measured.
    Fixture &f = fixture();
    for (auto _ : state) {
        stock::StocktakeService s(f.session);
        const QString number = QStringLiteral("PD%1").arg(++f.serial, 6, 10, QLatin1Char('0'));
        s.openHeader(number);
        s.openRest();
        s.startNew(number);
        // Each stock row must yield one line. This holds on later runs too: counts are typed one
        // above the book and the raw updates add one, so no quantity sinks to zero. SkipWithError
        // does not leave the loop body; the rest of this iteration still runs.
        if (s.generateFromStock({}) != kRows)
            state.SkipWithError("way two made the wrong number of lines");
        db::Dataset &l = *s.lines();
        // The column positions are looked up once instead of by name for each count.
        const int spsl = l.columnIndex(QStringLiteral("SPSL")), zmsl = l.columnIndex(QStringLiteral("ZMSL"));
        for (int r = 0; r < kRows; r += kRows / kCounts) {
            // One piece above the book quantity, such as 101 against 100, so each counted line has
            // a difference to post.
            l.setValue(r, spsl, l.value(r, zmsl).toDouble() + 1);
            s.lineChanged(r, QStringLiteral("SPSL"));
        }
        // The save has to come before the audit and leave just the counted lines, which the row
        // count of the same dataset confirms.
        if (!s.save(business::SaveFor::Audit).saved() || l.rowCount() != kCounts)
            state.SkipWithError("the silent save kept the wrong lines");
        s.audit();
    }
}

void BM_Raw(benchmark::State &state)
{
    Fixture &f = fixture();
    db::Connection &c = f.c;
    for (auto _ : state) {
        db::runInTransaction(c, [&] {
            // The rows as way two selects them: the stock with its goods.
            QSqlQuery rows = c.prepare(QStringLiteral(
                "select S.BM,S.TM,S.MC,S.SX01,S.SX02,S.SX03,S.SX04,S.JLDW,S.HWBH,K.CBJJ,K.KCSL,K.KCJE "
                "from KC_KCDTB K join BM_SP S on S.BM=K.SPBM where K.BMBM=? and K.KCSL>0 order by S.LB,S.BM"));
            rows.addBindValue(QStringLiteral("01"));
            rows.exec();
            // Looking at all twelve columns makes the reference fetch each value, as building the
            // lines would.
            double sum = 0;
            while (rows.next())
                for (int i = 0; i < 12; ++i)
                    sum += rows.value(i).isNull() ? 0 : 1;
            benchmark::DoNotOptimize(sum);
            // Adds one piece and its cost of 6 to the same every-fifth goods that the stocktake
            // counts.
            QSqlQuery update = c.prepare(QStringLiteral("update KC_KCDTB set KCSL=KCSL+?,KCJE=KCJE+? where BMBM=? and SPBM=?"));
            for (int i = 0; i < kRows; i += kRows / kCounts)
                c.execPrepared(update, {1, 6, QStringLiteral("01"), goodsCode(i)});
        });
    }
}

// The iteration count is fixed, since each run leaves its changes in the shared database for the
// next.
BENCHMARK(BM_Stocktake)->Unit(benchmark::kMillisecond)->Iterations(benchSize(2, 1))->Repetitions(benchSize(5, 1));
BENCHMARK(BM_Raw)->Unit(benchmark::kMillisecond)->Iterations(benchSize(2, 1))->Repetitions(benchSize(5, 1));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RatioReporter reporter("BM_Stocktake", "BM_Raw");
    return reporter.runAndPrint(argc, argv, "stocktake / raw", true);
}
