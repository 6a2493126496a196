/*
 * Turns query results into maps keyed by upper-case column names and writes such maps back to a
 * table by matching names. readRows and upperRow produce the maps, num, flag and str read single
 * values from them, and checkRowsFit tests values without writing. insertRowsByName picks the
 * columns that both sides know, fits and converts the values in memory and then sends them in
 * bulk, so a misfit is reported before the first insert of the call.
 */
#include "RowMaps.h"

#include "platform/db/BulkRows.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <optional>

namespace zt {

// FSD_MX gives FSD_, underscore included; a name without an underscore comes back whole.
QString kindPrefix(const QString &table)
{
    const qsizetype i = table.indexOf(QLatin1Char('_'));
    return i < 0 ? table : table.left(i + 1);
}

// The lookup is case-sensitive, so the column has to be given in upper case. A missing column, a
// null and text that is not a number all give 0.
double num(const QVariantMap &row, const char *column)
{
    const QVariant v = row.value(QLatin1String(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

bool flag(const QVariantMap &row, const char *column)
{
    const QVariant v = row.value(QLatin1String(column));
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Numbers are compared as text too: 1 counts as set and 2 does not. Text outside the four
    // accepted words, such as F, N or blanks, gives false.
    const QString s = v.toString().trimmed().toUpper();
    return s == QLatin1String("T") || s == QLatin1String("1") || s == QLatin1String("TRUE") || s == QLatin1String("Y");
}

QString str(const QVariantMap &row, const char *column)
{
    return row.value(QLatin1String(column)).toString().trimmed();
}

QVariantMap upperRow(db::Rows &r)
{
    QVariantMap m;
    for (int i = 0; i < r.columnCount(); ++i)
        m.insert(r.columnName(i).toUpper(), r.value(i));
    return m;
}

namespace {

// The column specs of a table by name, each looked up once however many
// rows ask.
class Specs {
public:
    Specs(db::Connection &c, const QString &table) : m_c(c), m_table(table) {}
    const db::ColumnSpec *of(const QString &column)
    {
        auto it = m_specs.constFind(column);
        // A column the table lacks is remembered as a null pointer, so it is not looked up again
        // either.
        if (it == m_specs.cend())
            it = m_specs.insert(column, m_c.columnSpec(m_table, column));
        return *it;
    }

private:
    db::Connection &m_c;
    // Held by reference: the table name passed in has to outlive this object.
    const QString &m_table;
    QHash<QString, const db::ColumnSpec *> m_specs;
};

} // namespace

void checkRowsFit(db::Connection &target, const QString &table, const std::vector<QVariantMap> &rows)
{
    Specs specs(target, table);
    for (const QVariantMap &row : rows) {
        for (auto it = row.begin(); it != row.end(); ++it) {
            const db::ColumnSpec *spec = specs.of(it.key());
            QVariant stored;
            // A name without a spec passes here, in line with insertRowsByName, which drops
            // columns the target lacks.
            if (spec && db::fitValue(*spec, it.value(), stored) != db::Misfit::None)
                throw db::DbError(db::misfitText(db::fitValue(*spec, it.value(), stored), *spec, 0, it.key(), it.value()));
        }
    }
}

void insertRowsByName(db::Connection &target, const QString &table, const std::vector<QVariantMap> &rows)
{
    if (rows.empty())
        return;
    // A table the target lacks would drop every row without a word.
    if (!target.tableExists(table))
        throw db::DbError(QStringLiteral("数据表[") + table + QStringLiteral("]不存在"));
    insertRowsByName(target, table, rows, target.columnNames(table));
}

void insertRowsByName(db::Connection &target, const QString &table, const std::vector<QVariantMap> &rows,
                      const QStringList &targetColumns)
{
    if (rows.empty())
        return;
    // Columns by name: what the target lacks is dropped, what the row lacks keeps its default.
    QStringList cols;
    // The first row stands for the rest: a name that appears only in later rows is not written,
    // and one that a later row lacks is bound as an empty value.
    for (const QString &c : targetColumns)
        if (rows.front().contains(c.toUpper()))
            cols << c.toUpper();
    if (cols.isEmpty())
        return;
    std::vector<const db::ColumnSpec *> specs;
    for (const QString &c : cols)
        specs.push_back(target.columnSpec(table, c));
    // Each value fitted to its column first (the misfit's text when it does not fit).
    // The row's values in the order of the columns, walking the row's names
    // (sorted, as a map keeps them) beside the columns sorted.
    std::vector<std::pair<QString, qsizetype>> sorted;
    // Each name keeps its position in cols: XH, ID, MC is sorted to (ID,1), (MC,2), (XH,0), so a
    // value found in sorted order still lands in its own slot.
    for (qsizetype k = 0; k < cols.size(); ++k)
        sorted.emplace_back(cols[k], k);
    std::sort(sorted.begin(), sorted.end());
    std::vector<QVariantList> values;
    values.reserve(rows.size());
    QVariantList picked(cols.size());
    for (const QVariantMap &row : rows) {
        auto it = row.cbegin();
        for (const auto &[name, k] : sorted) {
            // Both sides ascend, so the iterator moves forward only and one pass over the row
            // serves all columns. Names the target lacks are stepped over.
            while (it != row.cend() && it.key() < name)
                ++it;
            // The slot is overwritten even when the row lacks the name; picked is reused, and the
            // previous row's value would otherwise stay in it.
            picked[k] = it != row.cend() && it.key() == name ? it.value() : QVariant();
        }
        QVariantList &out = values.emplace_back();
        out.reserve(cols.size());
        for (qsizetype k = 0; k < cols.size(); ++k) {
            const QVariant &v = picked[k];
            QVariant stored = v;
            if (const db::ColumnSpec *spec = specs[size_t(k)]) {
                if (db::fitValue(*spec, v, stored) != db::Misfit::None)
                    throw db::DbError(db::misfitText(db::fitValue(*spec, v, stored), *spec, 0, cols[k], v));
            }
            out << target.toDb(stored);
        }
    }
    QStringList names; // a reserved word (LIMIT) quoted as the dialect does
    for (const QString &c : cols)
        names << target.dialect().quoteIdent(c);
    // PostgreSQL is offered the rows as JSON first. When that returns false, the same fitted
    // values go through the multi-row inserts below.
    if (target.kind() == db::Kind::PostgreSQL && db::insertJsonRows(target, table, cols, names, values))
        return;
    const QString marks = QStringLiteral("(") + QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QStringLiteral(")");
    // At most 900 parameters go into a statement: 12 columns give 75 rows.
    const qsizetype perStatement = std::max<qsizetype>(1, 900 / cols.size());
    for (size_t from = 0; from < values.size(); from += size_t(perStatement)) {
        const size_t to = std::min(values.size(), from + size_t(perStatement));
        QStringList tuples;
        QVariantList params;
        params.reserve(qsizetype((to - from) * size_t(cols.size())));
        for (size_t i = from; i < to; ++i) {
            tuples << marks;
            params += values[i];
        }
        target.execMany(QStringLiteral("insert into ") + table + QStringLiteral("(") + names.join(QLatin1Char(',')) + QStringLiteral(") values ")
                            + tuples.join(QLatin1Char(',')),
                        params);
    }
}

std::vector<QVariantMap> readRows(db::Connection &c, const QString &sql, const QVariantList &params)
{
    std::vector<QVariantMap> out;
    // The names upper-cased once, and put in the map in their sorted order.
    std::vector<std::pair<QString, std::size_t>> names;
    c.forEachRow(sql, params, [&](const QStringList &columns, const std::vector<QVariant> &values) {
        if (names.empty()) {
            // The index travels with the name, because after sorting the position no longer tells
            // which value belongs to it.
            for (qsizetype i = 0; i < columns.size(); ++i)
                names.emplace_back(columns[i].toUpper(), std::size_t(i));
            std::sort(names.begin(), names.end());
        }
        QVariantMap m;
        // The names arrive in ascending order, so the end is the right insertion hint. If two
        // result columns differ only in case, the one further right wins.
        for (const auto &[name, i] : names)
            m.insert(m.cend(), name, values[i]);
        out.push_back(std::move(m));
    });
    return out;
}

QVariantList dayBounds(db::Connection &c, const QDate &from, const QDate &to)
{
    // Both bounds pass through toDb, the conversion insertRowsByName applies to the values it
    // stores.
    return {c.toDb(QDateTime(from, QTime(0, 0))), c.toDb(QDateTime(to, QTime(23, 59, 59)))};
}

} // namespace zt
