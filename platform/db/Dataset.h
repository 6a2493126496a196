// Rows of one table held in memory with a change log, for the grids and the
// document windows: edits stay in memory until write() puts them into the
// open unit of work, touching only the changed columns of the changed rows
// (balance columns that audits move are never written back stale). The log
// is accepted only once the outermost transaction has committed; a unit that
// rolls back (and may run again) leaves the log whole.
#pragma once

#include "Connection.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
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

class KeysetPager;

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class RowState { Unchanged, Inserted, Modified };

    Dataset(Connection &c, QString table, QStringList keyColumns, QObject *parent = nullptr);

    // Replaces the rows by the result of a select over the table.
    void load(const QString &select, const QVariantList &params = {});
    // The same, keeping at most maxRows rows; true when the result had more.
    bool load(const QString &select, const QVariantList &params, int maxRows);
    // Appends at most maxRows rows of a select with the same columns as
    // loaded rows (the next page of a long list); true when it had more.
    bool appendLoaded(const QString &select, const QVariantList &params, int maxRows);
    // The pager that fetches further rows of a long list (the grids ask it
    // as they scroll); null for rows loaded whole.
    KeysetPager *pager() const { return m_pager; }
    void setPager(KeysetPager *p) { m_pager = p; }
    // Column layout without rows (for a new document).
    void setColumns(const QStringList &columns);

    const QString &table() const { return m_table; }
    Connection &connection() const { return m_c; }
    const QStringList &keyColumns() const { return m_keys; }
    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int col) const { return m_columns.at(col); }
    const QStringList &columns() const { return m_columns; }
    // Case-insensitive; -1 when the column is unknown.
    int columnIndex(const QString &name) const;
    // What the table's column takes; empty for a column the table lacks.
    std::optional<ColumnSpec> columnSpec(const QString &column);

    QVariant value(int row, int col) const;
    QVariant value(int row, const QString &column) const;
    // Without a copy, for loops over every row; valid until the row changes.
    const QVariant &cell(int row, int col) const { return m_rows[std::size_t(row)].values[std::size_t(col)]; }
    // The value as loaded (or last written); null for a row not stored yet.
    QVariant originalValue(int row, const QString &column) const;
    // The row as the open unit wrote it (rounded to its columns, generated
    // values read back); as it stands when the unit did not write it.
    const std::vector<QVariant> &writtenRow(int row) const
    {
        const Row &r = m_rows.at(std::size_t(row));
        return r.written.empty() ? r.values : r.written;
    }
    void setValue(int row, int col, const QVariant &v);
    void setValue(int row, const QString &column, const QVariant &v);

    int appendRow();
    // A new row at the end holding the values, one per column in column
    // order (rows made by the thousand).
    int appendRow(std::vector<QVariant> values);
    void insertRow(int pos);
    void removeRow(int row);
    // Removes every row the predicate names, in one pass (thousands of
    // lines at once); the views hear one reset.
    void removeRowsIf(const std::function<bool(int row)> &drop);
    RowState rowState(int row) const { return m_rows.at(row).state; }
    bool isColumnChanged(int row, int col) const;

    bool hasChanges() const;
    // Columns whose stored value an update or delete of a loaded row must
    // still find (the audited flag SH): the write fails with a conflict
    // unless exactly one row still matches.
    void setGuardColumns(const QStringList &columns) { m_guards = columns; }
    // Lines of a parent (keyed ID + XH): a write deletes every stored line of
    // the parents involved and inserts the current lines, so lines inserted
    // in the middle and renumbered save.
    void setReplaceByParent(const QStringList &parentColumns) { m_parentColumns = parentColumns; }

    // Stale-copy checks, run inside the unit before write(): the stored rows
    // are read again (locked on the server kind) and compared with what this
    // dataset loaded or last wrote, so a window never writes values it
    // computed from rows another session has changed since.
    // The stored row still holds, in the columns (every loaded column when
    // empty), what the row was loaded with; false when it is gone. Rows not
    // stored yet hold.
    bool storedAsLoaded(int row, const QStringList &columns = {});
    // The same for every row the next write changes or deletes: the first
    // that does not hold (its index, or rowCount() + i for the i-th deleted
    // row), -1 when all hold.
    int firstStaleChange(const QStringList &columns = {});
    // The rows the select reads (the ones this dataset was loaded from) are
    // exactly the stored rows it holds, deleted ones included: matched by
    // key, none changed in the columns both have, none gone, none added.
    bool matchesStored(const QString &select, const QVariantList &params = {});

    // Writes deletions, then changes, then new rows into the open unit of
    // work (or one of its own). First every value to write is checked
    // against its column (ColumnFit): one that does not fit stops the write
    // before anything is written, with an ApplyError naming the row and
    // column. Numbers are rounded to their column's scale;
    // keys and defaults the database generates come back. The log is
    // accepted after the outermost commit (acceptChanges) and stays whole
    // when the unit rolls back; ApplyError names the first bad row.
    void write();
    // The same for the lines of parents this unit has just inserted (a new
    // bill): none can have stored lines, so none are deleted first.
    void writeNewParent();
    // Inserts the one new row (a new bill's header) unless the table holds
    // its key already: false then, and nothing is written. Runs in the open
    // unit; an insert that waits for another session's row of the key
    // follows that session's outcome.
    bool insertUnlessKeyStored();
    // The same as write(): kept for the callers that save one dataset alone.
    void applyChanges();
    // Takes what the unit wrote as the stored state (rounded values,
    // generated keys); called by the commit of the unit that wrote.
    void acceptChanges();
    // Forgets every pending change.
    void cancelChanges();
    // Keeps the one row as it stands and drops the others unlogged (a
    // list of matches narrowed to the one chosen).
    void keepOnly(int row);

    // Many rows changing at once (lines generated or cleared by the
    // thousand): the views hear one reset when the outermost bracket ends
    // instead of a signal per row and value.
    class Bulk {
    public:
        explicit Bulk(Dataset &ds) : m_ds(ds)
        {
            if (m_ds.m_bulk++ == 0)
                emit m_ds.aboutToReset();
        }
        ~Bulk()
        {
            if (--m_ds.m_bulk == 0)
                emit m_ds.reset();
        }
        Bulk(const Bulk &) = delete;
        Bulk &operator=(const Bulk &) = delete;

    private:
        Dataset &m_ds;
    };

