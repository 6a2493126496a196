/*
 * Exercises the master-data picker dialogs and the code and initials editors against a real
 * database. A test seeds a few rows, then either builds a dialog directly or opens it through
 * core::entryPoints(). For the second path it first registers a handler with
 * ScopedScriptedDialogs, which drives the dialog while the call is running and returns its result;
 * the test then checks the core::Picked that comes back. Expected message boxes are likewise
 * registered before the call that raises them. The database tables and the DM() login, rights and
 * options are shared state, so tests set them before a dialog is built and clear or restore rows
 * they depend on.
 */
#include "OrgFixture.h"
#include "core/WindowRegistry.h"
#include "masterdata/OrgPickers.h"
#include "masterdata/SmallPickers.h"
#include "masterdata/Windows.h"
#include "masterdata/ZL_PYForm.h"
#include "core/BLL_1.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using db::Kind;
using namespace masterdata;

namespace {

// Fixture for every test here: it adds known BM_ZY and BM_YG rows to what OrgSuite sets up.
class Pickers : public OrgSuite {
protected:
    void SetUp() override
    {
        OrgSuite::SetUp();
        // A skip in the base SetUp() only returns from that function, so it has to be checked here
        // before the connection is used.
        if (IsSkipped())
            return;
        registerPickers();
        c().exec("delete from BM_ZY");
        c().exec("delete from BM_YG");
        // Code, name and initials differ in each row, so one search term can single out a row
        // through any of the three columns.
        for (const auto &[bm, mc, jp] : {std::tuple{"01", "收货入库", "SHRK"}, std::tuple{"02", "付款", "FK"},
                                         std::tuple{"03", "收款", "SK"}})
            c().exec("insert into BM_ZY(BM,MC,JP,QY_FLAG) values(?,?,?,'T')", {bm, mc, jp});
        c().exec("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('0101001','张三','0101','T')");
    }
};

// The search text picks what 选中 returns: the caller's filter is put into the
// box and every field filters the loaded rows.
TEST_P(Pickers, CodePickerReturnsTheRowTheSearchLeaves)
{
    // With field 0 the filter is handed to chooseCode(); any other field is selected in the combo
    // box and the filter typed into the search box. The cases fix the order as 1 code, 2 name, 3
    // initials: "FK" with field 3 must leave 02 付款.
    struct Case {
        const char *filter;
        int field;
        const char *code;
        const char *name;
    };
    const Case cases[] = {{"", 0, "01", "收货入库"}, {"付", 0, "02", "付款"},  {"SK", 0, "03", "收款"},
                          {"03", 1, "03", "收款"},   {"收款", 2, "03", "收款"}, {"FK", 3, "02", "付款"}};
    for (const Case &k : cases) {
        ScopedScriptedDialogs d;
        d->expectModal("TFormChoiceCode", [&](QDialog &w) {
            auto &f = static_cast<TFormChoiceCode &>(w);
            EXPECT_EQ(f.windowTitle(), "<<摘要>>选择");
            if (k.field) {
                f.searchField()->setCurrentIndex(k.field);
                f.searchBox()->setText(k.filter);
            }
            f.choose();
            return f.result();
        });
        const core::Picked p = core::entryPoints().chooseCode("摘要", k.field ? "" : k.filter, "BM_ZY");
        ASSERT_TRUE(p.ok()) << k.filter;
        EXPECT_EQ(p.code, k.code) << k.filter;
        EXPECT_EQ(p.name, k.name) << k.filter;
    }
    // A search that leaves no row chooses nothing.
    ScopedScriptedDialogs d;
    // Nothing matches 没有, so choose() has no row to take and the dialog keeps its initial, not
    // accepted, result.
    d->expectModal("TFormChoiceCode", [](QDialog &w) {
        static_cast<TFormChoiceCode &>(w).choose();
        return w.result();
    });
    EXPECT_FALSE(core::entryPoints().chooseCode("摘要", "没有", "BM_ZY").ok());
}

TEST_P(Pickers, CodeTableEditsGetNextCodeInitialsAndChecks)
{
    c().exec("delete from BM_ZY");
    ScopedScriptedDialogs d;
    TFormChoiceCode w("摘要", "BM_ZY", "");
    // One of each command on the tool bar, and no export or print.
    const std::pair<const char *, int> tools[] = {{"保存[&S]", 1}, {"选中[&O]", 1}, {"简拼[&J]", 1},
                                                  {"退出[&E]", 1}, {"导出[&O]", 0}, {"打印[&P]", 0}};
    for (const auto &[caption, expected] : tools) {
        int count = 0;
        // The caption is compared with its mnemonic ampersand, because text() returns it
        // unstripped.
        for (const QPushButton *b : w.findChildren<QPushButton *>())
            count += b->text() == QString::fromUtf8(caption);
        EXPECT_EQ(count, expected) << caption;
    }
    w.insertRow();
    ASSERT_EQ(w.rows().rowCount(), 1);
    EXPECT_EQ(w.rows().value(0, "BM").toString(), "01");
    // The new row already has its generated code, so the missing name is the first thing save()
    // can object to.
    d->expectMessage("当前行的[名称]还没有填呢！", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    w.rows().setValue(0, "MC", "付款");
    // The name was written straight to the dataset, so the model's edit hook is called by hand, as
    // after typing in the grid; it fills JP from MC.
    w.grid()->datasetModel()->onEdited(0, "MC");
    EXPECT_FALSE(w.rows().value(0, "JP").toString().isEmpty());
    w.insertRow();
    // Row 01 has not been saved yet and the table is empty, so the next code has to count the rows
    // held in the dialog: 01 gives 02.
    EXPECT_EQ(w.rows().value(1, "BM").toString(), "02");
    w.rows().setValue(1, "MC", "收款");
    w.rows().setValue(1, "BM", "");
    d->expectMessage("当前行的[编码]还没有填呢！", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    w.rows().setValue(1, "BM", "02");
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    // The two refused saves wrote nothing extra: only rows 01 and 02 are in the table.
    EXPECT_EQ(value("select count(*) from BM_ZY"), 2);
}

TEST_P(Pickers, AuxItemLooksUpTheCode)
{
    ScopedScriptedDialogs d;
    // A known initial code is shown with its name and returned by 确定.
    d->expectModal("TFormChoiceFzhs", [](QDialog &w) {
        static_cast<TFormChoiceFzhs &>(w).confirm();
        return w.result();
    });
    core::Picked p = core::entryPoints().chooseAuxItem("YG", "0101001");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.code, "0101001");
    EXPECT_EQ(p.name, "张三");
    // An unknown initial code is cleared quietly; typing it warns, and 确定
    // then does nothing.
    d->expectModal("TFormChoiceFzhs", [&](QDialog &w) {
        auto &f = static_cast<TFormChoiceFzhs &>(w);
        EXPECT_TRUE(f.codeBox()->text().isEmpty());
        f.codeBox()->setText("999");
        // Registered inside the modal handler, since the warning belongs to the lookUp() below and
        // not to the opening with 999, which must stay silent.
        d->expectMessage("无符合条件的员工！", ui::Button::Ok);
        f.lookUp(false);
        EXPECT_TRUE(f.codeBox()->text().isEmpty());
        EXPECT_TRUE(f.shownName().isEmpty());
        // The failed lookup emptied the code box, so there is nothing to confirm and the result
        // stays not accepted.
        f.confirm();
        return w.result();
    });
    EXPECT_FALSE(core::entryPoints().chooseAuxItem("YG", "999").ok());
}

// Runs each Pickers test once per database kind. GoogleTest expands this at start-up, so the tests
// defined further down are included too.
INSTANTIATE_TEST_SUITE_P(Kinds, Pickers, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);


// The partner picker shows one kind at a time under the rights; the kind word
// checks the first, and another kind is a click away.
TEST_P(Pickers, PartnerPickerChecksTheKindOfTheWordUnderTheRights)
{
    c().exec("delete from BM_WLDW where BM like 'PK%'");
    for (int kind = 1; kind <= 4; ++kind)
        c().exec("insert into BM_WLDW(BM,MC,DWLX,LB,QY_FLAG) values(?,?,?,?,'T')",
                 {QStringLiteral("PK%1").arg(kind), QStringLiteral("选择单位%1").arg(kind), kind,
                  QStringLiteral("%101").arg(kind)});
    // The cases show kind 1 needing SEE_GHS, kinds 2 and 3 needing HY_SEE, and kind 4 open in all
    // of them. A word whose kind is disabled falls back: GHS checks 1, with only HY_SEE it checks
    // 3, and with neither right 4. An empty word checks none.
    struct Case {
        const char *rights;
        const char *word;
        int checked;          // 0: none
        const char *enabled;  // kinds 1..4 as 1/0
    } cases[] = {{"'SEE_GHS','HY_SEE'", "GHS", 1, "1111"}, {"'HY_SEE'", "GHS", 3, "0111"},
                 {"'XX'", "GHS", 4, "0001"},               {"'SEE_GHS','HY_SEE'", "KH", 3, "1111"},
                 {"'SEE_GHS'", "KH", 4, "1001"},           {"'SEE_GHS','HY_SEE'", "JXS", 2, "1111"},
                 {"'SEE_GHS','HY_SEE'", "", 0, "1111"}};
    for (const Case &k : cases) {
        DM().Login.LoginName = QStringLiteral("clerk");
        // Only the word is passed to the dialog, so the rights must be in DM() before it is
        // constructed.
        DM().Rights.OtherRights = QString::fromLatin1(k.rights);
        TFormChoiceWldw w(QString::fromLatin1(k.word));
        EXPECT_EQ(w.kind(), k.checked) << k.word << k.rights;
        QString enabled;
        for (int kind = 1; kind <= 4; ++kind)
            enabled += w.kindButton(kind)->isEnabled() ? '1' : '0';
        EXPECT_EQ(enabled, k.enabled) << k.word << k.rights;
        // Rows of kinds the operator may not see are never read.
        for (int r = 0; r < w.rows().rowCount(); ++r) {
            const int kind = w.rows().value(r, "DWLX").toInt();
            // Kinds start at 1 and the string at 0, hence the shift; DWLX has to be within 1..4.
            EXPECT_EQ(enabled[kind - 1], '1') << k.word << k.rights;
            if (k.checked) {
                // Permitted rows of the other kinds stay loaded and are merely hidden, which is
                // why the dataset row is mapped to its grid row first.
                EXPECT_EQ(w.grid()->isRowHidden(w.grid()->viewRow(r)), kind != k.checked);
            }
        }
    }
    DM().Rights.OtherRights = QStringLiteral("'SEE_GHS','HY_SEE'");
    installOrgPickers();
    ScopedScriptedDialogs d;
    d->expectModal("TFormChoiceWldw", [](QDialog &dialog) {
        auto &w = static_cast<TFormChoiceWldw &>(dialog);
        w.kindButton(4)->click();
        EXPECT_EQ(w.kind(), 4);
        const int r = w.currentRow();
        EXPECT_GE(r, 0);
        // EXPECT_GE does not stop the handler, and ASSERT macros cannot be used in a function that
        // returns a value, so a missing row is turned into a rejection here.
        if (r < 0)
            return int(QDialog::Rejected);
        EXPECT_EQ(w.rows().value(r, "DWLX").toInt(), 4);
        w.choose(r);
        return dialog.result();
    });
    const core::Picked p = core::entryPoints().choosePartner("GHS");
    ASSERT_TRUE(p.ok());
    // The dialog opened on kind 1 for GHS, so a code whose stored kind is 4 shows that the click
    // changed the choice.
    EXPECT_EQ(c().scalar("select DWLX from BM_WLDW where BM=?", {p.code}).toInt(), 4);
    DM().Login.LoginName = QStringLiteral("admin");
    c().exec("delete from BM_WLDW where BM like 'PK%'");
}

} // namespace

namespace {

// A character the built-in tables leave out takes its letter from the table
// once saved; one they cover ignores the table.
TEST_P(Pickers, InitialsTableCompletesTheBuiltInOnes)
{
    const QString rare = QStringLiteral("焗"); // outside GB2312
    c().exec("delete from GG_HZ");
    ScopedScriptedDialogs d;
    TFormZL_PY w;
    w.insertRow();
    const int r = w.rows().rowCount() - 1;
    w.rows().setValue(r, "HZ", rare);
    // 焗 is read ju, so Q can only come from the saved table. 付 gets Z below, yet must still give
    // its built-in F, which makes the result QF.
    w.rows().setValue(r, "SZM", "Q");
    w.insertRow();
    w.rows().setValue(r + 1, "HZ", "付");
    w.rows().setValue(r + 1, "SZM", "Z");
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    EXPECT_EQ(BLL_1::PinyinInitials(c(), rare + "付"), "QF");
}

} // namespace

namespace {

// Staff limited by department take the department and those below it; the
// search box filters by code, name or login name.
TEST_P(Pickers, StaffPickerLimitsByDepartmentAndSearches)
{
    c().exec("delete from BM_YG");
    const std::tuple<const char *, const char *, const char *, const char *> staff[] = {
        {"001", "张三", "01", "zhangs"}, {"002", "李四", "0102", "lisi"}, {"003", "王五", "02", "wangw"}};
    for (const auto &[bm, mc, dept, login] : staff)
        c().exec("insert into BM_YG(BM,MC,BMBM,DLMC,QY_FLAG) values(?,?,?,?,'T')", {bm, mc, dept, login});
    // Field 0 searches all columns, 1 the code, 2 the name and 3 the login name. "00" occurs in
    // every code but in no name, so field 1 shows all three rows and field 2 none.
    struct Case {
        bool limit;
        const char *filter;
        int field;
        const char *expect; // codes shown
    };
    const Case cases[] = {{true, "", 0, "001,002"}, {false, "", 0, "001,002,003"}, {false, "wang", 0, "003"},
                          {false, "li", 3, "002"},  {false, "00", 2, ""},          {false, "00", 1, "001,002,003"}};
    for (const Case &k : cases) {
        // Set before construction so the dialog opens with it. Limited to 01, the list keeps 001
        // (01) and 002 (0102) and drops 003 (02).
        DM().Options.LimitStaffByDept = k.limit;
        TFormChoiceYG w("业务员", "01", "");
        EXPECT_EQ(w.windowTitle(), "<<业务员>>选择");
        w.searchField()->setCurrentIndex(k.field);
        w.searchBox()->setText(k.filter);
        QStringList shown;
        for (int r = 0; r < w.rows().rowCount(); ++r)
            if (!w.grid()->isRowHidden(w.grid()->viewRow(r)))
                shown << w.rows().value(r, "BM").toString();
        EXPECT_EQ(shown.join(','), k.expect) << k.filter << k.field;
    }
    DM().Options.LimitStaffByDept = false;
    installOrgPickers();
    ScopedScriptedDialogs d;
    d->expectModal("TFormChoiceYG", [](QDialog &w) {
        auto &p = static_cast<TFormChoiceYG &>(w);
        EXPECT_EQ(p.searchBox()->text(), "李");
        p.choose(p.currentRow());
        return w.result();
    });
    const core::Picked p = core::entryPoints().chooseStaff("员工", "李", "01");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.code, "002");
    EXPECT_EQ(p.name, "李四");
}

// Departments come indented by level; the plain name is returned.
TEST_P(Pickers, DepartmentPickerIndentsAndReturnsThePlainName)
{
    c().exec("delete from BM_BM where BM like '9%'");
    c().exec("insert into BM_BM(BM,MC,CC,FL,LX,QY_FLAG) values('91','总店',1,'*','部门','T')");
    c().exec("insert into BM_BM(BM,MC,CC,FL,LX,QY_FLAG) values('9101','财务科',2,'91','科室','T')");
    installOrgPickers();
    ScopedScriptedDialogs d;
    d->expectModal("TFormChoiceBM", [](QDialog &w) {
        auto &p = static_cast<TFormChoiceBM &>(w);
        int row = -1;
        // The row is looked up by code because other departments may be listed as well.
        for (int r = 0; r < p.rows().rowCount(); ++r)
            if (p.rows().value(r, "BM").toString() == "9101")
                row = r;
        EXPECT_GE(row, 0);
        // The indent is part of the MC value in the dialog's own rows, so the choice has to return
        // the name without it.
        EXPECT_TRUE(p.rows().value(row, "MC").toString().startsWith("  "));
        p.choose(row);
        return w.result();
    });
    const core::Picked p = core::entryPoints().chooseDepartment();
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.code, "9101");
    EXPECT_EQ(p.name, "财务科");
    c().exec("delete from BM_BM where BM like '9%'");
}

