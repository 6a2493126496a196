// Appending the rows of an Excel sheet to a caller's dataset through the
// caller's stored column mapping (GG_IMPORT). Every row of the sheet is
// converted and checked before the first one is appended, so a bad row is
// reported by its sheet row number and nothing of the import is appended.
#pragma once

#include "platform/excel/SheetReader.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace masterdata {

struct ImportItem {
    int xh = 0;
    QString field;   // ZD
    QString caption; // ZDMC
    QString header;  // BL
    bool selected = false; // XZ
};

struct GridField {
    QString field;
    QString caption;
    int maxBytes = 0; // GBK bytes the caller keeps of a text (0: the column's width)
};

// The stored items of a caller key, or one unselected item per grid column
// when none are stored (not written until saveMapping).
std::vector<ImportItem> loadMapping(db::Connection &c, const QString &key, const std::vector<GridField> &gridFields);
// Replaces the stored items of the key in one unit of work.
void saveMapping(db::Connection &c, const QString &key, const std::vector<ImportItem> &items);

// Appends the sheet's rows; every row runs through `appendRow` (which
// makes the new row, e.g. with the caller's defaults) before its values are
// assigned. Throws ImportFailure with the message to show; nothing is
// appended then. Returns the number of rows appended. `byteLimits` holds
// the fields (upper case) whose texts the caller keeps to fewer GBK bytes
// than their columns.
class ImportFailure : public std::runtime_error {
public:
    explicit ImportFailure(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};
int importRows(db::Connection &c, const excel::SheetData &sheet, const std::vector<ImportItem> &items, db::Dataset &target,
               const std::function<int()> &appendRow, const QHash<QString, int> &byteLimits = {});

} // namespace masterdata
