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

class Lookups : public AccountSetSuite {
protected:
    void prepare() override
    {
        db::Connection &c = set->connection();
        c.exec(QStringLiteral("delete from BM_BM"));
        c.exec(QStringLiteral("delete from BM_YG"));
        const char *depts[][4] = {{"01", "总部", "0", "总部"}, {"0101", "门店一", "1", "自营"},
                                  {"0102", "财务科", "1", "科室"}, {"02", "O'Brien", "0", "自营"}};
        for (auto &d : depts)
            c.exec(QStringLiteral("insert into BM_BM(BM,MC,CC,LX,QY_FLAG) values(?,?,?,?,'T')"),
                   {QString::fromUtf8(d[0]), QString::fromUtf8(d[1]), QString::fromUtf8(d[2]).toInt(), QString::fromUtf8(d[3])});
        const char *staff[][3] = {{"003", "王五", "0101"}, {"001", "张三", "02"}, {"002", "李四", "0101"}};
        for (auto &st : staff)
            c.exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values(?,?,?,'T')"),
                   {QString::fromUtf8(st[0]), QString::fromUtf8(st[1]), QString::fromUtf8(st[2])});
        c.exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('004','停用','0101','F')"));
    }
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
    EXPECT_EQ(core::LookupName(c(), QStringLiteral("BM_BM"), QVariant()), QString());
    EXPECT_EQ(core::LookupName(c(), QStringLiteral("NO_SUCH_TABLE"), QStringLiteral("02")), QString());
    EXPECT_EQ(core::LookupField(c(), QStringLiteral("BM_BM"), QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("O'Brien")),
              QStringLiteral("02"));
    EXPECT_TRUE(core::RecordExists(c(), QStringLiteral("BM_YG"), QStringLiteral("BM"), QStringLiteral("001")));
    EXPECT_FALSE(core::RecordExists(c(), QStringLiteral("BM_YG"), QStringLiteral("BM"), QStringLiteral("001' or '1'='1")));
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("该编码已存在!"), QStringLiteral("提示："), ui::Button::Ok);
    EXPECT_TRUE(core::CodeExists(nullptr, c(), QStringLiteral("BM_BM"), QStringLiteral("01")));
    EXPECT_FALSE(core::CodeExists(nullptr, c(), QStringLiteral("BM_BM"), QStringLiteral("99")));
    QComboBox combo;
    core::FillDistinctCombo(c(), QStringLiteral("LX from BM_BM order by LX"), &combo);
    EXPECT_EQ(combo.count(), 3);
}

TEST_P(Lookups, StaffAndDepartmentLists)
{
    db::Dataset staff(c(), QStringLiteral("BM_YG"), {QStringLiteral("BM")});
    core::OpenStaffList(staff, QStringLiteral("0101"), QString(), true);
    EXPECT_EQ(column(staff, QStringLiteral("BM")), (QStringList{QStringLiteral("002"), QStringLiteral("003")}));
    core::OpenStaffList(staff, QStringLiteral("%"), QStringLiteral("ALL"), true);
    EXPECT_EQ(column(staff, QStringLiteral("BM")),
              (QStringList{QStringLiteral("%"), QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")}));
    EXPECT_EQ(staff.value(0, QStringLiteral("MC")).toString(), QStringLiteral("全部"));

    db::Dataset depts(c(), QStringLiteral("BM_BM"), {QStringLiteral("BM")});
    const QString u = QStringLiteral("u1");
    EXPECT_EQ(core::OpenDeptList(depts, true, QString(), QString()), QStringLiteral("01"));
    EXPECT_EQ(column(depts, QStringLiteral("MC")),
              (QStringList{QStringLiteral("总部"), QStringLiteral("    门店一"), QStringLiteral("O'Brien")}));
    EXPECT_EQ(depts.value(1, QStringLiteral("MZ")).toString(), QStringLiteral("门店一"));
    // Visible departments only, a code with a quote among them.
    core::OpenDeptList(depts, false, core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), u, QStringLiteral("'02','0102'")),
                       QStringLiteral("ALL"));
    EXPECT_EQ(column(depts, QStringLiteral("BM")), (QStringList{QStringLiteral("%"), QStringLiteral("0102"), QStringLiteral("02")}));
    // No visible department: nothing but "全部".
    core::OpenDeptList(depts, false, core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), u, QString()), QStringLiteral("ALL"));
    EXPECT_EQ(column(depts, QStringLiteral("BM")), QStringList{QStringLiteral("%")});
}

INSTANTIATE_TEST_SUITE_P(Kinds, Lookups, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
