// The rules of the stock windows, without a screen: the stock list with its
// sums and variety count, the removal of empty rows, the stock-row editor's
// guarded save, the stock-level alarm and the return-deadline alarm (and
// its check at program start).
#pragma once

#include "business/ReportRules.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class Connection;
class Dataset;
}

namespace stock {

// Who looks: the department restriction of the operator.
struct StockViewer {
    QString loginName, deptRights;
};

// ---- Stock list (TFormKc001) ----

// The choices of "显示类型：", in order; index 1 is the default.
const QStringList &stockStateNames();

struct StockListScope {
    QString dept = QStringLiteral("%");     // a code: it and the codes below it
    QString category = QStringLiteral("%");
    int state = 1;                          // index into stockStateNames()
    bool enabledOnly = false;               // 仅显示已启用商品
    StockViewer viewer;
};

// The rows: every column of KC_KCDTB K and BM_SP S, and the department's
// name as BMMC, by department, category and code.
void LoadStockList(db::Connection &c, const StockListScope &s, db::Dataset &into);

struct StockListSums {
    double KCSL = 0, KCJE = 0;
    double PRICE = 0, PFJ = 0, LSJ = 0, HYJ = 0; // KCSL x the price, each rounded first
};
StockListSums SumStockList(const db::Dataset &rows, int priceDecimals);
// Goods with a quantity above 0 in the department and category chosen,
// whatever the state and enabled boxes say.
int VarietyCount(db::Connection &c, const StockListScope &s);
// "共[n]个品种"
QString varietyText(int n);
// "<department>库存商品明细表", or without a department for all.
QString stockListTitle(const QString &deptName);

// Removes the rows without quantity and value in the operator's departments;
// the number removed.
int RemoveEmptyStockRows(db::Connection &c, const StockViewer &v);

// ---- Stock-row editor (TFormKC_KCTZ) ----

struct StockRowValues {
    double KCSL = 0, KCJE = 0, CBJJ = 0;
};
std::optional<StockRowValues> ReadStockRow(db::Connection &c, const QString &dept, const QString &goods);
// Writes the edited values if the row still holds the values it was opened
// with; false (nothing written) when another document changed it meanwhile.
bool SaveStockRow(db::Connection &c, const QString &dept, const QString &goods, const StockRowValues &opened,
                  const StockRowValues &edited);
// "库存已被其他单据修改，请重新打开！"
QString stockRowChangedText();

// ---- Stock-level alarm (TFormKc003) ----

struct StockAlarmScope {
    QString dept = QStringLiteral("%");
    QString category = QStringLiteral("%");
    bool upper = false; // 上限报警; else 下限报警
    StockViewer viewer;
};
// Every BM_SP column and SL, the stock summed over the departments (null
// without a row there), by category and code.
void LoadStockAlarm(db::Connection &c, const StockAlarmScope &s, db::Dataset &into);
// CY of a row: MIN_KC - SL (lower), SL - MAX_KC (upper).
double StockAlarmDifference(const db::Dataset &rows, int row, bool upper);

// ---- Return-deadline alarm (TFormKc009) ----

struct ReturnAlarmScope {
    QString dept = QStringLiteral("%");
    QString category = QStringLiteral("%");
    bool past = false;     // 已过退货期商品; else 未过退货期商品
    bool limitDays = true; // 限制离退货期天数<=
    int days = 30;
    QDate today;           // the server's day
    StockViewer viewer;
};
// Every column of KC_KCDTB K and BM_SP S and SYTS, the days from today to
// the deadline, of rows with stock and return days.
void LoadReturnAlarm(db::Connection &c, const ReturnAlarmScope &s, db::Dataset &into);
// The check at program start: a row due within the days for the operator.
bool ReturnAlarmDue(db::Connection &c, const ReturnAlarmScope &s);

} // namespace stock
