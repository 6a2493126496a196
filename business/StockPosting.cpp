#include "StockPosting.h"

#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/db/BulkRows.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"

#include <QHash>

#include <algorithm>
#include <charconv>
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
    if (r.text(QStringLiteral("LX")).trimmed() == QStringLiteral("科室"))
        return r.text(QStringLiteral("FL"));
    return r.text(QStringLiteral("BM"));
}

namespace {

using Key = std::pair<QString, QString>; // department, goods

// The rows a posting touches: one slot per key, the keys in department and
// goods order (the lock order), each key's slot found by its hash.
struct Held {
    StockRow row;
    const StockStep *stamp = nullptr;
    bool found = false;
};
struct HeldRows {
    std::vector<Key> keys;
    QHash<Key, int> slot;
    std::vector<Held> rows;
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
// and goods order; rows still missing are created and locked one by one.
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
                const auto it = held.slot.constFind(Key{dept, v[0].toString()});
                if (it == held.slot.cend())
                    return;
                Held &h = held.rows[std::size_t(it.value())];
                h.row = StockRow{v[1].toDouble(), v[2].toDouble(), v[3].toDouble()};
                h.found = true;
            });
        }
        first = end;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Held &h = held.rows[i];
        if (h.found)
            continue;
        const Key &k = keys[i];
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

// Every changed row written back, the rows of one shape (with or without a
// receipt's stamp) together (db::updateRows).
void writeRows(db::Connection &c, const HeldRows &held, int qtyScale, int valueScale, int priceScale)
{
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
            if (bool(h.stamp) != stamped)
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
    const int qtyScale = c.columnScale(table, QStringLiteral("KCSL"));
    const int valueScale = c.columnScale(table, QStringLiteral("KCJE"));
    const int priceScale = c.columnScale(table, QStringLiteral("CBJJ"));
    db::runInTransaction(c, [&] {
        HeldRows held;
        held.keys.reserve(steps.size());
        for (const StockStep &s : steps)
            held.keys.emplace_back(s.dept, s.goods);
        std::sort(held.keys.begin(), held.keys.end());
        held.keys.erase(std::unique(held.keys.begin(), held.keys.end()), held.keys.end());
        held.slot.reserve(qsizetype(held.keys.size()));
        for (std::size_t i = 0; i < held.keys.size(); ++i)
            held.slot.insert(held.keys[i], int(i));
        held.rows.resize(held.keys.size());
        lockRows(c, held);
        for (const StockStep &s : steps) {
            Held &h = held.rows[std::size_t(held.slot.value(Key{s.dept, s.goods}))];
            if (s.expect) {
                const QString why = s.expect(h.row);
                if (!why.isEmpty())
                    throw StockRefused(why + QStringLiteral("（商品：") + s.goods + QStringLiteral("）"));
            }
            apply(h.row, ctx, s, qtyScale, valueScale);
            // An unaudit leaves the last receipt's data on the row as it is.
            if (s.stamp && ctx.audit)
                h.stamp = &s;
        }
        writeRows(c, held, qtyScale, valueScale, priceScale);
    });
}

} // namespace business
