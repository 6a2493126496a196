/*
 * Creates account sets and checks the tables, rows, files and messages that come out. The system
 * database is built first from a dictionary and serves as the creator's plan: CreateTable builds
 * the tables listed in its TB_ZB and TB_MX, and InputData then fills them from the tab-separated
 * files in ShareDATA. CreationTest runs these steps with a small dictionary, FullAccountSet checks
 * sets made from the full one, and the other tests cover naming rules, file and server creation,
 * the first start and the registry. Failures are reported through message boxes, so the expected
 * boxes are scripted before the call.
 */
#include "accountsets/AccountSetCreator.h"
#include "accountsets/FirstStart.h"
#include "accountsets/Registry.h"
#include "accountsets/SeedFile.h"
#include "accountsets/SystemDatabase.h"
#include "core/DMForm.h"
#include "platform/crypto/Secrets.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using db::Kind;

namespace {

// A small dictionary that shows the creation's rules: a size-column table,
// a table skipped by formal sets, a seeded table and the account set's
// dictionary copies.
const char *SmallDictionary = R"(
table BM_SP id=02001 group=1 use=T exec=T end=F name=商品资料
  BM     varchar(20)   key
  MC     varchar(100)
  TM     varchar(50)
  JP     varchar(50)
  HH     varchar(20)
  SX04   varchar(50)
  PRICE  numeric(16,4) default 0
table XSD_MX id=03002 group=2 use=T exec=T end=T name=销售出库单明细
  ID     varchar(30)   key
  XH     int           key
  SPBM   varchar(20)
  SL     numeric(16,4) default 0
  @index IX_XSD_MX_SPBM(SPBM)
table GG_QX id=01003 group=9 use=T exec=F end=F name=其它权限
  BM     varchar(2)    key
  MC     varchar(50)
  ZJF    varchar(20)
  QY_FLAG varchar(1)   default 'T'
  RQ     datetime      @@datetime
table GG_LOG id=01001 group=9 use=T exec=F end=T name=系统日志
  ID     identity      key
  CONTENT varchar(30)
table GG_OLD id=01900 group=9 use=F exec=F end=F name=不再使用
  BM     varchar(2)    key
table GG_TB_ZB id=09001 group=9 use=T exec=F end=F name=数据表字典
  ID          varchar(5)    key
  TableName   varchar(50)
  DisplayName varchar(50)
  IsType      int           default 0
  IsExecute   varchar(1)    default 'F'
  IsEnd       varchar(1)    default 'F'
  UpDownFlag  varchar(5)
  BillName    varchar(50)
table GG_TB_MX id=09002 group=9 use=T exec=F end=F name=数据列字典
  TableName  varchar(50)    key
  XH         int            key
  MC         varchar(50)
  LX         varchar(20)
  KD         int            default 0
  XSW        int            default 0
  AllowNull  varchar(1)     default 'T'
  MR         varchar(100)
  Detail     varchar(200)
)";

// PostgreSQL folds unquoted names to lower case and SQLite keeps them as written, so column names
// are compared in lower case for both.
QStringList lower(QStringList l)
{
    for (QString &s : l)
        s = s.toLower();
    return l;
}

