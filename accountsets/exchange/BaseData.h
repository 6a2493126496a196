// Base data and price adjustments from the head office: the head office
// writes its basic and stock tables and the audited price adjustments of
// the last seven days into a base-data file; a store takes them from that
// file or straight from the head office's database. Each table is replaced
// in one unit, after one confirmation of what will be replaced. What a
// store writes itself stays: its own members, cards, staff, rights groups,
// promotions and coupons (rows the head office lacks), its passwords and
// rights (they never come down), a coupon it used, and the promotion it
// put on a goods item the head office's row leaves empty. Price
// adjustments the store lacks are added in one unit.
#pragma once

#include "accountsets/Dictionary.h"
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QDate>
#include <QStringList>
#include <functional>
#include <vector>

namespace zt {

// A table the head office sends down (dictionary groups 1 and 3).
struct BaseTable {
    QString table;
    QString displayName;
};

// The basic and stock tables of the dictionary, in ID order. Only these
// names ever reach a statement of the base-data exchange.
std::vector<BaseTable> baseTables(const Dictionary &d = Dictionary::accountSet());
// The entries of the list whose tables are named (any case), in list order.
std::vector<BaseTable> chooseBaseTables(const QStringList &names, const Dictionary &d = Dictionary::accountSet());
// The tables a base-data file may hold: the base tables and the price adjustments.
QStringList baseFileTables(const Dictionary &d = Dictionary::accountSet());

// One table a run will replace: its rows at the store and in the source.
struct BaseTableCount {
    BaseTable table;
    qint64 here = 0, there = 0;
};
// The question asked before a run replaces anything (file: the rows are
// counted in the file, else at the head office).
QString replaceQuestion(const std::vector<BaseTableCount> &counts, bool file);

struct BaseDataOptions {
    bool priceAdjustments = true;  // [JK] tjd_export / tjd_import / tjd_download
    QDate serverDate = QDate::currentDate();
    // The download's department filter for tables with BMBM at the head
    // office ("where …", from the operator's rights); empty: every row.
    QString deptCondition;
    QByteArray key; // signs and checks the file
    QString sender; // the manifest's sender (empty: the head office)
    // Each information line as it is added.
    std::function<void(const QString &)> progress;
    // Asked once, before anything is replaced and while no unit is open;
    // false: nothing is done. Not set: no question.
    std::function<bool(const std::vector<BaseTableCount> &)> confirm;
};

struct BaseDataRun {
    QStringList lines;
    QStringList failures; // each failure's full text, in order; empty: a clean run
    bool cancelled = false; // the confirmation said no: nothing changed
    bool clean() const { return failures.isEmpty() && !cancelled; }
};

// The head office's file (temporary name, renamed when complete). Returns
// its information lines. Throws db::DbError or ExchangeRefused.
QStringList exportBaseData(db::Connection &hq, const QString &path, const std::vector<BaseTable> &ticked,
                           const BaseDataOptions &o);
// A store takes a base-data file. Throws ExchangeRefused for a file it will
// not take (nothing changed); other failures are in the run.
BaseDataRun receiveBaseData(db::Connection &store, const QString &path, const std::vector<BaseTable> &ticked,
                            const BaseDataOptions &o);
// A store takes the same straight from the head office.
BaseDataRun downloadBaseData(db::Connection &hq, db::Connection &store, const std::vector<BaseTable> &ticked,
                             const BaseDataOptions &o);

// The one rule for a store's stock, as the exchange windows state it.
QString stockRuleNote();

// The audited price adjustments a store is sent: dated from seven days
// before the server date to the end of the server date.
QVariantList priceAdjustmentBounds(db::Connection &c, const QDate &serverDate);

} // namespace zt
