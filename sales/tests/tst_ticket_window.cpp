// The sales ticket and return windows headless, with the boxes answered by
// the scripted dialog layer; and the sign-off rules.
#include "sales/XS_QDYHForm.h"
#include "sales/XS_THDForm.h"
#include "sales/TicketPrint.h"
#include "sales/XS_XSDForm.h"
#include "testing/CellTyping.h"
#include "testing/TypedNumbers.h"
#include "TicketFixture.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "core/SalesServices.h"
#include "core/StockServices.h"
#include "platform/ini/IniFile.h"
#include "testing/ScriptedDialogs.h"

#include <QTemporaryDir>

#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the ticket, return and sign-off forms through their fields and button handlers, with no
// user present. Input goes in through typeInto and scan, the message boxes and dialogs are
// answered from a script, and results are read from the fields, the bill service and the tables.
// An expected box has to be scripted before the call that opens it, and verifyAllConsumed at the
// end fails if one did not appear. Calls that lead out of the window, such as choosing a document
// or splitting a pack, are replaced for one test through Installed. Rights and options are set
// before a window is built.
class TicketWindowTest : public TicketFixture<TicketWindowTest> {
protected:
    // Rights are lists of quoted codes. Those starting with XSD belong to tickets and those
    // starting with XTD to returns, so one call serves both windows.
    void prepareRights()
    {
        session.rights.BillRights = QStringLiteral("'XSD1','XSD2','XSD3','XSD6','XSD7','XTD1','XTD2','XTD6','XTD7'");
        session.rights.OtherRights = QStringLiteral("'CanLowPrice','HY_SEE','HY_SG','SJTZ','JETJ','CanUsePFJ'");
    }
    static void typeInto(QLineEdit *e, const QString &text)
    {
        // setText does not emit editingFinished, so the signal is sent by hand, as if the user had
        // left the field.
        e->setText(text);
        emit e->editingFinished();
    }
    // A new bill of the customer.
    static void newFor(sales::SalesBillForm &w, const char *customer)
    {
        w.tbADDClick();
        typeInto(w.Edit_DWBM, QString::fromLatin1(customer));
    }
    static void scan(sales::SalesBillForm &w, const QString &code)
    {
        // The barcode field takes more than barcodes: the tests also send "+2" for a quantity and
        // "1" for a method through it.
        w.Edit_TM->setText(code);
        w.barcodeEntered();
    }
    double value(const char *sql, const char *arg)
    {
        return c->scalar(QString::fromLatin1(sql), {QString::fromLatin1(arg)}).toDouble();
    }
    // A saved ticket of K1 with S1 at 8; its number, empty when not saved.
    QString savedTicketOfK1()
    {
        // Built with the service and not a window, so it needs no scripted boxes and leaves no
        // second form open.
        sales::SalesBillService src(session, false);
        const QString ticket = src.newNumber();
        src.openHeader(ticket);
        src.openRest();
        src.startNew(ticket);
        src.takeCustomer(src.findCustomers(QStringLiteral("K1"), false).front());
        src.setMethod(QStringLiteral("1"));
        src.addGoods(src.findGoods(QStringLiteral("8800000000001"), sales::GoodsMode::Barcode).front(),
                     sales::GoodsMode::Barcode, 0);
        // 8 against the list price of 10; lineChanged works out the discount of 80 and the amount
        // from it.
        src.lines()->setValue(0, "DJ", 8);
        src.lineChanged(0, QStringLiteral("DJ"));
        return src.save().saved() ? ticket : QString();
    }
};

