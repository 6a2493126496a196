/*
 * Brings the head office's base tables into a store's account set, over a direct connection or
 * through an exchange file. Both ways in meet in applyBaseData, which knows the source just by
 * callbacks for rows, counts and price adjustments: it asks for confirmation, then replaces table
 * after table, each in its own transaction, and adds the price adjustments last. On the way out
 * downRows puts a locked value where a dictionary table has a password; on the way in mergeKept
 * lays the store's own values over the incoming rows before anything is deleted. Rows of the two
 * sides are matched by the text keyOf builds.
 */
#include "BaseData.h"

#include "ExchangeFile.h"
#include "Replay.h"
#include "StoreRole.h"
#include "platform/crypto/Secrets.h"
#include "platform/db/Transaction.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <optional>
#include <set>

namespace zt {

namespace {

const QString kPriceHeaders = QStringLiteral("TJD_ZB");
const QString kPriceLines = QStringLiteral("TJD_MX");
const QString kPriceCaption = QStringLiteral("调价(促销)单");

// Tables a store writes rows of its own into (its members and their
// cards, its staff and rights groups, its promotions and coupons): a
// download replaces the rows the head office sends and keeps the others.
bool keepsOwnRows(const QString &table)
{
    static const QStringList own{QStringLiteral("BM_WLDW"), QStringLiteral("HY_CARD"), QStringLiteral("BM_YG"), QStringLiteral("BM_QXZ"),
                                 QStringLiteral("BM_ZPCX"), QStringLiteral("DJQ_ZB"), QStringLiteral("DJQ_MX")};
    return own.contains(table, Qt::CaseInsensitive);
}

QString countLine(const QString &caption, qsizetype n)
{
    return caption + QStringLiteral(": ") + QString::number(n) + QStringLiteral(" 条");
}

void addLine(BaseDataRun &run, const BaseDataOptions &o, const QString &line)
{
    run.lines << line;
    if (o.progress)
        o.progress(line);
}

void addFailure(BaseDataRun &run, const BaseDataOptions &o, const QString &text)
{
    // A failure stands in both lists: failures lets the caller tell that something went wrong,
    // lines keeps it in its place among the results.
    run.failures << text;
    addLine(run, o, text);
}

// Builds the text by which rows are matched: the trimmed key values joined by a separator
// character, so that "1","23" and "12","3" stay different. Null and a missing column both count as
// empty. The map lookup is case-sensitive, so rows must carry the upper-case column names that
// keyColumns gives.
QString keyOf(const QVariantMap &row, const QStringList &keys)
{
    QStringList parts;
    for (const QString &k : keys)
        parts << row.value(k).toString().trimmed();
    return parts.join(QChar(0x1f));
}

// What the store keeps of its own rows when the head office's copies come:
// the columns that never travel, a coupon's use and a goods item's own
// promotion when the head office's row carries none.
struct Kept {
    // Upper-case names of the columns mergeKept decides on.
    QStringList columns;
    // Reads the key columns together with the kept ones from the store; empty when the table keeps
    // nothing, and then no read is made.
    QString sql;
};

Kept keptColumns(const TableDef &def, const QStringList &keys)
{
    Kept k;
    for (const ColumnDef &c : def.columns)
        if (isSecretColumn(def.tableName, c.mc))
            k.columns << c.mc.toUpper();
    const QString t = def.tableName.toUpper();
    // ZT and ID are read as a pair because mergeKept restores them together.
    if (t == QLatin1String("DJQ_MX"))
        k.columns << QStringLiteral("ZT") << QStringLiteral("ID");
    // Asked of the dictionary first, since naming a column the table lacks would make the select
    // fail.
    if (t == QLatin1String("BM_SP") && def.column(QStringLiteral("ZPCX")))
        k.columns << QStringLiteral("ZPCX");
    if (!k.columns.isEmpty())
        k.sql = QStringLiteral("select ") + (keys + k.columns).join(QLatin1Char(',')) + QStringLiteral(" from ") + def.tableName;
    return k;
}

// The row as the store stores it: the head office's values, with what the
// store keeps of its own row (a row new to it keeps the locked password it
// came with, or none).
void mergeKept(const QString &table, QVariantMap &row, const QVariantMap *mine, const Kept &k, qsizetype &locked)
{
    for (const QString &c : k.columns) {
        if (isSecretColumn(table, c)) {
            // A known row keeps the store's value even when that is null. For a new row a password
            // stays as it came and is counted if not null, while other secret columns are set to
            // null.
            if (mine)
                row.insert(c, mine->value(c));
            else if (isPasswordColumn(table, c)) {
                // New here: locked when the head office's row has one.
                if (!row.value(c).isNull())
                    ++locked;
            } else
                row.insert(c, QVariant());
        }
    }
    // The rules below compare with the store's own row, so a new row is finished here.
    if (!mine)
        return;
    // A coupon used here stays used until the head office has its use too.
    if (table.compare(QLatin1String("DJQ_MX"), Qt::CaseInsensitive) == 0 && mine->value(QStringLiteral("ZT")).toInt() == 1
        && row.value(QStringLiteral("ZT")).toInt() != 1) {
        // If the store has ZT 1 and the incoming row 0, the store's ZT and ID are written back; if
        // both have 1, the head office's pair stands. ID must follow ZT, or the row would mix
        // values of two sides.
        row.insert(QStringLiteral("ZT"), mine->value(QStringLiteral("ZT")));
        row.insert(QStringLiteral("ID"), mine->value(QStringLiteral("ID")));
    }
    // Fills a gap only: when both sides carry a ZPCX, the head office's value wins.
    if (table.compare(QLatin1String("BM_SP"), Qt::CaseInsensitive) == 0 && row.value(QStringLiteral("ZPCX")).toString().trimmed().isEmpty()
        && !mine->value(QStringLiteral("ZPCX")).toString().trimmed().isEmpty())
        row.insert(QStringLiteral("ZPCX"), mine->value(QStringLiteral("ZPCX")));
}

QStringList keyColumns(const TableDef &def)
{
    // The columns that may not be null serve as the row's key. With none of them the list is
    // empty, and replaceTable then matches no rows and replaces the table whole.
    QStringList keys;
    for (const ColumnDef &c : def.columns)
        if (!c.allowNull)
            keys << c.mc.toUpper();
    return keys;
}

// Replaces the store's rows of one table in one unit; the count written
// and, through locked, the rows new to the store whose password is locked.
qsizetype replaceTable(db::Connection &store, const BaseTable &t, std::vector<QVariantMap> rows, qsizetype &locked)
{
    // A table the dictionary does not know has no keys and keeps nothing, so its rows are written
    // just as they came.
    const TableDef *def = Dictionary::accountSet().table(t.table);
    const QStringList keys = def ? keyColumns(*def) : QStringList();
    const Kept kept = def ? keptColumns(*def, keys) : Kept{};
    return db::runInTransaction(store, [&] {
        // Set inside the unit, so the count starts from zero again should the body be run a second
        // time.
        locked = 0;
        std::map<QString, QVariantMap> mine;
        // Read before the delete below, which would otherwise remove the values to be kept.
        if (!kept.sql.isEmpty() && !keys.isEmpty())
            for (QVariantMap &r : readRows(store, kept.sql))
                mine.emplace(keyOf(r, keys), std::move(r));
        // A copy, so the incoming rows stay unchanged and each run of the body merges from the
        // same start.
        std::vector<QVariantMap> merged = rows;
        if (!kept.columns.isEmpty())
            for (QVariantMap &r : merged) {
                const auto it = mine.find(keyOf(r, keys));
                mergeKept(t.table, r, it == mine.end() ? nullptr : &it->second, kept, locked);
            }
        if (keepsOwnRows(t.table) && !keys.isEmpty()) {
            // Only the rows the head office sends go; the store's own stay.
            std::set<QString> incoming;
            for (const QVariantMap &r : merged)
                incoming.insert(keyOf(r, keys));
            // The delete uses the key values as the store holds them, not as they came. Since
            // keyOf trims, an incoming "A1" matches a stored "A1 ", and an equality test on "A1"
            // might miss that row and leave it beside the new one.
            std::vector<QVariantMap> known;
            const QString keySelect = QStringLiteral("select ") + keys.join(QLatin1Char(',')) + QStringLiteral(" from ") + t.table;
            for (QVariantMap &r : readRows(store, keySelect))
                if (incoming.count(keyOf(r, keys)))
                    known.push_back(std::move(r));
            QStringList match;
            // Two keys A and B give "A=? and B=?"; the parameters below are added in the same
            // order.
            for (const QString &k : keys)
                match << k + QStringLiteral("=?");
            const QString del = QStringLiteral("delete from ") + t.table + QStringLiteral(" where ") + match.join(QStringLiteral(" and "));
            for (const QVariantMap &r : known) {
                QVariantList p;
                for (const QString &k : keys)
                    p << r.value(k);
                store.exec(del, p);
            }
        } else {
            // Everything goes, including rows the head office does not have. An incoming set
            // without rows therefore empties the table.
            store.exec(QStringLiteral("delete from ") + t.table);
        }
        insertRowsByName(store, t.table, merged);
        // Identity keys written as they came: the next own row numbers on from them.
        if (def)
            for (const ColumnDef &c : def->columns)
                if (c.lx == QLatin1String("identity"))
                    if (const QString sql = store.dialect().resyncIdentity(t.table, c.mc); !sql.isEmpty())
                        store.query(sql).next();
        return qsizetype(merged.size());
    });
}

// Adds the price adjustments of the source the store lacks, with their lines, in one unit.
qsizetype addPriceAdjustments(db::Connection &source, db::Connection &store, const QString &select, const QVariantList &params)
{
    // Just the headers are read up front; the lines of a header are fetched once the store is
    // known to lack it.
    const std::vector<QVariantMap> headers = readRows(source, select, params);
    return db::runInTransaction(store, [&] {
        qsizetype added = 0;
        for (const QVariantMap &h : headers) {
            const QVariant id = h.value(QStringLiteral("ID"));
            // An adjustment is recognised by its ID alone. One the store already has is left as it
            // is, even if the source's copy differs, so a repeated run adds nothing twice.
            if (store.scalar(QStringLiteral("select count(*) from TJD_ZB where ID=?"), {id}).toInt() > 0)
                continue;
            insertRowsByName(store, kPriceHeaders, {h});
            // Read within the store's unit: if it fails, the header just inserted is rolled back
            // with it and none stays without its lines.
            insertRowsByName(store, kPriceLines, readRows(source, QStringLiteral("select * from TJD_MX where ID=? order by XH"), {id}));
            ++added;
        }
        return added;
    });
}

// The replacement of each ticked table from rows the source gives, then
// the price adjustments; stops at the first table that cannot be replaced.
// Before anything is replaced the counts are shown for confirmation.
BaseDataRun applyBaseData(db::Connection &store, const std::vector<BaseTable> &ticked, const BaseDataOptions &o,
                          const QString &verb, const std::function<std::optional<std::vector<QVariantMap>>(const BaseTable &)> &rowsOf,
                          const std::function<std::optional<qint64>(const BaseTable &)> &countOf,
                          const std::function<qsizetype()> &prices)
{
    BaseDataRun run;
    if (o.confirm) {
        std::vector<BaseTableCount> counts;
        for (const BaseTable &t : ticked) {
            // No value means that the source lacks the table or the count failed; such a table is
            // left out of the question.
            std::optional<qint64> there;
            try {
                there = countOf(t);
            } catch (const db::DbError &) {
                there = std::nullopt; // the replacement reports it
            }
            if (!there)
                continue;
            // Stays 0 when the store cannot count its rows, so the table is still shown if the
            // source has some.
            qint64 here = 0;
            try {
                here = store.scalar(QStringLiteral("select count(*) from ") + t.table).toLongLong();
            } catch (const db::DbError &) {
            }
            if (here != 0 || *there != 0) // nothing to replace otherwise
                counts.push_back({t, here, *there});
        }
        // With no counts to show, the question is skipped and the run goes on, as price
        // adjustments may still have to be added.
        if (!counts.empty() && !o.confirm(counts)) {
            run.cancelled = true;
            return run;
        }
    }
    for (const BaseTable &t : ticked) {
        std::optional<std::vector<QVariantMap>> rows;
        try {
            rows = rowsOf(t);
        } catch (const db::DbError &e) {
            // A failed read has not touched the store's table, so the run goes on with the next
            // one.
            addFailure(run, o, verb + t.displayName + QStringLiteral("失败！原因：") + e.message());
            continue;
        }
        // No rows object means the source does not hold the table, which is left alone. This
        // differs from an empty set, which is passed on and replaces the table's rows.
        if (!rows)
            continue;
        try {
            qsizetype locked = 0;
            // A table that ends with no rows written gets no line, even if old rows were deleted.
            if (const qsizetype n = replaceTable(store, t, std::move(*rows), locked); n > 0)
                addLine(run, o, countLine(t.displayName, n)
                                    + (locked > 0 ? QStringLiteral("（新增%1条的密码没有下载，须在本店设置密码后才能使用）").arg(locked) : QString()));
        } catch (const db::DbError &e) {
            // A failed write rolls back this table, and the remaining tables and the price
            // adjustments are not tried. Tables replaced earlier stay replaced, each having been
            // committed on its own.
            addFailure(run, o, verb + t.displayName + QStringLiteral("失败！原因：") + e.message());
            return run;
        }
    }
    // Reached also when some tables could not be read; only a failed replacement or a cancelled
    // question prevents it.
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

// "select" of the columns a table travels down with that the source has,
// passwords aside.
QString downSelect(db::Connection &source, const QString &table)
{
    const TableDef *def = Dictionary::accountSet().table(table);
    if (!def)
        return QStringLiteral("select * from ") + table;
    // The source may lack columns the dictionary names; these are dropped from the select instead
    // of making it fail.
    const QStringList present = source.columnNames(table);
    QStringList cols;
    for (const ColumnDef &c : fileColumns(QLatin1String(BaseFileKind), *def))
        if (present.contains(c.mc, Qt::CaseInsensitive) && !isPasswordColumn(table, c.mc))
            cols << source.dialect().quoteIdent(c.mc);
    return QStringLiteral("select ") + cols.join(QLatin1Char(',')) + QStringLiteral(" from ") + table;
}

// The rows as they travel down: a password only as a locked one, where
// the source's row has one. A store's login learns which through the
// guard's view; it never reads the column.
std::vector<QVariantMap> downRows(db::Connection &source, const QString &table, const QString &filter = {})
{
    // The filter is appended straight after the table name, so it must begin with a space.
    std::vector<QVariantMap> rows = readRows(source, downSelect(source, table) + filter);
    const TableDef *def = Dictionary::accountSet().table(table);
    if (!def)
        return rows;
    for (const ColumnDef &c : def->columns) {
        if (!isPasswordColumn(table, c.mc))
            continue;
        const QStringList keys = keyColumns(*def);
        std::set<QString> withPassword;
        // Only PostgreSQL is asked about rights on the column; for other kinds it is taken as
        // readable. The names are lower-cased because PostgreSQL folds unquoted identifiers to
        // lower case.
        const bool readable = source.kind() != db::Kind::PostgreSQL
            || source.scalar(QStringLiteral("select has_column_privilege(?, ?, 'SELECT')"), {table.toLower(), c.mc.toLower()}).toBool();
        const QString sql = readable ? QStringLiteral("select %1 as K from %2 where coalesce(%3,'')<>''").arg(keys.join(QLatin1Char(',')), table, c.mc)
                                     : QStringLiteral("select K from ") + QLatin1String(PasswordView) + QStringLiteral(" where TB=?");
        // The view covers several tables and is asked for this one by its upper-case name; the
        // direct query needs no parameter.
        for (const QVariantMap &r : readRows(source, sql, readable ? QVariantList{} : QVariantList{table.toUpper()}))
            withPassword.insert(r.value(QStringLiteral("K")).toString().trimmed());
        // Each row gets the column, null where the source has no password. mergeKept relies on
        // this: a value that is not null in a row new to the store counts as locked.
        for (QVariantMap &r : rows)
            r.insert(c.mc.toUpper(), withPassword.count(keyOf(r, keys)) ? QVariant(crypto::lockedPassword()) : QVariant());
    }
    return rows;
}

} // namespace

std::vector<BaseTable> baseTables(const Dictionary &d)
{
    std::vector<BaseTable> out;
    for (const TableDef &t : d.tables())
        if ((t.isType == 1 || t.isType == 3) && t.isUse == QLatin1String("T"))
            out.push_back({t.tableName, t.billName.isEmpty() ? t.displayName : t.billName});
    // Ordered by dictionary id, and tables with equal ids keep the dictionary's order. The lookups
    // find their table because the names were taken from the same dictionary.
    std::stable_sort(out.begin(), out.end(), [&d](const BaseTable &a, const BaseTable &b) {
        return d.table(a.table)->id < d.table(b.table)->id;
    });
    return out;
}

std::vector<BaseTable> chooseBaseTables(const QStringList &names, const Dictionary &d)
{
    std::vector<BaseTable> out;
    // The result follows the order of baseTables, not that of the names; names that are no base
    // table are dropped.
    for (const BaseTable &t : baseTables(d))
        if (names.contains(t.table, Qt::CaseInsensitive))
            out.push_back(t);
    return out;
}

QStringList baseFileTables(const Dictionary &d)
{
    QStringList out;
    // Upper case, as receiveBaseData also looks its tables up by upper-case name.
    for (const BaseTable &t : baseTables(d))
        out << t.table.toUpper();
    out << kPriceHeaders << kPriceLines;
    return out;
}

QString stockRuleNote()
{
    return QStringLiteral("库存规则：门店的期初库存单与其他单据一同上传，总店按同样的规则记账，门店各部门的库存在两边一致。"
                          "下载默认不替换[商品库存表]，本店的库存只由本店的单据决定；只有总店代本店录入期初库存时，"
                          "才勾选[商品库存表]下载，用总店的库存替换本店的库存。");
}

QString replaceQuestion(const std::vector<BaseTableCount> &counts, bool file)
{
    QString text = file ? QStringLiteral("接收将用数据文件中的数据替换本店的以下数据表：\n")
                        : QStringLiteral("下载将用总店的数据替换本店的以下数据表：\n");
    // One line per table with the store's count first and the source's second; the flag only
    // changes the wording.
    for (const BaseTableCount &c : counts)
        text += c.table.displayName + QStringLiteral("(") + c.table.table + QStringLiteral(")：本店 ") + QString::number(c.here)
            + (file ? QStringLiteral(" 条，文件中 ") : QStringLiteral(" 条，总店 ")) + QString::number(c.there) + QStringLiteral(" 条\n");
    text += QStringLiteral("本店自己新增的会员、会员卡、员工、权限组、促销方案和代金券会保留，本店的密码和权限不会被替换，"
                           "本店已用的代金券仍为已用。\n确定要替换吗？");
    return text;
}

QVariantList priceAdjustmentBounds(db::Connection &c, const QDate &serverDate)
{
    // A half-open range for priceSelect. For a server date of 10 March it runs from 3 March 00:00
    // up to, but not including, 11 March 00:00, so the whole of the server date is covered.
    return {c.toDb(QDateTime(serverDate.addDays(-7), QTime(0, 0))), c.toDb(QDateTime(serverDate.addDays(1), QTime(0, 0)))};
}

namespace {
QString priceSelect()
{
    // Takes three parameters in this order: the two bounds and the SH value, which both callers
    // append as "T".
    return QStringLiteral("select * from TJD_ZB where RQ>=? and RQ<? and SH=? order by RQ,ID");
}
} // namespace

QStringList exportBaseData(db::Connection &hq, const QString &path, const std::vector<BaseTable> &ticked, const BaseDataOptions &o)
{
    QStringList tables;
    for (const BaseTable &t : ticked)
        tables << t.table;
    // The two price tables are named only when asked for; receiveBaseData takes the absence of
    // either as nothing to add.
    if (o.priceAdjustments)
        tables << kPriceHeaders << kPriceLines;
    ExchangeFileWriter w(path, tables, QLatin1String(BaseFileKind));
    db::Connection &file = w.connection();
    QStringList lines;
    db::runInTransaction(file, [&] {
        // Emptied inside the unit, so a repeated run of the body does not list the tables twice.
        lines.clear();
        // One state of the head office for the whole file.
        db::readInSnapshot(hq, [&] {
            for (const BaseTable &t : ticked) {
                const auto rows = downRows(hq, t.table);
                insertRowsByName(file, t.table, rows);
                if (!rows.empty())
                    lines << countLine(t.displayName, qsizetype(rows.size()));
            }
            if (o.priceAdjustments) {
                // The bounds go through the head office's connection, because that is where the
                // select runs.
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
    // Called after the transaction on the file has ended, so all rows are in it by then. The
    // server date is passed as both ends of the period.
    w.finish(QLatin1String(BaseFileKind), o.sender, o.serverDate, o.serverDate, o.key);
    // Progress is reported once the file is finished; an export that throws before that reports no
    // table.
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
    // All base tables are allowed, not just the ticked ones, as a file may hold more than the user
    // takes from it.
    e.allowedTables = baseFileTables();
    e.exchanged.clear();
    ExchangeFileReader file(path, e);
    db::Connection &f = file.connection();
    return applyBaseData(
        store, ticked, o, QStringLiteral("接收"),
        [&](const BaseTable &t) -> std::optional<std::vector<QVariantMap>> {
            if (!file.tables().contains(t.table.toUpper()))
                return std::nullopt; // a table the file lacks is left as it is
            return readRows(f, QStringLiteral("select * from ") + t.table);
        },
        [&](const BaseTable &t) -> std::optional<qint64> {
            // The count comes from the manifest, so the question can be asked without reading the
            // rows.
            const auto it = file.manifest().counts.find(t.table.toUpper());
            if (it == file.manifest().counts.end())
                return std::nullopt;
            return it->second;
        },
        [&]() -> qsizetype {
            if (!file.tables().contains(kPriceHeaders) || !file.tables().contains(kPriceLines))
                return 0;
            // No date or SH condition is needed here: exportBaseData applied both when it chose
            // the adjustments for the file.
            return addPriceAdjustments(f, store, QStringLiteral("select * from TJD_ZB order by RQ,ID"), {});
        });
}

BaseDataRun downloadBaseData(db::Connection &hq, db::Connection &store, const std::vector<BaseTable> &ticked, const BaseDataOptions &o)
{
    // Tables kept by department: only the departments the operator may see.
    const auto deptFilter = [&](const BaseTable &t) -> QString {
        // The head office's GG_TB_MX tells whether the table has a BMBM column. Without one the
        // condition would name an unknown column, so the table is read unfiltered.
        if (o.deptCondition.trimmed().isEmpty()
            || hq.scalar(QStringLiteral("select count(*) from GG_TB_MX where TableName=? and MC=?"), {t.table, QStringLiteral("BMBM")}).toInt() == 0)
            return {};
        // Trimmed and given one leading space, because both the row select and the count append it
        // directly to the table name.
        return QLatin1Char(' ') + o.deptCondition.trimmed();
    };
    return applyBaseData(
        store, ticked, o, QStringLiteral("下载"),
        [&](const BaseTable &t) -> std::optional<std::vector<QVariantMap>> { return downRows(hq, t.table, deptFilter(t)); },
        [&](const BaseTable &t) -> std::optional<qint64> {
            // Uses the same filter as the rows, so the question shows what would arrive. The two
            // are separate reads, and the number may differ if the head office changes in between.
            return hq.scalar(QStringLiteral("select count(*) from ") + t.table + deptFilter(t)).toLongLong();
        },
        [&]() -> qsizetype {
            QVariantList p = priceAdjustmentBounds(hq, o.serverDate);
            p << QStringLiteral("T");
            return addPriceAdjustments(hq, store, priceSelect(), p);
        });
}

} // namespace zt
