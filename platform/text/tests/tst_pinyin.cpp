#include "platform/text/Pinyin.h"

#include <gtest/gtest.h>

namespace {

struct InitialsCase {
    const char *text;
    const char *expected;
};

class PinyinInitials : public ::testing::TestWithParam<InitialsCase> {};

// The lookup stands in for the account set's table; it knows one GBK
// extension character and the full-width comma.
QString lookup(const QString &ch)
{
    if (ch == QStringLiteral("丂"))
        return QStringLiteral("K");
    if (ch == QStringLiteral("，"))
        return QStringLiteral("x");
    return {};
}

TEST_P(PinyinInitials, FollowTheBytesOfTheText)
{
    const InitialsCase c = GetParam();
    EXPECT_EQ(text::pinyinInitials(QString::fromUtf8(c.text), lookup), QString::fromUtf8(c.expected)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, PinyinInitials, ::testing::Values(
    InitialsCase{"青霉素", "QMS"}, InitialsCase{"ABC青", "ABCQ"}, InitialsCase{"青A", "QA"},
    InitialsCase{"a1-b", "a1-b"}, InitialsCase{"", ""}, InitialsCase{"原味薯片", "YWSP"},
    // 参 is read as shen; 啊 and 座 are the first and last letters of level 1
    InitialsCase{"参", "S"}, InitialsCase{"啊座", "AZ"},
    // level 2: 亍 (D8A1) and 鼾 (F7FE)
    InitialsCase{"亍鼾", "CH"}, InitialsCase{"丂Z", "KZ"}, InitialsCase{"甲，乙", "JxY"},
    InitialsCase{"€", ""}));

TEST(PinyinInitial, TrailBytesMatterOnlyWhereALetterBoundaryFalls)
{
    // B1 holds only B characters: any trail byte gives B.
    EXPECT_EQ(text::pinyinInitial(0xB1, 0x41).letter, 'B');
    // B0 holds the A/B boundary: a trail byte outside A1..FE gives nothing.
    EXPECT_EQ(text::pinyinInitial(0xB0, 0x41).kind, text::PinyinAnswer::None);
    EXPECT_EQ(text::pinyinInitial(0xB0, 0xC4).letter, 'A');
    EXPECT_EQ(text::pinyinInitial(0xB0, 0xC5).letter, 'B');
    EXPECT_EQ(text::pinyinInitial(0xF8, 0xA1).kind, text::PinyinAnswer::AskTable);
}

} // namespace
