// The member notices against gateways that answer badly (bad_gateway.py):
// one trickles a byte every 0.2 s, one sends 400 MB in chunks, one declares
// 400 MB. Each call ends by the installation's time-out with the program's
// memory bounded; a failed notice is logged, never shown; and a counter's
// posted sale is committed and unlocked while its notice waits.
#include "membership/HttpClient.h"
#include "membership/Sms.h"
#include "membership/Windows.h"
#include "sales/XS_XSD_POSForm.h"
#include "sales/tests/TicketFixture.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/ini/IniFile.h"
#include "testing/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace membership;

namespace {

// Reaches the client by two routes: as HttpTimeoutSec in the Install.ini that SetUp writes, and as
// timeoutSec of the request in the TLS test. Together with the slack, a call passes when it ends
// in under (2 + 8) * 1000 = 10000 ms.
constexpr int kDeadlineSec = 2;
// What a call may take past its deadline on a loaded machine; the trickling
// gateway would hold it for 200 s.
constexpr int kSlackSec = 8;
// Far below the 400 MB a reply read whole would take.
constexpr qint64 kMemoryBound = 64 * 1024 * 1024;

// The resident set of this process in bytes, taken from the kernel's own count of pages. If the
// file cannot be opened the result is 0, so a growth computed from two such readings is 0 as well.
qint64 residentBytes()
{
    // The second field of statm counts resident pages, not bytes, hence the multiplication by the
    // page size.
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Every 50 ms while the client waits in its event loop: the memory this
// process holds above where it started, and the probe when one is given.
class Watch {
public:
    // The base is read and the clock started here, so a Watch is built immediately before the call
    // it measures. The timer's lambda holds this object's address and fires only while an event
    // loop runs on this thread.
    explicit Watch(std::function<void()> probe = {}) : m_base(residentBytes()), m_probe(std::move(probe))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_peak = std::max(m_peak, residentBytes() - m_base);
            if (m_probe) {
                // The probe runs on the thread that also serves the client, between its events;
                // time spent in it counts as part of the measured call.
                m_probe();
                ++m_probes;
            }
        });
        m_timer.start(50);
        m_clock.start();
    }
    // Takes one more sample, so a call that ended before the first tick at 50 ms still reports the
    // memory it holds now.
    qint64 peakGrowth() const { return std::max(m_peak, residentBytes() - m_base); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    int probes() const { return m_probes; }

private:
    qint64 m_base, m_peak = 0;
    std::function<void()> m_probe;
    int m_probes = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// Runs the gateway script as a child process for the lifetime of the object. The script picks the
// port and prints it as its first line; port() stays 0 when nothing arrives within 10 s, which
// users of the class check before going on.
class BadGateway {
public:
    // Over TLS when a certificate and its key are given.
    explicit BadGateway(const QStringList &certificateAndKey = {})
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QDir(qEnvironmentVariable("RAVELO_SOURCE_DIR")).filePath(QStringLiteral("membership/tests/bad_gateway.py"))}
                            + certificateAndKey);
        if (m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~BadGateway()
    {
        // kill() only sends the signal; waiting afterwards lets the child end before its QProcess
        // is destroyed.
        m_process.kill();
        m_process.waitForFinished();
    }
    int port() const { return m_port; }
    QString base(const char *mode, const char *scheme = "http") const
    {
        return QStringLiteral("%1://127.0.0.1:%2/%3").arg(QLatin1String(scheme)).arg(m_port).arg(QLatin1String(mode));
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// Adds to the ticket fixture an installation folder whose gateways all lead to the script, and a
// data module working from that folder. The gateway is a member, so it is started before SetUp
// runs and, being declared before dm, is stopped after the data module is gone.
class NoticeLimits : public TicketFixture<NoticeLimits> {
protected:
    void SetUp() override
    {
        TicketFixture::SetUp();
        // A fatal failure or a skip in the base SetUp merely returns from that function; without
        // this check the code below would go on with a fixture that is not set up.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_GT(gateway.port(), 0) << "bad_gateway.py did not start";
        QFile f(home.file(QStringLiteral("Install.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        // Gateway A trickles, gateway B sends the chunked 400 MB and the WeChat service declares
        // 400 MB; the cases below rely on this assignment. The temporary stream flushes at the end
        // of the statement, and the file is closed before the data module is made on the same
        // folder.
        QTextStream(&f) << "[Install]\nSmsGatewayA=" << gateway.base("trickle") << "\nSmsGatewayB=" << gateway.base("huge")
                        << "\nNoticeServiceURL=" << gateway.base("declared") << "\nHttpTimeoutSec=" << kDeadlineSec << "\n";
        f.close();
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login = session.login;
        dm->Machine.WxTemplateId = QStringLiteral("T1");
        // M1 is the member whom the sale and recharge cases notify, so he gets both a mobile
        // number and a WeChat id.
        c->exec(QStringLiteral("update BM_WLDW set SJ='13800138000',OpenId='o-1' where BM='M1'"));
        // Starts from an empty log, so that entries written during the setup are not taken for
        // failed notices.
        c->exec(QStringLiteral("delete from GG_LOG"));
        core::clearRegistry();
        membership::registerWindows();
    }
    void TearDown() override
    {
        // The registry and the SMS state belong to the process, not to the fixture, and would
        // otherwise carry over into the next test.
        core::clearRegistry();
        SMS_ResetState();
    }
    // The notices sent at once through the gateway of the type.
    void account(int providerType)
    {
        SmsSettings s;
        s.userId = QStringLiteral("corp1");
        s.userName = QStringLiteral("user");
        s.password = QStringLiteral("pw");
        // In this installation type 0 leads to the trickling gateway and type 1 to the one that
        // sends 400 MB in chunks.
        s.providerType = providerType;
        s.content1 = QStringLiteral("[会员姓名]充值[充值金额]元");
        s.content2 = QStringLiteral("[会员姓名]消费[消费金额]元");
        s.way1 = s.way2 = 1;
        // The settings are written first and the state reset after, so that nothing kept from an
        // earlier account() outlives the settings it came from.
        writeSmsSettings(*dm->DefaultIni, s);
        SMS_ResetState();
    }
    QStringList logged()
    {
        QStringList out;
        db::Rows r = c->query(QStringLiteral("select CONTENT from GG_LOG"));
        while (r.next())
            out << r.value(0).toString();
        return out;
    }

    BadGateway gateway;
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

// Each case sends one notice through one bad gateway and is judged by time, memory and where the
// failure surfaces. The start of the text tells the failures apart: 连接[ for the gateway that runs
// into the deadline, 服务器[ for the replies that are too large.
TEST_P(NoticeLimits, EachCallEndsByItsDeadlineWithMemoryBoundedAndAFailedNoticeIsLogged)
{
    // The WeChat notice takes the sale from a header dataset. One row in memory is enough here:
    // only its ID is filled and it is not saved.
    db::Dataset header(*c, QStringLiteral("XSD_ZB"), {QStringLiteral("ID")});
    header.setColumns({QStringLiteral("ID"), QStringLiteral("BMMC"), QStringLiteral("RQ"), QStringLiteral("ZHJ")});
    header.appendRow();
    header.setValue(0, 0, QStringLiteral("XS001"));
    // Exactly one of the two prefixes is filled in each case, and an empty boxPrefix selects the
    // checks on the log.
    struct Case {
        const char *what;
        std::function<void()> call;
        QString logPrefix; // empty: shown in a box instead
        QString boxPrefix;
    };
    const Case cases[] = {
        {"sale notice, trickling gateway",
         [&] {
             account(0);
             SendSMS_XF(nullptr, *c, QStringLiteral("M1"), QString(), 18, 1);
         },
         QStringLiteral("短信通知失败：连接["), QString()},
        {"sale notice, 400 MB in chunks",
         [&] {
             account(1);
             SendSMS_XF(nullptr, *c, QStringLiteral("M1"), QString(), 18, 1);
         },
         QStringLiteral("短信通知失败：服务器["), QString()},
        {"recharge notice, 400 MB in chunks",
         [&] {
             account(1);
             SendSMS_CZ(nullptr, *c, QStringLiteral("M1"), 50);
         },
         QStringLiteral("短信通知失败：服务器["), QString()},
        {"WeChat notice, 400 MB declared", [&] { SendWX_XF(nullptr, *c, header, QStringLiteral("M1")); },
         QStringLiteral("微信通知失败：服务器["), QString()},
        // What an operator sends from the SMS window is shown to him.
        {"bulk message, trickling gateway",
         [&] {
             account(0);
             SMS_Send(nullptr, {QStringLiteral("13800138000")}, QStringLiteral("你好"), {});
         },
         QString(), QStringLiteral("提交数据失败！原因：连接[")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Emptied per case, so the single entry expected below can come only from this call.
        c->exec(QStringLiteral("delete from GG_LOG"));
        ScopedScriptedDialogs dialogs;
        // Scripted before the call, because the box opens and must be answered while the call is
        // still running.
        if (!k.boxPrefix.isEmpty())
            dialogs->expectMessage(k.boxPrefix, ui::Button::Ok);
        Watch watch;
        k.call();
        // The measured figures go into the test report, so a slow drift shows before a limit is
        // broken.
        RecordProperty(std::string(k.what) + " ms", int(watch.elapsedMs()));
        RecordProperty(std::string(k.what) + " peak growth KB", int(watch.peakGrowth() / 1024));
        EXPECT_LT(watch.elapsedMs(), (kDeadlineSec + kSlackSec) * 1000);
        EXPECT_LT(watch.peakGrowth(), kMemoryBound);
        dialogs->verifyAllConsumed();
        if (k.boxPrefix.isEmpty()) {
            EXPECT_TRUE(dialogs->shown().empty());
            const QStringList log = logged();
            // Fatal on purpose: front() on an empty list below would be undefined.
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log.front().startsWith(k.logPrefix)) << log.front().toStdString();
        }
    }
}

// The sale is completed through the payment dialog, then the event loop is pumped by hand until
// the notice's failure reaches the log. Meanwhile a second connection checks every 50 ms what
// another counter would see.
TEST_P(NoticeLimits, CounterSaleIsPostedAndFreeWhileItsNoticeWaits)
{
    // The trickling gateway keeps the notice in flight up to the deadline; 2 s at one probe every
    // 50 ms leaves room for about 40 probes.
    account(0);
    session.rights.BillRights = QStringLiteral("'XSD1','XSD2','XSD3','XSD5','XSD6','XSD7'");
    session.rights.OtherRights = QStringLiteral("'CanLowPrice','HY_SEE','HY_SG','JETJ','CanUsePFJ'");
    sales::TFormXS_XSD_POS w(session);
    ScopedScriptedDialogs dialogs;
    w.StartNextBill();
    w.Edit_DWBM->setText(QStringLiteral("M1"));
    // setText() does not emit editingFinished, so the signal is raised by hand to run what the
    // form ties to leaving the field.
    emit w.Edit_DWBM->editingFinished();
    w.Edit_TM->setText(QStringLiteral("8800000000001"));
    w.barcodeEntered();
    // Kept now, because after the payment the form already shows the next bill.
    const QString number = w.bill().number();
    // Answers the payment dialog from inside btLDClick(): it looks up the cash row by its text,
    // enters 50 in column 2 and presses OK. A grid that is not found ends the loop at once.
    dialogs->expectModal(QStringLiteral("FormAssignJE2"), [](QDialog &d) {
        auto *grid = d.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
        for (int r = 0; grid && r < grid->rowCount(); ++r)
            for (int col = 0; col < grid->columnCount(); ++col)
                if (grid->item(r, col) && grid->item(r, col)->text() == QStringLiteral("现金"))
                    grid->item(r, 2)->setText(QStringLiteral("50"));
        d.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
        return d.result();
    });
    ASSERT_TRUE(w.btLDClick());
    dialogs->verifyAllConsumed();

    // While the notice waits on the gateway, another counter sees the sale
    // posted and writes the member's row without waiting for a lock.
    db::Connection other;
    db::ConnectionParams p = set->params();
    // The probe shares the client's thread, so a long wait in it would hold up the very notice
    // being measured; the short timeout keeps such a wait small.
    p.timeoutSec = 1;
    other.open(p);
    // The flags start true and are joined with && at each probe, so one bad observation is kept to
    // the end.
    bool sawPosted = true, wrote = true, noTransaction = true;
    Watch watch([&] {
        noTransaction = noTransaction && db::Connection::openTransactions() == 0;
        sawPosted = sawPosted && other.scalar(QStringLiteral("select SH from XSD_ZB where ID=?"), {number}).toString() == QLatin1String("T");
        try {
            // Setting DH to itself takes the row's write lock without changing the data.
            other.exec(QStringLiteral("update BM_WLDW set DH=DH where BM='M1'"));
        } catch (const db::DbError &) {
            // The exception is turned into a flag here, since it must not leave a slot called by
            // Qt's event loop.
            wrote = false;
        }
    });
    // The notice runs from the event loop once the counter has moved on.
    while (logged().filter(QStringLiteral("短信通知失败")).isEmpty() && watch.elapsedMs() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    RecordProperty("notice ms", int(watch.elapsedMs()));
    RecordProperty("probes while it waited", watch.probes());
    EXPECT_LT(watch.elapsedMs(), (kDeadlineSec + kSlackSec) * 1000);
    // Without this the three flags could pass merely because no probe ever ran.
    EXPECT_GT(watch.probes(), 5);
    EXPECT_TRUE(noTransaction);
    EXPECT_TRUE(sawPosted);
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(dialogs->shown().empty());
    // The counter has moved on to a new bill.
    EXPECT_NE(w.bill().number(), number);
}

// The client speaks TLS itself: a gateway's certificate is verified, and
// one this machine does not trust is refused before anything is sent.
TEST(NoticeClient, HttpsGatewayNeedsACertificateThisMachineTrusts)
{
    const rtest::TempHome dir;
    const QString cert = dir.file(QStringLiteral("gateway.crt")), key = dir.file(QStringLiteral("gateway.key"));
    QProcess openssl;
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    // Also false when openssl cannot be started, so the test stops here instead of running on
    // without a certificate.
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0);
    BadGateway gateway({cert, key});
    ASSERT_GT(gateway.port(), 0);
    HttpRequest r;
    r.url = QUrl(gateway.base("ok", "https") + QStringLiteral("/tx/"));
    r.timeoutSec = kDeadlineSec;
    const HttpReply untrusted = httpFetch(r);
    EXPECT_FALSE(untrusted.ok);
    EXPECT_FALSE(untrusted.error.isEmpty());
    // The default configuration holds for the whole process. It is put back right after the second
    // fetch and before the checks, so that no later test trusts this certificate.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    // A self-signed certificate is its own issuer, so adding it as an authority is all the second
    // fetch needs to differ from the first.
    trusting.addCaCertificates(cert);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const HttpReply trusted = httpFetch(r);
    QSslConfiguration::setDefaultConfiguration(before);
    EXPECT_TRUE(trusted.ok) << trusted.error.toStdString();
    // The exact body shows that the reply was read through the encrypted connection, not merely
    // that the handshake succeeded.
    EXPECT_EQ(trusted.body, QByteArray("100|ok"));
}

// Runs the NoticeLimits tests once per database kind; the TLS test uses no database and is a plain
// TEST that runs once.
INSTANTIATE_TEST_SUITE_P(Kinds, NoticeLimits, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