signals:
    // Each change is announced before it is made, as item models need.
    void aboutToReset();
    void reset();
    void rowAboutToBeInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    // Rows first..last appended as loaded (a further page).
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended();
    void valueChanged(int row, int col);

private:
    struct Row {
        std::vector<QVariant> values;
        std::vector<QVariant> original; // empty for inserted rows
        RowState state = RowState::Unchanged;
        // What the open unit wrote of this row (rounded, generated values in).
        std::vector<QVariant> written;
    };
    // Up to maxRows (all when negative) rows of r as stored rows; true when r had more.
    static bool readRows(Rows &r, int maxRows, std::vector<Row> &out);
    QVariantList columnValues(const QStringList &columns, const std::vector<QVariant> &from) const;
    QString whereColumns(const QStringList &columns, const QVariantList &values, QVariantList &params) const;
    void writeRow(Row &r);
    // The stored row of the key in base still holds base's values in the columns.
    bool storedHolds(const std::vector<QVariant> &base, const QStringList &columns);
    // False when skipIfStored and the key was stored (nothing written).
    bool insertStored(Row &r, bool skipIfStored = false);
    void writeAll(bool replaceStoredLines);
    // The commit and rollback hooks of the open unit, once per unit.
    void joinUnit();
    // Every row's values to bind (see stored); throws ApplyError naming the row.
    std::vector<std::vector<QVariant>> fittedRows();
    // Inserts every row from its fitted values, several of one shape per
    // statement; `failing` follows the first row of the statement running.
    void insertAll(std::vector<std::vector<QVariant>> &fitted, int &failing);
    // Per column, read once per layout: the quoted name and whether an
    // insert without it may store a value there.
    struct ColumnInfo {
        QString quoted;
        bool mayGenerate = true;
        int scale = -1;
        std::optional<ColumnSpec> spec;
    };
    // The value to bind for column c (see fitValue); throws on a misfit.
    QVariant stored(int row, int c, const QVariant &v);
    void checkFits();
    const std::vector<ColumnInfo> &columnInfo();
    // The INSERT of new rows with the same columns set (many rows of an
    // import share one), and the columns it reads back.
    struct InsertShape {
        std::vector<bool> present;
        QString sql;
        std::vector<int> generated;
        QString head, tuple; // sql = head + tuple + returning; more rows add ",tuple"
        QString returning;
        QStringList names;    // the columns set, as the dataset names them
        QString json;         // the insert of rows from one JSON text (server kind)
        int width = 0;       // the values one row binds
    };
    InsertShape &insertShape(const std::vector<QVariant> &values);
    // Rows from..to-1 of one shape inserted from one JSON text (PostgreSQL);
    // false when they go as a value list.
    bool insertAsJson(const InsertShape &shape, const std::vector<std::vector<QVariant>> &fitted, int from, int to);
    // The server kind takes a wide row, or many rows, as one JSON text.
    bool asJson(const InsertShape &shape) const;

    void replaceLines();
    void discardWrites();
    void indexColumns();
    // Takes the columns as the layout unless they are the layout already.
    void relayOut(const QStringList &columns);

    Connection &m_c;
    QString m_table;
    QStringList m_keys;
    QStringList m_columns;
    QHash<QString, int> m_columnIndex;
    std::vector<ColumnInfo> m_info;
    std::vector<InsertShape> m_shapes;
    std::vector<Row> m_rows;
    std::vector<Row> m_deleted;
    int m_deletedWritten = 0;
    bool m_inUnit = false;
    QStringList m_guards;
    QStringList m_parentColumns;
    int m_bulk = 0;
    KeysetPager *m_pager = nullptr;
};

// Compares two cell values as the database would (numbers by value, text by
// text, null only with null).
bool sameValue(const QVariant &a, const QVariant &b);

// QVariant::toDouble with the kinds a cell mostly holds read in place: loops
// over every row of a bill read several numbers a row on each scan.
inline double cellNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
        return *static_cast<const double *>(v.constData());
    case QMetaType::Int:
        return *static_cast<const int *>(v.constData());
    case QMetaType::LongLong:
        return double(*static_cast<const qlonglong *>(v.constData()));
    default:
        return v.toDouble();
    }
}

} // namespace db