// The file name is the table name plus .dat, which is how a seed finds its table. The text is
// written as UTF-8 and reaches the disk when f is closed on return. A failed ASSERT_TRUE leaves
// only this helper, not the calling test.
void writeSeed(const QString &folder, const QString &table, const QString &text)
{
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(table + QStringLiteral(".dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

} // namespace

TEST(CreationRules, FileNameCompletion)
{
    // A bare name goes into DATA under the program folder, while an absolute path stays where it
    // is. The extension .db is added only when the last path part has none: the dot in the folder
    // y.z does not count, so /x/y.z/Shop still becomes Shop.db.
    const QString home = QStringLiteral("/opt/ravelo");
    const struct { const char *typed; const char *complete; } cases[] = {
        {"Shop", "/opt/ravelo/DATA/Shop.db"},
        {"/x/Shop", "/x/Shop.db"},
        {"Shop.dat", "/opt/ravelo/DATA/Shop.dat"},
        {"/x/y.z/Shop", "/x/y.z/Shop.db"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zt::completeFileName(home, QString::fromUtf8(c.typed)), QString::fromUtf8(c.complete)) << c.typed;
}

// A database name cannot be bound as a parameter in DDL and becomes part of the statement text, so
// only names made of letters, Chinese characters, digits and underscores may pass.
TEST(CreationRules, NamesThatEnterDdl)
{
    EXPECT_TRUE(zt::isValidDatabaseName(QStringLiteral("MyDB20261221")));
    EXPECT_TRUE(zt::isValidDatabaseName(QStringLiteral("门店_1")));
    for (const char *bad : {"", "a b", "x;drop database y", "a\"b", "a-b", "../x"})
        EXPECT_FALSE(zt::isValidDatabaseName(QString::fromUtf8(bad))) << bad;
    // PostgreSQL identifiers hold at most 63 bytes, so 64 one-byte letters are one too many. The
    // character used below takes three bytes: 21 of them make 63 and fit, 22 make 66 and do not.
    EXPECT_FALSE(zt::isValidDatabaseName(QString(64, QLatin1Char('a'))));
    // Measured in UTF-8 bytes as the server does: 21 Chinese characters fit, 22 do not.
    EXPECT_TRUE(zt::isValidDatabaseName(QString(21, QChar(0x5E97))));
    EXPECT_FALSE(zt::isValidDatabaseName(QString(22, QChar(0x5E97))));
}

TEST(CreationRules, GetSqlPerDialect)
{
    // The fields are position, name, type, width, decimals, whether null is allowed, default and
    // description. There is no separate key flag: a column that does not allow null is part of the
    // primary key, which is why only ID appears in the first two constraints.
    std::vector<zt::ColumnDef> cols(4);
    cols[0] = {1, QStringLiteral("ID"), QStringLiteral("varchar"), 16, 0, false, {}, {}};
    cols[1] = {2, QStringLiteral("RQ"), QStringLiteral("datetime"), 0, 0, true, QStringLiteral("@@datetime"), {}};
    cols[2] = {3, QStringLiteral("JE"), QStringLiteral("numeric"), 16, 4, true, {}, {}};
    // This name is a reserved word and has to be quoted. PostgreSQL gets it in lower case inside
    // the quotes, to match the folding of unquoted names, while SQLite keeps the capital.
    cols[3] = {4, QStringLiteral("Default"), QStringLiteral("int"), 0, 0, true, QStringLiteral("default 0"), {}};
    // A nullable column is marked null only when it has no default: JE gets the word, RQ and
    // Default get their default clause instead. The marker @@datetime turns into each server's own
    // clock expression.
    EXPECT_EQ(zt::createStatements(db::Dialect::forKind(Kind::PostgreSQL), QStringLiteral("T"), cols).createTable,
              QStringLiteral("create table T(ID varchar(16) not null,RQ timestamp(0) default LOCALTIMESTAMP(0),"
                             "JE numeric(16,4) null,\"default\" integer default 0,constraint T_INDEX PRIMARY KEY(ID))"));
    EXPECT_EQ(zt::createStatements(db::Dialect::forKind(Kind::SQLite), QStringLiteral("T"), cols).createTable,
              QStringLiteral("create table T(ID varchar(16) not null,RQ datetime default (datetime('now','localtime')),"
                             "JE numeric(16,4) null,\"Default\" INTEGER default 0,constraint T_INDEX PRIMARY KEY(ID))"));
    // A clock default on a key column is dropped: key columns are "not null" only.
    cols[1].allowNull = false;
    const QString keyed = zt::createStatements(db::Dialect::forKind(Kind::SQLite), QStringLiteral("T"), cols).createTable;
    EXPECT_TRUE(keyed.contains(QStringLiteral("RQ datetime not null,"))) << keyed.toStdString();
    EXPECT_TRUE(keyed.contains(QStringLiteral("PRIMARY KEY(ID,RQ)")));
}

// Runs each test once per database kind on a system database built from SmallDictionary. The
// creator writes through main and reads its plan through ztc, both of which belong to the fixture,
// so a test can inspect them directly after each step.
class CreationTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        crypto::setSecretKeyFile(QDir(home.path()).filePath(QStringLiteral("key")));
        zt::Dictionary account;
        account.parse(QString::fromUtf8(SmallDictionary), QStringLiteral("test"));
        // The dictionary is written to the system database file before ztc opens it. From then on
        // the creator works from those tables, so a test can change the plan by adding rows
        // through ztc.
        zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()), account);
        ztc.open(zt::systemDatabaseParams(home.path()));
        seeds = QDir(home.path()).filePath(QStringLiteral("ShareDATA"));
        writeSeed(seeds, QStringLiteral("BM_SP"), QStringLiteral("BM\tMC\tPRICE\n0001\t可口可乐\t3.5\n"));
        // No QY_FLAG nor RQ column: they keep their defaults; an unknown column is dropped.
        writeSeed(seeds, QStringLiteral("GG_QX"), QStringLiteral("BM\tMC\tZJF\tNOSUCH\n01\t查看成本\tSEE_CB\tx\n"));
        // The seed brings its own value for an identity column. Later inserts must continue after
        // 7, which the formal-set test checks.
        writeSeed(seeds, QStringLiteral("GG_LOG"), QStringLiteral("ID\tCONTENT\n7\t旧日志\n"));
    }
    void TearDown() override { crypto::setSecretKeyFile(QString()); }

    // Opens the account set of the parameter's kind, ready for CreateTable.
    bool prepare(zt::AccountSetCreator &c)
    {
        if (GetParam() == Kind::SQLite) {
            zt::RegistryRow row;
            row.dbName1 = QStringLiteral("T1");
            return c.CreateAccessDB(row) && c.ConnectAccessDB(row, true);
        }
        scratch = std::make_unique<rtest::ScratchDatabase>(Kind::PostgreSQL);
        main.open(scratch->params());
        return true;
    }
    QStringList columns(const QString &table) { return lower(main.columnNames(table)); }

    rtest::TempHome home;
    db::Connection ztc, main;
    QString seeds;
    std::unique_ptr<rtest::ScratchDatabase> scratch;
};

