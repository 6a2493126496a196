// Four counters audit and unaudit purchase receipts, sales, transfers and
// advance payments at random on one PostgreSQL account set while this
// process runs the stock analysis and the all-partner statement again and
// again: every run finds the closing stock equal to the stock rows (no
// difference) and the cumulative balances equal to the partners' balances
// read in the same snapshot.
#include "platform/db/Transaction.h"
#include "sales/XS_XSDService.h"
#include "sales/tests/TicketFixture.h"
#include "settlement/JS_ReportRules.h"
#include "stock/CG_RKDService.h"
#include "stock/KC_ReportRules.h"
#include "testing/CounterRuns.h"

#include <gtest/gtest.h>

namespace {

// SetUp brings stock, balances and documents to a state in which they agree, documents() adds the
// bills the counters work on, and checkReports() compares both reports with the stored figures.
// Because everything agrees at the start, a difference found later arises from the posting or from
// the reading during it.
class ReportRace : public TicketFixture<ReportRace> {
protected:
    void SetUp() override
    {
        TicketFixture::SetUp();
        // A skip in the base SetUp ends only that function, so it has to be tested here before the
        // account set is touched.
        if (IsSkipped())
            return;
        // Nothing but this test's documents moves stock or balances.
        QStringList tables{QStringLiteral("QCKCD_ZB"), QStringLiteral("QCKCD_MX"), QStringLiteral("QCWLD_ZB"), QStringLiteral("QCWLD_MX"),
                           QStringLiteral("HXD_ZB"), QStringLiteral("HXD_MX"), QStringLiteral("FKD_JS"), QStringLiteral("FKD_MX"),
                           QStringLiteral("RKD_JS"), QStringLiteral("GG_LSH")};
        // The tables come from the same list of movement kinds that the stock reports' library
        // provides, so a kind added there is emptied here too. Kinds may have an empty table name
        // or share a table; both are passed over.
        for (const stock::MovementKind &k : stock::movementKinds())
            for (const char *t : {k.header, k.lines})
                if (*t && !tables.contains(QLatin1String(t)))
                    tables << QLatin1String(t);
        // Each prefix gives two names, so FKD would give FKD_ZB and FKD_JS, the second of which is
        // already in the list above.
        for (const settlement::MoneyKind &k : settlement::moneyKinds())
            for (const char *suffix : {"_ZB", "_JS"})
                if (!tables.contains(QLatin1String(k.prefix) + QLatin1String(suffix)))
                    tables << QLatin1String(k.prefix) + QLatin1String(suffix);
        for (const QString &t : tables)
            c->exec(QStringLiteral("delete from ") + t);
        // With their documents gone, old balances would have nothing behind them and the statement
        // could not arrive at the same sums.
        c->exec(QStringLiteral("update BM_WLDW set YINSYE=0,YINFYE=0,YUSYE=0,YUFYE=0,WLYE=0"));
        c->exec(QStringLiteral("delete from BM_WLDW where BM='G1'"));
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,YINSYE,YINFYE,YUSYE,YUFYE,WLYE,QY_FLAG) values('G1','供货商甲',1,0,0,0,0,0,'T')"));
        if (c->scalar(QStringLiteral("select count(*) from BM_BM where BM='02'")).toInt() == 0)
            c->exec(QStringLiteral("insert into BM_BM(BM,MC,FL,CC,LX,QY_FLAG) values('02','分店','*',0,'自营','T')"));
        // The stock comes from an audited opening document, at cost 5 throughout.
        c->exec(QStringLiteral("delete from KC_KCDTB"));
        // The date lies before the reports' first day, 2026-05-01, so this stock enters them as
        // opening stock.
        c->exec(QStringLiteral("insert into QCKCD_ZB(ID,RQ,BMBM,SH) values('QC1',?,'01','T')"), {QDateTime(QDate(2026, 1, 1), QTime(0, 0))});
        for (int i = 1; i <= 3; ++i) {
            const QString g = QStringLiteral("S%1").arg(i);
            // The document line and the stock row below must carry the same figures, 1000 pieces
            // for 5000, which is 5000 / 1000 = 5 each. If they differed, the analysis would show a
            // difference before any counter had posted.
            c->exec(QStringLiteral("insert into QCKCD_MX(ID,XH,SPBM,SL,JE) values('QC1',?,?,1000,5000)"), {i, g});
            c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,1000,5000,5)"), {g});
        }
    }

    // Makes three rounds of one receipt, one sale, one transfer and one advance payment, and
    // returns them as kind and number, such as RKD:RKD-0. Receipts and sales are saved through
    // their services; transfers and payments are written straight into the tables, so their totals
    // have to be made consistent by hand.
    QStringList documents()
    {
        QStringList bills;
        const QDateTime day(session.login.ServerDate, QTime(9, 0));
        for (int i = 0; i < 3; ++i) {
            stock::PurchaseReceiptService r(session);
            const QString id = QStringLiteral("RKD-%1").arg(i);
            r.openHeader(id);
            r.openRest();
            r.startNew(id);
            db::Dataset &h = r.header();
            h.setValue(0, "RQ", day);
            h.setValue(0, "DWBM", QStringLiteral("G1"));
            h.setValue(0, "DWMC", QStringLiteral("供货商甲"));
            h.setValue(0, "BMBM", QStringLiteral("01"));
            h.setValue(0, "JBRBM", QStringLiteral("0007"));
            r.setMethod(QStringLiteral("1"));
            db::Dataset &l = *r.lines();
            for (int g = 1; g <= 3; ++g) {
                const int row = l.appendRow();
                l.setValue(row, "ID", id);
                l.setValue(row, "XH", row + 1);
                db::Dataset goods(*c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
                goods.load(QStringLiteral("select * from BM_SP where BM=?"), {QStringLiteral("S%1").arg(g)});
                r.fillLine(row, goods, 0);
                // Gives 1 to 3 pieces: round 0 has 2, 3 and 1 for S1, S2 and S3. Every round adds
                // up to 6 pieces, worth 30 at the price of 5.
                l.setValue(row, "SL", 1 + (i + g) % 3);
                r.lineChanged(row, QStringLiteral("SL"));
                // The price equals the opening cost, so receiving goods leaves the average cost at
                // 5.
                l.setValue(row, "DJ", 5);
                r.lineChanged(row, QStringLiteral("DJ"));
            }
            // Only the first receipt is partly paid at once, 4 out of 30; the other two are left
            // wholly unpaid.
            r.setPaidNow(i == 0 ? 4 : 0);
            EXPECT_TRUE(r.save().saved());
            bills << QStringLiteral("RKD:") + id;

            sales::SalesBillService s(session, false);
            const QString number = s.newNumber();
            s.openHeader(number);
            s.openRest();
            s.startNew(number);
            s.header().setValue(0, "RQ", day);
            // front() needs a result that is not empty, so partner K1 and the three barcodes below
            // must exist in the base fixture's data.
            s.takeCustomer(s.findCustomers(QStringLiteral("K1"), false).front());
            s.setMethod(QStringLiteral("1"));
            int row = 0;
            for (int g = 1; g <= 3; ++g)
                row = s.addGoods(s.findGoods(QStringLiteral("880000000000%1").arg(g), sales::GoodsMode::Barcode).front(),
                                 sales::GoodsMode::Barcode, row);
            EXPECT_TRUE(s.save().saved());
            // The number is read back from the service after saving, so the list names the bill as
            // it was saved.
            bills << QStringLiteral("XSD:") + s.number();

            const QString transfer = QStringLiteral("DBD-%1").arg(i);
            c->exec(QStringLiteral("insert into DBD_ZB(ID,RQ,DCBMBM,DRBMBM,JBRBM,SH,QR,ZDR,SYJG) values(?,?,'01','02','0007','F','F','张三','成本价')"),
                    {transfer, day});
            // Line g moves g pieces at 5, so goods S3 has quantity 3, amount 15 and cost 15, with
            // a difference of 0.
            for (int g = 1; g <= 3; ++g)
                c->exec(QStringLiteral("insert into DBD_MX(ID,XH,SPBM,SPMC,SL,DJ,JE,CBJJ,DBCB,DBCE) values(?,?,?,'商品',?,5,?,5,?,0)"),
                        {transfer, g, QStringLiteral("S%1").arg(g), g, 5 * g, 5 * g});
            bills << QStringLiteral("DBD:") + transfer;

            const QString payment = QStringLiteral("FKD-%1").arg(i);
            // ZJE, WJS and the single FKD_JS row below must carry the same amount, 30 + i, which
            // makes payments of 30, 31 and 32.
            c->exec(QStringLiteral("insert into FKD_ZB(ID,RQ,DWBM,DWMC,BMBM,JBRBM,JSFSBM,SH,ZDR,ZJE,TJE,YSE,YFE,EJS,WJS,BJ) "
                                   "values(?,?,'G1','供货商甲','01','0007','1','F','张三',?,0,0,0,0,?,'T')"),
                    {payment, day, 30 + i, 30 + i});
            c->exec(QStringLiteral("insert into FKD_JS(ID,XH,BM,MC,JSJE) values(?,1,'1','现金',?)"), {payment, 30 + i});
            bills << QStringLiteral("FKD:") + payment;
        }
        return bills;
    }

    // One run of both reports in one snapshot; false after a failure.
    bool checkReports(int &runs)
    {
        business::ReportScope s;
        s.from = QDate(2026, 5, 1);
        s.to = s.businessDate = session.login.ServerDate;
        s.loginName = QStringLiteral("admin");
        s.qtyDecimals = s.priceDecimals = 2;
        business::ReportTable stock, statement;
        stock.setFields(stock::stockAnalysisFields({}));
        stock.setKey(QStringLiteral("SPBM"));
        statement.setFields(settlement::statementFields());
        statement.setKey(QStringLiteral("ID"));
        QString refusal;
        double sums[4] = {};
        // Both reports and the partners' sums have to be read in one snapshot. A posting committed
        // between two of these reads would otherwise appear in one figure and not in the other,
        // and look like an error of the report.
        db::readInSnapshot(*c, [&] {
            EXPECT_TRUE(stock::stockAnalysis(*c, stock, s, refusal));
            EXPECT_TRUE(settlement::statement(*c, statement, s, {QString(), QStringLiteral("admin"), {}}, refusal));
            db::Rows r = c->query(QStringLiteral("select sum(YINSYE),sum(YINFYE),sum(YUSYE),sum(YUFYE) from BM_WLDW"));
            if (r.next())
                for (int i = 0; i < 4; ++i)
                    sums[i] = r.value(i).toDouble();
        });
        // Counted before the comparisons, so that a failure message names the run it belongs to,
        // beginning with 1.
        ++runs;
        for (int r = 0; r < stock.rowCount(); ++r) {
            const QString goods = stock.value(r, QStringLiteral("SPBM")).toString();
            if (goods.isEmpty())
                continue; // the total row
            // Both fields stay null on a row whose closing stock agrees with the stock row, so a
            // value in either one fails the run.
            if (!stock.value(r, QStringLiteral("KCCY")).isNull() || !stock.value(r, QStringLiteral("BZ")).isNull()) {
                ADD_FAILURE() << "run " << runs << " goods " << goods.toStdString() << ": 结存 "
                              << stock.number(r, QStringLiteral("JCSL")) << " against " << stock.number(r, QStringLiteral("KCSL"));
                return false;
            }
        }
        // The cumulative balances stand in the last row in the table's order; rowAt turns that
        // position into the row index that number() takes.
        const int cumulative = statement.rowAt(statement.rowCount() - 1);
        // The order must follow the columns of the select above, since sums[i] is compared with
        // balances[i]: YS_YE with YINSYE, YF_YE with YINFYE, US_YE with YUSYE and UF_YE with
        // YUFYE. The small tolerance allows for rounding in sums of doubles.
        const char *balances[] = {"YS_YE", "YF_YE", "US_YE", "UF_YE"};
        for (int i = 0; i < 4; ++i)
            if (std::abs(statement.number(cumulative, QString::fromLatin1(balances[i])) - sums[i]) > 1e-6) {
                ADD_FAILURE() << "run " << runs << " " << balances[i] << " " << statement.number(cumulative, QString::fromLatin1(balances[i]))
                              << " against the partners' " << sums[i];
                return false;
            }
        return true;
    }
};

