// A program folder with its system database and one account set of either
// kind, built from the dictionary and seeds the programs carry.
//
// Creating an account set takes over a second, so each kind (formal or
// demonstration) is built once as a template and every create() clones it:
// a file copy on SQLite, CREATE DATABASE … TEMPLATE on PostgreSQL. The
// templates live in RAVELO_TEST_CACHE (the build's test-cache folder under
// CTest, else a folder under the temporary folder), are shared by the test
// processes of one executable under a file lock, and are rebuilt when the
// executable changes (it carries the creation code and the data).
// On PostgreSQL the clone is a database of its own, dropped with the object.
#pragma once

#include "TestDb.h"
#include "platform/db/Connection.h"

#include <functional>
#include <map>
#include <memory>

namespace rtest {

class TestAccountSet {
public:
    // A fresh account set (formal or demonstration) with its system
    // database. Throws on any failure; a message box while the template is
    // built fails the test.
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
    QString m_pgDatabase; // the clone, dropped on destruction
    db::ConnectionParams m_params;
    db::Connection m_zt;
    db::Connection m_main;
};

// One account set of each kind for all the tests of one suite (Suite is the
// suite's class; creating a set is the slow part): made on first use, with
// prepare run on it once, and dropped by clear() in TearDownTestSuite.
template <class Suite>
class SuiteAccountSets {
public:
    static TestAccountSet &get(db::Kind kind, bool demo = true, const std::function<void(TestAccountSet &)> &prepare = {})
    {
        std::unique_ptr<TestAccountSet> &s = sets()[kind];
        if (!s) {
            s = TestAccountSet::create(kind, demo);
            if (prepare)
                prepare(*s);
        }
        return *s;
    }
    static void clear() { sets().clear(); }

private:
    static std::map<db::Kind, std::unique_ptr<TestAccountSet>> &sets()
    {
        static std::map<db::Kind, std::unique_ptr<TestAccountSet>> s;
        return s;
    }
};

// The connection of a PostgreSQL set in libpq keyword form, for the worker
// processes of the race tests.
QString pgKeywords(const db::ConnectionParams &p);

} // namespace rtest
