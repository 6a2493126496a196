#include "StockPosting.h"

#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/db/BulkRows.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"

#include <charconv>
#include <map>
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
// and goods order; rows still missing are created and locked one by one.
void lockRows(db::Connection &c, std::map<Key, Held> &rows)
{
    std::map<QString, QStringList> byDept;
    for (const auto &[k, held] : rows)
        byDept[k.first] << k.second;
    std::map<Key, bool> found;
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
                found[k] = true;
            });
        }
    }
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
void writeRows(db::Connection &c, const std::map<Key, Held> &rows, int qtyScale, int valueScale, int priceScale)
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
        for (const auto &[k, held] : rows) {
            if (bool(held.stamp) != stamped)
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
    const int qtyScale = c.columnScale(table, QStringLiteral("KCSL"));
    const int valueScale = c.columnScale(table, QStringLiteral("KCJE"));
    const int priceScale = c.columnScale(table, QStringLiteral("CBJJ"));
    db::runInTransaction(c, [&] {
        std::map<Key, Held> rows; // ordered: rows are locked in department and goods order
        for (const StockStep &s : steps)
            rows[{s.dept, s.goods}];
        lockRows(c, rows);
        for (const StockStep &s : steps) {
            Held &held = rows[{s.dept, s.goods}];
            if (s.expect) {
                const QString why = s.expect(held.row);
                if (!why.isEmpty())
                    throw StockRefused(why + QStringLiteral("（商品：") + s.goods + QStringLiteral("）"));
            }
            apply(held.row, ctx, s, qtyScale, valueScale);
            // An unaudit leaves the last receipt's data on the row as it is.
            if (s.stamp && ctx.audit)
                held.stamp = &s;
        }
        writeRows(c, rows, qtyScale, valueScale, priceScale);
    });
}

} // namespace business