// One ticket from the first scan to the unaudit, with wrong input in between that must not disturb
// it.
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
    // The reference stays valid while the bill is open and shows each later change.
    db::Dataset &l = *w.bill().lines();
    ASSERT_EQ(l.rowCount(), 3);
    EXPECT_EQ(l.value(2, "SPBM").toString(), QLatin1String("S3"));
    EXPECT_EQ(w.Edit_ZJE->text(), QStringLiteral("43.20"));
    EXPECT_EQ(w.LabelGoodsName->text(), QStringLiteral("测试商品3"));

    // An unknown customer keeps the ticket's customer.
    dialogs->expectMessage(QStringLiteral("无符合条件的客户！"), ui::Button::Ok);
    // The box for this input is scripted just above, before the signal that opens it.
    typeInto(w.Edit_DWBM, QStringLiteral("nobody"));
    EXPECT_EQ(w.bill().headerValue(QStringLiteral("DWBM")).toString(), QLatin1String("M1"));

    // "+2" sets the current line's quantity; "1" picks the cash method.
    scan(w, QStringLiteral("+2"));
    // The current line is the last one scanned, S3. Two pieces at 21.6 make 43.2, and with 7.2 +
    // 14.4 the total is 64.8.
    EXPECT_DOUBLE_EQ(l.value(2, "SL").toDouble(), 2);
    EXPECT_EQ(w.Edit_ZJE->text(), QStringLiteral("64.80"));
    // The same field now gets a bare "1", which selects a method instead of searching for goods.
    scan(w, QStringLiteral("1"));
    EXPECT_EQ(w.bill().headerValue(QStringLiteral("JSFSBM")).toString(), QLatin1String("1"));
    typeInto(w.Edit_SK, QStringLiteral("50"));
    EXPECT_EQ(w.Edit_XJS->text(), QStringLiteral("50.00"));

    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    // The bill was not saved before, so this click has to store it as well as audit it.
    w.btOKClick();
    ASSERT_TRUE(w.bill().isAudited());
    // Two pieces of S3 left the stock of 10. The receivable is 64.8 - 50 = 14.8, while the
    // member's total takes the full 64.8.
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='01' and SPBM=?", "S3"), 8);
    EXPECT_DOUBLE_EQ(value("select YINSYE from BM_WLDW where BM=?", "M1"), 14.8);
    EXPECT_DOUBLE_EQ(value("select LJXF from BM_WLDW where BM=?", "M1"), 64.8);
    EXPECT_FALSE(w.btAssignJE->isEnabled());

    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    w.btNotOKClick();
    EXPECT_FALSE(w.bill().isAudited());
    // Stock, receivable and member total are each back at the value they had before the audit.
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='01' and SPBM=?", "S3"), 10);
    EXPECT_DOUBLE_EQ(value("select YINSYE from BM_WLDW where BM=?", "M1"), 0);
    EXPECT_DOUBLE_EQ(value("select LJXF from BM_WLDW where BM=?", "M1"), 0);
    dialogs->verifyAllConsumed();
}

