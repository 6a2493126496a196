// The settlement windows headless, with the boxes answered by the scripted
// dialog layer: each document entered, audited and unaudited as an operator
// would, and the unsettled-documents report opening what it lists.
#include "SettleFixture.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "settlement/IncomeForm.h"
#include "settlement/JS108Form.h"
#include "settlement/JS_CZDForm.h"
#include "settlement/JS_FSDForm.h"
#include "settlement/JS_HXDForm.h"
#include "settlement/JS_ZZDForm.h"
#include "settlement/ReceiptForm.h"
#include "settlement/Windows.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TypedNumbers.h"

#include <QDialog>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

using namespace settlement;

// These windows are built directly on the fixture's session, without the registry. Tests call the
// button handlers as a click would, and read the result both in the window and in the tables.
class SettlementWindows : public SettleFixture<SettlementWindows> {
protected:
    void prepare() override
    {
        session.login.LoginName = QStringLiteral("admin");
        // Leaves one recharge type, 100 with a bonus of 20, so that the recharge window has a
        // single type to start with and its amounts are known.
        c->exec(QStringLiteral("delete from BM_CZLX"));
        c->exec(QStringLiteral("insert into BM_CZLX(BM,MC,CZJE,ZSJE,QY_FLAG) values('01','充100送20',100,20,'T')"));
    }
    // Enters a partner code as an operator would. Text set from code does not signal the end of
    // editing, so the signal is sent by hand; the window answers it by looking the partner up and
    // loading the open documents.
    static void typePartner(SettlementForm &w, const QString &code)
    {
        w.DBEdit_DW->setText(code);
        emit w.DBEdit_DW->editingFinished();
    }
    // A typed cell value through the grid's model, as the cell editor commits it.
    static void typeCell(ui::DataGrid &grid, int row, const char *field, const QVariant &v)
    {
        grid.model()->setData(grid.model()->index(grid.viewRow(row), grid.columnOfField(QString::fromLatin1(field))), v,
                              Qt::EditRole);
    }
    // Selects by code and then sends activated, which a combo box sends by itself only for the
    // user's choice. A code that is not in the box gives index -1 and leaves nothing selected.
    static void choose(QComboBox &box, const QString &code)
    {
        box.setCurrentIndex(box.findData(code));
        emit box.activated(box.currentIndex());
    }
};

TEST_P(SettlementWindows, APaymentAllocatedOverAPartPaidReceiptAndUnaudited)
{
    addSource(QStringLiteral("RKD_ZB"), QStringLiteral("K1"), QStringLiteral("S1"), 100);
    // Makes K1 part paid: 20 of 100 settled and 80 open. The partner's payable is set to the same
    // 80 in the next statement, because the audit changes both and they are compared afterwards.
    c->exec(QStringLiteral("update RKD_ZB set XJS=20,EJS=20,WJS=80 where ID='K1'"));
    c->exec(QStringLiteral("update BM_WLDW set YINFYE=80,WLYE=-80 where BM='S1'"));
    TFormJS_FKD w(nullptr, &session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    typePartner(w, QStringLiteral("S1"));
    EXPECT_EQ(w.Label_DWMC->text(), QStringLiteral("供应商乙"));
    EXPECT_EQ(w.balances.YINFYE->text(), QStringLiteral("80.00"));
    ASSERT_EQ(w.receipt().lines()->rowCount(), 1);
    w.DBEdit_SS->setText(QStringLiteral("50"));
    // Setting the text from code clears the box's modified mark, so the mark is put back before
    // editingFinished to make the amount look typed.
    w.DBEdit_SS->setModified(true);
    emit w.DBEdit_SS->editingFinished();
    // Spreads the typed 50 over the open lines. K1 has 80 open and is the only line, so it takes
    // the whole amount.
    w.tbAutoClick();
    EXPECT_DOUBLE_EQ(w.receipt().lines()->value(0, "XJS").toDouble(), 50);
    EXPECT_EQ(w.stSKHJ->text(), QStringLiteral("50.00"));
    EXPECT_EQ(w.DBGridEh1->footerText(w.DBGridEh1->columnOfField(QStringLiteral("XJS"))), QStringLiteral("50.00"));

    // The expected box is queued before the click, because the message is shown and answered
    // inside btOKClick.
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w.btOKClick();
    // The 50 paid now joins the 20 paid before, giving 70 settled and 30 open, and the partner's
    // payable falls from 80 to 30 with it.
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "EJS"), 70);
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "WJS"), 30);
    EXPECT_DOUBLE_EQ(balance("S1", "YINFYE"), 30);
    EXPECT_EQ(w.balances.YINFYE->text(), QStringLiteral("30.00"));
    EXPECT_FALSE(w.DBEdit_SS->isEnabled());

    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    w.btNotOKClick();
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "WJS"), 80);
    EXPECT_DOUBLE_EQ(balance("S1", "YINFYE"), 80);
    // The unaudit loads the partner's open documents afresh. K1 is back at 80 with no amount
    // allocated, so the earlier 50 has to be entered again if it is wanted.
    ASSERT_EQ(w.receipt().lines()->rowCount(), 1) << "the open items again";
    EXPECT_DOUBLE_EQ(w.receipt().lines()->value(0, "WJS").toDouble(), 80);
    EXPECT_TRUE(w.receipt().lines()->value(0, "XJS").isNull());
    dialogs->verifyAllConsumed();
}

