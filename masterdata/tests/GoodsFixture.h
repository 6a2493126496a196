// One account set per kind for a suite, with a data module on it.
#pragma once

#include "core/DMForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

// Gives each parameterised test a new TFormDM on an account set that is created once per database
// kind and kept in a static map until the suite ends. SetUp opens the connection, logs in as admin
// and empties BM_SP, BM_SPLB and GG_IMPORT, so goods and categories never carry over from one test
// to the next, while rows in other tables stay.
class GoodsFixture : public ::testing::TestWithParam<db::Kind> {
protected:
    static void TearDownTestSuite() { sets().clear(); }
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        auto &s = sets()[GetParam()];
        if (!s)
            s = rtest::TestAccountSet::create(GetParam(), false);
        set = s.get();
        dm = std::make_unique<TFormDM>(set->programFolder());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        for (const char *table : {"BM_SP", "BM_SPLB", "GG_IMPORT"})
            c().exec(QStringLiteral("delete from ") + QLatin1String(table));
    }
    // Drops the data module, whose connection is open on the account set, before TearDownTestSuite
    // destroys that set.
    void TearDown() override { dm.reset(); }
    db::Connection &c() { return dm->MainConnection; }
    void addGoods(const QString &bm, const QString &mc, const QString &lb = QStringLiteral("01"), const QString &tm = {})
    {
        // An empty tm is stored as NULL, not as an empty string. JP is just the first three
        // characters of mc, not pinyin.
        c().exec(QStringLiteral("insert into BM_SP(BM,MC,LB,TM,JP,QY_FLAG) values(?,?,?,?,?,'T')"),
                 {bm, mc, lb, tm.isEmpty() ? QVariant() : QVariant(tm), mc.left(3)});
    }

    // Runs body with table renamed away, so that its reads fail, and puts the
    // table back for the suite's next tests.
    template <class F>
    void withoutTable(const QString &table, F body)
    {
        c().exec(QStringLiteral("alter table %1 rename to %1_GONE").arg(table));
        body();
        // A failed ASSERT inside a lambda body only returns from the lambda, so the table still
        // gets its name back.
        c().exec(QStringLiteral("alter table %1_GONE rename to %1").arg(table));
    }

    rtest::TestAccountSet *set = nullptr;
    std::unique_ptr<TFormDM> dm;

private:
    static std::map<db::Kind, std::unique_ptr<rtest::TestAccountSet>> &sets()
    {
        static std::map<db::Kind, std::unique_ptr<rtest::TestAccountSet>> s;
        return s;
    }
};

#define GOODS_KINDS(suite)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(Kinds, suite, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName)
