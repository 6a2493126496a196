// A test suite over both kinds that shares one account set per kind for all
// its tests (creating one is the slow part); prepare() runs once per set.
#pragma once

#include "testing/TestAccountSet.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

class AccountSetSuite : public ::testing::TestWithParam<db::Kind> {
protected:
    static void TearDownTestSuite() { sets().clear(); }

    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        auto &s = sets()[GetParam()];
        if (!s) {
            s = rtest::TestAccountSet::create(GetParam(), demo());
            set = s.get();
            prepare();
        }
        set = s.get();
    }
    virtual bool demo() const { return false; }
    virtual void prepare() {}
    db::Connection &c() { return set->connection(); }

    rtest::TestAccountSet *set = nullptr;

private:
    static std::map<db::Kind, std::unique_ptr<rtest::TestAccountSet>> &sets()
    {
        static std::map<db::Kind, std::unique_ptr<rtest::TestAccountSet>> s;
        return s;
    }
};
