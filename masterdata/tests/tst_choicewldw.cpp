#include "OrgFixture.h"
#include "core/WindowRegistry.h"
#include "masterdata/OrgPickers.h"
#include "platform/ini/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

using db::Kind;
using namespace masterdata;

namespace {

// Suppliers under 1901 (enabled, with the leaf 190101) and 1902 (disabled).
class PartnerPicker : public OrgSuite {
protected:
    void SetUp() override
    {
        OrgSuite::SetUp();
        if (IsSkipped())
            return;
        c().exec("delete from BM_WLDW where BM like '88%'");
        c().exec("delete from BM_DWLB where BM like '19%'");
        for (const auto &[bm, fl, on] : {std::tuple{"1901", "*", "T"}, std::tuple{"190101", "1901", "T"},
                                         std::tuple{"1902", "*", "F"}})
            c().exec("insert into BM_DWLB(BM,MC,LX,FL,QY_FLAG) values(?,?,1,?,?)", {bm, QStringLiteral("类") + bm, fl, on});
        const std::tuple<const char *, const char *, const char *, const char *> partners[] = {
            {"8801", "甲方公司", "190101", "T"}, {"8802", "百分%号", "190101", "T"}, {"8803", "乙_方", "190101", "T"},
            {"8807", "停用公司", "190101", "F"}, {"8805", "上级公司", "1901", "T"},  {"8806", "停类公司", "1902", "T"}};
        for (const auto &[bm, mc, lb, on] : partners)
            c().exec("insert into BM_WLDW(BM,MC,DWLX,LB,QY_FLAG) values(?,?,1,?,?)", {bm, mc, lb, on});
        DM().Rights.OtherRights = QStringLiteral("'SEE_GHS','HY_SEE','HY_BJ'");
        if (DM().DefaultIni)
            DM().DefaultIni->writeInteger("FormChoiceWldw", "PageSize", 0);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            c().exec("delete from BM_WLDW where BM like '88%'");
            c().exec("delete from BM_DWLB where BM like '19%'");
            DM().Options.ForcePaging = false;
        }
        OrgSuite::TearDown();
    }
    static QString codes(TFormChoiceWldw &w)
    {
        QStringList out;
        for (int r = 0; r < w.rows().rowCount(); ++r)
            if (w.rows().value(r, "BM").toString().startsWith("88"))
                out << w.rows().value(r, "BM").toString();
        return out.join(',');
    }
};

// The tree holds the enabled categories; a node, the search and the page
// decide the enabled partners shown. % and _ are searched as themselves.
TEST_P(PartnerPicker, TreeSearchAndPagesChooseTheRows)
{
    struct Case {
        const char *category;
        int field; // search field index, 0 全部
        const char *text;
        int pageSize, page;
        const char *expect;
        int pages;
    } cases[] = {
        {"1901", 0, "", 0, 1, "8801,8802,8803,8805", 1}, {"190101", 0, "", 0, 1, "8801,8802,8803", 1},
        {"190101", 2, "%", 0, 1, "8802", 1},             {"190101", 2, "_", 0, 1, "8803", 1},
        {"190101", 1, "880", 0, 1, "8801,8802,8803", 1},  {"190101", 0, "", 2, 1, "8801,8802", 2},
        {"190101", 0, "", 2, 2, "8803", 2},              {"190101", 0, "", 2, 9, "8803", 2},
        {"190101", 2, "公司", 1, 1, "8801", 1},
    };
    for (const Case &k : cases) {
        ScopedScriptedDialogs d;
        TFormChoiceWldw w("GHS");
        ASSERT_EQ(w.kind(), 1);
        EXPECT_EQ(w.tree()->topLevelItem(0)->text(0), "供货商类别");
        ASSERT_TRUE(w.selectCategory(k.category)) << k.category;
        w.setPageSize(k.pageSize);
        w.searchField()->setCurrentIndex(k.field);
        w.searchBox()->setText(k.text);
        w.loadPage(k.page);
        EXPECT_EQ(codes(w), k.expect) << k.category << k.text << k.page;
        EXPECT_EQ(w.pageCount(), k.pages) << k.category << k.text << k.page;
        EXPECT_FALSE(w.selectCategory("1902")); // disabled categories stay out of the tree
    }
}

