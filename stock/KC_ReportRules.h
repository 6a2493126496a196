// The stock analyses, without a screen: 商品库存分析表 (Kc005) and
// 商品增减变动情况表 (Kc007) rebuild every goods item's opening, movements
// and closing from the audited documents, through one gatherer over the
// table of movement kinds; the analysis then checks the closing quantity
// against the stock rows when the range ends on the business date.
#pragma once

#include "business/ReportRules.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace stock {

using business::ReportField;
using business::ReportScope;
using business::ReportTable;

// One kind of stock movement: where its lines are, what it adds, on which
// side, and the column of the movement report it fills.
struct MovementKind {
    const char *column;     // Kc007's column ("RK" …); empty: none (the cost adjustment)
    const char *header;     // header table, alias Z
    const char *lines;      // line table, alias M; empty: the header alone
    const char *quantity;   // summed quantity; empty: none
    const char *amount;     // summed amount
    const char *deptColumn; // the department the movement belongs to
    const char *condition;  // further condition, or empty
    bool incoming;
    bool negated;           // stocktake losses: the negative sums raise the outgoing side
};
// In the order the analysis reads them.
const std::vector<MovementKind> &movementKinds();

// The bounds of one run: the accumulation start, the day before the range,
// the range start and end (inclusive).
struct AnalysisBounds {
    QDateTime accumulation, beforeRange, rangeStart, rangeEnd;
    bool openingYearDocument = false;
};

// Kc005's result columns; Kc007's in quantity (mode 1) or amount (mode 2).
std::vector<ReportField> stockAnalysisFields(const QStringList &attrCaptions);
std::vector<ReportField> movementFields(const QStringList &attrCaptions);

// Kc005. Returns false with the refusal text when the range crosses years
// while the end year has an audited opening-stock document.
bool stockAnalysis(db::Connection &c, ReportTable &t, const ReportScope &s, QString &refusal,
                   const std::function<void()> &step = {});
// Kc007: mode 1 quantities, 2 amounts.
bool movementAnalysis(db::Connection &c, ReportTable &t, const ReportScope &s, int mode, QString &refusal,
                      const std::function<void()> &step = {});

// The display filter of Kc005: 0 all, 1 a closing quantity, 2 a difference.
bool analysisRowShown(const ReportTable &t, int row, int filter);

// CBJJ of a closing value and quantity: rounded half away from zero to the
// price decimals; none when the quantity is not above 0.
std::optional<double> closingAverage(double value, double quantity, int priceDecimals);

} // namespace stock
