// The sales reports on a small book of tickets and returns, on both kinds:
// net figures, cleared zero cells, the totals row, margin rates (a loss and
// a zero amount among them), ranking with ties, the department prefix with
// a section, the rights that a chosen department never widens, and the row
// stamped in the last second of the period.
#include "ReportFixture.h"
#include "sales/XS_ReportRules.h"

#include <gtest/gtest.h>
#include <optional>

using namespace sales;

namespace {

// Every test here takes the same path: period() builds the run, a table gets its fields and key, a
// report function fills it, and cell(), totalsRow() and keys() read it back. Fields and key are
// set before the report runs, and cell() and keys() find rows through that key. The totals row has
// an empty key, so keys() shows it as an empty string.
class SalesReports : public ReportFixture<SalesReports> {
protected:
    // Both end days count: the tests expect rows for 1 May as well as for 4 May. The department
    // rights stay unset here, so a test that needs them sets them together with another login.
    ReportRun period(const QString &dept = QStringLiteral("%"))
    {
        ReportRun r;
        r.from = QDate(2026, 5, 1);
        r.to = QDate(2026, 5, 4);
        r.dept = dept;
        r.loginName = QStringLiteral("admin");
        return r;
    }
    // Cells of one row by key, empty cells as none.
    static std::optional<double> cell(const ReportTable &t, const QString &key, const char *field)
    {
        // Goes by row number and not by display order, so a row is found whatever rankBy() did to
        // the table before.
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.value(r, t.key()).toString() == key) {
                const QVariant v = t.value(r, QString::fromLatin1(field));
                return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
            }
        // A missing row returns none just like an empty cell. The failure recorded here keeps a
        // test that expects an empty cell from passing because its whole row is absent.
        ADD_FAILURE() << "no row " << key.toStdString();
        return std::nullopt;
    }
    // The totals row has no key to search for, so it is found by its label. Field and label must
    // fit the report: the detail writes 合  计 with two spaces into SPMC, the summary by category 合计
    // without spaces into MC.
    static int totalsRow(const ReportTable &t, const QString &field, const QString &label)
    {
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.value(r, field).toString() == label)
                return r;
        return -1;
    }
    // Follows the display order: p is a position and rowAt(p) the row shown there. A ranking
    // therefore changes this list, while cell() gives the same answers as before.
    static QStringList keys(const ReportTable &t)
    {
        QStringList out;
        for (int p = 0; p < int(t.order().size()); ++p)
            out << t.value(t.rowAt(p), t.key()).toString();
        return out;
    }
    ReportTable detail(const ReportRun &run)
    {
        ReportTable t;
        t.setFields(salesDetailFields({}));
        t.setKey(QStringLiteral("SPBM"));
        salesDetail(*c, t, run);
        return t;
    }
};

// Marks a cell that must be empty in the expected figures, and no real figure of these tests may
// equal it. A plain 0 would not do, since the reports clear zero cells and the tests have to tell
// the two apart.
constexpr double none = -999999;

