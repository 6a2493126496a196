/*
 * Replays a store's exchange file into a head-office account set and checks the documents,
 * balances, stock and receipt log that come out. The fixture seeds the head office, a test writes
 * a file with ExchangeFileWriter, and ExchangeFileReader hands that file's connection to a Replay
 * that posts into hq. Writer and reader must agree on the store code and the key, and the file has
 * to be finished before it is read. Several tests replay the same documents again, because a
 * second run must change nothing. The parameterised tests run once for each database kind; the
 * digest and share tests near the end need no database.
 */
#include "accountsets/exchange/BusinessExport.h"
#include "accountsets/exchange/ExchangeFile.h"
#include "accountsets/exchange/Replay.h"
#include "platform/crypto/Secrets.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using db::Kind;
using namespace zt;

namespace {

// A store's exchange file replayed into a head-office account set of each kind.
class ReplayTest : public ::testing::TestWithParam<Kind> {
protected:
    // Seeds the figures that the expected values in the tests are worked out from. Changing a seed
    // means recalculating those values, for example G1 at department 01: 10 pieces worth 60, so an
    // average cost of 6.
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = rtest::TestAccountSet::create(GetParam(), false);
        hq = &set->connection();
        hq->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX) values('C1','会员甲',3),('S1','供应商',1)"));
        hq->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','G1',10,60,6),('01','G2',1,8,8)"));
        // F1 has 1200 to spread, 1100 already done and 100 left. The amortisation test posts more
        // than the 100 left against it.
        hq->exec(QStringLiteral("insert into FSD_MX(ID,XH,KM1BM,DTX,ETX,WTX) values('F1',1,'6601',1200,1100,100)"));
        // Three rows share the document D9 and the partner S1. Q1 and Q2 are payables, while Q3
        // has another type, so an offset against D9 has to pick the right row and leave the other
        // two alone.
        hq->exec(QStringLiteral("insert into QCWLD_MX(ID,XH,DJID,DWBM,KXLX,EJS,WJS) values"
                                "('Q1',1,'D9','S1','应付账款',0,50),('Q2',1,'D9','S1','应付账款',0,70),('Q3',1,'D9','S1','预付账款',0,90)"));
        path = dir.filePath(businessFileName(QStringLiteral("01")));
        key = crypto::newDigestKey();
    }
    // Writes a finished business file for store 01 and 1 December 2026 at path. The caller's fill
    // gets the file's own connection and inserts rows straight into it, so nothing is posted or
    // checked on the way in.
    void writeFile(const std::function<void(db::Connection &)> &fill)
    {
        const auto ex = exchangedTables();
        QStringList tables;
        // Only tables that the account-set dictionary knows are passed to the writer; names from
        // the business list without a definition are dropped here.
        for (const QString &t : businessFileTables(ex))
            if (Dictionary::accountSet().table(t))
                tables << t;
        ExchangeFileWriter w(path, tables);
        fill(w.connection());
        // Finishing comes after the rows are in. The kind, store, date range and key given here
        // are what the reader is later opened against.
        w.finish(QLatin1String(BusinessFileKind), QStringLiteral("01"), QDate(2026, 12, 1), QDate(2026, 12, 1), key);
    }
    // X1 is an audited sale of 100 with 60 paid, two goods lines (60 + 40) and one settlement row.
    // X2 is the same kind of document with SH 'F', there to show that an unaudited sale is not
    // taken. EJS and WJS are written as 0 on purpose: the head office has to work out 60 and 40
    // itself.
    static void sale(db::Connection &f)
    {
        f.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,EJS,WJS,BCJF,SH) values('X1','2026-12-01 09:00:00','01','C1',100,60,0,0,10,'T')"));
        f.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,SH) values('X2','2026-12-01 10:00:00','01','C1',5,5,'F')"));
        f.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,JE,XSCB) values('X1',1,'G1',2,60,12),('X1',2,'G2',1,40,8)"));
        f.exec(QStringLiteral("insert into XSD_JS(ID,XH) values('X1',1)"));
    }
    double hqValue(const QString &sql, const QVariantList &p = {}) { return hq->scalar(sql, p).toDouble(); }
    // Opens the file at path afresh and replays each exchanged table in list order through one
    // Replay, returning the number of documents received. A ReplayFailed passes through to the
    // caller, so after a failure there is no count.
    int replayAll(ReplayOptions o = {})
    {
        ExchangeExpectation e;
        e.store = QStringLiteral("01");
        e.key = key;
        e.allowedTables = businessFileTables(e.exchanged);
        ExchangeFileReader file(path, e);
        Replay r(file.connection(), *hq, o);
        int n = 0;
        for (const ExchangedTable &t : o.exchanged)
            n += r.replayTable(t);
        return n;
    }
    std::unique_ptr<rtest::TestAccountSet> set;
    db::Connection *hq = nullptr;
    QTemporaryDir dir;
    QString path;
    QByteArray key;
};

} // namespace

