/*
 * Exercises the connection layer against real databases, with most test bodies run once on SQLite
 * and once on PostgreSQL. For those, SetUp first creates table T, and the test then writes through
 * one call and reads back through another, so binding, type conversion and the direct row reader
 * are checked against each other. Guards and runInTransaction are driven through failure, nesting
 * and retry, with a count of the rows afterwards showing what stayed. The tests at the end open
 * databases of their own, because they end sessions, fill a database or switch kinds on one
 * connection.
 */
#include "platform/db/BulkRows.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "testing/TestDb.h"

#include <QDate>
#include <QDir>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <chrono>
#include <stdexcept>
#include <thread>

using db::Kind;

// Gives a test the table T: a text key, an integer column named with the reserved word Default, a
// date-time and an amount with four places. The table starts empty, so the counts in the tests are
// exact.
class ConnectionTest : public rtest::KindTest {
protected:
    void SetUp() override
    {
        KindTest::SetUp();
        // A skip or failure in the base's SetUp only returns from that function, so this one has
        // to look for itself before it uses the connection.
        if (IsSkipped() || HasFailure())
            return;
        const db::Dialect &d = c.dialect();
        // Default is a reserved word in SQL and must be quoted wherever a statement names it; the
        // date column's type differs between the kinds, so both pieces come from the dialect.
        c.exec(QStringLiteral("create table T(ID varchar(10) not null, %1 integer, RQ %2, JE numeric(16,4), "
                              "constraint T_INDEX PRIMARY KEY(ID))")
                   .arg(d.quoteIdent(QStringLiteral("Default")), d.columnType(QStringLiteral("datetime"), 0, 0)));
    }
};

TEST_P(ConnectionTest, DateRangesCompareOnBothKinds)
{
    const QDateTime late(QDate(2026, 3, 1), QTime(23, 59, 59));
    c.exec(QStringLiteral("insert into T(ID,RQ,JE) values(?,?,?)"), {QStringLiteral("a"), late, 12.5});
    c.exec(QStringLiteral("insert into T(ID,RQ,JE) values(?,?,?)"),
           {QStringLiteral("b"), QDateTime(QDate(2026, 3, 2), QTime(0, 0)), 1.0});
    // RQ >= from AND RQ < to+1 catches the last second of the day and nothing after it.
    const int n = c.scalar(QStringLiteral("select count(*) from T where RQ >= ? and RQ < ?"),
                           {QDate(2026, 3, 1), QDate(2026, 3, 2)})
                      .toInt();
    // Row a at 23:59:59 is inside the range, while row b at midnight of 2 March equals the open
    // upper bound and stays out. This also needs a bound QDate to compare as the midnight that
    // starts its day.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(db::toDateTime(c.scalar(QStringLiteral("select RQ from T where ID='a'"))), late);
    if (GetParam() == Kind::SQLite) { // every commit reaches the disk
        EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
    }
    EXPECT_DOUBLE_EQ(c.scalar(QStringLiteral("select JE from T where ID='a'")).toDouble(), 12.5);
}

TEST_P(ConnectionTest, ReservedColumnAndDialectPieces)
{
    const db::Dialect &d = c.dialect();
    c.exec(QStringLiteral("insert into T(ID,%1,RQ) values('x',1,%2)").arg(d.quoteIdent(QStringLiteral("Default")), d.now()));
    EXPECT_EQ(c.scalar(QStringLiteral("select %1 from T").arg(d.quoteIdent(QStringLiteral("Default")))).toInt(), 1);
    // The clock gives today's date on both kinds.
    EXPECT_EQ(db::toDateTime(c.scalar(QStringLiteral("select RQ from T"))).date(), QDate::currentDate());
    // 30 January plus 3 days is 2 February, so the 3 comes out only if both pieces count calendar
    // days across the month end.
    const QString days = d.daysBetween(d.dateLiteral(QDate(2026, 1, 30)), d.addDays(d.dateLiteral(QDate(2026, 1, 30)), QStringLiteral("3")));
    EXPECT_EQ(c.scalar(QStringLiteral("select ") + days).toInt(), 3);
    // Month 2 has to come back padded to 02, and the time of day must not leak into the text.
    EXPECT_EQ(c.scalar(QStringLiteral("select ") + d.formatDate(d.dateTimeLiteral(QDateTime(QDate(2026, 2, 3), QTime(7, 5))), db::DatePart::Month)).toString(),
              QStringLiteral("2026-02"));
    // The last second of the year shows a shifted clock at once: even a second more would give
    // 2027.01.
    EXPECT_EQ(c.scalar(QStringLiteral("select ") + d.formatDate(d.dateTimeLiteral(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))), db::DatePart::DottedMonth)).toString(),
              QStringLiteral("2026.12"));
    EXPECT_EQ(c.scalar(d.limit(QStringLiteral("select ID from T order by ID"), 1)).toString(), QStringLiteral("x"));
    // concat takes SQL expressions, not values: the quoted 'a' is a literal and the bare ID a
    // column, which holds x in the only row.
    EXPECT_EQ(c.scalar(QStringLiteral("select ") + d.concat({QStringLiteral("'a'"), QStringLiteral("ID")}) + QStringLiteral(" from T")).toString(),
              QStringLiteral("ax"));
}

