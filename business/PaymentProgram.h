// The exchange with the outside payment program for barcode payments by
// Alipay and WeChat Pay: a request file, the program run with its argument,
// and its reply file, all in the program's folder "Ali_Wx_Pay" under the
// program folder. A charge that succeeded is written to the folder's
// payment record at once, so it survives whatever the dialog does next, and
// a second charge of the same document is refused.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace business {

enum class PayService { Alipay, WxPay };

// "支付宝支付" or "微信支付".
QString ServiceName(PayService service);
// 5 or 6.
int ServiceKind(PayService service);

struct PaymentRequest {
    QString tradeNo;   // the sales document number
    QString authCode;  // the payment code of the customer
    double amount = 0; // the open amount in yuan
    QString summary;   // the header's ZY
    QString operatorCode;
    QString storeCode; // the department
};

struct PaymentOutcome {
    enum Kind { Paid, Refused, Failed } kind = Failed;
    QString message; // the text to show
    QString retCode; // the reply's code, when one was read
    bool paid() const { return kind == Paid; }
};

class PaymentProgram {
public:
    // `folder` holds the program and the exchange files; the program gets
    // `timeoutMs` to end before it is stopped and the charge counts as failed.
    explicit PaymentProgram(QString folder, int timeoutMs = 180000);

    // The program folder followed by "Ali_Wx_Pay".
    static QString folderUnder(const QString &programFolder);
    static QString programName() { return QStringLiteral("Ali_Wx_Pay.exe"); }
    static QString requestName(PayService s);
    static QString replyName(PayService s);
    static QString recordName() { return QStringLiteral("PayRecord.txt"); }

    const QString &folder() const { return m_folder; }

    // The request document of the service (UTF-8 XML, one element a line).
    static QByteArray requestXml(PayService service, const PaymentRequest &request);

    // Refusals before the payment code is asked for: the document was
    // already charged, or the folder is missing (or cannot be made private).
    // Empty when the charge may go on.
    QString checkReady(PayService service, const QString &tradeNo) const;
    // True when the record holds a successful charge of the document.
    bool alreadyPaid(const QString &tradeNo) const;

    // Writes the request, runs the program and reads its reply; only the
    // reply code "0" is a payment, which is recorded before this returns.
    PaymentOutcome charge(PayService service, const PaymentRequest &request) const;

private:
    QString path(const QString &name) const;
    bool record(PayService service, const PaymentRequest &request, const QString &retCode) const;

    QString m_folder;
    int m_timeoutMs;
};

} // namespace business
