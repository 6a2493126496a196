// The sales ticket and return services: tender and settlement rows, the
// single-unit save, the audit posting stock, receivable, member totals and
// coupons, the card rule, the below-cost refusal, and unaudit restoring all.
#include "sales/XS_XSDService.h"
#include "core/PartnerPosting.h"
#include "TicketFixture.h"
#include "business/AssignJEForm.h"
#include "platform/db/Dataset.h"

#include <functional>
#include <gtest/gtest.h>

using sales::GoodsMode;
using sales::SalesBillService;

namespace {

// Drives SalesBillService without a window and checks its effect in the database as well as in the
// service's own datasets. A test usually builds a bill with newBill, sets method and tender,
// saves, audits, and reads stock rows from KC_KCDTB and partner balances from BM_WLDW through the
// helpers. The expected numbers rest on the fixture's starting stock of 10 pieces worth 50 for S1
// to S3, an average cost of 5. Retail prices are 10, 20 and 30. Refusals are checked twice: by the
// text or exception, and by the stored rows staying as they were.
class TicketServiceTest : public TicketFixture<TicketServiceTest> {
protected:
    // A new bill of the customer with one of each goods by barcode.
    std::unique_ptr<SalesBillService> newBill(const char *customer, bool isReturn = false, int goods = 3)
    {
        // The order matters: the header is opened under the new number, where no stored bill is
        // expected, then the rest is opened, and startNew fills the bill after that. The caller
        // gets an unsaved bill.
        auto s = std::make_unique<SalesBillService>(session, isReturn);
        const QString number = s->newNumber();
        EXPECT_FALSE(s->openHeader(number));
        s->openRest();
        s->startNew(number);
        // A fixed date keeps the bill independent of the day the tests run.
        s->header().setValue(0, "RQ", QDateTime(QDate(2026, 5, 4), QTime(9, 30)));
        auto found = s->findCustomers(QString::fromLatin1(customer), false);
        EXPECT_EQ(found.size(), 1u);
        s->takeCustomer(found.front());
        // Taking the customer may already have chosen a method, as M1 does with its card method 3.
        // Method 1 is the fallback for a customer that brings none, so a test that needs cash for
        // M1 sets it itself.
        if (s->headerValue(QStringLiteral("JSFSBM")).toString().isEmpty())
            s->setMethod(QStringLiteral("1"));
        // addGoods takes the current row and returns the row it filled, which is handed on to the
        // next call.
        int row = 0;
        for (int i = 1; i <= goods; ++i) {
            auto g = s->findGoods(QStringLiteral("880000000000%1").arg(i), GoodsMode::Barcode);
            EXPECT_EQ(g.size(), 1u);
            row = s->addGoods(g.front(), GoodsMode::Barcode, row);
        }
        return s;
    }
    double stock(const char *goods, const char *column = "KCSL")
    {
        // A column name cannot be a bound parameter, so it is put into the SQL text; the callers
        // pass literals. The goods code is bound.
        return c->scalar(QStringLiteral("select %1 from KC_KCDTB where BMBM='01' and SPBM=?").arg(QLatin1String(column)),
                         {QString::fromLatin1(goods)})
            .toDouble();
    }
    double partner(const char *code, const char *column)
    {
        // Built like stock: the column goes into the text and the partner code is bound.
        return c->scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QLatin1String(column)),
                         {QString::fromLatin1(code)})
            .toDouble();
    }
    // A header field that is still null reads as 0 here, so a check for 0 does not tell the two
    // apart.
    double hv(SalesBillService &s, const char *column) { return s.headerValue(QLatin1String(column)).toDouble(); }
};

