/*
 * Builds a new account set in a SQLite file or a PostgreSQL database and fills it. create() runs
 * the steps in order: make the empty database, connect m_main to it, create tables and indexes,
 * load seed rows. m_zt supplies the dictionary (TB_ZB tables, TB_MX columns, TB_SY indexes) that
 * says what to build, and m_main receives it. The steps share m_main, so CreateTable and InputData
 * need it already open on the target database. Failures are shown to the user where they happen,
 * and a false result stops the chain without undoing earlier steps.
 */
#include "AccountSetCreator.h"

#include "SeedFile.h"
#include "SystemDatabase.h"
#include "core/LoginService.h"
#include "core/PrintFormats.h"
#include "core/ServerName.h"
#include "platform/crypto/Secrets.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zt {

namespace {

QString notFilled(const QString &caption)
{
    return QStringLiteral("[") + caption + QStringLiteral("]没有填写！");
}

// The limits in this text mirror isValidDatabaseName, so the two have to change together.
QString badName(const QString &caption)
{
    return QStringLiteral("[") + caption + QStringLiteral("]只能由字母、汉字、数字和下划线组成，且不超过63个字节(一个汉字占3个字节)！");
}

} // namespace

// CreateTable adds the size columns to these tables when m_cmMax is above 0. The statements run
// with errors ignored, so an entry the account set has no table for does no harm, but a misspelt
// one goes unnoticed too.
QStringList sizeColumnTables()
{
    return {QStringLiteral("DHD_MX"), QStringLiteral("RKD_MX"), QStringLiteral("THD_MX"), QStringLiteral("XDD_MX"),
            QStringLiteral("XSD_MX"), QStringLiteral("XTD_MX"), QStringLiteral("BHD_MX"), QStringLiteral("SFD_MX"),
            QStringLiteral("BSD_MX"), QStringLiteral("BYD_MX"), QStringLiteral("DBD_MX"), QStringLiteral("PDD_MX"),
            QStringLiteral("PDD_FB"), QStringLiteral("QCKCD_MX"), QStringLiteral("KC_KCDTB")};
}

// These indexes are created whatever TB_SY holds. CreateTable ignores their errors, so one on a
// table that is not in use is simply left out.
QStringList fixedIndexStatements()
{
    return {QStringLiteral("Create index INDEX_BM_YP_JP   on BM_YP(JP)"),
            QStringLiteral("Create index INDEX_BM_SP_JP   on BM_SP(JP)"),
            QStringLiteral("Create index INDEX_BM_SP_HH   on BM_SP(HH)"),
            QStringLiteral("Create index INDEX_BM_YP_TM   on BM_YP(TM)"),
            QStringLiteral("Create index INDEX_BM_SP_TM   on BM_SP(TM)"),
            QStringLiteral("Create index INDEX_BM_SP_SX04 on BM_SP(SX04)"),
            QStringLiteral("Create index INDEX_BM_CP_TM   on BM_CP(TM)"),
            QStringLiteral("Create index INDEX_XSD_ZB_ZDR on XSD_ZB(ZDR)"),
            QStringLiteral("Create index INDEX_XTD_ZB_ZDR on XTD_ZB(ZDR)"),
            QStringLiteral("Create index INDEX_GG_QX_ZJF on GG_QX(ZJF)"),
            QStringLiteral("Create index INDEX_XSD_ZB_DWBM on XSD_ZB(DWBM)")};
}

