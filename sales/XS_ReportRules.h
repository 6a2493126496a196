// What each sales report computes, without a screen: its fields, its
// queries over audited documents and how their rows go into the result.
// The report windows and the tests call these.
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

// The choices of one run.
using ReportRun = business::ReportScope;

// Grouping of the order and sales summaries: code and name expressions, an
// extra table and its join.
struct Grouping {
    QString choice;
    QString expression;
    QString extraTable;
    QString extraJoin;
    bool dateLike = false; // the name column is hidden
};
// The groupings of the sales summary ("部门" … "会员级别"); orders offer the
// first six.
QStringList salesGroupings();
Grouping grouping(db::Connection &c, const QString &choice);

// Goods attribute fields SX01..SX03 labelled with the account set's captions.
std::vector<ReportField> attributeFields(const QStringList &captions);

// Order summary (XS001) and order detail (XS002).
std::vector<ReportField> orderSummaryFields();
void orderSummary(db::Connection &c, ReportTable &t, const ReportRun &run, const Grouping &g);
std::vector<ReportField> orderDetailFields(const QStringList &captions);
void orderDetail(db::Connection &c, ReportTable &t, const ReportRun &run);

// Sales summary (XS101) and sales detail with stock (XS102).
std::vector<ReportField> salesSummaryFields();
void salesSummary(db::Connection &c, ReportTable &t, const ReportRun &run, const Grouping &g);
std::vector<ReportField> salesDetailFields(const QStringList &captions);
void salesDetail(db::Connection &c, ReportTable &t, const ReportRun &run);

// Supplier analysis (XS104): settlement method "%" for all.
std::vector<ReportField> supplierFields(const QStringList &captions);
void supplierAnalysis(db::Connection &c, ReportTable &t, const ReportRun &run, const QString &supplier,
                      const QString &method);

// Slow movers (XS105): op 0 "=", 1 "<", 2 "<="; the threshold as typed. "="
// with the text "0" lists unsold goods; any other number (even "0.0")
// compares. Returns the threshold used: a text that is no number counts as "0".
std::vector<ReportField> slowMoverFields(const QStringList &captions);
QString slowMovers(db::Connection &c, ReportTable &t, const ReportRun &run, int op, const QString &threshold);

// Goods flow (XS106): the audited ticket lines of one goods item, newest first.
std::vector<ReportField> goodsFlowFields();
void goodsFlow(db::Connection &c, ReportTable &t, const ReportRun &run, const QString &goodsCode);

// Staff commission (XS107): rates from the goods (goodsRates) or the staff
// record; seeAll false lists only the operator's own row.
std::vector<ReportField> commissionFields(bool hideCost);
void commission(db::Connection &c, ReportTable &t, const ReportRun &run, bool goodsRates, bool seeAll);

// Sales by hour (XS108) of the day run.from.
std::vector<ReportField> hourlyFields();
void hourly(db::Connection &c, ReportTable &t, const ReportRun &run);

// Receipts by settlement method (XS109), grouped by handler (0), maker (1),
// auditor (2) or department (3); one column "J" + code per method listed.
struct Method {
    QString code, name;
};
std::vector<Method> receiptMethods(db::Connection &c);
std::vector<ReportField> receiptFields(const std::vector<Method> &methods, const QString &groupLabel);
QString receiptGroupLabel(int group);
void receipts(db::Connection &c, ReportTable &t, const ReportRun &run, int group, const std::vector<Method> &methods);

} // namespace sales
