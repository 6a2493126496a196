// 工资汇总表: the net pay of a year's audited payroll months per employee
// and month, or per month. Cells of 0 stay empty; the last row "合计"
// holds the column totals.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {
class Connection;
}

namespace membership {

struct SummaryTable {
    QStringList fields, titles;
    std::vector<std::vector<QVariant>> rows;
};

// BM, MC, L1..L12, HJ; codes and names are kept whole.
SummaryTable payrollByEmployee(db::Connection &c, const QString &year);
// YF, ZJE in the order of the month text.
SummaryTable payrollByMonth(db::Connection &c, const QString &year);

} // namespace membership