// Turns the name typed in the registry row into a file path. "shop" becomes
// <programFolder>/DATA/shop.db, while a name holding a slash or backslash keeps its own folder. An
// empty name would come out as DATA/.db, so callers check for blank first.
QString completeFileName(const QString &programFolder, const QString &name)
{
    QString n = name.trimmed();
    if (!n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\')))
        n = QDir(programFolder).filePath(QStringLiteral("DATA/") + n);
    // Only the last path part is searched for a dot, so a dotted folder name does not suppress the
    // extension, and "shop.dat" stays as typed.
    if (!QFileInfo(n).fileName().contains(QLatin1Char('.')))
        n += QStringLiteral(".db");
    return n;
}

// Accepts letters of any script, digits and underscore. With three bytes to a Chinese character,
// 21 of them make 63 bytes and pass, while 22 make 66 and fail.
bool isValidDatabaseName(const QString &name)
{
    // PostgreSQL cuts identifiers at 63 bytes, not characters.
    if (name.isEmpty() || name.toUtf8().size() > 63)
        return false;
    // No double quote or space gets through here, and CreateSQLServerDB relies on that when it
    // puts the name between quotes in its SQL. Characters outside the basic plane fail as well,
    // because their surrogate halves are not letters.
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    return true;
}

AccountSetCreator::AccountSetCreator(db::Connection &mainConnection, db::Connection &ztConnection, QString programFolder)
    : m_main(mainConnection), m_zt(ztConnection), m_folder(std::move(programFolder))
{
}

// The first source that applies wins: a folder set explicitly, then ShareDATA under the program
// folder, then the copies carried in the program's resources.
QString AccountSetCreator::seedFolder() const
{
    if (!m_seedFolder.isEmpty())
        return m_seedFolder;
    const QString own = QDir(m_folder).filePath(QStringLiteral("ShareDATA"));
    if (QFileInfo(own).isDir())
        return own;
    Dictionary::accountSet(); // makes sure the carried files are registered
    return QStringLiteral(":/ravelo/ShareDATA");
}

// With open false this only checks that the file is there and closes m_main. The name and file
// checks come before the close, so a refusal there leaves the current connection as it was.
bool AccountSetCreator::ConnectAccessDB(const RegistryRow &row, bool open)
{
    if (row.dbName1.trimmed().isEmpty()) {
        ui::showWarning(nullptr, notFilled(QStringLiteral("数据库")));
        return false;
    }
    const QString file = completeFileName(m_folder, row.dbName1);
    // Checked by hand because SQLite by default creates a missing file on opening, which would
    // turn a mistyped name into an empty database.
    if (!QFileInfo::exists(file)) {
        ui::showWarning(nullptr, QStringLiteral("数据库") + file + QStringLiteral("不存在！"));
        return false;
    }
    m_main.close();
    if (!open)
        return true;
    try {
        db::ConnectionParams p;
        p.kind = db::Kind::SQLite;
        p.file = file;
        p.timeoutSec = row.timeOut > 0 ? row.timeOut : 15;
        m_main.open(p);
    } catch (const db::DbError &e) {
        ui::showFailure(nullptr, QStringLiteral("数据库链接"), e.message());
        return false;
    }
    return true;
}

// Makes an empty file and does not connect m_main to it; create() calls ConnectAccessDB for that.
// An existing file is replaced only after the user agrees.
bool AccountSetCreator::CreateAccessDB(const RegistryRow &row)
{
    m_lastBackup.clear();
    if (row.dbName1.trimmed().isEmpty()) {
        ui::showWarning(nullptr, notFilled(QStringLiteral("数据库文件")));
        return false;
    }
    const QString file = completeFileName(m_folder, row.dbName1);
    const QFileInfo info(file);
    // completeBaseName drops only the last extension, so "a.b.db" is tested as "a.b" and refused
    // for its dot.
    if (!isValidDatabaseName(info.completeBaseName())) {
        ui::showWarning(nullptr, badName(QStringLiteral("数据库文件")));
        return false;
    }
    if (info.exists()) {
        if (!ui::askYesNo(nullptr, QStringLiteral("数据库") + file + QStringLiteral("已存在，您确信要重新创建吗?")))
            return false;
        // The old file is kept in backup/ rather than deleted.
        const QString backupDir = QDir(m_folder).filePath(QStringLiteral("backup"));
        QDir().mkpath(backupDir);
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        // The time stamp keeps successive backups apart: shop.db moved at 12:05:00 on 31 March
        // 2024 becomes shop-20240331120500.db.
        const QString target = QDir(backupDir).filePath(info.completeBaseName() + QLatin1Char('-') + stamp
                                                        + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix()));
        // m_main may have this very file open, and Windows does not normally let an open database
        // file be renamed.
        m_main.close();
        if (!QFile::rename(file, target)) {
            ui::showFailure(nullptr, QStringLiteral("创建数据库"), QStringLiteral("不能移走原文件") + file);
            return false;
        }
        // SQLite finds these side files by the database's name. Committed pages may still sit in
        // the -wal file, so it has to follow the backup, and one left behind would lie beside the
        // new, unrelated database.
        for (const char *tail : {"-wal", "-shm"}) {
            const QString side = file + QLatin1String(tail);
            if (QFile::exists(side))
                QFile::rename(side, target + QLatin1String(tail));
        }
        // Set only once the move has succeeded, and kept even if creating the new file then fails,
        // so the old data can still be found.
        m_lastBackup = target;
    }
    QDir().mkpath(info.absolutePath());
    // Opening is what creates the file; the local connection lasts only for this block.
    try {
        db::Connection c;
        db::ConnectionParams p;
        p.kind = db::Kind::SQLite;
        p.file = file;
        c.open(p);
    } catch (const db::DbError &e) {
        ui::showFailure(nullptr, QStringLiteral("创建数据库"), e.message());
        return false;
    }
    return true;
}

