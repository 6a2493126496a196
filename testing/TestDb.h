// Databases for tests: a scratch database of either kind (an SQLite file in
// a temporary folder, or a PostgreSQL database created for the test and
// dropped afterwards on the server named by RAVELO_TEST_PG).
#pragma once

#include "platform/db/Connection.h"
#include "QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace rtest {

// The PostgreSQL server for tests, from RAVELO_TEST_PG; none when unset.
std::optional<db::ConnectionParams> pgServer();
// Why a kind cannot be tested here (empty when it can).
QString unavailableReason(db::Kind kind);
// True on CI (the CI variable set): missing servers fail instead of skip.
bool onCi();

std::string kindName(const ::testing::TestParamInfo<db::Kind> &info);

// Skips (or, on CI, fails) a test of a kind that this machine cannot run.
#define RAVELO_REQUIRE_KIND(kind)                                                                \
    do {                                                                                         \
        const QString why_ = ::rtest::unavailableReason(kind);                                   \
        if (!why_.isEmpty()) {                                                                   \
            if (::rtest::onCi())                                                                 \
                FAIL() << why_.toStdString();                                                    \
            GTEST_SKIP() << why_.toStdString();                                                  \
        }                                                                                        \
    } while (0)

// A temporary program folder.
class TempHome {
public:
    TempHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};

// An empty database of one kind, removed when the object goes.
class ScratchDatabase {
public:
    explicit ScratchDatabase(db::Kind kind);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    db::Kind kind() const { return m_params.kind; }
    const db::ConnectionParams &params() const { return m_params; }
    // A PostgreSQL database name unique to this process.
    static QString uniqueName(const QString &stem);

private:
    QTemporaryDir m_dir;
    db::ConnectionParams m_params;
};

// PostgreSQL roles a test made, dropped with what they own or were granted
// in the connection's database when the object goes (errors ignored).
class DroppedRoles {
public:
    DroppedRoles(db::Connection &c, QStringList roles) : m_c(c), m_roles(std::move(roles)) {}
    ~DroppedRoles();
    DroppedRoles(const DroppedRoles &) = delete;
    DroppedRoles &operator=(const DroppedRoles &) = delete;

private:
    db::Connection &m_c;
    QStringList m_roles;
};

// Runs the process in another time zone (TZ) for its lifetime.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::optional<QByteArray> m_previous;
};

// The permission bits of a file (0600 as 0600), -1 when it is missing.
int fileMode(const QString &path);

// Creates files under the usual umask 022 for its lifetime, so a test shows
// the mode the program asks for rather than the one the runner allows.
class ScopedUmask {
public:
    ScopedUmask();
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    unsigned m_previous;
};

// A test run once per kind on a fresh scratch database with connection c open.
class KindTest : public ::testing::TestWithParam<db::Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        scratch = std::make_unique<ScratchDatabase>(GetParam());
        c.open(scratch->params());
    }
    std::unique_ptr<ScratchDatabase> scratch;
    db::Connection c;
};

// Runs a statement on the server's maintenance database (PostgreSQL).
void pgMaintenance(const QString &sql);

// Waits (up to a few seconds) until `sessions` sessions of the database wait
// for a lock another holds. PostgreSQL shows who waits; on SQLite a short
// pause lets the other session reach its busy wait.
void waitUntilBlocked(const db::ConnectionParams &p, int sessions);

} // namespace rtest
