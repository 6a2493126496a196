#include "Upgrade.h"

#include "AccountSetCreator.h"
#include "SystemDatabase.h"
#include "core/DMForm.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace zt {

namespace {

QString lower(const QString &s)
{
    return s.toLower();
}

// "already exists" of the dialect: a line that adds what is there already
// changes nothing, so the run goes on.
bool alreadyExists(db::Kind kind, const db::DbError &e)
{
    if (kind == db::Kind::PostgreSQL) {
        static const QSet<QString> states = {QStringLiteral("42P07"), QStringLiteral("42701"), QStringLiteral("42710"),
                                             QStringLiteral("42P06")};
        return states.contains(e.sqlState());
    }
    const QString m = e.message().toLower();
    return m.contains(QLatin1String("already exists")) || m.contains(QLatin1String("duplicate column name"));
}

// One database's unit, begun and ended by hand so that a tolerated error of
// one statement does not give the whole unit up (a savepoint on PostgreSQL).
class Unit {
public:
    explicit Unit(db::Connection &c) : m_c(c) { m_c.exec(m_c.dialect().beginTransaction()); }
    ~Unit()
    {
        if (!m_done) {
            try {
                m_c.exec(QStringLiteral("ROLLBACK"));
            } catch (const db::DbError &) {
            }
        }
    }
    // False with the outcome filled on a real error.
    bool run(const QString &sql, UpgradeOutcome &out)
    {
        const bool pg = m_c.kind() == db::Kind::PostgreSQL;
        try {
            if (pg)
                m_c.exec(QStringLiteral("SAVEPOINT upgrade_line"));
            m_c.exec(sql);
            if (pg)
                m_c.exec(QStringLiteral("RELEASE SAVEPOINT upgrade_line"));
            return true;
        } catch (const db::DbError &e) {
            if (alreadyExists(m_c.kind(), e)) {
                if (pg)
                    m_c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT upgrade_line"));
                return true;
            }
            out.statement = sql;
            out.error = e.message();
            return false;
        }
    }
    void commit()
    {
        m_c.exec(QStringLiteral("COMMIT"));
        m_done = true;
    }

private:
    db::Connection &m_c;
    bool m_done = false;
};

QString addColumnStatement(const db::Dialect &d, const QString &table, const ColumnDef &c)
{
    const bool pg = d.kind() == db::Kind::PostgreSQL;
    QString sql = QStringLiteral("alter table ") + table + QStringLiteral(" add column ")
        + (pg ? QStringLiteral("if not exists ") : QString()) + d.quoteIdent(c.mc) + QLatin1Char(' ')
        + d.columnType(c.lx, c.kd, c.xsw);
    if (c.mr == QLatin1String("@@datetime")) {
        // SQLite adds no column with a clock default; the insert fills it there.
        if (pg)
            sql += QLatin1Char(' ') + d.defaultNow();
    } else if (!c.mr.isEmpty()) {
        sql += QLatin1Char(' ') + c.mr;
    }
    return sql;
}

// Rewrites the account set's dictionary copy from the carried dictionary,
// with the columns the copy tables have.
QStringList dictionaryCopyStatements(const Dictionary &d, QList<QVariantList> &zbRows, QList<QVariantList> &mxRows)
{
    for (const TableDef &t : d.tables()) {
        zbRows << QVariantList{t.id, t.tableName, t.displayName, t.isType, t.isExecute, t.isEnd, t.upDownFlag, t.billName};
        for (const ColumnDef &col : t.columns)
            mxRows << QVariantList{t.tableName, col.xh, col.mc, col.lx, col.kd, col.xsw,
                                   col.allowNull ? QStringLiteral("T") : QStringLiteral("F"), col.mr, col.detail};
    }
    return {QStringLiteral("insert into GG_TB_ZB(ID,TableName,DisplayName,IsType,IsExecute,IsEnd,UpDownFlag,BillName) "
                           "values(?,?,?,?,?,?,?,?)"),
            QStringLiteral("insert into GG_TB_MX(TableName,XH,MC,LX,KD,XSW,AllowNull,MR,Detail) values(?,?,?,?,?,?,?,?,?)")};
}

bool runScriptPart(const QStringList &lines, UpgradeOutcome &out, Unit &unit)
{
    for (const QString &line : lines)
        if (!unit.run(line, out))
            return false;
    return true;
}

} // namespace

