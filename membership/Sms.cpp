/*
 * Sends texts through one of two HTTP gateways, asks the gateway about the account, and posts
 * WeChat template messages to a notice service. One shared State holds the settings read from the
 * ini file; SMS_LoadOption() fills it and has to run before a gateway request is built, which
 * haveAccount() takes care of. A send splits the numbers into batches, fetches them one after
 * another and stops at the first that fails. The notices after a recharge or sale read the member
 * from the database, fill in a template or message, and log failed requests instead of showing
 * them.
 */
#include "Sms.h"

#include "HttpClient.h"
#include "SendSMS_OptionForm.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/Passwords.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Decimal.h"
#include "platform/ui/Dialogs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace membership {

namespace {

const QString kSms = QStringLiteral("SMS");

// Rounds to four decimals and prints the shortest form, so 12.50 becomes "12.5". Adding 0.0 turns
// a negative zero into a plain one, which keeps "-0" out of the text.
QString numberText(double v)
{
    char buf[64];
    return QString::fromLatin1(text::shortestText(text::roundHalfAway(v, 4) + 0.0, buf, sizeof buf));
}

QByteArray gbk(const QString &s)
{
    QStringEncoder e("GBK");
    return e.encode(s);
}

// The first characters of the text that fit in n GBK bytes.
QString gbkLeft(const QString &s, int n)
{
    QString out;
    int used = 0;
    for (const QChar ch : s) {
        // One byte for an ASCII character and two for a Chinese one, so a limit of 2 keeps "中"
        // from "中国" but "ab" from "abc".
        const int w = int(gbk(QString(ch)).size());
        // Stops before the character that would pass the limit, so a two-byte character is never
        // cut in half.
        if (used + w > n)
            break;
        out += ch;
        used += w;
    }
    return out;
}

struct State {
    SmsSettings s;      // password: plain (type 0) or its MD5 (type 1)
    QString base;       // gateway of the provider type
    bool accountLoaded = false;
};

// Returns a reference to the single instance, so a reference taken before a reload sees the new
// values after it. There is no lock.
State &state()
{
    static State st;
    return st;
}

// The paths appended later begin with a slash, so trailing slashes on the configured address would
// double it.
QString trimmedBase(const QString &url)
{
    QString b = url.trimmed();
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return b;
}

HttpRequest requestOf(const QString &base, const QByteArray &pathAndQuery, bool post)
{
    HttpRequest r;
    // The query is already percent-encoded, partly from GBK bytes. fromEncoded takes it as it
    // stands, whereas parsing it as plain text could alter the escapes.
    r.url = QUrl::fromEncoded(base.toUtf8() + pathAndQuery, QUrl::StrictMode);
    // For a POST too, the parameters stay in the URL; no body is set here.
    r.post = post;
    r.userAgent = DM().installation().userAgent;
    r.timeoutSec = DM().installation().httpTimeoutSec;
    return r;
}

// How a failure reaches someone: a box for what an operator asked for, the
// system log for a notice after an audit, which must not wait for a click
// at the counter.
enum class Failures { Shown, Logged };

// The console line carries the whole reason, the stored log just its beginning: a label of six
// characters and the colon leave 23 for it.
void logNotice(const QString &what, const QString &why)
{
    qWarning("%s: %s", qPrintable(what), qPrintable(why));
    // The log's text holds 30 characters.
    DM().WriteLog((what + QStringLiteral("：") + why).left(30));
}

// SMS_HttpRequest: the reply text, empty after a failure (shown or logged).
QString smsHttpRequest(QWidget *owner, const QByteArray &pathAndQuery, Failures failures = Failures::Shown)
{
    const State &st = state();
    // Type 0 is asked with GET, the other type with POST.
    const HttpReply reply = httpFetch(requestOf(st.base, pathAndQuery, st.s.providerType != 0));
    if (!reply.ok) {
        if (failures == Failures::Logged)
            logNotice(QStringLiteral("短信通知失败"), reply.error);
        else
            ui::showFailure(owner, QStringLiteral("提交数据"), reply.error);
        return {};
    }
    // A reply of blanks also comes out empty, so callers treat it like a failure and stop, though
    // no message has been given for it.
    return replyText(reply).trimmed();
}

// The account is needed: the settings open once when it is not set up.
bool haveAccount(QWidget *owner)
{
    // Reloads at each call, so a change to the account in the ini file takes effect with the next
    // action.
    SMS_LoadOption(false);
    if (state().s.userId.isEmpty())
        SMS_SetupAccount(owner);
    // Tests again, because the settings window can be closed with the ID still empty.
    return !state().s.userId.isEmpty();
}

void success(QWidget *owner, int batch, int count)
{
    BLL_2::ShowMsg(owner, QStringLiteral("恭喜你第%1次成功发送%2条短信！").arg(batch).arg(count), QStringLiteral("提示："),
                   ui::Icon::Information);
}

// The values are percent-encoded so that an "&" or "=" in a password cannot split the query.
QByteArray accountQueryA(const SmsSettings &s)
{
    return "CORPID=" + encodeValue(s.userId) + "&USERNAME=" + encodeValue(s.userName) + "&PASSWORD="
           + encodeValue(s.password);
}

// For this gateway the password in State is already the MD5 text, so it must not be hashed again
// here.
QByteArray accountQueryB(const SmsSettings &s)
{
    return "uid=" + encodeValue(s.userId) + "&pwd=" + encodeValue(s.password);
}

QString validationFailed()
{
    return QStringLiteral("不好意思，验证失败!可能帐号或密码填写错误。");
}

// The second gateway's account figures: "code|…|figure".
void showAccountFigure(QWidget *owner, const QByteArray &pathAndQuery, const QString &text)
{
    // A failed request gives an empty reply and thus a single field, which ends quietly below
    // because the failure has already been shown. A reply such as "100|x|250" puts 250 into the
    // text.
    const QStringList f = smsHttpRequest(owner, pathAndQuery).split(QLatin1Char('|'));
    if (f.size() < 3)
        return;
    const int code = f.at(0).trimmed().toInt();
    if (code == 100)
        BLL_2::ShowMsg(owner, text.arg(f.at(2).trimmed()), QStringLiteral("提示："), ui::Icon::Information);
    else
        BLL_2::ShowMsg(owner, code == 101 ? validationFailed() : QString());
}

} // namespace

