// The purchase order, receipt and return services on both kinds: one
// order received in part and returned in part, audited and unaudited step
// by step with stock, goods prices, arrivals and the supplier's balances
// checked by hand; the unaudit guards read from the stored bills; the
// reference to an unaudited order; a stale window; the default supplier.
#include "PurchaseFixture.h"
#include "core/PartnerPosting.h"
#include "stock/CG_DHDService.h"
#include "stock/CG_RKDService.h"
#include "stock/CG_THDService.h"

#include <array>

using stock::PurchaseOrderService;
using stock::PurchaseReceiptService;
using stock::PurchaseReturnService;

namespace {

// Runs purchase orders, receipts and returns through save, audit and unaudit, and compares the
// stored stock, prices, arrivals and supplier balances with hand-worked figures. Several services
// are often open at once on the same or on linked bills, as separate windows would be, and the
// tests check that each goes by the stored state and not by its own copy. Direct SQL updates play
// the part of changes made elsewhere. Refusals come in two forms: save() returns one for a header
// check, while broken links and stale copies throw.
class PurchaseDocuments : public PurchaseFixture<PurchaseDocuments> {
protected:
    // Filled by position, so the order of the fields matters to the callers. In the expected
    // values WLYE equals YINSYE + YUFYE - YINFYE, for example 18 + 50 - 83 = -15.
    struct Balances {
        double YINSYE, YUSYE, YINFYE, YUFYE, WLYE;
    };
    Balances balances(const QString &partner)
    {
        return {balance(partner, "YINSYE"), balance(partner, "YUSYE"), balance(partner, "YINFYE"), balance(partner, "YUFYE"),
                balance(partner, "WLYE")};
    }
    void expectBalances(const QString &partner, Balances want)
    {
        const Balances b = balances(partner);
        EXPECT_DOUBLE_EQ(b.YINSYE, want.YINSYE);
        EXPECT_DOUBLE_EQ(b.YUSYE, want.YUSYE);
        EXPECT_DOUBLE_EQ(b.YINFYE, want.YINFYE);
        EXPECT_DOUBLE_EQ(b.YUFYE, want.YUFYE);
        EXPECT_DOUBLE_EQ(b.WLYE, want.WLYE);
    }
    // Looks at department 01 only, the one fillHeader() enters.
    void expectStock(const QString &goods, std::array<double, 3> want)
    {
        const auto s = stock(QStringLiteral("01"), goods);
        EXPECT_DOUBLE_EQ(s[0], want[0]) << goods.toStdString() << " KCSL";
        EXPECT_DOUBLE_EQ(s[1], want[1]) << goods.toStdString() << " KCJE";
        EXPECT_DOUBLE_EQ(s[2], want[2]) << goods.toStdString() << " CBJJ";
    }
    // YDSL and WDSL of the order's line of the goods.
    std::pair<double, double> arrivals(const QString &order, const QString &goods)
    {
        // Reads the first line when the goods appear on the order more than once.
        db::Rows r = c->query(QStringLiteral("select YDSL,WDSL from DHD_MX where ID=? and SPBM=? order by XH"), {order, goods});
        EXPECT_TRUE(r.next());
        return {r.value(0).toDouble(), r.value(1).toDouble()};
    }
    // A failed ASSERT leaves only this helper, so the calling test carries on with an unsaved
    // document after the failure is recorded.
    void saveOk(business::DocumentService &s)
    {
        const auto r = s.save();
        ASSERT_FALSE(r.refusal) << r.refusal->text.toStdString();
    }
    // An audited order of P1 10 at 8 and P2 5 at 15 with the prepayment.
    std::unique_ptr<PurchaseOrderService> auditedOrder(const QString &id, double prepayment)
    {
        // The order comes to 10 × 8 + 5 × 15 = 155. The service is returned still open, so that a
        // test can unaudit the same document later.
        auto o = open<PurchaseOrderService>(id);
        fillHeader(*o);
        setLine(*o, 0, QStringLiteral("P1"), 10, 8);
        setLine(*o, 1, QStringLiteral("P2"), 5, 15);
        o->setPrepayment(prepayment);
        saveOk(*o);
        o->audit();
        return o;
    }
};

TEST_P(PurchaseDocuments, OrderReceivedInPartReturnedAndUnaudited)
{
    // Opening stock of 4 pieces worth 30, so the average cost is 7.5 before anything is received.
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','P1',4,30,7.5)"));
    auto order = auditedOrder(QStringLiteral("DHD1"), 50);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select WJS from DHD_ZB where ID='DHD1'")), 50);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select JSJE from DHD_JS where ID='DHD1' and XH=1")), 50);
    // Auditing the order books only the prepayment as an advance; stock stays as it was.
    expectBalances(QStringLiteral("S1"), {0, 0, 0, 50, 50});
    expectStock(QStringLiteral("P1"), {4, 30, 7.5});

    // Received by reference, one quantity changed, part paid.
    auto receipt = open<PurchaseReceiptService>(QStringLiteral("RKD1"));
    fillHeader(*receipt);
    receipt->copyFromOrder(QStringLiteral("DHD1"), 0);
    ASSERT_EQ(receipt->lines()->rowCount(), 2);
    // Six of the ten ordered pieces arrive. The total becomes 6 × 8 + 5 × 15 = 123, and after
    // paying 40 there remain 83.
    receipt->lines()->setValue(0, "SL", 6);
    receipt->lineChanged(0, QStringLiteral("SL"));
    receipt->setPaidNow(40);
    saveOk(*receipt);
    EXPECT_DOUBLE_EQ(receipt->headerValue("ZJE").toDouble(), 123);
    EXPECT_DOUBLE_EQ(receipt->headerValue("WJS").toDouble(), 83);
    receipt->audit();
    // 4 + 6 = 10 pieces worth 30 + 48 = 78, so the average cost moves from 7.5 to 7.8.
    expectStock(QStringLiteral("P1"), {10, 78, 7.8});
    expectStock(QStringLiteral("P2"), {5, 75, 15});
    // P2 had no purchase price until this audit.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select JHJ from BM_SP where BM='P2'")), 15);
    // Ten ordered, six arrived, four outstanding.
    EXPECT_EQ(arrivals(QStringLiteral("DHD1"), QStringLiteral("P1")), std::make_pair(6.0, 4.0));
    EXPECT_EQ(arrivals(QStringLiteral("DHD1"), QStringLiteral("P2")), std::make_pair(5.0, 0.0));
    // Only the unpaid 83 becomes payable. The advance of 50 is not used up, so the net is 50 - 83
    // = -33.
    expectBalances(QStringLiteral("S1"), {0, 0, 83, 50, -33});
    EXPECT_EQ(c->scalar(QStringLiteral("select DWBM from KC_KCDTB where BMBM='01' and SPBM='P1'")).toString(),
              QStringLiteral("S1"));

    // One goods item returned at the return's own price.
    auto ret = open<PurchaseReturnService>(QStringLiteral("THD1"));
    fillHeader(*ret);
    // Stock falls by the return's 2 × 9 = 18, not by the average cost of 15.6. That leaves 78 - 18
    // = 60 for 8 pieces, or 7.5 each.
    setLine(*ret, 0, QStringLiteral("P1"), 2, 9);
    saveOk(*ret);
    ret->audit();
    expectStock(QStringLiteral("P1"), {8, 60, 7.5});
    // The returned 18 is booked as a claim of its own and does not reduce the 83 payable.
    expectBalances(QStringLiteral("S1"), {18, 0, 83, 50, -15});

    // Undone in reverse order, return before receipt, so each step can be compared with the
    // figures from before its audit.
    ret->unaudit();
    expectStock(QStringLiteral("P1"), {10, 78, 7.8});
    expectBalances(QStringLiteral("S1"), {0, 0, 83, 50, -33});
    receipt->unaudit();
    expectStock(QStringLiteral("P1"), {4, 30, 7.5});
    // Quantity and value return to 0, but the row keeps its last average cost of 15.
    expectStock(QStringLiteral("P2"), {0, 0, 15});
    EXPECT_EQ(arrivals(QStringLiteral("DHD1"), QStringLiteral("P1")), std::make_pair(0.0, 10.0));
    EXPECT_EQ(arrivals(QStringLiteral("DHD1"), QStringLiteral("P2")), std::make_pair(0.0, 5.0));
    expectBalances(QStringLiteral("S1"), {0, 0, 0, 50, 50});
    // The goods keep the prices the audit gave them.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select JHJ from BM_SP where BM='P2'")), 15);

    // The order stays audited while a receipt refers to it, audited or not.
    EXPECT_EQ(order->unauditGuard().value_or(QString()), stock::texts::referencedByReceipt(QStringLiteral("RKD1")));
    // unauditGuard() only reports the reason, while unaudit() enforces it. Both have to give the
    // same text.
    try {
        order->unaudit();
        ADD_FAILURE() << "unaudited";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), stock::texts::referencedByReceipt(QStringLiteral("RKD1")));
    }
    // Removing the receipt takes away the last reference, and only then does the order let itself
    // be unaudited.
    receipt->remove();
    order->unaudit();
    expectBalances(QStringLiteral("S1"), {0, 0, 0, 0, 0});
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from DHD_ZB where ID='DHD1'")).toString(), QStringLiteral("F"));
}

