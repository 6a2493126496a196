// Numbers 1,000 documents with NewBillNo and SaveBillSerial (the serial
// taken inside each document's save transaction) against one atomic
// "UPDATE … RETURNING" per document (on SQLite UPDATE then SELECT in one
// transaction), both on SQLite account sets of the same tables.
#include "core/Numbering.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Documents numbered in one iteration, the same on both sides.
const int kDocuments = benchSize(1000, 20);

// One directory for all the databases of both benchmarks, deleted when the process ends.
QTemporaryDir &home()
{
    static QTemporaryDir d;
    return d;
}

// The old file is removed first: the run counters start at 0 on each call of a benchmark, so names
// can come back, and the plain create table would fail on an existing one. The primary key allows
// one serial row per YGBM and DJLX.
void openFresh(db::Connection &c, const QString &name)
{
    db::ConnectionParams p;
    p.file = home().filePath(name);
    QFile::remove(p.file);
    c.open(p);
    c.exec(QStringLiteral("create table GG_LSH(YGBM varchar(20) not null, DJLX varchar(20) not null, RQ varchar(8), "
                          "LSH int default 0, primary key(YGBM,DJLX))"));
}

void BM_Numbering(benchmark::State &state)
{
    int run = 0;
    for (auto _ : state) {
        // Opening the database and creating its table stay outside the timing.
        state.PauseTiming();
        db::Connection c;
        openFresh(c, QStringLiteral("n%1.db").arg(run++));
        QString operatorID = QStringLiteral("12");
        core::BillNoContext ctx;
        ctx.connection = &c;
        ctx.operatorCode = QStringLiteral("0007");
        // The context holds a pointer to the local string, which is declared first and so outlives
        // it.
        ctx.operatorID = &operatorID;
        ctx.ztNo = QStringLiteral("1");
        ctx.day = QDate(2024, 3, 5);
        state.ResumeTiming();
        for (int i = 0; i < kDocuments; ++i) {
            // The number is proposed outside the transaction; only saveBillSerial runs inside it,
            // and its return value is the number kept.
            const QString proposed = core::newBillNo(ctx, QStringLiteral("XSD"));
            const QString saved =
                db::runInTransaction(c, [&] { return core::saveBillSerial(ctx, QStringLiteral("XSD"), proposed); });
            benchmark::DoNotOptimize(saved);
        }
    }
}

void BM_AtomicUpdate(benchmark::State &state)
{
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection c;
        openFresh(c, QStringLiteral("a%1.db").arg(run++));
        // The update changes only an existing row, so one is put in with serial 0; the first
        // document then gets 1 and the thousandth 1000. Code, kind and day match the context of
        // BM_Numbering.
        c.exec(QStringLiteral("insert into GG_LSH values('0007','XSD','20240305',0)"));
        state.ResumeTiming();
        for (int i = 0; i < kDocuments; ++i) {
            // Update and select share a transaction, so the serial read back is the one this
            // document has just written.
            const int serial = db::runInTransaction(c, [&] {
                c.exec(QStringLiteral("update GG_LSH set LSH=LSH+1 where YGBM=? and DJLX=? and RQ=?"),
                       {QStringLiteral("0007"), QStringLiteral("XSD"), QStringLiteral("20240305")});
                return c.scalar(QStringLiteral("select LSH from GG_LSH where YGBM=? and DJLX=? and RQ=?"),
                                {QStringLiteral("0007"), QStringLiteral("XSD"), QStringLiteral("20240305")})
                    .toInt();
            });
            benchmark::DoNotOptimize(serial);
        }
    }
}

} // namespace

// Each of the three iterations starts from a fresh database.
BENCHMARK(BM_Numbering)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AtomicUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RatioReporter reporter("BM_Numbering", "BM_AtomicUpdate");
    return reporter.runAndPrint(argc, argv, "numbering / atomic update");
}
