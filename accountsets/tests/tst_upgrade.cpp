#include "accountsets/Upgrade.h"
#include "accountsets/ZT_UpdateDBForm.h"
#include "core/DMForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using db::Kind;

namespace {

// What a run may change besides the schema: the dictionary copy and the options row.
QString contents(db::Connection &c)
{
    QString out;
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
// of the dictionary copy gone, an older version and empty defaults.
void makeOlder(db::Connection &c)
{
    for (const char *sql : {"drop table KQ_JL", "drop index INDEX_BM_SP_SX04", "alter table BM_SP drop column SX04",
                            "alter table XSD_ZB drop column PJHM", "drop index INDEX_XSD_ZB_ZDR",
                            "delete from GG_TB_MX where TableName='BM_SP'", "update GG_XTBL set SoftVersion='Ver17.0101'",
                            "update GG_XTBL set PageSize1=null"})
        c.exec(QString::fromLatin1(sql));
}

class UpgradeTest : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(UpgradeTest, OlderSetEndsWithTheFreshCatalogueAndASecondRunChangesNothing)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), false);
    db::Connection &c = set->connection();
    const zt::Catalogue fresh = zt::readCatalogue(c);
    const QString freshContents = contents(c);
    makeOlder(c);
    ASSERT_FALSE(zt::readCatalogue(c) == fresh);

    // A line that adds what exists is no error.
    QStringList script = zt::upgradeScript(GetParam());
    ASSERT_FALSE(script.isEmpty());
    script << QStringLiteral("create index INDEX_BM_SP_JP on BM_SP(JP)");
    const zt::UpgradeOutcome r = zt::upgradeDatabase(c, &set->system(), script);
    ASSERT_TRUE(r.ok) << r.statement.toStdString() << " " << r.error.toStdString();
    EXPECT_TRUE(zt::readCatalogue(c) == fresh);
    EXPECT_EQ(contents(c), freshContents);
    EXPECT_EQ(zt::readSoftVersion(c), ProgramVersion());

    const zt::UpgradeOutcome again = zt::upgradeDatabase(c, &set->system(), script);
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_TRUE(zt::readCatalogue(c) == fresh);
    EXPECT_EQ(contents(c), freshContents);
}

TEST_P(UpgradeTest, FailingLineLeavesSchemaDataAndVersionAsTheyWere)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), false);
    db::Connection &c = set->connection();
    makeOlder(c);
    const zt::Catalogue older = zt::readCatalogue(c);
    const QString olderContents = contents(c);
    const QStringList script = {QStringLiteral("[DB]"), QStringLiteral("update GG_XTBL set DWMC='改过'"),
                                QStringLiteral("update NO_SUCH_TABLE set A=1"), QStringLiteral("update GG_XTBL set DWMC='又改'")};
    const zt::UpgradeOutcome r = zt::upgradeDatabase(c, &set->system(), script);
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
        EXPECT_TRUE(w.findChild<QPushButton *>(QStringLiteral("tbOpen"))->isHidden());
        EXPECT_TRUE(w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->isReadOnly());
    }
    dm.Login.LoginName = QStringLiteral("Admin");
    TFormZT_UpdateDB w;
    EXPECT_FALSE(w.findChild<QPushButton *>(QStringLiteral("tbOpen"))->isHidden());
    EXPECT_TRUE(TFormZT_UpdateDB(nullptr, true).findChild<QPushButton *>(QStringLiteral("tbOpen"))->isHidden());
    auto *memo = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    memo->setPlainText(memo->toPlainText() + QStringLiteral("\nalter table BM_SP add JUNK varchar(5) nonsense"));
    dialogs->expectMessage(QStringLiteral("账套升级失败！原因：alter table BM_SP add JUNK"), ui::Button::Ok);
    EXPECT_FALSE(w.tbStartClick());
    EXPECT_FALSE(dm.MainConnection.columnNames(QStringLiteral("BM_SP")).contains(QStringLiteral("JUNK"), Qt::CaseInsensitive));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpgradeTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
