// The split dialogs over the caller's header and rows: closing without OK
// puts everything back, a barcode payment taken stays and is not charged twice.
#include "business/AssignJEForm.h"

#include "platform/db/Dataset.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace business;

namespace {

struct Documents {
    db::Connection connection; // never opened: the dialogs stay in memory
    db::Dataset header{connection, QStringLiteral("XSD_ZB"), {QStringLiteral("ID")}};
    db::Dataset rows{connection, QStringLiteral("XSD_JS"), {QStringLiteral("ID"), QStringLiteral("XH")}};

    explicit Documents(double yjs)
    {
        header.setColumns({"ID", "YJS", "ZJE", "SH", "JSFSBM", "JSFSMC", "SK", "ZL", "XJS", "EJS", "WJS", "ZY", "BMBM"});
        header.appendRow();
        header.setValue(0, "ID", "XS-1");
        header.setValue(0, "YJS", yjs);
        header.setValue(0, "WJS", yjs);
        header.setValue(0, "JSFSBM", "09");
        rows.setColumns({"ID", "XH", "BM", "MC", "LX", "JSJE", "SK", "ZL", "DXJF", "PH", "KM1BM", "KM2BM", "KM3BM",
                         "KMBM", "KMQC"});
    }
    double wjs() const { return header.value(0, "WJS").toDouble(); }
};

std::vector<PayMethod> methods()
{
    return {{"01", "现金", KindCash}, {"02", "储值卡", KindCard}, {"05", "支付宝", KindAlipay}, {"09", "多种", KindSeveral}};
}

void type(QTableWidget &grid, int row, const QString &text)
{
    grid.item(row, 2)->setText(text);
}

} // namespace

TEST(AssignJEForms, ReturnSplitClosedWithoutOkPutsTheRowsBack)
{
    Documents d(100);
    const int kept = d.rows.appendRow();
    d.rows.setValue(kept, "BM", "02");
    d.rows.setValue(kept, "MC", "储值卡");
    d.rows.setValue(kept, "JSJE", 30.0);
    d.header.setValue(0, "XJS", 30.0);
    d.header.setValue(0, "WJS", 70.0);
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("[结算金额]合计不能大于[应付]！"), ui::Button::Ok);
    {
        TFormAssignJE1 form(nullptr, d.header, d.rows, methods(), QStringLiteral("XTD_POS"), {});
        auto &grid = *form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
        type(grid, 0, QStringLiteral("120"));
        EXPECT_DOUBLE_EQ(d.wjs(), -20);
        form.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
        EXPECT_EQ(form.result(), 0);
        form.reject();
    }
    ASSERT_EQ(d.rows.rowCount(), 1);
    EXPECT_DOUBLE_EQ(d.rows.value(0, "JSJE").toDouble(), 30);
    EXPECT_DOUBLE_EQ(d.wjs(), 70);

    // OK with one amount leaves that row alone, numbered 1, as the header method.
    d.rows.removeRow(0);
    TFormAssignJE1 form(nullptr, d.header, d.rows, methods(), QStringLiteral("XTD_POS"), {});
    auto &grid = *form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
    ASSERT_EQ(grid.rowCount(), 3);
    type(grid, 1, QStringLiteral("100"));
    form.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(form.result(), 1);
    ASSERT_EQ(d.rows.rowCount(), 1);
    EXPECT_EQ(d.rows.value(0, "XH").toInt(), 1);
    EXPECT_EQ(d.header.value(0, "JSFSBM").toString(), QStringLiteral("02"));
    EXPECT_DOUBLE_EQ(d.wjs(), 0);
    dialogs->verifyAllConsumed();
}

TEST(AssignJEForms, ABarcodePaymentSurvivesClosingAndIsNotTakenTwice)
{
    QTemporaryDir home;
    const QString folder = PaymentProgram::folderUnder(home.path());
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile program(QDir(folder).filePath(PaymentProgram::programName()));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nprintf '<r><retCode>0</retCode></r>' > \"$(dirname \"$0\")/$1PayOut.xml\"\n");
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    Documents d(100);
    SplitContext ctx;
    ctx.programFolder = home.path();
    ScopedScriptedDialogs dialogs;
    dialogs->expectInput(QStringLiteral("请输入付款码："), QStringLiteral("2876"));
    dialogs->expectMessage(QStringLiteral("[支付宝支付]成功！"), ui::Button::Ok);
    {
        TFormAssignJE2 form(nullptr, d.header, d.rows, methods(), CouponOptions{}, {}, ctx);
        form.show();
        auto &grid = *form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
        type(grid, 0, QStringLiteral("30")); // cash
        form.pay(PayService::Alipay);
        EXPECT_DOUBLE_EQ(d.wjs(), 0);
        form.reject();
    }
    // Only the charge stays: 70 on the Alipay row, the cash gone.
    ASSERT_EQ(d.rows.rowCount(), 3);
    EXPECT_DOUBLE_EQ(d.rows.value(2, "SK").toDouble(), 70);
    EXPECT_TRUE(d.rows.value(0, "SK").isNull());
    EXPECT_DOUBLE_EQ(d.wjs(), 30);

    dialogs->expectMessage(QStringLiteral("已支付成功，不能重复支付！"), ui::Button::Ok);
    d.rows.removeRow(2);
    d.rows.removeRow(1);
    d.rows.removeRow(0);
    TFormAssignJE2 again(nullptr, d.header, d.rows, methods(), CouponOptions{}, {}, ctx);
    again.pay(PayService::Alipay);
    dialogs->verifyAllConsumed();
}

class CouponLookup : public ::testing::TestWithParam<db::Kind> {};

TEST_P(CouponLookup, FindsTheNumberWithItsBatch)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam());
    db::Connection &c = set->connection();
    c.exec(QStringLiteral("insert into DJQ_ZB (PH, MC, MZ, QQ, ZQ) values ('P1', 'x', 15, ?, ?)"),
           {QDateTime(QDate(2026, 1, 1), QTime()), QDateTime(QDate(2026, 12, 31), QTime())});
    c.exec(QStringLiteral("insert into DJQ_MX (PH, HM, ZT) values ('P1', 'A1', 1)"));
    const auto found = FindCoupon(c, QStringLiteral("A1"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->ZT, 1);
    EXPECT_DOUBLE_EQ(found->MZ, 15);
    EXPECT_EQ(found->ZQ, QDate(2026, 12, 31));
    EXPECT_FALSE(FindCoupon(c, QStringLiteral("A1' or '1'='1")).has_value());
}

INSTANTIATE_TEST_SUITE_P(Kinds, CouponLookup, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);
