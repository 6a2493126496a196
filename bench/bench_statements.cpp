// 10,000 repeated parameterised selects through Connection (statement reuse
// by SQL text, value conversion, the rows wrapper) against the same selects
// on one raw prepared QSqlQuery reused. PostgreSQL runs first when
// RAVELO_TEST_PG names a server; the last line is SQLite's ratio.
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Each benchmark iteration runs this many selects. At 10,000 selects over 500 rows, each row is
// read 20 times.
const int kSelects = benchSize(10000, 100);
constexpr int kRows = 500;
// Both sides use this one text, so the database does the same work and only the layer above it
// differs.
const QString kSelect = QStringLiteral("select MC, YE from P where BM=?");

struct Target {
    std::string kind;
    db::ConnectionParams params;
};

// The index wraps at kRows, so every select finds a row: 1234 becomes 234 and the code 0234.
QString code(int i)
{
    return QStringLiteral("%1").arg(i % kRows, 4, 10, QLatin1Char('0'));
}

// Uses a connection of its own that ends with the function. The rows are committed by then and
// visible to the connections the benchmarks open. Dropping the table first lets the fill be
// repeated.
void fill(const db::ConnectionParams &p)
{
    db::Connection c;
    c.open(p);
    c.exec(QStringLiteral("drop table if exists P"));
    c.exec(QStringLiteral("create table P(BM varchar(10) not null, MC varchar(30), YE numeric(16,2), "
                          "constraint P_INDEX PRIMARY KEY(BM))"));
    db::runInTransaction(c, [&] {
        for (int i = 0; i < kRows; ++i)
            c.exec(QStringLiteral("insert into P(BM,MC,YE) values(?,?,?)"), {code(i), QStringLiteral("名称%1").arg(i), i * 1.5});
    });
}

// Opening the connection is not timed. Preparing the statement is, because the first query of the
// new connection falls inside the loop.
void BM_Connection(benchmark::State &state, const Target &t)
{
    db::Connection c;
    c.open(t.params);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSelects; ++i) {
            // The rows object lives for one turn only, so it is gone before the same text is
            // queried again.
            db::Rows r = c.query(kSelect, {code(i)});
            if (r.next())
                sum += r.value(1).toDouble();
        }
    }
    benchmark::DoNotOptimize(sum);
}

void BM_RawPrepared(benchmark::State &state, const Target &t)
{
    db::Connection c;
    c.open(t.params);
    QSqlQuery q(c.database());
    // Set before the query is prepared and run. Rows are then only read forwards, and the driver
    // need not keep earlier ones.
    q.setForwardOnly(true);
    q.prepare(kSelect);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSelects; ++i) {
            q.bindValue(0, code(i));
            q.exec();
            if (q.next())
                sum += q.value(1).toDouble();
            // Ends the current result so that the same prepared query can be bound and run again
            // without another prepare.
            q.finish();
        }
    }
    benchmark::DoNotOptimize(sum);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    std::vector<Target> targets;
    const QString pg = qEnvironmentVariable("RAVELO_TEST_PG");
    QString pgDatabase;
    db::ConnectionParams server;
    if (!pg.trimmed().isEmpty()) {
        server = db::ConnectionParams::fromPgKeywords(pg);
        // The process ID in the name keeps two runs on the same server from using one database.
        pgDatabase = QStringLiteral("bench_statements_%1").arg(QCoreApplication::applicationPid());
        db::Connection admin;
        admin.open(server);
        // PostgreSQL refuses to create a database inside a transaction block, so this is sent as a
        // single statement. The connection closes at the end of the block.
        admin.exec(QStringLiteral("create database ") + pgDatabase);
        db::ConnectionParams p = server;
        p.database = pgDatabase;
        targets.push_back({"PostgreSQL", p});
    }
    db::ConnectionParams lite;
    lite.file = dir.filePath(QStringLiteral("bench.db"));
    // SQLite is added last on purpose: the label choice below treats the last target specially.
    targets.push_back({"SQLite", lite});

    for (const Target &t : targets) {
        fill(t.params);
        // Each target is filled before its pair is registered, and nothing runs until all are
        // registered. The kind becomes part of the name, which the ratio lookup below repeats.
        benchmark::RegisterBenchmark(("BM_Connection/" + t.kind).c_str(), BM_Connection, t)
            ->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark(("BM_RawPrepared/" + t.kind).c_str(), BM_RawPrepared, t)
            ->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    TimeKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The drop connects with the original server settings, because a database cannot be dropped
    // from a connection to itself. The force option ends sessions that are still open on it.
    if (!pgDatabase.isEmpty()) {
        db::Connection admin;
        admin.open(server);
        admin.exec(QStringLiteral("drop database if exists %1 with (force)").arg(pgDatabase));
    }
    // The console reporter ends on a colour reset; keep it off the ratio lines.
    std::printf("\n");
    bool compared = true;
    for (const Target &t : targets) {
        // The loop variable is a reference, so comparing addresses tells whether this is the last
        // element. That one gets the label without a kind in front.
        const std::string label = &t != &targets.back() ? t.kind + " connection / raw prepared" : "connection / raw prepared";
        // printRatio() stands left of the && so that it is called for every target, even after an
        // earlier one could not be compared.
        compared = reporter.printRatio("BM_Connection/" + t.kind, "BM_RawPrepared/" + t.kind, label.c_str()) && compared;
    }
    return reporter.status(compared);
}
