/*
 * Creates and clears away what database tests need from the machine: scratch databases, roles, a
 * time zone, a umask. PostgreSQL work starts from pgServer(), which reads the environment at each
 * call, and creating or dropping a database goes through pgMaintenance() on a short-lived
 * connection. The scoped objects undo their effect in their destructors, where database errors are
 * swallowed so that clean-up can't end the test run.
 */
#include "TestDb.h"

#include "ScriptedDialogs.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QFile>
#include <ctime>
#include <sys/stat.h>

namespace rtest {

namespace {
// Every test that uses a database also refuses boxes inside its transactions.
const bool probeInstalled = [] {
    // Runs during static initialisation, so the probe is set before main() starts; the bool exists
    // only to trigger the lambda.
    ScriptedDialogs::transactionProbe() = [] { return db::Connection::openTransactions() > 0; };
    return true;
}();
} // namespace

std::optional<db::ConnectionParams> pgServer()
{
    const QString text = qEnvironmentVariable("RAVELO_TEST_PG");
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return db::ConnectionParams::fromPgKeywords(text);
}

bool onCi()
{
    const QString ci = qEnvironmentVariable("CI").toLower();
    return !ci.isEmpty() && ci != QLatin1String("0") && ci != QLatin1String("false");
}

// Looks only at whether the variable is set and does not connect, so an unreachable server shows
// up as a failing test, not a skipped one.
QString unavailableReason(db::Kind kind)
{
    if (kind == db::Kind::SQLite)
        return {};
    if (!pgServer())
        return QStringLiteral("RAVELO_TEST_PG is not set: PostgreSQL tests skipped");
    return {};
}

std::string kindName(const ::testing::TestParamInfo<db::Kind> &info)
{
    return info.param == db::Kind::PostgreSQL ? "PostgreSQL" : "SQLite";
}

TempHome::TempHome()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString ScratchDatabase::uniqueName(const QString &stem)
{
    // The process id separates parallel test processes and the counter separates calls within one,
    // as in "ravelo_t_4711_0".
    static QAtomicInteger<int> counter;
    return QStringLiteral("%1_%2_%3").arg(stem).arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
}

void pgMaintenance(const QString &sql)
{
    auto server = pgServer();
    if (!server)
        throw std::runtime_error("RAVELO_TEST_PG is not set");
    // Connects to the database named in RAVELO_TEST_PG, not the one being handled, since
    // PostgreSQL won't drop the database a session is connected to.
    db::Connection c;
    c.open(*server);
    c.exec(sql);
}

ScopedTimeZone::ScopedTimeZone(const char *zone)
{
    // An unset TZ leaves m_previous without a value, so the destructor removes the variable again
    // instead of setting it to an empty one.
    if (qEnvironmentVariableIsSet("TZ"))
        m_previous = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_previous)
        qputenv("TZ", *m_previous);
    else
        qunsetenv("TZ");
    tzset();
}

int fileMode(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

ScopedUmask::ScopedUmask() : m_previous(::umask(022))
{
}

ScopedUmask::~ScopedUmask()
{
    ::umask(mode_t(m_previous));
}

void waitUntilBlocked(const db::ConnectionParams &p, int sessions)
{
    if (p.kind == db::Kind::SQLite) {
        QThread::msleep(300);
        return;
    }
    db::Connection watcher;
    watcher.open(p);
    // Polls 100 times at 50 ms, about 5 seconds. Running out records a failure but does not stop
    // the caller.
    for (int i = 0; i < 100; ++i) {
        const int waiting = watcher.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname=? and wait_event_type='Lock'"),
                                           {p.database})
                                .toInt();
        if (waiting >= sessions)
            return;
        QThread::msleep(50);
    }
    ADD_FAILURE() << "no session came to wait for a lock";
}

ScratchDatabase::ScratchDatabase(db::Kind kind)
{
    if (kind == db::Kind::SQLite) {
        m_params.kind = db::Kind::SQLite;
        m_params.file = m_dir.filePath(QStringLiteral("scratch.db"));
        return;
    }
    auto server = pgServer();
    if (!server)
        throw std::runtime_error("RAVELO_TEST_PG is not set");
    m_params = *server;
    m_params.database = uniqueName(QStringLiteral("ravelo_t"));
    pgMaintenance(QStringLiteral("CREATE DATABASE ") + m_params.database);
}

DroppedRoles::~DroppedRoles()
{
    for (const QString &r : m_roles) {
        try {
            // PostgreSQL refuses to drop a role that still owns objects or holds privileges, so
            // those go first. The try sits inside the loop so that one failing role doesn't keep
            // the rest.
            m_c.exec(QStringLiteral("drop owned by ") + r);
            m_c.exec(QStringLiteral("drop role ") + r);
        } catch (const std::exception &) {
        }
    }
}

ScratchDatabase::~ScratchDatabase()
{
    if (m_params.kind != db::Kind::PostgreSQL)
        return;
    try {
        pgMaintenance(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_params.database));
    } catch (...) {
    }
}

} // namespace rtest
