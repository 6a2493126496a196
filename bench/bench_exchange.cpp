// A store's day of 2,000 counter tickets (5 lines and one settlement row
// each, 300 members) uploaded into a head office: the replay through the
// receipt log (each document copied, its partner, member and stock effects
// posted, its log row written) against a set-based copy of the same rows
// and effects written by hand (the store's three tables read from its file
// and shipped in one statement each; then INSERT … SELECT of the documents
// and of the log rows staged before, UPDATE … FROM the grouped lines and
// headers for stock, partners and members), in the same run. The head office holds the
// store's day before already. It is PostgreSQL when RAVELO_TEST_PG names a
// server, else SQLite. The replay's own time is printed before the ratio.
#include "BenchSchema.h"
#include "RatioReporter.h"
#include "accountsets/Dictionary.h"
#include "accountsets/SystemDatabase.h"
#include "accountsets/exchange/Replay.h"
#include "platform/db/BulkRows.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

const int kTickets = benchSize(2000, 40);
constexpr int kLines = 5;
const int kMembers = benchSize(300, 10);
const int kGoods = benchSize(400, 50);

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
        receivedBefore();
        sales = zt::findExchanged(exchanged, QStringLiteral("XSD_ZB"));
        // The headers arrive with their open amounts reset (EJS = XJS, WJS = YJS - XJS).
        QStringList columns = hq.columnNames(QStringLiteral("XSD_ZB")), select;
        for (const QString &col : columns)
            select << (col.compare(QLatin1String("EJS"), Qt::CaseInsensitive) == 0   ? QStringLiteral("XJS")
                       : col.compare(QLatin1String("WJS"), Qt::CaseInsensitive) == 0 ? QStringLiteral("YJS-XJS")
                                                                                      : col);
        headerCopy = QStringLiteral("insert into XSD_ZB(%1) select %2 from TMP_XSD_ZB").arg(columns.join(QLatin1Char(',')), select.join(QLatin1Char(',')));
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
            QSqlQuery p = hq.prepare(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,YINSYE,WLYE,LJXF,LJJF,SYJF,DXJF) values(?,?,3,0,0,0,0,0,0)"));
            for (int m = 0; m < kMembers; ++m)
                hq.execPrepared(p, {member(m), QStringLiteral("会员%1").arg(m)});
            QSqlQuery k = hq.prepare(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('02',?,100000,600000,6)"));
            for (int g = 0; g < kGoods; ++g)
                hq.execPrepared(k, {goods(g)});
        });
    }

    // The store's rows copied into staging tables of the head office, with
    // the receipt log's rows (the digests the replay writes), for the set-based copy.
    void stage()
    {
        auto stageTable = [&](const QString &name, const std::vector<QVariantMap> &rows) {
            const zt::CreateStatements s =
                zt::createStatements(hq.dialect(), QStringLiteral("ST_") + name, zt::Dictionary::accountSet().table(name)->columns);
            hq.exec(s.createTable);
            db::runInTransaction(hq, [&] { zt::insertRowsByName(hq, QStringLiteral("ST_") + name, rows); });
        };
        for (const char *t : {"XSD_ZB", "XSD_MX", "XSD_JS"})
            stageTable(QLatin1String(t), zt::readRows(store, QStringLiteral("select * from ") + QLatin1String(t)));
        std::vector<QVariantMap> log;
        const QVariant now = hq.toDb(QDateTime::currentDateTime());
        for (const QVariantMap &h : zt::readRows(store, QStringLiteral("select * from XSD_ZB order by ID"))) {
            zt::SourceDocument d;
            d.header = h;
            const QVariantList id{h.value(QStringLiteral("ID"))};
            d.lines = zt::readRows(store, QStringLiteral("select * from XSD_MX where ID=? order by XH"), id);
            d.settlement = zt::readRows(store, QStringLiteral("select * from XSD_JS where ID=? order by XH"), id);
            log.push_back({{QStringLiteral("MDBM"), QStringLiteral("02")}, {QStringLiteral("TABLENAME"), QStringLiteral("XSD_ZB")},
                           {QStringLiteral("YDJID"), h.value(QStringLiteral("ID"))}, {QStringLiteral("DJID"), h.value(QStringLiteral("ID"))},
                           {QStringLiteral("ZY"), zt::documentDigest(d)}, {QStringLiteral("JSSJ"), now}});
        }
        stageTable(QLatin1String(zt::ReceiptLogTable), log);
    }

    // The store's day before, received already: the head office's
    // documents and receipt log are not empty tables.
    void receivedBefore()
    {
        db::runInTransaction(hq, [&] {
            for (const char *t : {"XSD_ZB", "XSD_MX", "XSD_JS"}) {
                QStringList columns = hq.columnNames(QLatin1String(t));
                QStringList select = columns;
                select.replaceInStrings(QRegularExpression(QStringLiteral("^id$"), QRegularExpression::CaseInsensitiveOption),
                                        QStringLiteral("'P'||ID"));
                hq.exec(QStringLiteral("insert into %1(%2) select %3 from ST_%1").arg(QLatin1String(t), columns.join(QLatin1Char(',')),
                                                                                   select.join(QLatin1Char(','))));
            }
            hq.exec(QStringLiteral("insert into JK_JSRZ(MDBM,TableName,YDJID,DJID,ZY,JSSJ) "
                                   "select MDBM,TableName,'P'||YDJID,'P'||DJID,ZY,JSSJ from ST_JK_JSRZ"));
        });
    }

    // The head office as before the upload.
    void reset()
    {
        db::runInTransaction(hq, [&] {
            for (const char *t : {"XSD_ZB", "XSD_MX", "XSD_JS"})
                hq.exec(QStringLiteral("delete from %1 where ID not like 'P%'").arg(QLatin1String(t)));
            hq.exec(QStringLiteral("delete from JK_JSRZ where YDJID not like 'P%'"));
            hq.exec(QStringLiteral("update BM_WLDW set YINSYE=0,WLYE=0,LJXF=0,LJJF=0,SYJF=0,DXJF=0,ZJXFRQ=null"));
            hq.exec(QStringLiteral("update KC_KCDTB set KCSL=100000,KCJE=600000,CBJJ=6"));
        });
        // As a head office's own upkeep leaves its tables: no dead rows, planned on their figures.
        hq.exec(hq.kind() == db::Kind::PostgreSQL ? QStringLiteral("vacuum analyze") : QStringLiteral("analyze"));
    }

    // What an upload leaves in the head office, in figures both ways must reach.
    QString outcome()
    {
        QStringList out;
        for (const char *sql : {"select count(*),sum(EJS),sum(WJS) from XSD_ZB", "select count(*),sum(SL) from XSD_MX",
                                "select count(*),sum(JSJE) from XSD_JS", "select count(*),count(distinct YDJID) from JK_JSRZ",
                                "select sum(KCSL),sum(KCJE),sum(CBJJ) from KC_KCDTB",
                                "select sum(YINSYE),sum(WLYE),sum(LJXF),sum(LJJF),sum(DXJF),sum(SYJF),count(ZJXFRQ) from BM_WLDW"}) {
            db::Rows r = hq.query(QLatin1String(sql));
            r.next();
            for (int i = 0; i < r.columnCount(); ++i)
                out << QString::number(r.value(i).toDouble(), 'f', 2);
        }
        return out.join(QLatin1Char(' '));
    }

    // The first outcome seen; a later one that differs fails its run (false).
    bool compareOutcome(benchmark::State &state)
    {
        const QString now = outcome();
        if (expected.isEmpty())
            expected = now;
        if (now == expected)
            return true;
        state.SkipWithError(qPrintable(QStringLiteral("the replay and the copy differ: ") + expected + QStringLiteral(" / ") + now));
        return false;
    }

    QString expected;
    QString headerCopy;
    double slowestReplay = 0; // seconds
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
        o.store = QStringLiteral("02"); // in batches of the window's size
        zt::Replay r(f.store, f.hq, o);
        if (r.replayTable(*f.sales) != kTickets)
            state.SkipWithError("not every ticket arrived");
        const double seconds = double(clock.elapsed()) / 1000.0;
        state.counters["seconds"] = seconds;
        f.slowestReplay = std::max(f.slowestReplay, seconds);
        state.PauseTiming();
        if (!f.compareOutcome(state))
            break;
        state.ResumeTiming();
    }
}

