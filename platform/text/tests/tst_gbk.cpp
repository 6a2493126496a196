#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

// Bytes as they are sent: "€" is the one byte 0x80, a character GBK lacks
// goes as one "?" and is named.
TEST(Gbk, BytesAsSentAndCharactersOutside)
{
    struct Case {
        const char *text;
        int bytes;
        const char *outside;
    } cases[] = {
        {"", 0, ""},          {"abc 12", 6, ""},    {"苹果", 4, ""},         {"€", 1, ""},
        {"A€B", 3, ""},       {"說絲襪", 6, ""},    {"é", 2, ""},            {"😀", 1, "😀"},
        {"红•茶😀•", 7, "•😀"}, {"＃１", 4, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(text::gbkBytes(t), c.bytes);
        EXPECT_EQ(text::toGbk(t).size(), c.bytes);
        EXPECT_EQ(text::outsideGbk(t), QString::fromUtf8(c.outside));
    }
    EXPECT_EQ(text::toGbk(QStringLiteral("€")), QByteArray("\x80"));
}
