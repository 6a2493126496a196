#include "Dataset.h"

#include "Transaction.h"

#include <cmath>

namespace db {

ApplyError::ApplyError(int row, const DbError &cause)
    : DbError(cause.message(), cause.statement(), cause.sqlState()), m_row(row)
{
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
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
    if (a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDateTime
        || a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate)
        return toDateTime(a) == toDateTime(b);
    return a.toString() == b.toString();
}

Dataset::Dataset(Connection &c, QString table, QStringList keyColumns, QObject *parent)
    : QObject(parent), m_c(c), m_table(std::move(table)), m_keys(std::move(keyColumns))
{
}

void Dataset::load(const QString &select, const QVariantList &params)
{
    Rows r = m_c.query(select, params);
    m_columns.clear();
    for (int i = 0; i < r.columnCount(); ++i)
        m_columns << r.columnName(i);
    m_rows.clear();
    m_deleted.clear();
    const int n = r.columnCount();
    while (r.next()) {
        Row row;
        row.values.reserve(n);
        for (int i = 0; i < n; ++i)
            row.values.push_back(r.value(i));
        row.original = row.values;
        m_rows.push_back(std::move(row));
    }
    emit reset();
}

void Dataset::setColumns(const QStringList &columns)
{
    m_columns = columns;
    m_rows.clear();
    m_deleted.clear();
    emit reset();
}

int Dataset::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Dataset::value(int row, int col) const
{
    return m_rows.at(row).values.at(col);
}

QVariant Dataset::value(int row, const QString &column) const
{
    const int col = columnIndex(column);
    return col < 0 ? QVariant() : value(row, col);
}

void Dataset::setValue(int row, int col, const QVariant &v)
{
    Row &r = m_rows.at(row);
    if (sameValue(r.values.at(col), v) && r.values.at(col).isNull() == v.isNull())
        return;
    r.values.at(col) = v;
    if (r.state == RowState::Unchanged)
        r.state = RowState::Modified;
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

void Dataset::insertRow(int pos)
{
    Row r;
    r.values.resize(m_columns.size());
    r.state = RowState::Inserted;
    m_rows.insert(m_rows.begin() + pos, std::move(r));
    emit rowInserted(pos);
}

void Dataset::removeRow(int row)
{
    Row r = std::move(m_rows.at(row));
    m_rows.erase(m_rows.begin() + row);
    if (r.state != RowState::Inserted)
        m_deleted.push_back(std::move(r));
    emit rowRemoved(row);
}

bool Dataset::isColumnChanged(int row, int col) const
{
    const Row &r = m_rows.at(row);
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
        if (r.state == RowState::Modified)
            for (int c = 0; c < columnCount(); ++c)
                if (isColumnChanged(i, c))
                    return true;
    }
    return false;
}

QVariantList Dataset::keyValues(const Row &r, bool original) const
{
    QVariantList out;
    for (const QString &k : m_keys) {
        const int col = columnIndex(k);
        if (col < 0)
            throw DbError(QStringLiteral("数据集缺少主键字段[%1]").arg(k));
        out << (original ? r.original.at(col) : r.values.at(col));
    }
    return out;
}

QString Dataset::whereKey() const
{
    QStringList parts;
    const Dialect &d = m_c.dialect();
    for (const QString &k : m_keys)
        parts << d.quoteIdent(k) + QStringLiteral("=?");
    return parts.join(QStringLiteral(" AND "));
}

void Dataset::writeRow(const Row &r)
{
    const Dialect &d = m_c.dialect();
    if (r.state == RowState::Inserted) {
        QStringList cols, marks;
        QVariantList params;
        for (int c = 0; c < columnCount(); ++c) {
            if (r.values.at(c).isNull())
                continue; // the table's default applies
            cols << d.quoteIdent(m_columns.at(c));
            marks << QStringLiteral("?");
            params << r.values.at(c);
        }
        if (cols.isEmpty())
            throw DbError(QStringLiteral("新增行没有任何数据"));
        m_c.exec(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                     .arg(m_table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                 params);
        return;
    }
    QStringList sets;
    QVariantList params;
    for (int c = 0; c < columnCount(); ++c) {
        if (sameValue(r.values.at(c), r.original.at(c)))
            continue;
        sets << d.quoteIdent(m_columns.at(c)) + QStringLiteral("=?");
        params << r.values.at(c);
    }
    if (sets.isEmpty())
        return;
    params << keyValues(r, true);
    const int n = m_c.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(m_table, sets.join(QLatin1Char(',')), whereKey()),
                           params);
    if (n == 0)
        throw DbError(QStringLiteral("该行已被其他用户删除或修改了主键，不能保存"));
}

void Dataset::applyChanges()
{
    if (!hasChanges())
        return;
    int failing = -1;
    try {
        runInTransaction(m_c, [&] {
            failing = -1;
            for (const Row &r : m_deleted)
                m_c.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, whereKey()), keyValues(r, true));
            for (int i = 0; i < rowCount(); ++i) {
                const Row &r = m_rows.at(i);
                if (r.state == RowState::Unchanged)
                    continue;
                failing = i;
                writeRow(r);
            }
            failing = -1;
        });
    } catch (const DbError &e) {
        throw ApplyError(failing, e);
    }
    m_deleted.clear();
    for (Row &r : m_rows) {
        r.original = r.values;
        r.state = RowState::Unchanged;
    }
}

void Dataset::cancelChanges()
{
    std::vector<Row> kept;
    for (Row &r : m_rows) {
        if (r.state == RowState::Inserted)
            continue;
        r.values = r.original;
        r.state = RowState::Unchanged;
        kept.push_back(std::move(r));
    }
    for (Row &r : m_deleted) {
        r.values = r.original;
        r.state = RowState::Unchanged;
        kept.push_back(std::move(r));
    }
    m_rows = std::move(kept);
    m_deleted.clear();
    emit reset();
}

} // namespace db
