// A connection to an account set or to the system database, of either kind:
// an SQLite file (WAL, busy time-out) or a PostgreSQL database. Statements
// take bound parameters only; errors come back as DbError.
#pragma once

#include "ColumnFit.h"
#include "DbError.h"
#include "Dialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace db {

struct ConnectionParams {
    Kind kind = Kind::SQLite;
    QString file;              // SQLite: the database file
    QString host;              // PostgreSQL
    int port = 5432;
    QString database;
    QString user;
    QString password;
    // Connect time-out; also the longest wait for a lock held by another
    // session (SQLite's busy wait, PostgreSQL's lock_timeout).
    int timeoutSec = 15;
    // PostgreSQL: libpq's sslmode ("verify-full"); empty leaves libpq's default.
    QString sslMode;

    // "host=H port=P user=U password=W dbname=D" (libpq keyword form).
    static ConnectionParams fromPgKeywords(const QString &text);
};

struct StatementCache;

// Rows of one statement, read forward. Column lookup ignores case, as
// PostgreSQL folds unquoted names to lower case; names are looked up once.
class Rows {
public:
    explicit Rows(QSqlQuery q, std::weak_ptr<StatementCache> home = {}, QString key = {});
    ~Rows();
    Rows(Rows &&other) noexcept;
    Rows &operator=(Rows &&other) noexcept;
    Rows(const Rows &) = delete;
    Rows &operator=(const Rows &) = delete;

    bool next() { return m_q.next(); }
    QVariant value(int i) const { return m_q.value(i); }
    QVariant value(const QString &column) const;
    QString text(const QString &column) const { return value(column).toString(); }
    // Case-insensitive; -1 when the statement has no such column.
    int indexOf(const QString &column) const;
    int columnCount() const { return record().count(); }
    QString columnName(int i) const { return record().fieldName(i); }
    // The columns' names and types; the values in it are not the row's.
    QSqlRecord record() const;
    QSqlQuery &query() { return m_q; }

private:
    void release() noexcept;

    QSqlQuery m_q;
    std::weak_ptr<StatementCache> m_home;
    QString m_key;
    mutable std::optional<QSqlRecord> m_record;
    mutable QHash<QString, int> m_index;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens (closing first when open); throws DbError with the driver's text.
    // Each opening carries only its own driver and options.
    void open(const ConnectionParams &params);
    void close();
    bool isOpen() const;

    Kind kind() const { return m_params.kind; }
    const Dialect &dialect() const { return Dialect::forKind(m_params.kind); }
    const ConnectionParams &params() const { return m_params; }
    QSqlDatabase database() const;

    // Runs a statement with '?' placeholders bound in order. Statements with
    // parameters are prepared once per SQL text and reused.
    Rows query(const QString &sql, const QVariantList &params = {});
    int exec(const QString &sql, const QVariantList &params = {});
    // The same for a statement that returns no rows and binds many values
    // (lines inserted several to a statement): on SQLite the values go to
    // the engine directly, as the driver's binding of each costs more than
    // storing it.
    int execMany(const QString &sql, const QVariantList &params);
    // Every row of a select read to the end, each handed over with the
    // column names; the names (also without rows). On SQLite the rows come
    // from the engine itself (the driver's reading has the engine turn every
    // text into UTF-16 and copies each row first); the values are those the
    // driver gives: whole numbers as qlonglong, others as double, texts as
    // QString, null.
    QStringList forEachRow(const QString &sql, const QVariantList &params,
                    const std::function<void(const QStringList &names, const std::vector<QVariant> &values)> &row);
    // First column of the first row; an invalid QVariant when there is none.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // A prepared statement for many executions (see bindAll/execPrepared).
    QSqlQuery prepare(const QString &sql);
    void execPrepared(QSqlQuery &q, const QVariantList &params);

    bool tableExists(const QString &table);
    QStringList columnNames(const QString &table);
    // The declared scale of a numeric column (0 for integer columns), -1 for
    // columns that hold no numbers or that the table lacks. Read from the
    // table's definition once per connection.
    int columnScale(const QString &table, const QString &column);
    // True for numeric(p,s) columns (amounts, quantities), false for integer
    // and every other column.
    bool isDecimalColumn(const QString &table, const QString &column);
    // v rounded to the column's scale (half away from zero) when it is a
    // number; anything else unchanged.
    QVariant roundToColumn(const QString &table, const QString &column, const QVariant &v);
    // The same for a scale already looked up (columnScale).
    static QVariant roundToScale(const QVariant &v, int scale);
    // True when an insert that leaves the column out may store a value in
    // it (a default, an identity, a rowid key) or the column is unknown.
    bool mayGenerate(const QString &table, const QString &column);
    // What the column takes (type, width, digits); null when the table has
    // no such column. Read with the scales.
    const ColumnSpec *columnSpec(const QString &table, const QString &column);

