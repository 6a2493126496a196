// The values the data module holds for the run, grouped by where they come
// from, each with its own loader: who is logged in to which account set,
// the operator's rights, this computer's name and address, the machine
// settings of Default.ini and the options of the account set. Services take
// the group they need rather than the whole data module.
#pragma once

#include <QDate>
#include <QString>
#include <array>

namespace db {
class Connection;
}
namespace ini {
class IniFile;
}

namespace core {

// Who is logged in, and to which account set.
struct LoginState {
    QString LoginName;
    QString LoginPassword;
    QString OperatorCode;
    QString OperatorID;
    QString OperatorName;
    QString OperatorDept;
    int DBType = 0;
    int ZTType = 0;
    QString ZTNo;
    QString AccountSetName;
    QString DatabaseName;
    QDate ServerDate;
    QString ServiceBaseURL;

    bool isAdmin() const;
};

// The four right lists of the operator.
struct Rights {
    QString MenuRights, BillRights, DeptRights, OtherRights;
    bool HideCost = false;

    // The administrator has every other right.
    bool hasOther(const QString &loginName, const QString &code) const;
};

// This computer as the log and the computer restriction name it.
struct HostInfo {
    QString MachineName;
    QString MachineAddress = QStringLiteral("0.0.0.0");

    // The host name without a lookup (cheap).
    static HostInfo local();
    // The host name and its last IPv4 address; blocks on the resolver.
    static HostInfo lookup();
};

// Machine settings of Default.ini.
struct MachineSettings {
    QString InputMethodName, DefaultSettlementMethod;
    int PictureStorage = 0;
    QString DrawerPort, DrawerBaud = QStringLiteral("9600"), DrawerCode;
    QString DisplayModel, DisplayPort, CardReaderModel, CardReaderPort;
    int AmountDecimals = 2;
    QString ReceiptFieldOpen = QStringLiteral("["), ReceiptFieldClose = QStringLiteral("]");
    bool BeepOnGoodsMatches = false;
    QString WxTemplateId, WxTemplateFirst, WxTemplateRemark;
    bool WxNotifyRecharge = false, WxNotifyConsume = false;

    static MachineSettings load(ini::IniFile &ini);
    // Writes the counter's device keys of [Public] (SRF, JSFS, QXFS, QXBTL,
    // QXSTR, GXType, GXPort, CardType, CardPort) as they stand.
    void save(ini::IniFile &ini) const;
};

// Options of the account set (GG_XTBL, GG_SX, GG_TB_XS).
struct AccountSetOptions {
    QString CompanyFullName, CompanyShortName, CompanyAddress, CompanyPhone;
    QString DefaultSupplier, DefaultCustomer;
    bool AllowNegativeStock = false, LimitGoodsBySupplier = false, LimitStaffByDept = false;
    bool ReturnAlarmOn = false;
    int ReturnAlarmDays = 0;
    bool WarnBelowCost = false, AutoSalePrices = false, TransferNeedsConfirm = false, VoucherEarnsPoints = false;
    double AmountPerPoint = 1, PointsPerCashUnit = 0;
    bool ForcePaging = false;
    std::array<int, 9> PageSizes{};
    // GG_XTBL.PageSize<n>, n from 1: the forced size of the list windows
    // (1 goods input, 2 goods pickers, 3 partners input, 4 partner pickers …).
    int forcedPageSize(int n) const { return n >= 1 && n <= int(PageSizes.size()) ? PageSizes[std::size_t(n - 1)] : 0; }
    bool AccountSetEnabled = false;
    int StartYear = 0, StartMonth = 0, CurrentMonth = 0;
    QString GoodsAttrCaption[4];
    int QtyDecimals = 0, PriceDecimals = 0, DiscountDecimals = 0, PointsDecimals = 0;

    enum class Loaded { NoRow, TooOld, Loaded };
    // Reloads in place from the account set; TooOld when the database is
    // newer than `programVersion` (only the company data is read then).
    // Read errors leave the remaining options as they were.
    Loaded load(db::Connection &c, const QString &operatorCode, const QString &programVersion);
};

} // namespace core