TEST_P(ReplayTest, ASaleArrivesOnceWithItsOpenAmountsPartnerMemberAndStock)
{
    writeFile(sale);
    EXPECT_EQ(replayAll(), 1); // the unaudited X2 stays behind
    // The checks sit in a lambda so that the same figures can be tested after the first and after
    // the second replay.
    auto check = [&] {
        EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_ZB")), 1);
        EXPECT_EQ(hqValue(QStringLiteral("select EJS from XSD_ZB where ID='X1'")), 60);
        EXPECT_EQ(hqValue(QStringLiteral("select WJS from XSD_ZB where ID='X1'")), 40);
        EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_MX where ID='X1'")), 2);
        EXPECT_EQ(hqValue(QStringLiteral("select sum(JE) from XSD_MX where ID='X1'")), 100);
        EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_JS where ID='X1'")), 1);
        // The unpaid part, 100 - 60 = 40, goes to the partner's balance, while LJXF takes the
        // whole 100 and LJJF the 10 points of BCJF.
        EXPECT_EQ(hqValue(QStringLiteral("select YINSYE from BM_WLDW where BM='C1'")), 40);
        EXPECT_EQ(hqValue(QStringLiteral("select WLYE from BM_WLDW where BM='C1'")), 40);
        EXPECT_EQ(hqValue(QStringLiteral("select LJXF from BM_WLDW where BM='C1'")), 100);
        EXPECT_EQ(hqValue(QStringLiteral("select LJJF from BM_WLDW where BM='C1'")), 10);
        EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")), 8);
        // Stock value falls by the line's cost XSCB and not by its selling price: 60 - 12 = 48,
        // which leaves 8 pieces at the unchanged average of 6.
        EXPECT_EQ(hqValue(QStringLiteral("select KCJE from KC_KCDTB where BMBM='01' and SPBM='G1'")), 48);
        // Down to 0: the last average stays.
        EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G2'")), 0);
        EXPECT_EQ(hqValue(QStringLiteral("select CBJJ from KC_KCDTB where BMBM='01' and SPBM='G2'")), 8);
    };
    check();
    EXPECT_EQ(replayAll(), 0); // received before: nothing twice
    check();
}

