// The sales ticket and return windows headless, with the boxes answered by
// the scripted dialog layer; and the sign-off rules.
#include "sales/XS_QDYHForm.h"
#include "sales/XS_THDForm.h"
#include "sales/XS_XSDForm.h"
#include "TicketFixture.h"
#include "platform/db/Dataset.h"
#include "testing/ScriptedDialogs.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

class TicketWindowTest : public TicketFixture<TicketWindowTest> {
protected:
    void prepareRights()
    {
        session.rights.BillRights = QStringLiteral("'XSD1','XSD2','XSD3','XSD6','XSD7','XTD1','XTD2','XTD6','XTD7'");
        session.rights.OtherRights = QStringLiteral("'CanLowPrice','HY_SG','SJTZ','JETJ','CanUsePFJ'");
    }
    static void typeInto(QLineEdit *e, const QString &text)
    {
        e->setText(text);
        emit e->editingFinished();
    }
    static void scan(sales::SalesBillForm &w, const QString &code)
    {
        w.EditBarcode->setText(code);
        w.EditBarcodeEnter();
    }
    double value(const char *sql, const char *arg)
    {
        return c->scalar(QString::fromLatin1(sql), {QString::fromLatin1(arg)}).toDouble();
    }
};

TEST_P(TicketWindowTest, ScanPayAuditAndUnaudit)
{
    prepareRights();
    sales::TFormXS_XSD w(session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    ASSERT_TRUE(w.bill().isOpen());
    typeInto(w.Edit_DWBM, QStringLiteral("M1"));
    EXPECT_EQ(w.Edit_DWMC->text(), QStringLiteral("会员甲"));
    EXPECT_EQ(w.Edit_YUSYE->text(), QStringLiteral("100.00"));
    for (int i = 1; i <= 3; ++i)
        scan(w, QStringLiteral("880000000000%1").arg(i));
    db::Dataset &l = *w.bill().lines();
    ASSERT_EQ(l.rowCount(), 3);
    EXPECT_EQ(l.value(2, "SPBM").toString(), QLatin1String("S3"));
    EXPECT_EQ(w.Edit_ZJE->text(), QStringLiteral("43.20"));
    EXPECT_EQ(w.LabelGoodsName->text(), QStringLiteral("测试商品3"));

    // An unknown customer keeps the ticket's customer.
    dialogs->expectMessage(QStringLiteral("无符合条件的客户！"), ui::Button::Ok);
    typeInto(w.Edit_DWBM, QStringLiteral("nobody"));
    EXPECT_EQ(w.bill().headerValue(QStringLiteral("DWBM")).toString(), QLatin1String("M1"));

    // "+2" sets the current line's quantity; "1" picks the cash method.
    scan(w, QStringLiteral("+2"));
    EXPECT_DOUBLE_EQ(l.value(2, "SL").toDouble(), 2);
    EXPECT_EQ(w.Edit_ZJE->text(), QStringLiteral("64.80"));
    scan(w, QStringLiteral("1"));
    EXPECT_EQ(w.bill().headerValue(QStringLiteral("JSFSBM")).toString(), QLatin1String("1"));
    typeInto(w.Edit_SK, QStringLiteral("50"));
    EXPECT_EQ(w.Edit_XJS->text(), QStringLiteral("50.00"));

    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w.btOKClick();
    ASSERT_TRUE(w.bill().isAudited());
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='01' and SPBM=?", "S3"), 8);
    EXPECT_DOUBLE_EQ(value("select YINSYE from BM_WLDW where BM=?", "M1"), 14.8);
    EXPECT_DOUBLE_EQ(value("select LJXF from BM_WLDW where BM=?", "M1"), 64.8);
    EXPECT_FALSE(w.btAssignJE->isEnabled());

    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    w.btNotOKClick();
    EXPECT_FALSE(w.bill().isAudited());
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='01' and SPBM=?", "S3"), 10);
    EXPECT_DOUBLE_EQ(value("select YINSYE from BM_WLDW where BM=?", "M1"), 0);
    EXPECT_DOUBLE_EQ(value("select LJXF from BM_WLDW where BM=?", "M1"), 0);
    dialogs->verifyAllConsumed();
}

TEST_P(TicketWindowTest, BelowCostIsAskedBeforeTheAudit)
{
    prepareRights();
    session.options.WarnBelowCost = true;
    sales::TFormXS_XSD w(session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    typeInto(w.Edit_DWBM, QStringLiteral("K1"));
    scan(w, QStringLiteral("8800000000001"));
    scan(w, QStringLiteral("1"));
    w.bill().lines()->setValue(0, "DJ", 4);
    dialogs->expectMessage(QStringLiteral("当前行商品的售价低于成本均价，您确信要销售吗？"), ui::Button::No);
    w.btOKClick();
    EXPECT_FALSE(w.bill().isAudited());
    dialogs->expectMessage(QStringLiteral("当前行商品的售价低于成本均价，您确信要销售吗？"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w.btOKClick();
    EXPECT_TRUE(w.bill().isAudited());
    dialogs->verifyAllConsumed();
}

TEST_P(TicketWindowTest, ReturnTakesGoodsBack)
{
    prepareRights();
    sales::TFormXS_THD w(session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    typeInto(w.Edit_DWBM, QStringLiteral("K1"));
    EXPECT_EQ(w.Edit_SKQX->text(), QStringLiteral("30"));
    scan(w, QStringLiteral("8800000000002"));
    scan(w, QStringLiteral("1"));
    typeInto(w.Edit_XJS, QStringLiteral("5"));
    EXPECT_EQ(w.Edit_YJS->text(), QStringLiteral("20.00"));
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w.btOKClick();
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='01' and SPBM=?", "S2"), 11);
    EXPECT_DOUBLE_EQ(value("select YINFYE from BM_WLDW where BM=?", "K1"), 15);
    dialogs->verifyAllConsumed();
}

TEST_P(TicketWindowTest, SignOffNeedsASignatoryWithTheRightAndWritesTheTotals)
{
    sales::SalesBillService bill(session, false);
    const QString number = bill.newNumber();
    bill.openHeader(number);
    bill.openRest();
    bill.startNew(number);
    bill.header().setValue(0, "RQ", QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
    bill.takeCustomer(bill.findCustomers(QStringLiteral("K1"), false).front());
    bill.setMethod(QStringLiteral("1"));
    for (int i = 1; i <= 2; ++i)
        bill.addGoods(bill.findGoods(QStringLiteral("880000000000%1").arg(i), sales::GoodsMode::Barcode).front(),
                      sales::GoodsMode::Barcode, 0);
    bill.tenderText(30);
    ASSERT_TRUE(bill.save().saved());

    sales::SignOffService s(*c, session.options);
    s.open(number);
    EXPECT_EQ(s.findSignatory(QStringLiteral("wang")).size(), 1u);
    EXPECT_TRUE(s.findSignatory(QStringLiteral("0201")).empty()); // another department
    s.lines().setValue(0, "DJ", 8);
    s.lineChanged(0, QStringLiteral("DJ"));
    EXPECT_DOUBLE_EQ(s.lines().value(0, "ZK").toDouble(), 80);
    EXPECT_DOUBLE_EQ(s.lines().value(0, "JE").toDouble(), 8);
    struct Case {
        const char *code, *password, *refusal;
    };
    const Case cases[] = {{"", "", "请先填写[签单人]！"},
                          {"0101", "bad", "密码错,请重新填写！"},
                          {"0007", "", "对不起，您没有["}};
    for (const Case &k : cases) {
        const auto r = s.confirm(QString::fromLatin1(k.code), QString::fromLatin1(k.password));
        ASSERT_TRUE(r) << k.code;
        EXPECT_TRUE(r->startsWith(QString::fromUtf8(k.refusal))) << r->toStdString();
        EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select DJ from XSD_MX where ID=? and XH=1"), {number}).toDouble(), 10);
    }
    ASSERT_FALSE(s.confirm(QStringLiteral("0101"), QStringLiteral("pw1")));
    EXPECT_EQ(c->scalar(QStringLiteral("select QDR from XSD_ZB where ID=?"), {number}).toString(), QStringLiteral("店长王"));
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select DJ from XSD_MX where ID=? and XH=1"), {number}).toDouble(), 8);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select ZJE from XSD_ZB where ID=?"), {number}).toDouble(), 28);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select WJS from XSD_ZB where ID=?"), {number}).toDouble(), 28);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TicketWindowTest, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL),
                         rtest::kindName);

} // namespace
