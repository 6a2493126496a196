// A payment that settles 5,000 open purchase receipts of one supplier among
// 1,000,000 receipts: the list built per source kind, the allocation walk,
// the save of its lines and the audit through the document service, against
// the raw select of the open receipts plus 5,000 conditional updates and one
// partner update in one transaction, in the same run (SQLite).
#include "RatioReporter.h"
#include "accountsets/Dictionary.h"
#include "accountsets/SystemDatabase.h"
#include "platform/db/Transaction.h"
#include "settlement/ReceiptService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const int kDocuments = benchSize(1000000, 10000);
// kDocuments / kOpen is the step at which the first supplier gets a receipt: 1,000,000 / 5,000 =
// 200. The division must come out even, because both benchmarks check that exactly kOpen receipts
// were found.
const int kOpen = benchSize(5000, 500);
const int kSuppliers = benchSize(1000, 100);

// Takes the receipts of one partner and department that still have an unpaid rest, oldest first.
// The ID settles the order of receipts with equal dates.
const QString kOpenItems = QStringLiteral("select ID,WJS from RKD_ZB where DWBM=? and BMBM=? and RQ>=? and SH='T' "
                                          "and WJS<>0 order by RQ,ID");

// Members are destroyed in reverse order, so the connection goes before the directory that holds
// its file. Keep dir declared first.
struct Fixture {
    QTemporaryDir dir;
    db::Connection c;

