/*
 * Checks that a sale turns into the right receipt bytes and that those bytes, and the cash drawer
 * pulse, reach the right port. A format file supplies title, data and footer lines; fields in them
 * are filled from a header dataset, a dataset of sale lines and lookups in the account set, and
 * the result goes to a port or printer. Recording ports stand in for the devices in most tests,
 * and scripted dialogs catch the messages. Both must exist before the call that prints or kicks.
 * The last tests go through the data module, where settings lead port names to device paths.
 */
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/ReceiptPrint.h"
#include "platform/db/Dataset.h"
#include "platform/devices/RecordingPorts.h"
#include "platform/ini/IniFile.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

using db::Kind;

namespace {

// Expected text is encoded by the same routine that pads receipt fields; width 0 adds no blanks
// and cuts nothing. Because that shares the production encoder, cases about the encoding itself
// spell their bytes out in hex.
QByteArray gbk(const char *utf8)
{
    return core::PadBytes(QString::fromUtf8(utf8), 0, QStringLiteral("L"));
}

// Receipts read their lookups from one account set per kind; the header
// and lines are in-memory datasets shaped like a counter sale.
class ReceiptTest : public ::testing::TestWithParam<Kind> {
protected:
    using Sets = rtest::SuiteAccountSets<ReceiptTest>;
    // The account sets outlive single tests, so they are released once for the suite and not in
    // TearDown.
    static void TearDownTestSuite() { Sets::clear(); }

    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        // Customer T901 carries class T9 and level T9, which is how [dwlb] and [hyjb] find their
        // names through the header's DWBM. Only T0001 gets a goods row and a stock row, so the
        // other two sale lines show what a lookup without a match prints.
        set = &Sets::get(GetParam(), true, [](rtest::TestAccountSet &s) {
            db::Connection &c = s.connection();
            c.exec(QStringLiteral("insert into BM_DWLB(BM,MC) values('T9','零售客户')"));
            c.exec(QStringLiteral("insert into BM_HYJB(BM,MC) values('T9','金卡')"));
            c.exec(QStringLiteral("insert into BM_WLDW(BM,MC,LB,HYJB,WLYE,LJJF,SYJF) values('T901','张三','T9','T9',120.5,300,80)"));
            c.exec(QStringLiteral("insert into HY_CARD(CARD,KHBM,STATE) values('8800123','T901','在用')"));
            c.exec(QStringLiteral("insert into BM_SP(BM,MC,HWBH) values('T0001','苹果','A-01')"));
            c.exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('T1','T0001',17)"));
        });
        header = std::make_unique<db::Dataset>(set->connection(), QStringLiteral("XSD_ZB"), QStringList{QStringLiteral("ID")});
        header->setColumns({"ID", "RQ", "DWBM", "DWMC", "BMBM", "JBRMC", "ZJE", "TJE", "ZZK", "YJS", "WJS", "SK", "ZL"});
        header->appendRow();
        // Values follow the column order given above, since the loop writes by index. The amounts
        // feed computed fields: [zk_add_tj] is ZZK 1 + TJE 0.5 = 1.50, and [qz_prior] is the
        // customer's balance 120.5 less WJS 10.25 = 110.25.
        const QVariantList h = {"2612210101000010001", QDateTime(QDate(2026, 12, 21), QTime(10, 5, 0)), "T901", "张三", "T1",
                                "李四", 35.5, 0.5, 1, 34, 10.25, 50, 16};
        for (int i = 0; i < h.size(); ++i)
            header->setValue(0, i, h.at(i));
        lines = std::make_unique<db::Dataset>(set->connection(), QStringLiteral("XSD_MX"), QStringList{QStringLiteral("ID")});
        lines->setColumns({"SPBM", "SPMC", "SL", "DJ", "JE"});
        addLine("T0001", "苹果", 2, 3.5, 7);
        // The quantity 1.5 shows rounding to 0 decimals, and the name is exactly 14 GBK bytes (six
        // characters of two bytes and two brackets), so it just fills [spmc,14]. The next name has
        // 16 bytes and loses its last character there.
        addLine("T0002", "进口香蕉(特级)", 1.5, 10, 15);
        addLine("T0003", "红富士苹果礼盒装", 1, 13.5, 13.5);
        login.OperatorCode = QStringLiteral("0007");
        login.OperatorName = QStringLiteral("王五");
        host.MachineName = QStringLiteral("POS-01");
        options.QtyDecimals = 0;
        options.PriceDecimals = 2;
        format = std::make_unique<ini::IniFile>(home.file(QStringLiteral("receipt.qvf")));
    }
    void addLine(const char *bm, const char *mc, double sl, double dj, double je)
    {
        const int r = lines->appendRow();
        lines->setValue(r, 0, QString::fromUtf8(bm));
        lines->setValue(r, 1, QString::fromUtf8(mc));
        lines->setValue(r, 2, sl);
        lines->setValue(r, 3, dj);
        lines->setValue(r, 4, je);
    }
    // A new printer is built for each call, so a test may change machine or options after SetUp
    // and the next expansion works with the new values.
    core::ReceiptPrinter printer() { return core::ReceiptPrinter(set->connection(), login, host, machine, options); }
    // The row picks the sale line for fields such as [spmc]; header fields come out the same for
    // any row.
    QByteArray expand(const QString &line, int row = 0) { return printer().expandLine(*header, *lines, row, line); }
    // A block is a Count and keys numbered from 0, so two Footer rows give Count=2, F0 and F1.
    // Count is rewritten with the rows, which lets a test replace a block with a shorter one.
    void writeBlock(const QString &section, QChar prefix, const QStringList &rows)
    {
        format->writeInteger(section, QStringLiteral("Count"), int(rows.size()));
        for (int i = 0; i < rows.size(); ++i)
            format->writeString(section, prefix + QString::number(i), rows.at(i));
    }

