// The purchase order, receipt and return windows headless on both kinds,
// the boxes, the input box and the modal dialogs answered by the scripted
// dialog layer, the reference picker by a stand-in.
#include "PurchaseFixture.h"
#include "core/WindowRegistry.h"
#include "platform/ui/DataGrid.h"
#include "stock/CG_DHDForm.h"
#include "stock/CG_DHD_ReferForms.h"
#include "stock/CG_RKDForm.h"
#include "stock/CG_THDForm.h"
#include "testing/CellTyping.h"
#include "testing/KeyPress.h"
#include "testing/TypedNumbers.h"

#include <QDialog>
#include <tuple>

using namespace stock;

namespace {

// Each test builds the real windows over the fixture's session and drives them through their
// public controls and handlers. A dialog is scripted before the action that raises it, because it
// is answered inside that call.
class PurchaseWindows : public PurchaseFixture<PurchaseWindows> {
protected:
    void SetUp() override
    {
        // The base must run first: it provides the session and the connection used below. A fatal
        // failure or a skip in it does not stop this method by itself, so both are checked before
        // going on.
        PurchaseFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Builds one comma-separated list of quoted rights, from 'DHD1' to 'THD7', so that all
        // three kinds of window get the digits 1 to 7.
        QStringList rights;
        for (const char *kind : {"DHD", "RKD", "THD"})
            for (const char *digit : {"1", "2", "3", "4", "5", "6", "7"})
                rights << QStringLiteral("'%1%2'").arg(QLatin1String(kind), QLatin1String(digit));
        session.rights.BillRights = rights.join(QLatin1Char(','));
        // The starting stock that the figures below build on: 4 pieces worth 30, an average of
        // 7.5.
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','P1',4,30,7.5)"));
        // Stands in for the reference picker: it notes what was asked for and hands back the
        // number held in reference, or a cancel when that is empty.
        core::entryPoints().chooseReferenceDocument.install(
            [this](QWidget *, int, db::Dataset &, const QString &word, const QString &table, const QString &, const QString &) {
                picked << word + QLatin1Char('/') + table;
                core::Picked p;
                p.outcome = reference.isEmpty() ? core::Outcome::Cancelled : core::Outcome::Ok;
                p.code = reference;
                return p;
            });
    }
    void TearDown() override
    {
        // The installed lambda holds this fixture's address, and the fixture is destroyed after
        // the test, so it has to be taken out of the global entry point here.
        core::entryPoints().chooseReferenceDocument.install({});
        // An answer still waiting means that an expected dialog was not shown during the test.
        dialogs->verifyAllConsumed();
    }
    // Picks the entry whose item data is the code. Qt emits activated only for a user's choice,
    // not for setCurrentIndex, so it is emitted by hand to run the window's handler.
    static void choose(QComboBox &box, const QString &code)
    {
        box.setCurrentIndex(box.findData(code));
        emit box.activated(box.currentIndex());
    }
    // Setting the text from code does not emit editingFinished, so the signal is sent by hand, as
    // if the user had left the box.
    static void type(QLineEdit *box, const QString &text)
    {
        box->setText(text);
        emit box->editingFinished();
    }
    // Scripts the closing message first and then presses the audit button; in the other order the
    // message would find no answer waiting.
    void audit(business::TFormDocument &w, const char *word = "审核通过成功！")
    {
        dialogs->expectMessage(QString::fromUtf8(word), ui::Button::Ok);
        w.btOKClick();
    }

