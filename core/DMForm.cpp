#include "DMForm.h"

#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QUrl>

namespace {
TFormDM *g_instance = nullptr;
}

TFormDM::TFormDM(const QString &programFolder, QObject *parent)
    : QObject(parent), m_programFolder(programFolder), m_installation(core::Installation::load(programFolder))
{
    DefaultIni = std::make_unique<ini::IniFile>(programPath(QStringLiteral("Default.ini")));
    PrintFormatIni = std::make_unique<ini::IniFile>(programPath(QStringLiteral("PrintFormat.ini")));
    ServerDate = QDate::currentDate();
    GetHostInfo();
    MainConnection.setReconnectFailed([](const QString &error) {
        ui::dialogs().message(nullptr, ui::Message{QStringLiteral("重连数据库发生错误：\r") + error, QStringLiteral("提示"),
                                                   ui::Icon::Error, ui::Buttons::Ok, ui::Button::Ok});
    });
    g_instance = this;
}

TFormDM::~TFormDM()
{
    CloseDatabase();
    if (g_instance == this)
        g_instance = nullptr;
}

TFormDM *TFormDM::instance()
{
    Q_ASSERT(g_instance);
    return g_instance;
}

QString TFormDM::programPath(const QString &relative) const
{
    return QDir(m_programFolder).filePath(relative);
}

void TFormDM::OpenSystemDatabase()
{
    db::ConnectionParams p;
    p.kind = db::Kind::SQLite;
    p.file = programPath(QStringLiteral("data/zt.db"));
    ZTConnection.open(p);
}

void TFormDM::CloseDatabase()
{
    MainConnection.close();
    ZTConnection.close();
}

void TFormDM::GetHostInfo()
{
    MachineAddress = QStringLiteral("0.0.0.0");
    MachineName = QHostInfo::localHostName().left(100);
    const QList<QHostAddress> all = QHostInfo::fromName(MachineName).addresses();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->protocol() == QAbstractSocket::IPv4Protocol) {
            MachineAddress = it->toString();
            break;
        }
    }
}

void TFormDM::SetServiceLine(int line)
{
    if (line <= 0)
        line = DefaultIni->readInteger(QStringLiteral("Public"), QStringLiteral("LineNo"), 1);
    if (line >= 1 && line <= 5)
        ServiceBaseURL = m_installation.serviceUrls[line - 1];
}

QDateTime TFormDM::GetServerNow()
{
    const QDateTime now = db::toDateTime(MainConnection.scalar(QStringLiteral("select ") + MainConnection.dialect().now()));
    if (now.isValid())
        ServerDate = now.date();
    return now;
}

void TFormDM::ApplySkin()
{
    QFile f(QStringLiteral(":/ravelo/skin.qss"));
    if (f.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(f.readAll()));
}

void TFormDM::WriteLog(const QString &text)
{
    try {
        MainConnection.exec(QStringLiteral("insert into GG_LOG(BM,MC,LOGIN_TIME,CONTENT,COMPUTER_NAME,COMPUTER_IP) "
                                           "values(?,?,%1,?,?,?)")
                                .arg(MainConnection.dialect().now()),
                            {OperatorCode, OperatorName, text, MachineName, MachineAddress});
    } catch (const db::DbError &) {
    }
}

bool TFormDM::LacksRight(QWidget *window, const QString &code)
{
    if (LoginName == QLatin1String("admin"))
        return false;
    if (OtherRights.contains(QLatin1Char('\'') + code + QLatin1Char('\'')))
        return false;
    if (window) {
        QString caption;
        try {
            caption = MainConnection.scalar(QStringLiteral("select MC from GG_QX where ZJF=?"), {code}).toString();
        } catch (const db::DbError &) {
        }
        ui::showWarning(window, QStringLiteral("对不起，您没有[") + caption + QStringLiteral("]！\r\n\r\n请在[系统维护->权限设置->其它]中设置！"));
    }
    return true;
}

void TFormDM::LoadOptions()
{
    ini::IniFile &ini = *DefaultIni;
    const QString pub = QStringLiteral("Public");
    InputMethodName = ini.readString(pub, QStringLiteral("SRF"));
    DefaultSettlementMethod = ini.readString(pub, QStringLiteral("JSFS"));
    PictureStorage = ini.readInteger(pub, QStringLiteral("FS"), 0);
    DrawerPort = ini.readString(pub, QStringLiteral("QXFS"));
    DrawerBaud = ini.readString(pub, QStringLiteral("QXBTL"), QStringLiteral("9600"));
    DrawerCode = ini.readString(pub, QStringLiteral("QXSTR"));
    DisplayModel = ini.readString(pub, QStringLiteral("GXType"));
    if (DisplayModel == QStringLiteral("无顾显"))
        DisplayModel.clear();
    DisplayPort = ini.readString(pub, QStringLiteral("GXPort"));
    CardReaderModel = ini.readString(pub, QStringLiteral("CardType"));
    CardReaderPort = ini.readString(pub, QStringLiteral("CardPort"));
    AmountDecimals = ini.readInteger(pub, QStringLiteral("JD"), 2);
    ReceiptFieldOpen = ini.readString(pub, QStringLiteral("SeparatorL"), QStringLiteral("["));
    if (ReceiptFieldOpen.isEmpty())
        ReceiptFieldOpen = QStringLiteral("[");
    ReceiptFieldClose = ini.readString(pub, QStringLiteral("SeparatorR"), QStringLiteral("]"));
    if (ReceiptFieldClose.isEmpty())
        ReceiptFieldClose = QStringLiteral("]");
    BeepOnGoodsMatches = ini.readBool(pub, QStringLiteral("Allow_Beep"), false);
    const QString sms = QStringLiteral("SMS");
    WxTemplateId = ini.readString(sms, QStringLiteral("msgCodeId"));
    WxTemplateFirst = ini.readString(sms, QStringLiteral("msgFirst"), QStringLiteral("您在本店消费情况如下："));
    WxTemplateRemark = ini.readString(sms, QStringLiteral("msgRemark"), QStringLiteral("欢迎您的再次光临！"));
    WxNotifyRecharge = ini.readBool(sms, QStringLiteral("msgCz"), false);
    WxNotifyConsume = ini.readBool(sms, QStringLiteral("msgXf"), false);
    loadAccountSetOptions();
}

