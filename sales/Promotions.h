// The promotions a sale applies while its lines are entered: the gift rules
// of a goods item's scheme (more of the same goods, an amount off, or
// another goods item free), the amount tiers that reduce the bill when the
// lines of a scheme reach a threshold, and the bundles that bring their
// component goods along. A plain class over the bill's line dataset, used by
// the sales ticket and the counter sale; the schemes in force are read when
// a bill starts.
//
// Line marks (XSD_MX): ZP 'T' a gift line; ZPCX the goods' scheme; SSSP the
// goods a gift line of another goods or a bundle component line belongs to;
// KB 'T' a bundle goods line.
#pragma once

#include "SalesPricing.h"

#include <QString>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace db {
class Connection;
class Dataset;
}

namespace sales {

// One row of BM_ZPCX as the sale reads it.
struct PromotionScheme {
    QString BM;
    QString LX; // "0" gift rule, "1" amount tiers
    double MZSL = 0, MZJE = 0; // thresholds: quantity, amount
    double ZSSL = 0, ZSJE = 0; // gift of the same goods: quantity, amount off
    QString ZPBM;              // gift of another goods item
    double ZPSL = 0;
    std::array<double, 3> JE{}, ZS{}; // tiers: threshold, reduction
};

// The enabled schemes whose validity covers the server's time: from QSSJ to
// the whole day of JZSJ.
std::vector<PromotionScheme> SchemesInForce(db::Connection &c);
// The same with the promotion period's discount in force (100 when none
// is) and whether any audited price adjustment holds on the given day, in
// one read: what a bill sees when it starts.
struct PromotionsNow {
    double periodDiscount = 100;
    std::vector<PromotionScheme> schemes;
    bool adjustments = true;
};
PromotionsNow PromotionsInForce(db::Connection &c, const QDate &day = QDate::currentDate());

// The reduction of a tier scheme for its base: the highest tier reached
// (tiers with no threshold are skipped); 0 when none is or the base is not
// above 0.
double TierReduction(const PromotionScheme &s, double base);

// What the steps need of the bill besides its lines.
struct PromotionContext {
    QString number;      // the bill's ID, for appended lines
    QString stockDept;
    bool allowNegativeStock = false;
    int qtyDecimals = 0;
    int amountDecimals = 2;
    core::LineDecimals line;
    PricingContext pricing; // the component lines of a bundle are priced under it
};

class Promotions {
public:
    Promotions(db::Connection &c, const SalesPricing &pricing);

    // Reads the schemes in force now (when a bill starts).
    void load();
    void setSchemes(std::vector<PromotionScheme> schemes);
    const std::vector<PromotionScheme> &schemes() const { return m_schemes; }
    const PromotionScheme *scheme(const QString &code) const;

    // Gift rules for the line at row, a non-gift line of goods G with a
    // scheme in force of kind "0": the gift lines of G follow the times the
    // threshold is reached over all non-gift lines of G, or go when it is not.
    void applyGiftRules(db::Dataset &lines, int row, const PromotionContext &ctx);
    // Deletes every gift line of G: of the same goods and of another goods.
    void removeGiftLines(db::Dataset &lines, const QString &goods);
    // The bill's reduction by the tier schemes; nothing on a bill without
    // lines or when no tier scheme is in force.
    std::optional<double> amountTiers(const db::Dataset &lines) const;
    // The component lines of a bundle goods line at row follow the quantity
    // of all lines of G, each priced.
    void expandBundle(db::Dataset &lines, int row, const PromotionContext &ctx);
    // The three steps after a change of the line at row (gift rules, tiers,
    // bundle); the tiers' reduction goes into the header's TJE.
    void applyAfterChange(db::Dataset &lines, int row, db::Dataset &header, const PromotionContext &ctx);
    // Removes the line at row. A non-gift line of goods with a scheme takes
    // its goods' gift lines with it, and the rules run again on the goods'
    // remaining lines. Returns the row the cursor goes to (-1: none left).
    int deleteLine(db::Dataset &lines, int row, const PromotionContext &ctx);

private:
    struct Component {
        SaleGoods goods;
        double KBSL = 0;
    };
    const std::optional<SaleGoods> &giftGoods(const QString &code, const PromotionContext &ctx);
    const std::vector<Component> &bundle(const QString &goods, const PromotionContext &ctx);
    int appendLine(db::Dataset &lines, const QString &number);
    void priceComponent(db::Dataset &lines, int row, const SaleGoods &g, const PromotionContext &ctx);

    db::Connection &m_c;
    const SalesPricing &m_pricing;
    std::vector<PromotionScheme> m_schemes;
    // Read once per bill: the goods given away and the bundle definitions.
    std::map<QString, std::optional<SaleGoods>> m_gifts;
    std::map<QString, std::vector<Component>> m_bundles;
};

} // namespace sales
