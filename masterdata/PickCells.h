// Grid cells of the master windows whose editor carries an ellipsis button
// that opens the cell's picker, and cells whose typed text is limited in
// GBK bytes (a Chinese character counts two).
#pragma once

#include <QHash>
#include <QStyledItemDelegate>
#include <QValidator>
#include <functional>

namespace ui {
class DataGrid;
}

namespace masterdata {

// Bytes of a text in GBK.
int gbkBytes(const QString &text);

// Refuses input longer than the given number of GBK bytes.
class GbkBytesValidator : public QValidator {
public:
    GbkBytesValidator(int maxBytes, QObject *parent) : QValidator(parent), m_max(maxBytes) {}
    State validate(QString &input, int &pos) const override;

private:
    int m_max;
};

class PickCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The picker of a cell: its dataset row and field.
    using Pick = std::function<void(int row, const QString &field)>;
    PickCellDelegate(ui::DataGrid *grid, Pick pick);

    // A field whose editor has the ellipsis button and/or a byte limit (0: none).
    void setField(const QString &field, bool button, int maxBytes = 0);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Cell {
        bool button = false;
        int maxBytes = 0;
    };
    ui::DataGrid *m_grid;
    Pick m_pick;
    QHash<QString, Cell> m_cells;
};

} // namespace masterdata