// Walks one unsaved bill through several methods and tenders. The bill is reused, so each case
// also shows that setMethod and tenderText replace what the case before left in the header and the
// settlement rows.
TEST_P(TicketServiceTest, TenderChangeAndOpenAmount)
{
    auto s = newBill("K1"); // 10 + 20 + 30 retail
    EXPECT_DOUBLE_EQ(hv(*s, "ZJE"), 60);
    // Setting the dataset value alone does not recalculate; amountsChanged does, giving 60 - 4.5 =
    // 55.5.
    s->header().setValue(0, "TJE", 4.5);
    s->amountsChanged();
    EXPECT_DOUBLE_EQ(hv(*s, "YJS"), 55.5);
    struct Case {
        const char *method; // 1 cash, 2 bank
        double sk;
        bool refused;
        double XJS, ZL, WJS;
    };
    // Against 55.5 due, 60 in cash settles 55.5 and gives 4.5 back, while 60 by bank is refused
    // because that method gives no change. 50 by bank leaves 5.5 open, and a tender of 0 leaves
    // the whole 55.5 open.
    const Case cases[] = {{"1", 60, false, 55.5, 4.5, 0}, {"2", 60, true, 0, 0, 0}, {"2", 50, false, 50, 0, 5.5},
                          {"1", 0, false, 0, 0, 55.5}};
    for (const Case &k : cases) {
        s->setMethod(QString::fromLatin1(k.method));
        const QString refusal = s->tenderText(k.sk);
        EXPECT_EQ(refusal.isEmpty(), !k.refused) << k.method << " " << k.sk;
        // The zeros in a refused case are placeholders; the header amounts are not compared after
        // a refusal.
        if (k.refused) {
            EXPECT_EQ(refusal, sales::texts::tenderAboveAmount());
            continue;
        }
        EXPECT_DOUBLE_EQ(hv(*s, "XJS"), k.XJS);
        EXPECT_DOUBLE_EQ(hv(*s, "EJS"), k.XJS);
        EXPECT_DOUBLE_EQ(hv(*s, "ZL"), k.ZL);
        EXPECT_DOUBLE_EQ(hv(*s, "WJS"), k.WJS);
        // The single row keeps both figures: for the first case SK is the 60 handed over and JSJE
        // the 55.5 that settles the bill.
        db::Dataset &rows = *s->settlement();
        ASSERT_EQ(rows.rowCount(), 1);
        EXPECT_DOUBLE_EQ(rows.value(0, "SK").toDouble(), k.sk);
        EXPECT_DOUBLE_EQ(rows.value(0, "JSJE").toDouble(), k.XJS);
    }
    // A line change after a tender sets the tender back to 0.
    s->setMethod(QStringLiteral("1"));
    // The open amount becomes 65.5: two pieces of S1 make the goods 20 + 20 + 30 = 70, less the
    // reduction of 4.5, with the tender of 20 no longer counted.
    s->tenderText(20);
    s->lines()->setValue(0, "SL", 2);
    s->lineChanged(0, QStringLiteral("SL"));
    EXPECT_DOUBLE_EQ(hv(*s, "SK"), 0);
    EXPECT_DOUBLE_EQ(hv(*s, "WJS"), 65.5);
    // The several-methods kind takes no typed tender.
    s->setMethod(QStringLiteral("8"));
    EXPECT_EQ(s->tenderText(10), sales::texts::tenderWithSeveral());
    EXPECT_EQ(s->settlement()->rowCount(), 7); // every enabled method but itself
}

