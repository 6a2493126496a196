/*
 * Checks the base-data exchange on two real databases, one as head office and one as store, for
 * SQLite and for PostgreSQL. SetUp fills both with rows that partly overlap, so that each rule of
 * replacing, keeping and adding has a row that would show its breach. The way by file and the
 * direct download are held to the same result in expectReplaced. Further tests cover a run stopped
 * halfway, refused files, the question asked before replacing and the data a store keeps as its
 * own. The last test needs no database and looks at the preset ticks.
 */
#include "accountsets/exchange/BaseData.h"
#include "accountsets/exchange/BusinessExport.h"
#include "accountsets/exchange/ExchangeFile.h"
#include "core/Passwords.h"
#include "platform/crypto/Secrets.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using db::Kind;
using namespace zt;

namespace {

// A fixed day, so the edge of the seven-day window is known to the second: it opens at 2026-12-20
// 00:00:00.
const QDate kToday(2026, 12, 27);

// A head office and a store, each an account set of the kind.
class BaseDataTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        hqSet = rtest::TestAccountSet::create(GetParam(), false);
        storeSet = rtest::TestAccountSet::create(GetParam(), false);
        hq = &hqSet->connection();
        store = &storeSet->connection();
        // Emptied on both sides, so the counts below rest on the inserted rows alone, whatever a
        // new account set brings with it.
        for (const char *t : {"BM_SP", "BM_WLDW", "HY_CARD", "KC_KCDTB", "TJD_ZB", "TJD_MX"}) {
            hq->exec(QStringLiteral("delete from ") + QLatin1String(t));
            store->exec(QStringLiteral("delete from ") + QLatin1String(t));
        }
        // T8 lies one hour before the window opens and stays out; T7 lies exactly on its edge and
        // comes in; T0, in the afternoon of today, comes in as well. TU is inside the window but
        // not audited, so it stays out. That leaves two adjustments to send. The stock rows belong
        // to two departments, for the test with a department condition.
        run(*hq, {
            "insert into BM_SP(BM,MC,LSJ) values('G1','商品一',10),('G2','商品二',20)",
            "insert into BM_WLDW(BM,MC,DWLX,LJXF) values('M1','总店的会员甲',3,500),('S1','供应商',1,0)",
            "insert into HY_CARD(CARD,KHBM) values('C001','M1')",
            "insert into KC_KCDTB(BMBM,SPBM,KCSL) values('01','G1',5),('02','G1',7),('01','G2',1)",
            // Price adjustments: 8 days back, 7 days back, today, not audited.
            "insert into TJD_ZB(ID,RQ,SH) values('T8','2026-12-19 23:00:00','T'),('T7','2026-12-20 00:00:00','T'),"
            "('T0','2026-12-27 15:30:00','T'),('TU','2026-12-26 10:00:00','F')",
            "insert into TJD_MX(ID,XH,SPBM,LSJ) values('T8',1,'G1',8),('T7',1,'G1',7),('T7',2,'G2',17),('T0',1,'G2',19),('TU',1,'G1',1)",
        });
        // The store's T7 has one detail line where the head office's has two, so merging or
        // replacing it would show in the count and in BZ. GX exists at the store alone and must be
        // gone after BM_SP is replaced, while M9 and its card C009 must survive the same run.
        run(*store, {
            "insert into BM_SP(BM,MC,LSJ) values('G1','旧名',9),('GX','门店自有',1)",
            // A member the store registered and has not yet sent, and one the head office knows.
            "insert into BM_WLDW(BM,MC,DWLX,LJXF) values('M1','门店的会员甲',3,1),('M9','门店新会员',3,30)",
            "insert into HY_CARD(CARD,KHBM) values('C001','M1'),('C009','M9')",
            "insert into KC_KCDTB(BMBM,SPBM,KCSL) values('09','G9',1)",
            // Held already: the store's own version stays.
            "insert into TJD_ZB(ID,RQ,SH,BZ) values('T7','2026-12-20 00:00:00','T','门店版本')",
            "insert into TJD_MX(ID,XH,SPBM,LSJ) values('T7',1,'G1',70)",
        });
        // Export and receipt in these tests share this key; a file checked with another one is
        // refused.
        key = crypto::newDigestKey();
        path = dir.filePath(baseFileName());
        opts.serverDate = kToday;
        opts.key = key;
    }
    static void run(db::Connection &c, std::initializer_list<const char *> sql)
    {
        // The statements hold Chinese text, so they must be read as UTF-8.
        for (const char *s : sql)
            c.exec(QString::fromUtf8(s));
    }
    // Counts are compared as text too, so one table of cases can hold both numbers and names.
    QString text(db::Connection &c, const char *sql) { return c.scalar(QString::fromUtf8(sql)).toString(); }
    std::vector<BaseTable> ticked(std::initializer_list<const char *> names)
    {
        QStringList n;
        for (const char *s : names)
            n << QLatin1String(s);
        // Goes through chooseBaseTables as the window does, so the tests run on the same table
        // descriptions.
        return chooseBaseTables(n);
    }
    // What the store holds after a run, the same after the file and the download.
    void expectReplaced()
    {
        // The counts follow from SetUp: BM_WLDW has three rows, M1 and S1 from the head office and
        // the store's own M9; HY_CARD has C001 and C009; TJD_ZB has the new T0 and the T7 already
        // held.
        const struct {
            const char *sql, *expected;
        } cases[] = {
            {"select count(*) from BM_SP", "2"},
            {"select MC from BM_SP where BM='G1'", "商品一"},
            {"select count(*) from BM_SP where BM='GX'", "0"},
            // The head office's member replaces the store's copy; the store's new one stays.
            {"select MC from BM_WLDW where BM='M1'", "总店的会员甲"},
            {"select MC from BM_WLDW where BM='M9'", "门店新会员"},
            {"select count(*) from BM_WLDW", "3"},
            {"select count(*) from HY_CARD", "2"},
            {"select KHBM from HY_CARD where CARD='C009'", "M9"},
            // Price adjustments of the last seven days, today's included, added once.
            {"select count(*) from TJD_ZB", "2"},
            {"select count(*) from TJD_ZB where ID in ('T8','TU')", "0"},
            {"select count(*) from TJD_MX where ID='T0'", "1"},
            {"select BZ from TJD_ZB where ID='T7'", "门店版本"},
            {"select count(*) from TJD_MX where ID='T7'", "1"},
        };
        for (const auto &k : cases)
            EXPECT_EQ(text(*store, k.sql), QString::fromUtf8(k.expected)) << k.sql;
    }
    // The account sets own the connections; hq and store merely point into them and are valid as
    // long as the sets live.
    std::unique_ptr<rtest::TestAccountSet> hqSet, storeSet;
    db::Connection *hq = nullptr, *store = nullptr;
    QTemporaryDir dir;
    QString path;
    QByteArray key;
    BaseDataOptions opts;
};

} // namespace

