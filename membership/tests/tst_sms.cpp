// The SMS gateways and the notice service against a stand-in server on
// this machine: what each request carries, every reply code, failures,
// time-outs and redirects; the notices of members; the stored password.
#include "MembershipFixture.h"
#include "membership/SendSMS_OptionForm.h"
#include "membership/Sms.h"
#include "core/Passwords.h"
#include "platform/crypto/Secrets.h"
#include "platform/db/Dataset.h"
#include "testing/ScriptedDialogs.h"
#include "testing/StandInHttp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QStringEncoder>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace membership;

namespace {

// Each test gets its own two gateways and notice server, whose addresses reach the code under test
// through Install.ini. prepare then writes an account of provider type 1, so a test that doesn't
// call account(0) talks to gatewayB. Replies are queued before a call and the requests looked at
// after it, while dialogs holds the boxes that must appear.
class Sms : public MembershipFixture<Sms> {
protected:
    void beforeDataModule() override
    {
        QFile f(home.file(QStringLiteral("Install.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        // Declared after f and so destroyed before it: the destructor flushes the text while the
        // file is still open.
        QTextStream out(&f);
        out << "[Install]\nSmsGatewayA=" << gatewayA.baseUrl() << "\nSmsGatewayB=" << gatewayB.baseUrl()
            << "/\nNoticeServiceURL=" << notices.baseUrl() << "\nHttpTimeoutSec=1\nUserAgent=RaveloTest/1\n";
    }
    void prepare() override
    {
        SMS_ResetState();
        account(1);
        c->exec(QStringLiteral("delete from HY_CARD"));
        c->exec(QStringLiteral("delete from BM_WLDW where BM like 'M%'"));
        // These values come back later: 620.5 as the balance in the SMS and as czje in the WeChat
        // post, 女 as the title 女士, and o-1 as the openId.
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,XB,SJ,CARD_YE,LJJF,SYJF,OpenId,QY_FLAG) "
                               "values('M001','王小丽',3,'女','13800138000',620.5,300,280,'o-1','T')"));
    }
    void TearDown() override { SMS_ResetState(); }
    // Type 0 makes the sends go to gatewayA, type 1 to gatewayB. The default password has an & in
    // it, a character that would end the parameter if it went into a query unescaped.
    void account(int type, const QString &password = QStringLiteral("p&w"))
    {
        SmsSettings s;
        s.userId = QStringLiteral("corp1");
        s.userName = QStringLiteral("user");
        s.password = password;
        s.providerType = type;
        writeSmsSettings(*dm->DefaultIni, s);
        SMS_ResetState();
    }
    // Way 1 sends without asking, way 2 asks first; under way 1 an empty template sends nothing.
    void notices_(int way, const QString &templ)
    {
        dm->DefaultIni->writeInteger(QStringLiteral("SMS"), QStringLiteral("SendWay1"), way);
        dm->DefaultIni->writeString(QStringLiteral("SMS"), QStringLiteral("Content1"), templ);
        SMS_ResetState();
    }
    // Takes one parameter out of a request target and undoes the form encoding. Plus signs become
    // spaces before the percent escapes are decoded, since a %2B decoded first would turn into a
    // space as well. For example content=%BB%E1%D4%B1%C8%D5+8%D5%DB gives 会员日 8折. A key that isn't
    // there gives an empty string.
    static QString decodedContent(const QByteArray &target, const QByteArray &key)
    {
        for (const QByteArray &pair : target.mid(target.indexOf('?') + 1).split('&'))
            if (pair.startsWith(key + '='))
                return QStringDecoder("GBK").decode(QByteArray::fromPercentEncoding(pair.mid(key.size() + 1).replace('+', ' ')));
        return {};
    }
    QStringList numbers(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
        return out;
    }

