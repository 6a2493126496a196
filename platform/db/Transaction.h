// The one transaction guard. It begins in its constructor and rolls back in
// its destructor unless commit() was reached. A guard opened while another
// is active joins it: only the outermost commits, and an inner guard left
// without commit dooms the whole unit: it rolls back, refuses new inner
// guards, and its error names the step that failed first.
#pragma once

#include "Connection.h"

#include <QRandomGenerator>
#include <chrono>
#include <thread>
#include <utility>

namespace db {

class Transaction {
public:
    explicit Transaction(Connection &c);
    // A read snapshot (Dialect::beginReadSnapshot) when outermost; inside an
    // open unit it joins that unit.
    struct ReadSnapshot {};
    Transaction(Connection &c, ReadSnapshot);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    bool isOutermost() const { return m_outermost; }

private:
    Transaction(Connection &c, bool snapshot);
    void rollback() noexcept;

    Connection &m_c;
    bool m_outermost = false;
    bool m_done = false;
};

// One consistent read of the database for a whole run (a report): every
// query inside sees the same committed state; nothing may be written.
template <class F>
auto readInSnapshot(Connection &c, F &&fn)
{
    Transaction t(c, Transaction::ReadSnapshot{});
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        t.commit();
    } else {
        auto result = fn();
        t.commit();
        return result;
    }
}

// A short, growing, jittered pause before a unit runs again, so two
// sessions that deadlocked do not meet again at once.
void retryPause(int attempt);

// Runs fn() inside one transaction and commits. A deadlock or serialization
// failure rolls back and runs the whole unit again after a pause, a bounded
// number of times; any other error rolls back and is rethrown. Inside an open
// transaction fn simply joins it (the outer unit decides about retries).
// A unit that may run again changes nothing outside the database except
// through Connection::afterCommit, and asks the user nothing.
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
        retryPause(attempt);
    }
}

} // namespace db
