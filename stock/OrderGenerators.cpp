/*
 * Works out suggested order lines in three ways: filling up to the stock limits, from a sales
 * formula, and from the plain sales of recent days. Each generator builds its SQL from condition
 * fragments that carry their own parameters, gathers lines in a map keyed by goods code and hands
 * them out through inCodeOrder(), so the map and not the query's order by sets the final order.
 * The parameter lists must be joined in the order in which their fragments stand in the SQL. The
 * text parsers at the end turn typed entries into numbers with a fixed fallback.
 */
#include "OrderGenerators.h"

#include "business/ReportRules.h"
#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/text/Decimal.h"

#include <map>

namespace stock {

namespace {

using business::SqlCondition;

// The goods columns every result row takes from BM_SP.
const QString kGoods = QStringLiteral("S.BM,S.TM,S.MC,S.SX01,S.SX02,S.SX03,S.SX04,S.JLDW,S.PRICE,S.JHJ");

// Quantities are held to the columns' four places, without binary noise.
double qty(const QVariant &v)
{
    // Null counts as 0, as for the stock of goods without a stock row.
    return v.isNull() ? 0.0 : text::roundHalfAway(v.toDouble(), 4);
}

void takeGoods(SuggestedLine &l, db::Rows &r)
{
    l.SPBM = r.text(QStringLiteral("BM"));
    l.SPTM = r.text(QStringLiteral("TM"));
    l.SPMC = r.text(QStringLiteral("MC"));
    l.SX01 = r.text(QStringLiteral("SX01"));
    l.SX02 = r.text(QStringLiteral("SX02"));
    l.SX03 = r.text(QStringLiteral("SX03"));
    l.SX04 = r.text(QStringLiteral("SX04"));
    l.JLDW = r.text(QStringLiteral("JLDW"));
    l.PRICE = r.value(QStringLiteral("PRICE")).toDouble();
    const double jhj = r.value(QStringLiteral("JHJ")).toDouble();
    // JHJ is the order price when above 0, else PRICE: JHJ 0 and PRICE 12.5 give 12.5.
    l.DHDJ = jhj > 0 ? jhj : l.PRICE;
}

// The category and supplier conditions on the goods S.
SqlCondition goodsCondition(db::Connection &c, const GeneratorScope &s)
{
    // The fragments begin with "and", so the SQL they join needs a where clause already; some
    // queries use 1=1 for this.
    SqlCondition g{QStringLiteral(" and S.QY_FLAG='T'"), {}};
    g += business::categoryCondition(c, QStringLiteral("S.LB"), s.category);
    if (s.limitBySupplier)
        g += SqlCondition{QStringLiteral(" and S.GHSBM=?"), {s.supplier}};
    return g;
}

SqlCondition deptOf(db::Connection &c, const GeneratorScope &s, const QString &column)
{
    return business::deptCondition(c, column, s.dept, s.loginName, s.deptRights);
}

std::vector<SuggestedLine> inCodeOrder(std::map<QString, SuggestedLine> &rows)
{
    std::vector<SuggestedLine> out;
    out.reserve(rows.size());
    for (auto &[code, line] : rows)
        out.push_back(std::move(line));
    return out;
}

} // namespace

std::vector<SuggestedLine> SuggestFromStockLimits(db::Connection &c, const GeneratorScope &s)
{
    const SqlCondition dept = deptOf(c, s, QStringLiteral("BMBM"));
    const SqlCondition goods = goodsCondition(c, s);
    // The department condition sits inside the subquery: outside, it would drop goods without a
    // stock row, which the left join keeps. Its placeholders therefore come before those of the
    // goods conditions.
    const QString sql = QStringLiteral("select %1,S.MAX_KC,S.MIN_KC,K.SL,K.SPBM as KSPBM from BM_SP S left join "
                                       "(select SPBM,SUM(KCSL) as SL from KC_KCDTB where 1=1%2 group by SPBM) K "
                                       "on K.SPBM=S.BM where S.MAX_KC>0 and (K.SPBM is null or K.SL<S.MIN_KC)%3 "
                                       "order by S.LB,S.BM")
                            .arg(kGoods, dept.text, goods.text);
    std::map<QString, SuggestedLine> rows;
    db::Rows r = c.query(sql, dept.params + goods.params);
    while (r.next()) {
        SuggestedLine l;
        takeGoods(l, r);
        l.KCSL = qty(r.value(QStringLiteral("SL")));
        l.MAXSL = qty(r.value(QStringLiteral("MAX_KC")));
        l.MINSL = qty(r.value(QStringLiteral("MIN_KC")));
        // With MAX_KC 100, MIN_KC 20 and a stock of 15 this suggests 85; a stock of exactly 20 is
        // not listed, and no stock row gives 100.
        l.DHSL = text::roundHalfAway(l.MAXSL - l.KCSL, 4);
        rows[l.SPBM] = std::move(l);
    }
    return inCodeOrder(rows);
}

std::vector<SuggestedLine> SuggestFromSalesModel(db::Connection &c, const GeneratorScope &s, const QDate &from,
                                                 const QDate &to, double k, int qtyDecimals)
{
    std::map<QString, SuggestedLine> rows;
    const SqlCondition goods = goodsCondition(c, s);
    // Each pass fills one field from a query of goods code and sum. rows[] creates a line of zeros
    // for a code not met before, so goods found by one pass alone still take part in the formula.
    auto pass = [&](const QString &sql, const QVariantList &params, double SuggestedLine::*field) {
        db::Rows r = c.query(sql, params);
        while (r.next()) {
            SuggestedLine &l = rows[r.value(0).toString()];
            l.SPBM = r.value(0).toString();
            l.*field = qty(r.value(1));
        }
    };
    for (const auto &[table, field] : {std::pair{QStringLiteral("XDD"), &SuggestedLine::XSDHSL},
                                       std::pair{QStringLiteral("XSD"), &SuggestedLine::XSCKSL}}) {
        const SqlCondition dept = deptOf(c, s, QStringLiteral("Z.BMBM"));
        const SqlCondition days = business::dateRange(QStringLiteral("Z.RQ"), from, to);
        pass(QStringLiteral("select M.SPBM,SUM(M.SL) from %1_MX M join %1_ZB Z on Z.ID=M.ID join BM_SP S on S.BM=M.SPBM "
                            "where Z.SH='T'%2%3%4 group by M.SPBM")
                 .arg(table, days.text, dept.text, goods.text),
             days.params + dept.params + goods.params, field);
    }
    {
        const SqlCondition dept = deptOf(c, s, QStringLiteral("K.BMBM"));
        pass(QStringLiteral("select K.SPBM,SUM(K.KCSL) from KC_KCDTB K join BM_SP S on S.BM=K.SPBM where 1=1%1%2 "
                            "group by K.SPBM")
                 .arg(dept.text, goods.text),
             dept.params + goods.params, &SuggestedLine::SJKCSL);
    }
    {
        const SqlCondition dept = deptOf(c, s, QStringLiteral("Z.BMBM"));
        pass(QStringLiteral("select M.SPBM,SUM(M.WDSL) from DHD_MX M join DHD_ZB Z on Z.ID=M.ID join BM_SP S on S.BM=M.SPBM "
                            "where Z.SH='T' and COALESCE(Z.ZZ,'F')='F'%1%2 group by M.SPBM")
                 .arg(dept.text, goods.text),
             dept.params + goods.params, &SuggestedLine::CGDHSL);
    }
    for (auto it = rows.begin(); it != rows.end();) {
        SuggestedLine &l = it->second;
        // Orders of 7 and tickets of 5 with k = 1.5 give 18; less a stock of 4 and 3 still on
        // order, 11 are suggested.
        const double q = core::roundDigits(qtyDecimals, {}, (l.XSDHSL + l.XSCKSL) * k, false, false);
        l.DHSL = text::roundHalfAway(q - l.SJKCSL - l.CGDHSL, 4);
        if (l.DHSL <= 0) {
            // erase() returns the next element, so the loop must not advance again.
            it = rows.erase(it);
            continue;
        }
        // Queried after the filter, so goods that need nothing cost no lookup; takeGoods() leaves
        // the quantities alone.
        db::Rows g = c.query(QStringLiteral("select %1 from BM_SP S where S.BM=?").arg(kGoods), {l.SPBM});
        if (g.next())
            takeGoods(l, g);
        ++it;
    }
    return inCodeOrder(rows);
}

std::vector<SuggestedLine> SuggestFromPeriodSales(db::Connection &c, const GeneratorScope &s, int days,
                                                  std::optional<double> stockCeiling, const QDate &serverDay)
{
    // 7 days on the 10th run from the 3rd to the 10th.
    const SqlCondition range = business::dateRange(QStringLiteral("Z.RQ"), serverDay.addDays(-days), serverDay);
    const SqlCondition goods = goodsCondition(c, s);
    const SqlCondition dept = deptOf(c, s, QStringLiteral("Z.BMBM"));
    SqlCondition ceiling;
    if (stockCeiling) {
        // The ceiling is compared with the stock summed over the departments in scope, and its
        // value is bound after the department parameters, as it stands in the subquery. Goods
        // without a stock row there are not in the subquery and drop out.
        const SqlCondition stockDept = deptOf(c, s, QStringLiteral("BMBM"));
        ceiling.text = QStringLiteral(" and S.BM in (select SPBM from KC_KCDTB where 1=1%1 group by SPBM having SUM(KCSL)<?)")
                           .arg(stockDept.text);
        ceiling.params = stockDept.params;
        ceiling.params << *stockCeiling;
    }
    const QString sql = QStringLiteral("select %1,SUM(M.SL) as DHSL from XSD_MX M join XSD_ZB Z on Z.ID=M.ID "
                                       "join BM_SP S on S.BM=M.SPBM where Z.SH='T'%2%3%4%5 "
                                       "group by %1,S.LB order by S.LB,S.BM")
                            .arg(kGoods, range.text, goods.text, dept.text, ceiling.text);
    std::map<QString, SuggestedLine> rows;
    db::Rows r = c.query(sql, range.params + goods.params + dept.params + ceiling.params);
    while (r.next()) {
        SuggestedLine l;
        takeGoods(l, r);
        l.DHSL = qty(r.value(QStringLiteral("DHSL")));
        rows[l.SPBM] = std::move(l);
    }
    return inCodeOrder(rows);
}

double ModelCoefficient(const QString &text)
{
    double v = 0;
    return core::parsePlainDecimal(text, &v) ? v : 0;
}

int PeriodDays(const QString &text)
{
    bool ok = false;
    // " 7 " gives 7, while "7.5" and empty text give 30.
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 30;
}

std::optional<double> StockCeiling(const QString &text)
{
    double v = 0;
    // No number must stay apart from 0: none lifts the filter, whereas 0 would keep only goods
    // with a stock below 0.
    if (!core::parsePlainDecimal(text, &v))
        return std::nullopt;
    return v;
}

} // namespace stock