    rtest::StandInHttp gatewayA, gatewayB, notices;
    ScopedScriptedDialogs dialogs;
};

// The 250 numbers go as batches of 200 and 50, each with its own reply and its own box. Commas
// stand only between numbers, hence the 199 and the 49. Although the method is POST, the
// parameters are in the target, which is why the checks read target and not body.
TEST_P(Sms, SecondGatewaySends250NumbersInTwoPostsWithTheMd5Password)
{
    gatewayB.reply("100|ok").reply("100|ok");
    dialogs->expectMessage(QStringLiteral("恭喜你第1次成功发送200条短信！"), ui::Button::Ok)
        .expectMessage(QStringLiteral("恭喜你第2次成功发送50条短信！"), ui::Button::Ok);
    SMS_Send(nullptr, numbers(250), QStringLiteral("会员日 8折"), QStringLiteral("2024-03-16 09:00:00"));
    ASSERT_EQ(gatewayB.requests().size(), 2);
    const auto &first = gatewayB.requests().at(0);
    EXPECT_EQ(first.method, QByteArray("POST"));
    EXPECT_EQ(first.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(first.headers.value("user-agent"), QByteArray("RaveloTest/1"));
    const QByteArray md5 = QCryptographicHash::hash(QByteArray("p&w"), QCryptographicHash::Md5).toHex().toUpper();
    // Qt writes the escapes' hex digits in upper case, which a URL reads alike.
    EXPECT_TRUE(first.target.startsWith("/tx/?uid=corp1&pwd=" + md5 + "&content=%BB%E1%D4%B1%C8%D5+8%D5%DB&sendtime="))
        << first.target.constData();
    EXPECT_EQ(decodedContent(first.target, "content"), QStringLiteral("会员日 8折"));
    EXPECT_EQ(decodedContent(first.target, "sendtime"), QStringLiteral("2024-03-16 09:00:00"));
    EXPECT_EQ(first.target.count(','), 199);
    EXPECT_EQ(gatewayB.requests().at(1).target.count(','), 49);
    EXPECT_TRUE(gatewayA.requests().isEmpty());
}

// Sixteen replies: the codes 101 to 114 with a text each, found at code - 101, then 115 and abc,
// which have none and show the bare opening words. The 250 numbers would fill two batches, so
// sending on after a refusal would bring more than 16 requests.
TEST_P(Sms, EveryReplyCodeOfTheSecondGatewayStopsWithItsText)
{
    const char *texts[] = {"验证失败", "短信不足", "操作失败", "非法字符", "内容过多", "号码过多", "频率过快",
                           "号码内容空", "账号冻结", "禁止频繁单条发送", "系统暂定发送", "号码错误", "定时时间格式不对",
                           "账号被锁，10分钟后登录"};
    std::vector<std::pair<QByteArray, QString>> cases;
    for (int code = 101; code <= 114; ++code)
        cases.push_back({QByteArray::number(code) + "|x", QStringLiteral("不好意思，") + QString::fromUtf8(texts[code - 101])});
    cases.push_back({"115|x", QStringLiteral("不好意思，")});
    cases.push_back({"abc", QStringLiteral("不好意思，")});
    for (const auto &[reply, shown] : cases) {
        gatewayB.reply(reply);
        dialogs->expectMessage(shown, ui::Button::Ok);
        SMS_Send(nullptr, numbers(250), QStringLiteral("x"), {});
        dialogs->verifyAllConsumed();
        EXPECT_EQ(dialogs->shown().back().text, shown) << reply.constData();
    }
    // Each stopped at its first batch.
    EXPECT_EQ(gatewayB.requests().size(), qsizetype(cases.size()));
}

// Here a batch is 100 numbers, so 250 would need three requests; the refusal of the second leaves
// the last 50 unsent. The reply is a number, a colon and a text: 1 goes on, 0 stops and shows the
// text, decoded from GBK.
TEST_P(Sms, FirstGatewayGetsAndStopsAtARefusal)
{
    account(0);
    gatewayA.reply("1:ok").reply(QStringEncoder("GBK").encode(QStringLiteral("0:余额不足")));
    dialogs->expectMessage(QStringLiteral("恭喜你第1次成功发送100条短信！"), ui::Button::Ok)
        .expectMessage(QStringLiteral("不好意思，余额不足"), ui::Button::Ok);
    SMS_Send(nullptr, numbers(250), QStringLiteral("你好"), {});
    ASSERT_EQ(gatewayA.requests().size(), 2);
    EXPECT_EQ(gatewayA.requests().at(0).method, QByteArray("GET"));
    // The & of the password must arrive as %26; bare, it would cut the password to p. CONTENT
    // holds the GBK bytes of 你好, and with no send time given MOBILE follows it directly.
    EXPECT_TRUE(gatewayA.requests().at(0).target.startsWith(
        "/?CORPID=corp1&USERNAME=user&PASSWORD=p%26w&CONTENT=%C4%E3%BA%C3&MOBILE=13900000000,"));
}

// The parts share one gateway and one list of boxes, and the loop at the end looks through all of
// them. A new failure case belongs before that loop, or its box isn't searched for the account.
TEST_P(Sms, FailuresNeitherSendOnNorShowTheAccount)
{
    // An empty reply ends the sending without a box.
    gatewayB.reply("");
    SMS_Send(nullptr, numbers(250), QStringLiteral("x"), {});
    EXPECT_EQ(gatewayB.requests().size(), 1);
    EXPECT_TRUE(dialogs->shown().empty());

    // A status of 500 is a failure by itself: the body is not taken for a reply code.
    gatewayB.reply("server broke", 500);
    dialogs->expectMessage(QStringLiteral("提交数据失败！原因："), ui::Button::Ok);
    SMS_Send(nullptr, numbers(3), QStringLiteral("x"), {});
    dialogs->verifyAllConsumed();

    // The box names the address alone. The full target has the user id and the password digest in
    // its query, and the last loop would find them.
    gatewayB.silence();
    dialogs->expectMessage(QStringLiteral("提交数据失败！原因：连接[") + gatewayB.baseUrl() + QStringLiteral("]超时。"),
                           ui::Button::Ok);
    SMS_Send(nullptr, numbers(3), QStringLiteral("x"), {});
    dialogs->verifyAllConsumed();

    // A redirect to another host is not followed.
    rtest::StandInHttp elsewhere;
    const QString away = QStringLiteral("http://localhost:%1").arg(elsewhere.port());
    gatewayB.redirect(away + QStringLiteral("/tx/"));
    dialogs->expectMessage(QStringLiteral("提交数据失败！原因：服务器要求转到其他网站[") + away + QStringLiteral("]，已拒绝。"),
                           ui::Button::Ok);
    SMS_Send(nullptr, numbers(3), QStringLiteral("x"), {});
    dialogs->verifyAllConsumed();
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    // One on the same server is.
    gatewayB.redirect(QStringLiteral("/tx2/")).reply("100|ok");
    dialogs->expectMessage(QStringLiteral("恭喜你第1次成功发送3条短信！"), ui::Button::Ok);
    SMS_Send(nullptr, numbers(3), QStringLiteral("x"), {});
    // The target is the redirect's own path, without the account's query, and the reply to this
    // second request is the one that counts.
    EXPECT_EQ(gatewayB.requests().back().target, QByteArray("/tx2/"));

    const QByteArray md5 = QCryptographicHash::hash(QByteArray("p&w"), QCryptographicHash::Md5).toHex().toUpper();
    for (const ui::Message &m : dialogs->shown()) {
        EXPECT_FALSE(m.text.contains(QStringLiteral("corp1"))) << qPrintable(m.text);
        EXPECT_FALSE(m.text.contains(QString::fromLatin1(md5))) << qPrintable(m.text);
    }
}

TEST_P(Sms, CountsBalanceAndANewPasswordKeptSealed)
{
    // The third field is the figure, so 100|x|37 is shown as 37 sent. After 101 the 0 is ignored,
    // and the refusal has a longer text here than when sending.
    gatewayB.reply("100|x|37").reply("100|x|963").reply("101|x|0");
    dialogs->expectMessage(QStringLiteral("到目前为止,您已发短信37条。"), ui::Button::Ok)
        .expectMessage(QStringLiteral("到目前为止,您还剩余短信963条。"), ui::Button::Ok)
        .expectMessage(QStringLiteral("不好意思，验证失败!可能帐号或密码填写错误。"), ui::Button::Ok);
    SMS_ShowSentCount(nullptr);
    SMS_ShowBalance(nullptr);
    SMS_ShowBalance(nullptr);
    EXPECT_TRUE(gatewayB.requests().at(0).target.endsWith("&cmd=send"));
    EXPECT_TRUE(gatewayB.requests().at(1).target.startsWith("/mm/?uid=corp1&pwd="));

    gatewayB.reply("100|ok");
    dialogs->expectInput(QStringLiteral("新密码："), QStringLiteral("n3w pw")).expectMessage(QStringLiteral("修改密码成功!"), ui::Button::Ok);
    SMS_ChangePassword(nullptr);
    EXPECT_TRUE(gatewayB.requests().back().target.endsWith("&newpwd=n3w%20pw"));
    const QString stored = dm->DefaultIni->readString(QStringLiteral("SMS"), QStringLiteral("Pwd"));
    EXPECT_TRUE(crypto::isSealedSecret(stored)) << qPrintable(stored);
    EXPECT_EQ(crypto::openSecret(stored), QStringLiteral("n3w pw"));
    // The state must change together with the file. It holds the digest, the form that goes out as
    // pwd, and with the old one the next request would carry a password that no longer applies.
    EXPECT_EQ(SMS_State().password,
              QString::fromLatin1(QCryptographicHash::hash(QByteArray("n3w pw"), QCryptographicHash::Md5).toHex().toUpper()));

    // Writes p&w back under the first gateway. Its refusal, -5, must leave that password stored,
    // or the file would hold one the gateway never took.
    account(0);
    gatewayA.reply("-5");
    dialogs->expectInput(QStringLiteral("新密码："), QStringLiteral("x"))
        .expectMessage(QStringLiteral("不好意思，验证失败!可能帐号或密码填写错误。"), ui::Button::Ok);
    SMS_ChangePassword(nullptr);
    EXPECT_EQ(crypto::openSecret(dm->DefaultIni->readString(QStringLiteral("SMS"), QStringLiteral("Pwd"))), QStringLiteral("p&w"));
}

// Closing with reject is what stores this window's fields, so both blocks below end with it. An
// empty password box means no change: the user id becomes corp2 while the stored password stays as
// it was, and typed text replaces it.
TEST_P(Sms, TheSettingsWindowNeverShowsThePasswordBack)
{
    account(1, QStringLiteral("secret"));
    EXPECT_FALSE(QFile(home.file(QStringLiteral("Default.ini"))).readAll().contains("secret"));
    {
        TFormSendSMS_Option w;
        EXPECT_TRUE(w.PwdMsk->text().isEmpty());
        EXPECT_EQ(w.UserIdEdit->text(), QStringLiteral("corp1"));
        w.UserIdEdit->setText(QStringLiteral("corp2"));
        w.reject();
    }
    SmsSettings s = readSmsSettings(*dm->DefaultIni);
    EXPECT_EQ(s.userId, QStringLiteral("corp2"));
    EXPECT_EQ(s.password, QStringLiteral("secret"));
    // Empty templates are offered the defaults and stored on closing.
    EXPECT_EQ(s.content1, defaultRechargeTemplate());
    {
        TFormSendSMS_Option w;
        w.PwdMsk->setText(QStringLiteral("other"));
        w.reject();
    }
    EXPECT_EQ(readSmsSettings(*dm->DefaultIni).password, QStringLiteral("other"));
    // A password kept scrambled by an older version still reads.
    dm->DefaultIni->writeString(QStringLiteral("SMS"), QStringLiteral("Pwd"), ScrambleText(QStringLiteral("old1"), 0));
    EXPECT_EQ(readSmsSettings(*dm->DefaultIni).password, QStringLiteral("old1"));
}

// The template is filled from the member row and the amount passed in: 王 and 女士 from the name and
// sex, 500 from the call, 620.5 from CARD_YE. The notice reports the balance as stored and doesn't
// add the 500 to it.
TEST_P(Sms, RechargeNoticeGoesToGoodMobilesOnly)
{
    notices_(1, QStringLiteral("[会员姓氏][会员称谓][会员卡号]/[卡号尾号]充值[充值金额]余额[充值余额]【[公司简称]】"));
    gatewayB.reply("100|ok");
    dialogs->expectMessage(QStringLiteral("恭喜你第1次成功发送1条短信！"), ui::Button::Ok);
    SendSMS_CZ(nullptr, *c, QStringLiteral("M001"), 500);
    ASSERT_EQ(gatewayB.requests().size(), 1);
    EXPECT_TRUE(gatewayB.requests().at(0).target.endsWith("&mobile=13800138000"));
    // Without a card the member code stands for the card number.
    EXPECT_EQ(decodedContent(gatewayB.requests().at(0).target, "content"),
              QStringLiteral("王女士M001/M001充值500余额620.5【华联超市】"));

    // One has ten digits, the other eleven but begins with 12. Both are dropped without a request
    // or a box, as the counts here and at the end show.
    for (const char *bad : {"1380013800", "12800138000"}) {
        c->exec(QStringLiteral("update BM_WLDW set SJ=? where BM='M001'"), {QString::fromLatin1(bad)});
        SendSMS_CZ(nullptr, *c, QStringLiteral("M001"), 500);
    }
    EXPECT_EQ(gatewayB.requests().size(), 1);
    c->exec(QStringLiteral("update BM_WLDW set SJ='13800138000' where BM='M001'"));

    // Asked first; No sends nothing.
    notices_(2, QStringLiteral("x"));
    dialogs->expectMessage(QStringLiteral("需要短信提示吗?"), ui::Button::No);
    SendSMS_CZ(nullptr, *c, QStringLiteral("M001"), 500);
    EXPECT_EQ(gatewayB.requests().size(), 1);
    // An empty template turns the notice off.
    notices_(1, QString());
    SendSMS_CZ(nullptr, *c, QStringLiteral("M001"), 500);
    EXPECT_EQ(gatewayB.requests().size(), 1);
    EXPECT_EQ(dialogs->shown().size(), 2u);
}

// The header is a dataset filled in memory, and the post mixes it with the member row: djid is the
// header's ID, while openId and czje come from BM_WLDW. A retcode of 0 is the refusal here, with
// retmsg as its reason.
TEST_P(Sms, WeChatNoticePostsItsJsonAndLogsARefusal)
{
    dm->Machine.WxTemplateId = QStringLiteral("T1");
    dm->Machine.WxTemplateFirst = QStringLiteral("您在本店消费情况如下：");
    dm->Machine.WxTemplateRemark = QStringLiteral("欢迎您的再次光临！");
    db::Dataset header(*c, QStringLiteral("XSD_ZB"), {QStringLiteral("ID")});
    header.setColumns({QStringLiteral("ID"), QStringLiteral("BMMC"), QStringLiteral("RQ"), QStringLiteral("ZHJ"),
                       QStringLiteral("YJS"), QStringLiteral("XJS"), QStringLiteral("BCJF")});
    header.appendRow();
    header.setValue(0, 0, QStringLiteral("XS001"));
    header.setValue(0, 1, QStringLiteral("一店"));
    header.setValue(0, 2, QDateTime(QDate(2024, 3, 15), QTime(14, 3, 9)));
    header.setValue(0, 3, 88.5);
    notices.reply(R"({"retcode":0,"retmsg":"openId无效"})");
    c->exec(QStringLiteral("delete from GG_LOG"));
    // A refused notice is logged: no box holds the counter after the sale.
    SendWX_XF(nullptr, *c, header, QStringLiteral("M001"));
    EXPECT_TRUE(dialogs->shown().empty());
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from GG_LOG where CONTENT=?"),
                        {QStringLiteral("微信通知失败：发送消息失败，原因：openId无效")})
                  .toInt(),
              1);
    ASSERT_EQ(notices.requests().size(), 1);
    const auto &r = notices.requests().at(0);
    EXPECT_EQ(r.target, QByteArray("/Api/Wx/SendTemplateMessage"));
    EXPECT_EQ(r.headers.value("user-agent"), QByteArray("RaveloTest/1"));
    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(o.value(QStringLiteral("djid")).toString(), QStringLiteral("XS001"));
    EXPECT_EQ(o.value(QStringLiteral("openId")).toString(), QStringLiteral("o-1"));
    EXPECT_EQ(o.value(QStringLiteral("czje")).toString(), QStringLiteral("620.5"));
    EXPECT_TRUE(r.body.contains("一店")); // non-ASCII text is sent as it is

    notices.reply(R"({"retcode":1})");
    SendWX_CZ(nullptr, *c, header, QStringLiteral("M001"), 500);
    // toString gives an empty string for a JSON number, so this also holds messageType to being a
    // string.
    EXPECT_EQ(QJsonDocument::fromJson(notices.requests().at(1).body).object().value(QStringLiteral("messageType")).toString(),
              QStringLiteral("1"));
    dm->Machine.WxTemplateId.clear();
    dialogs->expectMessage(QStringLiteral("请先在帐套选项中填写微信帐号"), ui::Button::Ok);
    SendWX_CZ(nullptr, *c, header, QStringLiteral("M001"), 500);
    EXPECT_EQ(notices.requests().size(), 2);
}

// The tests above run once on SQLite and once on PostgreSQL, so their SQL must suit both; kindName
// names the two runs.
INSTANTIATE_TEST_SUITE_P(Kinds, Sms, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
