/*
 * Charges a customer through an outside program that is spoken to by files. charge() runs in a
 * fixed order: checkReady, write the request, drop any old reply, run the program and wait, read
 * the reply, delete both files, and record a success. The record file is the only memory between
 * charges: record() appends a line to it and alreadyPaid() searches it, which is how a second
 * charge of the same document is refused. charge() blocks its caller until the program ends or the
 * time runs out.
 */
#include "PaymentProgram.h"

#include "SettlementSplit.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace business {

namespace {

constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder also needs the execute bit, without which its owner could not reach the files in it.
constexpr auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The word serves both as the program's argument and as the second field of a record line.
QString serviceArgument(PayService s)
{
    return s == PayService::Alipay ? QStringLiteral("Ali") : QStringLiteral("Wx");
}

// Test readable before trusting the rest: code and message may already be filled from a file that
// turns out to be broken further on.
struct Reply {
    bool readable = false;
    QString code, message;
};

// The reply counts only when it is well-formed and holds retCode.
Reply readReply(const QString &file)
{
    Reply r;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    QXmlStreamReader xml(&f);
    bool haveCode = false;
    // Depth 1 is the root element and depth 2 its direct children, so a retCode nested deeper is
    // not taken for the result.
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && xml.name() == QLatin1String("retCode")) {
                r.code = xml.readElementText().trimmed();
                haveCode = true;
                // readElementText has already consumed the end tag, so the loop never sees it and
                // the depth is lowered here. Otherwise a retMessage after retCode would count as
                // depth 3 and be missed.
                --depth;
            } else if (depth == 2 && xml.name() == QLatin1String("retMessage")) {
                r.message = xml.readElementText().trimmed();
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // The loop also stops at an XML error, so a reply cut off after its retCode is refused here.
    r.readable = !xml.hasError() && haveCode;
    return r;
}

class WaitCursor {
public:
    WaitCursor()
    {
        // Without a QApplication there is no cursor to set. m_set remembers whether one was set,
        // so that the destructor restores only its own.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor), m_set = true;
    }
    ~WaitCursor()
    {
        if (m_set)
            QApplication::restoreOverrideCursor();
    }

private:
    bool m_set = false;
};

} // namespace

QString ServiceName(PayService service)
{
    return service == PayService::Alipay ? QStringLiteral("支付宝支付") : QStringLiteral("微信支付");
}

int ServiceKind(PayService service)
{
    return service == PayService::Alipay ? KindAlipay : KindWxPay;
}

PaymentProgram::PaymentProgram(QString folder, int timeoutMs)
    : m_folder(QDir::cleanPath(std::move(folder))), m_timeoutMs(timeoutMs)
{
}

QString PaymentProgram::folderUnder(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Ali_Wx_Pay"));
}

QString PaymentProgram::requestName(PayService s)
{
    return s == PayService::Alipay ? QStringLiteral("AliPayIn.xml") : QStringLiteral("WxPayIn.xml");
}

QString PaymentProgram::replyName(PayService s)
{
    return s == PayService::Alipay ? QStringLiteral("AliPayOut.xml") : QStringLiteral("WxPayOut.xml");
}

