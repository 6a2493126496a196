/*
 * Writes a store's exchange file, replays it into a head-office account set and checks the
 * documents, balances and stock that result. The fixture prepares known opening figures and a key;
 * writeFile builds the file with that key, and the reader must be given the same one. Replay then
 * goes table by table and returns how many documents it brought in. Since most expected values are
 * an opening figure plus or minus a document, the rows in SetUp and in the tests have to be
 * changed together.
 */
#include "accountsets/ExchangeFile.h"
#include "accountsets/Replay.h"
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
    // Opening figures for the sums below. G1 has 10 pieces worth 60 and G2 has one worth 8. F1 has
    // 100 left in WTX out of 1200. Q1, Q2 and Q3 share the document D9, but Q3 has another KXLX,
    // so a settlement has to pick the right row.
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = rtest::TestAccountSet::create(GetParam(), false);
        hq = &set->connection();
        hq->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX) values('C1','会员甲',3),('S1','供应商',1)"));
        hq->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','G1',10,60,6),('01','G2',1,8,8)"));
        hq->exec(QStringLiteral("insert into FSD_MX(ID,XH,KM1BM,DTX,ETX,WTX) values('F1',1,'6601',1200,1100,100)"));
        hq->exec(QStringLiteral("insert into QCWLD_MX(ID,XH,DJID,DWBM,KXLX,EJS,WJS) values"
                                "('Q1',1,'D9','S1','应付账款',0,50),('Q2',1,'D9','S1','应付账款',0,70),('Q3',1,'D9','S1','预付账款',0,90)"));
        path = dir.filePath(businessFileName(QStringLiteral("01")));
        // A new key for each test, kept in the fixture because writer and reader both need it.
        key = crypto::newDigestKey();
    }
    // Runs fill on the open file and calls finish after it, so all rows are in before the file is
    // completed with its store, dates and key. Tables missing from the account set's dictionary
    // are left out, as the writer gets its table list from here.
    void writeFile(const std::function<void(db::Connection &)> &fill)
    {
        const auto ex = exchangedTables();
        QStringList tables;
        for (const QString &t : businessFileTables(ex))
            if (Dictionary::accountSet().table(t))
                tables << t;
        ExchangeFileWriter w(path, tables);
        fill(w.connection());
        w.finish(QLatin1String(BusinessFileKind), QStringLiteral("01"), QDate(2026, 12, 1), QDate(2026, 12, 1), key);
    }
    static void sale(db::Connection &f)
    {
        // Of 100 due, 60 is paid, but EJS and WJS are 0 in the file. The head office has to work
        // them out itself: 60 settled and 40 open.
        f.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,EJS,WJS,BCJF,SH) values('X1','2026-12-01 09:00:00','01','C1',100,60,0,0,10,'T')"));
        f.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,SH) values('X2','2026-12-01 10:00:00','01','C1',5,5,'F')"));
        // The costs in XSCB match the opening averages, 2 x 6 = 12 for G1 and 1 x 8 for G2, so
        // stock value falls in step with quantity.
        f.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,JE,XSCB) values('X1',1,'G1',2,60,12),('X1',2,'G2',1,40,8)"));
        f.exec(QStringLiteral("insert into XSD_JS(ID,XH) values('X1',1)"));
    }
    double hqValue(const QString &sql, const QVariantList &p = {}) { return hq->scalar(sql, p).toDouble(); }
    // Opens the file anew and replays each exchanged table in the order of the options, adding up
    // the documents brought in. A second call therefore behaves like a second run on the same
    // file.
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
    // Borrowed from set, which owns the connection; valid only while set exists.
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
    // Used after both replays, so the second has to leave every one of these figures as it was.
    auto check = [&] {
        EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_ZB")), 1);
        EXPECT_EQ(hqValue(QStringLiteral("select EJS from XSD_ZB where ID='X1'")), 60);
        EXPECT_EQ(hqValue(QStringLiteral("select WJS from XSD_ZB where ID='X1'")), 40);
        EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_MX where ID='X1'")), 2);
        EXPECT_EQ(hqValue(QStringLiteral("select sum(JE) from XSD_MX where ID='X1'")), 100);
        EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_JS where ID='X1'")), 1);
        EXPECT_EQ(hqValue(QStringLiteral("select YINSYE from BM_WLDW where BM='C1'")), 40);
        EXPECT_EQ(hqValue(QStringLiteral("select WLYE from BM_WLDW where BM='C1'")), 40);
        EXPECT_EQ(hqValue(QStringLiteral("select LJXF from BM_WLDW where BM='C1'")), 100);
        EXPECT_EQ(hqValue(QStringLiteral("select LJJF from BM_WLDW where BM='C1'")), 10);
        // 10 - 2 = 8 pieces, and 60 - 12 = 48 in value: the cost is taken off, not the sales
        // amount of 60.
        EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")), 8);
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
        // The transfer leaves 01 at its cost of 18 and enters 02 at its amount of 21, so the two
        // stock values change by different sums.
        f.exec(QStringLiteral("insert into DBD_ZB(ID,RQ,DCBMBM,DRBMBM,SH) values('B1','2026-12-01 11:00:00','01','02','T')"));
        f.exec(QStringLiteral("insert into DBD_MX(ID,XH,SPBM,SL,JE,DBCB) values('B1',1,'G1',3,21,18)"));
        // A receipt from a partner the head office lacks still settles the sale.
        f.exec(QStringLiteral("insert into SKD_ZB(ID,RQ,BMBM,DWBM,ZJE,YSE,BJ,SH) values('K1','2026-12-01 12:00:00','01','NOPE',40,40,'F','T')"));
        // Settles the 40 still open on X1, so this receipt depends on the sale having been
        // replayed before it.
        f.exec(QStringLiteral("insert into SKD_MX(ID,XH,DJLX,DJID,XJS) values('K1',1,'XSD','X1',40)"));
        // An offset (LX 1) settling the newest opening payable of D9.
        f.exec(QStringLiteral("insert into HXD_ZB(ID,RQ,BMBM,DWBM,LX,ZJE,SH) values('H1','2026-12-01 13:00:00','01','S1',1,30,'T')"));
        f.exec(QStringLiteral("insert into HXD_MX(ID,XH,DJLX,DJID,XJS,POS) values('H1',1,'QCWLD','D9',30,0)"));
        f.exec(QStringLiteral("insert into TXD_ZB(ID,RQ,BMBM,SH) values('T1','2026-12-01 14:00:00','01','T')"));
        // Asks for 200 although F1 has only 100 left.
        f.exec(QStringLiteral("insert into TXD_MX(ID,XH,DJID,KM1BM,XTX) values('T1',1,'F1','6601',200)"));
    });
    // X1, B1, K1, H1 and T1; the unaudited X2 from sale is not counted.
    EXPECT_EQ(replayAll(), 5);
    // 10 - 2 sold - 3 transferred = 5 pieces, and 60 - 12 - 18 = 30 in value.
    EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")), 5);
    EXPECT_EQ(hqValue(QStringLiteral("select KCJE from KC_KCDTB where BMBM='01' and SPBM='G1'")), 30);
    EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='02' and SPBM='G1'")), 3);
    EXPECT_EQ(hqValue(QStringLiteral("select KCJE from KC_KCDTB where BMBM='02' and SPBM='G1'")), 21);
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from SKD_MX where ID='K1'")), 1);
    EXPECT_EQ(hqValue(QStringLiteral("select WJS from XSD_ZB where ID='X1'")), 0);
    EXPECT_EQ(hqValue(QStringLiteral("select EJS from XSD_ZB where ID='X1'")), 100);
    // Q2 is the later of the two payables of D9: 70 - 30 = 40. Q1 keeps its 50, and Q3 is passed
    // over because of its KXLX.
    EXPECT_EQ(hqValue(QStringLiteral("select WJS from QCWLD_MX where ID='Q2'")), 40);
    EXPECT_EQ(hqValue(QStringLiteral("select WJS from QCWLD_MX where ID='Q1'")), 50);
    EXPECT_EQ(hqValue(QStringLiteral("select WJS from QCWLD_MX where ID='Q3'")), 90);
    // The offset lowers both balances of S1 by the same 30.
    EXPECT_EQ(hqValue(QStringLiteral("select YUFYE from BM_WLDW where BM='S1'")), -30);
    EXPECT_EQ(hqValue(QStringLiteral("select YINFYE from BM_WLDW where BM='S1'")), -30);
    // The amount stops at what was left: 1100 + 100 = 1200 and 0, not 1300 and -100.
    EXPECT_EQ(hqValue(QStringLiteral("select ETX from FSD_MX where ID='F1'")), 1200);
    EXPECT_EQ(hqValue(QStringLiteral("select WTX from FSD_MX where ID='F1'")), 0);
}