void TFormDM::loadAccountSetOptions()
{
    db::Connection &c = MainConnection;
    try {
        db::Rows r = c.query(QStringLiteral("select * from GG_XTBL"));
        if (!r.next())
            return;
        CompanyFullName = r.text(QStringLiteral("DWMC"));
        CompanyShortName = r.text(QStringLiteral("DWJC"));
        CompanyAddress = r.text(QStringLiteral("DZ"));
        CompanyPhone = r.text(QStringLiteral("DH"));
        const QString version = r.text(QStringLiteral("SoftVersion")).trimmed();
        if (version.contains(QLatin1String("Ver")) && ProgramVersion() < version) {
            ui::Message m{QStringLiteral("当前软件版本过低！\r为了保证数据的一致性，请您升级到最新版本。"), QStringLiteral("升级提示"),
                          ui::Icon::Warning, ui::Buttons::Ok, ui::Button::Ok};
            ui::dialogs().message(nullptr, m);
            const QString updater = programPath(QStringLiteral("AutoUpdate"));
            if (QFile::exists(updater))
                QProcess::startDetached(updater, {}, m_programFolder);
            StopMark = true;
            return;
        }
        if (version.isEmpty()) {
            // A database never stamped takes this program's version, so a
            // later login by the same program is not refused as too old.
            c.exec(QStringLiteral("update GG_XTBL set SoftVersion=?"), {ProgramVersion()});
        }
        DefaultSupplier = r.text(QStringLiteral("DEFAULT_GHS"));
        DefaultCustomer = r.text(QStringLiteral("DEFAULT_KH"));
        AllowNegativeStock = isTrueFlag(r.value(QStringLiteral("ALLOW_FKC")));
        LimitGoodsBySupplier = isTrueFlag(r.value(QStringLiteral("LIMIT_GHS")));
        LimitStaffByDept = isTrueFlag(r.value(QStringLiteral("LIMIT_YG")));
        ReturnAlarmOn = isTrueFlag(r.value(QStringLiteral("BJ_AUTO")));
        ReturnAlarmDays = r.value(QStringLiteral("BJ_DATE")).toInt();
        WarnBelowCost = isTrueFlag(r.value(QStringLiteral("TS_Auto")));
        AutoSalePrices = isTrueFlag(r.value(QStringLiteral("JG_Auto")));
        TransferNeedsConfirm = isTrueFlag(r.value(QStringLiteral("QR_DBD")));
        VoucherEarnsPoints = isTrueFlag(r.value(QStringLiteral("DJQ_JF")));
        AmountPerPoint = r.value(QStringLiteral("JF")).toDouble();
        if (AmountPerPoint == 0)
            AmountPerPoint = 1;
        PointsPerCashUnit = r.value(QStringLiteral("DX")).toDouble();
        ForcePaging = isTrueFlag(r.value(QStringLiteral("ForcePage")));
        for (int i = 0; i < 9; ++i)
            PageSizes[i] = r.value(QStringLiteral("PageSize%1").arg(i + 1)).toInt();
        if (r.text(QStringLiteral("Adv_Word")).isEmpty())
            c.exec(QStringLiteral("update GG_XTBL set Adv_Word=?,Adv_FontName=?,Adv_FontSize=?,Adv_FontColor=?"),
                   {QStringLiteral("质量第一.信誉至上.用心服务.顾客满意!"), QStringLiteral("华文新魏"), 18, QStringLiteral("clGreen")});
        AccountSetEnabled = isTrueFlag(r.value(QStringLiteral("QYBJ")));
        StartYear = r.value(QStringLiteral("QYND")).toInt();
        StartMonth = r.value(QStringLiteral("QYYF")).toInt();
        CurrentMonth = r.value(QStringLiteral("DQYF")).toInt();

        db::Rows sx = c.query(QStringLiteral("select * from GG_SX"));
        if (sx.next())
            for (int i = 0; i < 4; ++i)
                GoodsAttrCaption[i] = sx.text(QStringLiteral("SX0%1").arg(i + 1));

        const QString mrkh = c.scalar(QStringLiteral("select MRKH from BM_YG where BM=?"), {OperatorCode}).toString();
        if (!mrkh.isEmpty())
            DefaultCustomer = mrkh;

        auto decimals = [&](const char *field) {
            return c.scalar(QStringLiteral("select XSW from GG_TB_XS where FW like ? order by XH"),
                            {QStringLiteral("%,") + QLatin1String(field) + QStringLiteral(",%")})
                .toInt();
        };
        QtyDecimals = decimals("SL");
        PriceDecimals = decimals("DJ");
        DiscountDecimals = decimals("ZK");
        PointsDecimals = decimals("BCJF");
    } catch (const db::DbError &) {
        // Options that cannot be read keep their previous values.
    }
    HideCost = LacksRight(nullptr, QStringLiteral("SEE_CB"));
}
