// The offset document without a screen: what each side lists by type, the
// balance of the two sides, the audit's line pass and what audit and
// unaudit change.
#include "SettleFixture.h"
#include "core/PartnerPosting.h"
#include "platform/db/Dataset.h"
#include "settlement/OffsetService.h"

#include <gtest/gtest.h>

namespace {

class OffsetTest : public SettleFixture<OffsetTest> {
protected:
    std::unique_ptr<settlement::OffsetService> fresh(int type, const QString &partner)
    {
        // The type is set before started, which creates the document from it. takePartner comes
        // last and fills both sides, so a test must insert its sources before it calls fresh. The
        // partner's dataset is a temporary and lives just for that call.
        auto s = std::make_unique<settlement::OffsetService>(session);
        s->defaultType = type;
        s = started(std::move(s));
        s->takePartner(this->partner(partner).get(), 0, QDate(2026, 5, 4));
        return s;
    }
    static QStringList listed(db::Dataset &l)
    {
        // Keeps the order of the rows, so a comparison checks the sorting along with the content.
        QStringList out;
        for (int r = 0; r < l.rowCount(); ++r)
            out << l.value(r, "DJLX").toString() + QLatin1Char(':') + l.value(r, "DJID").toString();
        return out;
    }
};

TEST_P(OffsetTest, EachTypeListsItsGroupsOnItsSides)
{
    // Written with the advance mark, which puts this receipt on side 1 of type 0, next to the
    // order DA.
    addSource(QStringLiteral("SKD_ZB"), QStringLiteral("SA"), QStringLiteral("C1"), 100, QDate(2026, 5, 1), QStringLiteral("01"), true);
    addSource(QStringLiteral("XDD_ZB"), QStringLiteral("DA"), QStringLiteral("C1"), 30);
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X1"), QStringLiteral("C1"), 70);
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("XN"), QStringLiteral("C1"), -50);
    // Department 0101 instead of 01: it is missing from the lists until withinDept is switched
    // off.
    addSource(QStringLiteral("SRD_ZB"), QStringLiteral("R1"), QStringLiteral("C1"), 25, QDate(2026, 5, 1), QStringLiteral("0101"));
    addSource(QStringLiteral("RKD_ZB"), QStringLiteral("K1"), QStringLiteral("C1"), 90);
    addOpening(QStringLiteral("Q1"), QDate(2026, 1, 1), {{QStringLiteral("C1"), QStringLiteral("应收账款"), 5, QStringLiteral("01")}});

    // Type 0 sets advances and orders on side 1 against receivables on side 2. R1 would belong to
    // side 2 but is held back by its department.
    auto s = fresh(0, QStringLiteral("C1"));
    EXPECT_EQ(listed(s->side(1)).join(QLatin1Char(' ')), QStringLiteral("XDD:DA SKD:SA"));
    EXPECT_EQ(listed(s->side(2)).join(QLatin1Char(' ')), QStringLiteral("XSD:X1 XSD:XN QCWLD:QCQ1-1"));
    EXPECT_EQ(s->side(2).value(2, "POS").toInt(), 2);
    // Switched off before setType, which lists the sides anew and so picks up R1.
    s->withinDept = false;
    s->setType(3, QDate(2026, 5, 4));
    EXPECT_EQ(listed(s->side(1)).join(QLatin1Char(' ')), QStringLiteral("XSD:X1 XSD:XN SRD:R1 QCWLD:QCQ1-1"));
    EXPECT_EQ(listed(s->side(2)).join(QLatin1Char(' ')), QStringLiteral("XSD:XN")) << "only negative amounts";
    // One partner can owe and be owed: type 2 puts C1's purchase K1 on side 2.
    s->setType(2, QDate(2026, 5, 4));
    EXPECT_EQ(listed(s->side(2)).join(QLatin1Char(' ')), QStringLiteral("RKD:K1"));
}

