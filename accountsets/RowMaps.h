// Rows as maps keyed by upper-case column names: read from a statement,
// checked against a table's columns and appended to it by name; the
// exchange and the year end copy rows this way.
#pragma once

#include "platform/db/Connection.h"

#include <QDate>
#include <QVariantMap>
#include <vector>

namespace zt {

// The table's name up to and including its first underscore.
QString kindPrefix(const QString &table);

// Reads a value that may be missing, empty or text as a number / a flag.
double num(const QVariantMap &row, const char *column);
bool flag(const QVariantMap &row, const char *column);
QString str(const QVariantMap &row, const char *column);

// A row with its column names in upper case.
QVariantMap upperRow(db::Rows &r);
// The rows of a statement, upper-case names.
std::vector<QVariantMap> readRows(db::Connection &c, const QString &sql, const QVariantList &params = {});
// Throws db::DbError with the misfit's text when a value does not fit its column.
void checkRowsFit(db::Connection &target, const QString &table, const std::vector<QVariantMap> &rows);
// Appends rows to the table as multi-row inserts, columns by name: what the
// table lacks is dropped, what a row lacks keeps its default; each value is
// fitted to its column first (db::DbError with the misfit's text).
void insertRowsByName(db::Connection &target, const QString &table, const std::vector<QVariantMap> &rows);
// The same with the target table's columns known (the table exists).
void insertRowsByName(db::Connection &target, const QString &table, const std::vector<QVariantMap> &rows,
                      const QStringList &targetColumns);
// The bounds of "RQ between ? and ?" for whole days: from 00:00:00 to 23:59:59.
QVariantList dayBounds(db::Connection &c, const QDate &from, const QDate &to);

} // namespace zt
