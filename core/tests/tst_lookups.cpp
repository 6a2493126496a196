// The system log, one-value lookups and the short lists on both kinds.
#include "core/Lookups.h"
#include "core/RightsCheck.h"
#include "core/SystemLog.h"
#include "platform/db/Dataset.h"
#include "testing/ScriptedDialogs.h"
#include "AccountSetSuite.h"

#include <QComboBox>
#include <gtest/gtest.h>

using db::Kind;

namespace {

// The codes and names expected in these tests are tied to the rows that prepare() writes, so
// changing a seed row means rechecking each list and count below.
class Lookups : public AccountSetSuite {
protected:
    void prepare() override
    {
        db::Connection &c = set->connection();
        c.exec(QStringLiteral("delete from BM_BM"));
        c.exec(QStringLiteral("delete from BM_YG"));
        // Columns are BM, MC, CC and LX. The four rows hold three different LX values, since 自营
        // occurs twice, and the distinct combo count rests on that. The quote in O'Brien would
        // break a statement that had the value pasted into its text.
        const char *depts[][4] = {{"01", "总部", "0", "总部"}, {"0101", "门店一", "1", "自营"},
                                  {"0102", "财务科", "1", "科室"}, {"02", "O'Brien", "0", "自营"}};
        for (auto &d : depts)
            c.exec(QStringLiteral("insert into BM_BM(BM,MC,CC,LX,QY_FLAG) values(?,?,?,?,'T')"),
                   {QString::fromUtf8(d[0]), QString::fromUtf8(d[1]), QString::fromUtf8(d[2]).toInt(), QString::fromUtf8(d[3])});
        // The codes go in as 003, 001, 002, so a list that comes back in ascending order has been
        // sorted and is not merely in insertion order.
        const char *staff[][3] = {{"003", "王五", "0101"}, {"001", "张三", "02"}, {"002", "李四", "0101"}};
        for (auto &st : staff)
            c.exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values(?,?,?,'T')"),
                   {QString::fromUtf8(st[0]), QString::fromUtf8(st[1]), QString::fromUtf8(st[2])});
        // This row sits in 0101 with QY_FLAG 'F'. The staff lists below are expected without 004,
        // which makes it the check on the flag.
        c.exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('004','停用','0101','F')"));
    }
    // Collects one column from top to bottom as text, so one expectation covers both the content
    // and the order of a list.
    static QStringList column(const db::Dataset &ds, const QString &name)
    {
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.value(r, name).toString();
        return out;
    }
};

