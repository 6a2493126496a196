// The points redemption on both kinds: the audit moves points from SYJF to
// DXJF while the stored remaining points cover them, the unaudit moves them
// back, a stale window posts nothing, and the history lists tickets,
// returns and redemptions with their total.
#include "core/PartnerPosting.h"
#include "core/tests/SharedAccountSet.h"
#include "membership/PointsService.h"
#include "platform/db/Connection.h"

#include <gtest/gtest.h>

using db::Kind;

namespace {

// Runs the redemption service against a real account set, once per database kind, and checks the
// stored rows, not just the service's answers. SetUp empties the document tables and stores one
// member, P1, with 100 points redeemed and 200 remaining. newDocument saves an unaudited
// redemption for P1, open loads a stored one into a second service object, and member reads a
// points column straight from the table. The tests then audit, unaudit or remove through one
// object and look at the row or at a second object. The services share the fixture's session, so
// it must be filled before either helper is called.
class PointsTest : public SharedAccountSet<PointsTest> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        // The tests count rows here, such as 0 in DFD_ZB after a refused save and 4 in the
        // history, so documents left by another test would break them.
        for (const char *t : {"DFD_ZB", "XSD_ZB", "XTD_ZB"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        c->exec(QStringLiteral("delete from BM_WLDW where BM in ('P1','P2')"));
        // The figures agree with each other: 100 redeemed plus 200 remaining make the 300 earned.
        // The initials JFHY are what the search for "JF" finds later, as the code P1 has no such
        // letters.
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,JP,DWLX,LJJF,DXJF,SYJF,QY_FLAG) values('P1','积分会员','JFHY',3,300,100,200,'T')"));
        session.connection = c;
        session.login.LoginName = QStringLiteral("cashier");
        session.login.OperatorName = QStringLiteral("收银员");
        session.login.OperatorCode = QStringLiteral("0001");
        session.login.OperatorDept = QStringLiteral("01");
        session.login.ServerDate = QDate(2026, 3, 15);
        session.rights.OtherRights = QStringLiteral("'SEE_ALL_DJ','HY_SEE'");
    }
    // Returns a document that is saved but not audited, so the member's points have not moved yet.
    // It follows the order of a new entry: take a number, open header and lines, start the
    // document, fill it, save.
    std::unique_ptr<membership::PointsRedemptionService> newDocument(double points)
    {
        auto s = std::make_unique<membership::PointsRedemptionService>(session);
        const QString number = s->newNumber();
        // False is the expected answer, because nothing is stored under the fresh number yet; for
        // a stored document open() expects true.
        EXPECT_FALSE(s->openHeader(number));
        s->openRest();
        s->startNew(number);
        EXPECT_TRUE(s->setMember(QStringLiteral("P1")));
        s->header().setValue(0, "DXJF", points);
        s->header().setValue(0, "DXNR", QStringLiteral("毛巾"));
        EXPECT_TRUE(s->save().saved());
        return s;
    }
    // Gives a separate object with its own loaded state, which is how the tests play a second
    // window on the same document.
    std::unique_ptr<membership::PointsRedemptionService> open(const QString &number)
    {
        auto s = std::make_unique<membership::PointsRedemptionService>(session);
        EXPECT_TRUE(s->openHeader(number));
        s->openRest();
        return s;
    }
    double member(const char *column)
    {
        // A column name cannot be a bound parameter, so it is put into the SQL text; pass fixed
        // names from the test code.
        return c->scalar(QStringLiteral("select %1 from BM_WLDW where BM='P1'").arg(QLatin1String(column))).toDouble();
    }
    business::DocumentSession session;
};

} // namespace

TEST_P(PointsTest, AuditMovesPointsWhileTheStoredRemainderCoversThem)
{
    auto a = newDocument(150);
    auto b = newDocument(100); // together above the 200 remaining: both pass the entry check
    EXPECT_EQ(a->headerValue(QStringLiteral("ZY")).toString(), QStringLiteral("兑现积分[积分会员]"));
    EXPECT_EQ(a->headerValue(QStringLiteral("SHR")).toString(), QStringLiteral("收银员"));
    // The limit is inclusive: exactly 200 may be redeemed and 201 may not. Saving a and b has
    // reserved nothing, or 200 would be refused here.
    EXPECT_EQ(a->pointsRefusal(201), membership::pointsAboveRemainingText());
    EXPECT_FALSE(a->pointsRefusal(200));
    a->audit();
    // 150 points move: 100 + 150 = 250 redeemed and 200 - 150 = 50 remaining.
    EXPECT_DOUBLE_EQ(member("DXJF"), 250);
    EXPECT_DOUBLE_EQ(member("SYJF"), 50);
    EXPECT_DOUBLE_EQ(member("LJJF"), 300); // earned points never change here
    try {
        // When b was saved 200 points remained, now 50 do, so its 100 are refused. The audit has
        // to compare with the stored remainder of this moment, not with the one seen at entry.
        b->audit();
        FAIL() << "audited beyond the remaining points";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), membership::pointsAboveRemainingText());
    }
    // The refusal must leave the document unaudited both in the object and in the table, and the
    // 50 points untouched.
    EXPECT_FALSE(b->isAudited());
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from DFD_ZB where ID=?"), {b->number()}).toString(), QLatin1String("F"));
    EXPECT_DOUBLE_EQ(member("SYJF"), 50);

    // A second window of the audited document is stale: it neither audits
    // again nor deletes it, and its unaudit is the one the stored state allows.
    auto stale = open(a->number());
    // From here the object in stale still holds the audited state while the stored document is
    // unaudited.
    a->unaudit();
    EXPECT_DOUBLE_EQ(member("DXJF"), 100);
    EXPECT_DOUBLE_EQ(member("SYJF"), 200);
    // Were this let through, the 150 points would come back twice and leave 350 remaining.
    EXPECT_THROW(stale->unaudit(), db::ConflictError);
    EXPECT_DOUBLE_EQ(member("SYJF"), 200);
    a->audit();
    EXPECT_THROW(stale->audit(), db::ConflictError);
    // A freshly opened window is refused as well: an audited document has to be unaudited before
    // it can be removed, or its posted points would lose their document.
    EXPECT_THROW(open(a->number())->remove(), db::ConflictError);
    EXPECT_DOUBLE_EQ(member("DXJF"), 250);
    // b was never audited, so it can go. An invalid scalar means that the query found no row.
    b->remove();
    EXPECT_FALSE(c->scalar(QStringLiteral("select 1 from DFD_ZB where ID=?"), {b->number()}).isValid());
}