TEST_P(SalesReports, DetailNetFiguresClearedZerosMarginAndTotals)
{
    const ReportTable t = detail(period());
    struct Row {
        const char *key;
        double xssl, xsje, thsl, thje, sxsl, sxje, xscb, xsml, xsmll, kcsl;
    };
    // The net columns are sales less returns. G1 sells 10 for 200 and takes back 2 for 40, which
    // leaves 8 for 160; less the cost of 120 the margin is 40, and 40 / 160 gives the rate of 25.
    // G4 has only the return, so its net figures turn negative: -30 less a cost of -20 is -10.
    const Row rows[] = {
        {"G1", 10, 200, 2, 40, 8, 160, 120, 40, 25, 7},
        {"G2", 1, 100, none, none, 1, 100, 80, 20, 20, none},   // the 23:59:59.5 ticket
        {"G3", 1, 100, none, none, 1, 100, 112.344, -12.344, -12.34, 4}, // a loss rounds away from zero
        {"G4", none, none, 1, 30, -1, -30, -20, -10, none, none}, // only a return: no margin rate
        {"G5", 1, 30, 1, 30, none, none, none, none, none, none}, // nets to 0: cells cleared, no rate
    };
    const char *fields[] = {"XSSL", "XSJE", "THSL", "THJE", "SXSL", "SXJE", "XSCB", "XSML", "XSMLL", "KCSL"};
    for (const Row &r : rows) {
        // The values must stand in the order of fields[] above, because one index i reads both
        // arrays.
        const double want[] = {r.xssl, r.xsje, r.thsl, r.thje, r.sxsl, r.sxje, r.xscb, r.xsml, r.xsmll, r.kcsl};
        for (int i = 0; i < 10; ++i) {
            const auto got = cell(t, QString::fromLatin1(r.key), fields[i]);
            // The exact comparison works because the constant is copied unchanged into want[]. In
            // the other branch value_or(none) makes an unexpectedly empty cell fail with a number
            // far from any expected one.
            if (want[i] == none)
                EXPECT_FALSE(got.has_value()) << r.key << " " << fields[i] << " = " << got.value_or(0);
            else
                EXPECT_NEAR(got.value_or(none), want[i], 1e-6) << r.key << " " << fields[i];
        }
    }
    const int total = totalsRow(t, QStringLiteral("SPMC"), QStringLiteral("合  计"));
    // Stops the test if the label is not found, as -1 would otherwise be used as a row number
    // below.
    ASSERT_GE(total, 0);
    EXPECT_EQ(t.rowCount(), 6) << "five goods and the totals row";
    EXPECT_NEAR(t.number(total, QStringLiteral("XSSL")), 13, 1e-6);
    EXPECT_NEAR(t.number(total, QStringLiteral("XSJE")), 430, 1e-6);
    EXPECT_NEAR(t.number(total, QStringLiteral("THJE")), 100, 1e-6);
    EXPECT_NEAR(t.number(total, QStringLiteral("SXJE")), 330, 1e-6);
    // 40 + 20 - 12.344 - 10 = 37.656; G5 adds nothing.
    EXPECT_NEAR(t.number(total, QStringLiteral("XSML")), 37.656, 1e-6);
    // The rate is worked out from the totals, 37.656 / 330 = 11.41 percent. Adding up or averaging
    // the rates of the rows would give another figure.
    EXPECT_NEAR(t.number(total, QStringLiteral("XSMLL")), 11.41, 1e-9);
    EXPECT_TRUE(t.value(total, QStringLiteral("KCSL")).isNull()) << "stock is not summed";
    EXPECT_EQ(t.value(total, QStringLiteral("Sort")).toInt(), 0);
}

TEST_P(SalesReports, RankingByAmountWithTies)
{
    ReportTable t = detail(period());
    // Ranks the filled table in place, without running the report again. The totals row stays in
    // front and takes no part in the ranking.
    business::rankBy(t, QStringLiteral("SXJE"));
    // G2 and G3 tie at 100 and rank in code order; the empty amount of G5 is lowest.
    EXPECT_EQ(keys(t), (QStringList{QString(), QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G3"),
                                    QStringLiteral("G4"), QStringLiteral("G5")}));
    // Equal amounts still get different ranks: G2 and G3 both have 100 and become 2 and 3. The
    // first element names std::pair so that the type of the list can be deduced; the bare braces
    // after it are converted to that type.
    for (auto [key, rank] : {std::pair{"G1", 1}, {"G2", 2}, {"G3", 3}, {"G4", 4}, {"G5", 5}})
        EXPECT_EQ(cell(t, QString::fromLatin1(key), "IsMC").value_or(0), rank) << key;
    // Ranking the same table by its key field brings back the order by code, so an earlier ranking
    // leaves nothing behind in the order.
    business::rankBy(t, QStringLiteral("SPBM"));
    EXPECT_EQ(keys(t).mid(1), (QStringList{QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G3"),
                                           QStringLiteral("G4"), QStringLiteral("G5")}))
        << "no ranking: by code, the totals row first";
}

// Each case runs the detail with a chosen department and, if given, a list of rights, and compares
// the goods listed. The last case is the strict one: department 01 chosen with rights to 02 must
// list nothing, so the two conditions both have to hold.
TEST_P(SalesReports, DepartmentPrefixSectionStockAndRights)
{
    struct Case {
        const char *dept;
        const char *rights; // empty: the administrator
        QStringList goods;
        double g1Stock;
    };
    const Case cases[] = {
        {"01", "", {"G1", "G2"}, 7},          // 0101 is a sub-department of 01
        {"0101", "", {"G1"}, 7},               // a section: the stock of its parent
        {"02", "", {"G3", "G4", "G5"}, none},
        {"%", "'02'", {"G3", "G4", "G5"}, none}, // all means all visible
        {"01", "'02'", {}, none},               // a chosen department never widens the rights
    };
    for (const Case &k : cases) {
        ReportRun run = period(QString::fromLatin1(k.dept));
        // Rights go together with a login other than the admin that period() sets. They are passed
        // as a quoted SQL list, so the quotes in the case table belong to the value.
        if (*k.rights) {
            run.loginName = QStringLiteral("zhang");
            run.deptRights = QString::fromLatin1(k.rights);
        }
        ReportTable t = detail(run);
        QStringList got = keys(t);
        // Takes out the empty key of the totals row, so that a case without goods can be compared
        // with an empty list.
        got.removeAll(QString());
        EXPECT_EQ(got, k.goods) << k.dept << " " << k.rights;
        // G1 is looked up only where the case lists it, since cell() records a failure for a
        // missing row.
        if (k.g1Stock != none) {
            EXPECT_NEAR(cell(t, QStringLiteral("G1"), "KCSL").value_or(0), k.g1Stock, 1e-9) << k.dept;
        }
    }
}