    // Set this before the menu click that opens the picker, which reads it at that moment.
    QString reference;
    QStringList picked;
};

// One chain through three bills, checked by department 01's stock of P1: 4 pieces worth 30, then
// 10 worth 78 after the receipt, 8 worth 60 after the return, and 4 worth 30 again once both are
// unaudited.
TEST_P(PurchaseWindows, OrderReceivedByReferenceReturnedAndUnaudited)
{
    TFormCG_DHD order(nullptr, &session);
    order.tbADDClick();
    const QString orderNumber = order.Edit_ID->text();
    order.SQL_ZBDWBMSetText(QStringLiteral("S1"), false);
    EXPECT_EQ(order.Label_DWMC->text(), QStringLiteral("供货商甲"));
    EXPECT_EQ(order.order().headerValue("BMBM").toString(), QStringLiteral("01")) << "the supplier's contact department";
    ASSERT_TRUE(order.AddGoods(QStringLiteral("P1"), PurchaseBillForm::Mode::Picked));
    EXPECT_EQ(order.Edit_KCSL->text(), QStringLiteral("4.00")) << "goods entered into the current line";
    rtest::typeIntoCell(*order.DBGridEh1, 0, "SL", QStringLiteral("10"));
    // AddGoods fills the current line, so a new line is needed first or P2 would land on the line
    // of P1.
    ASSERT_TRUE(order.insertLine());
    ASSERT_TRUE(order.AddGoods(QStringLiteral("P2"), PurchaseBillForm::Mode::Picked));
    EXPECT_EQ(order.Edit_KCSL->text(), QStringLiteral("0.00"));
    rtest::typeIntoCell(*order.DBGridEh1, 1, "SL", QStringLiteral("5"));
    rtest::typeIntoCell(*order.DBGridEh1, 1, "DJ", QStringLiteral("15"));
    // Nothing has arrived yet, so the outstanding quantity equals the ordered 5.
    EXPECT_DOUBLE_EQ(order.order().lines()->value(1, "WDSL").toDouble(), 5);
    choose(*order.DBLookupComboboxEh_JSFS, QStringLiteral("1"));
    type(order.Edit_YJS, QStringLiteral("50"));
    // This total is at list prices: P1 gives 10 x 10 = 100 and the five pieces of P2 the other
    // 100. The price of 15 typed for P2 does not enter it.
    EXPECT_EQ(order.Edit_ZHJ->text(), QStringLiteral("200.00"));
    // The panel of the current line: stock in the department, no sales.
    order.DBGridEh1->setCurrentIndex(rtest::cellOf(*order.DBGridEh1, 0, "SL"));
    EXPECT_EQ(order.Edit_KCSL->text(), QStringLiteral("4.00"));
    EXPECT_EQ(order.Edit_XSSL->text(), QStringLiteral("0.00"));
    audit(order);
    // The prepayment of 50 shows up in the supplier's advance balance once the order is audited.
    EXPECT_EQ(order.Edit_YUFYE->text(), QStringLiteral("50.00"));

    TFormCG_RKD receipt(nullptr, &session);
    receipt.tbADDClick();
    receipt.SQL_ZBDWBMSetText(QStringLiteral("S1"), false);
    choose(*receipt.DBLookupComboboxEh_JSFS, QStringLiteral("1"));
    reference = orderNumber;
    receipt.PopupMenu1_DHDClick();
    EXPECT_EQ(picked.value(0), QStringLiteral("采购订货单/DHD_ZB"));
    ASSERT_EQ(receipt.receipt().lines()->rowCount(), 2);
    EXPECT_EQ(receipt.receipt().headerValue("ID_DHD").toString(), orderNumber);
    // Takes 6 of the ordered 10, so that the arrived quantity checked further down differs from
    // the ordered one.
    rtest::typeIntoCell(*receipt.DBGridEh1, 0, "SL", QStringLiteral("6"));
    type(receipt.Edit_XJS, QStringLiteral("40"));
    // 6 x 8 for P1 plus 5 x 15 for P2, whose typed price came over from the order.
    EXPECT_EQ(receipt.Edit_YJS->text(), QStringLiteral("123.00"));
    // The amount paid now also becomes the first settlement row of the receipt.
    EXPECT_DOUBLE_EQ(receipt.receipt().settlement()->value(0, "JSJE").toDouble(), 40);
    audit(receipt);
    // 6 pieces at 8 join the stock: 4 + 6 = 10, 30 + 48 = 78, and 78 / 10 = 7.8.
    EXPECT_EQ(stock(QStringLiteral("01"), QStringLiteral("P1")), (std::array<double, 3>{10, 78, 7.8}));
    {
        // The receipt and the stock row carry the business date, not the time of day.
        const QDate day = session.login.ServerDate.isValid() ? session.login.ServerDate : QDate::currentDate();
        EXPECT_EQ(receipt.DateTimePicker1->text(), day.toString(QStringLiteral("yyyy-MM-dd")));
        EXPECT_EQ(db::toDateTime(c->scalar(QStringLiteral("select RQ from RKD_ZB where ID=?"), {receipt.Edit_ID->text()})),
                  QDateTime(day, QTime(0, 0)));
        EXPECT_EQ(db::toDateTime(c->scalar(QStringLiteral("select RKRQ from KC_KCDTB where BMBM='01' and SPBM='P1'"))),
                  QDateTime(day, QTime(0, 0)));
    }
    // The payable is what the receipt leaves unpaid: 123 - 40 = 83.
    EXPECT_EQ(receipt.Edit_YINFYE->text(), QStringLiteral("83.00"));
    // Auditing the receipt wrote its 6 pieces back to the order line as arrived.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select YDSL from DHD_MX where ID=? and SPBM='P1'"), {orderNumber}), 6);

    // The return by barcode: the code, its quantity and its price typed there.
    TFormCG_THD ret(nullptr, &session);
    ret.tbADDClick();
    ret.SQL_ZBDWBMSetText(QStringLiteral("S1"), false);
    choose(*ret.DBLookupComboboxEh_JSFS, QStringLiteral("1"));
    // One box takes three kinds of entry in turn: the barcode creates the line, the text with a
    // plus sets its quantity, and the decimal number sets its price. The code has to come first,
    // since the other two act on its line.
    ret.Edit_TM->setText(QStringLiteral("690001"));
    ret.barcodeEntered();
    ret.Edit_TM->setText(QStringLiteral("+2"));
    ret.barcodeEntered();
    ret.Edit_TM->setText(QStringLiteral("9.0"));
    ret.barcodeEntered();
    ASSERT_EQ(ret.goodsReturn().lines()->rowCount(), 1);
    EXPECT_DOUBLE_EQ(ret.goodsReturn().lines()->value(0, "JE").toDouble(), 18);
    EXPECT_EQ(ret.goodsReturn().headerValue("SKQX").toInt(), 45) << "the supplier's credit days";
    audit(ret);
    // The return takes out its own amount, 2 x 9 = 18, and not the average cost of 2 x 7.8. That
    // leaves 78 - 18 = 60 for 8 pieces, so the average moves back to 7.5.
    EXPECT_EQ(stock(QStringLiteral("01"), QStringLiteral("P1")), (std::array<double, 3>{8, 60, 7.5}));
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("S1"), "YINSYE"), 18);

    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    // Undone in reverse order, the return before the receipt whose goods it drew on.
    ret.btNotOKClick();
    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    receipt.btNotOKClick();
    EXPECT_EQ(stock(QStringLiteral("01"), QStringLiteral("P1")), (std::array<double, 3>{4, 30, 7.5}));
    // The order's one handler: its unaudit names the receipt that refers to it.
    dialogs->expectMessage(texts::referencedByReceipt(receipt.Edit_ID->text()), ui::Button::Ok);
    // The handler serves both buttons and tells them apart by the one passed in. The receipt is no
    // longer audited, yet its stored reference is enough to keep the order audited.
    order.btOKClick(order.btNotOK);
    EXPECT_TRUE(order.order().isAudited());
}