TEST_P(ReplayTest, TransfersSettlementsOffsetsAndAmortisation)
{
    writeFile([](db::Connection &f) {
        sale(f);
        // The transfer carries two amounts: department 01 gives up the cost DBCB of 18, department
        // 02 takes the goods in at JE 21.
        f.exec(QStringLiteral("insert into DBD_ZB(ID,RQ,DCBMBM,DRBMBM,SH) values('B1','2026-12-01 11:00:00','01','02','T')"));
        f.exec(QStringLiteral("insert into DBD_MX(ID,XH,SPBM,SL,JE,DBCB) values('B1',1,'G1',3,21,18)"));
        // A receipt from a partner the head office lacks still settles the sale.
        f.exec(QStringLiteral("insert into SKD_ZB(ID,RQ,BMBM,DWBM,ZJE,YSE,BJ,SH) values('K1','2026-12-01 12:00:00','01','NOPE',40,40,'F','T')"));
        f.exec(QStringLiteral("insert into SKD_MX(ID,XH,DJLX,DJID,XJS) values('K1',1,'XSD','X1',40)"));
        // An offset (LX 1) settling the newest opening payable of D9.
        f.exec(QStringLiteral("insert into HXD_ZB(ID,RQ,BMBM,DWBM,LX,ZJE,SH) values('H1','2026-12-01 13:00:00','01','S1',1,30,'T')"));
        // The offset names only D9 and not a row of it, so the replay has to find the row: 30 goes
        // against Q2's 70 and leaves 40.
        f.exec(QStringLiteral("insert into HXD_MX(ID,XH,DJLX,DJID,XJS,POS) values('H1',1,'QCWLD','D9',30,0)"));
        f.exec(QStringLiteral("insert into TXD_ZB(ID,RQ,BMBM,SH) values('T1','2026-12-01 14:00:00','01','T')"));
        // 200 is posted against an item with only 100 left. The expected result is ETX 1200 and
        // WTX 0, not 1300 and -100, so the posting stops at the open amount.
        f.exec(QStringLiteral("insert into TXD_MX(ID,XH,DJID,KM1BM,XTX) values('T1',1,'F1','6601',200)"));
    });
    // X1, B1, K1, H1 and T1 arrive; X2 is unaudited and not counted.
    EXPECT_EQ(replayAll(), 5);
    // The sale and the transfer both draw on G1: 10 - 2 - 3 = 5 pieces, and 60 - 12 - 18 = 30 in
    // value.
    EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")), 5);
    EXPECT_EQ(hqValue(QStringLiteral("select KCJE from KC_KCDTB where BMBM='01' and SPBM='G1'")), 30);
    EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='02' and SPBM='G1'")), 3);
    EXPECT_EQ(hqValue(QStringLiteral("select KCJE from KC_KCDTB where BMBM='02' and SPBM='G1'")), 21);
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from SKD_MX where ID='K1'")), 1);
    // The receipt of 40 closes what the sale left open: WJS goes from 40 to 0 and EJS from 60 to
    // 100. This holds only if the sale is in before its receipt.
    EXPECT_EQ(hqValue(QStringLiteral("select WJS from XSD_ZB where ID='X1'")), 0);
    EXPECT_EQ(hqValue(QStringLiteral("select EJS from XSD_ZB where ID='X1'")), 100);
    EXPECT_EQ(hqValue(QStringLiteral("select WJS from QCWLD_MX where ID='Q2'")), 40);
    EXPECT_EQ(hqValue(QStringLiteral("select WJS from QCWLD_MX where ID='Q1'")), 50);
    EXPECT_EQ(hqValue(QStringLiteral("select WJS from QCWLD_MX where ID='Q3'")), 90);
    // The offset lowers both supplier balances by its 30. S1 was seeded without balances, so they
    // end up negative.
    EXPECT_EQ(hqValue(QStringLiteral("select YUFYE from BM_WLDW where BM='S1'")), -30);
    EXPECT_EQ(hqValue(QStringLiteral("select YINFYE from BM_WLDW where BM='S1'")), -30);
    EXPECT_EQ(hqValue(QStringLiteral("select ETX from FSD_MX where ID='F1'")), 1200);
    EXPECT_EQ(hqValue(QStringLiteral("select WTX from FSD_MX where ID='F1'")), 0);
}

