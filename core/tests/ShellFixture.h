// A data module logged in to one shared account set per kind, for the tests
// of the main window and its windows. Each test gets its own program folder.
#pragma once

#include "core/DMForm.h"
#include "core/MainForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <QAbstractItemView>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

// Clicks the navigator button of that name in the window; the view's
// current row afterwards.
inline int pressNavigator(QWidget &window, QAbstractItemView *view, const char *name)
{
    auto *b = window.findChild<QToolButton *>(QString::fromLatin1(name));
    EXPECT_TRUE(b) << name;
    if (b)
        b->click();
    return view->currentIndex().row();
}

class ShellTest : public ::testing::TestWithParam<db::Kind> {
protected:
    using Sets = rtest::SuiteAccountSets<ShellTest>;
    static void TearDownTestSuite() { Sets::clear(); }

    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        core::setCurrentProgram(core::ProgramKind::Ravelo);
        core::registerShellWindows();
        set = &Sets::get(GetParam());
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        dm->Login.OperatorName = QStringLiteral("管理员");
        dm->Login.AccountSetName = QStringLiteral("测试账套");
        dm->LoadOptions();
    }

    db::Connection &db() { return set->connection(); }

    // A staff member who logs in with the given menu rights.
    void loginAsStaff(const QString &code, const QString &menuRights)
    {
        db().exec(QStringLiteral("delete from BM_YG where BM=?"), {code});
        db().exec(QStringLiteral("insert into BM_YG(BM,ID,MC,DLMC,BMBM,QY_FLAG,QX_CD,QX_DJ,QX_BM,QX_QT) values(?,?,?,?,?,'T',?,'','','')"),
                  {code, QStringLiteral("9"), QStringLiteral("员工") + code, code, QStringLiteral("01"), menuRights});
        dm->Login.LoginName = code;
        dm->Login.OperatorCode = code;
        dm->Login.OperatorName = QStringLiteral("员工") + code;
        dm->Rights.MenuRights = menuRights;
        dm->Rights.OtherRights.clear();
    }

    rtest::TempHome home;
    rtest::TestAccountSet *set = nullptr;
    std::unique_ptr<TFormDM> dm;
};

#define SHELL_KINDS(Suite)                                                                                       \
    INSTANTIATE_TEST_SUITE_P(Kinds, Suite, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName)
