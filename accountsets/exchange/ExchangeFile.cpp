/*
 * Writes and checks the SQLite files that carry table rows between a store and the head office.
 * The writer creates the tables in a temporary file and lends its connection for filling; finish
 * then adds a manifest of kind, store, days, row counts and keyed digest, and renames the file.
 * The reader does all its work in its constructor, from cheap checks to costly ones: header size,
 * manifest, size ceiling, integrity, schema, digest and finally the documents' own rules. It
 * throws at the first that fails. Both sides share fileColumns, fileSchema and digestPass, so a
 * change to one of these changes the format for both.
 */
#include "ExchangeFile.h"

#include "StoreRole.h"
#include "accountsets/SystemDatabase.h"
#include "platform/crypto/Secrets.h"
#include "platform/db/Transaction.h"

#include <QtEndian>
#include <climits>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace zt {

namespace {

const QString kManifest = QString::fromLatin1(ManifestTable);
// Row counts share the manifest's MC column with fixed entries such as "kind"; the prefix keeps
// table names apart from them.
const QString kCountPrefix = QStringLiteral("count.");
const QString kManifestTable = QStringLiteral("create table ") + kManifest + QStringLiteral("(MC varchar(60) not null primary key, NR text)");

// What one value may take in a file, beyond its declared type: texts of
// undeclared length and pictures have a ceiling of their own.
constexpr qint64 kTextCeiling = 1 << 20;       // characters
constexpr qint64 kBlobCeiling = 64LL << 20;    // bytes
// The pages a manifest of a few dozen short rows needs at most.
constexpr qint64 kManifestPages = 16;

// The path may also be ":memory:", which checkSchema uses for its scratch database.
db::ConnectionParams fileParams(const QString &path)
{
    db::ConnectionParams p;
    p.kind = db::Kind::SQLite;
    p.file = path;
    return p;
}

const db::Dialect &sqlite()
{
    return db::Dialect::forKind(db::Kind::SQLite);
}

// This text goes into the digest and also yields the spec each value is checked against, so both
// sides must produce it identically.
QString declaredType(const ColumnDef &c)
{
    return sqlite().columnType(c.lx, c.kd, c.xsw);
}

// A length before every part, so no two different row sets feed the same bytes.
void addFramed(crypto::KeyedDigest &d, char tag, const QByteArray &bytes)
{
    // One tag byte, then the length as four big-endian bytes, the same on every machine: tag 'T'
    // with "ab" feeds 54 00 00 00 02, then 61 62.
    QByteArray head(5, Qt::Uninitialized);
    head[0] = tag;
    qToBigEndian(quint32(bytes.size()), head.data() + 1);
    d.add(head);
    d.add(bytes);
}

// The tag follows the type the value was read as, so integer 1, real 1.0 and text "1" feed
// different bytes, and NULL stays distinct from an empty text.
QByteArray valueBytes(const QVariant &v, char &tag)
{
    if (v.isNull()) {
        tag = 'N';
        return {};
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        tag = 'D';
        QByteArray b(8, Qt::Uninitialized);
        // The eight bytes of the double itself, so no rounding through decimal text can make two
        // different numbers look alike.
        qToBigEndian(v.toDouble(), b.data());
        return b;
    }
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

// The most bytes one value of the column takes in a file.
qint64 valueCeiling(const ColumnDef &c)
{
    const QString t = c.lx.toLower();
    // UTF-8 takes up to four bytes for a character, so a varchar(20) comes to 4*20+9 = 89 bytes.
    if (t == QLatin1String("varchar"))
        return 4LL * c.kd + 9;
    if (t == QLatin1String("datetime"))
        return 40;
    // kTextCeiling counts characters, while this function answers in bytes, hence the factor of
    // four.
    if (t == QLatin1String("text"))
        return 4 * kTextCeiling + 9;
    if (t == QLatin1String("image"))
        return kBlobCeiling + 9;
    return 9;
}

// The most a file can hold whose manifest gives these counts: each row and
// its key entry at their widest, three times over for pages left part
// empty and the trees' inner pages, and a megabyte for the schema.
qint64 sizeCeiling(const ExchangeManifest &m, const QString &kind, const Dictionary &d)
{
    qint64 total = 1 << 20;
    for (const auto &[table, count] : m.counts) {
        const TableDef *t = d.table(table);
        // An unknown table adds no allowance; the reader has already refused such names before it
        // asks for the ceiling.
        if (!t)
            continue;
        qint64 row = 32, key = 32;
        for (const ColumnDef &c : fileColumns(kind, *t)) {
            row += valueCeiling(c);
            // Columns that may not be null are counted a second time, as the possible parts of a
            // key.
            if (!c.allowNull)
                key += valueCeiling(c);
        }
        // For 100 rows of a single varchar(20) that may not be null, row and key are 32+89 = 121
        // each, so this adds 3*100*242 + 12288 = 84888 bytes to the starting megabyte.
        total += 3 * std::max<qint64>(count, 0) * (row + key) + 3 * 4096;
    }
    return total;
}

// The pages the file's header says it has, times the page size; -1 when
// it is no SQLite file.
qint64 headerSize(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray h = f.read(100);
    // The signature is sixteen bytes including the closing NUL, which the byte-array literal
    // keeps.
    if (h.size() < 100 || !h.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return -1;
    // The page size is a two-byte field that cannot hold 65536, so SQLite stores that size as 1.
    // With 4096-byte pages, a count of 10 gives 40960 bytes.
    const quint16 rawPage = qFromBigEndian<quint16>(h.constData() + 16);
    const qint64 page = rawPage == 1 ? 65536 : rawPage;
    const quint32 pages = qFromBigEndian<quint32>(h.constData() + 28);
    // The page count is valid only while its change counter matches.
    if (qFromBigEndian<quint32>(h.constData() + 24) != qFromBigEndian<quint32>(h.constData() + 92))
        return -1;
    return page * qint64(pages);
}

QString quoted(const QString &name)
{
    // A quote inside the name is doubled, so it cannot end the identifier early: a"b becomes
    // "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The statements that make a file's tables: the dictionary's DDL for SQLite
// with the kind's columns, then the manifest.
QStringList fileSchema(const QString &kind, const QStringList &tables, const Dictionary &d)
{
    // The writer runs these statements and checkSchema compares a file against them. Each table's
    // follow-up statements come after its create statement, as they need the table to exist.
    QStringList out;
    for (const QString &t : tables) {
        const TableDef *def = d.table(t);
        if (!def)
            throw ExchangeRefused(QStringLiteral("数据字典中没有表") + t + QStringLiteral("！"));
        const CreateStatements s = createStatements(sqlite(), def->tableName, fileColumns(kind, *def));
        out << s.createTable;
        out += s.after;
    }
    out << kManifestTable;
    return out;
}

struct SchemaObject {
    QString type, name, table, sql;
    // Compares all four fields, the SQL text included, so even a difference in spelling counts as
    // a different structure.
    bool operator==(const SchemaObject &o) const = default;
};

std::map<QString, SchemaObject> schemaObjects(db::Connection &c)
{
    // Keyed by upper-case name because SQLite matches names without regard to case; the name and
    // SQL kept inside the object still compare exactly.
    std::map<QString, SchemaObject> out;
    db::Rows r = c.query(QStringLiteral("select type,name,tbl_name,sql from sqlite_master"));
    while (r.next()) {
        SchemaObject o{r.value(0).toString(), r.value(1).toString(), r.value(2).toString().toUpper(), r.value(3).toString()};
        out.emplace(o.name.toUpper(), o);
    }
    return out;
}

QString objectWord(const QString &type)
{
    if (type == QLatin1String("trigger"))
        return QStringLiteral("触发器");
    if (type == QLatin1String("view"))
        return QStringLiteral("视图");
    if (type == QLatin1String("index"))
        return QStringLiteral("索引");
    return QStringLiteral("对象");
}

// One pass over every table: the digest, each value checked against its
// column, and the rows counted.
QString digestPass(db::Connection &file, const ExchangeManifest &m, const QByteArray &key, const Dictionary &d,
                   std::map<QString, qint64> *counted)
{
    // Kind, store and days are digested ahead of the rows, so a file relabelled for another store
    // or period no longer matches. An invalid date feeds an empty text on both sides.
    crypto::KeyedDigest dg(key);
    addFramed(dg, 'V', QByteArrayLiteral("ravelo-exchange-2"));
    addFramed(dg, 'K', m.kind.toUtf8());
    addFramed(dg, 'S', m.store.toUtf8());
    addFramed(dg, 'F', m.from.toString(Qt::ISODate).toUtf8());
    addFramed(dg, 'U', m.to.toString(Qt::ISODate).toUtf8());
    // The counts are a sorted map, so tables feed the digest in name order, whatever order the
    // writer was given.
    for (const auto &[table, count] : m.counts) {
        const TableDef *def = d.table(table);
        if (!def)
            throw ExchangeRefused(QStringLiteral("数据文件中的表[") + table + QStringLiteral("]不能接收！"));
        const std::vector<ColumnDef> cols = fileColumns(m.kind, *def);
        addFramed(dg, 'R', table.toUtf8());
        // This is the count the manifest claims; the reader compares it separately with the rows
        // actually read.
        addFramed(dg, 'C', QByteArray::number(count));
        QStringList names, order;
        std::vector<db::ColumnSpec> specs;
        for (const ColumnDef &c : cols) {
            // With names and types digested too, two sides whose dictionaries define the table
            // differently do not agree on a digest.
            addFramed(dg, 'M', c.mc.toUtf8());
            addFramed(dg, 'Y', declaredType(c).toUtf8());
            names << quoted(c.mc);
            // Builds "1,2,3…", one position per column, so rows are sorted by their full content
            // and the digest does not depend on how they lie in the file.
            order << QString::number(order.size() + 1);
            specs.push_back(db::specOfSqliteType(declaredType(c)));
        }
        // By name: a column renamed or moved in the file is not read as another.
        db::Rows r = file.query(QStringLiteral("select ") + names.join(QLatin1Char(',')) + QStringLiteral(" from ") + quoted(def->tableName)
                                + QStringLiteral(" order by ") + order.join(QLatin1Char(',')));
        qint64 n = 0;
        while (r.next()) {
            ++n;
            // An empty frame marks where each row starts.
            addFramed(dg, 'W', {});
            for (int i = 0; i < int(cols.size()); ++i) {
                const QVariant v = r.value(i);
                // Only the reader asks for counts, and with them for the value checks; the
                // writer's pass computes the digest alone.
                if (counted && !v.isNull()) {
                    const db::ColumnSpec &spec = specs[size_t(i)];
                    const bool blob = v.typeId() == QMetaType::QByteArray;
                    db::Misfit misfit = db::Misfit::None;
                    QVariant stored;
                    // SQLite does not hold a column to its declared type, so a picture in a text
                    // column, or text in a picture column, is refused here. Pictures and texts of
                    // undeclared length are held to the ceilings, and everything else goes through
                    // fitValue.
                    if (blob != (spec.type == db::ColumnSpec::Type::Binary))
                        misfit = db::Misfit::OutOfRange;
                    else if (blob)
                        misfit = v.toByteArray().size() > kBlobCeiling ? db::Misfit::OutOfRange : db::Misfit::None;
                    else if (spec.type == db::ColumnSpec::Type::Text && spec.width < 0)
                        misfit = db::characterCount(v.toString()) > kTextCeiling ? db::Misfit::OutOfRange : db::Misfit::None;
                    else
                        misfit = db::fitValue(spec, v, stored);
                    // The row number is the position in sorted order, not a row ID. Up to 20
                    // characters of the value are shown, and nothing of a picture.
                    if (misfit != db::Misfit::None)
                        throw ExchangeRefused(QStringLiteral("数据文件不能接收：表[") + def->tableName.toUpper() + QStringLiteral("]")
                                              + db::misfitText(misfit, spec, int(std::min<qint64>(n, INT_MAX)), cols[size_t(i)].mc,
                                                               blob ? QVariant() : QVariant(v.toString().left(20))));
                }
                // The digest takes the value as read, not the fitted form in stored, so both sides
                // feed the same bytes.
                char tag = 'T';
                const QByteArray b = valueBytes(v, tag);
                addFramed(dg, tag, b);
            }
        }
        // Uses the manifest's own key, so the two maps can be compared directly; a table without
        // rows is entered as 0.
        if (counted)
            (*counted)[table] = n;
    }
    return dg.hex();
}

} // namespace

ExchangeRefused::ExchangeRefused(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

QString businessFileName(const QString &deptCode)
{
    // Trimmed, so a code padded with blanks gives the same file name: "01 " becomes
    // BusinessData01.db.
    return QStringLiteral("BusinessData") + deptCode.trimmed() + QStringLiteral(".db");
}

QString baseFileName()
{
    return QStringLiteral("BaseData.db");
}

QStringList businessFileTables(const std::vector<ExchangedTable> &exchanged)
{
    QStringList out;
    for (const ExchangedTable &e : exchanged) {
        // Upper case throughout, because the reader upper-cases the manifest's table names and
        // looks them up here case-sensitively.
        out << e.table.toUpper();
        if (e.lines)
            out << e.linesTable().toUpper();
        if (e.settlement)
            out << e.settlementTable().toUpper();
    }
    // Allowed in each business file, though a file exported without partners does not hold them.
    out << QStringLiteral("BM_WLDW") << QStringLiteral("HY_CARD");
    out.removeDuplicates();
    return out;
}

std::vector<ColumnDef> fileColumns(const QString &kind, const TableDef &t)
{
    // Kinds other than the base file carry every column. Schema, digest and size ceiling all take
    // their columns from here, which keeps them in step.
    if (kind != QLatin1String(BaseFileKind))
        return t.columns;
    std::vector<ColumnDef> out;
    // A password column travels down only as whether one is set.
    for (const ColumnDef &c : t.columns)
        if (!isSecretColumn(t.tableName, c.mc) || isPasswordColumn(t.tableName, c.mc))
            out.push_back(c);
    return out;
}

QString exchangeDigest(db::Connection &file, const ExchangeManifest &m, const QByteArray &key, const Dictionary &d)
{
    return digestPass(file, m, key, d, nullptr);
}

ExchangeFileWriter::ExchangeFileWriter(const QString &path, const QStringList &tables, const QString &kind, const Dictionary &d)
    : m_path(path), m_temp(path + QStringLiteral(".part")), m_kind(kind), m_dict(d)
{
    // Built before any file is touched: an unknown table throws here, while there is still no
    // temporary file to clean up.
    const QStringList schema = fileSchema(kind, tables, d);
    QFile::remove(m_temp);
    // Remains of an interrupted run; SQLite could otherwise take an old journal or log as
    // belonging to the new file.
    for (const char *tail : {"-wal", "-shm", "-journal"})
        QFile::remove(m_temp + QLatin1String(tail));
    m_file.open(fileParams(m_temp));
    db::runInTransaction(m_file, [&] {
        for (const QString &sql : schema)
            m_file.exec(sql);
    });
    // No null check is needed, as fileSchema has already thrown for a table the dictionary lacks.
    for (const QString &t : tables)
        m_tables << d.table(t)->tableName.toUpper();
}

ExchangeFileWriter::~ExchangeFileWriter()
{
    // Without a completed finish the temporary file is dropped. The connection is closed first,
    // since Windows will not delete a file that is held open.
    if (m_done)
        return;
    m_file.close();
    QFile::remove(m_temp);
    for (const char *tail : {"-wal", "-shm", "-journal"})
        QFile::remove(m_temp + QLatin1String(tail));
}

ExchangeManifest ExchangeFileWriter::finish(const QString &kind, const QString &store, const QDate &from, const QDate &to,
                                            const QByteArray &key)
{
    // The kind given at construction decided which columns exist; another kind here would digest a
    // different set.
    if (kind != m_kind)
        throw ExchangeRefused(QStringLiteral("数据文件的种类与其表不符！"));
    ExchangeManifest m;
    m.kind = kind;
    m.store = store.trimmed();
    m.from = from;
    m.to = to;
    // The counts must be complete before the digest, which walks this map to find its tables.
    for (const QString &t : m_tables)
        m.counts[t] = m_file.scalar(QStringLiteral("select count(*) from ") + t).toLongLong();
    m.digest = exchangeDigest(m_file, m, key, m_dict);
    db::runInTransaction(m_file, [&] {
        // MC is the primary key, so entries already there would make the inserts below fail.
        m_file.exec(QStringLiteral("delete from ") + kManifest);
        const QString ins = QStringLiteral("insert into ") + kManifest + QStringLiteral("(MC,NR) values(?,?)");
        m_file.exec(ins, {QStringLiteral("kind"), m.kind});
        m_file.exec(ins, {QStringLiteral("store"), m.store});
        m_file.exec(ins, {QStringLiteral("from"), m.from.toString(Qt::ISODate)});
        m_file.exec(ins, {QStringLiteral("to"), m.to.toString(Qt::ISODate)});
        // A table BM_WLDW with 12 rows becomes the entry "count.BM_WLDW" with the text "12".
        for (const auto &[t, n] : m.counts)
            m_file.exec(ins, {kCountPrefix + t, QString::number(n)});
        m_file.exec(ins, {QStringLiteral("digest"), m.digest});
    });
    // One file without a write-ahead log beside it, so a copy is the whole
    // file, and without free pages, so its size is what its rows take.
    m_file.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    m_file.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    // The rewrite also leaves the file as long as its header says, which the reader insists on
    // before it opens one.
    m_file.exec(QStringLiteral("VACUUM"));
    m_file.close();
    // QFile::rename does not overwrite, so a file already at the target has to go first.
    QFile::remove(m_path);
    if (!QFile::rename(m_temp, m_path))
        throw ExchangeRefused(QStringLiteral("数据文件") + m_path + QStringLiteral("写入失败！"));
    // Set only after the rename, so a failure anywhere above still lets the destructor remove the
    // temporary file.
    m_done = true;
    return m;
}

ExchangeFileReader::ExchangeFileReader(const QString &path, const ExchangeExpectation &e, const Dictionary &d)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw ExchangeRefused(QStringLiteral("数据文件不存在！"));
    // Bytes beyond the pages the header counts (something appended), or no
    // header at all: nothing of the file is read.
    if (headerSize(path) != info.size())
        throw ExchangeRefused(QStringLiteral("数据文件的大小与其内容不符（文件被改动或不完整），不能接收！"));
    // Database errors while opening become refusals, so the caller sees one kind of error for a
    // file that cannot be read.
    try {
        m_file.open(fileParams(path));
        if (!m_file.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"), {kManifest}).toInt())
            throw ExchangeRefused(QStringLiteral("数据文件没有清单，不能接收！"));
        // The manifest is read only when it is as small as a manifest is.
        if (m_file.scalar(QStringLiteral("select count(*) from dbstat where name=?"), {kManifest}).toLongLong() > kManifestPages)
            throw ExchangeRefused(QStringLiteral("数据文件的清单不符（文件被改动），不能接收！"));
    } catch (const db::DbError &err) {
        throw ExchangeRefused(QStringLiteral("数据库链接失败！原因：") + err.message());
    }

    QMap<QString, QString> values;
    {
        db::Rows r = m_file.query(QStringLiteral("select MC,NR from ") + kManifest);
        while (r.next())
            values.insert(r.value(0).toString(), r.value(1).toString());
    }
    // A missing entry reads as an empty text or an invalid date; a missing kind or digest is then
    // refused by the comparisons below.
    m_manifest.kind = values.value(QStringLiteral("kind"));
    m_manifest.store = values.value(QStringLiteral("store"));
    m_manifest.from = QDate::fromString(values.value(QStringLiteral("from")), Qt::ISODate);
    m_manifest.to = QDate::fromString(values.value(QStringLiteral("to")), Qt::ISODate);
    m_manifest.digest = values.value(QStringLiteral("digest"));
    // "count.BM_WLDW" yields the key BM_WLDW. A count that is no number becomes 0 and fails later
    // if the table has rows.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key().startsWith(kCountPrefix))
            m_manifest.counts[it.key().mid(kCountPrefix.size()).toUpper()] = it.value().toLongLong();

    // Until the digest is confirmed these are only the file's claims; comparing them now gives the
    // operator a precise reason instead of a general mismatch.
    if (m_manifest.kind != e.kind)
        throw ExchangeRefused(e.kind == QLatin1String(BusinessFileKind) ? QStringLiteral("这不是门店业务数据文件！")
                                                                         : QStringLiteral("这不是总店基础数据文件！"));
    if (m_manifest.store != e.store.trimmed())
        throw ExchangeRefused(QStringLiteral("数据文件是门店[") + m_manifest.store + QStringLiteral("]的，不是门店[") + e.store.trimmed()
                              + QStringLiteral("]的，不能接收！"));
    // Comes before the size ceiling, which skips unknown tables and treats negative counts as
    // zero.
    for (const auto &[t, n] : m_manifest.counts)
        if (!e.allowedTables.contains(t) || !d.table(t) || n < 0)
            throw ExchangeRefused(QStringLiteral("数据文件中的表[") + t + QStringLiteral("]不能接收！"));
    // Keeps the integrity check and the digest pass from working through far more data than the
    // listed rows could need.
    if (info.size() > sizeCeiling(m_manifest, e.kind, d))
        throw ExchangeRefused(QStringLiteral("数据文件比其清单所列的行数能有的大得多（文件被改动），不能接收！"));

    try {
        // The argument 1 stops at the first problem. SQLite answers a single "ok" for a sound
        // file; no answer at all is refused as well.
        db::Rows check = m_file.query(QStringLiteral("PRAGMA integrity_check(1)"));
        const QString verdict = check.next() ? check.value(0).toString() : QString();
        if (verdict != QLatin1String("ok"))
            throw ExchangeRefused(QStringLiteral("数据文件已损坏（") + verdict.left(200) + QStringLiteral("），不能接收！"));
    } catch (const db::DbError &err) {
        throw ExchangeRefused(QStringLiteral("数据文件已损坏（") + err.message() + QStringLiteral("），不能接收！"));
    }
    // Must precede the digest pass, which selects by table name and would read a view of that name
    // just as readily.
    checkSchema(e, d);

    bool good = false;
    std::map<QString, qint64> counted;
    try {
        // The order matters: digestPass fills counted, and only then is it compared with the
        // manifest's counts.
        good = crypto::sameDigest(digestPass(m_file, m_manifest, e.key, d, &counted), m_manifest.digest) && counted == m_manifest.counts;
    } catch (const ExchangeRefused &) {
        // A value refusal already names its table, row and column, so it passes unchanged. This
        // handler must stand before the one for std::exception, from which ExchangeRefused
        // derives.
        throw;
    } catch (const std::exception &) {
        good = false;
    }
    if (!good)
        throw ExchangeRefused(QStringLiteral("数据文件校验不符（文件已被改动或门店密钥不对），不能接收！"));
    // Needs m_tables, which checkSchema sets, and reads rows whose digest has been confirmed.
    checkDocuments(e);
}

void ExchangeFileReader::checkSchema(const ExchangeExpectation &e, const Dictionary &d)
{
    QStringList tables;
    for (const auto &[t, n] : m_manifest.counts)
        tables << t;
    // What the writer makes of these tables, as SQLite keeps it.
    db::Connection scratch;
    scratch.open(fileParams(QStringLiteral(":memory:")));
    for (const QString &sql : fileSchema(e.kind, tables, d))
        scratch.exec(sql);
    const std::map<QString, SchemaObject> want = schemaObjects(scratch);
    const std::map<QString, SchemaObject> have = schemaObjects(m_file);
    // First pass: whatever the file has beyond the expected schema, triggers and views included,
    // is refused.
    for (const auto &[name, o] : have) {
        if (o.type == QLatin1String("table") && !want.count(name))
            throw ExchangeRefused(QStringLiteral("数据文件中的表[") + name + QStringLiteral("]不能接收！"));
        if (!want.count(name))
            throw ExchangeRefused(QStringLiteral("数据文件中有多余的") + objectWord(o.type) + QStringLiteral("[") + o.name
                                  + QStringLiteral("]，不能接收！"));
    }
    // Second pass: each expected object must be present and identical. A missing table has its own
    // message; a missing index counts as a changed structure of its table.
    for (const auto &[name, o] : want) {
        const auto it = have.find(name);
        if (it == have.end() && o.type == QLatin1String("table"))
            throw ExchangeRefused(QStringLiteral("数据文件缺少表[") + name + QStringLiteral("]，不能接收！"));
        if (it == have.end() || !(it->second == o))
            throw ExchangeRefused(QStringLiteral("数据文件中表[") + o.table + QStringLiteral("]的结构与数据字典不符（文件被改动，或两边的账套版本不同），不能接收！"));
    }
    m_tables = tables;
}

void ExchangeFileReader::checkDocuments(const ExchangeExpectation &e)
{
    // An empty list of departments turns the department check off. The listed codes are used as
    // given, so they must come without padding; only the file's side is trimmed.
    const QSet<QString> depts(e.departments.cbegin(), e.departments.cend());
    for (const ExchangedTable &x : e.exchanged) {
        const QString t = x.table.toUpper();
        // A file need not hold every exchanged table; the absent ones are passed over.
        if (!m_tables.contains(t))
            continue;
        const QStringList cols = m_file.columnNames(t);
        auto has = [&cols](const char *c) { return cols.contains(QLatin1String(c), Qt::CaseInsensitive); };
        if (!depts.isEmpty()) {
            // BMBM is preferred and DCBMBM is used only without it. A table with neither column
            // gets no department check.
            const char *deptCol = has("BMBM") ? "BMBM" : has("DCBMBM") ? "DCBMBM" : nullptr;
            if (deptCol) {
                db::Rows r = m_file.query(QStringLiteral("select ID,") + QLatin1String(deptCol) + QStringLiteral(" from ") + t);
                while (r.next()) {
                    const QString d = r.value(1).toString().trimmed();
                    // A blank department is refused too, unless the list itself contains an empty
                    // code.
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
            // A row of one field, because str and settlesOpening take their values from a row map.
            QVariantMap l{{QStringLiteral("DJLX"), r.value(1)}};
            const QString kind = str(l, "DJLX");
            // A line may name the type of another document: type ABC passes only if ABC_ZB is
            // among the exchanged tables. Lines without a type, and those settlesOpening accepts,
            // need no such table.
            if (kind.isEmpty() || settlesOpening(l) || findExchanged(e.exchanged, kind + QStringLiteral("_ZB")))
                continue;
            throw ExchangeRefused(x.displayName + QStringLiteral("[") + r.value(0).toString() + QStringLiteral("]的单据类型[") + kind
                                  + QStringLiteral("]不能接收！"));
        }
    }
}

} // namespace zt
