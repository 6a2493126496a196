// Document numbers on both kinds: proposals, saving the serial, days,
// limits, two counters and stepping to neighbouring documents.
#include "core/Numbering.h"
#include "platform/db/Transaction.h"
#include "testing/ScriptedDialogs.h"
#include "AccountSetSuite.h"
#include "testing/TestAccountSet.h"

#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

using db::Kind;

namespace {

class Numbering : public AccountSetSuite {
protected:
    void SetUp() override
    {
        AccountSetSuite::SetUp();
        if (!set)
            return;
        c().exec(QStringLiteral("delete from GG_LSH"));
        c().exec(QStringLiteral("delete from XSD_ZB"));
        operatorID = QStringLiteral("12");
        ctx.connection = &c();
        ctx.operatorCode = QStringLiteral("0007");
        ctx.operatorID = &operatorID;
        ctx.ztNo = QStringLiteral("02");
        ctx.day = QDate(2021, 4, 28);
        ctx.loginName = QStringLiteral("u1");
        ctx.operatorName = QStringLiteral("张三");
        ctx.deptRights = QStringLiteral("'01'");
    }
    int stored(const QString &kind = QStringLiteral("XSD"))
    {
        return c().scalar(QStringLiteral("select LSH from GG_LSH where YGBM=? and DJLX=?"), {ctx.operatorCode, kind}).toInt();
    }
    QString save(const QString &number)
    {
        return db::runInTransaction(c(), [&] { return core::saveBillSerial(ctx, QStringLiteral("XSD"), number); });
    }
    void addBill(const QString &id, const QString &zdr, const QString &bmbm)
    {
        c().exec(QStringLiteral("insert into XSD_ZB(ID,ZDR,BMBM) values(?,?,?)"), {id, zdr, bmbm});
    }

