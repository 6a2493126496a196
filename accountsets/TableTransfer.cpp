/*
 * Copies whole account-set tables to and from .dat, .xlsx and .dbf files, and also empties tables
 * and removes unused goods. For a transfer the table name goes through checkedName() and the
 * columns come from tableColumns(), whose order ties the rest together: selectAll() queries in it,
 * the writers index a row by it, and dbfNames() derives short names from it. An export fills a
 * temporary file and renames it at the end; checkExport() can run beforehand to find values that
 * do not fit. An import matches file columns to table columns by name and inserts in one
 * transaction.
 */
#include "TableTransfer.h"

#include "SeedFile.h"
#include "core/BLL_1.h"
#include "platform/db/Transaction.h"
#include "platform/db/ColumnFit.h"
#include "platform/crypto/Secrets.h"
#include "platform/excel/SheetReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <shapefil.h>
#include <xlsxwriter.h>

namespace zt {

namespace {

// Whole seconds in 19 characters, the width dbfFieldOf() gives a datetime column; fractions of a
// second are not kept.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// An identifier cannot be bound as a parameter, so a table name pasted into SQL text has to pass
// here first: it must match the plain pattern, be listed in GG_TB_ZB and exist as a table. A name
// that fails the pattern is not even looked up. The result is the dictionary's own spelling,
// quoted for the dialect, so sp_price and SP_PRICE give the same text.
QString checkedName(db::Connection &c, const QString &table)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QVariant known = plain.match(table).hasMatch()
                               ? c.scalar(QStringLiteral("select TableName from GG_TB_ZB where upper(TableName)=upper(?)"), {table})
                               : QVariant();
    if (!known.isValid() || !c.tableExists(table))
        throw TransferError(QStringLiteral("[") + table + QStringLiteral("]不是本账套的数据表！"));
    return c.dialect().quoteIdent(known.toString());
}

QString ext(FileKind kind)
{
    switch (kind) {
    case FileKind::Dbf:
        return QStringLiteral(".dbf");
    case FileKind::Xls:
        return QStringLiteral(".xlsx");
    default:
        return QStringLiteral(".dat");
    }
}

// A value as text for a file: dates in one form, pictures in base64.
QString textOf(const QVariant &v, const QString &type)
{
    if (v.isNull())
        return QString();
    if (type == QLatin1String("datetime")) {
        const QDateTime dt = db::toDateTime(v);
        return dt.isValid() ? dt.toString(kDateTimeFormat) : v.toString();
    }
    if (type == QLatin1String("image"))
        return QString::fromLatin1(v.toByteArray().toBase64());
    // 17 significant digits are enough for a double to read back to the same value.
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    // A non-null value can still convert to a null QString, which a .dat file would hold as NULL;
    // it becomes the empty text instead.
    const QString s = v.toString();
    return s.isNull() ? QString(QLatin1String("")) : s;
}

bool isTextType(const QString &type)
{
    return type == QLatin1String("varchar") || type == QLatin1String("text");
}

bool isWholeType(const QString &type)
{
    return type == QLatin1String("int") || type == QLatin1String("identity");
}

// Both names lie in the same folder, so the rename stays on one file system, and on POSIX systems
// it replaces an older file in one step. If it fails, the temporary is removed.
void moveOver(const QString &temporary, const QString &file)
{
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(temporary);
        throw TransferError(QStringLiteral("无法写入文件[") + file + QStringLiteral("]"));
    }
}

// The select list follows cols, so value i of a row belongs to cols[i]; the writers and
// checkExport() rely on this.
QString selectAll(const db::Dialect &d, const QString &quoted, const std::vector<TableColumn> &cols)
{
    QStringList names;
    for (const TableColumn &c : cols)
        names << d.quoteIdent(c.name);
    return QStringLiteral("select %1 from %2").arg(names.join(QLatin1Char(',')), quoted);
}

// Where a row of a table is, for the messages: its place in the file and its key.
QString rowText(int number, const std::vector<TableColumn> &cols, const std::function<QVariant(int)> &valueOf)
{
    // Columns that take no NULL are the primary key of a dictionary table, so they name the row.
    // valueOf is given the position in cols: a third row with SPBM A01 reads 第3行(SPBM=A01).
    QStringList key;
    for (size_t i = 0; i < cols.size(); ++i)
        if (!cols[i].allowNull)
            key << cols[i].name + QLatin1Char('=') + textOf(valueOf(int(i)), cols[i].type);
    return QStringLiteral("第%1行").arg(number) + (key.isEmpty() ? QString() : QLatin1Char('(') + key.join(QLatin1Char(',')) + QLatin1Char(')'));
}

QString refusalText(const QString &table, const QString &row, const QString &column, const QString &why, FileKind kind)
{
    // One arg() call with all five texts fills the places in a single pass, so a percent sign
    // inside a name or value is not taken for a placeholder.
    return QStringLiteral("表[%1]%2的列[%3]%4，不能导出为%5文件！")
        .arg(table, row, column, why, kind == FileKind::Xls ? QStringLiteral("XLS") : QStringLiteral("DBF"));
}

// The cell limit of a worksheet, in characters.
constexpr int kCellLimit = 32767;

// ---- dBASE layout: character fields of 254 bytes at the most, longer
// texts and pictures in memo fields of a FoxPro memo file (.fpt) beside the
// table, names of 10 characters ----

constexpr int kDbfCharBytes = 254;
constexpr int kMemoBlock = 64;
constexpr unsigned char kDbfWithMemo = 0xF5; // FoxPro 2 table with a memo file