TEST_P(Lookups, LogRowsCarryWhoWhenAndWhere)
{
    c().exec(QStringLiteral("delete from GG_LOG"));
    const core::LogWriter who{QStringLiteral("0007"), QStringLiteral("张三"), QStringLiteral("pc-1"), QStringLiteral("10.0.0.7")};
    core::WriteLog(c(), who, QStringLiteral("进入系统(后台)"));
    core::WriteLog(c(), who, QString(31, QLatin1Char('x'))); // too long for CONTENT: no row
    db::Rows r = c().query(QStringLiteral("select BM,MC,CONTENT,COMPUTER_NAME,COMPUTER_IP,LOGIN_TIME from GG_LOG"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(QStringLiteral("BM")), QStringLiteral("0007"));
    EXPECT_EQ(r.text(QStringLiteral("CONTENT")), QStringLiteral("进入系统(后台)"));
    EXPECT_EQ(r.text(QStringLiteral("COMPUTER_IP")), QStringLiteral("10.0.0.7"));
    // The writer carries no time, so the test can only ask that the stored value converts to a
    // valid date and time, not which one it is.
    EXPECT_TRUE(db::toDateTime(r.value(QStringLiteral("LOGIN_TIME"))).isValid());
    EXPECT_FALSE(r.next());
    // A closed connection writes nothing and shows nothing.
    db::Connection closed;
    ScopedScriptedDialogs dialogs;
    core::WriteLog(closed, who, QStringLiteral("x"));
    EXPECT_TRUE(dialogs->shown().empty());
}

TEST_P(Lookups, OneValueLookupsBindTheirValues)
{
    EXPECT_EQ(core::LookupName(c(), QStringLiteral("BM_BM"), QStringLiteral("02")), QStringLiteral("O'Brien"));
    // A null key, and a missing table on the next line, both give an empty string instead of an
    // error, so the caller cannot tell the two cases apart.
    EXPECT_EQ(core::LookupName(c(), QStringLiteral("BM_BM"), QVariant()), QString());
    EXPECT_EQ(core::LookupName(c(), QStringLiteral("NO_SUCH_TABLE"), QStringLiteral("02")), QString());
    EXPECT_EQ(core::LookupField(c(), QStringLiteral("BM_BM"), QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("O'Brien")),
              QStringLiteral("02"));
    EXPECT_TRUE(core::RecordExists(c(), QStringLiteral("BM_YG"), QStringLiteral("BM"), QStringLiteral("001")));
    // The whole text must be compared as one code. Pasted into the statement, its or-part would be
    // true for each row and the result would turn into true.
    EXPECT_FALSE(core::RecordExists(c(), QStringLiteral("BM_YG"), QStringLiteral("BM"), QStringLiteral("001' or '1'='1")));
    ScopedScriptedDialogs dialogs;
    // One message is scripted for two calls: the existing code 01 raises it, while the free code
    // 99 just returns false.
    dialogs->expectMessage(QStringLiteral("该编码已存在!"), QStringLiteral("提示："), ui::Button::Ok);
    EXPECT_TRUE(core::CodeExists(nullptr, c(), QStringLiteral("BM_BM"), QStringLiteral("01")));
    EXPECT_FALSE(core::CodeExists(nullptr, c(), QStringLiteral("BM_BM"), QStringLiteral("99")));
    QComboBox combo;
    // The text begins at the column name and brings its own order by; the function supplies what
    // precedes it. Four departments with three LX values give 3 entries, so no blank entry is
    // added.
    core::FillDistinctCombo(c(), QStringLiteral("LX from BM_BM order by LX"), &combo);
    EXPECT_EQ(combo.count(), 3);
}

TEST_P(Lookups, StaffAndDepartmentLists)
{
    db::Dataset staff(c(), QStringLiteral("BM_YG"), {QStringLiteral("BM")});
    // Of the three staff in 0101, 004 drops out through its flag and 002 and 003 remain. The empty
    // third argument asks for no extra row at the top.
    core::OpenStaffList(staff, QStringLiteral("0101"), QString(), true);
    EXPECT_EQ(column(staff, QStringLiteral("BM")), (QStringList{QStringLiteral("002"), QStringLiteral("003")}));
    // Here "%" stands for all departments, and "ALL" puts a row with code % and name 全部 ahead of
    // the three active staff.
    core::OpenStaffList(staff, QStringLiteral("%"), QStringLiteral("ALL"), true);
    EXPECT_EQ(column(staff, QStringLiteral("BM")),
              (QStringList{QStringLiteral("%"), QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")}));
    EXPECT_EQ(staff.value(0, QStringLiteral("MC")).toString(), QStringLiteral("全部"));

    db::Dataset depts(c(), QStringLiteral("BM_BM"), {QStringLiteral("BM")});
    const QString u = QStringLiteral("u1");
    EXPECT_EQ(core::OpenDeptList(depts, true, QString(), QString()), QStringLiteral("01"));
    // The name is indented by level: 门店一 has CC 1 and gets four spaces, while MZ keeps the plain
    // name. With the flag true, 0102 is left out, the one row whose LX is 科室.
    EXPECT_EQ(column(depts, QStringLiteral("MC")),
              (QStringList{QStringLiteral("总部"), QStringLiteral("    门店一"), QStringLiteral("O'Brien")}));
    EXPECT_EQ(depts.value(1, QStringLiteral("MZ")).toString(), QStringLiteral("门店一"));
    // Visible departments only, a code with a quote among them.
    core::OpenDeptList(depts, false, core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), u, QStringLiteral("'02','0102'")),
                       QStringLiteral("ALL"));
    // With the flag false, 0102 is listed despite its LX. Codes sort as text, so 0102 comes before
    // 02 although the filter names 02 first.
    EXPECT_EQ(column(depts, QStringLiteral("BM")), (QStringList{QStringLiteral("%"), QStringLiteral("0102"), QStringLiteral("02")}));
    // No visible department: nothing but "全部".
    core::OpenDeptList(depts, false, core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), u, QString()), QStringLiteral("ALL"));
    // An empty list of visible departments has to match nothing. Read as "no restriction", it
    // would show all four.
    EXPECT_EQ(column(depts, QStringLiteral("BM")), QStringList{QStringLiteral("%")});
}