// Walks through a formal set, where InputData gets false: the seed for BM_SP exists but must not
// be loaded, while the one for GG_QX must be.
TEST_P(CreationTest, FormalSetSkipsMasterTablesAndKeepsDefaults)
{
    ScopedScriptedDialogs dialogs;
    zt::AccountSetCreator c(main, ztc, home.path());
    ASSERT_TRUE(prepare(c));
    ASSERT_TRUE(c.CreateTable());
    ASSERT_TRUE(c.InputData(false));
    // GG_OLD is marked use=F, so it is never built, yet it still counts among the seven tables
    // expected in the dictionary copy below.
    EXPECT_FALSE(main.tableExists(QStringLiteral("GG_OLD")));
    EXPECT_EQ(main.scalar(QStringLiteral("select count(*) from BM_SP")).toInt(), 0);
    // The seed has no QY_FLAG and no RQ column, so these values can only come from the column
    // defaults. A loader that wrote null for missing columns would fail here.
    EXPECT_EQ(main.scalar(QStringLiteral("select QY_FLAG from GG_QX where BM='01'")).toString(), QStringLiteral("T"));
    EXPECT_EQ(db::toDateTime(main.scalar(QStringLiteral("select RQ from GG_QX where BM='01'"))).date(), QDate::currentDate());
    // The dictionary copy holds every table and column.
    EXPECT_EQ(main.scalar(QStringLiteral("select count(*) from GG_TB_ZB")).toInt(), 7);
    // BM_SP has seven columns in SmallDictionary, BM to PRICE, and each must have its own row in
    // the copy.
    EXPECT_EQ(main.scalar(QStringLiteral("select count(*) from GG_TB_MX where TableName='BM_SP'")).toInt(), 7);
    // Rows loaded with their own numbers do not block later ones.
    main.exec(QStringLiteral("insert into GG_LOG(CONTENT) values('新')"));
    // The seeded row has ID 7, so the next generated number must be 8. A counter still at its
    // start would give 1 and collide with seeded numbers later on.
    EXPECT_EQ(main.scalar(QStringLiteral("select max(ID) from GG_LOG")).toInt(), 8);
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_P(CreationTest, DemonstrationSetLoadsMasterTables)
{
    ScopedScriptedDialogs dialogs;
    zt::AccountSetCreator c(main, ztc, home.path());
    ASSERT_TRUE(prepare(c));
    // The order matters, since InputData needs the tables in place. With true it also loads the
    // master tables that a formal set leaves empty.
    ASSERT_TRUE(c.CreateTable() && c.InputData(true));
    EXPECT_EQ(main.scalar(QStringLiteral("select MC from BM_SP where BM='0001'")).toString(), QStringLiteral("可口可乐"));
    EXPECT_DOUBLE_EQ(main.scalar(QStringLiteral("select PRICE from BM_SP")).toDouble(), 3.5);
}

TEST_P(CreationTest, SizeColumnsFollowCmMax)
{
    ScopedScriptedDialogs dialogs;
    zt::AccountSetCreator c(main, ztc, home.path());
    ASSERT_TRUE(prepare(c));
    // The value has to be set before CreateTable, which adds the columns while it builds the
    // table. XSD_MX declares none of them itself: 3 yields CMFB and C1 to C3, and C4 must be
    // absent.
    c.setCmMax(3);
    ASSERT_TRUE(c.CreateTable());
    const QStringList cols = columns(QStringLiteral("XSD_MX"));
    for (const char *col : {"cmfb", "c1", "c2", "c3"})
        EXPECT_TRUE(cols.contains(QString::fromLatin1(col))) << col;
    EXPECT_FALSE(cols.contains(QStringLiteral("c4")));
    // Tables not on the list are left alone.
    EXPECT_FALSE(columns(QStringLiteral("BM_SP")).contains(QStringLiteral("cmfb")));

    // Zero adds no size columns at all, so CMFB disappears together with the numbered ones.
    c.setCmMax(0);
    ASSERT_TRUE(c.CreateTable()); // recreating drops and builds every table again
    EXPECT_FALSE(columns(QStringLiteral("XSD_MX")).contains(QStringLiteral("cmfb")));
}

TEST_P(CreationTest, TableWithoutKeyAsksWhetherToGoOn)
{
    // The table is added straight to the creator's plan. Its ID 01500 comes before the 09001 of
    // GG_TB_ZB, so a run that goes on after the failure can be told from one that stops.
    ztc.exec(QStringLiteral("insert into TB_ZB(ID,TableName,DisplayName,IsType,IsUse) values('01500','NOKEY','无主键',9,'T')"));
    // The only column allows null, which leaves the table without a primary key and makes its
    // creation fail.
    ztc.exec(QStringLiteral("insert into TB_MX(TableName,XH,MC,LX,KD,AllowNull) values('NOKEY',1,'BM','varchar',10,'T')"));
    zt::AccountSetCreator c(main, ztc, home.path());
    {
        ScopedScriptedDialogs dialogs;
        ASSERT_TRUE(prepare(c));
        dialogs->expectMessage(QStringLiteral("创建系统表NOKEY失败！原因："), ui::Button::Yes);
        // Answering Yes skips the failed table and still counts as success: the return value is
        // true although NOKEY does not exist.
        ASSERT_TRUE(c.CreateTable());
        EXPECT_TRUE(dialogs->shown().back().text.endsWith(QStringLiteral("继续吗？")));
        EXPECT_FALSE(main.tableExists(QStringLiteral("NOKEY")));
        EXPECT_TRUE(main.tableExists(QStringLiteral("GG_TB_ZB"))); // created after it
    }
    {
        ScopedScriptedDialogs dialogs;
        // Answering No stops the run and makes CreateTable return false, so a caller must not go
        // on to InputData.
        dialogs->expectMessage(QStringLiteral("创建系统表NOKEY失败！原因："), ui::Button::No);
        EXPECT_FALSE(c.CreateTable());
    }
}

TEST_P(CreationTest, BadSeedRowAsksAndRollsBackThatTable)
{
    // Both rows have the key A and 1. The first one goes in and the second fails, so a count of 0
    // afterwards, not 1, shows that the whole table was rolled back.
    writeSeed(seeds, QStringLiteral("XSD_MX"), QStringLiteral("ID\tXH\tSL\nA\t1\t1\nA\t1\t2\n")); // duplicate key
    ScopedScriptedDialogs dialogs;
    zt::AccountSetCreator c(main, ztc, home.path());
    ASSERT_TRUE(prepare(c));
    ASSERT_TRUE(c.CreateTable());
    dialogs->expectMessage(QStringLiteral("导入XSD_MX失败！原因："), ui::Button::Yes);
    ASSERT_TRUE(c.InputData(true));
    EXPECT_EQ(main.scalar(QStringLiteral("select count(*) from XSD_MX")).toInt(), 0);
    // The rollback covers one table only: the GG_QX row is present although XSD_MX failed.
    EXPECT_EQ(main.scalar(QStringLiteral("select count(*) from GG_QX")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CreationTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

// The whole carried dictionary and seeds create without a single question.
class FullAccountSet : public ::testing::TestWithParam<Kind> {};

TEST_P(FullAccountSet, HoldsEveryTableMarkedForUse)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), true);
    // The list comes from the system database, so a table marked for use that creation left out
    // shows up by name.
    db::Rows r = set->system().query(QStringLiteral("select TableName from TB_ZB where IsUse='T' order by ID"));
    int n = 0;
    while (r.next()) {
        ++n;
        EXPECT_TRUE(set->connection().tableExists(r.value(0).toString())) << r.value(0).toString().toStdString();
    }
    // Guards the loop above, which would pass without a single check if the query returned no
    // rows.
    EXPECT_GT(n, 100);
    // The copy is compared with the whole of TB_ZB, without the IsUse filter, because tables not
    // in use are listed in it as well.
    EXPECT_EQ(set->connection().scalar(QStringLiteral("select count(*) from GG_TB_ZB")).toInt(),
              set->system().scalar(QStringLiteral("select count(*) from TB_ZB")).toInt());
}

// A document needs a handler: the demonstration set ships an enabled employee
// in every bottom-level department, so its first bill can be saved.
TEST_P(FullAccountSet, DemonstrationSetHasAnEmployeeInEveryBottomLevelDepartment)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), true);
    db::Connection &c = set->connection();
    // A bottom-level department is an enabled one that no other row names as its parent in FL. The
    // text starts at from, so that both counts below use the same condition.
    const QString bottom = QStringLiteral("from BM_BM d where d.QY_FLAG='T' and not exists(select 1 from BM_BM s where s.FL=d.BM)");
    // Without at least one such department the count of departments lacking an employee would be 0
    // for the wrong reason.
    EXPECT_GT(c.scalar(QStringLiteral("select count(*) ") + bottom).toInt(), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) ") + bottom +
                       QStringLiteral(" and not exists(select 1 from BM_YG y where y.BMBM=d.BM and y.QY_FLAG='T')"))
                  .toInt(),
              0);
}