struct DbfField {
    QString name;
    char type = 'C';
    int width = 0, decimals = 0;
    bool memo = false, binary = false;
};

// A text column whose widest value in GBK exceeds a character field goes
// to a memo field.
DbfField dbfFieldOf(const TableColumn &c)
{
    DbfField f;
    // Eleven places hold the longest 32-bit value, -2147483648.
    if (isWholeType(c.type)) {
        f.type = 'N';
        f.width = 11;
    } else if (c.type == QLatin1String("numeric")) {
        f.type = 'N';
        // Two places more than the digits, for sign and point: numeric(5,2) gets 7, enough for
        // -999.99. The bounds keep the field between 3 and 20 places.
        f.width = qBound(3, c.width + 2, 20);
        f.decimals = c.scale;
    } else if (c.type == QLatin1String("datetime")) {
        f.width = 19;
    } else if (c.type == QLatin1String("image") || c.type == QLatin1String("text") || c.width * 2 > kDbfCharBytes) {
        // GBK takes up to two bytes a character, so varchar(127) still fits a character field with
        // 254 bytes, while varchar(128), needing 256, becomes a memo. The record itself then holds
        // just a block number, in 10 places.
        f.type = 'M';
        f.width = 10;
        f.memo = true;
        f.binary = c.type == QLatin1String("image");
    } else {
        f.width = qBound(1, c.width * 2, kDbfCharBytes);
    }
    return f;
}

// dBASE names hold 10 characters: a longer name is cut, and one that would
// meet a name already given ends in "~" and a number. The same columns give
// the same names, so an import finds its columns again.
QStringList dbfNames(const std::vector<TableColumn> &cols)
{
    // Short names are reserved before any long one is cut, whatever their place in the list. With
    // DESCRIPTION1 and DESCRIPTION2 the first becomes DESCRIPTIO and the second, finding that
    // taken, DESCRIPT~1. Since the result depends on the order, export and import must both pass
    // the list from tableColumns().
    QStringList out;
    QSet<QString> taken;
    for (const TableColumn &c : cols)
        if (c.name.size() <= 10)
            taken.insert(c.name.toUpper());
    for (const TableColumn &c : cols) {
        QString n = c.name;
        if (n.size() > 10) {
            n = n.left(10);
            for (int k = 1; taken.contains(n.toUpper()); ++k) {
                const QString tail = QStringLiteral("~%1").arg(k);
                n = c.name.left(10 - tail.size()) + tail;
            }
            taken.insert(n.toUpper());
        }
        out << n;
    }
    return out;
}

QString memoFile(const QString &dbf)
{
    const QFileInfo fi(dbf);
    // completeBaseName() drops the last extension only, so X.part.dbf gets X.part.fpt and does not
    // touch the X.fpt of a finished table.
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".fpt"));
}

