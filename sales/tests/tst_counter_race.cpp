// Eight counters on one PostgreSQL account set post 100 counter sales each
// (three goods of one department, the member paying by card, coupons and
// cash, every coupon offered to two sales), two of them post the same held
// bills, and the cashier's handover is confirmed meanwhile. Afterwards
// stock, the card balance and the coupons are exactly what the posted
// sales say, and every handover counts exactly the bills stamped with it.
#include "sales/XS_XSDService.h"
#include "TicketFixture.h"
#include "testing/TestAccountSet.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class CounterRace : public TicketFixture<CounterRace> {};

TEST_P(CounterRace, StockCardCouponsAndHandoversFollowThePostedSales)
{
    db::Connection &db = *c;
    for (const char *t : {"JBD_ZB", "JBD_MX", "CZD_ZB", "CZD_JS"})
        db.exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    db.exec(QStringLiteral("update KC_KCDTB set KCSL=10000,KCJE=50000,CBJJ=5 where BMBM='01'"));
    db.exec(QStringLiteral("update BM_WLDW set CARD_YE=100000 where BM='M1'"));
    db.exec(QStringLiteral("update BM_YG set CSJE=0"));
    constexpr int kCounters = 8, kSales = 100, kCoupons = kCounters * kSales / 2;
    for (int j = 0; j < kCoupons; ++j)
        db.exec(QStringLiteral("insert into DJQ_MX(PH,HM,ZT) values('B1',?,0)"), {QStringLiteral("Q%1").arg(j, 4, 10, QLatin1Char('0'))});
    // Ten held bills of cash sales.
    QStringList held;
    for (int i = 0; i < 10; ++i) {
        sales::SalesBillService s(session, false, true);
        s.counterSalesperson = session.login.OperatorCode; // as the window gives a new bill
        const QString number = s.newNumber();
        s.openHeader(number);
        s.openRest();
        s.startNew(number);
        s.takeCustomer(s.findCustomers(QStringLiteral("K1"), false).front());
        s.addGoods(s.findGoods(QStringLiteral("8800000000001"), sales::GoodsMode::Barcode).front(), sales::GoodsMode::Barcode, 0);
        s.setMethod(QStringLiteral("1"));
        s.header().setValue(0, "XJS", s.headerValue(QStringLiteral("YJS")));
        s.header().setValue(0, "EJS", s.headerValue(QStringLiteral("YJS")));
        s.header().setValue(0, "WJS", 0);
        s.settlement()->setValue(0, "JSJE", s.headerValue(QStringLiteral("YJS")));
        const auto saved = s.save();
        ASSERT_TRUE(saved.saved()) << saved.refusal->text.toStdString();
        held << s.number();
    }

    // Sale k = w * 100 + i takes coupon k mod 400: sales k and k + 400 share one.
    std::vector<std::unique_ptr<QProcess>> running;
    auto start = [&](const QStringList &args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(RAVELO_COUNTER_WORKER), QStringList{rtest::pgKeywords(set->params())} + args);
        running.push_back(std::move(p));
    };
    for (int w = 0; w < kCounters; ++w) {
        QStringList coupons;
        for (int i = 0; i < kSales; ++i)
            coupons << QStringLiteral("Q%1").arg((w * kSales + i) % kCoupons, 4, 10, QLatin1Char('0'));
        start({QStringLiteral("sell"), QString::number(kSales), coupons.join(QLatin1Char(',')),
               w < 2 ? held.join(QLatin1Char(',')) : QString()});
    }
    start({QStringLiteral("handover"), QStringLiteral("4"), QString(), QString()});
    int posted = 0, lost = 0;
    for (auto &p : running) {
        ASSERT_TRUE(p->waitForFinished(600000)) << "a counter did not finish";
        EXPECT_EQ(p->exitCode(), 0);
        for (const QByteArray &line : p->readAllStandardOutput().split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            if (text.startsWith(QLatin1String("done "))) {
                posted += text.section(QLatin1Char(' '), 1, 1).toInt();
                lost += text.section(QLatin1Char(' '), 2, 2).toInt();
            } else if (!text.isEmpty()) {
                ADD_FAILURE() << text.toStdString();
            }
        }
    }
    std::printf("counter race: %d posted, %d lost\n", posted, lost);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from XSD_ZB")).toInt(),
              db.scalar(QStringLiteral("select count(distinct ID) from XSD_ZB")).toInt());
    // Every sale keeps its own three lines.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from XSD_ZB z where DWBM='M1' and "
                                       "(select count(*) from XSD_MX m where m.ID=z.ID)<>3"))
                  .toInt(),
              0);

    // Each held bill posted once, by one of the two counters.
    for (const QString &id : held)
        EXPECT_EQ(db.scalar(QStringLiteral("select SH from XSD_ZB where ID=?"), {id}).toString(), QStringLiteral("T"));
    // Stock: the initial quantity less what the posted sales hold.
    for (int g = 1; g <= 3; ++g) {
        const QString goods = QStringLiteral("S%1").arg(g);
        const double sold = db.scalar(QStringLiteral("select coalesce(sum(m.SL),0) from XSD_MX m join XSD_ZB z on z.ID=m.ID "
                                                     "where z.SH='T' and m.SPBM=?"),
                                      {goods})
                                .toDouble();
        EXPECT_NEAR(db.scalar(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM=?"), {goods}).toDouble(),
                    10000 - sold, 1e-6)
            << goods.toStdString();
    }
    const int postedSales = db.scalar(QStringLiteral("select count(*) from XSD_ZB where SH='T' and DWBM='M1'")).toInt();
    EXPECT_EQ(postedSales + 10, posted - 4); // the handover counter counts its handovers
    // Every coupon is taken by at most one sale; half the sales lost theirs.
    EXPECT_EQ(postedSales, kCounters * kSales - (lost - 10));
    EXPECT_NEAR(db.scalar(QStringLiteral("select CARD_YE from BM_WLDW where BM='M1'")).toDouble(),
                100000 - db.scalar(QStringLiteral("select sum(CZJE) from XSD_ZB where SH='T' and DWBM='M1'")).toDouble(), 1e-6);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from DJQ_MX where ZT=1")).toInt(), kCoupons);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from DJQ_MX d where ZT=1 and not exists (select 1 from XSD_ZB z, XSD_JS j "
                                       "where z.ID=d.ID and z.SH='T' and j.ID=z.ID and j.PH=d.HM)"))
                  .toInt(),
              0);
    // Each handover's figures are those of the bills stamped with it.
    struct Handover {
        QString id;
        int SL1;
        double YJS1, XJ1;
    };
    std::vector<Handover> handovers;
    {
        db::Rows r = db.query(QStringLiteral("select ID,SL1,YJS1,XJ1 from JBD_ZB order by ID"));
        while (r.next())
            handovers.push_back({r.text(QStringLiteral("ID")), r.value(1).toInt(), r.value(2).toDouble(), r.value(3).toDouble()});
    }
    for (const Handover &h : handovers) {
        EXPECT_EQ(h.SL1, db.scalar(QStringLiteral("select count(*) from XSD_ZB where ID_JBD=?"), {h.id}).toInt())
            << h.id.toStdString();
        EXPECT_NEAR(h.YJS1, db.scalar(QStringLiteral("select coalesce(sum(YJS),0) from XSD_ZB where ID_JBD=?"), {h.id}).toDouble(),
                    0.005);
        EXPECT_NEAR(h.XJ1,
                    db.scalar(QStringLiteral("select coalesce(sum(j.JSJE),0) from XSD_ZB z,XSD_JS j where z.ID=j.ID and "
                                             "j.LX=0 and z.ID_JBD=?"),
                              {h.id})
                        .toDouble(),
                    0.005);
    }
    EXPECT_EQ(handovers.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CounterRace, ::testing::Values(db::Kind::PostgreSQL), rtest::kindName);

} // namespace
