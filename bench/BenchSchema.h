// The account set's tables and indexes, from the dictionary and the fixed
// ones a new account set gets, in an empty database of a benchmark.
#pragma once

#include "accountsets/AccountSetCreator.h"
#include "accountsets/Dictionary.h"
#include "accountsets/SystemDatabase.h"
#include "platform/db/Connection.h"

#include <QRegularExpression>

// The named tables of the dictionary with their indexes.
inline void createDictionaryTables(db::Connection &c, const QStringList &names)
{
    for (const QString &name : names) {
        const zt::TableDef *t = zt::Dictionary::accountSet().table(name);
        const zt::CreateStatements s = zt::createStatements(c.dialect(), t->tableName, t->columns);
        c.exec(s.createTable);
        for (const QString &after : s.after)
            c.exec(after);
        for (const zt::IndexDef &ix : t->indexes)
            c.exec(QStringLiteral("create index %1 on %2(%3)").arg(ix.name, t->tableName, ix.columns.join(QLatin1Char(','))));
    }
}

inline void createAccountSetTables(db::Connection &c)
{
    const zt::Dictionary &d = zt::Dictionary::accountSet();
    QStringList names;
    for (const zt::TableDef &t : d.tables())
        names << t.tableName;
    createDictionaryTables(c, names);
    // As the creator does, but inside the caller's unit: a fixed index whose
    // table the dictionary lacks, or that it makes itself, is not made.
    static const QRegularExpression fixed(QStringLiteral("index\\s+(\\S+)\\s+on\\s+(\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const QString &ix : zt::fixedIndexStatements()) {
        const QRegularExpressionMatch m = fixed.match(ix);
        const zt::TableDef *t = m.hasMatch() ? d.table(m.captured(2)) : nullptr;
        if (!t)
            continue;
        bool made = false;
        for (const zt::IndexDef &own : t->indexes)
            made = made || own.name.compare(m.captured(1), Qt::CaseInsensitive) == 0;
        if (!made)
            c.exec(ix);
    }
}