// FoxPro memo file: a 512-byte header (next free block, block size, both
// big-endian) and per memo a block-aligned record of its type (0 picture,
// 1 text), its length and its bytes.
class MemoWriter {
public:
    explicit MemoWriter(const QString &path) : m_file(path)
    {
        if (!crypto::makeOwnerOnlyFile(path) || !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw TransferError(QStringLiteral("无法写入文件[") + path + QStringLiteral("]"));
        // The header stays zero for now because the next free block is known only in finish();
        // memos start at block 512/64=8.
        m_file.write(QByteArray(512, '\0'));
        m_next = 512 / kMemoBlock;
    }
    // Appends one memo and returns the number of its first block, which the caller stores in the
    // record. A text of 100 bytes uses 108 with its head, so (108+63)/64 gives 2 blocks, 20 zero
    // bytes pad them, and the next memo starts 2 blocks on. An empty memo still takes one block,
    // which keeps it apart from NULL.
    quint32 write(const QByteArray &bytes, bool binary)
    {
        const quint32 at = m_next;
        QByteArray head(8, '\0');
        qToBigEndian<quint32>(binary ? 0 : 1, head.data());
        qToBigEndian<quint32>(quint32(bytes.size()), head.data() + 4);
        const qint64 used = 8 + bytes.size();
        const qint64 blocks = (used + kMemoBlock - 1) / kMemoBlock;
        if (m_file.write(head) != 8 || m_file.write(bytes) != bytes.size()
            || m_file.write(QByteArray(int(blocks * kMemoBlock - used), '\0')) < 0)
            throw TransferError(QStringLiteral("无法写入文件[") + m_file.fileName() + QStringLiteral("]"));
        m_next += quint32(blocks);
        return at;
    }
    // Must follow the last write(). Bytes 0 to 3 take the next free block, bytes 6 and 7 the block
    // size from which MemoReader works out where a block lies.
    void finish()
    {
        QByteArray head(8, '\0');
        qToBigEndian<quint32>(m_next, head.data());
        qToBigEndian<quint16>(kMemoBlock, head.data() + 6);
        if (!m_file.seek(0) || m_file.write(head) != 8 || !m_file.flush())
            throw TransferError(QStringLiteral("无法写入文件[") + m_file.fileName() + QStringLiteral("]"));
        m_file.close();
    }

private:
    QFile m_file;
    quint32 m_next = 0;
};

class MemoReader {
public:
    explicit MemoReader(const QString &path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw TransferError(QStringLiteral("无法读取文件[") + path + QStringLiteral("]"));
        const QByteArray head = m_file.read(8);
        if (head.size() == 8)
            m_block = qFromBigEndian<quint16>(head.constData() + 6);
        // A missing or zero block size falls back to our own, so that block numbers still give an
        // offset.
        if (m_block == 0)
            m_block = kMemoBlock;
    }
    // Block 8 with blocks of 64 bytes lies at byte 512. The type in the head is not looked at, as
    // the column decides between picture and text. A block beyond the end, or a length running
    // past it, throws instead of giving part of a memo.
    QByteArray read(quint32 block)
    {
        QByteArray head;
        if (m_file.seek(qint64(block) * m_block))
            head = m_file.read(8);
        if (head.size() != 8)
            throw TransferError(QStringLiteral("文件[%1]的备注块%2无法读取").arg(m_file.fileName()).arg(block));
        const quint32 length = qFromBigEndian<quint32>(head.constData() + 4);
        const QByteArray bytes = m_file.read(length);
        if (quint32(bytes.size()) != length)
            throw TransferError(QStringLiteral("文件[%1]的备注块%2无法读取").arg(m_file.fileName()).arg(block));
        return bytes;
    }

private:
    QFile m_file;
    quint16 m_block = 0;
};

// ---- what each file kind cannot hold ----

// Why the value cannot go into a file of the kind; empty when it can.
QString unfit(FileKind kind, const TableColumn &col, const DbfField *dbf, const QVariant &v, QStringEncoder &gbk)
{
    if (v.isNull() || kind == FileKind::Dat)
        return {};
    // Only texts and pictures can be refused here; numbers and dates pass and are left to the
    // write call.
    const bool text = isTextType(col.type) || col.type == QLatin1String("image");
    if (!text)
        return {};
    if (kind == FileKind::Xls) {
        // The limit applies to the text in the cell, which for a picture is base64 with 4
        // characters for 3 bytes: 24573 bytes give 32764 characters and fit, 24574 give 32768 and
        // do not. size() counts UTF-16 units; db::characterCount() is asked only about texts over
        // the limit by that measure.
        const QString t = textOf(v, col.type);
        if (t.size() > kCellLimit && db::characterCount(t) > kCellLimit)
            return QStringLiteral("的值有%1个字符，超过了Excel单元格的上限(%2个字符)").arg(db::characterCount(t)).arg(kCellLimit);
        return {};
    }
    if (col.type == QLatin1String("image"))
        return {};
    const QByteArray bytes = gbk.encode(v.toString());
    if (gbk.hasError()) {
        // The encoder keeps its error state; a fresh one lets the caller go on using the reference
        // for other values.
        gbk = QStringEncoder("GBK");
        return QStringLiteral("的值含有GBK编码不能表示的字符");
    }
    if (dbf && !dbf->memo && bytes.size() > dbf->width)
        return QStringLiteral("的值超过了%1个字节").arg(dbf->width);
    return {};
}

// ---- writers ----

// A number of a numeric column with its column's places: the value as the
// column holds it, without the binary noise SQLite may keep beyond them.
QString datText(const QVariant &v, const TableColumn &col)
{
    // With 2 places, a stored 19.989999999999998 is written as 19.99.
    if (!v.isNull() && col.type == QLatin1String("numeric") && col.scale >= 0)
        return QString::number(v.toDouble(), 'f', col.scale);
    return textOf(v, col.type);
}

// The header carries the full column names, not the cut ones. Rows are written as they are read,
// so the table need not fit in memory; finish() must come after the last one.
void writeDat(db::Rows &rows, const std::vector<TableColumn> &cols, const QString &file)
{
    QStringList names;
    for (const TableColumn &c : cols)
        names << c.name;
    SeedWriter w(file, names);
    QStringList row;
    while (rows.next()) {
        row.clear();
        for (size_t i = 0; i < cols.size(); ++i)
            row << datText(rows.value(int(i)), cols[i]);
        w.write(row);
    }
    w.finish();
}

void writeXlsx(db::Rows &rows, const std::vector<TableColumn> &cols, const QString &file, const QString &table)
{
    lxw_workbook_options options{};
    // In constant memory mode the library writes a row out once a later one begins, so cells must
    // be written in row order, as the loop below does.
    options.constant_memory = LXW_TRUE;
    const QByteArray path = QFile::encodeName(file);
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        throw TransferError(QStringLiteral("无法写入文件[") + file + QStringLiteral("]"));
    QString failure;
    auto check = [&](lxw_error e, int row, size_t col) {
        if (e != LXW_NO_ERROR && failure.isEmpty())
            failure = refusalText(table, QStringLiteral("第%1行").arg(row), cols[col].name, QString::fromUtf8(lxw_strerror(e)),
                                  FileKind::Xls);
    };
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    for (size_t i = 0; i < cols.size(); ++i)
        check(worksheet_write_string(ws, 0, lxw_col_t(i), cols[i].name.toUtf8().constData(), nullptr), 0, i);
    QStringEncoder gbk("GBK");
    lxw_row_t r = 0;
    while (failure.isEmpty() && rows.next()) {
        // r is the number of rows written so far, row 0 being the column names, so the first row
        // beyond the limit is refused.
        if (r >= lxw_row_t(kSheetRowLimit)) {
            failure = QStringLiteral("表[") + table + QStringLiteral("]的行数超过了Excel工作表的上限(%1行)，不能导出为XLS文件！").arg(kSheetRowLimit);
            break;
        }
        ++r;
        for (size_t i = 0; i < cols.size() && failure.isEmpty(); ++i) {
            const QVariant v = rows.value(int(i));
            if (v.isNull())
                continue;
            const QString &type = cols[i].type;
            if (type == QLatin1String("numeric") || isWholeType(type)) {
                check(worksheet_write_number(ws, r, lxw_col_t(i), v.toDouble(), nullptr), int(r), i);
                continue;
            }
            const QString why = unfit(FileKind::Xls, cols[i], nullptr, v, gbk);
            if (!why.isEmpty()) {
                failure = refusalText(table, rowText(int(r), cols, [&](int k) { return rows.value(k); }), cols[i].name, why,
                                      FileKind::Xls);
                break;
            }
            const QByteArray text = textOf(v, type).toUtf8();
            // The writer makes no cell of an empty string; a formula giving
            // the empty text keeps it apart from NULL, which has no cell.
            if (text.isEmpty())
                check(worksheet_write_formula_str(ws, r, lxw_col_t(i), "=\"\"", nullptr, ""), int(r), i);
            else
                check(worksheet_write_string(ws, r, lxw_col_t(i), text.constData(), nullptr), int(r), i);
        }
    }
    // workbook_close() also frees the workbook, so it is called after a failure too; the file it
    // then leaves is removed.
    const lxw_error err = workbook_close(wb);
    if (!failure.isEmpty()) {
        QFile::remove(file);
        throw TransferError(failure);
    }
    if (err != LXW_NO_ERROR)
        throw TransferError(QString::fromUtf8(lxw_strerror(err)));
}

// Owns the handle so that a throw still closes the file. Code that closes it itself must set h to
// nullptr, or it would be closed twice.
struct DbfFile {
    DBFHandle h = nullptr;
    ~DbfFile()
    {
        if (h)
            DBFClose(h);
    }
};

// Fields are added in the order of cols and before the first record, so field i of the file is
// column i. Memo bytes go to the .fpt file while the records are written.
void writeDbf(db::Rows &rows, const std::vector<TableColumn> &cols, const QString &file, const QString &table)
{
    std::vector<DbfField> fields;
    const QStringList names = dbfNames(cols);
    bool anyMemo = false;
    for (size_t i = 0; i < cols.size(); ++i) {
        fields.push_back(dbfFieldOf(cols[i]));
        fields.back().name = names.at(int(i));
        anyMemo = anyMemo || fields.back().memo;
    }
    QStringEncoder gbk("GBK");
    DbfFile f;
    // Given in the LDID/ form, the code page is stored in the table's header instead of a .cpg
    // file beside it, which the removal and renaming in exportTable() do not cover.
    f.h = DBFCreateEx(QFile::encodeName(file).constData(), "LDID/122");
    if (!f.h)
        throw TransferError(QStringLiteral("无法写入文件[") + file + QStringLiteral("]"));
    for (size_t i = 0; i < fields.size(); ++i)
        if (DBFAddNativeFieldType(f.h, fields[i].name.toLatin1().constData(), fields[i].type, fields[i].width, fields[i].decimals) < 0)
            throw TransferError(QStringLiteral("表[%1]的列[%2]不能写入DBF文件！").arg(table, cols[i].name));
    std::optional<MemoWriter> memo;
    if (anyMemo)
        memo.emplace(memoFile(file));
    int record = 0;
    while (rows.next()) {
        for (size_t i = 0; i < cols.size(); ++i) {
            const QVariant v = rows.value(int(i));
            const DbfField &d = fields[i];
            const int field = int(i);
            // Repeats the test of checkExport(), as the rows may have changed since, or the check
            // may not have been made.
            const QString why = unfit(FileKind::Dbf, cols[i], &d, v, gbk);
            if (!why.isEmpty())
                throw TransferError(
                    refusalText(table, rowText(record + 1, cols, [&](int k) { return rows.value(k); }), cols[i].name, why, FileKind::Dbf));
            // The library answers 0 when a value had to be cut to its field, and that stops the
            // export rather than leaving a shortened value.
            int ok = 1;
            if (v.isNull()) {
                ok = DBFWriteNULLAttribute(f.h, record, field);
            } else if (d.memo) {
                const QByteArray bytes = d.binary ? v.toByteArray() : QByteArray(gbk.encode(v.toString()));
                // The field holds the block number as text, right-aligned in 10 places; the first
                // memo is block 8.
                QByteArray block = QByteArray::number(memo->write(bytes, d.binary)).rightJustified(d.width, ' ');
                ok = DBFWriteAttributeDirectly(f.h, record, field, block.data());
            } else if (isWholeType(cols[i].type)) {
                ok = DBFWriteIntegerAttribute(f.h, record, field, v.toInt());
            } else if (d.type == 'N') {
                ok = DBFWriteDoubleAttribute(f.h, record, field, v.toDouble());
            } else {
                const QByteArray bytes = gbk.encode(textOf(v, cols[i].type));
                ok = DBFWriteStringAttribute(f.h, record, field, bytes.constData());
            }
            if (!ok)
                throw TransferError(QStringLiteral("表[%1]的列[%2]的值[%3]不能写入DBF文件！")
                                        .arg(table, cols[i].name, textOf(v, cols[i].type).left(40)));
        }
        ++record;
    }
    if (memo)
        memo->finish();
    // DBFClose() still writes the header, so the file has to be closed before its first byte is
    // changed below.
    DBFClose(f.h);
    f.h = nullptr;
    if (anyMemo) {
        // The version byte tells readers that the memo file belongs to the table.
        QFile out(file);
        // ReadWrite keeps the contents; WriteOnly alone would empty the table.
        if (!out.open(QIODevice::ReadWrite) || out.write(reinterpret_cast<const char *>(&kDbfWithMemo), 1) != 1)
            throw TransferError(QStringLiteral("无法写入文件[") + file + QStringLiteral("]"));
    }
}

// ---- readers: the source as columns and rows of values ----

// A sheet cell as the text or picture its column keeps; other columns take
// the cell as it is, checked by the column afterwards.
QVariant fromSheet(const QVariant &v, const QString &type)
{
    if (v.isNull())
        return {};
    if (isTextType(type))
        return excel::cellText(v);
    if (type == QLatin1String("image"))
        return QByteArray::fromBase64(v.toString().toLatin1());
    return v;
}

// A field of our own text file as its column takes it.
QVariant fromDat(const QString &field, const QString &type)
{
    if (field.isNull())
        return {};
    if (type == QLatin1String("image"))
        return QByteArray::fromBase64(field.toLatin1());
    return field;
}

// How the import reads a .dat field of a column quickly.
enum class DatKind { Text, Integer, Decimal, Image, Other };

DatKind datKind(const TableColumn &col, const db::ColumnSpec &spec)
{
    if (col.type == QLatin1String("image"))
        return DatKind::Image;
    switch (spec.type) {
    case db::ColumnSpec::Type::Text: return DatKind::Text;
    case db::ColumnSpec::Type::Integer: return DatKind::Integer;
    case db::ColumnSpec::Type::Decimal: return DatKind::Decimal;
    default: return DatKind::Other;
    }
}

// The value of a .dat field that plainly fits its column, straight from its
// bytes; nothing where the column's full check must decide.
std::optional<QVariant> plainDatValue(QByteArrayView f, DatKind kind, const db::ColumnSpec &spec)
{
    // Compared before unescaping: the text \N itself stands in the file as \\N and so does not
    // match.
    if (f == "\\N")
        return QVariant();
    switch (kind) {
    case DatKind::Text: {
        if (f.contains('\\'))
            return std::nullopt;
        QString t = QString::fromUtf8(f);
        // size() counts UTF-16 units; a text that looks too long is left for db::fitValue() to
        // judge, not refused here.
        if (spec.width >= 0 && t.size() > spec.width)
            return std::nullopt;
        return t.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(t);
    }
    case DatKind::Integer: {
        qint64 n = 0;
        // from_chars() takes neither leading blanks nor a plus sign, and it has to stop at the end
        // of the field: " 5", "+5" and "5x" all go to the full check.
        const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), n);
        if (ec != std::errc() || end != f.data() + f.size() || n < spec.minimum || n > spec.maximum)
            return std::nullopt;
        return QVariant(n);
    }
    case DatKind::Decimal: {
        // Plain decimal text within the column's digits and places.
        qsizetype i = !f.isEmpty() && f.front() == '-' ? 1 : 0;
        int before = 0, after = 0;
        bool point = false;
        for (; i < f.size(); ++i) {
            const char ch = f.at(i);
            if (ch >= '0' && ch <= '9')
                (point ? after : before) += 1;
            else if (ch == '.' && !point)
                point = true;
            else
                return std::nullopt;
        }
        // For numeric(10,2) up to 8 digits may stand before the point and 2 behind it:
        // -12345678.90 passes, while 0.005 with its 3 places goes to the full check, as 1e3 did
        // above because of its letter.
        if (before + after == 0 || (spec.scale >= 0 && after > spec.scale)
            || (spec.precision > 0 && before > spec.precision - qMax(0, spec.scale)))
            return std::nullopt;
        double d = 0;
        const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), d);
        if (ec != std::errc() || end != f.data() + f.size())
            return std::nullopt;
        return QVariant(d);
    }
    case DatKind::Image:
        // fromRawData() does not copy the field's bytes; the decoded result is a buffer of its own
        // and outlives the reader's next row.
        return QVariant(QByteArray::fromBase64(QByteArray::fromRawData(f.data(), f.size())));
    default:
        return std::nullopt;
    }
}

