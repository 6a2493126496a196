// The report frame's rules on hand-made results: closing pass, totals row,
// margin rate, ranking and the conditions a run adds.
#include "business/ReportRules.h"

#include <gtest/gtest.h>

using namespace business;

namespace {

// Builds an empty result with the columns the closing pass works on. The key column matters for
// ranking, where it decides between equal amounts.
ReportTable summary()
{
    ReportTable t;
    std::vector<ReportField> f{{QStringLiteral("BM"), QString(), FieldKind::Text}, {QStringLiteral("MC"), QString(), FieldKind::Text}};
    for (const char *n : {"XSSL", "XSJE", "THSL", "THJE", "SXSL", "SXJE", "XSCB", "XSML", "XSMLL"})
        f.push_back({QString::fromLatin1(n), QString(), FieldKind::Number});
    f.push_back({QStringLiteral("IsMC"), QString(), FieldKind::Integer});
    f.push_back({QStringLiteral("Sort"), QString(), FieldKind::Integer});
    t.setFields(f);
    t.setKey(QStringLiteral("BM"));
    return t;
}

// Fills only sales, returns and margin. The net columns and the rate stay empty for closeResult to
// work out, and XSCB is never given a value.
int row(ReportTable &t, const char *key, double xssl, double xsje, double thsl, double thje, double xsml)
{
    const int r = t.appendRow();
    t.setValue(r, QStringLiteral("BM"), QString::fromLatin1(key));
    t.setValue(r, QStringLiteral("XSSL"), xssl);
    t.setValue(r, QStringLiteral("XSJE"), xsje);
    t.setValue(r, QStringLiteral("THSL"), thsl);
    t.setValue(r, QStringLiteral("THJE"), thje);
    t.setValue(r, QStringLiteral("XSML"), xsml);
    return r;
}

// The closing settings shared by the tests. The net columns are summed as well, although row()
// leaves them empty, because the same pass computes them.
Closing salesClosing()
{
    Closing c;
    c.summed = {QStringLiteral("XSSL"), QStringLiteral("XSJE"), QStringLiteral("THSL"), QStringLiteral("THJE"),
                QStringLiteral("SXSL"), QStringLiteral("SXJE"), QStringLiteral("XSCB"), QStringLiteral("XSML")};
    c.netColumns = true;
    c.marginRate = true;
    c.totalsField = QStringLiteral("MC");
    return c;
}

TEST(ReportRules, MarginRateRoundsHalfAwayFromZero)
{
    struct Case {
        double margin, net;
        std::optional<double> rate;
    };
    // The rate is margin over net in percent with two decimals: 1 of 3 gives 33.33. A half moves
    // away from zero on the negative side too, so -12.345 becomes -12.35. A net of zero or below
    // has no rate.
    const Case cases[] = {
        {1, 3, 33.33}, {2, 3, 66.67}, {-12.344, 100, -12.34}, {-12.345, 100, -12.35}, {0.125, 1, 12.5},
        {5, 0, std::nullopt}, {5, -10, std::nullopt},
    };
    for (const Case &k : cases) {
        const auto got = marginRate(k.margin, k.net);
        // Asserted before the value is used, so the expected rate can be dereferenced whenever a
        // result exists.
        ASSERT_EQ(got.has_value(), k.rate.has_value()) << k.margin << "/" << k.net;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *k.rate) << k.margin << "/" << k.net;
        }
    }
}