TEST_P(ReplayTest, AFailureNamesTheDocumentKeepsEarlierBatchesAndTheNextRunResumes)
{
    writeFile([](db::Connection &f) {
        // Ids and hours both rise with i, which puts X3 behind X1 and X2. With a batch size of 2
        // the first two fill a batch and X3 falls into the next one.
        for (int i = 1; i <= 3; ++i) {
            const QString id = QStringLiteral("X%1").arg(i);
            f.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,SH) values(?,?,'01','C1',10,10,'T')"),
                   {id, QStringLiteral("2026-12-01 0%1:00:00").arg(i)});
            f.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,JE,XSCB) values(?,1,'G1',1,10,6)"), {id});
        }
    });
    ReplayOptions o;
    o.batchSize = 2;
    // With stock at 0 the three sales of one piece each show directly as a negative quantity, so
    // the stock figure also counts the postings.
    hq->exec(QStringLiteral("update KC_KCDTB set KCSL=0 where SPBM='G1'"));
    ExchangeExpectation e;
    e.store = QStringLiteral("01");
    e.key = key;
    e.allowedTables = businessFileTables(e.exchanged);
    {
        ExchangeFileReader file(path, e);
        // Break X3 in the copy the replay reads: a goods code too long for the head office.
        file.connection().exec(QStringLiteral("update XSD_MX set SPBM=? where ID='X3'"), {QString(200, QLatin1Char('G'))});
        Replay r(file.connection(), *hq, o);
        try {
            // Calls replayTable for the sales alone instead of going through replayAll, because
            // the reader and the Replay must outlive the failure and be used again below.
            r.replayTable(*findExchanged(o.exchanged, QStringLiteral("XSD_ZB")));
            ADD_FAILURE() << "no failure";
        } catch (const ReplayFailed &f) {
            EXPECT_EQ(f.id(), QStringLiteral("X3"));
            EXPECT_TRUE(f.message().startsWith(QStringLiteral("上传销售出库单[X3]失败！原因："))) << f.message().toStdString();
        }
        // X1 and X2 were in the finished batch and stay. Stock of -2 shows that X3 left no posting
        // behind either.
        EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_ZB where ID in ('X1','X2','X3')")), 2);
        EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")), -2);
        // Once the goods code is mended, the same Replay object goes on and returns 1: it takes X3
        // and does not count or post the first two again, so stock ends at -3 and not at -5.
        file.connection().exec(QStringLiteral("update XSD_MX set SPBM='G1' where ID='X3'"));
        EXPECT_EQ(r.replayTable(*findExchanged(o.exchanged, QStringLiteral("XSD_ZB"))), 1);
    }
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_MX where ID in ('X1','X2','X3')")), 3);
    EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")), -3);
}

// The batch posts its partners' effects together at its end: a member who
// has not the points a document redeems still fails that document by name,
// and the documents before it stay received.
TEST_P(ReplayTest, APartnersRefusalInABatchNamesItsDocument)
{
    writeFile([](db::Connection &f) {
        // Each sale earns 1 point through BCJF, but X2 also redeems 50 through DXJF. At that
        // moment C1 has at most the single point from X1, so X2 has to be refused.
        for (int i = 1; i <= 3; ++i)
            f.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,BCJF,DXJF,SH) values(?,?,'01','C1',10,10,1,?,'T')"),
                   {QStringLiteral("X%1").arg(i), QStringLiteral("2026-12-01 0%1:00:00").arg(i), i == 2 ? 50 : 0});
    });
    ReplayOptions o;
    // All three sales fit in one batch, so the failing document shares its batch with X1. This is
    // the opposite of the previous test, where the batch border lay between them.
    o.batchSize = 3;
    try {
        replayAll(o);
        ADD_FAILURE() << "no failure";
    } catch (const ReplayFailed &f) {
        EXPECT_EQ(f.id(), QStringLiteral("X2"));
        EXPECT_TRUE(f.reason().contains(QStringLiteral("没有足够的[剩余积分]兑现"))) << f.message().toStdString();
    }
    // Of the batch only X1 stays: one document, 10 in LJXF and 1 point. X3 comes after the refused
    // one and is not taken.
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_ZB")), 1);
    EXPECT_EQ(hqValue(QStringLiteral("select LJXF from BM_WLDW where BM='C1'")), 10);
    EXPECT_EQ(hqValue(QStringLiteral("select LJJF from BM_WLDW where BM='C1'")), 1);
}

