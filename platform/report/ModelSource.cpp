/*
 * Reads a grid's Qt model live through a reference, so the model must outlive the source, while
 * the column names C0, C1 and so on are fixed at construction.
 */
#include "ModelSource.h"

#include <QAbstractItemModel>

namespace report {

ModelSource::ModelSource(const QAbstractItemModel &model) : m_model(model)
{
    for (int c = 0; c < model.columnCount(); ++c)
        m_fields << QStringLiteral("C%1").arg(c);
}

int ModelSource::rowCount() const
{
    return m_model.rowCount();
}

QVariant ModelSource::value(int row, int field) const
{
    const QModelIndex i = m_model.index(row, field);
    const QVariant check = m_model.data(i, Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Checked ? QStringLiteral("√") : QString();
    const QVariant edit = m_model.data(i, Qt::EditRole);
    const QVariant shown = m_model.data(i, Qt::DisplayRole);
    // Display text wins only as a string differing from the edit value; a 5 shown as "5" stays a
    // number, so adding it still sums.
    if (shown.typeId() == QMetaType::QString && (edit.isNull() ? !shown.toString().isEmpty() : edit.toString() != shown.toString()))
        return shown;
    return edit;
}

QString ModelSource::label(int field) const
{
    return m_model.headerData(field, Qt::Horizontal, Qt::DisplayRole).toString().replace(QLatin1Char('\n'), QLatin1Char('|'));
}

} // namespace report