TEST_P(BaseDataTest, TheFileReplacesTablesKeepsTheStoresMembersAndAddsRecentPriceAdjustments)
{
    const auto tables = ticked({"BM_SP", "BM_WLDW", "HY_CARD"});
    const QStringList lines = exportBaseData(*hq, path, tables, opts);
    // The two are T7 and T0, the adjustments inside the window.
    EXPECT_TRUE(lines.contains(QStringLiteral("调价(促销)单: 2 条"))) << lines.join(QLatin1Char('|')).toStdString();
    // Read back by another reader: the tables, today's adjustment, no older one.
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\n"
                            "print(c.execute('select count(*) from BM_SP').fetchone()[0],"
                            "','.join(r[0] for r in c.execute('select ID from TJD_ZB order by ID')),"
                            "c.execute(\"select NR from JK_MANIFEST where MC='kind'\").fetchone()[0])"),
             path});
    // A test without the reader's output could prove nothing, so it ends here if python3 is
    // missing or hangs.
    ASSERT_TRUE(p.waitForFinished(30000));
    // Two products, the IDs of the adjustments in order, and the kind written into the file's
    // manifest.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("2 T0,T7 base"));

    for (int pass = 0; pass < 2; ++pass) { // the same file twice: the same rows
        const BaseDataRun r = receiveBaseData(*store, path, tables, opts);
        EXPECT_TRUE(r.clean()) << r.failures.join(QLatin1Char('|')).toStdString();
        expectReplaced();
    }
}