TEST_P(OffsetTest, TheSidesBalanceToTheCent)
{
    // Type 0 needs equal sums; type 3 needs sums that cancel out, 50 and -50. A single cent either
    // way is refused: 100.00 against 100.01, or 50 against -49.99.
    struct Case {
        int type;
        double side1, side2;
        bool audits;
    } cases[] = {{0, 100.00, 100.00, true}, {0, 100.00, 100.01, false}, {0, 100.00, 99.99, false},
                 {0, 100.00, 100.02, false}, {3, 50, -50, true},        {3, 50, -49.99, false}};
    int round = 0;
    for (const Case &k : cases) {
        ++round;
        const QString a = QStringLiteral("A%1").arg(round), b = QStringLiteral("B%1").arg(round);
        if (k.type == 0) {
            // The sources are open with 200, well above the amounts entered, so a refusal can only
            // come from the balance of the sides and not from a line above its open amount.
            addSource(QStringLiteral("SKD_ZB"), a, QStringLiteral("C1"), 200, QDate(2026, 5, 1), QStringLiteral("01"), true);
            addSource(QStringLiteral("XSD_ZB"), b, QStringLiteral("C1"), 200);
        } else {
            addSource(QStringLiteral("XSD_ZB"), a, QStringLiteral("C1"), 200);
            addSource(QStringLiteral("XSD_ZB"), b, QStringLiteral("C1"), -200);
        }
        auto s = fresh(k.type, QStringLiteral("C1"));
        // Type 3 finds both sales on side 1, the positive and the negative one, so the row has to
        // be searched by number.
        ASSERT_EQ(s->side(1).rowCount(), k.type == 0 ? 1 : 2) << round;
        // The new items, by number (type 3 lists the negative one on side 1 too).
        int row1 = -1, row2 = -1;
        for (int r = 0; r < s->side(1).rowCount(); ++r)
            if (s->side(1).value(r, "DJID").toString() == a)
                row1 = r;
        for (int r = 0; r < s->side(2).rowCount(); ++r)
            if (s->side(2).value(r, "DJID").toString() == b)
                row2 = r;
        // Stops before a row index of -1 is used below.
        ASSERT_GE(row1, 0);
        ASSERT_GE(row2, 0);
        s->side(1).setValue(row1, "XJS", k.side1);
        s->side(2).setValue(row2, "XJS", k.side2);
        const QString why = auditOf(*s);
        if (k.audits) {
            EXPECT_EQ(why, QString()) << round;
            EXPECT_DOUBLE_EQ(value(QStringLiteral("HXD_ZB"), s->number(), "ZJE"), k.side1);
        } else {
            EXPECT_EQ(why, QStringLiteral("[本次核销金额]不平！")) << round;
        }
        // Sources left over would be listed in the next round and upset its row count.
        c->exec(QStringLiteral("delete from SKD_ZB"));
        c->exec(QStringLiteral("delete from XSD_ZB"));
    }
}

