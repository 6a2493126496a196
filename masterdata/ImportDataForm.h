// TFormImportData "导入外部数据": the caller's column mapping, the source
// workbook's first sheet, and the import into the caller's rows.
#pragma once

#include "ImportData.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QTableWidget;

namespace masterdata {

class TFormImportData : public QDialog {
    Q_OBJECT
public:
    TFormImportData(const QString &key, std::vector<GridField> gridFields, db::Dataset &target,
                    std::function<int()> appendRow, QWidget *parent = nullptr);
    ~TFormImportData() override;

    // Opens the workbook named in the file field; false after the message.
    bool openSource(const QString &file);
    // Sets the sheet header of mapping item i (selected when not empty).
    void setHeader(int item, const QString &header);
    bool saveDefinition();
    // The import command; true when rows were appended.
    bool runImport();
    const std::vector<ImportItem> &items() const { return m_items; }

private:
    void showItems();

    QString m_key;
    db::Dataset &m_target;
    std::function<int()> m_appendRow;
    QHash<QString, int> m_byteLimits;
    std::vector<ImportItem> m_items;
    std::optional<excel::SheetData> m_sheet;
    QLineEdit *m_file = nullptr;
    QTableWidget *m_grid = nullptr;
};

// The import dialog for other libraries, over a grid's rows.
void installImportData();

} // namespace masterdata
