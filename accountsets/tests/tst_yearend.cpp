/*
 * Runs the year-end carry-forward and the clean-up that follows it on small hand-made books of
 * 2025, and compares the database with figures worked out beforehand. SetUp fills a new account
 * set, carryForward writes opening documents dated from 2026-01-01 on, and the parameterized tests
 * read them back by SQL over the same connection. The clean-up test carries first, because the new
 * openings must outlive the deletion of the old year. Refused runs are checked for having written
 * nothing. The last test drives both steps through the window, with its questions answered by a
 * script.
 */
#include "accountsets/YearEnd.h"
#include "accountsets/ZT_JZForm.h"
#include "core/DMForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using db::Kind;

namespace {

// The books of 2025 with what the carry-forward takes and what it leaves.
class YearEndTest : public ::testing::TestWithParam<Kind> {
protected:
    // RefusalsWriteNothing also calls this for each of its cases, so it has to replace both the
    // set and c and may not build on rows of an earlier call.
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        // With false the set comes without the demonstration data, so the tickets, stock and
        // partners below are the whole of it and exact counts hold. The accounts in BM_KM are not
        // filled here; the tests take them as given.
        set = rtest::TestAccountSet::create(GetParam(), false);
        c = &set->connection();
        // Many rows have a near twin that must be left behind: S30 has 30 open and S0 nothing, K1
        // has BJ 'T' and K2 'F', P1 is audited and P2 is not, M1 and M2 are enabled and M3 is not.
        // Whoever changes an amount here has to rework the packed figures in the first test.
        run({
            "update GG_XTBL set QYND=2025,QYYF=1,DQYF=12",
            "insert into BM_BM(BM,MC,CC,LX,QY_FLAG) values('91','门店甲',0,'门店','T'),('92','办公室',0,'科室','T'),('93','空仓',0,'门店','T')",
            "insert into BM_SP(BM,MC,JLDW,SX01) values('G1','商品一','个','红'),('G2','商品二','箱',null)",
            "insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('91','G1',10,60,6),('91','G2',-2,0,5),('92','G1',3,18,6),"
            "('93','G1',0,0,6)",
            // Open and settled tickets of the year, one of another year, one unaudited.
            "insert into XSD_ZB(ID,RQ,DWBM,DWMC,BMBM,YJS,WJS,SKQZ,SH) values"
            "('S30','2025-06-01 10:00:00','C1','客户','91',100,30,'2025-07-01 00:00:00','T'),"
            "('S0','2025-06-02 10:00:00','C1','客户','91',50,0,null,'T'),"
            "('S24','2024-06-01 10:00:00','C1','客户','91',10,10,null,'T'),"
            "('SU','2025-06-03 10:00:00','C1','客户','91',5,5,null,'F')",
            "insert into SKD_ZB(ID,RQ,DWBM,BJ,ZJE,WJS,SH) values('K1','2025-05-01 09:00:00','C1','T',50,50,'T'),"
            "('K2','2025-05-02 09:00:00','C1','F',20,20,'T')",
            "insert into RKD_ZB(ID,RQ,DWBM,YJS,WJS,FKQZ,SH) values('R1','2025-04-01 09:00:00','S1',80,80,'2025-05-01 00:00:00','T')",
            // The year's own opening: one payable still open, one settled, a member total.
            "insert into QCWLD_ZB(ID,RQ,ZY,SH) values('Q25','2025-01-01 00:00:00','期初','T')",
            "insert into QCWLD_MX(ID,XH,DJLX,DJID,DWBM,KXLX,YJS,EJS,WJS,BZ) values"
            "('Q25',1,'采购入库单','R0','S1','应付账款',100,30,70,'旧账'),('Q25',2,'采购入库单','R9','S1','应付账款',10,10,0,null),"
            "('Q25',3,null,null,'M1','累计消费',0,0,400,null)",
            "insert into BM_WLDW(BM,MC,DWLX,QY_FLAG,LJXF,SYJF,CARD_CZ,CARD_XF,CARD_YE,LJJF,DXJF) values"
            "('M1','会员甲',3,'T',500,0,0,0,0,0,0),('M2','会员乙',3,'T',0,40,300,100,200,50,10),('M3','停用',3,'F',100,5,9,0,9,5,0)",
            // Vouchers of the year, on a partner's sub-account too, and the year's opening balance.
            "insert into QCKMD_ZB(ID,RQ,ZY,SH) values('A25','2025-01-01 00:00:00','期初','T')",
            "insert into QCKMD_MX(ID,KMID,KMBM,KMMC,FL,FX,YE_JF) values('A25','1001','1001','库存现金','1','借',20)",
            "insert into JZPZ_ZB(ID,RQ,SH) values('P1','2025-03-01 00:00:00','T'),('P2','2025-03-02 00:00:00','F')",
            "insert into JZPZ_MX(ID,XH,KM1BM,KM2BM,KMQC,DWBM,JFJE,DFJE) values"
            "('P1',1,'1001',null,'库存现金',null,100,0),('P1',2,'1122','1122M1','应收账款 - 会员甲','M1',50,0),"
            "('P1',3,'5001',null,'主营业务收入',null,0,150),('P2',1,'1001',null,'库存现金',null,999,0)",
        });
    }
    // Sends the statements one at a time in the order given. The literals hold Chinese text in
    // UTF-8, hence fromUtf8.
    void run(std::initializer_list<const char *> sql)
    {
        for (const char *s : sql)
            c->exec(QString::fromUtf8(s));
    }
    // Gives carryForward what it needs besides the connection: the year to close, the operator,
    // whose code ends up in ZDR and whose name in SHR, and the data for numbering the documents.
    zt::YearEndContext context(int year = 2025)
    {
        zt::YearEndContext ctx;
        ctx.year = year;
        ctx.operatorCode = QStringLiteral("0007");
        ctx.operatorName = QStringLiteral("张三");
        operatorID = QStringLiteral("12");
        ctx.numbering.connection = c;
        ctx.numbering.operatorCode = ctx.operatorCode;
        // This is a pointer, so it has to aim at the fixture's member; a string local to this
        // function would be gone once ctx is returned.
        ctx.numbering.operatorID = &operatorID;
        ctx.numbering.ztNo = QStringLiteral("02");
        ctx.numbering.day = QDate(2026, 1, 3);
        return ctx;
    }
    QVariant value(const QString &sql) { return c->scalar(sql); }
    // The opening documents the carry-forward wrote (dated D).
    int carried() { return value(QStringLiteral("select (select count(*) from QCKCD_ZB where RQ>='2026-01-01') + "
                                                 "(select count(*) from QCKMD_ZB where RQ>='2026-01-01') + "
                                                 "(select count(*) from QCWLD_ZB where RQ>='2026-01-01')"))
                                .toInt(); }
    // Owns the connection that c points to. Replacing the set leaves the old c dangling, which is
    // why SetUp assigns the two together.
    std::unique_ptr<rtest::TestAccountSet> set;
    db::Connection *c = nullptr;
    QString operatorID;
};

} // namespace