TEST_P(SalesReports, SummaryByCategoryAndByDay)
{
    ReportTable t;
    t.setFields(salesSummaryFields());
    t.setKey(QStringLiteral("BM"));
    salesSummary(*c, t, period(), grouping(*c, QStringLiteral("商品类别")));
    EXPECT_EQ(keys(t), (QStringList{QString(), QStringLiteral("01"), QStringLiteral("0101"), QStringLiteral("02")}));
    // The detail figures of G3, G4 and G5 add up to this: 100 - 30 + 0 = 70.
    EXPECT_NEAR(cell(t, QStringLiteral("02"), "SXJE").value_or(0), 70, 1e-6);
    EXPECT_FALSE(cell(t, QStringLiteral("02"), "SXSL")) << "2 sold, 2 back";
    // The margin of the group is -12.344 - 10 = -22.344, and -22.344 / 70 gives -31.92 percent.
    // The rate is shown although the net quantity is 0, because it rests on the amount.
    EXPECT_NEAR(cell(t, QStringLiteral("02"), "XSMLL").value_or(0), -31.92, 1e-9);
    EXPECT_EQ(t.value(totalsRow(t, QStringLiteral("MC"), QStringLiteral("合计")), QStringLiteral("Sort")).toInt(), 0);

    ReportTable d;
    d.setFields(salesSummaryFields());
    d.setKey(QStringLiteral("BM"));
    salesSummary(*c, d, period(), grouping(*c, QStringLiteral("日期")));
    // mid(1, 4) skips the totals row, whose key is not empty in this grouping.
    EXPECT_EQ(keys(d).mid(1, 4), (QStringList{QStringLiteral("2026-05-01"), QStringLiteral("2026-05-02"),
                                              QStringLiteral("2026-05-03"), QStringLiteral("2026-05-04")}))
        << "day codes; the totals label sits in the code column";
    // The 300 includes the 100 of the ticket at 23:59:59.5. An upper bound at midnight or at the
    // last whole second of 4 May would lose it.
    EXPECT_NEAR(cell(d, QStringLiteral("2026-05-04"), "XSJE").value_or(0), 300, 1e-6);
}

TEST_P(SalesReports, EmptyPeriodGivesOnlyTheTotalsRow)
{
    ReportRun run = period();
    // A day long before the tickets of the book, so no group row can come up and the totals row
    // has to appear without any rows to add up.
    run.from = run.to = QDate(2025, 1, 1);
    ReportTable t;
    t.setFields(salesSummaryFields());
    t.setKey(QStringLiteral("BM"));
    salesSummary(*c, t, run, grouping(*c, QStringLiteral("部门")));
    ASSERT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.value(0, QStringLiteral("MC")).toString(), QStringLiteral("合计"));
    // Sums over nothing must come out as null cells and not as zeros, and the rate must not be
    // divided by an empty amount.
    for (const char *f : {"XSSL", "XSJE", "SXJE", "XSML", "XSMLL"})
        EXPECT_TRUE(t.value(0, QString::fromLatin1(f)).isNull()) << f;
}

TEST_P(SalesReports, HourlyRowsAndLabels)
{
    ReportRun run = period();
    // Narrows the period to its last day, so the first and the last date are equal and that one
    // day still has to be covered in full.
    run.from = QDate(2026, 5, 4);
    ReportTable t;
    t.setFields(hourlyFields());
    t.setKey(QStringLiteral("SDBM"));
    hourly(*c, t, run);
    // 09:15 sale and 09:30 return share hour 9; 23:59:59.5 is hour 23.
    QStringList labels;
    for (int p = 0; p < int(t.order().size()); ++p)
        labels << t.value(t.rowAt(p), QStringLiteral("YYSD")).toString();
    // The label of a one-digit hour is padded with a space, while the key in SDBM is the bare
    // number, which is why the lookup below asks for "9".
    EXPECT_EQ(labels, (QStringList{QStringLiteral("合计"), QStringLiteral("9 点"), QStringLiteral("23点")}));
    // The sale of 200 less the return of 40 in the same hour.
    EXPECT_NEAR(cell(t, QStringLiteral("9"), "SXJE").value_or(0), 160, 1e-6);
}