// Opens m_main on the server. Mode 0 connects to the "postgres" maintenance database, any other
// mode to the row's own database.
bool AccountSetCreator::ConnectSQLServerDB(const RegistryRow &row, int mode)
{
    // Later tests overwrite earlier ones, so one message names the most basic gap: with server and
    // user both blank, the server is reported.
    QString missing;
    if (row.dbName2.trimmed().isEmpty()) missing = QStringLiteral("数据库");
    if (row.userId.trimmed().isEmpty()) missing = QStringLiteral("用户名");
    if (row.serverName.trimmed().isEmpty()) missing = QStringLiteral("服务器");
    if (!missing.isEmpty()) {
        ui::showWarning(nullptr, notFilled(missing));
        return false;
    }
    if (!isValidDatabaseName(row.dbName2.trimmed())) {
        ui::showWarning(nullptr, badName(QStringLiteral("数据库")));
        return false;
    }
    m_main.close();
    QString server = row.serverName.trimmed();
    // A false result ends the attempt without a message from this method, as it does for
    // openServerPassword below.
    if (m_resolve && !m_resolve(server, row.lineNo))
        return false;
    db::ConnectionParams p;
    p.kind = db::Kind::PostgreSQL;
    const core::ServerAddress a = core::splitServerName(server);
    p.host = a.host;
    p.port = a.port;
    // PostgreSQL cannot create or drop the database a session is connected to, so creation has to
    // start from another one.
    p.database = mode == 0 ? QStringLiteral("postgres") : row.dbName2.trimmed();
    p.user = row.userId.trimmed();
    if (!core::openServerPassword(row.mc, row.userPass, p.password))
        return false;
    p.timeoutSec = row.timeOut > 0 ? row.timeOut : 15;
    p.sslMode = core::serverSslMode(p.host, row.sslMode);
    // An empty text means the server answered. Only then is the real open tried, and an error from
    // either step ends in the same message below.
    QString error = core::waitForServer(p, p.timeoutSec, m_connectProgress);
    if (error.isEmpty()) {
        try {
            m_main.open(p);
        } catch (const db::DbError &e) {
            error = e.message();
        }
    }
    if (!error.isEmpty()) {
        ui::showFailure(nullptr, QStringLiteral("数据库连接"), core::serverLinkFailure(error, p.sslMode));
        return false;
    }
    return true;
}

