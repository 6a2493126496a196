// A store's day of 2,000 counter tickets (5 lines and one settlement row
// each, 300 members) uploaded into a head office: the replay through the
// receipt log (each document copied, its partner, member and stock effects
// posted, its log row written) against a set-based copy of the same rows
// (INSERT … SELECT from staged copies, grouped updates of stock and
// partners), in the same run. The head office is PostgreSQL when
// RAVELO_TEST_PG names a server, else SQLite.
#include "BenchSchema.h"
#include "RatioReporter.h"
#include "accountsets/Dictionary.h"
#include "accountsets/SystemDatabase.h"
#include "accountsets/exchange/Replay.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int kTickets = 2000;
constexpr int kLines = 5;
constexpr int kMembers = 300;
constexpr int kGoods = 400;

void createSchema(db::Connection &c)
{
    db::runInTransaction(c, [&] { createAccountSetTables(c); });
}

QString member(int m) { return QStringLiteral("HY%1").arg(m, 4, 10, QLatin1Char('0')); }
QString goods(int g) { return QStringLiteral("SP%1").arg(g, 5, 10, QLatin1Char('0')); }

struct Fixture {
    QTemporaryDir dir;
    db::Connection store, hq;
    QString pgDatabase;
    db::ConnectionParams server;
    const zt::ExchangedTable *sales = nullptr;
    std::vector<zt::ExchangedTable> exchanged = zt::exchangedTables();

    Fixture()
    {
        db::ConnectionParams sp;
        sp.file = dir.filePath(QStringLiteral("store.db"));
        store.open(sp);
        createSchema(store);
        fillStore();

        const QByteArray pg = qgetenv("RAVELO_TEST_PG");
        db::ConnectionParams hp;
        if (!pg.isEmpty()) {
            server = db::ConnectionParams::fromPgKeywords(QString::fromUtf8(pg));
            server.kind = db::Kind::PostgreSQL;
            pgDatabase = QStringLiteral("bench_exchange_%1").arg(QCoreApplication::applicationPid());
            db::Connection admin;
            admin.open(server);
            admin.exec(QStringLiteral("create database ") + pgDatabase);
            hp = server;
            hp.database = pgDatabase;
        } else {
            hp.file = dir.filePath(QStringLiteral("hq.db"));
        }
        hq.open(hp);
        createSchema(hq);
        fillHeadOffice();
        stage();
        sales = zt::findExchanged(exchanged, QStringLiteral("XSD_ZB"));
    }
    ~Fixture()
    {
        hq.close();
        if (!pgDatabase.isEmpty()) {
            db::Connection admin;
            admin.open(server);
            admin.exec(QStringLiteral("drop database if exists ") + pgDatabase);
        }
    }

