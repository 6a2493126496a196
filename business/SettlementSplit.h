// The arithmetic of splitting one document's amount to settle over several
// settlement methods: the rows built from the method list, tender, change and
// amount kept per row, points to cash, coupons and the checks of typed
// amounts and of OK. The split dialogs hold a SettlementSplit and copy it to
// and from the caller's header and settlement rows.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace business {

// Settlement-method kinds (BM_JSFS.LX) the split knows.
enum PayKind : int {
    KindCash = 0,
    KindBank = 1,
    KindCard = 2,
    KindCoupon = 4,
    KindAlipay = 5,
    KindWxPay = 6,
    KindPoints = 8,
    KindSeveral = 9,
};

struct PayMethod {
    QString BM, MC;
    int LX = 0;
    QString KM1BM, KM2BM, KM3BM, KMBM, KMQC;
};

struct SplitRow {
    PayMethod method;
    double JSJE = 0; // amount settled (kept)
    double SK = 0;   // tendered
    double ZL = 0;   // change
    double DXJF = 0; // points spent
    QString PH;
    // Charged through the payment program: its amount stays whatever the
    // dialog does (reset, closing without OK).
    bool paidByCode = false;
};

// What a recompute of the sales split leaves in the header.
struct TenderTotals {
    double tendered = 0, change = 0, kept = 0, nonCash = 0;
};

// The coupon promotion of the counter options.
struct CouponOptions {
    bool enabled = false;      // DJQ_QY
    bool ignoreNumbers = false; // DJQ_BH
    double stepAmount = 0;     // DJQ_MZJE
    double stepValue = 0;      // DJQ_DKJE
    bool membersOnly = false;  // DJQ_HY
};

struct CouponPromotion {
    bool active = false;
    bool ignoreNumbers = false;
    bool voucherButton = false; // coupons are entered by number
    double allowed = 0;
    QString panelText; // appended to the message panel
};

// A coupon number as the coupon tables hold it.
struct CouponInfo {
    int ZT = 0;   // 1: used
    QDate QQ, ZQ; // valid from, valid to
    double MZ = 0; // face value
    QString PH;   // the batch
};

// The shortest decimal text of an amount (two places, no trailing zeros).
QString AmountText(double value);

// One row per method of the list except the several-methods kind, in list order.
std::vector<SplitRow> BuildSplitRows(const std::vector<PayMethod> &methods);
// The row that is current after building: the header method's row; for the
// several-methods kind the default method's row; else the first (or -1).
int InitialRow(const std::vector<SplitRow> &rows, const QString &headerMethod, const QString &severalCode,
               const QString &defaultMethod);
// The code and name of the several-methods kind of the list (empty when none).
PayMethod SeveralMethod(const std::vector<PayMethod> &methods);

// Return split: the sum of JSJE.
double SettledTotal(const std::vector<SplitRow> &rows);
// "[结算金额]合计不能大于[应付]！" for the counter return above the amount; empty otherwise.
QString CheckReturnOk(const QString &kindCode, double yjs, double total);

// Sales split: tender, change per cash row, kept per row.
TenderTotals RecomputeTender(std::vector<SplitRow> &rows, double yjs);
// Checks a typed 收款: the refusal text, or empty when the value is taken.
QString CheckTender(const SplitRow &row, double value, double yjs, bool counterMode, const CouponPromotion &promo);
// Checks a typed 票据号码 on the row.
QString CheckTicketNumber(const SplitRow &row, const CouponPromotion &promo);
// "所有非现金的[结算方式]，其[实收]合计不能大于[应收金额]！" when the non-cash kept exceeds the amount.
QString CheckSalesOk(double yjs, double nonCash);

// A counter bill whose amount to settle is below 0 gives money back: the
// refund is paid out whole in cash, else the text refusing it (it points to
// the counter return).
QString CheckCounterRefund(double yjs, const TenderTotals &totals);
// "本单应收金额为负数，只能以[现金]全额退款！…[前台退货]。"
QString counterRefundText();

// Deletes the rows whose amount (SK for sales, JSJE for returns) is 0 and
// renumbers the rest from 1 (the index is the row number - 1).
void DropEmptyRows(std::vector<SplitRow> &rows, bool bySk);
// The header method after OK: the only row's, the several-methods kind for
// two or more, the default method for none (nullopt: leave unchanged).
std::optional<PayMethod> HeaderMethodAfterOk(const std::vector<SplitRow> &rows, const std::vector<PayMethod> &methods,
                                             const QString &defaultMethod);

// Points to cash on the row of kind 8.
struct PointsUse {
    QString refusal; // no row of kind 8
    int row = -1;
    double SK = 0, DXJF = 0;
    QString message; // the "本次共消耗…" text
};
// The points credited follow the amount actually credited: the cash value
// of all points when they fall short of what the other rows leave open,
// else that open amount and the points it takes.
PointsUse ExchangePoints(const std::vector<SplitRow> &rows, double yjs, double points, double pointsPerCashUnit);

CouponPromotion EvaluatePromotion(const CouponOptions &options, double base, bool member);

// True when the comma-separated list holds the number as a whole entry.
bool HasToken(const QString &list, const QString &number);

// Takes a looked-up coupon onto the coupon row: the refusal text or empty.
// `info` is empty when the number does not exist.
QString TakeCoupon(SplitRow &row, const QString &number, const std::optional<CouponInfo> &info, const QDate &today,
                   double allowed);

} // namespace business
