/*
 * Holds one PostgreSQL or SQLite session opened through Qt SQL, runs statements on it and turns
 * driver errors into DbError with wording for the user. A parameterised query takes its statement
 * out of the StatementCache, and the Rows it returns puts the statement back on release. Errors
 * meet in fail(), which dooms an open unit and restores a lost session, at once outside a unit and
 * later inside one. For SQLite, execMany() and forEachRow() bind and step those cached statements
 * through the sqlite3 API. Column types read from the catalogue are kept until close() and serve
 * both rounding and error texts. open() comes first, and endUnit() closes a unit by running its
 * hooks.
 */
#include "Connection.h"

#include "Transaction.h"
#include "platform/crypto/Secrets.h"
#include "platform/text/Decimal.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlResult>
#include <QStringConverter>
#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace db {

namespace {

// Connections with a unit open, counted over the whole process. Nested levels do not count:
// setDepth() touches this when a depth leaves or returns to zero.
QAtomicInteger<int> g_openTransactions;

// Idle statements kept per connection; more distinct texts than this are
// prepared afresh each time.
constexpr int kCachedStatements = 200;

QString lockTimeoutText(int seconds)
{
    return QStringLiteral("数据正被其他用户使用，等待超过%1秒仍未释放，请稍后再试！").arg(seconds);
}

// The system's own words for a failure, the driver's text after them.
QString withReason(const QString &words, const QString &reason)
{
    return reason.isEmpty() ? words : words + QStringLiteral("（") + reason + QStringLiteral("）");
}

QString lostText(const QString &reason)
{
    return withReason(QStringLiteral("与数据库服务器的连接已断开"), reason);
}

QString notConnectedText(const QString &reason)
{
    return withReason(QStringLiteral("不能连接数据库服务器"), reason);
}

// SQLite SQLITE_FULL; PostgreSQL disk_full.
bool isDiskFull(const QString &sqlState)
{
    // The driver hands its code over as text for both kinds, so SQLite's number 13 is compared as
    // a string beside PostgreSQL's five characters.
    return sqlState == QLatin1String("13") || sqlState == QLatin1String("53100");
}

// PostgreSQL unique_violation; SQLite's constraint codes with its text.
bool isDuplicateKey(const QString &sqlState, const QString &text)
{
    // SQLite's general constraint code also covers NOT NULL and CHECK, so for it the message
    // decides, not the code.
    return sqlState == QLatin1String("23505") || text.contains(QLatin1String("UNIQUE constraint failed"))
           || text.contains(QLatin1String("PRIMARY KEY must be unique"));
}

// PostgreSQL numeric_value_out_of_range.
bool isNumericOverflow(const QString &sqlState)
{
    return sqlState == QLatin1String("22003");
}

// The table an insert or update writes.
QString writtenTable(const QString &sql)
{
    // Anchored at the start and meant for a bare name: a select, a "with" or a quoted table name
    // gives the empty string, and writtenColumns() then finds no set list to read.
    static const QRegularExpression re(QStringLiteral(R"(^\s*(?:insert\s+into|update)\s+([A-Za-z_][A-Za-z0-9_]*))"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

// A column an insert lists or an update sets, with the position of the
// bound value it takes as a whole ("col=?", or "?" in the values list); -1
// for an expression ("col=col+?") or a literal.
struct Written {
    QString column;
    // Counted from 0 over the question marks of the whole statement, so it indexes the list of
    // bound values directly.
    int param = -1;
    // The value's source text. listedColumnsPast() reads a reference such as "V.JE" from it; it
    // stays empty for an insert that selects its rows.
    QString expr;
};

// Splits on commas outside parentheses.
QStringList topLevelItems(const QString &text)
{
    QStringList out;
    // The depth keeps a call's own commas inside its item: "A, round(?,2), B" gives three items,
    // not four.
    int depth = 0;
    QString current;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        if (ch == QLatin1Char(',') && depth == 0) {
            out << current.trimmed();
            current.clear();
        } else {
            current += ch;
        }
    }
    // A blank rest adds no item, so an empty text gives an empty list.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

// The written columns of an insert or update, in the statement's order.
std::vector<Written> writtenColumns(const QString &sql)
{
    // The values part is matched greedily, so the closing parenthesis of a nested call such as
    // round(?,2) does not end it early.
    static const QRegularExpression insert(
        QStringLiteral(R"(^\s*insert\s+into\s+[A-Za-z0-9_]+\s*\(([^)]*)\)\s*values\s*\((.*)\)\s*(?:on\s+conflict.*)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Stops at the first "where" or at the end of the text. An update with a "from" and no "where"
    // therefore leaves that "from" attached to its last item.
    static const QRegularExpression set(QStringLiteral(R"(\bset\b(.*?)(?:\bwhere\b|$))"),
                                        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression target(QStringLiteral(R"(^([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*)$)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    std::vector<Written> out;
    int param = 0;
    if (const auto m = insert.match(sql); m.hasMatch()) {
        const QStringList columns = topLevelItems(m.captured(1)), values = topLevelItems(m.captured(2));
        for (int i = 0; i < int(columns.size()); ++i) {
            // The index moves on by the question marks in each value, also when that value is an
            // expression. For "(A,B,C) values(?,round(?,2),?)" A gets 0, B gets -1 while the count
            // goes from 1 to 2, and C gets 2.
            const QString value = i < int(values.size()) ? values.at(i) : QString();
            out.push_back({QString(columns.at(i)).remove(QLatin1Char('"')), value == QLatin1String("?") ? param : -1, value});
            param += int(value.count(QLatin1Char('?')));
        }
        return out;
    }
    // Rows taken from a bound JSON array (BulkRows): the listed columns.
    static const QRegularExpression insertSelect(QStringLiteral(R"(^\s*insert\s+into\s+[A-Za-z0-9_]+\s*\(([^)]*)\)\s*select\b)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (const auto m = insertSelect.match(sql); m.hasMatch()) {
        // These columns have no placeholder of their own. Their values are looked for by column
        // name inside the bound JSON, in jsonColumnsPast().
        for (const QString &c : topLevelItems(m.captured(1)))
            out.push_back({QString(c).remove(QLatin1Char('"')), -1});
        return out;
    }
    // Without this check the loose "set" pattern below would also read statements that write no
    // table, such as "SET client_min_messages TO warning".
    if (writtenTable(sql).isEmpty())
        return out;
    if (const auto m = set.match(sql); m.hasMatch()) {
        // Placeholders standing before the set list are bound first, so counting starts after
        // them.
        param = int(sql.left(m.capturedStart(1)).count(QLatin1Char('?')));
        for (const QString &item : topLevelItems(m.captured(1))) {
            const auto t = target.match(item);
            if (!t.hasMatch())
                continue;
            const QString expr = t.captured(2).trimmed();
            // For "set A=A+?, B=?" A is an expression and gets -1, its question mark moves the
            // count to 1, and B gets 1.
            out.push_back({t.captured(1), expr == QLatin1String("?") ? param : -1, expr});
            param += int(expr.count(QLatin1Char('?')));
        }
    }
    return out;
}

// PostgreSQL's "A field with precision 16, scale 4 must round to an
// absolute value less than 10^12.": the bound that was passed.
std::optional<double> overflowLimit(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(less than 10\^(\d+))"));
    const auto m = re.match(text);
    // Any other wording leaves no limit, and a value can then be judged by its column's own
    // precision alone.
    if (!m.hasMatch())
        return std::nullopt;
    return std::pow(10.0, m.captured(1).toInt());
}

// The columns whose value in rows bound as one JSON array (BulkRows,
// keyed by the lower-case column names) passes its bound.
QStringList jsonColumnsPast(const std::vector<Written> &written, const QVariantList &bound,
                            const std::function<bool(const QString &, double)> &passes)
{
    QStringList out;
    for (const QVariant &v : bound) {
        // A cheap test for a JSON array. A text that merely starts with a bracket fails to parse,
        // gives an empty array and adds nothing.
        if (v.typeId() != QMetaType::QString || !v.toString().startsWith(QLatin1Char('[')))
            continue;
        const QJsonArray rows = QJsonDocument::fromJson(v.toString().toUtf8()).array();
        for (const Written &w : written) {
            const QString key = w.column.toLower();
            for (const QJsonValue &row : rows) {
                const QJsonValue x = row.toObject().value(key);
                // Numbers written as JSON strings are passed over; a key the row lacks is
                // undefined and is passed over as well.
                if (x.isDouble() && passes(w.column, x.toDouble())) {
                    out << w.column;
                    // One row past the bound is enough to name the column; going on would name it
                    // once per row.
                    break;
                }
            }
        }
    }
    return out;
}

// The columns set from rows bound as a value list named by an alias
// (BulkRows: "set JE=V.JE from (values (?,?),(?,?)) as V(ID,JE)") whose
// value in some row passes its bound.
QStringList listedColumnsPast(const QString &sql, const std::vector<Written> &written, const QVariantList &bound,
                              const std::function<bool(const QString &, double)> &passes)
{
    static const QRegularExpression list(QStringLiteral(R"(\(\s*values\s*(\(.*\))\s*\)\s*as\s+([A-Za-z_][A-Za-z0-9_]*)\s*\(([^)]*)\))"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = list.match(sql);
    if (!m.hasMatch())
        return {};
    QStringList names;
    for (const QString &n : topLevelItems(m.captured(3)))
        names << n.trimmed().toLower();
    // Rows are found by dividing the question marks by the width, which holds when each cell of
    // the list is one placeholder. An empty name list gives width 0, and the test below keeps that
    // out of the division.
    const int width = int(names.size());
    const int first = int(sql.left(m.capturedStart(1)).count(QLatin1Char('?')));
    const int rows = width > 0 ? int(m.captured(1).count(QLatin1Char('?'))) / width : 0;
    const QString alias = m.captured(2).toLower() + QLatin1Char('.');
    QStringList out;
    for (const Written &w : written) {
        // The last item of the set list runs on into the rest of the statement.
        static const QRegularExpression space(QStringLiteral(R"(\s)"));
        // Cut at the first blank: "V.JE from (values ..." becomes "v.je", whose part after the
        // alias is looked up among the names. An expression such as "JE+V.JE" does not begin with
        // the alias and is passed over.
        const QString expr = w.expr.trimmed().section(space, 0, 0).toLower();
        const int at = expr.startsWith(alias) ? int(names.indexOf(expr.mid(alias.size()))) : -1;
        if (at < 0)
            continue;
        for (int r = 0; r < rows; ++r) {
            bool isNumber = false;
            // With "(values (?,?),(?,?)) as V(ID,JE)" the width is 2 and JE stands at 1, so its
            // values are bound at 0+0*2+1=1 and 0+1*2+1=3.
            const int i = first + r * width + at;
            const double v = i < bound.size() ? bound.at(i).toDouble(&isNumber) : 0;
            if (isNumber && passes(w.column, v)) {
                out << w.column;
                break;
            }
        }
    }
    return out;
}

// The key columns a duplicate names: PostgreSQL's "Key (a, b)=(…)",
// SQLite's "UNIQUE constraint failed: T.a, T.b".
QStringList duplicateColumns(const QString &text)
{
    static const QRegularExpression pg(QStringLiteral(R"(Key \(([^)]*)\)=)"));
    // Ends at a line break or an opening parenthesis, so whatever follows the column list there is
    // not taken for a column.
    static const QRegularExpression lite(QStringLiteral(R"(constraint failed:\s*([^\n(]*))"));
    QStringList out;
    if (const auto m = pg.match(text); m.hasMatch()) {
        for (const QString &c : m.captured(1).split(QLatin1Char(',')))
            out << c.trimmed().remove(QLatin1Char('"'));
    } else if (const auto l = lite.match(text); l.hasMatch()) {
        for (const QString &c : l.captured(1).split(QLatin1Char(','))) {
            const QString t = c.trimmed();
            // Drops the table part: "T.a" gives "a", the form captionOf() is given for the columns
            // of both kinds.
            const qsizetype dot = t.lastIndexOf(QLatin1Char('.'));
            if (!t.isEmpty())
                out << (dot >= 0 ? t.mid(dot + 1) : t);
        }
    }
    return out;
}

} // namespace

QString Connection::captionOf(const QString &table, const QString &column) const
{
    // No lookup installed and no caption found end the same way: the column's own name is shown.
    const QString caption = m_captions ? m_captions(table, column) : QString();
    return caption.isEmpty() ? column : caption;
}

// Gives the empty text for anything but a duplicate key or a numeric overflow, which tells fail()
// to keep the driver's words. For an overflow the culprit is sought in values bound singly, then
// in JSON rows, then in value lists, and each later search runs only if the earlier ones found
// nothing.
QString Connection::refusalWords(const QString &sql, const QString &sqlState, const QString &text,
                                 const QVariantList &bound) const
{
    const bool duplicate = isDuplicateKey(sqlState, text);
    if (!duplicate && !isNumericOverflow(sqlState))
        return {};
    const QString table = writtenTable(sql);
    QStringList columns = duplicate ? duplicateColumns(text) : QStringList();
    if (!duplicate) {
        // The server does not say which column: the one whose written value
        // passes its own column's bound (known from the column's type), or
        // the bound the server names; else the numbers written (every target
        // when none is known to be a number).
        const std::vector<Written> written = writtenColumns(sql);
        const std::optional<double> limit = overflowLimit(text);
        // Looks only at types already loaded. Asking the catalogue here would fail in its turn,
        // because PostgreSQL refuses further statements in a unit that has just failed.
        const auto types = m_scales.constFind(table.toLower());
        const auto typeOf = [&](const QString &column) -> const ColumnType * {
            if (types != m_scales.constEnd())
                if (const auto c = types->constFind(column.toLower()); c != types->constEnd())
                    return &*c;
            return nullptr;
        };
        const auto passes = [&](const QString &column, double v) {
            const ColumnType *type = typeOf(column);
            const ColumnSpec *spec = type ? &type->spec : nullptr;
            if (spec && spec->precision > 0 && spec->scale >= 0) {
                // Rounded before comparing, as the server does. In a numeric(5,2) the bound is
                // 10^(5-2)=1000: 999.99 stays below it, while 999.996 rounds to 1000.00 and passes
                // it.
                const double places = std::pow(10.0, spec->scale);
                return std::abs(std::round(v * places) / places) >= std::pow(10.0, spec->precision - spec->scale);
            }
            // For a column of unknown or unbounded precision the server's stated limit is used;
            // without one the value is not blamed.
            return limit && std::abs(v) >= *limit;
        };
        QStringList numbers, all;
        for (const Written &w : written) {
            all << w.column;
            if (const ColumnType *type = typeOf(w.column); type && type->decimal)
                numbers << w.column;
            bool isNumber = false;
            // Texts holding a number convert too. The range test covers the -1 of expressions and
            // a list shorter than the placeholders.
            const double v = w.param >= 0 && w.param < bound.size() ? bound.at(w.param).toDouble(&isNumber) : 0;
            if (isNumber && passes(w.column, v))
                columns << w.column;
        }
        if (columns.isEmpty())
            columns = jsonColumnsPast(written, bound, passes);
        if (columns.isEmpty())
            columns = listedColumnsPast(sql, written, bound, passes);
        // Nothing could be singled out, so all candidates are named: the decimal columns if their
        // types are known, otherwise each column written.
        if (columns.isEmpty())
            columns = numbers.isEmpty() ? all : numbers;
    }
    QString named;
    for (const QString &c : std::as_const(columns))
        named += QLatin1Char('[') + captionOf(table, c) + QLatin1Char(']');
    if (duplicate)
        return named.isEmpty() ? QStringLiteral("已有相同的记录，不能重复！")
                               : QStringLiteral("已有相同%1的记录，不能重复！").arg(named);
    return named.isEmpty() ? QStringLiteral("数值超出允许范围！") : QStringLiteral("%1的值超出允许范围！").arg(named);
}

// Prepared statements of one opening of a connection, by SQL text. After a
// failure inside a transaction PostgreSQL refuses every statement, freeing
// ones included, until the rollback: statements let go meanwhile are parked
// and freed afterwards.
// On PostgreSQL a prepared statement keeps the columns it was planned with
// (the server refuses to run it once they would change), so the shape of
// its rows, which the driver builds field by field, is kept with it.
struct StatementCache {
    // Statements at rest, at most one per text. One in use is taken out of here, so two readers of
    // the same text do not share a cursor.
    QHash<QString, QSqlQuery> idle;
    // Stays while the statement is out with a reader, and is dropped by takeStatement() when the
    // text has to be prepared again.
    QHash<QString, QSqlRecord> shapes;
    std::vector<QSqlQuery> parked;
    // Raised by fail() inside a unit and lowered by endUnit(). While it is up, a statement that
    // finds no place in idle is parked instead of being destroyed.
    bool aborted = false;
    // Set by open() for PostgreSQL. Otherwise no shape is stored, and the record is read from the
    // query each time it is run.
    bool fixedShapes = false;

    void checkIn(const QString &key, QSqlQuery &&q, const std::optional<QSqlRecord> &shape = std::nullopt)
    {
        // Ends the cursor before the statement is put away; an unfinished read would go on holding
        // its locks and its result while idle.
        q.finish();
        // Two readers open on the same text give back two statements. The first is kept, and the
        // second is freed with the caller's object unless the unit has failed.
        if (idle.size() < kCachedStatements && !idle.contains(key)) {
            idle.insert(key, std::move(q));
            if (shape && fixedShapes)
                shapes.insert(key, *shape);
        } else if (aborted) {
            parked.push_back(std::move(q));
        }
    }
};

DbError::DbError(const QString &message, const QString &statement, const QString &sqlState)
    : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement), m_sqlState(sqlState)
{
}

bool DbError::isRetryable() const
{
    // PostgreSQL's serialization_failure and deadlock_detected. The server has given up the whole
    // transaction, so it is the unit that can be repeated, not the single statement.
    return m_sqlState == QLatin1String("40001") || m_sqlState == QLatin1String("40P01");
}

bool DbError::isConnectionLost() const
{
    // Class 08 is the connection exceptions; the three 57P codes are a server shutting down,
    // crashing or not yet accepting connections. fail() supplies 08006 when a lost session carried
    // no such code, so this test also answers for those.
    return m_sqlState.startsWith(QLatin1String("08")) || m_sqlState == QLatin1String("57P01")
        || m_sqlState == QLatin1String("57P02") || m_sqlState == QLatin1String("57P03");
}

bool DbError::isLockTimeout() const
{
    // PostgreSQL lock_not_available; SQLite SQLITE_BUSY / SQLITE_LOCKED.
    return m_sqlState == QLatin1String("55P03") || m_sqlState == QLatin1String("5") || m_sqlState == QLatin1String("6");
}

ConnectionParams ConnectionParams::fromPgKeywords(const QString &text)
{
    ConnectionParams p;
    p.kind = Kind::PostgreSQL;
    p.host = QStringLiteral("127.0.0.1");
    p.user = QStringLiteral("postgres");
    p.database = QStringLiteral("postgres");
    // Splitting on blanks means a value cannot contain one. Unknown keywords and parts without "="
    // are skipped, and a keyword given twice takes its last value.
    const auto parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString k = part.left(eq).trimmed().toLower();
        const QString v = part.mid(eq + 1).trimmed();
        if (k == QLatin1String("host")) p.host = v;
        else if (k == QLatin1String("port")) p.port = v.toInt();
        else if (k == QLatin1String("user")) p.user = v;
        else if (k == QLatin1String("password")) p.password = v;
        else if (k == QLatin1String("dbname")) p.database = v;
    }
    return p;
}

Rows::Rows(QSqlQuery q, std::weak_ptr<StatementCache> home, QString key)
    : m_q(std::move(q)), m_home(std::move(home)), m_key(std::move(key))
{
    // A shape kept from an earlier run of this text saves the driver from building the record
    // again. Rows made without a home, as for statements without parameters, find no cache here.
    if (auto h = m_home.lock(); h && h->fixedShapes)
        if (auto it = h->shapes.constFind(m_key); it != h->shapes.constEnd())
            m_record = *it;
}

Rows::~Rows()
{
    release();
}

Rows::Rows(Rows &&other) noexcept
    : m_q(std::move(other.m_q)), m_home(std::move(other.m_home)), m_key(std::move(other.m_key)),
      m_record(std::move(other.m_record)), m_index(std::move(other.m_index))
{
    // The source must end up without a home, or its destructor would check in the query that has
    // been moved away.
    other.m_home.reset();
}

Rows &Rows::operator=(Rows &&other) noexcept
{
    if (this != &other) {
        // The statement held so far goes back to its cache first; overwriting it would lose it for
        // reuse.
        release();
        m_q = std::move(other.m_q);
        m_home = std::move(other.m_home);
        m_key = std::move(other.m_key);
        m_record = std::move(other.m_record);
        m_index = std::move(other.m_index);
        other.m_home.reset();
    }
    return *this;
}

void Rows::release() noexcept
{
    // The cache is gone once the connection was closed or opened anew. The query then belongs to a
    // former session and is dropped with this object, not mixed into the new cache.
    if (auto home = m_home.lock())
        home->checkIn(m_key, std::move(m_q), m_record);
    m_home.reset();
}

QSqlRecord Rows::record() const
{
    // Built at the first request and kept, both for later calls and so that release() can hand the
    // shape over with the statement.
    if (!m_record)
        m_record = m_q.record();
    return *m_record;
}

int Rows::indexOf(const QString &column) const
{
    // The index is built at the first lookup and serves the rest of the result. Unknown names are
    // remembered too, with -1.
    if (m_index.isEmpty()) {
        // All names in one pass: a reader asks for most of them, and asking
        // the record walks its fields once per name.
        const QSqlRecord rec = record();
        for (int c = rec.count() - 1; c >= 0; --c) { // the first of a name wins
            m_index.insert(rec.fieldName(c), c);
            m_index.insert(rec.fieldName(c).toUpper(), c);
        }
        // Makes the index non-empty even for a result without columns, so the pass above runs
        // once, and gives the empty name the answer "not found".
        m_index.insert(QString(), -1);
    }
    auto it = m_index.constFind(column);
    if (it == m_index.constEnd())
        it = m_index.constFind(column.toUpper());
    if (it != m_index.constEnd())
        return *it;
    const int i = record().indexOf(column); // "table.field" and the like
    m_index.insert(column, i);
    return i;
}

QVariant Rows::value(const QString &column) const
{
    // A name the result does not have reads as an invalid QVariant and raises no error, so a
    // misspelt column looks much like a null one.
    const int i = indexOf(column);
    return i < 0 ? QVariant() : m_q.value(i);
}

Connection::Connection() : m_statements(std::make_shared<StatementCache>())
{
}

Connection::~Connection()
{
    close();
}

QSqlDatabase Connection::database() const
{
    // The false keeps Qt from opening a closed session by itself, which would skip the settings
    // that open() makes.
    return m_name.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_name, false);
}

// Ends whatever was open, then connects and sets the session up. When the driver is absent or the
// connection is refused, the object is closed again and DbError is thrown; the parameters stay in
// m_params, so reopenIfLost() can try them later.
void Connection::open(const ConnectionParams &params)
{
    close();
    m_params = params;
    // Comes after close(), which replaces the cache object; set earlier, the flag would be lost
    // with the old one.
    m_statements->fixedShapes = params.kind == Kind::PostgreSQL;
    const int timeout = params.timeoutSec > 0 ? params.timeoutSec : 15;
    // A fresh registration per opening: a name reused across kinds would keep
    // the other driver and its options.
    static QAtomicInteger<int> counter;
    m_name = QStringLiteral("ravelo-db-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(
        params.kind == Kind::PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
    if (!db.isValid()) {
        close();
        throw DbError(QStringLiteral("数据库驱动不可用"));
    }
    // Has numeric columns delivered as doubles instead of texts. roundToColumn() answers for the
    // binary fractions this brings when such values are written back.
    db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (params.kind == Kind::PostgreSQL) {
        db.setHostName(params.host);
        db.setPort(params.port);
        db.setDatabaseName(params.database);
        db.setUserName(params.user);
        db.setPassword(params.password);
        QString options = QStringLiteral("connect_timeout=%1").arg(timeout);
        if (!params.sslMode.isEmpty())
            options += QStringLiteral(";sslmode=") + params.sslMode;
        db.setConnectOptions(options);
    } else {
        // A new account set holds password hashes and card passwords: the
        // file, and the log files SQLite gives its mode, are the owner's only.
        if (!params.file.isEmpty() && params.file != QLatin1String(":memory:") && !QFileInfo::exists(params.file))
            crypto::makeOwnerOnlyFile(params.file);
        db.setDatabaseName(params.file);
        // The driver counts this wait in milliseconds, the PostgreSQL option above in seconds: 15
        // becomes 15000 here.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeout * 1000));
    }
    if (!db.open()) {
        const QSqlError e = db.lastError();
        const QString text = (e.databaseText().isEmpty() ? e.text() : e.databaseText()).trimmed();
        // The local handle has to go before close() removes the registration, because Qt expects
        // no handle in use at that point. The error and its text were copied above for the same
        // reason.
        db = QSqlDatabase();
        close();
        // A server that is not there is said in the system's words first.
        throw DbError(params.kind == Kind::PostgreSQL ? notConnectedText(text) : text, {}, e.nativeErrorCode());
    }
    if (params.kind == Kind::SQLite) {
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // Every committed document survives a power cut.
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
    } else {
        exec(QStringLiteral("SET client_min_messages TO warning"));
        // The session's clock and its timestamp texts follow the client's zone.
        const QTimeZone zone = QTimeZone::systemTimeZone();
        QString zoneName = QString::fromUtf8(zone.id());
        if (zoneName.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(zone.id())) {
            // POSIX sign convention: east of Greenwich is negative.
            const int minutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
            // At 330 minutes east the result is "<+>-05:30": the name shows the real sign, the
            // offset the reversed one. It is a fixed offset taken at the moment of opening.
            zoneName = QStringLiteral("<%1>%2%3:%4")
                           .arg(minutes >= 0 ? QStringLiteral("+") : QStringLiteral("-"),
                                minutes >= 0 ? QStringLiteral("-") : QStringLiteral("+"))
                           .arg(std::abs(minutes) / 60, 2, 10, QLatin1Char('0'))
                           .arg(std::abs(minutes) % 60, 2, 10, QLatin1Char('0'));
        }
        // set_config() is used because SET takes no bound values. The false makes both settings
        // last for the session and not just for the current transaction.
        Rows z = query(QStringLiteral("select set_config('TimeZone', ?, false), set_config('lock_timeout', ?, false)"),
                       {zoneName, QStringLiteral("%1s").arg(timeout)});
    }
}

void Connection::close()
{
    // Has to be cleared before open() runs its first statements: their reopenIfLost() would
    // otherwise see the old flag and enter open() again.
    m_lost = false;
    // A unit still open counts as rolled back, so its rollback hooks run and its commit hooks are
    // dropped.
    if (m_depth > 0)
        endUnit(false);
    m_depth = 0;
    m_rollbackOnly = false;
    m_doomCause.reset();
    // Statements belong to this opening; those still out with callers are
    // not taken back.
    m_statements = std::make_shared<StatementCache>();
    // The next opening may be of another database, whose columns of the same names can have other
    // types.
    m_scales.clear();
    if (m_name.isEmpty())
        return;
    {
        // Lives in a scope of its own, so that no handle is left when removeDatabase() runs.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
}

bool Connection::isOpen() const
{
    return !m_name.isEmpty() && QSqlDatabase::database(m_name, false).isOpen();
}

int Connection::openTransactions()
{
    return g_openTransactions.loadRelaxed();
}

// The one place where the depth and the process-wide count change together. Going 0 to 1 adds one,
// 1 to 2 changes nothing, and any step back to 0 takes one away.
void Connection::setDepth(int depth)
{
    if (m_depth == 0 && depth > 0)
        g_openTransactions.ref();
    else if (m_depth > 0 && depth == 0)
        g_openTransactions.deref();
    m_depth = depth;
}

void Connection::afterCommit(std::function<void()> f)
{
    // Outside a unit there is no commit to wait for, so the action runs at once. Inside one it
    // waits for endUnit(true) and is dropped by endUnit(false).
    if (m_depth == 0)
        f();
    else
        m_onCommit.push_back(std::move(f));
}

void Connection::afterRollback(std::function<void()> f)
{
    // Outside a unit nothing can be rolled back, so the action is not kept.
    if (m_depth > 0)
        m_onRollback.push_back(std::move(f));
}

void Connection::endUnit(bool committed)
{
    // Both lists are taken out and the unit's state is reset before the first hook runs. A hook
    // may therefore begin a new unit or register hooks of its own without touching the lists being
    // worked through.
    auto commitHooks = std::move(m_onCommit);
    auto rollbackHooks = std::move(m_onRollback);
    m_onCommit.clear();
    m_onRollback.clear();
    setDepth(0);
    m_rollbackOnly = false;
    m_doomCause.reset();
    // The failed unit is over, so statements can be freed again. The flag goes down first, then
    // the parked ones are destroyed.
    m_statements->aborted = false;
    m_statements->parked.clear();
    for (auto &f : committed ? commitHooks : rollbackHooks)
        f();
}

QVariant Connection::toDb(const QVariant &v) const
{
    if (!v.isValid() || v.isNull())
        return v;
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        // The stored text carries no zone, so a UTC or offset time is turned into local time
        // first. Fractions of a second are not kept.
        QDateTime dt = v.toDateTime();
        if (dt.timeSpec() != Qt::LocalTime)
            dt = dt.toLocalTime();
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return v;
    }
}

void Connection::bindAll(QSqlQuery &q, const QVariantList &params) const
{
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, toDb(params.at(i)));
}

bool Connection::isConnectionLost(const QSqlError &e)
{
    const QString state = e.nativeErrorCode();
    // The code is tried first. A broken socket often yields no code at all, and then the error
    // type and the message have to tell.
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02"))
        return true;
    const QString text = e.databaseText() + QLatin1Char(' ') + e.driverText();
    return e.type() == QSqlError::ConnectionError || text.contains(QLatin1String("server closed the connection"))
        || text.contains(QLatin1String("no connection to the server")) || text.contains(QLatin1String("terminating connection"))
        || text.contains(QLatin1String("connection to server"));
}

void Connection::reconnect()
{
    m_reconnectPending = false;
    const ConnectionParams p = m_params;
    try {
        open(p);
    } catch (const DbError &e) {
        // Set after the failed open(), whose close() has just cleared it. The next statement then
        // tries again through reopenIfLost(). The failure goes to the callback and is not thrown,
        // because fail() is about to throw the error that led here.
        m_lost = true;
        if (m_reconnectFailed)
            m_reconnectFailed(e.message());
    }
}

void Connection::reopenIfLost()
{
    if (!m_lost)
        return;
    const ConnectionParams p = m_params;
    try {
        open(p);
    } catch (const DbError &e) {
        m_lost = true;
        // Whatever state the failed opening had, the caller gets 08001, so isConnectionLost() is
        // true for this error.
        throw DbError(e.message(), {}, QStringLiteral("08001"));
    }
}

void Connection::beginUnit(bool snapshot)
{
    const QString begin = snapshot ? dialect().beginReadSnapshot() : dialect().beginTransaction();
    reopenIfLost();
    if (!isOpen())
        throw DbError(QStringLiteral("数据库未连接"));
    // Tells fail() not to reconnect by itself if the begin finds a dead session; that is done
    // below, where a failed reopening can be thrown to the caller.
    m_beginning = true;
    try {
        exec(begin);
        m_beginning = false;
        return;
    } catch (const DbError &e) {
        m_beginning = false;
        if (!e.isConnectionLost())
            throw;
    }
    // Found dead before anything of the unit ran: open again and begin there.
    m_lost = true;
    reopenIfLost();
    exec(begin);
}

void Connection::fail(QSqlQuery &q, const QString &sql)
{
    fail(q, sql, q.lastError());
}

// Does not return. The checks run in order: lock timeout, lost session, full disk, then duplicate
// or overflow; an error that fits none keeps the driver's text. Inside a unit the failure also
// makes the unit rollback-only, so its caller cannot commit half of it.
void Connection::fail(QSqlQuery &q, const QString &sql, const QSqlError &e)
{
    if (m_depth > 0) {
        // The server has given the unit up: keep the statement until the
        // rollback can free it, and refuse to commit what is left.
        m_statements->aborted = true;
        // The copy shares the result of the caller's query, so the statement stays alive when the
        // caller's object is destroyed by the throw below.
        m_statements->parked.push_back(q);
    }
    // An SQLite file has no server session to lose, so its errors are not tested for this.
    const bool lost = m_params.kind == Kind::PostgreSQL && isConnectionLost(e);
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    // The driver closes a lost session's text with the empty state "()".
    static const QRegularExpression emptyState(QStringLiteral(R"(\s*\(\)$)"));
    text.remove(emptyState);
    if (text.isEmpty())
        text = QStringLiteral("数据库未连接");
    // A provisional error that lets the code tests of DbError choose the wording; it is thrown
    // unchanged if none applies.
    DbError error(text, sql, e.nativeErrorCode());
    if (error.isLockTimeout())
        error = DbError(lockTimeoutText(m_params.timeoutSec > 0 ? m_params.timeoutSec : 15), sql, e.nativeErrorCode());
    else if (lost)
        error = DbError(lostText(text), sql, error.isConnectionLost() ? e.nativeErrorCode() : QStringLiteral("08006"));
    else if (isDiskFull(e.nativeErrorCode()))
        error = DbError(withReason(QStringLiteral("磁盘空间已满或数据库已满，数据未能写入"), text), sql, e.nativeErrorCode());
    else if (const QString words = refusalWords(sql, e.nativeErrorCode(), text, q.boundValues()); !words.isEmpty())
        error = DbError(withReason(words, text), sql, e.nativeErrorCode());
    if (m_depth > 0) {
        m_rollbackOnly = true;
        // Keeps the first cause. Later failures in the same unit tend to be mere consequences of
        // it, such as the server refusing all further statements.
        if (!m_doomCause)
            m_doomCause = error;
    }
    // Outside a unit the session is replaced before the throw, so query() can repeat a read at
    // once. Inside one it is only noted: on a new session the rest of the unit would run without
    // the work done before it.
    if (lost && !m_beginning) {
        if (m_depth == 0)
            reconnect();
        else
            m_reconnectPending = true;
    }
    throw error;
}

QSqlQuery Connection::takeStatement(const QString &sql)
{
    // The statement leaves the cache and is the caller's until it is checked in again. One that
    // fails is not put back to idle, so the next use of its text prepares a new one.
    auto it = m_statements->idle.find(sql);
    if (it != m_statements->idle.end()) {
        QSqlQuery q = std::move(*it);
        m_statements->idle.erase(it);
        return q;
    }
    // Prepared again (the one kept failed, or none was kept): its shape is read anew.
    m_statements->shapes.remove(sql);
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(q, sql);
    return q;
}

namespace {
bool isRead(const QString &sql)
{
    const QString t = sql.trimmed();
    return t.startsWith(QLatin1String("select"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("with"), Qt::CaseInsensitive);
}
} // namespace

Rows Connection::query(const QString &sql, const QVariantList &params)
{
    reopenIfLost();
    // No second try here. Inside a unit the earlier statements went with the session, and a write
    // outside one may have taken effect before the connection broke, so repeating it could apply
    // it twice.
    if (m_depth > 0 || !isRead(sql))
        return run(sql, params);
    try {
        return run(sql, params);
    } catch (const DbError &e) {
        // A read outside a unit that found the connection dead runs again on
        // the connection opened in its place: it changed nothing.
        if (!e.isConnectionLost() || !isOpen())
            throw;
    }
    return run(sql, params);
}

Rows Connection::run(const QString &sql, const QVariantList &params)
{
    // Without parameters the text is run directly, and its Rows gets no home: it neither uses nor
    // fills the statement cache.
    if (params.isEmpty()) {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (!q.exec(sql))
            fail(q, sql);
        return Rows(std::move(q));
    }
    QSqlQuery q = takeStatement(sql);
    bindAll(q, params);
    if (!q.exec())
        fail(q, sql);
    // The Rows refers to the cache weakly, so a result that outlives this opening does not keep
    // the old cache alive.
    return Rows(std::move(q), m_statements, sql);
}

int Connection::exec(const QString &sql, const QVariantList &params)
{
    Rows r = query(sql, params);
    // Read while the Rows still holds the statement; its destructor then finishes the query and
    // returns it to the cache.
    return r.query().numRowsAffected();
}

namespace {

// The engine's statement behind a prepared query of the SQLite driver.
sqlite3_stmt *sqliteStatement(QSqlQuery &q)
{
    // The driver's handle is a variant holding the pointer, so its data is a pointer to a pointer.
    // The type name is compared first; any mismatch gives nullptr, and the callers go back to the
    // driver.
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0 ? *static_cast<sqlite3_stmt *const *>(handle.constData())
                                                                                : nullptr;
}

} // namespace

// False means the driver must do the binding. Some date values may have been turned into texts by
// then, so callers fall back on the original list and not on this one.
bool Connection::directValues(QVariantList &values) const
{
    // Only the kinds of value the driver binds the same way; any other goes
    // through the driver. The values are shared with the caller's and only
    // a date-time, turned into its text, is written.
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType: case QMetaType::QString: case QMetaType::Int: case QMetaType::Bool:
        case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Double:
            break;
        case QMetaType::QDateTime: case QMetaType::QDate: case QMetaType::QTime: {
            QVariant text = toDb(v);
            if (text.isNull() || text.typeId() != QMetaType::QString)
                return false;
            values[i] = std::move(text);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

void Connection::bindDirect(sqlite3_stmt *st, const QVariantList &values, std::string &texts)
{
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    sqlite3_reset(st);
    // Texts go in the engine's own UTF-8, encoded here into one buffer that
    // stays until the statement is done (the engine would make a copy of
    // its own of each); a text that is not valid UTF-16 is left to the
    // engine's conversion.
    std::size_t room = 0;
    // Three bytes per UTF-16 unit is the most UTF-8 can need: a Chinese character takes one unit
    // and three bytes, a surrogate pair two units and four bytes.
    for (const QVariant &v : values)
        if (v.typeId() == QMetaType::QString)
            room += 3 * std::size_t(static_cast<const QString *>(v.constData())->size());
    // Sized once before the first text is bound. Growing the buffer later could move it and leave
    // earlier bindings pointing at freed memory.
    texts.resize(room);
    char *out = texts.data();
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType:
            // SQLite numbers its parameters from 1, the list from 0.
            sqlite3_bind_null(st, i + 1);
            break;
        case QMetaType::QString: {
            const QString *t = static_cast<const QString *>(v.constData());
            // A variant that holds a null QString need not report itself as null, so the string is
            // asked as well.
            if (t->isNull()) { // as the driver binds it
                sqlite3_bind_null(st, i + 1);
                break;
            }
            if (!QStringView(*t).isValidUtf16()) {
                // Bound in place from the caller's list, with the length in bytes. The list has to
                // outlive the stepping, like the buffer for the other texts.
                sqlite3_bind_text16(st, i + 1, t->constData(), int(t->size() * sizeof(char16_t)), SQLITE_STATIC);
                break;
            }
            char *end = utf8.appendToBuffer(out, *t);
            // SQLITE_STATIC means the engine takes no copy. The text has no terminating zero,
            // which is why its length is passed.
            sqlite3_bind_text(st, i + 1, out, int(end - out), SQLITE_STATIC);
            out = end;
            break;
        }
        case QMetaType::Int: case QMetaType::Bool:
            sqlite3_bind_int(st, i + 1, v.toInt());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(st, i + 1, v.toDouble());
            break;
        default:
            // After directValues() only UInt and LongLong are left for this branch, and both fit
            // 64 signed bits.
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
            break;
        }
    }
}

void Connection::failDirect(QSqlQuery &q, sqlite3_stmt *st, const QString &sql)
{
    // The code as the driver reports it: the one the reset returns.
    const int code = sqlite3_reset(st);
    const QString text = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(sqlite3_db_handle(st))));
    // The bindings must be gone before fail() throws: inside a unit it parks the statement, which
    // then outlives the buffers of the caller.
    sqlite3_clear_bindings(st);
    fail(q, sql, QSqlError(QStringLiteral("Unable to fetch row"), text, QSqlError::StatementError, QString::number(code)));
}

// Runs the statement once with one set of values; the gain comes from calling it again and again
// with the same text. PostgreSQL, reads, empty lists and values such as binaries take the ordinary
// way through exec().
int Connection::execMany(const QString &sql, const QVariantList &params)
{
    if (m_params.kind != Kind::SQLite || params.isEmpty() || isRead(sql))
        return exec(sql, params);
    QVariantList values = params;
    if (!directValues(values))
        return exec(sql, params);
    reopenIfLost();
    QSqlQuery q = takeStatement(sql);
    sqlite3_stmt *st = sqliteStatement(q);
    // On a count that does not match, the untouched statement goes back to the cache and the
    // ordinary path deals with the call.
    if (!st || sqlite3_bind_parameter_count(st) != values.size()) {
        m_statements->checkIn(sql, std::move(q));
        return exec(sql, params);
    }
    std::string texts;
    bindDirect(st, values, texts);
    const int rc = sqlite3_step(st);
    sqlite3 *handleOfDb = sqlite3_db_handle(st);
    // A row is a success too: a statement with RETURNING makes its changes in the first step and
    // then offers rows, which are not read here.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        failDirect(q, st, sql);
    const int changed = sqlite3_changes(handleOfDb);
    sqlite3_reset(st);
    // The texts were bound in place: nothing may point at them later.
    sqlite3_clear_bindings(st);
    m_statements->checkIn(sql, std::move(q));
    return changed;
}

// Calls back once per row and returns the column names, also when there was no row. The vector is
// the same object each time and is overwritten by the next row, so a callback must copy what it
// wants to keep. The statement is out of the cache meanwhile, so the callback can run the same
// text on another one.
QStringList Connection::forEachRow(const QString &sql, const QVariantList &params,
                                   const std::function<void(const QStringList &, const std::vector<QVariant> &)> &row)
{
    QVariantList values = params;
    QSqlQuery q;
    sqlite3_stmt *st = nullptr;
    if (m_params.kind == Kind::SQLite && directValues(values)) {
        reopenIfLost();
        q = takeStatement(sql);
        st = sqliteStatement(q);
        if (st && sqlite3_bind_parameter_count(st) != values.size()) {
            m_statements->checkIn(sql, std::move(q));
            // Sends the call down the driver's path below, which starts again from the original
            // parameters.
            st = nullptr;
        }
    }
    if (!st) {
        Rows r = query(sql, params);
        QStringList names;
        for (int i = 0; i < r.columnCount(); ++i)
            names << r.columnName(i);
        std::vector<QVariant> v(static_cast<std::size_t>(names.size()));
        while (r.next()) {
            for (int i = 0; i < names.size(); ++i)
                v[std::size_t(i)] = r.value(i);
            row(names, v);
        }
        return names;
    }
    std::string texts;
    bindDirect(st, values, texts);
    const int n = sqlite3_column_count(st);
    QStringList names;
    for (int i = 0; i < n; ++i) // as the driver names them: without double quotes
        names << QString::fromUtf8(sqlite3_column_name(st, i)).remove(QLatin1Char('"'));
    std::vector<QVariant> v(static_cast<std::size_t>(n));
    // The bytes of the text each column last held: a text repeating the
    // row before (a bill's number, a unit, a flag) keeps its string.
    std::vector<std::string> lastText(static_cast<std::size_t>(n));
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            failDirect(q, st, sql);
        // The values as the driver reads them: whole numbers as qlonglong.
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                v[std::size_t(i)] = QVariant(qlonglong(sqlite3_column_int64(st, i)));
                break;
            case SQLITE_FLOAT:
                v[std::size_t(i)] = QVariant(sqlite3_column_double(st, i));
                break;
            case SQLITE_NULL:
                v[std::size_t(i)] = QVariant();
                break;
            case SQLITE_BLOB:
                v[std::size_t(i)] = QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
                break;
            default: {
                // The text is fetched before its length, so that the length is that of the UTF-8
                // form even if the engine had to convert.
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                const std::size_t bytes = std::size_t(sqlite3_column_bytes(st, i));
                QVariant &cell = v[std::size_t(i)];
                std::string &last = lastText[std::size_t(i)];
                // The cell's type is checked because a null or a number leaves the remembered
                // bytes standing. After "kg", null, "kg" the bytes still match, but the cell no
                // longer holds the string and it is built again.
                if (cell.typeId() == QMetaType::QString && last.size() == bytes && std::memcmp(last.data(), text, bytes) == 0)
                    break;
                cell = QVariant(QString::fromUtf8(text, qsizetype(bytes)));
                last.assign(text, bytes);
                break;
            }
            }
        }
        row(names, v);
    }
    // Ends the read, which would otherwise keep its lock on the file, and lets go of the local
    // buffer before the statement is kept.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    m_statements->checkIn(sql, std::move(q));
    return names;
}

QVariant Connection::scalar(const QString &sql, const QVariantList &params)
{
    Rows r = query(sql, params);
    // No row gives an invalid QVariant. upsertIncrement() relies on this to notice that its update
    // met nothing.
    return r.next() ? r.value(0) : QVariant();
}

// The statement belongs to the caller and does not enter the cache; it is run through
// execPrepared().
QSqlQuery Connection::prepare(const QString &sql)
{
    reopenIfLost();
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(q, sql);
    return q;
}

void Connection::execPrepared(QSqlQuery &q, const QVariantList &params)
{
    // No reopening first, unlike in query(): the statement is tied to the session it was prepared
    // on and could not run on a new one.
    bindAll(q, params);
    if (!q.exec())
        fail(q, q.lastQuery());
}

bool Connection::tableExists(const QString &table)
{
    if (m_params.kind == Kind::SQLite)
        return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)"),
                      {table}).toInt() > 0;
    // PostgreSQL folds unquoted names to lower case, so the given name is lowered to match. Only
    // the current schema is searched.
    return scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                 "WHERE table_schema=current_schema() AND table_name=lower(?)"),
                  {table}).toInt() > 0;
}