// Of the six documents one is for stock, one for the accounts, and four lie in QCWLD_ZB, told
// apart by ZY: receivables and payables, member spending, card recharges and points.
TEST_P(YearEndTest, CarriesStockOpenItemsMembersAndAccountsOnce)
{
    // R0 had 100 billed, 30 settled and 70 open; it is carried as 70, 0 and 70, packed below as
    // 700070. Account 1001 gets the old opening of 20 plus 100 from P1, so 120. Account 1 gets 100
    // + 50 = 150 without the 20, because the old opening has a line for 1001 alone. The 999 of the
    // unaudited P2 must not show up in these sums.
    const zt::YearEndResult r = zt::carryForward(*c, context());
    // Stock of the shop only (the section and the empty department get none),
    // the accounts, and the four openings of partners and members.
    EXPECT_EQ(r.documents.size(), 6);
    // The returned list and the stored rows are counted separately, so a document that is reported
    // but not stored, or stored but not reported, is noticed.
    EXPECT_EQ(carried(), 6);
    // Several columns are packed into one number so that one query checks them together. 202611 is
    // 2026*100 + 1*10 + 1, so QYYF and DQYF both restart at 1. 8060 is quantity 8, from 10 and -2,
    // times 1000 plus amount 60. 100660 is 10*10000 + 6*100 + 60. S30 was billed 100 with 30 open,
    // and 30030 shows that its new line starts with 30 in both YJS and WJS.
    const struct {
        // Member figures come from BM_WLDW. The card columns of M2, 300, 100 and 200, pack to
        // 300100200, and its points 50, 10 and 40 to 501040. M1 is carried with the 500 of LJXF,
        // not with the 400 in the old opening Q25.
        const char *sql;
        // A text literal turns into a QString variant and a number into an int; the loop below
        // chooses its comparison by that type.
        QVariant expected;
    } cases[] = {
        {"select QYND*100+QYYF*10+DQYF from GG_XTBL", 202611},
        {"select count(*) from QCKCD_ZB where RQ>='2026-01-01' and BMBM='91' and SH='T' and ZY='年初结转' and ZDR='0007' and SHR='张三'", 1},
        {"select ZSL*1000+ZJE from QCKCD_ZB where BMBM='91' and RQ>='2026-01-01'", 8060},
        {"select count(*) from QCKCD_MX m join QCKCD_ZB z on z.ID=m.ID where z.BMBM='91'", 2},
        {"select SL*10000+DJ*100+JE from QCKCD_MX m join QCKCD_ZB z on z.ID=m.ID where z.BMBM='91' and m.SPBM='G1'", 100660},
        {"select SPMC||SX01||JLDW from QCKCD_MX m join QCKCD_ZB z on z.ID=m.ID where m.SPBM='G1'", "商品一红个"},
        // Open documents: the ticket with 30 open, the advance receipt, the receipt of goods.
        {"select count(*) from QCWLD_MX m join QCWLD_ZB z on z.ID=m.ID where z.ZY='年初结转-应收应付'", 4},
        {"select YJS*1000+WJS from QCWLD_MX where DJID='S30'", 30030},
        {"select KXLX||DJLX||DWMC from QCWLD_MX where DJID='S30'", "应收账款销售出库单客户"},
        {"select count(*) from QCWLD_MX where DJID='S30' and JSQZ='2025-07-01 00:00:00' and DJRQ='2025-06-01 10:00:00'", 1},
        {"select count(*) from QCWLD_MX where DJID in ('S0','S24','SU','K2')", 0},
        {"select KXLX from QCWLD_MX where DJID='K1'", "预收账款"},
        {"select KXLX from QCWLD_MX m join QCWLD_ZB z on z.ID=m.ID where DJID='R1' and z.RQ>='2026-01-01'", "应付账款"},
        // The still-open opening item is carried with its own columns, open as it stands.
        {"select YJS*10000+EJS*100+WJS from QCWLD_MX m join QCWLD_ZB z on z.ID=m.ID where m.DJID='R0' and z.RQ>='2026-01-01'", 700070},
        {"select m.BZ from QCWLD_MX m join QCWLD_ZB z on z.ID=m.ID where m.DJID='R0' and z.RQ>='2026-01-01'", "旧账"},
        {"select count(*) from QCWLD_MX m join QCWLD_ZB z on z.ID=m.ID where m.DJID='R9' and z.RQ>='2026-01-01'", 0},
        // Members: spending without points only as spending; cards and points; a disabled member nowhere.
        {"select count(*)*1000+sum(WJS) from QCWLD_MX m join QCWLD_ZB z on z.ID=m.ID where z.ZY='年初结转-累计消费'", 1500},
        {"select DWBM from QCWLD_MX m join QCWLD_ZB z on z.ID=m.ID where z.ZY='年初结转-累计消费'", "M1"},
        {"select YJS*1000000+EJS*1000+WJS from QCWLD_MX m join QCWLD_ZB z on z.ID=m.ID where z.ZY='年初结转-会员充值'", 300100200},
        {"select DWBM||KXLX||cast(YJS*10000+EJS*100+WJS as integer) from QCWLD_MX m join QCWLD_ZB z on z.ID=m.ID "
         "where z.ZY='年初结转-会员积分'", "M2会员积分501040"},
        {"select count(*) from QCWLD_MX where DWBM='M3'", 0},
        // Accounts: the opening 20 and the audited voucher on each level; the
        // partner's sub-account appended under its account.
        {"select NC_JF from QCKMD_MX m join QCKMD_ZB z on z.ID=m.ID where z.ZY='年初结转' and KMBM='1001'", 120},
        {"select YE_JF from QCKMD_MX m join QCKMD_ZB z on z.ID=m.ID where z.ZY='年初结转' and KMBM='1001'", 120},
        {"select NC_JF from QCKMD_MX m join QCKMD_ZB z on z.ID=m.ID where z.ZY='年初结转' and KMBM='1'", 150},
        {"select NC_JF from QCKMD_MX m join QCKMD_ZB z on z.ID=m.ID where z.ZY='年初结转' and KMBM='1122'", 50},
        {"select FZHS from QCKMD_MX m join QCKMD_ZB z on z.ID=m.ID where z.ZY='年初结转' and KMBM='1122'", "DWBM"},
        {"select KMID||'|'||KMMC||'|'||DWBM||'|'||FL||'|'||FX from QCKMD_MX m join QCKMD_ZB z on z.ID=m.ID "
         "where z.ZY='年初结转' and KMBM='1122M1'", "1122,1122M1|  应收账款 - 会员甲|M1|1122|借"},
        {"select NC_JF from QCKMD_MX m join QCKMD_ZB z on z.ID=m.ID where z.ZY='年初结转' and KMBM='1122M1'", 50},
        {"select NC_DF*1000+YE_DF from QCKMD_MX m join QCKMD_ZB z on z.ID=m.ID where z.ZY='年初结转' and KMBM='5001'", 150150},
        {"select count(*) from QCKMD_MX m join QCKMD_ZB z on z.ID=m.ID where z.ZY='年初结转' and KMBM='5001' and NC_JF is null", 1},
        {"select NC_DF from QCKMD_MX m join QCKMD_ZB z on z.ID=m.ID where z.ZY='年初结转' and KMBM='5'", 150},
        {"select (select count(*) from QCKMD_MX m join QCKMD_ZB z on z.ID=m.ID where z.ZY='年初结转') - (select count(*) from BM_KM)", 1},
        // Every serial taken once: numbers unique per kind.
        {"select count(distinct ID) from QCWLD_ZB where RQ>='2026-01-01'", 4},
    };
    for (const auto &k : cases) {
        const QVariant got = value(QString::fromUtf8(k.sql));
        // Numbers are compared as double, so it does not matter in which numeric type a database
        // kind returns a sum.
        if (k.expected.typeId() == QMetaType::QString)
            EXPECT_EQ(got.toString(), k.expected.toString()) << k.sql;
        else
            EXPECT_DOUBLE_EQ(got.toDouble(), k.expected.toDouble()) << k.sql;
    }

    // A second run finds the year carried and writes nothing.
    try {
        // The context still names 2025 although the start year has moved on to 2026. What stops
        // this run is the opening documents already there.
        zt::carryForward(*c, context());
        ADD_FAILURE() << "carried twice";
    } catch (const zt::YearEndRefused &e) {
        // The message names the year being opened, one after the year in the context.
        EXPECT_EQ(e.message(), QStringLiteral("[2026]年的年初结转单据已经存在，不能重复结转！"));
    }
    // Still six: the refused run left no document behind.
    EXPECT_EQ(carried(), 6);
}

