/*
 * Keeps the prices of a price adjustment bill consistent. A line holds a base PRICE and three
 * pairs of discount and price, tied by price = PRICE * discount / 100. Typed edits, picked goods,
 * a category extraction and the bulk discount all go through lineChanged, which derives one half
 * of a pair from the other. The checks drop lines without goods, number the rest and refuse a bill
 * that has none left.
 */
#include "KC_TJDService.h"

#include "StockBills.h"
#include "platform/db/Dataset.h"

namespace stock {

// The lookup result is dereferenced at once, so the kind must be known under exactly this name.
const business::DocumentKindInfo &priceAdjustmentDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormKC_TJD"));
}

namespace texts {
QString confirmExtract() { return QStringLiteral("您确信要提取选中类别中的全部商品吗?"); }
} // namespace texts

// The index is clamped: -1, as from a combo box without a selection, gives the first kind, and 7
// gives the last. The order is shared with the form's combo box and with the pf and zk arrays
// below.
const PriceKind &priceKind(int index)
{
    static const PriceKind kinds[3] = {{"ZK_PF", "PFJ", "批发折扣", "批发价"},
                                       {"ZK_LS", "LSJ", "零售折扣", "零售价"},
                                       {"ZK_HY", "HYJ", "会员折扣", "会员价"}};
    return kinds[std::clamp(index, 0, 2)];
}

