/*
 * Tests the exchange of business data between a store and its head office. The rule tests run
 * tables of cases through functions that say which tables travel and what a copied document does
 * to open amounts, partner balances, stock and settled items. ExchangeFileTest writes a small
 * file, looks at it through Python's sqlite3 and opens it with a matching or an altered
 * expectation. TamperedFileTest exports one real day, alters a copy of it and lets a head-office
 * set receive that copy. In both fixtures the file must be written under a key first, because
 * reading it needs the same key.
 */
#include "accountsets/exchange/BusinessExport.h"
#include "accountsets/exchange/ExchangeFile.h"
#include "accountsets/exchange/ExchangeRules.h"
#include "accountsets/exchange/HeadOffice.h"
#include "platform/crypto/Secrets.h"
#include "testing/TestAccountSet.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using business::StockSide;
using namespace zt;

namespace {

// Builds a record the way the rule functions take one, as field name to value. A field left out of
// the list is absent from the map, which is not the same as empty: some cases below depend on that
// difference. Keys are read as Latin-1, so field names must stay ASCII.
QVariantMap row(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap m;
    for (const auto &[k, v] : values)
        m.insert(QLatin1String(k), v);
    return m;
}

} // namespace

TEST(ExchangeRules, ExchangedTablesComeFromTheDictionaryWithTheirFlags)
{
    const auto list = exchangedTables();
    // The lower-case name has to find XSD_ZB, so the lookup ignores case.
    const ExchangedTable *xsd = findExchanged(list, QStringLiteral("xsd_zb"));
    ASSERT_TRUE(xsd);
    EXPECT_EQ(xsd->prefix, QStringLiteral("XSD_"));
    EXPECT_TRUE(xsd->lines && xsd->settlement);
    EXPECT_EQ(xsd->linesTable(), QStringLiteral("XSD_MX"));
    EXPECT_EQ(xsd->displayName, QStringLiteral("销售出库单"));
    // CZD_ZB has settlement rows but no lines, which shows that the two flags are read separately
    // and not as one.
    const ExchangedTable *czd = findExchanged(list, QStringLiteral("CZD_ZB"));
    ASSERT_TRUE(czd);
    EXPECT_FALSE(czd->lines);
    EXPECT_TRUE(czd->settlement);
    EXPECT_TRUE(findExchanged(list, QStringLiteral("DFD_ZB"))); // flag "00": headers only
    // Both a table that is not exchanged and the lines table of one that is must give null. XSD_MX
    // is reached through linesTable() of its header and is no entry of its own.
    EXPECT_FALSE(findExchanged(list, QStringLiteral("BM_WLDW")));
    EXPECT_FALSE(findExchanged(list, QStringLiteral("XSD_MX")));
    // Each table must have a strictly higher dictionary id than the one before it, so the list is
    // in dictionary order and holds no table twice. The loop starts at 1 because it looks back one
    // entry.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_LT(Dictionary::accountSet().table(list[i - 1].table)->id, Dictionary::accountSet().table(list[i].table)->id);
    // The prefix keeps its underscore and is cut from a lines table just as from a header table.
    EXPECT_EQ(kindPrefix(QStringLiteral("QCWLD_MX")), QStringLiteral("QCWLD_"));
}

// A case gives the header as copied and the EJS and WJS it should get, in that order. XSD_ZB with
// YJS 100 and XJS 60 gives 60 settled and 100 - 60 = 40 open. DHD_ZB starts again from nothing
// settled, so its XJS and EJS of 10 are ignored and the full 30 is open. SKD_ZB takes its amount
// from ZJE, and only with BJ set.
TEST(ExchangeRules, OpenAmountsOfACopiedHeader)
{
    const struct {
        const char *table;
        QVariantMap h;
        // No value means that the function has nothing to reset for this header, which differs
        // from a reset to zero.
        std::optional<std::pair<double, double>> want;
    } cases[] = {
        {"XSD_ZB", row({{"DWBM", "C1"}, {"YJS", 100}, {"XJS", 60}}), std::pair{60.0, 40.0}},
        {"RKD_ZB", row({{"DWBM", "S1"}, {"YJS", 80}, {"XJS", 0}}), std::pair{0.0, 80.0}},
        {"XTD_ZB", row({{"DWBM", "C1"}, {"YJS", -5}, {"XJS", -5}}), std::pair{-5.0, 0.0}},
        {"DHD_ZB", row({{"DWBM", "S1"}, {"YJS", 30}, {"XJS", 10}, {"EJS", 10}}), std::pair{0.0, 30.0}},
        {"XDD_ZB", row({{"DWBM", "C1"}, {"YJS", 30}}), std::pair{0.0, 30.0}},
        {"SKD_ZB", row({{"DWBM", "C1"}, {"BJ", "T"}, {"ZJE", 50}}), std::pair{0.0, 50.0}},
        {"SKD_ZB", row({{"DWBM", "C1"}, {"BJ", "F"}, {"ZJE", 50}}), std::nullopt},
        {"FKD_ZB", row({{"DWBM", "S1"}, {"BJ", true}, {"ZJE", 20}}), std::pair{0.0, 20.0}},
        {"SRD_ZB", row({{"DWBM", "C1"}, {"ZJE", 90}, {"XJS", 30}}), std::pair{30.0, 60.0}},
        {"ZCD_ZB", row({{"DWBM", ""}, {"ZJE", 90}, {"XJS", 30}}), std::nullopt},
        {"BSD_ZB", row({{"DWBM", "C1"}, {"YJS", 9}}), std::nullopt},
        {"XSD_ZB", row({{"YJS", 100}, {"XJS", 60}}), std::nullopt}, // no partner column: as copied
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        const auto got = resetOpenAmounts(QLatin1String(c.table), c.h);
        // Presence is compared before the amounts and stops the test on a mismatch, because c.want
        // is dereferenced below on the strength of got alone.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(got->EJS, c.want->first);
            EXPECT_DOUBLE_EQ(got->WJS, c.want->second);
        }
    }
}