TEST(ReportRules, ClosingPassNetsClearsAndTotals)
{
    ReportTable t = summary();
    // Nets to 10 - 3 = 7 pieces and 100 - 30 = 70 in money, so the rate is 20 / 70 = 28.57.
    row(t, "A", 10, 100, 3, 30, 20);
    row(t, "B", 2, 50, 2, 50, 0); // nets to nothing
    // The pass appends the totals row and returns its index, which need not be its place on
    // display.
    const int total = closeResult(t, salesClosing());
    EXPECT_DOUBLE_EQ(t.number(0, QStringLiteral("SXSL")), 7);
    EXPECT_DOUBLE_EQ(t.number(0, QStringLiteral("XSMLL")), 28.57);
    // Row 1 is B. Its net, margin and cost columns must be null and not zero, while its sales and
    // returns still count in the totals: 10 + 2 = 12 and 30 + 50 = 80.
    for (const char *f : {"SXSL", "SXJE", "XSML", "XSMLL", "XSCB"})
        EXPECT_TRUE(t.value(1, QString::fromLatin1(f)).isNull()) << f;
    EXPECT_EQ(t.value(total, QStringLiteral("MC")).toString(), QStringLiteral("合计"));
    EXPECT_DOUBLE_EQ(t.number(total, QStringLiteral("XSSL")), 12);
    EXPECT_DOUBLE_EQ(t.number(total, QStringLiteral("THJE")), 80);
    EXPECT_TRUE(t.value(total, QStringLiteral("XSCB")).isNull()) << "a zero total stays empty";
    // Detail rows carry 1 and the totals row 0, which puts the totals first in ascending order.
    EXPECT_EQ(t.value(0, QStringLiteral("Sort")).toInt(), 1);
    EXPECT_EQ(t.value(total, QStringLiteral("Sort")).toInt(), 0);
}

TEST(ReportRules, RankingTiesFollowTheKeyAndTheTotalsRowStaysFirst)
{
    // Net amounts are C 50, A 80, B 50 and D -10. C is added before B on purpose, so keeping the
    // order of insertion would not pass the tie check.
    ReportTable t = summary();
    row(t, "C", 1, 50, 0, 0, 5);
    row(t, "A", 1, 80, 0, 0, 5);
    row(t, "B", 1, 50, 0, 0, 9);
    row(t, "D", 0, 0, 1, 10, -1);
    closeResult(t, salesClosing());
    // Reads the rows in display order through rowAt. The totals row has neither key nor rank, so
    // it shows as a lone colon.
    auto shown = [&] {
        QStringList out;
        for (int p = 0; p < int(t.order().size()); ++p)
            out << t.value(t.rowAt(p), QStringLiteral("BM")).toString() + QLatin1Char(':') +
                       t.value(t.rowAt(p), QStringLiteral("IsMC")).toString();
        return out;
    };
    rankBy(t, QStringLiteral("SXJE"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral(":"), QStringLiteral("A:1"), QStringLiteral("B:2"), QStringLiteral("C:3"),
                                    QStringLiteral("D:4")}));
    // A and C tie at a margin of 5 and follow their keys, yet they get separate ranks, 2 and 3.
    rankBy(t, QStringLiteral("XSML"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral(":"), QStringLiteral("B:1"), QStringLiteral("A:2"), QStringLiteral("C:3"),
                                    QStringLiteral("D:4")}));
    rankBy(t, QStringLiteral("BM"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral(":"), QStringLiteral("A:2"), QStringLiteral("B:1"), QStringLiteral("C:3"),
                                    QStringLiteral("D:4")}))
        << "by key; earlier ranks stay until the next run";
}

TEST(ReportRules, DateRangeEndsBeforeTheNextDay)
{
    // The upper bound is exclusive and one day later, so a time late on 31 May still falls inside
    // the range.
    const SqlCondition c = dateRange(QStringLiteral("Z.RQ"), QDate(2026, 5, 1), QDate(2026, 5, 31));
    EXPECT_EQ(c.text, QStringLiteral(" and Z.RQ >= ? and Z.RQ < ?"));
    EXPECT_EQ(c.params, (QVariantList{QDate(2026, 5, 1), QDate(2026, 6, 1)}));
}

TEST(ReportRules, HourLabels)
{
    // A one-digit hour gets a space after it and so keeps the length of a two-digit label.
    EXPECT_EQ(hourLabel(9), QStringLiteral("9 点"));
    EXPECT_EQ(hourLabel(13), QStringLiteral("13点"));
    EXPECT_EQ(hourLabel(0), QStringLiteral("0 点"));
}

} // namespace