// For a member the window may switch to the card method whenever it loads a bill. The test
// reopens, audits and unaudits the ticket to show that this does not overwrite a stored cash
// payment when the account holds nothing.
TEST_P(TicketWindowTest, AMemberWithoutMoneyOnAccountKeepsTheMethodAndTenderOfTheTicket)
{
    prepareRights();
    c->exec(QStringLiteral("update BM_WLDW set YUSYE=0,WLYE=0 where BM='M1'"));
    ScopedScriptedDialogs dialogs;
    // Declared outside the block, because the number has to outlive the first window.
    QString number;
    {
        sales::TFormXS_XSD w(session);
        newFor(w, "M1");
        scan(w, QStringLiteral("8800000000001"));
        scan(w, QStringLiteral("1"));
        typeInto(w.Edit_SK, QStringLiteral("20"));
        number = w.Edit_ID->text();
        dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
        w.tbSaveClick();
    }
    // Reads the table on each call, so a check made after an audit sees what was stored and not
    // what the window shows.
    const auto stored = [&](const char *column) {
        return c->scalar(QStringLiteral("select %1 from XSD_ZB where ID=?").arg(QLatin1String(column)), {number}).toString();
    };
    sales::TFormXS_XSD w(session);
    // A second window loads the saved ticket the way a user does, by entering its number and
    // leaving the field.
    w.Edit_ID->setText(number);
    w.Edit_IDExit();
    EXPECT_EQ(w.bill().headerValue(QStringLiteral("JSFSBM")).toString(), QStringLiteral("1")) << "reopened";
    EXPECT_EQ(w.Edit_SK->text(), QStringLiteral("20.00"));
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w.btOKClick();
    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    // The unaudit makes the bill editable again, which is the second moment at which the method
    // could be replaced.
    w.btNotOKClick();
    EXPECT_EQ(w.bill().headerValue(QStringLiteral("JSFSBM")).toString(), QStringLiteral("1")) << "unaudited";
    EXPECT_EQ(w.Edit_SK->text(), QStringLiteral("20.00"));
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w.btOKClick();
    // After the second audit the table itself has to hold the typed method and tender.
    EXPECT_EQ(stored("JSFSBM"), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(stored("SK").toDouble(), 20);

    // With money on account the member's card becomes the method, as before.
    c->exec(QStringLiteral("update BM_WLDW set YUSYE=100,WLYE=-100 where BM='M1'"));
    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    w.btNotOKClick();
    const QString method = w.bill().headerValue(QStringLiteral("JSFSBM")).toString();
    // The method is checked by its kind in BM_JSFS and not by its code, since the account set
    // decides which code stands for a card.
    EXPECT_EQ(c->scalar(QStringLiteral("select LX from BM_JSFS where BM=?"), {method}).toInt(), 2) << method.toStdString();
    dialogs->verifyAllConsumed();
}

// With the option on, a price under cost is put to the operator as a question. The right to sell
// that low is granted by prepareRights, so the question is the one thing in the way.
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
    // Set to 4 in the dataset, below the average cost of 5, so no box from typing the price gets
    // in the way.
    w.bill().lines()->setValue(0, "DJ", 4);
    dialogs->expectMessage(QStringLiteral("当前行商品的售价低于成本均价，您确信要销售吗？"), ui::Button::No);
    // No stops the audit. The second click asks again, so the first answer was not remembered.
    w.btOKClick();
    EXPECT_FALSE(w.bill().isAudited());
    dialogs->expectMessage(QStringLiteral("当前行商品的售价低于成本均价，您确信要销售吗？"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w.btOKClick();
    EXPECT_TRUE(w.bill().isAudited());
    dialogs->verifyAllConsumed();
}

// The return window goes through the same steps as the ticket, but goods come in and the open
// amount is owed to the customer.
TEST_P(TicketWindowTest, ReturnTakesGoodsBack)
{
    prepareRights();
    sales::TFormXS_THD w(session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    typeInto(w.Edit_DWBM, QStringLiteral("K1"));
    // This value comes with the customer and was not typed.
    EXPECT_EQ(w.Edit_SKQX->text(), QStringLiteral("30"));
    scan(w, QStringLiteral("8800000000002"));
    scan(w, QStringLiteral("1"));
    // Of the 20 for S2, 5 is paid back now, so 15 is left for YINFYE.
    typeInto(w.Edit_XJS, QStringLiteral("5"));
    EXPECT_EQ(w.Edit_YJS->text(), QStringLiteral("20.00"));
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w.btOKClick();
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='01' and SPBM=?", "S2"), 11);
    EXPECT_DOUBLE_EQ(value("select YINFYE from BM_WLDW where BM=?", "K1"), 15);
    dialogs->verifyAllConsumed();
}

// Sign-off changes prices on a saved ticket. The new prices live in the service's own lines until
// confirm accepts a signatory, so each refusal has to leave the stored ticket as it was.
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
    // Row 0 is passed both times; the second goods still get a line of their own, for a total of
    // 10 + 20 = 30.
    for (int i = 1; i <= 2; ++i)
        bill.addGoods(bill.findGoods(QStringLiteral("880000000000%1").arg(i), sales::GoodsMode::Barcode).front(),
                      sales::GoodsMode::Barcode, 0);
    // Paid in full, so the open amount checked at the end can only come from the sign-off.
    bill.tenderText(30);
    ASSERT_TRUE(bill.save().saved());

    // A separate service that loads the ticket from the database, which is why the save has to
    // come first.
    sales::SignOffService s(*c, session.options);
    s.open(number);
    EXPECT_EQ(s.findSignatory(QStringLiteral("wang")).size(), 1u);
    EXPECT_TRUE(s.findSignatory(QStringLiteral("0201")).empty()); // another department
    s.lines().setValue(0, "DJ", 8);
    s.lineChanged(0, QStringLiteral("DJ"));
    // 8 of the list price 10 is a discount of 80, and one piece makes the amount 8.
    EXPECT_DOUBLE_EQ(s.lines().value(0, "ZK").toDouble(), 80);
    EXPECT_DOUBLE_EQ(s.lines().value(0, "JE").toDouble(), 8);
    struct Case {
        const char *code, *password, *refusal;
    };
    // In order: no signatory, a wrong password, and an employee whose password passes but who
    // lacks the right. The last text is compared by its beginning, as the rest names the right.
    const Case cases[] = {{"", "", "请先填写[签单人]！"},
                          {"0101", "bad", "密码错,请重新填写！"},
                          {"0007", "", "对不起，您没有["}};
    for (const Case &k : cases) {
        // confirm returns the refusal text, or nothing when the sign-off was written.
        const auto r = s.confirm(QString::fromLatin1(k.code), QString::fromLatin1(k.password));
        ASSERT_TRUE(r) << k.code;
        EXPECT_TRUE(r->startsWith(QString::fromUtf8(k.refusal))) << r->toStdString();
        // The stored price is still 10 while the service's line already says 8.
        EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select DJ from XSD_MX where ID=? and XH=1"), {number}).toDouble(), 10);
    }
    // Set to 停止使用, the manager's right password and price right sign nothing.
    c->exec(QStringLiteral("update BM_YG set QY_FLAG='F' where BM='0101'"));
    EXPECT_EQ(s.confirm(QStringLiteral("0101"), QStringLiteral("pw1")), QStringLiteral("员工[店长王]已停止使用!"));
    // No signatory was written, so the stopped employee left no trace on the ticket.
    EXPECT_TRUE(c->scalar(QStringLiteral("select QDR from XSD_ZB where ID=?"), {number}).toString().isEmpty());
    c->exec(QStringLiteral("update BM_YG set QY_FLAG='T' where BM='0101'"));
    ASSERT_FALSE(s.confirm(QStringLiteral("0101"), QStringLiteral("pw1")));
    EXPECT_EQ(c->scalar(QStringLiteral("select QDR from XSD_ZB where ID=?"), {number}).toString(), QStringLiteral("店长王"));
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select DJ from XSD_MX where ID=? and XH=1"), {number}).toDouble(), 8);
    // 8 + 20 = 28. The open amount is the full 28 as well, so the earlier tender of 30 no longer
    // counts after a sign-off.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select ZJE from XSD_ZB where ID=?"), {number}).toDouble(), 28);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select WJS from XSD_ZB where ID=?"), {number}).toDouble(), 28);
}

// An entry point installed for one test and taken out again.
template <class Point, class F>
struct Installed {
    Installed(Point &p, F f) : point(p) { point.install(std::move(f)); }
    // The installed function captures locals of the test by reference, so it must not stay behind.
    // Declare the object after those locals: it is then destroyed first. It clears the entry point
    // and does not bring back an earlier function.
    ~Installed() { point.install(nullptr); }
    Point &point;
};

// Copying from another document appends its lines with the prices they had there, while the cost
// comes from the stock row of today.
TEST_P(TicketWindowTest, ReferenceCopiesTheLinesOfAnOrderOrATicketAtTheirPrices)
{
    prepareRights();
    // A saved ticket with S1 at 8 and an order with S2 and S3.
    const QString ticket = savedTicketOfK1();
    ASSERT_FALSE(ticket.isEmpty());
    c->exec(QStringLiteral("delete from XDD_MX where ID='D1'"));
    // For S2 the order line holds 2 pieces at list price 20 and a discount of 50, so DJ is 10, JE
    // 20 and HJ 40. S3 has 30, 15, 30 and 60.
    for (int i = 2; i <= 3; ++i)
        c->exec(QStringLiteral("insert into XDD_MX(ID,XH,SPBM,SPMC,SL,PRICE,ZK,DJ,JE,HJ,ZP,DZ,JF) "
                               "values('D1',?,?,?,2,?,50,?,?,?,'F','T','T')"),
                {i - 1, QStringLiteral("S%1").arg(i), QStringLiteral("测试商品%1").arg(i), 10.0 * i, 5.0 * i,
                 10.0 * i, 20.0 * i});

    QString askedTable, askedCustomer, answer;
    Installed pick(core::entryPoints().chooseReferenceDocument,
                   [&](QWidget *, int mode, db::Dataset &, const QString &, const QString &table,
                       const QString &customer, const QString &dept) {
                       EXPECT_EQ(mode, 0);
                       EXPECT_EQ(dept, QStringLiteral("01"));
                       askedTable = table, askedCustomer = customer;
                       // An empty answer plays the operator closing the chooser without a pick.
                       return core::Picked{answer.isEmpty() ? core::Outcome::Cancelled : core::Outcome::Ok, answer};
                   });
    sales::TFormXS_XSD w(session);
    ScopedScriptedDialogs dialogs;
    newFor(w, "K1");
    db::Dataset &l = *w.bill().lines();
    struct Case {
        const char *kind, *number;
        int lines;
        const char *firstGoods;
        double total;
    };
    // Cancelled changes nothing; each copy fills the empty line first, then appends.
    const Case cases[] = {{"XSD", "", 1, "", 0}, {"XSD", "ticket", 1, "S1", 8}, {"XDD", "D1", 3, "S1", 8 + 20 + 30}};
    // The cases build on one another in the same window: the ticket's line stays when the order's
    // two lines are added. The word "ticket" is swapped for the number, which is not known until
    // the test runs.
    for (const Case &k : cases) {
        answer = QString::fromLatin1(k.number) == QLatin1String("ticket") ? ticket : QString::fromLatin1(k.number);
        w.copyFromDocument(QString::fromLatin1(k.kind));
        // The chooser is asked for the header table of the kind, and for documents of the bill's
        // own customer.
        EXPECT_EQ(askedTable, QString::fromLatin1(k.kind) + QStringLiteral("_ZB"));
        EXPECT_EQ(askedCustomer, QStringLiteral("K1"));
        ASSERT_EQ(l.rowCount(), k.lines) << k.kind;
        EXPECT_EQ(l.value(0, "SPBM").toString(), QString::fromLatin1(k.firstGoods));
        EXPECT_DOUBLE_EQ(w.bill().headerValue(QStringLiteral("ZJE")).toDouble(), k.total) << k.kind;
    }
    // The copied price of 8 keeps its discount against the list price of 10.
    EXPECT_DOUBLE_EQ(l.value(0, "ZK").toDouble(), 80);
    EXPECT_DOUBLE_EQ(l.value(2, "DJ").toDouble(), 15);
    EXPECT_DOUBLE_EQ(l.value(2, "CBJJ").toDouble(), 5); // from the stock row
    // Two pieces at the stock's average cost of 5.
    EXPECT_DOUBLE_EQ(l.value(2, "XSCB").toDouble(), 10);

    // Without a department nothing is asked for.
    w.bill().header().setValue(0, "BMBM", QVariant());
    // The chooser would hand out a valid ticket, so the unchanged 3 lines show that it was not
    // reached.
    answer = ticket;
    dialogs->expectMessage(QStringLiteral("请先填写[部门]！"), ui::Button::Ok);
    w.copyFromDocument(QStringLiteral("XSD"));
    EXPECT_EQ(l.rowCount(), 3);
    dialogs->verifyAllConsumed();
}

// A return copied from a ticket has to fit that ticket: it takes over its customer and handler,
// and its lines keep the cost at which the goods were sold.
TEST_P(TicketWindowTest, ReturnReferenceTakesTheTicketsCustomerAndItsLinesAtTheirCost)
{
    prepareRights();
    // A saved ticket of K1, handled by 店长王, with S1 at 8 sold at cost 3.
    const QString ticket = savedTicketOfK1();
    ASSERT_FALSE(ticket.isEmpty());
    // These values differ from what the window would fill in by itself, so each check below can
    // tell a copied value from a default.
    c->exec(QStringLiteral("update XSD_ZB set JBRBM='0101' where ID=?"), {ticket});
    c->exec(QStringLiteral("update XSD_MX set CBJJ=3 where ID=?"), {ticket});
    c->exec(QStringLiteral("update BM_WLDW set YINFYE=7 where BM='K1'"));

    QString askedWord, askedTable, askedCustomer;
    Installed pick(core::entryPoints().chooseReferenceDocument,
                   [&](QWidget *, int mode, db::Dataset &, const QString &word, const QString &table,
                       const QString &customer, const QString &dept) {
                       EXPECT_EQ(mode, 0);
                       EXPECT_EQ(dept, QStringLiteral("01"));
                       askedWord = word, askedTable = table, askedCustomer = customer;
                       // Picks the K1 ticket whatever customer the window asked for.
                       return core::Picked{core::Outcome::Ok, ticket};
                   });
    ScopedScriptedDialogs dialogs;
    {
        sales::TFormXS_THD w(session);
        // Starts with another customer than the ticket's, to show that the copy replaces it.
        newFor(w, "M1");
        scan(w, QStringLiteral("8800000000002"));
        // The member's price of the scanned line is not repeated here; the copy has to add exactly
        // 8 to whatever total was there.
        const double before = w.bill().headerValue(QStringLiteral("ZJE")).toDouble();
        w.tbCK->click();
        EXPECT_EQ(askedWord, QStringLiteral("销售出库单"));
        EXPECT_EQ(askedTable, QStringLiteral("XSD_ZB"));
        EXPECT_EQ(askedCustomer, QStringLiteral("M1"));
        EXPECT_EQ(w.Edit_DWMC->text(), QStringLiteral("客户乙"));
        EXPECT_EQ(w.bill().headerValue(QStringLiteral("JBRMC")).toString(), QStringLiteral("店长王"));
        // The balance field was reloaded for the new customer and shows the 7 set above.
        EXPECT_EQ(w.Edit_YINFYE->text(), QStringLiteral("7.00"));
        db::Dataset &l = *w.bill().lines();
        ASSERT_EQ(l.rowCount(), 2); // appended after the line holding goods
        EXPECT_EQ(l.value(1, "SPBM").toString(), QLatin1String("S1"));
        EXPECT_DOUBLE_EQ(l.value(1, "DJ").toDouble(), 8);
        EXPECT_DOUBLE_EQ(l.value(1, "CBJJ").toDouble(), 3); // the ticket's, not the stock row's 5
        EXPECT_DOUBLE_EQ(l.value(1, "XSCB").toDouble(), 3);
        EXPECT_DOUBLE_EQ(w.bill().headerValue(QStringLiteral("ZJE")).toDouble(), before + 8);
    }

    // The ticket's customer was deleted since: its codes are taken, no line is.
    c->exec(QStringLiteral("delete from BM_WLDW where BM='K1'"));
    // A new window, because the first one already holds the copied customer and lines.
    sales::TFormXS_THD w(session);
    newFor(w, "M1");
    dialogs->expectMessage(QStringLiteral("参考单据中的客户不存在！"), QStringLiteral("提示："), ui::Button::Ok);
    w.tbCK->click();
    db::Dataset &l = *w.bill().lines();
    // The single row is the empty one a new bill starts with.
    ASSERT_EQ(l.rowCount(), 1);
    EXPECT_TRUE(l.value(0, "SPBM").toString().isEmpty());
    EXPECT_EQ(w.bill().headerValue(QStringLiteral("DWBM")).toString(), QLatin1String("K1"));
    EXPECT_EQ(w.bill().headerValue(QStringLiteral("JBRBM")).toString(), QLatin1String("0101"));
    // The balance is blank rather than left over from M1, whose figures no longer belong to the
    // bill.
    EXPECT_TRUE(w.Edit_YINFYE->text().isEmpty());
    dialogs->verifyAllConsumed();
}

// The split dialog is replaced by a function that returns a pack and a part. The window then
// decides where the part goes: onto the current line if that holds the pack, otherwise onto a new
// one.
TEST_P(TicketWindowTest, SplitPutsThePartOnThePackLineOrANewOne)
{
    prepareRights();
    core::SaleLineSplit result;
    // Starts at a value that is no row index, so the check for 0 shows that the function was
    // called with the first line.
    int askedLine = -2;
    Installed split(core::stockServices().splitPackForSale,
                    [&](QWidget *, db::Dataset &, int line, db::Dataset &header) {
                        askedLine = line;
                        EXPECT_EQ(header.value(0, "BMBM").toString(), QStringLiteral("01"));
                        // Returned by value at each call, so the loop sets the outcome before it
                        // calls splitPack.
                        return result;
                    });
    sales::TFormXS_XSD w(session);
    ScopedScriptedDialogs dialogs;
    newFor(w, "K1");
    scan(w, QStringLiteral("8800000000001"));
    db::Dataset &l = *w.bill().lines();
    struct Case {
        const char *pack, *part;
        int lines, partLine;
    };
    // Nothing split; the current line is the pack; it is other goods.
    const Case cases[] = {{"", "", 1, -1}, {"S1", "S2", 1, 0}, {"S1", "S3", 2, 1}};
    // The cases follow one another on the same bill. The second turns the S1 line into S2, so in
    // the third the pack S1 is no longer the current goods and S3 gets its own line.
    for (const Case &k : cases) {
        result = {QString::fromLatin1(k.pack), QString::fromLatin1(k.part)};
        w.splitPack();
        ASSERT_EQ(l.rowCount(), k.lines) << k.part;
        if (k.partLine >= 0) {
            EXPECT_EQ(l.value(k.partLine, "SPBM").toString(), QString::fromLatin1(k.part));
            // The part counts as one piece, whatever the split produced.
            EXPECT_DOUBLE_EQ(l.value(k.partLine, "SL").toDouble(), 1);
        }
    }
    EXPECT_EQ(askedLine, 0);
    EXPECT_EQ(l.value(0, "SPBM").toString(), QStringLiteral("S2"));
    // S2 at 20 and S3 at 30; the 10 of the replaced S1 is gone.
    EXPECT_DOUBLE_EQ(w.bill().headerValue(QStringLiteral("ZJE")).toDouble(), 50);
    dialogs->verifyAllConsumed();
}

// The window keeps the last replenishment bill in the ini file between uses: it reads the number
// before opening and writes back the one the dialog returns.
TEST_P(TicketWindowTest, ReplenishmentOpensTheLastBillAndRemembersTheOneItEndedOn)
{
    QTemporaryDir home;
    ini::IniFile file(home.filePath(QStringLiteral("Default.ini")));
    file.writeString(QStringLiteral("XSD"), QStringLiteral("ID_BHD"), QStringLiteral("B1"));
    // The session holds a plain pointer to this local, so it is set back to null before the test
    // ends.
    session.defaultIni = &file;
    // order starts out non-empty, so finding it empty proves that the window passed no order
    // number.
    QString asked, order = QStringLiteral("x");
    Installed bhd(core::salesServices().showReplenishment,
                  [&](QWidget *, const QString &orderNumber, const QString &bill) {
                      order = orderNumber, asked = bill;
                      return QStringLiteral("B2");
                  });
    sales::TFormXS_XSD w(session);
    w.replenish();
    EXPECT_EQ(asked, QStringLiteral("B1"));
    EXPECT_TRUE(order.isEmpty());
    // The file now names B2, the bill the dialog ended on, and no longer B1.
    EXPECT_EQ(file.readString(QStringLiteral("XSD"), QStringLiteral("ID_BHD")), QStringLiteral("B2"));
    session.defaultIni = nullptr;
}

// TicketPrintVariables answers a report's variables by name and row. It remembers the last row it
// was asked about, so the same name can give another answer later and the order of the steps is
// part of the test.
TEST_P(TicketWindowTest, PrintVariablesPageSubtotalsCardAndMethodAmounts)
{
    prepareRights();
    sales::TFormXS_XSD w(session);
    ScopedScriptedDialogs dialogs;
    newFor(w, "K1");
    for (int i = 1; i <= 3; ++i)
        scan(w, QStringLiteral("880000000000%1").arg(i)); // JE 10, 20, 30
    scan(w, QStringLiteral("1"));
    typeInto(w.Edit_SK, QStringLiteral("40"));
    sales::SalesBillService &b = w.bill();
    // A null value means that the object should give no answer at all, which differs from an empty
    // or zero answer.
    struct Step {
        const char *name;
        int row;
        const char *value;
    };
    // Two lines a page: the footer (row -1) follows the last line walked.
    sales::TicketPrintVariables two(*b.lines(), b.settlement(), 2, QString());
    // SPMC is not one of its variables, but asking for it at row 1 marks that row as the last one
    // walked. The footer then sums page one, 10 + 20 = 30, and row 2 is alone on page two with 30.
    // JSFS#1 is the 40 paid in cash and JSFS#09 a method without payment. HYKH has no answer
    // because no card was read.
    const Step paged[] = {{"AllRows", -1, "2"},   {"CurrentXJ", -1, "30"}, {"SPMC", 1, nullptr},
                          {"CurrentXJ", -1, "30"}, {"CurrentXJ", 2, "30"},  {"JSFS#1", -1, "40"},
                          {"JSFS#09", -1, "0"},    {"HYKH", -1, nullptr},   {"XSDH", 0, nullptr}};
    for (const Step &k : paged) {
        const std::optional<QString> v = two.value(QString::fromLatin1(k.name), k.row);
        // Presence is asserted first, so the value is read only where there is one.
        ASSERT_EQ(v.has_value(), k.value != nullptr) << k.name;
        if (v) {
            EXPECT_EQ(*v, QString::fromLatin1(k.value)) << k.name << " " << k.row;
        }
    }
    b.lines()->setValue(2, "SL", 2); // JE 60
    // A format without lines per page pages every 7; a card read names itself.
    sales::TicketPrintVariables seven(*b.lines(), b.settlement(), 0, QStringLiteral("C0001"));
    EXPECT_EQ(seven.value(QStringLiteral("AllRows"), -1), QStringLiteral("7"));
    // With 7 lines a page the three lines share one: 10 + 20 + 60 = 90.
    EXPECT_EQ(seven.value(QStringLiteral("CurrentXJ"), 2), QStringLiteral("90"));
    EXPECT_EQ(seven.value(QStringLiteral("HYKH"), -1), QStringLiteral("C0001"));
    dialogs->verifyAllConsumed();
}

// Captions set for the goods attributes replace the field names as column titles, in the ticket's
// grid and in the sign-off dialog alike.
TEST_P(TicketWindowTest, GridsTitleTheAttributesWithTheAccountSetsCaptions)
{
    prepareRights();
    // Set before the window is built; SX01 takes entry 0 and SX02 entry 1.
    session.options.GoodsAttrCaption[0] = QStringLiteral("颜色");
    session.options.GoodsAttrCaption[1] = QStringLiteral("尺码");
    sales::TFormXS_XSD w(session);
    ScopedScriptedDialogs dialogs;
    newFor(w, "K1");
    scan(w, QStringLiteral("8800000000001"));
    scan(w, QStringLiteral("1"));
    // A field without a column gives an empty title, so a missing column fails the comparison
    // instead of reading past the grid.
    auto title = [](ui::DataGrid &g, const char *field) {
        const int i = g.columnOfField(QString::fromLatin1(field));
        return i < 0 ? QString() : g.gridColumn(i).column.title;
    };
    EXPECT_EQ(title(*w.DBGridEh1, "SX01"), QStringLiteral("颜色"));
    EXPECT_EQ(title(*w.DBGridEh1, "SX02"), QStringLiteral("尺码"));
    EXPECT_EQ(title(*w.DBGridEh1, "SX03"), QStringLiteral("SX03")); // no caption set
    // The column setup is closed at once with result 0; the test cares that the button opens it.
    dialogs->expectModal(QStringLiteral("TFormSetDisplayStyle"), [](QDialog &) { return 0; });
    w.tbSZBL->click();
    // Stored first, because the sign-off service below loads the ticket by its number. No box is
    // scripted for this save.
    ASSERT_TRUE(w.SaveBill(true));

    // The sign-off dialog: the same captions, and 表栏 opens the column setup.
    auto s = std::make_unique<sales::SignOffService>(*c, session.options);
    s->open(w.bill().number());
    // The dialog gets its captions through this context and not from the session. The two empty
    // strings stand for attributes without a caption.
    core::GridLayoutContext ctx;
    ctx.connection = c;
    ctx.operatorCode = session.login.OperatorCode;
    ctx.goodsAttrCaptions = QStringList{QStringLiteral("颜色"), QStringLiteral("尺码"), QString(), QString()};
    // Service ownership moves into the dialog. The dialog is created without a parent, so the
    // unique_ptr is what deletes it.
    std::unique_ptr<sales::TFormXS_QDYH> d(
        sales::TFormXS_QDYH::Create(nullptr, std::move(s), ctx, [](QWidget *, const QString &) { return true; }));
    EXPECT_EQ(title(*d->DBGridEh1, "SX01"), QStringLiteral("颜色"));
    dialogs->expectModal(QStringLiteral("TFormSetDisplayStyle"), [](QDialog &) { return 0; });
    d->tbSZBL->click();
    dialogs->verifyAllConsumed();
}

// Checks the grid's number cells in both windows, since ticket and return share the form class but
// are built separately.
TEST_P(TicketWindowTest, TypedLineNumbersAreCheckedAndTheDiscountStepsOnlyWhereAllowed)
{
    prepareRights();
    // S3 becomes goods that take no discount, while S1 still does, so each window shows both cases
    // side by side.
    c->exec(QStringLiteral("update BM_SP set DZ_FLAG='F' where BM='S3'"));
    for (const bool isReturn : {false, true}) {
        SCOPED_TRACE(isReturn ? "return" : "ticket");
        std::unique_ptr<sales::SalesBillForm> w;
        if (isReturn)
            w = std::make_unique<sales::TFormXS_THD>(session);
        else
            w = std::make_unique<sales::TFormXS_XSD>(session);
        ScopedScriptedDialogs dialogs;
        newFor(*w, "K1");
        scan(*w, QStringLiteral("8800000000001"));
        scan(*w, QStringLiteral("8800000000003"));
        db::Dataset &l = *w->bill().lines();
        ui::DataGrid &g = *w->DBGridEh1;
        ASSERT_EQ(l.rowCount(), 2);

        for (int row : {0, 1}) {
            // One step down takes S1 from 100 to 99, while the discount of S3 stays where it is.
            const double before = l.value(row, "ZK").toDouble();
            rtest::stepCell(g, row, "ZK", -1);
            EXPECT_DOUBLE_EQ(l.value(row, "ZK").toDouble(), row == 0 ? before - 1 : before);
        }
        EXPECT_DOUBLE_EQ(l.value(0, "DJ").toDouble(), 9.9) << "list price 10 at 99%";

        // A text that is no number, one with too many digits before the point, one with too many
        // after it, and a discount on S3. The checks after this list go on from the values that
        // were there before.
        rtest::expectRefused(*dialogs, g, {
            {0, "SL", QStringLiteral("2..5"), QStringLiteral("[数量]的值[2..5]不是合法的数字！")},
            {0, "JE", QStringLiteral("123456789"), QStringLiteral("对于[金额]的值[123456789],其整数部分超出允许范围！")},
            {0, "PRICE", QStringLiteral("0.00001"), QStringLiteral("对于[定价]的值[0.00001],其小数部分超出允许范围！")},
            {1, "ZK", QStringLiteral("80"), QStringLiteral("该商品不允许打折！")},
        });
        rtest::typeIntoCell(g, 0, "SL", QStringLiteral("3"));
        // 3 pieces at 9.9, the price left by the step to 99.
        EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 29.7);
        rtest::typeIntoCell(g, 0, "ZK", QStringLiteral("50"));
        // Half of the list price 10 for 3 pieces; the discount applies to the list price and not
        // to the 9.9.
        EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 15);
        EXPECT_DOUBLE_EQ(w->bill().headerValue("ZJE").toDouble(), 15 + l.value(1, "JE").toDouble());
        dialogs->verifyAllConsumed();
    }
}

