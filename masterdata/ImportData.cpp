/*
 * Brings the rows of a spreadsheet into a dataset through a saved mapping of sheet headers to
 * fields. loadMapping and saveMapping keep the mapping per key in GG_IMPORT, and importRows uses
 * the items that are selected and have a header. It resolves the columns, converts and checks
 * every cell against the table's dictionary, and only then appends rows, so a bad cell raises
 * ImportFailure while the target is still untouched.
 */
#include "ImportData.h"

#include "platform/ui/CellEditors.h"

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <cmath>
#include <utility>

namespace masterdata {

std::vector<ImportItem> loadMapping(db::Connection &c, const QString &key, const std::vector<GridField> &gridFields)
{
    std::vector<ImportItem> items;
    db::Rows r = c.query(QStringLiteral("select XH,ZD,ZDMC,BL,XZ from GG_IMPORT where BBName=? order by XH"), {key});
    while (r.next())
        items.push_back({r.value(0).toInt(), r.text(QStringLiteral("ZD")), r.text(QStringLiteral("ZDMC")),
                         r.text(QStringLiteral("BL")), r.text(QStringLiteral("XZ")).trimmed() == QLatin1String("T")});
    // With nothing saved under the key, the grid's fields serve as a start, numbered from 1. They
    // have no header and are not selected, so importRows skips them until the user sets them.
    if (items.empty())
        for (const GridField &f : gridFields)
            items.push_back({int(items.size()) + 1, f.field, f.caption, {}, false});
    return items;
}

void saveMapping(db::Connection &c, const QString &key, const std::vector<ImportItem> &items)
{
    // Delete and inserts share one transaction, so a failed insert does not cost the user the
    // earlier mapping.
    db::runInTransaction(c, [&] {
        c.exec(QStringLiteral("delete from GG_IMPORT where BBName=?"), {key});
        for (const ImportItem &i : items)
            c.exec(QStringLiteral("insert into GG_IMPORT(BBName,XH,ZD,ZDMC,BL,XZ) values(?,?,?,?,?,?)"),
                   {key, i.xh, i.field, i.caption, i.header, i.selected ? QStringLiteral("T") : QStringLiteral("F")});
    });
}

namespace {

struct ColumnType {
    bool numeric = false;
    bool date = false;
    int width = 0;  // characters of a text, digits of a number
    int scale = 0;
};

// Types and widths of the target table from the account set's dictionary.
QHash<QString, ColumnType> columnTypes(db::Connection &c, const QString &table)
{
    QHash<QString, ColumnType> out;
    db::Rows r = c.query(QStringLiteral("select MC,LX,KD,XSW from GG_TB_MX where TableName=?"), {table});
    while (r.next()) {
        const QString type = r.text(QStringLiteral("LX")).toLower();
        ColumnType t;
        t.numeric = type.contains(QLatin1String("num")) || type.contains(QLatin1String("dec")) || type.contains(QLatin1String("int"))
                    || type.contains(QLatin1String("float")) || type.contains(QLatin1String("money"));
        t.date = type.contains(QLatin1String("date")) || type.contains(QLatin1String("time"));
        t.width = r.value(2).toInt();
        t.scale = r.value(3).toInt();
        out.insert(r.text(QStringLiteral("MC")).toUpper(), t);
    }
    return out;
}

// One resolved mapping item: where the value is read, where it goes and what it must satisfy. A
// width or maxBytes of 0 means no limit.
struct Link {
    int sheetColumn;
    int datasetColumn;
    QString caption;
    ColumnType type;
    int maxBytes = 0;
};

} // namespace

// Returns the number of sheet rows, each of which gets a target row even if all its mapped cells
// are blank. An empty mapping imports nothing and returns 0, while a mapping with no usable item
// is an ImportFailure.
int importRows(db::Connection &c, const excel::SheetData &sheet, const std::vector<ImportItem> &items, db::Dataset &target,
               const std::function<int()> &appendRow, const QHash<QString, int> &byteLimits)
{
    if (items.empty())
        return 0;
    const QHash<QString, ColumnType> types = columnTypes(c, target.table());
    std::vector<Link> links;
    for (const ImportItem &item : items) {
        if (!item.selected || item.header.trimmed().isEmpty())
            continue;
        const int sheetColumn = sheet.column(item.header);
        if (sheetColumn < 0)
            throw ImportFailure(QStringLiteral("当前行的[数据源文件表栏]在[数据源文件]中不存在！"));
        const int datasetColumn = target.columnIndex(item.field);
        if (datasetColumn < 0)
            throw ImportFailure(QStringLiteral("导入失败！原因：字段[%1]不存在").arg(item.field));
        // A later item for the same sheet column replaces an earlier one.
        std::erase_if(links, [&](const Link &l) { return l.sheetColumn == sheetColumn; });
        links.push_back({sheetColumn, datasetColumn, item.caption, types.value(item.field.toUpper()),
                         byteLimits.value(item.field.toUpper())});
    }
    if (links.empty())
        throw ImportFailure(QStringLiteral("请先设置[数据源文件表栏]，然后再导入！"));

    // Every value is converted first: a bad one stops the import before
    // anything reaches the caller's rows.
    std::vector<double> limits;
    for (const Link &l : links)
        limits.push_back(l.type.width > 0 ? std::pow(10.0, l.type.width - l.type.scale) : HUGE_VAL);
    const std::size_t width = links.size();
    // One flat array, row by row: with three links, the cell of row 2 and link 1 is at 2 * 3 + 1 =
    // 7.
    std::vector<QVariant> converted(sheet.rows.size() * width);
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
        const QVariantList &row = sheet.rows[i];
        for (std::size_t k = 0; k < width; ++k) {
            const Link &l = links[k];
            // A row shorter than the header yields a null value here, which is treated as an empty
            // cell.
            const QVariant v = row.value(l.sheetColumn);
            QVariant &out = converted[i * width + k];
            if (v.isNull())
                continue;
            // A whole number read from the sheet is its own value, with no text made of it.
            if (l.type.numeric && v.typeId() == QMetaType::LongLong) {
                const double d = double(v.toLongLong());
                // A number beyond the limit falls through to the text path, which raises the error
                // with row and caption.
                if (std::fabs(d) < limits[k]) {
                    out = d;
                    continue;
                }
            }
            const QString text = excel::cellText(v).trimmed();
            const auto fail = [&](const QString &why) {
                return ImportFailure(QStringLiteral("导入失败！原因：第%1行[%2]的值[%3]%4")
                                         .arg(sheet.rowNumber(int(i)))
                                         .arg(l.caption, text, why));
            };
            if (text.isEmpty())
                continue;
            if (l.type.date) {
                // A date cell (by its number format) or a date written as text.
                const QDateTime dt = v.typeId() == QMetaType::QDateTime ? v.toDateTime() : excel::dateOfText(text);
                if (!dt.isValid())
                    throw fail(QStringLiteral("不是日期"));
                out = dt;
                continue;
            }
            if (l.type.numeric) {
                bool ok = false;
                const double d = text.toDouble(&ok);
                if (!ok || !std::isfinite(d))
                    throw fail(QStringLiteral("不是数字"));
                if (std::fabs(d) >= limits[k])
                    throw fail(QStringLiteral("超出允许范围"));
                out = d;
            } else {
                if (l.type.width > 0 && text.size() > l.type.width)
                    throw fail(QStringLiteral("超过%1个字符").arg(l.type.width));
                if (l.maxBytes > 0 && ui::gbkBytes(text) > l.maxBytes)
                    throw fail(QStringLiteral("超过%1个字节").arg(l.maxBytes));
                out = text;
            }
        }
    }
    const std::size_t count = sheet.rows.size();
    for (std::size_t i = 0; i < count; ++i) {
        const int row = appendRow();
        // Empty cells are skipped, so whatever appendRow put in the row stays. Values are set in
        // link order, which matters when GoodsRules listens to the target: a retail price set
        // after PRICE gets its discount worked out, one set before it does not.
        for (std::size_t k = 0; k < width; ++k)
            if (QVariant &v = converted[i * width + k]; !v.isNull())
                target.setValue(row, links[k].datasetColumn, std::exchange(v, QVariant()));
    }
    return int(count);
}

} // namespace masterdata
