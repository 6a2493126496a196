// Eight counters on one PostgreSQL account set audit and unaudit, at
// random, twelve receipts of one purchase order whose goods stand in
// opposite line orders. Afterwards the order's arrivals, the stock and the
// supplier's payable are exactly the sums over the stored audited receipts,
// every lost race was the conflict text and no deadlock reached a counter.
#include "PurchaseFixture.h"
#include "stock/CG_DHDService.h"
#include "stock/CG_RKDService.h"

#include "testing/CounterRuns.h"
#include <map>

namespace {

class ReceiptRace : public PurchaseFixture<ReceiptRace> {};

TEST_P(ReceiptRace, ArrivalsStockAndPayableFollowTheAuditedReceipts)
{
    c->exec(QStringLiteral("insert into BM_SP(BM,MC,LB,PRICE,JHJ,QY_FLAG) values('G1','一','01',10,5,'T'),"
                           "('G2','二','01',20,9,'T'),('G3','三','01',30,14,'T'),('G4','四','01',40,21,'T')"));
    const QStringList goods{QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G3"), QStringLiteral("G4")};
    auto order = open<stock::PurchaseOrderService>(QStringLiteral("DHD-R"));
    fillHeader(*order);
    for (int g = 0; g < goods.size(); ++g)
        setLine(*order, g, goods[g], 1000, 5 + g);
    ASSERT_TRUE(order->save().saved());
    order->audit();

    QStringList receipts;
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("RKD-R%1").arg(i, 2, 10, QLatin1Char('0'));
        auto r = open<stock::PurchaseReceiptService>(id);
        fillHeader(*r);
        r->header().setValue(0, "ID_DHD", QStringLiteral("DHD-R"));
        for (int n = 0; n < goods.size(); ++n) {
            // Even receipts list the goods forwards, odd ones backwards.
            const int g = i % 2 == 0 ? n : int(goods.size()) - 1 - n;
            setLine(*r, n, goods[g], 1 + (i + g) % 4, 4 + g + (i % 3) * 0.25);
        }
        r->setPaidNow(i % 3 == 0 ? 10 : 0);
        ASSERT_TRUE(r->save().saved());
        receipts << id;
    }

    constexpr int kCounters = 8, kRounds = 200;
    const auto [ok, conflicts] =
        rtest::runCounters(QStringLiteral(RAVELO_RECEIPT_WORKER), set->params(), kCounters, 7000, kRounds, receipts);
    EXPECT_GT(ok, kCounters * kRounds / 4);
    EXPECT_GT(conflicts, 0) << "the counters did meet on one receipt";
    std::printf("receipt race: %d done, %d conflicts\n", ok, conflicts);

    std::map<QString, double> qty, value;
    db::Rows lines = c->query(QStringLiteral("select M.SPBM,M.SL,M.JE from RKD_MX M join RKD_ZB Z on Z.ID=M.ID where Z.SH='T'"));
    while (lines.next()) {
        qty[lines.value(0).toString()] += lines.value(1).toDouble();
        value[lines.value(0).toString()] += lines.value(2).toDouble();
    }
    for (const QString &g : goods) {
        SCOPED_TRACE(g.toStdString());
        const auto s = stock(QStringLiteral("01"), g);
        EXPECT_NEAR(s[0], qty[g], 1e-9);
        EXPECT_NEAR(s[1], value[g], 1e-6);
        db::Rows a = c->query(QStringLiteral("select SL,YDSL,WDSL from DHD_MX where ID='DHD-R' and SPBM=?"), {g});
        ASSERT_TRUE(a.next());
        EXPECT_NEAR(a.value(1).toDouble(), qty[g], 1e-9);
        EXPECT_NEAR(a.value(1).toDouble() + a.value(2).toDouble(), a.value(0).toDouble(), 1e-9);
    }
    const double open = scalar(QStringLiteral("select COALESCE(SUM(WJS),0) from RKD_ZB where SH='T'"));
    EXPECT_NEAR(balance(QStringLiteral("S1"), "YINFYE"), open, 1e-6);
    EXPECT_NEAR(balance(QStringLiteral("S1"), "WLYE"), -open, 1e-6);
}

// Several processes on one server.
INSTANTIATE_TEST_SUITE_P(Kinds, ReceiptRace, ::testing::Values(db::Kind::PostgreSQL), rtest::kindName);

} // namespace
