// The sales order's service: the header checks, the advance row, the audit
// booking the advance to the customer's YUSYE, the unaudit guards read from
// the stored order, delete, and copying lines from another order.
#include "OrderFixture.h"
#include "core/PartnerPosting.h"
#include "sales/XS_DHDService.h"

#include <gtest/gtest.h>

namespace {

// newOrder() gives a service with a fresh order, fill() makes it complete enough to be saved, and
// reopen() loads the stored order into a second service. Two services on one number stand for two
// windows, each with its own copy of the order, and the tests for stale data rest on that.
class SalesOrder : public OrderFixture<SalesOrder> {
protected:
    // The header is opened before the rest, and startNew() comes last because it works on the
    // opened sets. It also leaves a first, empty line, which fill() writes into as row 0.
    std::unique_ptr<sales::SalesOrderService> newOrder(const QString &number = QStringLiteral("XDD1"))
    {
        auto s = std::make_unique<sales::SalesOrderService>(session);
        s->openHeader(number);
        s->openRest();
        s->startNew(number);
        return s;
    }
    // Customer C1, department 01, handler 0007, cash; one line of T1.
    void fill(sales::SalesOrderService &s, double advance)
    {
        db::Dataset &h = s.header();
        h.setValue(0, "DWBM", QStringLiteral("C1"));
        h.setValue(0, "BMBM", QStringLiteral("01"));
        h.setValue(0, "JBRBM", QStringLiteral("0007"));
        s.setSettlementMethod(QStringLiteral("1"));
        s.setAdvance(advance);
        db::Dataset &l = *s.lines();
        l.setValue(0, "SPBM", QStringLiteral("T1"));
        l.setValue(0, "SPMC", QStringLiteral("铅笔"));
        l.setValue(0, "PRICE", 10);
        l.setValue(0, "SL", 3);
        l.setValue(0, "ZK", 100);
        // The amounts of the line are worked out here from the values set above: 10 * 3 at 100
        // percent gives 30. The field name tells which entry changed last, so price, quantity and
        // discount have to be in place before.
        s.recalcLine(QStringLiteral("ZK"), 0);
    }
    std::unique_ptr<sales::SalesOrderService> reopen(const QString &number)
    {
        auto s = std::make_unique<sales::SalesOrderService>(session);
        s->openHeader(number);
        s->openRest();
        return s;
    }
};

TEST_P(SalesOrder, HeaderFieldsAreAskedForInOrder)
{
    auto s = newOrder();
    db::Dataset &h = s->header();
    // The method is emptied so that it is asked for as well, while the line below is complete, so
    // that a refusal can only concern the header.
    h.setValue(0, "JSFSBM", QString());
    s->lines()->setValue(0, "SPBM", QStringLiteral("T1"));
    s->lines()->setValue(0, "SL", 1);
    const std::pair<const char *, const char *> steps[] = {
        {"DWBM", "客户"}, {"BMBM", "部门"}, {"JBRBM", "经办人"}, {"JSFSBM", "结算方式"}};
    for (const auto &[field, caption] : steps) {
        const auto r = s->save();
        // An assertion, because the refusal is dereferenced right after it.
        ASSERT_TRUE(r.refusal);
        EXPECT_EQ(r.refusal->text, QStringLiteral("请先填写[%1]！").arg(QString::fromUtf8(caption)));
        EXPECT_EQ(r.refusal->field, QString::fromLatin1(field));
        // Fills the field just asked for, so that the next save gets as far as the next one.
        h.setValue(0, QString::fromLatin1(field), QStringLiteral("1"));
    }
    // With the header complete the check reaches the lines, and a quantity of 0 counts as missing.
    s->lines()->setValue(0, "SL", 0);
    EXPECT_EQ(s->save().refusal->text, business::texts::missingQuantity(QStringLiteral("数量")));
}

TEST_P(SalesOrder, AdvanceRowFollowsMethodAndAdvance)
{
    auto s = newOrder();
    db::Dataset &js = *s->settlement();
    EXPECT_EQ(js.rowCount(), 0) << "no default method on this machine";
    fill(*s, 300);
    ASSERT_EQ(js.rowCount(), 1);
    EXPECT_EQ(js.value(0, "XH").toInt(), 1);
    EXPECT_EQ(js.value(0, "MC").toString(), QStringLiteral("现金"));
    EXPECT_EQ(js.value(0, "KMBM").toString(), QStringLiteral("1001"));
    EXPECT_DOUBLE_EQ(js.value(0, "JSJE").toDouble(), 300);
    // Changing method and advance must rewrite the existing row and not add a second one.
    s->setSettlementMethod(QStringLiteral("2"));
    s->setAdvance(250);
    ASSERT_EQ(js.rowCount(), 1) << "one advance row per order";
    EXPECT_EQ(js.value(0, "MC").toString(), QStringLiteral("银行存款"));
    EXPECT_DOUBLE_EQ(js.value(0, "JSJE").toDouble(), 250);
    EXPECT_EQ(s->header().value(0, "JSFSMC").toString(), QStringLiteral("银行存款"));
    // The order total is that of its lines, 10 * 3; the advance does not change it.
    EXPECT_DOUBLE_EQ(s->header().value(0, "ZJE").toDouble(), 30);
}

TEST_P(SalesOrder, AuditBooksTheAdvanceAndUnauditNeedsItUntouched)
{
    auto s = newOrder();
    fill(*s, 300);
    ASSERT_TRUE(s->save().saved());
    s->audit();
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 300);
    // The advance raises YUSYE and lowers WLYE by the same 300.
    EXPECT_DOUBLE_EQ(balance("C1", "WLYE"), -300);
    EXPECT_DOUBLE_EQ(s->headerValue("WJS").toDouble(), 300);
    EXPECT_EQ(s->headerValue("SHR").toString(), QStringLiteral("张三"));