TEST_P(SalesReports, CommissionWithStaffRates)
{
    // The rates are 0.5 per piece, 2 percent of the amount and 10 percent of the margin. The
    // expected commissions below follow from these three numbers.
    c->exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,TCL_SL,TCL_JE,TCL_LR) values('0007','张三','01',0.5,2,10)"));
    ReportTable t;
    t.setFields(commissionFields(false));
    t.setKey(QStringLiteral("BM"));
    ReportRun run = period(QStringLiteral("01"));
    // In department 01 the net figures are 10 - 2 + 1 = 9 pieces, 200 - 40 + 100 = 260 and a
    // margin of 50 - 10 + 20 = 60. That gives 9 * 0.5 = 4.5, 2 percent of 260 = 5.2 and 10 percent
    // of 60 = 6, together 15.7.
    commission(*c, t, run, false, true);
    // 10 for 200 (margin 50) sold, 2 for 40 (margin 10) back.
    EXPECT_NEAR(cell(t, QStringLiteral("0007"), "TC_SL").value_or(0), 4.5, 1e-9) << "G2 sold one more in 01";
    EXPECT_NEAR(cell(t, QStringLiteral("0007"), "TC_JE").value_or(0), 5.2, 1e-9);
    EXPECT_NEAR(cell(t, QStringLiteral("0007"), "TC_LR").value_or(0), 6, 1e-9);
    EXPECT_NEAR(cell(t, QStringLiteral("0007"), "TC_HJ").value_or(0), 15.7, 1e-9);
    EXPECT_EQ(cell(t, QStringLiteral("0007"), "IsMC").value_or(0), 1);

    ReportTable own;
    own.setFields(commissionFields(false));
    own.setKey(QStringLiteral("BM"));
    // The last argument is now false, so the operator in the run decides what is listed. The row
    // of 0007 that the first call showed must be gone for operator 0009.
    run.operatorCode = QStringLiteral("0009");
    commission(*c, own, run, false, false);
    EXPECT_EQ(own.rowCount(), 1) << "without SEE_ALL_TC only the operator's own row";
}

TEST_P(SalesReports, SlowMoversBindDatesAndThreshold)
{
    // Op 0 compares for equality, op 1 finds what sold less than the threshold, and op 2 includes
    // the threshold itself: "1" finds G3 with exactly 1 sold. The sold quantity is not reduced by
    // returns, as G1 is found at 10 and not at 8.
    struct Case {
        int op;
        const char *threshold;
        QStringList goods;
    };
    // In stock: G1 (10 sold in the period) and G3 (1 sold).
    const Case cases[] = {
        {2, "0", {}},
        {2, "1", {QStringLiteral("G3")}},
        {1, "100", {QStringLiteral("G1"), QStringLiteral("G3")}},
        {0, "10", {QStringLiteral("G1")}},
        {0, "0.0", {}},   // a number: equal to 0, never the unsold goods
        {2, "x", {}},     // no number: 0
    };
    // Typed as "0", the threshold asks for goods in stock without any sale. This list runs after
    // G4 has got a stock row; the same pair {2, "0"} in the list above finds nothing because G4 is
    // not in stock yet.
    const Case unsold[] = {
        {0, "0", {QStringLiteral("G4")}},
        {2, "0", {QStringLiteral("G4")}},
    };
    for (const Case &k : cases) {
        ReportTable t;
        t.setFields(slowMoverFields({}));
        t.setKey(QStringLiteral("BM"));
        slowMovers(*c, t, period(), k.op, QString::fromLatin1(k.threshold));
        // The expected lists have no empty key in front: this report has no totals row.
        EXPECT_EQ(keys(t), k.goods) << k.op << " " << k.threshold;
    }
    // G4 in stock and never sold (only taken back).
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('02','G4',1,10,10)"));
    for (const Case &k : unsold) {
        ReportTable t;
        t.setFields(slowMoverFields({}));
        t.setKey(QStringLiteral("BM"));
        slowMovers(*c, t, period(), k.op, QString::fromLatin1(k.threshold));
        EXPECT_EQ(keys(t), k.goods) << k.op << " " << k.threshold;
    }
}

