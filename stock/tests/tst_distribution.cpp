// The stock distribution on both kinds: the goods item's stock summed per
// department, limited to the operator's departments without SEE_ALL_KC,
// and the goods found by code, barcode or pinyin initials.
#include "core/DMForm.h"
#include "core/StockServices.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "stock/Kc006Form.h"
#include "stock/Windows.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using stock::TFormKc006;

namespace {

// Checks the stock distribution window against a small set of goods and departments in a real
// database. SetUp opens a data module on the suite's account set and inserts three goods with
// stock in up to three departments; each test then sets login and rights, creates the window and
// compares its rows through listed(). Dialogs are scripted, and the pickers are replaced by
// handlers installed in core's entry points. Those handlers outlive the test that installs them,
// so they have to be removed again.
class Distribution : public ::testing::TestWithParam<db::Kind> {
protected:
    static void TearDownTestSuite() { rtest::SuiteAccountSets<Distribution>::clear(); }
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        rtest::TestAccountSet &set = rtest::SuiteAccountSets<Distribution>::get(GetParam(), false);
        dm = std::make_unique<TFormDM>(set.programFolder());
        dm->MainConnection.open(set.params());
        dm->Login.LoginName = QStringLiteral("admin");
        for (const char *table : {"KC_KCDTB", "BM_SP", "BM_BM"})
            c().exec(QStringLiteral("delete from ") + QLatin1String(table));
        c().exec("insert into BM_BM(BM,MC,FL,CC,QY_FLAG) values('01','总店','*',1,'T'),('0101','门市部','01',2,'T'),"
                 "('02','分店','*',1,'T')");
        // G1's initials KL begin G2's KLTZ, so typing KL finds both. G3 is disabled but has stock.
        c().exec("insert into BM_SP(BM,MC,TM,JP,SX01,JLDW,LB,QY_FLAG) values('G1','可乐','6901','KL','红','瓶','01','T'),"
                 "('G2','可乐听装','6902','KLTZ',null,'听','01','T'),('G3','雪碧','6903','XB',null,'瓶','01','F')");
        // G1 adds up to 5 + 3 + 7.5 = 15.5 over three departments. G3's quantity is negative.
        c().exec("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('01','G1',5),('0101','G1',3),('02','G1',7.5),"
                 "('02','G2',9),('01','G3',-2)");
    }
    void TearDown() override
    {
        // The installed handler refers to a local variable of the test, so it must not remain
        // behind for the next one.
        core::entryPoints().showGoodsMatches.install({});
        dm.reset();
    }
    db::Connection &c() { return dm->MainConnection; }
    // Turns each row into name:quantity, such as 分店:7.5. QString::number drops trailing zeros, so
    // the decimals option does not show here, only in the footer.
    static QStringList listed(TFormKc006 &w)
    {
        QStringList out;
        for (int r = 0; r < w.list().rowCount(); ++r)
            out << w.list().value(r, "MC").toString() + QLatin1Char(':') + QString::number(w.list().value(r, "SL").toDouble());
        return out;
    }
    std::unique_ptr<TFormDM> dm;
};

TEST_P(Distribution, StockPerDepartmentWithinTheOperatorsDepartments)
{
    struct Case {
        const char *login, *deptRights, *otherRights;
        QStringList rows;
        const char *total;
    };
    // admin sees all departments with no rights entered. The clerk gets 5 + 3 = 8 from two
    // departments, but all three with SEE_ALL_KC although only 01 is listed. Without any
    // department the list is empty and the total still reads 0.00.
    const Case cases[] = {
        {"admin", "", "", {"总店:5", "门市部:3", "分店:7.5"}, "15.50"},
        {"clerk", "'01','0101'", "", {"总店:5", "门市部:3"}, "8.00"},
        {"clerk", "'01'", "'SEE_ALL_KC'", {"总店:5", "门市部:3", "分店:7.5"}, "15.50"},
        // A quote in a department code stays inside its literal.
        {"clerk", "'02'' or ''1''=''1'", "", {}, "0.00"},
        {"clerk", "", "", {}, "0.00"},
    };
    // Two decimals are what make the footer read 15.50 and not 15.5.
    dm->Options.QtyDecimals = 2;
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.deptRights) + " / " + k.otherRights);
        dm->Login.LoginName = QString::fromLatin1(k.login);
        dm->Rights.DeptRights = QString::fromLatin1(k.deptRights);
        dm->Rights.OtherRights = QString::fromLatin1(k.otherRights);
        ScopedScriptedDialogs d;
        // Login and rights have to be in place before this call, because the window lists its
        // goods while it is being created.
        std::unique_ptr<TFormKc006> w(TFormKc006::CreateForGoods(nullptr, "G1"));
        EXPECT_EQ(listed(*w), k.rows);
        EXPECT_EQ(w->DBGridEh1->footerText(2), QString::fromLatin1(k.total));
        EXPECT_EQ(w->Edit_SPMC->text(), "可乐");
        // Attributes without a value keep their caption and stay blank.
        EXPECT_EQ(w->Label_Info->text(), "属性1：红\n属性2：\n属性3：\n计量单位：瓶");
    }
}