TEST_P(ConnectionTest, LikeMatchesTypedTextLiterallyAndIgnoresCase)
{
    c.exec(QStringLiteral("insert into T(ID) values('Ab%1')"));
    c.exec(QStringLiteral("insert into T(ID) values('Abx1')"));
    const QString sql = QStringLiteral("select count(*) from T where ") + c.dialect().likeClause(QStringLiteral("ID"));
    // Both rows contain a b, so a percent sign working as a wildcard would count 2. Taken
    // literally, b% occurs only in Ab%1.
    EXPECT_EQ(c.scalar(sql, {db::Dialect::containsPattern(QStringLiteral("b%"))}).toInt(), 1);
    // Both rows hold Ab and neither holds aB, so 2 is reached only when case is ignored.
    EXPECT_EQ(c.scalar(sql, {db::Dialect::containsPattern(QStringLiteral("aB"))}).toInt(), 2);
}

// A list bound as one parameter gives back each text as written, with its
// place, and joins like any table.
TEST_P(ConnectionTest, TextListBoundAsOneParameter)
{
    // The key holds a double quote, so the join further down finds this row only if the quote
    // survives the packing of the list into one parameter.
    c.exec(QStringLiteral("insert into T(ID,JE) values('k\"1',2.5)"));
    // These are characters that can break a packed list: both quotes, a backslash, Chinese text, a
    // tab and a line feed. The last entry is a null QString, which Qt compares as equal to an
    // empty one, so the comparison accepts either for it.
    const QStringList texts{QStringLiteral("a'b"), QStringLiteral("k\"1"), QStringLiteral("c\\d"), QStringLiteral("苹果"),
                            QStringLiteral("tab\tnew\nline"), QString()};
    const QString list = c.dialect().textList(QStringLiteral("L"));
    db::Rows r = c.query(QStringLiteral("select L.pos,L.value from %1 order by L.pos").arg(list), {c.dialect().textListParam(texts)});
    QStringList back;
    while (r.next()) {
        // Places count from 0: the number of texts already read is the place of the next one.
        EXPECT_EQ(r.value(0).toInt(), back.size());
        back << r.value(1).toString();
    }
    EXPECT_EQ(back, texts);
    // Only k"1 is both in the list and in T, so the join gives one row and scalar reads its
    // amount.
    EXPECT_DOUBLE_EQ(c.scalar(QStringLiteral("select T.JE from %1 join T on T.ID=L.value").arg(list), {c.dialect().textListParam(texts)})
                         .toDouble(),
                     2.5);
    // An empty list must act as a table without rows, not as a syntax error or as one empty text.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from %1").arg(list), {c.dialect().textListParam({})}).toInt(), 0);
}

// Rows read to the end straight from the engine are the rows the driver
// gives: the same values of the same kinds, nulls null, Chinese text whole.
TEST_P(ConnectionTest, RowsReadToTheEndAreTheDriversRows)
{
    // The three rows cover a full one, a null date and a null amount. The Default column is left
    // out of the insert and is therefore null throughout.
    c.exec(QStringLiteral("insert into T(ID,RQ,JE) values('a',?,12.5),('b',null,3),('商品',?,null)"),
           {QDateTime(QDate(2026, 3, 1), QTime(8, 30)), QDateTime(QDate(2026, 3, 2), QTime(0, 0))});
    // The fixed order lets the two readings be compared by position, and the check of row 2 below
    // relies on the Chinese key coming last.
    const QString sql = QStringLiteral("select ID,RQ,JE,%1 from T where ID<>? order by ID").arg(c.dialect().quoteIdent(QStringLiteral("Default")));
    std::vector<std::vector<QVariant>> driver, direct;
    db::Rows r = c.query(sql, {QStringLiteral("x")});
    while (r.next())
        driver.push_back({r.value(0), r.value(1), r.value(2), r.value(3)});
    QStringList names;
    c.forEachRow(sql, {QStringLiteral("x")}, [&](const QStringList &columns, const std::vector<QVariant> &v) {
        names = columns;
        direct.push_back(v);
    });
    // The sizes are asserted rather than expected, because the loop below uses one index for both
    // lists and would run past the end of a shorter one.
    ASSERT_EQ(direct.size(), 3u);
    ASSERT_EQ(driver.size(), direct.size());
    EXPECT_EQ(names.size(), 4);
    // PostgreSQL folds unquoted names to lower case and SQLite keeps them as written, so the name
    // is compared in upper case.
    EXPECT_EQ(names.value(0).toUpper(), QStringLiteral("ID"));
    for (std::size_t i = 0; i < driver.size(); ++i)
        for (std::size_t k = 0; k < 4; ++k) {
            const QVariant &a = driver[i][k], &b = direct[i][k];
            EXPECT_EQ(a.isNull(), b.isNull()) << i << "/" << k;
            // Type and value are compared only where there is a value; for nulls it is enough that
            // both ways report null.
            if (!a.isNull()) {
                EXPECT_EQ(a.typeId(), b.typeId()) << i << "/" << k;
                EXPECT_EQ(a, b) << i << "/" << k;
            }
        }
    EXPECT_EQ(direct[2][0].toString(), QStringLiteral("商品"));
    // Bytes stay bytes.
    const QByteArray bytes("\x00\xff\x10picture", 10);
    c.exec(QStringLiteral("create table B(ID varchar(5), PIC %1)").arg(c.kind() == Kind::SQLite ? QStringLiteral("blob") : QStringLiteral("bytea")));
    c.exec(QStringLiteral("insert into B(ID,PIC) values('p',?)"), {bytes});
    QVariant read;
    c.forEachRow(QStringLiteral("select PIC from B where ID=?"), {QStringLiteral("p")},
                 [&](const QStringList &, const std::vector<QVariant> &v) { read = v[0]; });
    // The first byte is zero and the second is not valid UTF-8, so bytes handled as text anywhere
    // on the way would come back cut short or changed.
    EXPECT_EQ(read.toByteArray(), bytes);
    EXPECT_EQ(read.typeId(), c.scalar(QStringLiteral("select PIC from B")).typeId());
}

