// The rules without a database: income tax and the line figures, the
// attendance status and preselection, the SMS texts and the notice JSON.
#include "membership/Attendance.h"
#include "membership/PayrollRules.h"
#include "membership/Sms.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <gtest/gtest.h>

using namespace membership;

namespace {

// [0, 1500] 3 %, [1500, 4500] 10 % less 105, and above as the seeds have them.
std::vector<TaxBracket> brackets()
{
    // Each row holds number, lower end, upper end, percentage and the amount taken off. An upper
    // end of 0 means open, as in the last row. The amounts taken off make the brackets meet: at
    // 4500 both 10 % less 105 and 20 % less 555 give 345.
    return {{1, 0, 1500, 3, 0}, {2, 1500, 4500, 10, 105}, {3, 4500, 9000, 20, 555}, {4, 9000, 0, 25, 1005}};
}

// One line of pay with its three expected figures at the end. The text in what also becomes the
// test's name, so it must stay unique once its punctuation is replaced.
struct TaxCase {
    const char *what;
    std::vector<double> pay, deductions;
    bool withTax;
    std::vector<TaxBracket> table;
    double tax, totalDeductions, net;
};

class PayrollTax : public ::testing::TestWithParam<TaxCase> {};

TEST_P(PayrollTax, GivesTheLineFigures)
{
    const TaxCase &c = GetParam();
    const LineFigures f = calculateLine(c.pay, c.deductions, c.withTax, c.table);
    // Compared exactly and not with a tolerance, so calculateLine has to return amounts already
    // rounded to the cent.
    EXPECT_EQ(f.tax, c.tax) << c.what;
    EXPECT_EQ(f.totalDeductions, c.totalDeductions) << c.what;
    EXPECT_EQ(f.net, c.net) << c.what;
}

// In the first case the net is 6200 - 300 - 135 = 5765, and without the tax tick 5900. Rounding to
// the even cent goes both ways: 10.125 drops to 10.12, while 3601.35 gives 101.35 and 10.135 rises
// to 10.14. Pay of 3000 lies under the 3500 allowance and is not taxed. In the last case 5500 is
// taxable but the only bracket ends at 1000, so the tax is 0 and not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayrollTax,
    ::testing::Values(
        // T = 6200 - 300 - 3500 = 2400: 240 - 105.
        TaxCase{"5765", {5000, 1200}, {300}, true, brackets(), 135.00, 435.00, 5765.00},
        TaxCase{"not ticked", {5000, 1200}, {300}, false, brackets(), 0, 300.00, 5900.00},
        // T = 1500 sits in both of the first brackets: the first by its number decides.
        TaxCase{"1500 boundary", {5000}, {}, true, brackets(), 45.00, 45.00, 4955.00},
        // 101.25 × 10 % = 10.125: the half cent goes to the even cent.
        TaxCase{"10.12", {3601.25}, {}, true, {{1, 0, 0, 10, 0}}, 10.12, 10.12, 3591.13},
        TaxCase{"10.14", {3601.35}, {}, true, {{1, 0, 0, 10, 0}}, 10.14, 10.14, 3591.21},
        TaxCase{"below the allowance", {3000}, {}, true, brackets(), 0, 0, 3000},
        TaxCase{"no bracket holds it", {9000}, {}, true, {{1, 0, 1000, 3, 0}}, 0, 0, 9000}),
    [](const auto &info) {
        // GoogleTest takes only letters, digits and underscores in a parameter name, so "10.12"
        // becomes 10_12. The cast is needed because isalnum is undefined for negative char values.
        std::string n;
        for (const char ch : std::string(info.param.what))
            n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

TEST(PayItems, NumberEachKindIntoItsColumnsAndCountHiddenItems)
{
    // Columns are numbered by order within a kind, not by the item's own number: items 1 and 3
    // take F1 and F2, the deductions 2 and 4 take K1 and K2. The third item is hidden and still
    // uses up F2; skipping it would shift the columns of the pay items after it.
    const PayItems items = PayItems::fromList({{1, QStringLiteral("基本工资"), false, true, {}},
                                               {2, QStringLiteral("社保"), true, true, {}},
                                               {3, QStringLiteral("奖金"), false, false, {}},
                                               {4, QStringLiteral("扣款"), true, true, {}}});
    EXPECT_EQ(items.payColumns(), (QStringList{QStringLiteral("F1"), QStringLiteral("F2")}));
    EXPECT_EQ(items.deductionColumns(), (QStringList{QStringLiteral("K1"), QStringLiteral("K2")}));
    // The order is fixed: pay columns come before their total YFXMHJ, and deduction columns and
    // SDS before KCXMHJ.
    EXPECT_EQ(items.lineFields().join(QLatin1Char(',')),
              QStringLiteral("ND,YF,BM,MC,F1,F2,YFXMHJ,K1,K2,SDS,KCXMHJ,SFGZ,FYLX"));
}

// ------------------------------------------------------------ attendance

QDateTime at(const char *hhmmss, int ms = 0)
{
    // The date is the one the tests pass as the working day. The milliseconds are added to the
    // time alone, so a sum past midnight would wrap without moving the date.
    return QDateTime(QDate(2024, 3, 15), QTime::fromString(QString::fromLatin1(hhmmss), QStringLiteral("hh:mm:ss")).addMSecs(ms));
}

// A signing moment and what signStatus should make of it. The column is the field that receives
// the hours and minutes.
struct SignCase {
    SignType type;
    const char *time;
    int ms;
    const char *status, *column;
    int hours, minutes;
    const char *message;
};

class SignStatusCases : public ::testing::TestWithParam<SignCase> {};

TEST_P(SignStatusCases, FollowTheShiftTimes)
{
    const SignCase &c = GetParam();
    // All cases are measured against this shift from 08:30 to 17:30; the two false flags at the
    // end of the call rule out absence and leave.
    const Shift shift{QStringLiteral("1"), QStringLiteral("白班"), QStringLiteral("08:30"), QStringLiteral("17:30")};
    const SignStatus s = signStatus(c.type, shift, QDate(2024, 3, 15), at(c.time, c.ms), false, false);
    EXPECT_EQ(s.status, QString::fromUtf8(c.status)) << c.time;
    EXPECT_EQ(s.column, QString::fromLatin1(c.column)) << c.time;
    EXPECT_EQ(s.hours, c.hours) << c.time;
    EXPECT_EQ(s.minutes, c.minutes) << c.time;
    EXPECT_EQ(s.message, QString::fromUtf8(c.message)) << c.time;
}

// Status follows the exact moment, the figures whole minutes: half a second past 08:30 is already
// late, with 0 hours 0 minutes, and then the message leaves the duration out. Signing out exactly
// at 17:30 still counts as early. Overtime starts at 30 minutes: 17:59 gives 29 and is normal,
// 18:00 gives 30 and is overtime, yet both go into JB. Arriving at 06:15 is 2 hours 15 minutes
// ahead of the shift.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignStatusCases,
    ::testing::Values(SignCase{SignType::In, "08:29:50", 0, "正常", "ZD", 0, 0, "签到成功！\r\n\r\n恭喜您按时上班！"},
                      SignCase{SignType::In, "08:30:00", 500, "迟到", "CD", 0, 0, "签到成功！\r\n\r\n不好意思，您迟到"},
                      SignCase{SignType::In, "08:42:00", 0, "迟到", "CD", 0, 12,
                               "签到成功！\r\n\r\n不好意思，您迟到0小时12分！"},
                      SignCase{SignType::In, "06:15:00", 0, "正常", "ZD", 2, 15,
                               "签到成功！\r\n\r\n恭喜您按时上班！2小时15分！"},
                      SignCase{SignType::Out, "17:59:00", 0, "正常", "JB", 0, 29,
                               "签到成功！\r\n\r\n恭喜您按时下班！0小时29分！"},
                      SignCase{SignType::Out, "18:00:00", 0, "加班", "JB", 0, 30,
                               "签到成功！\r\n\r\n辛苦了，您加班时间为0小时30分！"},
                      SignCase{SignType::Out, "17:30:00", 0, "早退", "ZT", 0, 0, "签到成功！\r\n\r\n不好意思，您早退"},
                      SignCase{SignType::Out, "17:10:00", 0, "早退", "ZT", 0, 20,
                               "签到成功！\r\n\r\n不好意思，您早退0小时20分！"}));

TEST(SignStatusCases, AbsenceAndLeaveTakeNoTimes)
{
    const Shift shift{QStringLiteral("1"), QStringLiteral("白班"), QStringLiteral("08:30"), QStringLiteral("17:30")};
    // 10:00 would be an hour and a half late, but the absence flag decides before the clock is
    // looked at. The empty column means there is no duration to store.
    const SignStatus absent = signStatus(SignType::In, shift, QDate(2024, 3, 15), at("10:00:00"), true, false);
    EXPECT_EQ(absent.status, QStringLiteral("旷工"));
    EXPECT_EQ(absent.message, QStringLiteral("旷工登记成功！"));
    EXPECT_TRUE(absent.column.isEmpty());
    const SignStatus leave = signStatus(SignType::In, shift, QDate(2024, 3, 15), at("10:00:00"), false, true);
    EXPECT_EQ(leave.status, QStringLiteral("请假"));
    EXPECT_EQ(leave.message, QStringLiteral("请假登记成功！"));
}

TEST(ShiftPreselection, TakesTheNearestStartAndTheLaterCodeAmongEquals)
{
    const QDate day(2024, 3, 15);
    std::vector<Shift> shifts{{QStringLiteral("1"), QStringLiteral("早班"), QStringLiteral("08:30"), QStringLiteral("12:00")},
                              {QStringLiteral("2"), QStringLiteral("午班"), QStringLiteral("13:00"), QStringLiteral("17:30")}};
    // The result is an index into the list. Signing in compares with the starts: 13:05 is 5
    // minutes from 13:00 and 275 from 08:30.
    EXPECT_EQ(preselectShift(shifts, SignType::In, day, at("13:05:00")), 1);
    EXPECT_EQ(preselectShift(shifts, SignType::In, day, at("08:00:00")), 0);
    // Signing out compares with the ends: 12:10 is 10 minutes from 12:00. By the starts the second
    // shift would have won, 50 minutes against 220.
    EXPECT_EQ(preselectShift(shifts, SignType::Out, day, at("12:10:00")), 0);
    shifts.push_back({QStringLiteral("3"), QStringLiteral("午班二"), QStringLiteral("13:00"), QStringLiteral("18:00")});
    // Shifts 2 and 3 both start at 13:00, and the later one in the list is taken.
    EXPECT_EQ(preselectShift(shifts, SignType::In, day, at("13:05:00")), 2);
    // Without shifts the answer is -1, which a caller must test before using it as an index.
    EXPECT_EQ(preselectShift({}, SignType::In, day, at("13:05:00")), -1);
}

TEST(ShiftTimes, AreKeptAsHoursAndMinutes)
{
    // Colon, leading zero and surrounding blanks are optional on entry, and the kept form is
    // always hh:mm. Hours or minutes out of range, as in 2400 and 12:60, and unreadable text give
    // an empty string instead of a corrected time.
    const std::pair<const char *, const char *> cases[] = {
        {"08:30", "08:30"}, {"8:30", "08:30"}, {"0830", "08:30"}, {"830", "08:30"}, {" 17:05 ", "17:05"},
        {"2400", ""},       {"12:60", ""},     {"1", ""},         {"abcd", ""},     {"", ""}};
    for (const auto &[typed, kept] : cases)
        EXPECT_EQ(shiftTimeText(QString::fromLatin1(typed)), QString::fromLatin1(kept)) << typed;
}

// -------------------------------------------------------------------- SMS

TEST(SmsRules, MobileNumbers)
{
    for (const char *yes : {"13800138000", "14700000000", "19912345678"})
        EXPECT_TRUE(isMobileNumber(QString::fromLatin1(yes))) << yes;
    // In turn: one digit short, a second digit of 2, one digit too many, nothing at all, and a
    // first digit other than 1.
    for (const char *no : {"1380013800", "12800138000", "138001380001", "", "23800138000"})
        EXPECT_FALSE(isMobileNumber(QString::fromLatin1(no))) << no;
    // The first argument is searched before the second, and the first mobile number found is
    // returned even if more follow.
    EXPECT_EQ(firstMobile(QStringLiteral("13800138000 13900139000"), QStringLiteral("0571-88886666")),
              QStringLiteral("13800138000"));
    // Blanks and the bar both separate numbers, and the landline ahead of the mobile number is
    // passed over.
    EXPECT_EQ(firstMobile(QStringLiteral(""), QStringLiteral("0571-88886666|15800001111")), QStringLiteral("15800001111"));
    EXPECT_TRUE(firstMobile(QStringLiteral("12345"), QStringLiteral("0571")).isEmpty());
}

TEST(SmsRules, ContentEncodesTheGbkBytes)
{
    // A space becomes a plus sign, the marks before it stay as they are, and the tilde is escaped
    // with lowercase hex digits.
    EXPECT_EQ(encodeGbk(QStringLiteral("Aa0!$'()*-._@ ~")), QByteArray("Aa0!$'()*-._@+%7e"));
    // Each of these characters is two bytes in GBK, so each gives two escapes; UTF-8 would give
    // three.
    EXPECT_EQ(encodeGbk(QStringLiteral("中文")), QByteArray("%d6%d0%ce%c4"));
    // The hex digits show which encoder was used: %3d here, %3D from encodeValue below.
    EXPECT_EQ(encodeGbk(QStringLiteral("a&b=c")), QByteArray("a%26b%3dc"));
    // Other values are encoded too, so none can add a key to the query.
    EXPECT_EQ(encodeValue(QStringLiteral("p&w=d")), QByteArray("p%26w%3Dd"));
}

TEST(SmsRules, ContentCheckCountsGbkCharacters)
{
    const QString seventy(70, QChar(0x4e2d));
    // Counts characters and not bytes: 70 Chinese characters take 140 bytes in GBK but count as
    // 70, and "ab中" counts as 3.
    EXPECT_EQ(gbkCharacters(seventy), 70);
    EXPECT_EQ(gbkCharacters(QStringLiteral("ab中")), 3);
    EXPECT_TRUE(contentCheckText(seventy).startsWith(
        QStringLiteral("检查结果：当前短信内容一共包含70个字。移动手机按2条发送；电信和联通手机按1条发送。")));
    // 280 letters and one Chinese character make 281, one above the limit of 280. The result then
    // names the excess in place of the number of messages.
    const QString long281 = QString(280, QLatin1Char('a')) + QStringLiteral("中");
    EXPECT_TRUE(contentCheckText(long281).startsWith(
        QStringLiteral("检查结果：当前短信内容一共包含281个字\r\n\r\n，超出规定长度1个字，需要精简。")));
    // The explanation of the rules closes the text even when the content is too long.
    EXPECT_TRUE(contentCheckText(long281).endsWith(
        QStringLiteral("\r\n\r\n          2.电信和联通手机，短信内容最多280个字，每70个字1条，计费1次。")));
}

TEST(SmsRules, PlaceholdersAreReplacedWhereverTheyStand)
{
    NoticeFigures f;
    f.name = QStringLiteral("王小丽");
    f.sex = QStringLiteral("女");
    f.cardNumber = QStringLiteral("3001002");
    f.companyName = QStringLiteral("华联超市");
    f.amount = 500;
    f.balance = 620.5;
    f.now = QDateTime(QDate(2024, 3, 15), QTime(9, 5, 7));
    // The figures start out as a recharge. The form of address is built from the first character
    // of the name and the sex, 王 and 女士, and amounts drop needless zeros: 500 and 620.5.
    EXPECT_EQ(expandTemplate(defaultRechargeTemplate(), f),
              QStringLiteral("尊敬的王女士，您本次成功充值500元，本次充值时间是2024-03-15 09:05:07，截止本次充值时间，"
                             "您的充值余额为620.5元。【华联超市】"));
    // A placeholder may occur more than once. The card tail is the last four digits, 1002 of
    // 3001002. The purchase amount has no meaning in a recharge, so its placeholder stays in the
    // text.
    EXPECT_EQ(expandTemplate(QStringLiteral("[公司简称][卡号尾号][公司简称][消费金额]"), f),
              QStringLiteral("华联超市1002华联超市[消费金额]"));
    // Now the figures describe a purchase: the same amount of 500 fills the purchase placeholder,
    // and the recharge one is left standing.
    f.recharge = false;
    f.sex = QStringLiteral("男");
    f.points = 12;
    f.remainingPoints = 40;
    // Reads as 先生, 500, 12 and 40 run together, as the template has no separators.
    EXPECT_EQ(expandTemplate(QStringLiteral("[会员称谓][消费金额][本次积分][剩余积分][充值金额]"), f),
              QStringLiteral("先生5001240[充值金额]"));
    // A name in Latin letters is not cut to its first character but used whole.
    f.name = QStringLiteral("Li");
    EXPECT_EQ(expandTemplate(QStringLiteral("[会员姓氏]"), f), QStringLiteral("Li"));
}

TEST(SmsRules, ReplyCodesOfTheSecondGateway)
{
    const char *texts[] = {"验证失败", "短信不足", "操作失败", "非法字符", "内容过多", "号码过多", "频率过快",
                           "号码内容空", "账号冻结", "禁止频繁单条发送", "系统暂定发送", "号码错误", "定时时间格式不对",
                           "账号被锁，10分钟后登录"};
    // Code 101 is the first text and 114 the last, so the list and the loop bounds have to change
    // together.
    for (int code = 101; code <= 114; ++code)
        EXPECT_EQ(replyCodeText(code), QString::fromUtf8(texts[code - 101])) << code;
    // Every other code gives an empty text, 100 as well as unknown ones, so emptiness alone does
    // not tell them apart.
    for (int other : {100, 0, 99, 115, -1})
        EXPECT_TRUE(replyCodeText(other).isEmpty()) << other;
}

TEST(SmsRules, RequestsGoInBatchesOfTheirGateway)
{
    SmsSettings s;
    s.userId = QStringLiteral("corp 1");
    s.userName = QStringLiteral("user");
    s.password = QStringLiteral("p&w");
    QStringList numbers;
    // Eight padded digits after 139 make valid numbers that show their position: number 200 is
    // 13900000200.
    for (int i = 0; i < 250; ++i)
        numbers << QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
    // The first gateway takes at most 100 numbers per request, so 250 become 100, 100 and 50, sent
    // without POST.
    const auto a = sendRequests(s, numbers, QStringLiteral("你好 A"), QStringLiteral("2024-03-15 10:00:00"));
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].numbers, 100);
    EXPECT_EQ(a[2].numbers, 50);
    EXPECT_FALSE(a[0].post);
    // Two encodings meet in one query: account fields go through encodeValue, with %20 for a
    // space, while content and send time use the GBK form with a plus sign and lowercase hex.
    EXPECT_TRUE(a[0].pathAndQuery.startsWith(
        "/?CORPID=corp%201&USERNAME=user&PASSWORD=p%26w&CONTENT=%c4%e3%ba%c3+A&sendtime=2024-03-15+10%3a00%3a00&MOBILE=13900000000,"));
    s.providerType = 1;
    // The second gateway takes 200 numbers per request and is posted. With no send time given, the
    // mobile numbers directly follow the content.
    const auto b = sendRequests(s, numbers, QStringLiteral("hi"), {});
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].numbers, 200);
    EXPECT_EQ(b[1].numbers, 50);
    EXPECT_TRUE(b[0].post);
    // The second batch starts at position 200, so no number is lost or sent twice at the seam.
    EXPECT_TRUE(b[1].pathAndQuery.startsWith("/tx/?uid=corp%201&pwd=p%26w&content=hi&mobile=13900000200,"));
}

