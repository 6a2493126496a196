/*
 * Carries base tables and price adjustments from the head office to a store, through an exchange
 * file or over a direct connection. An export reads the ticked tables into a file inside one
 * snapshot of the head office. Receiving that file and downloading directly both run through
 * applyBaseData, which gets its rows from callbacks, so the two paths differ in where the rows
 * come from and share the writing. Ticked tables are replaced in the store, one transaction per
 * table, while price adjustments are added when their ID is new there.
 */
#include "BaseData.h"

#include "ExchangeFile.h"
#include "Replay.h"
#include "platform/db/Transaction.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <optional>

namespace zt {

namespace {

const QString kPriceHeaders = QStringLiteral("TJD_ZB");
const QString kPriceLines = QStringLiteral("TJD_MX");
const QString kPriceCaption = QStringLiteral("调价(促销)单");

// Partners and member cards registered at a store reach the head office
// only with its next upload; a download must not take them away meanwhile.
const char *keptKey(const QString &table)
{
    if (table.compare(QLatin1String("BM_WLDW"), Qt::CaseInsensitive) == 0)
        return "BM";
    if (table.compare(QLatin1String("HY_CARD"), Qt::CaseInsensitive) == 0)
        return "CARD";
    // Null makes replaceTable clear the whole table; a column name makes it delete by that key.
    return nullptr;
}

QString countLine(const QString &caption, qsizetype n)
{
    return caption + QStringLiteral(": ") + QString::number(n) + QStringLiteral(" 条");
}

void addLine(BaseDataRun &run, const BaseDataOptions &o, const QString &line)
{
    // The line is recorded even when no progress callback is set, so the run's result is complete
    // either way.
    run.lines << line;
    if (o.progress)
        o.progress(line);
}

void addFailure(BaseDataRun &run, const BaseDataOptions &o, const QString &text)
{
    // A failure goes into both lists: failures alone tells whether something went wrong, lines
    // keeps it in sequence with the counts.
    run.failures << text;
    addLine(run, o, text);
}

// Replaces the store's rows of one table in one unit; the count written.
qsizetype replaceTable(db::Connection &store, const BaseTable &t, const std::vector<QVariantMap> &rows)
{
    return db::runInTransaction(store, [&] {
        // For a kept table only rows whose key comes in again are deleted. With A, B, C in the
        // store and B, D incoming, B is deleted, B and D are inserted, and A and C stay.
        if (const char *key = keptKey(t.table)) {
            QSet<QString> incoming;
            for (const QVariantMap &r : rows)
                incoming.insert(r.value(QLatin1String(key)).toString());
            // Keys are compared as text, but the store's own value is bound in the delete, so it
            // keeps the type the column was read with.
            QVariantList known;
            for (const QVariantMap &r : readRows(store, QStringLiteral("select %1 from %2").arg(QLatin1String(key), t.table)))
                if (incoming.contains(r.value(QLatin1String(key)).toString()))
                    known << r.value(QLatin1String(key));
            // Deleting in blocks bounds the number of bound parameters per statement: 1200 keys go
            // as 500, 500 and 200. With no known keys the loop does not run.
            for (qsizetype from = 0; from < known.size(); from += 500) {
                const QVariantList part = known.mid(from, 500);
                store.exec(QStringLiteral("delete from %1 where %2 in (").arg(t.table, QLatin1String(key))
                               + QStringList(part.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')'),
                           part);
            }
        } else {
            store.exec(QStringLiteral("delete from ") + t.table);
        }
        // Must follow the delete, or incoming rows would meet their old versions. Both share one
        // transaction, so the store is not left with the table merely emptied.
        insertRowsByName(store, t.table, rows);
        // Identity keys written as they came: the next own row numbers on from them.
        if (const TableDef *def = Dictionary::accountSet().table(t.table))
            for (const ColumnDef &c : def->columns)
                if (c.lx == QLatin1String("identity"))
                    if (const QString sql = store.dialect().resyncIdentity(t.table, c.mc); !sql.isEmpty())
                        store.query(sql).next();
        // Counts the rows that came in, not how many the store gained.
        return qsizetype(rows.size());
    });
}

// Adds the price adjustments of the source the store lacks, with their lines, in one unit.
qsizetype addPriceAdjustments(db::Connection &source, db::Connection &store, const QString &select, const QVariantList &params)
{
    const std::vector<QVariantMap> headers = readRows(source, select, params);
    return db::runInTransaction(store, [&] {
        qsizetype added = 0;
        for (const QVariantMap &h : headers) {
            const QVariant id = h.value(QStringLiteral("ID"));
            // An adjustment already in the store is skipped together with its lines, so a repeated
            // run adds nothing and later changes at the source do not reach it. With five headers,
            // two of them known, the result is 3.
            if (store.scalar(QStringLiteral("select count(*) from TJD_ZB where ID=?"), {id}).toInt() > 0)
                continue;
            insertRowsByName(store, kPriceHeaders, {h});
            insertRowsByName(store, kPriceLines, readRows(source, QStringLiteral("select * from TJD_MX where ID=? order by XH"), {id}));
            ++added;
        }
        return added;
    });
}

// The replacement of each ticked table from rows the source gives, then
// the price adjustments; stops at the first table that cannot be replaced.
BaseDataRun applyBaseData(db::Connection &store, const std::vector<BaseTable> &ticked, const BaseDataOptions &o,
                          const QString &verb, const std::function<std::optional<std::vector<QVariantMap>>(const BaseTable &)> &rowsOf,
                          const std::function<qsizetype()> &prices)
{
    BaseDataRun run;
    for (const BaseTable &t : ticked) {
        std::optional<std::vector<QVariantMap>> rows;
        try {
            // Three outcomes are possible: rows to write, no value for a table to leave alone, or
            // an exception. An empty row list is not "no value": it goes on to replaceTable, which
            // then clears a table that has no kept key.
            rows = rowsOf(t);
        } catch (const db::DbError &e) {
            addFailure(run, o, verb + t.displayName + QStringLiteral("失败！原因：") + e.message());
            // Nothing of this table was touched yet, so a failed read costs this table and the run
            // goes on.
            continue;
        }
        if (!rows)
            continue;
        try {
            // A table replaced by zero rows gets no line, although the replacement took place.
            if (const qsizetype n = replaceTable(store, t, *rows); n > 0)
                addLine(run, o, countLine(t.displayName, n));
        } catch (const db::DbError &e) {
            addFailure(run, o, verb + t.displayName + QStringLiteral("失败！原因：") + e.message());
            // Leaving here also skips the price adjustments. Tables handled earlier stay replaced,
            // as their transactions have ended.
            return run;
        }
    }
    if (o.priceAdjustments) {
        try {
            if (const qsizetype n = prices(); n > 0)
                addLine(run, o, countLine(kPriceCaption, n));
        } catch (const db::DbError &e) {
            addFailure(run, o, QStringLiteral("下载调价(促销)单失败！原因：") + e.message());
        }
    }
    return run;
}

} // namespace

std::vector<BaseTable> baseTables(const Dictionary &d)
{
    std::vector<BaseTable> out;
    for (const TableDef &t : d.tables())
        if ((t.isType == 1 || t.isType == 3) && t.isUse == QLatin1String("T"))
            out.push_back({t.tableName, t.billName.isEmpty() ? t.displayName : t.billName});
    // Ids are text, so "10" sorts before "2". The lookups cannot give null, because the names were
    // just taken from the same dictionary.
    std::stable_sort(out.begin(), out.end(), [&d](const BaseTable &a, const BaseTable &b) {
        return d.table(a.table)->id < d.table(b.table)->id;
    });
    return out;
}

std::vector<BaseTable> chooseBaseTables(const QStringList &names, const Dictionary &d)
{
    std::vector<BaseTable> out;
    // The result follows the order of baseTables, not that of names; a name that is no base table
    // drops out silently.
    for (const BaseTable &t : baseTables(d))
        if (names.contains(t.table, Qt::CaseInsensitive))
            out.push_back(t);
    return out;
}

QStringList baseFileTables(const Dictionary &d)
{
    QStringList out;
    // Upper case matters: receiveBaseData looks tables up by their upper-case names.
    for (const BaseTable &t : baseTables(d))
        out << t.table.toUpper();
    out << kPriceHeaders << kPriceLines;
    return out;
}

QVariantList priceAdjustmentBounds(db::Connection &c, const QDate &serverDate)
{
    // A half-open range, bound to the first two placeholders of priceSelect. For a server date on
    // the 10th it runs from the 3rd at 00:00 up to, but not including, the 11th at 00:00: eight
    // calendar days, the server's day included.
    return {c.toDb(QDateTime(serverDate.addDays(-7), QTime(0, 0))), c.toDb(QDateTime(serverDate.addDays(1), QTime(0, 0)))};
}

namespace {
QString priceSelect()
{
    // Needs three parameters in this order: the two bounds, then the SH value, which callers
    // append to priceAdjustmentBounds.
    return QStringLiteral("select * from TJD_ZB where RQ>=? and RQ<? and SH=? order by RQ,ID");
}
} // namespace

QStringList exportBaseData(db::Connection &hq, const QString &path, const std::vector<BaseTable> &ticked, const BaseDataOptions &o)
{
    QStringList tables;
    for (const BaseTable &t : ticked)
        tables << t.table;
    // Both tables must be named before the writer is created, and receiveBaseData takes
    // adjustments only when it finds the two together.
    if (o.priceAdjustments)
        tables << kPriceHeaders << kPriceLines;
    ExchangeFileWriter w(path, tables);
    db::Connection &file = w.connection();
    QStringList lines;
    db::runInTransaction(file, [&] {
        // Starting empty keeps the counts right should the block run more than once.
        lines.clear();
        // One state of the head office for the whole file.
        db::readInSnapshot(hq, [&] {
            for (const BaseTable &t : ticked) {
                const auto rows = readRows(hq, QStringLiteral("select * from ") + t.table);
                insertRowsByName(file, t.table, rows);
                if (!rows.empty())
                    lines << countLine(t.displayName, qsizetype(rows.size()));
            }
            if (o.priceAdjustments) {
                QVariantList p = priceAdjustmentBounds(hq, o.serverDate);
                p << QStringLiteral("T");
                const auto headers = readRows(hq, priceSelect(), p);
                insertRowsByName(file, kPriceHeaders, headers);
                for (const QVariantMap &h : headers)
                    insertRowsByName(file, kPriceLines,
                                     readRows(hq, QStringLiteral("select * from TJD_MX where ID=? order by XH"), {h.value(QStringLiteral("ID"))}));
                if (!headers.empty())
                    lines << countLine(kPriceCaption, qsizetype(headers.size()));
            }
        });
    });
    // Comes after the transaction, when all rows are in. The server date serves as both ends of
    // the file's period.
    w.finish(QLatin1String(BaseFileKind), o.sender, o.serverDate, o.serverDate, o.key);
    // Progress is reported after finish, so an export that throws announces no counts.
    for (const QString &l : lines)
        if (o.progress)
            o.progress(l);
    return lines;
}

BaseDataRun receiveBaseData(db::Connection &store, const QString &path, const std::vector<BaseTable> &ticked, const BaseDataOptions &o)
{
    ExchangeExpectation e;
    e.kind = QLatin1String(BaseFileKind);
    e.store = o.sender;
    e.key = o.key;
    e.allowedTables = baseFileTables();
    e.exchanged.clear();
    // Opened before the store is touched: if the reader throws, no table has been replaced. It
    // must outlive applyBaseData, whose callbacks read through its connection.
    ExchangeFileReader file(path, e);
    db::Connection &f = file.connection();
    return applyBaseData(
        store, ticked, o, QStringLiteral("接收"),
        [&](const BaseTable &t) -> std::optional<std::vector<QVariantMap>> {
            if (!file.tables().contains(t.table.toUpper()))
                return std::nullopt; // a table the file lacks is left as it is
            return readRows(f, QStringLiteral("select * from ") + t.table);
        },
        [&]() -> qsizetype {
            if (!file.tables().contains(kPriceHeaders) || !file.tables().contains(kPriceLines))
                return 0;
            // No date bounds here, since the export already limited the adjustments when it filled
            // the file.
            return addPriceAdjustments(f, store, QStringLiteral("select * from TJD_ZB order by RQ,ID"), {});
        });
}

BaseDataRun downloadBaseData(db::Connection &hq, db::Connection &store, const std::vector<BaseTable> &ticked, const BaseDataOptions &o)
{
    return applyBaseData(
        store, ticked, o, QStringLiteral("下载"),
        [&](const BaseTable &t) -> std::optional<std::vector<QVariantMap>> {
            // The department condition is appended straight after the table name, so it has to be
            // a complete clause beginning with its own "where". The head office's GG_TB_MX decides
            // whether the table has a BMBM column; without one the table is read whole.
            QString sql = QStringLiteral("select * from ") + t.table;
            // Tables kept by department: only the departments the operator may see.
            if (!o.deptCondition.trimmed().isEmpty()
                && hq.scalar(QStringLiteral("select count(*) from GG_TB_MX where TableName=? and MC=?"), {t.table, QStringLiteral("BMBM")})
                           .toInt()
                       > 0)
                sql += QLatin1Char(' ') + o.deptCondition.trimmed();
            return readRows(hq, sql);
        },
        [&]() -> qsizetype {
            QVariantList p = priceAdjustmentBounds(hq, o.serverDate);
            p << QStringLiteral("T");
            return addPriceAdjustments(hq, store, priceSelect(), p);
        });
}

} // namespace zt
