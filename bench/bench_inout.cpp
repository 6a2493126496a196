// Export and import (replace) of 1,000,000 sales lines XSD_MX through a .dat
// table file, against raw prepared inserts of the same rows in one
// transaction. The import reads, converts and inserts every row in one unit.
#include "RatioReporter.h"
#include "accountsets/Dictionary.h"
#include "accountsets/SystemDatabase.h"
#include "accountsets/TableTransfer.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// benchSize takes two sizes, and the checks further down compare with this constant, so they hold
// at either one.
const int kRows = benchSize(1000000, 2000);
const QString kColumns = QStringLiteral("ID,XH,SPBM,SPTM,SPMC,JLDW,SL,PRICE,ZK,DJ,JE,HJ,ZP,CBJJ,KCSL");

QVariantList rowValues(int i)
{
    const double sl = 1 + i % 7;
    return {QStringLiteral("XS%1").arg(i / 5, 10, 10, QLatin1Char('0')), i % 5 + 1, QStringLiteral("SP%1").arg(i % 5000, 6, 10, QLatin1Char('0')),
            QStringLiteral("69%1").arg(i % 5000, 11, 10, QLatin1Char('0')), QStringLiteral("测试商品%1").arg(i % 5000), QStringLiteral("袋"),
            sl, 9.9, 100.0, 9.9, sl * 9.9, sl * 9.9, QStringLiteral("F"), 7.25, 1000.0 - sl};
}

// The directory is declared before the connection, so it is destroyed after it and the database
// file is closed before its folder is removed.
struct Fixture {
    QTemporaryDir dir;
    db::Connection c;
    QString file;

    Fixture()
    {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("inout.db"));
        c.open(p);
        for (const char *name : {"XSD_MX", "GG_TB_ZB", "GG_TB_MX"}) {
            const zt::TableDef *t = zt::Dictionary::accountSet().table(QString::fromLatin1(name));
            const zt::CreateStatements s = zt::createStatements(c.dialect(), t->tableName, t->columns);
            c.exec(s.createTable);
            for (const QString &after : s.after)
                c.exec(after);
        }
        const zt::TableDef *t = zt::Dictionary::accountSet().table(QStringLiteral("XSD_MX"));
        // Describes XSD_MX in the account set's own tables, one GG_TB_ZB row and one GG_TB_MX row
        // per column, taken from the same dictionary entry that created the table.
        db::runInTransaction(c, [&] {
            c.exec(QStringLiteral("insert into GG_TB_ZB(ID,TableName,IsType) values(?,?,2)"), {t->id, t->tableName});
            for (const zt::ColumnDef &col : t->columns)
                c.exec(QStringLiteral("insert into GG_TB_MX(TableName,XH,MC,LX,KD,XSW,AllowNull) values(?,?,?,?,?,?,?)"),
                       {t->tableName, col.xh, col.mc, col.lx, col.kd, col.xsw, col.allowNull ? QStringLiteral("T") : QStringLiteral("F")});
        });
        rawInsert();
        // Only the path is worked out here; the file comes into being with the first exportTable.
        file = zt::tableFile(dir.path(), QStringLiteral("XSD_MX"), zt::FileKind::Dat);
    }

    // Deletes before inserting, so it can run again and again and leaves the same kRows rows each
    // time. The fixture fills the table with it, and BM_RawInsert times it, the delete included.
    void rawInsert()
    {
        db::runInTransaction(c, [&] {
            c.exec(QStringLiteral("delete from XSD_MX"));
            QSqlQuery q = c.prepare(QStringLiteral("insert into XSD_MX(%1) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)").arg(kColumns));
            for (int i = 0; i < kRows; ++i)
                c.execPrepared(q, rowValues(i));
        });
    }
};

// Built on the first call and shared by the three benchmarks. Each of them calls it ahead of its
// loop, so filling the table is not timed.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_Export(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        zt::exportTable(f.c, QStringLiteral("XSD_MX"), zt::FileKind::Dat, f.file);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

void BM_Import(benchmark::State &state)
{
    Fixture &f = fixture();
    // The file of the rows, written once for every repetition.
    static const bool exported = (zt::exportTable(f.c, QStringLiteral("XSD_MX"), zt::FileKind::Dat, f.file), true);
    (void)exported;
    int rows = 0;
    for (auto _ : state)
        rows = zt::importTable(f.c, QStringLiteral("XSD_MX"), zt::FileKind::Dat, f.file, true);
    // A faster import that drops rows must not count as a result, so a differing row count marks
    // the run as failed.
    if (rows != kRows)
        state.SkipWithError("import lost rows");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

void BM_RawInsert(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        f.rawInsert();
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// Five repetitions of each, taken in turns, and the medians compared: a
// neighbour's burst of work slows one repetition, not the ratio.
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(1);
// One iteration is a whole table of rows, so the count is fixed at one and the spread comes from
// the repetitions.
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(benchSize(5, 1));
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(benchSize(5, 1));

} // namespace

int main(int argc, char **argv)
{
    // Qt's database drivers need the application object, so it stands before anything that opens
    // the fixture.
    QCoreApplication app(argc, argv);
    // Both names must match the registered functions; BM_Export is timed but has no part in the
    // ratio.
    RatioReporter reporter("BM_Import", "BM_RawInsert");
    return reporter.runAndPrint(argc, argv, "import / raw insert", true);
}
