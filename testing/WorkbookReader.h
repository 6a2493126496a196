// Reads an .xlsx file back cell by cell with an independent reader (the
// Debian package python3-openpyxl), so a workbook the program writes is
// checked by what another program makes of it, not by our own reader.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace rtest {

struct WorkbookCell {
    QString type;   // the reader's value type: "str", "int", "float", "datetime", "NoneType"
    QString value;  // its text ("2026-12-27 00:00:00" for dates); empty for none
    QString format; // the cell's number format
};

struct WorkbookRead {
    QString error; // empty when read; says why not otherwise
    std::vector<std::vector<WorkbookCell>> rows; // from row 1, every column up to the sheet's last
    QStringList merged;                          // merged ranges ("A1:F1")
};

// Empty error and no rows when the reader is not installed: skip then.
bool workbookReaderPresent();
WorkbookRead readWorkbook(const QString &file);

} // namespace rtest