// A statement kept for reuse keeps the columns it was read with only while
// the table keeps them: once a column is added, the same text names it.
TEST_P(ConnectionTest, AKeptStatementNamesTheColumnsAddedSinceItWasKept)
{
    c.exec(QStringLiteral("create table S(ID varchar(5), A integer)"));
    c.exec(QStringLiteral("insert into S(ID,A) values('s',1)"));
    const QString sql = QStringLiteral("select * from S where ID=?");
    auto names = [&] {
        QStringList out;
        db::Rows r = c.query(sql, {QStringLiteral("s")});
        // The names are taken before the first next(), so they come from the statement's own
        // description and not from a row already read.
        for (int i = 0; i < r.columnCount(); ++i)
            out << r.columnName(i).toUpper();
        EXPECT_TRUE(r.next());
        EXPECT_EQ(r.value(QStringLiteral("A")).toInt(), 1);
        return out;
    };
    EXPECT_EQ(names(), (QStringList{QStringLiteral("ID"), QStringLiteral("A")}));
    // The second call sends the same text again, so this is where a kept statement can be used; it
    // must describe the table as the first one did.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("ID"), QStringLiteral("A")}));
    c.exec(QStringLiteral("alter table S add B integer"));
    c.exec(QStringLiteral("update S set B=2"));
    // The server may refuse the kept statement once; the next reading prepares it anew.
    try {
        names();
    } catch (const db::DbError &) {
    }
    EXPECT_EQ(names(), (QStringList{QStringLiteral("ID"), QStringLiteral("A"), QStringLiteral("B")}));
    db::Rows r = c.query(sql, {QStringLiteral("s")});
    ASSERT_TRUE(r.next());
    // Reading B by name and getting 2 shows that the new column's value arrives too, not just its
    // name in the list.
    EXPECT_EQ(r.value(QStringLiteral("B")).toInt(), 2);
}

// Texts bound by the statements of many values and by reads straight from
// the engine are stored and found as the driver's binding stores them (a
// surrogate pair, a lone surrogate, the empty text, the null text as null),
// and a text a read repeats from row to row comes back whole on every row.
TEST_P(ConnectionTest, TextsBoundAndReadStraightAreTheDriversTexts)
{
    c.exec(QStringLiteral("create table W(TX varchar(10), N integer)"));
    // U+1F375 takes two UTF-16 units, 0xD800 is half of such a pair, and the empty literal is not
    // null while QString() is. The last two must stay apart in the database.
    const QString texts[] = {QStringLiteral("苹果"), QString::fromUtf16(u"杯\U0001F375"), QString(QChar(0xD800)) + QStringLiteral("x"),
                             QStringLiteral(""), QStringLiteral("a'b"), QString()};
    int n = 0;
    for (const QString &t : texts) {
        // The counter ties the rows to their text: the second text gets N 2 from exec, then 102
        // and 202 from execMany.
        c.exec(QStringLiteral("insert into W(TX,N) values(?,?)"), {t, ++n});
        c.execMany(QStringLiteral("insert into W(TX,N) values(?,?),(?,?)"), {t, 100 + n, t, 200 + n});
    }
    n = 0;
    for (const QString &t : texts) {
        SCOPED_TRACE(n);
        ++n;
        std::vector<int> found;
        // In SQL nothing equals null, so the null text needs a condition of its own; the added ?=1
        // keeps the number of parameters at one in both forms.
        c.forEachRow(QStringLiteral("select N from W where %1 order by N").arg(t.isNull() ? QStringLiteral("TX is null and ?=1")
                                                                                            : QStringLiteral("TX=?")),
                     {t.isNull() ? QVariant(1) : QVariant(t)},
                     [&](const QStringList &, const std::vector<QVariant> &v) { found.push_back(v[0].toInt()); });
        // A number is missing if one way of writing stored the text differently from the way this
        // read binds it. An extra number would mean two texts fell together, such as the empty one
        // and null.
        EXPECT_EQ(found, (std::vector<int>{n, 100 + n, 200 + n}));
    }
    std::vector<QVariant> driver, direct;
    // N above 100 leaves the twelve rows written by execMany, 101 to 106 and then 201 to 206. A
    // text therefore comes back six rows after its first appearance, with other texts and a null
    // between.
    const QString sql = QStringLiteral("select TX from W where N>100 order by N");
    db::Rows r = c.query(sql);
    while (r.next())
        driver.push_back(r.value(0));
    c.forEachRow(sql, {}, [&](const QStringList &, const std::vector<QVariant> &v) { direct.push_back(v[0]); });
    ASSERT_EQ(direct.size(), driver.size());
    for (std::size_t i = 0; i < driver.size(); ++i) {
        EXPECT_EQ(direct[i].isNull(), driver[i].isNull()) << i;
        EXPECT_EQ(direct[i].toString(), driver[i].toString()) << i;
    }
}