// Returns the values as stored, with the password unsealed and missing numbers as 0. Hashing and
// the adjustment of the send ways happen later, in SMS_LoadOption(), so the settings window sees
// the raw choices.
SmsSettings readSmsSettings(const ini::IniFile &ini)
{
    SmsSettings s;
    s.userId = ini.readString(kSms, QStringLiteral("UserId")).trimmed();
    s.userName = ini.readString(kSms, QStringLiteral("UserName")).trimmed();
    s.password = UnprotectRemembered(ini.readString(kSms, QStringLiteral("Pwd")));
    s.providerType = ini.readInteger(kSms, QStringLiteral("ProviderType"), 0);
    s.content1 = ini.readString(kSms, QStringLiteral("Content1"));
    s.content2 = ini.readString(kSms, QStringLiteral("Content2"));
    s.way1 = ini.readInteger(kSms, QStringLiteral("SendWay1"), 0);
    s.way2 = ini.readInteger(kSms, QStringLiteral("SendWay2"), 0);
    return s;
}

void writeSmsSettings(ini::IniFile &ini, const SmsSettings &s)
{
    ini.writeString(kSms, QStringLiteral("UserId"), s.userId);
    ini.writeString(kSms, QStringLiteral("UserName"), s.userName);
    // An empty password is stored as empty text and not sealed, so the key stays recognisably
    // unset.
    ini.writeString(kSms, QStringLiteral("Pwd"), s.password.isEmpty() ? QString() : ProtectRemembered(s.password));
    ini.writeInteger(kSms, QStringLiteral("ProviderType"), s.providerType);
    ini.writeString(kSms, QStringLiteral("Content1"), s.content1.trimmed());
    ini.writeString(kSms, QStringLiteral("Content2"), s.content2.trimmed());
    ini.writeInteger(kSms, QStringLiteral("SendWay1"), s.way1);
    ini.writeInteger(kSms, QStringLiteral("SendWay2"), s.way2);
}

// Maps "never send" and a blank template to -1, which leaves 0 in State free to mean "not loaded
// yet" for noticeWanted(). Way 1 with a blank template gives -1; way 2 with text stays 2.
int effectiveWay(int way, const QString &content)
{
    return way == 0 || content.trimmed().isEmpty() ? -1 : way;
}

// Judges by the length of 11 and the first two characters: "13" to "19" pass as a beginning, "12"
// does not.
bool isMobileNumber(const QString &number)
{
    if (number.size() != 11 || number.at(0) != QLatin1Char('1'))
        return false;
    const QChar second = number.at(1);
    return second >= QLatin1Char('3') && second <= QLatin1Char('9');
}