    // A settlement took 100 of the advance after this window read the order.
    c->exec(QStringLiteral("update XDD_ZB set EJS=100,WJS=200 where ID='XDD1'"));
    try {
        s->unaudit();
        FAIL() << "unaudited a settled order";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), business::texts::laterSettlement());
    }
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 300);
    // Takes the settlement back first, so that the booking number in PZH is the one remaining
    // reason to refuse.
    c->exec(QStringLiteral("update XDD_ZB set EJS=0,WJS=300,PZH='记-1' where ID='XDD1'"));
    try {
        s->unaudit();
        FAIL() << "unaudited a booked order";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), business::texts::bookedNoUnaudit());
    }
    c->exec(QStringLiteral("update XDD_ZB set PZH=null where ID='XDD1'"));
    s->unaudit();
    EXPECT_FALSE(s->isAudited());
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 0);
    EXPECT_DOUBLE_EQ(balance("C1", "WLYE"), 0);

    // Two windows on one order: the second audit finds it audited and books nothing twice.
    auto other = reopen(QStringLiteral("XDD1"));
    s->audit();
    EXPECT_THROW(other->audit(), db::ConflictError);
    // Still 300 and not 600: the failed audit booked nothing.
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 300);
}

TEST_P(SalesOrder, OrderWithoutAdvanceLeavesTheCustomerAlone)
{
    auto s = newOrder();
    fill(*s, 0);
    ASSERT_TRUE(s->save().saved());
    s->audit();
    // Without an advance the open amount stays null, not 0.
    EXPECT_TRUE(s->headerValue("WJS").isNull());
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 0);
    s->unaudit();
    EXPECT_FALSE(s->isAudited());
}

TEST_P(SalesOrder, DeleteTakesTheAdvanceRowAndAStaleWindowCannotDelete)
{
    auto s = newOrder();
    fill(*s, 50);
    ASSERT_TRUE(s->save().saved());
    // Read before the audit, so this window believes the order can still be deleted.
    auto stale = reopen(QStringLiteral("XDD1"));
    s->audit();
    EXPECT_THROW(stale->remove(), db::ConflictError) << "the stored order is audited";
    s->unaudit();
    s->remove();
    // Counts whole tables, so the test relies on no other order being stored.
    for (const char *t : {"XDD_ZB", "XDD_MX", "XDD_JS"})
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(t))).toInt(), 0) << t;
    // The same number is used again: an advance row left behind by the delete would turn up in the
    // new order.
    auto again = newOrder();
    EXPECT_EQ(again->settlement()->rowCount(), 0);
}

TEST_P(SalesOrder, CopiedLinesKeepTheirPricesAndTakeTodaysStock)
{
    addOrder(QStringLiteral("SRC"), {{QStringLiteral("T1"), 4, 1.0, 8.5}, {QStringLiteral("T2"), 2, 0.0, 18}});
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','T1',7,70,10)"));
    auto s = newOrder();
    // Returns the number of lines copied; the department is the one whose stock is filled in.
    EXPECT_EQ(s->copyLinesFrom(QStringLiteral("SRC"), QStringLiteral("01")), 2);
    db::Dataset &l = *s->lines();
    ASSERT_EQ(l.rowCount(), 2) << "the empty first line is used";
    EXPECT_DOUBLE_EQ(l.value(0, "DJ").toDouble(), 8.5);
    EXPECT_DOUBLE_EQ(l.value(0, "KCSL").toDouble(), 7);
    EXPECT_DOUBLE_EQ(l.value(1, "KCSL").toDouble(), 0) << "no stock row";
    // 34 + 36 = 70, so the header total is brought up to date by the copying itself.
    EXPECT_DOUBLE_EQ(s->header().value(0, "ZJE").toDouble(), 4 * 8.5 + 2 * 18);
    EXPECT_DOUBLE_EQ(sales::orderStock(*c, QStringLiteral("01"), QStringLiteral("T3")), 0);
}

ORDER_KINDS(SalesOrder);

} // namespace
