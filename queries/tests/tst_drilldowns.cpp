// The drill-down windows' rules: a receipt's settlement history, a
// customer's overdue items, and the commission lines of a staff member
// under either rate source, with gifts, returns and the hidden margin.
#include "LedgerFixture.h"
#include "core/DMForm.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "queries/CX_DrillForms.h"
#include "testing/ScriptedDialogs.h"

#include <QPushButton>
#include <gtest/gtest.h>

using db::Kind;
using ledgertest::insertDoc;
using ledgertest::m;

namespace {

// Sets up the departments, goods and staff shared by these tests, which mostly call the query
// functions directly and then open the window over the same data to check rights, titles and
// hidden columns.
class Drilldowns : public SharedAccountSet<Drilldowns> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        ledgertest::resetLedgerTables(*c);
        // The payment, receipt, settlement and opening tables are not covered by
        // resetLedgerTables, so they are emptied here.
        for (const char *t : {"FKD_ZB", "FKD_MX", "SKD_ZB", "SKD_MX", "HXD_ZB", "HXD_MX", "QCWLD_ZB", "QCWLD_MX"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // Only these two staff rows are replaced; others in the shared set are left alone.
        c->exec(QStringLiteral("delete from BM_YG where BM in ('Y1','Y2')"));
        // Y1 earns 0.5 a piece, 2 percent of the amount and 10 percent of the margin. Y2 has null
        // rates, which is not the same as zero: his commissions stay empty.
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,TCL_SL,TCL_JE,TCL_LR,QY_FLAG) values('Y1','张三',0.5,2,10,'T'),('Y2','李四',null,null,null,'T')"));
        // G1 pays 1 for each piece. G2 has zero for all three rates and so counts as goods without
        // commission.
        c->exec(QStringLiteral("update BM_SP set TCL_SL=1,TCL_JE=0,TCL_LR=0 where BM='G1'"));
        c->exec(QStringLiteral("update BM_SP set TCL_SL=0,TCL_JE=0,TCL_LR=0 where BM='G2'"));
    }
};

TEST_P(Drilldowns, ReceiptPaidAtOnceAndByTwoPayments)
{
    insertDoc(*c, {"RKD", "R1", "2026-05-01 10:00:00", m({{"XJS", 30}}), {}});
    // F2 is stored before the earlier F1, so the order checked below must come from the dates. F3
    // is dated between them but is not audited.
    for (const auto &[id, rq, je, sh] : {std::tuple{"F2", "2026-05-03 10:00:00", 50.0, "T"}, std::tuple{"F1", "2026-05-02 10:00:00", 20.0, "T"},
                                         std::tuple{"F3", "2026-05-02 11:00:00", 99.0, "F"}}) {
        c->exec(QStringLiteral("insert into FKD_ZB(ID,RQ,SH,JBRMC) values(?,?,?,'王五')"), {QLatin1String(id), QLatin1String(rq), QLatin1String(sh)});
        c->exec(QStringLiteral("insert into FKD_MX(ID,XH,DJLX,DJID,XJS) values(?,1,'RKD','R1',?)"), {QLatin1String(id), je});
    }
    // The amount paid at once is handed in by the caller and becomes a row of its own, dated like
    // the receipt.
    std::vector<queries::HistoryRow> h =
        queries::settlementHistory(*c, QStringLiteral("RKD"), QStringLiteral("R1"), QDateTime(QDate(2026, 5, 1), QTime(10, 0)), 30);
    ASSERT_EQ(h.size(), 4u) << "the unaudited payment does not count";
    EXPECT_EQ(h[0].LX, QStringLiteral("合  计"));
    // 30 at once, then 20 and 50 by the two payments.
    EXPECT_DOUBLE_EQ(h[0].JE, 100);
    EXPECT_EQ(h[1].LX, QStringLiteral("现结算"));
    EXPECT_EQ(h[2].ID, QStringLiteral("F1"));
    EXPECT_EQ(h[3].ID, QStringLiteral("F2"));
    EXPECT_EQ(h[3].LX, QStringLiteral("付款单"));
    // An order's prepayment is not paid with it.
    h = queries::settlementHistory(*c, QStringLiteral("DHD"), QStringLiteral("O1"), QDateTime(), 0);
    ASSERT_EQ(h.size(), 1u);
}