TEST_P(Lookups, AccountTreeAddsTheAuditedOpeningRowsOfTheYear)
{
    c().exec(QStringLiteral("delete from BM_KM"));
    c().exec(QStringLiteral("delete from QCKMD_ZB"));
    c().exec(QStringLiteral("delete from QCKMD_MX"));
    c().exec(QStringLiteral("insert into BM_KM(ID,BM,MC,FL,CC,FX) values('1','1','资产','*',0,'借'),('1-1122','1122','应收账款','1',1,'借')"));
    // The two dates lie on either side of the year's end. 18:00 on 31 December must still count as
    // 2024, which a comparison against the bare date of that day would miss.
    const QVariant inYear = c().toDb(QDateTime(QDate(2024, 12, 31), QTime(18, 0)));
    const QVariant nextYear = c().toDb(QDateTime(QDate(2025, 1, 1), QTime()));
    // Only A is both audited and inside 2024: B fails on SH and C on the date. Their lines carry
    // 999, so either one leaking in would spoil the 100 expected below.
    c().exec(QStringLiteral("insert into QCKMD_ZB(ID,RQ,SH) values('A',?,'T'),('B',?,'F'),('C',?,'T')"), {inYear, inYear, nextYear});
    // Each line holds document, account ID, code, side, debit, credit, DWBM and BMBM; the insert
    // uses the two amounts twice, for NC and for YE. 1-1122-X shares code 1122 with a chart
    // account, so rows have to be matched by ID and not by code.
    const char *lines[][8] = {
        {"A", "1-1122", "1122", "借", "100", "30", "C1", ""},  {"A", "1-1122-X", "1122", "借", "50", "0", "C2", ""},
        {"A", "2-2202", "2202", "贷", "0", "40", "", "D1"},    {"B", "1-1122", "1122", "借", "999", "0", "", ""},
        {"C", "1-1122", "1122", "借", "999", "0", "", ""},
    };
    for (auto &l : lines)
        c().exec(QStringLiteral("insert into QCKMD_MX(ID,KMID,KMBM,KMMC,FL,FX,NC_JF,NC_DF,YE_JF,YE_DF,DWBM,BMBM) values(?,?,?,'科目','1',?,?,?,?,?,?,?)"),
                 {QLatin1String(l[0]), QLatin1String(l[1]), QLatin1String(l[2]), QString::fromUtf8(l[3]), QString::fromUtf8(l[4]).toDouble(),
                  QString::fromUtf8(l[5]).toDouble(), QString::fromUtf8(l[4]).toDouble(), QString::fromUtf8(l[5]).toDouble(),
                  QLatin1String(l[6]), QLatin1String(l[7])});
    db::Dataset tree(c(), QStringLiteral("BM_KM"), {QStringLiteral("ID")});
    // The order by ID fixes the row numbers used below: the chart gives rows 0 and 1, and the two
    // unknown accounts follow as rows 2 and 3.
    tree.load(QStringLiteral("select ID,BM,MC,CC,FL,FX,FZ_DW,FZ_BM,FZ_YG,NC_JF,NC_DF,LJ_JF,LJ_DF,NC,YE from BM_KM order by ID"));
    core::OpenAccountTree(c(), tree, QStringLiteral("fc"), QStringLiteral("2024"));
    ASSERT_EQ(tree.rowCount(), 4);
    EXPECT_EQ(tree.value(1, QStringLiteral("MC")).toString(), QStringLiteral("  应收账款"));
    EXPECT_EQ(tree.value(1, QStringLiteral("NC_JF")).toDouble(), 100);
    // The account is on the debit side, so the balance is 100 - 30 = 70.
    EXPECT_EQ(tree.value(1, QStringLiteral("NC")).toDouble(), 70);
    // Rows of accounts missing from the chart are appended with their flags.
    EXPECT_EQ(tree.value(2, QStringLiteral("ID")).toString(), QStringLiteral("1-1122-X"));
    EXPECT_EQ(tree.value(2, QStringLiteral("FZ_DW")).toString(), QStringLiteral("T"));
    // Credit minus debit is 40 - 0 = 40; taken the debit way round it would be -40.
    EXPECT_EQ(tree.value(3, QStringLiteral("YE")).toDouble(), 40); // credit side
    EXPECT_EQ(tree.value(3, QStringLiteral("FZ_BM")).toString(), QStringLiteral("T"));
}

// Each test above runs once per kind, so the SQL written in the tests must be accepted by both
// databases.
INSTANTIATE_TEST_SUITE_P(Kinds, Lookups, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
