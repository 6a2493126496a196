// The payment program exchange against a stand-in program that answers with
// success, failure, nothing, garbage or not at all.
#include "business/PaymentProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace business;

namespace {

// The stand-in: keeps a copy of the request and its argument, then answers
// as the file "answer" of its folder says.
const char *standIn = R"sh(#!/bin/sh
dir=$(dirname "$0")
echo "$@" > "$dir/argument"
cp "$dir/$1PayIn.xml" "$dir/seen.xml" 2>/dev/null
out="$dir/$1PayOut.xml"
case "$(cat "$dir/answer")" in
  paid) printf '<?xml version="1.0"?>\n<r><retCode>0</retCode><retMessage>OK</retMessage></r>\n' > "$out" ;;
  refused) printf '<r><retCode>1</retCode><retMessage>余额不足</retMessage></r>' > "$out" ;;
  emptycode) printf '<r><retCode></retCode><retMessage></retMessage></r>' > "$out" ;;
  othercode) printf '<r><retCode>SUCCESS</retCode></r>' > "$out" ;;
  garbage) printf '\001\002 not a reply <retCode>0' > "$out" ;;
  empty) : > "$out" ;;
  hang) sleep 30 ;;
  nothing) ;;
esac
)sh";

class PaymentProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The folder has to exist before the script is written, because QFile does not create
        // missing directories.
        folder = PaymentProgram::folderUnder(home.path());
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(QDir(folder).filePath(PaymentProgram::programName()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(standIn);
        // Closed before any charge runs: Linux refuses to execute a file that is still open for
        // writing.
        f.close();
        // A newly written file has no execute bit, and without it the script could not be started.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Opening with WriteOnly truncates, so the new word fully replaces the last one. A failed
    // ASSERT here leaves only this helper, and the calling test goes on.
    void answer(const char *how)
    {
        QFile f(file("answer"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(how);
    }
    QString file(const QString &name) const { return QDir(folder).filePath(name); }
    // A file that cannot be opened gives a null string, so a missing file and an empty one look
    // the same to the caller.
    QString read(const QString &name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
public:
    // Public and static because the plain TEST on the request text calls it without a fixture
    // object.
    static PaymentRequest sale(const char *number)
    {
        PaymentRequest r;
        r.tradeNo = QString::fromLatin1(number);
        r.authCode = QStringLiteral("2876");
        r.amount = 35.5;
        r.summary = QStringLiteral("零售");
        r.operatorCode = QStringLiteral("001");
        r.storeCode = QStringLiteral("0101");
        return r;
    }

protected:
    QTemporaryDir home;
    QString folder;
};

} // namespace

TEST(PaymentRequestXml, FieldsInOrderAndAmountAsPlainText)
{
    PaymentRequest r = PaymentProgramTest::sale("XS001");
    // Holds the characters that XML reserves, so the test also covers escaping.
    r.authCode = QStringLiteral("28<&>");
    r.summary = QStringLiteral("摘要");
    r.storeCode = QStringLiteral("01");
    const QString ali = QString::fromUtf8(PaymentProgram::requestXml(PayService::Alipay, r));
    EXPECT_TRUE(ali.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AliPayIn>\n")));
    const QStringList order{QStringLiteral("<out_trade_no>XS001</out_trade_no>"),
                            QStringLiteral("<auth_code>28&lt;&amp;&gt;</auth_code>"),
                            QStringLiteral("<total_amount>35.5</total_amount>"), QStringLiteral("<subject>条码支付</subject>"),
                            QStringLiteral("<body>摘要</body>"), QStringLiteral("<operator_id>001</operator_id>"),
                            QStringLiteral("<store_id>01</store_id>")};
    // Each search starts where the last element was found. A missing element gives -1 and one out
    // of order is not found from there on, so both fail the greater-than check. The XML
    // declaration sits at 0, which keeps the first field above the starting value.
    qsizetype at = 0;
    for (const QString &e : order) {
        const qsizetype next = ali.indexOf(e, at);
        EXPECT_GT(next, at) << e.toStdString();
        at = next;
    }
    const QString wx = QString::fromUtf8(PaymentProgram::requestXml(PayService::WxPay, r));
    EXPECT_TRUE(wx.contains(QStringLiteral("<WxPayIn>")));
    EXPECT_TRUE(wx.contains(QStringLiteral("<total_fee>35.5</total_fee>")));
    // Looks for the bare word, so neither an opening nor a closing tag of that name may appear in
    // the WeChat request.
    EXPECT_FALSE(wx.contains(QStringLiteral("subject")));
}

TEST_F(PaymentProgramTest, OnlyAnExplicitSuccessRecordsAPayment)
{
    // The order matters: "paid" has to come last, because every round charges XS001 and a recorded
    // success would have the later rounds refused.
    struct {
        const char *answer;
        PaymentOutcome::Kind kind;
        const char *message;
    } cases[] = {
        {"refused", PaymentOutcome::Failed, "余额不足"},
        {"emptycode", PaymentOutcome::Failed, "支付失败,支付程序的回复无法识别！"},
        {"othercode", PaymentOutcome::Failed, "支付失败,支付程序的回复无法识别！"},
        {"garbage", PaymentOutcome::Failed, "支付失败,支付程序的回复无法识别！"},
        {"empty", PaymentOutcome::Failed, "支付失败,支付程序的回复无法识别！"},
        {"nothing", PaymentOutcome::Failed, "支付失败,请安装.net Framework4.0及以上版本"},
        {"paid", PaymentOutcome::Paid, "[支付宝支付]成功！"},
    };
    const PaymentProgram program(folder);
    for (const auto &c : cases) {
        answer(c.answer);
        const PaymentOutcome out = program.charge(PayService::Alipay, sale("XS001"));
        EXPECT_EQ(out.kind, c.kind) << c.answer;
        EXPECT_EQ(out.message, QString::fromUtf8(c.message)) << c.answer;
        // Checked after each answer: a failed charge must leave the number free, and the next
        // round depends on that when it charges XS001 again.
        EXPECT_EQ(program.alreadyPaid(QStringLiteral("XS001")), c.kind == PaymentOutcome::Paid) << c.answer;
        // The request went to the program, which was given its argument only;
        // neither exchange file is left behind.
        EXPECT_TRUE(read(QStringLiteral("seen.xml")).contains(QStringLiteral("<total_amount>35.5</total_amount>")));
        // The script echoes all its arguments, so equality with the one word also shows that no
        // amount or code was passed on the command line. Trimming removes the newline that echo
        // adds.
        EXPECT_EQ(read(QStringLiteral("argument")).trimmed(), QStringLiteral("Ali"));
        EXPECT_FALSE(QFileInfo::exists(file(PaymentProgram::requestName(PayService::Alipay))));
        EXPECT_FALSE(QFileInfo::exists(file(PaymentProgram::replyName(PayService::Alipay))));
        // Without this the next round could pass on an old copy. After the last round the file's
        // absence also serves as proof that the refused charges below never started the program.
        QFile::remove(file(QStringLiteral("seen.xml")));
    }
    // The fields are separated by tabs, and whatever follows the fourth tab is not compared.
    EXPECT_TRUE(read(PaymentProgram::recordName()).startsWith(QStringLiteral("XS001\tAli\t35.5\t0\t")));
    // The mask keeps only the read and write bits of group and others, and an empty result means
    // none is set. Execute bits are not tested.
    EXPECT_EQ(QFileInfo(file(PaymentProgram::recordName())).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());

    // A second charge of the same document, by either service, is refused
    // before anything runs; another document may still be charged.
    answer("paid");
    // XS001 was paid through Alipay, so the WeChat round shows that the record blocks a number
    // across services.
    for (PayService s : {PayService::Alipay, PayService::WxPay}) {
        const PaymentOutcome again = program.charge(s, sale("XS001"));
        EXPECT_EQ(again.kind, PaymentOutcome::Refused);
        EXPECT_EQ(again.message, QStringLiteral("已支付成功，不能重复支付！"));
    }
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("seen.xml"))));
    const PaymentOutcome other = program.charge(PayService::WxPay, sale("XS002"));
    EXPECT_TRUE(other.paid());
    EXPECT_EQ(other.message, QStringLiteral("[微信支付]成功！"));
    EXPECT_EQ(read(QStringLiteral("argument")).trimmed(), QStringLiteral("Wx"));
}

TEST_F(PaymentProgramTest, AProgramThatDoesNotEndIsStoppedAndFails)
{
    answer("hang");
    const PaymentProgram program(folder, 500);
    const PaymentOutcome out = program.charge(PayService::WxPay, sale("XS003"));
    EXPECT_EQ(out.kind, PaymentOutcome::Failed);
    EXPECT_EQ(out.message, QStringLiteral("支付失败,支付程序没有按时结束！"));
    // A stopped run leaves no record, so the same number may be charged again.
    EXPECT_FALSE(program.alreadyPaid(QStringLiteral("XS003")));
}

TEST_F(PaymentProgramTest, RefusalsBeforeTheRun)
{
    // This folder is never created, and both checkReady and charge must answer with the request to
    // configure the service.
    const PaymentProgram missing(QDir(home.path()).filePath(QStringLiteral("nowhere")));
    EXPECT_EQ(missing.checkReady(PayService::Alipay, QStringLiteral("XS001")),
              QStringLiteral("请先配置[支付宝支付]的相关参数！"));
    EXPECT_EQ(missing.charge(PayService::WxPay, sale("XS001")).message, QStringLiteral("请先配置[微信支付]的相关参数！"));

    // The folder is made private before anything is written there.
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    const PaymentProgram program(folder);
    // An empty text means ready. The call also changes the folder, as the next check shows: write
    // access for group and others is gone afterwards.
    EXPECT_TRUE(program.checkReady(PayService::Alipay, QStringLiteral("XS001")).isEmpty());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // With the folder present and only the program gone, the refusal names the full path. The kind
    // is Refused and not Failed because nothing was run.
    QFile::remove(file(PaymentProgram::programName()));
    const PaymentOutcome out = program.charge(PayService::Alipay, sale("XS001"));
    EXPECT_EQ(out.kind, PaymentOutcome::Refused);
    EXPECT_EQ(out.message, QStringLiteral("[%1]文件不存在！").arg(file(PaymentProgram::programName())));
}
