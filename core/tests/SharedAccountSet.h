// One demonstration account set per kind, shared by the tests of a suite.
#pragma once

#include "testing/TestAccountSet.h"

template <class Suite>
class SharedAccountSet : public ::testing::TestWithParam<db::Kind> {
protected:
    using Sets = rtest::SuiteAccountSets<Suite>;
    static void TearDownTestSuite() { Sets::clear(); }

    // Skips a kind this machine cannot run; true when the test may go on.
    bool openSet()
    {
        if (!rtest::unavailableReason(GetParam()).isEmpty())
            return false;
        set = &Sets::get(GetParam());
        c = &set->connection();
        return true;
    }

    rtest::TestAccountSet *set = nullptr;
    db::Connection *c = nullptr;
};
