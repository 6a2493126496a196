// The system database data/zt.db: account-set registry GG_ZT, remembered
// logins GG_DL and the data dictionary TB_ZB/TB_MX (with the index list
// TB_SY), built from the dictionary files the programs carry.
#pragma once

#include "Dictionary.h"
#include "platform/db/Connection.h"

namespace zt {

// CREATE TABLE text of a dictionary table for a dialect (the same text the
// account-set creation builds from TB_MX), plus the statements that must
// follow it (SQLite numbering triggers for identity columns that are no key).
struct CreateStatements {
    QString createTable;
    QStringList after;
};
CreateStatements createStatements(const db::Dialect &d, const QString &table, const std::vector<ColumnDef> &columns);

// Builds the system database file from the carried dictionary (the file
// must not exist yet or be empty). Throws db::DbError on failure.
void buildSystemDatabase(const QString &file, const Dictionary &accountTables = Dictionary::accountSet(),
                         const Dictionary &systemTables = Dictionary::systemDatabase());

// Rewrites TB_ZB, TB_MX and TB_SY of an open system database from a dictionary.
void loadDictionaryRows(db::Connection &zt, const Dictionary &accountTables);

db::ConnectionParams systemDatabaseParams(const QString &programFolder);
QString systemDatabaseFile(const QString &programFolder);

} // namespace zt
