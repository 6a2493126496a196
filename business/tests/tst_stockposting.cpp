/*
 * Checks stock posting against real database rows, on SQLite and PostgreSQL alike. The tests build
 * steps, post them through PostStock and read the row's quantity, value and average cost back. Two
 * random tests run the same steps through a small in-memory model and compare after each posting,
 * including the refusal text. The others pin single rules with fixed numbers: rollback of a whole
 * posting, the average at zero stock, receipt data, and conditions checked on the locked row. The
 * stock table is emptied before each test, since the model assumes that unknown goods start at
 * zero.
 */
#include "business/StockPosting.h"
#include "core/NumberEntry.h"
#include "platform/db/Transaction.h"
#include "core/tests/SharedAccountSet.h"

#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using business::StockSide;
using business::StockStep;

namespace {

class StockPosting : public SharedAccountSet<StockPosting> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        c->exec(QStringLiteral("delete from KC_KCDTB"));
    }

    // The action word opens the refusal text, so an audit and an unaudit that fail for the same
    // reason read differently.
    business::StockPostingContext ctx(bool audit, bool negative = false, int priceDecimals = 2)
    {
        return {audit, audit ? QStringLiteral("审核通过") : QStringLiteral("取消审核"), negative, priceDecimals};
    }
    static StockStep step(const QString &goods, StockSide side, double q, double v)
    {
        StockStep s;
        s.dept = QStringLiteral("01");
        s.goods = goods;
        s.side = side;
        s.quantity = q;
        s.value = v;
        return s;
    }
    // A missing row comes back as NaN to keep it apart from a row that holds zeros. Test it with
    // std::isnan, since NaN compares unequal even to itself.
    business::StockRow row(const QString &goods, const QString &dept = QStringLiteral("01"))
    {
        db::Rows r = c->query(QStringLiteral("select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=?"), {dept, goods});
        if (!r.next())
            return {NAN, NAN, NAN};
        return {r.value(0).toDouble(), r.value(1).toDouble(), r.value(2).toDouble()};
    }
    // The refusal text, or empty when the posting passed.
    QString post(const business::StockPostingContext &x, const std::vector<StockStep> &steps)
    {
        try {
            business::PostStock(*c, x, steps);
        } catch (const business::StockRefused &e) {
            return e.message();
        }
        return {};
    }

};

// The rule written out plainly: what one row must hold after each step.
struct Model {
    // Zeros also stand for a row that does not exist yet.
    double kcsl = 0, kcje = 0, cbjj = 0;
    // False when the step is refused (the row keeps its values).
    bool apply(double signedQty, double signedValue, bool allowNegative, int priceDecimals)
    {
        // Rounded to four decimals before the sign is tested, so a tiny binary remainder below
        // zero does not count as negative stock.
        const double q = std::round((kcsl + signedQty) * 1e4) / 1e4;
        const double v = std::round((kcje + signedValue) * 1e4) / 1e4;
        // Tested before anything is stored, so a refused step leaves all three values alone.
        if (q < 0 && !allowNegative)
            return false;
        kcsl = q;
        kcje = v;
        // The average is recalculated only while stock is positive. At zero or below the last one
        // stays, which also avoids dividing by zero.
        if (q > 0) {
            const double avg = v / q;
            // With two decimals, 10 / 3 becomes 333.33, plus the half 333.83, cut to 333 and
            // divided back to 3.33. The work is done on the absolute value and the sign put back
            // at the end.
            const double f = std::pow(10.0, priceDecimals);
            // Half away from zero on the decimal value (a small nudge covers binary halves).
            cbjj = std::copysign(std::floor(std::fabs(avg) * f + 0.5 + 1e-9), avg) / f;
        }
        return true;
    }
};

