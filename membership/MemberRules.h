// The rules of the member, card and coupon windows without their screens:
// the card check of the card input dialog, the birthday match, the member
// list's condition and page, the issue window's card-number check, and the
// coupon numbering, batch save and batch delete. Database work runs in one
// unit of its own (or the caller's) and throws core::PostingRefused with the
// text to show when the rules refuse.
#pragma once

#include "core/BLL_1.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class Connection;
class Dataset;
class Dialect;
} // namespace db

namespace membership {

// ---- Cards ----

// A card is valid for use when it exists, YXQZ is not before the business
// date and STATE is "在用".
struct CardCheck {
    bool ok = false;
    QString number;     // the number checked (sentinels removed)
    QString message;    // the refusal, empty when ok
    bool missing = false; // the refusal was "该会员卡号不存在！"
    QString memberCode; // KHBM of a valid card
    QString password;   // MM of a valid card (protected form or plain)
};
CardCheck checkMemberCard(db::Connection &c, const QString &typed, const QDate &businessDate);
// The first card in use of a member (a time clock gives the member, not the card).
QString firstCardInUse(db::Connection &c, const QString &memberCode);
QString cardExpiredText(const QDate &validTo);
QString cardStateText(const QString &state);
QString cardMissingText();
QString memberMissingText();

// A number typed into the issue window's card grid: empty when it may be
// taken; else "该卡号已被[code-name]使用!". A card row whose member is gone
// is deleted at once (the number is free then).
QString cardNumberTaken(db::Connection &c, const QString &number, const QString &ownMember);

// Card password: the stored value (protected, plain from older data, or
// empty) against the typed one.
bool cardPasswordMatches(const QString &stored, const QString &typed);

// ---- Members ----

// A birthday text matches a day when it ends with the day's solar "mm-dd"
// or with the last four characters of its lunar date ("mmdd").
bool birthdayMatches(const QString &birthday, const QDate &day);
// The same as a condition on SR: "(SR like ? or SR like ?)".
BLL_1::Condition birthdayCondition(const QDate &day, const QString &column = QStringLiteral("SR"));

struct MemberListQuery {
    QString category = QStringLiteral("%"); // the tree node's code; "%" all
    bool birthdays = false;
    int birthdayDays = 0;
    QString searchField;                    // 全部, 编码, … 生日
    QString searchText;
    BLL_1::Condition extra;                 // the condition dialog's text
};
// Enabled members of the category and its sub-categories, narrowed by the
// birthday, search and condition texts.
BLL_1::Condition memberListCondition(const db::Dialect &d, const MemberListQuery &q, const QDate &businessDate);
// A day count typed as text: 0 when it is not an integer.
int dayCount(const QString &text);

// ---- Coupons ----

// The numbers of a batch: the value of `first` and the count following it,
// each padded on the left with "0" to the width of the last. A refusal
// names the field or the number.
struct CouponNumbers {
    QStringList numbers;
    QString refusal;
    QString field; // SL or QH
};
CouponNumbers couponNumbers(const QString &first, int count);
// ZH of a batch: the decimal text of first + count - 1; empty when first is
// no number.
QString lastCouponNumber(const QString &first, int count);
// The first of the numbers another batch holds already, empty when none.
QString couponNumberInUse(db::Connection &c, const QStringList &numbers);
QString couponInUseText(const QString &number);
QString couponUsedText();
// Writes the batch's coupons (ZT 0) inside the caller's unit; refused
// (PostingRefused) naming a number held already.
void insertCoupons(db::Connection &c, const QString &batch, const QStringList &numbers);
// Deletes the batch and its coupons in one unit, refused when one of them
// has been used (also one used by a sale committed meanwhile).
void deleteCouponBatch(db::Connection &c, const QString &batch);

} // namespace membership