// An effect is a balance field, a signed amount and the way it is posted. XSD_ZB with 100 due and
// 60 paid moves YINSYE by 40, and when all 100 is paid there is no effect at all instead of one of
// zero. SKD_ZB without BJ lowers YINSYE by YSE and YUFYE by YFE, but a YFE of -5 adds nothing.
// CZD_ZB posts one HJ of 200 to four fields, WLYE with the opposite sign.
TEST(ExchangeRules, PartnerEffectsByTable)
{
    using W = PartnerWay;
    using E = std::vector<PartnerEffect>;
    // The effects are compared as vectors, so their order counts as well as their content.
    const struct {
        const char *table;
        QVariantMap h;
        E want;
    } cases[] = {
        {"XSD_ZB", row({{"YJS", 100}, {"XJS", 60}}), E{{"YINSYE", 40, W::Balance}}},
        {"XSD_ZB", row({{"YJS", 100}, {"XJS", 100}}), E{}},
        {"THD_ZB", row({{"YJS", 10}, {"XJS", 4}}), E{{"YINSYE", 6, W::Balance}}},
        {"RKD_ZB", row({{"YJS", 10}, {"XJS", 4}}), E{{"YINFYE", 6, W::Balance}}},
        {"XTD_ZB", row({{"YJS", -10}, {"XJS", 0}}), E{{"YINFYE", -10, W::Balance}}},
        {"DFD_ZB", row({{"DXJF", 300}}), E{{"DXJF", 300, W::Direct}, {"SYJF", -300, W::Direct}}},
        {"CZD_ZB", row({{"HJ", 200}}),
         E{{"CARD_CZ", 200, W::Direct}, {"CARD_YE", 200, W::Direct}, {"YUSYE", 200, W::Direct}, {"WLYE", -200, W::Direct}}},
        {"DHD_ZB", row({{"YJS", 30}}), E{{"YUFYE", 30, W::Balance}}},
        {"DHD_ZB", row({{"YJS", -30}}), E{}},
        {"XDD_ZB", row({{"YJS", 30}}), E{{"YUSYE", 30, W::Balance}}},
        {"SKD_ZB", row({{"BJ", "T"}, {"ZJE", 50}, {"YSE", 7}}), E{{"YUSYE", 50, W::Balance}}},
        {"SKD_ZB", row({{"BJ", "F"}, {"YSE", 50}, {"YFE", 5}}), E{{"YINSYE", -50, W::Balance}, {"YUFYE", -5, W::Balance}}},
        {"SKD_ZB", row({{"BJ", "F"}, {"YSE", 50}, {"YFE", -5}}), E{{"YINSYE", -50, W::Balance}}},
        {"FKD_ZB", row({{"BJ", "T"}, {"ZJE", 50}}), E{{"YUFYE", 50, W::Balance}}},
        {"FKD_ZB", row({{"BJ", "F"}, {"YFE", 40}, {"YSE", 3}}), E{{"YINFYE", -40, W::Balance}, {"YUSYE", -3, W::Balance}}},
        {"HXD_ZB", row({{"LX", 0}, {"ZJE", 9}}), E{{"YUSYE", -9, W::Balance}, {"YINSYE", -9, W::Balance}}},
        {"HXD_ZB", row({{"LX", 1}, {"ZJE", 9}}), E{{"YUFYE", -9, W::Balance}, {"YINFYE", -9, W::Balance}}},
        {"HXD_ZB", row({{"LX", 2}, {"ZJE", 9}}), E{{"YINSYE", -9, W::Balance}, {"YINFYE", -9, W::Balance}}},
        {"HXD_ZB", row({{"LX", 3}, {"ZJE", 9}}), E{}},
        {"SRD_ZB", row({{"DWBM", "C1"}, {"WJS", 60}}), E{{"YINSYE", 60, W::Balance}}},
        {"SRD_ZB", row({{"DWBM", ""}, {"WJS", 60}}), E{}},
        {"ZCD_ZB", row({{"DWBM", "S1"}, {"WJS", 60}}), E{{"YINFYE", 60, W::Balance}}},
        {"BSD_ZB", row({{"YJS", 60}}), E{}},
    };
    for (const auto &c : cases) {
        // Tables occur several times in the list, so the trace adds the number of expected effects
        // to help find the failing case.
        SCOPED_TRACE(std::string(c.table) + " " + QString::number(c.want.size()).toStdString());
        EXPECT_EQ(partnerEffects(QLatin1String(c.table), c.h), c.want);
    }
    // The three results must stay distinct: 0 is a mode of its own, used for XTD_ZB, and -1 is
    // what a table such as DFD_ZB gives. A test for non-zero would mix them up.
    EXPECT_EQ(memberPostingMode(QStringLiteral("XSD_ZB")), 1);
    EXPECT_EQ(memberPostingMode(QStringLiteral("XTD_ZB")), 0);
    EXPECT_EQ(memberPostingMode(QStringLiteral("DFD_ZB")), -1);
}

