#include "platform/text/Decimal.h"

#include <gtest/gtest.h>
#include <stdexcept>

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

namespace {

using text::Decimal;

// The cuts, sums and quotients of amounts that binary doubles get wrong:
// each case is the decimal answer.
TEST(DecimalRule, CutsSumsAndQuotientsAreThoseOfTheDecimals)
{
    // Points: Trunc(amount × 100 points a yuan).
    for (const auto &[amount, points] : {std::pair{0.29, 29LL}, {0.57, 57LL}, {1.15, 115LL}, {2.01, 201LL}, {100.0, 10000LL}})
        EXPECT_EQ(text::truncProduct(amount, 2, 100, 4), points) << amount;
    // Times a threshold is reached, and packs.
    EXPECT_EQ(text::wholeTimes(69.30, 9.90, 2), 7);
    EXPECT_EQ(text::wholeTimes(0.3, 0.1, 4), 3);
    EXPECT_EQ(text::wholeTimes(-0.3, 0.1, 4), -3) << "toward zero";
    EXPECT_EQ(Decimal::of(-2.5, 1).floored(), -3);
    // A sum of line amounts reaching a threshold.
    text::DecimalSum sum(2);
    sum.add(46.66).add(24.32).add(29.02);
    EXPECT_EQ(sum.value(), Decimal::of(100, 2));
    EXPECT_EQ(sum.toDouble(), 100.0);
    EXPECT_TRUE(text::atLeast(0.1 + 0.2, 0.3, 2));
    // One rounding of a quotient and of a product-quotient.
    EXPECT_EQ(Decimal::divide(Decimal::of(0.35, 2), Decimal::of(2, 0), 2).toDouble(), 0.18);
    EXPECT_EQ(Decimal::mulDiv(Decimal::of(1.005, 3), Decimal::of(3, 0), Decimal::of(1, 0), 2).toDouble(), 3.02);
    EXPECT_EQ(Decimal::mulDiv(Decimal::of(-10, 2), Decimal::of(1, 0), Decimal::of(3, 0), 2).toDouble(), -3.33);
    EXPECT_EQ(Decimal::divide(Decimal::of(2, 0), Decimal::of(3, 0), 2).toDouble(), 0.67);
    // Scales: an operand at its scale, a rate as typed.
    EXPECT_EQ(Decimal::of(2.675, 2).text(), "2.68");
    EXPECT_EQ(Decimal::of(-0.125, 2).text(), "-0.13");
    EXPECT_EQ(Decimal::of(0.1 + 0.2, 4).text(), "0.3000");
    EXPECT_EQ(Decimal::exact(0.5).text(), "0.5");
    EXPECT_EQ(Decimal::exact(100).text(), "100");
    EXPECT_EQ((Decimal::of(1.5, 1) * Decimal::of(0.25, 2)).text(), "0.375");
    EXPECT_EQ(Decimal::of(7.125, 3).roundedTo(2).text(), "7.13");
    EXPECT_EQ(Decimal::of(7.125, 3).truncatedTo(2).text(), "7.12");
    EXPECT_EQ(Decimal::of(-7.125, 3).flooredTo(2).text(), "-7.13");
    EXPECT_THROW(Decimal::of(1e300, 2), std::range_error);
    EXPECT_THROW(Decimal::divide(Decimal::of(1, 0), Decimal::of(0, 0), 2), std::domain_error);
}

// Every cent amount from 0.01 to 100.00 read back as itself.
TEST(DecimalRule, EveryCentIsItsOwnDecimal)
{
    for (int c = 1; c <= 10000; ++c) {
        const double v = c / 100.0;
        ASSERT_EQ(Decimal::of(v, 2), Decimal::units(c, 2)) << v;
        ASSERT_EQ(Decimal::units(c, 2).toDouble(), v);
        ASSERT_EQ(text::truncProduct(v, 2, 100, 4), c) << v;
    }
}

} // namespace
