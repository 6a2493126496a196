#include "Transaction.h"

#include <QSqlError>

namespace db {

Transaction::Transaction(Connection &c) : m_c(c)
{
    if (!m_c.isOpen())
        throw DbError(QStringLiteral("数据库未连接"));
    m_outermost = m_c.m_depth == 0;
    if (m_outermost) {
        m_c.exec(m_c.dialect().beginTransaction());
        m_c.m_rollbackOnly = false;
    }
    ++m_c.m_depth;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    --m_c.m_depth;
    if (m_outermost)
        rollback();
    else
        m_c.m_rollbackOnly = true;
}

void Transaction::commit()
{
    if (m_done)
        return;
    if (!m_outermost) {
        m_done = true;
        --m_c.m_depth;
        return;
    }
    if (m_c.m_rollbackOnly)
        throw DbError(QStringLiteral("事务中的某一步已失败，全部撤销"));
    m_c.exec(QStringLiteral("COMMIT"));
    m_done = true;
    --m_c.m_depth;
}

void Transaction::rollback() noexcept
{
    m_done = true;
    m_c.m_rollbackOnly = false;
    QSqlQuery q(m_c.database());
    q.exec(QStringLiteral("ROLLBACK"));
    // A connection lost inside the unit is opened again only now that the
    // unit has failed as a whole.
    if (m_c.m_reconnectPending)
        m_c.reconnect();
}

} // namespace db