// dBASE keeps no NULL in a character field: NULL and the empty text are
// written alike. An empty field reads as the empty text in a text column
// that takes no NULL, and as NULL everywhere else.
QVariant emptyDbfValue(const TableColumn &col)
{
    return isTextType(col.type) && !col.allowNull ? QVariant(QString(QLatin1String(""))) : QVariant();
}

// A character field as stored: leading blanks are the value's, trailing
// blanks (and NULs) the field's padding.
QByteArray charField(const char *record, int offset, int width)
{
    // A field of 6 bytes holding "  AB  " gives "  AB"; one of blanks alone gives an empty array,
    // which importTable() passes to emptyDbfValue() for a character field.
    int n = width;
    while (n > 0 && (record[offset + n - 1] == ' ' || record[offset + n - 1] == '\0'))
        --n;
    return QByteArray(record + offset, n);
}

} // namespace

QString tableFile(const QString &folder, const QString &table, FileKind kind)
{
    return QDir(folder).filePath(table + ext(kind));
}

QString importFile(const QString &folder, const QString &table, FileKind kind)
{
    const QString f = tableFile(folder, table, kind);
    // A sheet with the older extension serves when the .xlsx is absent. With neither there, the
    // .xlsx name comes back and the caller has to test for the file.
    if (kind == FileKind::Xls && !QFileInfo::exists(f)) {
        const QString old = QDir(folder).filePath(table + QStringLiteral(".xls"));
        if (QFileInfo::exists(old))
            return old;
    }
    return f;
}

