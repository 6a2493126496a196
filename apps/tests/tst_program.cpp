/*
 * Checks how the outer layer of the program turns an escaping exception into a message box and a
 * result, and what the shipped program files contain. Two tests throw from a callable and expect
 * the scripted message plus a fallback: false for an event, 1 for the whole loop. The last test
 * looks first at the reader in use and then at the raw bytes of the program files.
 */
#include "apps/ProgramApplication.h"
#include "core/StartUp.h"
#include "platform/db/DbError.h"
#include "testing/ScriptedDialogs.h"
#include "testing/devices/ScriptedFingerprint.h"

#include <QFile>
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
        // Begins as true, so the false expected below can only come from the call itself: the
        // raise leaves the lambda before its return.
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
    // A loop that ends by itself keeps its own code; 3 is used because it differs from the failure
    // code 1.
    EXPECT_EQ(runProgramLoop([] { return 3; }), 3);
}

// A reader that accepts every finger or every card stands in for a check of
// who someone is: the programs carry none, whatever the environment says.
TEST(ShippedPrograms, CarryNoStandInReader)
{
    qputenv("RAVELO_FINGERPRINT", "scripted");
    core::installDialogsFromEnvironment();
    // Removed again at once, so that later tests in this process do not inherit the setting.
    qunsetenv("RAVELO_FINGERPRINT");
    EXPECT_EQ(dynamic_cast<devices::ScriptedFingerprintReader *>(&devices::fingerprintReader()), nullptr);
    for (const QString &path : QStringLiteral(RAVELO_PROGRAM_FILES).split(QLatin1Char('|'))) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
        const uchar *bytes = f.map(0, f.size());
        ASSERT_NE(bytes, nullptr);
        const QByteArrayView all(reinterpret_cast<const char *>(bytes), f.size());
        for (const char *name : {"ScriptedFingerprintReader", "ScriptedCardReaders", "RAVELO_FINGERPRINT"})
            EXPECT_EQ(all.indexOf(QByteArrayView(name)), -1) << qPrintable(path) << " holds " << name;
    }
}
