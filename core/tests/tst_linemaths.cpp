/*
 * Checks the arithmetic behind document lines and the small converters beside it: amounts in
 * Chinese words, ISBN forms, pack splitting and time-based serials. The parameterised suites send
 * a table of inputs and expected results through one function, so a new case is one more row.
 * core::RecalcLine() takes the edited field and derives the remaining values, first on a plain
 * DocLine, then on a dataset row whose writes come back through a signal. The last test takes the
 * same sums through TFormDM, which supplies the decimals from its own settings.
 */
#include "core/LineMaths.h"
#include "platform/db/Dataset.h"

#include <gtest/gtest.h>

using core::DocLine;
using core::LineDecimals;

namespace {

struct LineCase {
    const char *name;
    // Column whose edit is simulated. It decides what is derived and what is kept: editing DJ to 6
    // at PRICE 8 turns ZK into 75, while editing ZK to 80 at PRICE 12.5 turns DJ into 10.
    const char *field;
    bool purchaseSide;
    // Filled by position, in the order of the column header above the cases, so a member inserted
    // into the middle of DocLine shifts the numbers of the rows. Members left off a row take their
    // defaults.
    DocLine in;
    DocLine expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of LineCase. Without it a failure shows the raw bytes of the struct.
std::ostream &operator<<(std::ostream &os, const LineCase &c)
{
    return os << c.name;
}

// Shares its name with the function under test, which is why the calls are written
// core::RecalcLine(). These cases run as Cases/RecalcLine; the plain TEST(RecalcLine, ...) tests
// below do not use this fixture.
class RecalcLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RecalcLine, DerivesTheOtherValues)
{
    const LineCase c = GetParam();
    DocLine l = c.in;
    // At two decimals, 2.675 with discount 50 gives 1.3375 and so DJ 1.34, and HJ 2.68. The double
    // nearest to 2.675 lies slightly below it, so rounding the bare binary value would give 2.67.
    core::RecalcLine(QString::fromLatin1(c.field), l, c.purchaseSide, LineDecimals{2, 2, 2});
    EXPECT_DOUBLE_EQ(l.PRICE, c.expected.PRICE);
    EXPECT_DOUBLE_EQ(l.ZK, c.expected.ZK);
    EXPECT_DOUBLE_EQ(l.DJ, c.expected.DJ);
    // An edited JE works backwards: 30 over SL 4 gives DJ 7.5, and 7.5 over PRICE 10 gives ZK 75.
    // With SL 0 there is no division and both stay. A gift line (ZP) on the sales side has JE 0
    // but keeps HJ, 5 * 10 = 50.
    EXPECT_DOUBLE_EQ(l.JE, c.expected.JE);
    EXPECT_DOUBLE_EQ(l.HJ, c.expected.HJ);
    // SL, SL_DH, YDSL and ZP serve as inputs and are not compared. The gift cases edit SL to 5 and
    // still expect WDSL 0; it is the edit of SL_DH that sets it.
    EXPECT_DOUBLE_EQ(l.WDSL, c.expected.WDSL);
}

//                                    PRICE  ZK    DJ     SL   JE     HJ      SL_DH YDSL WDSL ZP
INSTANTIATE_TEST_SUITE_P(Cases, RecalcLine, ::testing::Values(
    LineCase{"discount", "ZK", false, {12.5, 80, 0, 3, 0, 0}, {12.5, 80, 10, 3, 30, 37.5}},
    LineCase{"listPriceRoundsHalfAway", "PRICE", true, {2.675, 50, 0, 1, 0, 0}, {2.675, 50, 1.34, 1, 1.34, 2.68}},
    LineCase{"unitPriceGivesDiscount", "DJ", false, {8, 100, 6, 2, 0, 0}, {8, 75, 6, 2, 12, 16}},
    LineCase{"unitPriceWithoutListPrice", "DJ", false, {0, 80, 8, 1, 0, 0}, {10, 80, 8, 1, 8, 10}},
    LineCase{"unitPriceWithoutListOrDiscount", "DJ", false, {0, 0, 8, 2, 0, 0}, {0, 0, 8, 2, 16, 0}},
    LineCase{"amountSetsUnitPriceOnly", "JE", false, {10, 100, 10, 4, 30, 40}, {10, 75, 7.5, 4, 30, 40}},
    LineCase{"amountWithoutQuantity", "JE", false, {10, 100, 10, 0, 30, 0}, {10, 100, 10, 0, 30, 0}},
    LineCase{"giftOnSalesSide", "SL", false, {10, 100, 10, 5, 0, 0, 0, 0, 0, true}, {10, 100, 10, 5, 0, 50, 0, 0, 0, true}},
    LineCase{"giftFlagIgnoredOnPurchaseSide", "SL", true, {10, 100, 10, 5, 0, 0, 0, 0, 0, true}, {10, 100, 10, 5, 50, 50, 0, 0, 0, true}},
    LineCase{"arrivedQuantity", "SL_DH", false, {2, 100, 2, 10, 0, 0, 4, 3, 0}, {2, 100, 2, 10, 20, 20, 4, 3, 7}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RecalcLine, SalesAmountsUseTheAmountDecimals)
{
    DocLine l{0, 0, 3.333, 3, 0, 0};
    // 3 * 3.333 is 9.999, and the third value, 0 decimals, makes it 10. Rounding by the first
    // value, 3, would leave 9.999.
    core::RecalcLine(QStringLiteral("SL"), l, false, LineDecimals{3, 2, 0});
    EXPECT_DOUBLE_EQ(l.JE, 10.0);
    // The assignment inside the call yields l itself, so the line is reset and then handed over as
    // the same object.
    core::CalcLineFromDiscount(l = DocLine{9.99, 100, 0, 1}, true, 0, LineDecimals{});
    EXPECT_DOUBLE_EQ(l.DJ, 0.0) << "a discount of 0 leaves the unit price";
}

TEST(RecalcLine, DatasetRowIsGuardedAndOnlyChangedValuesAreWritten)
{
    // This connection is not opened: the dataset gets its columns from setColumns() and its row
    // from appendRow(), in memory.
    db::Connection none;
    db::Dataset lines(none, QStringLiteral("XSD_MX"), {QStringLiteral("ID")});
    lines.setColumns({QStringLiteral("ID"), QStringLiteral("PRICE"), QStringLiteral("ZK"), QStringLiteral("DJ"),
                      QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("HJ")});
    const int row = lines.appendRow();
    lines.setValue(row, QStringLiteral("PRICE"), 20.0);
    lines.setValue(row, QStringLiteral("ZK"), 90.0);
    lines.setValue(row, QStringLiteral("SL"), 2.0);
    // One flag shared by the outer call and the calls from the handler below. It must be true
    // again afterwards, or the next edit of the row would not be recalculated.
    bool guard = true;
    int reentries = 0;
    // Connected after the three starting values are set, so those writes are not counted as
    // reentries.
    QObject::connect(&lines, &db::Dataset::valueChanged, [&](int r, int col) {
        // What a window's field handler does: recalculate on every change.
        core::RecalcLine(lines.columnName(col), lines, r, guard, false, LineDecimals{});
        ++reentries;
    });
    // 20 at 90 percent gives DJ 18, two of them JE 36, and two at the full price HJ 40.
    core::RecalcLine(QStringLiteral("ZK"), lines, row, guard, false, LineDecimals{});
    EXPECT_TRUE(guard);
    EXPECT_DOUBLE_EQ(lines.value(row, QStringLiteral("DJ")).toDouble(), 18.0);
    EXPECT_DOUBLE_EQ(lines.value(row, QStringLiteral("JE")).toDouble(), 36.0);
    EXPECT_DOUBLE_EQ(lines.value(row, QStringLiteral("HJ")).toDouble(), 40.0);
    EXPECT_EQ(reentries, 3) << "DJ, JE and HJ changed, ZK and PRICE were not written";
}

struct WordsCase {
    double amount;
    const char *words;
};

class AmountInWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(AmountInWords, ReadsAsWritten)
{
    EXPECT_EQ(core::AmountInWords(GetParam().amount).toStdString(), GetParam().words) << GetParam().amount;
}

// A run of zeros inside a number reads as one 零, so 10001 is 壹万零壹元整. An amount without 角 and 分
// ends in 整. -0.004 rounds to zero and carries no 负. 9999999999999 is still read, while
// 10000000000000 gives an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, AmountInWords, ::testing::Values(
    WordsCase{0, "零元整"}, WordsCase{0.05, "零伍分"}, WordsCase{0.5, "伍角"}, WordsCase{5.05, "伍元零伍分"},
    WordsCase{20.4, "贰拾元肆角"}, WordsCase{101, "壹佰零壹元整"}, WordsCase{1010, "壹仟零壹拾元整"},
    WordsCase{10000, "壹万元整"}, WordsCase{60000, "陆万元整"}, WordsCase{105000, "壹拾万伍仟元整"},
    WordsCase{10001, "壹万零壹元整"}, WordsCase{100000000, "壹亿元整"}, WordsCase{100010000, "壹亿零壹万元整"},
    WordsCase{-3.5, "负叁元伍角"}, WordsCase{-60000, "负陆万元整"}, WordsCase{0.1 + 0.2, "叁角"},
    WordsCase{123456789.12, "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"}, WordsCase{3.999, "肆元整"},
    // Read as the amount printed beside them: rounded to cents, never through an exponent.
    WordsCase{0.00009, "零元整"}, WordsCase{5.55e-17, "零元整"}, WordsCase{0.004, "零元整"},
    WordsCase{-0.004, "零元整"}, WordsCase{0.125, "壹角叁分"}, WordsCase{2.675, "贰元陆角捌分"},
    WordsCase{0.995, "壹元整"}, WordsCase{1e15, ""}, WordsCase{10000000000000.0, ""},
    WordsCase{9999999999999.0, "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元整"},
    // A zero 万 group after 亿 keeps the 零 before what follows.
    WordsCase{100001000, "壹亿零壹仟元整"}, WordsCase{1000000001, "壹拾亿零壹元整"},
    WordsCase{1010000000, "壹拾亿壹仟万元整"}, WordsCase{100000001.5, "壹亿零壹元伍角"}));

// Serves both directions; an empty out means that the input is refused.
struct IsbnCase {
    const char *in;
    const char *out;
};

class Isbn13To10 : public ::testing::TestWithParam<IsbnCase> {};
TEST_P(Isbn13To10, Converts)
{
    EXPECT_EQ(core::Isbn13To10(QString::fromLatin1(GetParam().in)).toStdString(), GetParam().out);
}
// The ISBN-10 check digit weighs the nine digits 10 down to 2 and completes the sum to a multiple
// of 11. 730215549 sums to 192, remainder 5, so the digit is 6. Remainder 1 would need 10, written
// X, and remainder 0 gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, Isbn13To10, ::testing::Values(
    IsbnCase{"9787302155492", "7302155496"}, IsbnCase{" 9780306406157 ", "0306406152"},
    IsbnCase{"9781000000061", "1000000060"}, /* remainder 0 */ IsbnCase{"9781000000016", "100000001X"}, /* remainder 1 */
    IsbnCase{"978730215549", ""}, IsbnCase{"97873021554921", ""}, IsbnCase{"978730215A492", ""},
    // Only a 978 number with its check digit has an ISBN-10.
    IsbnCase{"9787302155490", ""}, /* bad check digit */ IsbnCase{"9791034303311", ""}, /* 979 */
    IsbnCase{"6901234567892", ""}, IsbnCase{"6951234567897", ""} /* goods barcodes */));

