/*
 * Presents a Dataset to Qt views by relaying its change signals as model notifications and by
 * translating each grid section, through m_columns, into a dataset field. A read goes from section
 * to GridColumn to field index to value, then through the tick, mask or format rules. An edit
 * takes the same path back, with onSetText consulted before the store and onEdited told after it.
 * Rows stay in the Dataset under the same numbers, and further pages come from the dataset's
 * pager.
 */
#include "DatasetModel.h"

#include "KeysetPager.h"

namespace db {

DatasetModel::DatasetModel(Dataset &ds, QObject *parent) : QAbstractTableModel(parent), m_ds(ds)
{
    rebuildDefaultColumns();
    // Each about-to signal opens a Qt begin call that the matching finished signal has to close;
    // an unpaired one would leave attached views with stale indexes and counts.
    connect(&m_ds, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
    connect(&m_ds, &Dataset::reset, this, [this] {
        // A reload may bring other fields, so default columns are rebuilt while the reset is still
        // open. Columns given through setColumns are kept.
        if (m_defaultColumns)
            rebuildDefaultColumns();
        endResetModel();
    });
    connect(&m_ds, &Dataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(&m_ds, &Dataset::rowInserted, this, [this] { endInsertRows(); });
    connect(&m_ds, &Dataset::rowsAboutToBeAppended, this, [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&m_ds, &Dataset::rowsAppended, this, [this] { endInsertRows(); });
    connect(&m_ds, &Dataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(&m_ds, &Dataset::rowRemoved, this, [this] { endRemoveRows(); });
    connect(&m_ds, &Dataset::valueChanged, this, [this](int row, int col) {
        // The signal names a dataset column while views address sections, so every section showing
        // that field is repainted. Two tick columns on one field both change.
        const QString field = m_ds.columnName(col);
        for (int s = 0; s < int(m_columns.size()); ++s)
            if (m_columns.at(s).field.compare(field, Qt::CaseInsensitive) == 0)
                emit dataChanged(index(row, s), index(row, s));
    });
}

void DatasetModel::rebuildDefaultColumns()
{
    m_columns.clear();
    for (const QString &c : m_ds.columns())
        m_columns.push_back(GridColumn{c, c});
}

void DatasetModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_defaultColumns = false;
    endResetModel();
}

// Resolved by name on each call, so a column still finds its field after a reload moves it.
// Callers take a negative result as a field the dataset lacks.
int DatasetModel::fieldIndex(int section) const
{
    return m_ds.columnIndex(m_columns.at(section).field);
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_ds.rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const GridColumn &gc = m_columns.at(index.column());
    const int f = fieldIndex(index.column());
    if (f < 0)
        return {};
    // Answered before the tick and mask branches, so those cells follow the row's colour too.
    if (role == Qt::ForegroundRole)
        return rowTextColor ? rowTextColor(index.row()) : QVariant();
    const QVariant v = m_ds.value(index.row(), f);
    if (gc.tick) {
        if (role == Qt::CheckStateRole)
            return (gc.ticked ? gc.ticked(v) : sameValue(v, gc.tickedValue)) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    // The edit role yields nothing here, so an editor opens without the stored text. An empty
    // value shows blank instead of stars, which reveals that none is set.
    if (gc.masked)
        return role == Qt::DisplayRole && !v.toString().isEmpty() ? QStringLiteral("******") : QVariant();
    if (role == Qt::DisplayRole)
        return gc.format ? QVariant(gc.format(v)) : v;
    if (role == Qt::EditRole)
        return v;
    return {};
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const GridColumn &gc = m_columns.at(index.column());
    const int f = fieldIndex(index.column());
    if (f < 0 || gc.readOnly)
        return false;
    if (gc.tick) {
        if (role != Qt::CheckStateRole)
            return false;
        const bool on = value.toInt() == Qt::Checked;
        m_ds.setValue(index.row(), f, on ? gc.tickedValue : gc.clearedValue);
    } else {
        if (role != Qt::EditRole)
            return false;
        // Emptied before the handler runs because a refused edit returns without clearing it; its
        // replacement would otherwise be stored in this cell.
        m_replacement.reset();
        if (onSetText && !onSetText(index.row(), gc.field, value))
            return false;
        const QVariant stored = m_replacement ? *m_replacement : value;
        m_replacement.reset();
        m_ds.setValue(index.row(), f, stored);
    }
    if (onEdited)
        onEdited(index.row(), gc.field);
    return true;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    // Row headers count from 1, so section 0 shows 1.
    if (o == Qt::Vertical)
        return section < rowCount() ? QVariant(section + 1) : QVariant();
    if (section >= columnCount())
        return {};
    QString t = m_columns.at(section).title;
    t.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return t;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    const GridColumn &gc = m_columns.at(index.column());
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (gc.readOnly)
        return f;
    return gc.tick ? f | Qt::ItemIsUserCheckable : f | Qt::ItemIsEditable;
}

bool DatasetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_ds.pager() && m_ds.pager()->canFetchMore();
}

void DatasetModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        m_ds.pager()->fetchMore();
}

} // namespace db
