// The receipt and the payment without a screen: amounts and reduction, the
// parts by kind, the save checks, audit and unaudit of ordinary and advance
// documents against what is stored.
#include "SettleFixture.h"
#include "core/PartnerPosting.h"
#include "platform/db/Dataset.h"
#include "settlement/ReceiptService.h"

#include <gtest/gtest.h>

namespace {

// Drives receipts (SKD) and payments (FKD) through the service as a screen would. Taking a partner
// builds the list of open items, line amounts go into XJS and are summed into the header, and
// save() checks and stores the document before audit() settles its sources and moves the partner's
// balances. The tests type amounts through the helpers and then compare the header, the source
// documents and the balances in the database. Refusals come in two ways, as a result of save() and
// as an exception from audit() and unaudit(), and there is a helper for each.
class ReceiptTest : public SettleFixture<ReceiptTest> {
protected:
    // A new document of the kind for the partner, its list built.
    std::unique_ptr<settlement::ReceiptService> fresh(const QString &kind, const QString &partner)
    {
        auto s = started(std::make_unique<settlement::ReceiptService>(kind, session));
        // this-> is required, as the parameter hides the fixture's method of the same name.
        s->takePartner(this->partner(partner).get(), 0, QDate(2026, 5, 4));
        return s;
    }
    // Uses a new service object, so every value it shows was read from the database and not left
    // over from editing.
    std::unique_ptr<settlement::ReceiptService> reopen(const QString &kind, const QString &number)
    {
        auto s = std::make_unique<settlement::ReceiptService>(kind, session);
        s->openHeader(number);
        s->openRest();
        return s;
    }
    // Setting the cell alone does not touch the header. recalcTotals() does, and it also puts the
    // amount back to the total of the lines, so an amount typed earlier is lost.
    static void setXJS(settlement::ReceiptService &s, int row, double v)
    {
        s.lines()->setValue(row, "XJS", v);
        s.recalcTotals();
    }
    // This really saves: when the result is empty, the document has been stored.
    QString refusalOf(settlement::ReceiptService &s, business::SaveFor p = business::SaveFor::Button)
    {
        const auto r = s.save(p);
        return r.refusal ? r.refusal->text : QString();
    }
    // Takes refusals of the posting and errors of the database alike and gives their message, or
    // an empty string when nothing was thrown.
    static QString postingRefusal(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const core::PostingRefused &e) {
            return e.message();
        } catch (const db::DbError &e) {
            return e.message();
        }
        return {};
    }
};

// The amount (ZJE) and the reduction (TJE) share out the total of the lines. With 60 and 40 on the
// lines, an amount of 95 makes a reduction of 5, and a reduction of 10 leaves an amount of 90.
// Without the right the reduction stays empty, whichever of the two is typed.
TEST_P(ReceiptTest, TheReductionFollowsTheAmountOnlyWithTheRight)
{
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X1"), QStringLiteral("C1"), 60);
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X2"), QStringLiteral("C1"), 40);
    struct Case {
        const char *name;
        bool jetj;
        const char *edit;
        double value;
        double zje;
        QVariant tje;
    } cases[] = {
        {"with JETJ a lower amount is a reduction", true, "ZJE", 95, 95, 5.0},
        {"with JETJ a reduction lowers the amount", true, "TJE", 10, 90, 10.0},
        {"without JETJ no reduction", false, "ZJE", 95, 95, QVariant()},
        {"without JETJ the reduction cannot be typed", false, "TJE", 10, 100, QVariant()},
        {"a line edit sets the amount to the total again", true, "XJS", 0, 100, QVariant()},
    };
    for (const Case &k : cases) {
        // The code stands in quotes inside the string. It is set before the service is created, so
        // the document starts with the right in place.
        session.rights.OtherRights = k.jetj ? QStringLiteral("'JETJ'") : QString();
        auto s = fresh(QStringLiteral("SKD"), QStringLiteral("C1"));
        ASSERT_EQ(s->lines()->rowCount(), 2) << k.name;
        setXJS(*s, 0, 60);
        setXJS(*s, 1, 40);
        EXPECT_DOUBLE_EQ(s->headerValue("ZJE").toDouble(), 100) << k.name;
        if (QLatin1String(k.edit) == QLatin1String("ZJE"))
            s->editAmount(k.value);
        else if (QLatin1String(k.edit) == QLatin1String("TJE"))
            s->editReduction(k.value);
        else {
            // The reduction first brings the amount down to 95. Entering 40 again on the second
            // line then restores 100 and removes the reduction, although the line's value has not
            // changed.
            s->editReduction(5);
            setXJS(*s, 1, 40);
        }
        EXPECT_DOUBLE_EQ(s->headerValue("ZJE").toDouble(), k.zje) << k.name;
        // An empty reduction and a zero both count as none.
        if (k.tje.isNull())
            EXPECT_TRUE(s->headerValue("TJE").isNull() || s->headerValue("TJE").toDouble() == 0) << k.name;
        else
            EXPECT_DOUBLE_EQ(s->headerValue("TJE").toDouble(), k.tje.toDouble()) << k.name;
        // The settlement row holds the money that changes hands, so it follows the amount after
        // the reduction and not the total of the lines.
        EXPECT_DOUBLE_EQ(s->settlement()->value(0, "JSJE").toDouble(), k.zje) << k.name << ": the settlement row";
    }
}

