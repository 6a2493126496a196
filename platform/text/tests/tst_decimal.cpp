#include "platform/text/Decimal.h"

#include <gtest/gtest.h>

namespace {

struct RoundCase {
    double value;
    int scale;
    double expected;
};

class RoundHalfAway : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfAway, RoundsTheTypedDecimal)
{
    const RoundCase c = GetParam();
    EXPECT_EQ(text::roundHalfAway(c.value, c.scale), c.expected) << c.value << " to " << c.scale;
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundHalfAway, ::testing::Values(
    RoundCase{0.125, 2, 0.13}, RoundCase{2.675, 2, 2.68}, RoundCase{-0.125, 2, -0.13},
    RoundCase{1.005, 2, 1.01}, RoundCase{0.1 + 0.2, 2, 0.3}, RoundCase{0.1 + 0.2, 16, 0.3},
    RoundCase{9.995, 2, 10.0}, RoundCase{-9.995, 2, -10.0}, RoundCase{0.004, 2, 0.0},
    RoundCase{0.005, 2, 0.01}, RoundCase{12345.5, 0, 12346.0}, RoundCase{-0.5, 0, -1.0},
    RoundCase{1250.0, -2, 1300.0}, RoundCase{49.0, -2, 0.0}, RoundCase{3.0, 2, 3.0},
    RoundCase{0.0, 2, 0.0}, RoundCase{123456789.125, 2, 123456789.13}, RoundCase{1.23456e-7, 6, 0.0},
    RoundCase{5e-7, 6, 1e-6}));

TEST(RoundHalfAway, SumOfManyTenthsRoundsToTheDecimalTotal)
{
    double sum = 0;
    for (int i = 0; i < 1000; ++i)
        sum += 0.1;
    EXPECT_NE(sum, 100.0);
    EXPECT_EQ(text::roundHalfAway(sum, 2), 100.0);
}

} // namespace

namespace {

class RoundHalfEven : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEven, SendsTiesToTheEvenDigit)
{
    const RoundCase c = GetParam();
    EXPECT_EQ(text::roundHalfEven(c.value, c.scale), c.expected) << c.value << " to " << c.scale;
}

// 10.125 is the tax on 101.25 at 10 %: its half cent goes down, 10.135's up;
// anything past the half is no tie.
INSTANTIATE_TEST_SUITE_P(Cases, RoundHalfEven, ::testing::Values(
    RoundCase{10.125, 2, 10.12}, RoundCase{10.135, 2, 10.14}, RoundCase{10.1251, 2, 10.13},
    RoundCase{-10.125, 2, -10.12}, RoundCase{0.5, 0, 0.0}, RoundCase{1.5, 0, 2.0}, RoundCase{2.5, 0, 2.0},
    RoundCase{135.0, 2, 135.0}, RoundCase{9.995, 2, 10.0}, RoundCase{0.004, 2, 0.0},
    RoundCase{101.25 * 10 / 100, 2, 10.12}));

} // namespace