TEST_P(BaseDataTest, TheDownloadKeepsTheOperatorsDepartmentsAndStopsAtAFailedTable)
{
    BaseDataOptions o = opts;
    // Of the three stock rows at the head office, two belong to 01. The store's row for 09 must go
    // as well, since the table is replaced as a whole: two rows remain, none of another
    // department.
    o.deptCondition = QStringLiteral(" where BMBM in ('01')");
    BaseDataRun r = downloadBaseData(*hq, *store, ticked({"BM_SP", "BM_WLDW", "HY_CARD", "KC_KCDTB"}), o);
    EXPECT_TRUE(r.clean()) << r.failures.join(QLatin1Char('|')).toStdString();
    expectReplaced();
    EXPECT_EQ(text(*store, "select count(*) from KC_KCDTB"), QStringLiteral("2"));
    EXPECT_EQ(text(*store, "select count(*) from KC_KCDTB where BMBM<>'01'"), QStringLiteral("0"));
    EXPECT_TRUE(r.lines.contains(QStringLiteral("商品库存表: 2 条"))) << r.lines.join(QLatin1Char('|')).toStdString();

    // A table that cannot be replaced stops the run, with its name: what
    // came before stays replaced, what comes after and the adjustments wait.
    hq->exec(QStringLiteral("update BM_SP set MC='新名' where BM='G1'"));
    // One change for each part of the run: the new name in BM_SP lies before the failing table,
    // the card's new holder after it, and T1 among the adjustments that come last.
    hq->exec(QStringLiteral("update HY_CARD set KHBM='M2' where CARD='C001'"));
    hq->exec(QStringLiteral("insert into TJD_ZB(ID,RQ,SH) values('T1','2026-12-26 00:00:00','T')"));
    store->exec(QStringLiteral("drop table BM_WLDW"));
    o.deptCondition.clear();
    // HY_CARD is named before BM_WLDW here, yet it is expected to stay untouched: the tables run
    // in the order chooseBaseTables gives them, not in that of the ticks.
    r = downloadBaseData(*hq, *store, ticked({"BM_SP", "HY_CARD", "BM_WLDW"}), o);
    EXPECT_FALSE(r.clean());
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_TRUE(r.failures.front().startsWith(QStringLiteral("下载往来单位失败！原因："))) << r.failures.front().toStdString();
    EXPECT_EQ(text(*store, "select MC from BM_SP where BM='G1'"), QStringLiteral("新名"));
    // Still M1 from the first run; M2 would mean that the run went on after the failure.
    EXPECT_EQ(text(*store, "select KHBM from HY_CARD where CARD='C001'"), QStringLiteral("M1"));
    EXPECT_EQ(text(*store, "select count(*) from TJD_ZB where ID='T1'"), QStringLiteral("0"));
}

TEST_P(BaseDataTest, WithoutPriceAdjustmentsAndRefusedFiles)
{
    BaseDataOptions o = opts;
    o.priceAdjustments = false;
    exportBaseData(*hq, path, ticked({"BM_SP"}), o);
    // The store asks for price adjustments here and the file has none; that is no failure, and the
    // store keeps its single T7.
    BaseDataRun r = receiveBaseData(*store, path, ticked({"BM_SP"}), opts); // ticked at the store, absent from the file
    EXPECT_TRUE(r.clean());
    EXPECT_EQ(text(*store, "select count(*) from TJD_ZB"), QStringLiteral("1"));
    EXPECT_EQ(text(*store, "select MC from BM_SP where BM='G1'"), QStringLiteral("商品一"));

    // Files the store does not take change nothing.
    store->exec(QStringLiteral("update BM_SP set MC='门店' where BM='G1'"));
    const QString business = dir.filePath(businessFileName(QStringLiteral("01")));
    BusinessExport e;
    e.store = QStringLiteral("01");
    e.from = e.to = kToday;
    e.key = key;
    // Signed with the right key, so this file can be refused for its kind alone and not for its
    // signature.
    exportBusinessData(*store, business, {}, e);
    const struct {
        QString file;
        QByteArray key;
        const char *refusal;
    } cases[] = {
        {path, crypto::newDigestKey(), "校验不符"},
        {business, key, "这不是总店基础数据文件！"},
        {dir.filePath(QStringLiteral("none.db")), key, "数据文件不存在！"},
    };
    for (const auto &k : cases) {
        BaseDataOptions bad = opts;
        bad.key = k.key;
        try {
            // A refusal must come as an exception and not as an entry in the run's failures; the
            // next line is reached just when nothing was thrown.
            receiveBaseData(*store, k.file, ticked({"BM_SP"}), bad);
            ADD_FAILURE() << k.refusal;
        } catch (const ExchangeRefused &x) {
            EXPECT_TRUE(x.message().contains(QString::fromUtf8(k.refusal))) << x.message().toStdString();
        }
        EXPECT_EQ(text(*store, "select MC from BM_SP where BM='G1'"), QStringLiteral("门店"));
    }
}

