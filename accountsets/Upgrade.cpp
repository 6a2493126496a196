/*
 * Brings an account set's database, and the system database when one is open, up to the carried
 * dictionary and script. The builder functions only read the live catalogue and return SQL text;
 * upgradeDatabase runs that text through a Unit, which tolerates "already there" errors and rolls
 * back unless committed. Order matters: picture key, unique indexes, missing tables, columns and
 * indexes, dictionary copy, script lines, store logins, files, and the version last. The first
 * real failure travels back in an UpgradeOutcome. The two databases commit separately, and file
 * moves stand outside both units.
 */
#include "Upgrade.h"

#include "AccountSetCreator.h"
#include "SystemDatabase.h"
#include "accountsets/exchange/StoreRole.h"
#include "core/DMForm.h"
#include "core/NavigatorForm.h"
#include "core/PrintFormats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QRegularExpression>
#include <QSet>
#include <functional>

namespace zt {

namespace {

// Catalogue names are compared in lower case, because PostgreSQL folds unquoted names while SQLite
// keeps the case they were created with.
QString lower(const QString &s)
{
    return s.toLower();
}

// "already exists" of the dialect: a line that adds what is there already
// changes nothing, so the run goes on.
bool alreadyExists(db::Kind kind, const db::DbError &e)
{
    if (kind == db::Kind::PostgreSQL) {
        // The SQLSTATE codes for a duplicate table (an index counts as one), column, other object
        // and schema. They do not change with the server's message language, as the text would.
        static const QSet<QString> states = {QStringLiteral("42P07"), QStringLiteral("42701"), QStringLiteral("42710"),
                                             QStringLiteral("42P06")};
        return states.contains(e.sqlState());
    }
    // SQLite reports these cases under its general error code, so only the message text tells them
    // apart; "duplicate column name" is what adding an existing column gives.
    const QString m = e.message().toLower();
    return m.contains(QLatin1String("already exists")) || m.contains(QLatin1String("duplicate column name"));
}

// One database's unit, begun and ended by hand so that a tolerated error of
// one statement does not give the whole unit up (a savepoint on PostgreSQL).
class Unit {
public:
    // The transaction lasts as long as the object, so every return or exception before commit()
    // gives the work up.
    explicit Unit(db::Connection &c) : m_c(c) { m_c.exec(m_c.dialect().beginTransaction()); }
    ~Unit()
    {
        if (!m_done) {
            // A destructor must not throw: during the unwinding of another error that would end
            // the program, so a failing ROLLBACK is swallowed.
            try {
                m_c.exec(QStringLiteral("ROLLBACK"));
            } catch (const db::DbError &) {
            }
        }
    }
    // False with the outcome filled on a real error.
    bool run(const QString &sql, UpgradeOutcome &out)
    {
        // After an error PostgreSQL refuses every further statement of the transaction until a
        // rollback, so each line gets its own savepoint there. SQLite undoes only the failing
        // statement and goes on without one.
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
                // Rolling back to the savepoint makes the transaction usable again and keeps the
                // earlier lines. The savepoint itself remains; the next one of the same name
                // simply hides it until COMMIT.
                if (pg)
                    m_c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT upgrade_line"));
                return true;
            }
            // Nothing is rolled back here. The caller has to stop on false, and the destructor
            // then ends the transaction.
            out.statement = sql;
            out.error = e.message();
            return false;
        }
    }
    void commit()
    {
        // The flag is set after COMMIT has succeeded; if COMMIT throws, the destructor still tries
        // a rollback.
        m_c.exec(QStringLiteral("COMMIT"));
        m_done = true;
    }

private:
    db::Connection &m_c;
    bool m_done = false;
};

QString addColumnStatement(const db::Dialect &d, const QString &table, const ColumnDef &c)
{
    // SQLite knows no "if not exists" for a column, so there a column that exists already raises
    // an error, which Unit::run tolerates.
    const bool pg = d.kind() == db::Kind::PostgreSQL;
    QString sql = QStringLiteral("alter table ") + table + QStringLiteral(" add column ")
        + (pg ? QStringLiteral("if not exists ") : QString()) + d.quoteIdent(c.mc) + QLatin1Char(' ')
        + d.columnType(c.lx, c.kd, c.xsw);
    if (c.mr == QLatin1String("@@datetime")) {
        // SQLite adds no column with a clock default; the insert fills it there.
        if (pg)
            sql += QLatin1Char(' ') + d.defaultNow();
    } else if (!c.mr.isEmpty()) {
        // The default text is appended as it stands, without a keyword of its own, so the
        // dictionary must hold a complete column clause.
        sql += QLatin1Char(' ') + c.mr;
    }
    return sql;
}

