/*
 * Decides whether a card may be used, builds the member list's filter, and numbers, writes and
 * deletes coupon batches. checkMemberCard returns the stored password for cardPasswordMatches to
 * compare. Filters are SQL text with ? marks plus a parameter list in the same order, so the two
 * have to grow together. couponNumbers works out a batch without touching the database, and
 * insertCoupons looks for clashes before writing it. Card and number checks answer through their
 * results, while coupon writes and deletes throw.
 */
#include "MemberRules.h"

#include "core/CalendarExchange.h"
#include "core/PartnerPosting.h"
#include "core/Passwords.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Transaction.h"
#include "platform/devices/CardReaders.h"

#include <QSet>

namespace membership {

QString cardMissingText()
{
    return QStringLiteral("该会员卡号不存在！");
}

QString memberMissingText()
{
    return QStringLiteral("该会员卡号对应的会员不存在！");
}

QString cardExpiredText(const QDate &validTo)
{
    return QStringLiteral("该会员卡号已过期！\n\n有效期至：") + validTo.toString(QStringLiteral("yyyy-MM-dd"));
}

QString cardStateText(const QString &state)
{
    return QStringLiteral("该会员卡号已") + state + QStringLiteral("！");
}

// Tests run from existence to date to state and the first failure sets the message, so an expired
// card that is also not in use reports the expiry. number is filled before the query and so is
// there on refusals too; memberCode and password are set only on success.
CardCheck checkMemberCard(db::Connection &c, const QString &typed, const QDate &businessDate)
{
    CardCheck out;
    out.number = devices::stripTrackSentinels(typed.trimmed());
    db::Rows r = c.query(QStringLiteral("select KHBM,YXQZ,STATE,MM from HY_CARD where CARD=?"), {out.number});
    if (!r.next()) {
        out.message = cardMissingText();
        out.missing = true;
        return out;
    }
    // A card without a date is no valid card either.
    const QDate validTo = db::toDateTime(r.value(1)).date();
    // The last day still counts: with YXQZ 2024-05-31 the card passes on that business date and is
    // refused on 2024-06-01.
    if (!validTo.isValid() || validTo < businessDate) {
        out.message = cardExpiredText(validTo);
        return out;
    }
    const QString state = r.text(QStringLiteral("STATE")).trimmed();
    if (state != QStringLiteral("在用")) {
        out.message = cardStateText(state);
        return out;
    }
    out.ok = true;
    out.memberCode = r.text(QStringLiteral("KHBM"));
    out.password = r.text(QStringLiteral("MM"));
    return out;
}

// Ordering by CARD keeps the one-row answer stable when a member has several cards in use. YXQZ is
// not looked at, so a card returned here can still fail checkMemberCard.
QString firstCardInUse(db::Connection &c, const QString &memberCode)
{
    return c.scalar(c.dialect().limit(QStringLiteral("select CARD from HY_CARD where KHBM=? and STATE=? order by CARD"), 1),
                    {memberCode, QStringLiteral("在用")})
        .toString();
}

QString cardNumberTaken(db::Connection &c, const QString &number, const QString &ownMember)
{
    const QString n = number.trimmed();
    if (n.isEmpty())
        return {};
    const QVariant holder = c.scalar(QStringLiteral("select KHBM from HY_CARD where CARD=?"), {n});
    if (!holder.isValid())
        return {};
    const QString code = holder.toString();
    // With ownMember empty no holder is exempt; otherwise a number the member already holds passes
    // and its row stays.
    if (!ownMember.isEmpty() && code == ownMember)
        return {};
    db::Rows m = c.query(QStringLiteral("select BM,MC from BM_WLDW where BM=?"), {code});
    if (m.next())
        return QStringLiteral("该卡号已被[") + m.text(QStringLiteral("BM")) + QLatin1Char('-') + m.text(QStringLiteral("MC"))
               + QStringLiteral("]使用!");
    // The card of a member that is gone: its number is free again.
    c.exec(QStringLiteral("delete from HY_CARD where CARD=?"), {n});
    return {};
}

bool cardPasswordMatches(const QString &stored, const QString &typed)
{
    // The argument order turns round here: PasswordMatches takes the typed text first.
    return PasswordMatches(typed, stored);
}

namespace {

// right(4) leaves an empty text empty, which both callers test for. Without that test a birthday
// check would match everything, since each string ends with the empty one.
QString lunarMonthDay(const QDate &day)
{
    return CalendarExchange::SolarToLunar(day).right(4);
}

} // namespace

bool birthdayMatches(const QString &birthday, const QDate &day)
{
    const QString lunar = lunarMonthDay(day);
    return birthday.endsWith(day.toString(QStringLiteral("MM-dd"))) || (!lunar.isEmpty() && birthday.endsWith(lunar));
}

// column becomes part of the SQL text, not a parameter, so pass a column name only. For 5 March
// the solar pattern is "%03-05", which finds 1980-03-05. Both marks get a value even without a
// lunar date, because the SQL has two of them.
BLL_1::Condition birthdayCondition(const QDate &day, const QString &column)
{
    BLL_1::Condition out;
    out.sql = QStringLiteral("(%1 like ? or %1 like ?)").arg(column);
    const QString lunar = lunarMonthDay(day);
    // Outside the lunar tables the solar day alone matches.
    out.params << QLatin1Char('%') + (lunar.isEmpty() ? day.toString(QStringLiteral("MM-dd")) : lunar)
               << QLatin1Char('%') + day.toString(QStringLiteral("MM-dd"));
    return out;
}

// Surrounding blanks are ignored and a sign is kept: " 7 " gives 7 and "-2" gives -2, while "3.5"
// and an empty text give 0.
int dayCount(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Each part appends its SQL and its parameters in one step; adding a part elsewhere in the text
// without moving its parameters would bind values to the wrong marks. The two special groups have
// no mark and so add no parameter.
BLL_1::Condition memberListCondition(const db::Dialect &d, const MemberListQuery &q, const QDate &businessDate)
{
    BLL_1::Condition out;
    // The back office's groups of members without a valid category.
    if (q.category == QLatin1String("??")) {
        out.sql = QStringLiteral("DWLX=3 and (LB is null or LB='') and QY_FLAG='T'");
    } else if (q.category == QLatin1String("@@")) {
        out.sql = QStringLiteral("DWLX=3 and LB='%' and QY_FLAG='T'");
    } else {
        // The code is used as a prefix: "01" becomes "01%" and takes in "01" and "0102".
        out.sql = QStringLiteral("DWLX=3 and LB like ? and QY_FLAG='T'");
        out.params << (q.category.isEmpty() || q.category == QLatin1String("%") ? QStringLiteral("%")
                                                                                : q.category + QLatin1Char('%'));
    }
    if (q.birthdays) {
        // One single day is matched, not a span: 3 days from 2024-02-27 looks for birthdays on
        // 2024-03-01 only.
        const BLL_1::Condition b = birthdayCondition(businessDate.addDays(q.birthdayDays));
        out.sql += QStringLiteral(" and ") + b.sql;
        out.params << b.params;
    }
    const BLL_1::Condition search = BLL_1::PartnerSearchCondition(d, q.searchField, q.searchText, {}, 2);
    if (!search.isEmpty()) {
        // The brackets keep an "or" inside the search text from escaping the category and QY_FLAG
        // tests; the extra condition below needs them for the same reason.
        out.sql += QStringLiteral(" and (") + search.sql + QLatin1Char(')');
        out.params << search.params;
    }
    if (!q.extra.isEmpty()) {
        out.sql += QStringLiteral(" and (") + q.extra.sql + QLatin1Char(')');
        out.params << q.extra.params;
    }
    return out;
}

// ---- Coupons ----

QString couponInUseText(const QString &number)
{
    return QStringLiteral("代金券编号[") + number + QStringLiteral("]已在其它批次中使用，不能重复发行！");
}

QString couponUsedText()
{
    return QStringLiteral("该代金券已有使用记录，不能删除！");
}

// Checks go from count to digits to zero to length, and the first refusal returns with numbers
// still empty. For "0098" and 5 the value is 98 and the last number 102, so the width is 3 and the
// batch runs 098, 099, 100, 101, 102; zeros typed in front do not set the width.
CouponNumbers couponNumbers(const QString &first, int count)
{
    CouponNumbers out;
    if (count <= 0) {
        out.refusal = QStringLiteral("[发行数量]不能为零！");
        out.field = QStringLiteral("SL");
        return out;
    }
    bool ok = false;
    const QString t = first.trimmed();
    const qlonglong q = t.toLongLong(&ok);
    // toLongLong accepts a leading plus sign, so it is refused by hand; an empty text already
    // fails the conversion.
    if (!ok || q < 0 || t.startsWith(QLatin1Char('+'))) {
        out.refusal = QStringLiteral("[起止号码]必须为数字！");
        out.field = QStringLiteral("QH");
        return out;
    }
    if (q == 0) {
        out.refusal = QStringLiteral("[起止号码]不能为零！");
        out.field = QStringLiteral("QH");
        return out;
    }
    const QString last = QString::number(q + count - 1);
    // HM and ZH hold ten characters.
    if (last.size() > 10) {
        out.refusal = QStringLiteral("代金券编号[") + last + QStringLiteral("]超过10位，不能发行！");
        out.field = QStringLiteral("QH");
        return out;
    }
    const int width = int(last.size());
    out.numbers.reserve(count);
    for (qlonglong n = q; n < q + count; ++n)
        out.numbers << QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
    return out;
}

// Same sum as in couponNumbers, so "0098" and 5 give "102" here too. Neither the count nor the
// ten-character limit is checked.
QString lastCouponNumber(const QString &first, int count)
{
    bool ok = false;
    const qlonglong q = first.trimmed().toLongLong(&ok);
    return ok ? QString::number(q + count - 1) : QString();
}

QString couponNumberInUse(db::Connection &c, const QStringList &numbers)
{
    if (numbers.isEmpty())
        return {};
    // The numbers of one batch are one width, in order: the stored ones of
    // that width within the range are the only candidates.
    const QSet<QString> wanted(numbers.begin(), numbers.end());
    // Equal width makes text order agree with number order, which the range needs: without the
    // length test "1005" would fall between "100" and "102". No batch is excluded, so coupons
    // already stored under the caller's own batch count as taken.
    db::Rows r = c.query(QStringLiteral("select HM from DJQ_MX where HM>=? and HM<=? and %1=? order by HM")
                             .arg(c.kind() == db::Kind::PostgreSQL ? QStringLiteral("char_length(HM)") : QStringLiteral("length(HM)")),
                         {numbers.first(), numbers.last(), int(numbers.first().size())});
    while (r.next())
        if (wanted.contains(r.value(0).toString()))
            return r.value(0).toString();
    return {};
}

// The whole list is checked before the first insert, so a refusal leaves nothing written by this
// call. ZT 0 is the state deleteCouponBatch treats as free.
void insertCoupons(db::Connection &c, const QString &batch, const QStringList &numbers)
{
    const QString taken = couponNumberInUse(c, numbers);
    if (!taken.isEmpty())
        throw core::PostingRefused(couponInUseText(taken));
    QSqlQuery q = c.prepare(QStringLiteral("insert into DJQ_MX(PH,HM,ZT) values(?,?,0)"));
    for (const QString &n : numbers)
        c.execPrepared(q, {batch, n});
}

void deleteCouponBatch(db::Connection &c, const QString &batch)
{
    db::runInTransaction(c, [&] {
        // Locks every free coupon of the batch; a coupon a sale marked
        // meanwhile is not free any more and stays.
        c.exec(QStringLiteral("delete from DJQ_MX where PH=? and ZT=0"), {batch});
        // Whatever is left after the delete is not free. Throwing here skips the DJQ_ZB delete and
        // relies on the unit to undo the coupon delete above.
        if (c.scalar(QStringLiteral("select count(*) from DJQ_MX where PH=?"), {batch}).toInt() > 0)
            throw core::PostingRefused(couponUsedText());
        c.exec(QStringLiteral("delete from DJQ_ZB where PH=?"), {batch});
    });
}

} // namespace membership
