// Audit of a saved 20-line sale through the document service (guarded
// header update, stock rows locked in code order, partner balance, the bill
// read again) against the raw minimal writes of the same audit in one
// transaction: 20 relative stock updates, the header and the partner. On
// PostgreSQL too when RAVELO_TEST_PG names a server (printed first); the
// last line is the SQLite figure.
#include "business/StockDocumentService.h"
#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <optional>

namespace {

// The seed loop and the raw update loop both run to this count, so bill B1 has as many detail rows
// as the raw script has stock updates. The header amount of 200 is a separate literal in the seed
// and in the raw partner update, and does not follow a change here.
constexpr int kLines = 20;

class SaleService : public business::StockDocumentService {
public:
    // The kind lookup is dereferenced at once, so XSD must be a kind the lookup knows.
    SaleService(business::DocumentSession &s)
        : StockDocumentService(*business::documentKindInfo(QStringLiteral("XSD")), s, business::StockSide::Outbound,
                               QStringLiteral("XSCB"))
    {
    }

protected:
    // Partner and amount come from the stored bill handed in. For B1 that is K1 and 200, the same
    // partner and sum the raw script books.
    void postEffects(const business::StoredBill &bill, bool audit) override
    {
        core::AdjustPartnerBalance(connection(), bill.headerValue(QStringLiteral("DWBM")).toString(),
                                   QStringLiteral("YINSYE"), audit, bill.headerNumber(QStringLiteral("ZJE")));
    }
};

// The parameters are filled in by main. The connection stays empty until the first benchmark of
// that kind asks for it, and it can be reset on its own while the parameters are still needed.
struct Target {
    db::ConnectionParams params;
    std::optional<db::Connection> c;
};

// The directory is made on the first call and removed when the function's static is destroyed at
// exit. That comes before the targets map is destroyed, because main touches the map first.
QTemporaryDir &home()
{
    static QTemporaryDir d;
    return d;
}

void createTables(db::Connection &c)
{
    // The same statements run on either database kind, so a column type used here has to be
    // accepted by both SQLite and PostgreSQL.
    for (const char *sql :
         {"create table XSD_ZB(ID varchar(30) primary key, RQ varchar(19), DWBM varchar(15), BMBM varchar(10), "
          "ZDR varchar(50), SHR varchar(50), SH varchar(1) default 'F', PZH varchar(30), ZY varchar(200), "
          "BZ varchar(250), ZJE numeric(16,4) default 0)",
          "create table XSD_MX(ID varchar(30) not null, XH int not null, SPBM varchar(30), SPMC varchar(50), "
          "SL numeric(16,4) default 0, XSCB numeric(16,4) default 0, primary key(ID,XH))",
          "create table XSD_JS(ID varchar(30) not null, XH int not null, JSJE numeric(16,4), primary key(ID,XH))",
          "create table KC_KCDTB(BMBM varchar(10) not null, SPBM varchar(30) not null, KCSL numeric(16,4) default 0, "
          "KCJE numeric(16,4) default 0, CBJJ numeric(16,4) default 0, DWBM varchar(15), DWMC varchar(60), "
          "RKRQ varchar(19), THTS int, THQZ varchar(19), primary key(BMBM,SPBM))",
          "create table BM_BM(BM varchar(10) primary key, MC varchar(50), LX varchar(10), FL varchar(10))",
          "create table BM_WLDW(BM varchar(15) primary key, MC varchar(60), YINSYE numeric(16,4) default 0, "
          "YUSYE numeric(16,4) default 0, YINFYE numeric(16,4) default 0, YUFYE numeric(16,4) default 0, "
          "WLYE numeric(16,4) default 0)"})
        c.exec(QString::fromLatin1(sql));
    c.exec(QStringLiteral("insert into BM_BM(BM,MC,LX,FL) values('01','门店','自营','')"));
    c.exec(QStringLiteral("insert into BM_WLDW(BM,MC) values('K1','客户')"));
    // The header, 20 lines and 20 stock rows go in with a single commit. Each stock row holds
    // 1,000,000 pieces worth 5,000,000, which is 5 apiece like the line's cost, so taking one
    // piece per audit does not run into the ban on negative stock.
    db::runInTransaction(c, [&] {
        c.exec(QStringLiteral("insert into XSD_ZB(ID,DWBM,BMBM,ZDR,SH,ZJE) values('B1','K1','01','op','F',200)"));
        for (int i = 1; i <= kLines; ++i) {
            // Padding to three digits gives G001 to G020, so text order and number order agree.
            // The raw loop builds its codes by the same pattern and must match it.
            const QString goods = QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0'));
            c.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SPMC,SL,XSCB) values('B1',?,?,'商品',1,5)"), {i, goods});
            c.exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,1000000,5000000,5)"), {goods});
        }
    });
}

std::map<QString, Target> &targets()
{
    static std::map<QString, Target> t;
    return t;
}

// Opens the database of this kind once and creates its tables then. Later calls return the same
// connection, so both benchmarks of a kind work on the same rows. The parameters must be in the
// map before the first call.
db::Connection &open(const QString &kind)
{
    Target &t = targets()[kind];
    if (!t.c) {
        t.c.emplace();
        t.c->open(t.params);
        createTables(*t.c);
    }
    return *t.c;
}

