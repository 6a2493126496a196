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
    return m_model.data(m_model.index(row, field), Qt::EditRole);
}

QString ModelSource::label(int field) const
{
    return m_model.headerData(field, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace report