TEST_P(FullAccountSet, FormalSetHasTheSystemRowsButNoDemonstrationData)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), false);
    db::Connection &c = set->connection();
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from BM_SP")).toInt(), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from BM_WLDW")).toInt(), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from BM_YG")).toInt(), 0);
    // The rows a formal set cannot work without are still there, with exactly one in GG_XTBL; an
    // empty master table must not mean that seeding was skipped altogether.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from GG_XTBL")).toInt(), 1);
    EXPECT_GT(c.scalar(QStringLiteral("select count(*) from GG_QX")).toInt(), 30);
    EXPECT_GT(c.scalar(QStringLiteral("select count(*) from BM_JSFS")).toInt(), 0);
    // Every account role points to an account of the chart.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from GG_KM where KMBM not in (select BM from BM_KM)")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FullAccountSet, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

TEST(SqliteFiles, RecreatingMovesTheOldFileToBackup)
{
    rtest::TempHome home;
    db::Connection main, ztc;
    zt::AccountSetCreator c(main, ztc, home.path());
    zt::RegistryRow row;
    // The name has no folder and no extension, so the file becomes DATA/Shop.db in the temporary
    // folder.
    row.dbName1 = QStringLiteral("Shop");
    ScopedScriptedDialogs dialogs;
    rtest::ScopedUmask umask;
    ASSERT_TRUE(c.CreateAccessDB(row));
    ASSERT_TRUE(c.ConnectAccessDB(row, true));
    // KEEP marks the old file: it must turn up in the backup and be missing from the new database.
    main.exec(QStringLiteral("create table KEEP(A int)"));
    EXPECT_EQ(rtest::fileMode(home.file(QStringLiteral("DATA/Shop.db"))), 0600);
    // The connection is closed before the file is replaced, so that main does not stay attached to
    // the file being moved away.
    main.close();

    dialogs->expectMessage(QStringLiteral("已存在，您确信要重新创建吗?"), ui::Button::No);
    // Refusing makes the call return false. No is also the default button, so pressing Enter by
    // habit does not replace an account set.
    EXPECT_FALSE(c.CreateAccessDB(row));
    EXPECT_EQ(dialogs->shown().back().defaultButton, ui::Button::No);

    dialogs->expectMessage(QStringLiteral("已存在，您确信要重新创建吗?"), ui::Button::Yes);
    ASSERT_TRUE(c.CreateAccessDB(row));
    ASSERT_FALSE(c.lastBackupFile().isEmpty());
    EXPECT_TRUE(c.lastBackupFile().startsWith(QDir(home.path()).filePath(QStringLiteral("backup/Shop-"))));
    // A second connection opens the backup itself, because the file's mere existence would not
    // show that its contents survived the move.
    db::Connection old;
    db::ConnectionParams p;
    p.file = c.lastBackupFile();
    old.open(p);
    EXPECT_TRUE(old.tableExists(QStringLiteral("KEEP")));
    ASSERT_TRUE(c.ConnectAccessDB(row, true));
    EXPECT_FALSE(main.tableExists(QStringLiteral("KEEP")));
}

