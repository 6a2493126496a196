// Eight counters on one PostgreSQL account set, each with two windows on
// every one of 20 tickets and returns, edit, save, audit and unaudit at
// random with stale copies on purpose. Afterwards stock and the customers'
// balances are exactly what the stored audited bills say, and every lost
// race was the conflict text.
#include "sales/XS_XSDService.h"
#include "TicketFixture.h"
#include "testing/CounterRuns.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

// Prepares stock, a second customer and the saved bills, lets runCounters work on them from
// several counters at once, then recomputes what stock and balances should be. The recount reads
// nothing but the stored lines and headers marked audited, so it does not depend on knowing which
// operations won. A lost update, a double posting or a half-undone audit would show as a
// difference between the two. The bills are saved before the counters start, because the counters
// get nothing but their numbers and kinds.
class TicketStress : public TicketFixture<TicketStress> {};

TEST_P(TicketStress, StockAndBalancesFollowTheStoredAuditedBills)
{
    db::Connection &db = *c;
    // 1000 pieces worth 5000 keep the average cost at 5 and leave ample stock for any order of
    // audits. The checks at the end start from these two figures.
    db.exec(QStringLiteral("update KC_KCDTB set KCSL=1000,KCJE=5000 where BMBM='01'"));
    db.exec(QStringLiteral("delete from BM_WLDW where BM='K2'"));
    db.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LLBM,LLR,XYTS,YINSYE,YINFYE,WLYE,QY_FLAG) "
                           "values('K2','客户丙',4,'01','0007',30,0,0,0,'T')"));
    QStringList bills;
    for (int i = 0; i < 20; ++i) {
        // Odd bills are returns, and the customer changes every second bill: 0 and 1 go to K1, 2
        // and 3 to K2. Each customer thus gets five tickets and five returns.
        const bool isReturn = i % 2 == 1;
        sales::SalesBillService s(session, isReturn);
        const QString number = s.newNumber();
        s.openHeader(number);
        s.openRest();
        s.startNew(number);
        s.header().setValue(0, "RQ", QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
        s.takeCustomer(s.findCustomers(i % 4 < 2 ? QStringLiteral("K1") : QStringLiteral("K2"), false).front());
        s.setMethod(QStringLiteral("1"));
        int row = 0;
        for (int g = 1; g <= 3; ++g)
            row = s.addGoods(s.findGoods(QStringLiteral("880000000000%1").arg(g), sales::GoodsMode::Barcode).front(),
                             sales::GoodsMode::Barcode, row);
        ASSERT_TRUE(s.save().saved());
        // The prefix tells the counter which kind of bill the number belongs to, as the two kinds
        // are stored in separate tables.
        bills << (isReturn ? QStringLiteral("XTD:") : QStringLiteral("XSD:")) + s.number();
    }

    constexpr int kCounters = 8, kRounds = 300;
    const auto [ok, conflicts] =
        rtest::runCounters(QStringLiteral(RAVELO_TICKET_WORKER), set->params(), kCounters, 1000, kRounds, bills);
    // At least a fifth of the 8 x 300 = 2400 rounds, more than 480, has to succeed; otherwise the
    // balances could match because hardly anything happened.
    EXPECT_GT(ok, kCounters * kRounds / 5);
    EXPECT_GT(conflicts, 0); // the stale copies did meet
    std::printf("stress: %d done, %d conflicts\n", ok, conflicts);

    // The sums over the stored audited bills.
    std::map<QString, double> qty, value;
    // Reading a key that is missing from these maps gives 0, which is right for goods or customers
    // without an audited bill.
    std::map<QString, double> receivable, payable;
    for (const char *kind : {"XSD", "XTD"}) {
        // A ticket takes goods out of stock and a return brings them in.
        const double sign = QLatin1String(kind) == QLatin1String("XSD") ? -1 : 1;
        // Value is summed from the cost stored on each line, so it has to match what the audit
        // moved even if the average cost shifted between audits.
        db::Rows lines = db.query(QStringLiteral("select m.SPBM,m.SL,m.XSCB from %1_MX m join %1_ZB z on z.ID=m.ID "
                                                 "where z.SH='T'")
                                      .arg(QLatin1String(kind)));
        while (lines.next()) {
            qty[lines.text(QStringLiteral("SPBM"))] += sign * lines.value(QStringLiteral("SL")).toDouble();
            value[lines.text(QStringLiteral("SPBM"))] += sign * lines.value(QStringLiteral("XSCB")).toDouble();
        }
        db::Rows heads = db.query(QStringLiteral("select DWBM,WJS from %1_ZB where SH='T'").arg(QLatin1String(kind)));
        while (heads.next())
            (sign < 0 ? receivable : payable)[heads.text(QStringLiteral("DWBM"))] += heads.value(QStringLiteral("WJS")).toDouble();
    }
    for (int g = 1; g <= 3; ++g) {
        const QString goods = QStringLiteral("S%1").arg(g);
        db::Rows r = db.query(QStringLiteral("select KCSL,KCJE from KC_KCDTB where BMBM='01' and SPBM=?"), {goods});
        ASSERT_TRUE(r.next());
        // Compared with a small tolerance, since sums of doubles depend on the order in which they
        // were added.
        EXPECT_NEAR(r.value(0).toDouble(), 1000 + qty[goods], 1e-6) << goods.toStdString();
        EXPECT_NEAR(r.value(1).toDouble(), 5000 + value[goods], 1e-6) << goods.toStdString();
    }
    for (const char *customer : {"K1", "K2"}) {
        db::Rows r = db.query(QStringLiteral("select YINSYE,YINFYE from BM_WLDW where BM=?"), {QString::fromLatin1(customer)});
        ASSERT_TRUE(r.next());
        EXPECT_NEAR(r.value(0).toDouble(), receivable[QString::fromLatin1(customer)], 1e-6) << customer;
        EXPECT_NEAR(r.value(1).toDouble(), payable[QString::fromLatin1(customer)], 1e-6) << customer;
    }
}

// Runs on PostgreSQL alone, the kind the concurrent counters share.
INSTANTIATE_TEST_SUITE_P(Kinds, TicketStress, ::testing::Values(db::Kind::PostgreSQL), rtest::kindName);

} // namespace