// Mixes refusals with two runs that must go through. The limit is the first second of 2026: a
// ticket at 2026-01-01 00:00:00 blocks the year, one at 2025-12-31 23:59:59 does not. A later
// ticket blocks when it is audited, whereas a carried opening blocks even unaudited, as the
// QCKCD_ZB case with SH 'F' shows.
TEST_P(YearEndTest, RefusalsWriteNothing)
{
    const struct {
        const char *setup;
        int year;
        // May be just a part of the message, since the check looks for it inside the text.
        const char *refusal; // empty: carried
        // Stays 0 where a refusal is expected, so a run that wrongly goes through fails on the
        // count too. Five is the usual six less the account opening.
        int documents = 0;   // carried: how many
    } cases[] = {
        {"insert into XSD_ZB(ID,RQ,SH) values('N1','2026-01-01 00:00:00','T')", 2025,
         "[销售出库单]已有1张2026-01-01及以后日期的已审核单据，不能结转[2025]年！"},
        {"insert into DFD_ZB(ID,RQ,SH) values('N1','2026-03-05 12:00:00','T')", 2025, "[兑现积分单]已有1张"},
        {"insert into QCWLD_ZB(ID,RQ,ZY,SH) values('N1','2026-01-01 00:00:00','年初结转-应收应付','T')", 2025,
         "[2026]年的年初结转单据已经存在，不能重复结转！"},
        {"insert into QCKCD_ZB(ID,RQ,ZY,SH) values('N1','2026-01-01 00:00:00','年初结转','F')", 2025, "年初结转单据已经存在"},
        {"", 0, "请先填写[结转数据所属年度]!"},
        {"delete from GG_XTBL", 2025, "帐套选项不存在！"},
        // Not in the way: an unaudited later document, an audited one of the year's last second.
        {"insert into XSD_ZB(ID,RQ,SH) values('N1','2026-02-01 00:00:00','F'),('N2','2025-12-31 23:59:59','T')", 2025, "", 6},
        // A year without audited vouchers has no account opening, the rest as ever.
        {"update JZPZ_ZB set SH='F'", 2025, "", 5},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.setup);
        // A new set for each case keeps the setups from adding up; without it the case that
        // empties GG_XTBL would make the later ones fail.
        SetUp();
        if (*k.setup)
            c->exec(QString::fromUtf8(k.setup));
        // Two setups insert an opening dated 2026 themselves, so the count is 1 before those runs.
        // The check after a refusal therefore compares with this value and not with 0.
        const int before = carried();
        const int serials = value(QStringLiteral("select count(*) from GG_LSH")).toInt();
        try {
            EXPECT_EQ(zt::carryForward(*c, context(k.year)).documents.size(), k.documents);
            // Reached when nothing was thrown, so a case that names a refusal fails here.
            EXPECT_STREQ(k.refusal, "");
        } catch (const zt::YearEndRefused &e) {
            // The first half of the condition fails a case that should have been carried but was
            // refused, whatever the message says.
            EXPECT_TRUE(*k.refusal && e.message().contains(QString::fromUtf8(k.refusal))) << e.message().toStdString();
            EXPECT_EQ(carried(), before);
            // The start year must still be 2025. Counting rows with another year also works for
            // the case whose setup deleted the options row.
            if (k.year) {
                EXPECT_EQ(value(QStringLiteral("select count(*) from GG_XTBL where QYND<>2025")).toInt(), 0);
            }
            EXPECT_EQ(value(QStringLiteral("select count(*) from GG_LSH")).toInt(), serials); // no serial used
        }
    }
}

