// Units of work as the document windows use them: a header and its lines
// saved together, an audit that moves stock, and what happens when a unit
// fails, conflicts or runs again.
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestDb.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <atomic>
#include <latch>
#include <thread>

using db::Kind;

namespace {

// A bill: header ZB (ID, SH, SHR), lines MX keyed (ID, XH), stock rows KC.
void createBillTables(db::Connection &c)
{
    c.exec(QStringLiteral("create table ZB(ID varchar(16) not null, SH varchar(1) default 'F', SHR varchar(20), "
                          "constraint ZB_INDEX PRIMARY KEY(ID))"));
    // SPBM is not null here; the failed save test relies on that to make its second line refuse to
    // store. The key over ID and XH is what the renumbering and duplicate tests press against.
    c.exec(QStringLiteral("create table MX(ID varchar(16) not null, XH integer not null, SPBM varchar(20) not null, "
                          "SL numeric(16,4), constraint MX_INDEX PRIMARY KEY(ID,XH))"));
    // The key pair is the same one that audit() hands to upsertIncrement, so there is a single
    // stock row to add to for each pair of BMBM and SPBM.
    c.exec(QStringLiteral("create table KC(BMBM varchar(10) not null, SPBM varchar(20) not null, KCSL numeric(16,4), "
                          "constraint KC_INDEX PRIMARY KEY(BMBM,SPBM))"));
}

// Lines are numbered from 1 in the order of goods and all get the same quantity, so the n-th name
// in the list is stored with XH n. The header starts with SH 'F', the state that audit() expects
// to change.
void addBill(db::Connection &c, const QString &id, const QStringList &goods, double sl)
{
    c.exec(QStringLiteral("insert into ZB(ID,SH) values(?,'F')"), {id});
    for (int i = 0; i < goods.size(); ++i)
        c.exec(QStringLiteral("insert into MX(ID,XH,SPBM,SL) values(?,?,?,?)"), {id, i + 1, goods.at(i), sl});
}

// What a document window holds of one bill.
struct Bill {
    // An id that is not stored yet leaves both datasets without rows, which is how the first test
    // starts a new bill. The connection is kept by the datasets for later writes, so it has to
    // outlive the Bill.
    Bill(db::Connection &c, const QString &id)
        : zb(c, QStringLiteral("ZB"), {QStringLiteral("ID")}), mx(c, QStringLiteral("MX"), {QStringLiteral("ID"), QStringLiteral("XH")})
    {
        // SH guards the header write: an audit that loaded 'F' must not succeed once another
        // connection has committed 'T'. The two-connection test depends on this.
        zb.setGuardColumns({QStringLiteral("SH")});
        // The lines are saved as a set belonging to one ID. Tests renumber XH freely, and writing
        // such rows one at a time could run into keys that are still stored.
        mx.setReplaceByParent({QStringLiteral("ID")});
        zb.load(QStringLiteral("select * from ZB where ID=?"), {id});
        // The order by XH makes row index i stand for line i + 1 of a freshly loaded bill. The
        // posting order in audit(), and so the deadlock test, rests on it.
        mx.load(QStringLiteral("select * from MX where ID=? order by XH"), {id});
    }
    // Audit: the header's state first (so a second auditor stops there), then
    // the stock of every line from the last, then the unit commits.
    void audit(db::Connection &c, const std::function<void(int line)> &afterLine = {})
    {
        // The two edits are made before the unit, not inside it. If runInTransaction runs the
        // lambda a second time, the header write has to send these same pending values again,
        // which the deadlock test checks through SH.
        zb.setValue(0, QStringLiteral("SH"), QStringLiteral("T"));
        zb.setValue(0, QStringLiteral("SHR"), QStringLiteral("张三"));
        db::runInTransaction(c, [&] {
            zb.write();
            // Rows are taken from the highest index down, so a bill with goods Y, X posts X first
            // and then Y. Bills listing the same goods in opposite orders therefore take their
            // stock rows in opposite orders.
            for (int i = mx.rowCount() - 1; i >= 0; --i) {
                // The increment is the negated line quantity: a stock of 10 and a line of 3 leave
                // 7. Adding a difference, instead of storing a total computed here, means that the
                // posting does not depend on a stock figure read earlier.
                db::upsertIncrement(c, QStringLiteral("KC"), {QStringLiteral("BMBM"), QStringLiteral("SPBM")},
                                    {QStringLiteral("01"), mx.value(i, QStringLiteral("SPBM"))}, QStringLiteral("KCSL"),
                                    -mx.value(i, QStringLiteral("SL")).toDouble());
                // The hook runs inside the open unit, after this line's stock has been posted. A
                // test can hold the unit there, or throw from it to make the whole unit fail with
                // writes already done.
                if (afterLine)
                    afterLine(i);
            }
        });
    }
    db::Dataset zb;
    db::Dataset mx;
};

// Reads the stock under BMBM '01', the same constant that audit() posts to.
double stock(db::Connection &c, const QString &spbm)
{
    return c.scalar(QStringLiteral("select KCSL from KC where BMBM='01' and SPBM=?"), {spbm}).toDouble();
}

} // namespace