TEST_P(PurchaseDocuments, UnauditGuardsReadTheStoredBill)
{
    auto order = auditedOrder(QStringLiteral("DHD2"), 30);
    // A payment settled part of the prepayment meanwhile.
    c->exec(QStringLiteral("update DHD_ZB set WJS=10,EJS=20 where ID='DHD2'"));
    // The open service still holds the values from its own audit, so this text can appear only if
    // the guard reads the database.
    EXPECT_EQ(order->unauditGuard().value_or(QString()), business::texts::laterSettlement());
    EXPECT_THROW(order->unaudit(), core::PostingRefused);

    auto receipt = open<PurchaseReceiptService>(QStringLiteral("RKD2"));
    fillHeader(*receipt);
    setLine(*receipt, 0, QStringLiteral("P1"), 3, 8);
    receipt->setPaidNow(4);
    saveOk(*receipt);
    receipt->audit();
    // At the audit 4 was paid; a stored 10 means that something was settled afterwards.
    c->exec(QStringLiteral("update RKD_ZB set EJS=10 where ID='RKD2'"));
    EXPECT_EQ(receipt->unauditGuard().value_or(QString()), business::texts::laterSettlement());
    EXPECT_THROW(receipt->unaudit(), core::PostingRefused);
    // Sets EJS back to 4 so that the settlement no longer stands in the way and the voucher number
    // alone causes the refusal.
    c->exec(QStringLiteral("update RKD_ZB set EJS=4,PZH='记-1' where ID='RKD2'"));
    EXPECT_EQ(receipt->unauditGuard().value_or(QString()), business::texts::bookedNoUnaudit());
    // The refused unaudits left the stock untouched.
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("01"), QStringLiteral("P1"))[0], 3);
}