QStringList Connection::columnNames(const QString &table)
{
    QStringList names;
    const QSqlRecord rec = database().record(m_params.kind == Kind::PostgreSQL ? table.toLower() : table);
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    return names;
}

// Loads the types of all the table's columns at the first request and answers from m_scales until
// close() empties it. A table without rows in the catalogue is remembered as having no columns.
// The pointer leads into that cache, so it must not be kept across close(); it is null for an
// unknown column.
const Connection::ColumnType *Connection::columnType(const QString &table, const QString &column)
{
    const QString t = table.toLower();
    auto it = m_scales.find(t);
    if (it == m_scales.end()) {
        QHash<QString, ColumnType> types;
        const bool lite = m_params.kind == Kind::SQLite;
        // Both queries give the same six positions: name, type, scale, whether the database can
        // fill it in, length, precision. For SQLite an INTEGER column that is the primary key
        // counts as filled in, because it stands for the row id.
        Rows r = lite ? query(QStringLiteral("select name, type, null, dflt_value is not null or "
                                             "(pk=1 and upper(type)='INTEGER'), null, null from pragma_table_info(?)"),
                              {table})
                      : query(QStringLiteral("select column_name, data_type, numeric_scale, column_default is not null or "
                                             "is_identity='YES' or is_generated<>'NEVER', character_maximum_length, "
                                             "numeric_precision from information_schema.columns "
                                             "where table_schema=current_schema() and table_name=?"),
                              {t});
        static const QRegularExpression declared(QStringLiteral(R"(^\s*(?:numeric|decimal)\s*(?:\(\s*\d+\s*(?:,\s*(\d+)\s*)?\))?)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        while (r.next()) {
            const QString type = r.value(1).toString();
            ColumnType ct;
            ct.generated = r.value(3).toBool();
            const auto m = declared.match(type);
            if (m.hasMatch()) {
                // numeric without a scale keeps every digit: nothing to round to.
                ct.decimal = true;
                // SQLite offers no scale of its own, so it is cut from the declared text:
                // "numeric(12,2)" gives 2, while "numeric(12)" and plain "numeric" give -1.
                const QVariant scale = lite ? QVariant(m.captured(1)) : r.value(2);
                ct.scale = scale.isNull() || scale.toString().isEmpty() ? -1 : scale.toInt();
            } else if (type.contains(QLatin1String("int"), Qt::CaseInsensitive)) {
                // Whole-number types round to no places, yet decimal stays false, so
                // isDecimalColumn() does not count them.
                ct.scale = 0;
            }
            ct.spec = lite ? specOfSqliteType(type) : specOfPostgresType(type, r.value(4).toInt(), r.value(5).toInt(), r.value(2).toInt());
            types.insert(r.value(0).toString().toLower(), ct);
        }
        it = m_scales.insert(t, types);
    }
    const auto c = it->constFind(column.toLower());
    return c == it->constEnd() ? nullptr : &*c;
}

const ColumnSpec *Connection::columnSpec(const QString &table, const QString &column)
{
    const ColumnType *t = columnType(table, column);
    return t ? &t->spec : nullptr;
}

bool Connection::mayGenerate(const QString &table, const QString &column)
{
    const ColumnType *t = columnType(table, column);
    // A column that is not found answers true as well.
    return !t || t->generated;
}

int Connection::columnScale(const QString &table, const QString &column)
{
    const ColumnType *t = columnType(table, column);
    // -1 stands both for an unknown column and for one without fixed places; roundToScale() leaves
    // the value alone in either case.
    return t ? t->scale : -1;
}

bool Connection::isDecimalColumn(const QString &table, const QString &column)
{
    const ColumnType *t = columnType(table, column);
    return t && t->decimal;
}

QVariant Connection::roundToColumn(const QString &table, const QString &column, const QVariant &v)
{
    // Only binary fractions need it: whole numbers and texts go as they are.
    if (v.isNull() || (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float))
        return v;
    return roundToScale(v, columnScale(table, column));
}

QVariant Connection::roundToScale(const QVariant &v, int scale)
{
    if (scale < 0 || v.isNull() || (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float))
        return v;
    return text::roundHalfAway(v.toDouble(), scale);
}

// Gives local time, or an invalid QDateTime for null, empty or unreadable input. Texts are tried
// as the form toDb() writes, then as ISO, then by their first ten characters as a date.
QDateTime toDateTime(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        return dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime();
    }
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString s = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        // Lets a date with an unreadable rest count as the start of that day: "2024-03-05 abc"
        // gives 2024-03-05 at the day's beginning.
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = d.startOfDay();
    }
    if (dt.isValid() && dt.timeSpec() != Qt::LocalTime)
        dt = dt.toLocalTime();
    return dt;
}

