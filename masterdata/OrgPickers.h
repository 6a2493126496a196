// The pickers of partners, departments, staff and accounts behind core's
// entry points: a modal list of the enabled rows, chosen with 选中,
// double click or Enter.
#pragma once

#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QDialog>
#include <memory>

namespace masterdata {

class PickerDialog : public QDialog {
    Q_OBJECT
public:
    PickerDialog(const QString &objectName, const QString &caption, const QString &table, const QString &select,
                 const QVariantList &params, std::vector<ui::DataGridColumn> columns, QWidget *parent = nullptr);
    // A list over the caller's rows (the match lists).
    PickerDialog(const QString &objectName, const QString &caption, db::Dataset &rows,
                 std::vector<ui::DataGridColumn> columns, QWidget *parent = nullptr);
    db::Dataset &rows() { return *m_rows; }
    ui::DataGrid *grid() const { return m_grid; }
    int chosenRow() const { return m_chosen; }
    void choose(int row);

private:
    void build(std::vector<ui::DataGridColumn> columns);
    std::unique_ptr<db::Dataset> m_own;
    db::Dataset *m_rows = nullptr;
    ui::DataGrid *m_grid = nullptr;
    int m_chosen = -1;
};

void installOrgPickers();

} // namespace masterdata
