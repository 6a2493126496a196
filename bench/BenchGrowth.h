// Ten times a benchmark's rows, in its own database, to show that no step
// of a path grows faster than its raw query's.
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include <utility>
#include <vector>

// The same data at ten times its rows: nine more copies of every row of the
// tables, the named columns (keys, and the codes that point at copied rows)
// of each copy suffixed "-1" … "-9". Rows whose first named column holds a
// "-" already are copies and are not copied again.
inline void growTenfold(db::Connection &c, const std::vector<std::pair<QString, QStringList>> &tables)
{
    for (const auto &[table, suffixed] : tables) {
        const QStringList columns = c.columnNames(table);
        for (int copy = 1; copy <= 9; ++copy) {
            QStringList select;
            QVariantList params;
            for (const QString &col : columns) {
                if (suffixed.contains(col, Qt::CaseInsensitive)) {
                    select << col + QStringLiteral("||?");
                    params << QStringLiteral("-%1").arg(copy);
                } else {
                    select << col;
                }
            }
            db::runInTransaction(c, [&] {
                c.exec(QStringLiteral("insert into %1(%2) select %3 from %1 where %4 not like '%-%'")
                           .arg(table, columns.join(QLatin1Char(',')), select.join(QLatin1Char(',')), suffixed.front()),
                       params);
            });
        }
    }
    c.exec(QStringLiteral("analyze"));
}

// A copy of the connection's database in `file`, opened on `copy`: the copy
// grows tenfold while the original keeps the program's size, so both sizes
// are measured in one run.
inline void openCopy(db::Connection &c, const QString &file, db::Connection &copy)
{
    c.exec(QStringLiteral("vacuum into ?"), {file});
    db::ConnectionParams p;
    p.file = file;
    copy.open(p);
}