// The line's kind decides whether its amount goes into YSE or YFE. A kind without an entry falls
// to the document's own side: ABC counts as YSE on a receipt and as YFE on a payment.
TEST_P(ReceiptTest, EachKindCountsInItsPart)
{
    struct Case {
        const char *kind, *djlx, *part;
    } cases[] = {
        {"SKD", "DHD", "YFE"}, {"SKD", "XSD", "YSE"}, {"SKD", "THD", "YSE"},      {"SKD", "FKD", "YFE"},
        {"SKD", "SRD", "YSE"}, {"SKD", "QCWLD-YS", "YSE"}, {"SKD", "QCWLD-YF", "YFE"}, {"SKD", "ABC", "YSE"},
        {"FKD", "XDD", "YSE"}, {"FKD", "RKD", "YFE"}, {"FKD", "XTD", "YFE"},      {"FKD", "SKD", "YSE"},
        {"FKD", "ZCD", "YFE"}, {"FKD", "QCWLD-YF", "YFE"}, {"FKD", "QCWLD-YS", "YSE"}, {"FKD", "ABC", "YFE"},
    };
    for (const Case &k : cases) {
        // C1 has no open items in this test, so the row appended next is the only amount in the
        // totals.
        auto s = fresh(QString::fromLatin1(k.kind), QStringLiteral("C1"));
        const int r = s->lines()->appendRow();
        s->lines()->setValue(r, "DJLX", QString::fromLatin1(k.djlx));
        s->lines()->setValue(r, "XJS", 7);
        const auto t = s->totals();
        EXPECT_DOUBLE_EQ(QLatin1String(k.part) == QLatin1String("YSE") ? t.yse : t.yfe, 7) << k.kind << " " << k.djlx;
    }
    // A kind outside the map cannot be audited.
    auto s = fresh(QStringLiteral("SKD"), QStringLiteral("C1"));
    const int r = s->lines()->appendRow();
    // Open and settled amount are both 10, so the line passes the checks of the save. RKD is a
    // kind for payments, which a receipt does not know.
    for (auto [col, v] : {std::pair{"ID", QVariant(s->number())}, std::pair{"XH", QVariant(1)},
                          std::pair{"DJLX", QVariant(QStringLiteral("RKD"))}, std::pair{"DJID", QVariant(QStringLiteral("K9"))},
                          std::pair{"WJS", QVariant(10)}, std::pair{"XJS", QVariant(10)}})
        s->lines()->setValue(r, col, v);
    s->recalcTotals();
    // The save accepts the unknown kind. It is the audit that looks the kind up and refuses.
    ASSERT_TRUE(s->save().saved());
    EXPECT_EQ(postingRefusal([&] { s->audit(); }), settlement::unknownKindText(1, QStringLiteral("RKD")));
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from SKD_ZB where ID=?"), {s->number()}).toString(), QStringLiteral("F"))
        << "nothing audited";
}