class Isbn10To13 : public ::testing::TestWithParam<IsbnCase> {};
TEST_P(Isbn10To13, Converts)
{
    EXPECT_EQ(core::Isbn10To13(QString::fromLatin1(GetParam().in)).toStdString(), GetParam().out);
}
// The EAN check digit weighs the digits 1 and 3 in turn: 978730215549 sums to 118, so 2 completes
// it to 120. 9789780001 shows that the length, not a leading 978, tells the two forms apart.
INSTANTIATE_TEST_SUITE_P(Cases, Isbn10To13, ::testing::Values(
    IsbnCase{"7-302-15549-6", "9787302155492"}, IsbnCase{"0306406152", "9780306406157"},
    IsbnCase{"7000000074", "9787000000070"}, /* sum a multiple of 10 */ IsbnCase{"100000001x", "9781000000016"},
    IsbnCase{"9787302155492", "9787302155492"}, /* already the 13-digit form */
    IsbnCase{"730215549", ""}, IsbnCase{"73021554X7", ""}, IsbnCase{"7-302-15549-7", ""}, /* bad check digit */
    IsbnCase{"9787302155490", ""},
    // Registration groups that begin with the EAN prefix themselves.
    IsbnCase{"9789780001", "9789789780006"}, IsbnCase{"978-978-000-6", ""}));