// The TEST_P cases run once on SQLite and once on PostgreSQL, each with the three bill tables
// created before its body.
class UnitTest : public rtest::KindTest {
protected:
    void SetUp() override
    {
        KindTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be checked here before the connection is used to create tables.
        if (IsSkipped() || HasFailure())
            return;
        createBillTables(c);
    }
};

TEST_P(UnitTest, FailedHeaderAndLinesSaveKeepsBothLogsForTheNextSave)
{
    // B1 is not stored, so both datasets load empty and the rows below become inserts.
    Bill bill(c, QStringLiteral("B1"));
    bill.zb.appendRow();
    bill.zb.setValue(0, QStringLiteral("ID"), QStringLiteral("B1"));
    bill.zb.setValue(0, QStringLiteral("SH"), QStringLiteral("F"));
    for (const char *spbm : {"G1", static_cast<const char *>(nullptr)}) {
        const int r = bill.mx.appendRow();
        bill.mx.setValue(r, QStringLiteral("ID"), QStringLiteral("B1"));
        bill.mx.setValue(r, QStringLiteral("XH"), r + 1);
        bill.mx.setValue(r, QStringLiteral("SL"), 1.0);
        if (spbm)
            bill.mx.setValue(r, QStringLiteral("SPBM"), QString::fromLatin1(spbm));
    }
    auto save = [&] {
        db::runInTransaction(c, [&] {
            bill.zb.write();
            bill.mx.write();
        });
    };
    EXPECT_THROW(save(), db::ApplyError); // the second line lacks its goods
    // The header insert itself had succeeded, so a count of 0 shows that the rollback took it back
    // along with the lines.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from ZB")).toInt(), 0);
    // The rollback must not clear the pending changes: if the header counted as saved, the second
    // save would store lines without their header.
    EXPECT_TRUE(bill.zb.hasChanges());

    // Only the missing value is supplied. The second save has to send the header and both lines
    // from what the datasets still hold.
    bill.mx.setValue(1, QStringLiteral("SPBM"), QStringLiteral("G2"));
    save();
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from ZB where ID='B1'")).toInt(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from MX where ID='B1'")).toInt(), 2);
    // After the committed save the pending changes are gone, in contrast to the failed attempt
    // above.
    EXPECT_FALSE(bill.zb.hasChanges());
    EXPECT_FALSE(bill.mx.hasChanges());
}

TEST_P(UnitTest, LineInsertedInTheMiddleAndRenumberedSaves)
{
    addBill(c, QStringLiteral("B1"), {QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G3")}, 1);
    Bill bill(c, QStringLiteral("B1"));
    // The new row goes between G1 and G2, giving G1, NEW, G2, G3 at indexes 0 to 3. That is why
    // the removal below uses index 3 for G3.
    bill.mx.insertRow(1);
    bill.mx.setValue(1, QStringLiteral("ID"), QStringLiteral("B1"));
    bill.mx.setValue(1, QStringLiteral("SPBM"), QStringLiteral("NEW"));
    bill.mx.setValue(1, QStringLiteral("SL"), 2.0);
    bill.mx.removeRow(3); // G3 goes
    // Renumbering gives G1 1, NEW 2 and G2 3. The stored rows still hold 2 for G2 and 3 for G3, so
    // the save must clear those keys before the new numbers can go in.
    for (int i = 0; i < bill.mx.rowCount(); ++i)
        bill.mx.setValue(i, QStringLiteral("XH"), i + 1);
    bill.mx.applyChanges();

    QStringList stored;
    db::Rows r = c.query(QStringLiteral("select XH, SPBM from MX where ID=? order by XH"), {QStringLiteral("B1")});
    while (r.next())
        stored << r.value(0).toString() + r.value(1).toString();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("1G1"), QStringLiteral("2NEW"), QStringLiteral("3G2")}));
    // Saved again unchanged: nothing to write, nothing lost.
    bill.mx.applyChanges();
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from MX")).toInt(), 3);
}

