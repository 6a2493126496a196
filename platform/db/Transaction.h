// The one transaction guard. It begins in its constructor and rolls back in
// its destructor unless commit() was reached. A guard opened while another
// is active joins it: only the outermost commits, and an inner guard left
// without commit makes the whole unit roll back, so posting routines can run
// inside a document's audit.
#pragma once

#include "Connection.h"

#include <utility>

namespace db {

class Transaction {
public:
    explicit Transaction(Connection &c);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    bool isOutermost() const { return m_outermost; }

private:
    void rollback() noexcept;

    Connection &m_c;
    bool m_outermost = false;
    bool m_done = false;
};

// Runs fn() inside one transaction and commits. On PostgreSQL a deadlock or
// serialization failure rolls back and runs the whole unit again, a bounded
// number of times; any other error rolls back and is rethrown. Inside an open
// transaction fn simply joins it (the outer unit decides about retries).
template <class F>
auto runInTransaction(Connection &c, F &&fn, int attempts = 5)
{
    for (int attempt = 1;; ++attempt) {
        const bool outer = c.transactionDepth() == 0;
        try {
            Transaction t(c);
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                t.commit();
                return;
            } else {
                auto result = fn();
                t.commit();
                return result;
            }
        } catch (const DbError &e) {
            if (!outer || !e.isRetryable() || attempt >= attempts)
                throw;
        }
    }
}

} // namespace db
