#include "Backup.h"

#include "core/DMForm.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace zt {

namespace {

BackupError targetExists(const QString &target)
{
    return BackupError(QStringLiteral("备份文件[") + target + QStringLiteral("]已经存在，请换一个文件名！"));
}

// A name of its own beside the target, so two backups at once never share
// their unfinished file.
QString temporaryName(const QString &target)
{
    QTemporaryFile f(target + QStringLiteral(".XXXXXX.part"));
    f.setAutoRemove(false);
    if (!f.open())
        throw BackupError(QStringLiteral("无法写入文件[") + target + QStringLiteral("]"));
    return f.fileName();
}

// Gives the finished file the target's name unless that name is taken.
void placeTarget(const QString &temporary, const QString &target)
{
    const QByteArray from = QFile::encodeName(temporary), to = QFile::encodeName(target);
    int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace rename: a hard link fails
        // the same way on a taken name.
        rc = ::link(from.constData(), to.constData());
        if (rc == 0)
            ::unlink(from.constData());
    }
    if (rc != 0) {
        const bool taken = errno == EEXIST;
        QFile::remove(temporary);
        if (taken)
            throw targetExists(target);
        throw BackupError(QStringLiteral("无法写入文件[") + target + QStringLiteral("]"));
    }
}

// ---- SQLite ----

struct SqliteHandle {
    sqlite3 *h = nullptr;
    ~SqliteHandle() { sqlite3_close_v2(h); }
    QString error() const { return h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory"); }
};

void openSqlite(SqliteHandle &s, const QString &file, int flags)
{
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &s.h, flags, nullptr) != SQLITE_OK)
        throw BackupError(s.error());
    sqlite3_busy_timeout(s.h, 30000);
}

