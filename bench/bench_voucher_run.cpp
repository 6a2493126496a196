// The voucher run over 20,000 audited sales tickets with two settlement rows
// each (two vouchers per ticket) on SQLite, against the raw work of the same
// run: the select of the tickets and of their settlement rows, 20,000
// conditional stamps and the same voucher inserts, in one transaction.
// Between repetitions the run is taken back outside the timing.
#include "accounting/VoucherRun.h"
#include "accountsets/Dictionary.h"
#include "accountsets/SystemDatabase.h"
#include "platform/db/Transaction.h"

#include "RatioReporter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const int kTickets = benchSize(20000, 200);
const QDate kDay(2024, 3, 15);

struct Fixture {
    QTemporaryDir dir;
    db::Connection c;
    std::vector<QVariantList> headers, lines; // the inserts of one run, as the run made them

    Fixture()
    {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("run.db"));
        c.open(p);
        // The tables come from the account set's dictionary, with the statements that follow each
        // creation. A name added here has to be one the dictionary knows.
        for (const char *table : {"XSD_ZB", "XSD_JS", "JZPZ_ZB", "JZPZ_MX", "GG_PZ", "GG_KM", "BM_KM", "GG_XTBL"}) {
            const zt::TableDef *t = zt::Dictionary::accountSet().table(QLatin1String(table));
            const zt::CreateStatements s = zt::createStatements(c.dialect(), t->tableName, t->columns);
            c.exec(s.createTable);
            for (const QString &after : s.after)
                c.exec(after);
        }
        db::runInTransaction(c, [&] {
            c.exec(QStringLiteral("insert into GG_PZ(ID,ShortName,FullName,IsVoucher,IsMake) values(14,'XSD','销售出库单','T','T')"));
            // Each entry is a name and an account code split at the colon. The code goes into
            // GG_KM under that name and into BM_KM as both ID and BM, so the two tables agree.
            const QStringList roles{QStringLiteral("应收账款:1122"), QStringLiteral("财务费用:5603"), QStringLiteral("现金折扣:560303"),
                                    QStringLiteral("主营业务收入:5001"), QStringLiteral("商品销售收入:500101"),
                                    QStringLiteral("主营业务成本:5401"), QStringLiteral("库存商品:1405")};
            int id = 0;
            for (const QString &r : roles) {
                const QStringList p = r.split(QLatin1Char(':'));
                c.exec(QStringLiteral("insert into GG_KM(ID,KMMC,KMBM) values(?,?,?)"), {++id, p[0], p[1]});
                c.exec(QStringLiteral("insert into BM_KM(ID,BM,MC,QC,CC,QY_FLAG) values(?,?,?,?,0,'T')"), {p[1], p[1], p[0], p[0]});
            }
            // Each ticket totals 100 at a cost of 70 and is settled by the two rows below, 60 in
            // cash and 40 through the bank. PZH stays unset, which marks the ticket as not yet
            // booked.
            QSqlQuery zb = c.prepare(QStringLiteral("insert into XSD_ZB(ID,RQ,SH,BMBM,BMMC,DWBM,DWMC,ZJE,YJS,XJS,TJE,ZCB,ZY) "
                                                    "values(?,?,'T','01','门店','C1','散客',100,100,100,0,70,'零售')"));
            QSqlQuery js = c.prepare(QStringLiteral("insert into XSD_JS(ID,XH,KM1BM,KMBM,KMQC,JSJE) values(?,?,?,?,?,?)"));
            for (int i = 0; i < kTickets; ++i) {
                const QString t = QStringLiteral("XS%1").arg(i, 8, 10, QLatin1Char('0'));
                // Dates run back from kDay by 0 to 27 days, so from 15 March to 17 February 2024,
                // at half past 9 to 18 o'clock. None is later than the day of the run.
                c.execPrepared(zb, {t, c.toDb(QDateTime(kDay.addDays(-(i % 28)), QTime(9 + i % 10, 30)))});
                c.execPrepared(js, {t, 1, QStringLiteral("1001"), QStringLiteral("1001"), QStringLiteral("库存现金"), 60});
                c.execPrepared(js, {t, 2, QStringLiteral("1002"), QStringLiteral("1002"), QStringLiteral("银行存款"), 40});
            }
        });
        c.exec(QStringLiteral("analyze"));
    }

    // Brings the fixture back to unbooked tickets and no vouchers. Without the cleared PZH the
    // next run would find nothing to book, and without the deletes the raw inserts would meet the
    // vouchers already there.
    void takeBack()
    {
        db::runInTransaction(c, [&] {
            c.exec(QStringLiteral("update XSD_ZB set PZH=null"));
            c.exec(QStringLiteral("delete from JZPZ_MX"));
            c.exec(QStringLiteral("delete from JZPZ_ZB"));
        });
    }
    // Must be called while the vouchers of a run are still in the tables, so before takeBack.
    void keepInserts()
    {
        headers.clear();
        lines.clear();
        // The columns stand in the order of the marks in the raw JZPZ_ZB insert. FJS and SH are
        // missing because that insert writes them as constants.
        for (db::Rows r = c.query(QStringLiteral("select ID,RQ,PZZ,ZDR,SHR,DJLX,DJMC,DJID,PZH from JZPZ_ZB order by ID")); r.next();)
            headers.push_back({r.value(0), r.value(1), r.value(2), r.value(3), r.value(4), r.value(5), r.value(6), r.value(7), r.value(8)});
        for (db::Rows r = c.query(QStringLiteral("select ID,XH,ZY,KM1BM,KM2BM,KM3BM,KMBM,KMQC,JFJE,DFJE,DWBM,BMBM from JZPZ_MX order by ID,XH"));
             r.next();) {
            QVariantList l;
            // Twelve values, the same number and order as the marks of the raw JZPZ_MX insert; a
            // column added to one must be added to the other.
            for (int i = 0; i < 12; ++i)
                l << r.value(i);
            lines.push_back(l);
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_VoucherRun(benchmark::State &state)
{
    Fixture &f = fixture();
    int booked = 0;
    for (auto _ : state) {
        accounting::VoucherRun run(f.c);
        accounting::VoucherRun::Request r;
        r.day = kDay;
        r.operatorCode = QStringLiteral("A0012");
        r.operatorName = QStringLiteral("张三");
        const auto out = run.run(r, {{QStringLiteral("XSD"), QStringLiteral("销售出库单"), true}});
        booked = out.front().booked;
        // The clock stands still while the inserts are kept and the run is taken back, so only the
        // voucher run itself is measured.
        state.PauseTiming();
        // Only the first run is recorded. It has to happen before takeBack, which deletes the rows
        // it reads.
        if (f.headers.empty())
            f.keepInserts();
        f.takeBack();
        state.ResumeTiming();
    }
    // Checks the last iteration. A smaller number means that tickets were passed over, and the
    // time would then stand for less work.
    if (booked != kTickets)
        state.SkipWithError("not every ticket was booked");
}

// Replays the inserts recorded by BM_VoucherRun, so that benchmark has to run first; with empty
// lists this one would only select and stamp.
void BM_RawWrites(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        db::runInTransaction(f.c, [&] {
            // Midnight of the following day, compared with <, so that tickets of kDay itself at
            // any hour are included.
            const QVariant bound = f.c.toDb(QDateTime(kDay.addDays(1), QTime()));
            // The IDs are gathered completely before the first update, because the updates change
            // PZH, on which the select filters.
            QStringList ids;
            for (db::Rows r = f.c.query(QStringLiteral("select * from XSD_ZB where RQ<? and SH='T' and (PZH is null or PZH='') order by RQ,ID"),
                                        {bound});
                 r.next();)
                ids << r.value(0).toString();
            int rows = 0;
            for (db::Rows r = f.c.query(QStringLiteral("select * from XSD_JS order by ID,XH")); r.next();)
                ++rows;
            benchmark::DoNotOptimize(rows);
            // Counts up within the run, so each ticket gets a stamp of its own.
            int n = 0;
            for (const QString &id : ids)
                f.c.exec(QStringLiteral("update XSD_ZB set PZH=? where ID=? and (PZH is null or PZH='') and SH='T'"),
                         {QStringLiteral("2403150012900000%1").arg(++n), id});
            for (const QVariantList &h : f.headers)
                f.c.exec(QStringLiteral("insert into JZPZ_ZB(ID,RQ,PZZ,FJS,ZDR,SHR,SH,DJLX,DJMC,DJID,PZH) values(?,?,?,1,?,?,'T',?,?,?,?)"), h);
            for (const QVariantList &l : f.lines)
                f.c.exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KM2BM,KM3BM,KMBM,KMQC,JFJE,DFJE,DWBM,BMBM) "
                                        "values(?,?,?,?,?,?,?,?,?,?,?,?)"),
                         l);
        });
        // Undone after each iteration as well, so the next pass again finds all tickets unstamped
        // and the voucher keys free.
        state.PauseTiming();
        f.takeBack();
        state.ResumeTiming();
    }
}

} // namespace

// Registered ahead of the raw benchmark, which needs its recorded inserts. Both use a fixed three
// iterations, so they do the same number of runs.
BENCHMARK(BM_VoucherRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Creates and fills the database before the first benchmark starts.
    fixture();
    RatioReporter reporter("BM_VoucherRun", "BM_RawWrites");
    return reporter.runAndPrint(argc, argv, "voucher run / raw writes");
}
