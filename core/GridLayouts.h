// Operators' grid layouts (GG_TB_GS column rows, GG_TB_LS frozen columns),
// number formats from the account set's decimal settings (GG_TB_XS), cost
// columns hidden without the cost right, and the small column helpers the
// windows call on their grids.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <map>

class QWidget;

namespace db {
class Connection;
}
namespace ui {
class DataGrid;
}

namespace core {

// What the layout routines need of the login state and options.
struct GridLayoutContext {
    db::Connection *connection = nullptr;
    QString operatorCode;
    bool hideCost = false;
    QStringList goodsAttrCaptions; // SX01..SX04
};

// Fields hidden by the layout while the cost right is missing.
QString gridCostFields();
// Fields the column setup refuses to show while the cost right is missing.
QString setupCostFields();

// Decimal places by field name from GG_TB_XS (",SL,DJ," lists).
std::map<QString, int> decimalsByField(db::Connection &c);

// Formats and the operator's layout of the window key; extraCost names more
// cost fields in the bracketed form "[F1][F2]".
void ApplyGridLayout(ui::DataGrid &grid, const QString &windowKey, const QString &extraCost, const GridLayoutContext &ctx);
// Number formats and attribute captions only.
void ApplyFieldFormats(ui::DataGrid &grid, const GridLayoutContext &ctx);

void SetColumnsReadOnly(ui::DataGrid &grid, const QString &text, bool readOnly, const QColor &titleColor);
// Columns whose title is blue (the design's mark of an editable column).
void SetBlueColumnsReadOnly(ui::DataGrid &grid, bool readOnly);
// Price columns shown by the allowed list ("LSJ,PFJ"); JHJ and ZK_JH hidden
// without the cost right.
void ShowPriceColumns(ui::DataGrid &grid, const QString &allowed, bool hideCost);
// Sum footers on the listed decimal fields and the record count under countField.
void SetupGridFooter(ui::DataGrid &grid, const QString &countField, const QString &summedFields);
// Enables or disables the window's entry controls whose "tag" is at least lowestTag.
void EnableEditors(QWidget *window, bool enabled, int lowestTag);

} // namespace core
