// What a store document does when the head office takes its copy: the open
// amounts it arrives with, what it moves on its partner, the stock each of
// its lines moves and the open item or prepaid expense a line settles. The
// rules only say what to post; the replay posts it on the target.
//
// Headers and lines are maps keyed by upper-case column names.
#pragma once

#include "accountsets/Dictionary.h"
#include "accountsets/RowMaps.h"
#include "business/StockPosting.h"

#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace zt {

// One header table that stores send up, with what travels along with it.
struct ExchangedTable {
    QString table;       // "XSD_ZB"
    QString prefix;      // "XSD_"
    QString displayName; // the bill name when there is one
    bool lines = false;      // prefix + "MX" travels
    bool settlement = false; // prefix + "JS" travels
    QString linesTable() const { return prefix + QStringLiteral("MX"); }
    QString settlementTable() const { return prefix + QStringLiteral("JS"); }
};

// Business-data tables (and the opening stock) with an exchange flag, in
// dictionary ID order. Only these names ever reach a statement built from
// an exchange file.
std::vector<ExchangedTable> exchangedTables(const Dictionary &d = Dictionary::accountSet());
const ExchangedTable *findExchanged(const std::vector<ExchangedTable> &list, const QString &table);

struct OpenAmounts {
    double EJS = 0, WJS = 0;
};
// The open amounts a copied header is stored with; nullopt: as copied.
std::optional<OpenAmounts> resetOpenAmounts(const QString &table, const QVariantMap &h);

enum class PartnerWay {
    Balance, // through the partner-balance rule (WLYE recomputed)
    Direct,  // written to the column as it stands
};
struct PartnerEffect {
    QString column;
    double delta = 0;
    PartnerWay way = PartnerWay::Balance;
    bool operator==(const PartnerEffect &) const = default;
};
// What the document moves on its partner, in order; amounts of 0 are left out.
std::vector<PartnerEffect> partnerEffects(const QString &table, const QVariantMap &h);
// The member posting after the partner effects: 1 adds the document (a
// sale), 0 subtracts it (a return), -1 none.
int memberPostingMode(const QString &table);

struct StockEffect {
    QString dept;
    business::StockSide side = business::StockSide::Inbound;
    QString amountColumn; // the line's column that carries the value
    bool valueOnly = false;
    bool operator==(const StockEffect &) const = default;
};
// What each line of the document moves in stock, in order.
std::vector<StockEffect> lineStockEffects(const QString &table, const QVariantMap &h);
// What the header itself moves (a pack split: the pack leaves the department).
std::vector<StockEffect> headerStockEffects(const QString &table, const QVariantMap &h);
// The coupons a settlement row of a sales ticket uses (its numbers), none
// for other tables and rows.
QStringList usedCoupons(const QString &table, const QVariantMap &settlementRow);

// The open-item kind an offset line settles, by the header's LX and the
// line's POS; empty: nothing.
QString offsetKind(int lx, int pos);
// The open-item kind a settling line of a receipt, payment or offset
// settles; empty when the table settles nothing.
QString settledKind(const QString &table, const QVariantMap &h, const QVariantMap &l);
// True for the lines that amortise a prepaid expense.
bool amortisesPrepaid(const QString &table);
// True when the line settles an opening open item (QCWLD_MX) rather than a document.
bool settlesOpening(const QVariantMap &l);

struct Amortised {
    double ETX = 0, WTX = 0;
};
// A prepaid-expense line after XTX more is amortised; never past DTX.
Amortised amortise(double etx, double wtx, double dtx, double xtx);

} // namespace zt
