// The member, card and coupon rules by tables of cases: coupon numbering,
// the card check of the input dialog, the birthday match and its condition,
// and the member list's condition on both kinds.
#include "core/PartnerPosting.h"
#include "core/tests/SharedAccountSet.h"
#include "membership/MemberRules.h"
#include "platform/db/Dialect.h"
#include "platform/db/Transaction.h"

#include <QSet>
#include <gtest/gtest.h>

using db::Kind;

// The last number is first + count - 1, and its length sets the width of the whole batch. 95 with
// 10 coupons ends at 104, so it starts at 095; 0001 with 10 ends at 10, so it starts at 01. Ten
// digits are the limit: 9999999991 + 9 is 10000000000 and is refused.
TEST(CouponNumbers, NumberingRule)
{
    struct Case {
        const char *first;
        int count;
        const char *firstNumber, *lastNumber; // empty: refused
        // A refusal is a text together with the column it concerns, QH or SL. Both are empty when
        // the numbers are given.
        const char *refusal, *field;
    };
    const Case cases[] = {
        {"0001", 10, "01", "10", "", ""},                 // typed zeros do not survive
        {"1", 10, "01", "10", "", ""},
        {"95", 10, "095", "104", "", ""},                 // the width of the last number
        {"1234567", 100, "1234567", "1234666", "", ""},   // seven digits stay seven
        {"9999999990", 10, "9999999990", "9999999999", "", ""}, // exactly ten characters
        {"9999999991", 10, "", "", "代金券编号[10000000000]超过10位，不能发行！", "QH"},
        {"12a", 5, "", "", "[起止号码]必须为数字！", "QH"},
        {"-5", 5, "", "", "[起止号码]必须为数字！", "QH"},
        {"0", 5, "", "", "[起止号码]不能为零！", "QH"},
        {"100", 0, "", "", "[发行数量]不能为零！", "SL"},
    };
    for (const Case &k : cases) {
        const membership::CouponNumbers n = membership::couponNumbers(QString::fromLatin1(k.first), k.count);
        EXPECT_EQ(n.refusal, QString::fromUtf8(k.refusal)) << k.first;
        EXPECT_EQ(n.field, QString::fromLatin1(k.field)) << k.first;
        // A refused case has no numbers, and going on would call first and last on an empty list.
        if (!*k.firstNumber) {
            EXPECT_TRUE(n.numbers.isEmpty()) << k.first;
            continue;
        }
        ASSERT_EQ(n.numbers.size(), k.count) << k.first;
        EXPECT_EQ(n.numbers.first(), QLatin1String(k.firstNumber)) << k.first;
        EXPECT_EQ(n.numbers.last(), QLatin1String(k.lastNumber)) << k.first;
        // With equal lengths the text order of the numbers is also their numeric order, so min and
        // max of HM give the first and last coupon.
        for (const QString &h : n.numbers)
            EXPECT_EQ(h.size(), n.numbers.last().size()) << k.first << " " << qPrintable(h);
        EXPECT_EQ(QSet<QString>(n.numbers.begin(), n.numbers.end()).size(), k.count) << k.first;
        // lastCouponNumber is compared as a plain number without padding. The conversion needs 64
        // bits, as 9999999999 does not fit an int.
        EXPECT_EQ(membership::lastCouponNumber(QString::fromLatin1(k.first), k.count),
                  QString::number(QString::fromLatin1(k.lastNumber).toLongLong()))
            << k.first;
    }
}

// The dash tells the two calendars apart: mm-dd is compared with the solar day, mmdd at the end
// with the lunar one. On 2026-02-17 both 02-17 and 0101 match, but 1990-01-01 does not, since it
// holds 01-01 and not 0101.
TEST(Birthdays, SolarOrLunarMonthDay)
{
    // 2026-02-17 is the first day of the first lunar month (lunar 0101).
    const QDate newYear(2026, 2, 17);
    struct Case {
        const char *birthday;
        QDate day;
        bool matches;
    };
    const Case cases[] = {
        {"1985-02-17", newYear, true},  // solar mm-dd
        {"02-17", newYear, true},
        {"19900101", newYear, true},    // lunar mmdd at the end
        {"农历0101", newYear, true},
        {"1990-01-01", newYear, false}, // solar 1 January written with a dash is not lunar 0101
        {"19850217", newYear, false},   // the solar day without its dash
        {"1985-02-18", newYear, false},
        {"", newYear, false},
        {"1985-02-18", newYear.addDays(1), true},
        {"1999-03-15", QDate(2026, 3, 15), true},
    };
    for (const Case &k : cases)
        EXPECT_EQ(membership::birthdayMatches(QString::fromUtf8(k.birthday), k.day), k.matches)
            << k.birthday << " " << qPrintable(k.day.toString(Qt::ISODate));
    struct Days {
        const char *text;
        int days;
    };
    // Blanks around the number are allowed. Text that is not a whole number counts as 0, so 2.5 is
    // not cut down to 2.
    for (const Days &d : {Days{"3", 3}, Days{" 7 ", 7}, Days{"x", 0}, Days{"", 0}, Days{"2.5", 0}})
        EXPECT_EQ(membership::dayCount(QString::fromLatin1(d.text)), d.days) << d.text;
}