TEST_P(SalesReports, StockAndSoldSumsCompareAtTheColumnsScale)
{
    // Stock of G5 and G6 over three departments adds up to 0; SQLite sums
    // the REALs 0.1 + 0.2 - 0.3 to 5.6e-17. G7 sold 0.1 and 0.2: 0.3.
    c->exec(QStringLiteral("insert into BM_SP(BM,MC,LB,JLDW,GHSBM) values('G6','商品G6','02','个','S1')"));
    c->exec(QStringLiteral("insert into BM_SP(BM,MC,LB,JLDW,GHSBM) values('G7','商品G7','02','个','S1')"));
    // G5 has tickets in the period and is checked in the detail. G6 has none, so its stock alone
    // could bring it into the supplier report.
    for (const char *goods : {"G5", "G6"})
        for (const auto &[dept, qty] : {std::pair{"01", 0.1}, {"02", 0.2}, {"03", -0.3}})
            c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values(?,?,?,?,10)"),
                    {QString::fromLatin1(dept), QString::fromLatin1(goods), qty, qty * 10});
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('02','G7',5,50,10)"));
    ticket("XSD", "T7", "2026-05-03 10:00:00", "02", "T", "C2", {{"G7", 0.1, 1, 0.5}});
    ticket("XSD", "T8", "2026-05-03 11:00:00", "02", "T", "C2", {{"G7", 0.2, 2, 1}});

    const ReportTable d = detail(period());
    EXPECT_EQ(cell(d, QStringLiteral("G5"), "KCSL"), std::nullopt) << "stock that adds up to 0 is no stock";

    ReportTable s;
    s.setFields(supplierFields({}));
    s.setKey(QStringLiteral("SPBM"));
    supplierAnalysis(*c, s, period(), QStringLiteral("S1"), QStringLiteral("%"));
    // A stock sum of 5.6e-17 compared with 0 as it stands would count as stock and list G6. G7
    // with 5 in stock shows that the report does list goods of this supplier.
    EXPECT_FALSE(keys(s).contains(QStringLiteral("G6"))) << keys(s).join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(keys(s).contains(QStringLiteral("G7")));

    ReportTable slow;
    slow.setFields(slowMoverFields({}));
    slow.setKey(QStringLiteral("BM"));
    // In binary 0.1 + 0.2 is slightly more than 0.3, so equality holds only if the sum is rounded
    // to the scale of the column before it is compared.
    slowMovers(*c, slow, period(), 0, QStringLiteral("0.3"));
    EXPECT_EQ(keys(slow), QStringList{QStringLiteral("G7")}) << "sold exactly the typed quantity";
}

TEST_P(SalesReports, ReceiptsByHandlerAddTicketsLessReturnsPlusRecharges)
{
    // Payments are added to the ticket T1 and the return R1, whereas the recharge Z1 below needs
    // its own header row with handler, department and date as well.
    c->exec(QStringLiteral("insert into XSD_JS(ID,XH,BM,MC,JSJE) values('T1',1,'01','现金',200)"));
    c->exec(QStringLiteral("insert into XTD_JS(ID,XH,BM,MC,JSJE) values('R1',1,'01','现金',40)"));
    c->exec(QStringLiteral("insert into CZD_ZB(ID,RQ,BMBM,BMMC,JBRBM,JBRMC,ZDR,SHR,SH) values('Z1','2026-05-03 10:00:00','01','一店','0007','张三','张三','李四','T')"));
    c->exec(QStringLiteral("insert into CZD_JS(ID,XH,BM,MC,JSJE) values('Z1',1,'01','现金',500)"));
    const std::vector<Method> methods{{QStringLiteral("01"), QStringLiteral("现金")}};
    ReportTable t;
    // The same group number 0, by handler, goes into the label here and into receipts() below; the
    // two have to agree.
    t.setFields(receiptFields(methods, receiptGroupLabel(0)));
    t.setKey(QStringLiteral("MC"));
    receipts(*c, t, period(), 0, methods);
    // 200 from the ticket, less 40 for the return, plus 500 recharged. J01 is the column of
    // payment method 01, and as it is the only method, the total HJ is the same.
    EXPECT_NEAR(cell(t, QStringLiteral("张三"), "J01").value_or(0), 660, 1e-9);
    EXPECT_NEAR(cell(t, QStringLiteral("张三"), "HJ").value_or(0), 660, 1e-9);

    ReportTable narrowed;
    narrowed.setFields(receiptFields(methods, receiptGroupLabel(0)));
    narrowed.setKey(QStringLiteral("MC"));
    // The recharge and the other receipts of this handler belong to department 01, so with 02
    // chosen one row is left.
    ReportRun run = period(QStringLiteral("02"));
    receipts(*c, narrowed, run, 0, methods);
    EXPECT_EQ(narrowed.rowCount(), 1) << "the receipts report keeps to the chosen department too";
}

// Runs each test above once per database kind, so a query has to give the same figures on both.
INSTANTIATE_TEST_SUITE_P(Kinds, SalesReports, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
