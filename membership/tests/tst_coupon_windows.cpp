// The coupon windows headless on both kinds: a new batch numbers its
// coupons as the count and first number say, a batch meeting numbers of
// another batch writes nothing, a saved batch keeps its number, count and
// first number, and the list shows used and free coupons with their total.
#include "core/DMForm.h"
#include "membership/DJQForms.h"
#include "membership/MemberRules.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

using db::Kind;

namespace {

class CouponWindows : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = rtest::TestAccountSet::create(GetParam(), false);
        dm = std::make_unique<TFormDM>(set->programFolder());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        dm->Login.OperatorName = QStringLiteral("管理员");
        dm->Login.ServerDate = QDate(2026, 3, 15);
    }
    db::Connection &c() { return dm->MainConnection; }
    static void typeInto(QLineEdit *e, const QString &text)
    {
        e->setText(text);
        e->setModified(true);
        emit e->textEdited(text);
    }
    std::unique_ptr<rtest::TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
};

} // namespace

TEST_P(CouponWindows, BatchesNumberTheirCouponsOnceOverAllBatches)
{
    ScopedScriptedDialogs d;
    {
        TFormDJQ_Add w(nullptr);
        ASSERT_TRUE(w.isNewBatch());
        typeInto(w.DBEdit_PH, QStringLiteral("B26"));
        w.Edit_PHExit();
        typeInto(w.DBEdit_MC, QStringLiteral("春节券"));
        w.DBComboBox_MZ->setCurrentText(QStringLiteral("10"));
        typeInto(w.DBEdit_SL, QStringLiteral("10"));
        w.Edit_SLChange();
        typeInto(w.DBEdit_QH, QStringLiteral("0001"));
        w.Edit_QHExit();
        EXPECT_EQ(w.batch().value(0, "ZH").toString(), QLatin1String("10"));
        // A changed count clears the numbers, so ZH follows SL.
        typeInto(w.DBEdit_SL, QStringLiteral("100"));
        w.Edit_SLChange();
        EXPECT_TRUE(w.DBEdit_QH->text().isEmpty());
        EXPECT_TRUE(w.batch().value(0, "ZH").toString().isEmpty());
        typeInto(w.DBEdit_QH, QStringLiteral("0001"));
        w.Edit_QHExit();
        EXPECT_EQ(w.batch().value(0, "ZH").toString(), QLatin1String("100"));
        d->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
        w.btSaveClick();
    }
    EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from DJQ_MX where PH='B26' and ZT=0")).toInt(), 100);
    EXPECT_EQ(c().scalar(QStringLiteral("select min(HM) from DJQ_MX where PH='B26'")).toString(), QLatin1String("001"));
    EXPECT_EQ(c().scalar(QStringLiteral("select max(HM) from DJQ_MX where PH='B26'")).toString(), QLatin1String("100"));
    EXPECT_EQ(c().scalar(QStringLiteral("select CZY from DJQ_ZB where PH='B26'")).toString(), QStringLiteral("管理员"));
    {
        // 099..103 meets 099 and 100 of the first batch: refused, nothing written.
        TFormDJQ_Add w(nullptr);
        typeInto(w.DBEdit_PH, QStringLiteral("B27"));
        w.Edit_PHExit();
        typeInto(w.DBEdit_MC, QStringLiteral("又一批"));
        w.DBComboBox_MZ->setCurrentText(QStringLiteral("5"));
        typeInto(w.DBEdit_SL, QStringLiteral("5"));
        w.Edit_SLChange();
        typeInto(w.DBEdit_QH, QStringLiteral("99"));
        d->expectMessage(membership::couponInUseText(QStringLiteral("099")), ui::Button::Ok);
        w.btSaveClick();
        // A batch number in use is refused as it is typed.
        typeInto(w.DBEdit_PH, QStringLiteral("B26"));
        d->expectMessage(QStringLiteral("该批号已经使用！"), ui::Button::Ok);
        w.Edit_PHExit();
        d->verifyAllConsumed();
        w.batch().cancelChanges();
    }
    EXPECT_FALSE(c().scalar(QStringLiteral("select 1 from DJQ_ZB where PH='B27'")).isValid());
    EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from DJQ_MX")).toInt(), 100);

    // The list: 3 of the coupons used.
    c().exec(QStringLiteral("update DJQ_MX set ZT=1,ID='XS1' where PH='B26' and HM in ('005','006','007')"));
    auto *list = new TFormDJQ_Main;
    list->DateTimePicker1->setDate(QDate(2026, 1, 1));
    list->DateTimePicker2->setDate(QDate(2026, 3, 15));
    list->tbHZClick();
    ASSERT_EQ(list->batches().rowCount(), 1);
    list->setCurrentBatch(0);
    list->rb1->setChecked(true);
    list->showCoupons();
    EXPECT_EQ(list->coupons().rowCount(), 3);
    EXPECT_EQ(list->lbTotal->text(), QStringLiteral("( 共3 张 ; 面值 30 )"));
    list->rb0->setChecked(true);
    list->showCoupons();
    EXPECT_EQ(list->coupons().rowCount(), 97);
    {
        // A saved batch keeps its number, count and first number.
        TFormDJQ_Add w(nullptr, list);
        EXPECT_FALSE(w.isNewBatch());
        EXPECT_TRUE(w.DBEdit_PH->isReadOnly());
        EXPECT_TRUE(w.DBEdit_SL->isReadOnly());
        EXPECT_TRUE(w.DBEdit_QH->isReadOnly());
    }
    // A batch with used coupons stays.
    d->expectMessage(membership::couponUsedText(), ui::Button::Ok);
    list->tbDeleteClick();
    EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from DJQ_MX where PH='B26'")).toInt(), 100);
    d->verifyAllConsumed();
    delete list;
}

INSTANTIATE_TEST_SUITE_P(Kinds, CouponWindows, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);
