// Cell editors of the number columns of a sales line grid (SL, PRICE, ZK,
// DJ, JE): plain text boxes, so a typed number reaches the field's number
// check as typed, and a refused text leaves the cell as it was. ZK has
// up/down buttons that do nothing on a line whose DZ is not 'T', where a
// typed discount is refused as well; lines without DZ always take one.
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

namespace db {
class Connection;
}
namespace ui {
class DataGrid;
}

namespace business {

class LineCellEditors : public QStyledItemDelegate {
public:
    // The scales come from the grid dataset's table on the connection; the
    // number fields are the sales line's unless given.
    LineCellEditors(ui::DataGrid *grid, db::Connection &c, QStringList numberFields = {});
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // The checks of a text typed into a cell: false after the message.
    bool fits(const QModelIndex &index, const QString &text) const;
    bool mayDiscount(const QModelIndex &index) const;

private:
    QString fieldOf(const QModelIndex &index) const;
    bool isNumberField(const QString &field) const;
    ui::DataGrid *m_grid;
    QStringList m_numberFields;
    db::Connection &m_c;
};

} // namespace business