QStringList upgradeScript(db::Kind kind)
{
    QFile f(kind == db::Kind::PostgreSQL ? QStringLiteral(":/ravelo/upgrade/postgresql.txt")
                                         : QStringLiteral(":/ravelo/upgrade/sqlite.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

Catalogue readCatalogue(db::Connection &c)
{
    Catalogue cat;
    if (c.kind() == db::Kind::SQLite) {
        QStringList tables;
        {
            db::Rows r = c.query(QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite_%'"));
            while (r.next())
                tables << r.value(0).toString();
        }
        for (const QString &t : tables) {
            QStringList cols;
            db::Rows r = c.query(QStringLiteral("select name,type from pragma_table_info(?)"), {t});
            while (r.next())
                cols << lower(r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString());
            cols.sort();
            cat.columns.insert(lower(t), cols);
        }
        db::Rows r = c.query(QStringLiteral("select name from sqlite_master where type='index' and name not like 'sqlite_autoindex%'"));
        while (r.next())
            cat.indexes << lower(r.value(0).toString());
    } else {
        {
            db::Rows r = c.query(QStringLiteral("select table_name from information_schema.tables "
                                                "where table_schema=current_schema() and table_type='BASE TABLE'"));
            while (r.next())
                cat.columns.insert(lower(r.value(0).toString()), {});
        }
        db::Rows r = c.query(QStringLiteral("select table_name,column_name,data_type,character_maximum_length,numeric_precision,"
                                            "numeric_scale from information_schema.columns where table_schema=current_schema()"));
        while (r.next()) {
            const QString t = lower(r.value(0).toString());
            if (!cat.columns.contains(t))
                continue;
            cat.columns[t] << lower(QStringLiteral("%1 %2(%3,%4,%5)")
                                        .arg(r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                                             r.value(4).toString(), r.value(5).toString()));
        }
        for (QStringList &l : cat.columns)
            l.sort();
        db::Rows ix = c.query(QStringLiteral("select indexname from pg_indexes where schemaname=current_schema()"));
        while (ix.next())
            cat.indexes << lower(ix.value(0).toString());
    }
    cat.indexes.sort();
    return cat;
}

QStringList missingSchemaStatements(db::Connection &c, const Dictionary &d)
{
    const Catalogue cat = readCatalogue(c);
    const db::Dialect &dialect = c.dialect();
    QStringList out;
    QSet<QString> tables;
    for (auto it = cat.columns.begin(); it != cat.columns.end(); ++it)
        tables.insert(it.key());
    for (const TableDef &t : d.tables()) {
        if (t.isUse != QLatin1String("T"))
            continue;
        const QString key = lower(t.tableName);
        if (!tables.contains(key)) {
            const CreateStatements s = createStatements(dialect, t.tableName, t.columns);
            out << s.createTable << s.after;
            tables.insert(key);
            continue;
        }
        QSet<QString> have;
        for (const QString &col : cat.columns.value(key))
            have.insert(col.section(QLatin1Char(' '), 0, 0));
        for (const ColumnDef &col : t.columns)
            if (!have.contains(lower(col.mc)))
                out << addColumnStatement(dialect, t.tableName, col);
    }
    QSet<QString> indexes(cat.indexes.begin(), cat.indexes.end());
    static const QRegularExpression fixed(QStringLiteral("index\\s+(\\S+)\\s+on\\s+(\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const QString &ix : fixedIndexStatements()) {
        const QRegularExpressionMatch m = fixed.match(ix);
        if (m.hasMatch() && tables.contains(lower(m.captured(2))) && !indexes.contains(lower(m.captured(1))))
            out << ix;
    }
    for (const TableDef &t : d.tables()) {
        if (t.isUse != QLatin1String("T"))
            continue;
        for (const IndexDef &ix : t.indexes)
            if (!indexes.contains(lower(ix.name)))
                out << QStringLiteral("create %1index %2 on %3(%4)")
                           .arg(ix.unique ? QStringLiteral("unique ") : QString(), ix.name, t.tableName,
                                ix.columns.join(QLatin1Char(',')));
    }
    return out;
}

QString readSoftVersion(db::Connection &c)
{
    try {
        return c.scalar(QStringLiteral("select SoftVersion from GG_XTBL")).toString();
    } catch (const db::DbError &) {
        return QStringLiteral("Ver01.0101");
    }
}

UpgradeOutcome upgradeDatabase(db::Connection &main, db::Connection *zt, const QStringList &script, const Dictionary &d)
{
    UpgradeOutcome out;
    QStringList dbLines, ztLines;
    bool toZt = false;
    for (const QString &line : script) {
        if (line == QLatin1String("[DB]")) {
            toZt = false;
            continue;
        }
        if (line == QLatin1String("[ZT]")) {
            toZt = true;
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        (toZt ? ztLines : dbLines) << line;
    }

    // The system database first: its dictionary is rewritten whole from
    // the carried one, which changes nothing on a second run.
    if (zt && zt->isOpen()) {
        try {
            Unit unit(*zt);
            if (!runScriptPart(ztLines, out, unit))
                return out;
            unit.commit();
            loadDictionaryRows(*zt, d);
        } catch (const db::DbError &e) {
            out.statement = e.statement();
            out.error = e.message();
            return out;
        }
    }

    try {
        Unit unit(main);
        for (const QString &sql : missingSchemaStatements(main, d))
            if (!unit.run(sql, out))
                return out;
        QList<QVariantList> zbRows, mxRows;
        const QStringList inserts = dictionaryCopyStatements(d, zbRows, mxRows);
        main.exec(QStringLiteral("delete from GG_TB_ZB"));
        main.exec(QStringLiteral("delete from GG_TB_MX"));
        for (const QVariantList &r : zbRows)
            main.exec(inserts.at(0), r);
        for (const QVariantList &r : mxRows)
            main.exec(inserts.at(1), r);
        if (!runScriptPart(dbLines, out, unit))
            return out;
        // The version moves only with a clean run.
        main.exec(QStringLiteral("update GG_XTBL set SoftVersion=? where SoftVersion is null or SoftVersion like 'Ver%'"),
                  {ProgramVersion()});
        unit.commit();
    } catch (const db::DbError &e) {
        out.statement = e.statement();
        out.error = e.message();
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace zt
