// Pricing of sales lines: the price column and discount cap a customer and a
// sales type give, the unit price or discount of a goods item on a line (the
// customer's last price, a price adjustment in force, the column price under
// the member and period discounts), the goods lookup of line entry, costs,
// margins, member points and the below-cost test of the audit. Plain rules
// without a screen: the sales ticket, the sales return and the sales order
// price their lines through them.
#pragma once

#include "core/LineMaths.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace db {
class Connection;
class Dataset;
class Rows;
}

namespace sales {

// A customer as the pricing reads it (BM_WLDW).
struct PricingCustomer {
    QString code;
    int DWLX = 4;
    double SYZK = 0;     // member discount %
    QString SYJG;        // member price kind name ("会员价" …)
    bool doublePoints = false; // SB_FLAG
    bool isMember() const { return DWLX == 3; }
    // The enabled or disabled partner of the code; nothing when unknown.
    static std::optional<PricingCustomer> read(db::Connection &c, const QString &code);
};

// The price column (LSJ, PFJ, HYJ or PRICE) and the discount cap.
struct PriceColumnChoice {
    QString column = QStringLiteral("LSJ");
    double cap = 100;
};

// A member prices from its level's column under its discount (0 read as
// 100); anyone else from PFJ for "批发", else LSJ, under `ordinaryCap` (the
// ticket passes 100, the order its cap unchanged).
PriceColumnChoice SelectPriceColumn(const PricingCustomer *customer, const QString &salesType,
                                    double ordinaryCap = 100);

// A goods item found for a line, with its stock in the stock department.
struct SaleGoods {
    QString BM, TM, MC, JP, LB, SX01, SX02, SX03, SX04, JLDW, JFGZ, HWBH, ZPCX;
    double PRICE = 0, JHJ = 0, PFJ = 0, LSJ = 0, HYJ = 0, ZK_HY = 0;
    bool KB = false, JF = false, ZP = false, DZ = false;
    double KCSL = 0, CBJJ = 0; // of the stock row (0 without one)
    // A BM_SP price column; PRICE for an unknown name.
    double column(const QString &name) const;
};

// Line-entry modes: an exact goods code (picker, copy, split), text typed
// into the goods-code cell, text of the barcode box.
enum class GoodsMode { Code = 1, Cell = 2, Barcode = 3 };

struct GoodsQuery {
    QString text;
    GoodsMode mode = GoodsMode::Barcode;
    QString stockDept;
    // The ticket finds only goods with stock unless negative stock is
    // allowed; the return and the order find every enabled goods item.
    bool requireStock = true;
    bool allowNegativeStock = false;
    // The return matches barcodes exactly instead of by their ending.
    bool barcodeEndsWith = true;
    // The ending match also looks at attribute 4 (the counter return does not).
    bool attribute4Ending = true;
    // 检索加速: only a barcode, code or attribute 4 equal to the text.
    bool exactOnly = false;
};

// Enabled goods matching the query, by category and code. A text that is
// exactly one goods item's barcode (or code) takes that item alone; the
// ending, attribute-4 and initials matches are searched only when none is.
std::vector<SaleGoods> FindSaleGoods(db::Connection &c, const GoodsQuery &q);
// The same rows as a dataset for the match list (columns of BM_SP and SL).
void LoadSaleGoods(db::Connection &c, const GoodsQuery &q, db::Dataset &into);
SaleGoods SaleGoodsFromRow(const db::Dataset &ds, int row);
// The same from a result row (BM_SP's columns, SL and KC_CBJJ of the stock row).
SaleGoods SaleGoodsFromRows(const db::Rows &r);
// The goods' texts and list price onto a line: SPBM, SPTM, SPMC, SX01..SX04,
// JLDW, JFGZ, PRICE.
void PutGoodsOnLine(db::Dataset &lines, int row, const SaleGoods &g);

// What a line's price depends on besides the goods item.
struct PricingContext {
    QString priceColumn = QStringLiteral("LSJ");
    double cap = 100;            // member discount or whole-bill discount
    double periodDiscount = 100; // promotion period; 100 for none
    bool capColumnPrice = true;  // the order takes the column price as it stands
    bool useLastPrice = false;   // 使用当前客户最近一次购买价格
    QString customerCode;
    QString stockDept;
    QDate date;                  // of the price adjustments
    bool noAdjustments = false;  // none held on that day when the bill started
    int priceDecimals = 2;
};

// The value a line takes: a unit price or a discount.
struct LinePrice {
    enum Kind { UnitPrice, Discount } kind = UnitPrice;
    double value = 0;
};

// Stock of a goods item's new line: its unit cost (the goods' purchase price
// when negative stock is allowed and the stock row has none).
double EntryCost(const SaleGoods &g, bool allowNegativeStock);

class SalesPricing {
public:
    explicit SalesPricing(db::Connection &c) : m_c(c) {}