// Covers the whole cycle of a member's ticket: a split payment, the save, one audit that moves
// stock and member figures, and an unaudit that has to bring each of them back to its start.
TEST_P(TicketServiceTest, AuditPostsAndUnauditRestores)
{
    auto s = newBill("M1"); // member at 90% of the member price: 7.2 + 14.4 + 21.6
    EXPECT_DOUBLE_EQ(hv(*s, "ZJE"), 43.2);
    // part cash, part bank through the several-methods rows
    s->setMethod(QStringLiteral("8"));
    // Rows are found by their method code, so the test does not depend on the order in which the
    // methods are listed.
    db::Dataset &rows = *s->settlement();
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString bm = rows.value(r, "BM").toString();
        if (bm == QLatin1String("1"))
            rows.setValue(r, "JSJE", 20), rows.setValue(r, "SK", 20);
        if (bm == QLatin1String("2"))
            rows.setValue(r, "JSJE", 15), rows.setValue(r, "SK", 15);
    }
    // tenderText refuses this kind of method, so the header sums are written by hand to agree with
    // the rows: 20 + 15 = 35 paid, and 43.2 - 35 = 8.2 open.
    s->header().setValue(0, "SK", 35), s->header().setValue(0, "XJS", 35), s->header().setValue(0, "EJS", 35);
    s->header().setValue(0, "WJS", 8.2);
    ASSERT_TRUE(s->save().saved());
    const QString id = s->number();
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from XSD_MX where ID=?"), {id}).toInt(), 3);
    // Rows without an amount are filtered out, leaving the cash and the bank row.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from XSD_JS where ID=? and JSJE<>0"), {id}).toInt(), 2);
    EXPECT_DOUBLE_EQ(hv(*s, "BCJF"), 43.2);

    s->audit();
    EXPECT_TRUE(s->isAudited());
    // One piece of each goods leaves at the average cost of 5: S1 goes from 10 to 9 pieces, and
    // the value of S3 from 50 to 45. The open 8.2 becomes the member's receivable, while the
    // totals take the full 43.2.
    EXPECT_DOUBLE_EQ(stock("S1"), 9);
    EXPECT_DOUBLE_EQ(stock("S3", "KCJE"), 45);
    EXPECT_DOUBLE_EQ(partner("M1", "YINSYE"), 8.2);
    EXPECT_DOUBLE_EQ(partner("M1", "LJXF"), 43.2);
    EXPECT_DOUBLE_EQ(partner("M1", "LJJF"), 43.2);
    EXPECT_THROW(s->audit(), std::exception); // audited once only

    s->unaudit();
    EXPECT_FALSE(s->isAudited());
    // Quantity, value and average cost are checked together, since a reversal at another cost
    // could restore the pieces but not the 50 or the 5.
    for (const char *g : {"S1", "S2", "S3"}) {
        EXPECT_DOUBLE_EQ(stock(g), 10);
        EXPECT_DOUBLE_EQ(stock(g, "KCJE"), 50);
        EXPECT_DOUBLE_EQ(stock(g, "CBJJ"), 5);
    }
    EXPECT_DOUBLE_EQ(partner("M1", "YINSYE"), 0);
    EXPECT_DOUBLE_EQ(partner("M1", "LJXF"), 0);
    EXPECT_DOUBLE_EQ(partner("M1", "LJJF"), 0);
}

// An unaudit is refused once the stored bill carries more settled money than it had at the audit,
// because undoing the posting would leave that later payment without its bill.
TEST_P(TicketServiceTest, LaterSettlementKeepsTheTicketAudited)
{
    auto s = newBill("K1", false, 1);
    ASSERT_TRUE(s->save().saved());
    s->audit();
    // Written straight to the table in place of a later settlement. The bill was saved without a
    // tender, so the 5 cannot have come from the ticket itself.
    c->exec(QStringLiteral("update XSD_ZB set EJS=5 where ID=?"), {s->number()});
    try {
        // A try block is used where the message matters, as EXPECT_THROW checks the type alone.
        // FAIL returns from the test if nothing is thrown.
        s->unaudit();
        FAIL() << "unaudited after a later settlement";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), business::texts::laterSettlement());
    }
    EXPECT_DOUBLE_EQ(stock("S1"), 9);
    EXPECT_TRUE(s->isAudited());
}