std::vector<TableColumn> tableColumns(db::Connection &c, const QString &table)
{
    checkedName(c, table);
    // Only columns that the dictionary lists and the table also has are used, in the order of XH;
    // a column the table lacks would make the select fail.
    QSet<QString> present;
    for (const QString &n : c.columnNames(table))
        present.insert(n.toLower());
    std::vector<TableColumn> out;
    db::Rows r = c.query(QStringLiteral("select MC,LX,KD,XSW,AllowNull from GG_TB_MX where upper(TableName)=upper(?) order by XH"),
                         {table});
    while (r.next()) {
        // Type words are trimmed and lowered once here, so that the comparisons elsewhere can be
        // exact. Only F in AllowNull forbids NULL; an empty value allows it.
        TableColumn col{r.value(0).toString(), r.value(1).toString().trimmed().toLower(), r.value(2).toInt(), r.value(3).toInt(),
                        r.value(4).toString().trimmed().toUpper() != QLatin1String("F")};
        if (present.contains(col.name.toLower()))
            out.push_back(col);
    }
    if (out.empty())
        throw TransferError(QStringLiteral("[") + table + QStringLiteral("]没有可用的列！"));
    return out;
}

void checkExport(db::Connection &c, const QString &table, FileKind kind)
{
    if (kind == FileKind::Dat)
        return;
    const QString quoted = checkedName(c, table);
    const std::vector<TableColumn> cols = tableColumns(c, table);
    if (kind == FileKind::Xls
        && c.scalar(QStringLiteral("select count(*) from ") + quoted).toLongLong() > kSheetRowLimit)
        throw TransferError(QStringLiteral("表[") + table + QStringLiteral("]的行数超过了Excel工作表的上限(%1行)，不能导出为XLS文件！").arg(kSheetRowLimit));
    // Only columns whose declared type may hold a value the kind cannot
    // are read, with the key to name the row.
    std::vector<TableColumn> read;
    // Runs parallel to read: true for columns to test, false for key columns fetched just so that
    // rowText() can name the row.
    std::vector<bool> checked;
    for (const TableColumn &col : cols) {
        const bool mayNotFit = kind == FileKind::Xls ? col.type == QLatin1String("text") || col.type == QLatin1String("image")
                                                     : isTextType(col.type);
        if (mayNotFit || !col.allowNull) {
            read.push_back(col);
            checked.push_back(mayNotFit);
        }
    }
    if (std::find(checked.begin(), checked.end(), true) == checked.end())
        return;
    QStringEncoder gbk("GBK");
    db::Rows rows = c.query(selectAll(c.dialect(), quoted, read));
    for (int number = 1; rows.next(); ++number) {
        for (size_t i = 0; i < read.size(); ++i) {
            if (!checked[i])
                continue;
            const DbfField d = dbfFieldOf(read[i]);
            const QString why = unfit(kind, read[i], &d, rows.value(int(i)), gbk);
            if (!why.isEmpty())
                throw TransferError(refusalText(table, rowText(number, read, [&](int k) { return rows.value(k); }), read[i].name, why, kind));
        }
    }
}

