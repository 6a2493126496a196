// The sales order window and the replenishment window it opens, headless,
// with the boxes and the modal window answered by the scripted dialog layer.
#include "testing/CellTyping.h"
#include "OrderFixture.h"
#include "core/WindowRegistry.h"
#include "platform/ui/DataGrid.h"
#include "sales/XS_BHDForm.h"
#include "sales/XS_DHDForm.h"
#include "testing/ScriptedDialogs.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace {

// Walks the order and replenishment windows through a clerk's work by calling their handlers
// directly, then checks the datasets behind them and the stored rows. An audited order leads to a
// replenishment bill built from what stock lacks, and cancelling the audit takes the advance back.
// The other tests cover a refused cancellation, a bill made by hand, and typing into the grid
// cells of both windows. Messages and modal windows are queued before the call that raises them,
// because the handlers do not return until they are answered.
class OrderWindows : public OrderFixture<OrderWindows> {
protected:
    void prepare() override
    {
        session.rights.BillRights = QStringLiteral("'XDD1','XDD2','XDD3','XDD6','XDD7','BHD1','BHD2','BHD6','BHD7'");
        // Only T1 gets a stock row, with 4 pieces. An order for 10 therefore lacks 6, while T2
        // counts as having none.
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','T1',4,40,10)"));
        c->exec(QStringLiteral("update BM_WLDW set LLBM='01' where BM='C1'"));
    }
    static void choose(QComboBox &box, const QString &code)
    {
        box.setCurrentIndex(box.findData(code));
        // setCurrentIndex alone does not emit activated, so the handlers of a user's pick would
        // not run without this.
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
    // Writing SL into the dataset bypasses the cell entry, so the line is recalculated by hand,
    // naming the field that changed.
    w.order().recalcLine(QStringLiteral("SL"), 0);
    EXPECT_DOUBLE_EQ(lines.value(0, "KCSL").toDouble(), 4);
    ASSERT_TRUE(w.insertLine());
    ASSERT_TRUE(w.AddGoods(QStringLiteral("T2"), 1));
    EXPECT_DOUBLE_EQ(lines.value(1, "KCSL").toDouble(), 0) << "no stock row";
    choose(*w.DBLookupComboboxEh_JSFS, QStringLiteral("1"));
    w.Edit_YJS->setText(QStringLiteral("300"));
    // setText does not emit editingFinished; it is sent here as if the clerk had left the box.
    emit w.Edit_YJS->editingFinished();
    // Generating a replenishment bill is open only once the order is audited.
    EXPECT_FALSE(w.btGenerate->isEnabled());

    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w.btOKClick();
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 300);
    EXPECT_EQ(w.Edit_YUSYE->text(), QStringLiteral("300.00"));
    EXPECT_TRUE(w.btGenerate->isEnabled());

