// A program folder with its system database and one freshly created account
// set of either kind, built from the dictionary and seeds the programs carry.
// On PostgreSQL the account set is a database of its own, dropped with the
// object; create one per suite (SetUpTestSuite) where tests can share it.
#pragma once

#include "TestDb.h"
#include "platform/db/Connection.h"

#include <memory>

namespace rtest {

class TestAccountSet {
public:
    // Builds the system database and creates the account set (formal or
    // demonstration). Throws on any failure; a message box during creation
    // fails the test.
    static std::unique_ptr<TestAccountSet> create(db::Kind kind, bool demo = true);
    ~TestAccountSet();

    db::Kind kind() const { return m_params.kind; }
    const QString &programFolder() const { return m_home.path(); }
    // Connection to the account set (open).
    db::Connection &connection() { return m_main; }
    // Connection to the system database (open).
    db::Connection &system() { return m_zt; }
    const db::ConnectionParams &params() const { return m_params; }

private:
    TestAccountSet() = default;
    struct Home {
        QTemporaryDir dir;
        const QString &path() const { return m_path; }
        QString m_path;
    } m_home;
    std::unique_ptr<ScratchDatabase> m_scratch;
    db::ConnectionParams m_params;
    db::Connection m_zt;
    db::Connection m_main;
};

} // namespace rtest