    // Declared ahead of format, so it is destroyed after the ini file that lives in it.
    rtest::TempHome home;
    // Not owned: it points into the suite's sets and stays valid until TearDownTestSuite clears
    // them.
    rtest::TestAccountSet *set = nullptr;
    std::unique_ptr<db::Dataset> header, lines;
    core::LoginState login;
    core::HostInfo host;
    core::MachineSettings machine;
    core::AccountSetOptions options;
    std::unique_ptr<ini::IniFile> format;
};

TEST_P(ReceiptTest, FieldsArePaddedAndCutInGbkBytes)
{
    struct Case { const char *line; int row; QByteArray bytes; };
    // Text is padded on the right and cut at the end, while numbers are padded on the left and
    // lose their front: 35.50 in three bytes is ".50". Blanks round a name or width are ignored.
    // Names are case-sensitive, and an unknown one prints as its own text, still padded: [QZ_ALL]
    // gives QZ_ALL and [foo,5] gives "foo" with two blanks.
    const Case cases[] = {
        {"[spmc,10][sl,6]", 0, gbk("苹果      ") + "     2"},
        {"[spmc,10]", 2, gbk("红富士苹果")},                 // six characters keep five
        {"[spmc,3]", 0, QByteArray("\xc6\xbb\xb9")},          // the cut splits a character
        {"[je,8]|[zje,3]|[wjs]", 0, "    7.00|.50|10.25"},    // right-aligned values keep their last bytes
        {"[sl,4][dj,7]", 1, "   2  10.00"},                   // quantity decimals 0: 1.5 rounds away from zero
        {"[ spmc , 6 ]:[QZ_ALL]:[foo,5]", 0, gbk("苹果  :QZ_ALL:foo  ")},
        {"A[id,4]B[spmc", 0, "A2612B[spmc"},                  // an unclosed field ends the expansion
        {"[czybm][czymc,6]@[jqh]", 0, gbk("0007王五  @POS-01")},
        {"[rq]|[dwmc,6]|[jbrmc]", 0, gbk("2026-12-21 10:05:00|张三  |李四")},
        {"[zk_add_tj]|[sk,6]|[zl]", 0, "1.50| 50.00|16.00"},
        {"[hykh,10]|[ljjf]|[syjf]|[qz_all]|[qz_prior]", 0, "8800123   |300|80|120.5|110.25"},
        {"[dwlb]/[hyjb]/[hwbh]/[kcsl]", 0, gbk("零售客户/金卡/A-01/17")},
        {"[hwbh,5]|[kcsl,3]", 1, "     |   "},                // goods without a location or stock row
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.line), c.row), c.bytes) << c.line;

    // Dates read the same from either kind; midnight prints the date alone.
    header->setValue(0, QStringLiteral("RQ"), QStringLiteral("2026-12-21 00:00:00"));
    EXPECT_EQ(expand(QStringLiteral("[rq]")), "2026-12-21");
    header->setValue(0, QStringLiteral("RQ"), QStringLiteral("2026-12-21 08:30:00"));
    EXPECT_EQ(expand(QStringLiteral("[rq]")), "2026-12-21 08:30:00");

    // A zero prints as blanks; a value holding separators is not expanded again.
    lines->setValue(0, QStringLiteral("SL"), 0);
    lines->setValue(0, QStringLiteral("SPMC"), QStringLiteral("[sl]果"));
    EXPECT_EQ(expand(QStringLiteral("[sl,6]|[spmc]")), gbk("      |[sl]果"));
}