TEST_P(ReplayTest, AStoreExportsItsAuditedDaysAndTheHeadOfficeTakesThemOnce)
{
    // A second account set plays the store, so the file comes from a real export and not from
    // writeFile. It has the same kind as the head office.
    auto storeSet = rtest::TestAccountSet::create(GetParam(), false);
    db::Connection &store = storeSet->connection();
    const QString sale = QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,SH) values(?,?,'01','C9',?,0,?)");
    // The two times lie on either side of the range's end: 23:30 on the 1st belongs to it, 00:00
    // on the 2nd does not. A comparison that included midnight of the next day would let X3 in.
    const QVariant day = store.toDb(QDateTime(QDate(2026, 12, 1), QTime(23, 30))), next = store.toDb(QDateTime(QDate(2026, 12, 2), QTime(0, 0)));
    store.exec(sale, {QStringLiteral("X1"), day, 30, QStringLiteral("T")});
    store.exec(sale, {QStringLiteral("X2"), day, 40, QStringLiteral("F")});
    store.exec(sale, {QStringLiteral("X3"), next, 50, QStringLiteral("T")});
    store.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,JE,XSCB) values('X1',1,'G1',1,30,6),('X3',1,'G1',1,50,6)"));
    // C9 was registered on the exported day and C8 a month earlier, so only C9 counts as new.
    store.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,DJRQ) values('C9','新会员',3,?),('C8','旧客户',1,?)"),
               {day, store.toDb(QDateTime(QDate(2026, 11, 1), QTime(8, 0)))});
    BusinessExport e;
    e.store = QStringLiteral("01");
    e.from = e.to = QDate(2026, 12, 1);
    e.key = key;
    const auto ex = exchangedTables();
    const QStringList lines = exportBusinessData(store, path, ex, e);
    // One document out of three and one partner out of two: X2 is unaudited, X3 lies a day later
    // and C8 is older than the range.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("销售出库单: 1 条"), QStringLiteral("往来单位: 1 条")}));

    ExchangeExpectation x;
    x.store = QStringLiteral("01");
    x.key = key;
    x.allowedTables = businessFileTables(x.exchanged);
    x.departments = {QStringLiteral("01")};
    ReplayOptions o;
    o.store = QStringLiteral("01");
    o.from = o.to = QDate(2026, 12, 1);
    {
        ExchangeFileReader file(path, x);
        Replay r(file.connection(), *hq, o);
        // The partner is copied before the sale that names it. The head office does not know C9,
        // and the sale's 30 can only reach a balance once that row exists.
        EXPECT_EQ(r.copyNew(QStringLiteral("BM_WLDW"), QStringLiteral("BM"), QStringLiteral("往来单位")), 1);
        EXPECT_EQ(r.replayTable(*findExchanged(ex, QStringLiteral("XSD_ZB"))), 1);
    }
    // The same days sent straight from the store: the same digest, nothing twice, nothing reported.
    Replay direct(store, *hq, o);
    // The store's own BM_WLDW still holds C8, which the exported file did not. The extra date
    // column keeps it out here; without that limit C8 would be copied and the result would be 1,
    // not 0.
    EXPECT_EQ(direct.copyNew(QStringLiteral("BM_WLDW"), QStringLiteral("BM"), QStringLiteral("往来单位"), QStringLiteral("DJRQ")), 0);
    EXPECT_EQ(direct.replayTable(*findExchanged(ex, QStringLiteral("XSD_ZB"))), 0);
    EXPECT_TRUE(direct.changed().empty());
    // The receipt log holds one row for X1 although it was sent by two routes.
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from JK_JSRZ where MDBM='01' and YDJID='X1' and DJID='X1'")), 1);
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_ZB")), 1);
    EXPECT_EQ(hqValue(QStringLiteral("select WJS from XSD_ZB where ID='X1'")), 30);
    EXPECT_EQ(hqValue(QStringLiteral("select YINSYE from BM_WLDW where BM='C9'")), 30);
    EXPECT_EQ(hqValue(QStringLiteral("select LJXF from BM_WLDW where BM='C9'")), 30);
    EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")), 9);
}

TEST_P(ReplayTest, ATableTheHeadOfficeLacksStopsTheRunInsteadOfLosingRows)
{
    writeFile(sale);
    hq->exec(QStringLiteral("drop table XSD_JS"));
    try {
        replayAll();
        ADD_FAILURE() << "no failure";
    } catch (const ReplayFailed &f) {
        EXPECT_TRUE(f.message().contains(QLatin1String("XSD_JS"))) << f.message().toStdString();
    }
    // Nothing of the sale remains when one of its tables cannot be stored: no header, and stock
    // still at the seeded 10.
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_ZB")), 0);
    EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")), 10);
}