// A second window on the same bill: what the stale one does is refused with
// the conflict text, and stock and balances follow the stored audited bill.
TEST_P(TicketServiceTest, StaleWindowPostsNothing)
{
    // Turns the outcome into text, so a call that wrongly succeeds shows up as "no conflict" in
    // the comparison. Exceptions of other types pass through and fail the test.
    const auto conflict = [](const std::function<void()> &act) {
        try {
            act();
        } catch (const db::ConflictError &e) {
            return e.message();
        }
        return QStringLiteral("no conflict");
    };
    // ASSERT_TRUE returns from this lambda and not from the test, which is why the lambda has to
    // return void.
    const auto setQuantity = [](SalesBillService &w, double qty) {
        w.lines()->setValue(0, "SL", qty);
        w.lineChanged(0, QStringLiteral("SL"));
        ASSERT_TRUE(w.save().saved());
    };
    // Both kinds run through the same steps on the same goods and customer. This works because
    // each round ends with its bill unaudited and removed, back at a stock of 10 and a balance of
    // 0.
    for (const bool isReturn : {false, true}) {
        SCOPED_TRACE(isReturn ? "return" : "ticket");
        const char *side = isReturn ? "YINFYE" : "YINSYE";
        const double sign = isReturn ? 1 : -1; // what one piece does to stock
        auto a = newBill("K1", isReturn, 1); // S1 at 10
        setQuantity(*a, 2);
        a->audit();
        // B opens the bill after A's audit, so both copies start out equal; the conflicts come
        // from what B does next.
        auto b = std::make_unique<SalesBillService>(session, isReturn);
        ASSERT_TRUE(b->openHeader(a->number()));
        b->openRest();
        // B unaudits, changes 2 to 5 and audits; A still holds the audited 2.
        b->unaudit();
        setQuantity(*b, 5);
        b->audit();
        EXPECT_EQ(conflict([&] { a->unaudit(); }), db::conflictText());
        // Stock follows B's 5 pieces and not A's 2: 5 left after a ticket, 15 after a return. The
        // balance is 5 pieces at 10.
        EXPECT_DOUBLE_EQ(stock("S1"), 10 + sign * 5);
        EXPECT_DOUBLE_EQ(partner("K1", side), 50);
        // B unaudits and saves 4; A, reopened on the unaudited 5, holds it stale.
        b->unaudit();
        // A has to reload between B's unaudit and B's next save. Otherwise it would still hold an
        // audited copy, and the stale save of an open bill would go untested.
        ASSERT_TRUE(a->openHeader(a->number()));
        a->openRest();
        setQuantity(*b, 4);
        EXPECT_EQ(conflict([&] { a->save(); }), db::conflictText()); // the silent save writes nothing
        EXPECT_EQ(conflict([&] { a->audit(); }), db::conflictText());
        EXPECT_EQ(conflict([&] { a->remove(); }), db::conflictText());
        // The counter's save and post in one unit refuses the stale copy too.
        EXPECT_EQ(conflict([&] { a->saveAndAudit(); }), db::conflictText());
        // The figures are those of the unaudited bill, so none of the refused calls posted a part
        // of its work.
        EXPECT_DOUBLE_EQ(stock("S1"), 10);
        EXPECT_DOUBLE_EQ(partner("K1", side), 0);
        b->audit();
        // B's own copy is current and posts its 4 pieces, at 10 each on the balance.
        EXPECT_DOUBLE_EQ(stock("S1"), 10 + sign * 4);
        EXPECT_DOUBLE_EQ(partner("K1", side), 40);
        EXPECT_EQ(conflict([&] { a->saveAndAudit(); }), db::conflictText()); // audited meanwhile
        EXPECT_DOUBLE_EQ(stock("S1"), 10 + sign * 4);
        b->unaudit();
        EXPECT_DOUBLE_EQ(stock("S1"), 10);
        EXPECT_DOUBLE_EQ(partner("K1", side), 0);
        // Deletes the bill, so the next round starts from the same stored state.
        b->remove();
    }
}

