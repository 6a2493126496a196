// Open items: what audited documents and opening balances of a partner still
// have to settle (WJS), how the receipt, payment and offset list them, how an
// amount is walked over them, and the one statement by which a settling line
// raises a source's EJS and lowers its WJS (and an unaudit gives it back).
//
// A line names its source by kind (DJLX) and number (DJID); the kind names a
// table only through the fixed map of the settling document's kind, so no
// other value ever reaches the SQL text. Settling tests the stored source in
// its own statement (audited, the partner's, enough still open), so two
// documents settling one item together never take more than it has.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace settlement {

// One kind of open item a settling document lists.
struct OpenSource {
    QString djlx;    // written on the line: "XSD", "QCWLD-YS", "QCWLD"
    QString table;   // the header table; empty for opening-balance rows
    QString amount;  // the column listed as YJS: "YJS" or "ZJE"
    bool advance = false; // only rows with BJ 'T' (advance receipts and payments)
    QString kxlx;    // opening-balance rows: their KXLX (应收账款 …)
    QString part;    // receipt and payment: the header part it counts in ("YSE", "YFE")
    bool opening() const { return table.isEmpty(); }
};

// The open-item kinds of the receipt (SKD) and of the payment (FKD), in the
// order of their lists.
const std::vector<OpenSource> &receiptSources();
const std::vector<OpenSource> &paymentSources();
// The kinds a settling document (SKD, FKD, HXD) lists, in list order.
const std::vector<OpenSource> &sourcesOf(const QString &kind);

// The four groups of the offset document, each ending with its opening rows.
enum class Group { AdvanceReceived, AdvancePaid, Receivable, Payable };
const std::vector<OpenSource> &groupSources(Group g);
// The group an offset type (0..4) lists on a side (1 or 2).
Group offsetGroup(int type, int side);
// Side 2 of types 3 and 4 lists only negative open amounts.
bool negativeOnly(int type, int side);
// The opening-balance kind of a group.
QString groupKind(Group g);

// The business source of a line's DJLX in the fixed map of the settling kind
// (SKD: DHD, XSD, THD, FKD, SRD; FKD: XDD, RKD, XTD, SKD, ZCD; HXD: all ten);
// null for any other value, opening-balance kinds included.
const OpenSource *businessSource(const QString &kind, const QString &djlx);
// The opening-balance source of a receipt's or payment's line ("QCWLD-YS",
// "QCWLD-YF"); null for any other value.
const OpenSource *openingSource(const QString &kind, const QString &djlx);

// 1 January of the year when an audited opening-balance document is dated in
// it, else 1899-01-01 (every date qualifies).
QDate openItemStart(db::Connection &c, int year);

// Which open items to list.
struct ListRequest {
    QString partner;
    QString dept;        // empty: every department
    QDate start;         // openItemStart of the document's year
    bool negativeOnly = false;
    int pos = 0;         // the offset's side written into POS; 0 for none
};
// Appends the partner's open items of one kind to the lines (one query,
// ordered by date and number; opening rows by their document's date, number
// and row), numbered on from the last line, with XJS empty.
void appendOpenItems(db::Connection &c, const OpenSource &source, const ListRequest &request, db::Dataset &lines,
                     const QString &number);
// "期初往来余额-应收账款", followed by "-" and the row's own summary.
QString openingSummary(const QString &kind, const QString &ownSummary);

// The allocation walk over open amounts in list order: with target 0 every
// line takes its open amount; otherwise lines take their open amount while it
// is not above the remainder (a negative one always, raising it), the first
// larger one takes the remainder and the walk stops there, the lines after it
// keeping what they had. Returns the amounts settled now.
std::vector<double> allocate(const std::vector<double> &open, std::vector<double> current, double target);
// The walk on a line list (WJS into XJS); returns the new sum of XJS.
double allocateLines(db::Dataset &lines, double target);

// A line's amount against the open amount it was listed with: 0 passes;
// otherwise it must have the open amount's sign and not exceed it.
bool fitsOpenAmount(double settled, double open);

// One line to settle on its source.
struct SettleLine {
    int lineNo = 0;   // 1-based, named in refusals
    QString djlx;
    QString djid;
    double amount = 0; // XJS
    QString qcid;      // the opening-balance row's key, when the line keeps it
    QVariant qcxh;
    QString kxlx;      // opening-balance kind of the line
};

// What the fallback lookup of an opening-balance row without a kept key
// narrows by: the department (empty for any).
struct SettleScope {
    QString kind;     // the settling document's kind: SKD, FKD or HXD
    QString partner;
    QString dept;
};

// Adds (audit) or takes back (unaudit) the line's amount on its source in
// one conditional statement: the source must be audited, the partner's, and
// (audit) still have at least the amount open with its sign, (unaudit) have
// at least it settled. Anything else refuses (core::PostingRefused) naming
// the line; an unknown DJLX refuses too. Runs inside the caller's unit.
void settleLine(db::Connection &c, const SettleScope &scope, const SettleLine &line, bool audit);
// The lines in the order their source rows are locked (table, then number),
// so two documents settling the same items cannot deadlock.
void sortForLocking(std::vector<SettleLine> &lines);

// Refusal texts.
QString unknownKindText(int lineNo, const QString &djlx);
QString notOpenEnoughText(int lineNo, const QString &djid);
QString notSettledEnoughText(int lineNo, const QString &djid);

} // namespace settlement
