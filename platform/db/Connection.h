// A connection to an account set or to the system database, of either kind:
// an SQLite file (WAL, busy time-out) or a PostgreSQL database. Statements
// take bound parameters only; errors come back as DbError.
#pragma once

#include "DbError.h"
#include "Dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

namespace db {

struct ConnectionParams {
    Kind kind = Kind::SQLite;
    QString file;              // SQLite: the database file
    QString host;              // PostgreSQL
    int port = 5432;
    QString database;
    QString user;
    QString password;
    int timeoutSec = 15;       // connect time-out; on SQLite the busy wait

    // "host=H port=P user=U password=W dbname=D" (libpq keyword form).
    static ConnectionParams fromPgKeywords(const QString &text);
};

// Rows of one statement, read forward. Column lookup ignores case, as
// PostgreSQL folds unquoted names to lower case.
class Rows {
public:
    explicit Rows(QSqlQuery q) : m_q(std::move(q)) {}
    bool next() { return m_q.next(); }
    QVariant value(int i) const { return m_q.value(i); }
    QVariant value(const QString &column) const;
    QString text(const QString &column) const { return value(column).toString(); }
    int columnCount() const { return m_q.record().count(); }
    QString columnName(int i) const { return m_q.record().fieldName(i); }
    QSqlRecord record() const { return m_q.record(); }
    QSqlQuery &query() { return m_q; }

private:
    QSqlQuery m_q;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens (closing first when open); throws DbError with the driver's text.
    void open(const ConnectionParams &params);
    void close();
    bool isOpen() const;

    Kind kind() const { return m_params.kind; }
    const Dialect &dialect() const { return Dialect::forKind(m_params.kind); }
    const ConnectionParams &params() const { return m_params; }
    QSqlDatabase database() const;

    // Runs a statement with '?' placeholders bound in order.
    Rows query(const QString &sql, const QVariantList &params = {});
    int exec(const QString &sql, const QVariantList &params = {});
    // First column of the first row; an invalid QVariant when there is none.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // A prepared statement for many executions (see bindAll/execPrepared).
    QSqlQuery prepare(const QString &sql);
    void execPrepared(QSqlQuery &q, const QVariantList &params);

    bool tableExists(const QString &table);
    QStringList columnNames(const QString &table);

    // Values as the database expects them: on SQLite dates become ISO text
    // "yyyy-MM-dd HH:mm:ss" so ranges compare as text.
    QVariant toDb(const QVariant &v) const;

    // Transaction bookkeeping for Transaction guards.
    int transactionDepth() const { return m_depth; }

    // A statement that fails because the server connection was lost opens
    // the connection again (the statement itself is not repeated: its caller
    // sees its own error). Inside an open transaction nothing reconnects
    // until the unit has failed and rolled back.
    void setReconnectFailed(std::function<void(const QString &)> f) { m_reconnectFailed = std::move(f); }
    static bool isConnectionLost(const QSqlError &e);

private:
    friend class Transaction;
    void bindAll(QSqlQuery &q, const QVariantList &params) const;
    [[noreturn]] void fail(const QSqlQuery &q, const QString &sql);
    void reconnect();

    QString m_name;
    ConnectionParams m_params;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    bool m_reconnectPending = false;
    std::function<void(const QString &)> m_reconnectFailed;
};

// Reads a date-time from either kind (timestamp or ISO text).
QDateTime toDateTime(const QVariant &v);

} // namespace db
