// Backup and restore of the connected account set, apart from their
// windows. SQLite: the online backup API, a consistent copy while other
// counters write; PostgreSQL: pg_dump and pg_restore with an argument list
// and the password in a pass file only this user can read.
#pragma once

#include "platform/db/Connection.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <stdexcept>

namespace zt {

class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A backup file name is one path component: no folder, not "." or "..".
bool isPlainFileName(const QString &name);
// The name proposed for a backup: account set + "(" + yyyyMMddhhmm + ").bak".
QString proposedBackupName(const QString &accountSet, const QDateTime &serverNow);

// Copies the account set of the open connection to `target`, first under a
// temporary name in the same folder that takes the target's name only after
// success. A backup never replaces a file it did not make: a target that
// exists is refused, before the copy and again when the name is taken.
// `record` (the backup log row) runs in the unit of work that puts the file
// in place, so the file and its record are both there or neither is.
// Throws BackupError or db::DbError.
void backupAccountSet(db::Connection &c, const QString &target, const std::function<void()> &record = {});

// Checks a backup file before a restore: SQLite quick_check, the options
// row and a version not newer than this program's; PostgreSQL pg_restore
// --list. Throws BackupError with the reason.
void checkBackupFile(db::Connection &c, const QString &file);

// Sessions of other clients on the PostgreSQL database (0 on SQLite).
int otherSessions(db::Connection &c);

// Replaces the data of the account set by the backup's and connects again.
// SQLite copies through the backup API into the live database (other
// connections stay valid); PostgreSQL refuses while other sessions use the
// database. Throws BackupError or db::DbError.
void restoreAccountSet(db::Connection &c, const QString &file);

} // namespace zt
