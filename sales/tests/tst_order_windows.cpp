// The sales order window and the replenishment window it opens, headless,
// with the boxes and the modal window answered by the scripted dialog layer.
#include "OrderFixture.h"
#include "platform/ui/DataGrid.h"
#include "sales/XS_BHDForm.h"
#include "sales/XS_DHDForm.h"
#include "testing/ScriptedDialogs.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace {

class OrderWindows : public OrderFixture<OrderWindows> {
protected:
    void prepare() override
    {
        session.rights.BillRights = QStringLiteral("'XDD1','XDD2','XDD3','XDD6','XDD7','BHD1','BHD2','BHD6','BHD7'");
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','T1',4,40,10)"));
        c->exec(QStringLiteral("update BM_WLDW set LLBM='01' where BM='C1'"));
    }
    static void choose(QComboBox &box, const QString &code)
    {
        box.setCurrentIndex(box.findData(code));
        emit box.activated(box.currentIndex());
    }
};

TEST_P(OrderWindows, AdvanceAuditReplenishmentAndBack)
{
    sales::TFormXS_DHD w(nullptr, &session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    const QString number = w.Edit_ID->text();
    w.SQL_ZBDWBMSetText(QStringLiteral("C1"), false);
    EXPECT_EQ(w.Label_DWMC->text(), QStringLiteral("客户甲"));
    EXPECT_EQ(w.order().headerValue("BMBM").toString(), QStringLiteral("01")) << "the customer's contact department";
    ASSERT_TRUE(w.AddGoods(QStringLiteral("T1"), 1));
    db::Dataset &lines = *w.order().lines();
    lines.setValue(0, "SL", 10);
    w.order().recalcLine(QStringLiteral("SL"), 0);
    EXPECT_DOUBLE_EQ(lines.value(0, "KCSL").toDouble(), 4);
    ASSERT_TRUE(w.insertLine());
    ASSERT_TRUE(w.AddGoods(QStringLiteral("T2"), 1));
    EXPECT_DOUBLE_EQ(lines.value(1, "KCSL").toDouble(), 0) << "no stock row";
    choose(*w.DBLookupComboboxEh_JSFS, QStringLiteral("1"));
    w.Edit_YJS->setText(QStringLiteral("300"));
    emit w.Edit_YJS->editingFinished();
    EXPECT_FALSE(w.btGenerate->isEnabled());

    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w.btOKClick();
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 300);
    EXPECT_EQ(w.Edit_YUSYE->text(), QStringLiteral("300.00"));
    EXPECT_TRUE(w.btGenerate->isEnabled());

    // The first generation makes the bill from the shortfall; the clerk saves it.
    QString bill;
    dialogs->expectModal(QStringLiteral("TFormXS_BHD"), [&](QDialog &d) {
        auto *f = d.findChild<sales::TFormXS_BHD *>();
        EXPECT_TRUE(f->isNewBill());
        db::Dataset &l = *f->bill().lines();
        EXPECT_EQ(l.rowCount(), 2);
        EXPECT_DOUBLE_EQ(l.value(0, "SL").toDouble(), 6);
        EXPECT_EQ(l.value(1, "SPBM").toString(), QStringLiteral("T2"));
        EXPECT_DOUBLE_EQ(l.value(1, "SL").toDouble(), 1);
        f->tbSaveClick();
        bill = f->Edit_ID->text();
        return 0;
    });
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    w.btGenerateClick();
    // The second opens the same bill.
    dialogs->expectModal(QStringLiteral("TFormXS_BHD"), [&](QDialog &d) {
        auto *f = d.findChild<sales::TFormXS_BHD *>();
        EXPECT_FALSE(f->isNewBill());
        EXPECT_EQ(f->Edit_ID->text(), bill);
        EXPECT_EQ(f->bill().lines()->rowCount(), 2);
        return 0;
    });
    w.btGenerateClick();
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BHD_ZB where ID_XDD=?"), {number}).toInt(), 1);

    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    w.btNotOKClick();
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 0);
    EXPECT_TRUE(w.Edit_YUSYE->text().isEmpty());
    dialogs->verifyAllConsumed();
}

TEST_P(OrderWindows, SettledAdvanceKeepsTheOrderAuditedWithTheStoredReason)
{
    addOrder(QStringLiteral("S1"), {{QStringLiteral("T1"), 1, 0.0, 9}});
    c->exec(QStringLiteral("update XDD_ZB set YJS=100,WJS=100 where ID='S1'"));
    sales::TFormXS_DHD w(nullptr, &session);
    ScopedScriptedDialogs dialogs;
    w.Edit_ID->setText(QStringLiteral("S1"));
    w.Edit_IDExit();
    ASSERT_TRUE(w.order().isAudited());
    // A settlement after the window read the order.
    c->exec(QStringLiteral("update XDD_ZB set EJS=40,WJS=60 where ID='S1'"));
    dialogs->expectMessage(QStringLiteral("该单已有其它相关结算记录，不能取消审核！"), ui::Button::Ok);
    w.btNotOKClick();
    EXPECT_TRUE(w.order().isAudited());
    dialogs->verifyAllConsumed();
}

TEST_P(OrderWindows, ReplenishmentByHandTakesTypedGoods)
{
    ScopedScriptedDialogs dialogs;
    QString bill;
    dialogs->expectModal(QStringLiteral("TFormXS_BHD"), [&](QDialog &d) {
        auto *f = d.findChild<sales::TFormXS_BHD *>();
        EXPECT_FALSE(f->bill().isOpen()) << "no number remembered: an empty window";
        f->tbADDClick();
        f->Edit_SPTM->setText(QStringLiteral("691003"));
        f->Edit_SPTMEnter();
        f->Edit_SPTM->setText(QStringLiteral("+4"));
        f->Edit_SPTMEnter();
        db::Dataset &l = *f->bill().lines();
        EXPECT_EQ(l.rowCount(), 1);
        EXPECT_DOUBLE_EQ(l.value(0, "SL").toDouble(), 4);
        EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 20);
        f->tbSaveClick();
        bill = f->Edit_ID->text();
        return 0;
    });
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    EXPECT_EQ(sales::showReplenishment(nullptr, QString(), QString(), &session), bill);
    dialogs->verifyAllConsumed();
}

ORDER_KINDS(OrderWindows);

} // namespace
