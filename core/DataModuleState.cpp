/*
 * Fills the groups of values that the data module keeps for the run. Host data and machine
 * settings are returned as new objects with defaults for what is absent, while the account set
 * options are overwritten in place, so a failed read leaves earlier values standing. Loading the
 * options can also write to GG_XTBL, to stamp a version or supply a default slogan. The rights
 * test works on the loaded list and lets the login name "admin" through without consulting it.
 */
#include "DataModuleState.h"

#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"

#include <QHostInfo>

namespace core {

namespace {

// Only the letter T counts as true, in either case and with spaces around it ignored: " t " is
// true, while "1", "Y", an empty text and null are false.
bool trueFlag(const QVariant &v)
{
    return v.toString().trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool LoginState::isAdmin() const
{
    // The comparison is exact, so "Admin" is not the administrator.
    return LoginName == QLatin1String("admin");
}

bool Rights::hasOther(const QString &loginName, const QString &code) const
{
    // The code is searched together with its quotes, so a short code cannot match inside a longer
    // one: with the list '101','102' the code 10 is not found, but 101 is. Codes in OtherRights
    // must therefore stay quoted.
    return loginName == QLatin1String("admin") || OtherRights.contains(QLatin1Char('\'') + code + QLatin1Char('\''));
}

HostInfo HostInfo::local()
{
    HostInfo h;
    // Longer names are cut to 100 characters. The address keeps its default of zeros because
    // nothing is resolved here.
    h.MachineName = QHostInfo::localHostName().left(100);
    return h;
}

HostInfo HostInfo::lookup()
{
    HostInfo h = local();
    const QList<QHostAddress> all = QHostInfo::fromName(h.MachineName).addresses();
    // Walks the list from its end, so the last IPv4 address wins: for IPv4 A, IPv4 B, IPv6 C the
    // result is B. When there is none, the default address from local() remains.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->protocol() == QAbstractSocket::IPv4Protocol) {
            h.MachineAddress = it->toString();
            break;
        }
    }
    return h;
}

MachineSettings MachineSettings::load(ini::IniFile &ini)
{
    MachineSettings m;
    const QString pub = QStringLiteral("Public");
    m.InputMethodName = ini.readString(pub, QStringLiteral("SRF"));
    m.DefaultSettlementMethod = ini.readString(pub, QStringLiteral("JSFS"));
    m.PictureStorage = ini.readInteger(pub, QStringLiteral("FS"), 0);
    m.DrawerPort = ini.readString(pub, QStringLiteral("QXFS"));
    m.DrawerBaud = ini.readString(pub, QStringLiteral("QXBTL"), QStringLiteral("9600"));
    m.DrawerCode = ini.readString(pub, QStringLiteral("QXSTR"));
    m.DisplayModel = ini.readString(pub, QStringLiteral("GXType"));
    // The choice 无顾显 is turned into an empty model, so "no display" has a single form in memory.
    // Saving afterwards writes GXType as empty.
    if (m.DisplayModel == QStringLiteral("无顾显"))
        m.DisplayModel.clear();
    m.DisplayPort = ini.readString(pub, QStringLiteral("GXPort"));
    m.CardReaderModel = ini.readString(pub, QStringLiteral("CardType"));
    m.CardReaderPort = ini.readString(pub, QStringLiteral("CardPort"));
    m.AmountDecimals = ini.readInteger(pub, QStringLiteral("JD"), 2);
    m.ReceiptFieldOpen = ini.readString(pub, QStringLiteral("SeparatorL"), QStringLiteral("["));
    // An empty value falls back to the bracket as well, so neither field mark is ever left empty
    // after loading.
    if (m.ReceiptFieldOpen.isEmpty())
        m.ReceiptFieldOpen = QStringLiteral("[");
    m.ReceiptFieldClose = ini.readString(pub, QStringLiteral("SeparatorR"), QStringLiteral("]"));
    if (m.ReceiptFieldClose.isEmpty())
        m.ReceiptFieldClose = QStringLiteral("]");
    m.BeepOnGoodsMatches = ini.readBool(pub, QStringLiteral("Allow_Beep"), false);
    const QString sms = QStringLiteral("SMS");
    m.WxTemplateId = ini.readString(sms, QStringLiteral("msgCodeId"));
    m.WxTemplateFirst = ini.readString(sms, QStringLiteral("msgFirst"), QStringLiteral("您在本店消费情况如下："));
    m.WxTemplateRemark = ini.readString(sms, QStringLiteral("msgRemark"), QStringLiteral("欢迎您的再次光临！"));
    m.WxNotifyRecharge = ini.readBool(sms, QStringLiteral("msgCz"), false);
    m.WxNotifyConsume = ini.readBool(sms, QStringLiteral("msgXf"), false);
    return m;
}

void MachineSettings::save(ini::IniFile &ini) const
{
    const QString pub = QStringLiteral("Public");
    // Pairs each key with the address of its member, so a further text setting needs just one more
    // entry. Settings not listed, such as PictureStorage, AmountDecimals, the field marks and the
    // SMS group, are not written, and changes to them in memory are lost.
    const std::pair<const char *, const QString *> keys[] = {
        {"SRF", &InputMethodName}, {"JSFS", &DefaultSettlementMethod}, {"QXFS", &DrawerPort},
        {"QXBTL", &DrawerBaud},    {"QXSTR", &DrawerCode},             {"GXType", &DisplayModel},
        {"GXPort", &DisplayPort},  {"CardType", &CardReaderModel},     {"CardPort", &CardReaderPort}};
    for (const auto &[key, value] : keys)
        ini.writeString(pub, QString::fromLatin1(key), *value);
}

// Reads in a fixed order: company data, version check, options, attribute captions, the operator's
// default customer, then decimal places. A database error stops the sequence at that point and
// still returns Loaded, with everything after it unchanged.
AccountSetOptions::Loaded AccountSetOptions::load(db::Connection &c, const QString &operatorCode, const QString &programVersion)
{
    try {
        db::Rows r = c.query(QStringLiteral("select * from GG_XTBL"));
        if (!r.next())
            return Loaded::NoRow;
        CompanyFullName = r.text(QStringLiteral("DWMC"));
        CompanyShortName = r.text(QStringLiteral("DWJC"));
        CompanyAddress = r.text(QStringLiteral("DZ"));
        CompanyPhone = r.text(QStringLiteral("DH"));
        const QString version = r.text(QStringLiteral("SoftVersion")).trimmed();
        // Leaves before any option is assigned, so a refused database changes the company data
        // only. A stamp without "Ver" in it is never refused.
        if (version.contains(QLatin1String("Ver")) && programVersion < version)
            return Loaded::TooOld;
        if (version.isEmpty()) {
            // A database never stamped takes this program's version, so a
            // later login by the same program is not refused as too old.
            c.exec(QStringLiteral("update GG_XTBL set SoftVersion=?"), {programVersion});
        }
        DefaultSupplier = r.text(QStringLiteral("DEFAULT_GHS"));
        DefaultCustomer = r.text(QStringLiteral("DEFAULT_KH"));
        AllowNegativeStock = trueFlag(r.value(QStringLiteral("ALLOW_FKC")));
        LimitGoodsBySupplier = trueFlag(r.value(QStringLiteral("LIMIT_GHS")));
        LimitStaffByDept = trueFlag(r.value(QStringLiteral("LIMIT_YG")));
        ReturnAlarmOn = trueFlag(r.value(QStringLiteral("BJ_AUTO")));
        ReturnAlarmDays = r.value(QStringLiteral("BJ_DATE")).toInt();
        WarnBelowCost = trueFlag(r.value(QStringLiteral("TS_Auto")));
        AutoSalePrices = trueFlag(r.value(QStringLiteral("JG_Auto")));
        TransferNeedsConfirm = trueFlag(r.value(QStringLiteral("QR_DBD")));
        VoucherEarnsPoints = trueFlag(r.value(QStringLiteral("DJQ_JF")));
        AmountPerPoint = r.value(QStringLiteral("JF")).toDouble();
        // A null or unreadable JF converts to 0 too, so this keeps the amount per point from ever
        // being loaded as zero.
        if (AmountPerPoint == 0)
            AmountPerPoint = 1;
        PointsPerCashUnit = r.value(QStringLiteral("DX")).toDouble();
        ForcePaging = trueFlag(r.value(QStringLiteral("ForcePage")));
        // Columns count from 1 and the array from 0: PageSize1 goes to index 0 and PageSize9 to
        // index 8, which forcedPageSize undoes by subtracting one.
        for (int i = 0; i < 9; ++i)
            PageSizes[i] = r.value(QStringLiteral("PageSize%1").arg(i + 1)).toInt();
        // An empty slogan is replaced in the database together with its font, size and colour.
        // Nothing of it is kept in this object.
        if (r.text(QStringLiteral("Adv_Word")).isEmpty())
            c.exec(QStringLiteral("update GG_XTBL set Adv_Word=?,Adv_FontName=?,Adv_FontSize=?,Adv_FontColor=?"),
                   {QStringLiteral("质量第一.信誉至上.用心服务.顾客满意!"), QStringLiteral("华文新魏"), 18, QStringLiteral("clGreen")});
        AccountSetEnabled = trueFlag(r.value(QStringLiteral("QYBJ")));
        StartYear = r.value(QStringLiteral("QYND")).toInt();
        StartMonth = r.value(QStringLiteral("QYYF")).toInt();
        CurrentMonth = r.value(QStringLiteral("DQYF")).toInt();

        db::Rows sx = c.query(QStringLiteral("select * from GG_SX"));
        if (sx.next())
            for (int i = 0; i < 4; ++i)
                GoodsAttrCaption[i] = sx.text(QStringLiteral("SX0%1").arg(i + 1));

        // Must follow the reading of DEFAULT_KH: a customer set for this operator replaces the
        // account set's default, and an empty one leaves that default in place.
        const QString mrkh = c.scalar(QStringLiteral("select MRKH from BM_YG where BM=?"), {operatorCode}).toString();
        if (!mrkh.isEmpty())
            DefaultCustomer = mrkh;

        // Finds the places for one field by looking for its name between commas in FW. A rule with
        // ",SL,DJ," serves both SL and DJ, while DJ does not match ",XDJ,". Among several matching
        // rules XH sets the order, and a field without a rule gets 0 places.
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
    return Loaded::Loaded;
}

} // namespace core