// The file under its final name is replaced only after the writer has finished, so an error while
// reading or writing leaves an earlier export as it was.
void exportTable(db::Connection &c, const QString &table, FileKind kind, const QString &file)
{
    const QString quoted = checkedName(c, table);
    const std::vector<TableColumn> cols = tableColumns(c, table);
    // dBASE files keep their extension (the library adds ".dbf" otherwise).
    const QFileInfo fi(file);
    const QString temporary = kind == FileKind::Dbf ? fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".part.dbf"))
                                                     : file + QStringLiteral(".part");
    auto removeTemporary = [&] {
        QFile::remove(temporary);
        if (kind == FileKind::Dbf)
            QFile::remove(memoFile(temporary));
    };
    // Removes what an interrupted run may have left; an old temporary memo file would otherwise be
    // taken for this run's below.
    removeTemporary();
    // The rows carry password hashes and card passwords: the writers fill a
    // file that only its owner can read from the start, and the rename keeps it so.
    if (!crypto::makeOwnerOnlyFile(temporary))
        throw TransferError(QStringLiteral("无法写入文件[") + file + QStringLiteral("]"));
    try {
        db::Rows rows = c.query(selectAll(c.dialect(), quoted, cols));
        if (kind == FileKind::Dat)
            writeDat(rows, cols, temporary);
        else if (kind == FileKind::Xls)
            writeXlsx(rows, cols, temporary, table);
        else
            writeDbf(rows, cols, temporary, table);
    } catch (...) {
        removeTemporary();
        throw;
    }
    if (kind == FileKind::Dbf) {
        // The memo file goes with its table; an older one of the name would not.
        if (QFileInfo::exists(memoFile(temporary))) {
            moveOver(memoFile(temporary), memoFile(file));
        } else {
            QFile::remove(memoFile(file));
        }
    }
    moveOver(temporary, file);
}