// A stock effect names the department, the side and the line column that supplies the value. Most
// kinds post to BMBM, while DBD_ZB takes goods out of DCBMBM at DBCB and brings them into DRBMBM
// at JE, so one line moves two stocks.
TEST(ExchangeRules, StockEffectsOfLinesAndHeaders)
{
    using S = std::vector<StockEffect>;
    // The three departments differ so that an effect which reads the wrong column shows up in the
    // comparison.
    const QVariantMap h = row({{"BMBM", "01"}, {"DCBMBM", "02"}, {"DRBMBM", "03"}});
    const auto in = StockSide::Inbound, out = StockSide::Outbound;
    const struct {
        const char *table;
        S want;
    } cases[] = {
        {"RKD_ZB", S{{"01", in, "JE"}}},   {"THD_ZB", S{{"01", out, "JE"}}},  {"XSD_ZB", S{{"01", out, "XSCB"}}},
        {"XTD_ZB", S{{"01", in, "XSCB"}}}, {"BSD_ZB", S{{"01", out, "JE"}}},  {"BYD_ZB", S{{"01", in, "JE"}}},
        {"PDD_ZB", S{{"01", in, "JE"}}},   {"CLD_ZB", S{{"01", in, "JE"}}},   {"TZD_ZB", S{{"01", out, "JE", true}}},
        {"DBD_ZB", S{{"02", out, "DBCB"}, {"03", in, "JE"}}},
        {"SKD_ZB", S{}},                   {"CZD_ZB", S{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(lineStockEffects(QLatin1String(c.table), h), c.want);
    }
    // CLD_ZB is the kind whose header moves stock too: its lines come in, as checked above, and
    // the header goes out of the same department at its own JE.
    EXPECT_EQ(headerStockEffects(QStringLiteral("CLD_ZB"), h), (S{{"01", out, "JE"}}));
    EXPECT_TRUE(headerStockEffects(QStringLiteral("XSD_ZB"), h).empty());
}

// For lx 0 to 2 the position picks one of two kinds: 1 gives the first and the other values tried,
// 0 and 2, give the second. For lx 3 and 4 the position makes no difference. An lx outside 0 to 4
// gives an empty text.
TEST(ExchangeRules, OffsetKindsSettledKindsAndTheAmortisationCap)
{
    const struct {
        int lx, pos;
        const char *want;
    } kinds[] = {{0, 1, "预收账款"}, {0, 0, "应收账款"}, {1, 1, "预付账款"}, {1, 2, "应付账款"}, {2, 1, "应收账款"},
                 {2, 0, "应付账款"}, {3, 1, "应收账款"}, {3, 0, "应收账款"}, {4, 1, "应付账款"}, {4, 0, "应付账款"},
                 {5, 1, ""},         {-1, 0, ""}};
    for (const auto &k : kinds)
        EXPECT_EQ(offsetKind(k.lx, k.pos), QString::fromUtf8(k.want)) << k.lx << "/" << k.pos;
    // An empty record is enough for SKD_ZB and FKD_ZB, whose kind follows from the table name
    // alone.
    const QVariantMap none;
    EXPECT_EQ(settledKind(QStringLiteral("SKD_ZB"), none, none), QStringLiteral("应收账款"));
    EXPECT_EQ(settledKind(QStringLiteral("FKD_ZB"), none, none), QStringLiteral("应付账款"));
    // HXD_ZB needs both records, LX from the first and POS from the second. LX arrives here as the
    // text "1" and must still count as the number 1.
    EXPECT_EQ(settledKind(QStringLiteral("HXD_ZB"), row({{"LX", "1"}}), row({{"POS", 1}})), QStringLiteral("预付账款"));
    EXPECT_TRUE(settledKind(QStringLiteral("XSD_ZB"), none, none).isEmpty());
    // Whether an opening item is settled is decided by DJLX, the document type stored on the row.
    EXPECT_TRUE(settlesOpening(row({{"DJLX", "QCWLD"}})));
    EXPECT_FALSE(settlesOpening(row({{"DJLX", "XSD"}})));
    EXPECT_TRUE(amortisesPrepaid(QStringLiteral("TXD_ZB")));

    // One step moves xtx from WTX to ETX and stops at the total dtx. In the first case 1100 + 200
    // would be 1300 against a total of 1200, so the result is 1200 with 0 left, not 1300 with
    // -100. The second case lands exactly on the total. The third is an ordinary step: 100 + 200 =
    // 300 and 1100 - 200 = 900.
    const struct {
        double etx, wtx, dtx, xtx, wantE, wantW;
    } am[] = {{1100, 100, 1200, 200, 1200, 0}, // past the total: capped
              {1000, 200, 1200, 200, 1200, 0},
              {100, 1100, 1200, 200, 300, 900}};
    for (const auto &a : am) {
        const Amortised r = amortise(a.etx, a.wtx, a.dtx, a.xtx);
        EXPECT_DOUBLE_EQ(r.ETX, a.wantE);
        EXPECT_DOUBLE_EQ(r.WTX, a.wantW);
    }
}

namespace {

// Gives each test its own temporary directory, file name and key. writeSample fills the file and
// keeps its manifest, and expect() describes a reader that should accept that file, so a test
// changes one side and leaves the other as it is.
class ExchangeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a directory each later path would be meaningless, so this assertion ends the
        // setup and the test body does not run.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(businessFileName(QStringLiteral("01")));
        // The key is new for each test, so digests differ from run to run and no test can compare
        // one with a fixed text.
        key = crypto::newDigestKey();
    }
    // A store file of one sale (two lines, one settlement row) and one receipt.
    void writeSample(const QString &saleDept = QStringLiteral("0101"), const QString &djlx = QStringLiteral("XSD"))
    {
        // RefusedFiles writes the sample again and again under one name, so a finished file may
        // already be there. The check further down therefore compares with this state instead of
        // expecting no file.
        const bool hadFile = QFile::exists(path);
        // The writer is given the full list of tables at the start, and the rows then go in
        // through its own connection with plain inserts.
        ExchangeFileWriter w(path, {QStringLiteral("XSD_ZB"), QStringLiteral("XSD_MX"), QStringLiteral("XSD_JS"),
                                    QStringLiteral("SKD_ZB"), QStringLiteral("SKD_MX")});
        db::Connection &f = w.connection();
        // The department of the sale is a parameter so that a test can place it outside the store.
        // The receipt below stays in 01.
        f.exec(QStringLiteral("insert into XSD_ZB(ID,BMBM,DWBM,YJS,XJS,SH) values(?,?,?,?,?,'T')"),
               {QStringLiteral("X1"), saleDept, QStringLiteral("C1"), 100, 60});
        f.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,JE) values('X1',1,'G1',2,60),('X1',2,'G2',1,40)"));
        f.exec(QStringLiteral("insert into XSD_JS(ID,XH) values('X1',1)"));
        f.exec(QStringLiteral("insert into SKD_ZB(ID,BMBM,DWBM,SH) values('S1','01','C1','T')"));
        // The receipt line refers to a document type given by the caller, which lets a test try an
        // unknown type or an opening item.
        f.exec(QStringLiteral("insert into SKD_MX(ID,XH,DJLX,DJID) values('S1',1,?,'X0')"), {djlx});
        EXPECT_TRUE(QFile::exists(w.temporaryPath()));
        EXPECT_EQ(QFile::exists(path), hadFile); // only a complete file carries the name
        // finish() writes the manifest under the key and gives the file its final name. It must
        // come after the last insert, as the counts and the digest cover the rows. The temporary
        // file is gone afterwards.
        manifest = w.finish(QLatin1String(BusinessFileKind), QStringLiteral("01"), QDate(2026, 12, 1), QDate(2026, 12, 2), key);
        EXPECT_FALSE(QFile::exists(w.temporaryPath()));
    }
    // Describes the receiving side for the sample: same store, same key and both departments that
    // writeSample uses by default. Callers alter the returned copy to provoke a refusal.
    ExchangeExpectation expect() const
    {
        ExchangeExpectation e;
        e.store = QStringLiteral("01");
        e.key = key;
        // The permitted tables are derived from the expectation's own exchanged list, so the two
        // cannot drift apart.
        e.allowedTables = businessFileTables(e.exchanged);
        e.departments = {QStringLiteral("01"), QStringLiteral("0101")};
        return e;
    }
    // Runs python's own sqlite3 module on the file.
    QString python(const QString &script)
    {
        // The file path follows the script on the command line, so the script finds it as
        // sys.argv[1]. A non-zero exit code fails the test and shows Python's error text, and the
        // output is trimmed so that the last newline need not be in the expected text.
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QTemporaryDir dir;
    QString path;
    QByteArray key;
    ExchangeManifest manifest;
};

} // namespace