    // Values as the database expects them: date-times become naive
    // wall-clock text "yyyy-MM-dd HH:mm:ss" on both kinds.
    QVariant toDb(const QVariant &v) const;

    // Transaction bookkeeping for Transaction guards.
    int transactionDepth() const { return m_depth; }
    // Connections of this process with a transaction open right now.
    static int openTransactions();
    // Work to do once the outermost unit has committed, or once it has been
    // rolled back (then the unit's writes are void). Outside a transaction
    // the commit hook runs at once.
    void afterCommit(std::function<void()> f);
    void afterRollback(std::function<void()> f);

    // A statement that fails because the server connection was lost opens
    // the connection again (the statement itself is not repeated: its caller
    // sees its own error, in the system's words with the server's reason;
    // a read outside a transaction, which changed nothing, runs again).
    // Inside an open transaction nothing reconnects until the unit has failed
    // and rolled back; a unit that finds the connection dead at its BEGIN
    // opens it again and runs. A connection that could not be opened again
    // tries once more before its next statement.
    void setReconnectFailed(std::function<void(const QString &)> f) { m_reconnectFailed = std::move(f); }
    static bool isConnectionLost(const QSqlError &e);

    // The caption of a column (from the account set's dictionary), which a
    // refused write names in its message: a duplicate key or a number too
    // large for its column gets the system's words first, the server's text
    // after them. Without one the column's own name is used. It must answer
    // from memory: it is asked inside a failed transaction.
    using FieldCaptions = std::function<QString(const QString &table, const QString &column)>;
    void setFieldCaptions(FieldCaptions f) { m_captions = std::move(f); }
    // The column's caption, or its name when none is known.
    QString captionOf(const QString &table, const QString &column) const;

private:
    friend class Transaction;
    void bindAll(QSqlQuery &q, const QVariantList &params) const;
    [[noreturn]] void fail(QSqlQuery &q, const QString &sql);
    [[noreturn]] void fail(QSqlQuery &q, const QString &sql, const QSqlError &e);
    void reconnect();
    Rows run(const QString &sql, const QVariantList &params);
    // A connection lost and not opened again tries once more before the
    // next statement; DbError when it still cannot.
    void reopenIfLost();
    // BEGIN of an outermost unit; a connection found dead there is opened
    // again first, since nothing of the unit has run. A snapshot begins a
    // read-only view instead (Dialect::beginReadSnapshot).
    void beginUnit(bool snapshot = false);
    void setDepth(int depth);
    void endUnit(bool committed);
    QSqlQuery takeStatement(const QString &sql);
    // SQLite's own binding, for the kinds of value the driver binds the same
    // way; date-times in `values` become the text the driver would bind.
    bool directValues(QVariantList &values) const;
    // Binds values (see directValues); the texts' bytes are kept in `texts`,
    // which must outlive the statement's run.
    static void bindDirect(sqlite3_stmt *st, const QVariantList &values, std::string &texts);
    [[noreturn]] void failDirect(QSqlQuery &q, sqlite3_stmt *st, const QString &sql);

    QString m_name;
    ConnectionParams m_params;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    std::optional<DbError> m_doomCause;
    bool m_reconnectPending = false;
    bool m_lost = false;      // lost, and opening it again failed
    bool m_beginning = false; // BEGIN of an outermost unit is running
    std::function<void(const QString &)> m_reconnectFailed;
    FieldCaptions m_captions;
    // The system's words for a refused write (duplicate key, numeric
    // overflow) naming the statement's columns; empty for other errors.
    QString refusalWords(const QString &sql, const QString &sqlState, const QString &text,
                         const QVariantList &bound) const;
    std::shared_ptr<StatementCache> m_statements;
    struct ColumnType {
        int scale = -1;
        bool decimal = false;
        bool generated = false; // has a default, or is an identity or rowid key
        ColumnSpec spec;
    };
    const ColumnType *columnType(const QString &table, const QString &column);
    QHash<QString, QHash<QString, ColumnType>> m_scales;
    std::vector<std::function<void()>> m_onCommit;
    std::vector<std::function<void()>> m_onRollback;
};

// Reads a date-time from either kind (timestamp or ISO text) as the
// client's wall clock.
QDateTime toDateTime(const QVariant &v);

// Adds delta to `counter` in the row of `table` whose key columns equal keyValues, creating the row
// first (counter 0, plus insertValues) when it is missing, and returns the new value. Safe when two
// sessions create the same row at once (INSERT … ON CONFLICT DO NOTHING, then UPDATE … RETURNING).
double upsertIncrement(Connection &c, const QString &table, const QStringList &keyColumns,
                       const QVariantList &keyValues, const QString &counter, double delta,
                       const QVariantMap &insertValues = {});

// Runs an UPDATE or DELETE whose WHERE tests the row's stored state (for
// example "... WHERE ID=? AND SH='F'") and fails with ConflictError unless
// exactly one row changed, so two sessions cannot both act on one row.
void execOne(Connection &c, const QString &sql, const QVariantList &params);

} // namespace db
