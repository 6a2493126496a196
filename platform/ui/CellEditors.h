// Editors of a data grid's cells by field: a drop-down of fixed texts, a
// drop-down of coded rows (shows the caption, stores the code), a date, and
// a button beside the typed text that runs the column's picker. Values go
// back through the grid's model, so the window's set-text and edited hooks
// see them as typed values.
#pragma once

#include <QStyledItemDelegate>
#include <functional>
#include <map>
#include <vector>

namespace ui {

class DataGrid;

class CellEditors : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Item {
        QVariant code;
        QString caption;
    };
    // Becomes the grid's delegate.
    explicit CellEditors(DataGrid *grid);

    void setPickList(const QString &field, const QStringList &texts);
    // items is asked each time the editor opens (the list may change); an
    // empty first entry lets the cell be cleared.
    void setLookup(const QString &field, std::function<std::vector<Item>()> items);
    void setDate(const QString &field);
    void setButton(const QString &field, std::function<void(int row)> pressed);
    // What the cell's button does, for the dataset row (keys and tests).
    bool press(const QString &field, int row) const;
    // The texts or captions a field's drop-down offers now.
    QStringList choices(const QString &field) const;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QString displayText(const QVariant &value, const QLocale &locale) const override;

private:
    enum class Kind { PickList, Lookup, Date, Button };
    struct Editor {
        Kind kind = Kind::PickList;
        QStringList texts;
        std::function<std::vector<Item>()> items;
        std::function<void(int)> pressed;
    };
    const Editor *editorOf(const QModelIndex &index) const;
    std::vector<Item> itemsOf(const Editor &e) const;

    DataGrid *m_grid;
    std::map<QString, Editor> m_editors; // by upper-case field
};

} // namespace ui
