/*
 * Keeps the rows of a select in memory for editing and writes the differences back to their table.
 * A row carries up to three versions of its cells: as loaded, as edited now, and as written in the
 * open transaction, whose commit turns the written version into the loaded one and whose rollback
 * drops it. Saving takes one of two ways: row by row with INSERT, UPDATE and DELETE by key, or,
 * when parent columns are set, deleting a parent's lines and inserting all of them again. Values
 * are fitted to their columns before the first statement, and failures come back with the row's
 * index.
 */
#include "Dataset.h"

#include "BulkRows.h"
#include "Transaction.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace db {

// Repeats the cause's message, statement and SQL state, so code that catches DbError sees the same
// error, and adds the row's index counted from 0. The index is -1 when the failure belongs to no
// row still held, such as a failing DELETE.
ApplyError::ApplyError(int row, const DbError &cause)
    : DbError(cause.message(), cause.statement(), cause.sqlState()), m_row(row)
{
}

// Equality across kinds, the basis of all change detection here. Null equals only null. Whole 5
// and double 5.0 are equal as numbers, but number 1.5 against the text "1.50" is compared as text
// and differs.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    // The kinds a cell mostly holds, compared in place (a save compares
    // every cell of thousands of lines).
    if (a.typeId() == b.typeId()) {
        switch (a.typeId()) {
        case QMetaType::QString:
            return *static_cast<const QString *>(a.constData()) == *static_cast<const QString *>(b.constData());
        case QMetaType::Double:
        case QMetaType::LongLong:
        case QMetaType::Int:
            return cellNumber(a) == cellNumber(b);
        default:
            break;
        }
    }
    auto isNumber = [](const QVariant &v) {
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Double: case QMetaType::Float:
            return true;
        default:
            return false;
        }
    };
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    // One side being a date is enough: the other, perhaps ISO text, is read as a date-time too,
    // since the same moment can come as different text.
    if (a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDateTime
        || a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate)
        return toDateTime(a) == toDateTime(b);
    return a.toString() == b.toString();
}