    // The first generation makes the bill from the shortfall; the clerk saves it.
    QString bill;
    // The callback plays the clerk while the modal window is open. The window sits inside the
    // dialog as a child, hence findChild. The number is kept in bill for the second opening.
    dialogs->expectModal(QStringLiteral("TFormXS_BHD"), [&](QDialog &d) {
        auto *f = d.findChild<sales::TFormXS_BHD *>();
        EXPECT_TRUE(f->isNewBill());
        db::Dataset &l = *f->bill().lines();
        EXPECT_EQ(l.rowCount(), 2);
        // Ordered 10 less 4 in stock.
        EXPECT_DOUBLE_EQ(l.value(0, "SL").toDouble(), 6);
        EXPECT_EQ(l.value(1, "SPBM").toString(), QStringLiteral("T2"));
        // Ordered 1 with no stock row, so the whole quantity is lacking.
        EXPECT_DOUBLE_EQ(l.value(1, "SL").toDouble(), 1);
        f->tbSaveClick();
        bill = f->Edit_ID->text();
        return 0;
    });
    // Queued after the modal window because tbSaveClick raises this message from inside the
    // callback.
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
    // Two generations leave one bill, which is tied to the order by ID_XDD.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BHD_ZB where ID_XDD=?"), {number}).toInt(), 1);

    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    w.btNotOKClick();
    EXPECT_DOUBLE_EQ(balance("C1", "YUSYE"), 0);
    // A balance of 0 is shown as an empty box, not as 0.00. The replenishment bill made above does
    // not stop the cancellation.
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
    // The window still holds the order as read, with nothing settled, while the stored row now has
    // 40 of the 100 settled. The refusal therefore has to come from the stored row, not from the
    // window's copy.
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
        f->Edit_TM->setText(QStringLiteral("691003"));
        f->barcodeEntered();
        // A plus sign with a number sets the quantity of the line just scanned: no second line
        // appears, and 4 at 5 each give 20.
        f->Edit_TM->setText(QStringLiteral("+4"));
        f->barcodeEntered();
        db::Dataset &l = *f->bill().lines();
        EXPECT_EQ(l.rowCount(), 1);
        EXPECT_DOUBLE_EQ(l.value(0, "SL").toDouble(), 4);
        EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 20);
        f->tbSaveClick();
        bill = f->Edit_ID->text();
        return 0;
    });
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    // With both strings empty the window opens without a bill; the return value is the number
    // saved in it.
    EXPECT_EQ(sales::showReplenishment(nullptr, QString(), QString(), &session), bill);
    dialogs->verifyAllConsumed();
}