// Copies every page of `from` into `to` in one step, so the copy is one
// consistent state of the source even while other connections write.
void sqliteCopy(const QString &from, bool fromReadOnly, const QString &to)
{
    SqliteHandle src, dst;
    openSqlite(src, from, fromReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    openSqlite(dst, to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup *b = sqlite3_backup_init(dst.h, "main", src.h, "main");
    if (!b)
        throw BackupError(dst.error());
    int rc = SQLITE_OK;
    for (int attempt = 0;; ++attempt) {
        rc = sqlite3_backup_step(b, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && attempt < 600) {
            sqlite3_sleep(50);
            continue;
        }
        break;
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw BackupError(QString::fromUtf8(sqlite3_errstr(rc)));
    // A copy of a live database carries its log mode; a backup file is one
    // file, with no log beside it once opened.
    if (!fromReadOnly)
        sqlite3_exec(dst.h, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
}

QString sqliteText(SqliteHandle &s, const char *sql, bool &ok)
{
    sqlite3_stmt *st = nullptr;
    ok = false;
    if (sqlite3_prepare_v2(s.h, sql, -1, &st, nullptr) != SQLITE_OK)
        return s.error();
    QString out;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        ok = true;
        if (const unsigned char *t = sqlite3_column_text(st, 0))
            out = QString::fromUtf8(reinterpret_cast<const char *>(t));
    } else if (rc == SQLITE_DONE) {
        ok = true;
    } else {
        out = s.error();
    }
    sqlite3_finalize(st);
    return out;
}

// A data version newer than the program's cannot be restored: the program
// would not know its tables.
void checkVersion(const QString &version)
{
    if (version > ProgramVersion())
        throw BackupError(QStringLiteral("备份文件的数据版本[") + version + QStringLiteral("]比本程序的数据版本[") + ProgramVersion()
                          + QStringLiteral("]新，不能恢复！"));
}

BackupError notAnAccountSet(const QString &file)
{
    return BackupError(QStringLiteral("备份文件[") + file + QStringLiteral("]不是账套的备份文件！"));
}

void checkSqliteFile(const QString &file)
{
    SqliteHandle s;
    openSqlite(s, file, SQLITE_OPEN_READONLY);
    bool ok = false;
    const QString check = sqliteText(s, "pragma quick_check", ok);
    if (!ok || check != QLatin1String("ok"))
        throw BackupError(QStringLiteral("备份文件[") + file + QStringLiteral("]已损坏或不是数据库文件：") + check);
    const QString version = sqliteText(s, "select SoftVersion from GG_XTBL", ok);
    if (!ok)
        throw notAnAccountSet(file);
    checkVersion(version);
}

// ---- PostgreSQL tools ----

QString escapePass(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return out;
}

QStringList connectionArguments(const db::ConnectionParams &p)
{
    return {QStringLiteral("--host"), p.host, QStringLiteral("--port"), QString::number(p.port), QStringLiteral("--username"),
            p.user, QStringLiteral("--no-password")};
}

// Runs a client tool with the password in a pass file only this user can
// read; empty text on success, else the tool's own message. The tool's
// output goes to `output` when given.
QString runTool(const QString &program, const QStringList &args, const db::ConnectionParams &p,
                QByteArray *output = nullptr)
{
    QTemporaryFile pass(QDir::temp().filePath(QStringLiteral("ravelo-pass-XXXXXX")));
    if (!pass.open())
        return QStringLiteral("无法建立临时文件");
    pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    pass.write((QStringLiteral("*:*:*:") + escapePass(p.user) + QLatin1Char(':') + escapePass(p.password) + QLatin1Char('\n')).toUtf8());
    pass.flush();
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PGPASSWORD"));
    env.insert(QStringLiteral("PGPASSFILE"), pass.fileName());
    // The tools reach the server as the set's own connection does: over TLS
    // away from this machine, never falling back to plain text.
    if (!p.sslMode.isEmpty())
        env.insert(QStringLiteral("PGSSLMODE"), p.sslMode);
    proc.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&proc, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    proc.start(program, args);
    // The window keeps painting while the tool works.
    if (proc.state() != QProcess::NotRunning)
        loop.exec();
    if (proc.state() != QProcess::NotRunning)
        proc.waitForFinished(-1);
    if (proc.error() == QProcess::FailedToStart)
        return QStringLiteral("无法运行程序[") + program + QStringLiteral("]");
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        const QString err = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed();
        return err.isEmpty() ? QStringLiteral("程序[%1]返回%2").arg(program).arg(proc.exitCode()) : err;
    }
    if (output)
        *output = proc.readAllStandardOutput();
    return {};
}

// One field of COPY's text form: \N is null (empty here), a backslash
// escapes the next character (\t, \n and \r their control characters).
QString copyField(const QByteArray &field)
{
    if (field == "\\N")
        return {};
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        char ch = field.at(i);
        if (ch == '\\' && i + 1 < field.size()) {
            ch = field.at(++i);
            ch = ch == 't' ? '\t' : ch == 'n' ? '\n' : ch == 'r' ? '\r' : ch;
        }
        out += ch;
    }
    return QString::fromUtf8(out);
}

// The value of `column` in the first row of `table` in a plain script that
// pg_restore wrote; false when the script holds no data of the table.
bool copiedValue(const QByteArray &script, const QString &table, const QString &column, QString &value)
{
    const QList<QByteArray> lines = script.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (!line.startsWith("COPY "))
            continue;
        // COPY schema.table (a, b, "c") FROM stdin;
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        QString name = QString::fromUtf8(line.mid(5, open - 5)).trimmed().remove(QLatin1Char('"'));
        name = name.section(QLatin1Char('.'), -1);
        if (name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        const QStringList columns = QString::fromUtf8(line.mid(open + 1, close - open - 1)).split(QLatin1Char(','));
        qsizetype at = -1;
        for (qsizetype c = 0; c < columns.size(); ++c)
            if (QString(columns.at(c)).trimmed().remove(QLatin1Char('"')).compare(column, Qt::CaseInsensitive) == 0)
                at = c;
        value.clear();
        if (at < 0 || i + 1 >= lines.size() || lines.at(i + 1) == "\\.")
            return true; // the table without that column or rows
        const QList<QByteArray> fields = lines.at(i + 1).split('\t');
        if (at < fields.size())
            value = copyField(fields.at(at));
        return true;
    }
    return false;
}

} // namespace

