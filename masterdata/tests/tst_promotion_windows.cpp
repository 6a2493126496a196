// The promotion scheme editor and the assignment window on both kinds: a new
// scheme's code and dates, the tab of its kind, the gift goods looked up and
// cleared, the save; goods put into a scheme one by one and all listed
// goods at once, and taken out to a null scheme.
#include "GoodsFixture.h"
#include "masterdata/ZpcxForms.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "testing/ClosedUnderDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using namespace masterdata;

namespace {

class PromotionWindowsTest : public GoodsFixture {
protected:
    void SetUp() override
    {
        GoodsFixture::SetUp();
        if (IsSkipped())
            return;
        c().exec("delete from BM_ZPCX");
        dm->Login.ServerDate = QDate(2026, 5, 4);
        addGoods("010001", "可乐");
        addGoods("010002", "雪碧");
        addGoods("010003", "芬达");
        addGoods("010004", "橙汁");
        c().exec("update BM_SP set JLDW='听' where BM='010002'");
    }
    QString scheme(const char *goods)
    {
        const QVariant v = c().scalar("select ZPCX from BM_SP where BM=?", {QString::fromLatin1(goods)});
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
    QStringList listed(TFormZpcxManager &w)
    {
        QStringList out;
        for (int r = 0; r < w.goods().rowCount(); ++r)
            if (!w.grid()->isRowHidden(w.grid()->viewRow(r)))
                out << w.goods().value(r, "BM").toString();
        return out;
    }
};

TEST_P(PromotionWindowsTest, SchemeEditor)
{
    ScopedScriptedDialogs d;
    TFormZL_ZPCX w;
    EXPECT_EQ(w.rows().rowCount(), 0);
    w.insertRow();
    ASSERT_EQ(w.rows().rowCount(), 1);
    EXPECT_EQ(w.rows().value(0, "BM").toString(), "01");
    EXPECT_EQ(w.rows().value(0, "LX").toString(), "0");
    EXPECT_EQ(db::toDateTime(w.rows().value(0, "QSSJ")).date(), QDate(2026, 5, 4));
    EXPECT_EQ(db::toDateTime(w.rows().value(0, "JZSJ")).date(), QDate(2026, 5, 4));
    w.rows().setValue(0, "MC", "买十送一");
    EXPECT_TRUE(w.tabs()->isTabVisible(0));
    EXPECT_FALSE(w.tabs()->isTabVisible(1));
    EXPECT_EQ(w.tabs()->tabText(0), "促销方案定义(买十送一)");

    // An unknown gift code changes nothing; a known one fills the gift fields.
    d->expectMessage("无符合条件的商品！", ui::Button::Ok);
    EXPECT_FALSE(w.setGiftGoods("999"));
    EXPECT_TRUE(w.rows().value(0, "ZPBM").isNull());
    EXPECT_TRUE(w.setGiftGoods("010002"));
    EXPECT_EQ(w.rows().value(0, "ZPMC").toString(), "雪碧");
    EXPECT_EQ(w.rows().value(0, "JLDW").toString(), "听");
    EXPECT_DOUBLE_EQ(w.rows().value(0, "ZPSL").toDouble(), 1);
    EXPECT_EQ(w.editor("ZPMC")->text(), "雪碧");
    w.editor("MZSL")->setText("10");
    emit w.editor("MZSL")->editingFinished();
    EXPECT_DOUBLE_EQ(w.rows().value(0, "MZSL").toDouble(), 10);
    d->expectMessage("[或金额满]不是合法的小数！", ui::Button::Ok);
    w.editor("MZJE")->setText("很多");
    emit w.editor("MZJE")->editingFinished();
    EXPECT_TRUE(w.rows().value(0, "MZJE").isNull());

    d->expectMessage("您确信要清空当前赠品促销方案吗?", ui::Button::Yes);
    w.clearScheme();
    for (const char *f : {"MZSL", "ZPBM", "ZPMC", "ZPSL"})
        EXPECT_TRUE(w.rows().value(0, f).isNull()) << f;

    // The combination kind shows its tiers alone.
    w.rows().setValue(0, "LX", "1");
    EXPECT_FALSE(w.tabs()->isTabVisible(0));
    EXPECT_TRUE(w.tabs()->isTabVisible(1));
    w.editor("JE1")->setText("100");
    emit w.editor("JE1")->editingFinished();
    w.editor("ZS1")->setText("10");
    emit w.editor("ZS1")->editingFinished();
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    db::Rows r = c().query("select LX,JE1,ZS1,QY_FLAG from BM_ZPCX where BM='01'");
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text("LX"), "1");
    EXPECT_DOUBLE_EQ(r.value("JE1").toDouble(), 100);
    EXPECT_DOUBLE_EQ(r.value("ZS1").toDouble(), 10);
    EXPECT_EQ(r.text("QY_FLAG"), "T");
    // The next new scheme takes the next code.
    w.insertRow();
    EXPECT_EQ(w.rows().value(1, "BM").toString(), "02");
}

// The scheme list on the stack of the promotion goods window, which is
// closed under it.
TEST_P(PromotionWindowsTest, ManagerClosedUnderItsSchemeListWithoutACrash)
{
    ScopedScriptedDialogs d;
    auto *w = new TFormZpcxManager;
    rtest::expectOwnerClosedUnderItsDialog(*d, w, QStringLiteral("TFormZL_ZPCX"), [w] { w->editSchemes(); });
}

TEST_P(PromotionWindowsTest, GoodsGoIntoAndOutOfAScheme)
{
    c().exec("insert into BM_ZPCX(BM,MC,LX,QY_FLAG) values('01','甲','0','T'),('02','乙','0','T'),('03','停','0','F')");
    c().exec("update BM_SP set ZPCX='01' where BM='010001'");
    c().exec("update BM_SP set ZPCX='02' where BM='010002'");
    ScopedScriptedDialogs d;
    TFormZpcxManager w;
    // Enabled schemes only, none chosen at first.
    EXPECT_EQ(w.schemeChoice()->count(), 2);
    EXPECT_TRUE(w.chosenScheme().isEmpty());
    EXPECT_EQ(w.goods().rowCount(), 0);
    w.schemeChoice()->setCurrentIndex(w.schemeChoice()->findData("01"));
    EXPECT_EQ(listed(w), QStringList{"010001"});
    EXPECT_EQ(w.allButton()->text(), "全部移出[&Y]");

    // To be added: goods of no scheme and of another scheme.
    w.tabs()->setCurrentIndex(1);
    EXPECT_EQ(w.allButton()->text(), "全部添加[&T]");
    EXPECT_EQ(listed(w), (QStringList{"010002", "010003", "010004"}));
    d->expectMessage("您确信要将本品添加到当前方案吗?", ui::Button::No);
    EXPECT_FALSE(w.moveRow(0));
    EXPECT_EQ(scheme("010002"), "02");
    d->expectMessage("您确信要将本品添加到当前方案吗?", ui::Button::Yes);
    EXPECT_TRUE(w.moveRow(0));
    EXPECT_EQ(scheme("010002"), "01");
    EXPECT_EQ(listed(w), (QStringList{"010003", "010004"}));

    // 全部添加 on a filtered list adds only the goods still listed.
    w.searchText()->setText("芬达");
    EXPECT_EQ(listed(w), QStringList{"010003"});
    d->expectMessage("您确信要将全部商品添加到当前方案吗?", ui::Button::Yes);
    EXPECT_TRUE(w.moveAll());
    EXPECT_EQ(scheme("010003"), "01");
    EXPECT_EQ(scheme("010004"), "<null>");

    // Out of the scheme: the goods keep no scheme (null, not an empty text).
    w.searchText()->clear();
    w.tabs()->setCurrentIndex(0);
    EXPECT_EQ(listed(w), (QStringList{"010001", "010002", "010003"}));
    d->expectMessage("您确信要将全部商品移出当前方案吗?", ui::Button::Yes);
    EXPECT_TRUE(w.moveAll());
    for (const char *g : {"010001", "010002", "010003"})
        EXPECT_EQ(scheme(g), "<null>") << g;
    EXPECT_TRUE(listed(w).isEmpty());
}

// The assignment window lists through the same category tree: a failed read
// is a message and the list keeps what it showed.
TEST_P(PromotionWindowsTest, FailedReadFromTheTreeIsAMessage)
{
    c().exec("insert into BM_ZPCX(BM,MC,LX,QY_FLAG) values('01','甲','0','T')");
    c().exec("update BM_SP set ZPCX='01'");
    ScopedScriptedDialogs d;
    TFormZpcxManager w;
    w.schemeChoice()->setCurrentIndex(w.schemeChoice()->findData("01"));
    ASSERT_EQ(listed(w).size(), 4);
    withoutTable("BM_SP", [&] {
        d->expectMessage("汇总失败！", ui::Button::Ok);
        w.tabs()->setCurrentIndex(1);
        d->verifyAllConsumed();
    });
    EXPECT_EQ(listed(w).size(), 4);
}

GOODS_KINDS(PromotionWindowsTest);

} // namespace