TEST_P(StockPosting, RandomSequencesMatchTheModel)
{
    // Receipts, sales, returns and transfers on one row, crossing zero in both
    // directions; half the sequences allow negative stock.
    const int sequences = GetParam() == db::Kind::SQLite ? 10000 : 2000;
    // A fixed seed repeats the same sequences on each run, so the sequence and step in a failure
    // message can be found again.
    QRandomGenerator rng(20261222);
    int refused = 0, negative = 0, steps = 0;
    for (int n = 0; n < sequences; ++n) {
        // Each sequence has its own goods and hence a new row, which matches the fresh model.
        const QString goods = QStringLiteral("G%1").arg(n);
        const bool allowNegative = n % 2 == 1;
        const int priceDecimals = 2 + n % 3;
        Model m;
        const int length = 1 + int(rng.bounded(5));
        for (int i = 0; i < length; ++i) {
            ++steps;
            const int kind = int(rng.bounded(5)); // receipt, sale, sales return, transfer out, unaudit of a receipt
            // For an unaudit with stock on hand, half the draws take exactly what is left, so the
            // row often lands on zero. Otherwise the quantity is 0 to 6, with an extra half in one
            // draw of four.
            const double q = kind == 4 && m.kcsl > 0 && rng.bounded(2) ? m.kcsl : double(rng.bounded(7)) + (rng.bounded(4) == 0 ? 0.5 : 0);
            // The unit price runs from 1.00 to 20.99, and the line value is rounded to cents.
            const double v = std::round(q * (1 + rng.bounded(2000) / 100.0) * 100) / 100;
            const bool audit = kind != 4;
            const StockSide side = (kind == 0 || kind == 2 || kind == 4) ? StockSide::Inbound : StockSide::Outbound;
            // Inbound adds on audit and subtracts on unaudit; outbound does the reverse.
            const double sign = ((side == StockSide::Inbound) == audit) ? 1 : -1;
            StockStep s = step(goods, side, q, v);
            auto x = ctx(audit, allowNegative, priceDecimals);
            // Taken before the model moves, because the refusal quotes the quantity before the
            // failing step.
            const double before = m.kcsl;
            const bool passes = m.apply(sign * q, sign * v, allowNegative, priceDecimals);
            const QString text = post(x, {s});
            if (passes) {
                ASSERT_TRUE(text.isEmpty()) << text.toStdString();
            } else {
                ++refused;
                ASSERT_EQ(text, business::negativeStockText(x.actionWord, business::standardStockVariant(), before));
            }
            // Adds one for each step after which the stock is below zero.
            negative += m.kcsl < 0;
            business::StockRow r = row(goods);
            if (std::isnan(r.KCSL))
                r = {}; // a refused first step leaves no row
            ASSERT_NEAR(r.KCSL, m.kcsl, 1e-9) << "sequence " << n << " step " << i;
            ASSERT_NEAR(r.KCJE, m.kcje, 1e-9) << "sequence " << n << " step " << i;
            ASSERT_NEAR(r.CBJJ, m.cbjj, 1e-9) << "sequence " << n << " step " << i << " kcsl " << r.KCSL << " kcje " << r.KCJE;
        }
    }
    // The sequences reached every branch of the rule.
    EXPECT_GT(refused, steps / 50);
    EXPECT_GT(negative, steps / 50);
}