// The store's rows of one table as they come from its file, shipped in
// bulk into a staging table of the head office's unit.
void shipToStaging(db::Connection &store, db::Connection &c, const QString &table)
{
    std::vector<QVariantList> rows;
    const QStringList columns = store.forEachRow(QStringLiteral("select * from ") + table, {},
                                                 [&](const QStringList &, const std::vector<QVariant> &values) {
                                                     rows.emplace_back(values.begin(), values.end());
                                                 });
    const QString staging = QStringLiteral("TMP_") + table;
    if (c.kind() == db::Kind::PostgreSQL) {
        c.exec(QStringLiteral("create temp table %1 (like %2) on commit drop").arg(staging, table));
        c.exec(QStringLiteral("insert into %1 select * from json_populate_recordset(null::%1,cast(? as json))").arg(staging),
               {*db::jsonRows(columns, rows)});
        return;
    }
    c.exec(QStringLiteral("create temp table %1 as select * from %2 where 0").arg(staging, table));
    const QString tuple = QStringLiteral("(") + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QStringLiteral(")");
    const size_t perStatement = size_t(std::max<qsizetype>(1, 900 / columns.size()));
    for (size_t from = 0; from < rows.size(); from += perStatement) {
        const size_t to = std::min(rows.size(), from + perStatement);
        QVariantList params;
        for (size_t i = from; i < to; ++i)
            params += rows[i];
        c.execMany(QStringLiteral("insert into %1(%2) values %3")
                       .arg(staging, columns.join(QLatin1Char(',')), QStringList(qsizetype(to - from), tuple).join(QLatin1Char(','))),
                   params);
    }
}