// Follows what typed text does to a bill: a supplier or goods found by something other than their
// code, text that matches nothing, and the figures worked out from a typed discount or number of
// days.
TEST_P(PurchaseWindows, TypedGoodsAndTheirQuestions)
{
    TFormCG_RKD w(nullptr, &session);
    w.tbADDClick();
    // No supplier yet: goods wait for one.
    dialogs->expectMessage(QStringLiteral("请先填写[供货商]！"), ui::Button::Ok);
    rtest::typeIntoCell(*w.DBGridEh1, 0, "SPBM", QStringLiteral("P1"));
    EXPECT_TRUE(w.receipt().lines()->value(0, "SPBM").toString().isEmpty());
    dialogs->expectMessage(texts::noSupplier(), ui::Button::Ok);
    type(w.DBEdit_DWBM, QStringLiteral("nobody"));
    EXPECT_TRUE(w.receipt().headerValue("DWBM").toString().isEmpty());
    // This text is not the code S1 but still finds that supplier, and the header stores the code.
    // The payment days of 30 are filled in along with it.
    type(w.DBEdit_DWBM, QStringLiteral("GHSJ"));
    EXPECT_EQ(w.receipt().headerValue("DWBM").toString(), QStringLiteral("S1"));
    EXPECT_EQ(w.receipt().headerValue("FKQX").toInt(), 30);
    // Unknown text: the question, No keeps the cell empty.
    dialogs->expectMessage(texts::addGoodsNow(), ui::Button::No);
    rtest::typeIntoCell(*w.DBGridEh1, 0, "SPBM", QStringLiteral("ZZZ"));
    EXPECT_TRUE(w.receipt().lines()->value(0, "SPBM").toString().isEmpty());
    // Lower-case short text finds P1 without a question, and the line takes the purchase price of
    // 8.
    rtest::typeIntoCell(*w.DBGridEh1, 0, "SPBM", QStringLiteral("qb"));
    EXPECT_EQ(w.receipt().lines()->value(0, "SPBM").toString(), QStringLiteral("P1"));
    EXPECT_DOUBLE_EQ(w.receipt().lines()->value(0, "DJ").toDouble(), 8);
    // Typing over a priced line with an unknown code keeps its goods.
    dialogs->expectMessage(texts::addGoodsNow(), ui::Button::No);
    rtest::typeIntoCell(*w.DBGridEh1, 0, "SPBM", QStringLiteral("ZZZ"));
    EXPECT_EQ(w.receipt().lines()->value(0, "SPBM").toString(), QStringLiteral("P1"));
    // The discount cell takes a typed discount on purchase lines.
    rtest::typeIntoCell(*w.DBGridEh1, 0, "ZK", QStringLiteral("70"));
    // The discount counts from the list price: 70 percent of 10 is 7. Taken from the purchase
    // price of 8 it would be 5.6.
    EXPECT_DOUBLE_EQ(w.receipt().lines()->value(0, "DJ").toDouble(), 7);
    // Return days give the deadline from the bill's date.
    rtest::typeIntoCell(*w.DBGridEh1, 0, "THTS", QStringLiteral("10"));
    EXPECT_EQ(db::toDateTime(w.receipt().lines()->value(0, "THQZ")).date(), w.DateTimePicker1->date().addDays(10));
    // Hot key 409: the whole-bill discount.
    dialogs->expectInput(QStringLiteral("请输入整单折扣："), QStringLiteral("85"));
    w.wholeBillDiscount();
    EXPECT_DOUBLE_EQ(w.receipt().headerValue("ZDZK").toDouble(), 85);
    // The whole-bill discount replaces the 70 typed on the line before: 85 percent of 10 is 8.5,
    // which with one piece is also the bill's total.
    EXPECT_DOUBLE_EQ(w.receipt().lines()->value(0, "DJ").toDouble(), 8.5);
    EXPECT_EQ(w.Edit_ZJE->text(), QStringLiteral("8.50"));

    // The return finds only goods in stock of its department, and says so.
    TFormCG_THD t(nullptr, &session);
    t.tbADDClick();
    // No supplier is chosen here. The return looks for goods by department, so P2, which has no
    // stock row, is refused while P1 is accepted.
    choose(*t.DBLookupComboboxEh_BM, QStringLiteral("01"));
    dialogs->expectMessage(QStringLiteral("[钢笔]在部门[总店]中没有库存！"), ui::Button::Ok);
    rtest::typeIntoCell(*t.DBGridEh1, 0, "SPBM", QStringLiteral("P2"));
    EXPECT_TRUE(t.goodsReturn().lines()->value(0, "SPBM").toString().isEmpty());
    rtest::typeIntoCell(*t.DBGridEh1, 0, "SPBM", QStringLiteral("P1"));
    // The return proposes the purchase price of 8, not the stock's average of 7.5.
    EXPECT_DOUBLE_EQ(t.goodsReturn().lines()->value(0, "DJ").toDouble(), 8);
}

