// Machine voucher numbers and the writer, on both kinds: the prefix, the
// serial after the greatest stored number of the prefix, a run continuing
// one by one, and a number stored under that ID meanwhile stepped over.
#include "business/MachineVoucher.h"
#include "core/tests/SharedAccountSet.h"
#include "platform/db/Transaction.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Checks how machine voucher numbers are formed and how a writer hands them out over a run. Tests
// plant headers with stored(), then ask for the next number or write vouchers, and read the JZPZ
// tables back. The account set is shared, so both tables are emptied before each test; leftover
// numbers would shift the expected serials.
class MachineVoucher : public SharedAccountSet<MachineVoucher> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        for (const char *t : {"JZPZ_ZB", "JZPZ_MX"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    }
    // Plants a header without lines. An empty pzh is stored as null, which makes an ID that is
    // taken but carries no voucher number.
    void stored(const QString &id, const QString &pzh)
    {
        c->exec(QStringLiteral("insert into JZPZ_ZB(ID,RQ,SH,DJLX,PZH) values(?,?,'T','JZ',?)"),
                {id, c->toDb(QDateTime(d, QTime())), pzh.isEmpty() ? QVariant() : QVariant(pzh)});
    }
    const QDate d{2024, 3, 31};
};

TEST_P(MachineVoucher, NumbersOfAPrefix)
{
    struct Case {
        const char *operatorCode;
        int digit;
        const char *prefix;
    };
    // The prefix is yymmdd, the digits of the operator code and the type digit: 240331 + 0012 + 8
    // for A0012, whose letter does not appear.
    for (const Case &k : {Case{"A0012", 8, "24033100128"}, Case{"07", 9, "240331079"}, Case{"", 3, "2403313"}})
        EXPECT_EQ(business::machineVoucherPrefix(d, QString::fromLatin1(k.operatorCode), k.digit), QString::fromLatin1(k.prefix));
    // With nothing stored the five-digit serial starts at 00001 behind the prefix.
    EXPECT_EQ(business::NextMachineVoucherNo(*c, d, QStringLiteral("A0012"), 8), QStringLiteral("2403310012800001"));
    stored(QStringLiteral("2403310012800007"), QStringLiteral("2403310012800007"));
    stored(QStringLiteral("2403310012900042"), QStringLiteral("2403310012900042")); // another type digit
    // 00007 is followed by 00008; the 00042 belongs to the prefix ending in 9 and does not count.
    EXPECT_EQ(business::NextMachineVoucherNo(*c, d, QStringLiteral("A0012"), 8), QStringLiteral("2403310012800008"));
}

TEST_P(MachineVoucher, WriterContinuesAndStepsOverATakenID)
{
    stored(QStringLiteral("2403310012800007"), QStringLiteral("2403310012800007"));
    stored(QStringLiteral("2403310012800009"), QString()); // the ID taken without a PZH
    QStringList numbers;
    db::runInTransaction(*c, [&] {
        // One writer serves the whole run, inside the transaction, and carries the serial from one
        // voucher to the next.
        business::MachineVoucherWriter w(*c, d, QStringLiteral("A0012"), 8);
        business::MachineVoucher v;
        v.date = d;
        v.maker = QStringLiteral("张三");
        v.audited = true;
        v.kind = QStringLiteral("JZ");
        v.period = QStringLiteral("20243");
        // 1.005 has no exact binary form and lies slightly below it, so the amount shows whether
        // rounding to cents goes up.
        v.lines = {{QStringLiteral("z"), QStringLiteral("1001"), {}, {}, QStringLiteral("1001"), QStringLiteral("现金"), 1.005, 0},
                   {QStringLiteral("z"), QStringLiteral("3103"), {}, {}, QStringLiteral("3103"), QStringLiteral("本年利润"), 0, 1.01}};
        numbers << w.write(v) << w.write(v);
        v.idSuffix = QStringLiteral("-1");
        numbers << w.write(v);
    });
    // The greatest PZH is 00007, so the run starts at 00008. 00009 is taken as an ID and skipped,
    // giving 00010, then 00011.
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("2403310012800008"), QStringLiteral("2403310012800010"),
                                    QStringLiteral("2403310012800011")}));
    // The suffix belongs to the ID only: the row is found under -1, while its PZH and the returned
    // number go without it.
    db::Rows h = c->query(QStringLiteral("select PZH,SH,SHR,DJLX,SSNY,FJS,PZZ from JZPZ_ZB where ID='2403310012800011-1'"));
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(0).toString(), QStringLiteral("2403310012800011"));
    EXPECT_EQ(h.value(1).toString() + h.value(3).toString() + h.value(4).toString(), QStringLiteral("TJZ20243"));
    EXPECT_EQ(h.value(5).toInt(), 1);
    EXPECT_EQ(h.value(6).toString(), QStringLiteral("记"));
    // 1.005 is stored as 1.01, matching the 1.01 on the other line.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select JFJE from JZPZ_MX where ID='2403310012800008' and XH=1")).toDouble(), 1.01);
    // Both lines follow the header to the number reached after the skip.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_MX where ID='2403310012800010'")).toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MachineVoucher, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
