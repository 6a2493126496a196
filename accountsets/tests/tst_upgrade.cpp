/*
 * Runs the account set upgrade against newly created sets and checks the resulting schema, data
 * and files. The tests are parameterised by database kind and share no set: each one creates its
 * own, spoils it or its script as needed, then calls the upgrade directly or through its window.
 * Snapshots taken before and after carry the proof: zt::readCatalogue for the schema, contents()
 * for selected rows, tree() for folders. The order matters, since a reference snapshot has to be
 * read before makeOlder or the upgrade touches the set. Failing runs are held to the same
 * standard, so a refused upgrade must leave the database equal to its earlier snapshot.
 */
#include "accountsets/SystemDatabase.h"
#include "accountsets/Upgrade.h"
#include "accountsets/ZT_UpdateDBForm.h"
#include "core/DMForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using db::Kind;

namespace {

// What a run may change besides the schema: the dictionary copy and the options row.
QString contents(db::Connection &c)
{
    QString out;
    // The sort orders matter because the result is compared as one string, and a database may
    // return unsorted rows in a different order after they have been deleted and inserted again.
    for (const char *sql : {"select TableName,XH,MC,LX,KD,XSW,AllowNull,MR from GG_TB_MX order by TableName,XH",
                            "select ID,TableName,IsType,IsEnd from GG_TB_ZB order by ID",
                            "select SoftVersion,DWMC,PageSize1,LIMIT_YG from GG_XTBL"}) {
        db::Rows r = c.query(QString::fromLatin1(sql));
        while (r.next()) {
            for (int i = 0; i < r.columnCount(); ++i)
                out += r.value(i).toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

// An older account set: a table, two columns and two indexes missing, part
// of the dictionary copy gone, an older version and empty defaults; goods
// pictures keyed on the goods alone, with one picture kept.
void makeOlder(db::Connection &c)
{
    // The index is dropped ahead of column SX04: SQLite refuses to drop a column that an index
    // still uses, while PostgreSQL would drop such an index along with the column and then fail on
    // the separate drop index.
    for (const char *sql : {"drop table KQ_JL", "drop index INDEX_BM_SP_SX04", "alter table BM_SP drop column SX04",
                            "alter table XSD_ZB drop column PJHM", "drop index INDEX_XSD_ZB_ZDR",
                            "delete from GG_TB_MX where TableName='BM_SP'", "update GG_XTBL set SoftVersion='Ver17.0101'",
                            "update GG_XTBL set PageSize1=null", "drop table SP_PIC"})
        c.exec(QString::fromLatin1(sql));
    // Balances of an older server account set kept four places.
    if (c.kind() == db::Kind::PostgreSQL)
        c.exec(QStringLiteral("alter table BM_WLDW alter column YINSYE type numeric(16,4)"));
    // Works on a copy of the column list, so the shared dictionary keeps XH. Creating the table
    // from the remaining columns gives a primary key of SPBM alone.
    std::vector<zt::ColumnDef> pictures = zt::Dictionary::accountSet().table(QStringLiteral("SP_PIC"))->columns;
    std::erase_if(pictures, [](const zt::ColumnDef &col) { return col.mc == QLatin1String("XH"); });
    c.exec(zt::createStatements(c.dialect(), QStringLiteral("SP_PIC"), pictures).createTable);
    // This row has no picture number, as the table has no XH here; the first test expects the
    // upgrade to keep it and number it 1.
    c.exec(QStringLiteral("insert into SP_PIC(SPBM,FileName) values('P1','a.jpg')"));
}

// Every file under a folder with its contents, as "path=contents" lines.
QStringList tree(const QString &folder)
{
    QStringList out;
    // Folders are listed too, so an empty folder left behind or newly made shows up as a
    // difference. Links are not followed: a linked folder gives one <dir> line and its contents
    // stay out of the list.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out << QDir(folder).relativeFilePath(path) + QLatin1Char('=')
                   + (it.fileInfo().isDir() ? QStringLiteral("<dir>") : (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString()));
    }
    // QDirIterator promises no order, so two listings can only be compared once sorted.
    out.sort();
    return out;
}

// Creates missing parent folders and replaces an existing file. A failed ASSERT_TRUE leaves only
// this helper; the calling test is marked as failed but carries on.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(contents);
}

class UpgradeTest : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(UpgradeTest, OlderSetEndsWithTheFreshCatalogueAndASecondRunChangesNothing)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), false);
    db::Connection &c = set->connection();
    const zt::Catalogue fresh = zt::readCatalogue(c);
    ASSERT_EQ(fresh.keys.value(QStringLiteral("sp_pic")), (QStringList{QStringLiteral("spbm"), QStringLiteral("xh")}));
    const QString freshContents = contents(c);
    makeOlder(c);
    // Guards the test itself: if makeOlder changed nothing, the comparisons after the upgrade
    // would pass without proving anything.
    ASSERT_FALSE(zt::readCatalogue(c) == fresh);
    ASSERT_EQ(zt::primaryKeyColumns(c, QStringLiteral("SP_PIC")), QStringList{QStringLiteral("spbm")});

    // A line that adds what exists is no error.
    QStringList script = zt::upgradeScript(GetParam());
    ASSERT_FALSE(script.isEmpty());
    script << QStringLiteral("create index INDEX_BM_SP_JP on BM_SP(JP)");
    // The script now ends with a line for an index that already exists, so success here also
    // covers that case, and the second run below repeats it.
    const zt::UpgradeOutcome r = zt::upgradeDatabase(c, &set->system(), script, set->programFolder());
    ASSERT_TRUE(r.ok) << r.statement.toStdString() << " " << r.error.toStdString();
    EXPECT_TRUE(zt::readCatalogue(c) == fresh);
    EXPECT_EQ(contents(c), freshContents);
    EXPECT_EQ(zt::readSoftVersion(c), ProgramVersion());
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from SP_PIC where SPBM='P1' and XH=1 and FileName='a.jpg'")).toInt(), 1);
    // An empty list means that the picture key already has its new form, so a later run has
    // nothing to rebuild.
    EXPECT_TRUE(zt::pictureKeyStatements(c, zt::Dictionary::accountSet()).isEmpty());

    const zt::UpgradeOutcome again = zt::upgradeDatabase(c, &set->system(), script, set->programFolder());
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_TRUE(zt::readCatalogue(c) == fresh);
    EXPECT_EQ(contents(c), freshContents);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from SP_PIC")).toInt(), 1);
}

