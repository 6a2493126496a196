/*
 * Copies audited documents and missing master rows from a source database to a target and repeats
 * on the target what the documents move. replayTable reads the headers, skips the numbers the
 * target already has and hands the rest to replayDocument in batches, one transaction per batch.
 * replayDocument writes the header, posts partner and stock effects, settles what the lines refer
 * to and copies lines and settlement rows. The source is only read. Partners should be copied with
 * copyNew first: a document whose partner is missing is still received, but without partner
 * effects, and later runs skip it.
 */
#include "Replay.h"

#include "business/StockPosting.h"
#include "core/PartnerPosting.h"
#include "platform/db/Transaction.h"

#include <cmath>

namespace zt {

// The base class is initialised before the members, so reason is still whole when toStdString
// reads it and is moved from afterwards.
ReplayFailed::ReplayFailed(QString displayName, QString id, QString reason)
    : std::runtime_error(reason.toStdString()), m_display(std::move(displayName)), m_id(std::move(id)), m_reason(std::move(reason))
{
}

QString ReplayFailed::message() const
{
    return QStringLiteral("上传") + m_display + (m_id.isEmpty() ? QString() : QStringLiteral("[") + m_id + QStringLiteral("]"))
        + QStringLiteral("失败！原因：") + m_reason;
}

QVariantMap upperRow(db::Rows &r)
{
    QVariantMap m;
    for (int i = 0; i < r.columnCount(); ++i)
        m.insert(r.columnName(i).toUpper(), r.value(i));
    return m;
}

namespace {

// The handlers catch std::exception, so the dynamic type decides which text is taken: database
// errors and refused postings carry their own QString message, and for the rest what() is read as
// UTF-8.
QString reasonOf(const std::exception &e)
{
    if (auto *d = dynamic_cast<const db::DbError *>(&e))
        return d->message();
    if (auto *p = dynamic_cast<const core::PostingRefused *>(&e))
        return p->message();
    return QString::fromStdString(e.what());
}

} // namespace

Replay::Replay(db::Connection &source, db::Connection &target, ReplayOptions options)
    : m_source(source), m_target(target), m_options(std::move(options))
{
}

std::vector<QVariantMap> Replay::sourceRows(const QString &table, const QString &id)
{
    std::vector<QVariantMap> out;
    // A source without this table counts as one without rows, so a document can still be received
    // when its lines or settlement table is absent.
    if (!m_source.tableExists(table))
        return out;
    QString sql = QStringLiteral("select * from ") + table + QStringLiteral(" where ID=?");
    if (m_source.columnNames(table).contains(QStringLiteral("XH"), Qt::CaseInsensitive))
        sql += QStringLiteral(" order by XH");
    db::Rows r = m_source.query(sql, {id});
    while (r.next())
        out.push_back(upperRow(r));
    return out;
}

void Replay::insertRows(const QString &table, const std::vector<QVariantMap> &rows)
{
    if (rows.empty())
        return;
    // Columns by name: what the target lacks is dropped, what the row lacks keeps its default.
    QStringList cols;
    // The first row decides the columns for the whole call, which suits rows that come from one
    // select. A name missing from a later row is bound as an empty value.
    for (const QString &c : m_target.columnNames(table))
        if (rows.front().contains(c.toUpper()))
            cols << c.toUpper();
    if (cols.isEmpty())
        return;
    const QString marks = QStringLiteral("(") + QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QStringLiteral(")");
    // Keeps a statement at 900 parameters or fewer: 40 columns give 22 rows, or 880 parameters.
    // Above 900 columns the quotient is 0, and max still lets one row through per pass.
    const qsizetype perStatement = std::max<qsizetype>(1, 900 / cols.size());
    for (size_t from = 0; from < rows.size(); from += size_t(perStatement)) {
        const size_t to = std::min(rows.size(), from + size_t(perStatement));
        QStringList tuples;
        QVariantList params;
        for (size_t i = from; i < to; ++i) {
            tuples << marks;
            for (const QString &c : cols) {
                const QVariant v = rows[i].value(c);
                QVariant stored = v;
                // A value that does not fit its column stops the insert with the misfit's text. A
                // column without a spec takes the value as it came.
                if (const db::ColumnSpec *spec = m_target.columnSpec(table, c)) {
                    if (db::fitValue(*spec, v, stored) != db::Misfit::None)
                        throw db::DbError(db::misfitText(db::fitValue(*spec, v, stored), *spec, 0, c, v));
                }
                params << m_target.toDb(stored);
            }
        }
        m_target.exec(QStringLiteral("insert into ") + table + QStringLiteral("(") + cols.join(QLatin1Char(',')) + QStringLiteral(") values ")
                          + tuples.join(QLatin1Char(',')),
                      params);
    }
}

void Replay::insertRow(const QString &table, const QVariantMap &row)
{
    insertRows(table, {row});
}

void Replay::postPartner(const QString &table, const QVariantMap &h)
{
    const QString partner = str(h, "DWBM");
    if (partner.isEmpty() || !m_target.scalar(QStringLiteral("select 1 from BM_WLDW where BM=?"), {partner}).isValid())
        return; // a partner the head office lacks gets no effect
    for (const PartnerEffect &e : partnerEffects(table, h)) {
        if (e.way == PartnerWay::Balance) {
            // The balance posting takes direction and size apart: a delta of -120 goes in as false
            // and 120. The other branch adds the signed delta to the column itself.
            core::AdjustPartnerBalance(m_target, partner, e.column, e.delta > 0, std::fabs(e.delta));
        } else {
            // The column comes from the rules' own fixed list.
            m_target.exec(QStringLiteral("update BM_WLDW set %1=coalesce(%1,0)+? where BM=?").arg(e.column), {e.delta, partner});
        }
    }
    const int mode = memberPostingMode(table);
    // A negative mode means that the table has no card posting.
    if (mode >= 0) {
        core::MemberDocument d{num(h, "YJS"), num(h, "BCJF"), num(h, "DXJF"), num(h, "CZJE")};
        // A copy is not audited again: the card balance is not tested (mode 2).
        core::PostMemberConsumption(m_target, partner, d, mode == 1 ? 2 : 0, m_options.serverDate, m_options.pointsDecimals);
    }
}

void Replay::settleOpenItem(const QVariantMap &l, const QString &partner, const QString &kind)
{
    // XJS is the amount this line settles. It moves from open to settled: with XJS 30, EJS 20 and
    // WJS 80 become 50 and 50; a null counts as 0.
    const double xjs = num(l, "XJS");
    const QString djid = str(l, "DJID");
    if (settlesOpening(l)) {
        db::Rows r = m_target.query(QStringLiteral("select ID,XH from QCWLD_MX where DJID=? and DWBM=? and KXLX=? order by ID desc")
                                        + m_target.dialect().forUpdate(),
                                    {djid, partner, kind});
        // One opening row takes the whole amount, the one with the highest ID among the matches.
        // Without a match the line is still copied and nothing is settled.
        if (!r.next())
            return;
        const QVariant id = r.value(0), xh = r.value(1);
        m_target.exec(QStringLiteral("update QCWLD_MX set EJS=coalesce(EJS,0)+?,WJS=coalesce(WJS,0)-? where ID=? and XH=?"), {xjs, xjs, id, xh});
        return;
    }
    // Only a kind of the exchanged list names a table.
    const ExchangedTable *t = findExchanged(m_options.exchanged, str(l, "DJLX") + QStringLiteral("_ZB"));
    if (!t)
        return;
    m_target.exec(QStringLiteral("update ") + t->table + QStringLiteral(" set EJS=coalesce(EJS,0)+?,WJS=coalesce(WJS,0)-? where ID=?"),
                  {xjs, xjs, djid});
}

void Replay::amortisePrepaidLine(const QVariantMap &l)
{
    QString sql = QStringLiteral("select ID,XH,ETX,WTX,DTX from FSD_MX where ID=? and KM1BM=?");
    QVariantList p{str(l, "DJID"), str(l, "KM1BM")};
    // KM2BM and KM3BM narrow the search when the line fills them in. Condition and parameter are
    // added in the same step, because the marks are bound by position.
    for (const char *k : {"KM2BM", "KM3BM"}) {
        if (!str(l, k).isEmpty()) {
            sql += QStringLiteral(" and ") + QLatin1String(k) + QStringLiteral("=?");
            p << str(l, k);
        }
    }
    // Takes the first line by XH that still has an amount left in WTX. The lock clause has to stay
    // at the end of the statement.
    sql += QStringLiteral(" and WTX>0 order by XH") + m_target.dialect().forUpdate();
    db::Rows r = m_target.query(sql, p);
    if (!r.next())
        return;
    const QVariant id = r.value(0), xh = r.value(1);
    const Amortised a = amortise(r.value(2).toDouble(), r.value(3).toDouble(), r.value(4).toDouble(), num(l, "XTX"));
    // Both results are rounded to their columns before the write, so the stored figures have the
    // columns' own precision.
    m_target.exec(QStringLiteral("update FSD_MX set ETX=?,WTX=? where ID=? and XH=?"),
                  {m_target.roundToColumn(QStringLiteral("FSD_MX"), QStringLiteral("ETX"), a.ETX),
                   m_target.roundToColumn(QStringLiteral("FSD_MX"), QStringLiteral("WTX"), a.WTX), id, xh});
}

void Replay::replayDocument(const ExchangedTable &t, const QVariantMap &header)
{
    const QString table = t.table;
    QVariantMap h = header;
    // Where the rules give new open amounts, they replace the source's before the insert.
    // settleOpenItem moves EJS and WJS on the target as settling documents are replayed, so
    // settlements already contained in the source's figures would count twice.
    if (const auto open = resetOpenAmounts(table, h)) {
        h.insert(QStringLiteral("EJS"), open->EJS);
        h.insert(QStringLiteral("WJS"), open->WJS);
    }
    insertRow(table, h);
    if (h.contains(QStringLiteral("DWBM")))
        postPartner(table, h);

    std::vector<business::StockStep> steps;
    // Effects are gathered first and posted in one PostStock call per document. A value-only
    // effect carries quantity 0, and the test for negative stock is off because the document was
    // already audited at the source.
    auto stockStep = [&](const StockEffect &e, const QVariantMap &l) {
        business::StockStep s;
        s.dept = business::CostDept(m_target, e.dept);
        s.goods = str(l, "SPBM");
        s.side = e.side;
        s.value = num(l, e.amountColumn.toLatin1().constData());
        s.quantity = e.valueOnly ? 0 : num(l, "SL");
        s.valueOnly = e.valueOnly;
        s.testNegative = false;
        steps.push_back(std::move(s));
    };
    for (const StockEffect &e : headerStockEffects(table, h))
        stockStep(e, h);

    const QString id = str(h, "ID");
    if (t.lines) {
        const std::vector<QVariantMap> lines = sourceRows(t.linesTable(), id);
        const std::vector<StockEffect> effects = lineStockEffects(table, h);
        for (const QVariantMap &l : lines) {
            for (const StockEffect &e : effects)
                stockStep(e, l);
            // A line either settles an open item or, if it settles none and the table amortises,
            // writes off a prepaid expense; it does not do both.
            const QString kind = settledKind(table, h, l);
            if (!kind.isEmpty())
                settleOpenItem(l, str(h, "DWBM"), kind);
            else if (amortisesPrepaid(table))
                amortisePrepaidLine(l);
        }
        insertRows(t.linesTable(), lines);
    }
    if (!steps.empty()) {
        business::StockPostingContext ctx;
        ctx.actionWord = QStringLiteral("接收");
        ctx.allowNegativeStock = true;
        ctx.priceDecimals = m_options.priceDecimals;
        business::PostStock(m_target, ctx, steps);
    }
    if (t.settlement)
        insertRows(t.settlementTable(), sourceRows(t.settlementTable(), id));
}

int Replay::replayTable(const ExchangedTable &t)
{
    if (!m_source.tableExists(t.table))
        return 0;
    const bool dated = m_source.columnNames(t.table).contains(QStringLiteral("RQ"), Qt::CaseInsensitive);
    std::vector<QVariantMap> headers;
    {
        db::Rows r = m_source.query(QStringLiteral("select * from ") + t.table + QStringLiteral(" where SH='T' order by ")
                                    + (dated ? QStringLiteral("RQ,ID") : QStringLiteral("ID")));
        while (r.next())
            headers.push_back(upperRow(r));
    }
    int count = 0;
    const QString exists = QStringLiteral("select 1 from ") + t.table + QStringLiteral(" where ID=?");
    // With 120 headers and a batch size of 50 the batches are 0-49, 50-99 and 100-119. Documents
    // received before take up places in a batch but are not counted.
    for (size_t from = 0; from < headers.size(); from += size_t(m_options.batchSize)) {
        const size_t to = std::min(headers.size(), from + size_t(m_options.batchSize));
        // Declared outside the try so that the handler can still name the document that was in
        // work when the batch failed.
        QString current;
        try {
            count += db::runInTransaction(m_target, [&] {
                int n = 0;
                for (size_t i = from; i < to; ++i) {
                    current = str(headers[i], "ID");
                    if (m_target.scalar(exists, {current}).isValid())
                        continue; // received before
                    replayDocument(t, headers[i]);
                    ++n;
                }
                return n;
            });
        } catch (const std::exception &e) {
            throw ReplayFailed(t.displayName, current, reasonOf(e));
        }
    }
    return count;
}

int Replay::copyNew(const QString &table, const QString &keyColumn, const QString &displayName)
{
    if (!m_source.tableExists(table))
        return 0;
    std::vector<QVariantMap> fresh;
    try {
        return db::runInTransaction(m_target, [&] {
            // The list lives outside the lambda, so it is emptied on entry; a repeated run would
            // otherwise insert the rows twice.
            fresh.clear();
            const QString exists = QStringLiteral("select 1 from ") + table + QStringLiteral(" where ") + keyColumn + QStringLiteral("=?");
            db::Rows r = m_source.query(QStringLiteral("select * from ") + table + QStringLiteral(" order by ") + keyColumn);
            while (r.next()) {
                QVariantMap row = upperRow(r);
                // upperRow stores upper-case names, so the key column is looked up in upper case
                // whatever the caller's spelling.
                if (!m_target.scalar(exists, {row.value(keyColumn.toUpper())}).isValid())
                    fresh.push_back(std::move(row));
            }
            insertRows(table, fresh);
            return int(fresh.size());
        });
    } catch (const std::exception &e) {
        // The failure concerns the table as a whole, so the number stays empty and message()
        // leaves out the brackets.
        throw ReplayFailed(displayName, {}, reasonOf(e));
    }
}

} // namespace zt
