// The service half of the document frame, on a loss bill (outbound stock
// from the header's department): checks, the units of work and the stored
// state every unit tests.
#include "business/StockDocumentService.h"
#include "core/PartnerPosting.h"
#include "platform/db/Transaction.h"
#include "LossBillFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

using business::DocumentService;
using business::StockSide;

namespace {

// Runs a loss bill through its life against a real database: drawing a number, filling the lines,
// saving, auditing, unauditing and removing. The tests act through the service's calls, then read
// the BSD and stock tables directly through c, so they check what was stored and not only what the
// window shows. Several services on one session stand for several open windows, which is how the
// conflicts over numbers and state are produced.
class DocumentServiceTest : public LossBillFixture<DocumentServiceTest> {
protected:
    // Each call builds a separate service on the shared session, so two results hold their own
    // header, lines and number, as two windows do.
    std::unique_ptr<business::StockDocumentService> service()
    {
        return std::make_unique<business::StockDocumentService>(*business::documentKindInfo(QStringLiteral("BSD")),
                                                                session, StockSide::Outbound);
    }
    // A new bill with lines (goods, quantity, amount).
    std::unique_ptr<business::StockDocumentService> newBill(std::initializer_list<std::tuple<const char *, double, double>> lines)
    {
        auto s = service();
        const QString number = s->newNumber();
        // False means the number is not opened as a stored bill. The header is opened first, then
        // the rest, and only then is the new bill started and filled.
        EXPECT_FALSE(s->openHeader(number));
        s->openRest();
        s->startNew(number);
        s->header().setValue(0, QStringLiteral("BMBM"), QStringLiteral("01"));
        db::Dataset &l = *s->lines();
        int r = 0;
        for (const auto &[goods, qty, amount] : lines) {
            // Rows are appended only past the end, because a started bill already offers row 0;
            // other tests here write to that row without appending.
            if (r >= l.rowCount())
                l.appendRow();
            l.setValue(r, QStringLiteral("SPBM"), QString::fromLatin1(goods));
            l.setValue(r, QStringLiteral("SPMC"), QStringLiteral("商品") + QString::fromLatin1(goods));
            l.setValue(r, QStringLiteral("SL"), qty);
            l.setValue(r, QStringLiteral("JE"), amount);
            ++r;
        }
        return s;
    }
    double stock() { return c->scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")).toDouble(); }
    // The column name goes into the SQL text because a placeholder can only stand for a value, so
    // callers pass literals; the ID is bound.
    QString stored(const QString &id, const QString &column)
    {
        return c->scalar(QStringLiteral("select %1 from BSD_ZB where ID=?").arg(column), {id}).toString();
    }
};

TEST_P(DocumentServiceTest, LineCheckStopsBeforeAnyWrite)
{
    // What is entered and what must come of it; kept is the number of rows left in the window
    // after the save, whether it was refused or not.
    struct Case {
        std::vector<std::tuple<const char *, double, double>> lines;
        const char *refusal; // empty: saves
        int kept;
    };
    // The order matters: the header table must hold 0 bills after the two refusals and 1 after the
    // last case, so a saving case placed earlier would upset the counts.
    const Case cases[] = {
        {{{"", 1, 1}}, "还没有填写商品明细呢！", 0},           // the goods-less line goes, then nothing is left
        {{{"G1", 1, 10}, {"G1", 0, 0}}, "当前行的[数量]还没有填写呢！", 2},
        {{{"", 1, 1}, {"G1", 2, 20}, {"", 0, 0}, {"G1", 1, 10}}, "", 2},
    };
    for (const Case &k : cases) {
        auto s = service();
        const QString number = s->newNumber();
        s->openHeader(number);
        s->openRest();
        s->startNew(number);
        db::Dataset &l = *s->lines();
        int r = 0;
        for (const auto &[goods, qty, amount] : k.lines) {
            if (r >= l.rowCount())
                l.appendRow();
            l.setValue(r, QStringLiteral("SPBM"), QString::fromLatin1(goods));
            l.setValue(r, QStringLiteral("SL"), qty);
            l.setValue(r, QStringLiteral("SPMC"), QStringLiteral("品名"));
            ++r;
        }
        const auto result = s->save();
        EXPECT_EQ(result.refusal ? result.refusal->text : QString(), QString::fromUtf8(k.refusal));
        // A refused save may already have dropped rows: the first case ends with 0, while the
        // second keeps both, since a line with goods but no quantity is reported and not removed.
        EXPECT_EQ(l.rowCount(), k.kept);
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BSD_ZB")).toInt(), result.saved() ? 1 : 0);
        if (result.saved()) {
            // Four rows were entered and the goods stood in the second and fourth, yet the
            // greatest stored XH is 2: lines are numbered after the blank ones have gone.
            EXPECT_EQ(c->scalar(QStringLiteral("select max(XH) from BSD_MX where ID=?"), {number}).toInt(), 2);
            // The summary is built from the goods names, and the name both lines share appears
            // once.
            EXPECT_EQ(stored(number, QStringLiteral("ZY")), QStringLiteral("报损[品名]"));
        }
    }
}

TEST_P(DocumentServiceTest, FirstSaveTakesTheSerialOrTheNextFreeNumber)
{
    auto a = newBill({{"G1", 1, 10}});
    // Drawn before a is saved, so both bills hold the same number and the second save has to
    // settle the clash.
    auto b = newBill({{"G1", 2, 20}});
    ASSERT_EQ(a->number(), b->number()) << "a number drawn but not saved is drawn again";
    const QString first = a->number();
    EXPECT_TRUE(a->save().renumberedFrom.isEmpty());
    EXPECT_FALSE(a->isNew());
    const auto second = b->save();
    ASSERT_TRUE(second.saved());
    // The result reports the number given up, while number() already returns the new one.
    EXPECT_EQ(second.renumberedFrom, first);
    // The last four characters are the serial: the prefix stays and 0001 becomes 0002.
    EXPECT_EQ(b->number(), first.left(first.size() - 4) + QStringLiteral("0002"));
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BSD_MX where ID=?"), {b->number()}).toInt(), 1);
    // This service saved only 0001 itself, yet it draws 0003, so the serial comes from shared
    // state and not from a count kept in the object.
    EXPECT_EQ(a->newNumber().right(4), QStringLiteral("0003"));
}

TEST_P(DocumentServiceTest, ANumberAnotherBillHoldsIsSteppedPastAndThatBillKeepsItsLines)
{
    // A bill stored under the next serial without taking it (copied in from
    // another set): the save and the posting store the new bill past it.
    for (const bool post : {false, true}) {
        auto s = newBill({{"G1", 1, 10}});
        // Read again in each pass, so the bill planted for the posting stands in the way of that
        // pass's own number.
        const QString taken = s->number();
        c->exec(QStringLiteral("insert into BSD_ZB(ID,SH,BMBM) values(?,'F','01')"), {taken});
        // Different goods from the new bill's G1, so the checks below can tell whose lines lie
        // under which number.
        c->exec(QStringLiteral("insert into BSD_MX(ID,XH,SPBM,SL) values(?,1,'G2',9)"), {taken});
        const auto result = post ? s->saveAndAudit() : s->save();
        ASSERT_TRUE(result.saved()) << post;
        EXPECT_EQ(result.renumberedFrom, taken) << post;
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BSD_MX where ID=? and SPBM='G1'"), {s->number()}).toInt(), 1);
        // Only the posting pass marks the new bill T; the bill that was in the way must stay F in
        // both passes.
        EXPECT_EQ(stored(s->number(), QStringLiteral("SH")), post ? QStringLiteral("T") : QStringLiteral("F"));
        // One line in all: the G1 line was not added to the other bill before the save moved on.
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BSD_MX where ID=?"), {taken}).toInt(), 1);
        EXPECT_EQ(c->scalar(QStringLiteral("select SL from BSD_MX where ID=? and SPBM='G2'"), {taken}).toDouble(), 9);
        EXPECT_EQ(stored(taken, QStringLiteral("SH")), QStringLiteral("F"));
    }
}

TEST_P(DocumentServiceTest, TheNumberJustDrawnOpensNewThoughAnotherCounterStoredItAndATypedOneIsRead)
{
    auto s = newBill({{"G1", 1, 10}});
    ASSERT_TRUE(s->save().saved());
    const QString drawn = s->newNumber();
    // Another counter under the same login stores that number meanwhile.
    c->exec(QStringLiteral("insert into BSD_ZB(ID,SH,BMBM) values(?,'F','01')"), {drawn});
    c->exec(QStringLiteral("insert into BSD_MX(ID,XH,SPBM,SL) values(?,1,'G2',9)"), {drawn});
    // The bill is in the table by now, yet the answer is false: a number this service has just
    // drawn opens as new. Reading it would put the other counter's bill in the window.
    EXPECT_FALSE(s->openHeader(drawn));
    s->openRest();
    s->startNew(drawn);
    s->header().setValue(0, QStringLiteral("BMBM"), QStringLiteral("01"));
    db::Dataset &l = *s->lines();
    l.setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    l.setValue(0, QStringLiteral("SPMC"), QStringLiteral("商品G1"));
    l.setValue(0, QStringLiteral("SL"), 2);
    const auto result = s->save();
    ASSERT_TRUE(result.saved());
    // Only the save finds the number taken, and it moves the new bill on instead of writing over
    // the stored one.
    EXPECT_EQ(result.renumberedFrom, drawn);
    EXPECT_EQ(c->scalar(QStringLiteral("select SL from BSD_MX where ID=? and SPBM='G2'"), {drawn}).toDouble(), 9);
    // The same number opened again, as when typed, is the stored bill.
    EXPECT_TRUE(s->openHeader(drawn));
    s->openRest();
    // One G2 line shows that the other counter's bill was read; this service's own line was G1.
    ASSERT_EQ(s->lines()->rowCount(), 1);
    EXPECT_EQ(s->lines()->value(0, QStringLiteral("SPBM")).toString(), QStringLiteral("G2"));
    // A number drawn and started without being opened is read when opened after its save.
    const QString next = s->newNumber();
    s->startNew(next);
    s->header().setValue(0, QStringLiteral("BMBM"), QStringLiteral("01"));
    s->lines()->setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    s->lines()->setValue(0, QStringLiteral("SPMC"), QStringLiteral("商品G1"));
    s->lines()->setValue(0, QStringLiteral("SL"), 3);
    ASSERT_TRUE(s->save().saved());
    // Nobody took this number, so the save keeps it and the opening below asks for the very number
    // that was drawn.
    ASSERT_EQ(s->number(), next);
    EXPECT_TRUE(s->openHeader(next));
}

TEST_P(DocumentServiceTest, AuditUnauditAndDeleteTestTheStoredState)
{
    auto s = newBill({{"G1", 3, 30}});
    ASSERT_TRUE(s->save().saved());
    const QString id = s->number();
    auto stale = service();
    // Opened before the audit, so this window goes on holding the unaudited state.
    ASSERT_TRUE(stale->openHeader(id));
    stale->openRest();

    s->audit();
    EXPECT_TRUE(s->isAudited());
    EXPECT_EQ(stored(id, QStringLiteral("SHR")), QStringLiteral("张三"));
    // 10 in stock less the 3 of the bill.
    EXPECT_DOUBLE_EQ(stock(), 7);

    // The stale window still shows the bill unaudited: it can neither post
    // it again, nor re-save or delete it.
    EXPECT_THROW(stale->audit(), db::ConflictError);
    stale->lines()->setValue(0, QStringLiteral("SL"), 5);
    EXPECT_THROW(stale->save(), db::ConflictError);
    EXPECT_THROW(stale->remove(), db::ConflictError);
    EXPECT_DOUBLE_EQ(stock(), 7);
    // The 5 typed into the stale window did not reach the table, so the refused save left the
    // lines alone.
    EXPECT_EQ(c->scalar(QStringLiteral("select SL from BSD_MX where ID=?"), {id}).toDouble(), 3);

    // A booked bill is not unaudited.
    c->exec(QStringLiteral("update BSD_ZB set PZH='记-1' where ID=?"), {id});
    // PZH was set behind this window's back, so the refusal has to come from the stored row.
    EXPECT_THROW(s->unaudit(), db::ConflictError);
    c->exec(QStringLiteral("update BSD_ZB set PZH=null where ID=?"), {id});
    s->unaudit();
    EXPECT_FALSE(s->isAudited());
    // Unauditing puts the 3 back: 7 + 3 = 10.
    EXPECT_DOUBLE_EQ(stock(), 10);

    // Possible again only because the bill is unaudited; the stale window's removal was refused
    // while it was audited.
    s->remove();
    EXPECT_FALSE(s->isOpen());
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BSD_MX where ID=?"), {id}).toInt(), 0);
    // With no row found the scalar is an invalid QVariant, which shows that the header went along
    // with the lines.
    EXPECT_FALSE(c->scalar(QStringLiteral("select 1 from BSD_ZB where ID=?"), {id}).isValid());
}

TEST_P(DocumentServiceTest, RefusedAuditLeavesEverythingAsItWas)
{
    // Either line alone fits into the stock of 10; only together, at 11, do they exceed it, so the
    // refusal comes after one line has been posted.
    auto s = newBill({{"G1", 4, 40}, {"G1", 7, 70}});
    ASSERT_TRUE(s->save().saved());
    try {
        s->audit();
        FAIL() << "11 of 10 were taken out";
    } catch (const business::StockRefused &e) {
        // Lines post from the last: 7 pass, then 4 find 3.
        EXPECT_EQ(e.message(), QStringLiteral("审核通过后，当前行商品的库存数量(3)将为负数！"));
    }
    EXPECT_EQ(stored(s->number(), QStringLiteral("SH")), QStringLiteral("F"));
    // The 7 already taken out came back with the refusal; a partly kept audit would leave 3.
    EXPECT_DOUBLE_EQ(stock(), 10);
    EXPECT_FALSE(s->isAudited());
    // A never-saved new bill is only closed.
    auto fresh = newBill({{"G1", 1, 1}});
    fresh->remove();
    EXPECT_FALSE(fresh->isOpen());
}

// The kind's own audit condition sits in the audit's guarded statement, and
// its refusal text replaces the conflict; the audit posts what is stored,
// not the window's unsaved copy.
class ClosedPeriodLoss : public business::StockDocumentService {
public:
    using StockDocumentService::StockDocumentService;

protected:
    // The text is appended to an existing where clause, hence the leading " and", and each ? needs
    // its value added to params in the same order.
    QString auditCondition(QVariantList &params) const override
    {
        params << QStringLiteral("结账");
        // Without coalesce a null BZ would make the comparison null instead of true, and bills
        // without a remark could not be audited.
        return QStringLiteral(" and coalesce(BZ,'')<>?");
    }
    std::optional<QString> auditRefusal() override
    {
        // Reads the stored remark and not the window's header, which may be older than the change
        // that stopped the audit.
        if (connection().scalar(QStringLiteral("select BZ from BSD_ZB where ID=?"), {number()}).toString()
            == QStringLiteral("结账"))
            return QStringLiteral("该期间已结账！");
        return std::nullopt;
    }
};

TEST_P(DocumentServiceTest, AuditHooksAndTheStoredBill)
{
    auto bill = newBill({{"G1", 3, 30}});
    ASSERT_TRUE(bill->save().saved());
    const QString id = bill->number();
    ClosedPeriodLoss s(*business::documentKindInfo(QStringLiteral("BSD")), session, StockSide::Outbound);
    ASSERT_TRUE(s.openHeader(id));
    s.openRest();
    // Changed after s opened the bill, so only a condition tested in the database can notice it.
    c->exec(QStringLiteral("update BSD_ZB set BZ='结账' where ID=?"), {id});
    try {
        s.audit();
        FAIL() << "audited in a closed period";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), QStringLiteral("该期间已结账！"));
    }
    EXPECT_DOUBLE_EQ(stock(), 10);
    EXPECT_EQ(stored(id, QStringLiteral("SH")), QStringLiteral("F"));
    c->exec(QStringLiteral("update BSD_ZB set BZ=null where ID=?"), {id});
    // Opened again; an unsaved edit of the quantity does not reach the posting.
    ASSERT_TRUE(s.openHeader(id));
    s.openRest();
    // Posting this 9 would leave 1 in stock; the stored 3 leaves 7.
    s.lines()->setValue(0, QStringLiteral("SL"), 9);
    s.audit();
    EXPECT_DOUBLE_EQ(stock(), 7);
    // After the audit the window shows the stored quantity again, and the unsaved 9 is gone.
    EXPECT_DOUBLE_EQ(s.lines()->value(0, QStringLiteral("SL")).toDouble(), 3);
}

// Every test above runs once per database kind, so SQL written here must be valid on both.
INSTANTIATE_TEST_SUITE_P(Kinds, DocumentServiceTest, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL),
                         rtest::kindName);

} // namespace