TEST_F(ExchangeFileTest, AnIndependentReaderSeesTheTablesRowsAndManifest)
{
    writeSample();
    // The count comes from the two XSD_MX rows in the sample. The digest is 64 characters long,
    // which is 32 bytes in hexadecimal.
    EXPECT_EQ(manifest.counts.at(QStringLiteral("XSD_MX")), 2);
    EXPECT_EQ(manifest.digest.size(), 64);
    // The script prints the length of the digest instead of the digest, because the key is random.
    // The two sale lines of 60 and 40 must add up to 100. The last line checks that the file is in
    // the rollback journal mode "delete", so it needs no write-ahead log beside it.
    const QString out = python(QStringLiteral(
        "import sqlite3,sys\n"
        "c=sqlite3.connect(sys.argv[1])\n"
        "print(sorted(r[0] for r in c.execute(\"select name from sqlite_master where type='table'\")))\n"
        "print(c.execute('select count(*),sum(JE) from XSD_MX').fetchone())\n"
        "m=dict(c.execute('select MC,NR from JK_MANIFEST'))\n"
        "print(m['kind'],m['store'],m['from'],m['to'],m['count.XSD_MX'],m['count.SKD_ZB'],len(m['digest']))\n"
        "print(c.execute('pragma journal_mode').fetchone()[0])\n"));
    EXPECT_EQ(out, QStringLiteral("['JK_MANIFEST', 'SKD_MX', 'SKD_ZB', 'XSD_JS', 'XSD_MX', 'XSD_ZB']\n"
                                  "(2, 100)\n"
                                  "business 01 2026-12-01 2026-12-02 2 1 64\n"
                                  "delete"));
    ExchangeFileReader r(path, expect());
    EXPECT_EQ(r.manifest().digest, manifest.digest);
    // The file has six tables but the reader lists five, as the manifest is not counted among the
    // data tables.
    EXPECT_EQ(r.tables().size(), 5);
    EXPECT_EQ(r.connection().scalar(QStringLiteral("select YJS from XSD_ZB where ID='X1'")).toDouble(), 100);
}