namespace {

// The same kind holding the same value: a text of the same characters, a
// whole number or the very same double (its sign of zero included), or
// both null.
bool sameKindAndValue(const QVariant &a, const QVariant &b)
{
    // Stricter than sameValue: whole 5 and double 5.0 do not match here. acceptChanges uses it to
    // leave a cell alone only when replacing it would change nothing at all.
    if (a.typeId() != b.typeId())
        return false;
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    switch (a.typeId()) {
    case QMetaType::QString:
        return *static_cast<const QString *>(a.constData()) == *static_cast<const QString *>(b.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong *>(a.constData()) == *static_cast<const qlonglong *>(b.constData());
    case QMetaType::Int:
        return *static_cast<const int *>(a.constData()) == *static_cast<const int *>(b.constData());
    case QMetaType::Double:
        // Compared by bytes because == takes 0.0 and -0.0 for equal.
        return std::memcmp(a.constData(), b.constData(), sizeof(double)) == 0;
    default:
        // Other kinds, dates among them, count as different; that costs the caller a sameValue
        // check and an assignment, no wrong result.
        return false;
    }
}

} // namespace

Dataset::Dataset(Connection &c, QString table, QStringList keyColumns, QObject *parent)
    : QObject(parent), m_c(c), m_table(std::move(table)), m_keys(std::move(keyColumns))
{
}

void Dataset::load(const QString &select, const QVariantList &params)
{
    // A negative limit stands for no limit.
    load(select, params, -1);
}

// Replaces the content with the select's rows and returns true when rows beyond maxRows were left
// unread. Rows removed earlier but not yet written are forgotten as well.
bool Dataset::load(const QString &select, const QVariantList &params, int maxRows)
{
    if (maxRows < 0) {
        // Every row: read straight through (Connection::forEachRow).
        std::vector<Row> rows;
        // The rows gather in a local vector first, so a select that fails throws before any signal
        // is sent and leaves the present rows as they were. Each row starts with equal current and
        // original values, hence without changes.
        const QStringList columns = m_c.forEachRow(select, params, [&rows](const QStringList &, const std::vector<QVariant> &v) {
            Row row;
            row.values = v;
            row.original = v;
            rows.push_back(std::move(row));
        });
        if (!m_bulk)
            emit aboutToReset();
        relayOut(columns);
        m_rows = std::move(rows);
        m_deleted.clear();
        if (!m_bulk)
            emit reset();
        return false;
    }
    Rows r = m_c.query(select, params);
    if (!m_bulk)
        emit aboutToReset();
    QStringList columns;
    for (int i = 0; i < r.columnCount(); ++i)
        columns << r.columnName(i);
    relayOut(columns);
    m_rows.clear();
    m_deleted.clear();
    const bool more = readRows(r, maxRows, m_rows);
    if (!m_bulk)
        emit reset();
    return more;
}

// Appends up to maxRows rows to out; a negative maxRows reads to the end.
bool Dataset::readRows(Rows &r, int maxRows, std::vector<Row> &out)
{
    const int n = r.columnCount();
    int read = 0;
    while (r.next()) {
        // The limit is tested after next() has found another row, so true means that one more row
        // really exists. With maxRows 100 and 101 stored rows, 100 are kept and the 101st is
        // dropped; with exactly 100 the answer is false.
        if (maxRows >= 0 && read >= maxRows)
            return true;
        Row row;
        row.values.reserve(n);
        for (int i = 0; i < n; ++i)
            row.values.push_back(r.value(i));
        row.original = row.values;
        out.push_back(std::move(row));
        ++read;
    }
    return false;
}

// Adds a further page behind the rows already held, which keep their edits. The select must list
// the same columns in the same order: values go in by position, and only the number of columns is
// checked.
bool Dataset::appendLoaded(const QString &select, const QVariantList &params, int maxRows)
{
    Rows r = m_c.query(select, params);
    const int n = r.columnCount();
    if (n != columnCount())
        throw DbError(QStringLiteral("后续数据的列与已读取的不同"));
    // Read into a page of its own because the signal must name the last new index before the rows
    // go in: 50 rows after 200 held ones are announced as 200 to 249. An empty page sends no
    // signal.
    std::vector<Row> page;
    const bool more = readRows(r, maxRows, page);
    if (page.empty())
        return more;
    const int first = rowCount();
    if (!m_bulk)
        emit rowsAboutToBeAppended(first, first + int(page.size()) - 1);
    for (Row &row : page)
        m_rows.push_back(std::move(row));
    if (!m_bulk)
        emit rowsAppended();
    return more;
}

// Gives an empty dataset with these columns without running a select, ready for appended rows.
void Dataset::setColumns(const QStringList &columns)
{
    if (!m_bulk)
        emit aboutToReset();
    relayOut(columns);
    m_rows.clear();
    m_deleted.clear();
    if (!m_bulk)
        emit reset();
}

void Dataset::relayOut(const QStringList &columns)
{
    // A bill after bill of one kind keeps its layout: what was read of its
    // columns (types, the insert statements) stays.
    if (columns == m_columns && !m_columnIndex.isEmpty())
        return;
    m_columns = columns;
    // An emptied m_info no longer matches the number of columns, which makes columnInfo read it
    // again and drop the insert statements built for the old layout.
    m_info.clear();
    indexColumns();
}

void Dataset::indexColumns()
{
    // Keys are stored in upper case, which columnIndex relies on. When a join returns ID twice,
    // the name finds the first one; the second can be reached by its index only.
    m_columnIndex.clear();
    for (int i = 0; i < m_columns.size(); ++i) {
        const QString upper = m_columns.at(i).toUpper();
        if (!m_columnIndex.contains(upper)) // the first of a name wins
            m_columnIndex.insert(upper, i);
    }
}

// Returns -1 for an unknown name. "Id" misses at first, becomes "ID" and is asked again; a name
// that is already upper case needs no second lookup.
int Dataset::columnIndex(const QString &name) const
{
    // Looked up by name on every cell a routine reads: a hash of the
    // upper-case names, asked first as written (callers mostly write them so).
    auto it = m_columnIndex.constFind(name);
    if (it == m_columnIndex.cend()) {
        const QString upper = name.toUpper();
        if (upper == name)
            return -1;
        it = m_columnIndex.constFind(upper);
        if (it == m_columnIndex.cend())
            return -1;
    }
    return it.value();
}

QVariant Dataset::value(int row, int col) const
{
    // at() checks the range: a row or column index outside it throws std::out_of_range.
    return m_rows.at(row).values.at(col);
}

QVariant Dataset::value(int row, const QString &column) const
{
    const int col = columnIndex(column);
    // An unknown column reads as an invalid QVariant, while setValue by name throws for it.
    return col < 0 ? QVariant() : value(row, col);
}

// The value as last loaded or committed. An inserted row has none and gives an invalid QVariant,
// as does an unknown column.
QVariant Dataset::originalValue(int row, const QString &column) const
{
    const int col = columnIndex(column);
    const Row &r = m_rows.at(row);
    if (col < 0 || r.state == RowState::Inserted)
        return {};
    return r.original.empty() ? r.values.at(col) : r.original.at(col);
}

// Stores an edit and marks a loaded row as modified. An inserted row keeps its state, since it
// still needs an INSERT and not an UPDATE.
void Dataset::setValue(int row, int col, const QVariant &v)
{
    Row &r = m_rows.at(row);
    // An equal value leaves the cell as it is, kind included, so putting double 5.0 over whole 5
    // neither marks the row nor sends a signal.
    if (sameValue(r.values.at(col), v) && r.values.at(col).isNull() == v.isNull())
        return;
    r.values.at(col) = v;
    if (r.state == RowState::Unchanged)
        r.state = RowState::Modified;
    if (!m_bulk)
        emit valueChanged(row, col);
}

void Dataset::setValue(int row, const QString &column, const QVariant &v)
{
    const int col = columnIndex(column);
    if (col < 0)
        throw DbError(QStringLiteral("字段[%1]不存在").arg(column));
    setValue(row, col, v);
}

int Dataset::appendRow()
{
    insertRow(rowCount());
    return rowCount() - 1;
}

int Dataset::appendRow(std::vector<QVariant> values)
{
    Row r;
    // A list that is too short is filled with nulls and one that is too long is cut, so each row
    // has one value per column, as the loops over the columns expect.
    values.resize(m_columns.size());
    r.values = std::move(values);
    r.state = RowState::Inserted;
    const int pos = rowCount();
    if (!m_bulk)
        emit rowAboutToBeInserted(pos);
    m_rows.push_back(std::move(r));
    if (!m_bulk)
        emit rowInserted(pos);
    return pos;
}

// Puts an empty row before position pos; pos may run from 0 to rowCount(), the latter appending.
void Dataset::insertRow(int pos)
{
    Row r;
    r.values.resize(m_columns.size());
    r.state = RowState::Inserted;
    if (!m_bulk)
        emit rowAboutToBeInserted(pos);
    m_rows.insert(m_rows.begin() + pos, std::move(r));
    if (!m_bulk)
        emit rowInserted(pos);
}

void Dataset::removeRow(int row)
{
    if (!m_bulk)
        emit rowAboutToBeRemoved(row);
    Row r = std::move(m_rows.at(row));
    m_rows.erase(m_rows.begin() + row);
    // A loaded row moves to m_deleted, because its original key is needed for the DELETE at the
    // next write. An added row is simply dropped.
    if (r.state != RowState::Inserted)
        m_deleted.push_back(std::move(r));
    if (!m_bulk)
        emit rowRemoved(row);
}

// Removes many rows in one pass with one reset, in place of a signal and a shift of the later rows
// for each.
void Dataset::removeRowsIf(const std::function<bool(int row)> &drop)
{
    std::vector<bool> dropped(m_rows.size());
    bool any = false;
    // drop is asked for every row before anything moves, so the indexes it gets are those of the
    // unchanged list. The |= has no short cut, which is needed: each answer must land in dropped.
    for (int i = 0; i < rowCount(); ++i)
        any |= (dropped[size_t(i)] = drop(i));
    if (!any)
        return;
    if (!m_bulk)
        emit aboutToReset();
    std::vector<Row> kept;
    kept.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!dropped[i])
            kept.push_back(std::move(m_rows[i]));
        else if (m_rows[i].state != RowState::Inserted)
            m_deleted.push_back(std::move(m_rows[i]));
    }
    m_rows.swap(kept);
    if (!m_bulk)
        emit reset();
}

