// The account set's tables and indexes, from the dictionary and the fixed
// ones a new account set gets, in an empty database of a benchmark.
#pragma once

#include "accountsets/AccountSetCreator.h"
#include "accountsets/Dictionary.h"
#include "accountsets/SystemDatabase.h"
#include "platform/db/Connection.h"

inline void createAccountSetTables(db::Connection &c)
{
    for (const zt::TableDef &t : zt::Dictionary::accountSet().tables()) {
        const zt::CreateStatements s = zt::createStatements(c.dialect(), t.tableName, t.columns);
        c.exec(s.createTable);
        for (const QString &after : s.after)
            c.exec(after);
        for (const zt::IndexDef &ix : t.indexes)
            c.exec(QStringLiteral("create index %1 on %2(%3)").arg(ix.name, t.tableName, ix.columns.join(QLatin1Char(','))));
    }
    // As the creator does: one the dictionary already holds is skipped.
    for (const QString &ix : zt::fixedIndexStatements()) {
        try {
            c.exec(ix);
        } catch (const db::DbError &) {
        }
    }
}