// Once the separators are changed, square brackets are plain text. The tail of the expected line
// is [sl] unchanged, then quantity 2 in three bytes, then price 3.50 without a width, which run
// together as "  23.50".
TEST_P(ReceiptTest, OtherSeparatorsExpandEveryField)
{
    machine.ReceiptFieldOpen = QStringLiteral("{");
    machine.ReceiptFieldClose = QStringLiteral("}");
    EXPECT_EQ(expand(QStringLiteral("{spmc,6}[sl]{sl,3}{dj}")), gbk("苹果  [sl]  23.50"));
}

// These names are known as fields but their columns are missing from the header and the lines,
// which is an error. That differs from an unknown name like [foo], which is printed as text.
TEST_P(ReceiptTest, AColumnTheDatasetLacksIsAnError)
{
    EXPECT_THROW(expand(QStringLiteral("[zhj]")), db::DbError);
    EXPECT_THROW(expand(QStringLiteral("[jldw]")), db::DbError);
}

TEST_P(ReceiptTest, ChineseSalePrintsByteExactWithinTheWidth)
{
    format->writeString(QStringLiteral("Public"), QStringLiteral("XPPort"), QStringLiteral("LPT1"));
    // A setting of n gives n + 1 line feeds, so the 1 before the title makes two and the 0 after
    // the footer makes one.
    format->writeInteger(QStringLiteral("Public"), QStringLiteral("KH_BT"), 1);
    format->writeInteger(QStringLiteral("Public"), QStringLiteral("KH_BW"), 0);
    format->writeBool(QStringLiteral("Public"), QStringLiteral("QZ_Auto"), true);
    writeBlock(QStringLiteral("Title"), QLatin1Char('T'), {"水果店销售小票", "单号:[id,26]", "商品          数量   单价   金额"});
    // The widths add up to 14 + 4 + 7 + 7 = 32 bytes, the full paper width. This one format row is
    // printed once for each of the three sale lines.
    writeBlock(QStringLiteral("Data"), QLatin1Char('D'), {"[spmc,14][sl,4][dj,7][je,7]"});
    writeBlock(QStringLiteral("Footer"), QLatin1Char('F'), {"合计:[zje,9] 收款:[sk,7]", "找零:[zl,9] 收银:[czymc,6]"});

    // The recorder must be in place before printing, because it is what keeps the bytes from going
    // to a real device.
    devices::ScopedRecordingPorts ports;
    ScopedScriptedDialogs dialogs;
    ASSERT_TRUE(printer().print(nullptr, *header, *lines, *format));
    ASSERT_EQ(ports->openings().size(), 1u);
    const auto &o = ports->openings().front();
    EXPECT_EQ(o.target.kind, devices::PortKind::Parallel);
    // No device is configured in this test, so LPT1 leads to its default path.
    EXPECT_EQ(o.target.device, QStringLiteral("/dev/lp0"));
    EXPECT_TRUE(o.closed);

    // The order is fixed: opening code, feeds, title, data, footer, feeds, the two bytes that
    // QZ_Auto adds, closing code. The third name is cut to seven characters, and 1.5 shows as 2
    // while its amount stays 15.00.
    const QByteArray expected = QByteArray("\x1c\x26") + "\r\n\r\n" +
                                gbk("水果店销售小票\r\n") +
                                gbk("单号:2612210101000010001       \r\n") +
                                gbk("商品          数量   单价   金额\r\n") +
                                gbk("苹果             2   3.50   7.00\r\n") +
                                gbk("进口香蕉(特级)   2  10.00  15.00\r\n") +
                                gbk("红富士苹果礼盒   1  13.50  13.50\r\n") +
                                gbk("合计:    35.50 收款:  50.00\r\n") +
                                gbk("找零:    16.00 收银:王五  \r\n") + "\r\n" + "\x1b\x69" + "\x1c\x2e";
    EXPECT_EQ(o.bytes, expected);
    // Every printed line fits the 32 bytes of the paper.
    const QByteArray body = o.bytes.mid(2, o.bytes.size() - 6);
    for (const QByteArray &line : body.split('\n'))
        EXPECT_LE(line.size(), 33) << line.toStdString(); // 32 and the CR
    // A receipt that prints without trouble shows no message.
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_P(ReceiptTest, BlankFeedsCountTheSetting)
{
    struct Case { const char *value; int feeds; };
    // The values are written as strings so that "x" can be tried; it reads as 0 and gives one
    // feed. -1 + 1 = 0 gives none. With no blocks in the format, the receipt is just the two runs
    // of feeds between its opening and closing codes.
    for (const Case c : {Case{"0", 1}, Case{"2", 3}, Case{"-1", 0}, Case{"x", 1}}) {
        format->writeString(QStringLiteral("Public"), QStringLiteral("KH_BT"), QString::fromLatin1(c.value));
        format->writeString(QStringLiteral("Public"), QStringLiteral("KH_BW"), QString::fromLatin1(c.value));
        const QByteArray feeds = QByteArray("\r\n").repeated(c.feeds);
        EXPECT_EQ(printer().receiptBytes(*header, *lines, *format), QByteArray("\x1c\x26") + feeds + feeds + "\x1c\x2e")
            << c.value;
    }
}

TEST_P(ReceiptTest, OutputGoesOnlyToPortsAndPrinters)
{
    struct Case { const char *port; const char *printer; devices::PortKind kind; const char *name; };
    // Port names are matched without regard to case and come back normalised, so lpt2 becomes LPT2
    // and USB becomes USB1. The value 驱动 takes its printer from XPPrinter, and an empty target
    // name stands for the default printer. Another value has to be the name of an installed
    // printer, as Kitchen is.
    const Case cases[] = {
        {"COM3", "", devices::PortKind::Serial, "COM3"},
        {"lpt2", "", devices::PortKind::Parallel, "LPT2"},
        {"USB", "", devices::PortKind::Usb, "USB1"},
        {"驱动", "XP58", devices::PortKind::Printer, "XP58"},
        {"驱动", "Gone", devices::PortKind::Printer, ""}, // not installed: the default printer
        {"Kitchen", "", devices::PortKind::Printer, "Kitchen"},
    };
    writeBlock(QStringLiteral("Title"), QLatin1Char('T'), {"x"});
    for (const Case &c : cases) {
        // A new recorder for each case starts with no openings, so the count of 1 below belongs to
        // this case alone.
        devices::ScopedRecordingPorts ports;
        ports->setPrinters({QStringLiteral("XP58"), QStringLiteral("Kitchen")});
        format->writeString(QStringLiteral("Public"), QStringLiteral("XPPort"), QString::fromUtf8(c.port));
        format->writeString(QStringLiteral("Public"), QStringLiteral("XPPrinter"), QString::fromUtf8(c.printer));
        ASSERT_TRUE(printer().print(nullptr, *header, *lines, *format)) << c.port;
        ASSERT_EQ(ports->openings().size(), 1u);
        EXPECT_EQ(ports->openings().front().target.kind, c.kind) << c.port;
        EXPECT_EQ(ports->openings().front().target.name, QString::fromUtf8(c.name)) << c.port;
        EXPECT_TRUE(ports->bytesTo(QString::fromUtf8(c.name)).contains("x\r\n"));
    }
}

TEST_P(ReceiptTest, FailuresAreShownAndNothingIsPrinted)
{
    // The how value selects the step that fails: 0 opening, 1 writing, 2 closing, and -1 none, for
    // a port that is refused by its name. An empty failing name means the default printer.
    struct Case { const char *port; const char *failing; int how; const char *text; };
    const QString file = home.file(QStringLiteral("out.txt"));
    // Kept in a variable because the table stores only the pointer from constData(), which must
    // stay valid through the loop.
    const QByteArray path = file.toUtf8();
    const Case cases[] = {
        {"LPT1", "LPT1", 0, "打印失败！原因：未能打开LPT1端口！"},
        {"COM2", "COM2", 0, "打印失败！原因：未能打开COM2端口！"},
        {"驱动", "", 2, "打印失败！原因：没有正确安装打印机驱动程序！"},
        {"LPT1", "LPT1", 1, "打印失败！原因：LPT1: 写入失败"},
        {path.constData(), "", -1, nullptr},
    };
    for (const Case &c : cases) {
        devices::ScopedRecordingPorts ports;
        const QString failing = QString::fromUtf8(c.failing);
        if (c.how == 0)
            ports->failOpen(failing);
        else if (c.how == 1)
            ports->failWrite(failing);
        else if (c.how == 2)
            ports->failClose(failing);
        format->writeString(QStringLiteral("Public"), QStringLiteral("XPPort"), QString::fromUtf8(c.port));
        // The message for the refused path contains the temporary folder, so it is put together
        // here and the table holds a null text.
        const QString text = c.text ? QString::fromUtf8(c.text)
                                    : QStringLiteral("打印失败！原因：打印端口[") + file + QStringLiteral("]不是COM、LPT、USB端口或打印机名称！");
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(text, QStringLiteral("提示"), ui::Button::Ok);
        EXPECT_FALSE(printer().print(nullptr, *header, *lines, *format)) << c.port;
        // A failed open may leave no record at all, and then the loop checks nothing; whatever was
        // recorded must not count as closed.
        for (const auto &o : ports->openings())
            EXPECT_FALSE(o.closed) << c.port;
    }
    // A file path given as the port must not end up as a file on disk.
    EXPECT_FALSE(QFileInfo::exists(file));

    // A field of a missing column stops the receipt before the port opens.
    devices::ScopedRecordingPorts ports;
    // The loop left the refused file path in XPPort. A valid port is put back so that the missing
    // column is the one thing that can fail.
    format->writeString(QStringLiteral("Public"), QStringLiteral("XPPort"), QStringLiteral("LPT1"));
    writeBlock(QStringLiteral("Footer"), QLatin1Char('F'), {"[zhj]"});
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("打印失败！原因：字段[ZHJ]不存在"), QStringLiteral("提示"), ui::Button::Ok);
    EXPECT_FALSE(printer().print(nullptr, *header, *lines, *format));
    EXPECT_TRUE(ports->openings().empty());
}

