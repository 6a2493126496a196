#include "TableTransfer.h"

#include "SeedFile.h"
#include "core/BLL_1.h"
#include "platform/db/Transaction.h"
#include "platform/excel/SheetReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>
#include <shapefil.h>
#include <xlsxwriter.h>

namespace zt {

namespace {

const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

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
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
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

void moveOver(const QString &temporary, const QString &file)
{
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(temporary);
        throw TransferError(QStringLiteral("无法写入文件[") + file + QStringLiteral("]"));
    }
}

QString selectAll(const db::Dialect &d, const QString &quoted, const std::vector<TableColumn> &cols)
{
    QStringList names;
    for (const TableColumn &c : cols)
        names << d.quoteIdent(c.name);
    return QStringLiteral("select %1 from %2").arg(names.join(QLatin1Char(',')), quoted);
}

// ---- writers ----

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
            row << textOf(rows.value(int(i)), cols[i].type);
        w.write(row);
    }
    w.finish();
}

void writeXlsx(db::Rows &rows, const std::vector<TableColumn> &cols, const QString &file, const QString &table)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray path = QFile::encodeName(file);
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        throw TransferError(QStringLiteral("无法写入文件[") + file + QStringLiteral("]"));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    for (size_t i = 0; i < cols.size(); ++i)
        worksheet_write_string(ws, 0, lxw_col_t(i), cols[i].name.toUtf8().constData(), nullptr);
    lxw_row_t r = 0;
    bool tooMany = false;
    while (rows.next()) {
        if (r >= lxw_row_t(kSheetRowLimit)) {
            tooMany = true;
            break;
        }
        ++r;
        for (size_t i = 0; i < cols.size(); ++i) {
            const QVariant v = rows.value(int(i));
            if (v.isNull())
                continue;
            const QString &type = cols[i].type;
            if (type == QLatin1String("numeric") || isWholeType(type)) {
                worksheet_write_number(ws, r, lxw_col_t(i), v.toDouble(), nullptr);
                continue;
            }
            const QByteArray text = textOf(v, type).toUtf8();
            // The writer makes no cell of an empty string; a formula giving
            // the empty text keeps it apart from NULL, which has no cell.
            if (text.isEmpty())
                worksheet_write_formula_str(ws, r, lxw_col_t(i), "=\"\"", nullptr, "");
            else
                worksheet_write_string(ws, r, lxw_col_t(i), text.constData(), nullptr);
        }
    }
    const lxw_error err = workbook_close(wb);
    if (tooMany) {
        QFile::remove(file);
        throw TransferError(QStringLiteral("表[") + table + QStringLiteral("]的行数超过了Excel工作表的上限(%1行)，不能导出为XLS文件！")
                                .arg(kSheetRowLimit));
    }
    if (err != LXW_NO_ERROR)
        throw TransferError(QString::fromUtf8(lxw_strerror(err)));
}

struct DbfFile {
    DBFHandle h = nullptr;
    ~DbfFile()
    {
        if (h)
            DBFClose(h);
    }
};

void writeDbf(db::Rows &rows, const std::vector<TableColumn> &cols, const QString &file, const QString &table)
{
    // dBASE names hold 10 characters and values 254 bytes; refuse rather than cut.
    for (const TableColumn &c : cols) {
        if (c.name.size() > 10)
            throw TransferError(QStringLiteral("表[%1]的列名[%2]超过10个字符，不能导出为DBF文件！").arg(table, c.name));
        if (c.type == QLatin1String("text") || c.type == QLatin1String("image"))
            throw TransferError(QStringLiteral("表[%1]的列[%2]是%3类型，不能导出为DBF文件！").arg(table, c.name, c.type));
    }
    QStringEncoder gbk("GBK");
    DbfFile f;
    f.h = DBFCreateEx(QFile::encodeName(file).constData(), "LDID/122");
    if (!f.h)
        throw TransferError(QStringLiteral("无法写入文件[") + file + QStringLiteral("]"));
    for (const TableColumn &c : cols) {
        DBFFieldType type = FTString;
        int width = 0, decimals = 0;
        if (isWholeType(c.type)) {
            type = FTInteger;
            width = 11;
        } else if (c.type == QLatin1String("numeric")) {
            type = FTDouble;
            width = qBound(3, c.width + 2, 20);
            decimals = c.scale;
        } else if (c.type == QLatin1String("datetime")) {
            width = 19;
        } else {
            width = qBound(1, c.width, 254);
        }
        if (DBFAddField(f.h, c.name.toLatin1().constData(), type, width, decimals) < 0)
            throw TransferError(QStringLiteral("表[%1]的列[%2]不能写入DBF文件！").arg(table, c.name));
    }
    int record = 0;
    while (rows.next()) {
        for (size_t i = 0; i < cols.size(); ++i) {
            const QVariant v = rows.value(int(i));
            const int field = int(i);
            int ok = 1;
            if (v.isNull()) {
                ok = DBFWriteNULLAttribute(f.h, record, field);
            } else if (isWholeType(cols[i].type)) {
                ok = DBFWriteIntegerAttribute(f.h, record, field, v.toInt());
            } else if (cols[i].type == QLatin1String("numeric")) {
                ok = DBFWriteDoubleAttribute(f.h, record, field, v.toDouble());
            } else {
                const QByteArray bytes = gbk.encode(textOf(v, cols[i].type));
                if (bytes.size() > 254)
                    throw TransferError(QStringLiteral("表[%1]的列[%2]有超过254字节的值，不能导出为DBF文件！").arg(table, cols[i].name));
                ok = DBFWriteStringAttribute(f.h, record, field, bytes.constData());
            }
            if (!ok)
                throw TransferError(QStringLiteral("表[%1]的列[%2]的值[%3]不能写入DBF文件！")
                                        .arg(table, cols[i].name, textOf(v, cols[i].type)));
        }
        ++record;
    }
}

