// What differs between the two kinds of account set. SQL text is written
// once; only the pieces below are asked of the dialect.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace db {

enum class Kind { SQLite = 0, PostgreSQL = 1 };

// DottedMonth: "yyyy.mm", the month key of the purchasing reports.
enum class DatePart { Day, Month, Year, Hour, DottedMonth };

class Dialect {
public:
    virtual ~Dialect() = default;
    static const Dialect &forKind(Kind kind);

    virtual Kind kind() const = 0;
    // The server clock as a timestamp without fractions.
    virtual QString now() const = 0;
    // Literals for SQL text that cannot take a parameter (scripts, DDL).
    virtual QString dateLiteral(const QDate &d) const = 0;
    virtual QString dateTimeLiteral(const QDateTime &dt) const = 0;
    // expr moved by a whole number of days (days may be an SQL expression).
    virtual QString addDays(const QString &expr, const QString &days) const = 0;
    // Whole days from `from` to `to` (date parts only).
    virtual QString daysBetween(const QString &from, const QString &to) const = 0;
    // Text of a date column for grouping: "yyyy-mm-dd", "yyyy-mm", "yyyy", "hh",
    // "yyyy.mm".
    virtual QString formatDate(const QString &expr, DatePart part) const = 0;
    // "top n" of a select.
    QString limit(const QString &select, int n) const;
    QString concat(const QStringList &parts) const;
    // Names that are reserved words are quoted (lower-cased on PostgreSQL,
    // so quoted and unquoted references meet); other names stay as written.
    virtual QString quoteIdent(const QString &name) const = 0;
    static bool isReservedWord(const QString &name);
    // Appended to a select that locks its rows; empty where the write
    // transaction already holds the database.
    virtual QString forUpdate() const = 0;
    // Begins a transaction that reads one consistent state and writes
    // nothing, without holding writers back.
    virtual QString beginReadSnapshot() const = 0;
    // Case-insensitive LIKE with '\' as escape: "col LIKE ? ESCAPE '\'".
    virtual QString likeClause(const QString &column) const = 0;
    // A pattern that matches `text` anywhere, with %, _ and \ escaped.
    static QString containsPattern(const QString &text);
    static QString escapeLike(const QString &text);
    // Opens a write transaction.
    virtual QString beginTransaction() const = 0;
    // A row source of texts bound as one parameter (textListParam), for
    // lists too long to bind value by value: "<source> <alias>" with each
    // text in <alias>.value and its place in the list, from 0, in <alias>.pos.
    virtual QString textList(const QString &alias) const = 0;
    virtual QString textListParam(const QStringList &texts) const = 0;

    // After rows were loaded with their own identity numbers: the statement
    // that moves the counter past them (empty where the kind follows by itself).
    virtual QString resyncIdentity(const QString &table, const QString &column) const = 0;

    // DDL pieces for the dictionary's type words.
    virtual QString columnType(const QString &typeWord, int width, int scale) const = 0;
    virtual QString defaultNow() const = 0;
};

} // namespace db
