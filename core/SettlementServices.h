// What the sales side and the core use of the settlement subsystem: the two
// dialogs that split one document's money over several settlement methods,
// and the member recharge window opened on a document. Settlement installs
// these entry points and registers the windows the main menu opens (receipt,
// payment, offset, … by their window codes) at start-up; a program without
// it gets "not available" answers.
#pragma once

#include "WindowRegistry.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace db {
class Dataset;
}

namespace core {

// TFormAssignJE2 "结算金额分配" for a sale.
struct SalesSettlementSplit {
    // Called with lamp code 3 and the sum of the rows' SK whenever the split
    // is recomputed; empty for none.
    std::function<void(int lamp, double amount)> changed;
    // The options row of GG_XTBL: its presence is the counter mode (coupon options).
    db::Dataset *options = nullptr;
    db::Dataset *methods = nullptr; // the enabled settlement methods
    db::Dataset *rows = nullptr;    // the document's XSD_JS rows, edited in place
    db::Dataset *header = nullptr;  // the document's XSD_ZB header: SK, ZL, XJS, EJS, WJS
    bool member = false;
    double remainingPoints = 0;     // BM_WLDW.SYJF of a member
};

// TFormAssignJE1 "结算金额分配" for a return ("XTD" or "XTD_POS").
struct ReturnSettlementSplit {
    QString kind;
    db::Dataset *methods = nullptr;
    db::Dataset *rows = nullptr;   // XTD_JS, edited in place
    db::Dataset *header = nullptr; // XTD_ZB: JSFSBM, JSFSMC, XJS, EJS, WJS
};

struct SettlementServices {
    // Ok is the dialog's modal result 1: the rows and header amounts stand.
    EntryPoint<Outcome(QWidget *owner, const SalesSettlementSplit &split)> assignSalesSettlement;
    EntryPoint<Outcome(QWidget *owner, const ReturnSettlementSplit &split)> assignReturnSettlement;
    // TFormJS_CZD.CreateWithBill: the recharge window on one document, modal.
    EntryPoint<Outcome(QWidget *owner, const QString &rechargeNumber)> showRecharge;
    // TFormJS_CZD.CreateForMember: a new recharge of the member, modal (the
    // member, card and card-input windows).
    EntryPoint<Outcome(QWidget *owner, const QString &memberCode)> rechargeMember;
};

// The settlement services of this run.
SettlementServices &settlementServices();

} // namespace core