TEST(SqliteFiles, MissingNameOrFileIsReported)
{
    rtest::TempHome home;
    db::Connection main, ztc;
    zt::AccountSetCreator c(main, ztc, home.path());
    ScopedScriptedDialogs dialogs;
    zt::RegistryRow row;
    dialogs->expectMessage(QStringLiteral("[数据库]没有填写！"), ui::Button::Ok);
    // An empty name is reported by both steps, but with different field names: connecting speaks
    // of the database, creating of the database file.
    EXPECT_FALSE(c.ConnectAccessDB(row, true));
    dialogs->expectMessage(QStringLiteral("[数据库文件]没有填写！"), ui::Button::Ok);
    EXPECT_FALSE(c.CreateAccessDB(row));
    row.dbName1 = QStringLiteral("Nope");
    dialogs->expectMessage(QStringLiteral("Nope.db不存在！"), ui::Button::Ok);
    // SQLite normally creates a file that is not there when it opens it, so a missing file has to
    // be noticed before connecting. Otherwise a mistyped name would give an empty account set.
    EXPECT_FALSE(c.ConnectAccessDB(row, true));
    row.dbName1 = QStringLiteral("a b");
    dialogs->expectMessage(QStringLiteral("[数据库文件]只能由字母、汉字、数字和下划线组成"), ui::Button::Ok);
    EXPECT_FALSE(c.CreateAccessDB(row));
}