TEST_P(UnitTest, ManyLinesOfMixedShapesSaveWholeAndADuplicateStoresNone)
{
    // Lines go several to a statement: runs of lines of one shape (SL set or
    // empty) longer and shorter than a statement holds.
    addBill(c, QStringLiteral("B1"), {QStringLiteral("OLD")}, 1);
    Bill bill(c, QStringLiteral("B1"));
    // The removed line holds XH 1, which the first appended row uses again, so the save also has
    // to delete before it inserts.
    bill.mx.removeRow(0);
    const int n = 250;
    // Rows 0 to 2, 97 to 99 and 194 to 196 get an empty SL. This yields runs of 3, 94, 3, 94, 3
    // and 53 rows of alternating shape. The added 0.00006 has more decimals than numeric(16,4)
    // keeps, so a value such as 5.00006 must come back as 5.0001.
    auto quantity = [](int i) { return i % 97 < 3 ? QVariant() : QVariant(i + 0.00006); };
    for (int i = 0; i < n; ++i) {
        const int r = bill.mx.appendRow();
        bill.mx.setValue(r, QStringLiteral("ID"), QStringLiteral("B1"));
        bill.mx.setValue(r, QStringLiteral("XH"), i + 1);
        bill.mx.setValue(r, QStringLiteral("SPBM"), QStringLiteral("G%1").arg(i));
        bill.mx.setValue(r, QStringLiteral("SL"), quantity(i));
    }
    bill.mx.applyChanges();
    db::Rows r = c.query(QStringLiteral("select XH, SPBM, SL from MX where ID=? order by XH"), {QStringLiteral("B1")});
    int i = 0;
    for (; r.next(); ++i) {
        // Stops the test if more rows come back than were saved; the count check after the loop
        // covers the opposite case.
        ASSERT_LT(i, n);
        EXPECT_EQ(r.value(0).toInt(), i + 1);
        EXPECT_EQ(r.value(1).toString(), QStringLiteral("G%1").arg(i));
        EXPECT_EQ(r.value(2).isNull(), quantity(i).isNull()) << i;
        if (!quantity(i).isNull()) {
            EXPECT_DOUBLE_EQ(r.value(2).toDouble(), i + 0.0001) << i; // rounded to the column
            // The dataset must show the rounded value too, without a reload, so that the window
            // and the table agree after saving.
            EXPECT_DOUBLE_EQ(bill.mx.value(i, QStringLiteral("SL")).toDouble(), i + 0.0001) << i;
        }
    }
    EXPECT_EQ(i, n);

    // A key twice, far into the lines: the unit fails and the stored lines stay.
    bill.mx.setValue(200, QStringLiteral("XH"), 7);
    // Row 200 now claims XH 7, which row 6 already has. The earlier lines of the save could go in
    // before the clash is met, so the checks below make sure that the previous set is back in
    // full, with G200 still under 201.
    EXPECT_THROW(bill.mx.applyChanges(), db::ApplyError);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from MX where ID='B1'")).toInt(), n);
    EXPECT_EQ(c.scalar(QStringLiteral("select XH from MX where ID='B1' and SPBM='G200'")).toInt(), 201);
}

TEST_P(UnitTest, TwoConnectionsAuditingOneBillMoveStockOnce)
{
    addBill(c, QStringLiteral("B1"), {QStringLiteral("G1")}, 3);
    c.exec(QStringLiteral("insert into KC(BMBM,SPBM,KCSL) values('01','G1',10)"));
    db::Connection other;
    other.open(scratch->params());
    Bill mine(c, QStringLiteral("B1"));
    std::optional<QString> otherError;
    {
        // The second window audits while the first one's unit is still open.
        db::Transaction t(c);
        // audit() opens its unit inside t, so its end does not commit; the header and stock
        // changes stay pending until t.commit().
        mine.audit(c);
        // The latch opens once the second window has loaded the bill. It must load before the
        // commit, while SH still reads 'F', or it would start from the audited state and there
        // would be no conflict to test.
        std::latch opened(1);
        std::thread second([&] {
            db::Connection o;
            o.open(scratch->params());
            Bill theirs(o, QStringLiteral("B1"));
            opened.count_down();
            try {
                theirs.audit(o);
            } catch (const db::DbError &e) {
                otherError = e.message();
            }
            EXPECT_EQ(o.transactionDepth(), 0);
        });
        opened.wait();
        // Committing only after the second connection is seen waiting makes sure that its header
        // write meets the open unit, instead of starting after it.
        rtest::waitUntilBlocked(scratch->params(), 1);
        t.commit();
        second.join();
    }
    ASSERT_TRUE(otherError.has_value()) << "both audits succeeded";
    EXPECT_TRUE(otherError->contains(QStringLiteral("其他用户"))) << otherError->toStdString();
    // 10 less a single posting of 3 is 7; a second posting would leave 4.
    EXPECT_DOUBLE_EQ(stock(c, QStringLiteral("G1")), 7);
    EXPECT_EQ(c.scalar(QStringLiteral("select SHR from ZB where ID='B1'")).toString(), QStringLiteral("张三"));
}