TEST_P(ConnectionTest, ErrorsCarryDriverTextAndStatement)
{
    try {
        // The table does not exist on either kind, so the failure comes from the engine itself.
        // The name is looked for in the error's statement, since the wording of the message
        // differs between kinds.
        c.exec(QStringLiteral("insert into Missing(ID) values(?)"), {1});
        FAIL() << "no error";
    } catch (const db::DbError &e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_TRUE(e.statement().contains(QStringLiteral("Missing")));
    }
}

TEST_P(ConnectionTest, GuardRollsBackOnExceptionAndNestedGuardsJoin)
{
    // The exception leaves the block through t's destructor, so the rollback is finished before
    // the count is read.
    EXPECT_THROW(
        {
            db::Transaction t(c);
            c.exec(QStringLiteral("insert into T(ID) values('1')"));
            throw std::runtime_error("boom");
        },
        std::runtime_error);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T")).toInt(), 0);
    // A depth left above 0 would make the next guard join a unit that no longer exists, and its
    // commit would never reach the database.
    EXPECT_EQ(c.transactionDepth(), 0);

    // An inner unit that fails spoils the outer one even if the caller swallows it.
    EXPECT_THROW(
        {
            db::Transaction outer(c);
            c.exec(QStringLiteral("insert into T(ID) values('2')"));
            try {
                // This guard finds depth 1 and joins. Its destructor runs without commit and dooms
                // the unit, so outer.commit() throws a DbError although the runtime_error was
                // swallowed.
                db::Transaction inner(c);
                throw std::runtime_error("inner");
            } catch (const std::runtime_error &) {
            }
            outer.commit();
        },
        db::DbError);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T")).toInt(), 0);

    db::runInTransaction(c, [&] {
        c.exec(QStringLiteral("insert into T(ID) values('3')"));
        // The inner call also finds an open unit, so its commit only lowers the depth; rows 3 and
        // 4 become permanent together at the outer commit.
        db::runInTransaction(c, [&] { c.exec(QStringLiteral("insert into T(ID) values('4')")); });
    });
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T")).toInt(), 2);
}

TEST_P(ConnectionTest, FailedStatementRollsBackTheWholeUnit)
{
    EXPECT_THROW(db::runInTransaction(c, [&] {
        c.exec(QStringLiteral("insert into T(ID) values('k')"));
        c.exec(QStringLiteral("insert into T(ID) values('k')")); // duplicate key
    }),
                 db::DbError);
    // The first insert had succeeded, so a count of 0 shows that it was undone along with the one
    // that failed.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T")).toInt(), 0);
    // The connection is usable afterwards.
    c.exec(QStringLiteral("insert into T(ID) values('k')"));
}

TEST_P(ConnectionTest, SerializationFailureRunsTheUnitAgain)
{
    int runs = 0;
    db::runInTransaction(c, [&] {
        ++runs;
        // 40001 is the SQL state for a serialization failure and makes the error retryable. Runs 1
        // and 2 throw, run 3 inserts, which is within the five attempts allowed by default.
        if (runs < 3)
            throw db::DbError(QStringLiteral("could not serialize access"), {}, QStringLiteral("40001"));
        c.exec(QStringLiteral("insert into T(ID) values('r')"));
    });
    // The counter lives outside the database, so a rollback does not reset it and it shows how
    // often the unit really ran.
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T")).toInt(), 1);
}

TEST_P(ConnectionTest, ConcurrentIncrementsDoNotLoseUpdates)
{
    // JE starts at 0 and not at null, because null plus 1.5 would stay null.
    c.exec(QStringLiteral("insert into T(ID,JE) values('s',0)"));
    db::Connection other;
    other.open(scratch->params());
    // Two writers alternate; each increment is atomic in SQL, never read-then-write.
    for (int i = 0; i < 10; ++i) {
        // Even rounds use c and odd rounds the other session. A unit has committed before the next
        // begins, so neither session waits for the other.
        db::Connection &w = i % 2 ? other : c;
        db::runInTransaction(w, [&] { w.exec(QStringLiteral("update T set JE = JE + ? where ID='s'"), {1.5}); });
    }
    // Ten increments of 1.5 make 15, five from each session; a writer that missed the other's
    // commits would end lower.
    EXPECT_DOUBLE_EQ(c.scalar(QStringLiteral("select JE from T where ID='s'")).toDouble(), 15.0);
}