TEST_P(ReplayTest, AFailureNamesTheDocumentKeepsEarlierBatchesAndTheNextRunResumes)
{
    writeFile([](db::Connection &f) {
        // Three sales of one piece each, an hour apart, so X3 comes last and falls alone into the
        // second batch of two.
        for (int i = 1; i <= 3; ++i) {
            const QString id = QStringLiteral("X%1").arg(i);
            f.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,SH) values(?,?,'01','C1',10,10,'T')"),
                   {id, QStringLiteral("2026-12-01 0%1:00:00").arg(i)});
            f.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,JE,XSCB) values(?,1,'G1',1,10,6)"), {id});
        }
    });
    ReplayOptions o;
    o.batchSize = 2;
    // Starting from 0, the stock figure shows directly how many sales were booked; it may go below
    // zero.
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
        // The failure must arrive as ReplayFailed. ADD_FAILURE is reached only if replayTable
        // returns normally.
        try {
            r.replayTable(*findExchanged(o.exchanged, QStringLiteral("XSD_ZB")));
            ADD_FAILURE() << "no failure";
        } catch (const ReplayFailed &f) {
            EXPECT_EQ(f.id(), QStringLiteral("X3"));
            EXPECT_TRUE(f.message().startsWith(QStringLiteral("上传销售出库单[X3]失败！原因："))) << f.message().toStdString();
        }
        // X1 and X2 form the finished first batch and stay. X3 leaves neither a header nor a stock
        // change, or the figures would be 3 and -3.
        EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_ZB where ID in ('X1','X2','X3')")), 2);
        EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")), -2);
        file.connection().exec(QStringLiteral("update XSD_MX set SPBM='G1' where ID='X3'"));
        // The same Replay object is used again after the failure. It returns 1 because X1 and X2
        // are already there and only the repaired X3 is new.
        EXPECT_EQ(r.replayTable(*findExchanged(o.exchanged, QStringLiteral("XSD_ZB"))), 1);
    }
    EXPECT_EQ(hqValue(QStringLiteral("select count(*) from XSD_MX where ID in ('X1','X2','X3')")), 3);
    // -3 and not -5: the two sales of the first batch were not booked a second time.
    EXPECT_EQ(hqValue(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")), -3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplayTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