TEST_P(StockPosting, BillsOfSeveralLinesMatchTheModelLineByLine)
{
    // Bills of up to six lines on a few goods, the same goods on several
    // lines, receipts and sales in one bill: each posted at once must leave
    // what the rule makes of its lines one after the other (the average
    // between two lines of one goods included), or refuse at the first
    // line that goes negative and change nothing.
    const int bills = GetParam() == db::Kind::SQLite ? 3000 : 800;
    QRandomGenerator rng(20261228);
    // Carried from bill to bill, unlike the model of the test above, so later bills start from
    // whatever stock, value and average the earlier ones left.
    std::map<QString, Model> rows;
    int refused = 0, repeated = 0;
    for (int n = 0; n < bills; ++n) {
        const bool audit = rng.bounded(5) != 0, allowNegative = rng.bounded(3) == 0;
        const int priceDecimals = 2 + int(rng.bounded(3));
        auto x = ctx(audit, allowNegative, priceDecimals);
        std::vector<StockStep> steps;
        // The lines work on a copy. It replaces rows only when the whole bill passes, which
        // mirrors the rollback of a refused posting.
        std::map<QString, Model> after = rows;
        QString refusal;
        QStringList seen;
        const int lines = 1 + int(rng.bounded(6));
        for (int i = 0; i < lines; ++i) {
            const QString goods = QStringLiteral("M%1").arg(rng.bounded(4));
            // Counts the lines whose goods already appeared in the same bill; with only four goods
            // this happens often.
            repeated += seen.contains(goods);
            seen << goods;
            const StockSide side = rng.bounded(2) ? StockSide::Inbound : StockSide::Outbound;
            const double q = double(rng.bounded(6)) + (rng.bounded(4) == 0 ? 0.5 : 0);
            const double v = std::round(q * (1 + rng.bounded(2000) / 100.0) * 100) / 100;
            steps.push_back(step(goods, side, q, v));
            const double sign = ((side == StockSide::Inbound) == audit) ? 1 : -1;
            // Creates a zero model when the goods are new.
            Model &m = after[goods];
            const double before = m.kcsl;
            // Once a refusal is set the model is no longer moved, so the text stays that of the
            // first failing line.
            if (refusal.isEmpty() && !m.apply(sign * q, sign * v, allowNegative, priceDecimals))
                refusal = business::negativeStockText(x.actionWord, business::standardStockVariant(), before);
        }
        ASSERT_EQ(post(x, steps), refusal) << "bill " << n;
        if (refusal.isEmpty())
            rows = after;
        else
            ++refused;
        // Compares all goods known so far, not just those of this bill, so anything a refused bill
        // left behind on them would show.
        for (const auto &[goods, m] : rows) {
            business::StockRow r = row(goods);
            if (std::isnan(r.KCSL))
                r = {};
            ASSERT_NEAR(r.KCSL, m.kcsl, 1e-9) << "bill " << n << " " << goods.toStdString();
            ASSERT_NEAR(r.KCJE, m.kcje, 1e-9) << "bill " << n << " " << goods.toStdString();
            ASSERT_NEAR(r.CBJJ, m.cbjj, 1e-9) << "bill " << n << " " << goods.toStdString();
        }
    }
    EXPECT_GT(refused, bills / 20);
    EXPECT_GT(repeated, bills / 5);
}

TEST_P(StockPosting, RefusalNamesTheQuantityBeforeTheFailingLine)
{
    // Same goods on two lines: posted one after the other; the row is created
    // by the first posting and is rolled back with the refused audit.
    const QString g = QStringLiteral("A1");
    // 2.5 in and 1 out leave 1.5, and that is the figure quoted when the third line asks for 3.
    const auto text = post(ctx(true), {step(g, StockSide::Inbound, 2.5, 25), step(g, StockSide::Outbound, 1, 10),
                                       step(g, StockSide::Outbound, 3, 30)});
    EXPECT_EQ(text, QStringLiteral("审核通过后，当前行商品的库存数量(1.5)将为负数！"));
    EXPECT_TRUE(std::isnan(row(g).KCSL)) << "the whole posting rolls back";

    // Unaudit of a receipt of 10 with 4 left shows the 4; the variant text is the caller's.
    ASSERT_TRUE(post(ctx(true), {step(g, StockSide::Inbound, 4, 40)}).isEmpty());
    StockStep back = step(g, StockSide::Inbound, 10, 100);
    // Replaces the standard middle part of the text: it stands between the action word and the
    // quantity.
    back.variant = QStringLiteral("后，调入仓库当前行商品的库存数量(");
    EXPECT_EQ(post(ctx(false), {back}), QStringLiteral("取消审核后，调入仓库当前行商品的库存数量(4)将为负数！"));
    // An unaudit that creates a row with a negative quantity is refused …
    EXPECT_FALSE(post(ctx(false), {step(QStringLiteral("A2"), StockSide::Inbound, 1, 1)}).isEmpty());
    EXPECT_TRUE(std::isnan(row(QStringLiteral("A2")).KCSL));
    // … and passes with negative stock allowed, or without the test.
    EXPECT_TRUE(post(ctx(false, true), {step(QStringLiteral("A2"), StockSide::Inbound, 1, 1)}).isEmpty());
    StockStep untested = step(QStringLiteral("A3"), StockSide::Inbound, 1, 1);
    untested.testNegative = false;
    // The same sale of a missing row is refused first with the test on, so the pass below is due
    // to testNegative alone.
    EXPECT_TRUE(post(ctx(true), {step(QStringLiteral("A3"), StockSide::Outbound, 1, 1)}).size() > 0);
    untested.side = StockSide::Outbound;
    EXPECT_TRUE(post(ctx(true), {untested}).isEmpty());
    EXPECT_DOUBLE_EQ(row(QStringLiteral("A3")).KCSL, -1);
}