TEST(WxNotice, MessagesKeepTheirKeysInOrderAndAllValuesText)
{
    WxSale sale;
    sale.id = QStringLiteral("XS2403150001");
    sale.dept = QStringLiteral("一店");
    sale.date = QDateTime(QDate(2024, 3, 15), QTime(14, 3, 9));
    sale.total = 88.5;
    sale.due = 80;
    sale.paidAtOnce = 80;
    sale.points = 8;
    const QByteArray bytes = wxMessageBytes(wxSaleMessage(QStringLiteral("T1"), QStringLiteral("o-1"), QStringLiteral("您好"),
                                                          QStringLiteral("欢迎\"再\"来"), sale, 120, 300, 280));
    const QString text = QString::fromUtf8(bytes);
    // The space after the colon is part of the expected bytes; the compact form of QJsonDocument
    // would not write it.
    EXPECT_TRUE(text.contains(QStringLiteral("\"bmmc\": \"一店\""))) << qPrintable(text);
    const QStringList keys{"codeId", "openId", "messageType", "version", "first", "djid", "bmmc", "xfsj", "xfje",
                           "yhje", "yjs", "xjs", "bcjf", "czje", "ljjf", "syjf", "remark"};
    // The order is checked on the raw text because QJsonObject sorts its keys. Starting from -1
    // also catches a missing key, since indexOf then returns -1, which is not greater.
    qsizetype last = -1;
    for (const QString &k : keys) {
        const qsizetype at = text.indexOf(QLatin1Char('"') + k + QLatin1Char('"'));
        EXPECT_GT(at, last) << qPrintable(k);
        last = at;
    }
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    // The same number of keys as in the list above, so nothing extra is sent.
    ASSERT_EQ(o.size(), keys.size());
    // Amounts and points have to arrive as JSON strings too, for instance "88.5" and not 88.5.
    for (auto it = o.begin(); it != o.end(); ++it)
        EXPECT_TRUE(it.value().isString()) << qPrintable(it.key());
    EXPECT_EQ(o.value(QStringLiteral("xfsj")).toString(), QStringLiteral("2024-03-15 14:03:09"));
    EXPECT_EQ(o.value(QStringLiteral("xfje")).toString(), QStringLiteral("88.5"));
    EXPECT_EQ(o.value(QStringLiteral("yhje")).toString(), QStringLiteral("0"));
    // The quotation marks inside the remark must be escaped on writing, or the message could not
    // be parsed back.
    EXPECT_EQ(o.value(QStringLiteral("remark")).toString(), QStringLiteral("欢迎\"再\"来"));
    // The recharge message differs in its keys: messageType is "1", and the balance of 620 travels
    // as czye.
    const QJsonObject r = QJsonDocument::fromJson(wxMessageBytes(wxRechargeMessage(
        QStringLiteral("T1"), QStringLiteral("o-1"), QStringLiteral("f"), QStringLiteral("r"), sale.date,
        QStringLiteral("一店"), 500, 620))).object();
    EXPECT_EQ(r.value(QStringLiteral("messageType")).toString(), QStringLiteral("1"));
    EXPECT_EQ(r.value(QStringLiteral("czje")).toString(), QStringLiteral("500"));
    EXPECT_EQ(r.value(QStringLiteral("czye")).toString(), QStringLiteral("620"));
}

TEST(WxNotice, OnlyARetcodeOfZeroIsAFailure)
{
    // Zero marks the failure here, contrary to the usual meaning of a return code. It counts both
    // as a number and as the text "0", and retmsg supplies the reason.
    EXPECT_EQ(wxReplyFailure(R"({"retcode":0,"retmsg":"openId无效"})"), QStringLiteral("发送消息失败，原因：openId无效"));
    EXPECT_EQ(wxReplyFailure(R"({"retcode":"0","retmsg":"x"})"), QStringLiteral("发送消息失败，原因：x"));
    // An empty result means no failure was reported. A missing retcode, text that is not JSON, an
    // empty reply and an array all fall under this, so it is no proof of delivery.
    for (const char *sent : {R"({"retcode":1,"retmsg":"ok"})", R"({"retmsg":"ok"})", "not json", "", "[0]"})
        EXPECT_TRUE(wxReplyFailure(sent).isEmpty()) << sent;
}

} // namespace