TEST_P(ReceiptTest, PaymentAllocatedOverAPartPaidReceiptAndBack)
{
    addSource(QStringLiteral("RKD_ZB"), QStringLiteral("K1"), QStringLiteral("S1"), 100);
    // K1 starts part paid, with 20 settled and 80 open. With the 50 of K2 that makes the 130
    // payable given to the supplier below.
    c->exec(QStringLiteral("update RKD_ZB set XJS=20,EJS=20,WJS=80 where ID='K1'"));
    addSource(QStringLiteral("RKD_ZB"), QStringLiteral("K2"), QStringLiteral("S1"), 50, QDate(2026, 5, 2));
    c->exec(QStringLiteral("update BM_WLDW set YINFYE=130,WLYE=-130 where BM='S1'"));
    auto s = fresh(QStringLiteral("FKD"), QStringLiteral("S1"));
    ASSERT_EQ(s->lines()->rowCount(), 2);
    EXPECT_DOUBLE_EQ(s->lines()->value(0, "WJS").toDouble(), 80);
    // The lines are still empty here. allocate() then spreads the 100 in list order: 80 closes K1,
    // and 20 of the 50 go to K2.
    s->editAmount(100);
    s->allocate();
    EXPECT_DOUBLE_EQ(s->lines()->value(0, "XJS").toDouble(), 80);
    EXPECT_DOUBLE_EQ(s->lines()->value(1, "XJS").toDouble(), 20);
    EXPECT_DOUBLE_EQ(s->headerValue("ZJE").toDouble(), 100);
    EXPECT_DOUBLE_EQ(s->headerValue("YFE").toDouble(), 100);
    ASSERT_TRUE(s->save(business::SaveFor::Audit).saved());
    s->audit();
    // The 20 settled before and the 80 of this payment.
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "EJS"), 100);
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "WJS"), 0);
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K2", "WJS"), 30);
    // 130 less 100. WLYE carries a payable as a negative figure, so it rises from -130 to -30.
    EXPECT_DOUBLE_EQ(balance("S1", "YINFYE"), 30);
    EXPECT_DOUBLE_EQ(balance("S1", "WLYE"), -30);
    EXPECT_EQ(c->scalar(QStringLiteral("select JSJE from FKD_JS where ID=?"), {s->number()}).toDouble(), 100);

    s->unaudit();
    // Back to the 80 from before the payment, not to the full 100: unauditing returns just this
    // document's part.
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "WJS"), 80);
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K2", "WJS"), 50);
    EXPECT_DOUBLE_EQ(balance("S1", "YINFYE"), 130);
    s->rebuildList(QDate(2026, 5, 4));
    ASSERT_EQ(s->lines()->rowCount(), 2) << "the current open items again";
    // The rebuilt list offers the items anew, without the amounts of the earlier allocation.
    EXPECT_TRUE(s->lines()->value(0, "XJS").isNull());
}

TEST_P(ReceiptTest, TheSaveChecksTheAmountAndEveryLine)
{
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X1"), QStringLiteral("C1"), 60);
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X2"), QStringLiteral("C1"), -20);
    auto s = fresh(QStringLiteral("SKD"), QStringLiteral("C1"));
    ASSERT_EQ(s->lines()->rowCount(), 2);
    EXPECT_EQ(refusalOf(*s), QStringLiteral("还没有填写[实收金额]或[调减]呢！"));
    setXJS(*s, 0, 60);
    s->editAmount(60.01);
    // The amount may exceed the total of the lines by 0.01, so that rounding does not block a
    // save. 60.02 is past that margin.
    EXPECT_EQ(refusalOf(*s), QString()) << "0.01 above the total passes";
    s->editAmount(60.02);
    EXPECT_EQ(refusalOf(*s), QStringLiteral("[实收金额]不能大于[收款合计]！"));
    // Entering a line also resets the amount to the total, so the 60.02 from the check before
    // cannot cause this refusal.
    setXJS(*s, 0, 61);
    EXPECT_EQ(refusalOf(*s), QStringLiteral("当前行的[本次收款]大于[未结算金额]！"));
    setXJS(*s, 0, 60);
    // The item is open with -20, so -30 is too much of it, just as 61 is too much of 60.
    setXJS(*s, 1, -30);
    EXPECT_EQ(refusalOf(*s), QStringLiteral("当前行的[本次收款]大于[未结算金额]！")) << "more than a negative item has";
    setXJS(*s, 1, 20);
    EXPECT_EQ(refusalOf(*s), QStringLiteral("当前行的[本次收款]大于[未结算金额]！")) << "the other sign";
    // Written straight into the cell as null, which is why the totals have to be recalculated by
    // hand after it.
    s->lines()->setValue(1, "XJS", QVariant());
    s->recalcTotals();
    EXPECT_EQ(refusalOf(*s), QString()) << "a line without an amount passes";
    // An ordinary save keeps the line without an amount, so that it can still be filled in later.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from SKD_MX where ID=?"), {s->number()}).toInt(), 2);
    EXPECT_EQ(refusalOf(*s, business::SaveFor::Output), QString());
    // Saving for output removes the empty line from the database, leaving the one that has an
    // amount.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from SKD_MX where ID=?"), {s->number()}).toInt(), 1)
        << "print and export drop it";
    EXPECT_TRUE(s->headerValue("ZY").toString().contains(QStringLiteral("收款：客户甲")));
}