// Adds delta to a counter and returns the new value, creating the row if needed. With delta 5 an
// absent row is inserted at 0 and becomes 5; a row at 7 makes the insert do nothing and becomes
// 12. The key columns need a unique constraint, or the insert finds no conflict and adds another
// row. insertValues reach a new row only.
double upsertIncrement(Connection &c, const QString &table, const QStringList &keyColumns,
                       const QVariantList &keyValues, const QString &counter, double delta,
                       const QVariantMap &insertValues)
{
    const Dialect &d = c.dialect();
    QStringList cols, marks, where;
    QVariantList insertParams;
    for (int i = 0; i < keyColumns.size(); ++i) {
        cols << d.quoteIdent(keyColumns.at(i));
        marks << QStringLiteral("?");
        where << d.quoteIdent(keyColumns.at(i)) + QStringLiteral("=?");
        insertParams << keyValues.value(i);
    }
    cols << d.quoteIdent(counter);
    // A literal zero, not a placeholder, so insertParams gets no entry for the counter and stays
    // in step with the marks.
    marks << QStringLiteral("0");
    for (auto it = insertValues.constBegin(); it != insertValues.constEnd(); ++it) {
        cols << d.quoteIdent(it.key());
        marks << QStringLiteral("?");
        insertParams << c.roundToColumn(table, it.key(), it.value());
    }
    const QString q = d.quoteIdent(counter);
    // The delta comes first because its question mark stands in the set list, before those of the
    // where clause.
    QVariantList updateParams{c.roundToColumn(table, counter, delta)};
    updateParams << keyValues;
    // Insert and update form one unit, so a failing update does not leave a fresh row at zero
    // behind.
    return runInTransaction(c, [&] {
        c.exec(QStringLiteral("INSERT INTO %1(%2) VALUES(%3) ON CONFLICT DO NOTHING")
                   .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
               insertParams);
        const QVariant v = c.scalar(QStringLiteral("UPDATE %1 SET %2 = %2 + ? WHERE %3 RETURNING %2")
                                        .arg(table, q, where.join(QStringLiteral(" AND "))),
                                    updateParams);
        // Reached when the key matches no row: with a null key value "col=?" is not true for any
        // row, and a conflict on another unique index suppresses the insert without the wanted row
        // existing.
        if (!v.isValid())
            throw DbError(QStringLiteral("[%1]中没有找到要累加的行").arg(table));
        return v.toDouble();
    });
}

QString conflictText()
{
    return QStringLiteral("该单据已被其他用户修改、审核或删除，请重新打开后再操作！");
}

// For statements whose where clause names the state the caller last saw: no row changed means
// someone else was there first. More than one row is refused too. The statement has run by then,
// so undoing it is up to the surrounding unit.
void execOne(Connection &c, const QString &sql, const QVariantList &params)
{
    const int n = c.exec(sql, params);
    if (n != 1)
        throw ConflictError(conflictText(), sql);
}

} // namespace db