    QString operatorID;
    core::BillNoContext ctx;
};

TEST_P(Numbering, FirstRepeatSaveAndAnotherDay)
{
    const QString kind = QStringLiteral("XSD");
    EXPECT_EQ(core::newBillNo(ctx, kind), QStringLiteral("21042812020001"));
    EXPECT_EQ(core::newBillNo(ctx, kind), QStringLiteral("21042812020001")); // not reserved
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(save(QStringLiteral("21042812020001")), QStringLiteral("21042812020001"));
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(core::newBillNo(ctx, kind), QStringLiteral("21042812020002"));
    // Kinds and operators count apart.
    EXPECT_EQ(core::newBillNo(ctx, QStringLiteral("XSD_POS")), QStringLiteral("21042812020001"));
    // A tail that is not a serial stores nothing.
    EXPECT_EQ(save(QStringLiteral("2104281202ABCD")), QStringLiteral("2104281202ABCD"));
    EXPECT_EQ(stored(), 1);
    // The next day starts again, on the same row.
    ctx.day = QDate(2021, 4, 29);
    EXPECT_EQ(core::newBillNo(ctx, kind), QStringLiteral("21042912020001"));
    EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from GG_LSH where YGBM=? and DJLX=?"), {ctx.operatorCode, kind}).toInt(), 1);
    EXPECT_EQ(save(QStringLiteral("21042912020001")), QStringLiteral("21042912020001"));
    // A counter still on the day before cannot set the row back.
    ctx.day = QDate(2021, 4, 28);
    core::newBillNo(ctx, kind);
    EXPECT_EQ(c().scalar(QStringLiteral("select RQ from GG_LSH where YGBM=? and DJLX=?"), {ctx.operatorCode, kind}).toString(),
              QStringLiteral("20210429"));
}

// Each counter saves as a document window does: the serial and the header in
// one unit.
TEST_P(Numbering, CountersOnTwoDaysKeepEachDaysSerialsUniqueAndUnskipped)
{
    const QString kind = QStringLiteral("XSD");
    core::BillNoContext late = ctx; // already on the 29th
    late.day = QDate(2021, 4, 29);
    core::BillNoContext early = ctx; // still on its business date, the 28th
    const auto saveBill = [&](core::BillNoContext &at, const QString &proposed) {
        return db::runInTransaction(c(), [&] {
            const QString n = core::saveBillSerial(at, kind, proposed);
            addBill(n, QStringLiteral("张三"), QStringLiteral("01"));
            return n;
        });
    };
    EXPECT_EQ(saveBill(early, core::newBillNo(early, kind)), QStringLiteral("21042812020001"));
    EXPECT_EQ(saveBill(early, core::newBillNo(early, kind)), QStringLiteral("21042812020002"));
    const QString begunBeforeMidnight = core::newBillNo(early, kind);
    EXPECT_EQ(begunBeforeMidnight, QStringLiteral("21042812020003"));

    EXPECT_EQ(saveBill(late, core::newBillNo(late, kind)), QStringLiteral("21042912020001"));
    // The counter behind proposes and saves the next serial of its own day.
    const QString stale = core::newBillNo(early, kind);
    EXPECT_EQ(stale, QStringLiteral("21042812020003"));
    EXPECT_EQ(saveBill(early, stale), QStringLiteral("21042812020003"));
    // The bill begun before midnight proposed the same number: it steps on
    // within its day.
    EXPECT_EQ(saveBill(early, begunBeforeMidnight), QStringLiteral("21042812020004"));
    EXPECT_EQ(saveBill(late, core::newBillNo(late, kind)), QStringLiteral("21042912020002"));

    // A bill of the 28th saved after the operator moved on to the 29th keeps
    // its serial among the 28th's numbers and leaves the 29th's alone.
    const QString begun = core::newBillNo(early, kind);
    EXPECT_EQ(begun, QStringLiteral("21042812020005"));
    core::BillNoContext relogged = ctx;
    relogged.day = QDate(2021, 4, 29);
    EXPECT_EQ(saveBill(relogged, begun), QStringLiteral("21042812020005"));
    EXPECT_EQ(core::newBillNo(late, kind), QStringLiteral("21042912020003"));
    EXPECT_EQ(saveBill(late, core::newBillNo(late, kind)), QStringLiteral("21042912020003"));
    EXPECT_EQ(stored(), 3);

    // The other way round: the row still on the 28th, a bill of the 29th
    // begins the 29th's series at 0001.
    c().exec(QStringLiteral("delete from GG_LSH"));
    c().exec(QStringLiteral("delete from XSD_ZB"));
    EXPECT_EQ(saveBill(early, core::newBillNo(early, kind)), QStringLiteral("21042812020001"));
    const QString first29 = QStringLiteral("21042912020001");
    EXPECT_EQ(saveBill(early, first29), first29); // saved by a window of the 28th after a re-login
    EXPECT_EQ(core::newBillNo(late, kind), QStringLiteral("21042912020002"));
    EXPECT_EQ(core::newBillNo(early, kind), QStringLiteral("21042812020002"));

    const QStringList expected{QStringLiteral("21042812020001"), QStringLiteral("21042912020001")};
    QStringList ids;
    db::Rows rows = c().query(QStringLiteral("select ID from XSD_ZB order by ID"));
    while (rows.next())
        ids << rows.value(0).toString();
    EXPECT_EQ(ids, expected);
}

TEST_P(Numbering, NumbersOfAnotherSeriesTakeNoSerial)
{
    EXPECT_EQ(save(QStringLiteral("21042812020003")), QStringLiteral("21042812020003"));
    EXPECT_EQ(stored(), 3);
    // Another operator's or a typed number keeps the operator's serial where it is.
    for (const char *typed : {"21042899020007", "X0000007", "2104281202000007"})
        EXPECT_EQ(save(QLatin1String(typed)), QLatin1String(typed)) << typed;
    EXPECT_EQ(stored(), 3);
}

TEST_P(Numbering, EmptyOperatorNumberTakesTheCodesLastFour)
{
    operatorID.clear();
    ctx.operatorCode = QStringLiteral("A00123");
    EXPECT_EQ(core::newBillNo(ctx, QStringLiteral("XSD")), QStringLiteral("2104280123020001"));
    EXPECT_EQ(operatorID, QStringLiteral("0123"));
}

TEST_P(Numbering, TwoCountersOfOneOperatorNeverStoreOneNumberTwice)
{
    const QString a = core::newBillNo(ctx, QStringLiteral("XSD"));
    const QString b = core::newBillNo(ctx, QStringLiteral("XSD"));
    ASSERT_EQ(a, b);
    EXPECT_EQ(save(a), a);
    EXPECT_EQ(save(b), QStringLiteral("21042812020002"));
    EXPECT_EQ(stored(), 2);
    // A proposal beyond the stored serial is kept and the larger one stored.
    EXPECT_EQ(save(QStringLiteral("21042812020009")), QStringLiteral("21042812020009"));
    EXPECT_EQ(stored(), 9);
    EXPECT_EQ(save(QStringLiteral("21042812020005")), QStringLiteral("21042812020010"));
    EXPECT_EQ(stored(), 10);
    // Inside a save that fails afterwards the serial rolls back with it.
    EXPECT_THROW(db::runInTransaction(c(), [&] {
                     core::saveBillSerial(ctx, QStringLiteral("XSD"), QStringLiteral("21042812020011"));
                     throw db::DbError(QStringLiteral("save failed"));
                 }),
                 db::DbError);
    EXPECT_EQ(stored(), 10);
}

TEST_P(Numbering, UsedUpDayAndTooLongNumbersAreRefused)
{
    core::newBillNo(ctx, QStringLiteral("XSD"));
    c().exec(QStringLiteral("update GG_LSH set LSH=9999"));
    EXPECT_THROW(core::newBillNo(ctx, QStringLiteral("XSD")), core::NumberingError);
    EXPECT_THROW(save(QStringLiteral("21042812029999")), core::NumberingError);
    EXPECT_EQ(stored(), 9999);
    ctx.ztNo = QStringLiteral("12345");
    try {
        core::newBillNo(ctx, QStringLiteral("XTD"));
        FAIL() << "no error";
    } catch (const core::NumberingError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("超过16位"))) << e.message().toStdString();
    }
}

