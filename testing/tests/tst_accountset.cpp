/*
 * Checks, for SQLite and for PostgreSQL, that account sets do not share data: rows are deleted in
 * one set, then new sets are created and their rows counted.
 */
#include "testing/TestAccountSet.h"

#include <gtest/gtest.h>

using db::Kind;

class TestAccountSetClone : public ::testing::TestWithParam<Kind> {};

// Each set is a clone of the template: a change in one reaches neither the
// template nor the next set.
TEST_P(TestAccountSetClone, EverySetStartsFromTheUntouchedTemplate)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto first = rtest::TestAccountSet::create(GetParam(), true);
    // Counted before the delete, as the yardstick for the second set.
    const int goods = first->connection().scalar(QStringLiteral("select count(*) from BM_SP")).toInt();
    // With zero goods the later comparison would pass without proving anything, so the test stops
    // here.
    ASSERT_GT(goods, 0);
    first->connection().exec(QStringLiteral("delete from BM_SP"));
    first->system().exec(QStringLiteral("delete from TB_ZB"));

    // The first set is still open and emptied at this point, so a shared database or folder would
    // show.
    auto second = rtest::TestAccountSet::create(GetParam(), true);
    EXPECT_NE(second->programFolder(), first->programFolder());
    EXPECT_EQ(second->connection().scalar(QStringLiteral("select count(*) from BM_SP")).toInt(), goods);
    EXPECT_GT(second->system().scalar(QStringLiteral("select count(*) from TB_ZB")).toInt(), 100);

    // Passing false instead of true gives a set without goods.
    auto formal = rtest::TestAccountSet::create(GetParam(), false);
    EXPECT_EQ(formal->connection().scalar(QStringLiteral("select count(*) from BM_SP")).toInt(), 0);
    EXPECT_EQ(formal->kind(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kinds, TestAccountSetClone, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