TEST_P(UnitTest, AuditRetriedAfterADeadlockPostsOnceAndStaysAudited)
{
    addBill(c, QStringLiteral("B1"), {QStringLiteral("Y"), QStringLiteral("X")}, 1); // posts X, then Y
    addBill(c, QStringLiteral("B2"), {QStringLiteral("X"), QStringLiteral("Y")}, 2); // posts Y, then X
    c.exec(QStringLiteral("insert into KC(BMBM,SPBM,KCSL) values('01','X',100)"));
    c.exec(QStringLiteral("insert into KC(BMBM,SPBM,KCSL) values('01','Y',100)"));
    // Counts the postings of line index 1, the first one in each run of a unit. Two bills without
    // a retry give 2, so anything above that proves that a unit ran again.
    std::atomic<int> runs{0};
    std::latch bothHoldOneRow(2);
    auto auditor = [&](const QString &id) {
        db::Connection o;
        o.open(scratch->params());
        Bill bill(o, id);
        // Lives outside the unit, so a retry finds it false and passes straight through. Otherwise
        // the retried run would wait at the latch or throw again.
        bool first = true;
        try {
            bill.audit(o, [&](int line) {
                if (line == 1)
                    ++runs;
                if (line != 1 || !first)
                    return;
                first = false;
                if (GetParam() == Kind::PostgreSQL) {
                    // Each holds its first stock row and asks for the other's.
                    bothHoldOneRow.arrive_and_wait();
                } else if (id == QLatin1String("B1")) {
                    // One SQLite writer at a time cannot deadlock: the server's
                    // verdict is given here instead, after the unit has written.
                    throw db::DbError(QStringLiteral("deadlock detected"), {}, QStringLiteral("40P01"));
                }
            });
        } catch (const db::DbError &e) {
            ADD_FAILURE() << id.toStdString() << ": " << e.message().toStdString();
        }
    };
    if (GetParam() == Kind::PostgreSQL) {
        std::thread a(auditor, QStringLiteral("B1"));
        std::thread b(auditor, QStringLiteral("B2"));
        a.join();
        b.join();
    } else {
        auditor(QStringLiteral("B1"));
        auditor(QStringLiteral("B2"));
    }
    // The stock sums below would also be right if no deadlock had happened, so this check is
    // needed to show that the retry was really exercised.
    EXPECT_GT(runs.load(), 2) << "no unit ran again";
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from ZB where SH='T'")).toInt(), 2);
    // 100 less 1 from B1 and 2 from B2. A rolled back run that still counted would leave less than
    // 97.
    EXPECT_DOUBLE_EQ(stock(c, QStringLiteral("X")), 97);
    EXPECT_DOUBLE_EQ(stock(c, QStringLiteral("Y")), 97);
}