TEST_P(UpgradeTest, TemplatesGoToTheirFormatFoldersAndNavigatorPagesAreRenewedOnce)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), false);
    db::Connection &c = set->connection();
    const QDir home(set->programFolder());
    const QString dj = home.filePath(QStringLiteral("PrintFormatDJ"));
    const QString bb = home.filePath(QStringLiteral("PrintFormatBB"));
    // Formats without a name own no files.
    c.exec(QStringLiteral("insert into GG_PZ(ID,ShortName,FullName) values(901,'K1','')"));
    c.exec(QStringLiteral("insert into GG_PZ(ID,ShortName) values(902,'K2')"));
    // Six rows for five names means at least one name occurs more than once in GG_PZ, so the
    // upgrade also meets a format whose files were already moved for an earlier row.
    ASSERT_EQ(c.scalar(QStringLiteral("select count(*) from GG_PZ where FullName in ('销售出库单','采购订货单','采购入库单','采购退货单','销售订货单')")).toInt(), 6);
    ASSERT_EQ(c.scalar(QStringLiteral("select count(*) from GG_BB where FullName='采购订单汇总表'")).toInt(), 1);

    // Pairs with equal paths must stay put. A loose file belongs to the format whose name it
    // starts with: 采购订货单旧.RPT goes to the folder of 采购订货单, whatever the case of its extension,
    // while 其他.txt matches no format.
    const struct {
        const char *before;
        const char *after; // relative to the program folder
    } files[] = {
        {"PrintFormatDJ/销售出库单.rpt", "PrintFormatDJ/自定义打印格式/销售出库单/销售出库单.rpt"},
        {"PrintFormatDJ/销售出库单(前台).rpt", "PrintFormatDJ/自定义打印格式/销售出库单/销售出库单(前台).rpt"},
        {"PrintFormatDJ/采购订货单旧.RPT", "PrintFormatDJ/自定义打印格式/采购订货单/采购订货单旧.RPT"},
        {"PrintFormatDJ/采购入库单/a.rpt", "PrintFormatDJ/自定义打印格式/采购入库单/a.rpt"},
        {"PrintFormatDJ/其他.txt", "PrintFormatDJ/其他.txt"},
        {"PrintFormatDJ/全局打印格式/销售出库单打印格式.rpt", "PrintFormatDJ/全局打印格式/销售出库单打印格式.rpt"},
        // A name taken in the format's folder stays where it was.
        {"PrintFormatDJ/采购退货单/b.rpt", "PrintFormatDJ/采购退货单/b.rpt"},
        {"PrintFormatDJ/自定义打印格式/采购退货单/b.rpt", "PrintFormatDJ/自定义打印格式/采购退货单/b.rpt"},
        {"PrintFormatBB/采购订单汇总表.rpt", "PrintFormatBB/自定义打印格式/采购订单汇总表/采购订单汇总表.rpt"},
    };
    // Each file holds its own starting path as its contents. That tells the two b.rpt files apart
    // later and would reveal one overwriting the other.
    for (const auto &f : files)
        writeFile(home.filePath(QString::fromUtf8(f.before)), f.before);
    writeFile(home.filePath(QStringLiteral("Navigator/index.htm")), "older page");
    // A format folder that leads out of the catalogue folder is left alone.
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("外面.rpt")), "outside");
    // The link bears the name of a format, so it looks just like an old format folder whose files
    // are due to be moved.
    ASSERT_TRUE(QFile::link(outside.path(), QDir(dj).filePath(QStringLiteral("销售订货单"))));
    makeOlder(c);

    // A folder that cannot be made stops the run: nothing of the database
    // changes and the version stays.
    writeFile(QDir(bb).filePath(QStringLiteral("自定义打印格式")), "in the way");
    const zt::Catalogue older = zt::readCatalogue(c);
    const zt::UpgradeOutcome blocked = zt::upgradeDatabase(c, &set->system(), zt::upgradeScript(GetParam()), set->programFolder());
    EXPECT_FALSE(blocked.ok);
    // For a failed file step, the statement field names the path concerned instead of an SQL line.
    EXPECT_TRUE(blocked.statement.contains(QStringLiteral("自定义打印格式"))) << blocked.statement.toStdString();
    EXPECT_TRUE(zt::readCatalogue(c) == older);
    EXPECT_EQ(zt::readSoftVersion(c), QStringLiteral("Ver17.0101"));
    // With the obstacle gone, the same set is upgraded again, which shows that a stopped run can
    // be repeated.
    QFile::remove(QDir(bb).filePath(QStringLiteral("自定义打印格式")));

    const zt::UpgradeOutcome r = zt::upgradeDatabase(c, &set->system(), zt::upgradeScript(GetParam()), set->programFolder());
    ASSERT_TRUE(r.ok) << r.statement.toStdString() << " " << r.error.toStdString();
    EXPECT_EQ(zt::readSoftVersion(c), ProgramVersion());
    for (const auto &f : files) {
        QFile moved(home.filePath(QString::fromUtf8(f.after)));
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly)) << f.after;
        EXPECT_EQ(moved.readAll(), QByteArray(f.before)) << f.after;
        if (qstrcmp(f.before, f.after) != 0) {
            EXPECT_FALSE(QFile::exists(home.filePath(QString::fromUtf8(f.before)))) << f.before;
        }
    }
    // Once its only file has moved, the old folder must go as well.
    EXPECT_FALSE(QFileInfo::exists(QDir(dj).filePath(QStringLiteral("采购入库单"))));
    EXPECT_TRUE(QFileInfo(QDir(dj).filePath(QStringLiteral("自定义打印格式/采购订货单"))).isDir());
    // Formats 901 and 902 have an empty and a null FullName; neither may lead to a folder with a
    // substitute name.
    EXPECT_FALSE(QFileInfo::exists(QDir(dj).filePath(QStringLiteral("自定义打印格式/_"))));
    EXPECT_EQ(tree(outside.path()), QStringList{QStringLiteral("外面.rpt=outside")});
    // The :/ path reads the page from the resources built into the program, and the copy on disk
    // must match it byte for byte.
    QFile carried(QStringLiteral(":/ravelo/Navigator/index.htm"));
    QFile page(home.filePath(QStringLiteral("Navigator/index.htm")));
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly) && page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), carried.readAll());

    const QStringList once = tree(home.filePath(QStringLiteral("PrintFormatDJ"))) + tree(bb) + tree(home.filePath(QStringLiteral("Navigator")));
    ASSERT_TRUE(zt::upgradeDatabase(c, &set->system(), zt::upgradeScript(GetParam()), set->programFolder()).ok);
    EXPECT_EQ(tree(home.filePath(QStringLiteral("PrintFormatDJ"))) + tree(bb) + tree(home.filePath(QStringLiteral("Navigator"))), once);
}

