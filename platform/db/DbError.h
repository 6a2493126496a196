// One error type for the database layer: the driver's text, the statement
// that failed and, on PostgreSQL, the SQLSTATE that tells a deadlock or a
// serialization failure (worth retrying) from a real fault.
#pragma once

#include <QString>
#include <stdexcept>

namespace db {

class DbError : public std::runtime_error {
public:
    DbError(const QString &message, const QString &statement = {}, const QString &sqlState = {});

    const QString &message() const { return m_message; }
    const QString &statement() const { return m_statement; }
    const QString &sqlState() const { return m_sqlState; }
    // Deadlock (40P01) or serialization failure (40001): the whole unit may run again.
    bool isRetryable() const;
    // Waited longer than the connection's time-out for a lock another session holds.
    bool isLockTimeout() const;
    // The server connection was found gone (class 08, or the server ended it).
    bool isConnectionLost() const;

private:
    QString m_message;
    QString m_statement;
    QString m_sqlState;
};

// A guarded write found the row no longer in the state it was read in
// (another session audited, changed or deleted it first).
class ConflictError : public DbError {
public:
    using DbError::DbError;
};

// Its text as the operator reads it.
QString conflictText();

} // namespace db
