// The stock analyses on one small book of all thirteen movement kinds, on
// both kinds: the openings (an opening document in the end year, none, a
// range across years refused or accepted, from 1 January, dated after the
// range, unaudited), the department side of transfers, the check against
// the stock rows with its display filters, the average cost rounding, and
// the movement report's quantity and amount modes.
#include "StockReportFixture.h"
#include "stock/KC_ReportRules.h"

using namespace stock;
using business::ReportTable;

namespace {

// Marks a cell that must be empty. It also stands in for an empty cell where a number is wanted,
// so that the comparison fails; no expected figure may equal it.
constexpr double none = -999999;

// Holds a book whose March 2026 figures can be added up by hand. Documents outside March, or
// unaudited, are there to show up as wrong sums if a report counts them by mistake.
class StockAnalysis : public StockReportFixture<StockAnalysis> {
protected:
    void SetUp() override
    {
        StockReportFixture::SetUp();
        if (IsSkipped())
            return;
        // This and the receipt R0 form the opening for 2026 when that year has no opening
        // document: 100 + 50 = 150 pieces, worth 100 + 60 = 160.
        doc("QCKCD", "Q0", "2025-01-01 00:00:00", "01", true, {{"A", 100, 100}});
        doc("RKD", "R0", "2025-06-01 09:00:00", "01", true, {{"A", 50, 60}});
        doc("RKD", "R1", "2026-03-05 09:00:00", "01", true, {{"A", 10, 12}});
        // Unaudited, with figures so large that counting it would spoil every sum for A.
        doc("RKD", "R8", "2026-03-06 09:00:00", "01", false, {{"A", 999, 999}});
        // With four values the third is the sale amount and the last the cost. The reports take
        // the cost, 5.5.
        doc("XSD", "X1", "2026-03-10 09:00:00", "01", true, {{"A", 5, 8, 5.5}});
        // A transfer has two values: 24 goes into the receiving department and 22 out of the
        // giving one.
        transfer("D1", "2026-03-12 09:00:00", "01", "02", true, {{"A", 20, 24, 22}});
        // Not confirmed by the receiver: its 3 pieces leave department 01 but arrive nowhere.
        transfer("D2", "2026-03-13 09:00:00", "01", "02", false, {{"A", 3, 3.6, 3.3}});
        doc("BSD", "L1", "2026-03-14 09:00:00", "01", true, {{"A", 1, 1.1}});
        doc("BYD", "Y1", "2026-03-15 09:00:00", "01", true, {{"B", 2, 4}});
        // The sign decides the side: the -2 of A is reported as 2 pieces out, the +1 of B as one
        // in.
        doc("PDD", "P1", "2026-03-16 09:00:00", "01", true, {{"A", -2, -2.2}, {"B", 1, 2}});
        split("C1", "2026-03-17 09:00:00", "01", "A", 1, 1.1, {{"C", 10, 1.1}});
        doc("THD", "T1", "2026-03-18 09:00:00", "01", true, {{"A", 1, 1.2}});
        doc("XTD", "B1", "2026-03-19 09:00:00", "01", true, {{"A", 1, 1.5, 1.1}});
        // Changes value without quantity: the 0.5 counts among the outgoing amounts of the
        // analysis and lowers the closing value.
        doc("TZD", "Z1", "2026-03-20 09:00:00", "01", true, {{"A", 0, 0.5}});
        doc("RKD", "R9", "2026-04-02 09:00:00", "01", true, {{"A", 7, 7}});
        // The stock rows match the closing of March, without the April receipt R9. Two differences
        // are deliberate: C is one short of its 10, and D has no document at all.
        stockRow("01", "A", 128, 136.2);
        stockRow("02", "A", 20, 24);
        stockRow("01", "B", 3, 6);
        stockRow("01", "C", 9, 1.1);
        stockRow("01", "D", 5, 5);
    }
    // Both outputs are optional. A caller that passes neither is not told of a refusal, and sees
    // it only through the missing rows.
    ReportTable analysis(const business::ReportScope &s, bool *ok = nullptr, QString *refusal = nullptr)
    {
        ReportTable t;
        t.setFields(stockAnalysisFields({}));
        t.setKey(QStringLiteral("SPBM"));
        QString why;
        const bool done = stockAnalysis(*c, t, s, why);
        if (ok)
            *ok = done;
        if (refusal)
            *refusal = why;
        return t;
    }
    ReportTable movements(const business::ReportScope &s, int mode)
    {
        ReportTable t;
        t.setFields(movementFields({}));
        t.setKey(QStringLiteral("SPBM"));
        QString why;
        // Unlike the helper above, a refusal fails the test here, so callers use it only for
        // ranges that must be accepted.
        EXPECT_TRUE(movementAnalysis(*c, t, s, mode, why)) << why.toStdString();
        return t;
    }
    void expectRow(const ReportTable &t, const char *key, std::initializer_list<std::pair<const char *, double>> cells,
                   const std::string &what)
    {
        for (const auto &[f, want] : cells) {
            const auto got = cell(t, QString::fromLatin1(key), f);
            if (want == none)
                EXPECT_FALSE(got) << what << " " << key << "." << f << " = " << got.value_or(0);
            else
                EXPECT_NEAR(got.value_or(none), want, 1e-9) << what << " " << key << "." << f;
        }
    }
    const business::ReportScope march = scope(QDate(2026, 3, 1), QDate(2026, 3, 31));
};

TEST_P(StockAnalysis, OpeningsByTheEndYearsDocument)
{
    struct Case {
        const char *what;
        const char *docDate; // an opening document of 2026, or none
        bool audited;
        QDate from, to;
        bool refused;
        // March brings 31 in and 33 out, so each closing is its opening less 2: 148 from the old
        // history, 198 from a 2026 document, which replaces that history rather than adding to it.
        // For a refused case these three are not read.
        double qcsl, qcje, jcsl;
    } cases[] = {
        {"none: every earlier year and all history", nullptr, true, {2026, 3, 1}, {2026, 3, 31}, false, 150, 160, 148},
        {"unaudited document counts as none", "2026-01-01 00:00:00", false, {2026, 3, 1}, {2026, 3, 31}, false, 150, 160, 148},
        {"end-year document", "2026-01-01 00:00:00", true, {2026, 3, 1}, {2026, 3, 31}, false, 200, 210, 198},
        {"across years refused", "2026-01-01 00:00:00", true, {2025, 12, 1}, {2026, 3, 31}, true, 0, 0, 0},
        {"across years without a document", nullptr, true, {2025, 12, 1}, {2026, 3, 31}, false, 150, 160, 148},
        {"from 1 January", "2026-01-01 00:00:00", true, {2026, 1, 1}, {2026, 3, 31}, false, 200, 210, 198},
        {"document dated after the range", "2026-04-15 00:00:00", true, {2026, 3, 1}, {2026, 3, 31}, false, 200, 210, 198},
    };
    for (const Case &k : cases) {
        // The document of the previous case would otherwise carry over into this one. In the first
        // round there is nothing to delete.
        exec(QStringLiteral("delete from QCKCD_MX where ID='Q1'"));
        exec(QStringLiteral("delete from QCKCD_ZB where ID='Q1'"));
        if (k.docDate)
            doc("QCKCD", "Q1", k.docDate, "01", k.audited, {{"A", 200, 210}});
        bool ok = false;
        QString refusal;
        auto s = scope(k.from, k.to);
        const ReportTable t = analysis(s, &ok, &refusal);
        EXPECT_EQ(!ok, k.refused) << k.what;
        if (k.refused) {
            EXPECT_EQ(refusal, QStringLiteral("日期范围不能跨年度！")) << k.what;
            // A refusal leaves the table wholly empty, without even a total row.
            EXPECT_EQ(t.rowCount(), 0) << k.what;
            continue;
        }
        expectRow(t, "A", {{"QCSL", k.qcsl}, {"QCJE", k.qcje}, {"JCSL", k.jcsl}}, k.what);
        // The movement report takes the same opening.
        const ReportTable m = movements(s, 1);
        expectRow(m, "A", {{"QC", k.qcsl}, {"QM", k.jcsl}}, k.what);
    }
}

TEST_P(StockAnalysis, MovementsDepartmentsAndTheStockRowCheck)
{
    const ReportTable t = analysis(march);
    // In: 10 received, 20 transferred, 1 returned by a customer. Out: 5 + 20 + 3 + 1 + 2 + 1 + 1 =
    // 33. The closing value is 160 + 37.1 - 36.9 = 160.2, and divided by 148 it rounds to 1.08.
    // Where the stock row agrees, the difference is left empty, not zero.
    expectRow(t, "A", {{"QCSL", 150}, {"QCJE", 160}, {"RKSL", 31}, {"RKJE", 37.1}, {"CKSL", 33}, {"CKJE", 36.9},
                       {"JCSL", 148}, {"JCJE", 160.2}, {"CBJJ", 1.08}, {"KCSL", 148}, {"KCCY", none}}, "all");
    expectRow(t, "B", {{"QCSL", none}, {"RKSL", 3}, {"RKJE", 6}, {"CKSL", none}, {"JCSL", 3}, {"CBJJ", 2}, {"KCCY", none}}, "all");
    // The difference is the stock row less the books: 9 - 10 = -1.
    expectRow(t, "C", {{"RKSL", 10}, {"JCSL", 10}, {"CBJJ", 0.11}, {"KCSL", 9}, {"KCCY", -1}}, "all");
    expectRow(t, "D", {{"JCSL", none}, {"KCSL", 5}, {"KCCY", 5}, {"CBJJ", none}}, "all");
    EXPECT_EQ(t.value(t.findKey(QStringLiteral("D")), QStringLiteral("BZ")).toString(), QStringLiteral("该编码在业务单据中不存在！"));
    EXPECT_TRUE(t.value(t.findKey(QStringLiteral("D")), QStringLiteral("SPMC")).isNull()) << "only its code";
    // Totals over every row, the hidden ones too; no average cost.
    const int total = t.rowAt(0);
    EXPECT_EQ(t.value(total, QStringLiteral("SPMC")).toString(), QStringLiteral("合  计"));
    EXPECT_NEAR(t.number(total, QStringLiteral("JCSL")), 161, 1e-9);
    EXPECT_NEAR(t.number(total, QStringLiteral("KCSL")), 165, 1e-9);
    EXPECT_NEAR(t.number(total, QStringLiteral("KCCY")), 4, 1e-9);
    EXPECT_TRUE(t.value(total, QStringLiteral("CBJJ")).isNull());
    // Collects the codes a filter leaves visible, in display order. The total row has no code and
    // so appears as the empty string in front; both filters keep it.
    auto shownWith = [&](int filter) {
        QStringList keys;
        for (int p = 0; p < int(t.order().size()); ++p)
            if (analysisRowShown(t, t.rowAt(p), filter))
                keys << t.value(t.rowAt(p), QStringLiteral("SPBM")).toString();
        return keys;
    };
    // Filter 1 drops D, which exists only as a stock row; filter 2 keeps the rows where stock and
    // books differ.
    EXPECT_EQ(shownWith(1), (QStringList{QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(shownWith(2), (QStringList{QString(), QStringLiteral("C"), QStringLiteral("D")}));

    // The receiving side counts only once confirmed; the giving side always.
    expectRow(analysis(scope(QDate(2026, 3, 1), QDate(2026, 3, 31), QStringLiteral("02"))), "A",
              {{"QCSL", none}, {"RKSL", 20}, {"RKJE", 24}, {"CKSL", none}, {"JCSL", 20}, {"KCSL", 20}}, "02");
    // Without the 20 received by department 02, 11 pieces come in, while the unconfirmed 3 still
    // go out: 150 + 11 - 33 = 128, which equals this department's own stock row.
    expectRow(analysis(scope(QDate(2026, 3, 1), QDate(2026, 3, 31), QStringLiteral("01"))), "A",
              {{"QCSL", 150}, {"RKSL", 11}, {"RKJE", 13.1}, {"CKSL", 33}, {"JCSL", 128}, {"JCJE", 136.2}, {"KCCY", none}}, "01");
    // Not ending on the business date: no stock-row figures at all.
    auto s = march;
    // Changes the date on a copy, as march is shared by the whole test. D comes from the stock
    // rows alone, so its row disappears with them.
    s.businessDate = QDate(2026, 5, 4);
    const ReportTable past = analysis(s);
    expectRow(past, "A", {{"KCSL", none}, {"KCCY", none}}, "past");
    EXPECT_LT(past.findKey(QStringLiteral("D")), 0);
}

TEST_P(StockAnalysis, MovementModesSplitByKind)
{
    const ReportTable q = movements(march, 1);
    // Mode 1 gives quantities. DC is 20 + 3, the unconfirmed transfer included, and the kinds
    // together lead from 150 to the same 148 as the analysis.
    expectRow(q, "A", {{"QC", 150}, {"RK", 10}, {"XT", 1}, {"DR", 20}, {"BY", none}, {"CR", none}, {"PY", none}, {"XS", 5},
                       {"TH", 1}, {"DC", 23}, {"BS", 1}, {"PK", 2}, {"CC", 1}, {"QM", 148}}, "quantity");
    expectRow(q, "B", {{"BY", 2}, {"PY", 1}, {"QM", 3}}, "quantity");
    expectRow(q, "C", {{"CR", 10}, {"QM", 10}}, "quantity");
    // Mode 2 gives amounts: 160 + 37.1 in - 36.4 out = 160.7, which is 0.5 above the 160.2 of the
    // analysis.
    const ReportTable a = movements(march, 2);
    // The cost adjustment has no column: the closing value differs from the analysis's by it.
    expectRow(a, "A", {{"QC", 160}, {"RK", 12}, {"XT", 1.1}, {"DR", 24}, {"XS", 5.5}, {"TH", 1.2}, {"DC", 25.3},
                       {"BS", 1.1}, {"PK", 2.2}, {"CC", 1.1}, {"QM", 160.7}}, "amount");
    EXPECT_EQ(q.rowCount(), a.rowCount()) << "both modes give the same rows";
    const int total = q.rowAt(0);
    EXPECT_EQ(q.value(total, QStringLiteral("SPMC")).toString(), QStringLiteral("合  计"));
    EXPECT_NEAR(q.number(total, QStringLiteral("QM")), 161, 1e-9);
}

// Needs no database, so it is a plain test outside the suite run for both kinds. A negative
// quantity gives no average even where the quotient would be positive: -5 / -1 stays empty. The
// value 1.25 is exact in binary, so the halves tested are true ties.
TEST(ClosingAverage, HalvesAwayFromZeroAndNoneWithoutStock)
{
    struct Case {
        double value, qty;
        int decimals;
        double want; // none: empty
    } cases[] = {
        {2.5, 2, 1, 1.3},   // 1.25: half away from zero
        {-2.5, 2, 1, -1.3}, // a negative value: not -1.2
        {10, 3, 2, 3.33},
        {1, 0, 2, none},
        {-5, -1, 2, none},
        {1e15, 1, 2, none}, // beyond the field
    };
    for (const Case &k : cases) {
        const auto got = closingAverage(k.value, k.qty, k.decimals);
        if (k.want == none)
            EXPECT_FALSE(got) << k.value << "/" << k.qty;
        else
            EXPECT_NEAR(got.value_or(none), k.want, 1e-12) << k.value << "/" << k.qty;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StockAnalysis, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