// Rewrites the account set's dictionary copy from the carried dictionary,
// with the columns the copy tables have.
QStringList dictionaryCopyStatements(const Dictionary &d, QList<QVariantList> &zbRows, QList<QVariantList> &mxRows)
{
    // Rows are appended to both lists, so the caller passes them empty. Tables not marked for use
    // are written too, unlike in the schema step, which skips them.
    for (const TableDef &t : d.tables()) {
        zbRows << QVariantList{t.id, t.tableName, t.displayName, t.isType, t.isExecute, t.isEnd, t.upDownFlag, t.billName};
        for (const ColumnDef &col : t.columns)
            mxRows << QVariantList{t.tableName, col.xh, col.mc, col.lx, col.kd, col.xsw,
                                   col.allowNull ? QStringLiteral("T") : QStringLiteral("F"), col.mr, col.detail};
    }
    // The first statement takes the rows of zbRows, the second those of mxRows; the order of the
    // names here must match the order in which the rows are built above.
    return {QStringLiteral("insert into GG_TB_ZB(ID,TableName,DisplayName,IsType,IsExecute,IsEnd,UpDownFlag,BillName) "
                           "values(?,?,?,?,?,?,?,?)"),
            QStringLiteral("insert into GG_TB_MX(TableName,XH,MC,LX,KD,XSW,AllowNull,MR,Detail) values(?,?,?,?,?,?,?,?,?)")};
}

// Stops at the first real error with the outcome filled; a tolerated "already exists" counts as
// success and the next line runs.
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
    // Without the resource the script is empty, and an upgrade then consists of the dictionary,
    // login and file steps alone.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Each line is run as one statement, so a statement in the script cannot be spread over
    // several lines.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // A carriage return left at the end would make "[DB]" and "[ZT]" fail the exact comparison in
    // upgradeDatabase.
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

// Column lists and index names are sorted, so two catalogues compare equal whatever order the
// columns were added in. The type text differs between SQLite and PostgreSQL, so only catalogues
// of the same kind can be compared.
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
            // A table without a key gets an empty list here, while the PostgreSQL branch makes no
            // entry for it; value() reads both as empty.
            cat.keys.insert(lower(t), primaryKeyColumns(c, t));
        }
        // The names left out are indexes SQLite makes by itself for key and unique constraints.
        db::Rows r = c.query(QStringLiteral("select name from sqlite_master where type='index' and name not like 'sqlite_autoindex%'"));
        while (r.next())
            cat.indexes << lower(r.value(0).toString());
    } else {
        {
            // The tables are entered first because information_schema.columns also lists the
            // columns of views; the check below drops whatever is not a base table.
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
            // The parts are length, precision and scale, empty where null: SPBM as varchar(20)
            // becomes "spbm character varying(20,,)", and a numeric(12,2) column JE becomes "je
            // numeric(,12,2)".
            cat.columns[t] << lower(QStringLiteral("%1 %2(%3,%4,%5)")
                                        .arg(r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                                             r.value(4).toString(), r.value(5).toString()));
        }
        for (QStringList &l : cat.columns)
            l.sort();
        {
            // Matching with any(indkey) loses the order of the key, so array_position puts the
            // columns back in key order, which may differ from their order in the table.
            db::Rows k = c.query(QStringLiteral(
                "select t.relname,a.attname from pg_index i join pg_class t on t.oid=i.indrelid "
                "join pg_namespace n on n.oid=t.relnamespace join pg_attribute a on a.attrelid=i.indrelid and a.attnum=any(i.indkey) "
                "where i.indisprimary and n.nspname=current_schema() order by t.relname,array_position(i.indkey::int2[],a.attnum)"));
            while (k.next()) {
                const QString t = lower(k.value(0).toString());
                if (cat.columns.contains(t))
                    cat.keys[t] << lower(k.value(1).toString());
            }
        }
        db::Rows ix = c.query(QStringLiteral("select indexname from pg_indexes where schemaname=current_schema()"));
        while (ix.next())
            cat.indexes << lower(ix.value(0).toString());
    }
    cat.indexes.sort();
    return cat;
}