TEST_P(PurchaseDocuments, ReceiptRefersOnlyToAnAuditedOrder)
{
    auto order = auditedOrder(QStringLiteral("DHD3"), 0);
    EXPECT_EQ(balances(QStringLiteral("S1")).YUFYE, 0) << "no prepayment, no advance";
    // Without a prepayment WJS stays null; it is not stored as 0.
    EXPECT_TRUE(c->scalar(QStringLiteral("select WJS from DHD_ZB where ID='DHD3'")).isNull());
    auto receipt = open<PurchaseReceiptService>(QStringLiteral("RKD3"));
    fillHeader(*receipt);
    receipt->copyFromOrder(QStringLiteral("DHD3"), 0);
    // Unaudited by another window before this receipt was saved.
    order->unaudit();
    // Caught by hand because the message is compared too, which EXPECT_THROW does not allow.
    try {
        receipt->save();
        ADD_FAILURE() << "saved";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), stock::texts::orderNotAudited(QStringLiteral("DHD3")));
    }
    // An invalid value means there is no such row, so the refused save left no header behind.
    EXPECT_FALSE(c->scalar(QStringLiteral("select 1 from RKD_ZB where ID='RKD3'")).isValid());
    // The same receipt can be saved again once the order is audited; the refusal did not spoil its
    // contents.
    order->audit();
    saveOk(*receipt);
    EXPECT_EQ(c->scalar(QStringLiteral("select ID_DHD from RKD_ZB where ID='RKD3'")).toString(), QStringLiteral("DHD3"));
}