TEST_P(BaseDataTest, OneQuestionFirstAndWhatTheStoreWroteItselfStays)
{
    // Each table gets a row that both sides know and, in most cases, one that a single side has:
    // S01 and H02 for the staff, Q1 for the groups, Q001 and Q002 for the coupons of batch B1.
    run(*hq, {
        "delete from BM_YG", "delete from BM_QXZ", "delete from BM_ZPCX", "delete from DJQ_ZB", "delete from DJQ_MX",
        "update BM_SP set ZPCX=null",
        "insert into BM_YG(BM,MC,MM,QX_CD) values('S01','总店登记的张三','$argon2id$hq','HQ-RIGHTS'),('H02','总店会计','$argon2id$hq2','ALL')",
        "insert into BM_QXZ(BM,MC,QX_CD) values('Q1','总店的组','HQ')",
        "insert into DJQ_ZB(PH,MC) values('B1','券')",
        "insert into DJQ_MX(PH,HM,ZT) values('B1','Q001',0),('B1','Q002',0)",
    });
    // The store differs in what it writes itself: G1 carries the promotion P01, Q1 has other
    // rights, and coupon Q001 is already used, with ZT 1 and ID X1.
    run(*store, {
        "delete from BM_YG", "delete from BM_QXZ", "delete from BM_ZPCX", "delete from DJQ_ZB", "delete from DJQ_MX",
        "update BM_SP set ZPCX='P01' where BM='G1'",
        "insert into BM_ZPCX(BM,MC) values('P01','门店促销')",
        "insert into BM_QXZ(BM,MC,QX_CD) values('Q1','门店的组','STORE'),('Q9','门店自己的组','OWN')",
        "insert into DJQ_ZB(PH,MC) values('B1','券'),('B9','门店券')",
        "insert into DJQ_MX(PH,HM,ZT,ID) values('B1','Q001',1,'X1'),('B9','Q900',0,null)",
    });
    // Made by ProtectPassword, so that PasswordMatches can prove after the run that both passwords
    // still work.
    store->exec(QStringLiteral("insert into BM_YG(BM,MC,MM,QX_CD) values('S01','张三',?,'POS'),('S09','门店新员工',?,'POS')"),
                {ProtectPassword(QStringLiteral("pw1")), ProtectPassword(QStringLiteral("pw9"))});
    const auto tables = ticked({"BM_QXZ", "BM_SP", "BM_ZPCX", "BM_YG", "DJQ_ZB", "DJQ_MX"});
    // Row counts alone, here 2/2/2/1/2: enough to show that a cancelled run removed or added
    // nothing in these tables.
    const auto snapshot = [&] {
        QStringList out;
        for (const char *t : {"BM_YG", "BM_QXZ", "BM_SP", "BM_ZPCX", "DJQ_MX"})
            out << text(*store, (std::string("select count(*) from ") + t).c_str());
        return out.join(QLatin1Char('/'));
    };
    const QString before = snapshot();
    std::vector<BaseTableCount> asked;
    BaseDataOptions o = opts;
    o.priceAdjustments = false;
    // Answers no, and copies the counts so that they can be looked at after the call.
    o.confirm = [&](const std::vector<BaseTableCount> &c) {
        EXPECT_EQ(store->transactionDepth(), 0); // asked with no unit open
        asked = c;
        return false;
    };
    BaseDataRun r = downloadBaseData(*hq, *store, tables, o);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(snapshot(), before);
    // One entry for each of the six ticked tables. BM_QXZ stands first, with Q1 and Q9 at the
    // store against Q1 at the head office.
    ASSERT_EQ(asked.size(), 6u);
    EXPECT_EQ(asked[0].table.table, QStringLiteral("BM_QXZ"));
    EXPECT_EQ(asked[0].here, 2);
    EXPECT_EQ(asked[0].there, 1);
    EXPECT_TRUE(replaceQuestion(asked, false).contains(QStringLiteral("权限组(BM_QXZ)：本店 2 条，总店 1 条")));

    o.confirm = [](const std::vector<BaseTableCount> &) { return true; };
    r = downloadBaseData(*hq, *store, tables, o);
    EXPECT_TRUE(r.clean()) << r.failures.join(QLatin1Char('|')).toStdString();
    // The head office sends two staff rows, S01 and H02. S01 exists at the store and keeps its
    // password, so H02 is the one new member reported as having none.
    EXPECT_TRUE(r.lines.contains(QStringLiteral("员工资料: 2 条（新增1条的密码没有下载，须在本店设置密码后才能使用）")))
        << r.lines.join(QLatin1Char('|')).toStdString();
    // H02 is new, so its rights must be null and not the head office's ALL; coalesce tells null
    // from an empty text. DJQ_ZB ends with two rows, the shared B1 and the store's B9.
    const struct {
        const char *sql, *expected;
    } cases[] = {
        // The staff member both know: the head office's name, the store's password and rights.
        {"select MC from BM_YG where BM='S01'", "总店登记的张三"},
        {"select QX_CD from BM_YG where BM='S01'", "POS"},
        {"select count(*) from BM_YG where BM='S09'", "1"},
        {"select coalesce(QX_CD,'-') from BM_YG where BM='H02'", "-"},
        {"select MC from BM_QXZ where BM='Q1'", "总店的组"},
        {"select QX_CD from BM_QXZ where BM='Q1'", "STORE"},
        {"select QX_CD from BM_QXZ where BM='Q9'", "OWN"},
        // New prices come, the store's promotion stays.
        {"select MC from BM_SP where BM='G1'", "商品一"},
        {"select ZPCX from BM_SP where BM='G1'", "P01"},
        {"select count(*) from BM_ZPCX where BM='P01'", "1"},
        // The coupon used here stays used; the store's own batch stays.
        {"select ZT from DJQ_MX where HM='Q001'", "1"},
        {"select ID from DJQ_MX where HM='Q001'", "X1"},
        {"select ZT from DJQ_MX where HM='Q002'", "0"},
        {"select count(*) from DJQ_MX where HM='Q900'", "1"},
        {"select count(*) from DJQ_ZB", "2"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(text(*store, k.sql), QString::fromUtf8(k.expected)) << k.sql;
    EXPECT_TRUE(PasswordMatches(QStringLiteral("pw1"), text(*store, "select MM from BM_YG where BM='S01'")));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("pw9"), text(*store, "select MM from BM_YG where BM='S09'")));
    // The new member must not get in with an empty password, with a piece of the head office's
    // value or with the lock mark itself typed in.
    for (const char *typed : {"", "hq2", "$argon2id$locked"})
        EXPECT_FALSE(PasswordMatches(QString::fromUtf8(typed), text(*store, "select MM from BM_YG where BM='H02'"))) << typed;

    // The file carries no rights column, and of a password only whether one is set.
    exportBaseData(*hq, path, tables, o);
    QProcess p;
    // Prints the rights columns found in the file, which must be none, and the different values of
    // MM. The names are put in upper case so that their spelling cannot hide a column.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\n"
                            "print(sorted(set(r[1].upper() for t in ('BM_YG','BM_QXZ') "
                            "for r in c.execute('pragma table_info(%s)'%t)) & {'QX_CD','QX_DJ','QX_BM','QX_QT','QXZ','FINGERPRINT'}))\n"
                            "print(sorted(set(r[0] for r in c.execute('select MM from BM_YG')), key=str))"),
             path});
    ASSERT_TRUE(p.waitForFinished(30000));
    // Two staff rows with different passwords give a single value, so what is written depends on
    // there being a password and not on which one it is.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("[]\n['$argon2id$locked']"));
}

TEST(BaseTables, ThePresetTicksLeaveOutWhatAStoreWritesItself)
{
    QStringList preset;
    // The preset is the dictionary's isExecute mark on the tables that can be exchanged.
    for (const BaseTable &t : baseTables())
        if (Dictionary::accountSet().table(t.table)->isExecute == QLatin1String("T"))
            preset << t.table;
    // These hold data a store writes itself, so they must wait for the operator's own tick. Tables
    // in neither list are not checked here.
    for (const char *own : {"BM_YG", "BM_QXZ", "BM_ZPCX", "DJQ_ZB", "DJQ_MX", "KC_KCDTB"})
        EXPECT_FALSE(preset.contains(QLatin1String(own))) << own;
    for (const char *down : {"BM_SP", "BM_SPLB", "BM_WLDW", "HY_CARD", "BM_JSFS"})
        EXPECT_TRUE(preset.contains(QLatin1String(down))) << down;
}

// Runs every TEST_P above once for each kind of database; the BaseTables test has no parameter and
// runs once.
INSTANTIATE_TEST_SUITE_P(Kinds, BaseDataTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
