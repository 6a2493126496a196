/*
 * Builds the SQL and bound values that carry many rows in one statement, either as one JSON text
 * or as a value list of placeholders. The row count picks the form on PostgreSQL, and a value
 * without a JSON form sends the rows back to a value list, except in the JSON insert, which
 * reports false. Updates on other databases go out in chunks of value lists. Throughout, the
 * values of a row must stand in the order of the columns, since placeholders and JSON keys are
 * matched to them by position.
 */
#include "BulkRows.h"

#include "Connection.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace db {

namespace {

// Null as the driver binds it: a null text is NULL too.
bool boundNull(const QVariant &v)
{
    return v.isNull() || (v.typeId() == QMetaType::QString && static_cast<const QString *>(v.constData())->isNull());
}

} // namespace

bool appendJson(QString &out, const QVariant &v)
{
    // A null goes to the first case whatever its type, so a null integer is written as null and
    // not as 0.
    switch (boundNull(v) ? QMetaType::UnknownType : v.typeId()) {
    case QMetaType::UnknownType:
        out += QLatin1String("null");
        return true;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        out += v.toString();
        return true;
    case QMetaType::Double: {
        const double d = v.toDouble();
        // JSON has no infinity or NaN. Nothing has been appended to out at this point.
        if (!std::isfinite(d))
            return false;
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, d); // the shortest text that reads back the same
        out += QLatin1String(buf, int(r.ptr - buf));
        return true;
    }
    case QMetaType::QString: {
        const QString &t = *static_cast<const QString *>(v.constData());
        out += QLatin1Char('"');
        // Most texts need no escaping, so a first pass looks for a quote, a backslash or a control
        // character, and a plain text is appended whole.
        bool plain = true;
        for (const QChar ch : t)
            if (ch == QLatin1Char('"') || ch == QLatin1Char('\\') || ch.unicode() < 0x20) {
                plain = false;
                break;
            }
        if (plain) {
            out += t;
            out += QLatin1Char('"');
            return true;
        }
        for (const QChar ch : t) {
            if (ch == QLatin1Char('"') || ch == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                out += ch;
            } else if (ch.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += ch;
            }
        }
        out += QLatin1Char('"');
        return true;
    }
    default:
        return false;
    }
}

// Columns ID and QTY with the row (null, 5) give [{"qty":5}]. A row of nulls still gives {} and so
// still counts as a row, and no rows give []. Each row needs at least as many values as there are
// columns.
std::optional<QString> jsonRows(const QStringList &columns, const std::vector<QVariantList> &rows)
{
    QStringList keys;
    for (const QString &c : columns)
        keys << QLatin1Char('"') + c.toLower() + QStringLiteral("\":");
    QString json;
    // Twelve characters per value is only a guess to save reallocations; the text grows past it
    // when needed.
    json.reserve(qsizetype(rows.size()) * columns.size() * 12 + 2);
    json += QLatin1Char('[');
    for (size_t i = 0; i < rows.size(); ++i) {
        json += i ? QStringLiteral(",{") : QStringLiteral("{");
        // The column index can't decide about the comma, as the first columns may have been left
        // out as null.
        bool first = true;
        for (qsizetype k = 0; k < columns.size(); ++k) {
            const QVariant &v = rows[i][k];
            if (boundNull(v))
                continue; // a key left out reads as null
            if (!first)
                json += QLatin1Char(',');
            first = false;
            json += keys[k];
            if (!appendJson(json, v))
                return std::nullopt;
        }
        json += QLatin1Char('}');
    }
    json += QLatin1Char(']');
    return json;
}

namespace {

// The value list's text for n rows.
QString valuesText(const QString &alias, const QStringList &columns, const QStringList &pgTypes, std::size_t n)
{
    QStringList names, marks;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        names << columns[i].toLower();
        marks << QStringLiteral("cast(? as %1)").arg(pgTypes[i]);
    }
    const QString tuple = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList tuples;
    for (std::size_t r = 0; r < n; ++r)
        tuples << tuple;
    return QStringLiteral("(values %1) as %2(%3)").arg(tuples.join(QLatin1Char(',')), alias, names.join(QLatin1Char(',')));
}

RowSource sourceOf(const QString &alias, const QStringList &columns, const QStringList &pgTypes, const std::vector<QVariantList> &rows,
                   const std::optional<QString> &json)
{
    RowSource out;
    // The lower-case names here must equal the keys jsonRows wrote, because PostgreSQL matches
    // them exactly and fills a column without a matching key with null.
    if (json) {
        QStringList defs;
        for (qsizetype i = 0; i < columns.size(); ++i)
            defs << columns[i].toLower() + QLatin1Char(' ') + pgTypes[i];
        out.sql = QStringLiteral("json_to_recordset(cast(? as json)) as %1(%2)").arg(alias, defs.join(QLatin1Char(',')));
        out.params << *json;
        return out;
    }
    // A counter posts rows of the same shape all day: the text is made once
    // per alias, columns, types and number of rows.
    thread_local QHash<QString, QString> texts;
    const QString key = alias + QLatin1Char('|') + columns.join(QLatin1Char(',')) + QLatin1Char('|')
        + pgTypes.join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(qulonglong(rows.size()));
    auto it = texts.constFind(key);
    if (it == texts.constEnd()) {
        // Emptied as a whole at 256 texts, which bounds the memory when row counts vary a lot.
        if (texts.size() >= 256)
            texts.clear();
        it = texts.insert(key, valuesText(alias, columns, pgTypes, rows.size()));
    }
    out.sql = *it;
    // Row after row, the order in which the placeholders stand in the text. A row with a value too
    // many or too few would shift all that follow.
    for (const QVariantList &r : rows)
        out.params += r;
    return out;
}

} // namespace

