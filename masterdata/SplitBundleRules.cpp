/*
 * Prepares the split rows and bundle lines of one goods item for saving. The two complete
 * functions work on the dataset alone and report the first error with its row. The others reach
 * the database inside the save's unit: refuseChangedGoodsRows() locks and compares before the rows
 * are written, and writeBundleFlag() records on the goods row whether lines exist.
 */
#include "SplitBundleRules.h"

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/DbError.h"
#include "platform/text/Decimal.h"

#include <cmath>

namespace masterdata {

SplitCheck completeSplitRows(db::Dataset &rows, const QString &packCode)
{
    const int n = rows.rowCount();
    for (int row = 0; row < n; ++row) {
        if (rows.value(row, "SPLIT_SPBM").toString().trimmed().isEmpty())
            return {QStringLiteral("当前行的[商品编码]还没有填写呢！"), row};
        if (!(rows.value(row, "SPLIT_NUM").toDouble() > 0))
            return {QStringLiteral("当前行的[数量]还没有填写呢！"), row};
    }
    // No rows is a valid result, and returning here also avoids dividing by zero below.
    if (n == 0)
        return {};
    const double even = text::roundHalfAway(100.0 / n, 2);
    double total = 0;
    for (int row = 0; row < n; ++row) {
        rows.setValue(row, "SPBM", packCode);
        double share = rows.value(row, "CBBL").toDouble();
        // Three rows without shares get 33.33, 33.33 and, for the last, 100 - 66.66 = 33.34, so
        // rounding loss does not break the total. Once the total has reached 100, an empty share
        // is left as it is.
        if (share == 0 && total < 100) {
            share = row == n - 1 ? text::roundHalfAway(100 - total, 2) : even;
            rows.setValue(row, "CBBL", share);
        }
        total += share;
    }
    // Shares are kept to four places; sums of such values compare there.
    if (text::roundHalfAway(total, 4) != 100)
        return {QStringLiteral("[分摊成本比例]的合计不等于100！"), 0};
    return {};
}

QString bundleOfItselfText()
{
    return QStringLiteral("捆绑商品不能是本商品！");
}

SplitCheck completeBundleLines(db::Dataset &lines, const QString &goodsCode)
{
    for (int row = 0; row < lines.rowCount(); ++row)
        if (lines.value(row, "KBBM").toString().trimmed() == goodsCode.trimmed())
            return {bundleOfItselfText(), row};
    // Runs from the end because a removal shifts the rows after it; going forwards would skip the
    // next one.
    for (int row = lines.rowCount() - 1; row >= 0; --row)
        if (lines.value(row, "KBBM").toString().trimmed().isEmpty())
            lines.removeRow(row);
    for (int row = 0; row < lines.rowCount(); ++row) {
        lines.setValue(row, "SPBM", goodsCode);
        lines.setValue(row, "XH", row + 1);
    }
    return {};
}

void writeBundleFlag(db::Connection &c, const QString &goodsCode, bool hasLines)
{
    c.exec(QStringLiteral("update BM_SP set KB_FLAG=? where BM=?"),
           {hasLines ? QStringLiteral("T") : QStringLiteral(""), goodsCode});
}

void refuseChangedGoodsRows(db::Connection &c, db::Dataset &rows, const QString &goodsCode, const QString &changedText)
{
    // The goods row is the lock both windows of one goods item take first.
    c.query(QStringLiteral("select BM from BM_SP where BM=?") + c.dialect().forUpdate(), {goodsCode});
    // Compared after the lock is held, so another save that takes the same lock cannot slip in
    // between this check and the write.
    if (!rows.matchesStored(QStringLiteral("select * from %1 where SPBM=?").arg(rows.table()), {goodsCode}))
        throw db::ConflictError(changedText);
}

QString splitChangedText()
{
    return QStringLiteral("该商品的拆零定义已被他人修改，请重新打开！");
}

QString bundleChangedText()
{
    return QStringLiteral("该商品的捆绑销售设置已被他人修改，请重新打开！");
}

} // namespace masterdata