TEST_F(ExchangeFileTest, AnUnfinishedFileLeavesNothingBehind)
{
    {
        // The writer leaves its scope without finish(), so its destructor has to remove the
        // temporary file. The whole directory is listed afterwards, which would also show a
        // leftover under another name.
        ExchangeFileWriter w(path, {QStringLiteral("XSD_ZB")});
        w.connection().exec(QStringLiteral("insert into XSD_ZB(ID,SH) values('X1','T')"));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // A table unknown to the dictionary is refused in the constructor, before a row can be
    // written.
    EXPECT_THROW(ExchangeFileWriter(path, {QStringLiteral("NO_SUCH_TABLE")}), ExchangeRefused);
}

TEST_F(ExchangeFileTest, RefusedFiles)
{
    // Opens the file and returns the refusal text, or an empty text when the file is accepted.
    // Only ExchangeRefused is caught, so a different exception fails the test instead of passing
    // for a refusal.
    auto refusal = [&](const ExchangeExpectation &e) -> QString {
        try {
            ExchangeFileReader r(path, e);
        } catch (const ExchangeRefused &x) {
            return x.message();
        }
        return {};
    };
    // Changes the finished file from outside the program, without renewing the digest. The
    // statement is placed between double quotes in the Python source, so it may use single quotes
    // but not double ones.
    auto sql = [&](const QString &statement) {
        python(QStringLiteral("import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\nc.execute(\"%1\")\nc.commit()\n").arg(statement));
    };
    // Each case prepares the file, then may change the expectation. The swapped store is changed
    // on both sides: manifest and expectation agree on 02, so the plain store comparison passes
    // and the digest has to catch it. A foreign department and an unknown DJLX are written before
    // finish(), so their digest is right and the refusal must come from the content.
    const struct {
        const char *name;
        std::function<void()> prepare;
        std::function<void(ExchangeExpectation &)> change;
        const char *want; // start of the refusal; empty: accepted
    } cases[] = {
        {"good", [&] { writeSample(); }, {}, ""},
        {"another store", [&] { writeSample(); }, [](ExchangeExpectation &e) { e.store = QStringLiteral("02"); },
         "数据文件是门店[01]的，不是门店[02]的"},
        {"another key", [&] { writeSample(); }, [](ExchangeExpectation &e) { e.key = crypto::newDigestKey(); }, "数据文件校验不符"},
        {"changed row", [&] { writeSample(); sql(QStringLiteral("update XSD_MX set JE=61 where XH=1")); }, {}, "数据文件校验不符"},
        {"added row", [&] { writeSample(); sql(QStringLiteral("insert into XSD_JS(ID,XH) values('X1',2)")); }, {}, "数据文件校验不符"},
        {"changed manifest",
         [&] { writeSample(); sql(QStringLiteral("update JK_MANIFEST set NR='2026-11-01' where MC='from'")); }, {}, "数据文件校验不符"},
        {"store swapped in manifest",
         [&] { writeSample(); sql(QStringLiteral("update JK_MANIFEST set NR='02' where MC='store'")); },
         [](ExchangeExpectation &e) { e.store = QStringLiteral("02"); }, "数据文件校验不符"},
        {"no manifest", [&] { writeSample(); sql(QStringLiteral("drop table JK_MANIFEST")); }, {}, "数据文件没有清单"},
        {"unknown table", [&] { writeSample(); sql(QStringLiteral("create table GG_ZT(A int)")); }, {}, "数据文件中的表[GG_ZT]不能接收"},
        {"foreign department", [&] { writeSample(QStringLiteral("02")); }, {}, "销售出库单[X1]的部门[02]不属于门店[01]"},
        {"unknown DJLX", [&] { writeSample(QStringLiteral("0101"), QStringLiteral("GG_ZT")); }, {}, "收款单[S1]的单据类型[GG_ZT]不能接收"},
        {"opening item", [&] { writeSample(QStringLiteral("0101"), QStringLiteral("QCWLD")); }, {}, ""},
        {"base file expected", [&] { writeSample(); }, [](ExchangeExpectation &e) { e.kind = QLatin1String(BaseFileKind); },
         "这不是总店基础数据文件"},
        {"missing file", [&] { QFile::remove(path); }, {}, "数据文件不存在"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        ExchangeExpectation e = expect();
        // Cases that leave the expectation alone hold an empty function, and calling that would
        // throw.
        if (c.change)
            c.change(e);
        const QString got = refusal(e);
        // An accepted file needs a branch of its own, since every text starts with an empty one
        // and the startsWith check would pass whatever the refusal was.
        if (*c.want == 0)
            EXPECT_TRUE(got.isEmpty()) << got.toStdString();
        else
            EXPECT_TRUE(got.startsWith(QString::fromUtf8(c.want))) << got.toStdString();
    }
}

namespace {

// A store's real export of a day, received at a head office after each
// way of changing the file on the way.
class TamperedFileTest : public ::testing::Test {
protected:
    // Sets up a store with one opening stock of 20 pieces and one sale of 2, exports that day and
    // leaves the result in pristine. The head office starts without these documents, so whatever
    // it holds later came through the file.
    void SetUp() override
    {
        storeSet = rtest::TestAccountSet::create(db::Kind::SQLite, false);
        hqSet = rtest::TestAccountSet::create(db::Kind::SQLite, false);
        db::Connection &shop = storeSet->connection();
        for (const char *sql : {
                 "insert into QCKCD_ZB(ID,RQ,BMBM,SH) values('QC1','2026-12-27 08:00:00','01','T')",
                 "insert into QCKCD_MX(ID,XH,SPBM,SPMC,SL,JE) values('QC1',1,'G1','商品一',20,120)",
                 "insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,SH) values('X1','2026-12-27 09:00:00','01','C1',120,120,'T')",
                 "insert into XSD_MX(ID,XH,SPBM,SPMC,SL,DJ,JE,XSCB) values('X1',1,'G1','商品一',2,60,120,12)",
                 "insert into XSD_JS(ID,XH,BM,MC,LX,JSJE) values('X1',1,'1','现金',1,120)",
             })
            shop.exec(QString::fromUtf8(sql));
        keyText = QStringLiteral("store-01-key");
        BusinessExport e;
        e.store = QStringLiteral("01");
        // Both ends of the period are the same day, and the rows above carry that date so that
        // they fall into it.
        e.from = e.to = QDate(2026, 12, 27);
        // The key is derived from a text which is kept in keyText, since receive() and the digest
        // script must derive the same key again.
        e.key = digestKeyFromText(keyText);
        e.partners = false;
        // The export is made under a name of its own and never altered. Each case works on a copy
        // at path, so the changes of one case cannot reach the next.
        pristine = dir.filePath(QStringLiteral("pristine.db"));
        exportBusinessData(shop, pristine, tables(), e);
        path = dir.filePath(businessFileName(QStringLiteral("01")));
    }
    std::vector<ExchangedTable> tables() const
    {
        std::vector<ExchangedTable> out;
        // Only the two tables that have rows are exchanged. The list from exchangedTables() is a
        // temporary that lives until the end of the statement, so the entry is copied out here
        // instead of keeping the pointer.
        for (const char *t : {"QCKCD_ZB", "XSD_ZB"})
            out.push_back(*findExchanged(exchangedTables(), QLatin1String(t)));
        return out;
    }
    // Runs a script of python's own sqlite3 (and PyNaCl) on the file.
    QString python(const QString &script, const QStringList &args = {})
    {
        // Further arguments follow the path, so the first of them is sys.argv[2] in the script.
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script, path} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // What the head office took: its documents, lines, log and stock.
    QString hqState()
    {
        db::Connection &hq = hqSet->connection();
        QStringList parts;
        // The counts are joined in this order into one text, so two states can be compared at
        // once. coalesce turns the sum over an empty stock table into 0, where SQL would give
        // null.
        for (const char *sql : {"select count(*) from XSD_ZB", "select count(*) from XSD_MX", "select count(*) from QCKCD_ZB",
                                "select count(*) from JK_JSRZ", "select coalesce(sum(KCSL),0) from KC_KCDTB"})
            parts << hq.scalar(QString::fromLatin1(sql)).toString();
        return parts.join(QLatin1Char('/'));
    }
    // Receives whatever lies at path at that moment, under the key derived from the same text as
    // in the export. A refusal comes out as ExchangeRefused, and the caller deals with it.
    UploadRun receive()
    {
        ReplayOptions o;
        o.store = QStringLiteral("01");
        return receiveBusinessFile(hqSet->connection(), path, tables(), o, digestKeyFromText(keyText),
                                   {QStringLiteral("01")}, false);
    }
    std::unique_ptr<rtest::TestAccountSet> storeSet, hqSet;
    QTemporaryDir dir;
    QString pristine, path, keyText;
};

} // namespace

TEST_F(TamperedFileTest, EveryChangeOnTheWayIsRefusedAndNothingIsWritten)
{
    // The prelude for each script: the imports and the path as p. The scripts in the cases rely on
    // these names.
    const QString py = QStringLiteral("import sqlite3,sys,os\np=sys.argv[1]\n");
    // The first case renames columns in a circle, so all names are still there but quantities and
    // amounts have changed places. The flipped byte is the last one of the index's root page:
    // pages count from 1, so with root 5 and size 4096 it is at 5 * 4096 - 1 = 20479. The
    // 200-character name breaks the limit of 50, and the 40 million characters are stopped by size
    // before that. The added row fits the structure, so only the digest can tell.
    const struct {
        const char *name, *script, *refusal;
    } cases[] = {
        {"quantity and amount swapped",
         "c=sqlite3.connect(p)\nc.executescript('alter table XSD_MX rename column SL to TMPX;"
         "alter table XSD_MX rename column JE to SL;alter table XSD_MX rename column TMPX to JE;')\n",
         "数据文件中表[XSD_MX]的结构与数据字典不符"},
        {"amount renamed", "c=sqlite3.connect(p)\nc.execute('alter table XSD_MX rename column JE to JE_X')\n",
         "数据文件中表[XSD_MX]的结构与数据字典不符"},
        {"declared type changed",
         "c=sqlite3.connect(p)\nc.execute('pragma writable_schema=1')\n"
         "n=c.execute(\"update sqlite_master set sql=replace(sql,'SL numeric(16,4)','SL numeric(18,4)') where name='XSD_MX'\").rowcount\n"
         "c.commit()\nassert n==1 and 'numeric(18,4)' in c.execute(\"select sql from sqlite_master where name='XSD_MX'\").fetchone()[0]\n",
         "数据文件中表[XSD_MX]的结构与数据字典不符"},
        {"a trigger", "c=sqlite3.connect(p)\nc.execute('create trigger T1 after insert on XSD_ZB begin update XSD_ZB set YJS=0; end')\n",
         "数据文件中有多余的触发器[T1]"},
        {"a view", "c=sqlite3.connect(p)\nc.execute('create view V1 as select * from XSD_ZB')\n", "数据文件中有多余的视图[V1]"},
        {"an extra table", "c=sqlite3.connect(p)\nc.execute('create table BM_YG(BM text)')\n", "数据文件中的表[BM_YG]不能接收"},
        {"a byte flipped in an index page",
         "c=sqlite3.connect(p)\nroot=c.execute(\"select rootpage from sqlite_master where name='sqlite_autoindex_XSD_MX_1'\").fetchone()[0]\n"
         "size=c.execute('pragma page_size').fetchone()[0]\nc.close()\n"
         "f=open(p,'r+b')\nat=root*size-1\nf.seek(at)\nb=f.read(1)\nf.seek(at)\nf.write(bytes([b[0]^1]))\nf.close()\n"
         "assert sqlite3.connect(p).execute('pragma integrity_check').fetchone()[0]!='ok'\n",
         "数据文件已损坏"},
        {"a value longer than its column",
         "c=sqlite3.connect(p)\nc.execute(\"update XSD_MX set SPMC=? where XH=1\",('长'*200,))\nc.commit()\n",
         "数据文件不能接收：表[XSD_MX]第1行[SPMC]的值超过了50个字符"},
        {"a value far beyond what the counts can hold",
         "c=sqlite3.connect(p)\nc.execute(\"update XSD_MX set SPMC=? where XH=1\",('x'*40000000,))\nc.commit()\n",
         "数据文件比其清单所列的行数能有的大得多"},
        {"a gigabyte appended (sparse)", "f=open(p,'r+b')\nf.truncate(os.path.getsize(p)+(1<<30))\nf.close()\n",
         "数据文件的大小与其内容不符"},
        {"a row added", "c=sqlite3.connect(p)\nc.execute(\"insert into XSD_JS(ID,XH,JSJE) values('X1',2,1)\")\nc.commit()\n",
         "数据文件校验不符"},
    };
    // The state is taken before the first case and compared after each one, so a refusal that had
    // already written something would show.
    const QString untouched = hqState();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // QFile::copy does not overwrite, so the previous case's file has to go first.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(pristine, path));
        // Some scripts end with an assert that the change took effect. If it did not, Python's
        // exit code fails the case, so an unchanged file cannot pass for a handled one.
        python(py + QString::fromUtf8(c.script));
        try {
            receive();
            // Reached only when the file was accepted. ADD_FAILURE records this and lets the
            // remaining cases run.
            ADD_FAILURE() << "taken";
        } catch (const ExchangeRefused &e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.refusal))) << e.message().toStdString();
        }
        EXPECT_EQ(hqState(), untouched);
    }
    // The file as it was sent is taken.
    QFile::remove(path);
    // The unchanged file goes to the same head office that refused all the copies, so this also
    // shows that the refusals left nothing that blocks a later, good upload.
    ASSERT_TRUE(QFile::copy(pristine, path));
    const UploadRun run = receive();
    EXPECT_TRUE(run.clean()) << run.lines.join(QLatin1Char('|')).toStdString();
    // One sale, one sale line, one opening stock document, two log rows as each of the two
    // documents gets one, and 20 - 2 = 18 pieces in stock.
    EXPECT_EQ(hqState(), QStringLiteral("1/1/1/2/18"));
}