TEST_P(ReplayTest, TheReceiptLogKeepsCollidingNumbersApartAndReportsALaterChange)
{
    // The head office's own sale X5 and the numbers of two stores collide.
    hq->exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,SH) values('X5','2026-11-30 08:00:00','00','C1',7,7,'T')"));
    // Writes a file for the given store holding X1 and X5 with the same amount. The file name
    // depends on the store code, so a second call for store 01 uses the same path as the first.
    auto storeFile = [&](const QString &code, double amount, bool withReceipt) {
        const QString file = dir.filePath(businessFileName(code));
        QStringList tables;
        for (const QString &t : businessFileTables(exchangedTables()))
            if (Dictionary::accountSet().table(t))
                tables << t;
        ExchangeFileWriter w(file, tables);
        db::Connection &f = w.connection();
        for (const char *id : {"X1", "X5"}) {
            f.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,SH) values(?,'2026-12-01 09:00:00',?,'C1',?,0,'T')"),
                   {QLatin1String(id), code, amount});
            f.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,JE,XSCB) values(?,1,'G1',1,?,6)"), {QLatin1String(id), amount});
        }
        if (withReceipt) { // the store's later receipt for its own X1
            f.exec(QStringLiteral("insert into SKD_ZB(ID,RQ,BMBM,DWBM,ZJE,YSE,BJ,SH) values('K1','2026-12-01 12:00:00',?,'C1',4,4,'F','T')"), {code});
            f.exec(QStringLiteral("insert into SKD_MX(ID,XH,DJLX,DJID,XJS) values('K1',1,'XSD','X1',4)"));
        }
        w.finish(QLatin1String(BusinessFileKind), code, QDate(2026, 12, 1), QDate(2026, 12, 1), key);
        return file;
    };
    // Plays one delivery from a store and returns the number of documents taken with the messages
    // about changed ones. Sales go before receipts, since K1 settles a sale that must already be
    // there. The store code is set in the expectation and in the replay options.
    auto receive = [&](const QString &code, const QString &file) {
        ExchangeExpectation e;
        e.store = code;
        e.key = key;
        e.allowedTables = businessFileTables(e.exchanged);
        ExchangeFileReader reader(file, e);
        ReplayOptions o;
        o.store = code;
        Replay r(reader.connection(), *hq, o);
        int n = 0;
        for (const char *t : {"XSD_ZB", "SKD_ZB"})
            n += r.replayTable(*findExchanged(o.exchanged, QLatin1String(t)));
        QStringList changed;
        for (const ChangedDocument &c : r.changed())
            changed << c.message();
        return std::pair{n, changed};
    };
    const QString f01 = storeFile(QStringLiteral("01"), 10, false), f02 = storeFile(QStringLiteral("02"), 20, true);
    // Store 01 sends two sales, store 02 two sales and a receipt.
    EXPECT_EQ(receive(QStringLiteral("01"), f01).first, 2);
    EXPECT_EQ(receive(QStringLiteral("02"), f02).first, 3);
    for (int again = 0; again < 2; ++again) { // nothing twice, nothing reported
        EXPECT_EQ(receive(QStringLiteral("01"), f01), (std::pair{0, QStringList{}}));
        EXPECT_EQ(receive(QStringLiteral("02"), f02), (std::pair{0, QStringList{}}));
    }
    // The ids show the numbering rule. Store 01's X1 finds its number free and keeps it; its X5
    // meets the head office's own and becomes X5-01; both sales of store 02 are taken already and
    // get -02. The field lines is the sum of JE, which is 0 for the head office's X5 because it
    // was inserted without lines.
    const struct {
        const char *id;
        double yjs, wjs, lines;
    } want[] = {
        {"X5", 7, 0, 0},     {"X1", 10, 10, 10},  {"X5-01", 10, 10, 10},
        {"X1-02", 20, 16, 20}, // settled by store 02's receipt, its DJID translated
        {"X5-02", 20, 20, 20},
    };
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_ZB")), 5);
    for (const auto &w : want) {
        SCOPED_TRACE(w.id);
        EXPECT_EQ(hqValue(QStringLiteral("select YJS from XSD_ZB where ID=?"), {QLatin1String(w.id)}), w.yjs);
        EXPECT_EQ(hqValue(QStringLiteral("select WJS from XSD_ZB where ID=?"), {QLatin1String(w.id)}), w.wjs);
        EXPECT_EQ(hqValue(QStringLiteral("select coalesce(sum(JE),0) from XSD_MX where ID=?"), {QLatin1String(w.id)}), w.lines);
    }
    EXPECT_EQ(hq->scalar(QStringLiteral("select DJID from SKD_MX where ID='K1'")).toString(), QStringLiteral("X1-02"));
    // Five rows: two for store 01 and three for store 02. The head office's own X5 was never
    // received and has none.
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from JK_JSRZ")), 5);
    EXPECT_EQ(hq->scalar(QStringLiteral("select DJID from JK_JSRZ where MDBM='02' and TableName='XSD_ZB' and YDJID='X1'")).toString(),
              QStringLiteral("X1-02"));

    // Store 01 changes X1 after sending it: reported, and the head office keeps what it received.
    const QString changed = storeFile(QStringLiteral("01"), 11, false);
    // Both sales in the new file carry 11 in place of 10, so both are reported, under the store's
    // own numbers: X5 and not X5-01.
    const auto [n, lines] = receive(QStringLiteral("01"), changed);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("销售出库单[X1]上传后已被修改，总店保留已接收的单据！"),
                                  QStringLiteral("销售出库单[X5]上传后已被修改，总店保留已接收的单据！")}));
    EXPECT_EQ(hqValue(QStringLiteral("select YJS from XSD_ZB where ID='X1'")), 10);
    // Two pieces left stock in the first delivery, 10 - 2 = 8. The repeats and the changed file
    // took nothing more.
    EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")), 8);
}