TEST_P(OrderWindows, TypedLineNumbersAreCheckedAndTheDiscountStepsOnlyWhereAllowed)
{
    sales::TFormXS_DHD w(nullptr, &session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    w.SQL_ZBDWBMSetText(QStringLiteral("C1"), false);
    ASSERT_TRUE(w.AddGoods(QStringLiteral("T1"), 1));
    ASSERT_TRUE(w.insertLine());
    ASSERT_TRUE(w.AddGoods(QStringLiteral("T3"), 1));
    db::Dataset &lines = *w.order().lines();
    ui::DataGrid &g = *w.DBGridEh1;

    // The up/down buttons step a discountable line only; the stepped value
    // is entered as a typed one.
    for (int row : {0, 1}) {
        const double before = lines.value(row, "ZK").toDouble();
        rtest::stepCell(g, row, "ZK", 1);
        // Row 0 goes from 90 to 91. Row 1 holds T3, which is not discountable, so its value stays.
        EXPECT_DOUBLE_EQ(lines.value(row, "ZK").toDouble(), row == 0 ? before + 1 : before);
    }
    EXPECT_DOUBLE_EQ(lines.value(0, "DJ").toDouble(), 9.1) << "list price 10 at 91%";

    // SL is refused for nine digits before the point, although eight pass further down, and DJ for
    // five decimals. The first good entry below still finds ZK 91 and DJ 9.1, so these values left
    // the line as it was.
    rtest::expectRefused(*dialogs, g, {
        {0, "SL", QStringLiteral("abc"), QStringLiteral("[数量]的值[abc]不是合法的数字！")},
        {0, "SL", QStringLiteral("123456789.1"), QStringLiteral("对于[数量]的值[123456789.1],其整数部分超出允许范围！")},
        {0, "DJ", QStringLiteral("1.23456"), QStringLiteral("对于[单价]的值[1.23456],其小数部分超出允许范围！")},
        {0, "ZK", QStringLiteral("9x"), QStringLiteral("[折扣(%)]的值[9x]不是合法的数字！")},
        {1, "ZK", QStringLiteral("90"), QStringLiteral("该商品不允许打折！")},
    });

    // Good values run the line arithmetic on either kind of account set.
    const struct {
        const char *field;
        QString text;
        double sl, zk, dj, je;
    } entered[] = {
        {"SL", QStringLiteral("3"), 3, 91, 9.1, 27.3},
        {"ZK", QStringLiteral("50"), 3, 50, 5, 15},
        {"DJ", QStringLiteral("8.5"), 3, 85, 8.5, 25.5},
        {"JE", QStringLiteral("30"), 3, 100, 10, 30},
        {"SL", QStringLiteral("12345678.5"), 12345678.5, 100, 10, 123456785},
    };
    // Each entry starts from the line the previous one left, so the order matters. The typed field
    // decides what follows: ZK 50 makes DJ 5 and JE 15, DJ 8.5 makes ZK 85, and JE 30 over 3
    // pieces goes back to DJ 10 and ZK 100.
    for (const auto &e : entered) {
        rtest::typeIntoCell(g, 0, e.field, e.text);
        const std::string at = std::string(e.field) + " " + e.text.toStdString();
        EXPECT_DOUBLE_EQ(lines.value(0, "SL").toDouble(), e.sl) << at;
        EXPECT_DOUBLE_EQ(lines.value(0, "ZK").toDouble(), e.zk) << at;
        EXPECT_DOUBLE_EQ(lines.value(0, "DJ").toDouble(), e.dj) << at;
        EXPECT_DOUBLE_EQ(lines.value(0, "JE").toDouble(), e.je) << at;
    }

    // The goods cell's own button opens the goods picker for its line.
    QStringList asked;
    // Stands in for the goods picker: it keeps the parameters it was called with, then overwrites
    // the same list with the chosen code, which is how the choice gets back to the caller.
    core::entryPoints().chooseStockGoods.install([&](QStringList &parameters) {
        asked = parameters;
        parameters = QStringList{QStringLiteral("T2")};
        return core::Outcome::Ok;
    });
    rtest::pressCellButton(g, 1, "SPBM", QStringLiteral("btPickGoods"));
    // The handler refers to the local variable asked and sits in an object reached from
    // everywhere, so it must be removed before this test ends.
    core::entryPoints().chooseStockGoods.install({});
    // value() yields an empty string when the list is too short, so a missing parameter fails the
    // check instead of reading out of range.
    EXPECT_EQ(asked.value(2), QStringLiteral("XDD"));
    EXPECT_EQ(lines.value(1, "SPBM").toString(), QStringLiteral("T2"));
    dialogs->verifyAllConsumed();
}

TEST_P(OrderWindows, ReplenishmentLinesTakeTypedGoodsAndNumbersChecked)
{
    sales::TFormXS_BHD w(nullptr, &session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    ui::DataGrid &g = *w.DBGridEh1;
    db::Dataset &lines = *w.bill().lines();
    // A new bill already has a line to type into; without one the cell entries below would have no
    // row.
    ASSERT_GT(lines.rowCount(), 0);
    rtest::typeIntoCell(g, 0, "SPBM", QStringLiteral("691001"));
    EXPECT_EQ(lines.value(0, "SPBM").toString(), QStringLiteral("T1")) << "the barcode typed into the cell";
    // The DJ column is titled 定价 in this window and 单价 in the order window, so the expected text
    // differs.
    rtest::expectRefused(*dialogs, g, {
        {0, "SL", QStringLiteral("1a"), QStringLiteral("[数量]的值[1a]不是合法的数字！")},
        {0, "DJ", QStringLiteral("2.00001"), QStringLiteral("对于[定价]的值[2.00001],其小数部分超出允许范围！")},
    });
    rtest::typeIntoCell(g, 0, "SL", QStringLiteral("4"));
    rtest::typeIntoCell(g, 0, "DJ", QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(lines.value(0, "JE").toDouble(), 10);
    // 4 at 2.5 is 10; the footer sums the column and shows two decimals.
    EXPECT_EQ(g.footerText(g.columnOfField(QStringLiteral("JE"))), QStringLiteral("10.00"));
    dialogs->verifyAllConsumed();
}

ORDER_KINDS(OrderWindows);

} // namespace