// By hand, set-based: the store's three tables read from its file and
// shipped in one statement each, then copied and posted with one statement
// per table and effect. The log's rows (their digests) are staged before.
void BM_SetBasedCopy(benchmark::State &state)
{
    Fixture &f = fixture();
    db::Connection &c = f.hq;
    const QVariant day = c.toDb(QDateTime(QDate::currentDate(), QTime(0, 0)));
    const bool pg = c.kind() == db::Kind::PostgreSQL;
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
        db::runInTransaction(c, [&] {
            for (const char *t : {"XSD_ZB", "XSD_MX", "XSD_JS"})
                shipToStaging(f.store, c, QLatin1String(t));
            c.exec(f.headerCopy);
            for (const char *t : {"XSD_MX", "XSD_JS"})
                c.exec(QStringLiteral("insert into %1 select * from TMP_%1").arg(QLatin1String(t)));
            c.exec(QStringLiteral("insert into JK_JSRZ select * from ST_JK_JSRZ"));
            c.exec(QStringLiteral("update KC_KCDTB set KCSL=KC_KCDTB.KCSL-m.SL,KCJE=KC_KCDTB.KCJE-m.JE,"
                                  "CBJJ=case when KC_KCDTB.KCSL-m.SL>0 then round((KC_KCDTB.KCJE-m.JE)*1.0/(KC_KCDTB.KCSL-m.SL),2) "
                                  "else KC_KCDTB.CBJJ end "
                                  "from (select SPBM,sum(SL) SL,sum(XSCB) JE from TMP_XSD_MX group by SPBM) m "
                                  "where KC_KCDTB.BMBM='02' and KC_KCDTB.SPBM=m.SPBM"));
            c.exec(QStringLiteral("update BM_WLDW set YINSYE=BM_WLDW.YINSYE+h.OPEN,"
                                  "WLYE=BM_WLDW.YINSYE+h.OPEN-BM_WLDW.YUSYE-BM_WLDW.YINFYE+BM_WLDW.YUFYE,"
                                  "LJXF=BM_WLDW.LJXF+h.SPENT,LJJF=BM_WLDW.LJJF+h.EARNED,DXJF=BM_WLDW.DXJF+h.REDEEMED,"
                                  "SYJF=BM_WLDW.LJJF+h.EARNED-(BM_WLDW.DXJF+h.REDEEMED),ZJXFRQ=? "
                                  "from (select DWBM,sum(YJS-XJS) OPEN,sum(YJS) SPENT,sum(BCJF) EARNED,"
                                  "sum(coalesce(DXJF,0)) REDEEMED from TMP_XSD_ZB group by DWBM) h "
                                  "where BM_WLDW.BM=h.DWBM"),
                   {day});
            if (!pg)
                for (const char *t : {"XSD_ZB", "XSD_MX", "XSD_JS"})
                    c.exec(QStringLiteral("drop table TMP_%1").arg(QLatin1String(t)));
        });
        state.PauseTiming();
        if (!f.compareOutcome(state))
            break;
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(benchSize(3, 1));
BENCHMARK(BM_SetBasedCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(benchSize(3, 1));

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rc = 0;
    {
        RatioReporter reporter("BM_Replay", "BM_SetBasedCopy");
        reporter.run(argc, argv, true);
        std::printf("replay of %d tickets, slowest run: %.2f s\n", kTickets, fixture().slowestReplay);
        rc = reporter.status(reporter.printRatio("replay / set-based copy"));
        benchmark::Shutdown();
    }
    std::fflush(stdout);
    fixtureSlot().reset(); // drops the server's database
    return rc;
}
