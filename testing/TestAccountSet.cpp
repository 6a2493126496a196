/*
 * Gives each caller an account set of its own by cloning a template kept in a cache folder.
 * create() takes a file lock, has ensureTemplate() check or rebuild the template, and copies the
 * files while still holding the lock; a PostgreSQL database is cloned after the lock is released.
 * A stamp file, written last, marks a template as complete and ties it to the executable that
 * built it. The resulting object owns its temporary folder, its two connections and its cloned
 * database, and releases them on destruction.
 */
#include "TestAccountSet.h"

#include "ScriptedDialogs.h"
#include "accountsets/AccountSetCreator.h"
#include "accountsets/SystemDatabase.h"
#include "core/FieldCaptions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

namespace rtest {

namespace {

const QString AccountSetFile = QStringLiteral("Test.db");

QString cacheFolder()
{
    QString folder = qEnvironmentVariable("RAVELO_TEST_CACHE");
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("ravelo-test-cache"));
    QDir().mkpath(folder);
    return folder;
}

// What a template was built by: this executable as it is now.
QString buildKey()
{
    // Path, size and modification time joined by '|': relinking the executable changes the time,
    // so the old stamp no longer matches.
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return QStringLiteral("%1|%2|%3").arg(exe.absoluteFilePath()).arg(exe.size()).arg(exe.lastModified().toMSecsSinceEpoch());
}

// Twelve hex digits keep a database name short and usable in SQL without quotes: "ravelo_tpl_"
// plus the hash is 23 characters, well under PostgreSQL's limit of 63 bytes.
QString shortHash(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// A missing or unreadable stamp reads as empty, which can't equal a build key because that
// contains '|'. The template is then rebuilt.
QString readStamp(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeStamp(const QString &file, const QString &key)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(key.toUtf8()) < 0)
        throw std::runtime_error("cannot write the template stamp");
}

void copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy() refuses to overwrite, so an existing target has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString());
    // QFile::copy() carries over the source's permissions; the clone must be writable for its
    // owner whatever the template's mode is.
    QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Needs RAVELO_TEST_PG to be set, which RAVELO_REQUIRE_KIND checks for. The same holds for the
// other PostgreSQL paths here that dereference pgServer().
bool pgDatabaseExists(const QString &name)
{
    db::Connection c;
    c.open(*pgServer());
    return c.scalar(QStringLiteral("select count(*) from pg_database where datname=?"), {name}).toInt() > 0;
}

// One template: its program folder (system database, and the SQLite
// account set in DATA/) and, for PostgreSQL, its database.
struct Template {
    QString home;
    QString pgDatabase;
};

// Builds the template of the kind unless a valid one is there. Called with
// the cache lock held.
Template ensureTemplate(db::Kind kind, bool demo)
{
    const QString key = buildKey();
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString name = QStringLiteral("%1-%2-%3").arg(exe, kind == db::Kind::PostgreSQL ? QStringLiteral("pg") : QStringLiteral("sqlite"),
                                                  demo ? QStringLiteral("demo") : QStringLiteral("formal"));
    Template t;
    if (kind == db::Kind::PostgreSQL) {
        const db::ConnectionParams server = *pgServer();
        // One template database per executable, kind and server.
        t.pgDatabase = QStringLiteral("ravelo_tpl_") + shortHash(name + server.host + QString::number(server.port));
        // The folder name carries the database name too, so each server has its own folder and
        // stamp, and a stamp made for one server never vouches for a template on another.
        name += QLatin1Char('-') + t.pgDatabase;
    }
    t.home = QDir(cacheFolder()).filePath(name);
    const QString stamp = t.home + QStringLiteral(".stamp");
    // The stamp alone is not enough: the files may have been deleted, or the PostgreSQL database
    // dropped, since it was written.
    const bool valid = readStamp(stamp) == key && QFile::exists(zt::systemDatabaseFile(t.home))
                       && (kind == db::Kind::PostgreSQL ? pgDatabaseExists(t.pgDatabase)
                                                        : QFile::exists(zt::completeFileName(t.home, AccountSetFile)));
    if (valid)
        return t;

    // The stamp goes first and comes back last. A build that throws or is killed halfway leaves no
    // stamp, so the next caller starts over instead of cloning a partial template.
    QFile::remove(stamp);
    QDir(t.home).removeRecursively();
    QDir().mkpath(t.home);
    zt::buildSystemDatabase(zt::systemDatabaseFile(t.home));
    db::Connection zt, main;
    zt.open(zt::systemDatabaseParams(t.home));
    ScopedScriptedDialogs quiet; // creation must not ask anything
    zt::AccountSetCreator creator(main, zt, t.home);
    db::ConnectionParams params;
    if (kind == db::Kind::PostgreSQL) {
        // A failed earlier build may have left the database behind; FORCE also ends sessions still
        // connected to it, which would otherwise block the drop.
        pgMaintenance(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(t.pgDatabase));
        pgMaintenance(QStringLiteral("CREATE DATABASE ") + t.pgDatabase);
        params = *pgServer();
        params.database = t.pgDatabase;
    } else {
        params.kind = db::Kind::SQLite;
        params.file = zt::completeFileName(t.home, AccountSetFile);
        zt::RegistryRow row;
        row.dbName1 = AccountSetFile;
        if (!creator.CreateAccessDB(row))
            throw std::runtime_error("cannot create the SQLite account set");
    }
    // The creator was given this connection unopened, because the database it belongs to did not
    // exist yet. It must be open before CreateTable() and InputData() run.
    main.open(params);
    if (!creator.CreateTable() || !creator.InputData(demo))
        throw std::runtime_error("account-set creation failed");
    // Closed before anything copies the template (SQLite folds its log back
    // into the file; PostgreSQL refuses a template with sessions).
    main.close();
    zt.close();
    writeStamp(stamp, key);
    return t;
}