TEST_P(ConnectionTest, ClientInShanghaiKeepsItsWallClockAgainstAServerInUtc)
{
    // Set on the database, the time zone applies only to sessions that start afterwards; the one
    // now open keeps its own.
    if (GetParam() == Kind::PostgreSQL)
        c.exec(QStringLiteral("alter database %1 set timezone to 'UTC'").arg(scratch->params().database));
    rtest::ScopedTimeZone zone("Asia/Shanghai");
    // Opened again so that the session starts under both the server's UTC setting and the client's
    // new zone.
    c.open(scratch->params());
    const db::Dialect &d = c.dialect();
    // A sale at 07:30 in the morning stays on its own day.
    const QDateTime sale(QDate(2026, 3, 1), QTime(7, 30));
    // Shanghai is eight hours ahead of UTC, so 07:30 there is 23:30 on 28 February in UTC. A
    // conversion on the way in or out would move the sale to the day before.
    c.exec(QStringLiteral("insert into T(ID,RQ) values(?,?)"), {QStringLiteral("s"), sale});
    EXPECT_EQ(c.scalar(QStringLiteral("select %1 from T").arg(d.formatDate(QStringLiteral("RQ"), db::DatePart::Day))).toString(),
              QStringLiteral("2026-03-01"));
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T where RQ >= ? and RQ < ?"), {QDate(2026, 3, 1), QDate(2026, 3, 2)}).toInt(), 1);
    EXPECT_EQ(db::toDateTime(c.scalar(QStringLiteral("select RQ from T"))), sale);
    // The server's clock reads as the client's wall clock.
    const QDateTime server = db::toDateTime(c.scalar(QStringLiteral("select ") + d.now()));
    // Two minutes leave room for a slow run, while a mix-up of the zones would be off by eight
    // hours, or 28800 seconds.
    EXPECT_LT(std::abs(server.secsTo(QDateTime::currentDateTime())), 120) << server.toString().toStdString();
}

TEST_P(ConnectionTest, TwoSessionsCreateTheSameCounterRowAtOnce)
{
    c.exec(QStringLiteral("create table S(YGBM varchar(10) not null, DJLX varchar(10) not null, RQ varchar(8), "
                          "LSH integer, constraint S_INDEX PRIMARY KEY(YGBM,DJLX))"));
    const QStringList key{QStringLiteral("YGBM"), QStringLiteral("DJLX")};
    const QVariantList row{QStringLiteral("01"), QStringLiteral("XSD")};
    const QVariantMap day{{QStringLiteral("RQ"), QStringLiteral("20260301")}};
    double second = 0;
    {
        // The first session creates the row and keeps its unit open while the
        // second creates the same row.
        db::Transaction t(c);
        // No row exists yet, so this call creates it and returns the first number, 1. The unit
        // stays open, so the other session cannot see the row yet.
        EXPECT_EQ(db::upsertIncrement(c, QStringLiteral("S"), key, row, QStringLiteral("LSH"), 1, day), 1);
        // The second session opens its own connection inside its own thread, because a Qt database
        // connection may be used only from the thread that created it.
        std::thread other([&] {
            db::Connection o;
            o.open(scratch->params());
            try {
                second = db::upsertIncrement(o, QStringLiteral("S"), key, row, QStringLiteral("LSH"), 1, day);
            } catch (const db::DbError &e) {
                // An exception leaving a thread's function ends the whole program, so a database
                // error is turned into a test failure here.
                ADD_FAILURE() << e.message().toStdString();
            }
        });
        // The commit has to come while the second session is held up by the first. Committing
        // earlier could let it start late and find a finished row, and the clash would not be
        // tested.
        rtest::waitUntilBlocked(scratch->params(), 1);
        t.commit();
        // Joined before second is read, since the thread writes it, and before the block ends,
        // since destroying a thread that is still joinable terminates the program.
        other.join();
    }
    // The second session must continue from the committed 1 instead of failing on the duplicate
    // key or starting again at 1.
    EXPECT_EQ(second, 2);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from S")).toInt(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("select RQ from S")).toString(), QStringLiteral("20260301"));
}

TEST_P(ConnectionTest, GuardedUpdateChangesExactlyOneRow)
{
    c.exec(QStringLiteral("insert into T(ID,%1) values('b',0)").arg(c.dialect().quoteIdent(QStringLiteral("Default"))));
    // The condition that the column is still 0 makes the update its own check. The first call
    // turns 0 into 1; the second matches no row, which execOne reports as a conflict.
    const QString audit = QStringLiteral("update T set %1=1 where ID=? and %1=0").arg(c.dialect().quoteIdent(QStringLiteral("Default")));
    db::execOne(c, audit, {QStringLiteral("b")});
    EXPECT_THROW(db::execOne(c, audit, {QStringLiteral("b")}), db::ConflictError);
}