    // The price of a goods item on a new line. `repricing` reads the column
    // through BLL_2.GoodsPrice (0 falls back to PRICE), as repricing does.
    LinePrice priceOf(const PricingContext &ctx, const SaleGoods &g, bool repricing = false) const;
    // The same for a line already on a bill (goods read by code, DZ of the
    // line); a non-discountable line keeps its own list price.
    LinePrice repriceOf(const PricingContext &ctx, const QString &goodsCode, bool discountable, double linePrice) const;
    // The price of a bundle's component line: the customer's last price
    // when used; a discountable component at a period discount below 100,
    // else at its column's adjusted price or value (no cap), or with the
    // list-price column its member discount under the cap; any other
    // component at its list price. Applied as on repricing.
    LinePrice componentPrice(const PricingContext &ctx, const SaleGoods &g) const;

    // Puts the price on the line and recomputes it: on entry the field
    // handler's arithmetic (RecalcLine of DJ or ZK), on repricing
    // CalcDiscountFromPrice / CalcLineFromDiscount.
    static void apply(core::DocLine &line, const LinePrice &p, bool repricing, const core::LineDecimals &d);

private:
    double adjusted(const PricingContext &ctx, const QString &goods, const QString &column) const;
    double lastPrice(const PricingContext &ctx, const QString &goods) const;
    LinePrice discountablePrice(const PricingContext &ctx, const QString &goods, double columnValue,
                                double goodsZK_HY) const;

    db::Connection &m_c;
};

// Points of one line by its goods' rule "k-v": 1 JE/v, 2 v×SL, 3 v×JE/100,
// 4 v×XSML/100; nothing without "-" or with v ≤ 0 or not a number.
double RulePoints(const QString &jfgz, double SL, double JE, double XSML, int pointsDecimals);

// The totals of a bill's lines.
struct LineTotals {
    double SL = 0, JE = 0, HJ = 0, ZKJE = 0, XSCB = 0, XSML = 0;
    double pointsAmount = 0; // JE of point-earning lines without a rule
    double rulePoints = 0;
};

// Recomputes XSCB, XSML and ZKJE of every line with goods (`skipEmpty`) and
// sums the lines; the header's ZSL, ZJE, ZHJ, ZZK, ZCB, ZML are set rounded.
LineTotals RecalcTicketTotals(db::Dataset &lines, db::Dataset *header, int pointsDecimals, bool skipEmpty = true);

// Points a member earns: (points amount − points-to-cash − coupon amount)
// / amount per point, rounded, plus the rule points; doubled for a
// double-points member when above 0.
double EarnedPoints(const LineTotals &t, double cashFromPoints, double couponAmount, double amountPerPoint,
                    bool doublePoints, int pointsDecimals);

// "当前行商品的售价低于成本均价！"
QString belowCostText();
// "当前行商品的售价低于成本均价，您确信要销售吗？"
QString belowCostQuestion();
// A non-gift line priced under the stock's average cost: refused without
// CanLowPrice, asked when the option to warn is on, else it passes.
enum class BelowCost { Pass, Refuse, Ask };
BelowCost CheckBelowCost(double stockCost, double unitPrice, bool gift, bool canLowPrice, bool warnBelowCost);

} // namespace sales
