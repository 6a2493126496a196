// The stock and sales panel of the purchase order: for the goods item of
// the current line, its ten latest purchase receipt lines (any supplier,
// audited or not), its stock in the order's stock department (or in all
// departments) and its sales of the last N days up to the server's day.
// Refreshed on every move between lines, so each figure is one indexed query.
#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace db {
class Connection;
class Dataset;
}

namespace stock {

struct OrderPanelQuery {
    QString goods;
    QString stockDept;       // ignored when allDepartments
    bool allDepartments = false;
    QString daysText;        // the N of "近 N 天销售数量"
    QDate serverDay;
};

struct OrderPanelFigures {
    std::optional<double> stock;  // none: the goods code was empty
    std::optional<double> sales;  // none: N is not a number (or no goods)
};

// Loads the receipt history into `history` (emptied for an empty code)
// and returns the two figures.
OrderPanelFigures RefreshOrderPanel(db::Connection &c, const OrderPanelQuery &q, db::Dataset &history);

} // namespace stock
