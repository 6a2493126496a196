#include "platform/text/Pinyin.h"

#include <QStringDecoder>
#include <gtest/gtest.h>
#include <utility>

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

TEST(PinyinInitial, OnlyGb2312CharactersComeFromTheBuiltInTables)
{
    EXPECT_EQ(text::pinyinInitial(0xB1, 0xA1).letter, 'B');
    EXPECT_EQ(text::pinyinInitial(0xB0, 0xC4).letter, 'A');
    EXPECT_EQ(text::pinyinInitial(0xB0, 0xC5).letter, 'B');
    EXPECT_EQ(text::pinyinInitial(0xF8, 0xA1).kind, text::PinyinAnswer::AskTable);
    // GBK extension characters on level-1 and level-2 lead bytes: never the
    // letter of the lead byte, always the account set's table.
    for (const auto &[lead, trail] : {std::pair{0xB1, 0x41}, std::pair{0xB0, 0x41}, std::pair{0xD5, 0x66},
                                     std::pair{0xBD, 0x7A}, std::pair{0xD2, 0x6D}, std::pair{0xD8, 0x40},
                                     std::pair{0xF7, 0xA0}})
        EXPECT_EQ(text::pinyinInitial(lead, trail).kind, text::PinyinAnswer::AskTable) << std::hex << lead << trail;
}

TEST(PinyinInitials, ExtensionCharactersTakeTheTablesLetterOrNone)
{
    // 說 (D566), 絲 (BD7A) and 襪 (D26D) share lead bytes with level-1
    // characters read Z, J and Y.
    const auto table = [](const QString &ch) -> QString {
        if (ch == QStringLiteral("說"))
            return QStringLiteral("S");
        if (ch == QStringLiteral("絲"))
            return QStringLiteral("S");
        return {};
    };
    EXPECT_EQ(text::pinyinInitials(QStringLiteral("說絲襪"), table), QStringLiteral("SS"));
    EXPECT_EQ(text::pinyinInitials(QStringLiteral("說絲襪")), QString());
    EXPECT_EQ(text::pinyinInitials(QStringLiteral("絲襪A"), table), QStringLiteral("SA"));

    // Every GBK character outside GB2312 is asked of the table, and nothing
    // else is: the walk counts the questions.
    QStringDecoder fromGbk("GBK");
    int asked = 0, extension = 0;
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const char bytes[2] = {char(lead), char(trail)};
            const QString ch = fromGbk.decode(QByteArray(bytes, 2));
            if (ch.size() != 1 || ch.at(0) == QChar::ReplacementCharacter)
                continue;
            const bool inGb2312 = trail >= 0xA1;
            extension += inGb2312 ? 0 : 1;
            text::pinyinInitials(ch, [&](const QString &) {
                ++asked;
                return QString();
            });
        }
    EXPECT_EQ(asked, extension);
    EXPECT_GT(extension, 3000);
}

} // namespace
