// Attendance records on both kinds: the employee as typed, one record per
// day, employee, shift and sign type, and the record list and summary.
#include "MembershipFixture.h"
#include "membership/Attendance.h"
#include "membership/ServerClock.h"
#include "platform/db/Dataset.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using namespace membership;

namespace {

// The base SetUp empties KQ_JL and opens the data module before it calls prepare, so the records
// counted here are the ones a test wrote itself. A typed name goes through record into
// findEmployee, the filled SignRecord goes to writeSignRecord, and the result is read back through
// c.
class AttendanceDb : public MembershipFixture<AttendanceDb> {
protected:
    void prepare() override
    {
        // The base SetUp leaves these two tables alone. Rows left in them could change whom
        // findEmployee returns or which shift loadShifts puts first.
        c->exec(QStringLiteral("delete from BM_YG"));
        c->exec(QStringLiteral("delete from KQ_BC"));
        c->exec(QStringLiteral("insert into KQ_BC(BM,MC,SBSJ,XBSJ) values('1','白班','08:30','17:30')"));
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,BMBM,QY_FLAG,Fingerprint) values('007','李明','lm','01','T','AB12')"));
        // A code that reads like another's login name: the login name wins.
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,BMBM,QY_FLAG) values('lm','林梅',null,'01','T')"));
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('009','停用','01','F')"));
    }
    // The day is one of March 2024 and the time must read hh:mm:ss, or the QTime is invalid. The
    // shift is the first one loaded; a test that wants another replaces it afterwards.
    SignRecord record(const QString &who, const char *time, SignType type = SignType::In, int day = 15)
    {
        SignRecord r;
        r.day = QDate(2024, 3, day);
        r.employee = findEmployee(*c, who);
        r.shift = loadShifts(*c).front();
        r.shiftShown = r.shift.name;
        r.type = type;
        r.time = QDateTime(r.day, QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss")));
        r.operatorName = QStringLiteral("张三");
        return r;
    }
};

