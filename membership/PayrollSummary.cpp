/*
 * Builds two yearly payroll tables for display, one per employee with a column for each month and
 * one per month. Both take only audited months and end with a total row, present even when nothing
 * was found.
 */
#include "PayrollSummary.h"

#include "platform/db/Connection.h"
#include "platform/text/Decimal.h"

namespace membership {

namespace {

// Rounds before testing for zero, so 0.004 also becomes an empty cell.
QVariant shown(double v)
{
    v = text::roundHalfAway(v, 2);
    return v == 0 ? QVariant() : QVariant(v);
}

} // namespace

// Sums SFGZ from the lines, grouped by code and name together: an employee whose name differs
// between months gets a row for each name.
SummaryTable payrollByEmployee(db::Connection &c, const QString &year)
{
    SummaryTable t;
    t.fields << QStringLiteral("BM") << QStringLiteral("MC");
    t.titles << QStringLiteral("编码") << QStringLiteral("姓名");
    QString sql = QStringLiteral("select M.BM,M.MC,");
    QVariantList params;
    for (int m = 1; m <= 12; ++m) {
        t.fields << QStringLiteral("L%1").arg(m);
        t.titles << QStringLiteral("%1月").arg(m);
        sql += QStringLiteral("sum(case when M.YF=? then M.SFGZ else 0 end),");
        params << QString::number(m);
    }
    t.fields << QStringLiteral("HJ");
    t.titles << QStringLiteral("合计");
    sql += QStringLiteral("sum(M.SFGZ) from GZ_ZB Z,GZ_MX M where Z.ND=M.ND and Z.YF=M.YF and Z.ND=? and Z.SH=? "
                          "group by M.BM,M.MC order by M.BM,M.MC");
    // Bound last, since the twelve month marks stand in the select list ahead of the where clause.
    params << year << QStringLiteral("T");
    std::vector<double> totals(13, 0.0);
    db::Rows r = c.query(sql, params);
    while (r.next()) {
        std::vector<QVariant> row{r.value(0), r.value(1)};
        // Index 0 is January in result column 2, index 12 the year's sum in column 14. Totals add
        // the unrounded values.
        for (int i = 0; i < 13; ++i) {
            const double v = r.value(2 + i).toDouble();
            totals[std::size_t(i)] += v;
            row.push_back(shown(v));
        }
        t.rows.push_back(std::move(row));
    }
    std::vector<QVariant> sum{QVariant(), QStringLiteral("合计")};
    for (double v : totals)
        sum.push_back(shown(v));
    t.rows.push_back(std::move(sum));
    return t;
}

// Uses the total stored in the month row, without reading the lines.
SummaryTable payrollByMonth(db::Connection &c, const QString &year)
{
    SummaryTable t;
    t.fields << QStringLiteral("YF") << QStringLiteral("ZJE");
    t.titles << QStringLiteral("月份") << QStringLiteral("实发工资");
    double total = 0;
    db::Rows r = c.query(QStringLiteral("select YF,ZJE from GZ_ZB where ND=? and SH=? order by YF"),
                         {year, QStringLiteral("T")});
    while (r.next()) {
        total += r.value(1).toDouble();
        t.rows.push_back({r.value(0), shown(r.value(1).toDouble())});
    }
    t.rows.push_back({QStringLiteral("合计"), shown(total)});
    return t;
}

} // namespace membership