namespace {

// The account set is shared, so SetUp clears the card and coupon tables but only those partners
// whose code starts with T. Codes given to member must start with T as well; others would survive
// into the next test, and the list query below would not see them.
class MemberRulesDb : public SharedAccountSet<MemberRulesDb> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        for (const char *t : {"HY_CARD", "DJQ_MX", "DJQ_ZB"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        c->exec(QStringLiteral("delete from BM_WLDW where BM like 'T%'"));
    }
    // The row is written with DWLX 3. Only the name and the birthday are read as UTF-8, so Chinese
    // text belongs in those two.
    void member(const char *code, const char *name, const char *category, const char *birthday, const char *enabled = "T")
    {
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LB,SR,QY_FLAG) values(?,?,3,?,?,?)"),
                {QString::fromLatin1(code), QString::fromUtf8(name), QString::fromLatin1(category),
                 QString::fromUtf8(birthday), QString::fromLatin1(enabled)});
    }
    // An invalid validTo is stored as null, which is how card 44444 comes to have no last day.
    void card(const char *number, const char *memberCode, const QDate &validTo, const char *state, const char *password = "")
    {
        c->exec(QStringLiteral("insert into HY_CARD(CARD,KHBM,KHMC,FKRQ,YXQZ,STATE,MM) values(?,?,'',?,?,?,?)"),
                {QString::fromLatin1(number), QString::fromLatin1(memberCode), c->toDb(QDateTime(QDate(2026, 1, 1), QTime())),
                 validTo.isValid() ? c->toDb(QDateTime(validTo, QTime())) : QVariant(), QString::fromUtf8(state),
                 QString::fromLatin1(password)});
    }
};

} // namespace

// The typed text is trimmed, loses its sentinels if both are there, and is then looked up and
// judged by state and last day. The cleaned number comes back even when the card is refused, the
// member code only when it is accepted.
TEST_P(MemberRulesDb, CardCheck)
{
    const QDate today(2026, 3, 15);
    member("T01", "卡主", "01", "");
    card("67890", "T01", today, "在用");
    // Expired yesterday, but its state is still 在用. firstCardInUse below returns this card and not
    // 67890, which was inserted earlier, so it goes by state and card number and takes no notice
    // of the date.
    card("11111", "T01", today.addDays(-1), "在用");
    // This card and the next are in date, so their refusal can only come from the state.
    card("22222", "T01", today.addDays(30), "挂失");
    card("33333", "T01", today.addDays(30), "停用");
    card("44444", "T01", QDate(), "在用");
    struct Case {
        const char *typed;
        QDate day;
        const char *number;
        QString message; // empty: valid
    };
    const Case cases[] = {
        {";67890?", today, "67890", {}},                 // track sentinels removed
        {"67890", today, "67890", {}},                   // valid up to and including its date
        {" 67890 ", today, "67890", {}},
        {"67890", today.addDays(1), "67890", membership::cardExpiredText(today)},
        {";67890", today, ";67890", membership::cardMissingText()}, // only a whole track loses its sentinels
        {"99999", today, "99999", membership::cardMissingText()},
        {"11111", today, "11111", membership::cardExpiredText(today.addDays(-1))},
        {"22222", today, "22222", QStringLiteral("该会员卡号已挂失！")},
        {"33333", today, "33333", QStringLiteral("该会员卡号已停用！")},
        {"44444", today, "44444", membership::cardExpiredText(QDate())}, // no date is no valid card
    };
    for (const Case &k : cases) {
        const membership::CardCheck r = membership::checkMemberCard(*c, QString::fromLatin1(k.typed), k.day);
        EXPECT_EQ(r.number, QLatin1String(k.number)) << k.typed;
        EXPECT_EQ(r.message, k.message) << k.typed;
        EXPECT_EQ(r.ok, k.message.isEmpty()) << k.typed;
        EXPECT_EQ(r.memberCode, r.ok ? QStringLiteral("T01") : QString()) << k.typed;
    }
    EXPECT_EQ(membership::cardExpiredText(today), QStringLiteral("该会员卡号已过期！\n\n有效期至：2026-03-15"));
    // The time clock gives the member: its first card in use.
    EXPECT_EQ(membership::firstCardInUse(*c, QStringLiteral("T01")), QLatin1String("11111"));
    member("T02", "无卡", "01", "");
    // A member without a card gives an empty string, which the caller has to expect.
    EXPECT_EQ(membership::firstCardInUse(*c, QStringLiteral("T02")), QString());
}