TEST_P(Drilldowns, OverdueItemsAreDueBeforeTheEndOfTodayOpeningItemsFirst)
{
    const QDate today(2026, 5, 4);
    // Three sales around the limit: S1 falls due at the start of today, S2 at the start of
    // tomorrow, and S3 is long due but has nothing open.
    insertDoc(*c, {"XSD", "S1", "2026-05-01 10:00:00", m({{"DWBM", "C1"}, {"SKQZ", "2026-05-04 00:00:00"}, {"YJS", 10}, {"WJS", 10}}), {}});
    insertDoc(*c, {"XSD", "S2", "2026-05-01 09:00:00", m({{"DWBM", "C1"}, {"SKQZ", "2026-05-05 00:00:00"}, {"YJS", 10}, {"WJS", 10}}), {}});
    insertDoc(*c, {"XSD", "S3", "2026-05-01 08:00:00", m({{"DWBM", "C1"}, {"SKQZ", "2026-05-01 00:00:00"}, {"YJS", 10}, {"WJS", 0}}), {}});
    c->exec(QStringLiteral("insert into QCWLD_ZB(ID,RQ,SH) values('Q1','2026-01-01 00:00:00','T')"));
    // Both lines have the same amounts and due date and differ only in KXLX; the receivable is
    // listed, the advance is not.
    c->exec(QStringLiteral("insert into QCWLD_MX(ID,XH,DWBM,KXLX,YJS,EJS,WJS,JSQZ) values('Q1',1,'C1','应收账款',40,10,30,'2026-03-01 00:00:00'),"
                           "('Q1',2,'C1','预收账款',40,10,30,'2026-03-01 00:00:00')"));
    const std::vector<queries::OverdueRow> rows = queries::overdueItems(*c, QStringLiteral("C1"), today);
    ASSERT_EQ(rows.size(), 2u) << "due today counts, tomorrow not, a settled one not";
    // The opening item comes first, with the 30 still open out of 40, not the full amount.
    EXPECT_EQ(rows[0].LX, QStringLiteral("期初往来余额单"));
    EXPECT_DOUBLE_EQ(rows[0].WJS, 30);
    EXPECT_EQ(rows[1].ID, QStringLiteral("S1"));
    EXPECT_TRUE(queries::overdueItems(*c, QStringLiteral("C2"), today).empty());

    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("zhang");
    dm.Login.ServerDate = today;
    queries::TFormCX_CQWFKJL w(nullptr, QStringLiteral("C1"), QStringLiteral("客户一"));
    EXPECT_TRUE(w.HasOverdueItems);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("客户超期未付款记录-客户一"));
    // The window is not shown, so isVisible would be false in either case; isVisibleTo asks
    // whether the button would appear along with its window.
    EXPECT_FALSE(w.BitBtn1->isVisibleTo(&w)) << "without CQWFKKHXS the sale can only stop";
    // The codes in this list stand in single quotes. A second window is built after the right is
    // granted, and its button must appear.
    dm.Rights.OtherRights = QStringLiteral("'CQWFKKHXS'");
    queries::TFormCX_CQWFKJL allowed(nullptr, QStringLiteral("C1"), QStringLiteral("客户一"));
    EXPECT_TRUE(allowed.BitBtn1->isVisibleTo(&allowed));
}