// Creates the database from a maintenance connection and leaves m_main closed on every path.
// Agreeing to recreate an existing database drops its data; no backup is made here, unlike with
// the SQLite file.
bool AccountSetCreator::CreateSQLServerDB(const RegistryRow &row)
{
    if (!ConnectSQLServerDB(row, 0))
        return false;
    if (!ui::askYesNo(nullptr, QStringLiteral("您确信要新建数据库吗?"))) {
        m_main.close();
        return false;
    }
    const QString name = row.dbName2.trimmed();
    // Validated above; quoting keeps the name exactly as typed.
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    try {
        // The comparison is case-sensitive, which matches the quoted name used below: "Shop" and
        // "shop" are two databases.
        if (m_main.scalar(QStringLiteral("select count(*) from pg_database where datname=?"), {name}).toInt() > 0) {
            if (!ui::askYesNo(nullptr, QStringLiteral("数据库") + name + QStringLiteral("已存在，您确信要重新创建吗?"))) {
                m_main.close();
                return false;
            }
            // PostgreSQL refuses the drop while other sessions use the database. That error goes
            // to the catch below, so the old database stays and nothing is created.
            m_main.exec(QStringLiteral("DROP DATABASE ") + quoted);
        }
        // template0 is needed because PostgreSQL allows an encoding different from the template's
        // only when copying from it.
        m_main.exec(QStringLiteral("CREATE DATABASE ") + quoted + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"));
    } catch (const db::DbError &e) {
        m_main.close();
        ui::showFailure(nullptr, QStringLiteral("创建数据库"), e.message());
        return false;
    }
    // A PostgreSQL session is bound to one database, so the caller has to connect again with mode
    // 1 to reach the new one.
    m_main.close();
    return true;
}

// Reads the table's columns from the dictionary in XH order and has them turned into SQL for the
// dialect of m_main, so m_main must already be of the target kind. Types are trimmed and
// lower-cased, and only "T" in AllowNull counts as nullable.
CreateStatements AccountSetCreator::statementsFor(const QString &table)
{
    std::vector<ColumnDef> cols;
    db::Rows r = m_zt.query(QStringLiteral("select * from TB_MX where TableName=? order by XH"), {table});
    while (r.next()) {
        ColumnDef c;
        c.xh = r.value(QStringLiteral("XH")).toInt();
        c.mc = r.text(QStringLiteral("MC"));
        c.lx = r.text(QStringLiteral("LX")).trimmed().toLower();
        c.kd = r.value(QStringLiteral("KD")).toInt();
        c.xsw = r.value(QStringLiteral("XSW")).toInt();
        c.allowNull = r.text(QStringLiteral("AllowNull")) == QLatin1String("T");
        c.mr = r.text(QStringLiteral("MR")).trimmed();
        cols.push_back(c);
    }
    return createStatements(m_main.dialect(), table, cols);
}

// Gives the create statement alone; the follow-up statements in "after" are not part of the
// result.
QString AccountSetCreator::GetSQL(const QString &table)
{
    return statementsFor(table).createTable;
}

namespace {

// A new SQLite file is filled without waiting for the disk at each of its
// hundreds of small commits: nothing is in it yet that a crash could lose,
// and a failed creation is made again. The disk is waited for once at the
// end (the last commit under FULL and a checkpoint).
class FillingNewFile {
public:
    // Stays idle for PostgreSQL, and also inside a transaction, where SQLite does not let the
    // synchronous setting be changed.
    explicit FillingNewFile(db::Connection &c) : m_c(c), m_on(c.kind() == db::Kind::SQLite && c.transactionDepth() == 0)
    {
        if (m_on)
            m_c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    }
    // Runs on every way out of the caller, early returns included. It sets FULL whatever was in
    // force before.
    ~FillingNewFile()
    {
        if (!m_on)
            return;
        // Errors are swallowed because an exception leaving a destructor would end the program.
        try {
            m_c.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            m_c.query(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
        } catch (const db::DbError &) {
        }
    }

private:
    db::Connection &m_c;
    bool m_on;
};

} // namespace

// Creates the tables the dictionary marks as in use, then indexes and size columns. It drops each
// table first, so running it on a filled account set loses that data. Returns false only when the
// user declines to go on after a failed table.
bool AccountSetCreator::CreateTable()
{
    const FillingNewFile filling(m_main);
    QStringList tables;
    {
        db::Rows r = m_zt.query(QStringLiteral("select TableName from TB_ZB where IsUse=? order by ID"), {QStringLiteral("T")});
        while (r.next())
            tables << r.value(0).toString();
    }
    const int total = int(tables.size());
    for (int i = 0; i < total; ++i) {
        const QString &table = tables.at(i);
        if (m_progress)
            m_progress(i, total, table);
        // The drop fails on a new database, where there is no table yet. It stays outside the
        // transaction below because on PostgreSQL a failed statement makes the rest of its
        // transaction fail too.
        try {
            m_main.exec(QStringLiteral("Drop Table ") + table);
        } catch (const db::DbError &) {
        }
        try {
            const CreateStatements s = statementsFor(table);
            // The table and its follow-up statements stand or fall together. If the user chooses
            // to continue after a failure, that table is missing rather than half made.
            db::runInTransaction(m_main, [&] {
                m_main.exec(s.createTable);
                for (const QString &a : s.after)
                    m_main.exec(a);
            });
        } catch (const db::DbError &e) {
            if (!ui::askYesNo(nullptr, QStringLiteral("创建系统表") + table + QStringLiteral("失败！原因：") + e.message()
                                           + QStringLiteral("继续吗？")))
                return false;
        }
    }
    // Runs one optional statement and ignores its failure, such as a missing table or a column
    // that already exists. Outside a transaction, one failure does not affect the next statement.
    auto quietly = [this](const QString &sql) {
        try {
            m_main.exec(sql);
        } catch (const db::DbError &) {
        }
    };
    for (const QString &ix : fixedIndexStatements())
        quietly(ix);
    // With m_cmMax at 3, each listed table gets CMFB, C1, C2 and C3; at 0 none of them is added,
    // not even CMFB.
    if (m_cmMax > 0) {
        for (const QString &t : sizeColumnTables()) {
            quietly(QStringLiteral("Alter Table ") + t + QStringLiteral(" add CMFB varchar(200) null"));
            for (int k = 1; k <= m_cmMax; ++k)
                quietly(QStringLiteral("Alter Table ") + t + QStringLiteral(" add C") + QString::number(k) + QStringLiteral(" integer null"));
        }
    }
    {
        // Dictionary indexes come after the size columns, so FieldList may name those too. Unique
        // ones are in force before InputData loads rows, so duplicate seed rows make that table's
        // load fail.
        db::Rows r = m_zt.query(QStringLiteral("select s.TableName,s.MC,s.FieldList,s.IsUnique from TB_SY s "
                                               "join TB_ZB z on z.TableName=s.TableName where z.IsUse='T' order by z.ID,s.XH"));
        while (r.next())
            quietly(QStringLiteral("create %1index %2 on %3(%4)")
                        .arg(r.text(QStringLiteral("IsUnique")) == QLatin1String("T") ? QStringLiteral("unique ") : QString(),
                             r.text(QStringLiteral("MC")), r.text(QStringLiteral("TableName")), r.text(QStringLiteral("FieldList"))));
    }
    // A closing call with the index equal to the total and no table name marks the end.
    if (m_progress)
        m_progress(total, total, QString());
    return true;
}

// Loads one seed file into its table in a single transaction, so a bad row leaves none of the
// file's rows behind. Errors are thrown to InputData, which asks the user.
bool AccountSetCreator::loadSeedTable(const QString &table, const QString &file)
{
    const SeedTable seed = readSeedFile(file);
    // Column names and types from the dictionary; file columns the table
    // lacks are dropped, the table's other columns keep their defaults.
    QStringList names, types;
    // Holds, for each entry in names, the position of its value in a seed row. With file columns
    // "b,A" and dictionary columns A, B, names is A, B and fileIndex is 1, 0.
    std::vector<int> fileIndex;
    {
        db::Rows r = m_zt.query(QStringLiteral("select MC,LX from TB_MX where TableName=? order by XH"), {table});
        while (r.next()) {
            const QString mc = r.value(0).toString();
            for (int i = 0; i < seed.columns.size(); ++i) {
                if (seed.columns.at(i).compare(mc, Qt::CaseInsensitive) == 0) {
                    names << mc;
                    types << r.value(1).toString().trimmed().toLower();
                    fileIndex.push_back(i);
                    break;
                }
            }
        }
    }
    // Having no matching column or no rows counts as success, not as an error.
    if (names.isEmpty() || seed.rows.empty())
        return true;
    const db::Dialect &d = m_main.dialect();
    QStringList quoted, marks;
    for (const QString &n : names) {
        quoted << d.quoteIdent(n);
        marks << QStringLiteral("?");
    }
    db::runInTransaction(m_main, [&] {
        QSqlQuery ins = m_main.prepare(QStringLiteral("insert into %1(%2) values(%3)")
                                           .arg(table, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        QVariantList values;
        for (const QStringList &row : seed.rows) {
            values.clear();
            for (int c = 0; c < names.size(); ++c)
                values << seedValue(row.at(fileIndex.at(c)), types.at(c));
            m_main.execPrepared(ins, values);
        }
        // Rows loaded with their own numbers leave the server's counter behind.
        for (int c = 0; c < names.size(); ++c) {
            // Relies on the types having been lower-cased above. An empty text from the dialect
            // means no statement is run for that column.
            const QString resync = types.at(c) == QLatin1String("identity") ? d.resyncIdentity(table, names.at(c)) : QString();
            if (!resync.isEmpty())
                m_main.exec(resync);
        }
    });
    return true;
}

// Loads the seed files, then the shipped formats, then the dictionary copy. A failed seed table
// may be passed over if the user agrees, but a failure in the later two steps ends the method.
bool AccountSetCreator::InputData(bool demo)
{
    const FillingNewFile filling(m_main);
    QStringList tables;
    {
        db::Rows r = m_zt.query(QStringLiteral("select TableName from TB_ZB where IsUse=? order by ID"), {QStringLiteral("T")});
        while (r.next())
            tables << r.value(0).toString();
    }
    const QString skip = QString::fromLatin1(FormalSkipText);
    const QDir seeds(seedFolder());
    const int total = int(tables.size());
    for (int i = 0; i < total; ++i) {
        const QString &table = tables.at(i);
        if (m_progress)
            m_progress(i, total, table);
        // These two are filled from m_zt at the end, not from seed files.
        if (table.compare(QLatin1String("GG_TB_ZB"), Qt::CaseInsensitive) == 0
            || table.compare(QLatin1String("GG_TB_MX"), Qt::CaseInsensitive) == 0)
            continue;
        // A formal account set leaves out tables whose name occurs in the skip text; the test is a
        // case-sensitive substring search, not a list lookup.
        if (!demo && skip.contains(table))
            continue;
        const QString file = seeds.filePath(table + QStringLiteral(".dat"));
        if (!QFileInfo::exists(file))
            continue;
        // Reading the file can fail as well as the database, so the general exception is caught,
        // and the database's own message is used where there is one.
        try {
            loadSeedTable(table, file);
        } catch (const std::exception &e) {
            const QString reason = dynamic_cast<const db::DbError *>(&e) ? static_cast<const db::DbError &>(e).message()
                                                                          : QString::fromStdString(e.what());
            if (!ui::askYesNo(nullptr, QStringLiteral("导入") + table + QStringLiteral("失败！原因：") + reason
                                           + QStringLiteral("。继续吗？")))
                return false;
        }
    }
    try {
        // Runs after the seed loop, so GG_PZ already has its seed rows, and is skipped when the
        // account set does not use that table.
        if (tables.contains(QStringLiteral("GG_PZ"), Qt::CaseInsensitive))
            core::fillShippedFormats(m_main);
    } catch (const db::DbError &e) {
        ui::showFailure(nullptr, QStringLiteral("导入GG_PZ"), e.message());
        return false;
    }
    // The account set's own copy of the dictionary.
    const struct { const char *from; const char *to; const char *order; } copies[] = {
        {"TB_ZB", "GG_TB_ZB", "ID"},
        {"TB_MX", "GG_TB_MX", "TableName,XH"},
    };
    // Copies only the columns both sides have, compared without regard to case, so the two
    // dictionaries need not have identical layouts.
    for (const auto &cp : copies) {
        const QString to = QString::fromLatin1(cp.to);
        try {
            QStringList target = m_main.columnNames(to);
            db::Rows src = m_zt.query(QStringLiteral("select * from %1 order by %2").arg(QLatin1String(cp.from), QLatin1String(cp.order)));
            QStringList cols;
            QList<int> srcIndex;
            for (int c = 0; c < src.columnCount(); ++c)
                for (const QString &t : target)
                    if (t.compare(src.columnName(c), Qt::CaseInsensitive) == 0) {
                        cols << src.columnName(c);
                        srcIndex << c;
                    }
            QStringList quoted, marks;
            for (const QString &c : cols) {
                quoted << m_main.dialect().quoteIdent(c);
                marks << QStringLiteral("?");
            }
            db::runInTransaction(m_main, [&] {
                // Deleting inside the transaction lets the copy be repeated without duplicates,
                // and a failed insert brings the old rows back.
                m_main.exec(QStringLiteral("delete from ") + to);
                QSqlQuery ins = m_main.prepare(QStringLiteral("insert into %1(%2) values(%3)")
                                                   .arg(to, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
                QVariantList values;
                while (src.next()) {
                    values.clear();
                    for (int c : srcIndex)
                        values << src.value(c);
                    m_main.execPrepared(ins, values);
                }
            });
        } catch (const db::DbError &e) {
            ui::showFailure(nullptr, QStringLiteral("导入") + to, e.message());
            return false;
        }
    }
    if (m_progress)
        m_progress(total, total, QString());
    return true;
}

// Type 1 goes to PostgreSQL, any other value to a SQLite file. On success m_main stays open on the
// new account set. If tables or data fail, the database remains partly filled and m_main stays
// open.
bool AccountSetCreator::create(const RegistryRow &row, bool demo)
{
    m_main.close();
    if (row.dbType == 1) {
        if (!CreateSQLServerDB(row) || !ConnectSQLServerDB(row, 1))
            return false;
    } else {
        if (!CreateAccessDB(row) || !ConnectAccessDB(row, true))
            return false;
    }
    // The order matters: InputData inserts into the tables CreateTable makes, and it is not run
    // when CreateTable was broken off.
    return CreateTable() && InputData(demo);
}

} // namespace zt
