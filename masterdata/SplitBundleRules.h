// The save rules of the split definition (SP_SPLIT: the parts one pack
// breaks into and their shares of its cost) and of the bundle definition
// (SP_KB: goods sold along with a goods item), apart from their windows.
#pragma once

#include <QString>

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace masterdata {

struct SplitCheck {
    QString error; // empty: the rows may be written
    int row = -1;  // the row the error names
    bool ok() const { return error.isEmpty(); }
};

// Checks and completes the rows of one pack before they are written: the
// first row without a part code or a positive quantity is refused (the code
// named first); every row gets the pack code; an empty or zero share gets
// the even share 100 / rows to two places while the running total is below
// 100, the last row what is left to 100; a total other than 100 is refused.
SplitCheck completeSplitRows(db::Dataset &rows, const QString &packCode);

// Drops the lines without a goods code and numbers the rest from 1 under
// the goods item. A line bundling the goods item itself is refused (a sale
// of it would bring itself along); nothing is changed then.
SplitCheck completeBundleLines(db::Dataset &lines, const QString &goodsCode);
// "捆绑商品不能是本商品！"
QString bundleOfItselfText();
// Inside the save's unit: marks whether the goods item has bundle lines.
void writeBundleFlag(db::Connection &c, const QString &goodsCode, bool hasLines);

// Inside the save's unit, before the rows are written: with the goods row
// locked, refuses (db::ConflictError with `changedText`) unless the stored
// split rows or bundle lines of the goods are still the ones the window
// read: shares that add up to 100 and bundle numbers were worked out from
// them.
void refuseChangedGoodsRows(db::Connection &c, db::Dataset &rows, const QString &goodsCode, const QString &changedText);
QString splitChangedText();  // "该商品的拆零定义已被他人修改，请重新打开！"
QString bundleChangedText(); // "该商品的捆绑销售设置已被他人修改，请重新打开！"

} // namespace masterdata
