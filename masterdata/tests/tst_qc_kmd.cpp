#include "OrgFixture.h"
#include "masterdata/QC_KMDForm.h"

using db::Kind;
using namespace masterdata;

namespace {

class OpeningAccounts : public OrgSuite {
protected:
    void SetUp() override
    {
        OrgSuite::SetUp();
        if (IsSkipped())
            return;
        DM().Login.OperatorCode = QStringLiteral("0001");
        c().exec("delete from QCKMD_MX");
        c().exec("delete from QCKMD_ZB");
        c().exec("delete from BM_KM where BM like '_9%'");
        const char *rows[][6] = {{"1901", "1901", "测试资产", "1", "0", "借"},
                                 {"1901,190101", "190101", "甲", "1901", "1", "借"},
                                 {"2901", "2901", "测试负债", "2", "0", "贷"},
                                 {"3901", "3901", "测试权益", "3", "0", "贷"}};
        for (auto &r : rows)
            c().exec("insert into BM_KM(ID,BM,MC,QC,FL,CC,FX,QY_FLAG) values(?,?,?,?,?,?,?,'T')",
                     {r[0], r[1], QString::fromUtf8(r[2]), QString::fromUtf8(r[2]), r[3], QString(r[4]).toInt(),
                      QString::fromUtf8(r[5])});
    }
    double stored(const char *path, const char *column)
    {
        return value(QStringLiteral("select %1 from QCKMD_MX where KMID=?").arg(column), {path});
    }
};

TEST_P(OpeningAccounts, EnteredSavedRolledUpBalancedAndAudited)
{
    ScopedScriptedDialogs d;
    TFormQC_KMD w;
    w.NewBill();
    const int leaf = w.RowOf("1901,190101");
    ASSERT_GE(leaf, 0);
    // Only leaf accounts take amounts.
    d->expectMessage("非末级科目，不能直接填写数字！", ui::Button::Ok);
    EXPECT_FALSE(w.EnterAmount(w.RowOf("1901"), "NC_JF", "5"));
    EXPECT_TRUE(w.Lines().value(w.RowOf("1901"), "NC_JF").isNull());
    ASSERT_TRUE(w.EnterAmount(leaf, "NC_JF", "5300"));
    ASSERT_TRUE(w.EnterAmount(leaf, "LJ_DF", "300"));
    ASSERT_TRUE(w.EnterAmount(w.RowOf("2901"), "NC_DF", "3000"));
    ASSERT_TRUE(w.EnterAmount(w.RowOf("3901"), "NC_DF", "2000"));
    const TrialBalance t = w.TestBalance(false);
    EXPECT_DOUBLE_EQ(t.assets, 5000);
    EXPECT_DOUBLE_EQ(t.liabilities, 3000);
    EXPECT_DOUBLE_EQ(t.equity, 2000);
    d->expectMessage("恭喜您，期初会计科目余额平衡！", ui::Button::Ok);
    w.TestBalance(true);
    // A balanced document audits without a question; the save goes first.
    d->expectMessage("审核通过成功！", ui::Button::Ok);
    ASSERT_TRUE(w.Audit(true));
    EXPECT_DOUBLE_EQ(stored("1901,190101", "YE_JF"), 5000);
    EXPECT_DOUBLE_EQ(stored("1901", "NC_JF"), 5300);
    EXPECT_DOUBLE_EQ(stored("1", "YE_JF"), 5000);
    EXPECT_DOUBLE_EQ(stored("2", "YE_DF"), 3000);
    EXPECT_EQ(c().scalar("select SH from QCKMD_ZB where ID=?", {w.BillNo()}).toString(), "T");
    EXPECT_EQ(c().scalar("select SHR from QCKMD_ZB where ID=?", {w.BillNo()}).toString(), "管理员");
    // Audited: read-only.
    EXPECT_FALSE(w.EnterAmount(leaf, "NC_JF", "1"));
    d->expectMessage("取消审核成功！", ui::Button::Ok);
    ASSERT_TRUE(w.Audit(false));
    EXPECT_EQ(c().scalar("select SH from QCKMD_ZB where ID=?", {w.BillNo()}).toString(), "F");
    d->verifyAllConsumed();
}

TEST_P(OpeningAccounts, UnbalancedIsReportedAndAuditsOnlyAfterYes)
{
    ScopedScriptedDialogs d;
    TFormQC_KMD w;
    w.NewBill();
    ASSERT_TRUE(w.EnterAmount(w.RowOf("1901,190101"), "NC_JF", "5000"));
    ASSERT_TRUE(w.EnterAmount(w.RowOf("2901"), "NC_DF", "3000"));
    EXPECT_DOUBLE_EQ(w.TestBalance(false).difference, 2000);
    d->expectMessage("期初会计科目余额不平,请认真核对！", ui::Button::Ok);
    w.TestBalance(true);
    d->expectMessage("期初余额不平,您确信要审核通过吗?", ui::Button::No);
    EXPECT_FALSE(w.Audit(true));
    EXPECT_EQ(value("select count(*) from QCKMD_ZB"), 0);
    d->expectMessage("期初余额不平,您确信要审核通过吗?", ui::Button::Yes);
    d->expectMessage("审核通过成功！", ui::Button::Ok);
    EXPECT_TRUE(w.Audit(true));
    EXPECT_EQ(c().scalar("select SH from QCKMD_ZB where ID=?", {w.BillNo()}).toString(), "T");
    d->verifyAllConsumed();
}

INSTANTIATE_TEST_SUITE_P(Kinds, OpeningAccounts, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