QString firstMobile(const QString &sj, const QString &dh)
{
    // sj comes first, so a mobile number there wins over one in dh.
    const QString all = sj + QLatin1Char(' ') + dh;
    for (QString part : all.split(QRegularExpression(QStringLiteral("[ |]")), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        // Tests the first two characters but not the length, unlike isMobileNumber(). The size
        // check guards the access to at(1).
        if (part.size() >= 2 && part.at(0) == QLatin1Char('1') && part.at(1) >= QLatin1Char('3')
            && part.at(1) <= QLatin1Char('9'))
            return part;
    }
    return {};
}

// Form-encodes the text by its GBK bytes, with lower-case hex digits: "中" becomes "%d6%d0" and "a
// b" becomes "a+b".
QByteArray encodeGbk(const QString &text)
{
    static const QByteArray kept = "!$'()*-._@";
    QByteArray out;
    for (const char ch : gbk(text)) {
        // char may be signed, and GBK bytes above 127 would then be negative and give wrong hex
        // digits.
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || kept.contains(ch))
            out += ch;
        else if (b == ' ')
            out += '+';
        else
            out += '%' + QByteArray::number(b, 16).rightJustified(2, '0');
    }
    return out;
}

// Encodes as UTF-8 and writes a space as "%20", so it is not interchangeable with encodeGbk(),
// which message texts and send times use.
QByteArray encodeValue(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

// Counts a Chinese character as one, like a letter: "ab中" is four bytes but three characters.
int gbkCharacters(const QString &text)
{
    const QByteArray b = gbk(text);
    int n = 0;
    // A byte with the high bit set leads a pair, so the byte after it is skipped without being
    // tested; it may itself look like ASCII.
    for (qsizetype i = 0; i < b.size(); ++i, ++n)
        if (static_cast<unsigned char>(b.at(i)) & 0x80)
            ++i;
    return n;
}

QString contentCheckText(const QString &text)
{
    const int n = gbkCharacters(text);
    QString out = QStringLiteral("检查结果：当前短信内容一共包含%1个字").arg(n);
    // Adding one less than the divisor rounds up: 64 characters are one mobile message and 65 are
    // two, while 70 and 71 give one and two for the other networks. At the limit of 280 the counts
    // are 5 and 4. A text of 300 is reported as 20 over.
    if (n <= 280)
        out += QStringLiteral("。移动手机按%1条发送；电信和联通手机按%2条发送。").arg((n + 63) / 64).arg((n + 69) / 70);
    else
        out += QStringLiteral("\r\n\r\n，超出规定长度%1个字，需要精简。").arg(n - 280);
    out += QStringLiteral("\r\n\r\n计费标准：1.移动手机，短信内容最多280个字，每64个字1条，计费1次。");
    out += QStringLiteral("\r\n\r\n          2.电信和联通手机，短信内容最多280个字，每70个字1条，计费1次。");
    return out;
}

// Replaces the placeholders one kind after another. Those that belong to the other sort of notice
// stay in the text as written: a sale amount in a recharge template is not filled in.
QString expandTemplate(const QString &templ, const NoticeFigures &f)
{
    QString t = templ;
    t.replace(QStringLiteral("[会员姓名]"), f.name);
    // Two GBK bytes are one Chinese character, taken as the surname; a name in Latin letters gives
    // its first two letters.
    t.replace(QStringLiteral("[会员姓氏]"), gbkLeft(f.name, 2));
    // Any value other than "女", an empty one included, gets the male form of address.
    t.replace(QStringLiteral("[会员称谓]"), f.sex == QStringLiteral("女") ? QStringLiteral("女士") : QStringLiteral("先生"));
    t.replace(QStringLiteral("[会员卡号]"), f.cardNumber);
    // right(4) returns the whole number when it has fewer than four characters.
    t.replace(QStringLiteral("[卡号尾号]"), f.cardNumber.right(4));
    t.replace(QStringLiteral("[业务时间]"), f.now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    if (f.recharge) {
        t.replace(QStringLiteral("[充值金额]"), numberText(f.amount));
    } else {
        t.replace(QStringLiteral("[消费金额]"), numberText(f.amount));
        t.replace(QStringLiteral("[本次积分]"), numberText(f.points));
        t.replace(QStringLiteral("[累计积分]"), numberText(f.totalPoints));
        t.replace(QStringLiteral("[剩余积分]"), numberText(f.remainingPoints));
    }
    t.replace(QStringLiteral("[充值余额]"), numberText(f.balance));
    t.replace(QStringLiteral("[公司简称]"), f.companyName);
    return t;
}

// Uses only placeholders that expandTemplate() fills for a recharge; an added one must be among
// them or it goes out as written.
QString defaultRechargeTemplate()
{
    return QStringLiteral("尊敬的[会员姓氏][会员称谓]，您本次成功充值[充值金额]元，本次充值时间是[业务时间]，截止本次充值时间，"
                          "您的充值余额为[充值余额]元。【[公司简称]】");
}

QString defaultSaleTemplate()
{
    return QStringLiteral("尊敬的[会员姓氏][会员称谓]，您尾号为[卡号尾号]的会员卡于[业务时间]在[公司简称]消费[消费金额]元，"
                          "预存余额为[充值余额]，本次积分为[本次积分]，剩余积分为[剩余积分]。");
}

// Must match the keys in expandTemplate() character for character, since the settings window
// inserts these texts into the templates.
QStringList placeholders()
{
    return {QStringLiteral("[会员姓名]"), QStringLiteral("[会员姓氏]"), QStringLiteral("[会员称谓]"),
            QStringLiteral("[会员卡号]"), QStringLiteral("[卡号尾号]"), QStringLiteral("[业务时间]"),
            QStringLiteral("[充值金额]"), QStringLiteral("[消费金额]"), QStringLiteral("[充值余额]"),
            QStringLiteral("[本次积分]"), QStringLiteral("[累计积分]"), QStringLiteral("[剩余积分]"),
            QStringLiteral("[公司简称]")};
}

QString replyCodeText(int code)
{
    static const char *const texts[] = {"验证失败",   "短信不足",         "操作失败",     "非法字符",
                                        "内容过多",   "号码过多",         "频率过快",     "号码内容空",
                                        "账号冻结",   "禁止频繁单条发送", "系统暂定发送", "号码错误",
                                        "定时时间格式不对", "账号被锁，10分钟后登录"};
    // The table starts at code 101 and has 14 entries, so the upper bound and the table must
    // change together. Code 100 is success and has no text; other codes outside the range also
    // give an empty string.
    return code >= 101 && code <= 114 ? QString::fromUtf8(texts[code - 101]) : QString();
}

std::vector<SmsRequest> sendRequests(const SmsSettings &s, const QStringList &numbers, const QString &content,
                                     const QString &sendTime)
{
    std::vector<SmsRequest> out;
    const bool typeA = s.providerType == 0;
    // Account and content are the same for all batches, so they are encoded once and just the
    // numbers are added per request. Any type other than 0 is built for the second gateway;
    // sendSms() turns away types above 1 or below 0 beforehand.
    QByteArray base = typeA ? "/?" + accountQueryA(s) + "&CONTENT=" + encodeGbk(content)
                            : "/tx/?" + accountQueryB(s) + "&content=" + encodeGbk(content);
    // Without a send time the parameter is left out altogether.
    if (!sendTime.isEmpty())
        base += "&sendtime=" + encodeGbk(sendTime);
    // With 250 numbers the first gateway gets 100, 100 and 50, the second 200 and 50. An empty
    // list makes no request.
    const int batch = typeA ? 100 : 200;
    for (int from = 0; from < numbers.size(); from += batch) {
        QByteArrayList encoded;
        for (const QString &n : numbers.mid(from, batch))
            encoded << encodeValue(n);
        // The numbers are encoded one by one and joined afterwards, so the commas between them
        // stay unescaped.
        out.push_back({base + (typeA ? "&MOBILE=" : "&mobile=") + encoded.join(','), !typeA, int(encoded.size())});
    }
    return out;
}

// Collects name and value pairs in the order they are to appear in the JSON text. Amounts are
// passed as text from numberText(), not as JSON numbers. messageType is "1" here and "2" for a
// sale.
WxMessage wxRechargeMessage(const QString &templateId, const QString &openId, const QString &first,
                              const QString &remark, const QDateTime &now, const QString &dept, double amount,
                              double balance)
{
    WxMessage o;
    o.emplace_back(QStringLiteral("codeId"), templateId);
    o.emplace_back(QStringLiteral("openId"), openId);
    o.emplace_back(QStringLiteral("messageType"), QStringLiteral("1"));
    o.emplace_back(QStringLiteral("version"), QStringLiteral("1"));
    o.emplace_back(QStringLiteral("first"), first);
    o.emplace_back(QStringLiteral("xfsj"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    o.emplace_back(QStringLiteral("bmmc"), dept);
    o.emplace_back(QStringLiteral("czje"), numberText(amount));
    o.emplace_back(QStringLiteral("czye"), numberText(balance));
    o.emplace_back(QStringLiteral("remark"), remark);
    return o;
}

WxMessage wxSaleMessage(const QString &templateId, const QString &openId, const QString &first,
                          const QString &remark, const WxSale &sale, double balance, double totalPoints,
                          double remainingPoints)
{
    WxMessage o;
    o.emplace_back(QStringLiteral("codeId"), templateId);
    o.emplace_back(QStringLiteral("openId"), openId);
    o.emplace_back(QStringLiteral("messageType"), QStringLiteral("2"));
    o.emplace_back(QStringLiteral("version"), QStringLiteral("1"));
    o.emplace_back(QStringLiteral("first"), first);
    o.emplace_back(QStringLiteral("djid"), sale.id);
    o.emplace_back(QStringLiteral("bmmc"), sale.dept);
    o.emplace_back(QStringLiteral("xfsj"), sale.date.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    o.emplace_back(QStringLiteral("xfje"), numberText(sale.total));
    // A fixed zero: WxSale supplies no value for this key.
    o.emplace_back(QStringLiteral("yhje"), QStringLiteral("0"));
    o.emplace_back(QStringLiteral("yjs"), numberText(sale.due));
    o.emplace_back(QStringLiteral("xjs"), numberText(sale.paidAtOnce));
    o.emplace_back(QStringLiteral("bcjf"), numberText(sale.points));
    // Carries the balance here, whereas wxRechargeMessage() uses the same key for the recharged
    // amount and czye for the balance.
    o.emplace_back(QStringLiteral("czje"), numberText(balance));
    o.emplace_back(QStringLiteral("ljjf"), numberText(totalPoints));
    o.emplace_back(QStringLiteral("syjf"), numberText(remainingPoints));
    o.emplace_back(QStringLiteral("remark"), remark);
    return o;
}

namespace {

QString jsonString(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (const QChar ch : s) {
        switch (ch.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (ch.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out + QLatin1Char('"');
}

} // namespace

// Writes the text by hand to keep the pairs in their order; a QJsonObject would sort them by key.
QByteArray wxMessageBytes(const WxMessage &message)
{
    QString out = QStringLiteral("{\n");
    // The last pair gets no comma, which JSON would reject.
    for (std::size_t i = 0; i < message.size(); ++i)
        out += QStringLiteral("    ") + jsonString(message[i].first) + QStringLiteral(": ") + jsonString(message[i].second)
               + (i + 1 < message.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
    return (out + QStringLiteral("}\n")).toUtf8();
}

// Returns the failure text, or an empty string when there is nothing to report. A retcode of 0 is
// what counts as failure here; a missing or different code gives an empty string, and so does a
// reply that is not a JSON object.
QString wxReplyFailure(const QByteArray &reply)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonValue code = doc.object().value(QStringLiteral("retcode"));
    // The code is accepted both as a number and as text, so 0 and "0" are treated alike.
    const bool zero = code.isDouble() ? code.toDouble() == 0 : (code.isString() && code.toString().trimmed() == QLatin1String("0"));
    if (!zero)
        return {};
    // Going through a variant also gives text when retmsg is a number.
    return QStringLiteral("发送消息失败，原因：") + doc.object().value(QStringLiteral("retmsg")).toVariant().toString();
}

// ---------------------------------------------------------------- routines

void SMS_ResetState()
{
    state() = State{};
}

const SmsSettings &SMS_State()
{
    return state().s;
}

// Refreshes the account in State from the ini file. Without templates, the contents and send ways
// already in memory stay as they are, so an account reload during a notice does not disturb them.
void SMS_LoadOption(bool withTemplates)
{
    State &st = state();
    const SmsSettings read = readSmsSettings(*DM().DefaultIni);
    st.s.userId = read.userId;
    st.s.userName = read.userName;
    st.s.providerType = read.providerType;
    // The second gateway takes the MD5 of the password, the first the password itself. The ini
    // file keeps the original, so a change of type needs no new entry.
    st.s.password = read.providerType == 1 ? MD5Upper(read.password) : read.password;
    const int type = read.providerType == 1 ? 1 : 0;
    // Needs the type just read: index 1 for the second gateway, index 0 for anything else.
    st.base = trimmedBase(DM().installation().smsGatewayUrls[type]);
    st.accountLoaded = true;
    if (withTemplates) {
        st.s.content1 = read.content1;
        st.s.content2 = read.content2;
        // Goes through effectiveWay(), so after this neither way is 0 and noticeWanted() does not
        // load again.
        st.s.way1 = effectiveWay(read.way1, read.content1);
        st.s.way2 = effectiveWay(read.way2, read.content2);
    }
}

void SMS_SetupAccount(QWidget *owner)
{
    TFormSendSMS_Option dialog(owner);
    ui::dialogs().runModal(dialog);
    // The dialog writes its entries as it closes, so the reload has to follow runModal().
    SMS_LoadOption(false);
}

namespace {

void sendSms(QWidget *owner, const QStringList &numbers, const QString &content, const QString &sendTime, Failures failures)
{
    if (!haveAccount(owner))
        return;
    const State &st = state();
    // A type outside 0 and 1 ends the send without a message.
    if (st.s.providerType != 0 && st.s.providerType != 1)
        return;
    // Reports a refusal by the gateway itself; failed requests are already reported in
    // smsHttpRequest().
    const auto refused = [&](const QString &text) {
        if (failures == Failures::Logged)
            logNotice(QStringLiteral("短信通知失败"), text);
        else
            BLL_2::ShowMsg(owner, text);
    };
    int batch = 0;
    for (const SmsRequest &r : sendRequests(st.s, numbers, content, sendTime)) {
        ++batch;
        const QString reply = smsHttpRequest(owner, r.pathAndQuery, failures);
        // Stops the remaining batches. Those before it have gone out and are not called back, so
        // repeating the whole send would reach their numbers twice.
        if (reply.isEmpty())
            return;
        if (st.s.providerType == 0) {
            // A reply beginning with "1" before the colon means accepted; otherwise the second
            // field holds the reason. value() gives an empty string when a field is missing, so a
            // short reply does not break the access.
            const QStringList f = reply.split(QLatin1Char(':'));
            if (f.value(0).trimmed() != QLatin1String("1")) {
                refused(QStringLiteral("不好意思，") + f.value(1).trimmed());
                return;
            }
        } else {
            // Tells a reply that is not a number from a real code: with no number the message
            // carries no reason, while 102 adds the text for that code.
            bool ok = false;
            const int code = reply.split(QLatin1Char('|')).value(0).trimmed().toInt(&ok);
            if (!ok || code != 100) {
                refused(QStringLiteral("不好意思，") + (ok ? replyCodeText(code) : QString()));
                return;
            }
        }
        // Comes once per accepted batch: 250 numbers at the first gateway give three messages,
        // with 100, 100 and 50.
        success(owner, batch, r.numbers);
    }
}

} // namespace

void SMS_Send(QWidget *owner, const QStringList &numbers, const QString &content, const QString &sendTime)
{
    sendSms(owner, numbers, content, sendTime, Failures::Shown);
}

void SMS_ShowSentCount(QWidget *owner)
{
    if (!haveAccount(owner))
        return;
    const State &st = state();
    // The first gateway has no such query here, so no request is made for it.
    if (st.s.providerType == 0) {
        BLL_2::ShowMsg(owner, QStringLiteral("不好意思，暂不支持该功能!"));
        return;
    }
    showAccountFigure(owner, "/mm/?" + accountQueryB(st.s) + "&cmd=send", QStringLiteral("到目前为止,您已发短信%1条。"));
}

void SMS_ShowBalance(QWidget *owner)
{
    if (!haveAccount(owner))
        return;
    const State &st = state();
    if (st.s.providerType == 0) {
        const QString reply = smsHttpRequest(owner, "/Balance.asp?" + accountQueryA(st.s));
        if (reply.isEmpty())
            return;
        const QStringList f = reply.split(QLatin1Char(':'));
        BLL_2::ShowMsg(owner,
                       f.size() == 2 ? f.at(1).trimmed() + QStringLiteral("。")
                                     : QStringLiteral("到目前为止,您还剩余短信%1条。").arg(f.at(0).trimmed()),
                       QStringLiteral("提示："), ui::Icon::Information);
        return;
    }
    showAccountFigure(owner, "/mm/?" + accountQueryB(st.s), QStringLiteral("到目前为止,您还剩余短信%1条。"));
}

void SMS_ChangePassword(QWidget *owner)
{
    if (!haveAccount(owner))
        return;
    QString typed;
    // Cancelling the box leaves the account untouched.
    if (!ui::dialogs().inputText(owner, QStringLiteral("修改密码"), QStringLiteral("新密码："), true, typed))
        return;
    const State &st = state();
    bool changed = false;
    if (st.s.providerType == 1) {
        // The old password travels as the MD5 kept in State, the new one as typed.
        const QString reply = smsHttpRequest(owner, "/pw/?" + accountQueryB(st.s) + "&newpwd=" + encodeValue(typed));
        if (reply.isEmpty())
            return;
        // A reply that is not a number becomes 0 and falls to the last branch, where
        // replyCodeText() adds nothing.
        const int code = reply.split(QLatin1Char('|')).value(0).trimmed().toInt();
        if (code == 100)
            changed = true;
        else if (code == 101)
            BLL_2::ShowMsg(owner, validationFailed());
        else if (code == 103)
            BLL_2::ShowMsg(owner, QStringLiteral("请填写新密码!"));
        else
            BLL_2::ShowMsg(owner, QStringLiteral("不好意思，") + replyCodeText(code));
    } else {
        const QString reply =
            smsHttpRequest(owner, "/Upassword.asp?" + accountQueryA(st.s) + "&NEWPASSWORD=" + encodeValue(typed));
        if (reply.isEmpty())
            return;
        // This gateway answers with a bare number, compared as text: "1" is success and "-5" a
        // failed login.
        if (reply == QLatin1String("1"))
            changed = true;
        else
            BLL_2::ShowMsg(owner, reply == QLatin1String("-5") ? validationFailed() : QStringLiteral("请填写新密码!"));
    }
    if (!changed)
        return;
    // The gateway now knows only the new password: keep it, sealed.
    DM().DefaultIni->writeString(kSms, QStringLiteral("Pwd"), ProtectRemembered(typed));
    // Brings State in line with the new password, hashed if the type asks for it, so the next
    // request logs in with it.
    SMS_LoadOption(false);
    BLL_2::ShowMsg(owner, QStringLiteral("修改密码成功!"), QStringLiteral("提示："), ui::Icon::Information);
}

void SMS_CheckContent(QWidget *owner, const QString &content)
{
    if (content.isEmpty())
        return;
    BLL_2::ShowMsg(owner, contentCheckText(content), QStringLiteral("提示："), ui::Icon::Information);
}

// ------------------------------------------------------------------ notices

namespace {

// found tells a missing member from one whose fields are empty.
struct Member {
    bool found = false;
    QString name, sex, mobile, openId;
    double balance = 0, totalPoints = 0, remainingPoints = 0;
};

Member readMember(db::Connection &c, const QString &code)
{
    Member m;
    // The fields are read by position below, so the column order and the indexes must change
    // together. The code is bound, not put into the text.
    db::Rows r = c.query(QStringLiteral("select MC,XB,SJ,CARD_YE,LJJF,SYJF,OpenId from BM_WLDW where BM=?"), {code});
    if (!r.next())
        return m;
    m.found = true;
    m.name = r.value(0).toString();
    m.sex = r.value(1).toString().trimmed();
    m.mobile = r.value(2).toString().trimmed();
    m.balance = r.value(3).toDouble();
    m.totalPoints = r.value(4).toDouble();
    m.remainingPoints = r.value(5).toDouble();
    m.openId = r.value(6).toString().trimmed();
    return m;
}

// Steps 1 to 3 of a notice: the way, the number, the question.
bool noticeWanted(QWidget *owner, int SmsSettings::*way, const Member &m)
{
    // The pointer to member lets the same steps serve way1 for recharges and way2 for sales.
    State &st = state();
    // Zero means the templates have not been read yet. effectiveWay() never returns 0, so this
    // loads them once and again only after a reset.
    if (st.s.*way == 0)
        SMS_LoadOption(true);
    // Comes before the question, so nobody is asked about a notice that could not be sent.
    if (st.s.*way < 0 || !m.found || !isMobileNumber(m.mobile))
        return false;
    // Way 2 asks first, with No preselected; way 1 goes straight on.
    if (st.s.*way == 2)
        return BLL_2::ShowMsg(owner, QStringLiteral("需要短信提示吗?"), QStringLiteral("提示："), ui::Icon::Question,
                              ui::Buttons::YesNo, ui::Button::No)
            == ui::Button::Yes;
    return true;
}

void postWx(const WxMessage &message)
{
    QString base = DM().installation().noticeServiceUrl.trimmed();
    // Without a configured notice service, the service address from the login is used.
    if (base.isEmpty())
        base = DM().Login.ServiceBaseURL;
    HttpRequest r;
    r.url = QUrl(trimmedBase(base) + QStringLiteral("/Api/Wx/SendTemplateMessage"));
    r.post = true;
    r.body = wxMessageBytes(message);
    r.contentType = "application/json; charset=utf-8";
    r.userAgent = DM().installation().userAgent;
    r.timeoutSec = DM().installation().httpTimeoutSec;
    const HttpReply reply = httpFetch(r);
    // Failures of two kinds end in one log line: a request that did not get through, and a reply
    // that reports an error.
    const QString failure = reply.ok ? wxReplyFailure(reply.body) : reply.error;
    if (!failure.isEmpty())
        logNotice(QStringLiteral("微信通知失败"), failure);
}

// Stops exceptions derived from std::exception, database errors in the callers below included if
// they derive from it; other thrown types would pass through.
template <class F>
void quietly(F &&f)
{
    // A notice never fails the audit that called it.
    try {
        f();
    } catch (const std::exception &) {
    }
}

} // namespace

void SendSMS_CZ(QWidget *owner, db::Connection &c, const QString &memberCode, double amount)
{
    quietly([&] {
        // The balance is the one stored at this moment, so call this after the recharge has been
        // written if the text is to include it.
        const Member m = readMember(c, memberCode);
        if (!noticeWanted(owner, &SmsSettings::way1, m))
            return;
        NoticeFigures f;
        f.recharge = true;
        f.name = m.name;
        f.sex = m.sex;
        // A member may hold several cards; the lowest number is used. Without one, the member code
        // takes its place.
        f.cardNumber = c.scalar(QStringLiteral("select CARD from HY_CARD where KHBM=? order by CARD"), {memberCode}).toString();
        if (f.cardNumber.isEmpty())
            f.cardNumber = memberCode;
        f.amount = amount;
        f.balance = m.balance;
        f.companyName = DM().Options.CompanyFullName;
        f.now = QDateTime::currentDateTime();
        // content1 is filled by now, because noticeWanted() loaded the templates before it
        // returned true.
        sendSms(owner, {m.mobile}, expandTemplate(state().s.content1, f), {}, Failures::Logged);
    });
}

// The card number comes from the caller, unlike in SendSMS_CZ(), which looks one up. Amount and
// points belong to this sale; the balance and point totals are read from the member's record.
void SendSMS_XF(QWidget *owner, db::Connection &c, const QString &memberCode, const QString &cardNumber, double amount,
                double points)
{
    quietly([&] {
        const Member m = readMember(c, memberCode);
        if (!noticeWanted(owner, &SmsSettings::way2, m))
            return;
        NoticeFigures f;
        f.recharge = false;
        f.name = m.name;
        f.sex = m.sex;
        f.cardNumber = cardNumber.isEmpty() ? memberCode : cardNumber;
        f.amount = amount;
        f.points = points;
        f.balance = m.balance;
        f.totalPoints = m.totalPoints;
        f.remainingPoints = m.remainingPoints;
        f.companyName = DM().Options.CompanyFullName;
        f.now = QDateTime::currentDateTime();
        sendSms(owner, {m.mobile}, expandTemplate(state().s.content2, f), {}, Failures::Logged);
    });
}

void SendWX_CZ(QWidget *owner, db::Connection &c, db::Dataset &header, const QString &memberCode, double amount)
{
    quietly([&] {
        const core::MachineSettings &ms = DM().Machine;
        if (ms.WxTemplateId.isEmpty()) {
            BLL_2::ShowMsg(owner, QStringLiteral("请先在帐套选项中填写微信帐号"));
            return;
        }
        const Member m = readMember(c, memberCode);
        // A member without an openId cannot be addressed, so the notice is dropped without a
        // message.
        if (m.openId.isEmpty())
            return;
        // An empty header costs just the department name; the message still goes out.
        const QString dept = header.rowCount() > 0 ? header.value(0, QStringLiteral("BMMC")).toString() : QString();
        postWx(wxRechargeMessage(ms.WxTemplateId, m.openId, ms.WxTemplateFirst, ms.WxTemplateRemark,
                                        QDateTime::currentDateTime(), dept, amount, m.balance));
    });
}

void SendWX_XF(QWidget *owner, db::Connection &c, db::Dataset &header, const QString &memberCode)
{
    quietly([&] {
        const core::MachineSettings &ms = DM().Machine;
        if (ms.WxTemplateId.isEmpty()) {
            BLL_2::ShowMsg(owner, QStringLiteral("请先在帐套选项中填写微信帐号"));
            return;
        }
        const Member m = readMember(c, memberCode);
        // Here an empty header ends the notice, because the sale's figures come from its first
        // row.
        if (m.openId.isEmpty() || header.rowCount() == 0)
            return;
        WxSale sale;
        sale.id = header.value(0, QStringLiteral("ID")).toString();
        sale.dept = header.value(0, QStringLiteral("BMMC")).toString();
        sale.date = db::toDateTime(header.value(0, QStringLiteral("RQ")));
        sale.total = header.value(0, QStringLiteral("ZHJ")).toDouble();
        sale.due = header.value(0, QStringLiteral("YJS")).toDouble();
        sale.paidAtOnce = header.value(0, QStringLiteral("XJS")).toDouble();
        sale.points = header.value(0, QStringLiteral("BCJF")).toDouble();
        // Balance and point totals come from the member's record, not from the header, and so
        // reflect what is stored when the notice is made.
        postWx(wxSaleMessage(ms.WxTemplateId, m.openId, ms.WxTemplateFirst, ms.WxTemplateRemark, sale,
                                    m.balance, m.totalPoints, m.remainingPoints));
    });
}

} // namespace membership
