// What the renderer reads: rows of named fields. The header of a document is
// a source of one row, its lines another; a plain table is only lines.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace report {

// What a source knows of a field's column: numbers with the places they
// show, dates. Unknown leaves it to the values (an SQLite amount of 100
// comes back as a whole number, so values alone cannot tell).
struct FieldFormat {
    enum class Kind { Unknown, Text, Integer, Decimal, Date, DateTime };
    Kind kind = Kind::Unknown;
    int places = -1; // Decimal: the places shown
};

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
    virtual FieldFormat fieldFormat(int) const { return {}; }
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
    FieldFormat fieldFormat(int field) const override
    {
        return field >= 0 && size_t(field) < m_formats.size() ? m_formats[size_t(field)] : FieldFormat{};
    }
    void append(QVariantList row) { m_rows.append(std::move(row)); }
    void setLabels(QStringList labels) { m_labels = std::move(labels); }
    void setFormats(std::vector<FieldFormat> formats) { m_formats = std::move(formats); }

private:
    QStringList m_fields;
    QStringList m_labels;
    std::vector<FieldFormat> m_formats;
    QList<QVariantList> m_rows;
};

// A number as its shortest decimal text ("12.5", "380"), anything else as text.
QString displayText(const QVariant &v);

} // namespace report
