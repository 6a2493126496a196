/*
 * Builds one parameterised select over BM_SP from a GoodsSearch and loads it into the caller's
 * dataset. NoGoodsText() repeats a failed search without the stock condition, to tell goods that
 * match nothing from goods that are only out of stock.
 */
#include "DocumentGoods.h"

#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"

namespace business {

void LoadDocumentGoods(db::Connection &c, const GoodsSearch &s, db::Dataset &into)
{
    const db::Dialect &d = c.dialect();
    QString sql = QStringLiteral("select S.*");
    QVariantList params;
    QString from = QStringLiteral(" from BM_SP S");
    if (s.stock != GoodsStock::None) {
        sql += QStringLiteral(",COALESCE(K.KCSL,0) as KC_KCSL,COALESCE(K.CBJJ,0) as KC_CBJJ");
        from += s.stock == GoodsStock::Positive ? QStringLiteral(" join KC_KCDTB K on K.SPBM=S.BM and K.BMBM=? and K.KCSL>0")
                                                : QStringLiteral(" left join KC_KCDTB K on K.SPBM=S.BM and K.BMBM=?");
        // The join stands before the where clause in the text, so the department has to be the
        // first parameter.
        params << s.stockDept;
    }
    sql += from + QStringLiteral(" where S.QY_FLAG='T' and ");
    const QString text = s.text.trimmed();
    if (text.isEmpty()) {
        // The impossible condition still runs the select, so the dataset gets its columns but no
        // rows.
        sql += QStringLiteral("1=0");
    } else if (s.mode == GoodsEntry::Picked) {
        sql += QStringLiteral("S.BM=?");
        params << text;
    } else {
        sql += QStringLiteral("(S.TM=? or S.BM=? or ") + d.likeClause(QStringLiteral("S.JP")) + QLatin1Char(')');
        params << text << text << db::Dialect::containsPattern(text);
    }
    sql += QStringLiteral(" order by S.LB,S.BM");
    into.load(sql, params);
}

QString NoGoodsText(db::Connection &c, const GoodsSearch &s)
{
    const QString none = QStringLiteral("无符合条件的商品！");
    if (s.stock != GoodsStock::Positive)
        return none;
    GoodsSearch anyStock = s;
    // Without the join the KCSL>0 test is gone too, so a match now means that stock was the
    // reason.
    anyStock.stock = GoodsStock::None;
    db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    LoadDocumentGoods(c, anyStock, goods);
    if (goods.rowCount() == 0)
        return none;
    // Only the first match in LB, BM order is named.
    return NotInStockText(c, goods.value(0, QStringLiteral("MC")).toString(), s.stockDept);
}

QString NotInStockText(db::Connection &c, const QString &goodsName, const QString &dept)
{
    QString name = c.scalar(QStringLiteral("select MC from BM_BM where BM=?"), {dept}).toString();
    if (name.isEmpty())
        name = dept;
    return QStringLiteral("[%1]在部门[%2]中没有库存！").arg(goodsName, name);
}

} // namespace business
