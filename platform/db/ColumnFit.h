// What a column takes, as the database declares it, and the check that a
// value fits before it is written. Both kinds are held to what PostgreSQL
// would store, so an SQLite account set never keeps a value the other
// kind refuses: a varchar at most its width in characters, a numeric its
// digits before the point, an integer 32 bits, a date-time a date.
#pragma once

#include <QString>
#include <QVariant>

namespace db {

struct ColumnSpec {
    enum class Type { Text, Decimal, Integer, DateTime, Binary, Other };
    Type type = Type::Other;
    int width = -1;     // characters of a varchar; -1 unbounded
    int precision = -1; // digits of a numeric; -1 unbounded
    int scale = -1;     // places of a numeric (0 for integers); -1 unbounded
    qint64 minimum = 0, maximum = 0; // range of an integer column
};

// Reads a declared type: SQLite's text ("varchar(50)", "numeric(12,2)",
// "INTEGER", "datetime", "blob") or PostgreSQL's information_schema words.
ColumnSpec specOfSqliteType(const QString &declared);
ColumnSpec specOfPostgresType(const QString &dataType, int maxLength, int precision, int scale);

enum class Misfit { None, NotNumber, NotInteger, OutOfRange, TooLong, NotDate };

// Whether v fits the column; `stored` receives what to write: numbers
// rounded to the column's places, a number's text as the number, a date
// text as the date-time, the empty text as null in number and date columns.
Misfit fitValue(const ColumnSpec &spec, const QVariant &v, QVariant &stored);

// The system's message for a misfit: "第3行[PRICE]的值[abc]不是合法的数字！"
// (row from 1; a row below 1 is left out).
QString misfitText(Misfit m, const ColumnSpec &spec, int row, const QString &column, const QVariant &v);

// Code points, as PostgreSQL counts a text's length.
int characterCount(const QString &text);

// A typed text that a number column can take as it is being typed: digits,
// one point and a leading sign within the column's digits and places.
bool isNumberPrefix(const ColumnSpec &spec, const QString &text);

} // namespace db
