// Table model over a Dataset for the grids. Each shown column names a field;
// a title with a vertical bar ("数据库类型|单机(SQLite)") is a two-level title.
// A tick column shows a field as a check box that writes one value when
// ticked and another when cleared, so one field may feed two tick columns.
#pragma once

#include "Dataset.h"

#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <vector>

namespace db {

struct GridColumn {
    QString field;
    QString title;
    bool readOnly = false;
    bool tick = false;
    QVariant tickedValue = QStringLiteral("T");
    QVariant clearedValue = QStringLiteral("F");
    // Shown text for a value (e.g. a date format); the value itself when empty.
    std::function<QString(const QVariant &)> format;
    bool masked = false; // passwords: never shown back
    // A tick worked out from the value, for a tick that is no field's value.
    std::function<bool(const QVariant &)> ticked;
};

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset &ds, QObject *parent = nullptr);

    // Without columns every field of the dataset is shown under its name.
    void setColumns(std::vector<GridColumn> columns);
    const GridColumn &column(int section) const { return m_columns.at(section); }
    Dataset &dataset() { return m_ds; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A long list's further rows, fetched as the view scrolls to its end.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Both handlers get the field as the grid column names it, not as the
    // server spelled it back (PostgreSQL folds result names to lower case).
    // Asked before a value typed into the grid is stored (row, field name,
    // value); false refuses it and the cell keeps its value.
    std::function<bool(int, const QString &, const QVariant &)> onSetText;
    // Called after a value was set through the grid (row, field name).
    std::function<void(int, const QString &)> onEdited;
    // Called from onSetText: the value stored instead of the typed one (a
    // typed number text stored as the number it stands for).
    void replaceTyped(const QVariant &v) { m_replacement = v; }
    // Text colour of a whole row (dataset row), a colour in a variant; an
    // invalid variant keeps the view's.
    std::function<QVariant(int)> rowTextColor;

private:
    void rebuildDefaultColumns();
    int fieldIndex(int section) const;

    Dataset &m_ds;
    std::optional<QVariant> m_replacement;
    std::vector<GridColumn> m_columns;
    bool m_defaultColumns = true;
};

} // namespace db