// Computes the digest again in Python from the file alone, which pins down the format: a change to
// the field order, the tags or the number encoding in the program makes the two values differ.
TEST_F(TamperedFileTest, AnIndependentReaderComputesTheSameDigest)
{
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(pristine, path));
    // Each field is a tag, a four-byte big-endian length and the bytes, so the store '01' becomes
    // S, 0 0 0 2, 0 1, and neighbouring values cannot run into each other. Tables are sorted by
    // name and rows by all their columns, so the order of insertion has no influence. Column names
    // and declared types are included, and null, integer, float, bytes and text have separate
    // tags, so a null differs from an empty text.
    const QString out = python(QStringLiteral(
                                   "import sqlite3,sys,struct,hashlib\n"
                                   "import nacl.hash,nacl.encoding\n"
                                   "c=sqlite3.connect(sys.argv[1])\n"
                                   "key=hashlib.sha256(b'ravelo-exchange-key:'+sys.argv[2].encode()).digest()\n"
                                   "m=dict(c.execute('select MC,NR from JK_MANIFEST'))\n"
                                   "out=bytearray()\n"
                                   "def f(tag,b): out.extend(tag.encode()+struct.pack('>I',len(b))+b)\n"
                                   "f('V',b'ravelo-exchange-2')\n"
                                   "for t,k in (('K','kind'),('S','store'),('F','from'),('U','to')): f(t,m[k].encode())\n"
                                   "counts={k[6:]:int(v) for k,v in m.items() if k.startswith('count.')}\n"
                                   "for t in sorted(counts):\n"
                                   "  f('R',t.encode()); f('C',str(counts[t]).encode())\n"
                                   "  cols=c.execute('pragma table_info(\"%s\")'%t).fetchall()\n"
                                   "  for col in cols: f('M',col[1].encode()); f('Y',col[2].encode())\n"
                                   "  q='select %s from \"%s\" order by %s'%(','.join('\"%s\"'%x[1] for x in cols),t,"
                                   "','.join(str(i+1) for i in range(len(cols))))\n"
                                   "  for row in c.execute(q):\n"
                                   "    f('W',b'')\n"
                                   "    for v in row:\n"
                                   "      if v is None: f('N',b'')\n"
                                   "      elif isinstance(v,int): f('I',str(v).encode())\n"
                                   "      elif isinstance(v,float): f('D',struct.pack('>d',v))\n"
                                   "      elif isinstance(v,bytes): f('B',v)\n"
                                   "      else: f('T',v.encode())\n"
                                   "print(nacl.hash.blake2b(bytes(out),digest_size=32,key=key,encoder=nacl.encoding.HexEncoder).decode())\n"
                                   "print(m['digest'])\n"),
                               {keyText});
    const QStringList lines = out.split(QLatin1Char('\n'));
    // The script prints its own digest and then the manifest's. The test stops here if there are
    // not two lines, as both are indexed below.
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    // The length is checked first so that two equal but empty or shortened values would not count
    // as a match.
    EXPECT_EQ(lines[0].size(), 64);
    EXPECT_EQ(lines[0], lines[1]);
}