QString PaymentProgram::path(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

QByteArray PaymentProgram::requestXml(PayService service, const PaymentRequest &request)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    // Both services get the same amount text, in total_amount or in total_fee, with no change of
    // unit between them.
    const QString amount = AmountText(request.amount);
    if (service == PayService::Alipay) {
        xml.writeStartElement(QStringLiteral("AliPayIn"));
        xml.writeTextElement(QStringLiteral("out_trade_no"), request.tradeNo);
        xml.writeTextElement(QStringLiteral("auth_code"), request.authCode);
        xml.writeTextElement(QStringLiteral("total_amount"), amount);
        xml.writeTextElement(QStringLiteral("subject"), QStringLiteral("条码支付"));
        xml.writeTextElement(QStringLiteral("body"), request.summary);
        xml.writeTextElement(QStringLiteral("operator_id"), request.operatorCode);
        xml.writeTextElement(QStringLiteral("store_id"), request.storeCode);
    } else {
        xml.writeStartElement(QStringLiteral("WxPayIn"));
        xml.writeTextElement(QStringLiteral("out_trade_no"), request.tradeNo);
        xml.writeTextElement(QStringLiteral("auth_code"), request.authCode);
        xml.writeTextElement(QStringLiteral("total_fee"), amount);
        xml.writeTextElement(QStringLiteral("body"), request.summary);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // The declaration names its encoding, as the program expects.
    out.replace("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    return out;
}

bool PaymentProgram::alreadyPaid(const QString &tradeNo) const
{
    QFile f(path(recordName()));
    // A record that cannot be opened counts as not paid, which is also the case before the first
    // charge creates it.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    while (!f.atEnd()) {
        // record() puts the trade number first and separates fields by tabs, so only the first
        // field is compared, and as a whole: number 12 does not match 123.
        const QList<QByteArray> fields = f.readLine().trimmed().split('\t');
        if (!fields.isEmpty() && QString::fromUtf8(fields.front()) == tradeNo)
            return true;
    }
    return false;
}

QString PaymentProgram::checkReady(PayService service, const QString &tradeNo) const
{
    // The record is asked before the folder is checked, so a paid document gets its own message
    // whatever state the folder is in.
    if (alreadyPaid(tradeNo))
        return QStringLiteral("已支付成功，不能重复支付！");
    const QFileInfo dir(m_folder);
    // The exchange files decide a payment: nobody else may write there.
    if (!dir.isDir() || !QFile::setPermissions(m_folder, ownerOnlyFolder))
        return QStringLiteral("请先配置[%1]的相关参数！").arg(ServiceName(service));
    return {};
}

bool PaymentProgram::record(PayService service, const PaymentRequest &request, const QString &retCode) const
{
    QFile f(path(recordName()));
    // Append keeps the earlier charges, which alreadyPaid() needs, and creates the file on first
    // use.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    f.setPermissions(ownerOnlyFile);
    const QString line = QStringList{request.tradeNo, serviceArgument(service), AmountText(request.amount), retCode,
                                     QDateTime::currentDateTime().toString(Qt::ISODate)}
                             .join(QLatin1Char('\t')) +
                         QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    // flush() pushes the buffered line out now, so that a failed write shows in the result and is
    // not lost at close.
    const bool ok = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    return ok;
}

// Refused means the program was never started, so nothing was charged. Failed means it was tried
// without a reply that confirms a payment.
PaymentOutcome PaymentProgram::charge(PayService service, const PaymentRequest &request) const
{
    PaymentOutcome out;
    const QString refusal = checkReady(service, request.tradeNo);
    if (!refusal.isEmpty()) {
        out.kind = PaymentOutcome::Refused;
        out.message = refusal;
        return out;
    }
    const QString requestFile = path(requestName(service));
    const QString replyFile = path(replyName(service));
    {
        // QSaveFile puts the request in place only on commit, so the program cannot meet a
        // half-written one. The permissions are narrowed before the payment code is written.
        QSaveFile f(requestFile);
        if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(ownerOnlyFile) ||
            f.write(requestXml(service, request)) < 0 || !f.commit()) {
            out.kind = PaymentOutcome::Refused;
            out.message = QStringLiteral("请先配置[%1]的相关参数！").arg(ServiceName(service));
            return out;
        }
    }
    const QString program = path(programName());
    if (!QFileInfo::exists(program)) {
        // The request is already on disk at this point and holds the customer's payment code, so
        // this exit has to remove it as well.
        QFile::remove(requestFile);
        out.kind = PaymentOutcome::Refused;
        out.message = QStringLiteral("[%1]文件不存在！").arg(QDir::toNativeSeparators(program));
        return out;
    }
    // A reply left from an earlier run could otherwise be read as the answer to this charge.
    QFile::remove(replyFile);
    bool finished = false;
    {
        WaitCursor wait;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(program, {serviceArgument(service)});
        if (p.waitForStarted(m_timeoutMs)) {
            // Starting and finishing are each given the full timeout. After a kill, up to five
            // more seconds go to letting the process end before p is destroyed.
            finished = p.waitForFinished(m_timeoutMs);
            if (!finished) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    }
    QFile::remove(requestFile);
    // Noted before the file is read and deleted, because readReply returns the same unreadable
    // result for a missing file as for a broken one.
    const bool replied = QFileInfo::exists(replyFile);
    const Reply reply = readReply(replyFile);
    QFile::remove(replyFile);
    out.retCode = reply.code;
    // A program stopped for time may still have left its reply, and that reply is then judged like
    // any other. Only a missing one is reported as a timeout.
    if (!finished && !replied) {
        out.message = QStringLiteral("支付失败,支付程序没有按时结束！");
    } else if (!replied) {
        out.message = QStringLiteral("支付失败,请安装.net Framework4.0及以上版本");
    } else if (reply.readable && reply.code == QLatin1String("0")) {
        // Only a well-formed reply with the exact code 0 is a payment; 00 or an empty code is not.
        // The record is written before success is reported.
        if (!record(service, request, reply.code)) {
            // Money was taken: the cashier must know it was not recorded.
            out.kind = PaymentOutcome::Paid;
            out.message = QStringLiteral("[%1]成功，但支付记录写入失败！").arg(ServiceName(service));
            return out;
        }
        out.kind = PaymentOutcome::Paid;
        out.message = QStringLiteral("[%1]成功！").arg(ServiceName(service));
        return out;
    } else if (reply.readable && !reply.message.isEmpty()) {
        out.message = reply.message;
    } else {
        out.message = QStringLiteral("支付失败,支付程序的回复无法识别！");
    }
    // The branches that report a payment have returned by now, so everything arriving here has
    // failed and carries its message.
    out.kind = PaymentOutcome::Failed;
    return out;
}

} // namespace business