// A write refused for a duplicate key or a number too large for its column
// says so in the system's words first, naming the field by its caption, and
// gives the server's own text after them; inside a unit as outside.
TEST_P(ConnectionTest, RefusedWritesNameTheFieldByItsCaptionBeforeTheServersText)
{
    c.exec(QStringLiteral("create table BILL(ID varchar(16) not null, JE numeric(6,2), SL numeric(8,2), "
                          "constraint BILL_PK primary key(ID))"));
    // Knows the columns of BILL only and gives an empty caption for others. Names are compared
    // without case, because PostgreSQL reports unquoted ones in lower case.
    c.setFieldCaptions([](const QString &table, const QString &column) {
        if (table.compare(QLatin1String("BILL"), Qt::CaseInsensitive) != 0)
            return QString();
        return column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0   ? QStringLiteral("单号")
               : column.compare(QLatin1String("JE"), Qt::CaseInsensitive) == 0 ? QStringLiteral("金额")
               : column.compare(QLatin1String("SL"), Qt::CaseInsensitive) == 0 ? QStringLiteral("数量")
                                                                                : QString();
    });
    c.exec(QStringLiteral("insert into BILL(ID,JE) values(?,?)"), {QStringLiteral("A1"), 1.0});
    const bool pg = GetParam() == Kind::PostgreSQL;
    // Runs a write that has to fail and checks the message in two parts: the system's words come
    // first, directly followed by the opening bracket, and the server's own text appears after
    // them.
    const auto refused = [&](const std::function<void()> &write, const QString &words, const char *server) {
        try {
            write();
            ADD_FAILURE() << "written";
        } catch (const db::DbError &e) {
            EXPECT_TRUE(e.message().startsWith(words + QStringLiteral("（"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(server))) << e.message().toStdString();
        }
    };
    const QString duplicate = QStringLiteral("已有相同[单号]的记录，不能重复！");
    const char *duplicateText = pg ? "duplicate key" : "UNIQUE constraint failed";
    refused([&] { c.exec(QStringLiteral("insert into BILL(ID,JE) values(?,?)"), {QStringLiteral("A1"), 2.0}); }, duplicate,
            duplicateText);
    // The columns are listed as JE,ID this time, so the key's caption cannot come from simply
    // taking the first column. The unit around it must pass the same message on.
    refused([&] {
        db::runInTransaction(c, [&] { c.exec(QStringLiteral("insert into BILL(JE,ID) values(?,?)"), {2.0, QStringLiteral("A1")}); });
    }, duplicate, duplicateText);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from BILL")).toInt(), 1);
    if (!pg)
        return; // SQLite keeps any number; the dataset refuses it before writing
    // numeric(6,2) ends at 9999.99. The stored 1 plus 99999 passes that, although the parameter is
    // only the amount added and not the value written.
    refused([&] { c.exec(QStringLiteral("update BILL set JE=JE+? where ID=?"), {99999.0, QStringLiteral("A1")}); },
            QStringLiteral("[金额]的值超出允许范围！"), "numeric field overflow");
    // The column whose written value passes the bound is the one named.
    refused([&] { c.exec(QStringLiteral("update BILL set SL=?,JE=? where ID=?"), {5.0, 99999.0, QStringLiteral("A1")}); },
            QStringLiteral("[金额]的值超出允许范围！"), "numeric field overflow");
    // SL takes a literal 0, so the second parameter belongs to the third column. Matching
    // parameters to columns by count alone would name SL.
    refused([&] {
        c.exec(QStringLiteral("insert into BILL(ID,SL,JE) values(?,0,?)"), {QStringLiteral("A2"), 123456.0});
    }, QStringLiteral("[金额]的值超出允许范围！"), "numeric field overflow");
    // A value within its own wider column is not named once the column
    // types are known (a dataset looks them up before it writes).
    ASSERT_NE(c.columnSpec(QStringLiteral("BILL"), QStringLiteral("SL")), nullptr);
    // 50000 is too large for JE but fits SL, whose numeric(8,2) reaches 999999.99. Only the column
    // types tell that JE is the one at fault.
    refused([&] { c.exec(QStringLiteral("update BILL set SL=?,JE=? where ID=?"), {50000.0, 99999.0, QStringLiteral("A1")}); },
            QStringLiteral("[金额]的值超出允许范围！"), "numeric field overflow");
    // Rows written from a value list (a few) or one bound JSON array (many):
    // the value in the rows.
    for (const int rows : {1, 60}) {
        // The first row carries the value that overflows. The N rows added after it are within
        // bounds and match no record in BILL; they only make the set large enough for the other
        // way of writing.
        std::vector<QVariantList> values{{QStringLiteral("A1"), 5.0, 99999.0}};
        for (int i = 1; i < rows; ++i)
            values.push_back({QStringLiteral("N%1").arg(i), 1.0, 1.0});
        refused([&] {
            db::updateRows(c, QStringLiteral("BILL"), {QStringLiteral("ID"), QStringLiteral("SL"), QStringLiteral("JE")},
                           {QStringLiteral("text"), QStringLiteral("numeric"), QStringLiteral("numeric")}, 1, values);
        }, QStringLiteral("[金额]的值超出允许范围！"), "numeric field overflow");
    }
    refused([&] {
        // The JSON keys are in lower case because they must match the column names as PostgreSQL
        // folded them. The overflow sits in the second object, so looking at the first row alone
        // would not find it.
        c.exec(QStringLiteral("insert into BILL(ID,SL,JE) select ID,SL,JE from json_populate_recordset(null::BILL,cast(? as json))"),
               {QStringLiteral(R"([{"id":"A3","sl":1,"je":2},{"id":"A4","sl":3,"je":123456}])")});
    }, QStringLiteral("[金额]的值超出允许范围！"), "numeric field overflow");
}

// Runs the parameterised tests above once per kind; without it their bodies would not run at all.
INSTANTIATE_TEST_SUITE_P(Kinds, ConnectionTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

TEST(ConnectionOpen, BadServerFailsWithDriverText)
{
    db::ConnectionParams p;
    p.kind = Kind::PostgreSQL;
    p.host = QStringLiteral("127.0.0.1");
    p.port = 1; // nothing listens there
    p.database = QStringLiteral("x");
    p.user = QStringLiteral("x");
    // Limits the wait to two seconds should the attempt hang instead of being refused.
    p.timeoutSec = 2;
    db::Connection c;
    try {
        c.open(p);
        FAIL() << "opened";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("不能连接数据库服务器（"))) << e.message().toStdString();
    }
    // A failed open must not leave the object claiming a usable connection.
    EXPECT_FALSE(c.isOpen());
}