// Compares by name only: a column or index that exists with another type, width or uniqueness
// yields no statement here. The catalogue is read once at the start, so the result describes the
// database as it was at the call.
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
            // Noted as present, so that the fixed indexes below are also created for a table this
            // very run adds.
            tables.insert(key);
            continue;
        }
        // The entries read "name type", so the part before the first space is the name: "spbm
        // character varying(20,,)" gives "spbm".
        QSet<QString> have;
        for (const QString &col : cat.columns.value(key))
            have.insert(col.section(QLatin1Char(' '), 0, 0));
        for (const ColumnDef &col : t.columns)
            if (!have.contains(lower(col.mc)))
                out << addColumnStatement(dialect, t.tableName, col);
    }
    QSet<QString> indexes(cat.indexes.begin(), cat.indexes.end());
    // Takes the index and table names out of the statement: "create index IX_A on SP_PIC(SPBM)"
    // gives IX_A and SP_PIC. A statement is left out when its table neither exists nor is being
    // created, or when the index name is taken.
    static const QRegularExpression fixed(QStringLiteral("index\\s+(\\S+)\\s+on\\s+(\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const QString &ix : fixedIndexStatements()) {
        const QRegularExpressionMatch m = fixed.match(ix);
        if (m.hasMatch() && tables.contains(lower(m.captured(2))) && !indexes.contains(lower(m.captured(1))))
            out << ix;
    }
    // A second pass over the tables, so that index statements come after every table and column
    // they may need.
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

QString duplicateValuesText(const QString &tableCaption, const QStringList &columns, const QStringList &values)
{
    // The three texts are put in by one call, so a value that itself contains "%1" is not replaced
    // again. Duplicate pairs (1,2) and (1,3) read as "1,2、1,3": commas within a row, "、" between
    // rows.
    return QStringLiteral("[%1]中[%2]的值不能重复，以下值重复：%3").arg(tableCaption, columns.join(QLatin1Char(',')),
                                                                  values.join(QStringLiteral("、")));
}

// Only reads the database. On false the list may already hold statements for earlier indexes,
// which the caller must not run.
bool uniqueIndexStatements(db::Connection &c, const Dictionary &d, QStringList &statements, UpgradeOutcome &out)
{
    const bool pg = c.kind() == db::Kind::PostgreSQL;
    for (const TableDef &t : d.tables()) {
        if (t.isUse != QLatin1String("T") || !c.tableExists(t.tableName))
            continue;
        for (const IndexDef &ix : t.indexes) {
            if (!ix.unique)
                continue;
            // Three results are possible: no value when the index or table is not found, true when
            // it is unique already, and false for a plain index, the one case handled below.
            // to_regclass gives null for an unknown table instead of an error.
            const QVariant unique =
                pg ? c.scalar(QStringLiteral("select i.indisunique from pg_index i join pg_class x on x.oid=i.indexrelid "
                                             "where x.relname=lower(?) and i.indrelid=to_regclass(lower(?))"),
                              {ix.name, t.tableName})
                   : c.scalar(QStringLiteral("select \"unique\" from pragma_index_list(?) where lower(name)=lower(?)"),
                              {t.tableName, ix.name});
            // Missing indexes are the dictionary step's; unique ones are done.
            if (!unique.isValid() || unique.isNull() || unique.toBool())
                continue;
            const QString cols = ix.columns.join(QLatin1Char(','));
            QStringList dups;
            // Each repeated combination of values appears once, in sorted order, so the message
            // can list them all instead of the single one a failed index creation would report.
            db::Rows r = c.query(QStringLiteral("select %1 from %2 group by %1 having count(*)>1 order by %1").arg(cols, t.tableName));
            while (r.next()) {
                QStringList parts;
                for (int i = 0; i < ix.columns.size(); ++i)
                    parts << r.value(i).toString();
                dups << parts.join(QLatin1Char(','));
            }
            const QString create = QStringLiteral("create unique index %1 on %2(%3)").arg(ix.name, t.tableName, cols);
            if (!dups.isEmpty()) {
                // The creation that could not succeed is named as the failing statement, although
                // it was never run.
                out.statement = create;
                out.error = duplicateValuesText(t.displayName, ix.columns, dups);
                return false;
            }
            // The drop goes first because the new index takes the same name.
            statements << QStringLiteral("drop index %1").arg(ix.name) << create;
        }
    }
    return true;
}

// SQLite's pk column is the place in the key, counted from 1, and 0 for a column outside it. An
// unknown table gives an empty list on both kinds, the same as a table without a key.
QStringList primaryKeyColumns(db::Connection &c, const QString &table)
{
    QStringList out;
    db::Rows r = c.kind() == db::Kind::SQLite
                     ? c.query(QStringLiteral("select name from pragma_table_info(?) where pk>0 order by pk"), {table})
                     : c.query(QStringLiteral("select a.attname from pg_index i join pg_attribute a on a.attrelid=i.indrelid "
                                              "and a.attnum=any(i.indkey) where i.indisprimary and i.indrelid=to_regclass(lower(?)) "
                                              "order by array_position(i.indkey::int2[],a.attnum)"),
                               {table});
    while (r.next())
        out << lower(r.value(0).toString());
    return out;
}

QStringList pictureKeyStatements(db::Connection &c, const Dictionary &d)
{
    const QString table = QStringLiteral("SP_PIC");
    const TableDef *def = d.table(table);
    // The comparison includes the order of the key: (XH, SPBM) is not accepted and is built again
    // as (SPBM, XH).
    if (!def || !c.tableExists(table)
        || primaryKeyColumns(c, table) == QStringList{QStringLiteral("spbm"), QStringLiteral("xh")})
        return {};
    QSet<QString> have;
    for (const QString &n : c.columnNames(table))
        have.insert(lower(n));
    const db::Dialect &dialect = c.dialect();
    if (c.kind() == db::Kind::PostgreSQL) {
        QStringList out;
        // The column is added as nullable, because rows already there have no value for it; it is
        // filled and made not null only afterwards, as the key requires.
        if (!have.contains(QStringLiteral("xh")))
            out << QStringLiteral("alter table SP_PIC add column XH ") + dialect.columnType(QStringLiteral("int"), 0, 0)
                       + QStringLiteral(" null");
        out << QStringLiteral("update SP_PIC set XH=1 where XH is null")
            << QStringLiteral("alter table SP_PIC alter column XH set not null");
        // The old key's name is looked up, since it need not be SP_PIC_INDEX. It must go before
        // the new one is added: a table has one primary key, and the name may be the same. Quotes
        // inside the name are doubled.
        const QVariant old = c.scalar(QStringLiteral("select conname from pg_constraint where conrelid=to_regclass('sp_pic') and contype='p'"));
        if (old.isValid() && !old.isNull())
            out << QStringLiteral("alter table SP_PIC drop constraint \"%1\"").arg(old.toString().replace(QLatin1Char('"'), QStringLiteral("\"\"")));
        out << QStringLiteral("alter table SP_PIC add constraint SP_PIC_INDEX primary key(SPBM,XH)");
        return out;
    }
    // SQLite changes no key in place: the table is built again and its rows copied over.
    const QString old = QStringLiteral("SP_PIC_UPGRADE");
    const CreateStatements create = createStatements(dialect, table, def->columns);
    // The two lists run in parallel, target column against source expression. With an old table of
    // SPBM alone, XH is paired with the constant 1; other dictionary columns the old table lacks
    // are left out and take their defaults.
    QStringList into, from;
    for (const ColumnDef &col : def->columns) {
        const QString name = dialect.quoteIdent(col.mc);
        if (lower(col.mc) == QLatin1String("xh")) {
            into << name;
            from << (have.contains(QStringLiteral("xh")) ? QStringLiteral("coalesce(XH,1)") : QStringLiteral("1"));
        } else if (have.contains(lower(col.mc))) {
            into << name;
            from << name;
        }
    }
    // Renaming first frees the name SP_PIC for the new table, and the old one is dropped only
    // after its rows are copied. Its indexes go with it; the schema step reads the catalogue later
    // and adds those the dictionary names.
    QStringList out{QStringLiteral("alter table SP_PIC rename to ") + old, create.createTable};
    out << create.after;
    out << QStringLiteral("insert into SP_PIC(%1) select %2 from %3").arg(into.join(QLatin1Char(',')), from.join(QLatin1Char(',')), old)
        << QStringLiteral("drop table ") + old;
    return out;
}

namespace {

// Returns false so that a caller can fill the outcome and leave in one statement.
bool failed(UpgradeOutcome &out, const QString &what, const QString &why)
{
    out.statement = what;
    out.error = why;
    return false;
}

bool makeFolder(const QString &folder, UpgradeOutcome &out)
{
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    return failed(out, QStringLiteral("建立文件夹[") + folder + QStringLiteral("]"), QStringLiteral("无法建立文件夹"));
}

// A folder reached from the catalogue folder that stays inside it (no link
// leading elsewhere).
bool inside(const QString &root, const QString &folder)
{
    // The canonical path resolves links and "..", and is empty for a folder that does not exist,
    // so folders must be made before this check. The added slash keeps "/a/root2" from passing as
    // inside "/a/root".
    const QString r = QFileInfo(root).canonicalFilePath();
    const QString f = QFileInfo(folder).canonicalFilePath();
    return !r.isEmpty() && !f.isEmpty() && f.startsWith(r + QLatin1Char('/'));
}

// Moves the plain files of `from` that pass `take` into `to`; a name taken
// there already stays in `from`.
bool moveFiles(const QString &from, const QString &to, const std::function<bool(const QString &)> &take, UpgradeOutcome &out)
{
    // The names are listed in full before the first move, so moving files does not disturb the
    // loop.
    const QStringList names = QDir(from).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) {
        if (!take(name))
            continue;
        const QString target = QDir(to).filePath(name);
        // exists() follows links and is false for a dangling one, so a link is asked for
        // separately.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        QFile f(QDir(from).filePath(name));
        // Files moved before a failure stay moved. A later run no longer finds them in the source
        // folder and goes on with the rest.
        if (!f.rename(target))
            return failed(out, QStringLiteral("移动文件[%1]到[%2]").arg(f.fileName(), target), f.errorString());
    }
    return true;
}

// Works in two passes: loose files of the root go into their format's legacy folder by name
// prefix, then everything in the legacy folders, including files that were there before, goes into
// the design folders. Without a root folder there is nothing to gather.
bool gatherCatalogue(db::Connection &c, const QString &programFolder, core::FormatGroup g, UpgradeOutcome &out)
{
    const QString root = core::printFormatRoot(programFolder, g);
    if (!QFileInfo(root).isDir())
        return true;
    QStringList names;
    {
        db::Rows r = c.query(QStringLiteral("select FullName from %1 order by ID").arg(core::catalogueTable(g)));
        while (r.next()) {
            // A format without a name owns no files (its empty prefix would take them all).
            const QString n = r.value(0).toString().trimmed();
            if (!n.isEmpty())
                names << n;
        }
    }
    QStringEncoder gbk("GBK");
    for (const QString &name : names) {
        // Counted in bytes, not characters: a Chinese character takes two bytes in GBK, so the
        // prefix is five of them or ten ASCII letters. In "A销售出库单" (11 bytes) the cut falls inside
        // the last character, which is why bytes are compared. When two names share a prefix, the
        // lower ID is served first and takes the files.
        const QByteArray prefix = QByteArray(gbk.encode(core::safeFileComponent(name).toLower())).left(10);
        const QString legacy = core::legacyFolder(programFolder, g, name);
        const auto take = [&](const QString &file) { return QByteArray(gbk.encode(file.toLower())).startsWith(prefix); };
        bool any = false;
        for (const QString &file : QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
            any = any || take(file);
        // A format without loose files gets no legacy folder.
        if (!any)
            continue;
        if (!makeFolder(legacy, out))
            return false;
        if (inside(root, legacy) && !moveFiles(root, legacy, take, out))
            return false;
    }
    if (!makeFolder(QDir(root).filePath(QStringLiteral("自定义打印格式")), out))
        return false;
    const auto all = [](const QString &) { return true; };
    for (const QString &name : names) {
        const QString design = core::designFolder(programFolder, g, name);
        // The design folder is made for each named format, even one without files, and must exist
        // before inside() can resolve it.
        if (!makeFolder(design, out))
            return false;
        const QString legacy = core::legacyFolder(programFolder, g, name);
        if (!QFileInfo(legacy).isDir() || !inside(root, legacy) || !inside(root, design))
            continue;
        if (!moveFiles(legacy, design, all, out))
            return false;
        QDir().rmdir(legacy); // stays when a file could not go
    }
    return true;
}

} // namespace

bool gatherPrintTemplates(db::Connection &c, const QString &programFolder, UpgradeOutcome &out)
{
    try {
        // The report catalogue is not started when the bills have failed, so the outcome keeps the
        // first error.
        return gatherCatalogue(c, programFolder, core::FormatGroup::Bills, out)
               && gatherCatalogue(c, programFolder, core::FormatGroup::Reports, out);
    } catch (const db::DbError &e) {
        return failed(out, e.statement(), e.message());
    }
}

QString readSoftVersion(db::Connection &c)
{
    // The fallback text stands for a failed query only; a null version comes back as an empty
    // text.
    try {
        return c.scalar(QStringLiteral("select SoftVersion from GG_XTBL")).toString();
    } catch (const db::DbError &) {
        return QStringLiteral("Ver01.0101");
    }
}

// The system database is committed before the account set is touched, so a failure in the second
// leaves the first upgraded. The steps therefore have to bear being run again.
UpgradeOutcome upgradeDatabase(db::Connection &main, db::Connection *zt, const QStringList &script, const QString &programFolder,
                               const Dictionary &d)
{
    UpgradeOutcome out;
    QStringList dbLines, ztLines;
    bool toZt = false;
    // Lines before any marker belong to the account set, and markers may recur: "[DB]", a, "[ZT]",
    // b, "[DB]", c gives a and c to the account set and b to the system database.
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
            // The dictionary rows are loaded after this commit, so they are not part of the unit;
            // an error there still ends the run before the account set is touched.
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
        // The key first: the dictionary step would add XH as a plain column.
        for (const QString &sql : pictureKeyStatements(main, d))
            if (!unit.run(sql, out))
                return out;
        QStringList unique;
        if (!uniqueIndexStatements(main, d, unique, out))
            return out;
        // These run before the schema step, which then reads the catalogue with the rebuilt
        // indexes in it and does not create them twice.
        for (const QString &sql : unique)
            if (!unit.run(sql, out))
                return out;
        for (const QString &sql : missingSchemaStatements(main, d))
            if (!unit.run(sql, out))
                return out;
        QList<QVariantList> zbRows, mxRows;
        const QStringList inserts = dictionaryCopyStatements(d, zbRows, mxRows);
        // Runs after the schema step, so the copy tables have whatever it added. These statements
        // bypass Unit::run, so even a duplicate error is real here: it goes to the catch below,
        // and the rollback brings the old copy back.
        main.exec(QStringLiteral("delete from GG_TB_ZB"));
        main.exec(QStringLiteral("delete from GG_TB_MX"));
        for (const QVariantList &r : zbRows)
            main.exec(inserts.at(0), r);
        for (const QVariantList &r : mxRows)
            main.exec(inserts.at(1), r);
        // The script lines come after the dictionary step and may rely on its tables and columns.
        if (!runScriptPart(dbLines, out, unit))
            return out;
        // Store logins made with every right on every table keep only a
        // store's; the tables this run added get nothing by default.
        for (const QString &sql : narrowStoreLoginStatements(main, d))
            if (!unit.run(sql, out))
                return out;
        // Files before the version, so that a failure leaves the version
        // behind and a later run finishes them (both steps change nothing
        // done already).
        if (!programFolder.isEmpty()) {
            if (!gatherPrintTemplates(main, programFolder, out))
                return out;
            const QString page = core::ExtractNavigatorPages(QDir(programFolder).filePath(QStringLiteral("Navigator")), true);
            // An empty result is taken as success; otherwise the text is reported as the page that
            // could not be written.
            if (!page.isEmpty()) {
                out.statement = QStringLiteral("写入导航页[") + page + QStringLiteral("]");
                out.error = QStringLiteral("无法写入文件");
                return out;
            }
        }
        // The version moves only with a clean run.
        main.exec(QStringLiteral("update GG_XTBL set SoftVersion=? where SoftVersion is null or SoftVersion like 'Ver%'"),
                  {ProgramVersion()});
        // Schema, dictionary copy and version become visible together. The update above leaves a
        // version text that does not begin with "Ver" as it is.
        unit.commit();
    } catch (const db::DbError &e) {
        out.statement = e.statement();
        out.error = e.message();
        return out;
    }
    // Reached only after the account set's commit, so ok is never true for a run that was rolled
    // back.
    out.ok = true;
    return out;
}

} // namespace zt
