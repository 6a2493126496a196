// The rules of the shift reports without their windows: the handover list
// (XS201) and one handover's lines (XS204), the documents the operator
// audited in the shift or today (XS202) and the same sales and returns per
// goods item with stock (XS203). Date ranges are `RQ >= from and RQ < to + 1
// day`; "today" is the business date's day.
#pragma once

#include "business/ReportRules.h"

#include <QDate>
#include <QString>
#include <vector>

namespace db {
class Connection;
}

namespace sales {

using business::ReportField;
using business::ReportTable;
using business::SqlCondition;

// "未交班单据": documents no handover took yet; "今日单据": dated today.
enum class ShiftScope { OpenShift = 0, Today = 1 };
// prefix: "" or "Z." for the header's columns.
SqlCondition shiftScope(ShiftScope scope, const QDate &today, const QString &prefix = {});

// Who the reports are for: the logged-in operator.
struct ShiftOperator {
    QString name, dept, loginName, deptRights;
};

// XS201: the handovers of a period in the chosen department ("%" all, within
// the operator's visible departments), by date and number.
std::vector<ReportField> handoverListFields();
SqlCondition handoverListQuery(db::Connection &c, const QDate &from, const QDate &to, const QString &chosenDept,
                               const ShiftOperator &op);
// XS204: one handover's lines.
std::vector<ReportField> handoverLineFields();

// XS202: the kinds listed (销售出库单, 销售退货单, 会员充值单).
enum class ShiftDocKind { Tickets = 0, Returns = 1, Recharges = 2 };
QString shiftDocTable(ShiftDocKind kind);
// The fields of every kind; visibleFor tells which a kind shows.
std::vector<ReportField> shiftDocumentFields();
bool shiftDocFieldShown(ShiftDocKind kind, const QString &field);
// The documents the operator audited in the operator's department, in the
// scope (owing: only those with an open amount; tickets and returns).
SqlCondition shiftDocumentsQuery(ShiftDocKind kind, ShiftScope scope, bool owing, const ShiftOperator &op,
                                 const QDate &today);
// Footer sums of the list: the columns of the list that the kind has.
QStringList shiftDocumentSums(ShiftDocKind kind);

// XS203: sales and returns the operator audited, per goods item, with the
// stock of the operator's stock department (every department for admin),
// the net columns, margin rate and a totals row.
std::vector<ReportField> shiftGoodsFields(const QStringList &attrCaptions);
void runShiftGoods(db::Connection &c, ReportTable &t, ShiftScope scope, const SqlCondition &category,
                   const ShiftOperator &op, const QDate &today);

} // namespace sales
