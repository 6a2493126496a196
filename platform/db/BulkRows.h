// Many rows of values in few statements. On PostgreSQL the rows go as one
// bound JSON array the server reads in one pass (json_to_recordset,
// json_populate_recordset): the driver binds each value of a value list as
// its own literal, which costs both sides far more once a statement carries
// hundreds of rows. Elsewhere a value list per chunk.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstddef>
#include <optional>
#include <vector>

namespace db {

class Connection;

// v as JSON: null (a null text too, as the driver binds it), a number, or a
// text; false for any other kind of value (date-times go as the
// connection's text, Connection::toDb).
bool appendJson(QString &out, const QVariant &v);

// The rows, each a list of values in the order of the columns, as a JSON
// array of objects keyed by the lower-case column names, nulls left out;
// nothing when a value has no JSON form.
std::optional<QString> jsonRows(const QStringList &columns, const std::vector<QVariantList> &rows);

// Up to this many rows go as a value list: the driver binds each value as a
// literal, and a planner that knows the count looks the rows up by index.
inline constexpr std::size_t kListedRows = 50;

// Rows of values as a FROM item (PostgreSQL) named `alias` with the columns:
// a value list for a few rows (kListedRows), whose count the planner then
// knows (it finds the rows they key by index), one bound JSON array for many.
struct RowSource {
    QString sql;
    QVariantList params;
};
RowSource pgRowSource(const QString &alias, const QStringList &columns, const QStringList &pgTypes,
                      const std::vector<QVariantList> &rows);

// Inserts the rows (PostgreSQL), each a list of values in the order of the
// columns, from one bound JSON text: `columns` name the JSON keys, `listed`
// the same columns as the statement writes them (quoted where the dialect
// quotes). False, with nothing written, when a value has no JSON form.
bool insertJsonRows(Connection &c, const QString &table, const QStringList &columns, const QStringList &listed,
                    const std::vector<QVariantList> &rows);
// Its statement, the JSON text bound to its one placeholder (clauses such as
// ON CONFLICT and RETURNING may follow).
QString jsonInsertSql(const QString &table, const QString &listed);

// Changes rows of the table from rows of values, each in the order of the
// columns: the first `keys` name the row, the rest are its new values
// (pgTypes: the columns' types on PostgreSQL). The count of rows changed.
int updateRows(Connection &c, const QString &table, const QStringList &columns, const QStringList &pgTypes, int keys,
               const std::vector<QVariantList> &rows);

} // namespace db