// Fills the fields one at a time. With several empty, a single box appears and names the server
// before the user and the user before the database. An empty password is not complained about.
TEST(ServerCreation, EmptyFieldsNameTheLastOne)
{
    rtest::TempHome home;
    db::Connection main, ztc;
    zt::AccountSetCreator c(main, ztc, home.path());
    ScopedScriptedDialogs dialogs;
    zt::RegistryRow row;
    row.dbType = 1;
    dialogs->expectMessage(QStringLiteral("[服务器]没有填写！"), ui::Button::Ok);
    EXPECT_FALSE(c.ConnectSQLServerDB(row, 0));
    row.serverName = QStringLiteral("127.0.0.1");
    dialogs->expectMessage(QStringLiteral("[用户名]没有填写！"), ui::Button::Ok);
    EXPECT_FALSE(c.ConnectSQLServerDB(row, 0));
    row.userId = QStringLiteral("postgres");
    dialogs->expectMessage(QStringLiteral("[数据库]没有填写！"), ui::Button::Ok);
    EXPECT_FALSE(c.ConnectSQLServerDB(row, 0));
    // The name would close its quotes and add a second statement if it were pasted into DDL; it
    // must be refused by the same rule as in NamesThatEnterDdl.
    row.dbName2 = QStringLiteral("x\"; drop database postgres; --");
    dialogs->expectMessage(QStringLiteral("[数据库]只能由字母、汉字、数字和下划线组成"), ui::Button::Ok);
    EXPECT_FALSE(c.ConnectSQLServerDB(row, 0));
}