TEST_P(ReportRace, AnalysisAndStatementAgreeWithTheRowsWhileCountersPost)
{
    const QStringList bills = documents();
    // Three rounds of four bills; with fewer, the counters would not cover the intended mix.
    ASSERT_EQ(bills.size(), 12);
    int runs = 0;
    bool good = true;
    const auto [ok, conflicts] = rtest::runCounters(QStringLiteral(RAVELO_REPORT_WORKER), set->params(), 4, 3400, 100, bills, 240000,
                                                    [&] {
                                                        // After the first failed run the callback does
                                                        // nothing more, so one difference is reported once
                                                        // and not again on every later call.
                                                        if (good)
                                                            good = checkReports(runs);
                                                    });
    std::printf("report race: %d done, %d conflicts, %d report runs\n", ok, conflicts, runs);
    // More than 200 of the 400 attempts by the four counters must succeed; the rest may be lost to
    // conflicts without failing the test.
    EXPECT_GT(ok, 4 * 100 / 2);
    EXPECT_GT(runs, 2) << "the reports ran while the counters posted";
    // Runs even if an earlier check failed, and with no counter posting any more: a difference
    // here lies in the stored figures and not in the timing of the reads.
    EXPECT_TRUE(checkReports(runs)) << "and once they had ended";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReportRace, ::testing::Values(db::Kind::PostgreSQL), rtest::kindName);

} // namespace