// A code typed over with an unknown one leaves the line without goods but
// with its amount: the save stops there instead of settling that amount.
TEST_P(TicketServiceTest, DroppedLineWithAnAmountIsReported)
{
    // Goods of 10 + 20 + 30 = 60, paid in full by the tender below.
    auto s = newBill("K1", false, 3);
    s->setMethod(QStringLiteral("1"));
    s->tenderText(60);
    // The code is cleared in the dataset and lineChanged is not called, so the second line keeps
    // its amount of 20.
    s->lines()->setValue(1, "SPBM", QString());
    const auto r = s->save();
    ASSERT_TRUE(r.refusal);
    // The text counts lines from 1, hence 2, while the refusal's row is the dataset index 1.
    EXPECT_EQ(r.refusal->text, sales::texts::droppedLineWithAmount(2));
    EXPECT_EQ(r.refusal->row, 1);
    // The refused save left no header behind either.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from XSD_ZB")).toInt(), 0);
    // Emptied, the line is dropped and the amounts follow the kept lines.
    s->lines()->setValue(1, "SL", 0);
    s->lines()->setValue(1, "JE", 0);
    // Quantity and amount were set past the line logic, so the totals have to be recalculated
    // before a new tender: 10 + 30 = 40.
    s->recalcTotals();
    s->tenderText(40);
    ASSERT_TRUE(s->save().saved());
    // The save also took the emptied line out of the open dataset, not just out of what it stored.
    EXPECT_EQ(s->lines()->rowCount(), 2);
    const QString id = s->number();
    for (const char *col : {"ZJE", "YJS", "XJS"})
        EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select %1 from XSD_ZB where ID=?").arg(QLatin1String(col)), {id})
                             .toDouble(),
                         40)
            << col;
    s->audit();
    // The tender covered the 40 in full, so the audit leaves nothing on the customer's balance.
    EXPECT_DOUBLE_EQ(partner("K1", "YINSYE"), 0);
}

// The audit has to notice that the partner row is gone, whichever of its updates would have
// touched that row.
TEST_P(TicketServiceTest, CustomerGoneIsRefused)
{
    for (const char *customer : {"K1", "M1"}) {
        // K1 leaves a receivable to post; M1 pays in full, so only its
        // member totals are posted.
        auto s = newBill(customer, false, 1);
        s->setMethod(QStringLiteral("1"));
        if (QLatin1String(customer) == QLatin1String("M1"))
            s->tenderText(hv(*s, "YJS"));
        ASSERT_TRUE(s->save().saved());
        // Deleted behind the service's back, after the save, so the open bill still names a
        // customer that no longer exists.
        c->exec(QStringLiteral("delete from BM_WLDW where BM=?"), {QString::fromLatin1(customer)});
        try {
            s->audit();
            FAIL() << "audited without its customer";
        } catch (const core::PostingRefused &e) {
            EXPECT_EQ(e.message(), core::missingPartnerText(QString::fromLatin1(customer)));
        }
        // Stock is untouched although the bill had goods to post: the refusal undoes or precedes
        // the whole posting.
        EXPECT_DOUBLE_EQ(stock("S1"), 10);
        EXPECT_FALSE(s->isAudited());
    }
}

