// The fingerprint layer: templates as stored text, and the system's reader
// on a machine without a reader.
#include "platform/devices/Fingerprint.h"

#include <gtest/gtest.h>

TEST(FingerprintTemplates, AreUppercaseHexOfTheBytesAndReadBack)
{
    // The leading zero byte shows that each byte keeps both of its digits.
    const QByteArray bytes = QByteArray::fromHex("00ff10ab7f");
    EXPECT_EQ(devices::templateText(bytes), QStringLiteral("00FF10AB7F"));
    EXPECT_EQ(devices::templateBytes(QStringLiteral("00FF10ab7f")), bytes);
    // An odd digit count, a letter outside hex and a space each make the whole text invalid, not
    // just the part after them.
    for (const char *bad : {"0", "0G", "00 FF", "xyz1"})
        EXPECT_TRUE(devices::templateBytes(QString::fromLatin1(bad)).isEmpty()) << bad;
}

TEST(LibfprintReader, WithoutAReaderOpensNoneAndMatchesNothing)
{
    auto reader = devices::makeLibfprintReader();
    if (!reader->load())
        GTEST_SKIP() << "libfprint has no context here";
    devices::ReaderOpening serial;
    serial.deviceType = 1;
    serial.port = 3;
    // A serial device type is refused whether or not a reader is attached.
    EXPECT_NE(reader->open(serial), 0);
    if (reader->open(devices::ReaderOpening{}) == 0) {
        reader->close();
        GTEST_SKIP() << "a real reader is attached";
    }
    QByteArray features;
    EXPECT_NE(reader->getImage(0xffffffff), 0);
    EXPECT_NE(reader->upChar(0xffffffff, 2, features), 0);
    // Two empty templates must not count as equal.
    EXPECT_FALSE(reader->match(QByteArray(), QByteArray()));
    // Closing must be tolerated although no open succeeded.
    reader->close();
}