bool Dataset::isColumnChanged(int row, int col) const
{
    const Row &r = m_rows.at(row);
    // An inserted row has no original to compare with, so any cell holding a value counts as
    // changed.
    if (r.state == RowState::Inserted)
        return !r.values.at(col).isNull();
    return !sameValue(r.values.at(col), r.original.at(col));
}

bool Dataset::hasChanges() const
{
    if (!m_deleted.empty())
        return true;
    for (int i = 0; i < rowCount(); ++i) {
        const Row &r = m_rows.at(i);
        if (r.state == RowState::Inserted)
            return true;
        // The Modified state alone proves nothing: a cell set from 5 to 6 and back to 5 leaves the
        // state behind. Only a cell that differs from its original counts.
        if (r.state == RowState::Modified)
            for (int c = 0; c < columnCount(); ++c)
                if (isColumnChanged(i, c))
                    return true;
    }
    return false;
}

namespace {

// What a stored row was loaded with or, once this unit wrote it, what it wrote.
const std::vector<QVariant> &storedBase(const std::vector<QVariant> &original, const std::vector<QVariant> &written)
{
    return written.empty() ? original : written;
}

} // namespace

// Tells whether the stored row still holds what this dataset believes it holds, in the given
// columns or, with an empty list, in all. An inserted row passes without a query, having nothing
// loaded to compare.
bool Dataset::storedAsLoaded(int row, const QStringList &columns)
{
    const Row &r = m_rows.at(std::size_t(row));
    return r.state == RowState::Inserted || storedHolds(storedBase(r.original, r.written), columns);
}

// Fetches the row by the key found in base and compares the chosen columns. A row that is gone, or
// whose key was changed, gives false.
bool Dataset::storedHolds(const std::vector<QVariant> &base, const QStringList &columns)
{
    const QStringList cols = columns.isEmpty() ? m_columns : columns;
    QStringList quoted;
    std::vector<int> at;
    for (const QString &col : cols) {
        const int i = columnIndex(col);
        if (i < 0)
            throw DbError(QStringLiteral("数据集缺少字段[%1]").arg(col));
        quoted << m_c.dialect().quoteIdent(col);
        at.push_back(i);
    }
    QVariantList params;
    const QString where = whereColumns(m_keys, columnValues(m_keys, base), params);
    Rows stored = m_c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(quoted.join(QLatin1Char(',')), m_table, where)
                                + m_c.dialect().forUpdate(),
                            params);
    if (!stored.next())
        return false;
    // The select lists the columns in the order of at, so result column i belongs to dataset
    // column at[i].
    for (std::size_t i = 0; i < at.size(); ++i)
        if (!sameValue(stored.value(int(i)), base.at(std::size_t(at[i]))))
            return false;
    return true;
}

