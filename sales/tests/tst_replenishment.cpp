// The replenishment bill: the shortfall an order leaves, the bill made from
// it, the bill filled by hand, and one bill per order.
#include "OrderFixture.h"
#include "core/PartnerPosting.h"
#include "sales/XS_BHDService.h"

#include <gtest/gtest.h>

namespace {

class Replenishment : public OrderFixture<Replenishment> {
protected:
    // Opens a bill as the order window would. setOrder has to come before startNew, which takes
    // the shortfall lines and the department from the pending order and then forgets it.
    std::unique_ptr<sales::ReplenishmentService> fromOrder(const QString &order)
    {
        auto s = std::make_unique<sales::ReplenishmentService>(session);
        s->setOrder(order, QStringLiteral("0101"));
        const QString number = s->newNumber();
        s->openHeader(number);
        s->openRest();
        s->startNew(number);
        return s;
    }
};

TEST_P(Replenishment, ShortfallTakesTheLinesWhoseStockIsBelowTheOrder)
{
    struct Case {
        double SL;
        QVariant KCSL; // null: the line recorded no stock
        double wanted; // 0: no bill line
    };
    // The wanted quantity is SL less KCSL where that is above zero: 10 with 4 in stock wants 6,
    // while 5 with 5 gives no line. A null stock counts as none, so 3 wants 3.
    const Case cases[] = {
        {10, 4.0, 6}, {5, 5.0, 0}, {3, QVariant(), 3}, {2, 0.0, 2}, {1, 8.0, 0}, {2.5, 1.0, 1.5},
    };
    std::vector<std::tuple<QString, double, QVariant, double>> lines;
    for (const Case &k : cases)
        lines.emplace_back(QStringLiteral("T1"), k.SL, k.KCSL, 3.5);
    addOrder(QStringLiteral("O1"), lines);
    const auto got = sales::orderShortfall(*c, QStringLiteral("O1"));
    // Keeps the order of the cases, because the results are compared by position and must come in
    // the order's line order.
    std::vector<double> want;
    for (const Case &k : cases)
        if (k.wanted > 0)
            want.push_back(k.wanted);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].SL, want[i]) << i;
        EXPECT_DOUBLE_EQ(got[i].DJ, 3.5) << "the order's unit price";
    }
}

TEST_P(Replenishment, BillFromAnOrderIsTheOnlyOneOfTheOrder)
{
    // T1 lacks 10 - 4 = 6, at 9 that is 54. T2 has 5 in stock for 2 ordered and gets no line.
    addOrder(QStringLiteral("O2"), {{QStringLiteral("T1"), 10, 4.0, 9}, {QStringLiteral("T2"), 2, 5.0, 20}});
    auto first = fromOrder(QStringLiteral("O2"));
    // Built before the first is saved, so at this point nothing tells it that the order is taken;
    // only the check at saving can.
    auto second = fromOrder(QStringLiteral("O2"));
    db::Dataset &lines = *first->lines();
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_DOUBLE_EQ(lines.value(0, "SL").toDouble(), 6);
    EXPECT_DOUBLE_EQ(lines.value(0, "JE").toDouble(), 54);
    EXPECT_DOUBLE_EQ(first->header().value(0, "ZJE").toDouble(), 54);
    EXPECT_EQ(first->header().value(0, "BMBM").toString(), QStringLiteral("0101")) << "the order's department";
    EXPECT_EQ(first->header().value(0, "JBRBM").toString(), QStringLiteral("0007"));
    EXPECT_TRUE(first->pendingOrder().isEmpty()) << "the order is forgotten once taken";
    ASSERT_TRUE(first->save().saved());
    EXPECT_EQ(sales::replenishmentOfOrder(*c, QStringLiteral("O2")), first->number());

    // The second window made its bill before the first was saved.
    try {
        // A second bill is refused by an exception from the posting, unlike an incomplete bill,
        // which comes back as a refusal in the result.
        second->save();
        FAIL() << "a second bill of the order was saved";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), sales::orderAlreadyReplenished(QStringLiteral("O2"), first->number()));
    }
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BHD_ZB where ID_XDD='O2'")).toInt(), 1);
    // Saving the first again is no second bill.
    first->lines()->setValue(0, "SL", 7);
    EXPECT_TRUE(first->save().saved());
}

TEST_P(Replenishment, OrderCoveredByStockGivesAnEmptyBillThatDoesNotSave)
{
    addOrder(QStringLiteral("O3"), {{QStringLiteral("T1"), 2, 2.0, 9}});
    auto s = fromOrder(QStringLiteral("O3"));
    EXPECT_EQ(s->lines()->rowCount(), 0);
    const auto r = s->save();
    // Must hold before the refusal is read in the next line.
    ASSERT_TRUE(r.refusal);
    EXPECT_EQ(r.refusal->text, business::texts::noLines());
}

TEST_P(Replenishment, BillByHandStartsEmptyAndItsAuditOnlyMarksIt)
{
    sales::ReplenishmentService s(session);
    const QString number = s.newNumber();
    s.openHeader(number);
    s.openRest();
    s.startNew(number);
    db::Dataset &l = *s.lines();
    // Without an order, the bill starts with one blank line to fill, not with none.
    ASSERT_EQ(l.rowCount(), 1);
    EXPECT_EQ(s.header().value(0, "BMBM").toString(), QStringLiteral("01"));
    EXPECT_TRUE(s.header().value(0, "ID_XDD").toString().isEmpty());
    db::Dataset goods(*c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    goods.load(QStringLiteral("select * from BM_SP where BM='T2'"));
    s.fillLine(0, goods, 0);
    EXPECT_DOUBLE_EQ(l.value(0, "DJ").toDouble(), 20) << "the list price";
    EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 20);
    // Emptied to see the save refused by name of the field; the value put back afterwards lets the
    // same bill save.
    s.header().setValue(0, "JBRBM", QString());
    const auto refused = s.save();
    ASSERT_TRUE(refused.refusal);
    EXPECT_EQ(refused.refusal->text, QStringLiteral("请先填写[经办人]！"));
    s.header().setValue(0, "JBRBM", QStringLiteral("0007"));
    ASSERT_TRUE(s.save().saved());
    s.audit();
    EXPECT_TRUE(s.isAudited());
    // The audit writes no stock: the table is still empty after it.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), 0);
    s.unaudit();
    EXPECT_FALSE(s.isAudited());
}

ORDER_KINDS(Replenishment);

} // namespace