TEST(ConnectionLoss, ReconnectsOutsideATransactionButNeverInsideOne)
{
    RAVELO_REQUIRE_KIND(Kind::PostgreSQL);
    rtest::ScratchDatabase scratch(Kind::PostgreSQL);
    db::Connection c;
    c.open(scratch.params());
    c.exec(QStringLiteral("create table T(ID int not null, constraint T_INDEX PRIMARY KEY(ID))"));
    // Ends the other sessions of this database from a second connection. Its own process is left
    // out of the list, since it would otherwise cut itself off in the middle of the statement.
    auto kill = [&] {
        db::Connection admin;
        admin.open(scratch.params());
        admin.exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname=? and pid<>pg_backend_pid()"),
                   {scratch.params().database});
    };
    const QString count = QStringLiteral("select count(*) from T where ID > ?");
    EXPECT_EQ(c.scalar(count, {0}).toInt(), 0); // prepared on the first session
    kill();
    EXPECT_THROW(c.exec(QStringLiteral("insert into T values(1)")), db::DbError); // the failed statement is not repeated
    c.exec(QStringLiteral("insert into T values(2)"));                             // but the connection is back
    EXPECT_EQ(c.scalar(count, {0}).toInt(), 1); // and prepares its statements afresh

    // Inside a unit the loss fails the whole unit; nothing of it stays.
    EXPECT_THROW(db::runInTransaction(c, [&] {
        c.exec(QStringLiteral("insert into T values(3)"));
        kill();
        // Opening the connection again quietly at this point would let row 4 go in by itself,
        // outside any transaction, while row 3 is lost with the old session.
        c.exec(QStringLiteral("insert into T values(4)"));
    }),
                 db::DbError);
    // The one row is the 2 inserted after the first loss; the server discards row 3 with the
    // session that never committed it.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T")).toInt(), 1);
}