TEST_P(Distribution, TypedTextFindsGoodsByCodeBarcodeOrInitials)
{
    struct Case {
        const char *typed;
        const char *code; // listed afterwards; empty: nothing found
        bool asks;        // several matches: the choice is offered
    };
    // Initials match in lower case too. K% finds nothing, although it would match KL and KLTZ if
    // the percent sign were taken as a wildcard.
    const Case cases[] = {
        {"G2", "G2", false},     {"6901", "G1", false}, {"kltz", "G2", false},
        {"KL", "G2", true},      {"XB", "G3", false}, // disabled goods keep their stock shown
        {"K%", "", false},       {"", "", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        int asked = 0;
        // Plays the user's choice: counts how often it is asked and keeps the last match. For KL
        // that is G2, so the test also relies on G1 coming before G2 in the matches.
        core::entryPoints().showGoodsMatches.install([&asked](db::Dataset &goods, const QString &) {
            ++asked;
            goods.keepOnly(goods.rowCount() - 1);
            return core::Outcome::Ok;
        });
        ScopedScriptedDialogs d;
        TFormKc006 w;
        const bool found = *k.code != 0;
        // Empty input fails without a message; only typed text that matches nothing is answered by
        // one.
        if (!found && *k.typed)
            d->expectMessage("无符合条件的商品！", "提示：", ui::Button::Ok);
        EXPECT_EQ(w.ListGoods(QString::fromLatin1(k.typed), true), found);
        EXPECT_EQ(asked, k.asks ? 1 : 0);
        if (found) {
            EXPECT_EQ(w.Edit_SPBM->text(), QString::fromLatin1(k.code));
        }
    }
    // A code handed over by a caller is looked up by code alone, silently.
    ScopedScriptedDialogs d;
    // 6901 is G1's barcode, which typed text would find.
    std::unique_ptr<TFormKc006> w(TFormKc006::CreateForGoods(nullptr, "6901"));
    EXPECT_EQ(w->list().rowCount(), 0);
    EXPECT_TRUE(d->shown().empty());
}

TEST_P(Distribution, EntryPointShowsTheWindowModally)
{
    // Has to come before showStockDistribution(), which reaches the window only through this
    // registration.
    stock::registerWindows();
    ScopedScriptedDialogs d;
    // Scripted in advance, since the call below returns only after the window has closed. The
    // checks run inside the callback, while the window is open.
    d->expectModal("FormKc006", [](QDialog &w) {
        auto &window = static_cast<TFormKc006 &>(w);
        EXPECT_EQ(window.windowTitle(), "商品库存分布");
        EXPECT_EQ(window.Edit_SPBM->text(), "G2");
        EXPECT_EQ(listed(window), QStringList{"分店:9"});
        return 0;
    });
    EXPECT_EQ(core::stockServices().showStockDistribution(nullptr, "G2"), core::Outcome::Ok);
    // Its pick button lists the goods item chosen in the goods picker.
    core::entryPoints().chooseGoods.install([](QStringList &parameters) {
        // The picker receives its parameters in the list and hands the chosen code back in the
        // same list.
        EXPECT_EQ(parameters, (QStringList{"", "0"}));
        parameters = QStringList{"G1"};
        return core::Outcome::Ok;
    });
    std::unique_ptr<TFormKc006> w(TFormKc006::CreateForGoods(nullptr, "G2"));
    w->btTSClick();
    EXPECT_EQ(w->Edit_SPMC->text(), "可乐");
    EXPECT_EQ(listed(*w), (QStringList{"总店:5", "门市部:3", "分店:7.5"}));
    // TearDown() resets only showGoodsMatches, so this handler is removed here.
    core::entryPoints().chooseGoods.install({});
}

INSTANTIATE_TEST_SUITE_P(Kinds, Distribution, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
