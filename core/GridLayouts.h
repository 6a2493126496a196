// Operators' grid layouts (GG_TB_GS column rows, GG_TB_LS frozen columns),
// number formats from the account set's decimal settings (GG_TB_XS), cost
// columns hidden without the cost right, and the small column helpers the
// windows call on their grids.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace db {
class Connection;
class Dataset;
}
namespace ui {
class DataGrid;
struct DataGridColumn;
}

namespace core {

struct NumberField;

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

// Kinds of AddField, by the numbers the windows pass.
enum FieldKind { FieldText = 1, FieldInteger = 3, FieldDecimal = 8, FieldDate = 9, FieldDateTime = 11 };
// A field of a result table that holds no rows yet: the dataset gets the
// column, and the columns it will be shown with get its title (the name
// when the label is empty), visibility, width (when above 0) and form: a
// decimal (16 digits, 4 places kept) shown with two places, a date, and a
// date-time shown as a date when its size is 10. Any other kind, or a
// dataset with rows, adds nothing (false).
bool AddField(db::Dataset &ds, std::vector<ui::DataGridColumn> &columns, const QString &name, const QString &label,
              bool visible, int width, int size, int kind);

// Text typed into a decimal field of the grid (a number column whose
// "tag" is below 2) goes to the handler first: it gives the value to store,
// or nothing when it refuses the text (after its message), and the field
// keeps its value. The handler of the number entry is SetNumberField's
// check (core::numberEntry); the caption is the column's title.
using NumberTextHandler = std::function<std::optional<QVariant>(const NumberField &field, const QString &text, const QString &caption)>;
std::optional<QVariant> numberEntry(const NumberField &field, const QString &text, const QString &caption);
void SetBcdOnSetText(ui::DataGrid &grid, NumberTextHandler handler);

} // namespace core
