/*
 * Builds the SQL fragments that differ between SQLite and PostgreSQL, as plain text for callers to
 * splice into their statements. Dialect::forKind picks one of two stateless implementations, while
 * limit, concat and the LIKE helpers are shared because both engines accept the same form. Some
 * pieces work only in pairs: textList needs its parameter from textListParam, and likeClause
 * expects the backslash escaping done by escapeLike. Expressions and column names are inserted as
 * given, and only the literal helpers quote their input.
 */
#include "Dialect.h"

#include <QSet>

namespace db {

namespace {

// Entries must be lower case, since isReservedWord lowers the name before looking it up; a
// mixed-case entry would never match.
const QSet<QString> &reservedWords()
{
    // Words that PostgreSQL or SQLite refuse as bare column names, plus the
    // few names of our own tables that clash with functions or keywords
    // somewhere (LineNo, User, Default).
    static const QSet<QString> words = {
        QStringLiteral("all"), QStringLiteral("analyse"), QStringLiteral("analyze"), QStringLiteral("and"),
        QStringLiteral("any"), QStringLiteral("array"), QStringLiteral("as"), QStringLiteral("asc"),
        QStringLiteral("both"), QStringLiteral("case"), QStringLiteral("cast"), QStringLiteral("check"),
        QStringLiteral("collate"), QStringLiteral("column"), QStringLiteral("constraint"), QStringLiteral("create"),
        QStringLiteral("current_date"), QStringLiteral("current_time"), QStringLiteral("current_timestamp"),
        QStringLiteral("current_user"), QStringLiteral("default"), QStringLiteral("deferrable"), QStringLiteral("desc"),
        QStringLiteral("distinct"), QStringLiteral("do"), QStringLiteral("else"), QStringLiteral("end"),
        QStringLiteral("except"), QStringLiteral("false"), QStringLiteral("fetch"), QStringLiteral("for"),
        QStringLiteral("foreign"), QStringLiteral("from"), QStringLiteral("grant"), QStringLiteral("group"),
        QStringLiteral("having"), QStringLiteral("in"), QStringLiteral("initially"), QStringLiteral("intersect"),
        QStringLiteral("into"), QStringLiteral("lateral"), QStringLiteral("leading"), QStringLiteral("limit"),
        QStringLiteral("lineno"), QStringLiteral("localtime"), QStringLiteral("localtimestamp"), QStringLiteral("not"),
        QStringLiteral("null"), QStringLiteral("offset"), QStringLiteral("on"), QStringLiteral("only"),
        QStringLiteral("or"), QStringLiteral("order"), QStringLiteral("placing"), QStringLiteral("primary"),
        QStringLiteral("references"), QStringLiteral("returning"), QStringLiteral("select"), QStringLiteral("session_user"),
        QStringLiteral("some"), QStringLiteral("symmetric"), QStringLiteral("table"), QStringLiteral("then"),
        QStringLiteral("to"), QStringLiteral("trailing"), QStringLiteral("true"), QStringLiteral("union"),
        QStringLiteral("unique"), QStringLiteral("user"), QStringLiteral("using"), QStringLiteral("variadic"),
        QStringLiteral("when"), QStringLiteral("where"), QStringLiteral("window"), QStringLiteral("with"),
        QStringLiteral("index"), QStringLiteral("key"), QStringLiteral("values"), QStringLiteral("transaction"),
    };
    return words;
}

// Doubling the inner quotes keeps the text one literal: O'Neil becomes 'O''Neil'.
QString sqlText(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Texts in double quotes with quotes and backslashes escaped, between the
// given brackets: a JSON array (control characters escaped too) or a
// PostgreSQL array literal. Built for every print, so written directly.
QString quotedList(const QStringList &texts, QChar open, QChar close, bool escapeControls)
{
    // Two brackets, then two quotes and a comma for each text. Escapes may exceed this estimate,
    // in which case the string simply grows.
    qsizetype size = 2;
    for (const QString &t : texts)
        size += t.size() + 3;
    QString out;
    out.reserve(size);
    out += open;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        // Every text is quoted, so commas, braces, empty texts and the word NULL stay plain data
        // in a PostgreSQL array. An empty list yields just the two brackets.
        out += QLatin1Char('"');
        for (const QChar ch : texts.at(i)) {
            if (ch == QLatin1Char('"') || ch == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                out += ch;
            } else if (escapeControls && ch.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += ch;
            }
        }
        out += QLatin1Char('"');
    }
    out += close;
    return out;
}

class SqliteDialect final : public Dialect {
public:
    Kind kind() const override { return Kind::SQLite; }
    QString now() const override { return QStringLiteral("datetime('now','localtime')"); }
    QString dateLiteral(const QDate &d) const override { return sqlText(d.toString(QStringLiteral("yyyy-MM-dd"))); }
    QString dateTimeLiteral(const QDateTime &dt) const override
    {
        return sqlText(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    QString addDays(const QString &expr, const QString &days) const override
    {
        // The parentheses matter because || binds tighter than +: with days "n+1" the sum is taken
        // first, then ' days' is appended. A negative number moves the date back. The result
        // carries a time part even when expr is a bare date.
        return QStringLiteral("datetime(%1, (%2) || ' days')").arg(expr, days);
    }
    QString daysBetween(const QString &from, const QString &to) const override
    {
        // date() drops the time first, so the difference is whole: from 23:00 on 1 May to 01:00 on
        // 2 May gives 1, not 0. The order of the markers is to minus from, negative when to is
        // earlier.
        return QStringLiteral("CAST(julianday(date(%2)) - julianday(date(%1)) AS INTEGER)").arg(from, to);
    }
    QString formatDate(const QString &expr, DatePart part) const override
    {
        switch (part) {
        // Only a percent sign followed by a digit is a marker for arg, so %Y, %m and %d reach
        // strftime untouched.
        case DatePart::Day: return QStringLiteral("strftime('%Y-%m-%d',%1)").arg(expr);
        case DatePart::Month: return QStringLiteral("strftime('%Y-%m',%1)").arg(expr);
        case DatePart::Year: return QStringLiteral("strftime('%Y',%1)").arg(expr);
        case DatePart::Hour: return QStringLiteral("strftime('%H',%1)").arg(expr);
        case DatePart::DottedMonth: return QStringLiteral("strftime('%Y.%m',%1)").arg(expr);
        }
        return expr;
    }
    QString quoteIdent(const QString &name) const override
    {
        // SQLite matches quoted names without regard to case, so the spelling can stay as written.
        return isReservedWord(name) ? QLatin1Char('"') + name + QLatin1Char('"') : name;
    }
    QString forUpdate() const override { return {}; }
    // Deferred: the first read takes the snapshot, and under WAL the
    // counters' writes go on meanwhile.
    QString beginReadSnapshot() const override { return QStringLiteral("BEGIN DEFERRED"); }
    QString likeClause(const QString &column) const override
    {
        // SQLite's LIKE has no escape character unless one is named, so without this clause the
        // backslashes from escapeLike would be matched literally.
        return column + QStringLiteral(" LIKE ? ESCAPE '\\'");
    }
    // IMMEDIATE takes the write lock at the start. A deferred transaction that read first could
    // fail later when it tried to become a writer.
    QString beginTransaction() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    QString textList(const QString &alias) const override
    {
        // json_each reports an array element's index as its key, already counted from 0.
        return QStringLiteral("(select key as pos, value from json_each(?)) ") + alias;
    }
    QString textListParam(const QStringList &texts) const override
    {
        return quotedList(texts, QLatin1Char('['), QLatin1Char(']'), true);
    }
    QString columnType(const QString &typeWord, int width, int scale) const override
    {
        // Type words match in any case. Width and scale are used just by varchar and numeric, and
        // an unknown word passes through unchanged.
        const QString t = typeWord.toLower();
        if (t == QLatin1String("varchar")) return QStringLiteral("varchar(%1)").arg(width);
        if (t == QLatin1String("numeric")) return QStringLiteral("numeric(%1,%2)").arg(width).arg(scale);
        // INTEGER (exactly) makes a single-column key an alias of the rowid,
        // which is what numbers identity rows on SQLite.
        if (t == QLatin1String("int") || t == QLatin1String("identity")) return QStringLiteral("INTEGER");
        if (t == QLatin1String("datetime")) return QStringLiteral("datetime");
        if (t == QLatin1String("text")) return QStringLiteral("text");
        if (t == QLatin1String("image")) return QStringLiteral("blob");
        return typeWord;
    }
    // SQLite requires the outer parentheses when a default is an expression and not a constant.
    QString defaultNow() const override { return QStringLiteral("default (datetime('now','localtime'))"); }
    // A rowid key always continues after the largest one.
    QString resyncIdentity(const QString &, const QString &) const override { return {}; }
};

class PostgresDialect final : public Dialect {
public:
    Kind kind() const override { return Kind::PostgreSQL; }
    QString now() const override { return QStringLiteral("LOCALTIMESTAMP(0)"); }
    QString dateLiteral(const QDate &d) const override
    {
        return QStringLiteral("DATE ") + sqlText(d.toString(QStringLiteral("yyyy-MM-dd")));
    }
    QString dateTimeLiteral(const QDateTime &dt) const override
    {
        return QStringLiteral("TIMESTAMP ") + sqlText(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    QString addDays(const QString &expr, const QString &days) const override
    {
        return QStringLiteral("(%1 + (%2) * INTERVAL '1 day')").arg(expr, days);
    }
    QString daysBetween(const QString &from, const QString &to) const override
    {
        // Subtracting two PostgreSQL dates gives an integer number of days; without the casts,
        // timestamps would give an interval.
        return QStringLiteral("(CAST(%2 AS date) - CAST(%1 AS date))").arg(from, to);
    }
    QString formatDate(const QString &expr, DatePart part) const override
    {
        switch (part) {
        case DatePart::Day: return QStringLiteral("to_char(%1,'YYYY-MM-DD')").arg(expr);
        case DatePart::Month: return QStringLiteral("to_char(%1,'YYYY-MM')").arg(expr);
        case DatePart::Year: return QStringLiteral("to_char(%1,'YYYY')").arg(expr);
        case DatePart::Hour: return QStringLiteral("to_char(%1,'HH24')").arg(expr);
        case DatePart::DottedMonth: return QStringLiteral("to_char(%1,'YYYY.MM')").arg(expr);
        }
        return expr;
    }
    QString quoteIdent(const QString &name) const override
    {
        // Quoting makes a name case-sensitive in PostgreSQL, while unquoted names fold to lower
        // case. Order therefore becomes "order", the same column an unquoted DDL name would have
        // made.
        return isReservedWord(name) ? QLatin1Char('"') + name.toLower() + QLatin1Char('"') : name;
    }
    QString forUpdate() const override { return QStringLiteral(" FOR UPDATE"); }
    QString beginReadSnapshot() const override
    {
        // At the default level each statement would see its own snapshot; REPEATABLE READ keeps
        // the first one for the whole transaction.
        return QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    QString likeClause(const QString &column) const override
    {
        // PostgreSQL's LIKE distinguishes case, hence ILIKE.
        return column + QStringLiteral(" ILIKE ? ESCAPE '\\'");
    }
    QString beginTransaction() const override { return QStringLiteral("BEGIN"); }
    QString textList(const QString &alias) const override
    {
        // unnest lets the planner count the list's rows.
        return QStringLiteral("(select ordinality - 1 as pos, value from unnest(cast(? as text[])) with ordinality as U(value, ordinality)) as ") +
               alias;
    }
    QString textListParam(const QStringList &texts) const override
    {
        return quotedList(texts, QLatin1Char('{'), QLatin1Char('}'), false);
    }
    QString columnType(const QString &typeWord, int width, int scale) const override
    {
        const QString t = typeWord.toLower();
        if (t == QLatin1String("varchar")) return QStringLiteral("varchar(%1)").arg(width);
        if (t == QLatin1String("numeric")) return QStringLiteral("numeric(%1,%2)").arg(width).arg(scale);
        if (t == QLatin1String("int")) return QStringLiteral("integer");
        // BY DEFAULT lets an insert supply its own number, as a data load does. Such rows do not
        // advance the sequence, which is why resyncIdentity exists.
        if (t == QLatin1String("identity")) return QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY");
        if (t == QLatin1String("datetime")) return QStringLiteral("timestamp(0)");
        if (t == QLatin1String("text")) return QStringLiteral("text");
        if (t == QLatin1String("image")) return QStringLiteral("bytea");
        return typeWord;
    }
    QString defaultNow() const override { return QStringLiteral("default LOCALTIMESTAMP(0)"); }
    QString resyncIdentity(const QString &table, const QString &column) const override
    {
        // The false marks the value as not yet used, so the next insert gets exactly it: a largest
        // number of 41 gives 42, and an empty table gives 1. pg_get_serial_sequence takes its
        // column argument literally, without folding case, so the name must be lowered here.
        return QStringLiteral("select setval(pg_get_serial_sequence('%1','%2'), coalesce(max(%3),0)+1, false) from %4")
            .arg(table.toLower(), column.toLower(), quoteIdent(column), table);
    }
};

} // namespace

const Dialect &Dialect::forKind(Kind kind)
{
    // Both objects live until the program ends, so callers may keep the returned reference. A kind
    // other than PostgreSQL selects SQLite.
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    return kind == Kind::PostgreSQL ? static_cast<const Dialect &>(postgres) : sqlite;
}

QString Dialect::limit(const QString &select, int n) const
{
    // The clause goes at the very end, so the select must not already carry a LIMIT or a locking
    // clause of its own.
    return select + QStringLiteral(" LIMIT ") + QString::number(n);
}

QString Dialect::concat(const QStringList &parts) const
{
    // With ||, one null part makes the whole result null, so nullable columns need a coalesce from
    // the caller. At least one part is expected.
    return QLatin1Char('(') + parts.join(QStringLiteral(" || ")) + QLatin1Char(')');
}

bool Dialect::isReservedWord(const QString &name)
{
    return reservedWords().contains(name.toLower());
}

QString Dialect::escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is escaped along with the wildcards, or one typed by the user would act as
        // an escape: 5%_a becomes 5\%\_a.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString Dialect::containsPattern(const QString &text)
{
    // An empty text gives %%, which matches every value except null.
    return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%');
}

} // namespace db