// Either column of a pair finds its kind, whatever the case: "lsj" and "ZK_LS" both give 1. PRICE
// belongs to no pair and gives -1, so a change of PRICE alone recomputes nothing.
int priceKindOf(const QString &column)
{
    for (int i = 0; i < 3; ++i)
        if (column.compare(QLatin1String(priceKind(i).discount), Qt::CaseInsensitive) == 0
            || column.compare(QLatin1String(priceKind(i).price), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

PriceAdjustmentService::PriceAdjustmentService(business::DocumentSession &session)
    : business::DocumentService(priceAdjustmentDef(), session)
{
}

business::GoodsSearch PriceAdjustmentService::goodsSearch(const QString &text, business::GoodsEntry mode)
{
    business::GoodsSearch s;
    s.text = text;
    s.mode = mode;
    return s;
}

// With PRICE 200, a ZK_LS of 85 sets LSJ to 170, and an LSJ of 150 sets ZK_LS to 75. When PRICE is
// not above 0 an edited price leaves its discount as it stands, which avoids the division by zero.
void PriceAdjustmentService::lineChanged(int row, const QString &column)
{
    const int k = priceKindOf(column);
    if (k < 0)
        return;
    const PriceKind &kind = priceKind(k);
    db::Dataset &l = *lines();
    const double price = l.value(row, "PRICE").toDouble();
    // Each side writes the other with the linkage off: no ping-pong.
    if (column.compare(QLatin1String(kind.discount), Qt::CaseInsensitive) == 0) {
        put(l, row, QString::fromLatin1(kind.price),
            roundTo(session().options.PriceDecimals, QString::fromUtf8(kind.priceCaption),
                    l.value(row, QString::fromLatin1(kind.discount)).toDouble() * price / 100));
    } else if (price > 0) {
        put(l, row, QString::fromLatin1(kind.discount),
            money(QString::fromUtf8(kind.discountCaption), l.value(row, QString::fromLatin1(kind.price)).toDouble() / price * 100));
    }
}

// The order of the passes decides which side wins. The first writes each price and derives its
// discount; the second writes the given discount and derives the price again. With PRICE 100, LSJ
// 80 and ZK_LS 90, the line passes through a discount of 80 and ends with ZK_LS 90 and LSJ 90.
void PriceAdjustmentService::fillPrices(int row, const QVariant &price, const QVariant pf[3], const QVariant zk[3])
{
    db::Dataset &l = *lines();
    // PRICE must be in the line before the loops, because lineChanged reads it from there.
    put(l, row, QStringLiteral("PRICE"), price.isNull() ? QVariant(0.0) : price);
    for (int k = 0; k < 3; ++k) {
        put(l, row, QString::fromLatin1(priceKind(k).price), pf[k]);
        lineChanged(row, QString::fromLatin1(priceKind(k).price));
    }
    for (int k = 0; k < 3; ++k) {
        put(l, row, QString::fromLatin1(priceKind(k).discount), zk[k]);
        lineChanged(row, QString::fromLatin1(priceKind(k).discount));
    }
}

void PriceAdjustmentService::fillLine(int row, const db::Dataset &goods, int goodsRow)
{
    copyGoods(*lines(), row, goods, goodsRow);
    QVariant pf[3], zk[3];
    for (int k = 0; k < 3; ++k) {
        pf[k] = goods.value(goodsRow, QString::fromLatin1(priceKind(k).price));
        zk[k] = goods.value(goodsRow, QString::fromLatin1(priceKind(k).discount));
    }
    fillPrices(row, goods.value(goodsRow, QStringLiteral("PRICE")), pf, zk);
}

int PriceAdjustmentService::extract(const QString &category, int currentRow, const std::function<void(int, int)> &progress)
{
    // The columns are read by position below: 0 to 7 are the copied goods fields, 8 is PRICE, 9 to
    // 11 the prices and 12 to 14 the discounts. A change here must be carried into those indexes
    // and the count of 15.
    QString sql = QStringLiteral("select BM,TM,MC,SX01,SX02,SX03,SX04,JLDW,PRICE,PFJ,LSJ,HYJ,ZK_PF,ZK_LS,ZK_HY "
                                 "from BM_SP where QY_FLAG='T' and DZ_FLAG='T'");
    QVariantList params;
    sql += prefixCondition(connection(), QStringLiteral("LB"), category, params);
    sql += QStringLiteral(" order by LB,BM");
    // All goods are read before the first line changes. A failing query therefore leaves the bill
    // untouched, the total is known for the progress, and the result set is closed before the
    // callback runs.
    std::vector<std::vector<QVariant>> found;
    {
        db::Rows r = connection().query(sql, params);
        while (r.next()) {
            std::vector<QVariant> v;
            for (int i = 0; i < 15; ++i)
                v.push_back(r.value(i));
            found.push_back(std::move(v));
        }
    }
    db::Dataset &l = *lines();
    const int total = int(found.size());
    static const char *copied[] = {"SPBM", "SPTM", "SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW"};
    // In chunks: the views hear one reset per chunk, and the caller may
    // keep its window alive between two.
    constexpr int kChunk = 5000;
    for (int from = 0; from < total; from += kChunk) {
        {
            // The inner braces end the bulk change before progress is called, so the views have
            // had their reset when the caller lets events through.
            db::Dataset::Bulk bulk(l);
            for (int i = from; i < std::min(total, from + kChunk); ++i) {
                const std::vector<QVariant> &g = found[size_t(i)];
                int row = currentRow;
                // Only the first item may use the current line, and only if that line exists and
                // has no goods yet. With three goods and an empty current line, one fills it and
                // two are appended.
                if (i > 0 || row < 0 || row >= l.rowCount() || !l.value(row, "SPBM").toString().trimmed().isEmpty()) {
                    row = l.appendRow();
                    l.setValue(row, "ID", number());
                    l.setValue(row, "XH", l.rowCount());
                }
                for (int c = 0; c < 8; ++c)
                    l.setValue(row, QString::fromLatin1(copied[c]), g[size_t(c)]);
                const QVariant pf[3] = {g[9], g[10], g[11]}, zk[3] = {g[12], g[13], g[14]};
                fillPrices(row, g[8], pf, zk);
            }
        }
        // For 12000 goods this reports 5000, 10000 and 12000; when nothing is found it is never
        // called.
        if (progress)
            progress(std::min(total, from + kChunk), total);
    }
    return total;
}

// Kind 1 with a discount of 90 gives a line with PRICE 50 a ZK_LS of 90 and an LSJ of 45. Prices
// typed earlier for that kind are overwritten.
void PriceAdjustmentService::setDiscountAll(int kind, double discount)
{
    db::Dataset &l = *lines();
    db::Dataset::Bulk bulk(l);
    const QString column = QString::fromLatin1(priceKind(kind).discount);
    for (int r = l.rowCount() - 1; r >= 0; --r) {
        put(l, r, column, discount);
        lineChanged(r, column);
    }
}

void PriceAdjustmentService::fillNewHeader(int row)
{
    fillDepartment(*this, row);
    fillHandler(*this, row);
}

std::optional<business::Refusal> PriceAdjustmentService::checkHeader()
{
    return requireFields(header(), {{"BMBM", "部门"}, {"JBRBM", "经办人"}});
}

std::optional<business::Refusal> PriceAdjustmentService::checkLines()
{
    // No quantity here: goods-less lines go, the rest are numbered.
    db::Dataset &l = *lines();
    {
        db::Dataset::Bulk bulk(l);
        // Runs from the end so that removing a row does not shift the ones still to be looked at.
        for (int r = l.rowCount() - 1; r >= 0; --r)
            if (l.value(r, "SPBM").toString().trimmed().isEmpty())
                l.removeRow(r);
        // Numbering waits until the removal is done, so XH runs from 1 without gaps.
        for (int r = 0; r < l.rowCount(); ++r) {
            put(l, r, QStringLiteral("XH"), r + 1);
            put(l, r, QStringLiteral("ID"), number());
        }
    }
    if (l.rowCount() == 0)
        return business::Refusal{business::texts::noLines(), QStringLiteral("SPBM")};
    // Row 0 exists here because the empty bill was refused above; its goods name becomes the
    // summary.
    setSummary(l.value(0, "SPMC").toString());
    return std::nullopt;
}

void PriceAdjustmentService::afterLoad() {}

} // namespace stock
