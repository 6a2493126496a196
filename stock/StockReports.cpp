/*
 * Turns the scopes of the stock windows into SQL over the stock rows of KC_KCDTB and the goods of
 * BM_SP. The scope's choices become condition texts with their bound values, which are appended to
 * a where clause; the loaders fill a dataset owned by the caller, and sums and differences are
 * then computed from those rows without another query. The bound values must stand in the order in
 * which their texts appear in the statement. The two writes, removing empty rows and saving an
 * edited row, each run in a transaction.
 */
#include "StockReports.h"

#include "core/NumberEntry.h"
#include "core/RightsCheck.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"

namespace stock {

using business::SqlCondition;

namespace {

// Passes the chosen department together with the operator's login and rights, so the list, the
// variety count and both alarms are restricted in the same way.
SqlCondition deptOf(db::Connection &c, const QString &column, const QString &dept, const StockViewer &v)
{
    return business::deptCondition(c, column, dept, v.loginName, v.deptRights);
}

} // namespace

// The position of a name is the state number that picks the condition in LoadStockList, so the two
// arrays must be changed together.
const QStringList &stockStateNames()
{
    static const QStringList names{QStringLiteral("显示全部商品"),         QStringLiteral("不显示数量为零商品"),
                                   QStringLiteral("仅显示数量为零商品"),   QStringLiteral("仅显示数量为负商品"),
                                   QStringLiteral("仅显示数量为零,金额不为零商品"),
                                   QStringLiteral("仅显示金额为零,数量不为零商品")};
    return names;
}

void LoadStockList(db::Connection &c, const StockListScope &s, db::Dataset &into)
{
    static const char *const states[] = {"", " and K.KCSL<>0", " and K.KCSL=0", " and K.KCSL<0",
                                         " and K.KCSL=0 and K.KCJE<>0", " and K.KCSL<>0 and K.KCJE=0"};
    // The clamp keeps the index inside the array: -1 becomes 0 and shows everything, 7 becomes 5.
    // State 1 tests <>0, so negative quantities stay in the list.
    SqlCondition w{QString::fromLatin1(states[std::clamp(s.state, 0, 5)]), {}};
    w += deptOf(c, QStringLiteral("K.BMBM"), s.dept, s.viewer);
    w += business::categoryCondition(c, QStringLiteral("S.LB"), s.category);
    if (s.enabledOnly)
        w.text += QStringLiteral(" and S.QY_FLAG='T'");
    // 1=1 lets each condition begin with "and", even when there is none. The left join keeps stock
    // whose department code has no BM_BM row, with BMMC null, while stock without a BM_SP row
    // drops out.
    into.load(QStringLiteral("select K.*,S.*,B.MC as BMMC from KC_KCDTB K join BM_SP S on S.BM=K.SPBM "
                             "left join BM_BM B on B.BM=K.BMBM where 1=1%1 order by K.BMBM,S.LB,S.BM")
                  .arg(w.text),
              w.params);
}

StockListSums SumStockList(const db::Dataset &rows, int priceDecimals)
{
    StockListSums t;
    const int sl = rows.columnIndex(QStringLiteral("KCSL")), je = rows.columnIndex(QStringLiteral("KCJE"));
    const int prices[] = {rows.columnIndex(QStringLiteral("PRICE")), rows.columnIndex(QStringLiteral("PFJ")),
                          rows.columnIndex(QStringLiteral("LSJ")), rows.columnIndex(QStringLiteral("HYJ"))};
    double *sums[] = {&t.PRICE, &t.PFJ, &t.LSJ, &t.HYJ};
    for (int r = 0; r < rows.rowCount(); ++r) {
        const double q = rows.value(r, sl).toDouble();
        t.KCSL += q;
        t.KCJE += rows.value(r, je).toDouble();
        // Each row is rounded before it is added, so the total matches the rounded row figures:
        // two rows of 1 x 0.125 at 2 decimals give 0.13 + 0.13 = 0.26, not 0.25. The first
        // rounding to 9 places removes multiplication noise that could tip a half the wrong way.
        for (int i = 0; i < 4; ++i)
            *sums[i] += text::roundHalfAway(text::roundHalfAway(q * rows.value(r, prices[i]).toDouble(), 9), priceDecimals);
    }
    // The sums of rounded figures, free of binary noise.
    for (double *v : {&t.KCSL, &t.KCJE, &t.PRICE, &t.PFJ, &t.LSJ, &t.HYJ})
        *v = text::roundHalfAway(*v, 6);
    return t;
}

// Goods stocked in three departments count once. The quantity is tested per row, so goods with -2
// in one department and 5 in another still count.
int VarietyCount(db::Connection &c, const StockListScope &s)
{
    SqlCondition w = deptOf(c, QStringLiteral("K.BMBM"), s.dept, s.viewer);
    w += business::categoryCondition(c, QStringLiteral("S.LB"), s.category);
    return c.scalar(QStringLiteral("select count(distinct K.SPBM) from KC_KCDTB K join BM_SP S on S.BM=K.SPBM "
                                   "where K.KCSL>0%1")
                        .arg(w.text),
                    w.params)
        .toInt();
}

QString varietyText(int n)
{
    return QStringLiteral("共[%1]个品种").arg(n);
}

QString stockListTitle(const QString &deptName)
{
    return deptName + QStringLiteral("库存商品明细表");
}

// Both figures must be zero: a row with no quantity but a remaining value is kept. The restriction
// comes from the operator's rights alone, not from a department chosen in a window.
int RemoveEmptyStockRows(db::Connection &c, const StockViewer &v)
{
    return db::runInTransaction(c, [&] {
        return c.exec(QStringLiteral("delete from KC_KCDTB where KCSL=0 and KCJE=0")
                      + core::deptFilter(QStringLiteral("BMBM"), QStringLiteral("and"), v.loginName, v.deptRights));
    });
}

// An empty result means there is no such row, as distinct from a row of zeros. The values read
// here are what SaveStockRow expects as opened.
std::optional<StockRowValues> ReadStockRow(db::Connection &c, const QString &dept, const QString &goods)
{
    db::Rows r = c.query(QStringLiteral("select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=?"), {dept, goods});
    if (!r.next())
        return std::nullopt;
    return StockRowValues{r.value(0).toDouble(), r.value(1).toDouble(), r.value(2).toDouble()};
}

bool SaveStockRow(db::Connection &c, const QString &dept, const QString &goods, const StockRowValues &opened,
                  const StockRowValues &edited)
{
    const QString table = QStringLiteral("KC_KCDTB");
    // The old values are tested in the update itself, leaving no gap between check and write. If
    // the row was opened with KCSL 10 and another document made it 8, no row matches, the count is
    // 0 and the result is false; a row deleted meanwhile ends the same way.
    return db::runInTransaction(c, [&] {
        return c.exec(QStringLiteral("update KC_KCDTB set KCSL=?,KCJE=?,CBJJ=? where BMBM=? and SPBM=? "
                                     "and KCSL=? and KCJE=? and CBJJ=?"),
                      {c.roundToColumn(table, QStringLiteral("KCSL"), edited.KCSL),
                       c.roundToColumn(table, QStringLiteral("KCJE"), edited.KCJE),
                       c.roundToColumn(table, QStringLiteral("CBJJ"), edited.CBJJ), dept, goods, opened.KCSL, opened.KCJE,
                       opened.CBJJ})
               == 1;
    });
}

QString stockRowChangedText()
{
    return QStringLiteral("库存已被其他单据修改，请重新打开！");
}

void LoadStockAlarm(db::Connection &c, const StockAlarmScope &s, db::Dataset &into)
{
    const SqlCondition dept = deptOf(c, QStringLiteral("BMBM"), s.dept, s.viewer);
    const SqlCondition cat = business::categoryCondition(c, QStringLiteral("S.LB"), s.category);
    // Goods without a stock row have a null SL. The lower alarm admits them explicitly, while the
    // upper comparison drops them. A limit of 0 means that no alarm is wanted.
    const QString limit = s.upper ? QStringLiteral(" and S.MAX_KC>0 and K.SL>S.MAX_KC")
                                  : QStringLiteral(" and S.MIN_KC>0 and (K.SPBM is null or S.MIN_KC>K.SL)");
    // The department condition belongs inside the subquery; in the outer where clause it would
    // lose the goods that have no stock there. Its values are therefore bound before those of the
    // category.
    into.load(QStringLiteral("select S.*,K.SL from BM_SP S left join (select SPBM,SUM(KCSL) as SL from KC_KCDTB "
                             "where 1=1%1 group by SPBM) K on K.SPBM=S.BM where S.QY_FLAG='T'%2%3 order by S.LB,S.BM")
                  .arg(dept.text, cat.text, limit),
              dept.params + cat.params);
}

// Pass the same upper flag the rows were loaded with. A null SL reads as 0, so MIN_KC 5 without
// stock gives 5; SL 12 against MAX_KC 10 gives 2.
double StockAlarmDifference(const db::Dataset &rows, int row, bool upper)
{
    const double sl = rows.value(row, QStringLiteral("SL")).toDouble();
    const double v = upper ? sl - rows.value(row, QStringLiteral("MAX_KC")).toDouble()
                           : rows.value(row, QStringLiteral("MIN_KC")).toDouble() - sl;
    return text::roundHalfAway(v, 4);
}

namespace {

// The rows of the return alarm: days left computed by the server, the
// chosen window of days as a range on the deadline itself.
QString returnAlarmSql(db::Connection &c, const ReturnAlarmScope &s, QVariantList &params, const QString &columns)
{
    SqlCondition w;
    // Past takes precedence, and the day limit is then ignored. A deadline of today is not past
    // yet. With today 10 March and 30 days, the range ends on 9 April.
    if (s.past) {
        w.text = QStringLiteral(" and K.THQZ<?");
        w.params << s.today;
    } else if (s.limitDays) {
        w = business::dateRange(QStringLiteral("K.THQZ"), s.today, s.today.addDays(s.days));
    } else {
        w.text = QStringLiteral(" and K.THQZ>=?");
        w.params << s.today;
    }
    w += deptOf(c, QStringLiteral("K.BMBM"), s.dept, s.viewer);
    w += business::categoryCondition(c, QStringLiteral("S.LB"), s.category);
    params = w.params;
    // The columns stand before the where clause, and params covers only the conditions, so columns
    // must not contain a placeholder of its own.
    return QStringLiteral("select %1 from KC_KCDTB K join BM_SP S on S.BM=K.SPBM where K.KCSL>0 and K.THTS>0%2")
        .arg(columns, w.text);
}

} // namespace

void LoadReturnAlarm(db::Connection &c, const ReturnAlarmScope &s, db::Dataset &into)
{
    // Today goes into the day count as a literal, which keeps the bound values aligned with the
    // conditions.
    const db::Dialect &d = c.dialect();
    QVariantList params;
    const QString sql =
        returnAlarmSql(c, s, params,
                       QStringLiteral("K.*,S.*,%1 as SYTS").arg(d.daysBetween(d.dateLiteral(s.today), QStringLiteral("K.THQZ"))));
    into.load(sql + QStringLiteral(" order by K.BMBM,S.LB,S.BM"), params);
}

bool ReturnAlarmDue(db::Connection &c, const ReturnAlarmScope &s)
{
    QVariantList params;
    // One constant row is enough to answer the question; an invalid value means that no row was
    // found.
    return c.scalar(c.dialect().limit(returnAlarmSql(c, s, params, QStringLiteral("1")), 1), params).isValid();
}

} // namespace stock
