// What the renderer reads: rows of named fields. The header of a document is
// a source of one row, its lines another; a plain table is only lines.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace report {

class DataSource {
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    virtual QStringList fieldNames() const = 0;
    // Case-insensitive; -1 when unknown.
    virtual int fieldIndex(const QString &name) const;
    virtual QVariant value(int row, int field) const = 0;
    // The column title shown for a field (a plain table's heading).
    virtual QString label(int field) const { return fieldNames().value(field); }
};

// Rows held in memory; for tests, previews of a design and small results.
class MemorySource : public DataSource {
public:
    MemorySource() = default;
    MemorySource(QStringList fields, QList<QVariantList> rows = {}) : m_fields(std::move(fields)), m_rows(std::move(rows)) {}
    int rowCount() const override { return int(m_rows.size()); }
    QStringList fieldNames() const override { return m_fields; }
    QVariant value(int row, int field) const override { return m_rows.at(row).value(field); }
    QString label(int field) const override { return m_labels.value(field, m_fields.value(field)); }
    void append(QVariantList row) { m_rows.append(std::move(row)); }
    void setLabels(QStringList labels) { m_labels = std::move(labels); }

private:
    QStringList m_fields;
    QStringList m_labels;
    QList<QVariantList> m_rows;
};

// A number as its shortest decimal text ("12.5", "380"), anything else as text.
QString displayText(const QVariant &v);

} // namespace report
