// The shared main() of the test executables.
#include "platform/crypto/Secrets.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The source folder (data files the tests compare with) and the folder of
    // the account-set templates, unless the caller chose others.
#ifdef RAVELO_TEST_SOURCE_DIR
    if (qEnvironmentVariableIsEmpty("RAVELO_SOURCE_DIR"))
        qputenv("RAVELO_SOURCE_DIR", RAVELO_TEST_SOURCE_DIR);
#endif
#ifdef RAVELO_TEST_CACHE_DIR
    if (qEnvironmentVariableIsEmpty("RAVELO_TEST_CACHE"))
        qputenv("RAVELO_TEST_CACHE", RAVELO_TEST_CACHE_DIR);
#endif
    // Keeps tests away from the user's own settings and key file.
    QStandardPaths::setTestModeEnabled(true);
    // Password hashing at production cost takes tens of milliseconds each.
    crypto::setLowHashCostForTests(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
