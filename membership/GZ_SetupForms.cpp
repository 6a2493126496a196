/*
 * Backs two modal edit tables, one on GZ_XM and one on GZ_SL, built on the shared MasterWindow:
 * each constructor sets up the key and columns and then loads the rows. Saving payroll items first
 * goes through prepareSave, which hands the grid rows to movedItemsWithAmounts and refuses while a
 * GZ_MX column that would change its item still holds nonzero amounts. The rate table has no such
 * check.
 */
#include "GZ_SetupForms.h"

#include "business/GridColumns.h"
#include "PayrollRules.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

#include <QMap>
#include <algorithm>

namespace membership {

using business::numberColumn;
using business::textColumn;
using business::tickColumn;

// Works out the column names twice, from the stored items and from the edited ones, and compares
// which XH stands behind each. Stored items 1 (pay), 2 (deduction) and 3 (pay) own F1, K1 and F2;
// deleting item 1 gives F1 to item 3 and leaves F2 without an item, so both are searched for
// amounts while K1 is skipped.
QStringList movedItemsWithAmounts(db::Connection &c, const std::vector<EditedItem> &edited)
{
    // Column -> the stored item (its XH) now, and after the edit.
    QMap<QString, int> before, after;
    QMap<int, QString> names;
    {
        int f = 0, k = 0;
        db::Rows r = c.query(QStringLiteral("select XH,XM,KCXM from GZ_XM order by XH"));
        while (r.next()) {
            const bool deduction = r.value(2).toString() == QLatin1String("T");
            const QString col = deduction ? QStringLiteral("K%1").arg(++k) : QStringLiteral("F%1").arg(++f);
            before.insert(col, r.value(0).toInt());
            names.insert(r.value(0).toInt(), r.value(1).toString());
        }
    }
    std::vector<EditedItem> ordered = edited;
    // Places follow the edited XH, not the order of the grid rows; rows with the same number keep
    // their grid order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const EditedItem &a, const EditedItem &b) { return a.xh < b.xh; });
    int f = 0, k = 0;
    // The original XH identifies an item even after renumbering, so 3 changed to 5 keeps its
    // column if it passes no other item of its kind. A new item counts as -1, which differs from
    // the 0 of an unused column, so amounts left in that column are found too.
    for (const EditedItem &it : ordered)
        after.insert(it.deduction ? QStringLiteral("K%1").arg(++k) : QStringLiteral("F%1").arg(++f),
                     it.originalXh > 0 ? it.originalXh : -1);
    QStringList columns = before.keys();
    for (const QString &col : after.keys())
        if (!columns.contains(col))
            columns << col;
    const QStringList stored = c.columnNames(QStringLiteral("GZ_MX"));
    QStringList moved;
    for (const QString &col : columns) {
        if (before.value(col, 0) == after.value(col, 0))
            continue;
        bool known = false;
        for (const QString &s : stored)
            known = known || s.compare(col, Qt::CaseInsensitive) == 0;
        // A column that GZ_MX lacks holds no amounts, and the query below would fail on it.
        if (!known)
            continue;
        const QVariant held = c.scalar(QStringLiteral("select 1 from GZ_MX where %1<>0").arg(col));
        if (!held.isValid())
            continue;
        // An item is named as stored, not as edited; a column without a stored item is named by
        // itself, such as [F3].
        const int item = before.value(col, 0);
        const QString name = item > 0 ? names.value(item) : col;
        if (!moved.contains(QLatin1Char('[') + name + QLatin1Char(']')))
            moved << QLatin1Char('[') + name + QLatin1Char(']');
    }
    return moved;
}

TFormGZ_XM::TFormGZ_XM(QWidget *parent) : MasterWindow(QStringLiteral("工资项目"), false, parent)
{
    setObjectName(QStringLiteral("TFormGZ_XM"));
    addStandardTools();
    addExitTool();
    setUpRows(QStringLiteral("GZ_XM"), {QStringLiteral("XH")},
              {numberColumn("XH", "序号", 0), textColumn("XM", "项目名称"), tickColumn("KCXM", "扣除项目"),
               tickColumn("SHOW", "显示")});
    loadRows(QStringLiteral("select * from GZ_XM order by XH"));
}

void TFormGZ_XM::initRow(int row)
{
    rows().setValue(row, QStringLiteral("KCXM"), QStringLiteral("F"));
    rows().setValue(row, QStringLiteral("SHOW"), QStringLiteral("T"));
}

QString TFormGZ_XM::rowError(int row)
{
    if (rows().value(row, QStringLiteral("XH")).toString().trimmed().isEmpty())
        return QStringLiteral("当前行[序号]还没有填呢！");
    if (rows().value(row, QStringLiteral("XM")).toString().trimmed().isEmpty())
        return QStringLiteral("当前行[项目名称]还没有填呢！");
    return {};
}

bool TFormGZ_XM::prepareSave()
{
    std::vector<EditedItem> edited;
    for (int row = 0; row < rows().rowCount(); ++row) {
        EditedItem it;
        it.originalXh = rows().originalValue(row, QStringLiteral("XH")).toInt();
        it.xh = rows().value(row, QStringLiteral("XH")).toInt();
        it.name = rows().value(row, QStringLiteral("XM")).toString();
        it.deduction = rows().value(row, QStringLiteral("KCXM")).toString() == QLatin1String("T");
        edited.push_back(it);
    }
    const QStringList moved = movedItemsWithAmounts(connection(), edited);
    if (moved.isEmpty())
        return true;
    ui::showWarning(this, QStringLiteral("工资项目%1已有工资数据，不能删除、调整顺序或改变扣除项目！").arg(moved.join(QString())));
    return false;
}

QString TFormGZ_XM::closeQuestion() const
{
    return QStringLiteral("数据没有保存，您确信要退出吗");
}

TFormGZ_SL::TFormGZ_SL(QWidget *parent) : MasterWindow(QStringLiteral("个人所得税税率"), false, parent)
{
    setObjectName(QStringLiteral("TFormGZ_SL"));
    addStandardTools();
    addExitTool();
    setUpRows(QStringLiteral("GZ_SL"), {QStringLiteral("JS")},
              {numberColumn("JS", "级数", 0), numberColumn("SX", "下限"), numberColumn("XX", "上限"),
               numberColumn("SL", "税率"), numberColumn("SSKCS", "速算扣除数")});
    loadRows(QStringLiteral("select * from GZ_SL order by JS"));
}

void TFormGZ_SL::initRow(int row)
{
    // The new row is already counted, so the fifth row is offered 5.
    rows().setValue(row, QStringLiteral("JS"), rows().rowCount());
}

QString TFormGZ_SL::closeQuestion() const
{
    return QStringLiteral("数据没有保存，您确信要退出吗");
}

} // namespace membership