// The clean-up goes by date, not by audit: the unaudited SU and P2 of 2025 and the S24 of 2024
// disappear, while the unaudited N1 of 2026 stays.
TEST_P(YearEndTest, ClearsWhatIsDatedBeforeTheNewYear)
{
    // Has to come before the clean-up, or there would be no new openings whose survival could be
    // checked.
    zt::carryForward(*c, context());
    // Adds lines under S30 and S0 to show that details go with their tickets. F1 and F2 differ in
    // WTX: F1 with 100 left outlives the year, F2 with 0 does not.
    run({
        "insert into XSD_MX(ID,XH,SPBM) values('S30',1,'G1'),('S0',1,'G1')",
        "insert into XSD_JS(ID,XH) values('S30',1)",
        // Entered in the new year before the clean-up, not yet audited.
        "insert into XSD_ZB(ID,RQ,SH) values('N1','2026-01-02 09:00:00','F')",
        "insert into XSD_MX(ID,XH,SPBM) values('N1',1,'G1')",
        // A prepaid expense with something left stays; one used up goes.
        "insert into FSD_ZB(ID,RQ,SH) values('F1','2025-02-01 00:00:00','T'),('F2','2025-02-01 00:00:00','T')",
        "insert into FSD_MX(ID,XH,KM1BM,DTX,ETX,WTX) values('F1',1,'1801',1200,1100,100),('F2',1,'1801',100,100,0)",
        "insert into GG_LOG(BM,LOGIN_TIME,CONTENT) values('a','2025-05-01 00:00:00','old'),('a','2026-01-02 00:00:00','new')",
        "insert into SFD_MX(ID,XH,SPBM) values('S30',1,'G1')",
    });
    // Both counts are taken after the carry-forward and just before the clean-up, so a difference
    // at the end can come from the clean-up alone.
    const int partners = value(QStringLiteral("select count(*) from BM_WLDW")).toInt();
    const int stock = value(QStringLiteral("select count(*) from KC_KCDTB")).toInt();
    zt::cleanUpYear(*c, 2025);
    // The last three rows match what the carry-forward wrote: four partner openings, two stock
    // lines for G1 and G2, and one account opening.
    const struct {
        const char *sql;
        int expected;
    } cases[] = {
        {"select count(*) from XSD_ZB", 1},
        {"select count(*) from XSD_ZB where ID='N1'", 1},
        {"select count(*) from XSD_MX", 1},
        {"select count(*) from XSD_MX where ID='N1'", 1},
        {"select count(*) from XSD_JS", 0},
        {"select count(*) from SKD_ZB", 0},
        {"select count(*) from JZPZ_ZB", 0},
        {"select count(*) from JZPZ_MX", 0},
        {"select count(*) from FSD_ZB where ID='F1'", 1},
        {"select count(*) from FSD_MX where ID='F1'", 1},
        {"select count(*) from FSD_ZB where ID='F2'", 0},
        {"select count(*) from FSD_MX where ID='F2'", 0},
        {"select count(*) from GG_LOG where CONTENT='old'", 0},
        {"select count(*) from GG_LOG where CONTENT='new'", 1},
        {"select count(*) from SFD_MX", 0},
        // The year's openings go, the carried ones (dated D) stay with their lines.
        {"select count(*) from QCWLD_ZB where ID='Q25'", 0},
        {"select count(*) from QCWLD_MX where ID='Q25'", 0},
        {"select count(*) from QCKMD_MX where ID='A25'", 0},
        {"select count(*) from QCWLD_ZB", 4},
        {"select count(*) from QCKCD_MX", 2},
        {"select count(*) from QCKMD_ZB", 1},
    };
    for (const auto &k : cases)
        EXPECT_EQ(value(QString::fromUtf8(k.sql)).toInt(), k.expected) << k.sql;
    // What the year end does not clear: master data and stock.
    EXPECT_EQ(value(QStringLiteral("select count(*) from BM_WLDW")).toInt(), partners);
    EXPECT_EQ(value(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), stock);
}