TEST_P(PurchaseDocuments, AStaleWindowPostsNothing)
{
    auto a = open<PurchaseReceiptService>(QStringLiteral("RKD4"));
    fillHeader(*a);
    setLine(*a, 0, QStringLiteral("P1"), 2, 8);
    saveOk(*a);
    // A second window changes and saves the receipt between a's save and audit.
    auto b = open<PurchaseReceiptService>(QStringLiteral("RKD4"));
    // b has loaded the saved receipt, so its change makes a's copy out of date.
    b->lines()->setValue(0, "SL", 5);
    b->lineChanged(0, QStringLiteral("SL"));
    saveOk(*b);
    // a would post 2 pieces while the stored bill says 5. The conflict stops the audit before
    // stock or balances move, as the next two checks show.
    EXPECT_THROW(a->audit(), db::ConflictError);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("01"), QStringLiteral("P1"))[0], 0);
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("S1"), "YINFYE"), 0);
    b->audit();
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("01"), QStringLiteral("P1"))[0], 5);
    // 5 × 8 = 40, booked once and from b's version.
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("S1"), "YINFYE"), 40);
    // a, still holding the old copy, cannot unaudit what b audited.
    EXPECT_THROW(a->unaudit(), db::ConflictError);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("01"), QStringLiteral("P1"))[0], 5);
}

TEST_P(PurchaseDocuments, ArrivalsGoToTheFirstOrderLineOfTheGoods)
{
    auto o = open<PurchaseOrderService>(QStringLiteral("DHD5"));
    fillHeader(*o);
    setLine(*o, 0, QStringLiteral("P2"), 1, 15);
    setLine(*o, 1, QStringLiteral("P1"), 4, 8);
    // A second line of the same goods, so that the receipt's P1 quantities have two order lines to
    // go to.
    setLine(*o, 2, QStringLiteral("P1"), 6, 8);
    saveOk(*o);
    o->audit();
    auto r = open<PurchaseReceiptService>(QStringLiteral("RKD5"));
    fillHeader(*r);
    r->copyFromOrder(QStringLiteral("DHD5"), 0);
    ASSERT_EQ(r->lines()->rowCount(), 3);
    // More than ordered arrives on the first line: its WDSL goes below 0.
    r->lines()->setValue(1, "SL", 7);
    r->lineChanged(1, QStringLiteral("SL"));
    saveOk(*r);
    r->audit();
    db::Rows rows = c->query(QStringLiteral("select XH,YDSL,WDSL from DHD_MX where ID='DHD5' order by XH"));
    // Both P1 receipt lines, 7 + 6 = 13, are counted on the order line with 4 pieces, which leaves
    // 4 - 13 = -9. The second P1 line still has its 6 outstanding.
    const std::vector<std::array<double, 2>> want{{1, 0}, {13, -9}, {0, 6}};
    for (const auto &w : want) {
        ASSERT_TRUE(rows.next());
        EXPECT_DOUBLE_EQ(rows.value(1).toDouble(), w[0]);
        EXPECT_DOUBLE_EQ(rows.value(2).toDouble(), w[1]);
    }
}

