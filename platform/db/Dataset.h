// Rows of one table held in memory with a change log, for the grids and the
// document windows: edits stay in memory until applyChanges() writes them
// all in one transaction, touching only the changed columns of the changed
// rows (balance columns that audits move are never written back stale).
#pragma once

#include "Connection.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace db {

// Thrown by applyChanges: which row failed (index in the current rows, or -1
// for a deleted row) and why. Nothing of the batch was written.
class ApplyError : public DbError {
public:
    ApplyError(int row, const DbError &cause);
    int row() const { return m_row; }

private:
    int m_row;
};

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class RowState { Unchanged, Inserted, Modified };

    Dataset(Connection &c, QString table, QStringList keyColumns, QObject *parent = nullptr);

    // Replaces the rows by the result of a select over the table.
    void load(const QString &select, const QVariantList &params = {});
    // Column layout without rows (for a new document).
    void setColumns(const QStringList &columns);

    const QString &table() const { return m_table; }
    const QStringList &keyColumns() const { return m_keys; }
    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int col) const { return m_columns.at(col); }
    const QStringList &columns() const { return m_columns; }
    // Case-insensitive; -1 when the column is unknown.
    int columnIndex(const QString &name) const;

    QVariant value(int row, int col) const;
    QVariant value(int row, const QString &column) const;
    void setValue(int row, int col, const QVariant &v);
    void setValue(int row, const QString &column, const QVariant &v);

    int appendRow();
    void insertRow(int pos);
    void removeRow(int row);
    RowState rowState(int row) const { return m_rows.at(row).state; }
    bool isColumnChanged(int row, int col) const;

    bool hasChanges() const;
    // Writes deletions, then changes, then new rows, in one transaction
    // (joining an open one). On success the log is cleared; on failure the
    // rows and log stay as they were and ApplyError names the first bad row.
    void applyChanges();
    // Forgets every pending change.
    void cancelChanges();

signals:
    void reset();
    void rowInserted(int row);
    void rowRemoved(int row);
    void valueChanged(int row, int col);

private:
    struct Row {
        std::vector<QVariant> values;
        std::vector<QVariant> original; // empty for inserted rows
        RowState state = RowState::Unchanged;
    };
    QVariantList keyValues(const Row &r, bool original) const;
    QString whereKey() const;
    void writeRow(const Row &r);

    Connection &m_c;
    QString m_table;
    QStringList m_keys;
    QStringList m_columns;
    std::vector<Row> m_rows;
    std::vector<Row> m_deleted;
};

// Compares two cell values as the database would (numbers by value, text by
// text, null only with null).
bool sameValue(const QVariant &a, const QVariant &b);

} // namespace db
