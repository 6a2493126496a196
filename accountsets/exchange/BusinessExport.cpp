/*
 * Moves a store's documents to the head office by two routes: written into an exchange file and
 * later received from it, or replayed straight over two open connections. The export fills the
 * writer's temporary database in one transaction, and only then does finish sign the file and give
 * it its final name. Both routes into the head office end in replayAll. They differ in the source
 * connection given to Replay, in the checks the file reader makes first, and in whether partners
 * and cards are still filtered by date.
 */
#include "BusinessExport.h"

#include "Replay.h"
#include "platform/db/Transaction.h"

#include <cmath>

namespace zt {

qint64 sharedCount(double share, qint64 count)
{
    // Zero or a negative share counts as no limit, the same as 1 or more; it does not mean "send
    // nothing".
    if (share >= 1 || share <= 0)
        return count;
    // Rounded down, except that a result of zero falls back to the full count: a share of 0.5
    // sends 3 of 7 documents, but of a single document floor(0.5) is 0, so that one is sent.
    const auto n = qint64(std::floor(share * double(count)));
    return n > 0 ? n : count;
}

QStringList exportBusinessData(db::Connection &store, const QString &path, const std::vector<ExchangedTable> &ticked,
                               const BusinessExport &e)
{
    // The writer creates exactly these tables, so the conditions here must match those around the
    // inserts below; a table left out has nowhere to take its rows.
    QStringList tables;
    for (const ExchangedTable &t : ticked) {
        tables << t.table;
        if (t.lines)
            tables << t.linesTable();
        if (t.settlement)
            tables << t.settlementTable();
    }
    if (e.partners)
        tables << QStringLiteral("BM_WLDW") << QStringLiteral("HY_CARD");
    // Declared outside the transaction: if anything throws before finish completes, its destructor
    // removes the temporary file.
    ExchangeFileWriter w(path, tables);
    db::Connection &file = w.connection();
    const QVariantList days = dayBounds(store, e.from, e.to);
    QStringList lines;
    db::runInTransaction(file, [&] {
        // Keeps the counts from being listed twice should the body be run again.
        lines.clear();
        for (const ExchangedTable &t : ticked) {
            // Only audited documents (SH='T') are read, oldest first with ID breaking ties, so a
            // share below 1 keeps the earliest ones.
            std::vector<QVariantMap> headers =
                readRows(store, QStringLiteral("select * from ") + t.table + QStringLiteral(" where RQ between ? and ? and SH='T' order by RQ,ID"), days);
            // Cut before anything is inserted, so lines and settlement rows are read only for the
            // documents that stay. sharedCount does not exceed the count it is given, so this
            // never pads the list with empty rows.
            headers.resize(size_t(sharedCount(e.share, qint64(headers.size()))));
            insertRowsByName(file, t.table, headers);
            for (const QVariantMap &h : headers) {
                const QVariant id = h.value(QStringLiteral("ID"));
                if (t.lines)
                    insertRowsByName(file, t.linesTable(), readRows(store, QStringLiteral("select * from ") + t.linesTable() + QStringLiteral(" where ID=?"), {id}));
                if (t.settlement)
                    insertRowsByName(file, t.settlementTable(),
                                     readRows(store, QStringLiteral("select * from ") + t.settlementTable() + QStringLiteral(" where ID=?"), {id}));
            }
            if (!headers.empty())
                lines << t.displayName + QStringLiteral(": ") + QString::number(headers.size()) + QStringLiteral(" 条");
        }
        if (e.partners) {
            // Table and column names cannot be bound as parameters, so they come from this fixed
            // list while the days are bound. The share does not apply here: all partners and cards
            // of the days go out.
            const struct {
                const char *table, *dated, *caption;
            } masters[] = {{"BM_WLDW", "DJRQ", "往来单位"}, {"HY_CARD", "FKRQ", "会员卡"}};
            for (const auto &m : masters) {
                const auto rows = readRows(store, QStringLiteral("select * from %1 where %2 between ? and ?").arg(QLatin1String(m.table), QLatin1String(m.dated)), days);
                insertRowsByName(file, QLatin1String(m.table), rows);
                if (!rows.empty())
                    lines << QString::fromUtf8(m.caption) + QStringLiteral(": ") + QString::number(rows.size()) + QStringLiteral(" 条");
            }
        }
    });
    // Must follow the commit: finish counts and digests the stored rows, opens its own transaction
    // and runs VACUUM, which SQLite refuses inside one.
    w.finish(QLatin1String(BusinessFileKind), e.store, e.from, e.to, e.key);
    return lines;
}

namespace {

// The documents of the ticked tables, then the new partners and member
// cards (of the run's days when dated), into one run's lines.
UploadRun replayAll(Replay &replay, const std::vector<ExchangedTable> &ticked, bool partners, bool dated)
{
    UploadRun run;
    // The first ReplayFailed ends the whole run: later tables, partners and cards are skipped,
    // while the lines gathered so far stay in the result. Other exceptions pass to the caller.
    try {
        for (const ExchangedTable &t : ticked)
            if (const int n = replay.replayTable(t); n > 0)
                run.lines << t.displayName + QStringLiteral(": %1 条").arg(n);
        if (partners) {
            // A received file passes no date column because the export already picked its partners
            // by DJRQ and its cards by FKRQ.
            if (const int n = replay.copyNew(QStringLiteral("BM_WLDW"), QStringLiteral("BM"), QStringLiteral("往来单位资料"),
                                             dated ? QStringLiteral("DJRQ") : QString());
                n > 0)
                run.lines << QStringLiteral("往来单位: %1 条").arg(n);
            if (const int n = replay.copyNew(QStringLiteral("HY_CARD"), QStringLiteral("CARD"), QStringLiteral("会员卡资料"),
                                             dated ? QStringLiteral("FKRQ") : QString());
                n > 0)
                run.lines << QStringLiteral("会员卡: %1 条").arg(n);
        }
    } catch (const ReplayFailed &f) {
        run.failure = f.message();
    }
    // Outside the try block, so changed documents are reported even when the run stopped early.
    for (const ChangedDocument &c : replay.changed())
        run.lines << c.message();
    run.changed = int(replay.changed().size());
    if (!run.failure.isEmpty())
        run.lines << run.failure;
    return run;
}

} // namespace

UploadRun uploadBusinessData(db::Connection &store, db::Connection &hq, const std::vector<ExchangedTable> &ticked,
                             const ReplayOptions &o, bool partners)
{
    Replay replay(store, hq, o);
    return replayAll(replay, ticked, partners, true);
}

UploadRun receiveBusinessFile(db::Connection &hq, const QString &path, const std::vector<ExchangedTable> &ticked,
                              const ReplayOptions &o, const QByteArray &key, const QStringList &departments, bool partners)
{
    ExchangeExpectation x;
    x.store = o.store;
    x.key = key;
    // Built from the expectation's own list rather than from the ticked tables, so a file may hold
    // more than the operator ticked; only ticked documents are replayed.
    x.allowedTables = businessFileTables(x.exchanged);
    x.departments = departments;
    // The constructor makes every check and throws before Replay exists, which leaves the head
    // office unwritten. The reader must outlive the replay, which reads through its connection.
    ExchangeFileReader reader(path, x);
    Replay replay(reader.connection(), hq, o);
    return replayAll(replay, ticked, partners, false);
}

} // namespace zt