TEST_P(StockPosting, ZeroKeepsTheAverageAndValueOnlyMovesTheValue)
{
    const QString g = QStringLiteral("B1");
    ASSERT_TRUE(post(ctx(true), {step(g, StockSide::Inbound, 3, 10)}).isEmpty());
    EXPECT_DOUBLE_EQ(row(g).CBJJ, 3.33);
    // Takes out 3 at the rounded average, 9.99 of the 10.00, which leaves a cent of value on an
    // empty row.
    ASSERT_TRUE(post(ctx(true), {step(g, StockSide::Outbound, 3, 9.99)}).isEmpty());
    const business::StockRow zero = row(g);
    EXPECT_DOUBLE_EQ(zero.KCSL, 0);
    EXPECT_NEAR(zero.KCJE, 0.01, 1e-9) << "the value left stays";
    EXPECT_DOUBLE_EQ(zero.CBJJ, 3.33);

    // Removes that cent without moving any quantity. The stock is still zero, so the average stays
    // at 3.33.
    StockStep adjust = step(g, StockSide::Outbound, 0, 0.01);
    adjust.valueOnly = true;
    ASSERT_TRUE(post(ctx(true), {adjust}).isEmpty());
    EXPECT_DOUBLE_EQ(row(g).KCJE, 0);
    EXPECT_DOUBLE_EQ(row(g).CBJJ, 3.33);
}

TEST_P(StockPosting, AverageTooLongForItsFieldFailsTheAudit)
{
    const QString g = QStringLiteral("C1");
    ASSERT_TRUE(post(ctx(true), {step(g, StockSide::Inbound, 1, 5)}).isEmpty());
    try {
        // The new average would be about 100,000,000,004 / 1.0001, just under a hundred billion.
        // C0 comes first and is valid, so its absence afterwards proves the rollback. The
        // exception is not a StockRefused, hence the direct call with its own catch.
        business::PostStock(*c, ctx(true), {step(QStringLiteral("C0"), StockSide::Inbound, 1, 1),
                                            step(g, StockSide::Inbound, 0.0001, 99999999999.0)});
        FAIL() << "an average of 12 digits was written";
    } catch (const core::RangeError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("[成本均价]的值["))) << e.message().toStdString();
    }
    // The average from the first receipt is still there, so the failed step wrote nothing to its
    // row.
    EXPECT_DOUBLE_EQ(row(g).CBJJ, 5);
    EXPECT_TRUE(std::isnan(row(QStringLiteral("C0")).KCSL)) << "rows posted before roll back too";
}