// Finds the first row about to be updated or deleted whose stored form has moved on since it was
// read, or -1. Rows without a real change are skipped, which also saves a query for each.
int Dataset::firstStaleChange(const QStringList &columns)
{
    for (int i = 0; i < rowCount(); ++i) {
        if (m_rows.at(std::size_t(i)).state != RowState::Modified)
            continue;
        bool changed = false;
        for (int c = 0; c < columnCount() && !changed; ++c)
            changed = isColumnChanged(i, c);
        if (changed && !storedAsLoaded(i, columns))
            return i;
    }
    // Deletions already run in this unit are passed over, as their rows are gone from the table. A
    // stale one is reported behind the live rows: with 10 rows held, m_deleted[2] comes back as
    // 12.
    for (std::size_t d = std::size_t(m_deletedWritten); d < m_deleted.size(); ++d)
        if (!storedHolds(m_deleted[d].original, columns))
            return rowCount() + int(d);
    return -1;
}

// Compares the whole set the select returns with the rows held as stored. Rows removed here but
// not yet committed take part with their original values; inserted rows do not.
bool Dataset::matchesStored(const QString &select, const QVariantList &params)
{
    auto keyOf = [&](const std::vector<QVariant> &values) {
        QString k;
        // The separator after each part keeps composite keys apart: without it ("1","23") and
        // ("12","3") would both read "123".
        for (const QVariant &v : columnValues(m_keys, values))
            k += v.toString() + QChar(0x1f);
        return k;
    };
    // The map points into m_rows and m_deleted, so neither may change while it is in use.
    QHash<QString, const std::vector<QVariant> *> held;
    for (const Row &r : m_rows)
        if (r.state != RowState::Inserted) {
            const std::vector<QVariant> &base = storedBase(r.original, r.written);
            held.insert(keyOf(base), &base);
        }
    for (const Row &r : m_deleted)
        held.insert(keyOf(r.original), &r.original);
    Rows stored = m_c.query(select, params);
    std::vector<int> at;
    for (int i = 0; i < stored.columnCount(); ++i)
        at.push_back(columnIndex(stored.columnName(i)));
    std::vector<int> keyAt;
    for (const QString &k : m_keys) {
        // Finds where the select delivers each key column, as its order may differ from the
        // dataset's. A select without a key column cannot be matched and is refused.
        const int i = int(std::find(at.begin(), at.end(), columnIndex(k)) - at.begin());
        if (i >= int(at.size()))
            throw DbError(QStringLiteral("数据集缺少字段[%1]").arg(k));
        keyAt.push_back(i);
    }
    int found = 0;
    while (stored.next()) {
        QString k;
        for (int i : keyAt)
            k += stored.value(i).toString() + QChar(0x1f);
        const auto it = held.constFind(k);
        if (it == held.constEnd())
            return false;
        // Columns of the select that the dataset lacks have index -1 and are not compared.
        for (std::size_t i = 0; i < at.size(); ++i)
            if (at[i] >= 0 && !sameValue(stored.value(int(i)), (*it.value())[std::size_t(at[i])]))
                return false;
        ++found;
    }
    // Rows that vanished from the table show up only here: with 3 rows held and 2 stored ones
    // matching, the loop passes and the counts differ.
    return found == held.size();
}

// Picks values in the order of columns from any version of a row (current, original or written),
// so the caller decides which key it means.
QVariantList Dataset::columnValues(const QStringList &columns, const std::vector<QVariant> &from) const
{
    QVariantList out;
    for (const QString &k : columns) {
        const int col = columnIndex(k);
        if (col < 0)
            throw DbError(QStringLiteral("数据集缺少字段[%1]").arg(k));
        out << from.at(col);
    }
    return out;
}