// An audit marks a coupon by setting ZT to 1 and writing the bill's number into ID; an unaudit
// clears both. A list of coupons is taken whole or not at all.
TEST_P(TicketServiceTest, CouponsPayOnceEach)
{
    c->exec(QStringLiteral("insert into DJQ_MX(PH,HM,ZT) values('B1','Q1',0)"));
    c->exec(QStringLiteral("insert into DJQ_MX(PH,HM,ZT) values('B1','Q2',0)"));
    c->exec(QStringLiteral("insert into DJQ_MX(PH,HM,ZT) values('B1','Q3',1)"));
    struct Case {
        const char *numbers;
        bool audits;
    };
    // Q9 is not inserted, so the first case has one good and one unknown number. Q3 is already
    // marked as used. The last case pays with two free coupons.
    const Case cases[] = {{"Q1,Q9", false}, {"Q3", false}, {"Q1,Q2", true}};
    for (const Case &k : cases) {
        auto s = newBill("K1", false, 1);
        s->setMethod(QStringLiteral("4"));
        s->settlement()->setValue(0, "JSJE", 10);
        s->settlement()->setValue(0, "PH", QString::fromLatin1(k.numbers));
        ASSERT_TRUE(s->save().saved());
        if (!k.audits) {
            EXPECT_THROW(s->audit(), core::PostingRefused) << k.numbers;
            EXPECT_DOUBLE_EQ(stock("S1"), 10) << k.numbers;
            // The one used coupon is Q3 from the setup, so Q1 was not taken on its own when Q9
            // failed.
            EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DJQ_MX where ZT=1")).toInt(), 1) << k.numbers;
            // The refused bill is saved but unaudited; removing it keeps the next case independent
            // of it.
            s->remove();
            continue;
        }
        s->audit();
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DJQ_MX where ZT=1 and ID=?"), {s->number()}).toInt(), 2);
        s->unaudit();
        // Q1 and Q2 are free again, while Q3, which this bill did not use, stays as it was.
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DJQ_MX where ZT=0")).toInt(), 2);
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DJQ_MX where ID=?"), {s->number()}).toInt(), 0);
    }
}