// Runs the three TEST_P bodies above once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Kinds, YearEndTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

// The order of clicks matters, as each step builds on the database the one before it left. Results
// are read through the set's own connection, while the program side works on dm.MainConnection, so
// what is seen here was really stored.
TEST(YearEndWindow, AsksFirstThenCarriesAndCleansOnce)
{
    auto set = rtest::TestAccountSet::create(Kind::SQLite, false);
    set->connection().exec(QStringLiteral("update GG_XTBL set QYND=2025,QYYF=1,DQYF=12"));
    // One open ticket is enough: the carry-forward makes a single line of it, and the clean-up
    // later removes the ticket itself.
    set->connection().exec(QStringLiteral("insert into XSD_ZB(ID,RQ,DWBM,WJS,SH) values('S1','2025-03-01 00:00:00','C1',5,'T')"));
    TFormDM dm(set->programFolder());
    dm.OpenSystemDatabase();
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("admin");
    dm.Login.OperatorCode = QStringLiteral("admin");
    dm.Login.OperatorName = QStringLiteral("系统管理员");
    dm.Login.ZTNo = QStringLiteral("01");
    dm.Login.ServerDate = QDate(2026, 1, 2);
    ScopedScriptedDialogs dialogs;
    TFormZT_JZ w;
    w.yearField()->setText(QStringLiteral("2025"));
    const QString ask = QStringLiteral("为确保数据安全，在结转前应先备份[2025]年帐套，您确信已经备份了吗？");
    // The dialogs are modal, so the answer has to be scripted before the click that raises the
    // question.
    dialogs->expectMessage(ask, ui::Button::No);
    EXPECT_FALSE(w.BitBtn2Click());
    // Answering No must end the run before the first document is written.
    EXPECT_EQ(set->connection().scalar(QStringLiteral("select count(*) from QCWLD_ZB")).toInt(), 0);
    dialogs->expectMessage(ask, ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("帐套结转成功！"), ui::Button::Ok);
    EXPECT_TRUE(w.BitBtn2Click());
    // The options held in memory have to follow the database to the new start year, not just the
    // row in GG_XTBL.
    EXPECT_EQ(dm.Options.StartYear, 2026);
    dialogs->expectMessage(ask, ui::Button::Yes);
    // A part of the refusal text is enough for the script to match. The backup question comes
    // first even on a run that is then refused.
    dialogs->expectMessage(QStringLiteral("不能重复结转"), ui::Button::Ok);
    EXPECT_FALSE(w.BitBtn2Click());
    dialogs->expectMessage(QStringLiteral("为确保数据安全，在清理2025年数据前，请您确认已经结转成功，继续吗？"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("帐套清理成功！"), ui::Button::Ok);
    EXPECT_TRUE(w.BitBtn3Click());
    EXPECT_EQ(set->connection().scalar(QStringLiteral("select count(*) from XSD_ZB")).toInt(), 0);
    // The ticket is gone, but its open amount lives on as a line of the new opening.
    EXPECT_EQ(set->connection().scalar(QStringLiteral("select count(*) from QCWLD_MX where DJID='S1'")).toInt(), 1);
    // With no year given the window complains at once; no clean-up question is scripted here.
    w.yearField()->clear();
    dialogs->expectMessage(QStringLiteral("请先填写[结转数据所属年度]!"), ui::Button::Ok);
    EXPECT_FALSE(w.BitBtn3Click());
    // Step 1 is the backup window.
    dialogs->expectModal(QStringLiteral("FormZT_Backup"), [](QDialog &) { return 0; });
    w.BitBtn1Click();
}