RowSource pgRowSource(const QString &alias, const QStringList &columns, const QStringList &pgTypes,
                      const std::vector<QVariantList> &rows)
{
    // 50 rows go as a value list and 51 as JSON. If jsonRows finds a value it can't write, the
    // empty result makes sourceOf fall back to the value list whatever the count.
    return sourceOf(alias, columns, pgTypes, rows, rows.size() > kListedRows ? jsonRows(columns, rows) : std::nullopt);
}

bool insertJsonRows(Connection &c, const QString &table, const QStringList &columns, const QStringList &listed,
                    const std::vector<QVariantList> &rows)
{
    // The whole text is built before anything is sent, so a false return leaves the table
    // untouched and the caller can insert another way.
    const std::optional<QString> json = jsonRows(columns, rows);
    if (!json)
        return false;
    c.exec(jsonInsertSql(table, listed.join(QLatin1Char(','))), {*json});
    return true;
}

QString jsonInsertSql(const QString &table, const QString &listed)
{
    // null::table supplies only the row type. A listed column whose key is missing is therefore
    // inserted as null, not as the column's default; columns that aren't listed do get their
    // default.
    return QStringLiteral("insert into %1(%2) select %2 from json_populate_recordset(null::%1,cast(? as json))").arg(table, listed);
}

// With columns ID and QTY and one key, the statement sets QTY=V.QTY where T.ID=V.ID. There must be
// at least one key and one column after the keys, or a clause would be empty. A null key equals
// nothing, so such a row changes nothing.
int updateRows(Connection &c, const QString &table, const QStringList &columns, const QStringList &pgTypes, int keys,
               const std::vector<QVariantList> &rows)
{
    if (rows.empty())
        return 0;
    const bool pg = c.kind() == Kind::PostgreSQL;
    const std::optional<QString> json = pg && rows.size() > kListedRows ? jsonRows(columns, rows) : std::nullopt;
    // More than 50 rows without a JSON form fall through to the chunks below, on PostgreSQL too.
    if (pg && (json || rows.size() <= kListedRows)) {
        const RowSource source = sourceOf(QStringLiteral("V"), columns, pgTypes, rows, json);
        QStringList set, where;
        // The key columns carry the table's name because V has columns of the same names; the
        // target of a SET must stand without it.
        for (qsizetype i = 0; i < columns.size(); ++i)
            (i < keys ? where : set) << (i < keys ? table + QLatin1Char('.') + columns[i] + QStringLiteral("=V.") + columns[i]
                                                  : columns[i] + QStringLiteral("=V.") + columns[i]);
        return c.exec(QStringLiteral("update %1 set %2 from %3 where %4")
                          .arg(table, set.join(QLatin1Char(',')), source.sql, where.join(QStringLiteral(" and "))),
                      source.params);
    }
    // A value list's columns are column1, column2 … on both kinds;
    // PostgreSQL types a bare placeholder there as text.
    QStringList marks, set, where;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        marks << (pg ? QStringLiteral("cast(? as %1)").arg(pgTypes[i]) : QStringLiteral("?"));
        const QString place = QStringLiteral("V.column%1").arg(i + 1);
        if (i < keys)
            where << table + QLatin1Char('.') + columns[i] + QLatin1Char('=') + place;
        else
            set << columns[i] + QLatin1Char('=') + place;
    }
    const QString tuple = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    const QString head = QStringLiteral("update %1 set %2 from (values ").arg(table, set.join(QLatin1Char(',')));
    const QString tail = QStringLiteral(") as V where ") + where.join(QStringLiteral(" and "));
    // Within the bound values every kind takes.
    const std::size_t perStatement = std::size_t(std::max<qsizetype>(1, 900 / columns.size()));
    int changed = 0;
    for (std::size_t from = 0; from < rows.size(); from += perStatement) {
        const std::size_t to = std::min(rows.size(), from + perStatement);
        QStringList tuples;
        QVariantList p;
        for (std::size_t i = from; i < to; ++i) {
            tuples << tuple;
            p += rows[i];
        }
        // The last chunk may be shorter, so the list of tuples is joined anew for each statement
        // while head and tail stay the same.
        changed += c.execMany(head + tuples.join(QLatin1Char(',')) + tail, p);
    }
    return changed;
}

} // namespace db