TEST(ServerCreation, CreatesRecreatesAndUsesTheSealedPassword)
{
    RAVELO_REQUIRE_KIND(Kind::PostgreSQL);
    rtest::TempHome home;
    // Set before sealSecret below, because the creator later has to open the sealed password with
    // the same key.
    crypto::setSecretKeyFile(QDir(home.path()).filePath(QStringLiteral("key")));
    zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
    db::Connection main, ztc;
    ztc.open(zt::systemDatabaseParams(home.path()));
    zt::AccountSetCreator c(main, ztc, home.path());
    const db::ConnectionParams server = *rtest::pgServer();
    // The prefix has capitals, so the check on the connected name can tell whether its case was
    // kept; PostgreSQL would fold it to lower case without quotes.
    const QString name = rtest::ScratchDatabase::uniqueName(QStringLiteral("Ravelo_Set"));
    zt::RegistryRow row;
    row.dbType = 1;
    row.serverName = server.host + QLatin1Char(',') + QString::number(server.port);
    row.userId = server.user;
    row.userPass = crypto::sealSecret(server.password);
    row.dbName2 = name;

    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("您确信要新建数据库吗?"), ui::Button::Yes);
    // create runs the whole sequence: database, connection, tables and rows. A name not yet on the
    // server takes one question; the repeat below takes two, since the existing database would be
    // lost.
    ASSERT_TRUE(c.create(row, false));
    EXPECT_TRUE(main.isOpen());
    EXPECT_EQ(main.params().database, name); // the name as typed, case kept
    EXPECT_TRUE(main.tableExists(QStringLiteral("GG_XTBL")));
    // Plays the part of KEEP in the file test: if MARK is gone afterwards, the database was really
    // built anew.
    main.exec(QStringLiteral("create table MARK(A int)"));

    dialogs->expectMessage(QStringLiteral("您确信要新建数据库吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("数据库") + name + QStringLiteral("已存在，您确信要重新创建吗?"), ui::Button::Yes);
    ASSERT_TRUE(c.CreateSQLServerDB(row));
    ASSERT_TRUE(c.ConnectSQLServerDB(row, 1));
    EXPECT_FALSE(main.tableExists(QStringLiteral("MARK")));
    main.close();
    // The test made this database itself, so it must drop it itself. The name needs quotes because
    // of its capitals, and FORCE ends sessions still connected to it, which would otherwise block
    // the drop.
    rtest::pgMaintenance(QStringLiteral("DROP DATABASE \"%1\" WITH (FORCE)").arg(name));
    crypto::setSecretKeyFile(QString());
}

TEST(FirstStart, EmptyFolderGetsSystemDatabaseAndDemoSet)
{
    rtest::TempHome home;
    rtest::ScopedUmask umask;
    TFormDM dm(home.path());
    ScopedScriptedDialogs dialogs;
    ASSERT_TRUE(zt::ensureFirstStart(dm));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("data/zt.db"))));
    // The sets and the registry hold password hashes: the owner's only, log
    // files included.
    for (const char *f : {"data/zt.db", "DATA/Demo.db", "DATA/Demo.db-wal", "DATA/Demo.db-shm"})
        EXPECT_EQ(rtest::fileMode(home.file(QLatin1String(f))), 0600) << f;
    ASSERT_TRUE(dm.ZTConnection.isOpen());
    // Exactly one set may be the default. The column name is a reserved word, so it is quoted
    // through the connection's dialect.
    EXPECT_EQ(dm.ZTConnection.scalar(QStringLiteral("select count(*) from GG_ZT where %1=1")
                                         .arg(dm.ZTConnection.dialect().quoteIdent(QStringLiteral("Default"))))
                  .toInt(),
              1);
    ASSERT_TRUE(dm.MainConnection.isOpen());
    EXPECT_EQ(dm.MainConnection.params().file, home.file(QStringLiteral("DATA/Demo.db")));
    const int tables = dm.ZTConnection.scalar(QStringLiteral("select count(*) from TB_ZB where IsUse='T'")).toInt();
    // Equal counts mean that nothing is missing and nothing extra was made. An AUTOINCREMENT
    // column would break this, as SQLite then lists its sqlite_sequence table here too.
    EXPECT_EQ(dm.MainConnection.scalar(QStringLiteral("select count(*) from sqlite_master where type='table'")).toInt(), tables);
    // A second start leaves everything as it is.
    dm.CloseDatabase();
    ASSERT_TRUE(zt::ensureFirstStart(dm));
    // With a system database already present the call succeeds without opening an account set; the
    // connection closed above stays closed.
    EXPECT_FALSE(dm.MainConnection.isOpen());
}