    Fixture()
    {
        db::ConnectionParams p;
        p.file = dir.filePath(QStringLiteral("settle.db"));
        c.open(p);
        // Every table of the account-set dictionary is created with its indexes, so the updates on
        // both sides carry the same index upkeep.
        const zt::Dictionary &d = zt::Dictionary::accountSet();
        for (const zt::TableDef &t : d.tables()) {
            const zt::CreateStatements s = zt::createStatements(c.dialect(), t.tableName, t.columns);
            c.exec(s.createTable);
            for (const QString &after : s.after)
                c.exec(after);
            for (const zt::IndexDef &ix : t.indexes)
                c.exec(QStringLiteral("create %1index %2 on %3(%4)")
                           .arg(ix.unique ? QStringLiteral("unique ") : QString(), ix.name, t.tableName, ix.columns.join(QLatin1Char(','))));
        }
        // Department 01, employee 0001 and settlement method 1 are the codes that the session and
        // the payment in BM_Settle refer to.
        c.exec(QStringLiteral("insert into BM_BM(BM,MC,LX,FL,QY_FLAG) values('01','总部','总部','*','T')"));
        c.exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('0001','张三','01','T')"));
        c.exec(QStringLiteral("insert into BM_JSFS(BM,MC,LX,KMBM,KMQC,KM1BM,QY_FLAG) values('1','现金',0,'1001','库存现金','1001','T')"));
        // Partners and receipts share one transaction, since a commit per row would make a
        // million-row fill very slow.
        db::runInTransaction(c, [&] {
            QSqlQuery partner = c.prepare(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LLBM,LLR,YINFYE,WLYE,QY_FLAG) "
                                                         "values(?,?,1,'01','0001',0,0,'T')"));
            for (int s = 0; s < kSuppliers; ++s)
                c.execPrepared(partner, {supplier(s), QStringLiteral("供应商%1").arg(s)});
            QSqlQuery doc = c.prepare(QStringLiteral("insert into RKD_ZB(ID,RQ,DWBM,BMBM,SH,ZDR,JBRMC,ZY,YJS,XJS,EJS,WJS) "
                                                     "values(?,?,?,'01','T','张三','张三','采购入库',?,0,?,?)"));
            const QDateTime start(QDate(2025, 1, 1), QTime(9, 0));
            for (int i = 0; i < kDocuments; ++i) {
                // Every 200th document is the first supplier's and open; the others
                // are spread over the rest, one in ten of them open.
                const bool ours = i % (kDocuments / kOpen) == 0;
                // The offset of 1 and the modulus kSuppliers - 1 keep other receipts away from
                // supplier 0. With 1,000 suppliers, i = 1010 goes to 1 + 11 = 12, which is S0012.
                const QString dwbm = ours ? supplier(0) : supplier(1 + i % (kSuppliers - 1));
                const bool open = ours || i % 10 == 0;
                // Amounts run from 100 to 149. Receipt 1010 has YJS 110 and is open, so EJS is 0
                // and WJS is 110. On a closed one the two are swapped, and EJS + WJS equals YJS
                // either way.
                const double yjs = 100 + i % 50;
                // Receipts are 30 seconds apart. A million of them cover about 347 days from 1
                // January 2025, which ends before the payment's date in May 2026.
                c.execPrepared(doc, {QStringLiteral("RK%1").arg(i, 10, 10, QLatin1Char('0')), start.addSecs(qint64(i) * 30), dwbm,
                                     yjs, open ? 0.0 : yjs, open ? yjs : 0.0});
            }
        });
        c.exec(QStringLiteral("analyze"));
        // The partners were inserted with zero balances. This first call gives supplier 0 a
        // payable that matches its receipts.
        reset();
    }
    static QString supplier(int s) { return QStringLiteral("S%1").arg(s, 4, 10, QLatin1Char('0')); }

    // The supplier's receipts open again, its payable their sum, no payment.
    void reset()
    {
        db::runInTransaction(c, [&] {
            // Puts the full amount back as unpaid, whatever an earlier run has settled.
            c.exec(QStringLiteral("update RKD_ZB set EJS=0,WJS=YJS where DWBM=?"), {supplier(0)});
            // With every receipt open again, the sum of YJS is also the sum still to be paid. WLYE
            // receives the same figure with its sign turned.
            const double sum = c.scalar(QStringLiteral("select SUM(YJS) from RKD_ZB where DWBM=?"), {supplier(0)}).toDouble();
            c.exec(QStringLiteral("update BM_WLDW set YINFYE=?,WLYE=? where BM=?"), {sum, -sum, supplier(0)});
            // Emptying the payment tables frees the payment numbers for use again and keeps the
            // tables from growing from one iteration to the next.
            for (const char *t : {"FKD_JS", "FKD_MX", "FKD_ZB"})
                c.exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        });
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Times one whole payment, from opening the service to the audit. The steps build on each other: a
// new document, its date, method and partner, then the allocation, the save and finally the audit.
void BM_Settle(benchmark::State &state)
{
    Fixture &f = fixture();
    business::DocumentSession session;
    // The service works on the fixture's own connection, so it sees the rows that reset() has just
    // restored.
    session.connection = &f.c;
    session.login.LoginName = QStringLiteral("op");
    session.login.OperatorName = QStringLiteral("张三");
    session.login.OperatorCode = QStringLiteral("0001");
    session.login.OperatorDept = QStringLiteral("01");
    session.login.ServerDate = QDate(2026, 5, 4);
    // Loaded ahead of the loop, so reading the partner record is not timed.
    db::Dataset partner(f.c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    partner.load(QStringLiteral("select * from BM_WLDW where BM=?"), {Fixture::supplier(0)});
    int n = 0;
    for (auto _ : state) {
        // A settled receipt is no longer open, so each iteration needs the reset. Pausing the
        // timer keeps that cost out of the result.
        state.PauseTiming();
        f.reset();
        // The counter starts at 1 again whenever the benchmark function is called. The number FK1
        // can then recur, because reset() has deleted the earlier payment.
        const QString number = QStringLiteral("FK%1").arg(++n);
        state.ResumeTiming();
        settlement::ReceiptService pay(QStringLiteral("FKD"), session);
        pay.openHeader(number);
        pay.openRest();
        pay.startNew(number);
        pay.header().setValue(0, QStringLiteral("RQ"), QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
        pay.setSettlementMethod(QStringLiteral("1"));
        pay.takePartner(&partner, 0, QDate(2026, 5, 4));
        pay.allocate();
        // A refused save marks the run as failed, so its time is not reported as a valid result.
        if (!pay.save(business::SaveFor::Audit).saved())
            state.SkipWithError("save refused");
        pay.audit();
        // Guards the measurement: a run that listed fewer receipts would look faster than it
        // should.
        if (pay.lines()->rowCount() != kOpen)
            state.SkipWithError("not every receipt listed");
    }
}

void BM_Raw(benchmark::State &state)
{
    Fixture &f = fixture();
    db::Connection &c = f.c;
    // Earlier than every receipt, so the date condition stays in the query but excludes nothing.
    const QDateTime from(QDate(1899, 1, 1), QTime(0, 0));
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
        // The open receipts are copied out completely before the first update, because the updates
        // change WJS, a column the select filters on.
        std::vector<std::pair<QString, double>> items;
        db::Rows r = c.query(kOpenItems, {Fixture::supplier(0), QStringLiteral("01"), from});
        while (r.next())
            items.emplace_back(r.value(0).toString(), r.value(1).toDouble());
        double sum = 0;
        db::runInTransaction(c, [&] {
            // The condition names the partner, the SH state and a sufficient rest again, so a
            // receipt that no longer meets them would be left unchanged. The amount is bound three
            // times, twice to move it and once for the comparison.
            QSqlQuery q = c.prepare(QStringLiteral("update RKD_ZB set EJS=EJS+?,WJS=WJS-? where ID=? and SH='T' and DWBM=? "
                                                   "and WJS>=?"));
            for (const auto &[id, wjs] : items) {
                c.execPrepared(q, {wjs, wjs, id, Fixture::supplier(0), wjs});
                sum += wjs;
            }
            // One update carries the total of all receipts. Since reset() made YINFYE equal to
            // that sum, it returns to 0, and so does WLYE.
            c.exec(QStringLiteral("update BM_WLDW set YINFYE=YINFYE-?,WLYE=WLYE+? where BM=?"), {sum, sum, Fixture::supplier(0)});
        });
        if (items.size() != std::size_t(kOpen))
            state.SkipWithError("not every receipt listed");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Builds the database before the benchmarks run, so the fill does not fall into the first
    // measurement.
    fixture();
    benchmark::RegisterBenchmark("BM_Settle", BM_Settle)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Raw", BM_Raw)->Unit(benchmark::kMillisecond);
    // These names must equal the ones registered above, since the ratio is formed from the two
    // results.
    RatioReporter reporter("BM_Settle", "BM_Raw");
    return reporter.runAndPrint(argc, argv, "settle / raw");
}
