// The stock rule that every audit and unaudit of a goods-moving document
// applies to KC_KCDTB (one row per stock department and goods): quantity,
// value and the moving-average unit cost. It runs inside the caller's unit
// of work; a refusal or any database error rolls the whole audit back.
//
// Several counters post on one PostgreSQL account set at once, so every row
// a posting touches is locked first (created when missing), in department
// and goods-code order so that two audits cannot deadlock, and the new
// values are computed from the locked row, never from a stale read.
#pragma once

#include "core/PartnerPosting.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace db {
class Connection;
}

namespace business {

enum class StockSide { Inbound, Outbound };

// "后，当前行商品的库存数量(": the words between the action word and the quantity.
QString standardStockVariant();

// What a purchase receipt leaves on the rows it posts: its supplier, date
// and the line's return days and deadline (an empty value empties the column).
struct ReceiptStamp {
    QString supplierCode, supplierName;
    QVariant receiptDate, returnDays, returnDeadline;
};

// The row as it stands before or after a posting.
struct StockRow {
    double KCSL = 0, KCJE = 0, CBJJ = 0;
};

// One line of a document as the rule posts it.
struct StockStep {
    QString dept;  // the stock department (sections already replaced by their parent)
    QString goods;
    StockSide side = StockSide::Inbound; // the side on audit; an unaudit reverses it
    double quantity = 0;
    double value = 0;
    QString variant = standardStockVariant();
    bool testNegative = true; // the counter return and the cost adjustment make no test
    bool valueOnly = false;   // the cost adjustment: only KCJE moves
    bool stamp = false;       // a receipt line: the stamp is copied on audit
    ReceiptStamp receipt;
    // What the line needs of the row as read under its lock, before the line
    // changes it: the reason it cannot post, or an empty text.
    std::function<QString(const StockRow &locked)> expect;
};

struct StockPostingContext {
    bool audit = true;   // false: unaudit, every side reversed
    QString actionWord;  // "审核通过", "取消审核", "落单" …
    bool allowNegativeStock = false;
    int priceDecimals = 2;
};

// A refusal of the rule (negative stock); the audit rolls back and shows
// the action word, "失败！", "原因：" and message().
class StockRefused : public core::PostingRefused {
public:
    using core::PostingRefused::PostingRefused;
};

// Posts the steps in the order given (document lines from the last to the
// first) and writes every changed row once. Joins the caller's transaction
// (or runs one of its own). Throws StockRefused (negative stock, or a step's
// expectation failing: its reason and the goods code), core::RangeError (an
// average too long for its field) or db::DbError.
void PostStock(db::Connection &c, const StockPostingContext &ctx, const std::vector<StockStep> &steps);

// The stock department of a department: its parent when it is a section (科室).
QString CostDept(db::Connection &c, const QString &deptCode);
// The same of a department row as read (BM, FL, LX).
QString CostDeptOfRow(const QString &bm, const QString &fl, const QString &lx);

// The refusal text: action word + variant + the quantity before + ")将为负数！".
QString negativeStockText(const QString &actionWord, const QString &variant, double quantityBefore);
// The quantity in the general number format ("3", "2.5", "-0.125").
QString generalNumber(double v);

} // namespace business