// Builds the condition and appends its values to params, so it must be called after the
// placeholders that stand earlier in the statement have been filled.
QString Dataset::whereColumns(const QStringList &columns, const QVariantList &values, QVariantList &params) const
{
    QStringList parts;
    const Dialect &d = m_c.dialect();
    for (int i = 0; i < columns.size(); ++i) {
        const QVariant &v = values.at(i);
        // In SQL "=NULL" is never true, so a null is tested with IS NULL and binds nothing.
        // Columns A and B with 5 and null give A=? AND B IS NULL and one parameter.
        if (v.isNull()) {
            parts << d.quoteIdent(columns.at(i)) + QStringLiteral(" IS NULL");
        } else {
            parts << d.quoteIdent(columns.at(i)) + QStringLiteral("=?");
            params << v;
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// Describes the columns on first need and keeps the result until the layout changes. The insert
// shapes go with it, as their text is built from it. If reading fails half-way the list stays too
// short, so the next call starts afresh.
const std::vector<Dataset::ColumnInfo> &Dataset::columnInfo()
{
    if (m_info.size() != std::size_t(m_columns.size())) {
        m_info.clear();
        m_shapes.clear();
        for (const QString &column : m_columns) {
            const ColumnSpec *spec = m_c.columnSpec(m_table, column);
            m_info.push_back({m_c.dialect().quoteIdent(column), m_c.mayGenerate(m_table, column), m_c.columnScale(m_table, column),
                              spec ? std::optional<ColumnSpec>(*spec) : std::nullopt});
        }
    }
    return m_info;
}

std::optional<ColumnSpec> Dataset::columnSpec(const QString &column)
{
    const int c = columnIndex(column);
    if (c < 0 || !m_c.isOpen())
        return std::nullopt;
    // A failed read of the table's definition counts as "nothing known" and is not passed on; the
    // list is emptied so that a later call asks again.
    try {
        return columnInfo().at(std::size_t(c)).spec;
    } catch (const DbError &) {
        m_info.clear();
        return std::nullopt;
    }
}

// Gives the value as it will stand in the column, or throws with a message naming the row counted
// from 1 and the column's caption. Without a specification only the rounding to the column's scale
// applies.
QVariant Dataset::stored(int row, int c, const QVariant &v)
{
    const ColumnInfo &info = columnInfo().at(std::size_t(c));
    if (!info.spec)
        return Connection::roundToScale(v, info.scale);
    QVariant out;
    const Misfit m = fitValue(*info.spec, v, out);
    if (m != Misfit::None)
        throw DbError(misfitText(m, *info.spec, row + 1, m_c.captionOf(m_table, m_columns.at(c)), v));
    return out;
}

void Dataset::checkFits()
{
    // Every value about to be written, before the first statement runs.
    for (int i = 0; i < rowCount(); ++i) {
        const Row &r = m_rows.at(i);
        const bool inserting = !m_parentColumns.isEmpty() || (r.state == RowState::Inserted && r.written.empty());
        if (!inserting && r.state == RowState::Unchanged && r.written.empty())
            continue;
        // A row already written in this unit is measured against what it wrote, the same base
        // writeRow uses, so both look at the same cells.
        const std::vector<QVariant> &base = r.written.empty() ? r.original : r.written;
        for (int c = 0; c < columnCount(); ++c) {
            const QVariant &v = r.values.at(c);
            // Nulls have nothing to fit, and an unchanged cell of a stored row is not written
            // again, so neither can stop a save here.
            if (v.isNull() || (!inserting && sameValue(v, base.at(c))))
                continue;
            try {
                stored(i, c, v);
            } catch (const DbError &e) {
                throw ApplyError(i, e);
            }
        }
    }
}

// Returns the insert statement for rows that are null in the same columns. The reference holds
// only until the next call, which may clear or grow the list.
Dataset::InsertShape &Dataset::insertShape(const std::vector<QVariant> &values)
{
    const std::vector<ColumnInfo> &info = columnInfo();
    std::vector<bool> present(values.size());
    for (std::size_t c = 0; c < values.size(); ++c)
        present[c] = !values[c].isNull();
    for (InsertShape &s : m_shapes)
        if (s.present == present)
            return s;
    // Rows of a grid may each leave other columns empty: a few shapes kept.
    if (m_shapes.size() >= 16)
        m_shapes.clear();
    InsertShape shape;
    QStringList cols, marks, generated;
    for (std::size_t c = 0; c < values.size(); ++c) {
        if (!present[c]) {
            // The table's default or identity applies; read it back (a
            // column without either stays null, nothing to read).
            if (info[c].mayGenerate) {
                generated << info[c].quoted;
                shape.generated.push_back(int(c));
            }
            continue;
        }
        cols << info[c].quoted;
        marks << QStringLiteral("?");
        shape.names << m_columns.at(int(c));
    }
    // A row of nulls only leaves sql empty, which the callers test for. With A and C filled and B
    // left to its default, the result is INSERT INTO T(A,C) VALUES(?,?) RETURNING B, and width is
    // 2.
    if (!cols.isEmpty()) {
        shape.head = QStringLiteral("INSERT INTO %1(%2) VALUES").arg(m_table, cols.join(QLatin1Char(',')));
        shape.tuple = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        shape.width = int(cols.size());
        if (!generated.isEmpty())
            shape.returning = QStringLiteral(" RETURNING ") + generated.join(QLatin1Char(','));
        shape.sql = shape.head + shape.tuple + shape.returning;
        shape.json = jsonInsertSql(m_table, cols.join(QLatin1Char(',')));
    }
    shape.present = std::move(present);
    m_shapes.push_back(std::move(shape));
    return m_shapes.back();
}

// Inserts one row and keeps in r.written what the table then holds, including values the database
// generated. With skipIfStored a key that is already there gives false and leaves the row
// unwritten.
bool Dataset::insertStored(Row &r, bool skipIfStored)
{
    InsertShape &shape = insertShape(r.values);
    if (shape.sql.isEmpty())
        throw DbError(QStringLiteral("新增行没有任何数据"));
    QVariantList params;
    params.reserve(columnCount());
    std::vector<QVariant> written = r.values;
    // The index comes from the row's address, so r must be an element of m_rows and not a copy.
    const int row = int(&r - m_rows.data());
    for (std::size_t c = 0; c < written.size(); ++c) {
        if (!shape.present[c])
            continue;
        written[c] = stored(row, int(c), r.values[c]);
        params << written[c];
    }
    // Without a JSON text, because the shape is too narrow or jsonRows gave none, the placeholders
    // and the single values are used.
    const std::optional<QString> json = asJson(shape) ? jsonRows(shape.names, {params}) : std::nullopt;
    QString sql = json ? shape.json : shape.head + shape.tuple;
    // The conflict clause has to stand before RETURNING, so the statement is put together here
    // from its parts in place of shape.sql.
    if (skipIfStored) {
        QStringList keys;
        for (const QString &k : m_keys)
            keys << m_c.dialect().quoteIdent(k);
        sql += QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(keys.join(QLatin1Char(',')));
    }
    sql += shape.returning;
    if (json)
        params = {*json};
    // A skipped insert shows in two ways: as 0 changed rows, or, when generated columns are read
    // back, as no returned row.
    if (shape.generated.empty()) {
        if (m_c.exec(sql, params) == 0 && skipIfStored)
            return false;
    } else {
        Rows back = m_c.query(sql, params);
        if (back.next())
            for (std::size_t i = 0; i < shape.generated.size(); ++i)
                written.at(std::size_t(shape.generated[i])) = back.value(int(i));
        else if (skipIfStored)
            return false;
    }
    // Set only once the statement has succeeded. The visible values stay as they are until the
    // commit, when acceptChanges takes these over.
    r.written = std::move(written);
    return true;
}

// Fits all rows whole, since lines are inserted again even when unchanged. Entry i belongs to
// m_rows[i], which insertAll relies on; a value that does not fit throws before anything has been
// deleted.
std::vector<std::vector<QVariant>> Dataset::fittedRows()
{
    std::vector<std::vector<QVariant>> out;
    out.reserve(m_rows.size());
    for (int i = 0; i < rowCount(); ++i) {
        std::vector<QVariant> w = m_rows.at(i).values;
        for (int c = 0; c < columnCount(); ++c) {
            if (w[std::size_t(c)].isNull())
                continue;
            try {
                w[std::size_t(c)] = stored(i, c, w[std::size_t(c)]);
            } catch (const DbError &e) {
                throw ApplyError(i, e);
            }
        }
        out.push_back(std::move(w));
    }
    return out;
}

// Inserts all rows in order, joining neighbours that are null in the same columns into one
// statement.
void Dataset::insertAll(std::vector<std::vector<QVariant>> &fitted, int &failing)
{
    // Within the bound values every kind takes (999 on older SQLite).
    constexpr int maxValues = 999, maxRows = 100;
    int i = 0;
    while (i < rowCount()) {
        // A statement for several rows fails as a whole, so the row reported is the first of its
        // group.
        failing = i;
        const InsertShape &shape = insertShape(m_rows.at(i).values);
        if (shape.sql.isEmpty() || !shape.generated.empty()) {
            // Defaults read back row by row.
            insertStored(m_rows.at(i));
            ++i;
            continue;
        }
        const std::vector<bool> present = shape.present;
        const QString head = shape.head, tuple = shape.tuple;
        // Both limits apply: 12 filled columns allow 999 / 12 = 83 rows, 5 columns would allow 199
        // and are held to 100. A row wider than 999 values still goes, alone.
        const int limit = std::max(1, std::min(maxRows, maxValues / shape.width));
        int end = i + 1;
        while (end < rowCount() && end - i < limit) {
            const std::vector<QVariant> &v = m_rows.at(end).values;
            bool same = true;
            // The group ends at the first row with another pattern of nulls, because one column
            // list must serve all its rows.
            for (std::size_t c = 0; c < v.size() && same; ++c)
                same = present[c] == !v[c].isNull();
            if (!same)
                break;
            ++end;
        }
        if (!insertAsJson(shape, fitted, i, end)) {
            QString sql = head + tuple;
            QVariantList params;
            params.reserve((end - i) * shape.width);
            for (int r = i; r < end; ++r) {
                if (r > i)
                    sql += QLatin1Char(',') + tuple;
                const std::vector<QVariant> &w = fitted[std::size_t(r)];
                for (std::size_t c = 0; c < w.size(); ++c)
                    if (present[c])
                        params << w[c];
            }
            m_c.execMany(sql, params);
        }
        // The fitted values are moved out only after the statement has run, as it still read from
        // them.
        for (int r = i; r < end; ++r)
            m_rows.at(r).written = std::move(fitted[std::size_t(r)]);
        i = end;
    }
}

bool Dataset::asJson(const InsertShape &shape) const
{
    // A literal per value costs both sides more than one JSON text once a
    // statement carries a few.
    return m_c.kind() == Kind::PostgreSQL && shape.width >= 8;
}

// Sends the rows as one JSON parameter on PostgreSQL. Narrow rows qualify too once there are
// several: 3 columns go this way with 2 rows but not with 1. False means that nothing was run and
// the caller must insert them itself.
bool Dataset::insertAsJson(const InsertShape &shape, const std::vector<std::vector<QVariant>> &fitted, int from, int to)
{
    // The chunk's rows all hold the columns listed, so the defaults apply as
    // with a value list.
    if (!asJson(shape) && !(m_c.kind() == Kind::PostgreSQL && to - from > 1))
        return false;
    std::vector<QVariantList> rows;
    for (int r = from; r < to; ++r) {
        QVariantList &v = rows.emplace_back();
        const std::vector<QVariant> &w = fitted[std::size_t(r)];
        for (std::size_t c = 0; c < w.size(); ++c)
            if (shape.present[c])
                v << w[c];
    }
    const std::optional<QString> json = jsonRows(shape.names, rows);
    if (!json)
        return false;
    m_c.exec(shape.json, {*json});
    return true;
}

// Writes one row as it differs from what the table holds. A row already written in this unit is
// updated from that state, even if it began as an insert; inserting it again would collide with
// itself.
void Dataset::writeRow(Row &r)
{
    const bool again = !r.written.empty();
    if (r.state == RowState::Inserted && !again) {
        insertStored(r);
        return;
    }
    const std::vector<QVariant> &base = again ? r.written : r.original;
    const std::vector<ColumnInfo> &info = columnInfo();
    // Starts from the base and takes over only the cells put into the statement, so it mirrors the
    // stored row.
    std::vector<QVariant> written = base;
    // Rows of one save mostly change the same columns: the statement text
    // repeats, so the connection reuses its prepared form.
    QString sql = QStringLiteral("UPDATE ") + m_table + QStringLiteral(" SET ");
    QVariantList params;
    const int row = int(&r - m_rows.data());
    for (int c = 0; c < columnCount(); ++c) {
        if (sameValue(r.values.at(c), base.at(c)))
            continue;
        written.at(c) = stored(row, c, r.values.at(c));
        // params is still empty only before the first SET column, so it also tells when a comma is
        // due.
        if (!params.isEmpty())
            sql += QLatin1Char(',');
        sql += info.at(std::size_t(c)).quoted + QStringLiteral("=?");
        params << written.at(c);
    }
    // Nothing differs, so no statement runs; written is filled all the same, so that the commit
    // sets the row back to Unchanged.
    if (params.isEmpty()) {
        r.written = std::move(written);
        return;
    }
    // The key comes from the base and not from the edited values, so a row whose key was changed
    // is still found under its old one.
    QString where = whereColumns(m_keys, columnValues(m_keys, base), params);
    // Guard columns must still hold the values read, but they are tested on a row's first write in
    // the unit only; later ones go by the key.
    if (!m_guards.isEmpty() && !again)
        where += QStringLiteral(" AND ") + whereColumns(m_guards, columnValues(m_guards, base), params);
    sql += QStringLiteral(" WHERE ") + where;
    if (m_guards.isEmpty()) {
        // No row hit means that the key is no longer there; this must fail, or the edit would be
        // lost in silence. With guards, execOne makes the same demand.
        if (m_c.exec(sql, params) == 0)
            throw DbError(QStringLiteral("该行已被其他用户删除或修改了主键，不能保存"), sql);
    } else {
        execOne(m_c, sql, params);
    }
    r.written = std::move(written);
}

// Clears the table of all lines under the parents concerned, whether they were loaded here or not,
// so the dataset must hold a parent's lines in full before it is written.
void Dataset::replaceLines()
{
    // Every parent the lines belong to now or belonged to when read.
    QList<QVariantList> parents;
    auto addParent = [&](const std::vector<QVariant> &from) {
        if (from.empty())
            return;
        const QVariantList p = columnValues(m_parentColumns, from);
        // Each parent is kept once, so a hundred lines of one bill lead to a single DELETE.
        for (const QVariantList &q : parents) {
            bool same = true;
            for (int i = 0; i < p.size() && same; ++i)
                same = sameValue(p.at(i), q.at(i));
            if (same)
                return;
        }
        parents << p;
    };
    // Both versions count: a line moved from parent 1 to parent 2 must disappear under 1 as well.
    // Inserted rows have an empty original, which addParent passes over.
    for (const Row &r : m_rows) {
        addParent(r.values);
        addParent(r.original);
    }
    for (const Row &r : m_deleted)
        addParent(r.original);
    for (const QVariantList &p : parents) {
        QVariantList params;
        const QString where = whereColumns(m_parentColumns, p, params);
        m_c.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, where), params);
    }
}

void Dataset::write()
{
    writeAll(true);
}

void Dataset::writeNewParent()
{
    // Leaves out the DELETE by parent, for a parent that has no stored lines yet. Without parent
    // columns it does the same as write().
    writeAll(false);
}

// Inserts the dataset's single new row unless its key is stored already, and tells which of the
// two happened. Any other content is refused, since one answer could not speak for several rows.
bool Dataset::insertUnlessKeyStored()
{
    if (rowCount() != 1 || !m_deleted.empty() || m_rows.front().state != RowState::Inserted || !m_rows.front().written.empty())
        throw DbError(QStringLiteral("只能单独写入一条新增行"));
    // Opens a transaction when there is none and calls itself inside it, where the depth is no
    // longer 0.
    if (m_c.transactionDepth() == 0)
        return runInTransaction(m_c, [&] { return insertUnlessKeyStored(); });
    joinUnit();
    // The one statement fits every value before it runs.
    try {
        return insertStored(m_rows.front(), true);
    } catch (const DbError &e) {
        throw ApplyError(0, e);
    }
}

// Ties the dataset to the open transaction. The hooks are registered once per unit however often
// it is written, and whichever runs clears m_inUnit again. It needs an open transaction, since
// outside one the commit hook would run at once.
void Dataset::joinUnit()
{
    if (!m_inUnit) {
        m_inUnit = true;
        // The dataset may be destroyed before the transaction ends; QPointer turns null then and
        // the hook does nothing.
        QPointer<Dataset> self(this);
        m_c.afterCommit([self] {
            if (self)
                self->acceptChanges();
        });
        m_c.afterRollback([self] {
            if (self)
                self->discardWrites();
        });
    }
}

void Dataset::writeAll(bool replaceStoredLines)
{
    if (m_c.transactionDepth() == 0) {
        runInTransaction(m_c, [&] { writeAll(replaceStoredLines); });
        return;
    }
    joinUnit();
    // Unchanged lines are left alone, or each save would delete and insert them for nothing.
    if (!m_parentColumns.isEmpty() && !hasChanges())
        return;
    // Lines are all inserted again: fitted once, before anything is written.
    std::vector<std::vector<QVariant>> fitted;
    if (m_parentColumns.isEmpty())
        checkFits();
    else
        fitted = fittedRows();
    // Stays -1 until a row is reached, so a failing DELETE is not blamed on a row still held.
    int failing = -1;
    try {
        if (!m_parentColumns.isEmpty()) {
            if (replaceStoredLines)
                replaceLines();
            // The removed lines need no DELETE of their own on this path; counting them as written
            // lets the commit drop them from the list.
            m_deletedWritten = int(m_deleted.size());
            insertAll(fitted, failing);
            return;
        }
        // Deletions go first, so that a new row can take over the key of a removed one. The
        // counter is a member, so a second write in the same unit goes on after those already
        // done.
        for (; m_deletedWritten < int(m_deleted.size()); ++m_deletedWritten) {
            const Row &r = m_deleted.at(m_deletedWritten);
            QVariantList params;
            QString where = whereColumns(m_keys, columnValues(m_keys, r.original), params);
            if (m_guards.isEmpty()) {
                // The count is not looked at: a row that someone else has deleted already is as
                // good as deleted. With guards exactly one row must go.
                m_c.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, where), params);
            } else {
                where += QStringLiteral(" AND ") + whereColumns(m_guards, columnValues(m_guards, r.original), params);
                execOne(m_c, QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, where), params);
            }
        }
        for (int i = 0; i < rowCount(); ++i) {
            Row &r = m_rows.at(i);
            // A row written earlier in the unit is looked at again whatever its state, as it may
            // have been edited since.
            if (r.state == RowState::Unchanged && r.written.empty())
                continue;
            failing = i;
            writeRow(r);
        }
    } catch (const DbError &e) {
        throw ApplyError(failing, e);
    }
}