TEST_P(PurchaseDocuments, OrderChecksAndItsTermination)
{
    auto o = open<PurchaseOrderService>(QStringLiteral("DHD6"));
    // Emptied so that the last of the four checks below has something to refuse.
    o->header().setValue(0, "JSFSBM", QString());
    setLine(*o, 0, QStringLiteral("P1"), 2, 8);
    // The sequence matters: save() reports the first missing field only, and each pass fills the
    // one just reported to reach the next.
    const std::pair<const char *, const char *> steps[] = {
        {"DWBM", "供货商"}, {"BMBM", "部门"}, {"JBRBM", "经办人"}, {"JSFSBM", "结算方式"}};
    for (const auto &[field, caption] : steps) {
        const auto r = o->save();
        ASSERT_TRUE(r.refusal);
        EXPECT_EQ(r.refusal->text, QStringLiteral("请先填写[%1]！").arg(QString::fromUtf8(caption)));
        // "1" is neither a supplier nor a department here, yet it satisfies the check, which asks
        // only whether the field is filled. Real codes for both follow after the loop.
        o->header().setValue(0, QString::fromLatin1(field), QStringLiteral("1"));
    }
    o->header().setValue(0, "DWBM", QStringLiteral("S1"));
    o->header().setValue(0, "BMBM", QStringLiteral("01"));
    // ZHJ 20 (list price), ZJE 16: the prepayment may reach the list total.
    o->setPrepayment(20.01);
    // One cent above the list total of 20 is refused and exactly 20 is accepted, although the
    // goods cost only 16.
    auto r = o->save();
    ASSERT_TRUE(r.refusal);
    EXPECT_EQ(r.refusal->text, stock::texts::prepaymentAboveTotal());
    EXPECT_EQ(r.refusal->field, QStringLiteral("YJS"));
    o->setPrepayment(20);
    saveOk(*o);
    o->audit();

    // 整单终止 is saved on the audited order, alone.
    o->header().setValue(0, "ZZ", QStringLiteral("T"));
    // A second change beside the termination, there to show that an audited order stores ZZ and
    // nothing else.
    o->header().setValue(0, "BZ", QStringLiteral("not written"));
    saveOk(*o);
    db::Rows h = c->query(QStringLiteral("select ZZ,SH,BZ from DHD_ZB where ID='DHD6'"));
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.text("ZZ"), QStringLiteral("T"));
    EXPECT_EQ(h.text("SH"), QStringLiteral("T"));
    EXPECT_NE(h.text("BZ"), QStringLiteral("not written"));
    EXPECT_EQ(o->headerValue("ZZ").toString(), QStringLiteral("T"));
    // The remark that was not written must not remain as a pending change either.
    EXPECT_FALSE(o->hasPendingChanges());
    // Unaudited by another window meanwhile: the termination is refused.
    c->exec(QStringLiteral("update DHD_ZB set SH='F' where ID='DHD6'"));
    // The service still takes the order for audited, so this save goes the termination's way and
    // meets a row that has changed.
    o->header().setValue(0, "ZZ", QStringLiteral("F"));
    EXPECT_THROW(o->save(), db::ConflictError);
}

