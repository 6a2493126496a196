#include "accountsets/SystemDatabase.h"
#include "accountsets/ZT_SetupForm.h"
#include "core/DMForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestDb.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

class SetupFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
        dm = std::make_unique<TFormDM>(home.path());
        dm->OpenSystemDatabase();
    }
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

TEST_F(SetupFormTest, KindTabFollowsTheRowAndCreatesADemoSet)
{
    ScopedScriptedDialogs dialogs;
    TFormZT_Setup w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("账套管理"));
    w.findChild<QPushButton *>(QStringLiteral("btInsert"))->click();
    ASSERT_EQ(w.registry().rows().rowCount(), 1);
    w.registry().setValue(0, QStringLiteral("MC"), QStringLiteral("门店"));

    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    auto *grid = w.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
    // Ticking the server kind shows its tab only.
    grid->model()->setData(grid->model()->index(0, 4), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(w.registry().rows().value(0, QStringLiteral("DBType")).toInt(), 1);
    EXPECT_TRUE(pages->isTabVisible(1));
    EXPECT_FALSE(pages->isTabVisible(0));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("请配置[门店]数据库"));
    grid->model()->setData(grid->model()->index(0, 3), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(1));

    auto *file = w.findChild<QLineEdit *>(QStringLiteral("DBEdit_DBName1"));
    file->setText(QStringLiteral("Shop"));
    emit file->editingFinished();
    EXPECT_EQ(w.registry().rows().value(0, QStringLiteral("DBName1")).toString(), QStringLiteral("Shop"));

    dialogs->expectMessage(QStringLiteral("创建演示数据库成功！"), ui::Button::Ok);
    w.findChild<QPushButton *>(QStringLiteral("btCreate1"))->click();
    EXPECT_TRUE(dm->MainConnection.isOpen());
    EXPECT_TRUE(dm->MainConnection.tableExists(QStringLiteral("GG_XTBL")));
    EXPECT_EQ(dm->MainConnection.params().file, home.file(QStringLiteral("DATA/Shop.db")));
}

TEST_F(SetupFormTest, TypedPasswordIsStoredSealedAndNeverShownBack)
{
    ScopedScriptedDialogs dialogs;
    TFormZT_Setup w;
    w.btInsertClick();
    w.registry().setValue(0, QStringLiteral("DBType"), 1);
    auto *pass = w.findChild<QLineEdit *>(QStringLiteral("DBEdit_UserPass"));
    pass->setText(QStringLiteral("秘密pw"));
    emit pass->editingFinished();
    EXPECT_TRUE(pass->text().isEmpty());
    const QString stored = dm->ZTConnection.scalar(QStringLiteral("select UserPass from GG_ZT")).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("sb1:")));
    EXPECT_FALSE(stored.contains(QStringLiteral("秘密")));
}
