// Reads back what a spreadsheet reader sees in an .xlsx: cells of the first
// sheet with their number formats, merged ranges and the fonts of the styles.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

struct XlsxCell {
    QString ref;    // "B3"
    QString value;  // the text, or the number as written
    QString format; // the number format code of its style ("0.00", "yyyy-mm-dd" …)
    int fontIndex = 0;
};

struct XlsxSheet {
    bool ok = false;
    QString error;
    std::vector<std::vector<XlsxCell>> rows; // in file order
    QStringList mergedRanges;
    QStringList fontNames;  // by font index
    QList<double> fontSizes;
};

XlsxSheet readXlsx(const QString &fileName);
