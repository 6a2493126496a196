// Export of a table to an Excel workbook (.xlsx): a merged title row in the
// caller's font, a row of column titles, then one row per record, every
// column with its number format, thin borders round the table and column
// widths fitted to the content. Rows stream to the file (constant memory),
// so large results cost no more memory than a small one.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace excel {

enum class ColumnKind { Text, Date, DateTime, Time, Float, Integer };

struct Column {
    QString label;
    ColumnKind kind = ColumnKind::Text;
    int places = 2; // Float: decimal places of the format
};

struct Sheet {
    QString title;
    QString titleFont = QStringLiteral("黑体");
    double titleSize = 18;
    std::vector<Column> columns;
    int rowCount = 0;
    std::function<QVariant(int row, int column)> value;
};

// The Excel number format of a column kind ("0.00", "yyyy-mm-dd", "@" …);
// a Float column shows its places ("0" for none).
QString numberFormat(ColumnKind kind, int places = 2);
// The column kind of a value's type.
ColumnKind kindOf(const QVariant &value);

// Writes the workbook; throws std::runtime_error (nothing is kept on failure).
// A null value is a blank cell, an empty text a cell holding an empty text;
// a date before 1900, which a workbook cannot hold, is written as its text.
void writeWorkbook(const QString &fileName, const Sheet &sheet);

} // namespace excel