// CREATE DATABASE … TEMPLATE fails while another session is on the
// template for a moment (a clone of another process does not count).
void clonePgDatabase(const QString &templateName, const QString &name)
{
    for (int attempt = 0;; ++attempt) {
        try {
            pgMaintenance(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, templateName));
            return;
        } catch (const db::DbError &e) {
            // 55006 is PostgreSQL's "object in use". Other errors are rethrown at once; this one
            // is retried after 20 ms up to 50 times, so the wait adds up to about a second before
            // the 51st failure is passed on.
            if (e.sqlState() != QLatin1String("55006") || attempt >= 50)
                throw;
            QThread::msleep(20);
        }
    }
}

} // namespace

std::unique_ptr<TestAccountSet> TestAccountSet::create(db::Kind kind, bool demo)
{
    std::unique_ptr<TestAccountSet> s(new TestAccountSet);
    // programFolder() returns a reference, but QTemporaryDir::path() returns a temporary string,
    // so the path is stored once here.
    s->m_home.m_path = s->m_home.dir.path();
    Template t;
    {
        // The lock covers both the build and the file copies: without it, another process could
        // delete the template folder while it is being copied. It is released at the end of this
        // block.
        QLockFile lock(QDir(cacheFolder()).filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(".lock")));
        // A dead holder is recognised by its process id; a live one may build
        // for a while on a loaded machine.
        lock.setStaleLockTime(10 * 60 * 1000);
        if (!lock.lock())
            throw std::runtime_error("cannot take the template lock");
        t = ensureTemplate(kind, demo);
        copyFile(zt::systemDatabaseFile(t.home), zt::systemDatabaseFile(s->m_home.path()));
        if (kind == db::Kind::SQLite)
            copyFile(zt::completeFileName(t.home, AccountSetFile), zt::completeFileName(s->m_home.path(), AccountSetFile));
    }
    if (kind == db::Kind::PostgreSQL) {
        // Stored before the clone is attempted, so if a later step throws, the destructor still
        // drops the database; IF EXISTS covers the case where it was never created.
        s->m_pgDatabase = ScratchDatabase::uniqueName(QStringLiteral("ravelo_as"));
        clonePgDatabase(t.pgDatabase, s->m_pgDatabase);
        s->m_params = *pgServer();
        s->m_params.database = s->m_pgDatabase;
    } else {
        s->m_params.kind = db::Kind::SQLite;
        s->m_params.file = zt::completeFileName(s->m_home.path(), AccountSetFile);
    }
    s->m_zt.open(zt::systemDatabaseParams(s->m_home.path()));
    s->m_main.open(s->m_params);
    core::InstallFieldCaptions(s->m_main);
    return s;
}

TestAccountSet::~TestAccountSet()
{
    m_main.close();
    m_zt.close();
    if (m_pgDatabase.isEmpty())
        return;
    // An exception leaving a destructor would end the test process, so a failed drop is swallowed
    // and the database stays on the server.
    try {
        pgMaintenance(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
    } catch (...) {
    }
}

QString pgKeywords(const db::ConnectionParams &p)
{
    // An empty password is written as '' because libpq skips blanks after '=': "password=
    // dbname=x" would take "dbname=x" as the password.
    return QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
        .arg(p.host)
        .arg(p.port)
        .arg(p.user, p.password.isEmpty() ? QStringLiteral("''") : p.password, p.database);
}

} // namespace rtest