void Dataset::applyChanges()
{
    // Without changes not even a transaction is opened.
    if (!hasChanges())
        return;
    write();
}

// Runs after the outermost commit and makes what was written the new loaded state. Rows that were
// not written keep their edits and their state.
void Dataset::acceptChanges()
{
    m_inUnit = false;
    // Removes only the deletions that were carried out; rows removed after the last write stay for
    // the next one.
    m_deleted.erase(m_deleted.begin(), m_deleted.begin() + m_deletedWritten);
    m_deletedWritten = 0;
    for (int i = 0; i < rowCount(); ++i) {
        Row &r = m_rows.at(i);
        if (r.written.empty())
            continue;
        std::vector<QVariant> stored = std::move(r.written);
        // An empty written marks a row as not written in the current unit, so it must be empty
        // before the next one begins.
        r.written.clear();
        for (int c = 0; c < columnCount(); ++c) {
            QVariant &value = r.values.at(c);
            const QVariant &now = stored.at(c);
            // A value written as it stood stays (most of a save's cells).
            if (sameKindAndValue(value, now))
                continue;
            // The cell takes the stored value in either case, but only a real difference is
            // signalled: whole 5 turning into double 5.0 passes quietly, a rounded amount or a
            // generated key does not.
            const bool differs = !sameValue(now, value);
            value = now;
            if (differs)
                emit valueChanged(i, c);
        }
        r.original = std::move(stored);
        r.state = RowState::Unchanged;
    }
}