// The stored page size is used, capped under ForcePaging by the partner
// picker's size, and written back on closing.
TEST_P(PartnerPicker, PageSizeComesFromTheSettingsUnderForcePaging)
{
    if (!DM().DefaultIni)
        GTEST_SKIP();
    struct Case {
        int stored;
        bool force;
        int forced, expect;
    } cases[] = {{0, false, 5, 0}, {7, false, 5, 7}, {0, true, 5, 5}, {9, true, 5, 5}, {3, true, 5, 3}};
    for (const Case &k : cases) {
        DM().DefaultIni->writeInteger("FormChoiceWldw", "PageSize", k.stored);
        DM().Options.ForcePaging = k.force;
        DM().Options.PageSizes[3] = k.forced;
        ScopedScriptedDialogs d;
        TFormChoiceWldw w("GHS");
        EXPECT_EQ(w.pageSize(), k.expect) << k.stored << k.force;
        w.setPageSize(4);
        w.close();
        EXPECT_EQ(DM().DefaultIni->readInteger("FormChoiceWldw", "PageSize", -1), 4);
    }
}

// New rows need a lowest category and get the next code and the kind's
// defaults; a choice saves them first and stays when that fails.
TEST_P(PartnerPicker, NewRowsAreSavedBeforeTheyAreChosen)
{
    ScopedScriptedDialogs d;
    TFormChoiceWldw w("GHS");
    d->expectMessage("请先在左侧窗口中选择具体的[供货商类别]！", ui::Button::Ok);
    w.insertRow();
    ASSERT_TRUE(w.selectCategory("1901"));
    d->expectMessage("请先在左侧窗口中选择[1901.类1901]的最下一级类别！", ui::Button::Ok);
    w.insertRow();
    ASSERT_TRUE(w.selectCategory("190101"));
    w.insertRow();
    const int row = w.rows().rowCount() - 1;
    ASSERT_EQ(row, 3);
    EXPECT_EQ(w.rows().value(row, "LB").toString(), "190101");
    EXPECT_EQ(w.rows().value(row, "DWLX").toInt(), 1);
    EXPECT_EQ(w.rows().value(row, "XYTS").toInt(), 360);
    EXPECT_EQ(w.rows().value(row, "SJ_FLAG").toString(), "F");
    const QString code = w.rows().value(row, "BM").toString();
    EXPECT_EQ(code, "8808"); // after the category's largest code, disabled rows too
    w.rows().setValue(row, "MC", "新来公司");
    w.grid()->datasetModel()->onEdited(row, "MC");
    EXPECT_FALSE(w.rows().value(row, "JP").toString().isEmpty());
    // A code taken already is refused.
    w.rows().setValue(row, "BM", "8801");
    d->expectMessage("该编码已存在!", ui::Button::Ok);
    w.grid()->datasetModel()->onEdited(row, "BM");
    EXPECT_TRUE(w.rows().value(row, "BM").toString().isEmpty());
    // Without a code the save fails and the window stays open.
    d->expectMessage("当前行的[编码]还没有填呢！", ui::Button::Ok);
    EXPECT_FALSE(w.choose(row));
    EXPECT_NE(w.result(), QDialog::Accepted);
    w.rows().setValue(row, "BM", code);
    EXPECT_TRUE(w.choose(row)); // quietly: no success message
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.code(), code);
    EXPECT_EQ(w.name(), "新来公司");
    EXPECT_EQ(c().scalar("select MC from BM_WLDW where BM=?", {code}).toString(), "新来公司");
}

