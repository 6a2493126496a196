/*
 * Gathers three things about one goods item by separate queries: its latest receipts, its stock
 * and its recent sales. An empty code or an unreadable day count ends the work early and leaves
 * the figures not yet reached without a value.
 */
#include "OrderPanel.h"

#include "core/NumberEntry.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"

namespace stock {

OrderPanelFigures RefreshOrderPanel(db::Connection &c, const OrderPanelQuery &q, db::Dataset &history)
{
    OrderPanelFigures f;
    if (q.goods.trimmed().isEmpty()) {
        // Setting the columns anew empties the rows while keeping the layout.
        history.setColumns(history.columns());
        return f;
    }
    history.load(c.dialect().limit(QStringLiteral("select Z.RQ,M.SL,M.DJ,M.JE,Z.DWMC,Z.JBRMC,Z.ID,Z.BZ from RKD_MX M "
                                                  "join RKD_ZB Z on Z.ID=M.ID where M.SPBM=? order by Z.RQ desc,Z.ID desc"),
                                   10),
                 {q.goods});
    const QString dept = q.allDepartments ? QString() : QStringLiteral(" and BMBM=?");
    QVariantList p{q.goods};
    if (!q.allDepartments)
        p << q.stockDept;
    f.stock = c.scalar(QStringLiteral("select COALESCE(SUM(KCSL),0) from KC_KCDTB where SPBM=?") + dept, p).toDouble();
    if (!core::IsNumber(q.daysText))
        return f;
    // Day 0 is the server's day: the tickets from N days back to its end.
    const int days = int(q.daysText.trimmed().toDouble());
    // The range is half open, so that tickets with a time of day count: N = 7 on the 10th takes RQ
    // from the 3rd up to, but not including, the 11th.
    QVariantList s{q.goods, q.serverDay.addDays(-days), q.serverDay.addDays(1)};
    if (!q.allDepartments)
        s << q.stockDept;
    f.sales = c.scalar(QStringLiteral("select COALESCE(SUM(M.SL),0) from XSD_MX M join XSD_ZB Z on Z.ID=M.ID "
                                      "where M.SPBM=? and Z.RQ>=? and Z.RQ<?")
                           + (q.allDepartments ? QString() : QStringLiteral(" and Z.BMBM=?")),
                       s)
                  .toDouble();
    return f;
}

} // namespace stock