TEST(ReceiptLog, DigestIsTheSameWhateverTheKindGivesBackAndMissesLaterMoves)
{
    // The document holds a date, a double, an int and a null, the value types that come back
    // differently from one database kind to another.
    SourceDocument a;
    a.header = {{QStringLiteral("ID"), QStringLiteral("X1")}, {QStringLiteral("RQ"), QDateTime(QDate(2026, 12, 1), QTime(9, 0))},
                {QStringLiteral("YJS"), 100.0}, {QStringLiteral("EJS"), 0}, {QStringLiteral("BZ"), QVariant()}};
    a.lines = {{{QStringLiteral("ID"), QStringLiteral("X1")}, {QStringLiteral("XH"), 1}, {QStringLiteral("SL"), 2}}};
    SourceDocument b = a; // as SQLite gives it back, settled meanwhile at the store
    // Each change below gives the same value in another type, except EJS: it goes from 0 to 40 and
    // must not count, or a sale settled later at the store would look altered.
    b.header[QStringLiteral("RQ")] = QStringLiteral("2026-12-01T09:00:00.000");
    b.header[QStringLiteral("YJS")] = qlonglong(100);
    b.header[QStringLiteral("EJS")] = 40.0;
    b.header[QStringLiteral("BZ")] = QString();
    b.lines[0][QStringLiteral("SL")] = 2.0;
    EXPECT_EQ(documentDigest(a), documentDigest(b));
    // The digests earlier runs left in the receipt log stay what they were.
    EXPECT_EQ(documentDigest(a), QStringLiteral("8b0ab3439c8211c0cba00023f654f959783d92da4c4aa4e2d35322ef6ea4038c"));
    SourceDocument c = a;
    // One changed quantity, or one added settlement row as in d below, must give another digest.
    c.lines[0][QStringLiteral("SL")] = 3;
    EXPECT_NE(documentDigest(a), documentDigest(c));
    SourceDocument d = a;
    d.settlement = {{{QStringLiteral("ID"), QStringLiteral("X1")}, {QStringLiteral("XH"), 1}}};
    EXPECT_NE(documentDigest(a), documentDigest(d));
}

TEST(BusinessExportShare, ShareOfTheDocuments)
{
    // The result is rounded down: half of 7 is 3.5 and gives 3. A share of 0, of 1 or above 1
    // gives the full count, and so does a share that would round down to nothing: 0.1 of 9 is 0.9
    // and gives 9, while 0.1 of 10 gives 1.
    const struct {
        double share;
        qint64 count, want;
    } cases[] = {{0.5, 7, 3}, {0, 7, 7}, {1, 7, 7}, {0.5, 1, 1}, {0.1, 9, 9}, {0.1, 10, 1}, {2, 4, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(sharedCount(c.share, c.count), c.want) << c.share << " of " << c.count;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplayTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