// Member rights govern dealers and members: without HY_BJ a page load drops
// the edits without asking and 保存 writes nothing; other kinds ask first.
TEST_P(PartnerPicker, EditsAreSavedUnderTheRights)
{
    c().exec("delete from BM_WLDW where BM like 'CM%'");
    c().exec("insert into BM_WLDW(BM,MC,DWLX,LB,QY_FLAG) values('CM01','会员甲',3,'301','T')");
    c().exec("insert into BM_WLDW(BM,MC,DWLX,LB,QY_FLAG) values('CM02','客户甲',4,'401','T')");
    struct Case {
        const char *rights;
        int kind;
        const char *code;
        bool asked;  // the question before the reload
        bool saved;
    } cases[] = {{"'HY_SEE','HY_BJ'", 3, "CM01", true, true},
                 {"'HY_SEE'", 3, "CM01", false, false},
                 {"'HY_SEE'", 4, "CM02", true, true}};
    for (const Case &k : cases) {
        DM().Login.LoginName = QStringLiteral("clerk");
        DM().Rights.OtherRights = QString::fromLatin1(k.rights);
        c().exec("update BM_WLDW set DZ=null where BM like 'CM%'");
        ScopedScriptedDialogs d;
        TFormChoiceWldw w("");
        w.kindButton(k.kind)->click();
        ASSERT_EQ(w.kind(), k.kind);
        int row = -1;
        for (int r = 0; r < w.rows().rowCount(); ++r)
            if (w.rows().value(r, "BM").toString() == k.code)
                row = r;
        ASSERT_GE(row, 0) << k.code;
        // 保存 itself, then an edit left for the reload's question.
        w.rows().setValue(row, "DZ", "新地址");
        if (k.saved)
            d->expectMessage("保存成功！", ui::Button::Ok);
        else
            d->expectMessage("对不起，您没有[", ui::Button::Ok);
        EXPECT_EQ(w.save(), k.saved);
        EXPECT_EQ(c().scalar("select DZ from BM_WLDW where BM=?", {k.code}).toString(), k.saved ? "新地址" : "");
        w.rows().setValue(row, "DZ", "再改");
        if (k.asked)
            d->expectMessage("数据没有保存，现在保存吗？", ui::Button::No);
        w.loadPage(1);
        EXPECT_FALSE(w.hasPendingChanges());
        EXPECT_EQ(c().scalar("select DZ from BM_WLDW where BM=?", {k.code}).toString(), k.saved ? "新地址" : "");
    }
    DM().Login.LoginName = QStringLiteral("admin");
    c().exec("delete from BM_WLDW where BM like 'CM%'");
}

// A kind without any category gets its first one as soon as it is chosen.
TEST_P(PartnerPicker, KindWithoutCategoryGetsTheFirstOne)
{
    db::Rows kept = c().query("select BM,MC,FL,QY_FLAG from BM_DWLB where LX=2");
    std::vector<QVariantList> rows;
    while (kept.next())
        rows.push_back({kept.value(0), kept.value(1), kept.value(2), kept.value(3)});
    c().exec("delete from BM_DWLB where LX=2");
    {
        ScopedScriptedDialogs d;
        TFormChoiceWldw w("JXS");
        EXPECT_EQ(w.kind(), 2);
        EXPECT_EQ(c().scalar("select MC from BM_DWLB where LX=2 and BM='201'").toString(), "第一类");
        EXPECT_TRUE(w.selectCategory("201"));
    }
    c().exec("delete from BM_DWLB where LX=2");
    for (const QVariantList &r : rows)
        c().exec("insert into BM_DWLB(BM,MC,LX,FL,QY_FLAG) values(?,?,2,?,?)", r);
}