// Format lines as the file holds them: blanks round a bare value are not
// part of it, one pair of surrounding quotes keeps them; the editor's way of
// storing a line reads back as typed.
TEST_P(ReceiptTest, FormatLinesKeepQuotedBlanks)
{
    struct Case { const char *stored; const char *printed; };
    // One pair of quotes is removed, and only when the first and last characters are the same
    // quote mark. So "a"b" reads as a"b, while a lone quote or a mixed pair stays in the text. An
    // empty quoted value still prints as a blank line.
    const Case cases[] = {
        {"   [id,4]", "2612"},
        {"\"   [id,4]\"", "   2612"},
        {"'  合计:[zje,6]  '", "  合计: 35.50  "},
        {"\"\"", ""},
        {"\"a\"b\"", "a\"b"},
        {"\"[id,4]", "\"2612"},
        {"'x\"", "'x\""},
    };
    // The file is written byte for byte here, not through IniFile, so the reader meets exactly the
    // stored forms in the table.
    QFile f(home.file(QStringLiteral("lines.qvf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Title]\r\nCount=" + QByteArray::number(int(std::size(cases))) + "\r\n");
    for (int i = 0; i < int(std::size(cases)); ++i)
        f.write("T" + QByteArray::number(i) + "=" + QByteArray(cases[i].stored) + "\r\n");
    f.close();
    ini::IniFile file(f.fileName());
    // KH_BT and KH_BW are absent from this file and behave like 0, hence one feed at either end.
    QByteArray expected("\x1c\x26\r\n");
    for (const Case &c : cases)
        expected += gbk(c.printed) + "\r\n";
    expected += "\r\n\x1c\x2e";
    EXPECT_EQ(printer().receiptBytes(*header, *lines, file), expected);

    // Round trip through the editor's two functions: ReceiptFormatValue makes the stored form and
    // ReceiptFormatLine must give back the typed line. Lines that already start or end with a
    // quote or a blank are the hard ones, because reading strips exactly those.
    for (const char *typed : {"  [spmc]", "[sl]  ", "\"引号\"", "'单'", "普通", "\"", "", " "}) {
        const QString line = QString::fromUtf8(typed);
        format->writeString(QStringLiteral("Data"), QStringLiteral("D0"), core::ReceiptFormatValue(line));
        EXPECT_EQ(core::ReceiptFormatLine(*format, QStringLiteral("Data"), QStringLiteral("D0")), line) << typed;
    }
}

// Widths count the bytes sent: "€" goes as the one byte 0x80; a character
// GBK lacks goes as "?" and the receipt says so once it has printed.
TEST_P(ReceiptTest, BytesAsSentAndCharactersGbkLacks)
{
    lines->setValue(0, QStringLiteral("SPMC"), QStringLiteral("咖啡€"));
    // The two Chinese characters take four bytes and the euro sign one, so three blanks fill the
    // eight.
    EXPECT_EQ(expand(QStringLiteral("[spmc,8]|")), QByteArray("\xbf\xa7\xb7\xc8\x80   |"));
    // The emoji is two UTF-16 units but must become a single "?". The name is then 2 + 2 + 1 = 5
    // bytes and gets three blanks; the next name is 2 + 1 + 1 = 4 and gets four.
    lines->setValue(1, QStringLiteral("SPMC"), QStringLiteral("香蕉😀"));
    lines->setValue(2, QStringLiteral("SPMC"), QStringLiteral("梨•😀"));
    format->writeString(QStringLiteral("Public"), QStringLiteral("XPPort"), QStringLiteral("LPT1"));
    writeBlock(QStringLiteral("Data"), QLatin1Char('D'), {"[spmc,8]"});
    devices::ScopedRecordingPorts ports;
    ScopedScriptedDialogs dialogs;
    // The emoji occurs in two names but is listed once, and characters stand in the order they
    // first appear. The message is a notice, not a failure: print still returns true.
    dialogs->expectMessage(core::outsideGbkMessage(QStringLiteral("😀•")), QStringLiteral("提示"), ui::Button::Ok);
    EXPECT_TRUE(printer().print(nullptr, *header, *lines, *format));
    // The expectation above is built with the same function, so the wording is pinned here
    // separately.
    EXPECT_EQ(core::outsideGbkMessage(QStringLiteral("😀")), QStringLiteral("小票中的字符[😀]不在GBK字符集中，已打印为“?”！"));
    ASSERT_EQ(ports->openings().size(), 1u);
    EXPECT_TRUE(ports->openings().front().bytes.contains(gbk("香蕉?   \r\n")));
    EXPECT_TRUE(ports->openings().front().bytes.contains(gbk("梨??    \r\n")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReceiptTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

TEST(DrawerKick, VariantByTheFirstTwoCharacters)
{
    struct Case { const char *code; QByteArray bytes; };
    // The first two characters are read as a number from 1 to 7, with or without a leading zero;
    // what follows is ignored, as in 03abc. Empty, non-numeric and out-of-range codes fall back to
    // the bytes of variant 4. The lengths are given explicitly because most sequences contain a
    // zero byte, where a plain C string would end.
    const Case cases[] = {
        {"1", QByteArray("\x1b\x70\x07", 3)},
        {"02", QByteArray("\x1b\x70\x00\x11\x08", 5)},
        {"03abc", QByteArray("\x1b\x70\x00\x05\xff", 5)},
        {"4", QByteArray("\x1b\x70\x00\x32\xc8", 5)},
        {"05", QByteArray("\x1b\x70\x00\x3c\xff", 5)},
        {"6", QByteArray("\x1b\x70\x00\x3c\xf0", 5)},
        {"07", QByteArray("\x1b\x70\x00\x64\x96", 5)},
        {"", QByteArray("\x1b\x70\x00\x32\xc8", 5)},
        {"ab", QByteArray("\x1b\x70\x00\x32\xc8", 5)},
        {"99", QByteArray("\x1b\x70\x00\x32\xc8", 5)},
        {"123", QByteArray("\x1b\x70\x00\x32\xc8", 5)}, // 12 is no variant
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::drawerKick(QString::fromLatin1(c.code)), c.bytes) << c.code;
}

TEST(CashDrawer, KicksEveryPortKind)
{
    struct Case { const char *port; const char *code; const char *baud; devices::PortKind kind; const char *name; int rate; QByteArray bytes; };
    // The baud setting is applied to COM ports alone; for other kinds the recorded rate is 0
    // whatever the setting says. COM10 makes sure that port numbers of two digits work.
    const Case cases[] = {
        {"LPT1", "03", "9600", devices::PortKind::Parallel, "LPT1", 0, QByteArray("\x1b\x70\x00\x05\xff", 5)},
        {"USB", "01", "9600", devices::PortKind::Usb, "USB1", 0, QByteArray("\x1b\x70\x07", 3)},
        {"COM2", "", "9600", devices::PortKind::Serial, "COM2", 9600, QByteArray("\x1b\x70\x00\x32\xc8", 5)},
        {"COM10", "07", "2400", devices::PortKind::Serial, "COM10", 2400, QByteArray("\x1b\x70\x00\x64\x96", 5)},
        {"驱动", "x", "9600", devices::PortKind::Printer, "", 0, QByteArray("\x1b\x70\x00\x32\xc8", 5)},
    };
    for (const Case &c : cases) {
        devices::ScopedRecordingPorts ports;
        ScopedScriptedDialogs dialogs;
        core::MachineSettings m;
        m.DrawerPort = QString::fromUtf8(c.port);
        m.DrawerCode = QString::fromLatin1(c.code);
        m.DrawerBaud = QString::fromLatin1(c.baud);
        EXPECT_TRUE(core::openCashDrawer(nullptr, m)) << c.port;
        ASSERT_EQ(ports->openings().size(), 1u) << c.port;
        const auto &o = ports->openings().front();
        EXPECT_EQ(o.target.kind, c.kind) << c.port;
        EXPECT_EQ(o.target.name, QString::fromUtf8(c.name));
        EXPECT_EQ(o.baud, c.rate) << c.port;
        EXPECT_EQ(o.bytes, c.bytes) << c.port;
        EXPECT_TRUE(o.closed);
    }
}

TEST(CashDrawer, FailuresAreShownNeverThrown)
{
    struct Case { const char *port; const char *baud; const char *failing; const char *text; };
    // USB has a message of its own without the usual prefix. The rows with COM2 and abc, no port,
    // a device path, and 指令 without a command are errors in the settings themselves, with no
    // device at fault.
    const Case cases[] = {
        {"LPT1", "9600", "LPT1", "弹出钱箱失败！原因：未能打开LPT1端口！"},
        {"USB", "9600", "USB1", "打印机联机失败！"},
        {"COM2", "9600", "COM2", "弹出钱箱失败！原因：未能打开COM2端口！"},
        {"COM2", "abc", "", "弹出钱箱失败！原因：钱箱波特率[abc]不是合法的整数！"},
        {"驱动", "9600", "", "弹出钱箱失败！原因：没有正确安装打印机驱动程序！"},
        {"", "9600", "", "弹出钱箱失败！原因：没有设置钱箱端口！"},
        {"/dev/lp0", "9600", "", "弹出钱箱失败！原因：钱箱端口[/dev/lp0]无效！"},
        {"指令", "9600", "", "弹出钱箱失败！原因：没有设置钱箱指令！"},
    };
    for (const Case &c : cases) {
        devices::ScopedRecordingPorts ports;
        ports->failOpen(QString::fromUtf8(c.failing));
        // Closing the default printer is set to fail in each case, but it matters only for the 驱动
        // row.
        ports->failClose(QString()); // the default printer
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(QString::fromUtf8(c.text), QStringLiteral("提示"), ui::Button::Ok);
        core::MachineSettings m;
        m.DrawerPort = QString::fromUtf8(c.port);
        m.DrawerBaud = QString::fromLatin1(c.baud);
        EXPECT_FALSE(core::openCashDrawer(nullptr, m)) << c.port;
        // One failure gives one message, with no second report on top of it.
        EXPECT_EQ(dialogs->shown().size(), 1u) << c.port;
    }
}

TEST(CashDrawer, CommandModeRunsTheProgramWithoutAShell)
{
    rtest::TempHome home;
    const QString script = home.file(QStringLiteral("kick.sh"));
    const QString out = home.file(QStringLiteral("args"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes each argument followed by a bar. It fills a temporary file and then
    // renames it, so the polling below cannot see a half-written result.
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(out).toUtf8());
    // Closing flushes the script to disk before it is run.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    devices::ScopedRecordingPorts ports;
    ScopedScriptedDialogs dialogs;
    core::MachineSettings m;
    m.DrawerPort = QStringLiteral("指令");
    const QString marker = home.file(QStringLiteral("injected"));
    // The quoted words must arrive as one argument and ;touch as plain text. A shell would take
    // the semicolon as the end of a command and create the marker file.
    m.DrawerCode = script + QStringLiteral(" \"open drawer\" ;touch ") + marker;
    ASSERT_TRUE(core::openCashDrawer(nullptr, m));
    // The program may still be running when the call returns, so the result is polled for up to
    // ten seconds. If it never appears, opening the file below fails the test.
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(out) && !deadline.hasExpired())
        QThread::msleep(10);
    QFile args(out);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), (QStringLiteral("open drawer|;touch|") + marker + QLatin1Char('|')).toUtf8());
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(ports->openings().empty());

    dialogs->expectMessage(QStringLiteral("弹出钱箱失败！原因：未能运行["), QStringLiteral("提示"), ui::Button::Ok);
    // A program that cannot be started makes the call itself return false and show a message.
    m.DrawerCode = home.file(QStringLiteral("no-such-program"));
    EXPECT_FALSE(core::openCashDrawer(nullptr, m));
}

TEST(DataModuleDevices, PortsLeadToTheDevicesOfDefaultIni)
{
    rtest::TempHome home;
    TFormDM dm(home.path());
    // The entries are written after the data module is built, so they have to be looked up when a
    // port is used. The drawer and the receipt share the same section.
    dm.DefaultIni->writeString(QStringLiteral("Devices"), QStringLiteral("LPT1"), QStringLiteral("/dev/usb/lp3"));
    dm.DefaultIni->writeString(QStringLiteral("Devices"), QStringLiteral("COM2"), QStringLiteral("/dev/ttyUSB0"));
    devices::ScopedRecordingPorts ports;
    ScopedScriptedDialogs dialogs;
    dm.Machine.DrawerPort = QStringLiteral("LPT1");
    ASSERT_TRUE(dm.OpenCashDrawer());

    db::Dataset header(dm.MainConnection, QStringLiteral("XSD_ZB"), {QStringLiteral("ID")});
    header.setColumns({QStringLiteral("DWMC")});
    header.appendRow();
    header.setValue(0, 0, QStringLiteral("张三"));
    db::Dataset lines(dm.MainConnection, QStringLiteral("XSD_MX"), {QStringLiteral("ID")});
    lines.setColumns({QStringLiteral("SL")});
    // The lines dataset has the SL column but no row, so [sl,3] prints three blanks instead of
    // failing.
    EXPECT_EQ(dm.ExpandReceiptLine(header, lines, QStringLiteral("客户:[dwmc,6]|[sl,3]|")), QStringLiteral("客户:张三  |   |"));

    ini::IniFile format(home.file(QStringLiteral("a.qvf")));
    format.writeString(QStringLiteral("Public"), QStringLiteral("XPPort"), QStringLiteral("COM2"));
    ASSERT_TRUE(dm.PrintReceipt(header, lines, format));
    // Both calls go to one recorder in order: the drawer on LPT1 first, then the receipt on COM2.
    ASSERT_EQ(ports->openings().size(), 2u);
    EXPECT_EQ(ports->openings().at(0).target.device, QStringLiteral("/dev/usb/lp3"));
    EXPECT_EQ(ports->openings().at(1).target.device, QStringLiteral("/dev/ttyUSB0"));
}

// The real ports: a device that is missing or cannot be written gives the
// system's messages.
TEST(DataModuleDevices, MissingOrUnwritableDevicesAreReported)
{
    rtest::TempHome home;
    TFormDM dm(home.path());
    const QString missing = home.file(QStringLiteral("lp0"));
    const QString unwritable = home.path(); // a folder cannot be written as a device
    dm.DefaultIni->writeString(QStringLiteral("Devices"), QStringLiteral("LPT1"), missing);
    dm.DefaultIni->writeString(QStringLiteral("Devices"), QStringLiteral("LPT2"), unwritable);
    dm.DefaultIni->writeString(QStringLiteral("Devices"), QStringLiteral("COM2"), missing);
    // No columns or rows are needed, because the format has no blocks and so no field is expanded
    // before the port is opened.
    db::Dataset header(dm.MainConnection, QStringLiteral("XSD_ZB"), {QStringLiteral("ID")});
    db::Dataset lines(dm.MainConnection, QStringLiteral("XSD_MX"), {QStringLiteral("ID")});
    ini::IniFile format(home.file(QStringLiteral("a.qvf")));
    for (const char *port : {"LPT1", "LPT2", "COM2"}) {
        const QString p = QString::fromLatin1(port);
        ScopedScriptedDialogs dialogs;
        // The two messages are queued in the order of the calls below, the receipt first and the
        // drawer second.
        dialogs->expectMessage(QStringLiteral("打印失败！原因：未能打开%1端口！").arg(p), QStringLiteral("提示"), ui::Button::Ok);
        dialogs->expectMessage(QStringLiteral("弹出钱箱失败！原因：未能打开%1端口！").arg(p), QStringLiteral("提示"), ui::Button::Ok);
        format.writeString(QStringLiteral("Public"), QStringLiteral("XPPort"), p);
        EXPECT_FALSE(dm.PrintReceipt(header, lines, format));
        dm.Machine.DrawerPort = p;
        EXPECT_FALSE(dm.OpenCashDrawer());
    }
    // Opening a missing device must not create an ordinary file at its path.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

} // namespace