// ---- readers: the source as columns and rows of values ----

using RowSink = std::function<void(const QVariantList &)>;

QVariant fromSheet(const QVariant &v, const QString &type)
{
    if (v.isNull())
        return {};
    if (isTextType(type)) {
        if (v.metaType().id() == QMetaType::Double) {
            const double d = v.toDouble();
            return d == qint64(d) ? QString::number(qint64(d)) : QString::number(d, 'g', 17);
        }
        return v.toString();
    }
    if (v.metaType().id() == QMetaType::QString)
        return seedValue(v.toString(), type);
    if (isWholeType(type))
        return qint64(v.toDouble());
    return v;
}

// dBASE keeps no NULL in a character field: NULL and the empty text are
// written alike. An empty field reads as the empty text in a text column
// that takes no NULL, and as NULL everywhere else.
QVariant emptyDbfValue(const TableColumn &col)
{
    return isTextType(col.type) && !col.allowNull ? QVariant(QString(QLatin1String(""))) : QVariant();
}

} // namespace

QString tableFile(const QString &folder, const QString &table, FileKind kind)
{
    return QDir(folder).filePath(table + ext(kind));
}

QString importFile(const QString &folder, const QString &table, FileKind kind)
{
    const QString f = tableFile(folder, table, kind);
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
    QSet<QString> present;
    for (const QString &n : c.columnNames(table))
        present.insert(n.toLower());
    std::vector<TableColumn> out;
    db::Rows r = c.query(QStringLiteral("select MC,LX,KD,XSW,AllowNull from GG_TB_MX where upper(TableName)=upper(?) order by XH"),
                         {table});
    while (r.next()) {
        TableColumn col{r.value(0).toString(), r.value(1).toString().trimmed().toLower(), r.value(2).toInt(), r.value(3).toInt(),
                        r.value(4).toString().trimmed().toUpper() != QLatin1String("F")};
        if (present.contains(col.name.toLower()))
            out.push_back(col);
    }
    if (out.empty())
        throw TransferError(QStringLiteral("[") + table + QStringLiteral("]没有可用的列！"));
    return out;
}

void exportTable(db::Connection &c, const QString &table, FileKind kind, const QString &file)
{
    const QString quoted = checkedName(c, table);
    const std::vector<TableColumn> cols = tableColumns(c, table);
    // dBASE files keep their extension (the library adds ".dbf" otherwise).
    const QFileInfo fi(file);
    const QString temporary = kind == FileKind::Dbf ? fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".part.dbf"))
                                                     : file + QStringLiteral(".part");
    QFile::remove(temporary);
    try {
        db::Rows rows = c.query(selectAll(c.dialect(), quoted, cols));
        if (kind == FileKind::Dat)
            writeDat(rows, cols, temporary);
        else if (kind == FileKind::Xls)
            writeXlsx(rows, cols, temporary, table);
        else
            writeDbf(rows, cols, temporary, table);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    moveOver(temporary, file);
}