TEST_P(PurchaseDocuments, DefaultSupplierFallsBackAndIsMadeWhenNoneExists)
{
    auto r = open<PurchaseReceiptService>(QStringLiteral("RKD7"));
    db::Dataset rows(*c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    r->findSuppliers(QStringLiteral("NOSUCH"), false, rows);
    EXPECT_EQ(rows.rowCount(), 0);
    // With nothing found, the receipt falls back to an existing enabled supplier.
    ASSERT_TRUE(r->fallbackSupplier(rows));
    EXPECT_EQ(rows.value(0, "BM").toString(), QStringLiteral("S1"));
    r->takeSupplier(&rows, 0);
    EXPECT_EQ(r->headerValue("DWBM").toString(), QStringLiteral("S1"));
    EXPECT_EQ(r->headerValue("BMBM").toString(), QStringLiteral("01"));
    EXPECT_EQ(r->headerValue("JBRMC").toString(), QStringLiteral("张三"));
    // The receipt's term is 30 although S1 has 45 credit days; the return further down does take
    // the supplier's days.
    EXPECT_EQ(r->headerValue("FKQX").toInt(), 30);

    c->exec(QStringLiteral("delete from BM_WLDW"));
    // With the table empty, the fallback inserts a supplier of its own and returns that row.
    ASSERT_TRUE(r->fallbackSupplier(rows));
    EXPECT_EQ(rows.value(0, "BM").toString(), stock::defaultSupplierCode());
    EXPECT_EQ(rows.value(0, "MC").toString(), QStringLiteral("我的供货商"));
    // Made once: a disabled "10001" is read back rather than made again.
    c->exec(QStringLiteral("update BM_WLDW set QY_FLAG='F'"));
    ASSERT_TRUE(r->fallbackSupplier(rows));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from BM_WLDW")), 1);

    // The return takes the supplier's credit days as its term.
    auto t = open<PurchaseReturnService>(QStringLiteral("THD7"));
    db::Dataset s1(*c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,XYTS,QY_FLAG) values('S9','乙',1,45,'T')"));
    t->findSuppliers(QStringLiteral("S9"), false, s1);
    t->takeSupplier(&s1, 0);
    EXPECT_EQ(t->headerValue("SKQX").toInt(), 45);
    // The return offers no fallback, even though the enabled supplier S9 exists.
    EXPECT_FALSE(t->fallbackSupplier(s1));
}

TEST_P(PurchaseDocuments, GoodsPricesWrittenByTheAudit)
{
    struct Case {
        const char *name;
        bool autoPrices, typed;
        // Expected values after the audit. Automatic applies the stored discounts to list price
        // 12: 10.8, 11.4 and 10.2. Typed uses the line's 80 and 100 %, giving 9.6 and 12, while
        // the untouched 85 % still gives 10.2. Plain leaves the old sales prices alone.
        double PFJ, LSJ, HYJ, ZK_PF;
    };
    // P1 has sales discounts 90 / 95 / 85; the receipt prices it at list 12.
    const Case cases[] = {
        {"plain", false, false, 9, 9.5, 8.5, 90},
        {"automatic", true, false, 10.8, 11.4, 10.2, 90},
        {"typed", false, true, 9.6, 12, 10.2, 80},
    };
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share P1, and each audit changes it, so its prices are put back before every
        // round.
        c->exec(QStringLiteral("update BM_SP set PRICE=10,JHJ=8,ZK_JH=80,PFJ=9,LSJ=9.5,HYJ=8.5,ZK_PF=90,ZK_LS=95,ZK_HY=85 "
                               "where BM='P1'"));
        // Set before open(), so that the service is created with the option already in place.
        session.options.AutoSalePrices = k.autoPrices;
        auto r = open<PurchaseReceiptService>(QStringLiteral("RKD8-%1").arg(++n));
        fillHeader(*r, QStringLiteral("S2"));
        setLine(*r, 0, QStringLiteral("P1"), 1, 9);
        r->lines()->setValue(0, "PRICE", 12);
        r->lineChanged(0, QStringLiteral("PRICE"));
        if (k.typed) {
            r->lines()->setValue(0, "ZK_PF", 80);
            r->lines()->setValue(0, "ZK_LS", 100);
            // The discounts are written straight into the dataset, so the test also has to set the
            // flag that marks them as typed.
            r->salesDiscountsTyped = true;
        }
        saveOk(*r);
        r->audit();
        db::Rows g = c->query(QStringLiteral("select PRICE,JHJ,ZK_JH,GHSBM,PFJ,LSJ,HYJ,ZK_PF from BM_SP where BM='P1'"));
        ASSERT_TRUE(g.next());
        EXPECT_DOUBLE_EQ(g.value(0).toDouble(), 12);
        // Compared with the line itself, since changing the list price to 12 may have made the
        // service recalculate price or discount.
        EXPECT_DOUBLE_EQ(g.value(1).toDouble(), r->lines()->value(0, "DJ").toDouble());
        EXPECT_DOUBLE_EQ(g.value(2).toDouble(), r->lines()->value(0, "ZK").toDouble());
        EXPECT_EQ(g.value(3).toString(), QStringLiteral("S2"));
        EXPECT_DOUBLE_EQ(g.value(4).toDouble(), k.PFJ);
        EXPECT_DOUBLE_EQ(g.value(5).toDouble(), k.LSJ);
        EXPECT_DOUBLE_EQ(g.value(6).toDouble(), k.HYJ);
        EXPECT_DOUBLE_EQ(g.value(7).toDouble(), k.ZK_PF);
    }
}

PURCHASE_KINDS(PurchaseDocuments);

} // namespace