TEST_P(OffsetTest, AuditSettlesBothSidesAndLowersTheTypesBalances)
{
    addSource(QStringLiteral("FKD_ZB"), QStringLiteral("FA"), QStringLiteral("S1"), 100, QDate(2026, 5, 1), QStringLiteral("01"), true);
    addSource(QStringLiteral("RKD_ZB"), QStringLiteral("K1"), QStringLiteral("S1"), 60);
    addSource(QStringLiteral("RKD_ZB"), QStringLiteral("K2"), QStringLiteral("S1"), 70, QDate(2026, 5, 2));
    // The balances match the open documents: 100 paid in advance, 60 + 70 = 130 owed, and a total
    // of 100 - 130 = -30.
    c->exec(QStringLiteral("update BM_WLDW set YUFYE=100,YINFYE=130,WLYE=-30 where BM='S1'"));
    auto s = fresh(1, QStringLiteral("S1"));
    ASSERT_EQ(s->side(1).rowCount(), 1);
    ASSERT_EQ(s->side(2).rowCount(), 2);
    // Side 1 against side 2: with both 0, side 1 takes its whole 100 and side 2 is walked over it.
    s->allocateSide(1);
    // The 100 are spread over side 2 from the top: K1 takes its full 60 and K2 the remaining 40 of
    // its 70.
    EXPECT_DOUBLE_EQ(s->sideSum(1), 100);
    EXPECT_DOUBLE_EQ(s->side(2).value(0, "XJS").toDouble(), 60);
    EXPECT_DOUBLE_EQ(s->side(2).value(1, "XJS").toDouble(), 40);
    // A line above its open amount is refused at audit.
    s->side(2).setValue(0, "XJS", 61);
    // 61 + 39 still make 100, so the sides balance and the refusal comes from the line alone: 61
    // is above the open 60.
    s->side(2).setValue(1, "XJS", 39);
    EXPECT_EQ(auditOf(*s), QStringLiteral("当前行的[本次核销金额]大于[未结算金额]！"));
    s->side(2).setValue(0, "XJS", 60);
    s->side(2).setValue(1, "XJS", 40);
    EXPECT_EQ(auditOf(*s), QString());
    EXPECT_DOUBLE_EQ(value("FKD_ZB", "FA", "WJS"), 0);
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "WJS"), 0);
    // K2 keeps 70 - 40 = 30 open. Both balances fall by the 100 that were offset, YUFYE to 0 and
    // YINFYE to 30, so their difference stays -30.
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K2", "WJS"), 30);
    EXPECT_DOUBLE_EQ(balance("S1", "YUFYE"), 0);
    EXPECT_DOUBLE_EQ(balance("S1", "YINFYE"), 30);
    EXPECT_DOUBLE_EQ(balance("S1", "WLYE"), -30) << "an offset leaves the total as it was";
    EXPECT_TRUE(s->headerValue("ZY").toString().contains(QStringLiteral("预付冲应付：供应商乙")));

    s->unaudit();
    // Unaudit gives the documents their open amounts back and raises both balances by the same
    // 100.
    EXPECT_DOUBLE_EQ(value("FKD_ZB", "FA", "WJS"), 100);
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K2", "WJS"), 70);
    EXPECT_DOUBLE_EQ(balance("S1", "YUFYE"), 100);
    EXPECT_DOUBLE_EQ(balance("S1", "YINFYE"), 130);
    EXPECT_EQ(s->side(2).rowCount(), 2) << "the lines stay";
}

TEST_P(OffsetTest, LinesWithoutAnAmountGoAtAuditAndTypeThreeMovesNoBalance)
{
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X1"), QStringLiteral("C1"), 50);
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X2"), QStringLiteral("C1"), 30, QDate(2026, 5, 2));
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("XN"), QStringLiteral("C1"), -50, QDate(2026, 5, 3));
    // The balance is the sum of the three open sales: 50 + 30 - 50 = 30.
    c->exec(QStringLiteral("update BM_WLDW set YINSYE=30,WLYE=30 where BM='C1'"));
    auto s = fresh(3, QStringLiteral("C1"));
    // A refusal leaves the lines in place, even those without an amount, so the test can go on
    // filling them in.
    EXPECT_EQ(auditOf(*s), QStringLiteral("还没有填写[本次核销金额]呢！"));
    // Side 1 lists XN too; only X1 gets an amount.
    for (int r = 0; r < s->side(1).rowCount(); ++r)
        if (s->side(1).value(r, "DJID").toString() == QLatin1String("X1"))
            s->side(1).setValue(r, "XJS", 50);
    // 50 and -30 leave 20 over, so the sides do not cancel out.
    s->side(2).setValue(0, "XJS", -30);
    EXPECT_EQ(auditOf(*s), QStringLiteral("[本次核销金额]不平！"));
    s->side(2).setValue(0, "XJS", -50);
    EXPECT_EQ(auditOf(*s), QString());
    // Four lines were listed, three on side 1 and XN on side 2. Those without an amount are gone,
    // which leaves X1 and the XN of side 2.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from HXD_MX where ID=?"), {s->number()}).toInt(), 2);
    EXPECT_DOUBLE_EQ(value("XSD_ZB", "X1", "WJS"), 0);
    EXPECT_DOUBLE_EQ(value("XSD_ZB", "XN", "WJS"), 0);
    // A negative document is settled by a negative amount: EJS goes to -50 and WJS from -50 to 0.
    EXPECT_DOUBLE_EQ(value("XSD_ZB", "XN", "EJS"), -50);
    // Both documents belong to the same balance and 50 - 50 is 0, so it stays at 30.
    EXPECT_DOUBLE_EQ(balance("C1", "YINSYE"), 30);
}

SETTLE_KINDS(OffsetTest);

} // namespace