TEST_P(UpgradeTest, FailingLineLeavesSchemaDataAndVersionAsTheyWere)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), false);
    db::Connection &c = set->connection();
    makeOlder(c);
    const zt::Catalogue older = zt::readCatalogue(c);
    const QString olderContents = contents(c);
    // The first update succeeds before the second fails, so DWMC shows whether finished work is
    // rolled back. The last line would change DWMC again if the run went on after the error.
    const QStringList script = {QStringLiteral("[DB]"), QStringLiteral("update GG_XTBL set DWMC='改过'"),
                                QStringLiteral("update NO_SUCH_TABLE set A=1"), QStringLiteral("update GG_XTBL set DWMC='又改'")};
    const zt::UpgradeOutcome r = zt::upgradeDatabase(c, &set->system(), script, set->programFolder());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.statement, QStringLiteral("update NO_SUCH_TABLE set A=1"));
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(zt::readCatalogue(c) == older);
    EXPECT_EQ(contents(c), olderContents);
    EXPECT_EQ(zt::readSoftVersion(c), QStringLiteral("Ver17.0101"));
}

TEST_P(UpgradeTest, WindowReportsTheFailingStatementAndOnlyAdminMayLoadAScript)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), false);
    TFormDM dm(set->programFolder());
    dm.OpenSystemDatabase();
    dm.MainConnection.open(set->params());
    ScopedScriptedDialogs dialogs;
    {
        dm.Login.LoginName = QStringLiteral("zhang");
        TFormZT_UpdateDB w;
        // The window is never shown, so isVisible would be false for every button; isHidden tells
        // whether this one was hidden explicitly.
        EXPECT_TRUE(w.findChild<QPushButton *>(QStringLiteral("tbOpen"))->isHidden());
        EXPECT_TRUE(w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->isReadOnly());
    }
    dm.Login.LoginName = QStringLiteral("Admin");
    TFormZT_UpdateDB w;
    EXPECT_FALSE(w.findChild<QPushButton *>(QStringLiteral("tbOpen"))->isHidden());
    // With true as the second argument the button stays hidden even for Admin.
    EXPECT_TRUE(TFormZT_UpdateDB(nullptr, true).findChild<QPushButton *>(QStringLiteral("tbOpen"))->isHidden());
    auto *memo = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    // The line is added after the text the window already holds, so the failure comes at the end
    // of that script. Neither database accepts the trailing word.
    memo->setPlainText(memo->toPlainText() + QStringLiteral("\nalter table BM_SP add JUNK varchar(5) nonsense"));
    dialogs->expectMessage(QStringLiteral("账套升级失败！原因：alter table BM_SP add JUNK"), ui::Button::Ok);
    EXPECT_FALSE(w.tbStartClick());
    // PostgreSQL folds unquoted names to lower case, hence the comparison without regard to case.
    EXPECT_FALSE(dm.MainConnection.columnNames(QStringLiteral("BM_SP")).contains(QStringLiteral("JUNK"), Qt::CaseInsensitive));
}