TEST_P(Drilldowns, CommissionByHandlerOrGoodsRates)
{
    // Lines without SPBM get G1 from insertDoc. The third is a gift with a margin of -3, which
    // would lower the commission if it were counted.
    insertDoc(*c, {"XSD", "S1", "2026-05-04 10:00:00", m({{"JBRBM", "Y1"}, {"BMBM", "01"}}),
                   {m({{"SL", 2}, {"DJ", 10}, {"JE", 20}, {"XSML", 8}, {"ZP", "F"}}),
                    m({{"SPBM", "G2"}, {"SL", 1}, {"DJ", 5}, {"JE", 5}, {"XSML", 1}, {"ZP", "F"}}),
                    m({{"SL", 1}, {"DJ", 0}, {"JE", 0}, {"XSML", -3}, {"ZP", "T"}})}});
    // Stored with positive figures like the sale; the query negates quantity, amount and margin.
    insertDoc(*c, {"XTD", "T1", "2026-05-04 11:00:00", m({{"JBRBM", "Y1"}, {"BMBM", "01"}}),
                   {m({{"SL", 1}, {"DJ", 10}, {"JE", 10}, {"XSML", 4}, {"ZP", "F"}})}});
    insertDoc(*c, {"XSD", "S2", "2026-05-04 12:00:00", m({{"JBRBM", "Y2"}, {"BMBM", "01"}}), {m({{"SL", 3}, {"JE", 30}, {"ZP", "F"}})}});
    const QDate day(2026, 5, 4);
    // TC 0: the handler's rates; a gift earns nothing.
    std::vector<queries::CommissionRow> rows = queries::commissionRows(*c, QStringLiteral("Y1"), day, day, {}, false);
    ASSERT_EQ(rows.size(), 4u);
    const queries::CommissionRow &total = rows[0];
    EXPECT_EQ(total.LX, QStringLiteral("合计"));
    // S1 G1: 2*0.5 + 20*2% + 8*10% = 1 + 0.4 + 0.8; S1 G2: 0.5 + 0.1 + 0.1; T1: -(0.5 + 0.2 + 0.4)
    EXPECT_NEAR(*rows[1].TCE_HJ, 2.2, 1e-9);
    EXPECT_NEAR(*rows[2].TCE_HJ, 0.7, 1e-9);
    EXPECT_EQ(rows[3].LX, QStringLiteral("销售退货单"));
    EXPECT_EQ(rows[3].SL, -1.0);
    EXPECT_EQ(rows[3].JE, -10.0);
    EXPECT_EQ(rows[3].DJ, 10.0) << "the price is never negated";
    // 10 percent of the returned margin of 4, taken back.
    EXPECT_NEAR(*rows[3].TCE_LR, -0.4, 1e-9);
    EXPECT_NEAR(*total.TCE_HJ, 2.2 + 0.7 - 1.1, 1e-9);
    EXPECT_NEAR(*total.TCE_LR, 0.8 + 0.1 - 0.4, 1e-9) << "the margin commission is summed even where it is hidden";
    // A handler without rates is listed with empty commissions.
    rows = queries::commissionRows(*c, QStringLiteral("Y2"), day, day, {}, false);
    ASSERT_EQ(rows.size(), 2u);
    // The commission is an optional, so that a missing rate can be told from a commission of zero.
    EXPECT_FALSE(rows[1].TCE_SL.has_value());
    // TC 1: the goods' rates, goods without one not listed.
    rows = queries::commissionRows(*c, QStringLiteral("Y1"), day, day, {}, true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].SPBM, QStringLiteral("G1"));
    EXPECT_EQ(rows[1].TCE_SL, 2.0);
    EXPECT_EQ(rows[2].TCE_SL, -1.0);
    // The department condition of the commission report narrows the lines.
    rows = queries::commissionRows(*c, QStringLiteral("Y1"), day, day, {QStringLiteral(" and Z.BMBM like ?"), {QStringLiteral("02%")}}, true);
    EXPECT_EQ(rows.size(), 1u);

    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("admin");
    // Set before the window is built, which hides the margin commission but keeps the total.
    dm.Rights.HideCost = true;
    queries::TFormCX_TCFX w(nullptr, QStringLiteral("Y1"), day, day, {});
    EXPECT_TRUE(w.DBGridEh1->isColumnHidden(w.DBGridEh1->columnOfField(QStringLiteral("TCE_LR"))));
    EXPECT_FALSE(w.DBGridEh1->isColumnHidden(w.DBGridEh1->columnOfField(QStringLiteral("TCE_HJ"))));
    // 2.2 + 0.7 - 1.1. The total still includes the 0.5 of the hidden column; without it the
    // figure would be 1.3.
    EXPECT_NEAR(w.rows().value(0, QStringLiteral("TCE_HJ")).toDouble(), 1.8, 1e-9);
}

TEST_P(Drilldowns, GoodsRecordsRunToTheLastSecondAndReadReceiptsOnly)
{
    // R1 lies in the last second of the range and R2 one second past it. R3 is inside the range
    // but unaudited, and H1 is a document of another kind, so only R1 may be found.
    insertDoc(*c, {"RKD", "R1", "2026-05-04 23:59:59", m({{"BMBM", "01"}, {"DWMC", "甲供"}}), {m({{"SL", 2}, {"DJ", 5}, {"JE", 10}})}});
    insertDoc(*c, {"RKD", "R2", "2026-05-05 00:00:00", m({{"BMBM", "01"}, {"DWMC", "甲供"}}), {m({{"SL", 1}, {"DJ", 5}, {"JE", 5}})}});
    insertDoc(*c, {"RKD", "R3", "2026-05-03 10:00:00", m({{"BMBM", "01"}, {"DWMC", "乙供"}, {"SH", "F"}}), {m({{"SL", 1}})}});
    insertDoc(*c, {"THD", "H1", "2026-05-04 10:00:00", m({{"BMBM", "01"}, {"DWMC", "甲供"}}), {m({{"SL", 1}})}});
    const business::SqlCondition q = queries::goodsRecordsSql(*c, false, QStringLiteral("%"), QStringLiteral("G1"), QDate(2026, 5, 1),
                                                              QDate(2026, 5, 4), QStringLiteral("admin"), QString());
    QStringList ids;
    db::Rows r = c->query(q.text, q.params);
    while (r.next())
        ids << r.text(QStringLiteral("ID"));
    EXPECT_EQ(ids, QStringList{QStringLiteral("R1")});

    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("admin");
    queries::TFormCX_GHS suppliers(nullptr, QStringLiteral("G1"), QStringLiteral("毛巾"));
    // Three receipts give two rows, because R1 and R2 share the supplier 甲供. R2 counts here
    // although it lies outside the dates used above: this window is given no period.
    EXPECT_EQ(suppliers.rows().rowCount(), 2) << "an unaudited receipt names its supplier too";
    EXPECT_EQ(suppliers.windowTitle(), QStringLiteral("供货商 - 毛巾"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Drilldowns, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