TEST_P(PurchaseWindows, HotKeysAreTakenBeforeTheFocusedControl)
{
    // Two unaudited receipts a day apart give the stepping keys a neighbour in each direction. R2
    // gets two lines because the grid checks below need a second row.
    c->exec(QStringLiteral("insert into RKD_ZB(ID,RQ,DWBM,DWMC,BMBM,BMMC,JBRBM,JBRMC,ZDR,SH) values"
                           "('R1','2026-05-01 00:00:00','S1','供货商甲','01','总店','0007','张三','张三','F'),"
                           "('R2','2026-05-02 00:00:00','S1','供货商甲','01','总店','0007','张三','张三','F')"));
    c->exec(QStringLiteral("insert into RKD_MX(ID,XH,SPBM,SPMC,SL,DJ,JE) values('R1',1,'P1','铅笔',1,8,8),"
                           "('R2',1,'P1','铅笔',1,8,8),('R2',2,'P2','钢笔',2,15,30)"));
    TFormCG_RKD w(nullptr, &session);
    // Entering a stored number in the number box opens that bill.
    type(w.Edit_ID, QStringLiteral("R2"));
    ASSERT_TRUE(w.receipt().isOpen());

    // Numeric-pad * (本次现付) in the note: the focus moves, nothing is typed.
    w.DBEdit_BZ->setText(QStringLiteral("备注"));
    ASSERT_TRUE(rtest::focusOn(w.DBEdit_BZ));
    rtest::pressOnFocus(Qt::Key_Asterisk, Qt::KeypadModifier);
    // Had the note box received the key as well, an asterisk would now stand in its text.
    EXPECT_EQ(w.DBEdit_BZ->text(), QStringLiteral("备注"));
    EXPECT_EQ(QApplication::focusWidget(), w.Edit_XJS);

    // Ctrl+Up on line 2 of the grid steps at the first press (the grid
    // gets the key as well in this kind).
    ASSERT_TRUE(rtest::focusOn(w.DBGridEh1));
    // From the second row the grid could move up by itself. Starting here shows that the key steps
    // to the previous bill instead of being used up on the row above.
    w.DBGridEh1->setCurrentIndex(rtest::cellOf(*w.DBGridEh1, 1, "SL"));
    rtest::pressOnFocus(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w.Edit_ID->text(), QStringLiteral("R1"));

    // The same in the date box and in a cell being edited.
    ASSERT_TRUE(rtest::focusOn(w.DateTimePicker1));
    rtest::pressOnFocus(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(w.Edit_ID->text(), QStringLiteral("R2"));
    QWidget *editor = rtest::editCell(*w.DBGridEh1, rtest::cellOf(*w.DBGridEh1, 1, "SL"));
    // Without an open editor the key would go to the grid, and the case of a cell being edited
    // would not be tried at all.
    ASSERT_NE(editor, nullptr);
    rtest::pressOnFocus(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w.Edit_ID->text(), QStringLiteral("R1"));
}

TEST_P(PurchaseWindows, AnAuditedOrderSavesItsTerminationAlone)
{
    TFormCG_DHD w(nullptr, &session);
    w.tbADDClick();
    w.SQL_ZBDWBMSetText(QStringLiteral("S1"), false);
    ASSERT_TRUE(w.AddGoods(QStringLiteral("P1"), PurchaseBillForm::Mode::Picked));
    choose(*w.DBLookupComboboxEh_JSFS, QStringLiteral("2"));
    // One hundredth above the list total of one piece at 10; the exact 10 entered afterwards
    // passes, so the limit itself is allowed.
    type(w.Edit_YJS, QStringLiteral("10.01"));
    // The list total is 10: the audit's save refuses the prepayment above it.
    dialogs->expectMessage(texts::prepaymentAboveTotal(), ui::Button::Ok);
    w.btOKClick(w.btOK);
    // The audit saves first, and as that save was refused the order stays unaudited and open for
    // correction.
    EXPECT_FALSE(w.order().isAudited());
    type(w.Edit_YJS, QStringLiteral("10"));
    audit(w);
    ASSERT_TRUE(w.order().isAudited());
    EXPECT_TRUE(w.DBCheckBox_Terminated->isEnabled()) << "no freezing tag";
    EXPECT_FALSE(w.Edit_YJS->isEnabled());
    w.DBCheckBox_Terminated->click();
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    w.tbSaveClick();
    // The condition on SH proves that saving the termination left the order audited: otherwise no
    // row would match and the text would be empty.
    EXPECT_EQ(c->scalar(QStringLiteral("select ZZ from DHD_ZB where ID=? and SH='T'"), {w.Edit_ID->text()}).toString(),
              QStringLiteral("T"));
    // No question is scripted here, so closing has to go through without asking about unsaved
    // changes.
    EXPECT_TRUE(w.FormCloseQuery());
}

TEST_P(PurchaseWindows, GeneratorLinesJoinTheOrder)
{
    // Ties P1 to the order's supplier and sets a minimum of 5. The stock of 4 lies below it, which
    // makes P1 due for reordering.
    c->exec(QStringLiteral("update BM_SP set GHSBM='S1',MIN_KC=5 where BM='P1'"));
    TFormCG_DHD w(nullptr, &session);
    w.tbADDClick();
    w.SQL_ZBDWBMSetText(QStringLiteral("S1"), false);
    // The handler runs while the generator's dialog is open inside runGenerator, and its return
    // value becomes the dialog's result. The cast relies on the class name given here.
    dialogs->expectModal(QStringLiteral("TFormCG_DHD_ReferKC"), [](QDialog &d) {
        auto &g = static_cast<TFormCG_DHD_ReferKC &>(d);
        EXPECT_EQ(g.DBLookupComboboxEh_BM->currentData().toString(), QStringLiteral("01"));
        g.tbGenerateClick();
        EXPECT_EQ(g.DBGridEh1->model()->rowCount(), 1);
        return int(QDialog::Accepted);
    });
    w.runGenerator(3);
    const db::Dataset &l = *w.order().lines();
    // Exactly one line: the blank line a new bill starts with does not remain beside the generated
    // one.
    ASSERT_EQ(l.rowCount(), 1);
    EXPECT_EQ(l.value(0, "SPBM").toString(), QStringLiteral("P1"));
    EXPECT_DOUBLE_EQ(l.value(0, "SL").toDouble(), 6) << "up to the maximum 10 from the stock 4";
    EXPECT_DOUBLE_EQ(l.value(0, "WDSL").toDouble(), 6);
    // Cancelled: nothing joins.
    dialogs->expectModal(QStringLiteral("TFormCG_DHD_ReferXS"), [](QDialog &) { return int(QDialog::Rejected); });
    w.runGenerator(2);
    EXPECT_EQ(l.rowCount(), 1);
}

// Keys typed into a receipt's quantity cell and its reduction and
// paid-now boxes, and into an order's prepayment box: each text stored as
// typed or refused by its caption; a supplier code longer than any is
// refused whole, never cut.
TEST_P(PurchaseWindows, TypedNumbersAreStoredAsTypedOrRefused)
{
    // The leading comma joins this right to those already in the list.
    session.rights.OtherRights += QStringLiteral(",'JETJ'");
    {
        TFormCG_RKD receipt(nullptr, &session);
        receipt.tbADDClick();
        receipt.SQL_ZBDWBMSetText(QStringLiteral("S1"), false);
        choose(*receipt.DBLookupComboboxEh_JSFS, QStringLiteral("1"));
        ASSERT_TRUE(receipt.AddGoods(QStringLiteral("P1"), PurchaseBillForm::Mode::Picked));
        db::Dataset &l = *receipt.receipt().lines();
        // The helper gets one function that types a text and one that reads the stored value. The
        // reader looks the value up at each call, so it sees what the last typing left behind.
        rtest::expectTypedNumbers(
            *dialogs, QStringLiteral("数量"), 4,
            [&](const QString &t) { rtest::keyIntoCell(*receipt.DBGridEh1, 0, "SL", t); }, [&] { return l.value(0, "SL"); });
        // Puts the line back to a known quantity after the texts tried above, before the two money
        // boxes are tested against the bill.
        rtest::keyIntoCell(*receipt.DBGridEh1, 0, "SL", QStringLiteral("100"));
        // The lambdas copy box and column by name = name, because C++17 does not allow a
        // structured binding to be captured directly.
        for (const auto &[box, caption, column] :
             {std::tuple{receipt.Edit_TJE, "调减", "TJE"}, {receipt.Edit_XJS, "本次现付", "XJS"}})
            rtest::expectTypedNumbers(
                *dialogs, QString::fromUtf8(caption), 2, [box = box](const QString &t) { rtest::keyIntoBox(box, t); },
                [&, column = column] { return receipt.receipt().headerValue(QLatin1String(column)); });
        dialogs->expectMessage(stock::texts::noSupplier(), ui::Button::Ok);
        rtest::keyIntoBox(receipt.DBEdit_DWBM, QStringLiteral("S1234567890ABCDE"));
        // The receipt held S1 until now. The refused code leaves it without a supplier: it neither
        // falls back to S1 nor matches a shortened form of the text.
        EXPECT_EQ(receipt.receipt().headerValue("DWBM").toString(), QString()) << "no supplier of a cut code";
    }
    TFormCG_DHD order(nullptr, &session);
    order.tbADDClick();
    order.SQL_ZBDWBMSetText(QStringLiteral("S1"), false);
    ASSERT_TRUE(order.AddGoods(QStringLiteral("P1"), PurchaseBillForm::Mode::Picked));
    rtest::keyIntoCell(*order.DBGridEh1, 0, "SL", QStringLiteral("10"));
    rtest::expectTypedNumbers(
        *dialogs, QStringLiteral("预付"), 2, [&](const QString &t) { rtest::keyIntoBox(order.Edit_YJS, t); },
        [&] { return order.order().headerValue("YJS"); });
}

PURCHASE_KINDS(PurchaseWindows);

} // namespace
