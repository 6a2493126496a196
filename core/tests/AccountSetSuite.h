// A test suite over both kinds that shares one account set per kind for all
// its tests (creating one is the slow part); prepare() runs once per set.
#pragma once

#include "testing/TestAccountSet.h"

#include <gtest/gtest.h>

class AccountSetSuite : public ::testing::TestWithParam<db::Kind> {
protected:
    using Sets = rtest::SuiteAccountSets<AccountSetSuite>;
    static void TearDownTestSuite() { Sets::clear(); }

    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = &Sets::get(GetParam(), demo(), [this](rtest::TestAccountSet &s) {
            set = &s;
            prepare();
        });
    }
    virtual bool demo() const { return false; }
    virtual void prepare() {}
    db::Connection &c() { return set->connection(); }

    rtest::TestAccountSet *set = nullptr;
};