bool isPlainFileName(const QString &name)
{
    const QString n = name.trimmed();
    return !n.isEmpty() && n != QLatin1String(".") && n != QLatin1String("..") && !n.contains(QLatin1Char('/'))
           && !n.contains(QLatin1Char('\\')) && !n.contains(QChar(0));
}

QString proposedBackupName(const QString &accountSet, const QDateTime &serverNow)
{
    return accountSet + QLatin1Char('(') + serverNow.toString(QStringLiteral("yyyyMMddHHmm")) + QStringLiteral(").bak");
}

void backupAccountSet(db::Connection &c, const QString &target, const std::function<void()> &record)
{
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        throw targetExists(target);
    const QString temporary = temporaryName(target);
    const db::ConnectionParams &p = c.params();
    if (c.kind() == db::Kind::SQLite) {
        try {
            sqliteCopy(p.file, false, temporary);
        } catch (...) {
            QFile::remove(temporary);
            throw;
        }
    } else {
        const QString err = runTool(QStringLiteral("pg_dump"),
                                    connectionArguments(p) + QStringList{QStringLiteral("--format=custom"), QStringLiteral("--file"),
                                                                         temporary, QStringLiteral("--dbname"), p.database},
                                    p);
        if (!err.isEmpty()) {
            QFile::remove(temporary);
            throw BackupError(err);
        }
    }
    bool placed = false;
    try {
        db::runInTransaction(c, [&] {
            if (record)
                record();
            placeTarget(temporary, target);
            placed = true;
        });
    } catch (...) {
        // The file is this run's own: it goes with the failed record.
        if (placed)
            QFile::remove(target);
        else
            QFile::remove(temporary);
        throw;
    }
}

void checkBackupFile(db::Connection &c, const QString &file)
{
    if (c.kind() == db::Kind::SQLite) {
        checkSqliteFile(file);
        return;
    }
    QString err = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, c.params());
    if (!err.isEmpty())
        throw BackupError(QStringLiteral("备份文件[") + file + QStringLiteral("]无法读取：") + err);
    // The options row as the dump holds it, written out as a script only.
    QByteArray script;
    err = runTool(QStringLiteral("pg_restore"),
                  {QStringLiteral("--data-only"), QStringLiteral("--table=gg_xtbl"), QStringLiteral("--file=-"), file}, c.params(),
                  &script);
    if (!err.isEmpty())
        throw BackupError(QStringLiteral("备份文件[") + file + QStringLiteral("]无法读取：") + err);
    QString version;
    if (!copiedValue(script, QStringLiteral("GG_XTBL"), QStringLiteral("SoftVersion"), version))
        throw notAnAccountSet(file);
    checkVersion(version);
}

int otherSessions(db::Connection &c)
{
    if (c.kind() != db::Kind::PostgreSQL)
        return 0;
    return c.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() "
                                   "and pid<>pg_backend_pid()"))
        .toInt();
}

void restoreAccountSet(db::Connection &c, const QString &file)
{
    checkBackupFile(c, file);
    const db::ConnectionParams p = c.params();
    if (c.kind() == db::Kind::PostgreSQL) {
        const int others = otherSessions(c);
        if (others > 0)
            throw BackupError(QStringLiteral("还有%1个其他连接正在使用数据库[%2]，请让其他用户退出后再恢复！").arg(others).arg(p.database));
    }
    c.close();
    QString err;
    if (p.kind == db::Kind::SQLite) {
        try {
            sqliteCopy(file, true, p.file);
        } catch (const BackupError &e) {
            err = e.message();
        }
    } else {
        err = runTool(QStringLiteral("pg_restore"),
                      connectionArguments(p) + QStringList{QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                                           QStringLiteral("--single-transaction"), QStringLiteral("--no-owner"),
                                                           QStringLiteral("--exit-on-error"), QStringLiteral("--dbname"),
                                                           p.database, file},
                      p);
    }
    c.open(p);
    if (!err.isEmpty())
        throw BackupError(err);
}

} // namespace zt
