/*
 * Drives the master data windows without a user: departments, partner categories, accounts, staff
 * and partners. Each test scripts the message boxes it expects, edits rows through the window's
 * dataset, grid model or detail controls, and then compares the window with the database. Login,
 * rights, options and settings live in the shared DM(), so a test sets them before it opens the
 * window that reads them. Much of the file concerns unsaved rows: which code they get, what a
 * failed save keeps, and where the window stays when the user tries to move away.
 */
#include "OrgFixture.h"
#include "core/BLL_1.h"
#include "core/BusinessLookups.h"
#include "core/FieldCaptions.h"
#include "core/Passwords.h"
#include "platform/ini/IniFile.h"
#include "masterdata/OrgRules.h"
#include "masterdata/ZL_BMForm.h"
#include "masterdata/ZL_DWLBForm.h"
#include "masterdata/ZL_KMForm.h"
#include "platform/ui/CellEditors.h"
#include "masterdata/ZL_WLDWForm.h"
#include "masterdata/ZL_YGForm.h"

#include "platform/ui/DataGrid.h"

#include <QComboBox>
#include <QStyleOptionViewItem>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>

using db::Kind;
using namespace masterdata;

namespace {

// Gives every test department 0101 without sections and an empty staff table, so the first
// generated codes are predictable.
class OrgWindows : public OrgSuite {
protected:
    void SetUp() override
    {
        OrgSuite::SetUp();
        if (IsSkipped())
            return;
        // In LIKE the underscore stands for one character, so 0101_% removes whatever lies below
        // 0101 and leaves 0101 itself, which the tests open.
        c().exec("delete from BM_YG");
        c().exec("delete from BM_BM where BM like '0101_%'");
    }
    // A null field and an empty one both read as an empty string here; where the difference
    // matters the tests ask isNull on the value.
    QString cell(MasterWindow &w, int row, const char *column) { return w.rows().value(row, column).toString(); }
};

TEST_P(OrgWindows, DepartmentTreeKeepsItsTypeRules)
{
    // The scripted dialogs are declared before the window. Locals are destroyed in reverse order,
    // so they are still in place while the window goes away.
    ScopedScriptedDialogs d;
    TFormZL_BM w;
    // Under the own store 0101 a new department is a section.
    ASSERT_TRUE(w.selectNode("0101"));
    // The new code is the parent's code plus a two-digit number, 0101 and 01. The type 科室 is the
    // one allowed under an own store.
    w.insertRow();
    ASSERT_EQ(w.rows().rowCount(), 1);
    EXPECT_EQ(cell(w, 0, "BM"), "010101");
    EXPECT_EQ(cell(w, 0, "LX"), "科室");
    w.rows().setValue(0, "MC", "收银组");
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    // The depth is not entered in the window. It is stored one deeper than the parent: 01 is 0,
    // 0101 is 1, 010101 is 2.
    EXPECT_EQ(c().scalar("select CC from BM_BM where BM='010101'").toInt(), 2);
    // A section keeps no sub-departments.
    ASSERT_TRUE(w.selectNode("010101"));
    // The insert is ignored without a message; none is scripted here.
    w.insertRow();
    EXPECT_EQ(w.rows().rowCount(), 0);
    // At the top a section is refused.
    ASSERT_TRUE(w.selectNode("*"));
    // Top level codes have two digits and 01 is taken, so the next is 02. New rows go to the end,
    // hence the last index.
    w.insertRow();
    const int row = w.rows().rowCount() - 1;
    EXPECT_EQ(cell(w, row, "BM"), "02");
    w.rows().setValue(row, "LX", "科室");
    d->expectMessage("当前行[部门类型]应该是[总部、自营或加盟]", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    // 01 has a sub-department: its delete is refused, nothing is removed.
    w.setCurrentRow(0);
    // The unsaved row 02 is still in the grid at this point. The refused delete concerns the
    // stored row 01, which must stay first.
    d->expectMessage("请先删除该部门的下级部门！", ui::Button::Ok);
    w.deleteRow();
    EXPECT_EQ(cell(w, 0, "BM"), "01");
    // Closing with the unsaved row asks in the window's own words; No keeps it.
    d->expectMessage("数据没有保存，您确信要退出吗？", ui::Button::No);
    EXPECT_FALSE(w.close());
    // Drops the refused row so that the window has nothing pending when it is destroyed.
    w.rows().cancelChanges();
}

// The fixed lists of the staff, department and account grids, and the
// position shown by name and kept by code: a typed name is no code.
// A code another back office took meanwhile: the save is refused in the
// system's words, naming the field by its caption, the server's text after.
TEST_P(OrgWindows, ACodeTakenMeanwhileIsRefusedNamingItsField)
{
    // The refusal below names the field as 部门编码, so the captions have to be installed before the
    // save fails.
    core::InstallFieldCaptions(c());
    ScopedScriptedDialogs d;
    TFormZL_BM w;
    ASSERT_TRUE(w.selectNode("0101"));
    // The code is chosen when the row is inserted. The competing row is written afterwards, so the
    // clash comes to light only when the database rejects the save.
    w.insertRow();
    ASSERT_EQ(cell(w, 0, "BM"), "010101");
    w.rows().setValue(0, "MC", "收银组");
    c().exec("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('010101','别处的组','科室','0101',2,'T')");
    d->expectMessage("保存失败！原因：已有相同[部门编码]的记录，不能重复！（", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    // Confirms that the box really appeared before the last shown text is read.
    d->verifyAllConsumed();
    const QString shown = d->shown().back().text;
    // The appended server text differs by database: PostgreSQL says "duplicate key", SQLite says
    // "UNIQUE".
    EXPECT_TRUE(shown.contains(GetParam() == Kind::PostgreSQL ? "duplicate key" : "UNIQUE")) << shown.toStdString();
    // The row written by the other side must survive the failed save.
    EXPECT_EQ(c().scalar("select MC from BM_BM where BM='010101'").toString(), "别处的组");
}

TEST_P(OrgWindows, GridsOfferTheirPickListsAndThePositionByName)
{
    // T1 is enabled and T2 disabled, so the pick list may offer T1 alone of the two.
    c().exec("delete from BM_ZW where BM in ('T1','T2')");
    c().exec("insert into BM_ZW(BM,MC,QY_FLAG) values('T1','店长','T')");
    c().exec("insert into BM_ZW(BM,MC,QY_FLAG) values('T2','停用职务','F')");
    c().exec("insert into BM_YG(BM,MC,DLMC,BMBM,ZW,QY_FLAG) values('010199','张店长','zdz','0101','T1','T')");
    ScopedScriptedDialogs d;
    // Reads the pick list of a field from the grid's cell editors. If the grid has another
    // delegate, the marker text makes the comparison fail readably and no null pointer is
    // followed.
    auto choices = [](MasterWindow &w, const char *field) {
        auto *cells = qobject_cast<ui::CellEditors *>(w.grid()->itemDelegate());
        return cells ? cells->choices(QLatin1String(field)) : QStringList{QStringLiteral("<no editors>")};
    };
    {
        TFormZL_YG w;
        EXPECT_EQ(choices(w, "XB"), (QStringList{"男", "女"}));
        EXPECT_EQ(choices(w, "XL"), (QStringList{"小学", "初中", "高中", "中专", "大专", "本科"}));
        // The entries read "code name", while the cell shows the name and the dataset keeps the
        // code.
        const QStringList positions = choices(w, "ZW");
        EXPECT_TRUE(positions.contains("T1 店长"));
        EXPECT_FALSE(positions.contains("T2 停用职务"));
        ASSERT_TRUE(w.selectDepartment("0101"));
        int row = -1;
        for (int i = 0; i < w.rows().rowCount(); ++i)
            if (cell(w, i, "BM") == "010199")
                row = i;
        ASSERT_GE(row, 0);
        const int column = w.grid()->columnOfField("ZW");
        // The view may order rows differently from the dataset, so the row number goes through
        // viewRow before an index is built.
        const QModelIndex at = w.grid()->model()->index(w.grid()->viewRow(row), column);
        EXPECT_EQ(at.data(Qt::DisplayRole).toString(), "店长");
        EXPECT_EQ(w.grid()->model()->headerData(column, Qt::Horizontal).toString(), "职务");
        // A name or any other text typed as the code is refused; a code of the list is taken.
        for (const char *typed : {"店长", "X9", "T2"}) {
            // T2 is an existing code but a disabled one, so it is refused just like a name or an
            // unknown text. A refused edit returns false and leaves T1 in the row.
            EXPECT_FALSE(w.grid()->model()->setData(at, QString::fromUtf8(typed), Qt::EditRole)) << typed;
            EXPECT_EQ(cell(w, row, "ZW"), "T1") << typed;
        }
        // The editor is the list of names; the choice stores the code.
        std::unique_ptr<QWidget> e(w.grid()->itemDelegate()->createEditor(w.grid()->viewport(), QStyleOptionViewItem(), at));
        auto *box = qobject_cast<QComboBox *>(e.get());
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->isEditable());
        w.grid()->itemDelegate()->setEditorData(box, at);
        EXPECT_EQ(box->currentText(), "T1 店长");
        // The first entry stands for no position: choosing it stores null and not an empty text.
        box->setCurrentIndex(0);
        w.grid()->itemDelegate()->setModelData(box, w.grid()->model(), at);
        EXPECT_TRUE(w.rows().value(row, "ZW").isNull());
        w.rows().cancelChanges();
    }
    {
        TFormZL_BM w;
        EXPECT_EQ(choices(w, "LX"), (QStringList{"总部", "自营", "加盟", "科室"}));
    }
    {
        TFormZL_KM w;
        EXPECT_EQ(choices(w, "FX"), (QStringList{"借", "贷"}));
        const QStringList types = choices(w, "LX");
        EXPECT_EQ(types.size(), 13);
        EXPECT_EQ(types.first(), "流动资产");
        EXPECT_EQ(types.last(), "其它类型");
    }
    c().exec("delete from BM_ZW where BM in ('T1','T2')");
}

// Follows a new staff member from the choice of department to the stored password. The checks on
// the login name run before the password is asked for, so the first three failed saves need no
// scripted input.
TEST_P(OrgWindows, NewStaffGetsCodeLoginAndAProtectedPassword)
{
    // With this section below it, 0101 is no longer a lowest-level department, and staff may be
    // added only at the lowest level.
    c().exec("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('010101','收银组','科室','0101',2,'T')");
    ScopedScriptedDialogs d;
    TFormZL_YG w;
    d->expectMessage("请先在左侧窗口中选择具体的[部门]！", ui::Button::Ok);
    w.insertRow();
    ASSERT_TRUE(w.selectDepartment("0101"));
    d->expectMessage("请先在左侧窗口中选择[0101.门市部]的最下一级类别！", ui::Button::Ok);
    w.insertRow();
    ASSERT_TRUE(w.selectDepartment("010101"));
    // Neither row is saved, so the second code must also count the rows in the grid: 010101 gives
    // 01010101 and then 01010102.
    w.insertRow();
    w.insertRow();
    ASSERT_EQ(w.rows().rowCount(), 2);
    EXPECT_EQ(cell(w, 0, "BM"), "01010101");
    EXPECT_EQ(cell(w, 1, "BM"), "01010102");
    for (int r : {0, 1}) {
        // Setting the dataset does not go through the grid, so the edit handler is called by hand.
        // It fills the login from the initials of the name: 收银员 gives syy.
        w.rows().setValue(r, "MC", r ? "收银员乙" : "收银员");
        w.grid()->datasetModel()->onEdited(r, "MC");
    }
    EXPECT_EQ(cell(w, 0, "DLMC").toLower(), "syy");
    // Logins are unique ignoring case, and never another member's code.
    w.rows().setValue(1, "DLMC", "SYY");
    // Both rows are still unsaved, so the comparison has to include the rows on screen as well as
    // the stored staff.
    d->expectMessage("[登录名称][SYY]已被其他员工使用", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    w.rows().setValue(1, "DLMC", "01010101");
    d->expectMessage("[登录名称][01010101]已被其他员工使用", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    w.rows().setValue(1, "DLMC", "");
    d->expectMessage("当前行[登录名称]还没有填呢！", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    // One new row remains, so each save below asks for exactly one password.
    w.rows().removeRow(1);
    // A new login is not saved without a password.
    d->expectInput("请输入员工[收银员]的登录密码", "");
    d->expectMessage("[密码]还没有填写呢！", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    d->expectInput("请输入员工[收银员]的登录密码", "8888");
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    // The stored text must differ from the one typed, so it is compared through PasswordMatches.
    const QString stored = c().scalar("select MM from BM_YG where BM='01010101'").toString();
    EXPECT_NE(stored, "8888");
    EXPECT_TRUE(PasswordMatches("8888", stored));
    EXPECT_EQ(c().scalar("select BMBM from BM_YG where BM='01010101'").toString(), "010101");
}

// Rights decide which partner kinds can be opened, and the kind decides the defaults of a new row.
TEST_P(OrgWindows, PartnerKindsFollowTheRightsAndTheirDefaults)
{
    ScopedScriptedDialogs d;
    {
        // Neither SEE_GHS nor HY_SEE: only ordinary customers.
        TFormDM &dm = DM();
        // Login and rights are set before the window is built. The kinds the user may not see are
        // disabled, and the window opens on kind 4.
        dm.Login.LoginName = "cashier";
        dm.Rights.OtherRights = "'XX'";
        TFormZL_WLDW w;
        EXPECT_EQ(w.kind(), 4);
        for (int k : {1, 2, 3})
            EXPECT_FALSE(w.kindButton(k)->isEnabled()) << k;
        d->expectMessage("请先在左侧窗口中选择具体的[普通客户类别]！", ui::Button::Ok);
        w.insertRow();
        const QString category = c().scalar("select min(BM) from BM_DWLB where LX=4").toString();
        ASSERT_TRUE(w.selectCategory(category));
        // The category may already hold partners, so the new row is located by the count taken
        // before the insert.
        const int before = w.rows().rowCount();
        w.insertRow();
        ASSERT_EQ(w.rows().rowCount(), before + 1);
        EXPECT_TRUE(cell(w, before, "BM").startsWith(category));
        EXPECT_EQ(w.rows().value(before, "SYZK").toDouble(), 100);
        EXPECT_EQ(cell(w, before, "SYJG"), "零售价");
        w.rows().cancelChanges();
    }
    // The rights string still holds just 'XX'. The administrator's login name alone opens every
    // kind, and the window starts at suppliers.
    DM().Login.LoginName = "admin";
    TFormZL_WLDW w;
    EXPECT_EQ(w.kind(), 1);
    ASSERT_TRUE(w.selectCategory("101"));
    w.insertRow();
    const int row = w.rows().rowCount() - 1;
    EXPECT_TRUE(w.rows().value(row, "SYZK").isNull()); // suppliers get no price kind
    w.rows().setValue(row, "MC", "测试供货商");
    // A row inserted under a category gets that category, so it is cleared here to reach the
    // check.
    w.rows().setValue(row, "LB", QVariant());
    d->expectMessage("当前行的[类别]还没有填呢！", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    w.rows().setValue(row, "LB", "101");
    d->expectMessage("保存成功！", ui::Button::Ok);
    EXPECT_TRUE(w.save());
    // The kind is not entered in the row; it comes from the kind the window shows.
    EXPECT_EQ(c().scalar("select DWLX from BM_WLDW where MC='测试供货商'").toInt(), 1);
    c().exec("delete from BM_WLDW where MC='测试供货商'");
}

// An administrator may correct a partner's balance by hand. The save adds the difference to the
// stored amount, so postings made since the row was read are not lost.
TEST_P(OrgWindows, AdministratorCorrectsBalancesRelativelyWithALogRow)
{
    ScopedScriptedDialogs d;
    c().exec("delete from BM_WLDW where BM='109001'");
    // An empty log lets the test read its single row without a filter.
    c().exec("delete from GG_LOG");
    c().exec("insert into BM_WLDW(BM,MC,LB,DWLX,YINFYE,WLYE,QY_FLAG) values('109001','余额供货商','101',1,100,-100,'T')");
    auto partnerRow = [](TFormZL_WLDW &w) {
        for (int i = 0; i < w.rows().rowCount(); ++i)
            if (w.rows().value(i, "BM").toString() == "109001")
                return i;
        return -1;
    };
    {
        // The right to see suppliers is not the right to change balances. Both the cell's flags
        // and a direct setData must refuse.
        DM().Login.LoginName = "u2";
        DM().Rights.OtherRights = "'SEE_GHS'";
        TFormZL_WLDW w;
        ASSERT_TRUE(w.selectCategory("101"));
        const int row = partnerRow(w);
        ASSERT_GE(row, 0);
        QAbstractItemModel *m = w.grid()->model();
        const QModelIndex cell = m->index(w.grid()->viewRow(row), w.grid()->columnOfField("YINFYE"));
        EXPECT_FALSE(m->flags(cell) & Qt::ItemIsEditable);
        EXPECT_FALSE(m->setData(cell, "1", Qt::EditRole));
    }
    DM().Login.LoginName = "admin";
    TFormZL_WLDW w;
    ASSERT_TRUE(w.selectCategory("101"));
    const int row = partnerRow(w);
    ASSERT_GE(row, 0);
    QAbstractItemModel *m = w.grid()->model();
    // The total WLYE is closed even to the administrator, because it follows from the other
    // balances. Raising YINFYE from 100 to 300 moves it from -100 to -300.
    EXPECT_FALSE(m->flags(m->index(w.grid()->viewRow(row), w.grid()->columnOfField("WLYE"))) & Qt::ItemIsEditable);
    ASSERT_TRUE(m->setData(m->index(w.grid()->viewRow(row), w.grid()->columnOfField("YINFYE")), "300", Qt::EditRole));
    EXPECT_DOUBLE_EQ(w.rows().value(row, "WLYE").toDouble(), -300);
    // A posting meanwhile is kept: the correction is written as a change.
    c().exec("update BM_WLDW set YINFYE=YINFYE+50,WLYE=WLYE-50 where BM='109001'");
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    // The stored 100 became 150 through the posting, and the correction adds 300 - 100 = 200,
    // which gives 350. Writing the typed 300 would have erased the 50.
    EXPECT_DOUBLE_EQ(value("select YINFYE from BM_WLDW where BM='109001'"), 350);
    EXPECT_DOUBLE_EQ(value("select WLYE from BM_WLDW where BM='109001'"), -350);
    EXPECT_EQ(c().scalar("select CONTENT from GG_LOG").toString(), "调整应付账款+200.00[109001]");
    // Saved once: a second save writes no further change.
    d->expectMessage("保存成功！", ui::Button::Ok);
    // The difference must be settled by the first save. If it were still pending, this save would
    // add another 200 and a second log row.
    ASSERT_TRUE(w.save());
    EXPECT_DOUBLE_EQ(value("select YINFYE from BM_WLDW where BM='109001'"), 350);
    EXPECT_EQ(value("select count(*) from GG_LOG"), 1);
    c().exec("delete from BM_WLDW where BM='109001'");
}

// Opens the supplier list with two rows a page and goes through paging, search, footer sums,
// import, print and the settings kept on closing.
TEST_P(OrgWindows, PartnerPagesSearchFootersImportAndSettings)
{
    ScopedScriptedDialogs d;
    c().exec("delete from BM_WLDW where BM like '1019%'");
    for (int i = 1; i <= 5; ++i)
        c().exec("insert into BM_WLDW(BM,MC,JP,LB,DWLX,YINFYE,WLYE,QY_FLAG) values(?,?,?,'101',1,?,?,'T')",
                 {QStringLiteral("10190%1").arg(i), QStringLiteral("分页供货商%1").arg(i), QStringLiteral("FYGHS%1").arg(i),
                  10.0 * i, -10.0 * i});
    // The window takes these settings over when it is built, so they are written first.
    DM().DefaultIni->writeInteger("FormZL_WLDW", "PageSize", 2);
    DM().DefaultIni->writeBool("FormZL_WLDW", "ShowSum", true);
    // Created on the heap so that it can be closed and deleted before the settings it leaves
    // behind are read.
    auto *w = new TFormZL_WLDW;
    // A kind checked without a click (keys, accessibility) is chosen too.
    w->kindButton(4)->toggle();
    EXPECT_EQ(w->kind(), 4);
    EXPECT_EQ(w->tree()->topLevelItem(0)->text(0), "普通客户类别");
    w->kindButton(1)->toggle();
    ASSERT_EQ(w->kind(), 1);
    ASSERT_TRUE(w->selectCategory("101"));
    // Category 101 may hold other suppliers, so the total is counted and not assumed to be 5.
    const int total = int(value("select count(*) from BM_WLDW where DWLX=1 and LB like '101%'"));
    EXPECT_EQ(w->rows().rowCount(), 2);
    EXPECT_EQ(w->recordCount(), total);
    // Rounds up for pages of two: 5 records give (5 + 1) / 2 = 3 pages.
    EXPECT_EQ(w->pageCount(), (total + 1) / 2);
    EXPECT_EQ(w->pagerLabel()->text(), BLL_1::PagerText(1, (total + 1) / 2, total));
    w->loadPage(w->pageCount());
    EXPECT_EQ(w->page(), w->pageCount());
    // With paging the search runs on Enter.
    w->searchField()->setCurrentIndex(w->searchField()->findText("名称"));
    w->searchBox()->setText("分页供货商");
    EXPECT_EQ(w->recordCount(), total);
    // Setting the text leaves the count unchanged while paging is on. The signal stands in for the
    // Enter key that starts the search.
    emit w->searchBox()->returnPressed();
    EXPECT_EQ(w->recordCount(), 5);
    // A page size of 0 turns paging off. The search text stays in force, so the five matching rows
    // remain.
    w->setPageSize(0);
    EXPECT_EQ(w->rows().rowCount(), 5);
    EXPECT_TRUE(w->grid()->footerVisible());
    w->grid()->refreshFooters();
    // The rows hold 10, 20, 30, 40 and 50, which add up to 150.
    EXPECT_EQ(w->grid()->footerText(w->grid()->columnOfField("YINFYE")).toDouble(), 150);
    // Without paging each change of the text reloads.
    w->searchBox()->setText("分页供货商3");
    EXPECT_EQ(w->rows().rowCount(), 1);
    // Imported rows get only the category, kind and flag.
    const int before = w->rows().rowCount();
    // The import dialog is cancelled, so the window must not gain a row.
    d->expectModal("FormImportData", [](QDialog &) { return QDialog::Rejected; });
    w->importRows();
    EXPECT_EQ(w->rows().rowCount(), before);
    d->expectModal("TFormReportPreview", [](QDialog &) { return QDialog::Rejected; });
    w->printRows();
    w->close();
    delete w;
    // The default of -1 tells a stored 0 from a missing entry; the default false does the same for
    // the stored true.
    EXPECT_EQ(DM().DefaultIni->readInteger("FormZL_WLDW", "PageSize", -1), 0);
    EXPECT_TRUE(DM().DefaultIni->readBool("FormZL_WLDW", "ShowSum", false));
    DM().DefaultIni->writeInteger("FormZL_WLDW", "PageSize", 0);
    c().exec("delete from BM_WLDW where BM like '1019%'");
    d->verifyAllConsumed();
}

// The template of a saved member is written to the database at once and leaves no pending change.
// A new row has no record to write to and is refused.
TEST_P(OrgWindows, FingerprintGoesStraightToTheSavedRow)
{
    ScopedScriptedDialogs d;
    c().exec("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('0101A1','指纹部','科室','0101',2,'T')");
    c().exec("insert into BM_YG(BM,MC,DLMC,BMBM,QY_FLAG) values('0101A101','指纹员','zwy','0101A1','T')");
    DM().DefaultIni->writeString("Public", "Fingerprint", "设备(2)");
    // The paths depend on the device named in the settings, so the setting is written first.
    const BLL_2::FingerprintFiles files = BLL_2::fingerprintFiles(*DM().DefaultIni, DM().programFolder());
    QDir().mkpath(QFileInfo(files.program).path());
    QFile f(files.program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A small shell script plays the device program. Called with 1 as its first argument, it
    // writes the template into Fingerprint.dat beside itself, without a line break that would end
    // up in the field.
    f.write("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n[ \"$1\" = 1 ] && printf 'TEMPLATE-0123456789' > Fingerprint.dat\n");
    f.close();
    // The file was created as plain data and could not be started without the execute permission.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TFormZL_YG w;
    ASSERT_TRUE(w.selectDepartment("0101A1"));
    ASSERT_EQ(w.rows().rowCount(), 1);
    w.setCurrentRow(0);
    ASSERT_TRUE(w.takeFingerprint());
    EXPECT_EQ(c().scalar("select Fingerprint from BM_YG where BM='0101A101'").toString(), "TEMPLATE-0123456789");
    EXPECT_FALSE(w.hasPendingChanges());
    // A row not saved yet has nothing to hold the template.
    w.insertRow();
    d->expectMessage("请先保存当前员工资料！", ui::Button::Ok);
    EXPECT_FALSE(w.takeFingerprint());
    w.rows().cancelChanges();
    // The script and the device setting would otherwise remain for later tests.
    QFile::remove(files.program);
    DM().DefaultIni->writeString("Public", "Fingerprint", "");
    c().exec("delete from BM_BM where BM='0101A1'");
    d->verifyAllConsumed();
}

// Scripted answers that also note what the window showed when each box came.
class WatchingDialogs : public ScriptedDialogs {
public:
    // Optional hook, called for each message box. Clear it before the variables it captures go out
    // of scope.
    std::function<void()> onMessage;
    // The hook runs before the scripted answer is returned, so it sees the window as the user
    // would while the box is open.
    ui::Button message(QWidget *parent, const ui::Message &m) override
    {
        if (onMessage)
            onMessage();
        return ScriptedDialogs::message(parent, m);
    }
};

// Switching the kind with unsaved rows asks first, while the old kind is
// still shown and under its rights: Yes saves them with that kind, No drops
// them, and a save that fails keeps them and the old kind.
TEST_P(OrgWindows, PartnerKindSwitchSettlesTheRowsOfTheOldKindFirst)
{
    // Ownership passes to ui::setDialogs below. The raw pointer is kept for scripting and stays
    // usable while these dialogs are installed.
    auto *watching = new WatchingDialogs;
    // Puts the previous dialogs back when the test ends, also when a failed assert returns early.
    struct Restore {
        std::unique_ptr<ui::Dialogs> previous;
        ~Restore() { ui::setDialogs(std::move(previous)); }
    } restore{ui::setDialogs(std::unique_ptr<ui::Dialogs>(watching))};
    // Suppliers and members may be seen, member rows not saved.
    DM().Login.LoginName = "clerk";
    // Saving under the new kind would fail for this user, so the first case passes only if the
    // rows are saved while the window is still on suppliers.
    DM().Rights.OtherRights = "'SEE_GHS','HY_SEE'";
    const struct {
        const char *name;
        int to;
        ui::Button answer;
        const char *category; // of the new row; nullptr leaves it empty
        const char *after;    // the box after the question, if any
        int kindAfter;
        bool saved;
    } cases[] = {{"yes saves as a supplier", 3, ui::Button::Yes, "101", "保存成功！", 3, true},
                 {"no drops", 4, ui::Button::No, "101", nullptr, 4, false},
                 {"failed save stays", 4, ui::Button::Yes, nullptr, "当前行的[类别]还没有填呢！", 1, false}};
    // Each case starts with a new window and without the row of the one before, so the count at
    // the end concerns this case alone.
    for (const auto &k : cases) {
        c().exec("delete from BM_WLDW where MC='换类供货商'");
        TFormZL_WLDW w;
        ASSERT_EQ(w.kind(), 1) << k.name;
        ASSERT_TRUE(w.selectCategory("101")) << k.name;
        w.insertRow();
        const int row = w.rows().rowCount() - 1;
        w.rows().setValue(row, "MC", "换类供货商");
        w.rows().setValue(row, "LB", k.category ? QVariant(k.category) : QVariant());
        QStringList seen;
        // Notes the kind and the tree's title at every box. The first entry must still be the old
        // kind, proving that the question comes before the switch.
        watching->onMessage = [&] { seen << QStringLiteral("%1 %2").arg(w.kind()).arg(w.tree()->topLevelItem(0)->text(0)); };
        watching->expectMessage("数据没有保存，现在保存吗？", k.answer);
        if (k.after)
            watching->expectMessage(QString::fromUtf8(k.after), ui::Button::Ok);
        // Checks the button without a click, so the window has to react to the change of state.
        w.kindButton(k.to)->setChecked(true);
        watching->verifyAllConsumed();
        // The hook refers to the window and list of this pass, which end with it.
        watching->onMessage = nullptr;
        ASSERT_FALSE(seen.isEmpty()) << k.name;
        EXPECT_EQ(seen.front(), "1 供货商类别") << k.name;
        EXPECT_EQ(w.kind(), k.kindAfter) << k.name;
        // After a failed save the old button must be checked again, or the buttons would disagree
        // with the rows shown.
        EXPECT_TRUE(w.kindButton(k.kindAfter)->isChecked()) << k.name;
        EXPECT_EQ(value("select count(*) from BM_WLDW where MC='换类供货商' and DWLX=1"), k.saved ? 1.0 : 0.0) << k.name;
        // Kind 1 remains only in the failed case, and only there are the rows still waiting to be
        // saved.
        EXPECT_EQ(w.rows().hasChanges(), k.kindAfter == 1) << k.name;
    }
    c().exec("delete from BM_WLDW where MC='换类供货商'");
}

TEST_P(OrgWindows, SavingWhileMovingToAChildReloadsTheNodeTheRowsWereMadeUnder)
{
    ScopedScriptedDialogs d;
    // Leaves 0101 as the sole four-digit department under 01, so the next free code is 0102.
    c().exec("delete from BM_BM where BM like '01__' and BM<>'0101'");
    TFormZL_BM w;
    ASSERT_TRUE(w.selectNode("01"));
    w.insertRow();
    const int row = w.rows().rowCount() - 1;
    ASSERT_EQ(cell(w, row, "BM"), "0102");
    w.rows().setValue(row, "MC", "二号店");
    // Moving on to 0101 (a child of 01) asks, saves, and rebuilds 01's children.
    d->expectMessage("数据没有保存，现在保存吗？", ui::Button::Yes);
    d->expectMessage("保存成功！", ui::Button::Ok);
    // Selecting the node sets off the question, the save and the rebuild of the tree, all before
    // this call returns.
    w.tree()->setCurrentItem(findNode(w.tree()->topLevelItem(0), "0101"));
    // The rebuild may have replaced the tree items, so they are looked up again instead of being
    // kept from before.
    QTreeWidgetItem *head = findNode(w.tree()->topLevelItem(0), "01");
    ASSERT_NE(head, nullptr);
    EXPECT_NE(findNode(head, "0102"), nullptr);
    QTreeWidgetItem *store = findNode(head, "0101");
    ASSERT_NE(store, nullptr);
    // The new row belongs to 01, the node left behind. Reloading the children of the selected node
    // would have put it under 0101.
    EXPECT_EQ(findNode(store, "0102"), nullptr) << "no sibling under the child";
    EXPECT_EQ(w.tree()->currentItem(), store);
    // The grid must show the children of the node moved to, not the rows just saved.
    EXPECT_EQ(w.rows().rowCount(), int(value("select count(*) from BM_BM where FL='0101'")));
    EXPECT_EQ(c().scalar("select MC from BM_BM where BM='0102'").toString(), "二号店");
    c().exec("delete from BM_BM where BM='0102'");
    d->verifyAllConsumed();
}

// The window opened on its first node, with a new row left without code.
template <class W>
std::unique_ptr<MasterWindow> withCodelessRow()
{
    // A new row comes with a generated code. Clearing it makes the save fail on the missing code,
    // which is the refusal these cases need.
    auto w = std::make_unique<W>();
    w->insertRow();
    w->rows().setValue(w->rows().rowCount() - 1, "BM", QString());
    return w;
}

// Yes to the save offered before moving, with a row its check refuses: the
// window stays where the rows belong, rows and all, and reloads nothing.
TEST_P(OrgWindows, FailedSaveBeforeMovingKeepsTheRowsAndTheirPlace)
{
    ScopedScriptedDialogs d;
    const auto firstChild = [](MasterWindow &w) {
        QTreeWidgetItem *top = w.tree()->topLevelItem(0);
        ASSERT_GT(top->childCount(), 0);
        w.tree()->setCurrentItem(top->child(0));
    };
    const auto toTop = [](MasterWindow &w) { w.tree()->setCurrentItem(w.tree()->topLevelItem(0)); };
    const auto secondTab = [](MasterWindow &w) { w.findChild<QTabBar *>()->setCurrentIndex(1); };
    // Each case is a way to open a window with a row that cannot be saved, a move away from it,
    // and the refusal expected. The window is built when its turn comes, after the cleanup of the
    // case before.
    const struct {
        const char *name;
        std::function<std::unique_ptr<MasterWindow>()> open; // with the refused row
        std::function<void(MasterWindow &)> move;
        const char *refusal;
    } cases[] = {
        {"departments, to a node", withCodelessRow<TFormZL_BM>, firstChild, "当前行[编码]还没有填呢！"},
        {"partner categories, to a node", withCodelessRow<TFormZL_DWLB>, firstChild, "当前行[编码]还没有填呢！"},
        {"partner categories, to a kind", withCodelessRow<TFormZL_DWLB>, secondTab, "当前行[编码]还没有填呢！"},
        {"accounts, to a node", withCodelessRow<TFormZL_KM>, firstChild, "当前行[编码]还没有填呢！"},
        {"accounts, to a class", withCodelessRow<TFormZL_KM>, secondTab, "当前行[编码]还没有填呢！"},
        {"staff, to a node",
         [&] {
             // Staff can be added only at a lowest-level department, so this case brings its own.
             // The loop removes it again after each case.
             c().exec("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('010101','收银组','科室','0101',2,'T')");
             auto w = std::make_unique<TFormZL_YG>();
             EXPECT_TRUE(w->selectDepartment("010101"));
             w->insertRow();
             w->rows().setValue(w->rows().rowCount() - 1, "BM", QString());
             return std::unique_ptr<MasterWindow>(std::move(w));
         },
         toTop, "当前行[编码]还没有填呢！"},
        {"partners, to a node",
         [&] {
             auto w = std::make_unique<TFormZL_WLDW>();
             EXPECT_TRUE(w->selectCategory("101"));
             w->insertRow();
             w->rows().setValue(w->rows().rowCount() - 1, "MC", "未存供货商");
             w->rows().setValue(w->rows().rowCount() - 1, "LB", QVariant());
             return std::unique_ptr<MasterWindow>(std::move(w));
         },
         toTop, "当前行的[类别]还没有填呢！"},
        {"partners, to the next page",
         [&] {
             // Three partners on pages of two guarantee a second page to move to. This case is the
             // last, so the page size does not affect the others.
             for (int i = 1; i <= 3; ++i)
                 c().exec("insert into BM_WLDW(BM,MC,LB,DWLX,QY_FLAG) values(?,?,'101',1,'T')",
                          {QStringLiteral("10180%1").arg(i), QStringLiteral("翻页供货商%1").arg(i)});
             DM().DefaultIni->writeInteger("FormZL_WLDW", "PageSize", 2);
             auto w = std::make_unique<TFormZL_WLDW>();
             EXPECT_TRUE(w->selectCategory("101"));
             EXPECT_GT(w->pageCount(), 1);
             // Here an existing row is changed, not a new one; the refusal and the stay must work
             // the same way.
             w->rows().setValue(0, "LB", QVariant());
             return std::unique_ptr<MasterWindow>(std::move(w));
         },
         [](MasterWindow &w) { static_cast<TFormZL_WLDW &>(w).loadPage(2); }, "当前行的[类别]还没有填呢！"},
    };
    // Describes where the window stands: tab, tree title, selected node and page. A window without
    // tabs gives -1 and one without pages 0, so the same comparison serves all of them.
    const auto place = [](MasterWindow &w) {
        const QTabBar *tabs = w.findChild<QTabBar *>();
        const QTreeWidgetItem *at = w.tree()->currentItem();
        const auto *partners = qobject_cast<const PartnerRowsWindow *>(&w);
        return QStringLiteral("%1 %2 %3 %4")
            .arg(tabs ? tabs->currentIndex() : -1)
            .arg(w.tree()->topLevelItem(0)->text(0), at ? at->data(0, Qt::UserRole).toString() : QStringLiteral("-"))
            .arg(partners ? partners->page() : 0);
    };
    for (const auto &k : cases) {
        std::unique_ptr<MasterWindow> w = k.open();
        // Without a pending change no question would come, and the scripted answers would be left
        // over.
        ASSERT_TRUE(w->hasPendingChanges()) << k.name;
        const int rowsBefore = w->rows().rowCount();
        const QString before = place(*w);
        d->expectMessage("数据没有保存，现在保存吗？", ui::Button::Yes);
        d->expectMessage(QString::fromUtf8(k.refusal), ui::Button::Ok);
        k.move(*w);
        d->verifyAllConsumed();
        // The place and the number of rows must both match, because a reload of the same node
        // would keep the place and still lose the new row.
        EXPECT_EQ(place(*w), before) << k.name;
        EXPECT_EQ(w->rows().rowCount(), rowsBefore) << k.name;
        EXPECT_TRUE(w->hasPendingChanges()) << k.name;
        w->rows().cancelChanges();
        c().exec("delete from BM_BM where BM='010101'");
    }
    c().exec("delete from BM_WLDW where BM like '10180_'");
    DM().DefaultIni->writeInteger("FormZL_WLDW", "PageSize", 0);
}

// Items of a combo box, as it shows them.
QStringList itemsOf(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Chooses an entry by its code as a user would. Qt emits activated for user choices and not for
// setCurrentIndex, so the signal is sent by hand.
void chooseItem(QComboBox *box, const QString &code)
{
    const int at = box->findData(code);
    ASSERT_GE(at, 0) << code.toStdString();
    box->setCurrentIndex(at);
    emit box->activated(at);
}

TEST_P(OrgWindows, PartnerContactListsFollowTheDepartmentInCharge)
{
    // Y1 works in 0101 itself, Y2 in the section below it, and Y3 is disabled and must never be
    // offered.
    c().exec("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('0101B1','收银组','科室','0101',2,'T')");
    c().exec("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('Y1','门市员','0101','T')");
    c().exec("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('Y2','收银员','0101B1','T')");
    c().exec("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('Y3','停用员','0101B1','F')");
    DM().Options.LimitStaffByDept = true;
    ScopedScriptedDialogs d;
    TFormZL_WLDW w;
    ASSERT_EQ(w.kind(), 1);
    ASSERT_TRUE(w.selectCategory("101"));
    w.insertRow();
    const int row = w.rows().rowCount() - 1;
    // The combo boxes edit the current row, so the new one is made current before they are used.
    w.setCurrentRow(row);
    auto *dept = w.findChild<QComboBox *>("DBLookupComboboxEh_LLBM");
    auto *staff = w.findChild<QComboBox *>("DBLookupComboboxEh_LLR");
    ASSERT_TRUE(dept && staff);
    // The operator's departments, sections too, and no 全部 row; the grid cell offers the same.
    const QStringList depts = itemsOf(dept);
    EXPECT_TRUE(depts.contains("0101 门市部"));
    EXPECT_TRUE(depts.contains("0101B1 收银组"));
    EXPECT_FALSE(depts.join(',').contains("全部"));
    // The detail box and the grid cell must offer one and the same list, or a value could be set
    // in one and not in the other.
    EXPECT_EQ(w.cellEditors()->choices("LLBM"), depts);
    struct Case {
        // A department brings in the staff of its sections: 0101 offers Y1 and Y2, while 0101B1
        // offers Y2 alone. The empty first entry lets the field stay blank.
        const char *dept;
        QStringList staff;
    } cases[] = {{"0101B1", {"", "Y2 收银员"}}, {"0101", {"", "Y1 门市员", "Y2 收银员"}}};
    for (const Case &k : cases) {
        chooseItem(dept, k.dept);
        EXPECT_EQ(cell(w, row, "LLBM"), k.dept);
        EXPECT_EQ(itemsOf(staff), k.staff) << k.dept;
        EXPECT_EQ(w.cellEditors()->choices("LLR"), k.staff) << k.dept;
    }
    chooseItem(staff, "Y2");
    EXPECT_EQ(cell(w, row, "LLR"), "Y2");
    // A department chosen in the grid's cell narrows the staff as well.
    QAbstractItemModel *m = w.grid()->model();
    ASSERT_TRUE(m->setData(m->index(w.grid()->viewRow(row), w.grid()->columnOfField("LLBM")), "0101B1", Qt::EditRole));
    EXPECT_EQ(itemsOf(staff), (QStringList{"", "Y2 收银员"}));
    // The row is dropped first, since switching the kind with unsaved rows would ask a question
    // that is not scripted.
    w.rows().cancelChanges();
    // Members list every enabled staff member.
    w.chooseKind(3);
    EXPECT_EQ(w.cellEditors()->choices("LLR"), (QStringList{"", "Y1 门市员", "Y2 收银员"}));
    // The option is shared through DM(), so it is switched off again for the tests that follow.
    DM().Options.LimitStaffByDept = false;
}

TEST_P(OrgWindows, MemberSexIsChosenAndBirthdaysKeepTheirForms)
{
    ScopedScriptedDialogs d;
    c().exec("delete from BM_WLDW where BM like '3019%'");
    TFormZL_WLDW w;
    w.chooseKind(3);
    ASSERT_TRUE(w.selectCategory("301"));
    w.insertRow();
    const int row = w.rows().rowCount() - 1;
    w.setCurrentRow(row);
    // A fixed code replaces the generated one, so that the queries below and the cleanup can name
    // the row.
    w.rows().setValue(row, "BM", "301901");
    w.rows().setValue(row, "MC", "生日会员");
    auto *sex = w.findChild<QComboBox *>("DBComboBox_XB");
    auto *birthday = w.findChild<QLineEdit *>("Edit_SR");
    ASSERT_TRUE(sex && birthday);
    EXPECT_EQ(itemsOf(sex), (QStringList{"", "男", "女"}));
    chooseItem(sex, "女");
    EXPECT_EQ(cell(w, row, "XB"), "女");
    // Forms with hyphens are solar dates, those with digits alone are lunar. 02-29 passes because
    // no year rules it out. 19901231 fails because a lunar month has at most 30 days, and 5-3
    // fails for want of two digits each.
    struct Case {
        const char *text;
        bool valid;
    } cases[] = {{"1990-05-03", true}, {"90-05-03", true},  {"05-03", true},      {"02-29", true},
                 {"19900503", true},   {"900503", true},    {"0503", true},       {"1990-02-30", false},
                 {"19901231", false},  {"1990/05/03", false}, {"13-01", false},   {"5-3", false}};
    for (const Case &k : cases) {
        EXPECT_EQ(birthdayTextValid(k.text), k.valid) << k.text;
        // The details box writes the text; a save refuses a form it does not know.
        birthday->setText(k.text);
        // QLineEdit emits textEdited for typing and not for setText, so the signal is sent by
        // hand.
        emit birthday->textEdited(k.text);
        // Even a wrong text reaches the row; it is the save that refuses it. The next case then
        // overwrites it.
        EXPECT_EQ(cell(w, row, "SR"), k.text);
        if (!k.valid)
            d->expectMessage("当前行的[生日]格式不对，请公历写成yyyy-mm-dd、yy-mm-dd或mm-dd，农历写成yyyymmdd、yymmdd或mmdd！",
                             ui::Button::Ok);
        else
            d->expectMessage("保存成功！", ui::Button::Ok);
        EXPECT_EQ(w.save(), k.valid) << k.text;
        if (k.valid) {
            EXPECT_EQ(c().scalar("select SR from BM_WLDW where BM='301901'").toString(), k.text);
        }
    }
    EXPECT_EQ(c().scalar("select XB from BM_WLDW where BM='301901'").toString(), "女");
    // A stored text of another form does not stop saving other changes.
    w.rows().cancelChanges();
    // The last case left a refused text in the row, dropped just above. The stored value is now in
    // a form the check does not know, and changing the address alone must still save.
    c().exec("update BM_WLDW set SR='5月3日' where BM='301901'");
    w.loadPage(1);
    for (int i = 0; i < w.rows().rowCount(); ++i)
        if (cell(w, i, "BM") == "301901")
            w.rows().setValue(i, "DZ", "新地址");
    d->expectMessage("保存成功！", ui::Button::Ok);
    EXPECT_TRUE(w.save());
    c().exec("delete from BM_WLDW where BM like '3019%'");
    d->verifyAllConsumed();
}

// Every window test runs once on SQLite and once on PostgreSQL, with the database name as part of
// the test name.
INSTANTIATE_TEST_SUITE_P(Kinds, OrgWindows, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
