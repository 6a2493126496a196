// A member's consumption history: the year's documents in order under the
// totals row, a return negative in every sum, the opening balances carried
// in the summaries, and the goods lines of the chosen sale.
#include "LedgerFixture.h"
#include "core/DMForm.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "queries/CX_XFJLForm.h"

#include <QColor>
#include <QLabel>
#include <gtest/gtest.h>

using db::Kind;
using ledgertest::insertDoc;
using ledgertest::m;

namespace {

// Sets up one member, M1, with opening balances and one document of each kind the history reads,
// plus three sales that must stay out. The amounts are small enough to check each total by hand.
class Consumption : public SharedAccountSet<Consumption> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        for (const char *t : {"QCWLD_ZB", "QCWLD_MX", "CZD_ZB", "XSD_ZB", "XSD_MX", "XTD_ZB", "XTD_MX", "DFD_ZB"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        c->exec(QStringLiteral("insert into QCWLD_ZB(ID,RQ,SH) values('Q1','2026-01-01 00:00:00','T')"));
        // The meaning of the three amounts depends on the kind: the spending line reads only WJS
        // (100), while points use all three, 50 earned, 10 redeemed and 40 left.
        const struct {
            int xh;
            const char *kind;
            double yjs, ejs, wjs;
        } opening[] = {{1, "累计消费", 0, 0, 100}, {2, "会员积分", 50, 10, 40}, {3, "会员充值", 200, 50, 150}};
        for (const auto &o : opening)
            c->exec(QStringLiteral("insert into QCWLD_MX(ID,XH,DWBM,KXLX,YJS,EJS,WJS) values('Q1',?,'M1',?,?,?,?)"),
                    {o.xh, QString::fromUtf8(o.kind), o.yjs, o.ejs, o.wjs});
        c->exec(QStringLiteral("insert into CZD_ZB(ID,RQ,DWBM,SH,HJ,BMMC) values('C1','2026-03-01 09:00:00','M1','T',100,'总店')"));
        // A sale of 30 with 20 settled and 10 open; the 20 came off the card, and 3 points were
        // earned.
        insertDoc(*c, {"XSD", "S1", "2026-03-02 10:00:00",
                       m({{"DWBM", "M1"}, {"ZSL", 2}, {"YJS", 30}, {"EJS", 20}, {"WJS", 10}, {"CZJE", 20}, {"BCJF", 3}}),
                       {m({{"SPMC", "毛巾"}, {"SL", 1}, {"JE", 10}}), m({{"SPMC", "牙刷"}, {"SL", 1}, {"JE", 20}})}});
        // S0 falls in the year before, S8 belongs to another member and S9 is not audited.
        insertDoc(*c, {"XSD", "S0", "2025-12-30 10:00:00", m({{"DWBM", "M1"}, {"YJS", 7}}), {}});
        insertDoc(*c, {"XSD", "S8", "2026-03-05 10:00:00", m({{"DWBM", "M2"}, {"YJS", 8}}), {}});
        insertDoc(*c, {"XSD", "S9", "2026-03-05 10:00:00", m({{"DWBM", "M1"}, {"YJS", 9}, {"SH", "F"}}), {}});
        // A return is stored with positive figures; it is the history that turns them negative.
        insertDoc(*c, {"XTD", "T1", "2026-03-03 10:00:00",
                       m({{"DWBM", "M1"}, {"ZSL", 1}, {"YJS", 10}, {"EJS", 10}, {"WJS", 0}, {"CZJE", 5}, {"BCJF", 1}}),
                       {m({{"SPMC", "毛巾"}, {"SL", 1}, {"JE", 10}})}});
        c->exec(QStringLiteral("insert into DFD_ZB(ID,RQ,DWBM,SH,DXJF) values('D1','2026-03-04 09:00:00','M1','T',2)"));
    }
};

TEST_P(Consumption, ReturnsCountNegativelyAndTheOpeningIsCarried)
{
    // Only the year of this date matters for the start: S0 of December 2025 is covered by the
    // opening balances and must not be counted twice.
    queries::Consumption h = queries::consumptionHistory(*c, QStringLiteral("M1"), QDate(2026, 5, 4));
    QStringList ids;
    for (const queries::ConsumptionRow &r : h.rows)
        ids << r.ID;
    EXPECT_EQ(ids, (QStringList{"", "C1", "S1", "T1", "D1"})) << "the totals row stands first";
    const queries::ConsumptionRow &ret = h.rows[3];
    EXPECT_EQ(ret.LX, QStringLiteral("销售退货单"));
    EXPECT_EQ(ret.ZSL, -1.0);
    EXPECT_EQ(ret.YJS, -10.0);
    EXPECT_EQ(ret.CZXF, -5.0);
    EXPECT_EQ(ret.BCJF, -1.0);
    EXPECT_EQ(h.rows[1].CZJE, 100.0);
    EXPECT_EQ(h.rows[2].CZXF, 20.0);
    const queries::ConsumptionRow &t = h.rows[0];
    EXPECT_EQ(t.LX, QStringLiteral("合  计"));
    // The sale less the return: 30 - 10. In the same way the points below are 3 - 1 = 2 and the
    // card spending is 20 - 5 = 15.
    EXPECT_EQ(t.YJS, 20.0);
    EXPECT_EQ(t.WJS, 10.0);
    EXPECT_EQ(t.BCJF, 2.0);
    EXPECT_EQ(t.DXJF, 2.0);
    EXPECT_EQ(t.CZJE, 100.0);
    EXPECT_EQ(t.CZXF, 15.0);
    EXPECT_EQ(h.spendingLine(), QStringLiteral("累计消费：    120.00  (上年结转    100.00 + 本年发生     20.00)"));
    // Earned is 50 + 2 and redeemed 10 + 2. What remains is 40 + (2 - 2), so the year's part is
    // zero although points moved.
    EXPECT_EQ(h.pointsLines(), (QStringList{QStringLiteral("累计积分：     52.00  (上年结转     50.00 + 本年发生      2.00)"),
                                            QStringLiteral("兑现积分：     12.00  (上年结转     10.00 + 本年发生      2.00)"),
                                            QStringLiteral("剩余积分：     40.00  (上年结转     40.00 + 本年发生      0.00)")}));
    // The year adds the recharge of 100 less the net card spending of 15, which is 85 on top of
    // the 150 carried over.
    EXPECT_EQ(h.cardLines().value(2), QStringLiteral("当前余额：    235.00  (上年结转    150.00 + 本年发生     85.00)"));

    // Without an opening document this year everything since the first document counts.
    c->exec(QStringLiteral("update QCWLD_ZB set SH='F'"));
    // The history is read afresh after the opening document lost its audit. S0 now joins the five
    // rows from before and, being the oldest, comes right after the totals.
    h = queries::consumptionHistory(*c, QStringLiteral("M1"), QDate(2026, 5, 4));
    EXPECT_EQ(h.rows.size(), 6u);
    EXPECT_EQ(h.rows[1].ID, QStringLiteral("S0"));
    EXPECT_EQ(h.openingSpending, 0) << "only audited opening lines count";
}

TEST_P(Consumption, WindowShowsTheLinesOfTheChosenSaleOnly)
{
    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("admin");
    dm.Login.ServerDate = QDate(2026, 5, 4);
    queries::TFormCX_XFJL w(nullptr, QStringLiteral("M1"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("客户消费记录"));
    EXPECT_TRUE(w.lbLJXF->text().startsWith(QStringLiteral("累计消费：")));
    // Rows are numbered as in the history, 0 being the totals; viewRow translates that into the
    // grid's own row. Moving the current cell is what makes the window load the goods lines.
    auto moveTo = [&w](int row) { w.DBGridEh1->setCurrentIndex(w.DBGridEh1->model()->index(w.DBGridEh1->viewRow(row), 1)); };
    moveTo(2);
    ASSERT_EQ(w.lines().rowCount(), 2);
    EXPECT_EQ(w.lines().value(1, QStringLiteral("SPMC")).toString(), QStringLiteral("牙刷"));
    moveTo(1);
    EXPECT_EQ(w.lines().rowCount(), 0) << "a recharge has no goods";
    moveTo(3);
    EXPECT_EQ(w.lines().rowCount(), 1);

    // Red marks a document with an open amount, never the totals row (which sums them).
    const struct {
        // Only S1 (row 2) has an open amount, 10. The totals row carries the same 10 and so shows
        // that the colour does not follow from the amount alone.
        int row;
        bool red;
    } rows[] = {{0, false}, {1, false}, {2, true}, {3, false}, {4, false}};
    for (const auto &r : rows) {
        // A cell without a colour of its own gives an invalid variant, hence the check before the
        // colour is read.
        const QVariant fg = w.DBGridEh1->model()->index(w.DBGridEh1->viewRow(r.row), 2).data(Qt::ForegroundRole);
        EXPECT_EQ(fg.isValid() && fg.value<QColor>() == QColor(Qt::red), r.red) << "row " << r.row;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Consumption, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
