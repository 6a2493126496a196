// The messaging unit: the SMS account of this computer ([SMS] of
// Default.ini, the password kept sealed), the notice templates and their
// placeholders, the mobile-number rule, the two gateway protocols ("A类" =
// 0, "B类" = 1) and the WeChat notices posted as JSON to the notice service.
// Everything runs on the main thread and each request waits for its reply;
// the routines show their own boxes and a notice never fails its caller.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QWidget;
namespace db {
class Connection;
class Dataset;
} // namespace db
namespace ini {
class IniFile;
}

namespace membership {

struct SmsSettings {
    QString userId, userName, password; // the password unsealed, in memory only
    int providerType = 0;
    QString content1, content2; // recharge and sale templates
    int way1 = 0, way2 = 0;     // 0 never, 1 at once, 2 after asking
};

// [SMS] of the file; the password sealed values and the older scrambled form read back.
SmsSettings readSmsSettings(const ini::IniFile &ini);
// Writes every key; the password sealed.
void writeSmsSettings(ini::IniFile &ini, const SmsSettings &s);

// -1 (off) for way 0 or an empty template, else the way.
int effectiveWay(int way, const QString &content);
// 11 characters beginning with 13 to 19.
bool isMobileNumber(const QString &number);
// The first part of SJ + " " + DH (split at blanks and "|") that begins with 13 to 19.
QString firstMobile(const QString &sj, const QString &dh);

// The gateways' content encoding over the GBK bytes: letters, digits,
// ! $ ' ( ) * - . _ and @ stay, a blank becomes "+", every other byte "%hh".
QByteArray encodeGbk(const QString &text);
// Any other query value.
QByteArray encodeValue(const QString &text);
// Characters counted over the GBK bytes (a lead byte with the high bit set
// starts a two-byte character).
int gbkCharacters(const QString &text);
// The text of 内容检查.
QString contentCheckText(const QString &text);

// What the placeholders stand for.
struct NoticeFigures {
    QString name, sex, cardNumber, companyName;
    double amount = 0, balance = 0, points = 0, totalPoints = 0, remainingPoints = 0;
    bool recharge = true;
    QDateTime now;
};
QString expandTemplate(const QString &templ, const NoticeFigures &f);
QString defaultRechargeTemplate();
QString defaultSaleTemplate();
QStringList placeholders();

// Provider type 1's reply codes: the text after "不好意思，" (empty for 100 and unlisted codes).
QString replyCodeText(int code);

// One gateway request as built (address without the base, POST or GET).
struct SmsRequest {
    QByteArray pathAndQuery;
    bool post = false;
    int numbers = 0; // in this batch
};
// The sending requests: batches of 100 (type 0) or 200 (type 1) in list order.
std::vector<SmsRequest> sendRequests(const SmsSettings &s, const QStringList &numbers, const QString &content,
                                     const QString &sendTime);

// The WeChat notices' messages: every value a string, the keys in their order.
using WxMessage = std::vector<std::pair<QString, QString>>;
WxMessage wxRechargeMessage(const QString &templateId, const QString &openId, const QString &first,
                              const QString &remark, const QDateTime &now, const QString &dept, double amount,
                              double balance);
struct WxSale {
    QString id, dept;
    QDateTime date;
    double total = 0, due = 0, paidAtOnce = 0, points = 0;
};
WxMessage wxSaleMessage(const QString &templateId, const QString &openId, const QString &first,
                          const QString &remark, const WxSale &sale, double balance, double totalPoints,
                          double remainingPoints);
// Indented, non-ASCII kept, as UTF-8.
QByteArray wxMessageBytes(const WxMessage &message);
// The notice service's answer: the text to show when it refused ("retcode"
// 0), empty when it took the message or the answer is no JSON.
QString wxReplyFailure(const QByteArray &reply);

// ---- The routines of the windows and the notices (they show their own boxes) ----

// The process-wide state: loads the account part, and with templates the
// templates and ways too (the first notice of the run does).
void SMS_LoadOption(bool withTemplates);
// Forgets what was loaded (a new account set, tests).
void SMS_ResetState();
const SmsSettings &SMS_State();
void SMS_SetupAccount(QWidget *owner);
void SMS_Send(QWidget *owner, const QStringList &numbers, const QString &content, const QString &sendTime);
void SMS_ShowSentCount(QWidget *owner);
void SMS_ShowBalance(QWidget *owner);
void SMS_ChangePassword(QWidget *owner);
void SMS_CheckContent(QWidget *owner, const QString &content);

// The notices, after the caller's unit has committed.
void SendSMS_CZ(QWidget *owner, db::Connection &c, const QString &memberCode, double amount);
void SendSMS_XF(QWidget *owner, db::Connection &c, const QString &memberCode, const QString &cardNumber,
                double amount, double points);
void SendWX_CZ(QWidget *owner, db::Connection &c, db::Dataset &header, const QString &memberCode, double amount);
void SendWX_XF(QWidget *owner, db::Connection &c, db::Dataset &header, const QString &memberCode);

} // namespace membership