// Keys typed into a receipt line's amount cell and the header's amount box:
// each stored as typed or refused by its caption.
TEST_P(SettlementWindows, TypedReceiptAmountsAreStoredAsTypedOrRefused)
{
    addSource(QStringLiteral("XSD_ZB"), QStringLiteral("X1"), QStringLiteral("C1"), 100);
    TFormJS_SKD w(nullptr, &session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    typePartner(w, QStringLiteral("C1"));
    ASSERT_EQ(w.receipt().lines()->rowCount(), 1);
    // The helper gets one function that types a text and one that reads back what was stored. That
    // way the same set of inputs serves for a grid cell here and for the header box below.
    rtest::expectTypedNumbers(
        *dialogs, QStringLiteral("本次收款"), 4, [&](const QString &t) { rtest::keyIntoCell(*w.DBGridEh1, 0, "XJS", t); },
        [&] { return w.receipt().lines()->value(0, "XJS"); });
    rtest::expectTypedNumbers(
        *dialogs, QStringLiteral("实收金额"), 2, [&](const QString &t) { rtest::keyIntoBox(w.DBEdit_SS, t); },
        [&] { return w.receipt().headerValue(QStringLiteral("ZJE")); });
    dialogs->verifyAllConsumed();
}

// The offset's print runs over both sides.
struct PrintedOffset : TFormJS_HXD {
    using TFormJS_HXD::TFormJS_HXD;
    using TFormJS_HXD::printedLines;
};

TEST_P(SettlementWindows, AnAdvancePaidOffsetAgainstAPayable)
{
    addSource(QStringLiteral("FKD_ZB"), QStringLiteral("FA"), QStringLiteral("S1"), 100, QDate(2026, 5, 1), QStringLiteral("01"), true);
    addSource(QStringLiteral("RKD_ZB"), QStringLiteral("K1"), QStringLiteral("S1"), 100);
    // The balances are set to match the two documents: 100 advanced and 100 payable, which leaves
    // a net of 0.
    c->exec(QStringLiteral("update BM_WLDW set YUFYE=100,YINFYE=100,WLYE=0 where BM='S1'"));
    PrintedOffset w(nullptr, &session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    // The kind of offset is chosen before the partner, so that the partner's documents are loaded
    // for that kind: the advance on side 1 and the receipt on side 2.
    w.ComboBox1->setCurrentIndex(1);
    emit w.ComboBox1->activated(1);
    typePartner(w, QStringLiteral("S1"));
    ASSERT_EQ(w.offset().side(1).rowCount(), 1);
    ASSERT_EQ(w.offset().side(2).rowCount(), 1);
    typeCell(*w.DBGridEh1, 0, "XJS", 100);
    EXPECT_DOUBLE_EQ(w.offset().side(2).value(0, "XJS").toDouble(), 100) << "the other side's only line follows";
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w.btOKClick();
    // Both documents are used up by the same 100, so their open amounts and the two balances drop
    // to 0 together while the net stays as it was.
    EXPECT_DOUBLE_EQ(value("FKD_ZB", "FA", "WJS"), 0);
    EXPECT_DOUBLE_EQ(value("RKD_ZB", "K1", "WJS"), 0);
    EXPECT_DOUBLE_EQ(balance("S1", "YUFYE"), 0);
    EXPECT_DOUBLE_EQ(balance("S1", "YINFYE"), 0);
    EXPECT_FALSE(w.ComboBox1->isEnabled());
    // The two sides are joined into one dataset for printing, side 1 first. POS keeps the side, so
    // K1 in the second row carries 2.
    const db::Dataset *printed = w.printedLines();
    ASSERT_EQ(printed->rowCount(), 2);
    EXPECT_EQ(printed->value(0, "DJID").toString(), QStringLiteral("FA"));
    EXPECT_EQ(printed->value(1, "DJID").toString(), QStringLiteral("K1"));
    EXPECT_EQ(printed->value(1, "POS").toInt(), 2);
    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    w.btNotOKClick();
    EXPECT_DOUBLE_EQ(balance("S1", "YUFYE"), 100);
    EXPECT_DOUBLE_EQ(value("FKD_ZB", "FA", "WJS"), 100);
    dialogs->verifyAllConsumed();
}

TEST_P(SettlementWindows, AnIncomeSettledByAReceipt)
{
    TFormJS_SRD income(nullptr, &session);
    ScopedScriptedDialogs dialogs;
    income.tbADDClick();
    typePartner(income, QStringLiteral("C1"));
    ASSERT_TRUE(income.insertLine());
    const QString account = income.income().accounts().front().bm;
    // Entering the account code also fills the account's full name in the line, which the next
    // check reads.
    typeCell(*income.DBGridEh1, 0, "KMBM", account);
    EXPECT_FALSE(income.income().lines()->value(0, "KMQC").toString().isEmpty());
    typeCell(*income.DBGridEh1, 0, "JE", 300);
    EXPECT_EQ(income.DBEdit_ZJE->text(), QStringLiteral("300.00"));
    // Of the 300 only 200 is received at once, so the audit leaves 300 - 200 = 100 as the
    // partner's receivable, which the receipt below then settles.
    income.DBEdit_XJS->setText(QStringLiteral("200"));
    income.DBEdit_XJS->setModified(true);
    emit income.DBEdit_XJS->editingFinished();
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    income.btOKClick();
    EXPECT_DOUBLE_EQ(balance("C1", "YINSYE"), 100);
    // Kept so that the receipt's only line can be recognised as this income, and to read the
    // income's open amount after the receipt's audit.
    const QString srd = income.Edit_ID->text();

    TFormJS_SKD receipt(nullptr, &session);
    receipt.tbADDClick();
    typePartner(receipt, QStringLiteral("C1"));
    ASSERT_EQ(receipt.receipt().lines()->rowCount(), 1);
    EXPECT_EQ(receipt.receipt().lines()->value(0, "DJID").toString(), srd);
    // No amount was typed this time. The allocation takes all that is open and writes the 100 into
    // the amount box itself, unlike the payment test, where the typed amount sets the limit.
    receipt.tbAutoClick();
    EXPECT_EQ(receipt.DBEdit_SS->text(), QStringLiteral("100.00"));
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    receipt.btOKClick();
    EXPECT_DOUBLE_EQ(value("SRD_ZB", srd, "WJS"), 0);
    EXPECT_DOUBLE_EQ(balance("C1", "YINSYE"), 0);

    // The income cannot be unaudited while the receipt settles it.
    dialogs->expectMessage(QStringLiteral("该单已有其它相关结算记录，不能取消审核！"), ui::Button::Ok);
    income.btNotOKClick();
    // The receipt goes back first, which opens the income's 100 again, and only then does the
    // income's own unaudit go through. The receivable moves from 0 to 100 and back to 0.
    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    receipt.btNotOKClick();
    ASSERT_EQ(receipt.receipt().lines()->rowCount(), 1);
    EXPECT_TRUE(receipt.receipt().lines()->value(0, "XJS").isNull()) << "the open items again, to allocate anew";
    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    income.btNotOKClick();
    EXPECT_DOUBLE_EQ(balance("C1", "YINSYE"), 0);
    dialogs->verifyAllConsumed();
}

TEST_P(SettlementWindows, ABonusRechargeCreditsTheCardAndSendsOneNotice)
{
    QStringList notices;
    // Both notice services are replaced by functions that write down the call, so that the test
    // can tell which was used and how often. They hold notices by reference.
    core::entryPoints().sendSmsRecharge.install([&](QWidget *, const QString &member, double amount) {
        notices << QStringLiteral("SMS %1 %2").arg(member).arg(amount);
        return core::Outcome::Ok;
    });
    core::entryPoints().sendWxRecharge.install([&](QWidget *, db::Dataset &, const QString &member, double amount) {
        notices << QStringLiteral("WX %1 %2").arg(member).arg(amount);
        return core::Outcome::Ok;
    });
    ScopedScriptedDialogs dialogs;
    // The call gives back a dialog that holds the window as a child. The pointer owns the dialog,
    // and the window is looked up inside it.
    std::unique_ptr<QDialog> d(TFormJS_CZD::CreateForMember(nullptr, QStringLiteral("M1"), &session));
    auto *w = d->findChild<TFormJS_CZD *>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Label_DWMC->text(), QStringLiteral("会员丙"));
    EXPECT_EQ(w->DBEdit_JE->text(), QStringLiteral("100.00"));
    EXPECT_EQ(w->DBEdit_ZS->text(), QStringLiteral("20.00"));
    EXPECT_TRUE(w->DBEdit_JE->isReadOnly()) << "a bonus type fixes the amount";
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w->btOKClick();
    // The card is credited with the amount and the bonus, 100 + 20 = 120, and the advance received
    // rises by the same sum.
    EXPECT_DOUBLE_EQ(balance("M1", "CARD_YE"), 120);
    EXPECT_DOUBLE_EQ(balance("M1", "YUSYE"), 120);
    // The notice names the whole 120 with the bonus. The list has this one entry, so the second
    // service was not called although it was installed.
    EXPECT_EQ(notices, QStringList{QStringLiteral("SMS M1 120")});
    // The setting is written before the unaudit, which even so must add nothing to the list.
    ini->writeString(QStringLiteral("SMS"), QStringLiteral("msgCz"), QStringLiteral("1"));
    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    w->btNotOKClick();
    EXPECT_DOUBLE_EQ(balance("M1", "CARD_YE"), 0);
    EXPECT_EQ(notices.size(), 1) << "no notice after an unaudit";
    // Closing an audited bill asks nothing.
    d->reject();
    dialogs->verifyAllConsumed();
    // The entry points outlive this test while notices does not, so the functions are taken out
    // before the list they refer to is gone.
    core::entryPoints().sendSmsRecharge.install({});
    core::entryPoints().sendWxRecharge.install({});
}

TEST_P(SettlementWindows, ATransferAndItsCloseQuestion)
{
    ScopedScriptedDialogs dialogs;
    // An empty bill number opens the window on a new transfer.
    std::unique_ptr<QDialog> d(TFormJS_ZZD::CreateWithBill(nullptr, QString(), &session));
    auto *w = d->findChild<TFormJS_ZZD *>();
    ASSERT_TRUE(w && w->transfer().isNew());
    const auto &accounts = w->transfer().accounts();
    // The first account pays and the last receives, so at least two are needed for them to differ.
    ASSERT_GE(accounts.size(), 2u);
    choose(*w->DBLookupComboboxEh_ZC, accounts.front().bm);
    choose(*w->DBLookupComboboxEh_ZR, accounts.back().bm);
    w->DBEdit_JE->setText(QStringLiteral("500"));
    w->DBEdit_JE->setModified(true);
    emit w->DBEdit_JE->editingFinished();
    // Unsaved: closing asks, and No keeps the window.
    dialogs->expectMessage(QStringLiteral("数据还没有保存，您确信要退出吗？"), ui::Button::No);
    // Closing the dialog brings up the question from inside this call. After No the transfer is
    // still open with its 500, and the audit below goes on from there.
    d->reject();
    EXPECT_TRUE(w->transfer().isOpen());
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    w->btOKClick();
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from ZZD_ZB where ID=?"), {w->Edit_ID->text()}).toString(), QStringLiteral("T"));
    // The test typed no summary, so the text with the arrow was put together by the window.
    EXPECT_TRUE(w->transfer().headerValue("ZY").toString().contains(QStringLiteral("=>")));
    dialogs->verifyAllConsumed();
}

TEST_P(SettlementWindows, APrepaidExpenseAndTwoAmortisationsUnauditedInReverse)
{
    TFormJS_FSD fsd(nullptr, &session);
    ScopedScriptedDialogs dialogs;
    fsd.tbADDClick();
    ASSERT_TRUE(fsd.insertLine());
    typeCell(*fsd.DBGridEh1, 0, "KMBM", fsd.prepaid().accounts().front().bm);
    typeCell(*fsd.DBGridEh1, 0, "DTX", 100);
    EXPECT_EQ(fsd.DBEdit_ZJE->text(), QStringLiteral("100.00"));
    // Nothing has been written off yet, so the whole 100 stands as still to be amortised.
    EXPECT_DOUBLE_EQ(fsd.prepaid().lines()->value(0, "WTX").toDouble(), 100);
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    fsd.btOKClick();
    const QString prepaid = fsd.Edit_ID->text();

    QStringList amortisations;
    // Each round uses a fresh window, which must find the one line that still has something open:
    // 100 in the first round and 70 in the second. After 30 and 50 the line stands at 80 written
    // off and 20 open.
    for (double amount : {30.0, 50.0}) {
        TFormJS_TXD txd(nullptr, &session);
        txd.tbADDClick();
        ASSERT_EQ(txd.amortisation().lines()->rowCount(), 1);
        choose(*txd.DBLookupComboboxEh_KM, txd.amortisation().accounts().front().bm);
        typeCell(*txd.DBGridEh1, 0, "XTX", amount);
        EXPECT_EQ(txd.DBEdit_ZJE->text(), QString::number(amount, 'f', 2));
        dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
        txd.btOKClick();
        amortisations << txd.Edit_ID->text();
    }
    // Reads one column of the prepaid document's line from the table, past the window, which still
    // shows what it loaded. The column name goes into the text because a name cannot be bound as a
    // parameter; the document number can.
    const auto fsdLine = [&](const char *col) {
        return c->scalar(QStringLiteral("select %1 from FSD_MX where ID=?").arg(QLatin1String(col)), {prepaid}).toDouble();
    };
    EXPECT_DOUBLE_EQ(fsdLine("ETX"), 80);
    EXPECT_DOUBLE_EQ(fsdLine("WTX"), 20);

    // The prepaid document first refuses, then the amortisations go back in reverse.
    dialogs->expectMessage(QStringLiteral("该单已有其它相关摊销记录，不能取消审核！"), ui::Button::Ok);
    fsd.btNotOKClick();
    for (int i = 1; i >= 0; --i) {
        TFormJS_TXD txd(nullptr, &session);
        txd.Edit_ID->setText(amortisations[i]);
        // Leaving the number box loads the stored document, so a fresh window can unaudit what
        // another one audited.
        txd.Edit_IDExit();
        dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
        txd.btNotOKClick();
    }
    EXPECT_DOUBLE_EQ(fsdLine("ETX"), 0);
    EXPECT_DOUBLE_EQ(fsdLine("WTX"), 100);
    fsd.Edit_ID->setText(prepaid);
    // The box already holds this number, so setting it again signals no change. The handlers are
    // called directly to load the document anew, as its line has changed in the table since this
    // window read it.
    fsd.Edit_IDChange();
    fsd.Edit_IDExit();
    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    fsd.btNotOKClick();
    dialogs->verifyAllConsumed();
}

// Uses the data module and the registry instead of a bare session, because the report is opened by
// its code and itself opens other windows.
class UnsettledWindow : public SettleFixture<UnsettledWindow> {
protected:
    void prepare() override
    {
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        dm->Login.OperatorName = QStringLiteral("张三");
        dm->Login.OperatorCode = QStringLiteral("0007");
        // A fixed day that lies after the documents FA and DA and before FB, so the listing does
        // not depend on the day of the run.
        dm->Login.ServerDate = QDate(2026, 5, 4);
        core::clearRegistry();
        settlement::registerWindows();
    }
    void TearDown() override { core::clearRegistry(); }
    std::unique_ptr<TFormDM> dm;
};

TEST_P(UnsettledWindow, ListsWhatStaysOpenAndOpensItsDocument)
{
    addSource(QStringLiteral("FKD_ZB"), QStringLiteral("FA"), QStringLiteral("S1"), 100, QDate(2026, 5, 1), QStringLiteral("01"), true);
    addSource(QStringLiteral("DHD_ZB"), QStringLiteral("DA"), QStringLiteral("S1"), 30, QDate(2026, 4, 1));
    addSource(QStringLiteral("FKD_ZB"), QStringLiteral("FB"), QStringLiteral("S1"), 40, QDate(2026, 6, 1), QStringLiteral("01"), true);
    // An opening balance of 7 from the year before, which the report has to list as a row of its
    // own beside the documents.
    addOpening(QStringLiteral("Q1"), QDate(2025, 1, 1), {{QStringLiteral("S1"), QStringLiteral("预付账款"), 7, QStringLiteral("01")}});
    const core::OpenResult r = core::openWindow(QStringLiteral("JS108"));
    ASSERT_TRUE(r.opened());
    auto *w = qobject_cast<TFormJS108 *>(r.window);
    ASSERT_TRUE(w);
    ScopedScriptedDialogs dialogs;
    w->DateTimePicker1->setDate(QDate(2026, 5, 4));
    w->setKind(BalanceKind::AdvancePaid);
    EXPECT_FALSE(w->CheckBox1->isVisible() && w->CheckBox1->isChecked());
    w->tbHZClick();
    db::Dataset &rows = w->shown();
    ASSERT_EQ(rows.rowCount(), 4) << "the total, the opening row, the order and the advance; not the later one";
    EXPECT_EQ(rows.value(0, "LX").toString(), QStringLiteral("合  计"));
    // The opening 7, the order's 30 and the advance's 100 make 137. FB's 40 is dated 1 June, after
    // the chosen day, and is neither listed nor summed.
    EXPECT_DOUBLE_EQ(rows.value(0, "WJS").toDouble(), 137);
    EXPECT_EQ(rows.value(1, "ZY").toString(), QStringLiteral("期初往来余额"));
    EXPECT_EQ(rows.value(2, "LX").toString(), QStringLiteral("采购订货单"));
    EXPECT_EQ(rows.value(3, "LX").toString(), QStringLiteral("付款单"));
    EXPECT_EQ(w->outputTitle(), QStringLiteral("未结清业务单据清册-预付帐款"));

    // A double click on the advance opens it in the payment window.
    w->DBGridEh1->setCurrentIndex(w->DBGridEh1->model()->index(3, 0));
    w->DBGridEh1DblClick();
    auto *fkd = dynamic_cast<TFormJS_FKD *>(core::livingWindow(QStringLiteral("JS_FKD")));
    ASSERT_TRUE(fkd);
    EXPECT_EQ(fkd->Edit_ID->text(), QStringLiteral("FA"));
    EXPECT_TRUE(fkd->CheckBox1->isChecked());
    // The total row opens nothing.
    w->DBGridEh1->setCurrentIndex(w->DBGridEh1->model()->index(0, 0));
    w->DBGridEh1DblClick();
    // Both windows are deleted while dm and its connection still exist; the fixture's own members
    // go later.
    delete fkd;
    delete w;
    dialogs->verifyAllConsumed();
}

// Without these lines googletest would have no database kind to run the two suites with, and their
// tests would not run.
SETTLE_KINDS(SettlementWindows);
SETTLE_KINDS(UnsettledWindow);

} // namespace
