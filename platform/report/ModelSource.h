// A grid's table model as a data source: its columns in order, titled by
// their headings, values of the edit role.
#pragma once

#include "DataSource.h"

class QAbstractItemModel;

namespace report {

class ModelSource : public DataSource {
public:
    explicit ModelSource(const QAbstractItemModel &model);
    int rowCount() const override;
    QStringList fieldNames() const override { return m_fields; }
    QVariant value(int row, int field) const override;
    QString label(int field) const override;

private:
    const QAbstractItemModel &m_model;
    QStringList m_fields;
};

} // namespace report
