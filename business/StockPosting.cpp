#include "StockPosting.h"

#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/db/BulkRows.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"

#include <charconv>
#include <functional>
#include <map>
#include <set>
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

struct Held {
    StockRow row;
    const StockStep *stamp = nullptr;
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
void lockRows(db::Connection &c, std::map<Key, Held> &rows, std::set<Key> &found)
{
    std::map<QString, QStringList> byDept;
    for (const auto &[k, held] : rows)
        byDept[k.first] << k.second;
    for (const auto &[dept, goods] : byDept) {
        // Bound codes in a plain list, so both kinds walk the key.
        for (qsizetype from = 0; from < goods.size(); from += 500) {
            const QStringList part = goods.mid(from, 500);
            QStringList marks;
            QVariantList p{dept};
            for (const QString &g : part)
                marks << QStringLiteral("?"), p << g;
            QString sql = QStringLiteral("select SPBM,KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM in (%1) order by SPBM")
                              .arg(marks.join(QLatin1Char(',')));
            sql += c.dialect().forUpdate();
            c.forEachRow(sql, p, [&](const QStringList &, const std::vector<QVariant> &v) {
                const Key k{dept, v[0].toString()};
                auto it = rows.find(k);
                if (it == rows.end())
                    return;
                it->second.row = StockRow{v[1].toDouble(), v[2].toDouble(), v[3].toDouble()};
                found.insert(k);
            });
        }
    }
}

// Rows still missing are created and locked one by one.
void createMissing(db::Connection &c, std::map<Key, Held> &rows, const std::set<Key> &found)
{
    for (auto &[k, held] : rows) {
        if (found.count(k))
            continue;
        // Two sessions may create the same row at once: one insert wins, the
        // other waits for it and then locks the row it made.
        c.exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values(?,?,0,0,0) on conflict do nothing"),
               {k.first, k.second});
        const auto row = readLocked(c, k);
        if (!row)
            throw db::DbError(QStringLiteral("库存记录无法建立：") + k.first + QLatin1Char('/') + k.second);
        held.row = *row;
    }
}

struct Scales {
    int qty = -1, value = -1, price = -1;
};

// The server kind: one statement locks the rows of the keys in department
// and goods order, reads them and moves each by the sum of its steps as the
// rule does (the average recomputed unless every step moves the value
// alone). The rows found are marked and hold what they held before; the
// map given back holds what the statement wrote, which the caller checks
// against the rule applied step by step.
std::map<Key, StockRow> moveRows(db::Connection &c, const StockPostingContext &ctx, const std::vector<StockStep> &steps,
                                 std::map<Key, Held> &rows, std::set<Key> &found, const Scales &scales)
{
    struct Sum {
        text::DecimalSum qty{9}, value{9};
        bool average = false;
    };
    std::map<Key, Sum> sums;
    for (const StockStep &s : steps) {
        const double sign = ((s.side == StockSide::Inbound) == ctx.audit) ? 1.0 : -1.0;
        Sum &sum = sums[{s.dept, s.goods}];
        if (!s.valueOnly)
            sum.qty.add(sign * s.quantity);
        sum.value.add(sign * s.value);
        sum.average = sum.average || !s.valueOnly;
    }
    std::vector<QVariantList> values;
    for (const auto &[k, sum] : sums)
        values.push_back({k.first, k.second, sum.qty.toDouble(), sum.value.toDouble(), sum.average ? 1 : 0});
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
    std::map<Key, StockRow> moved;
    c.forEachRow(sql, source.params, [&](const QStringList &, const std::vector<QVariant> &v) {
        const Key k{v[0].toString(), v[1].toString()};
        auto it = rows.find(k);
        if (it == rows.end())
            return;
        it->second.row = StockRow{v[2].toDouble(), v[3].toDouble(), v[4].toDouble()};
        moved[k] = StockRow{v[5].toDouble(), v[6].toDouble(), v[7].toDouble()};
        found.insert(k);
    });
    return moved;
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
void writeRows(db::Connection &c, const std::map<Key, Held> &rows, const Scales &scales, const std::function<bool(const Key &, const Held &)> &due)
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
        for (const auto &[k, held] : rows) {
            if (bool(held.stamp) != stamped || !due(k, held))
                continue;
            QVariantList &v = values.emplace_back();
            v << k.first << k.second << db::Connection::roundToScale(held.row.KCSL, qtyScale)
              << db::Connection::roundToScale(held.row.KCJE, valueScale) << db::Connection::roundToScale(held.row.CBJJ, priceScale);
            if (stamped) {
                const ReceiptStamp &r = held.stamp->receipt;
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
        std::map<Key, Held> rows; // ordered: rows are locked in department and goods order
        for (const StockStep &s : steps)
            rows[{s.dept, s.goods}];
        std::set<Key> found;
        std::map<Key, StockRow> moved;
        // A bill's few rows in one statement; a replayed batch's many are
        // locked by index and written by one bulk statement.
        if (c.kind() == db::Kind::PostgreSQL && rows.size() <= db::kListedRows)
            moved = moveRows(c, ctx, steps, rows, found, scales);
        else
            lockRows(c, rows, found);
        createMissing(c, rows, found);
        for (const StockStep &s : steps) {
            Held &held = rows[{s.dept, s.goods}];
            if (s.expect) {
                const QString why = s.expect(held.row);
                if (!why.isEmpty())
                    throw StockRefused(why + QStringLiteral("（商品：") + s.goods + QStringLiteral("）"));
            }
            apply(held.row, ctx, s, scales.qty, scales.value);
            // An unaudit leaves the last receipt's data on the row as it is.
            if (s.stamp && ctx.audit)
                held.stamp = &s;
        }
        // The rule's values stand: a row the statement moved otherwise (an
        // average between the steps), a receipt's stamp and a new row are
        // written with them.
        writeRows(c, rows, scales, [&](const Key &k, const Held &held) {
            const auto it = moved.find(k);
            if (it == moved.end() || held.stamp)
                return true;
            const StockRow &m = it->second;
            auto same = [](double stored, double rule, int scale) {
                return stored == db::Connection::roundToScale(rule, scale).toDouble();
            };
            return !same(m.KCSL, held.row.KCSL, scales.qty) || !same(m.KCJE, held.row.KCJE, scales.value)
                   || !same(m.CBJJ, held.row.CBJJ, scales.price);
        });
    });
}

} // namespace business