// A number is taken only if its holder is another member who still exists. TGONE has no row in
// BM_WLDW, so asking about C2 deletes that card and reports the number as free. The check can
// therefore change HY_CARD and is more than a query.
TEST_P(MemberRulesDb, CardNumberOfAnotherMemberOrOfAMemberGone)
{
    member("T01", "甲", "01", "");
    card("C1", "T01", QDate(2027, 1, 1), "在用");
    card("C2", "TGONE", QDate(2027, 1, 1), "在用");
    EXPECT_EQ(membership::cardNumberTaken(*c, QStringLiteral("C1"), QStringLiteral("T02")), QStringLiteral("该卡号已被[T01-甲]使用!"));
    EXPECT_EQ(membership::cardNumberTaken(*c, QStringLiteral("C1"), QStringLiteral("T01")), QString()); // its own
    EXPECT_EQ(membership::cardNumberTaken(*c, QStringLiteral("C3"), QStringLiteral("T02")), QString());
    EXPECT_EQ(membership::cardNumberTaken(*c, QStringLiteral("C2"), QStringLiteral("T02")), QString());
    EXPECT_FALSE(c->scalar(QStringLiteral("select 1 from HY_CARD where CARD='C2'")).isValid()); // the orphan row went
}

// The same five members serve the whole table of cases. T01 and T04 match 2026-02-17 by the solar
// day, T02 by the lunar one, T03 by neither, and T05 would match but is disabled.
TEST_P(MemberRulesDb, MemberListConditionAndBirthdays)
{
    const QDate newYear(2026, 2, 17);
    member("T01", "甲", "0101", "1985-02-17");
    member("T02", "乙", "0101", "19900101");
    member("T03", "丙", "0102", "1990-01-01");
    member("T04", "丁", "0201", "1980-02-17");
    member("T05", "戊", "0101", "1970-02-17", "F"); // never listed
    // Joins the codes found into one text, so that an empty result compares as "". The T% prefix
    // keeps the set's own members out, and being a literal it leaves cond.params as the only
    // values to bind.
    const auto list = [&](membership::MemberListQuery q, const QDate &day) {
        const BLL_1::Condition cond = membership::memberListCondition(c->dialect(), q, day);
        QStringList codes;
        db::Rows r = c->query(QStringLiteral("select BM from BM_WLDW where BM like 'T%' and ") + cond.sql + QStringLiteral(" order by BM"),
                              cond.params);
        while (r.next())
            codes << r.value(0).toString();
        return codes.join(QLatin1Char(','));
    };
    struct Case {
        const char *category;
        bool birthdays;
        int days;
        const char *field, *text;
        QDate day;
        const char *codes;
    };
    // Category 01 is a prefix that takes in 0101 and 0102 but not 0201. With one day ahead, 16
    // February looks for birthdays on the 17th and finds the same three members as asking on the
    // 17th with 0 days.
    const Case cases[] = {
        {"%", false, 0, "全部", "", newYear, "T01,T02,T03,T04"},
        {"01", false, 0, "全部", "", newYear, "T01,T02,T03"},       // a category and its sub-categories
        {"0101", false, 0, "全部", "", newYear, "T01,T02"},
        {"%", true, 0, "全部", "", newYear, "T01,T02,T04"},         // solar 02-17 or lunar 0101
        {"%", true, 1, "全部", "", newYear.addDays(-1), "T01,T02,T04"}, // the day N days on
        {"%", true, 0, "全部", "", newYear.addDays(1), ""},          // only that one day
        {"01", true, 0, "全部", "", newYear, "T01,T02"},
        {"%", false, 0, "名称", "丙", newYear, "T03"},
        {"%", false, 0, "生日", "1990", newYear, "T02,T03"},
        {"%", false, 0, "全部", "0101", newYear, "T02"},             // 全部 searches SR too
    };
    for (const Case &k : cases) {
        membership::MemberListQuery q;
        q.category = QString::fromLatin1(k.category);
        q.birthdays = k.birthdays;
        q.birthdayDays = k.days;
        q.searchField = QString::fromUtf8(k.field);
        q.searchText = QString::fromUtf8(k.text);
        EXPECT_EQ(list(q, k.day), QString::fromLatin1(k.codes)) << k.category << " " << k.birthdays << " " << k.text;
        if (k.birthdays && QLatin1String(k.category) == QLatin1String("%")) // the SQL condition and the in-memory match agree
            for (const char *code : {"T01", "T02", "T03", "T04"}) {
                const QString sr = c->scalar(QStringLiteral("select SR from BM_WLDW where BM=?"), {QString::fromLatin1(code)}).toString();
                // The codes are equally long, so contains cannot find one inside another. T05 is
                // left out of this loop because birthdayMatches knows nothing of QY_FLAG and would
                // accept it, while the list drops it.
                EXPECT_EQ(membership::birthdayMatches(sr, k.day.addDays(k.days)), QString::fromLatin1(k.codes).contains(QLatin1String(code)))
                    << code;
            }
    }
    // The condition dialog's text narrows too.
    membership::MemberListQuery q;
    // The extra condition carries its value as a placeholder, so its params have to stay in step
    // with the text. The rest of q keeps its defaults, which must not shut T04 out.
    q.extra.sql = QStringLiteral("MC=?");
    q.extra.params << QStringLiteral("丁");
    EXPECT_EQ(list(q, newYear), QLatin1String("T04"));
}