int importTable(db::Connection &c, const QString &table, FileKind kind, const QString &file, bool replace)
{
    const QString quoted = checkedName(c, table);
    const std::vector<TableColumn> cols = tableColumns(c, table);
    QHash<QString, int> byName;
    for (size_t i = 0; i < cols.size(); ++i)
        byName.insert(cols[i].name.toLower(), int(i));

    // Source columns that the table has, and where they go.
    QStringList sourceColumns;
    std::unique_ptr<SeedReader> dat;
    std::unique_ptr<excel::SheetData> sheet;
    DbfFile dbf;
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
            }
        }
    } catch (const excel::ReadError &e) {
        throw TransferError(e.text());
    } catch (const TransferError &) {
        throw;
    } catch (const std::exception &e) {
        throw TransferError(QString::fromStdString(e.what()));
    }
    std::vector<int> from, to;
    for (int i = 0; i < sourceColumns.size(); ++i) {
        const auto it = byName.constFind(sourceColumns.at(i).trimmed().toLower());
        if (it == byName.constEnd())
            continue;
        from.push_back(i);
        to.push_back(*it);
    }
    if (to.empty())
        throw TransferError(QStringLiteral("文件[") + file + QStringLiteral("]中没有表[") + table + QStringLiteral("]的列！"));
    QStringList names, marks;
    for (int t : to) {
        names << c.dialect().quoteIdent(cols[size_t(t)].name);
        marks << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("insert into %1(%2) values(%3)").arg(quoted, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    QStringDecoder gbk("GBK");
    int written = 0;
    // One unit: the file goes in whole or not at all.
    db::Transaction unit(c);
    if (replace)
        c.exec(QStringLiteral("delete from ") + quoted);
    QSqlQuery q = c.prepare(insert);
    QVariantList values;
    values.reserve(int(to.size()));
    try {
        if (dat) {
            QStringList row;
            while (dat->next(row)) {
                values.clear();
                for (size_t k = 0; k < from.size(); ++k)
                    values << seedValue(row.at(from[k]), cols[size_t(to[k])].type);
                c.execPrepared(q, values);
                ++written;
            }
        } else if (sheet) {
            for (const QVariantList &row : sheet->rows) {
                values.clear();
                for (size_t k = 0; k < from.size(); ++k)
                    values << fromSheet(row.value(from[k]), cols[size_t(to[k])].type);
                c.execPrepared(q, values);
                ++written;
            }
        } else {
            for (int r = 0; r < DBFGetRecordCount(dbf.h); ++r) {
                values.clear();
                for (size_t k = 0; k < from.size(); ++k) {
                    const TableColumn &col = cols[size_t(to[k])];
                    const QString text = DBFIsAttributeNULL(dbf.h, r, from[k])
                                             ? QString()
                                             : gbk.decode(QByteArray(DBFReadStringAttribute(dbf.h, r, from[k])));
                    if (text.isEmpty()) {
                        values << emptyDbfValue(col);
                        continue;
                    }
                    values << seedValue(isTextType(col.type) ? text : text.trimmed(), col.type);
                }
                c.execPrepared(q, values);
                ++written;
            }
        }
    } catch (const db::DbError &) {
        throw;
    } catch (const std::exception &e) {
        throw TransferError(QString::fromStdString(e.what()));
    }
    // Rows loaded with their own numbers leave the server's counter behind.
    for (int t : to)
        if (cols[size_t(t)].type == QLatin1String("identity")) {
            const QString resync = c.dialect().resyncIdentity(table, cols[size_t(t)].name);
            if (!resync.isEmpty())
                c.exec(resync);
        }
    unit.commit();
    return written;
}

void clearTables(db::Connection &c, const QStringList &tables, const std::function<void(int)> &progress)
{
    QStringList quoted;
    for (const QString &t : tables) {
        if (c.scalar(QStringLiteral("select IsType from GG_TB_ZB where upper(TableName)=upper(?)"), {t}).toString() == QLatin1String("5"))
            throw TransferError(QStringLiteral("表[") + t + QStringLiteral("]不能清理！"));
        quoted << checkedName(c, t);
    }
    db::runInTransaction(c, [&] {
        for (int i = 0; i < quoted.size(); ++i) {
            c.exec(QStringLiteral("delete from ") + quoted.at(i));
            if (progress)
                progress(i + 1);
        }
    });
}

int deleteUnusedGoods(db::Connection &c)
{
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
    for (const QString &t : holders)
        condition += QStringLiteral(" and not exists(select 1 from %1 x where x.SPBM=BM_SP.BM)").arg(checkedName(c, t));
    for (const BLL_1::GoodsReference &r : BLL_1::GoodsPartReferences())
        if (c.tableExists(r.table))
            condition += QStringLiteral(" and not exists(select 1 from %1 x where x.%2=BM_SP.BM)").arg(r.table, r.column);
    return db::runInTransaction(c, [&] {
        QStringList codes;
        {
            db::Rows r = c.query(QStringLiteral("select BM from BM_SP where ") + condition);
            while (r.next())
                codes << r.value(0).toString();
        }
        for (const QString &code : codes) {
            for (const QString &t : deletedWith)
                if (c.tableExists(t))
                    c.exec(QStringLiteral("delete from %1 where SPBM=?").arg(t), {code});
            c.exec(QStringLiteral("delete from BM_SP where BM=?"), {code});
        }
        return int(codes.size());
    });
}

} // namespace zt