TEST_P(PointsTest, AMissingMemberIsRefusedAndNothingIsWritten)
{
    auto a = newDocument(50);
    // The member goes after the save and before the audit, because setMember in newDocument needs
    // it to exist.
    c->exec(QStringLiteral("delete from BM_WLDW where BM='P1'"));
    try {
        a->audit();
        FAIL() << "audited without its member";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), core::missingPartnerText(QStringLiteral("P1")));
    }
    // SH is still F, so the flag is not left set when the posting is refused.
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from DFD_ZB where ID=?"), {a->number()}).toString(), QLatin1String("F"));
}

TEST_P(PointsTest, RequiredFieldsAndHiddenDocuments)
{
    auto s = std::make_unique<membership::PointsRedemptionService>(session);
    const QString number = s->newNumber();
    s->openHeader(number);
    s->openRest();
    s->startNew(number);
    // No member was set. A missing field comes back as a refusal in the save result, whereas audit
    // reports its refusals by throwing.
    const auto refused = s->save();
    ASSERT_FALSE(refused.saved());
    EXPECT_EQ(refused.refusal->text, QStringLiteral("请先填写[会员]！"));
    // Taking a number and starting a document store no header row; a refused save must not either.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from DFD_ZB")).toInt(), 0);
    // Typed members: the code or initials of any partner.
    db::Dataset found(*c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    // Matches through the initials JFHY. The same dataset is filled again below, and a search
    // without a hit must empty it instead of keeping P1.
    s->findPartners(found, QStringLiteral("JF"));
    ASSERT_EQ(found.rowCount(), 1);
    EXPECT_EQ(found.value(0, "BM").toString(), QLatin1String("P1"));
    s->findPartners(found, QStringLiteral("nothing"));
    EXPECT_EQ(found.rowCount(), 0);
}

TEST_P(PointsTest, HistoryOfTicketsReturnsAndRedemptions)
{
    // One ticket should be listed, XS1 with 30 points. XS2 is not audited and XS3 redeemed no
    // points, so both must stay out.
    c->exec(QStringLiteral("insert into XSD_ZB(ID,RQ,DWBM,DXJF,SH,JBRMC) values('XS1',?,'P1',30,'T','甲'),('XS2',?,'P1',40,'F','甲'),"
                           "('XS3',?,'P1',0,'T','甲')"),
            {c->toDb(QDateTime(QDate(2026, 3, 1), QTime(9, 0))), c->toDb(QDateTime(QDate(2026, 3, 2), QTime(9, 0))),
             c->toDb(QDateTime(QDate(2026, 3, 3), QTime(9, 0)))});
    c->exec(QStringLiteral("insert into XTD_ZB(ID,RQ,DWBM,DXJF,SH,JBRMC) values('XT1',?,'P1',20,'T','乙')"),
            {c->toDb(QDateTime(QDate(2026, 3, 5), QTime(9, 0)))});
    auto a = newDocument(50);
    a->audit();
    newDocument(10); // not audited: not listed
    const auto rows = membership::pointsHistory(*c, QStringLiteral("P1"));
    // Three movements and the total row, which stands last in the same vector: 30 - 20 + 50 = 60.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].LX, QStringLiteral("销售出库单"));
    EXPECT_EQ(rows[0].DXNR, QStringLiteral("用积分兑换现金"));
    EXPECT_DOUBLE_EQ(rows[0].DXJF, 30);
    EXPECT_EQ(rows[1].LX, QStringLiteral("销售退货单"));
    // The return is stored as a positive 20 and listed as negative, since it gives redeemed points
    // back.
    EXPECT_DOUBLE_EQ(rows[1].DXJF, -20);
    EXPECT_EQ(rows[2].LX, QStringLiteral("兑现积分单"));
    EXPECT_EQ(rows[2].DXNR, QStringLiteral("毛巾"));
    EXPECT_DOUBLE_EQ(rows[2].DXJF, 50);
    EXPECT_EQ(rows[3].LX, QStringLiteral("合  计"));
    // The total row has neither date nor number, so code walking the history must not treat it as
    // a document to open.
    EXPECT_FALSE(rows[3].RQ.isValid());
    EXPECT_TRUE(rows[3].ID.isEmpty());
    EXPECT_DOUBLE_EQ(rows[3].DXJF, 60);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PointsTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