// Reads the file's column names, matches them to the table, then inserts row by row with one
// prepared statement. A file without a matching column is refused before the transaction starts.
// from[k], to[k], specs[k] and the k-th value of a row belong together throughout. Returns the
// number of rows inserted.
int importTable(db::Connection &c, const QString &table, FileKind kind, const QString &file, bool replace)
{
    const QString quoted = checkedName(c, table);
    const std::vector<TableColumn> cols = tableColumns(c, table);
    QHash<QString, int> byName;
    for (size_t i = 0; i < cols.size(); ++i)
        byName.insert(cols[i].name.toLower(), int(i));
    // dBASE files name long columns by their cut names.
    if (kind == FileKind::Dbf) {
        const QStringList shortNames = dbfNames(cols);
        for (size_t i = 0; i < cols.size(); ++i)
            if (!byName.contains(shortNames.at(int(i)).toLower()))
                byName.insert(shortNames.at(int(i)).toLower(), int(i));
    }

    // Source columns that the table has, and where they go.
    QStringList sourceColumns;
    std::unique_ptr<SeedReader> dat;
    std::unique_ptr<excel::SheetData> sheet;
    DbfFile dbf;
    std::optional<MemoReader> memo;
    try {
        if (kind == FileKind::Dat) {
            dat = std::make_unique<SeedReader>(file);
            sourceColumns = dat->columns();
        } else if (kind == FileKind::Xls) {
            excel::SheetReader reader(file);
            sheet = std::make_unique<excel::SheetData>(reader.read());
            sourceColumns = sheet->headers;
        } else {
            dbf.h = DBFOpen(QFile::encodeName(file).constData(), "rb");
            if (!dbf.h)
                throw TransferError(QStringLiteral("无法读取文件[") + file + QStringLiteral("]"));
            char name[12];
            for (int i = 0; i < DBFGetFieldCount(dbf.h); ++i) {
                DBFGetFieldInfo(dbf.h, i, name, nullptr, nullptr);
                sourceColumns << QString::fromLatin1(name);
                // Opened at the first memo field, so a table without one needs no .fpt file; a
                // missing one stops the import before anything is deleted.
                if (DBFGetNativeFieldType(dbf.h, i) == 'M' && !memo)
                    memo.emplace(memoFile(file));
            }
        }
    } catch (const excel::ReadError &e) {
        throw TransferError(e.text());
    } catch (const TransferError &) {
        throw;
    } catch (const std::exception &e) {
        throw TransferError(QString::fromStdString(e.what()));
    }
    // For file columns BM, XX, bm and a table with BM and MC, from and to are both {0}: XX is
    // unknown, and the second BM finds its target taken. MC is left out of the insert and gets
    // whatever the database gives a column not named.
    std::vector<int> from, to;
    for (int i = 0; i < sourceColumns.size(); ++i) {
        const auto it = byName.constFind(sourceColumns.at(i).trimmed().toLower());
        if (it == byName.constEnd() || std::find(to.begin(), to.end(), *it) != to.end())
            continue;
        from.push_back(i);
        to.push_back(*it);
    }
    if (to.empty())
        throw TransferError(QStringLiteral("文件[") + file + QStringLiteral("]中没有表[") + table + QStringLiteral("]的列！"));
    QStringList names, marks;
    std::vector<db::ColumnSpec> specs;
    for (int t : to) {
        names << c.dialect().quoteIdent(cols[size_t(t)].name);
        marks << QStringLiteral("?");
        const db::ColumnSpec *spec = c.columnSpec(table, cols[size_t(t)].name);
        specs.push_back(spec ? *spec : db::ColumnSpec{});
    }
    const QString insert = QStringLiteral("insert into %1(%2) values(%3)").arg(quoted, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    QStringDecoder gbk("GBK");
    int written = 0;
    // One unit: the file goes in whole or not at all.
    db::Transaction unit(c);
    // Inside the transaction, so the old rows return when the import fails.
    if (replace)
        c.exec(QStringLiteral("delete from ") + quoted);
    QSqlQuery q = c.prepare(insert);
    QVariantList values;
    values.reserve(int(to.size()));
    // Each value as its column takes it; one that does not fit stops the
    // import by its row in the file and its column.
    auto add = [&](size_t k, const QVariant &raw) {
        // k is the position in to, not in the file. The value is appended, so add() has to be
        // called for k = 0, 1, 2 in turn; a skipped k would shift the rest into the wrong columns.
        QVariant stored;
        const db::Misfit m = db::fitValue(specs[k], raw, stored);
        if (m != db::Misfit::None)
            throw TransferError(QStringLiteral("表[") + table + QLatin1Char(']')
                                + db::misfitText(m, specs[k], written + 1, cols[size_t(to[k])].name, raw));
        values << stored;
    };
    try {
        if (dat) {
            std::vector<DatKind> kinds;
            for (size_t k = 0; k < to.size(); ++k)
                kinds.push_back(datKind(cols[size_t(to[k])], specs[k]));
            std::vector<QByteArrayView> row;
            while (dat->nextRaw(row)) {
                values.clear();
                for (size_t k = 0; k < from.size(); ++k) {
                    const QByteArrayView field = row[size_t(from[k])];
                    // An empty result is no refusal: it sends the field through unescaping and
                    // add(). Either way the value is a copy, as the view into the reader's buffer
                    // ends with the next nextRaw().
                    if (std::optional<QVariant> v = plainDatValue(field, kinds[k], specs[k]))
                        values << std::move(*v);
                    else
                        add(k, fromDat(unescapeSeedField(QString::fromUtf8(field)), cols[size_t(to[k])].type));
                }
                c.execPrepared(q, values);
                ++written;
            }
        } else if (sheet) {
            for (const QVariantList &row : sheet->rows) {
                // row.value() gives an invalid QVariant past the end, so a row shorter than the
                // header is filled up with NULL.
                values.clear();
                for (size_t k = 0; k < from.size(); ++k)
                    add(k, fromSheet(row.value(from[k]), cols[size_t(to[k])].type));
                c.execPrepared(q, values);
                ++written;
            }
        } else {
            for (int r = 0; r < DBFGetRecordCount(dbf.h); ++r) {
                // Deleted dBASE records are only flagged and still counted by DBFGetRecordCount().
                if (DBFIsRecordDeleted(dbf.h, r))
                    continue;
                const char *record = DBFReadTuple(dbf.h, r);
                if (!record)
                    throw TransferError(QStringLiteral("无法读取文件[") + file + QStringLiteral("]"));
                // The tuple is the library's buffer: each field is taken
                // before another read moves it.
                const QByteArray tuple(record, dbf.h->nRecordLength);
                values.clear();
                for (size_t k = 0; k < from.size(); ++k) {
                    const TableColumn &col = cols[size_t(to[k])];
                    const int field = from[k];
                    const QByteArray raw = charField(tuple.constData(), dbf.h->panFieldOffset[field], dbf.h->panFieldSize[field]);
                    const char type = DBFGetNativeFieldType(dbf.h, field);
                    if (type == 'M') {
                        // The field has the block number as text; blank is NULL, while an empty
                        // memo has a block of its own.
                        const QByteArray block = raw.trimmed();
                        if (block.isEmpty()) {
                            add(k, QVariant());
                            continue;
                        }
                        const QByteArray bytes = memo->read(quint32(block.toUInt()));
                        add(k, col.type == QLatin1String("image") ? QVariant(bytes) : QVariant(gbk.decode(bytes)));
                        continue;
                    }
                    if (type == 'C') {
                        if (raw.isEmpty()) {
                            add(k, emptyDbfValue(col));
                            continue;
                        }
                        const QString text = gbk.decode(raw);
                        // A text keeps its leading blanks; for other types they are only padding
                        // and would get in the way of the column's check.
                        add(k, isTextType(col.type) ? QVariant(text) : QVariant(text.trimmed()));
                        continue;
                    }
                    // Numbers, dates and flags: their text; blanks or stars are null.
                    const QByteArray t = raw.trimmed();
                    add(k, t.isEmpty() || t.count('*') == t.size() ? QVariant() : QVariant(QString::fromLatin1(t)));
                }
                c.execPrepared(q, values);
                ++written;
            }
        }
    } catch (const db::DbError &) {
        throw;
    } catch (const TransferError &) {
        throw;
    } catch (const std::exception &e) {
        throw TransferError(QString::fromStdString(e.what()));
    }
    // Rows loaded with their own numbers leave the server's counter behind.
    for (int t : to)
        if (cols[size_t(t)].type == QLatin1String("identity")) {
            // An empty text means the dialect needs no such step. It comes after the last row,
            // when the highest number is known, and before the commit.
            const QString resync = c.dialect().resyncIdentity(table, cols[size_t(t)].name);
            if (!resync.isEmpty())
                c.exec(resync);
        }
    unit.commit();
    return written;
}

void clearTables(db::Connection &c, const QStringList &tables, const std::function<void(int)> &progress)
{
    // All names are checked before the first delete, and one refused table stops the whole run.
    // Type 5 is refused here whatever list the caller offers.
    QStringList quoted;
    for (const QString &t : tables) {
        if (c.scalar(QStringLiteral("select IsType from GG_TB_ZB where upper(TableName)=upper(?)"), {t}).toString() == QLatin1String("5"))
            throw TransferError(QStringLiteral("表[") + t + QStringLiteral("]不能清理！"));
        quoted << checkedName(c, t);
    }
    // One transaction for all tables: an error at the third brings back the first two. progress
    // gets 1 for the first table and is called before the commit.
    db::runInTransaction(c, [&] {
        for (int i = 0; i < quoted.size(); ++i) {
            c.exec(QStringLiteral("delete from ") + quoted.at(i));
            if (progress)
                progress(i + 1);
        }
    });
}

// Removes goods whose QY_FLAG is F and whose code is found in none of the tables searched. Returns
// how many were removed, 0 when there were none.
int deleteUnusedGoods(db::Connection &c)
{
    // Rows in these tables do not count as use of a goods row; they are deleted along with it.
    static const QStringList deletedWith = {QStringLiteral("SP_PRICE"), QStringLiteral("SP_TMDY"), QStringLiteral("SP_JQDY"),
                                            QStringLiteral("SP_HWBH"), QStringLiteral("SP_PIC")};
    QStringList named, holders;
    {
        db::Rows r = c.query(QStringLiteral("select distinct TableName from GG_TB_MX where upper(MC)='SPBM'"));
        while (r.next())
            named << r.value(0).toString();
    }
    for (const QString &t : named)
        if (!deletedWith.contains(t.toUpper()) && c.tableExists(t))
            holders << t;
    QString condition = QStringLiteral("QY_FLAG='F'");
    // A table T1 adds: and not exists(select 1 from T1 x where x.SPBM=BM_SP.BM). A NULL in SPBM
    // does no harm to this form, whereas "not in" would then match nothing. checkedName() throws
    // for a table that is not listed in GG_TB_ZB, before anything is deleted.
    for (const QString &t : holders)
        condition += QStringLiteral(" and not exists(select 1 from %1 x where x.SPBM=BM_SP.BM)").arg(checkedName(c, t));
    // These references bring their own column names, so they can reach columns that the search for
    // SPBM passes over.
    for (const BLL_1::GoodsReference &r : BLL_1::GoodsPartReferences())
        if (c.tableExists(r.table))
            condition += QStringLiteral(" and not exists(select 1 from %1 x where x.%2=BM_SP.BM)").arg(r.table, r.column);
    return db::runInTransaction(c, [&] {
        QStringList codes;
        {
            // The codes are collected first, so no query is open on BM_SP while rows are deleted
            // from it.
            db::Rows r = c.query(QStringLiteral("select BM from BM_SP where ") + condition);
            while (r.next())
                codes << r.value(0).toString();
        }
        for (const QString &code : codes) {
            // Dependent rows go before the goods row they belong to.
            for (const QString &t : deletedWith)
                if (c.tableExists(t))
                    c.exec(QStringLiteral("delete from %1 where SPBM=?").arg(t), {code});
            c.exec(QStringLiteral("delete from BM_SP where BM=?"), {code});
        }
        return int(codes.size());
    });
}

} // namespace zt
