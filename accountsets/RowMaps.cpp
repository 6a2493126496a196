#include "RowMaps.h"

#include <QDateTime>
#include <algorithm>

namespace zt {

QString kindPrefix(const QString &table)
{
    const qsizetype i = table.indexOf(QLatin1Char('_'));
    return i < 0 ? table : table.left(i + 1);
}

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

void checkRowsFit(db::Connection &target, const QString &table, const std::vector<QVariantMap> &rows)
{
    for (const QVariantMap &row : rows) {
        for (auto it = row.begin(); it != row.end(); ++it) {
            const db::ColumnSpec *spec = target.columnSpec(table, it.key());
            QVariant stored;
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
    // Columns by name: what the target lacks is dropped, what the row lacks keeps its default.
    QStringList cols;
    for (const QString &c : target.columnNames(table))
        if (rows.front().contains(c.toUpper()))
            cols << c.toUpper();
    if (cols.isEmpty())
        return;
    const QString marks = QStringLiteral("(") + QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QStringLiteral(")");
    const qsizetype perStatement = std::max<qsizetype>(1, 900 / cols.size());
    for (size_t from = 0; from < rows.size(); from += size_t(perStatement)) {
        const size_t to = std::min(rows.size(), from + size_t(perStatement));
        QStringList tuples;
        QVariantList params;
        for (size_t i = from; i < to; ++i) {
            tuples << marks;
            for (const QString &c : cols) {
                const QVariant v = rows[i].value(c);
                QVariant stored = v;
                if (const db::ColumnSpec *spec = target.columnSpec(table, c)) {
                    if (db::fitValue(*spec, v, stored) != db::Misfit::None)
                        throw db::DbError(db::misfitText(db::fitValue(*spec, v, stored), *spec, 0, c, v));
                }
                params << target.toDb(stored);
            }
        }
        QStringList names; // a reserved word (LIMIT) quoted as the dialect does
        for (const QString &c : cols)
            names << target.dialect().quoteIdent(c);
        target.exec(QStringLiteral("insert into ") + table + QStringLiteral("(") + names.join(QLatin1Char(',')) + QStringLiteral(") values ")
                          + tuples.join(QLatin1Char(',')),
                      params);
    }
}

std::vector<QVariantMap> readRows(db::Connection &c, const QString &sql, const QVariantList &params)
{
    std::vector<QVariantMap> out;
    db::Rows r = c.query(sql, params);
    while (r.next())
        out.push_back(upperRow(r));
    return out;
}

QVariantList dayBounds(db::Connection &c, const QDate &from, const QDate &to)
{
    return {c.toDb(QDateTime(from, QTime(0, 0))), c.toDb(QDateTime(to, QTime(23, 59, 59)))};
}

} // namespace zt