// Once the list is sorted, 选中 and a double click take the row shown under the cursor.
TEST_P(Pickers, SortedListTakesTheRowUnderTheCursor)
{
    c().exec("delete from BM_BM where BM like '9%'");
    c().exec("insert into BM_BM(BM,MC,CC,FL,LX,QY_FLAG) values('91','总店',1,'*','部门','T')");
    c().exec("insert into BM_BM(BM,MC,CC,FL,LX,QY_FLAG) values('9101','财务科',2,'91','科室','T')");
    installOrgPickers();
    for (const bool doubleClick : {false, true}) {
        ScopedScriptedDialogs d;
        // Filled by the handler while chooseDepartment() runs, and compared with the returned code
        // afterwards.
        QString top;
        d->expectModal("TFormChoiceBM", [&top, doubleClick](QDialog &w) {
            ui::DataGrid &g = *static_cast<TFormChoiceBM &>(w).grid();
            EXPECT_TRUE(g.sortByColumn(0));
            EXPECT_TRUE(g.sortByColumn(0)); // descending: the last code on top
            // Taken after sorting, so that it points at the row now on top.
            const QModelIndex at = g.model()->index(0, 0);
            // Guards the test itself: if the top grid row were still dataset row 0, mixing up the
            // two numberings would go unnoticed.
            EXPECT_NE(g.datasetRow(0), 0);
            top = at.data().toString();
            g.setCurrentIndex(at);
            if (doubleClick)
                emit g.doubleClicked(at);
            else
                for (auto *b : w.findChildren<QPushButton *>())
                    if (b->accessibleName() == "选中")
                        b->click();
            return w.result();
        });
        const core::Picked p = core::entryPoints().chooseDepartment();
        ASSERT_TRUE(p.ok()) << doubleClick;
        EXPECT_EQ(p.code, top) << doubleClick;
    }
    c().exec("delete from BM_BM where BM like '9%'");
}

} // namespace

