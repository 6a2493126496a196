// Printing and export of the membership windows' grids: a report format of
// the catalogue when the code has one (its variables answered by the
// window), else the shown columns as a plain table.
#pragma once

#include <QString>
#include <functional>

class QWidget;
namespace ui {
class DataGrid;
}

namespace membership {

void printGrid(QWidget *window, const ui::DataGrid &grid, const QString &reportCode, const QString &title,
               const QString &pageHeader, const QString &footer,
               const std::function<QString(const QString &)> &variable = {});
void exportGrid(QWidget *window, const ui::DataGrid &grid, const QString &title);

} // namespace membership
