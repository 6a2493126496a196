// What the other libraries open of the sales side: the replenishment bill,
// from the sales ticket's and the counter's 补货 buttons and a stock report.
// Sales installs the entry point at start-up; a program without it gets an
// empty answer.
#pragma once

#include "WindowRegistry.h"

#include <QString>

class QWidget;

namespace core {

struct SalesServices {
    // TFormXS_BHD.CreateByOrder shown modally: a sales order to make a new
    // bill from (or empty) and the bill to open (or empty). The answer is the
    // number of the bill the window last opened (empty when none), which the
    // ticket and the counter keep in Default.ini [XSD] ID_BHD.
    EntryPoint<QString(QWidget *owner, const QString &orderNumber, const QString &billNumber)> showReplenishment;
};

// The sales services of this run.
SalesServices &salesServices();

} // namespace core