TEST(SplitPackQty, WholePacksAndLooseUnits)
{
    EXPECT_DOUBLE_EQ(core::SplitPackQty(25, 12).packs, 2);
    EXPECT_DOUBLE_EQ(core::SplitPackQty(25, 12).loose, 1);
    // Packs are cut towards zero: -25 / 12 is -2, where rounding down would give -3.
    EXPECT_DOUBLE_EQ(core::SplitPackQty(-25, 12).packs, -2);
    // A pack size of 0 means there is nothing to divide by, so the whole quantity stays loose.
    EXPECT_DOUBLE_EQ(core::SplitPackQty(25, 0).packs, 0);
    EXPECT_DOUBLE_EQ(core::SplitPackQty(25, 0).loose, 25);
}

TEST(TimeSerial, TimeThenFiveDigits)
{
    EXPECT_EQ(core::TimeSerial(42, QTime(14, 35)), 143500042);
    // Hours and minutes come first, then the last five digits of the number: 1234567 is cut to
    // 34567, and 9:05 loses its leading zero because the result is a number. In the case above, 42
    // is padded to 00042.
    EXPECT_EQ(core::TimeSerial(1234567, QTime(9, 5)), 90534567);
}

} // namespace

#include "core/DMForm.h"

#include <QTemporaryDir>