// Keys typed into the quantity cell of a line with goods and of the empty
// line after it, and into the reduction box: each text stored as typed or
// refused by its caption; a partner code longer than any is refused whole.
TEST_P(TicketWindowTest, TypedNumbersAreStoredAsTypedOrRefused)
{
    prepareRights();
    sales::TFormXS_XSD w(session);
    ScopedScriptedDialogs dialogs;
    newFor(w, "K1");
    scan(w, QStringLiteral("8800000000001"));
    db::Dataset &l = *w.bill().lines();
    ui::DataGrid &g = *w.DBGridEh1;
    // A row without goods, to show that the same number checks apply before a line has any.
    const int empty = l.appendRow();
    for (const int row : {0, empty})
        rtest::expectTypedNumbers(
            *dialogs, QStringLiteral("数量"), 4, [&](const QString &t) { rtest::keyIntoCell(g, row, "SL", t); },
            [&] { return l.value(row, "SL"); });
    // The last quantity the helper typed was -5, and the amount of the line with goods followed
    // it.
    EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), -5 * l.value(0, "DJ").toDouble());
    // The same typed texts go into a plain box, read back from the header field behind it.
    rtest::expectTypedNumbers(
        *dialogs, QStringLiteral("调减"), 2, [&](const QString &t) { rtest::keyIntoBox(w.Edit_TJE, t); },
        [&] { return w.bill().headerValue(QStringLiteral("TJE")); });

    dialogs->expectMessage(sales::texts::noCustomer(), ui::Button::Ok);
    // The text begins with the valid code K1. Cutting it to a shorter length could match a
    // partner, so the whole text has to be refused and the customer kept.
    rtest::keyIntoBox(w.Edit_DWBM, QStringLiteral("K1234567890ABCDE"));
    EXPECT_EQ(w.bill().headerValue(QStringLiteral("DWBM")).toString(), QStringLiteral("K1"));
    dialogs->verifyAllConsumed();
}

// Runs each window test on both database kinds, with the kind in the test's name.
INSTANTIATE_TEST_SUITE_P(Kinds, TicketWindowTest, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL),
                         rtest::kindName);

} // namespace