TEST_P(MemberRulesDb, CouponBatchesOverlapAndDelete)
{
    // Only the batch headers are made here. P1 gets its coupons 01 to 10 in the next step; P2 has
    // none until the attempt further down.
    c->exec(QStringLiteral("insert into DJQ_ZB(PH,MC,SL,MZ,QH,ZH) values('P1','券',10,10,'1','10'),('P2','券',5,10,'0005','9')"));
    db::runInTransaction(*c, [&] { membership::insertCoupons(*c, QStringLiteral("P1"), membership::couponNumbers(QStringLiteral("1"), 10).numbers); });
    struct Case {
        const char *first;
        int count;
        const char *taken;
    };
    // Numbers are compared as padded text. 9 with 5 coupons ends at 13 and so starts at 09, which
    // P1 holds. 11 with 90 ends at 100 and runs from 011, so none of them equals one of 01 to 10.
    const Case cases[] = {
        {"5", 5, ""},        // 5..9 (one digit) differ from 05..09
        {"05", 5, ""},
        {"9", 5, "09"},      // 09..13 meets 09 and 10
        {"10", 1, "10"},
        {"11", 90, ""},
        {"0010", 1, "10"},   // typed zeros do not survive: 10
    };
    for (const Case &k : cases)
        EXPECT_EQ(membership::couponNumberInUse(*c, membership::couponNumbers(QString::fromLatin1(k.first), k.count).numbers),
                  QString::fromLatin1(k.taken))
            << k.first << " " << k.count;
    try {
        // insertCoupons makes its own check and throws PostingRefused. The exception leaves the
        // transaction and rolls it back, so P2 ends with no coupons at all, although 11 to 13 were
        // free.
        db::runInTransaction(*c, [&] {
            membership::insertCoupons(*c, QStringLiteral("P2"), membership::couponNumbers(QStringLiteral("9"), 5).numbers);
        });
        FAIL() << "a number held already was issued again";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), membership::couponInUseText(QStringLiteral("09")));
    }
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DJQ_MX where PH='P2'")).toInt(), 0);
    // A batch with a used coupon stays whole; one without goes with its coupons.
    c->exec(QStringLiteral("update DJQ_MX set ZT=1,ID='X1' where HM='03'"));
    // The one used coupon, 03, stops the whole delete: the nine free coupons and the header must
    // still be there afterwards.
    try {
        membership::deleteCouponBatch(*c, QStringLiteral("P1"));
        FAIL() << "a batch with a used coupon was deleted";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), membership::couponUsedText());
    }
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DJQ_MX where PH='P1'")).toInt(), 10);
    EXPECT_TRUE(c->scalar(QStringLiteral("select 1 from DJQ_ZB where PH='P1'")).isValid());
    // Frees 03 again, so the delete that now succeeds shows that the used coupon was the only
    // thing in its way.
    c->exec(QStringLiteral("update DJQ_MX set ZT=0,ID=NULL where HM='03'"));
    membership::deleteCouponBatch(*c, QStringLiteral("P1"));
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DJQ_MX where PH='P1'")).toInt(), 0);
    EXPECT_FALSE(c->scalar(QStringLiteral("select 1 from DJQ_ZB where PH='P1'")).isValid());
}

// Only the MemberRulesDb tests run once per database kind. The numbering and birthday tests at the
// top need no database and run once.
INSTANTIATE_TEST_SUITE_P(Kinds, MemberRulesDb, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
