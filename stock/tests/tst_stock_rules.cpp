// The stock documents' arithmetic without a database: the parts' shares of
// a pack, the transfer's cost and difference, and how a stocktake
// terminal's cells read.
#include "stock/KC_CLDService.h"
#include "stock/KC_DBDService.h"
#include "stock/KC_PdzbbService.h"

#include <gtest/gtest.h>

namespace {

TEST(PackSplitRules, SharesGiveTheRemainderToTheFirstPart)
{
    struct Case {
        double amount, packs;
        std::vector<stock::SplitShare> parts;
        std::vector<stock::SplitLine> expected;
    };
    const Case cases[] = {
        // 10.00 over 33.33 / 33.33 / 33.34: 3.33 each, the cent left to line 1
        // (its unit price stays that of 3.33).
        {10, 1, {{1, 33.33}, {1, 33.33}, {1, 33.34}}, {{1, 3.33, 3.34}, {1, 3.33, 3.33}, {1, 3.33, 3.33}}},
        // Three packs of 10.00 split 12/6/6: quantities multiply, the shares of
        // 30.00 are 10.00, 10.00, 10.00 and nothing is left over.
        {30, 3, {{12, 33.33}, {6, 33.33}, {6, 33.34}}, {{36, 0.28, 10.00}, {18, 0.56, 10.00}, {18, 0.56, 10.00}}},
        // A remainder above the sum is taken back from line 1.
        {1, 1, {{1, 50.5}, {1, 50.5}}, {{1, 0.51, 0.49}, {1, 0.51, 0.51}}},
        {0, 2, {{2, 100}}, {{4, 0, 0}}},
    };
    for (const Case &k : cases) {
        const auto got = stock::SplitShares(k.amount, k.packs, k.parts, 2, 2);
        ASSERT_EQ(got.size(), k.expected.size());
        double sum = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].SL, k.expected[i].SL) << k.amount << " part " << i;
            EXPECT_DOUBLE_EQ(got[i].DJ, k.expected[i].DJ) << k.amount << " part " << i;
            EXPECT_DOUBLE_EQ(got[i].JE, k.expected[i].JE) << k.amount << " part " << i;
            sum += got[i].JE;
        }
        EXPECT_NEAR(sum, k.amount, 1e-9);
    }
}

TEST(TransferRules, CostAndDifferenceAreRoundedToMoney)
{
    struct Case {
        double CBJJ, SL, JE, DBCB, DBCE;
    };
    const Case cases[] = {
        {10, 3, 30, 30, 0},          // at cost: no difference
        {2.345, 3, 12, 7.04, 4.96},  // 7.035 rounds half away from zero
        {2.5, -2, -6, -5, -1},       // a negative line moves stock back
        {0, 1, 9.99, 0, 9.99},       // no cost known
    };
    for (const Case &k : cases) {
        const stock::TransferLineCost got = stock::TransferCost(k.CBJJ, k.SL, k.JE);
        EXPECT_DOUBLE_EQ(got.DBCB, k.DBCB) << k.CBJJ << " x " << k.SL;
        EXPECT_DOUBLE_EQ(got.DBCE, k.DBCE) << k.CBJJ << " x " << k.SL;
    }
}

TEST(TerminalFile, CountsAndBarcodesReadAsTheTerminalMeantThem)
{
    struct Count {
        QVariant cell;
        bool ok;
        double count;
    };
    const Count counts[] = {
        {QVariant(), true, 1},                       // an empty cell counts one
        {QVariant(QString()), true, 1},
        {QVariant(QStringLiteral("  ")), true, 1},
        {QVariant(0.0), true, 0},                    // 0 stays 0
        {QVariant(QStringLiteral("0")), true, 0},
        {QVariant(2.5), true, 2.5},
        {QVariant(QStringLiteral(" 12 ")), true, 12},
        {QVariant(QStringLiteral("abc")), false, 0}, // stops the import
        {QVariant(QStringLiteral("1e3")), false, 0},
    };
    for (const Count &k : counts) {
        double got = -99;
        EXPECT_EQ(stock::TerminalCount(k.cell, got), k.ok) << k.cell.toString().toStdString();
        if (k.ok) {
            EXPECT_DOUBLE_EQ(got, k.count) << k.cell.toString().toStdString();
        }
    }
    EXPECT_EQ(stock::texts::badCount(QStringLiteral("abc")), QStringLiteral("[数量]的值[abc]不是合法的数字！"));
    // A 13-digit barcode the sheet stores as a number: its digits, no exponent.
    EXPECT_EQ(stock::TerminalText(QVariant(6901000000011.0)), QStringLiteral("6901000000011"));
    EXPECT_EQ(stock::TerminalText(QVariant(QStringLiteral(" 6901000000011 "))), QStringLiteral("6901000000011"));
    EXPECT_EQ(stock::TerminalText(QVariant(42)), QStringLiteral("42"));
    EXPECT_TRUE(stock::TerminalText(QVariant()).isEmpty());
}

} // namespace