    void fillStore()
    {
        db::runInTransaction(store, [&] {
            for (int m = 0; m < kMembers; ++m)
                store.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX) values(?,?,3)"), {member(m), QStringLiteral("会员%1").arg(m)});
            QSqlQuery h = store.prepare(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,EJS,WJS,ZJE,BCJF,SH,LX) "
                                                       "values(?,?,'02',?,?,?,?,0,?,?,'T','零售')"));
            QSqlQuery l = store.prepare(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,DJ,JE,XSCB) values(?,?,?,?,?,?,?)"));
            QSqlQuery j = store.prepare(QStringLiteral("insert into XSD_JS(ID,XH,BM,MC,JSJE) values(?,1,'1','现金',?)"));
            const QDateTime start(QDate(2026, 12, 1), QTime(8, 0));
            for (int i = 0; i < kTickets; ++i) {
                const QString id = QStringLiteral("XS02%1").arg(i, 8, 10, QLatin1Char('0'));
                double total = 0;
                for (int k = 0; k < kLines; ++k) {
                    const double sl = 1 + (i + k) % 3, dj = 2 + (i * 7 + k) % 40;
                    total += sl * dj;
                    store.execPrepared(l, {id, k + 1, goods((i * kLines + k) % kGoods), sl, dj, sl * dj, sl * dj * 0.6});
                }
                const double paid = i % 10 == 0 ? total - 5 : total; // some leave an open amount
                store.execPrepared(h, {id, store.toDb(start.addSecs(i * 20)), member(i % kMembers), total, paid, paid, total, std::floor(total / 10)});
                store.execPrepared(j, {id, paid});
            }
        });
    }

    void fillHeadOffice()
    {
        db::runInTransaction(hq, [&] {
            QSqlQuery p = hq.prepare(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,YINSYE,WLYE,LJXF,LJJF,SYJF) values(?,?,3,0,0,0,0,0)"));
            for (int m = 0; m < kMembers; ++m)
                hq.execPrepared(p, {member(m), QStringLiteral("会员%1").arg(m)});
            QSqlQuery k = hq.prepare(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('02',?,100000,600000,6)"));
            for (int g = 0; g < kGoods; ++g)
                hq.execPrepared(k, {goods(g)});
        });
    }

    // The store's rows copied into staging tables of the head office, for the set-based copy.
    void stage()
    {
        for (const char *t : {"XSD_ZB", "XSD_MX", "XSD_JS"}) {
            const QString name = QLatin1String(t);
            const zt::CreateStatements s =
                zt::createStatements(hq.dialect(), QStringLiteral("ST_") + name, zt::Dictionary::accountSet().table(name)->columns);
            hq.exec(s.createTable);
            const std::vector<QVariantMap> rows = zt::readRows(store, QStringLiteral("select * from ") + name);
            db::runInTransaction(hq, [&] { zt::insertRowsByName(hq, QStringLiteral("ST_") + name, rows); });
        }
    }

    // The head office as before the upload.
    void reset()
    {
        db::runInTransaction(hq, [&] {
            for (const char *t : {"XSD_ZB", "XSD_MX", "XSD_JS", "JK_JSRZ"})
                hq.exec(QStringLiteral("delete from ") + QLatin1String(t));
            hq.exec(QStringLiteral("update BM_WLDW set YINSYE=0,WLYE=0,LJXF=0,LJJF=0,SYJF=0"));
            hq.exec(QStringLiteral("update KC_KCDTB set KCSL=100000,KCJE=600000,CBJJ=6"));
        });
    }
};

std::unique_ptr<Fixture> &fixtureSlot()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture &fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

void BM_Replay(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        zt::ReplayOptions o;
        o.store = QStringLiteral("02");
        o.batchSize = 100;
        zt::Replay r(f.store, f.hq, o);
        if (r.replayTable(*f.sales) != kTickets)
            state.SkipWithError("not every ticket arrived");
        state.counters["seconds"] = double(clock.elapsed()) / 1000.0;
    }
}

void BM_SetBasedCopy(benchmark::State &state)
{
    Fixture &f = fixture();
    db::Connection &c = f.hq;
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
        db::runInTransaction(c, [&] {
            for (const char *t : {"XSD_ZB", "XSD_MX", "XSD_JS"})
                c.exec(QStringLiteral("insert into %1 select * from ST_%1").arg(QLatin1String(t)));
            c.exec(QStringLiteral("update XSD_ZB set EJS=XJS,WJS=YJS-XJS"));
            c.exec(QStringLiteral("update KC_KCDTB set KCSL=KCSL-(select sum(SL) from ST_XSD_MX m where m.SPBM=KC_KCDTB.SPBM),"
                                  "KCJE=KCJE-(select sum(XSCB) from ST_XSD_MX m where m.SPBM=KC_KCDTB.SPBM) "
                                  "where BMBM='02' and SPBM in (select SPBM from ST_XSD_MX)"));
            c.exec(QStringLiteral("update BM_WLDW set YINSYE=YINSYE+(select sum(YJS-XJS) from ST_XSD_ZB h where h.DWBM=BM_WLDW.BM),"
                                  "LJXF=LJXF+(select sum(YJS) from ST_XSD_ZB h where h.DWBM=BM_WLDW.BM),"
                                  "LJJF=LJJF+(select sum(BCJF) from ST_XSD_ZB h where h.DWBM=BM_WLDW.BM),"
                                  "SYJF=SYJF+(select sum(BCJF) from ST_XSD_ZB h where h.DWBM=BM_WLDW.BM) "
                                  "where BM in (select DWBM from ST_XSD_ZB)"));
            c.exec(QStringLiteral("update BM_WLDW set WLYE=YINSYE"));
        });
    }
}

} // namespace

BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SetBasedCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rc = 0;
    {
        RatioReporter reporter("BM_Replay", "BM_SetBasedCopy");
        rc = reporter.runAndPrint(argc, argv, "replay / set-based copy", true);
    }
    std::fflush(stdout);
    fixtureSlot().reset(); // drops the server's database
    return rc;
}