// Coupon numbers became unique over all batches: an older set holding a
// number twice is named and left as it was; once mended, the index is unique.
TEST_P(UpgradeTest, CouponNumbersHeldTwiceAreNamed)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), false);
    db::Connection &c = set->connection();
    // A plain index takes the place of the present one so that the repeated numbers below can be
    // inserted at all.
    c.exec(QStringLiteral("drop index IX_DJQ_MX_HM"));
    c.exec(QStringLiteral("create index IX_DJQ_MX_HM on DJQ_MX(HM)"));
    // 0001 and 0002 occur in both batches and 0003 once, so exactly two numbers are to be named.
    // The rows for 0002 differ in ZT, which must not excuse the repetition.
    c.exec(QStringLiteral("insert into DJQ_MX(PH,HM,ZT) values('P1','0001',0),('P2','0001',0),('P1','0002',0),"
                          "('P2','0002',1),('P2','0003',0)"));
    const zt::UpgradeOutcome named = zt::upgradeDatabase(c, &set->system(), zt::upgradeScript(GetParam()), set->programFolder());
    EXPECT_FALSE(named.ok);
    EXPECT_EQ(named.error, zt::duplicateValuesText(QStringLiteral("代金券明细"), {QStringLiteral("HM")},
                                                   {QStringLiteral("0001"), QStringLiteral("0002")}));
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from DJQ_MX")).toInt(), 5);
    // Leaves 0001 and 0002 in P1 and 0003 in P2, each held once.
    c.exec(QStringLiteral("delete from DJQ_MX where PH='P2' and HM in ('0001','0002')"));
    const zt::UpgradeOutcome r = zt::upgradeDatabase(c, &set->system(), zt::upgradeScript(GetParam()), set->programFolder());
    ASSERT_TRUE(r.ok) << r.statement.toStdString() << " " << r.error.toStdString();
    // Batch P3 is new and only the number repeats, so the refusal proves that HM is unique by
    // itself and not merely within a batch.
    EXPECT_THROW(c.exec(QStringLiteral("insert into DJQ_MX(PH,HM,ZT) values('P3','0003',0)")), db::DbError);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpgradeTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
