// The rules of the three order generators (智能订货): suggested purchase
// lines from the goods' stock limits, from a sales model over a period and
// from the sales of the last days. They read the account set and write
// nothing; each result is one line per goods item in goods-code order.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace stock {

struct SuggestedLine {
    QString SPBM, SPTM, SPMC, SX01, SX02, SX03, SX04, JLDW;
    double MAXSL = 0, MINSL = 0, KCSL = 0;
    double XSDHSL = 0, XSCKSL = 0, SJKCSL = 0, CGDHSL = 0;
    double DHSL = 0, PRICE = 0, DHDJ = 0;
};

// Where the generators look: a department ("%" for the operator's) and its
// sub-departments, a goods category ("%" for all) and, when the option
// limits goods by supplier, only the order's supplier's goods.
struct GeneratorScope {
    QString dept = QStringLiteral("%");
    QString category = QStringLiteral("%");
    QString supplier;
    bool limitBySupplier = false;
    QString loginName, deptRights;
};

// Goods with a maximum stock whose stock in the departments is below their
// minimum (or who have no stock row there): up to the maximum.
std::vector<SuggestedLine> SuggestFromStockLimits(db::Connection &c, const GeneratorScope &s);

// (audited sales orders + audited sales tickets of the days from..to) x k,
// rounded to the quantity places, less the stock and the quantities still
// outstanding on audited, not terminated purchase orders; above 0 only.
std::vector<SuggestedLine> SuggestFromSalesModel(db::Connection &c, const GeneratorScope &s, const QDate &from,
                                                 const QDate &to, double k, int qtyDecimals);

// The quantities of audited sales tickets of the last `days` days up to the
// server's day (0 = today), for goods whose stock is below the ceiling when
// one is given.
std::vector<SuggestedLine> SuggestFromPeriodSales(db::Connection &c, const GeneratorScope &s, int days,
                                                  std::optional<double> stockCeiling, const QDate &serverDay);

// The coefficient typed: 0 when it is not a number.
double ModelCoefficient(const QString &text);
// The days typed: 30 when not a whole number.
int PeriodDays(const QString &text);
// The stock ceiling typed: none when not a number.
std::optional<double> StockCeiling(const QString &text);

} // namespace stock