// Recalculating on opening would set the amount back to 60 and lose the reduction. The stored 55
// and 5 must come back as they are, and opening must not count as a change.
TEST_P(ReceiptTest, ReopeningKeepsTheStoredAmountAndReduction)
{
    session.rights.OtherRights = QStringLiteral("'JETJ'");
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X1"), QStringLiteral("C1"), 60);
    auto s = fresh(QStringLiteral("SKD"), QStringLiteral("C1"));
    setXJS(*s, 0, 60);
    s->editAmount(55);
    ASSERT_TRUE(s->save().saved());
    auto again = reopen(QStringLiteral("SKD"), s->number());
    EXPECT_DOUBLE_EQ(again->headerValue("ZJE").toDouble(), 55);
    EXPECT_DOUBLE_EQ(again->headerValue("TJE").toDouble(), 5);
    EXPECT_FALSE(again->hasPendingChanges());
    // The audit settles the whole line and lowers the receivable by it.
    c->exec(QStringLiteral("update BM_WLDW set YINSYE=60,WLYE=60 where BM='C1'"));
    again->audit();
    // The whole 60 is settled although 55 was received, because the reduction of 5 closes its part
    // of the item too.
    EXPECT_DOUBLE_EQ(value("XSD_ZB", "X1", "WJS"), 0);
    EXPECT_DOUBLE_EQ(balance("C1", "YINSYE"), 0);
}

// An advance settles nothing itself. Once audited it becomes an open item that a payment can list
// and pay back, and it cannot be unaudited while part of it is used.
TEST_P(ReceiptTest, AnAdvanceStaysOpenAndIsUnauditedOnlyWhileNothingSettledIt)
{
    // Built step by step because fresh() starts the document at once, which leaves no place to set
    // advanceDefault first.
    auto advance = std::make_unique<settlement::ReceiptService>(QStringLiteral("SKD"), session);
    advance->advanceDefault = true;
    const QString number = advance->newNumber();
    advance->openHeader(number);
    advance->openRest();
    advance->startNew(number);
    advance->header().setValue(0, "RQ", QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
    db::Dataset partners(*c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    partners.load(QStringLiteral("select * from BM_WLDW where BM='C1'"));
    advance->takePartner(&partners, 0, QDate(2026, 5, 4));
    EXPECT_EQ(advance->lines()->rowCount(), 0);
    // An advance has no lines to reduce, so the message asks for the amount alone.
    EXPECT_EQ(refusalOf(*advance), QStringLiteral("还没有填写[实收金额]呢！"));
    advance->editAmount(200);
    ASSERT_EQ(refusalOf(*advance, business::SaveFor::Audit), QString());
    advance->audit();
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 200);
    EXPECT_DOUBLE_EQ(balance("C1", "WLYE"), -200);
    // The audited advance is itself open with its full amount, which is what lets the payment
    // below find it.
    EXPECT_DOUBLE_EQ(value("SKD_ZB", number, "WJS"), 200);

    // A payment pays part of it back.
    auto pay = fresh(QStringLiteral("FKD"), QStringLiteral("C1"));
    ASSERT_EQ(pay->lines()->rowCount(), 1);
    EXPECT_EQ(pay->lines()->value(0, "DJLX").toString(), QStringLiteral("SKD"));
    setXJS(*pay, 0, 50);
    ASSERT_TRUE(pay->save(business::SaveFor::Audit).saved());
    pay->audit();
    EXPECT_DOUBLE_EQ(value("SKD_ZB", number, "WJS"), 150);
    // The receipt line on a payment counts in the YSE part, so the money comes off the advance
    // received and the payable stays at 0.
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 150) << "the advance-received part";
    EXPECT_DOUBLE_EQ(balance("C1", "YINFYE"), 0);

    // 50 of the 200 is in use, so the payment has to be unaudited first, as the next two lines do.
    EXPECT_EQ(postingRefusal([&] { advance->unaudit(); }), business::texts::laterSettlement());
    pay->unaudit();
    advance->unaudit();
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 0);
    EXPECT_FALSE(advance->isAudited());
}

TEST_P(ReceiptTest, AnItemSettledByAnotherDocumentMeanwhileRefusesTheAudit)
{
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X1"), QStringLiteral("C1"), 60);
    auto first = fresh(QStringLiteral("SKD"), QStringLiteral("C1"));
    // Both lists are built before either document is audited, so each shows all 60 as open.
    auto second = fresh(QStringLiteral("SKD"), QStringLiteral("C1"));
    setXJS(*first, 0, 40);
    setXJS(*second, 0, 40);
    ASSERT_TRUE(first->save(business::SaveFor::Audit).saved());
    first->audit();
    // Passes because the save measures the 40 against the 60 in its own list. The audit measures
    // it against the stored 20 and refuses.
    ASSERT_TRUE(second->save(business::SaveFor::Audit).saved());
    EXPECT_EQ(postingRefusal([&] { second->audit(); }), settlement::notOpenEnoughText(1, QStringLiteral("X1")));
    EXPECT_DOUBLE_EQ(value("XSD_ZB", "X1", "WJS"), 20);
    EXPECT_FALSE(second->isAudited());
    // The balance starts at 0, so a second posting would show here as -80.
    EXPECT_DOUBLE_EQ(balance("C1", "YINSYE"), -40) << "one receipt's part only";
}

SETTLE_KINDS(ReceiptTest);

} // namespace