namespace {

// The dictionary's width of a code-table column limits what is typed there.
TEST_P(Pickers, CodeTableTakesTheDictionaryWidths)
{
    // The dictionary row is shared, so its width is kept and written back at the end. It must
    // exist, or the update below would change nothing.
    const QVariant was = c().scalar("select KD from GG_TB_MX where TableName='BM_JLDW' and MC='MC'");
    ASSERT_TRUE(was.isValid());
    c().exec("update GG_TB_MX set KD=3 where TableName='BM_JLDW' and MC='MC'");
    c().exec("delete from BM_JLDW");
    {
        ScopedScriptedDialogs d;
        TFormChoiceCode w("计量单位", "BM_JLDW", "");
        w.insertRow();
        db::DatasetModel *m = w.grid()->datasetModel();
        // The width counts characters: four are cut to three and setData() returns false, although
        // the shortened text is stored. The initials follow the stored text, giving GJM with no
        // letter for 箱.
        EXPECT_FALSE(m->setData(m->index(0, w.grid()->columnOfField("MC")), QStringLiteral("公斤每箱"), Qt::EditRole));
        EXPECT_EQ(w.rows().value(0, "MC").toString(), "公斤每");
        EXPECT_EQ(w.rows().value(0, "JP").toString(), "GJM");
        EXPECT_TRUE(m->setData(m->index(0, w.grid()->columnOfField("MC")), QStringLiteral("箱"), Qt::EditRole));
        // Drops the inserted row, which was only needed for typing and is not to be saved.
        w.rows().cancelChanges();
    }
    c().exec("update GG_TB_MX set KD=? where TableName='BM_JLDW' and MC='MC'", {was});
}

} // namespace