TEST_P(StockPosting, ReceiptStampsOnAuditOnly)
{
    const QString g = QStringLiteral("D1");
    StockStep s = step(g, StockSide::Inbound, 5, 50);
    s.stamp = true;
    s.receipt = {QStringLiteral("S01"), QStringLiteral("供应商一"), QDateTime(QDate(2026, 3, 1), QTime(9, 0)), 30,
                 QDateTime(QDate(2026, 3, 31), QTime(0, 0))};
    ASSERT_TRUE(post(ctx(true), {s}).isEmpty());
    // Carries different receipt data, so the checks can tell which posting last wrote the columns.
    StockStep other = s;
    other.receipt = {QStringLiteral("S02"), QString(), QDateTime(QDate(2026, 4, 1), QTime(0, 0)), QVariant(), QVariant()};
    // Takes the 5 pieces out again. It runs with the stamp flag set, and still S02 must not
    // appear.
    ASSERT_TRUE(post(ctx(false), {other}).isEmpty());
    // Empty columns come out as empty strings, since an invalid QDate formats to an empty text.
    auto stamp = [&] {
        db::Rows r = c->query(QStringLiteral("select DWBM,DWMC,RKRQ,THTS,THQZ from KC_KCDTB where SPBM=?"), {g});
        r.next();
        return QStringList{r.text(QStringLiteral("DWBM")), r.text(QStringLiteral("DWMC")),
                           db::toDateTime(r.value(2)).date().toString(Qt::ISODate),
                           r.value(3).isNull() ? QString() : r.text(QStringLiteral("THTS")),
                           db::toDateTime(r.value(4)).date().toString(Qt::ISODate)};
    };
    const QStringList first{QStringLiteral("S01"), QStringLiteral("供应商一"), QStringLiteral("2026-03-01"),
                            QStringLiteral("30"), QStringLiteral("2026-03-31")};
    EXPECT_EQ(stamp(), first) << "an unaudit leaves the receipt data";
    // A later receipt with empty values empties the columns.
    ASSERT_TRUE(post(ctx(true), {other}).isEmpty());
    const QStringList second{QStringLiteral("S02"), QString(), QStringLiteral("2026-04-01"), QString(), QString()};
    EXPECT_EQ(stamp(), second);
}

// A step's expectation sees the row as locked, after the steps before it
// (same goods), and its refusal names the goods and rolls everything back.
TEST_P(StockPosting, ExpectationReadsTheLockedRow)
{
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','E1',10,50,5),('01','E2',4,40,10)"));
    std::vector<business::StockRow> seen;
    // Builds a condition that records the row it is shown and refuses when the average is above
    // the limit. The limit is captured by value because the inner function outlives this call,
    // while seen is shared by reference.
    auto watch = [&seen](double maxCost) {
        return [&seen, maxCost](const business::StockRow &r) {
            seen.push_back(r);
            return r.CBJJ > maxCost ? QStringLiteral("成本均价过高！") : QString();
        };
    };
    std::vector<StockStep> steps{step(QStringLiteral("E1"), StockSide::Inbound, 10, 150),
                                 step(QStringLiteral("E1"), StockSide::Outbound, 1, 10)};
    // Only the second step has a condition, so exactly one row is recorded. It shows 10 + 10 = 20
    // pieces at (50 + 150) / 20 = 10: the first step is already in, and the step's own piece is
    // not yet out.
    steps[1].expect = watch(100);
    EXPECT_EQ(post(ctx(true), steps), QString());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_DOUBLE_EQ(seen[0].KCSL, 20);
    EXPECT_DOUBLE_EQ(seen[0].CBJJ, 10);
    steps = {step(QStringLiteral("E1"), StockSide::Outbound, 1, 10), step(QStringLiteral("E2"), StockSide::Outbound, 1, 10)};
    // E2 has an average of 10, above the limit of 9, so the second step is refused.
    steps[1].expect = watch(9);
    EXPECT_EQ(post(ctx(true), steps), QStringLiteral("成本均价过高！（商品：E2）"));
    // 19 is what the first posting left. The sale of one more from the refused posting was rolled
    // back, or this would be 18.
    EXPECT_DOUBLE_EQ(row(QStringLiteral("E1")).KCSL, 19);
    EXPECT_DOUBLE_EQ(row(QStringLiteral("E2")).KCSL, 4);
}

TEST_P(StockPosting, SectionsPostToTheirParent)
{
    // The set-up's own delete covers only KC_KCDTB, so these two departments are removed here
    // before they are inserted.
    c->exec(QStringLiteral("delete from BM_BM where BM in ('T9','T901')"));
    c->exec(QStringLiteral("insert into BM_BM(BM,MC,FL,LX) values('T9','门店','','门店'),('T901','生鲜科','T9','科室')"));
    // T901 is a section whose FL names T9, so its stock is kept under T9. A store with no parent
    // stands for itself.
    EXPECT_EQ(business::CostDept(*c, QStringLiteral("T901")), QStringLiteral("T9"));
    EXPECT_EQ(business::CostDept(*c, QStringLiteral("T9")), QStringLiteral("T9"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StockPosting, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL),
                         rtest::kindName);

} // namespace
