// A grid's table model as a data source: its columns in order, titled by
// their headings (a heading's line break is a two-level title's bar), the
// rows as the model shows them: a tick as "√", a column that shows its value
// as other text (a date format, a name for a code) that text, any other
// value as it stands.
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