// After the server ended the session, a unit finds the connection dead at
// its BEGIN, opens it again and runs (its first save does not fail); a plain
// statement fails in the system's words with the server's reason; while the
// server cannot be reached every statement says so, never "Driver not
// loaded", and the first one after it is back runs.
TEST(ConnectionLoss, UnitsReconnectFirstAndFailuresSayWhy)
{
    RAVELO_REQUIRE_KIND(Kind::PostgreSQL);
    rtest::ScratchDatabase scratch(Kind::PostgreSQL);
    const QString name = scratch.params().database;
    db::ConnectionParams other = scratch.params();
    // The admin session sits in another database for two reasons: kill ends all sessions of the
    // scratch database without exception, and PostgreSQL does not rename the database a session is
    // connected to.
    other.database = QStringLiteral("postgres");
    db::Connection admin;
    admin.open(other);
    const auto kill = [&] {
        admin.exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname=?"), {name});
    };
    db::Connection c;
    c.open(scratch.params());
    c.exec(QStringLiteral("create table T(ID int not null, constraint T_INDEX PRIMARY KEY(ID))"));
    kill();
    db::runInTransaction(c, [&] { c.exec(QStringLiteral("insert into T values(1)")); });
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T")).toInt(), 1);

    kill();
    try {
        // Unlike the unit above, this insert starts on the dead connection without a BEGIN before
        // it. It fails and is not repeated, as the count of 1 afterwards shows.
        c.exec(QStringLiteral("insert into T values(2)"));
        FAIL() << "ran on a dead connection";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("与数据库服务器的连接已断开（"))) << e.message().toStdString();
        EXPECT_TRUE(e.isConnectionLost());
    }
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T")).toInt(), 1);
    kill();
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T")).toInt(), 1) << "a read runs again at once";

    // The server cannot be reached: the database is gone under its name.
    QString reconnectBox;
    // Collects what the callback is told, so the test can show at the end that it was not called
    // while the units reported the failure themselves.
    c.setReconnectFailed([&](const QString &why) { reconnectBox = why; });
    kill();
    // Must follow kill, because PostgreSQL refuses to rename a database that still has sessions.
    admin.exec(QStringLiteral("alter database %1 rename to %1_away").arg(name));
    // Gives the database its name back however the test ends, also when FAIL returns early. It is
    // declared after admin and so destroyed before it, while that connection is still there to
    // use.
    struct Back {
        db::Connection &admin;
        QString name;
        bool away = true;
        void now()
        {
            if (away)
                admin.exec(QStringLiteral("alter database %1_away rename to %1").arg(name));
            // Cleared only once the rename has gone through: after a failed now() the destructor
            // tries again, after a successful one it does nothing.
            away = false;
        }
        ~Back()
        {
            // A destructor is noexcept by default, so a DbError leaving it would end the test
            // program.
            try {
                now();
            } catch (const db::DbError &) {
            }
        }
    } back{admin, name};
    // The second round starts from a connection that has already failed to open again, and it must
    // give the same message as the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            db::runInTransaction(c, [&] { c.exec(QStringLiteral("insert into T values(3)")); });
            FAIL() << "saved without a server";
        } catch (const db::DbError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("不能连接数据库服务器（"))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QLatin1String("Driver not loaded")));
        }
        try {
            c.scalar(QStringLiteral("select count(*) from T"));
            FAIL() << "read without a server";
        } catch (const db::DbError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("不能连接数据库服务器（"))) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(reconnectBox.isEmpty()) << "the unit reports it, no second box";
    // Renamed back here and not left to the destructor, because the save that follows needs the
    // server within reach.
    back.now();
    db::runInTransaction(c, [&] { c.exec(QStringLiteral("insert into T values(3)")); });
    // Rows 1 and 3: the failed insert of 2 and the two refused attempts at 3 left nothing behind.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from T")).toInt(), 2);
}

// A full disk (here: a database at its page limit) fails the unit in the
// system's words with the driver's reason, and nothing of it stays.
TEST(ConnectionFull, DiskFullSaysWhy)
{
    rtest::ScratchDatabase scratch(Kind::SQLite);
    db::Connection c;
    c.open(scratch.params());
    c.exec(QStringLiteral("create table B(ID integer not null primary key, V text)"));
    c.exec(QStringLiteral("insert into B values(1, 'a')"));
    const int pages = c.scalar(QStringLiteral("PRAGMA page_count")).toInt();
    // Leaves room for two more pages. The unit tries to write 198 rows of 4000 characters, far
    // more than that, so the limit is met partway with some rows already inserted.
    c.scalar(QStringLiteral("PRAGMA max_page_count=%1").arg(pages + 2));
    try {
        db::runInTransaction(c, [&] {
            for (int i = 2; i < 200; ++i)
                c.exec(QStringLiteral("insert into B values(?, ?)"), {i, QString(4000, QLatin1Char('x'))});
        });
        FAIL() << "no limit reached";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("磁盘空间已满或数据库已满，数据未能写入（"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String("full"))) << e.message().toStdString();
    }
    // Only the row from before the unit is left; the inserts that succeeded before the limit are
    // undone with the one that failed.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from B")).toInt(), 1);
}

TEST(ConnectionKinds, OneConnectionOpensEachKindInTurn)
{
    RAVELO_REQUIRE_KIND(Kind::PostgreSQL);
    rtest::ScratchDatabase lite(Kind::SQLite);
    rtest::ScratchDatabase server(Kind::PostgreSQL);
    db::Connection c;
    // The SQLite database comes first and last, so the connection has to change its driver in both
    // directions and find the first file again.
    for (const db::ConnectionParams *p : {&lite.params(), &server.params(), &lite.params()}) {
        c.open(*p);
        // The third round meets the table made in the first, so creating it must not fail when it
        // exists.
        c.exec(QStringLiteral("create table if not exists K(N integer)"));
        c.exec(QStringLiteral("insert into K values(?)"), {1});
    }
    // Two rows, from the first and third rounds. The server's own table below has just the one
    // from the second, so no insert went to the wrong database.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from K")).toInt(), 2);
    c.open(server.params());
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from K")).toInt(), 1);
    // The server database never turned into a file in the working folder.
    EXPECT_FALSE(QDir::current().exists(server.params().database));
}