void BM_Audit(benchmark::State &state, QString kind)
{
    db::Connection &c = open(kind);
    business::DocumentSession session;
    session.connection = &c;
    session.login.OperatorName = QStringLiteral("op");
    session.options.AllowNegativeStock = false;
    session.options.PriceDecimals = 2;
    SaleService sale(session);
    // The bill is loaded once, outside the measured loop, so opening it is not part of the audit's
    // time.
    sale.openHeader(QStringLiteral("B1"));
    sale.openRest();
    for (auto _ : state) {
        state.PauseTiming();
        // Clears the audited flag directly in the table with the clock stopped, so the next pass
        // again finds an unaudited row. Stock and partner balance are not put back and keep moving
        // from pass to pass.
        c.exec(QStringLiteral("update XSD_ZB set SH='F' where ID='B1'"));
        state.ResumeTiming();
        sale.audit();
    }
}

void BM_RawWrites(benchmark::State &state, QString kind)
{
    db::Connection &c = open(kind);
    for (auto _ : state) {
        state.PauseTiming();
        c.exec(QStringLiteral("update XSD_ZB set SH='F' where ID='B1'"));
        state.ResumeTiming();
        // The 20 stock updates, the header and the partner make 22 statements under one commit.
        // None of them tests the audited flag or the remaining stock.
        db::runInTransaction(c, [&] {
            for (int i = 1; i <= kLines; ++i)
                c.exec(QStringLiteral("update KC_KCDTB set KCSL=KCSL-?,KCJE=KCJE-? where BMBM='01' and SPBM=?"),
                       {1, 5, QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0'))});
            c.exec(QStringLiteral("update XSD_ZB set SH='T',SHR=? where ID='B1'"), {QStringLiteral("op")});
            c.exec(QStringLiteral("update BM_WLDW set YINSYE=YINSYE+?,WLYE=WLYE+? where BM='K1'"), {200, 200});
        });
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Target &lite = targets()[QStringLiteral("SQLite")];
    lite.params.file = home().filePath(QStringLiteral("audit.db"));
    // An unset and an empty variable both give an empty value here, and then only SQLite is
    // measured.
    const QByteArray pg = qgetenv("RAVELO_TEST_PG");
    if (!pg.isEmpty()) {
        // A database of its own on the server, dropped at the end.
        db::ConnectionParams server = db::ConnectionParams::fromPgKeywords(QString::fromUtf8(pg));
        server.kind = db::Kind::PostgreSQL;
        // The process id keeps runs at the same time from sharing a database name.
        const QString name = QStringLiteral("bench_audit_%1").arg(QCoreApplication::applicationPid());
        // PostgreSQL refuses to create a database inside a transaction, so the statement runs by
        // itself on a separate connection.
        db::Connection admin;
        admin.open(server);
        admin.exec(QStringLiteral("create database ") + name);
        Target &t = targets()[QStringLiteral("PostgreSQL")];
        t.params = server;
        t.params.database = name;
        // Registered ahead of the SQLite pair so that it runs first. The ratio lines below look
        // the runs up by these exact names.
        benchmark::RegisterBenchmark("BM_Audit/PostgreSQL", BM_Audit, QStringLiteral("PostgreSQL"))
            ->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(0.5));
        benchmark::RegisterBenchmark("BM_RawWrites/PostgreSQL", BM_RawWrites, QStringLiteral("PostgreSQL"))
            ->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(0.5));
    }
    benchmark::RegisterBenchmark("BM_Audit/SQLite", BM_Audit, QStringLiteral("SQLite"))
        ->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(0.5));
    benchmark::RegisterBenchmark("BM_RawWrites/SQLite", BM_RawWrites, QStringLiteral("SQLite"))
        ->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(0.5));
    benchmark::Initialize(&argc, argv);
    TimeKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The console reporter ends on a colour reset; keep it off the ratio lines.
    std::printf("\n");
    bool compared = true;
    if (!pg.isEmpty()) {
        compared = reporter.printRatio("BM_Audit/PostgreSQL", "BM_RawWrites/PostgreSQL", "PostgreSQL audit / raw writes");
        Target &t = targets()[QStringLiteral("PostgreSQL")];
        const QString name = t.params.database;
        // PostgreSQL will not drop a database that still has a session, so the benchmark's own
        // connection is closed first and the drop is sent from a new one to the server's original
        // database.
        t.c.reset();
        db::ConnectionParams server = db::ConnectionParams::fromPgKeywords(QString::fromUtf8(pg));
        server.kind = db::Kind::PostgreSQL;
        db::Connection admin;
        admin.open(server);
        admin.exec(QStringLiteral("drop database if exists ") + name);
    }
    // Closes the SQLite file while its temporary directory still exists.
    targets().clear();
    // The call stands left of the && so that the SQLite line is printed even when the PostgreSQL
    // comparison failed.
    compared = reporter.printRatio("BM_Audit/SQLite", "BM_RawWrites/SQLite", "audit / raw writes") && compared;
    std::fflush(stdout);
    benchmark::Shutdown();
    return reporter.status(compared);
}
