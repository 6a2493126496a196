/*
 * Keeps nested guards on one connection inside a single database transaction, through the depth,
 * doom flag and first cause that the connection holds for them. The guard that finds depth 0
 * begins and ends the unit; the others only raise and lower the depth.
 */
#include "Transaction.h"

#include <QSqlError>

namespace db {

Transaction::Transaction(Connection &c) : Transaction(c, false)
{
}

Transaction::Transaction(Connection &c, ReadSnapshot) : Transaction(c, true)
{
}

Transaction::Transaction(Connection &c, bool snapshot) : m_c(c)
{
    m_outermost = m_c.m_depth == 0;
    if (m_outermost) {
        m_c.beginUnit(snapshot);
    } else if (m_c.m_rollbackOnly) {
        // A doomed unit goes no further; its caller sees the first failure.
        const DbError cause = m_c.m_doomCause.value_or(DbError(QStringLiteral("事务中的某一步已失败，全部撤销")));
        throw DbError(cause.message(), cause.statement(), cause.sqlState());
    }
    m_c.setDepth(m_c.m_depth + 1);
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    if (m_outermost) {
        rollback();
        return;
    }
    m_c.setDepth(m_c.m_depth - 1);
    m_c.m_rollbackOnly = true;
    if (!m_c.m_doomCause)
        m_c.m_doomCause = DbError(QStringLiteral("事务中的某一步未完成，全部撤销"));
}

void Transaction::commit()
{
    if (m_done)
        return;
    if (!m_outermost) {
        m_done = true;
        m_c.setDepth(m_c.m_depth - 1);
        return;
    }
    if (m_c.m_rollbackOnly) {
        const DbError cause = m_c.m_doomCause.value_or(DbError(QStringLiteral("事务中的某一步已失败，全部撤销")));
        // m_done is still false here, so the outermost guard's destructor rolls the unit back
        // while this error unwinds. A COMMIT that throws below ends the same way.
        throw DbError(cause.message(), cause.statement(), cause.sqlState());
    }
    m_c.exec(QStringLiteral("COMMIT"));
    m_done = true;
    m_c.endUnit(true);
}

void Transaction::rollback() noexcept
{
    m_done = true;
    {
        QSqlQuery q(m_c.database());
        q.exec(QStringLiteral("ROLLBACK"));
    }
    try {
        // An exception leaving this noexcept function would end the program, so a failure in
        // endUnit stops here.
        m_c.endUnit(false);
    } catch (...) {
    }
    // A connection lost inside the unit is opened again only now that the
    // unit has failed as a whole.
    if (m_c.m_reconnectPending)
        m_c.reconnect();
}

void retryPause(int attempt)
{
    // Attempt 1 waits 10 to 19 ms, attempt 3 waits 90 to 119.
    const int ms = 10 * attempt * attempt + int(QRandomGenerator::global()->bounded(10 * attempt));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace db