// A first start whose demonstration set cannot be made leaves nothing that
// would stop the next start from trying again.
TEST(FirstStart, FailedCreationIsTriedAgainOnTheNextStart)
{
    rtest::TempHome home;
    TFormDM dm(home.path());
    ScopedScriptedDialogs dialogs;
    // A plain file where the account-set folder belongs makes creation fail.
    QFile blocker(home.file(QStringLiteral("DATA")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialogs->expectMessage(QStringLiteral("创建数据库"), ui::Button::Ok);
    EXPECT_FALSE(zt::ensureFirstStart(dm));
    // The system database is taken away again and its connection closed, so the next call finds an
    // empty folder and not a half-finished start.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("data/zt.db"))));
    EXPECT_FALSE(dm.ZTConnection.isOpen());

    ASSERT_TRUE(QFile::remove(home.file(QStringLiteral("DATA"))));
    // The same data module is used again, so the failed attempt must not have left state in it. A
    // single row in GG_ZT shows that the first attempt added none.
    ASSERT_TRUE(zt::ensureFirstStart(dm));
    EXPECT_EQ(dm.ZTConnection.scalar(QStringLiteral("select count(*) from GG_ZT")).toInt(), 1);
    EXPECT_TRUE(dm.MainConnection.tableExists(QStringLiteral("GG_XTBL")));
}

TEST(Registry, RowsKeepPositionsAndOneDefault)
{
    rtest::TempHome home;
    zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
    db::Connection ztc;
    ztc.open(zt::systemDatabaseParams(home.path()));
    zt::Registry reg(ztc);
    reg.reload();
    const QDate day(2026, 12, 21);
    for (int i = 0; i < 4; ++i)
        reg.appendRow(day);
    for (int i = 0; i < 4; ++i)
        reg.setValue(i, QStringLiteral("MC"), QStringLiteral("账套%1").arg(i + 1));
    // row counts from 0 and xh from 1, so the fourth row has xh 4. Both database names are derived
    // from the day passed in: 2026-12-21 gives MyDB20261221, with .db added for the file.
    const zt::RegistryRow fresh = reg.row(3);
    EXPECT_EQ(fresh.xh, 4);
    EXPECT_EQ(fresh.dbName1, QStringLiteral("MyDB20261221.db"));
    EXPECT_EQ(fresh.dbName2, QStringLiteral("MyDB20261221"));
    EXPECT_EQ(fresh.serverName, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(fresh.timeOut, 15);

    // Removes the second set. The rows with xh 3 and 4 must move up to 2 and 3, leaving no gap,
    // and the third set is then found at index 1. Reloading proves that the new positions were
    // stored.
    reg.deleteRow(1);
    reg.reload();
    ASSERT_EQ(reg.rows().rowCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reg.row(i).xh, i + 1);
    EXPECT_EQ(reg.row(1).mc, QStringLiteral("账套3"));

    reg.setValue(0, QStringLiteral("Default"), 1);
    // Marking a second row must clear the first, so after the reload only index 2 carries the
    // flag.
    reg.setValue(2, QStringLiteral("Default"), 1);
    reg.reload();
    EXPECT_EQ(reg.rows().value(0, QStringLiteral("Default")).toInt(), 0);
    EXPECT_EQ(reg.rows().value(2, QStringLiteral("Default")).toInt(), 1);
}
