// One account set per kind shared by a suite, with the data module on it.
#pragma once

#include "core/DMForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

// Keeps one account set per kind and a single TFormDM alive across the tests of a suite. Rows
// written by one test are therefore still there for the next, and derived fixtures delete their
// own. SetUp reuses the module while it fits and resets login and rights each time.
class OrgSuite : public ::testing::TestWithParam<db::Kind> {
protected:
    static void TearDownTestSuite()
    {
        // The module goes first, as its connection is open on one of these sets.
        dm().reset();
        sets().clear();
    }
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        auto &s = sets()[GetParam()];
        if (!s)
            s = rtest::TestAccountSet::create(GetParam(), false);
        set = s.get();
        // A change of kind, a closed connection or another program folder calls for a new module.
        // The old one is reset first, so two never exist together.
        if (!dm() || dm()->MainConnection.kind() != GetParam() || !dm()->MainConnection.isOpen() ||
            dm()->programFolder() != set->programFolder()) {
            dm().reset();
            dm() = std::make_unique<TFormDM>(set->programFolder());
            dm()->MainConnection.open(set->params());
        }
        dm()->Login.LoginName = QStringLiteral("admin");
        dm()->Login.OperatorName = QStringLiteral("管理员");
        dm()->Rights = {};
    }
    db::Connection &c() { return dm()->MainConnection; }
    double value(const QString &sql, const QVariantList &params = {}) { return c().scalar(sql, params).toDouble(); }

    rtest::TestAccountSet *set = nullptr;

private:
    static std::map<db::Kind, std::unique_ptr<rtest::TestAccountSet>> &sets()
    {
        static std::map<db::Kind, std::unique_ptr<rtest::TestAccountSet>> s;
        return s;
    }
    static std::unique_ptr<TFormDM> &dm()
    {
        static std::unique_ptr<TFormDM> d;
        return d;
    }
};