// Through the entry point: the search box's Enter chooses without paging,
// "+" chooses, Esc leaves without a partner.
TEST_P(PartnerPicker, EntryPointTakesTheChosenPartner)
{
    installOrgPickers();
    struct Case {
        const char *text;
        int key;
        bool inGrid; // the key pressed in the grid, else in the search box or the window
        const char *code; // empty: cancelled
    } cases[] = {{"百分", Qt::Key_Return, false, "8802"},
                 {"乙", Qt::Key_Plus, false, "8803"},
                 {"乙", Qt::Key_Return, true, "8803"},
                 {"甲方", Qt::Key_Escape, false, ""}};
    for (const Case &k : cases) {
        ScopedScriptedDialogs d;
        d->expectModal("TFormChoiceWldw", [&](QDialog &dialog) {
            auto &w = static_cast<TFormChoiceWldw &>(dialog);
            EXPECT_TRUE(w.doubleClickChooses()->isChecked());
            EXPECT_TRUE(w.selectCategory("190101"));
            w.searchField()->setCurrentIndex(2);
            w.searchBox()->setText(k.text);
            QKeyEvent key(QEvent::KeyPress, k.key, Qt::NoModifier, k.key == Qt::Key_Plus ? QStringLiteral("+") : QString());
            QWidget *target = &w;
            if (k.inGrid) {
                // Moved into the grid (F2), Enter chooses its current row.
                w.show();
                QApplication::setActiveWindow(&w);
                QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
                QApplication::sendEvent(&w, &f2);
                EXPECT_EQ(w.focusWidget(), w.grid());
                target = w.grid();
            } else if (k.key == Qt::Key_Return) {
                target = w.searchBox();
            }
            QApplication::sendEvent(target, &key);
            return dialog.result();
        });
        const core::Picked p = core::entryPoints().choosePartner("GHS");
        EXPECT_EQ(p.ok(), *k.code != 0) << k.text;
        EXPECT_EQ(p.code, k.code) << k.text;
    }
}

// F1, F2 and F3 move to the search box, the grid and the tree; a delete
// of a member needs HY_Delete, a supplier in no use goes with the save.
TEST_P(PartnerPicker, KeysMoveAndDeletesFollowTheRights)
{
    c().exec("delete from BM_WLDW where BM like 'CM%'");
    c().exec("insert into BM_WLDW(BM,MC,DWLX,LB,QY_FLAG) values('CM01','会员乙',3,'301','T')");
    ScopedScriptedDialogs d;
    {
        TFormChoiceWldw w("GHS");
        const std::pair<int, QWidget *> keys[] = {
            {Qt::Key_F1, w.searchBox()}, {Qt::Key_F2, w.grid()}, {Qt::Key_F3, w.tree()}};
        for (const auto &[key, target] : keys) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&w, &press);
            EXPECT_EQ(w.focusWidget(), target) << key;
        }
        ASSERT_TRUE(w.selectCategory("190101"));
        const int before = w.rows().rowCount();
        w.setCurrentRow(0);
        w.deleteRow();
        EXPECT_EQ(w.rows().rowCount(), before - 1);
        d->expectMessage("保存成功！", ui::Button::Ok);
        ASSERT_TRUE(w.save());
        EXPECT_FALSE(c().scalar("select 1 from BM_WLDW where BM='8801'").isValid());
    }
    DM().Login.LoginName = QStringLiteral("clerk");
    DM().Rights.OtherRights = QStringLiteral("'HY_SEE','HY_BJ'");
    {
        TFormChoiceWldw w("KH");
        ASSERT_EQ(w.kind(), 3);
        int row = -1;
        for (int r = 0; r < w.rows().rowCount(); ++r)
            if (w.rows().value(r, "BM").toString() == "CM01")
                row = r;
        ASSERT_GE(row, 0);
        w.setCurrentRow(row);
        const int before = w.rows().rowCount();
        d->expectMessage("对不起，您没有[", ui::Button::Ok);
        w.deleteRow();
        EXPECT_EQ(w.rows().rowCount(), before);
    }
    DM().Login.LoginName = QStringLiteral("admin");
    c().exec("delete from BM_WLDW where BM like 'CM%'");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PartnerPicker, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