TEST_P(Numbering, SteppingThroughStoredAndComputedNumbers)
{
    const QString kind = QStringLiteral("XSD");
    addBill(QStringLiteral("21042712020001"), QStringLiteral("张三"), QStringLiteral("01"));
    addBill(QStringLiteral("21042712020002"), QStringLiteral("李四"), QStringLiteral("01"));
    addBill(QStringLiteral("21042712020003"), QStringLiteral("张三"), QStringLiteral("02"));
    addBill(QStringLiteral("21042712020004"), QStringLiteral("张三"), QStringLiteral("01"));
    bool noPrior = false;
    struct Case {
        const char *otherRights;
        const char *deptRights;
        const char *from;
        const char *direction;
        const char *expected;
        bool noPrior;
    };
    const Case cases[] = {
        // Own documents of visible departments only.
        {"", "'01'", "21042712020001", "next", "21042712020004", false},
        {"", "'01'", "21042712020004", "prior", "21042712020001", false},
        // Seeing every operator's documents.
        {"'SEE_ALL_DJ'", "'01'", "21042712020001", "next", "21042712020002", false},
        {"'SEE_ALL_DJ'", "'01','02'", "21042712020002", "next", "21042712020003", false},
        // Without visible departments only computed neighbours appear.
        {"", "", "21042712020001", "next", "21042812020001", false},
        {"", "", "21042712020001", "prior", "21042712020001", true},
        // Today's own numbers step by serial, wrapping at the ends.
        {"", "'01'", "21042812020007", "next", "21042812020008", false},
        {"", "", "21042812020001", "prior", "21042812029999", false},
        {"", "'01'", "21042812020001", "prior", "21042712020004", false}, // stored ones first
        {"", "'01'", "21042812029999", "next", "21042812020001", false},
        {"", "'01'", "210428120200XY", "next", "21042812020001", false},
    };
    for (const Case &x : cases) {
        ctx.otherRights = QLatin1String(x.otherRights);
        ctx.deptRights = QLatin1String(x.deptRights);
        EXPECT_EQ(core::adjacentBillNo(ctx, kind, QLatin1String(x.from), QLatin1String(x.direction), &noPrior),
                  QLatin1String(x.expected))
            << x.from << " " << x.direction << " " << x.otherRights << " " << x.deptRights;
        EXPECT_EQ(noPrior, x.noPrior) << x.from;
    }
    EXPECT_EQ(core::adjacentBillNo(ctx, kind, QString(), QStringLiteral("next")), QString());
    EXPECT_THROW(core::adjacentBillNo(ctx, QStringLiteral("XSD_ZB;drop"), QStringLiteral("1"), QStringLiteral("next")),
                 db::DbError);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Numbering, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

// Eight counters of one operator on one PostgreSQL account set each take and
// save 500 numbers of one kind on one day.
TEST(NumberingLoad, EightCountersSaveDistinctNumbers)
{
    RAVELO_REQUIRE_KIND(Kind::PostgreSQL);
    auto set = rtest::TestAccountSet::create(Kind::PostgreSQL, false);
    const db::ConnectionParams &p = set->params();
    constexpr int kCounters = 8, kEach = 500;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < kCounters; ++i) {
        auto w = std::make_unique<QProcess>();
        w->start(QStringLiteral(RAVELO_NUMBERING_WORKER),
                 {p.host, QString::number(p.port), p.user, p.password, p.database, QStringLiteral("0007"),
                  QString::number(kEach)});
        workers.push_back(std::move(w));
    }
    QSet<QString> numbers;
    int lines = 0;
    for (auto &w : workers) {
        ASSERT_TRUE(w->waitForFinished(240000));
        ASSERT_EQ(w->exitCode(), 0) << w->readAllStandardError().toStdString();
        for (const QByteArray &line : w->readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            ++lines;
            numbers.insert(QString::fromLatin1(line));
        }
    }
    EXPECT_EQ(lines, kCounters * kEach);
    EXPECT_EQ(numbers.size(), kCounters * kEach);
    db::Connection &c = set->connection();
    EXPECT_EQ(c.scalar(QStringLiteral("select LSH from GG_LSH where YGBM='0007' and DJLX='XSD'")).toInt(), kCounters * kEach);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from XSD_ZB")).toInt(), kCounters * kEach);
}

} // namespace