// Runs after a rollback. Edits, row states and removed rows stay, and with the marks gone the next
// write sends all of it again.
void Dataset::discardWrites()
{
    m_inUnit = false;
    m_deletedWritten = 0;
    for (Row &r : m_rows)
        r.written.clear();
}

// Drops the other rows from memory only. They do not enter m_deleted, so a later write deletes
// none of them by key.
void Dataset::keepOnly(int row)
{
    if (!m_bulk)
        emit aboutToReset();
    Row kept = std::move(m_rows.at(std::size_t(row)));
    m_rows.clear();
    m_rows.push_back(std::move(kept));
    if (!m_bulk)
        emit reset();
}

// Goes back to the loaded state: added rows vanish and edited ones take their original values.
void Dataset::cancelChanges()
{
    if (!m_bulk)
        emit aboutToReset();
    std::vector<Row> kept;
    for (Row &r : m_rows) {
        if (r.state == RowState::Inserted)
            continue;
        r.values = r.original;
        r.state = RowState::Unchanged;
        kept.push_back(std::move(r));
    }
    // Removed rows come back behind the others, as their former positions were not kept.
    for (Row &r : m_deleted) {
        r.values = r.original;
        r.state = RowState::Unchanged;
        kept.push_back(std::move(r));
    }
    m_rows = std::move(kept);
    m_deleted.clear();
    if (!m_bulk)
        emit reset();
}

} // namespace db
