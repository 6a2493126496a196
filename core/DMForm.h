// The data module: the one object that every window of both programs
// shares for the whole run. It owns the connections to the account set in
// use (MainConnection) and to the system database (ZTConnection), the two
// settings files of the program folder, the login state and the options.
#pragma once

#include "Installation.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <array>
#include <memory>

class QWidget;

// The program's own version text, compared with the account set's.
inline const QString &ProgramVersion()
{
    static const QString v = QStringLiteral("Ver21.0428");
    return v;
}

class TFormDM : public QObject {
    Q_OBJECT
public:
    explicit TFormDM(const QString &programFolder, QObject *parent = nullptr);
    ~TFormDM() override;

    // The data module of this run (the last one created).
    static TFormDM *instance();

    const QString &programFolder() const { return m_programFolder; }
    // A path below the program folder.
    QString programPath(const QString &relative) const;
    const core::Installation &installation() const { return m_installation; }

    // Opens ZTConnection on data/zt.db.
    void OpenSystemDatabase();
    // Closes the account set (and the system database).
    void CloseDatabase();

    // Reloads the machine settings and the account-set options; may set the
    // stop mark when the account set is newer than the program.
    void LoadOptions();
    // Chooses ServiceBaseURL by line 1..5; 0 or less takes [Public] LineNo.
    void SetServiceLine(int line);
    // The server clock; also updates ServerDate.
    QDateTime GetServerNow();
    void GetHostInfo();
    void ApplySkin();
    // Command time-outs: our statements run without a limit.
    void SetQueryTimeouts(QObject *) {}
    // Appends one GG_LOG row; errors are swallowed.
    void WriteLog(const QString &text);
    // True when the operator lacks the other right; with a window the
    // refusal is shown.
    bool LacksRight(QWidget *window, const QString &code);

    db::Connection MainConnection;
    db::Connection ZTConnection;
    std::unique_ptr<ini::IniFile> DefaultIni;
    std::unique_ptr<ini::IniFile> PrintFormatIni;

    // Login state.
    QString LoginName;
    QString LoginPassword;
    QString OperatorCode;
    QString OperatorID;
    QString OperatorName;
    QString OperatorDept;
    QString MenuRights, BillRights, DeptRights, OtherRights;
    bool HideCost = false;
    int DBType = 0;
    int ZTType = 0;
    QString ZTNo;
    QString AccountSetName;
    QString DatabaseName;
    QDate ServerDate;
    QString MachineName;
    QString MachineAddress = QStringLiteral("0.0.0.0");
    QString ServiceBaseURL;
    int LastHotKeyAction = 0;
    bool StopMark = false;

    // Machine settings (Default.ini).
    QString InputMethodName, DefaultSettlementMethod;
    int PictureStorage = 0;
    QString DrawerPort, DrawerBaud = QStringLiteral("9600"), DrawerCode;
    QString DisplayModel, DisplayPort, CardReaderModel, CardReaderPort;
    int AmountDecimals = 2;
    QString ReceiptFieldOpen = QStringLiteral("["), ReceiptFieldClose = QStringLiteral("]");
    bool BeepOnGoodsMatches = false;
    QString WxTemplateId, WxTemplateFirst, WxTemplateRemark;
    bool WxNotifyRecharge = false, WxNotifyConsume = false;

    // Account-set options (GG_XTBL, GG_SX, GG_TB_XS).
    QString CompanyFullName, CompanyShortName, CompanyAddress, CompanyPhone;
    QString DefaultSupplier, DefaultCustomer;
    bool AllowNegativeStock = false, LimitGoodsBySupplier = false, LimitStaffByDept = false;
    bool ReturnAlarmOn = false;
    int ReturnAlarmDays = 0;
    bool WarnBelowCost = false, AutoSalePrices = false, TransferNeedsConfirm = false, VoucherEarnsPoints = false;
    double AmountPerPoint = 1, PointsPerCashUnit = 0;
    bool ForcePaging = false;
    std::array<int, 9> PageSizes{};
    bool AccountSetEnabled = false;
    int StartYear = 0, StartMonth = 0, CurrentMonth = 0;
    QString GoodsAttrCaption[4];
    int QtyDecimals = 0, PriceDecimals = 0, DiscountDecimals = 0, PointsDecimals = 0;

private:
    void loadAccountSetOptions();

    QString m_programFolder;
    core::Installation m_installation;
};

// The data module of this run.
inline TFormDM &DM()
{
    return *TFormDM::instance();
}

// 'T' flags of the options row.
inline bool isTrueFlag(const QVariant &v)
{
    return v.toString().trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
}
