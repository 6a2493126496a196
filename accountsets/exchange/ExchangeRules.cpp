/*
 * Turns a document's table name and column values into lists of effects, without touching a
 * database. The dictionary decides which header tables travel, and fixed table names decide what
 * each document does to open amounts, partner balances, stock and open items. The functions keep
 * no state, so each answer depends on the maps passed in. A table without a rule gives an empty or
 * neutral result rather than an error.
 */
#include "ExchangeRules.h"

#include "business/SettlementSplit.h"

#include <algorithm>

namespace zt {

using business::StockSide;

std::vector<ExchangedTable> exchangedTables(const Dictionary &d)
{
    // Pointers are sorted instead of whole definitions, and the stable sort keeps dictionary order
    // for equal IDs.
    std::vector<const TableDef *> defs;
    for (const TableDef &t : d.tables())
        if ((t.isType == 2 || t.isType == 8) && !t.upDownFlag.isEmpty() && t.tableName.endsWith(QStringLiteral("_ZB")))
            defs.push_back(&t);
    std::stable_sort(defs.begin(), defs.end(), [](const TableDef *a, const TableDef *b) { return a->id < b->id; });
    std::vector<ExchangedTable> out;
    for (const TableDef *t : defs) {
        ExchangedTable e;
        e.table = t->tableName;
        e.prefix = kindPrefix(t->tableName);
        e.displayName = t->billName.isEmpty() ? t->displayName : t->billName;
        // The flag is read by position: "10" sends lines only, "01" settlement only. A flag of one
        // character is allowed, and the size test then leaves settlement false.
        e.lines = t->upDownFlag.size() > 0 && t->upDownFlag.at(0) == QLatin1Char('1');
        e.settlement = t->upDownFlag.size() > 1 && t->upDownFlag.at(1) == QLatin1Char('1');
        out.push_back(e);
    }
    return out;
}

// The result points into the list passed in, so that list must outlive it and stay unchanged while
// it is used. Null means the table is not exchanged.
const ExchangedTable *findExchanged(const std::vector<ExchangedTable> &list, const QString &table)
{
    for (const ExchangedTable &e : list)
        if (e.table.compare(table, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

namespace {

bool is(const QString &table, const char *name)
{
    return table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

// The tests run on the header's own totals. With YJS 100 and XJS 30, XSD_ZB gives EJS 30 and WJS
// 70, while XDD_ZB gives 0 and 100.
std::optional<OpenAmounts> resetOpenAmounts(const QString &table, const QVariantMap &h)
{
    // This asks whether the column exists, not whether it is filled; SRD_ZB and ZCD_ZB below also
    // need a value in it.
    if (!h.contains(QStringLiteral("DWBM")))
        return std::nullopt;
    const double yjs = num(h, "YJS"), xjs = num(h, "XJS"), zje = num(h, "ZJE");
    if (is(table, "RKD_ZB") || is(table, "THD_ZB") || is(table, "XSD_ZB") || is(table, "XTD_ZB"))
        return OpenAmounts{xjs, yjs - xjs};
    if (is(table, "DHD_ZB") || is(table, "XDD_ZB"))
        return OpenAmounts{0, yjs};
    if ((is(table, "SKD_ZB") || is(table, "FKD_ZB")) && flag(h, "BJ"))
        return OpenAmounts{0, zje};
    if ((is(table, "SRD_ZB") || is(table, "ZCD_ZB")) && !str(h, "DWBM").isEmpty())
        return OpenAmounts{xjs, zje - xjs};
    return std::nullopt;
}

// The sign of each delta is final, so the caller adds it as it stands. A sale with YJS 100 and XJS
// 30 gives YINSYE +70, and a fully paid one gives no effect at all.
std::vector<PartnerEffect> partnerEffects(const QString &table, const QVariantMap &h)
{
    std::vector<PartnerEffect> out;
    auto add = [&out](const char *column, double delta, PartnerWay way = PartnerWay::Balance) {
        if (delta != 0)
            out.push_back({QLatin1String(column), delta, way});
    };
    const double yjs = num(h, "YJS"), xjs = num(h, "XJS"), zje = num(h, "ZJE");
    const double yse = num(h, "YSE"), yfe = num(h, "YFE");
    const bool hasPartner = !str(h, "DWBM").isEmpty();
    if (is(table, "RKD_ZB") || is(table, "XTD_ZB"))
        add("YINFYE", yjs - xjs);
    else if (is(table, "THD_ZB") || is(table, "XSD_ZB"))
        add("YINSYE", yjs - xjs);
    else if (is(table, "DFD_ZB")) {
        add("DXJF", num(h, "DXJF"), PartnerWay::Direct);
        add("SYJF", -num(h, "DXJF"), PartnerWay::Direct);
    } else if (is(table, "CZD_ZB")) {
        // Direct effects do not recompute WLYE, so this branch has to move it itself: HJ 200 adds
        // 200 to three columns and takes 200 from WLYE.
        const double hj = num(h, "HJ");
        add("CARD_CZ", hj, PartnerWay::Direct);
        add("CARD_YE", hj, PartnerWay::Direct);
        add("YUSYE", hj, PartnerWay::Direct);
        add("WLYE", -hj, PartnerWay::Direct);
    } else if (is(table, "DHD_ZB")) {
        if (yjs > 0)
            add("YUFYE", yjs);
    } else if (is(table, "XDD_ZB")) {
        if (yjs > 0)
            add("YUSYE", yjs);
    } else if (is(table, "SKD_ZB")) {
        // BJ switches the whole meaning. With it set, ZJE raises YUSYE; without it, YSE 500 and
        // YFE 50 give YINSYE -500 and YUFYE -50. FKD_ZB mirrors this with the two sides exchanged.
        if (flag(h, "BJ"))
            add("YUSYE", zje);
        else {
            add("YINSYE", -yse);
            if (yfe > 0)
                add("YUFYE", -yfe);
        }
    } else if (is(table, "FKD_ZB")) {
        if (flag(h, "BJ"))
            add("YUFYE", zje);
        else {
            add("YINFYE", -yfe);
            if (yse > 0)
                add("YUSYE", -yse);
        }
    } else if (is(table, "HXD_ZB")) {
        // Each case lowers two balances by the same ZJE. LX 3 and 4 move no balance here, although
        // offsetKind still names an open item for them.
        switch (int(num(h, "LX"))) {
        case 0: add("YUSYE", -zje); add("YINSYE", -zje); break;
        case 1: add("YUFYE", -zje); add("YINFYE", -zje); break;
        case 2: add("YINSYE", -zje); add("YINFYE", -zje); break;
        default: break;
        }
    } else if (is(table, "SRD_ZB")) {
        // WJS is taken from the map as given, so a value from resetOpenAmounts counts only if the
        // caller has stored it there first.
        if (hasPartner)
            add("YINSYE", num(h, "WJS"));
    } else if (is(table, "ZCD_ZB")) {
        if (hasPartner)
            add("YINFYE", num(h, "WJS"));
    }
    return out;
}

int memberPostingMode(const QString &table)
{
    if (is(table, "XSD_ZB"))
        return 1;
    if (is(table, "XTD_ZB"))
        return 0;
    return -1;
}

// The amount column differs by document: sales and sales returns use XSCB, most others JE. An
// unknown table returns an empty list, meaning no stock movement.
std::vector<StockEffect> lineStockEffects(const QString &table, const QVariantMap &h)
{
    const QString dept = str(h, "BMBM");
    const QString je = QStringLiteral("JE"), xscb = QStringLiteral("XSCB");
    if (is(table, "RKD_ZB") || is(table, "BYD_ZB") || is(table, "PDD_ZB") || is(table, "CLD_ZB") || is(table, "QCKCD_ZB"))
        return {{dept, StockSide::Inbound, je}};
    if (is(table, "THD_ZB") || is(table, "BSD_ZB"))
        return {{dept, StockSide::Outbound, je}};
    if (is(table, "XSD_ZB"))
        return {{dept, StockSide::Outbound, xscb}};
    if (is(table, "XTD_ZB"))
        return {{dept, StockSide::Inbound, xscb}};
    // A transfer yields two effects per line, outbound from DCBMBM at DBCB and then inbound to
    // DRBMBM at JE. The value leaving can therefore differ from the value arriving.
    if (is(table, "DBD_ZB"))
        return {{str(h, "DCBMBM"), StockSide::Outbound, QStringLiteral("DBCB")}, {str(h, "DRBMBM"), StockSide::Inbound, je}};
    if (is(table, "TZD_ZB"))
        return {{dept, StockSide::Outbound, je, true}};
    return {};
}

// CLD_ZB is posted from both sides: this takes the header's item out, and lineStockEffects brings
// the lines in.
std::vector<StockEffect> headerStockEffects(const QString &table, const QVariantMap &h)
{
    if (is(table, "CLD_ZB"))
        return {{str(h, "BMBM"), StockSide::Outbound, QStringLiteral("JE")}};
    return {};
}

// Blank parts and repeats are dropped, so "A1, A2,,A1" gives A1 and A2. A row with amount 0 uses
// no coupon, whatever numbers it carries.
QStringList usedCoupons(const QString &table, const QVariantMap &settlementRow)
{
    QStringList out;
    if (!is(table, "XSD_ZB") || int(num(settlementRow, "LX")) != business::KindCoupon || num(settlementRow, "JSJE") == 0)
        return out;
    for (const QString &n : str(settlementRow, "PH").split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty() && !out.contains(n.trimmed()))
            out << n.trimmed();
    return out;
}

// For LX 0 to 2, POS 1 picks one side and every other POS the opposite one. LX 3 and 4 ignore POS
// because both sides are of the same kind.
QString offsetKind(int lx, int pos)
{
    const bool one = pos == 1;
    switch (lx) {
    case 0: return one ? QStringLiteral("预收账款") : QStringLiteral("应收账款");
    case 1: return one ? QStringLiteral("预付账款") : QStringLiteral("应付账款");
    case 2: return one ? QStringLiteral("应收账款") : QStringLiteral("应付账款");
    case 3: return QStringLiteral("应收账款");
    case 4: return QStringLiteral("应付账款");
    default: return {};
    }
}

QString settledKind(const QString &table, const QVariantMap &h, const QVariantMap &l)
{
    if (is(table, "SKD_ZB"))
        return QStringLiteral("应收账款");
    if (is(table, "FKD_ZB"))
        return QStringLiteral("应付账款");
    if (is(table, "HXD_ZB"))
        return offsetKind(int(num(h, "LX")), int(num(l, "POS")));
    return {};
}

bool amortisesPrepaid(const QString &table)
{
    return is(table, "TXD_ZB");
}

// The marker may stand anywhere in DJLX and in any case, so a longer value containing it also
// counts.
bool settlesOpening(const QVariantMap &l)
{
    return str(l, "DJLX").contains(QStringLiteral("QCWLD"), Qt::CaseInsensitive);
}

// With ETX 900, WTX 300 and DTX 1200, an XTX of 100 gives 1000 and 200. An XTX of 400 would pass
// 1200, so the result is capped at 1200 with 0 left.
Amortised amortise(double etx, double wtx, double dtx, double xtx)
{
    if (etx + xtx > dtx)
        return {dtx, 0};
    return {etx + xtx, wtx - xtx};
}

} // namespace zt
