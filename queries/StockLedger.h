// 商品进销存台帐 without a screen: every audited stock-moving line of one
// goods item read from its thirteen sources, in date order with the running
// quantity, value and average cost, and the two repairs that write from it
// (更新库存, 重摊成本). The repairs post as the stock rule does: the stock row
// is locked before it is read, so no audit running meanwhile is lost.
#pragma once

#include "business/ReportRules.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace queries {

struct LedgerQuery {
    QString goods;
    QString dept = QStringLiteral("%"); // "%": every visible department
    QDate from, to;
    QString loginName, deptRights;
    int priceDecimals = 2;
};

struct LedgerRow {
    int SORT = 0; // the source (1..13), 99 on the totals row
    QDateTime RQ;
    qint64 at = 0; // RQ as seconds from the Julian day origin: the sort key
    QString LX, ID, ZY, JBRMC;
    std::optional<double> RKSL, RKDJ, RKJE, CKSL, CKDJ, CKJE, JCSL, CBJJ, JCJE;
    bool shown = true; // rows before the start date count but are hidden
};

struct Ledger {
    std::vector<LedgerRow> rows; // in index order (RQ, SORT, ID), the totals row last
    double closingQty = 0, closingValue = 0;
    QDateTime start, end; // counting start and the end of the end date
    QString dept, goods;
    QDate to;
    QString refusal; // "日期范围不能跨年度！": the ledger is empty
    bool built = false;
};

// One source of the ledger.
struct LedgerSource {
    int sort;
    const char *caption;
    const char *header, *lines; // lines null: the header alone (the split item)
    const char *deptColumn;
    bool inbound;               // the stocktake decides by its sign
    const char *qty, *price, *amount;
    bool dateOnly;              // sales carry their date without a time
    const char *extra;          // more of the where clause
    const char *summary;        // header column after "-", or a transfer's department
    bool handler;
};
const std::vector<LedgerSource> &ledgerSources();

// The select of one source with the bound values of its conditions
// (goods, range, department): ID, RQ, quantity, price, amount, ZY, the
// summary column, JBRMC.
business::SqlCondition sourceSelect(db::Connection &c, const LedgerSource &s, const QString &goods,
                                    const QDateTime &start, const QDateTime &end,
                                    const business::SqlCondition &dept);

// Counting starts on 1 January of the end date's year when that year has an
// audited opening-stock document, else with the first document ever.
Ledger buildLedger(db::Connection &c, const LedgerQuery &q, const std::function<void(int)> &progress = {});

// The running balance over rows already in index order; the totals row appended.
void closeLedger(Ledger &l, int priceDecimals);

// 更新库存: what the stock row got, or why nothing was written.
struct RepairResult {
    bool written = false;
    QString message; // the refusal, or empty
};

// The stock department and its sections (科室 under it), whose documents
// post to its row.
QStringList postingDepartments(db::Connection &c, const QString &dept);

// Writes the closing balance of the shown ledger into the stock row of its
// department, in one unit holding the row's lock: the balance is computed
// again from that department and its sections up to the end date, and
// nothing is written when it differs from the ledger shown.
RepairResult updateStockFromLedger(db::Connection &c, const Ledger &shown, const QDate &businessDate,
                                   int priceDecimals);

struct Reapportion {
    QString kind;  // XSD, XTD, BSD, BYD, PDD, DBD, QCKCD
    QString id;
    QString goods;
    double cost = 0;
};
// The kind code of a ledger caption that may be re-apportioned, else empty.
QString reapportionKind(const QString &caption);
// "[重摊成本]仅适用于销售出库单.销售退货单.调拨单.报损单.报溢单.盘点单及期初库存单！"
QString reapportionOnlyText();
QString bookedText(); // "该单据已记帐,不能再重新分摊成本！"
// Rewrites the document's lines of the goods item to the new unit cost,
// carries the difference into its header and into the stock value of the
// sending department. Throws core::PostingRefused for a booked document or
// one no longer audited, db::DbError for the rest.
void reapportionCost(db::Connection &c, const Reapportion &r, int priceDecimals);

} // namespace queries
