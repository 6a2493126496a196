// A plain table report built from any data source: a title, an optional
// page header, the column titles repeated on every page, one line per row
// and a page footer with the page number.
#pragma once

#include "DataSource.h"
#include "Template.h"

#include <QSizeF>

namespace report {

struct TableOptions {
    QString title;
    QString pageHeader;
    QString pageFooter; // without the page number, which is added
    Align headerAlign = Align::Left;
    Align titleAlign = Align::Center;
    bool landscape = false;
    int paperCode = 9; // the printer driver's paper number (9 A4, 8 A3, 11 A5)
};

// 0 left, 1 centred, anything else right.
Align alignFromCode(int code);
// Paper size in millimetres of a printer-driver paper number; A4 when unknown.
QSizeF paperSize(int paperCode);

Template tableTemplate(const DataSource &source, const TableOptions &options);

} // namespace report