namespace {

TEST(DataModuleLines, UseTheAccountSetsDecimals)
{
    // Declared before dm so that the folder outlives the data module working in it.
    QTemporaryDir home;
    TFormDM dm(home.path());
    // Three different values, so that a mix-up between price, discount and amount decimals can
    // show in the results.
    dm.Options.PriceDecimals = 3;
    dm.Options.DiscountDecimals = 1;
    dm.Machine.AmountDecimals = 0;
    db::Dataset lines(dm.MainConnection, QStringLiteral("XSD_MX"), {QStringLiteral("ID")});
    lines.setColumns({QStringLiteral("ID"), QStringLiteral("PRICE"), QStringLiteral("ZK"), QStringLiteral("DJ"),
                      QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("HJ")});
    const int row = lines.appendRow();
    lines.setValue(row, QStringLiteral("PRICE"), 3.0);
    lines.setValue(row, QStringLiteral("SL"), 3.0);
    dm.CalcLineFromDiscount(lines, row, false, 33.33);
    EXPECT_DOUBLE_EQ(lines.value(row, QStringLiteral("DJ")).toDouble(), 1.0); // 0.9999 to three places
    EXPECT_DOUBLE_EQ(lines.value(row, QStringLiteral("JE")).toDouble(), 3.0);
    lines.setValue(row, QStringLiteral("DJ"), 2.0);
    dm.CalcDiscountFromPrice(lines, row, false);
    // 2 over 3 is 66.666... percent, cut to the one discount decimal set above.
    EXPECT_DOUBLE_EQ(lines.value(row, QStringLiteral("ZK")).toDouble(), 66.7);
    EXPECT_EQ(dm.AmountInWords(60000), QStringLiteral("陆万元整"));
}

} // namespace
