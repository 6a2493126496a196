// What the purchasing reports compute, without a screen: the order summary
// and detail (CG001, CG002), the receipt summary and detail netting returns
// (CG101, CG102), the purchase-price analysis of one goods item (CG103) and
// the transfer report (Kc109). The windows and the tests call these.
#pragma once

#include "business/ReportRules.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace db {
class Connection;
}

namespace stock {

using business::ReportField;
using business::ReportScope;
using business::ReportTable;

// A grouping of the summaries: the key expression, the name expression (the
// greatest name of a key is shown), an extra table and its join.
struct PurchaseGrouping {
    QString choice;
    QString key, name;
    QString extraTable, extraJoin;
    bool dateLike = false; // 日期 and 年月: the name column is hidden
};
// 部门 日期 年月 供货商 经办人 (orders); receipts add 类别 after 年月.
QStringList orderGroupings();
QStringList receiptGroupings();
// An unknown choice gives an empty key.
PurchaseGrouping purchaseGrouping(db::Connection &c, const QString &choice);

// CG001 采购订单汇总表 and CG002 采购订单明细表.
std::vector<ReportField> orderSummaryFields();
void orderSummary(db::Connection &c, ReportTable &t, const ReportScope &s, const PurchaseGrouping &g);
std::vector<ReportField> orderDetailFields(const QStringList &attrCaptions);
void orderDetail(db::Connection &c, ReportTable &t, const ReportScope &s);

// CG101 采购开单汇总表 and CG102 采购开单明细表: receipts less returns.
std::vector<ReportField> receiptSummaryFields();
void receiptSummary(db::Connection &c, ReportTable &t, const ReportScope &s, const PurchaseGrouping &g);
std::vector<ReportField> receiptDetailFields(const QStringList &attrCaptions);
void receiptDetail(db::Connection &c, ReportTable &t, const ReportScope &s);

// CG103 商品进价分析表: the audited receipt lines of one goods item by unit
// price, then date and number, in the operator's departments.
std::vector<ReportField> priceAnalysisFields();
void priceAnalysis(db::Connection &c, ReportTable &t, const ReportScope &s, const QString &goodsCode);

// Kc109 调拨商品明细表: transfers by goods, the out and in department each
// "%" or a code; with both chosen, one side must still be the operator's.
std::vector<ReportField> transferFields(const QStringList &attrCaptions);
void transferReport(db::Connection &c, ReportTable &t, const ReportScope &s, const QString &outDept, const QString &inDept);

} // namespace stock
