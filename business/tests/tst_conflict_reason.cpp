// A stale window's conflict in the kind's own words: two voucher windows on
// one voucher; the second audits after the first audited, or saves after
// the first changed it, and is told the voucher's reason.
#include "business/DocumentForm.h"
#include "core/tests/SharedAccountSet.h"
#include "platform/db/DbError.h"
#include "testing/ScriptedDialogs.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Empties the voucher tables and stores one unaudited voucher V1 with two lines that balance, 5
// debit against 5 credit. Every window made by window() shares the one session but has a service
// of its own, and so its own reading of V1.
class ConflictReason : public SharedAccountSet<ConflictReason> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        for (const char *t : {"JZPZ_ZB", "JZPZ_MX"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        c->exec(QStringLiteral("insert into JZPZ_ZB(ID,RQ,PZZ,FJS,ZDR,SH,DJLX) values('V1',?,'记',1,'张三','F','SG')"),
                {c->toDb(QDateTime(QDate(2024, 3, 1), QTime()))});
        c->exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KMBM,KMQC,JFJE,DFJE) values('V1',1,'a','1001','1001','现金',5,0),"
                               "('V1',2,'a','5001','5001','收入',0,5)"));
        session.connection = c;
        session.login.LoginName = QStringLiteral("admin");
        session.login.OperatorName = QStringLiteral("张三");
    }
    // Setting the text does not open the voucher; Edit_IDExit, the step of leaving the number
    // field, does.
    std::unique_ptr<business::TFormDocument> window()
    {
        auto w = std::make_unique<business::TFormDocument>(
            std::make_unique<business::DocumentService>(*business::documentKindInfo(QStringLiteral("JZPZ")), session));
        w->Edit_ID->setText(QStringLiteral("V1"));
        w->Edit_IDExit();
        return w;
    }
    business::DocumentSession session;
};

TEST_P(ConflictReason, StaleVoucherWindowIsToldTheVouchersReason)
{
    const QString reason = QStringLiteral("该凭证已被他人修改，请重新打开！");
    // Pins the reason in the kind's own entry first, so a later failure points at the window and
    // not at the wording.
    ASSERT_EQ(business::documentKindInfo(QStringLiteral("JZPZ"))->conflictText, reason);
    ScopedScriptedDialogs dialogs;
    // Both windows must read V1 before either audits. That makes b's copy stale once a has
    // audited.
    auto a = window(), b = window();
    ASSERT_TRUE(a->service().isOpen());
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    a->AuditBill(1);
    dialogs->expectMessage(QStringLiteral("审核通过失败！"), ui::Button::Ok);
    EXPECT_FALSE(b->AuditBill(1));
    EXPECT_TRUE(dialogs->shown().back().text.contains(reason)) << dialogs->shown().back().text.toStdString();
    // The kind has its own reason, so the general conflict text must not appear beside it.
    EXPECT_FALSE(dialogs->shown().back().text.contains(db::conflictText()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConflictReason, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