// A coupon number is one coupon over all batches: a second batch cannot
// hold it, and the coupon pays once.
TEST_P(TicketServiceTest, CouponNumberPaysOnceOverAllBatches)
{
    // Rows under these keys are cleared first, so the inserts below cannot fail on leftovers and
    // the refused insert has one cause.
    c->exec(QStringLiteral("delete from DJQ_ZB where PH in ('B1','B2')"));
    c->exec(QStringLiteral("delete from DJQ_MX where HM='Q1'"));
    c->exec(QStringLiteral("insert into DJQ_ZB(PH,MC,MZ) values('B1','券一',10),('B2','券二',10)"));
    c->exec(QStringLiteral("insert into DJQ_MX(PH,HM,ZT) values('B1','Q1',0)"));
    EXPECT_THROW(c->exec(QStringLiteral("insert into DJQ_MX(PH,HM,ZT) values('B2','Q1',0)")), db::DbError);
    // The lookup is given the number alone and has to bring back the batch that holds it.
    const auto found = business::FindCoupon(*c, QStringLiteral("Q1"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->PH, QLatin1String("B1"));
    auto first = newBill("K1", false, 1);
    first->setMethod(QStringLiteral("4"));
    first->settlement()->setValue(0, "JSJE", 10);
    first->settlement()->setValue(0, "PH", QStringLiteral("Q1"));
    ASSERT_TRUE(first->save().saved());
    first->audit();
    EXPECT_EQ(c->scalar(QStringLiteral("select PH from DJQ_MX where HM='Q1' and ZT=1 and ID=?"), {first->number()}).toString(),
              QLatin1String("B1"));
    // The second bill can name the used coupon and still be saved; the refusal comes with the
    // audit, where the coupon would be marked.
    auto second = newBill("K1", false, 1);
    second->setMethod(QStringLiteral("4"));
    second->settlement()->setValue(0, "JSJE", 10);
    second->settlement()->setValue(0, "PH", QStringLiteral("Q1"));
    ASSERT_TRUE(second->save().saved());
    EXPECT_THROW(second->audit(), core::PostingRefused);
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DJQ_MX where HM='Q1' and ZT=1")).toInt(), 1);
}

// A payment by card needs a card row in use that has not expired, and the cardVerified flag,
// before the audit takes the money from the member's account.
TEST_P(TicketServiceTest, CardPaymentNeedsACardInUse)
{
    auto s = newBill("M1", false, 1);
    EXPECT_EQ(s->headerValue(QStringLiteral("JSFSBM")).toString(), QLatin1String("3")); // the member's card method
    s->tenderText(5);
    ASSERT_TRUE(s->save().saved());
    EXPECT_DOUBLE_EQ(hv(*s, "CZJE"), 5);
    EXPECT_EQ(s->cardForAudit().refusal, sales::texts::noCardInUse());
    EXPECT_THROW(s->audit(), core::PostingRefused); // not verified
    EXPECT_DOUBLE_EQ(stock("S1"), 10);

    // The card's end date lies one day before the ticket's own date. toDb turns the date into the
    // form the database kind in use expects.
    c->exec(QStringLiteral("insert into HY_CARD(CARD,KHBM,STATE,YXQZ,MM) values('C01','M1','在用',?,'secret')"),
            {c->toDb(QDateTime(QDate(2026, 5, 3), QTime()))});
    EXPECT_TRUE(s->cardForAudit().refusal.startsWith(QStringLiteral("该会员卡号已过期！")));
    c->exec(QStringLiteral("update HY_CARD set YXQZ=?"), {c->toDb(QDateTime(QDate(2027, 1, 1), QTime()))});
    // With the end date moved on, the check gives no refusal and hands out the stored password for
    // the caller to compare. It does not set cardVerified, so the test does that itself below.
    const sales::CardCheck card = s->cardForAudit();
    EXPECT_TRUE(card.refusal.isEmpty());
    EXPECT_EQ(card.password, QLatin1String("secret"));
    s->cardVerified = true;
    s->audit();
    // The tender of 5 comes off both balances, 100 - 5 = 95.
    EXPECT_DOUBLE_EQ(partner("M1", "CARD_YE"), 95);
    EXPECT_DOUBLE_EQ(partner("M1", "YUSYE"), 95);
    s->unaudit();
    EXPECT_DOUBLE_EQ(partner("M1", "CARD_YE"), 100);
}

// A price below cost can be saved but not audited by an operator without the right.
TEST_P(TicketServiceTest, BelowCostNeedsTheRight)
{
    // Changed before the service is built: no other rights, and a login that is not admin.
    session.rights.OtherRights.clear();
    session.login.LoginName = QStringLiteral("li");
    auto s = newBill("K1", false, 1);
    // One hundredth below the average cost of 5, so the check has to refuse the first price under
    // the limit.
    s->lines()->setValue(0, "DJ", 4.99);
    s->lineChanged(0, QStringLiteral("DJ"));
    ASSERT_TRUE(s->save().saved());
    try {
        s->audit();
        FAIL() << "audited below cost";
    } catch (const core::PostingRefused &e) {
        // Read under the row's lock, and naming the goods.
        EXPECT_EQ(e.message(), sales::belowCostText() + QStringLiteral("（商品：S1）"));
    }
    EXPECT_DOUBLE_EQ(stock("S1"), 10);
    EXPECT_FALSE(s->isAudited());
}

// A return mirrors a ticket: goods come in, the open amount goes to YINFYE instead of YINSYE, and
// the member's totals go down.
TEST_P(TicketServiceTest, ReturnPostsInboundAndPayable)
{
    auto s = newBill("M1", true, 2); // 7.2 + 14.4, no period discount
    EXPECT_DOUBLE_EQ(hv(*s, "ZJE"), 21.6);
    EXPECT_DOUBLE_EQ(s->lines()->value(0, "CBJJ").toDouble(), 4); // the purchase price
    s->setMethod(QStringLiteral("1"));
    s->tenderText(10);
    // Of the 21.6 to pay back, 10 is paid at once and 11.6 stays open.
    EXPECT_DOUBLE_EQ(hv(*s, "WJS"), 11.6);
    EXPECT_DOUBLE_EQ(s->settlement()->value(0, "JSJE").toDouble(), 10);
    ASSERT_TRUE(s->save().saved());
    s->audit();
    EXPECT_DOUBLE_EQ(stock("S1"), 11);
    // The piece comes in at its line cost of 4 and not at the stock's average of 5, so the value
    // goes from 50 to 54.
    EXPECT_DOUBLE_EQ(stock("S2", "KCJE"), 54);
    EXPECT_DOUBLE_EQ(partner("M1", "YINFYE"), 11.6);
    EXPECT_DOUBLE_EQ(partner("M1", "LJXF"), -21.6);
    s->unaudit();
    EXPECT_DOUBLE_EQ(stock("S1"), 10);
    EXPECT_DOUBLE_EQ(partner("M1", "YINFYE"), 0);

    // Paying back more than owed is refused at saving.
    s->tenderText(30);
    const auto r = s->save();
    ASSERT_TRUE(r.refusal);
    EXPECT_EQ(r.refusal->text, sales::texts::returnPaidAbove());
}

// The points a return gives or takes stop at 0 instead of changing sign when points are exchanged
// for money.
TEST_P(TicketServiceTest, ReturnPointsAreNeverNegative)
{
    auto s = newBill("M1", true, 1);
    // Points to cash larger than the points-earning amount.
    session.options.PointsPerCashUnit = 10;
    s->setMethod(QStringLiteral("7"));
    // 10 in money at 10 points a unit is 100 points, far above what a bill of 7.2 could balance.
    s->settlement()->setValue(0, "JSJE", 10);
    ASSERT_TRUE(s->save().saved());
    EXPECT_DOUBLE_EQ(hv(*s, "DXJF"), 100);
    EXPECT_DOUBLE_EQ(hv(*s, "BCJF"), 0);
}

// The lookup behind the customer field leaves out the partners the operator
// may not see, so a single hidden member is never taken as the customer and
// a match list never opens over hidden rows only.
TEST_P(TicketServiceTest, CustomerLookupLeavesOutPartnersTheOperatorMayNotSee)
{
    // Codes that may already exist are removed, so the inserts below succeed and the set of
    // partners sharing the number is known.
    c->exec(QStringLiteral("delete from BM_WLDW where BM in ('G1','D1')"));
    c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,QY_FLAG) values('G1','供货商丙',1,'T'),('D1','经销商丁',2,'T')"));
    // One shared number for four partners of different kinds lets a single search show which kinds
    // are left out.
    c->exec(QStringLiteral("update BM_WLDW set DH='88776655' where BM in ('M1','K1','G1','D1')"));
    struct Case {
        const char *rights;
        const char *text;
        bool typed;
        QStringList found;
    };
    const QStringList all{QStringLiteral("D1"), QStringLiteral("G1"), QStringLiteral("K1"), QStringLiteral("M1")};
    // K1 and D1 need no right. M1 appears with HY_SEE and G1 with SEE_GHS, and a hidden partner
    // stays out even when its exact code is given.
    const Case cases[] = {
        {"", "M1", false, {}},
        {"", "M1", true, {}},
        {"", "88776655", true, {QStringLiteral("D1"), QStringLiteral("K1")}},
        {"'HY_SEE'", "88776655", true, {QStringLiteral("D1"), QStringLiteral("K1"), QStringLiteral("M1")}},
        {"'SEE_GHS'", "G1", false, {QStringLiteral("G1")}},
        {"'HY_SEE'", "G1", false, {}},
        {"'HY_SEE','SEE_GHS'", "88776655", true, all},
    };
    for (const Case &k : cases) {
        // Set before the service is built, with a fresh service for each case.
        session.rights.OtherRights = QLatin1String(k.rights);
        SalesBillService s(session, false);
        QStringList codes;
        for (const auto &found : s.findCustomers(QLatin1String(k.text), k.typed))
            codes << found.pricing.code;
        // The lists are compared in order, so the result also has to come sorted by code.
        EXPECT_EQ(codes, k.found) << k.rights << " " << k.text;
    }
    // admin sees every kind.
    session.rights.OtherRights.clear();
    session.login.LoginName = QStringLiteral("admin");
    SalesBillService s(session, false);
    EXPECT_EQ(s.findCustomers(QStringLiteral("88776655"), true).size(), 4u);
}

// Each test above runs once per database kind, and kindName puts the kind into the test's name.
INSTANTIATE_TEST_SUITE_P(Kinds, TicketServiceTest, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL),
                         rtest::kindName);

} // namespace
