// The sales order's pricing: the price column from the customer and the
// sales type, the price a new line takes, repricing after a change, and
// the discount cap (member discount, whole-order discount).
#include "OrderFixture.h"
#include "sales/XS_DHDService.h"

#include <gtest/gtest.h>

namespace {

class OrderPricing : public OrderFixture<OrderPricing> {
protected:
    std::unique_ptr<sales::SalesOrderService> order(const QString &salesType = QStringLiteral("零售"))
    {
        auto s = std::make_unique<sales::SalesOrderService>(session);
        s->salesType = salesType;
        s->openHeader(QStringLiteral("P1"));
        s->openRest();
        s->startNew(QStringLiteral("P1"));
        return s;
    }
    void member(const char *priceKind, double discount)
    {
        c->exec(QStringLiteral("update BM_WLDW set SYJG=?,SYZK=? where BM='M1'"), {QString::fromUtf8(priceKind), discount});
    }
    void take(sales::SalesOrderService &s, const QString &partner)
    {
        db::Dataset p(*c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
        p.load(QStringLiteral("select * from BM_WLDW where BM=?"), {partner});
        s.takeCustomer(&p, 0, QStringLiteral("01"), QDate(2026, 5, 4));
    }
    void add(sales::SalesOrderService &s, int row, const QString &goods)
    {
        sales::GoodsQuery q;
        q.text = goods;
        q.mode = sales::GoodsMode::Code;
        q.stockDept = QStringLiteral("01");
        q.requireStock = false;
        const auto found = sales::FindSaleGoods(*c, q);
        ASSERT_EQ(found.size(), 1u);
        db::Dataset &l = *s.lines();
        while (l.rowCount() <= row) {
            const int r = l.appendRow();
            l.setValue(r, "ID", s.number());
            l.setValue(r, "XH", r + 1);
        }
        s.fillLine(row, found[0], QStringLiteral("01"), QDate(2026, 5, 4));
    }
};

TEST_P(OrderPricing, NewLineTakesThePriceOfTheColumnInForce)
{
    struct Case {
        const char *partner, *salesType, *priceKind;
        double memberDiscount;
        const char *goods;
        double DJ, ZK;
    };
    const Case cases[] = {
        {"C1", "零售", "", 0, "T1", 9, 90},          // retail price, no cap
        {"C1", "批发", "", 0, "T1", 8, 80},          // wholesale price
        {"M1", "零售", "会员价", 90, "T1", 7, 70},   // the member's column, its discount does not cap it
        {"M1", "零售", "定价", 90, "T1", 8, 80},     // list price: the goods' member discount under the cap
        {"M1", "零售", "定价", 75, "T1", 7.5, 75},   // the member's discount caps it
        {"M1", "零售", "定价", 0, "T2", 20, 100},    // no discount at all: 100
        {"C1", "零售", "", 0, "T3", 5, 100},         // not discountable: the list price
        {"M1", "零售", "定价", 50, "T3", 5, 100},
    };
    for (const Case &k : cases) {
        member(k.priceKind, k.memberDiscount);
        auto s = order(QString::fromUtf8(k.salesType));
        take(*s, QString::fromLatin1(k.partner));
        add(*s, 0, QString::fromLatin1(k.goods));
        const QString what = QStringLiteral("%1 %2 %3 %4").arg(k.partner, QString::fromUtf8(k.salesType),
                                                               QString::fromUtf8(k.priceKind), k.goods);
        EXPECT_DOUBLE_EQ(s->lines()->value(0, "DJ").toDouble(), k.DJ) << what.toStdString();
        EXPECT_DOUBLE_EQ(s->lines()->value(0, "ZK").toDouble(), k.ZK) << what.toStdString();
        EXPECT_DOUBLE_EQ(s->lines()->value(0, "JE").toDouble(), k.DJ) << what.toStdString();
        EXPECT_DOUBLE_EQ(s->lines()->value(0, "KCSL").toDouble(), 0) << "no stock row";
    }
}

TEST_P(OrderPricing, CustomerAndSalesTypeChangesRepriceEveryLine)
{
    member("定价", 70);
    auto s = order();
    take(*s, QStringLiteral("C1"));
    add(*s, 0, QStringLiteral("T1"));
    add(*s, 1, QStringLiteral("T2"));
    add(*s, 2, QStringLiteral("T3"));
    struct Step {
        const char *partner, *salesType;
        double T1, T2, T3; // DJ of the three lines afterwards
    };
    const Step steps[] = {
        {"C1", "批发", 8, 16, 5},  // 零售 → 批发 for an ordinary customer: PFJ
        {"C1", "零售", 9, 20, 5},  // T2 has no retail price: its list price
        {"M1", "零售", 7, 14, 5},  // member at 定价 under 70: T1 ZK_HY 80 → 70, T2 100 → 70
    };
    for (const Step &k : steps) {
        s->header().setValue(0, "LX", QString::fromUtf8(k.salesType));
        take(*s, QString::fromLatin1(k.partner));
        db::Dataset &l = *s->lines();
        EXPECT_DOUBLE_EQ(l.value(0, "DJ").toDouble(), k.T1) << k.partner << " " << k.salesType;
        EXPECT_DOUBLE_EQ(l.value(1, "DJ").toDouble(), k.T2) << k.partner << " " << k.salesType;
        EXPECT_DOUBLE_EQ(l.value(2, "DJ").toDouble(), k.T3) << k.partner << " " << k.salesType;
    }
    EXPECT_DOUBLE_EQ(s->header().value(0, "ZJE").toDouble(), 7 + 14 + 5);
    EXPECT_DOUBLE_EQ(s->header().value(0, "ZHJ").toDouble(), 10 + 20 + 5);
}

TEST_P(OrderPricing, WholeOrderDiscountCapsTheDiscountableLinesUntilTheNextCustomer)
{
    member("定价", 0);
    auto s = order();
    take(*s, QStringLiteral("M1"));
    add(*s, 0, QStringLiteral("T1"));
    add(*s, 1, QStringLiteral("T3"));
    s->applyWholeDiscount(85);
    db::Dataset &l = *s->lines();
    EXPECT_DOUBLE_EQ(l.value(0, "ZK").toDouble(), 85);
    EXPECT_DOUBLE_EQ(l.value(0, "DJ").toDouble(), 8.5);
    EXPECT_DOUBLE_EQ(l.value(1, "DJ").toDouble(), 5) << "not discountable";
    add(*s, 2, QStringLiteral("T2"));
    EXPECT_DOUBLE_EQ(l.value(2, "ZK").toDouble(), 85) << "the cap holds for new lines";
    // An ordinary customer keeps the cap; a customer lookup sets it back to 100 first.
    take(*s, QStringLiteral("C1"));
    EXPECT_DOUBLE_EQ(s->pricing.cap, 100);
    EXPECT_DOUBLE_EQ(l.value(0, "DJ").toDouble(), 9);
}

ORDER_KINDS(OrderPricing);

} // namespace
