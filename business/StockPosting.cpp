#include "StockPosting.h"

#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/db/BulkRows.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>

namespace business {

QString standardStockVariant()
{
    return QStringLiteral("后，当前行商品的库存数量(");
}

QString generalNumber(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString negativeStockText(const QString &actionWord, const QString &variant, double quantityBefore)
{
    return actionWord + variant + generalNumber(quantityBefore) + QStringLiteral(")将为负数！");
}

QString CostDept(db::Connection &c, const QString &deptCode)
{
    db::Rows r = c.query(QStringLiteral("select BM,FL,LX from BM_BM where BM=?"), {deptCode});
    if (!r.next())
        return deptCode;
    return CostDeptOfRow(r.text(QStringLiteral("BM")), r.text(QStringLiteral("FL")), r.text(QStringLiteral("LX")));
}

QString CostDeptOfRow(const QString &bm, const QString &fl, const QString &lx)
{
    return lx.trimmed() == QStringLiteral("科室") ? fl : bm;
}

namespace {

using Key = std::pair<QString, QString>; // department, goods

// The rows a posting touches: one slot per key, the keys in department and
// goods order (the lock order), each key's slot found by its hash.
struct Held {
    StockRow row;
    const StockStep *stamp = nullptr;
    bool found = false;
    std::optional<StockRow> moved; // what the server kind's statement wrote
};
struct HeldRows {
    std::vector<Key> keys;
    QHash<Key, int> slot;
    std::vector<Held> rows;

    explicit HeldRows(const std::vector<StockStep> &steps)
    {
        keys.reserve(steps.size());
        for (const StockStep &s : steps)
            keys.emplace_back(s.dept, s.goods);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        slot.reserve(qsizetype(keys.size()));
        for (std::size_t i = 0; i < keys.size(); ++i)
            slot.insert(keys[i], int(i));
        rows.resize(keys.size());
    }
    // The row of a key read back, or null when the posting holds no such key.
    Held *find(const Key &k)
    {
        const auto it = slot.constFind(k);
        return it == slot.cend() ? nullptr : &rows[std::size_t(it.value())];
    }
    Held &of(const StockStep &s) { return rows[std::size_t(slot.value(Key{s.dept, s.goods}))]; }
};

double toScale(double v, int scale)
{
    return scale < 0 ? v : text::roundHalfAway(v, scale);
}

StockRow rowOf(db::Rows &r, int first)
{
    return StockRow{r.value(first).toDouble(), r.value(first + 1).toDouble(), r.value(first + 2).toDouble()};
}

std::optional<StockRow> readLocked(db::Connection &c, const Key &k)
{
    db::Rows r = c.query(QStringLiteral("select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=?")
                             + c.dialect().forUpdate(),
                         {k.first, k.second});
    if (!r.next())
        return std::nullopt;
    return rowOf(r, 0);
}

// Locks the rows of the keys, one statement per department, in department
// and goods order; those found are marked.
void lockRows(db::Connection &c, HeldRows &held)
{
    const std::vector<Key> &keys = held.keys;
    for (std::size_t first = 0; first < keys.size();) {
        const QString &dept = keys[first].first;
        std::size_t end = first;
        while (end < keys.size() && keys[end].first == dept)
            ++end;
        // Bound codes in a plain list, so both kinds walk the key.
        for (std::size_t from = first; from < end; from += 500) {
            const std::size_t to = std::min(end, from + 500);
            QStringList marks;
            QVariantList p{dept};
            for (std::size_t i = from; i < to; ++i)
                marks << QStringLiteral("?"), p << keys[i].second;
            QString sql = QStringLiteral("select SPBM,KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM in (%1) order by SPBM")
                              .arg(marks.join(QLatin1Char(',')));
            sql += c.dialect().forUpdate();
            c.forEachRow(sql, p, [&](const QStringList &, const std::vector<QVariant> &v) {
                Held *h = held.find(Key{dept, v[0].toString()});
                if (!h)
                    return;
                h->row = StockRow{v[1].toDouble(), v[2].toDouble(), v[3].toDouble()};
                h->found = true;
            });
        }
        first = end;
    }
}

// Rows still missing are created and locked one by one.
void createMissing(db::Connection &c, HeldRows &held)
{
    for (std::size_t i = 0; i < held.keys.size(); ++i) {
        Held &h = held.rows[i];
        if (h.found)
            continue;
        const Key &k = held.keys[i];
        // Two sessions may create the same row at once: one insert wins, the
        // other waits for it and then locks the row it made.
        c.exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values(?,?,0,0,0) on conflict do nothing"),
               {k.first, k.second});
        const auto row = readLocked(c, k);
        if (!row)
            throw db::DbError(QStringLiteral("库存记录无法建立：") + k.first + QLatin1Char('/') + k.second);
        h.row = *row;
    }
}

struct Scales {
    int qty = -1, value = -1, price = -1;
};

// The server kind: one statement locks the rows of the keys in department
// and goods order, reads them and moves each by the sum of its steps as the
// rule does (the average recomputed unless every step moves the value
// alone). The rows found are marked and hold what they held before, and
// what the statement wrote (moved), which the caller checks against the
// rule applied step by step.
void moveRows(db::Connection &c, const StockPostingContext &ctx, const std::vector<StockStep> &steps, HeldRows &held,
              const Scales &scales)
{
    struct Sum {
        text::DecimalSum qty{9}, value{9};
        bool average = false;
    };
    std::vector<Sum> sums(held.keys.size()); // by slot
    for (const StockStep &s : steps) {
        const double sign = ((s.side == StockSide::Inbound) == ctx.audit) ? 1.0 : -1.0;
        Sum &sum = sums[std::size_t(held.slot.value(Key{s.dept, s.goods}))];
        if (!s.valueOnly)
            sum.qty.add(sign * s.quantity);
        sum.value.add(sign * s.value);
        sum.average = sum.average || !s.valueOnly;
    }
    std::vector<QVariantList> values;
    for (std::size_t i = 0; i < held.keys.size(); ++i)
        values.push_back({held.keys[i].first, held.keys[i].second, sums[i].qty.toDouble(), sums[i].value.toDouble(),
                          sums[i].average ? 1 : 0});
    const db::RowSource source =
        db::pgRowSource(QStringLiteral("V"), {QStringLiteral("BMBM"), QStringLiteral("SPBM"), QStringLiteral("DQ"), QStringLiteral("DV"),
                                              QStringLiteral("AV")},
                        {QStringLiteral("varchar"), QStringLiteral("varchar"), QStringLiteral("numeric"), QStringLiteral("numeric"),
                         QStringLiteral("integer")},
                        values);
    // A column without a scale keeps every digit, as the rule does.
    auto rounded = [](const QString &expr, int scale) {
        return scale < 0 ? expr : QStringLiteral("round(%1,%2)").arg(expr).arg(scale);
    };
    // A row whose quantity or value would pass its column is left for the
    // rule's own write to refuse, naming the column; an average past the
    // field's reach for the rule's refusal.
    auto fits = [&](const QString &expr, const QString &column) {
        const db::ColumnSpec *spec = c.columnSpec(QStringLiteral("KC_KCDTB"), column);
        if (!spec || spec->precision <= 0 || spec->scale < 0)
            return QString();
        return QStringLiteral(" and abs(%1)<1%2").arg(expr, QString(spec->precision - spec->scale, QLatin1Char('0')));
    };
    const QString sql =
        QStringLiteral("with L as (select K.BMBM,K.SPBM,coalesce(K.KCSL,0) as KCSL,coalesce(K.KCJE,0) as KCJE,coalesce(K.CBJJ,0) as CBJJ,"
                       "V.DQ,V.DV,V.AV from KC_KCDTB K join %1 on K.BMBM=V.BMBM and K.SPBM=V.SPBM "
                       "order by K.BMBM,K.SPBM for update of K), "
                       "N as (select L.*,%2 as SL,%3 as JE from L) "
                       "update KC_KCDTB set KCSL=N.SL,KCJE=N.JE,"
                       "CBJJ=case when N.AV=1 and N.SL>0 and abs(N.JE)<100000000*N.SL then round(round(N.JE/N.SL,9),%4) "
                       "else N.CBJJ end from N where KC_KCDTB.BMBM=N.BMBM and KC_KCDTB.SPBM=N.SPBM%5%6 "
                       "returning N.BMBM,N.SPBM,N.KCSL,N.KCJE,N.CBJJ,KC_KCDTB.KCSL,KC_KCDTB.KCJE,KC_KCDTB.CBJJ")
            .arg(source.sql, rounded(QStringLiteral("L.KCSL+L.DQ"), scales.qty), rounded(QStringLiteral("L.KCJE+L.DV"), scales.value))
            .arg(ctx.priceDecimals)
            .arg(fits(QStringLiteral("N.SL"), QStringLiteral("KCSL")), fits(QStringLiteral("N.JE"), QStringLiteral("KCJE")));
    c.forEachRow(sql, source.params, [&](const QStringList &, const std::vector<QVariant> &v) {
        Held *h = held.find(Key{v[0].toString(), v[1].toString()});
        if (!h)
            return;
        h->row = StockRow{v[2].toDouble(), v[3].toDouble(), v[4].toDouble()};
        h->moved = StockRow{v[5].toDouble(), v[6].toDouble(), v[7].toDouble()};
        h->found = true;
    });
}

void apply(StockRow &row, const StockPostingContext &ctx, const StockStep &s, int qtyScale, int valueScale)
{
    const double sign = ((s.side == StockSide::Inbound) == ctx.audit) ? 1.0 : -1.0;
    if (s.valueOnly) {
        row.KCJE = toScale(row.KCJE + sign * s.value, valueScale);
        return;
    }
    const double before = row.KCSL;
    row.KCSL = toScale(row.KCSL + sign * s.quantity, qtyScale);
    row.KCJE = toScale(row.KCJE + sign * s.value, valueScale);
    if (row.KCSL > 0) {
        // The binary quotient of 75.21 / 6 lies just below the decimal 12.535;
        // nine places first give the decimal quotient its half back.
        const double average = text::roundHalfAway(row.KCJE / row.KCSL, 9);
        row.CBJJ = core::roundDigits(ctx.priceDecimals, QStringLiteral("成本均价"), average, false, true);
    }
    if (s.testNegative && !ctx.allowNegativeStock && row.KCSL < 0)
        throw StockRefused(negativeStockText(ctx.actionWord, s.variant, before));
}

QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

QVariant valueOrNull(const QVariant &v)
{
    if (!v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
        return {};
    return v;
}

// Every row due written back, the rows of one shape (with or without a
// receipt's stamp) together (db::updateRows).
void writeRows(db::Connection &c, const HeldRows &held, const Scales &scales, const std::function<bool(const Held &)> &due)
{
    const int qtyScale = scales.qty, valueScale = scales.value, priceScale = scales.price;
    for (const bool stamped : {false, true}) {
        QStringList columns{QStringLiteral("BMBM"), QStringLiteral("SPBM"), QStringLiteral("KCSL"), QStringLiteral("KCJE"),
                            QStringLiteral("CBJJ")};
        QStringList types{QStringLiteral("varchar"), QStringLiteral("varchar"), QStringLiteral("numeric"),
                          QStringLiteral("numeric"), QStringLiteral("numeric")};
        if (stamped) {
            columns << QStringLiteral("DWBM") << QStringLiteral("DWMC") << QStringLiteral("RKRQ") << QStringLiteral("THTS")
                    << QStringLiteral("THQZ");
            types << QStringLiteral("varchar") << QStringLiteral("varchar") << QStringLiteral("timestamp") << QStringLiteral("integer")
                  << QStringLiteral("timestamp");
        }
        std::vector<QVariantList> values;
        for (std::size_t i = 0; i < held.keys.size(); ++i) {
            const Key &k = held.keys[i];
            const Held &h = held.rows[i];
            if (bool(h.stamp) != stamped || !due(h))
                continue;
            QVariantList &v = values.emplace_back();
            v.reserve(stamped ? 10 : 5);
            v << k.first << k.second << db::Connection::roundToScale(h.row.KCSL, qtyScale)
              << db::Connection::roundToScale(h.row.KCJE, valueScale) << db::Connection::roundToScale(h.row.CBJJ, priceScale);
            if (stamped) {
                const ReceiptStamp &r = h.stamp->receipt;
                v << textOrNull(r.supplierCode) << textOrNull(r.supplierName) << c.toDb(valueOrNull(r.receiptDate))
                  << valueOrNull(r.returnDays) << c.toDb(valueOrNull(r.returnDeadline));
            }
        }
        if (db::updateRows(c, QStringLiteral("KC_KCDTB"), columns, types, 2, values) != int(values.size()))
            throw db::DbError(QStringLiteral("库存记录未能全部写入"));
    }
}

} // namespace

void PostStock(db::Connection &c, const StockPostingContext &ctx, const std::vector<StockStep> &steps)
{
    if (steps.empty())
        return;
    const QString table = QStringLiteral("KC_KCDTB");
    Scales scales;
    scales.qty = c.columnScale(table, QStringLiteral("KCSL"));
    scales.value = c.columnScale(table, QStringLiteral("KCJE"));
    scales.price = c.columnScale(table, QStringLiteral("CBJJ"));
    db::runInTransaction(c, [&] {
        HeldRows held(steps);
        // A bill's few rows in one statement; a replayed batch's many are
        // locked by index and written by one bulk statement.
        if (c.kind() == db::Kind::PostgreSQL && held.keys.size() <= db::kListedRows)
            moveRows(c, ctx, steps, held, scales);
        else
            lockRows(c, held);
        createMissing(c, held);
        for (const StockStep &s : steps) {
            Held &h = held.of(s);
            if (s.expect) {
                const QString why = s.expect(h.row);
                if (!why.isEmpty())
                    throw StockRefused(why + QStringLiteral("（商品：") + s.goods + QStringLiteral("）"));
            }
            apply(h.row, ctx, s, scales.qty, scales.value);
            // An unaudit leaves the last receipt's data on the row as it is.
            if (s.stamp && ctx.audit)
                h.stamp = &s;
        }
        // The rule's values stand: a row the statement moved otherwise (an
        // average between the steps), a receipt's stamp and a new row are
        // written with them.
        writeRows(c, held, scales, [&](const Held &h) {
            if (!h.moved || h.stamp)
                return true;
            const StockRow &m = *h.moved;
            auto same = [](double stored, double rule, int scale) {
                return stored == db::Connection::roundToScale(rule, scale).toDouble();
            };
            return !same(m.KCSL, h.row.KCSL, scales.qty) || !same(m.KCJE, h.row.KCJE, scales.value)
                   || !same(m.CBJJ, h.row.CBJJ, scales.price);
        });
    });
}

} // namespace business
