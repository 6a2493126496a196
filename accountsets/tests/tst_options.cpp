#include "accountsets/ZT_QYForm.h"
#include "core/DMForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QSpinBox>
#include <gtest/gtest.h>

using db::Kind;

namespace {

class OptionsTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = rtest::TestAccountSet::create(GetParam(), false);
        dm = std::make_unique<TFormDM>(set->programFolder());
        dm->OpenSystemDatabase();
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
    }
    QVariant option(const char *column)
    {
        return set->connection().scalar(QStringLiteral("select %1 from GG_XTBL").arg(QLatin1String(column)));
    }
    std::unique_ptr<rtest::TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
};

} // namespace

TEST_P(OptionsTest, OfTwoOperatorsEnablingAtOnceOneSucceeds)
{
    set->connection().exec(QStringLiteral("update GG_XTBL set QYBJ='F',QYND=2026,QYYF=1,DQYF=1"));
    ScopedScriptedDialogs dialogs;
    TFormZT_QY first, second;
    ASSERT_FALSE(first.shownEnabled());
    ASSERT_FALSE(second.shownEnabled());
    first.findChild<QSpinBox *>(QStringLiteral("QYYF"))->setValue(3);
    dialogs->expectMessage(QStringLiteral("您确信要[账套启用]吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("账套启用成功！"), ui::Button::Ok);
    EXPECT_TRUE(first.btActionClick());
    dialogs->expectMessage(QStringLiteral("您确信要[账套启用]吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("账套启用失败！原因：账套的启用状态已被其他用户改变。"), ui::Button::Ok);
    EXPECT_FALSE(second.btActionClick());
    EXPECT_TRUE(second.shownEnabled()); // it shows the state written by the first
    EXPECT_EQ(option("QYBJ").toString(), QStringLiteral("T"));
    EXPECT_EQ(option("QYYF").toInt(), 3);
    EXPECT_TRUE(dm->Options.AccountSetEnabled);

    // Cancelling puts the current month back to the first month.
    set->connection().exec(QStringLiteral("update GG_XTBL set DQYF=7"));
    TFormZT_QY third;
    dialogs->expectMessage(QStringLiteral("您确信要[账套取消启用]吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("账套取消启用成功！"), ui::Button::Ok);
    EXPECT_TRUE(third.btActionClick());
    EXPECT_EQ(option("QYBJ").toString(), QStringLiteral("F"));
    EXPECT_EQ(option("DQYF").toInt(), 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OptionsTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
