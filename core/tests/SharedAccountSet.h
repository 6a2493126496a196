// One demonstration account set per kind, shared by the tests of a suite.
#pragma once

#include "testing/TestAccountSet.h"

#include <map>
#include <memory>

template <class Suite>
class SharedAccountSet : public ::testing::TestWithParam<db::Kind> {
protected:
    static std::map<db::Kind, std::unique_ptr<rtest::TestAccountSet>> &sets()
    {
        static std::map<db::Kind, std::unique_ptr<rtest::TestAccountSet>> s;
        return s;
    }
    static void TearDownTestSuite() { sets().clear(); }

    // Skips a kind this machine cannot run; true when the test may go on.
    bool openSet()
    {
        if (!rtest::unavailableReason(GetParam()).isEmpty())
            return false;
        auto &s = sets()[GetParam()];
        if (!s)
            s = rtest::TestAccountSet::create(GetParam(), true);
        set = s.get();
        c = &s->connection();
        return true;
    }

    rtest::TestAccountSet *set = nullptr;
    db::Connection *c = nullptr;
};