TEST_P(AttendanceDb, TheEmployeeIsFoundByLoginNameFirstAndRecordedByCode)
{
    const Employee byLogin = findEmployee(*c, QStringLiteral("lm"));
    EXPECT_EQ(byLogin.code, QStringLiteral("007"));
    EXPECT_EQ(byLogin.fingerprint, QStringLiteral("AB12"));
    EXPECT_TRUE(byLogin.enabled);
    EXPECT_EQ(findEmployee(*c, QStringLiteral("007")).name, QStringLiteral("李明"));
    // Login names are matched in any case, as the login matches them.
    EXPECT_EQ(findEmployee(*c, QStringLiteral("LM")).code, QStringLiteral("007"));
    // An unknown name comes back with found false and no exception, a disabled employee with found
    // true and enabled false, so the caller has to look at both.
    EXPECT_FALSE(findEmployee(*c, QStringLiteral("nobody")).found);
    const Employee off = findEmployee(*c, QStringLiteral("009"));
    EXPECT_TRUE(off.found);
    EXPECT_FALSE(off.enabled);

    // 08:42 against a start of 08:30 is 12 minutes late, held in CD_H and CD_M as 0 and 12; the
    // check below reads 0 * 100 + 12.
    const SignStatus s = writeSignRecord(*c, record(QStringLiteral("lm"), "08:42:00"));
    EXPECT_EQ(s.status, QStringLiteral("迟到"));
    db::Rows r = c->query(QStringLiteral("select RQ,YGBM,YGMC,BCBM,BCMC,QDLX,QDSJ,QDZT,CD_H,CD_M,ZD_M,BMBM,CZYMC from KQ_JL"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(db::toDateTime(r.value(0)), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    EXPECT_EQ(r.value(1).toString(), QStringLiteral("007"));
    EXPECT_EQ(r.value(2).toString(), QStringLiteral("李明"));
    EXPECT_EQ(r.value(3).toString() + r.value(4).toString() + r.value(5).toString(), QStringLiteral("1白班上班"));
    EXPECT_EQ(db::toDateTime(r.value(6)).time(), QTime(8, 42));
    EXPECT_EQ(r.value(7).toString(), QStringLiteral("迟到"));
    EXPECT_EQ(r.value(8).toInt() * 100 + r.value(9).toInt(), 12);
    EXPECT_TRUE(r.value(10).isNull());
    EXPECT_EQ(r.value(11).toString(), QStringLiteral("01"));
    EXPECT_EQ(r.value(12).toString(), QStringLiteral("张三"));
}

TEST_P(AttendanceDb, OneRecordPerDayEmployeeShiftAndSignType)
{
    writeSignRecord(*c, record(QStringLiteral("007"), "08:20:00"));
    try {
        // Typed as the login name this time, but it resolves to code 007 too, so the record is a
        // duplicate by code and not by the text typed.
        writeSignRecord(*c, record(QStringLiteral("lm"), "08:25:00"));
        ADD_FAILURE() << "signed in twice";
    } catch (const Refused &r) {
        EXPECT_EQ(r.text(), QStringLiteral("不好意思，请不要重复签到！"));
    }
    writeSignRecord(*c, record(QStringLiteral("007"), "17:40:00", SignType::Out));
    c->exec(QStringLiteral("insert into KQ_BC(BM,MC,SBSJ,XBSJ) values('2','晚班','18:00','22:00')"));
    SignRecord late = record(QStringLiteral("007"), "18:01:00");
    // Relies on loadShifts putting shift 2 last. With shift 1 again this would be refused as a
    // second sign-in of the day.
    late.shift = loadShifts(*c).back();
    writeSignRecord(*c, late);
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from KQ_JL")).toInt(), 3);

    SignRecord leave = record(QStringLiteral("lm"), "09:00:00", SignType::In, 16);
    leave.leave = true;
    try {
        writeSignRecord(*c, leave);
        ADD_FAILURE() << "leave without a reason";
    } catch (const Refused &r) {
        EXPECT_EQ(r.text(), QStringLiteral("还没有填写[事由]呢！"));
    }
    leave.reason = QStringLiteral("看病");
    EXPECT_EQ(writeSignRecord(*c, leave).message, QStringLiteral("请假登记成功！"));
    // 09:00 is after the start of 08:30, yet the status stored is 请假 and not 迟到: leave takes the
    // place of the comparison with the shift.
    EXPECT_EQ(c->scalar(QStringLiteral("select QJSY from KQ_JL where QDZT='请假'")).toString(), QStringLiteral("看病"));
    SignRecord nobody = record(QStringLiteral("nobody"), "09:00:00");
    EXPECT_THROW(writeSignRecord(*c, nobody), Refused);
}

TEST_P(AttendanceDb, ListAndSummaryFilterTheRecords)
{
    // Three of these records fall on 15 and 16 March: in on time, out at 18:10, and in 20 minutes
    // late. The late one on the 18th is out of range and must show in neither the list nor the
    // sums.
    writeSignRecord(*c, record(QStringLiteral("007"), "08:20:00"));
    writeSignRecord(*c, record(QStringLiteral("007"), "18:10:00", SignType::Out));
    writeSignRecord(*c, record(QStringLiteral("007"), "08:50:00", SignType::In, 16));
    writeSignRecord(*c, record(QStringLiteral("007"), "08:50:00", SignType::In, 18));

    RecordFilter f;
    f.from = QDate(2024, 3, 15);
    f.to = QDate(2024, 3, 16);
    f.dept = QStringLiteral("%");
    f.status = QStringLiteral("全部");
    db::Dataset list(*c, QStringLiteral("KQ_JL"), {QStringLiteral("RQ")});
    QVariantList params;
    list.load(recordListSql(f, params), params);
    EXPECT_EQ(list.rowCount(), 3);
    f.status = QStringLiteral("迟到");
    params.clear();
    list.load(recordListSql(f, params), params);
    EXPECT_EQ(list.rowCount(), 1);
    f.status = QStringLiteral("全部");
    f.dept = QStringLiteral("02");
    params.clear();
    list.load(recordListSql(f, params), params);
    EXPECT_EQ(list.rowCount(), 0);

    // A department matches as a prefix: "0" takes in 01, the department of 007, while "02" above
    // found nothing.
    f.dept = QStringLiteral("0");
    params.clear();
    db::Dataset sums(*c, QStringLiteral("KQ_JL"), {QStringLiteral("YGBM")});
    sums.load(recordSummarySql(f, params), params);
    ASSERT_EQ(sums.rowCount(), 1);
    EXPECT_EQ(sums.value(0, QStringLiteral("ZCCS")).toDouble(), 1.0);
    EXPECT_EQ(sums.value(0, QStringLiteral("CDCS")).toDouble(), 1.0);
    EXPECT_EQ(sums.value(0, QStringLiteral("JBCS")).toDouble(), 1.0);
    // A counter with nothing to count comes back null, not 0, so a reader of KGCS has to allow for
    // it.
    EXPECT_TRUE(sums.value(0, QStringLiteral("KGCS")).isNull());
}

// The time arrives by the timeRead signal and not as a result of tick, so the test connects first,
// then starts the read and runs an event loop until the lambda has stored the time.
TEST_P(AttendanceDb, TheClockReadsTheServerOnAConnectionOfItsOwn)
{
    ServerClock clock(set->params());
    QDateTime read;
    QEventLoop loop;
    QObject::connect(&clock, &ServerClock::timeRead, &loop, [&](const QDateTime &t) {
        read = t;
        loop.quit();
    });
    // Ends the wait after 10 seconds if no answer comes; read is then still invalid and the test
    // fails instead of hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    ASSERT_TRUE(clock.tick());
    loop.exec();
    ASSERT_TRUE(read.isValid());
    EXPECT_LT(std::llabs(read.secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_FALSE(clock.busy());
    EXPECT_TRUE(clock.tick());
}

INSTANTIATE_TEST_SUITE_P(Kinds, AttendanceDb, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
