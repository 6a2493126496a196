#include "apps/ProgramApplication.h"
#include "platform/db/DbError.h"
#include "testing/ScriptedDialogs.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(ProgramApplication, ExceptionFromAHandlerIsReportedAndTheLoopGoesOn)
{
    struct Case {
        std::function<void()> raise;
        QString reason;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
        {[] { throw db::DbError(QStringLiteral("连接已断开")); }, QStringLiteral("连接已断开")},
        {[] { throw 42; }, QStringLiteral("未知错误")},
    };
    for (const Case &c : cases) {
        ScopedScriptedDialogs dialogs;
        (*dialogs).expectMessage(QStringLiteral("操作失败！原因：") + c.reason, QStringLiteral("提示："), ui::Button::Ok);
        bool handled = true;
        EXPECT_NO_THROW(handled = deliverReportingExceptions([&]() -> bool {
            c.raise();
            return true;
        }));
        EXPECT_FALSE(handled);
    }
}

TEST(ProgramApplication, ExceptionEscapingTheLoopGivesAFailureCode)
{
    ScopedScriptedDialogs dialogs;
    (*dialogs).expectMessage(QStringLiteral("操作失败！原因：broken"), ui::Button::Ok);
    EXPECT_EQ(runProgramLoop([]() -> int { throw std::logic_error("broken"); }), 1);
    EXPECT_EQ(runProgramLoop([] { return 3; }), 3);
}
