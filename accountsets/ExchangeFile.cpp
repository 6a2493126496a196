/*
 * Writes and admits the SQLite files that carry a store's business data or the head office's base
 * data. The writer creates the tables in a temporary file; once rows are in, finish() counts them,
 * stores a manifest table with a keyed digest and moves the file to its final name. The reader
 * goes the other way: it loads the manifest, checks kind, store, tables, digest and row counts,
 * then looks at the documents themselves. Both sides compute the digest through exchangeDigest(),
 * so they need the same key and the same byte layout. A file that fails a check ends in
 * ExchangeRefused.
 */
#include "ExchangeFile.h"

#include "SystemDatabase.h"
#include "platform/crypto/Secrets.h"
#include "platform/db/Transaction.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace zt {

namespace {

// Must be in upper case: fileTables() upper-cases the names and the reader looks this one up with
// a case-sensitive contains().
const QString kManifest = QString::fromLatin1(ManifestTable);
// Marks a manifest key as a row count: "count.BM_WLDW" holds the count of table BM_WLDW.
const QString kCountPrefix = QStringLiteral("count.");

db::ConnectionParams fileParams(const QString &path)
{
    db::ConnectionParams p;
    p.kind = db::Kind::SQLite;
    p.file = path;
    return p;
}

// Upper case before sorting, so the reader can compare names directly with the manifest and the
// allowed list.
QStringList fileTables(db::Connection &c)
{
    QStringList out;
    // SQLite keeps names starting with sqlite_ for its own tables; listed here, they would be
    // refused as tables that are not allowed.
    db::Rows r = c.query(QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite_%'"));
    while (r.next())
        out << r.value(0).toString().toUpper();
    out.sort();
    return out;
}

// A length before every part, so no two different row sets feed the same bytes.
void addFramed(crypto::KeyedDigest &d, char tag, const QByteArray &bytes)
{
    // The head is one tag byte and a four-byte big-endian length: tag R with "AB" feeds 52 00 00
    // 00 02, then 41 42. Without the length, "AB","C" and "A","BC" would look alike.
    QByteArray head;
    QDataStream s(&head, QIODevice::WriteOnly);
    s << qint8(tag) << quint32(bytes.size());
    d.add(head);
    d.add(bytes);
}

// The tag keeps apart values whose bytes are equal: null (N) from empty text (T), the number 1 (I)
// from the text "1" (T). Changing a tag or a number format changes the digest, so files written
// before would no longer match.
QByteArray valueBytes(const QVariant &v, char &tag)
{
    if (v.isNull()) {
        tag = 'N';
        return {};
    }
    switch (v.typeId()) {
    case QMetaType::Double:
        tag = 'D';
        // 17 significant digits are enough to tell any two different doubles apart.
        return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        tag = 'I';
        return QByteArray::number(v.toLongLong());
    case QMetaType::QByteArray:
        tag = 'B';
        return v.toByteArray();
    default:
        tag = 'T';
        return v.toString().toUtf8();
    }
}

} // namespace

ExchangeRefused::ExchangeRefused(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

// The code is trimmed, so "01 " gives BusinessData01.db.
QString businessFileName(const QString &deptCode)
{
    return QStringLiteral("BusinessData") + deptCode.trimmed() + QStringLiteral(".db");
}

QString baseFileName()
{
    return QStringLiteral("BaseData.db");
}

// Lists the document tables with their line and settlement tables where they have them, plus two
// fixed tables. Names are upper-cased before duplicates go, so two spellings of one table count as
// one; a writer given the same name twice would try to create the table twice.
QStringList businessFileTables(const std::vector<ExchangedTable> &exchanged)
{
    QStringList out;
    for (const ExchangedTable &e : exchanged) {
        out << e.table.toUpper();
        if (e.lines)
            out << e.linesTable().toUpper();
        if (e.settlement)
            out << e.settlementTable().toUpper();
    }
    out << QStringLiteral("BM_WLDW") << QStringLiteral("HY_CARD");
    out.removeDuplicates();
    return out;
}

// Feeds the manifest's head fields, then name, count and rows of each table in m.counts, which
// must be filled beforehand. m.digest is left out, being the result. Table names go into the SQL
// text as they stand, which is why the reader checks them against the allowed list before calling
// this.
QString exchangeDigest(db::Connection &file, const ExchangeManifest &m, const QByteArray &key)
{
    crypto::KeyedDigest d(key);
    addFramed(d, 'K', m.kind.toUtf8());
    addFramed(d, 'S', m.store.toUtf8());
    addFramed(d, 'F', m.from.toString(Qt::ISODate).toUtf8());
    addFramed(d, 'U', m.to.toString(Qt::ISODate).toUtf8());
    for (const auto &[table, count] : m.counts) {
        addFramed(d, 'R', table.toUtf8());
        addFramed(d, 'C', QByteArray::number(count));
        const QStringList cols = file.columnNames(table);
        // Sorting by every column position, "order by 1,2,3" for three columns, makes the digest
        // depend on the rows and not on the order they are stored in.
        QStringList order;
        for (qsizetype i = 1; i <= cols.size(); ++i)
            order << QString::number(i);
        db::Rows r = file.query(QStringLiteral("select * from ") + table
                                + (order.isEmpty() ? QString() : QStringLiteral(" order by ") + order.join(QLatin1Char(','))));
        while (r.next()) {
            // An empty frame opens each row, so two rows of one value differ from one row of two.
            addFramed(d, 'W', {});
            for (int i = 0; i < r.columnCount(); ++i) {
                char tag = 'T';
                const QByteArray b = valueBytes(r.value(i), tag);
                addFramed(d, tag, b);
            }
        }
    }
    return d.hex();
}

ExchangeFileWriter::ExchangeFileWriter(const QString &path, const QStringList &tables, const Dictionary &d)
    : m_path(path), m_temp(path + QStringLiteral(".part"))
{
    // If this constructor throws, the destructor does not run and a .part file can stay behind;
    // the next writer for the same path clears it here, before opening.
    QFile::remove(m_temp);
    // A log or journal left from an earlier file of this name could be taken by SQLite as
    // belonging to the new one.
    for (const char *tail : {"-wal", "-shm", "-journal"})
        QFile::remove(m_temp + QLatin1String(tail));
    m_file.open(fileParams(m_temp));
    const db::Dialect &dialect = db::Dialect::forKind(db::Kind::SQLite);
    db::runInTransaction(m_file, [&] {
        for (const QString &t : tables) {
            const TableDef *def = d.table(t);
            if (!def)
                throw ExchangeRefused(QStringLiteral("数据字典中没有表") + t + QStringLiteral("！"));
            const CreateStatements s = createStatements(dialect, def->tableName, def->columns);
            m_file.exec(s.createTable);
            for (const QString &a : s.after)
                m_file.exec(a);
            // Keeps the dictionary's spelling, not the caller's; finish() counts and digests
            // exactly these tables.
            m_tables << def->tableName.toUpper();
        }
        m_file.exec(QStringLiteral("create table ") + kManifest + QStringLiteral("(MC varchar(60) not null primary key, NR text)"));
    });
}

// Drops the temporary file when finish() did not complete. The connection is closed first, since
// Windows does not delete a file that is open.
ExchangeFileWriter::~ExchangeFileWriter()
{
    if (m_done)
        return;
    m_file.close();
    QFile::remove(m_temp);
    for (const char *tail : {"-wal", "-shm", "-journal"})
        QFile::remove(m_temp + QLatin1String(tail));
}

// Call once, after the rows are written: it closes the connection. Counts come before the digest
// because the digest covers them, and the store is trimmed because the reader compares it with a
// trimmed code.
ExchangeManifest ExchangeFileWriter::finish(const QString &kind, const QString &store, const QDate &from, const QDate &to,
                                            const QByteArray &key)
{
    ExchangeManifest m;
    m.kind = kind;
    m.store = store.trimmed();
    m.from = from;
    m.to = to;
    for (const QString &t : m_tables)
        m.counts[t] = m_file.scalar(QStringLiteral("select count(*) from ") + t).toLongLong();
    m.digest = exchangeDigest(m_file, m, key);
    db::runInTransaction(m_file, [&] {
        m_file.exec(QStringLiteral("delete from ") + kManifest);
        const QString ins = QStringLiteral("insert into ") + kManifest + QStringLiteral("(MC,NR) values(?,?)");
        m_file.exec(ins, {QStringLiteral("kind"), m.kind});
        m_file.exec(ins, {QStringLiteral("store"), m.store});
        m_file.exec(ins, {QStringLiteral("from"), m.from.toString(Qt::ISODate)});
        m_file.exec(ins, {QStringLiteral("to"), m.to.toString(Qt::ISODate)});
        for (const auto &[t, n] : m.counts)
            m_file.exec(ins, {kCountPrefix + t, QString::number(n)});
        m_file.exec(ins, {QStringLiteral("digest"), m.digest});
    });
    // One file without a write-ahead log beside it, so a copy is the whole file.
    m_file.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    m_file.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    m_file.close();
    // QFile::rename() does not overwrite, so an earlier file has to go first.
    QFile::remove(m_path);
    if (!QFile::rename(m_temp, m_path))
        throw ExchangeRefused(QStringLiteral("数据文件") + m_path + QStringLiteral("写入失败！"));
    // Set only after the rename, so a throw above still lets the destructor remove the .part file.
    m_done = true;
    return m;
}

ExchangeFileReader::ExchangeFileReader(const QString &path, const ExchangeExpectation &e)
{
    // Checked before opening because SQLite by default creates a missing file.
    if (!QFileInfo(path).isFile())
        throw ExchangeRefused(QStringLiteral("数据文件不存在！"));
    try {
        m_file.open(fileParams(path));
        // Inside the try as well: SQLite reads the file lazily, so one that is no database is
        // often noticed only at the first query.
        m_tables = fileTables(m_file);
    } catch (const db::DbError &err) {
        throw ExchangeRefused(QStringLiteral("数据库链接失败！原因：") + err.message());
    }
    if (!m_tables.contains(kManifest))
        throw ExchangeRefused(QStringLiteral("数据文件没有清单，不能接收！"));
    m_tables.removeAll(kManifest);

    QMap<QString, QString> values;
    {
        db::Rows r = m_file.query(QStringLiteral("select MC,NR from ") + kManifest);
        while (r.next())
            values.insert(r.value(0).toString(), r.value(1).toString());
    }
    m_manifest.kind = values.value(QStringLiteral("kind"));
    m_manifest.store = values.value(QStringLiteral("store"));
    m_manifest.from = QDate::fromString(values.value(QStringLiteral("from")), Qt::ISODate);
    m_manifest.to = QDate::fromString(values.value(QStringLiteral("to")), Qt::ISODate);
    m_manifest.digest = values.value(QStringLiteral("digest"));
    // Takes the table name after the prefix; a value that is no number counts as 0.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key().startsWith(kCountPrefix))
            m_manifest.counts[it.key().mid(kCountPrefix.size()).toUpper()] = it.value().toLongLong();

    if (m_manifest.kind != e.kind)
        throw ExchangeRefused(e.kind == QLatin1String(BusinessFileKind) ? QStringLiteral("这不是门店业务数据文件！")
                                                                         : QStringLiteral("这不是总店基础数据文件！"));
    if (m_manifest.store != e.store.trimmed())
        throw ExchangeRefused(QStringLiteral("数据文件是门店[") + m_manifest.store + QStringLiteral("]的，不是门店[") + e.store.trimmed()
                              + QStringLiteral("]的，不能接收！"));
    // Both directions are checked. The digest covers only tables named in the counts, so a table
    // without a count would pass unnoticed, and a count without a table has nothing to read.
    for (const QString &t : m_tables)
        if (!e.allowedTables.contains(t) || !m_manifest.counts.count(t))
            throw ExchangeRefused(QStringLiteral("数据文件中的表[") + t + QStringLiteral("]不能接收！"));
    for (const auto &[t, n] : m_manifest.counts)
        if (!m_tables.contains(t))
            throw ExchangeRefused(QStringLiteral("数据文件缺少表[") + t + QStringLiteral("]，不能接收！"));

    bool good = false;
    try {
        good = crypto::sameDigest(exchangeDigest(m_file, m_manifest, e.key), m_manifest.digest);
        // The digest covers the count as the manifest states it; this compares it with the rows
        // really there. An exception on the way leads to the same refusal as a mismatch.
        for (const auto &[t, n] : m_manifest.counts)
            good = good && m_file.scalar(QStringLiteral("select count(*) from ") + t).toLongLong() == n;
    } catch (const std::exception &) {
        good = false;
    }
    if (!good)
        throw ExchangeRefused(QStringLiteral("数据文件校验不符（文件已被改动或门店密钥不对），不能接收！"));
    checkDocuments(e);
}

// Runs last, on a file whose digest matched. Throws at the first document with a foreign
// department or the first line with a document type outside the exchange.
void ExchangeFileReader::checkDocuments(const ExchangeExpectation &e)
{
    const QSet<QString> depts(e.departments.cbegin(), e.departments.cend());
    for (const ExchangedTable &x : e.exchanged) {
        const QString t = x.table.toUpper();
        if (!m_tables.contains(t))
            continue;
        const QStringList cols = m_file.columnNames(t);
        auto has = [&cols](const char *c) { return cols.contains(QLatin1String(c), Qt::CaseInsensitive); };
        // An empty department list switches this check off. The file's codes are trimmed before
        // the lookup but the list is not, so it must hold trimmed codes.
        if (!depts.isEmpty()) {
            // BMBM wins when a table has both columns; a table with neither is not checked for
            // departments.
            const char *deptCol = has("BMBM") ? "BMBM" : has("DCBMBM") ? "DCBMBM" : nullptr;
            if (deptCol) {
                db::Rows r = m_file.query(QStringLiteral("select ID,") + QLatin1String(deptCol) + QStringLiteral(" from ") + t);
                while (r.next()) {
                    const QString d = r.value(1).toString().trimmed();
                    if (!depts.contains(d))
                        throw ExchangeRefused(x.displayName + QStringLiteral("[") + r.value(0).toString() + QStringLiteral("]的部门[") + d
                                              + QStringLiteral("]不属于门店[") + e.store.trimmed() + QStringLiteral("]，不能接收！"));
                }
            }
        }
        const QString lines = x.linesTable().toUpper();
        if (!x.lines || !m_tables.contains(lines) || !m_file.columnNames(lines).contains(QStringLiteral("DJLX"), Qt::CaseInsensitive))
            continue;
        db::Rows r = m_file.query(QStringLiteral("select ID,DJLX from ") + lines);
        while (r.next()) {
            QVariantMap l{{QStringLiteral("DJLX"), r.value(1)}};
            const QString kind = str(l, "DJLX");
            // A line passes with a blank type, as an opening settlement, or when its type plus
            // "_ZB" is an exchanged table: "AB" needs AB_ZB.
            if (kind.isEmpty() || settlesOpening(l) || findExchanged(e.exchanged, kind + QStringLiteral("_ZB")))
                continue;
            throw ExchangeRefused(x.displayName + QStringLiteral("[") + r.value(0).toString() + QStringLiteral("]的单据类型[") + kind
                                  + QStringLiteral("]不能接收！"));
        }
    }
}

} // namespace zt
