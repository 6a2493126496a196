/*
 * Tries ModalDriver in both outcomes: with a real dialog whose exec it must act in and end, and
 * with an event loop in which no dialog appears.
 */
#include "testing/ModalDriver.h"

#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST(ModalDriver, ActsInsideTheModalLoopAndRejectsWhatItLeavesOpen)
{
    struct Case {
        bool accept;
        int result;
    };
    for (const Case c : {Case{true, QDialog::Accepted}, Case{false, QDialog::Rejected}}) {
        QDialog d;
        d.setWindowTitle(QStringLiteral("窗口"));
        auto *edit = new QLineEdit(&d);
        // Created before exec, which blocks until the dialog closes; the action has to run from
        // inside that loop.
        rtest::ModalDriver driver([&](QDialog &shown) {
            EXPECT_EQ(&shown, &d);
            edit->setText(QStringLiteral("typed"));
            // In the second case nothing closes the dialog here, so exec returns Rejected only
            // because the driver rejects it.
            if (c.accept)
                shown.accept();
        });
        EXPECT_EQ(d.exec(), c.result);
        EXPECT_TRUE(driver.ran());
        EXPECT_EQ(driver.title(), QStringLiteral("窗口"));
        EXPECT_EQ(edit->text(), QStringLiteral("typed"));
    }
}

TEST(ModalDriver, FailsWhenNoModalWindowShowsBeforeTheDeadline)
{
    // Passes only if the block raises exactly one non-fatal failure containing this text. The loop
    // runs 100 ms, well past the 10 ms deadline.
    EXPECT_NONFATAL_FAILURE(
        {
            rtest::ModalDriver driver({}, std::chrono::milliseconds(10));
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        },
        "no modal window showed before the deadline");
}