TEST_P(UnitTest, DoomedUnitRefusesFurtherStepsAndReportsTheFirstCause)
{
    addBill(c, QStringLiteral("B1"), {QStringLiteral("G1")}, 1);
    try {
        db::runInTransaction(c, [&] {
            try {
                c.exec(QStringLiteral("insert into ZB(ID) values(?)"), {QStringLiteral("B1")}); // duplicate key
            } catch (const db::DbError &) {
                // swallowed by a careless caller
            }
            // The duplicate key has already doomed the unit, so a nested one must be refused.
            // EXPECT_THROW absorbs that error and the lambda returns normally, which leaves it to
            // runInTransaction to refuse the commit.
            EXPECT_THROW(db::Transaction inner(c), db::DbError);
        });
        FAIL() << "committed";
    } catch (const db::DbError &e) {
        // The error that comes out must name the insert that failed first, not the later refusal
        // of the inner transaction.
        EXPECT_TRUE(e.statement().contains(QStringLiteral("insert into ZB"))) << e.statement().toStdString();
    }
    EXPECT_EQ(c.transactionDepth(), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from ZB")).toInt(), 1);
}

TEST_P(UnitTest, LockHeldTooLongFailsWithAClearMessage)
{
    addBill(c, QStringLiteral("B1"), {QStringLiteral("G1")}, 1);
    db::ConnectionParams p = scratch->params();
    // Only the waiter gets the short limit of one second; the connection holding the row keeps its
    // own setting.
    p.timeoutSec = 1;
    db::Connection waiter;
    waiter.open(p);
    db::Transaction holder(c);
    c.exec(QStringLiteral("update ZB set SHR=? where ID=?"), {QStringLiteral("甲"), QStringLiteral("B1")});
    try {
        db::runInTransaction(waiter, [&] {
            waiter.exec(QStringLiteral("update ZB set SHR=? where ID=?"), {QStringLiteral("乙"), QStringLiteral("B1")});
        });
        FAIL() << "no wait limit";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.isLockTimeout()) << e.sqlState().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("其他用户"))) << e.message().toStdString();
    }
}

TEST_P(UnitTest, BoxRequestedInsideATransactionFailsTheTest)
{
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("继续"), ui::Button::Yes);
    // The expected failure is caught and checked by its text, so the test passes only if the box
    // does raise it while the unit is open.
    EXPECT_NONFATAL_FAILURE(db::runInTransaction(c, [&] { ui::askYesNo(nullptr, QStringLiteral("继续吗？")); }),
                            "transaction is open");
    // Asked before the unit begins, the same question is fine.
    dialogs->expectMessage(QStringLiteral("继续"), ui::Button::Yes);
    EXPECT_TRUE(ui::askYesNo(nullptr, QStringLiteral("继续吗？")));
}

// A report run reads one state: a counter's commit during the run neither
// waits for it nor shows in it; the next run sees it.
TEST_P(UnitTest, ReadSnapshotKeepsOneStateWithoutHoldingWritersBack)
{
    addBill(c, QStringLiteral("B1"), {QStringLiteral("G1")}, 1);
    db::Connection counter;
    counter.open(scratch->params());
    const auto count = [this] { return c.scalar(QStringLiteral("select count(*) from MX")).toInt(); };
    const int seen = db::readInSnapshot(c, [&] {
        const int before = count();
        // The write is committed on another connection while the snapshot is still open. A
        // snapshot that held writers back would stall right here, since the same thread has to
        // finish both.
        db::runInTransaction(counter, [&] { addBill(counter, QStringLiteral("B2"), {QStringLiteral("G2")}, 1); });
        EXPECT_EQ(count(), before);
        return before;
    });
    EXPECT_EQ(seen, 1);
    // Outside the snapshot the same query sees B2's line as well: 1 + 1 = 2.
    EXPECT_EQ(count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnitTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

TEST(UnitStatements, FailuresInsideUnitsLeaveNoStatementBehindOnTheServer)
{
    RAVELO_REQUIRE_KIND(Kind::PostgreSQL);
    rtest::ScratchDatabase scratch(Kind::PostgreSQL);
    db::Connection c;
    c.open(scratch.params());
    c.exec(QStringLiteral("create table T(ID integer not null, constraint T_INDEX PRIMARY KEY(ID))"));
    c.exec(QStringLiteral("insert into T values(?)"), {1});
    // pg_prepared_statements lists only the statements of the session that asks, so the count has
    // to go through the connection under test.
    auto prepared = [&] { return c.scalar(QStringLiteral("select count(*) from pg_prepared_statements")).toInt(); };
    const int before = prepared();
    for (int i = 0; i < 20; ++i) {
        EXPECT_THROW(db::runInTransaction(c, [&] {
            // The number in the SQL comment makes each of the 20 texts different, so no prepared
            // statement can be shared between passes. All of them insert the existing key 1 and
            // fail. PostgreSQL refuses further commands in a failed transaction until it is rolled
            // back, which is what makes cleaning up a statement there delicate.
            c.exec(QStringLiteral("insert into T values(?) /* %1 */").arg(i), {1});
        }),
                     db::DbError);
    }
    // One statement more than before is tolerated; a leak per failed unit would add up to 20.
    EXPECT_LE(prepared(), before + 1);
    c.exec(QStringLiteral("insert into T values(?)"), {2});
}
