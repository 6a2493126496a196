// What the other libraries open of the purchasing and inventory side. The
// library that builds a window installs its entry point at start-up; a
// program without it gets an empty answer.
#pragma once

#include "WindowRegistry.h"

#include <QString>

class QWidget;

namespace core {

// What the counter split of a pack ended with: both codes empty when
// nothing was split.
struct SaleLineSplit {
    QString packCode;
    QString partCode;
    bool split() const { return !packCode.isEmpty(); }
};

struct StockServices {
    // TFormKC_CLD_POS.CreateForSaleLine shown modally on a sale's lines (the
    // current line is the pack) and header (its department holds the stock);
    // the codes once its split document was audited.
    EntryPoint<SaleLineSplit(QWidget *owner, db::Dataset &lines, int currentLine, db::Dataset &header)> splitPackForSale;
    // TFormKc006.CreateForGoods: the goods item's stock per department,
    // modal; the callers rely on nothing it returns.
    EntryPoint<Outcome(QWidget *owner, const QString &goodsCode)> showStockDistribution;
    // At program start: TFormKc009.CreateAlarm when the return-deadline
    // alarm finds rows due for the operator (server date, his departments);
    // Ok when the window was opened. Database errors reach the caller.
    EntryPoint<Outcome(QWidget *owner)> openReturnAlarm;
};

// The stock services of this run.
StockServices &stockServices();

} // namespace core
