// The purchasing reports on rows written straight into the tables, on both
// kinds: one row per key when a department or supplier was renamed between
// documents (receipts and returns alike), returns without receipts, the
// month key, the totals row first or last, lines of lost goods and
// unaudited bills left out, the price analysis order and the transfer
// report's departments under restricted rights.
#include "StockReportFixture.h"
#include "stock/CG_ReportRules.h"

using namespace stock;
using business::ReportTable;

namespace {

// Seeds one small set of orders, receipts and returns for the tests to share, so each expected
// figure below is a sum over the rows written in SetUp. A row added or changed there moves the
// figures in several tests at once.
class PurchaseReports : public StockReportFixture<PurchaseReports> {
protected:
    void SetUp() override
    {
        // The base prepares the connection and may skip the test. A skip ends only the base's own
        // SetUp, so this override has to check for it and return before it writes anything.
        StockReportFixture::SetUp();
        if (IsSkipped())
            return;
        // Orders: one department, renamed between the two.
        doc("DHD", "O1", "2026-05-03 10:00:00", "01", true, {{"A", 10, 50}}, "S1", "供货商甲", "一店");
        doc("DHD", "O2", "2026-05-10 10:00:00", "01", true, {{"B", 5, 20}}, "S1", "供货商甲(新)", "一店(新)");
        // O3 is unaudited and O4 names a goods code meant to have no goods row. Their odd amounts,
        // 999 and 7, would show at once in an expected total of 70.
        doc("DHD", "O3", "2026-05-11 10:00:00", "01", false, {{"A", 99, 999}});
        doc("DHD", "O4", "2026-05-12 10:00:00", "02", true, {{"GONE", 1, 7}});
        // Delivered and outstanding quantities add up to the ordered one: 4 + 6 = 10 for O1 and 0
        // + 5 = 5 for O2. Department 01 therefore shows YDSL 4 and WDSL 11.
        exec(QStringLiteral("update DHD_MX set YDSL=4,WDSL=6 where ID='O1'"));
        exec(QStringLiteral("update DHD_MX set YDSL=0,WDSL=5 where ID='O2'"));
        // Receipts and returns: the return names the department anew.
        doc("RKD", "R1", "2026-05-04 09:00:00", "01", true, {{"A", 10, 60}}, "S1", "供货商甲", "一店");
        doc("RKD", "R2", "2026-06-20 09:00:00", "02", true, {{"C", 4, 10}}, "S2", "供货商乙", "二店");
        doc("RKD", "R3", "2026-05-05 09:00:00", "01", false, {{"A", 1, 1}});
        // T1 returns part of R1's goods, so A nets 10 - 2 = 8 pieces and 60 - 12 = 48 in money. T2
        // is the one document of S3, which gives a supplier with returns and no receipt.
        doc("THD", "T1", "2026-05-21 09:00:00", "01", true, {{"A", 2, 12}}, "S1", "供货商甲(新)", "一店(新)");
        doc("THD", "T2", "2026-05-22 09:00:00", "02", true, {{"B", 1, 4}}, "S3", "供货商丙", "二店");
    }
    // Builds the table in the order the reports expect: fields, then the key column, then the
    // rows. The flag orders picks the field list and the report together, since the two must
    // match.
    ReportTable summary(bool orders, const QString &choice, const business::ReportScope &s)
    {
        ReportTable t;
        t.setFields(orders ? orderSummaryFields() : receiptSummaryFields());
        t.setKey(QStringLiteral("BM"));
        const PurchaseGrouping g = purchaseGrouping(*c, choice);
        if (orders)
            orderSummary(*c, t, s, g);
        else
            receiptSummary(*c, t, s, g);
        return t;
    }
    // Walks the display order and maps each place to its row with rowAt. Going by row number
    // instead would not show whether the totals row is first or last.
    static QStringList shownKeys(const ReportTable &t)
    {
        QStringList out;
        for (int p = 0; p < int(t.order().size()); ++p)
            out << t.value(t.rowAt(p), QStringLiteral("BM")).toString();
        return out;
    }
};

// Marks an expected empty cell. It is compared with ==, so it must stay a value no case expects as
// a figure. As the fallback of value_or it also makes an unexpectedly empty cell fail the
// comparison.
constexpr double none = -999999;

TEST_P(PurchaseReports, RenamedKeysMergeIntoOneRowOnBothKinds)
{
    const auto s = scope(QDate(2026, 5, 1), QDate(2026, 6, 30));
    // The order figures are 10 + 5, 50 + 20, 4 + 0 and 6 + 5. The receipt figures are R1's 10 and
    // 60, T1's quantity 2, and the net 60 - 12 = 48.
    struct Case {
        bool orders;
        const char *choice, *key;
        double figures[4]; // DHSL DHJE YDSL WDSL, or RKSL RKJE THSL SRJE
    } cases[] = {
        {true, "部门", "01", {15, 70, 4, 11}},
        {true, "供货商", "S1", {15, 70, 4, 11}},
        {false, "部门", "01", {10, 60, 2, 48}},
        {false, "供货商", "S1", {10, 60, 2, 48}},
        // Returns alone: empty receipt cells and a negative net.
        {false, "供货商", "S3", {none, none, 1, -4}},
    };
    for (const Case &k : cases) {
        const ReportTable t = summary(k.orders, QString::fromUtf8(k.choice), s);
        int rows = 0;
        // Counts matching rows one by one, because findKey yields a single row and would hide a
        // second one with the same key.
        for (int r = 0; r < t.rowCount(); ++r)
            rows += t.value(r, QStringLiteral("BM")).toString() == QLatin1String(k.key);
        EXPECT_EQ(rows, 1) << k.choice << " " << k.key;
        const char *fields[] = {"DHSL", "DHJE", "YDSL", "WDSL"};
        const char *rfields[] = {"RKSL", "RKJE", "THSL", "SRJE"};
        for (int i = 0; i < 4; ++i) {
            const auto got = cell(t, QString::fromLatin1(k.key), k.orders ? fields[i] : rfields[i]);
            // An empty cell and a zero are different results here: S3 has no receipts, so its
            // receipt cells must hold nothing at all.
            if (k.figures[i] == none)
                EXPECT_FALSE(got) << k.choice << " " << i;
            else
                EXPECT_NEAR(got.value_or(none), k.figures[i], 1e-9) << k.choice << " " << k.key << " " << i;
        }
    }
    // The greatest name of the key is shown.
    const ReportTable t = summary(true, QStringLiteral("部门"), s);
    EXPECT_EQ(t.value(t.findKey(QStringLiteral("01")), QStringLiteral("MC")).toString(), QStringLiteral("一店(新)"));
}

TEST_P(PurchaseReports, MonthKeyTotalsPlaceAndLeftOutLines)
{
    const auto s = scope(QDate(2026, 5, 1), QDate(2026, 6, 30));
    ReportTable byMonth = summary(false, QStringLiteral("年月"), s);
    EXPECT_EQ(shownKeys(byMonth), (QStringList{QStringLiteral("2026.05"), QStringLiteral("2026.06"), QStringLiteral("合计")}));
    // May nets 60 - 12 - 4 = 44 from R1, T1 and T2, with the unaudited R3 left out. June adds R2's
    // 10, which makes the total 54.
    EXPECT_NEAR(cell(byMonth, QStringLiteral("2026.05"), "SRJE").value_or(0), 44, 1e-9);
    EXPECT_NEAR(cell(byMonth, QStringLiteral("合计"), "SRJE").value_or(0), 54, 1e-9);
    ReportTable byDept = summary(true, QStringLiteral("部门"), s);
    const QStringList keys = shownKeys(byDept);
    ASSERT_EQ(keys.size(), 2) << "01 and the totals; the lost goods' order and the unaudited one are left out";
    // The department grouping leaves the key of the totals row empty and puts the label into MC,
    // while the month and day groupings carry the label in the key column itself.
    EXPECT_EQ(keys.first(), QString()) << "the totals row first";
    EXPECT_EQ(byDept.value(byDept.rowAt(0), QStringLiteral("MC")).toString(), QStringLiteral("合计"));
    EXPECT_NEAR(byDept.number(byDept.rowAt(0), QStringLiteral("DHJE")), 70, 1e-9);
    // By day: the range bounds count the whole last day.
    ReportTable byDay = summary(true, QStringLiteral("日期"), scope(QDate(2026, 5, 3), QDate(2026, 5, 3)));
    // O1 is dated 10:00 on the only day of the range, so an upper bound taken as midnight would
    // lose it.
    EXPECT_EQ(shownKeys(byDay), (QStringList{QStringLiteral("2026-05-03"), QStringLiteral("合计")}));
}

TEST_P(PurchaseReports, DetailByGoodsWithCategoryAndReturnsOnly)
{
    ReportTable t;
    // Each category name asked for adds an attribute column, and the first one is read back below
    // as SX01.
    t.setFields(receiptDetailFields({QStringLiteral("颜色")}));
    t.setKey(QStringLiteral("SPBM"));
    auto s = scope(QDate(2026, 5, 1), QDate(2026, 6, 30));
    receiptDetail(*c, t, s);
    EXPECT_NEAR(cell(t, QStringLiteral("A"), "SRSL").value_or(0), 8, 1e-9);
    EXPECT_EQ(t.value(t.findKey(QStringLiteral("A")), QStringLiteral("SX01")).toString(), QStringLiteral("红"));
    // B was only returned, by T2: its receipt quantity is empty and its net amount is 0 - 4 = -4.
    EXPECT_FALSE(cell(t, QStringLiteral("B"), "RKSL"));
    EXPECT_NEAR(cell(t, QStringLiteral("B"), "SRJE").value_or(0), -4, 1e-9);
    EXPECT_EQ(t.value(t.rowAt(0), QStringLiteral("SPMC")).toString(), QStringLiteral("合  计"));
    ReportTable daily;
    daily.setFields(receiptDetailFields({}));
    daily.setKey(QStringLiteral("SPBM"));
    s.category = QStringLiteral("02");
    receiptDetail(*c, daily, s);
    EXPECT_EQ(daily.rowCount(), 1) << "no goods of category 02 moved: the totals row alone";
}

TEST_P(PurchaseReports, PriceAnalysisByPriceThenDateThenNumber)
{
    // Unit prices are 5 / 1, 10 / 2 and 7 / 1. R5 is written before R4 with the same time, so
    // insertion order cannot pass for order by number.
    doc("RKD", "R5", "2026-05-06 09:00:00", "01", true, {{"A", 1, 5}});
    doc("RKD", "R4", "2026-05-06 09:00:00", "01", true, {{"A", 2, 10}});
    doc("RKD", "R6", "2026-05-01 09:00:00", "02", true, {{"A", 1, 7}});
    ReportTable t;
    t.setFields(priceAnalysisFields());
    t.setKey(QStringLiteral("ID"));
    auto s = scope(QDate(2026, 1, 1), QDate(2026, 12, 31));
    s.loginName = QStringLiteral("zhang");
    s.deptRights = QStringLiteral("'01'");
    priceAnalysis(*c, t, s, QStringLiteral("A"));
    QStringList ids;
    for (int r = 0; r < t.rowCount(); ++r)
        ids << t.value(r, QStringLiteral("ID")).toString();
    // Rows are read in stored order, and no totals row is expected among them. The unaudited R3 at
    // price 1 would come first if it counted, and the return T1 is not listed either.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("R4"), QStringLiteral("R5"), QStringLiteral("R1")}))
        << "5.00 twice by number, then 6.00; department 02 is not the operator's";
    EXPECT_EQ(t.value(0, QStringLiteral("RQ")).toString(), QStringLiteral("2026/05/06"));
}

TEST_P(PurchaseReports, TransferDepartmentsUnderRestrictedRights)
{
    transfer("D1", "2026-05-02 10:00:00", "01", "02", true, {{"A", 3, 30, 24}});
    // The flag before the lines is not the audit state, since D2 has false there and still counts.
    // The extra false at the end of D5 is what makes that transfer unaudited.
    transfer("D2", "2026-05-02 11:00:00", "01", "0101", false, {{"A", 1, 10, 8}});
    transfer("D3", "2026-05-02 12:00:00", "02", "03", true, {{"B", 1, 5, 4}});
    transfer("D4", "2026-05-02 12:00:00", "01", "0101", true, {{"C", 2, 2, 2}, {"C", -2, -2, -2}});
    transfer("D5", "2026-05-02 12:00:00", "01", "0101", true, {{"D", 9, 9, 9}}, false);
    auto s = scope(QDate(2026, 5, 2), QDate(2026, 5, 2));
    s.loginName = QStringLiteral("zhang");
    s.deptRights = QStringLiteral("'01','0101'");
    // Departments 01 and 0101 are the operator's. With an open side D1 drops out because it goes
    // to 02, leaving D2's 1. Naming both sides lets D1 in with 3. The prefixes 0 and 0 give 3 + 1
    // = 4, and D3 stays out although its codes match too.
    struct Case {
        const char *out, *in;
        double aQty; // none: A not listed
        bool bListed;
    } cases[] = {
        {"%", "%", 1, false},     // both sides must be the operator's: D2 alone
        {"01", "%", 1, false},    // the in side still within the rights
        {"01", "02", 3, false},   // both chosen: the out side is the operator's
        {"02", "03", none, false}, // both chosen, neither side the operator's
        {"0", "0", 4, false},     // code prefixes
    };
    for (const Case &k : cases) {
        ReportTable t;
        t.setFields(transferFields({}));
        t.setKey(QStringLiteral("SPBM"));
        transferReport(*c, t, s, QString::fromLatin1(k.out), QString::fromLatin1(k.in));
        const bool aListed = t.findKey(QStringLiteral("A")) >= 0;
        EXPECT_EQ(aListed, k.aQty != none) << k.out << "→" << k.in;
        // Checks both conditions so that a wrongly missing A is reported once above and its
        // quantity is not read from a negative row.
        if (aListed && k.aQty != none) {
            EXPECT_NEAR(t.number(t.findKey(QStringLiteral("A")), QStringLiteral("DBSL")), k.aQty, 1e-9) << k.out << "→" << k.in;
        }
        EXPECT_EQ(t.findKey(QStringLiteral("B")) >= 0, k.bListed) << k.out << "→" << k.in;
        EXPECT_LT(t.findKey(QStringLiteral("D")), 0) << "unaudited";
        const int total = rowOf(t, "SPMC", QStringLiteral("合  计"));
        ASSERT_EQ(total, t.rowCount() - 1) << "the totals row last";
    }
    ReportTable t;
    t.setFields(transferFields({}));
    t.setKey(QStringLiteral("SPBM"));
    transferReport(*c, t, s, QStringLiteral("%"), QStringLiteral("%"));
    // D4 moves 2 and -2 of C, which nets to 0, and the report shows that as null and not as a
    // zero.
    EXPECT_TRUE(t.value(t.findKey(QStringLiteral("C")), QStringLiteral("DBSL")).isNull()) << "quantities that cancel: an empty cell";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PurchaseReports, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
