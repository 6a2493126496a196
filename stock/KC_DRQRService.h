// The transfer-in confirmation (调入确认): the receiving department posts
// an audited transfer's in side, or takes it back. The transfer's QR is
// moved first by one conditional statement, so a transfer confirmed or
// cancelled meanwhile elsewhere is never posted twice.
#pragma once

#include "business/DocumentService.h"

#include <QDate>

namespace stock {

namespace texts {
QString takenByOther();        // "该单已被他人确认或取消！"
QString confirmVariant();      // "后，调入部门当前行商品的库存数量("
QString confirmQuestion(const QString &action); // "您确信要执行[" action "]吗?"
} // namespace texts

struct TransferListFilter {
    QDate from, to;
    QString dept = QStringLiteral("%"); // a department and those below it, "%" the operator's
    bool confirmed = false;             // 已确认调拨单 instead of 待确认调拨单
};

// The audited transfers into the departments of the range, by date and number.
void ListTransfers(business::DocumentSession &s, db::Dataset &list, const TransferListFilter &f);
// The lines of one transfer, by XH.
void ListTransferLines(db::Connection &c, db::Dataset &lines, const QString &transfer);

// "取消确认" for a transfer listed as confirmed, "确认调入" otherwise.
QString ConfirmAction(bool listedConfirmed);

// Confirms (listed unconfirmed) or cancels (listed confirmed) in one unit:
// the stored QR is moved from the listed value, then every line from the
// last to the first is posted to the stock department of the stored in
// department. Throws core::PostingRefused (taken by another, negative
// stock) or db::DbError.
void ConfirmTransfer(business::DocumentSession &s, const QString &transfer, bool listedConfirmed);

} // namespace stock
