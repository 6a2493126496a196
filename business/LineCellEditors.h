// Cell editors of the number columns of a line grid (SL, PRICE, ZK, DJ, JE
// of a sales line unless given): plain text boxes judged on commit by the
// typed-number rule (platform/ui CellEditors), so a refused text leaves the
// cell as it was. ZK has up/down buttons that do nothing on a line whose DZ
// is not 'T', where a typed discount is refused as well; lines without DZ
// always take one. Every other cell keeps the grid's own editors.
#pragma once

#include "platform/ui/CellEditors.h"

#include <QStringList>

namespace db {
class Connection;
}
namespace ui {
class DataGrid;
}

namespace business {

class LineCellEditors : public ui::CellEditors {
public:
    // The scales come from the grid dataset's table on the connection; the
    // number fields are the sales line's unless given.
    LineCellEditors(ui::DataGrid *grid, db::Connection &c, QStringList numberFields = {});
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    bool mayDiscount(const QModelIndex &index) const;

private:
    ui::DataGrid *m_grid;
    bool m_discount = false; // ZK is one of the number fields
};

} // namespace business
