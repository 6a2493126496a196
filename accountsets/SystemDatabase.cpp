/*
 * Turns dictionary table definitions into CREATE TABLE text and uses it to build and fill the
 * SQLite system database. buildSystemDatabase() opens the file, creates the tables and indexes of
 * one dictionary in a transaction, then hands the same connection to loadDictionaryRows(), which
 * writes a second dictionary into TB_ZB, TB_MX and TB_SY as plain rows. Those three tables must
 * therefore come from the first dictionary. loadDictionaryRows() also works alone on an open
 * database, since it empties the tables before it fills them.
 */
#include "SystemDatabase.h"

#include "platform/db/Transaction.h"

#include <QDir>
#include <QFileInfo>

namespace zt {

// A column that takes no NULL also becomes part of the primary key, in list order, so allowNull
// decides both. Each column piece ends in a comma, which the closing constraint clause relies on.
CreateStatements createStatements(const db::Dialect &d, const QString &table, const std::vector<ColumnDef> &columns)
{
    CreateStatements out;
    QString sql = QStringLiteral("create table ") + d.quoteIdent(table) + QLatin1Char('(');
    QStringList keys;
    for (const ColumnDef &c : columns) {
        const QString name = d.quoteIdent(c.mc);
        const bool identity = c.lx.compare(QLatin1String("identity"), Qt::CaseInsensitive) == 0;
        sql += name + QLatin1Char(' ') + d.columnType(c.lx, c.kd, c.xsw);
        if (c.allowNull) {
            // The trigger runs after the insert, when the new row still holds NULL and max()
            // passes over it: with 1, 2 and 5 present the row gets 6, and in an empty table
            // coalesce gives 0+1=1.
            if (identity) {
                // Identity columns number themselves; a null clause would contradict that.
                if (d.kind() == db::Kind::SQLite)
                    out.after << QStringLiteral("create trigger %1_%2_NUMBER after insert on %1 when NEW.%2 is null "
                                                "begin update %1 set %2=(select coalesce(max(%2),0)+1 from %1) "
                                                "where rowid=NEW.rowid; end")
                                     .arg(table, name);
            } else if (c.mr.isEmpty()) {
                sql += QStringLiteral(" null");
            } else if (c.mr == QLatin1String("@@datetime")) {
                sql += QLatin1Char(' ') + d.defaultNow();
            } else {
                // Copied into the statement as written, so mr has to be a complete clause, not a
                // bare value.
                sql += QLatin1Char(' ') + c.mr;
            }
            sql += QLatin1Char(',');
        } else {
            sql += QStringLiteral(" not null,");
            keys << name;
        }
    }
    // Without a key column the clause is empty and the server refuses the
    // statement, which the creation reports; every table needs a key.
    sql += QStringLiteral("constraint ") + table + QStringLiteral("_INDEX PRIMARY KEY(") + keys.join(QLatin1Char(','))
        + QStringLiteral("))");
    out.createTable = sql;
    return out;
}

QString systemDatabaseFile(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("data/zt.db"));
}

db::ConnectionParams systemDatabaseParams(const QString &programFolder)
{
    db::ConnectionParams p;
    p.kind = db::Kind::SQLite;
    p.file = systemDatabaseFile(programFolder);
    return p;
}

void loadDictionaryRows(db::Connection &zt, const Dictionary &accountTables)
{
    // Deleting and refilling share one transaction, so a failure half way leaves the former rows
    // in place.
    db::runInTransaction(zt, [&] {
        zt.exec(QStringLiteral("delete from TB_ZB"));
        zt.exec(QStringLiteral("delete from TB_MX"));
        zt.exec(QStringLiteral("delete from TB_SY"));
        QSqlQuery zb = zt.prepare(QStringLiteral("insert into TB_ZB(ID,TableName,DisplayName,IsType,IsUse,IsExecute,IsEnd,"
                                                 "UpDownFlag,BillName) values(?,?,?,?,?,?,?,?,?)"));
        QSqlQuery mx = zt.prepare(QStringLiteral("insert into TB_MX(TableName,XH,MC,LX,KD,XSW,AllowNull,MR,Detail) "
                                                 "values(?,?,?,?,?,?,?,?,?)"));
        QSqlQuery sy = zt.prepare(QStringLiteral("insert into TB_SY(TableName,XH,MC,FieldList,IsUnique) values(?,?,?,?,?)"));
        for (const TableDef &t : accountTables.tables()) {
            zt.execPrepared(zb, {t.id, t.tableName, t.displayName, t.isType, t.isUse, t.isExecute, t.isEnd,
                                 t.upDownFlag, t.billName});
            for (const ColumnDef &c : t.columns)
                zt.execPrepared(mx, {t.tableName, c.xh, c.mc, c.lx, c.kd, c.xsw,
                                     c.allowNull ? QStringLiteral("T") : QStringLiteral("F"), c.mr, c.detail});
            // XH restarts at 1 for each table: its third index gets 3.
            int xh = 0;
            for (const IndexDef &ix : t.indexes)
                zt.execPrepared(sy, {t.tableName, ++xh, ix.name, ix.columns.join(QLatin1Char(',')),
                                     ix.unique ? QStringLiteral("T") : QStringLiteral("F")});
        }
    });
}

void buildSystemDatabase(const QString &file, const Dictionary &accountTables, const Dictionary &systemTables)
{
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(file).absolutePath());
    db::Connection zt;
    db::ConnectionParams p;
    p.kind = db::Kind::SQLite;
    p.file = file;
    zt.open(p);
    // The tables are committed here before loadDictionaryRows() starts its own transaction on
    // them.
    db::runInTransaction(zt, [&] {
        for (const TableDef &t : systemTables.tables()) {
            const CreateStatements s = createStatements(zt.dialect(), t.tableName, t.columns);
            zt.exec(s.createTable);
            // The triggers name the table, so they can only be created after it.
            for (const QString &a : s.after)
                zt.exec(a);
            for (const IndexDef &ix : t.indexes)
                zt.exec(QStringLiteral("create %1index %2 on %3(%4)")
                            .arg(ix.unique ? QStringLiteral("unique ") : QString(), ix.name, t.tableName,
                                 ix.columns.join(QLatin1Char(','))));
        }
    });
    loadDictionaryRows(zt, accountTables);
}

} // namespace zt
