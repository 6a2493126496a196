// The accounting windows headless, with the pickers answered by the test
// and the boxes by the scripted dialog layer: a voucher from a template
// with a partner item, auto-balance and audit; the machine voucher's
// unaudit refused; the closing dialog; the ledgers and statements through
// their menu entries; the definitions' checks; the voucher query.
#include "AccountingFixture.h"
#include "accounting/LedgerForms.h"
#include "accounting/StatementForms.h"
#include "accounting/Windows.h"
#include "accounting/ZW_JZForm.h"
#include "accounting/ZW_JzpzForm.h"
#include "accounting/ZW_JzpzMBForm.h"
#include "accounting/ZW_JzpzQueryForm.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "testing/KeyPress.h"
#include "testing/MenuWindows.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TypedNumbers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace accounting;

namespace {

// Drives the voucher, template, closing, ledger, statement, definition and query windows, and
// compares what they show with what the tables hold. The fixture opens the main connection for the
// session, registers the windows and replaces three pickers with canned answers, which tests steer
// through nextPath and inspect through pickerRuns and auxKinds. Most windows are opened through
// their menu entry and given up through close(), which also carries out their delayed deletion.
// Expected boxes are queued ahead of the action that raises them, and vouchers needed as a
// starting point are put in place before the window under test is opened.
class Windows : public AccountingFixture<Windows> {
protected:
    void prepare() override
    {
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login = session.login;
        dm->Options = session.options;
        // Registering starts from an empty process-wide registry, so nothing left by another test
        // can answer for a menu entry.
        core::clearRegistry();
        accounting::registerWindows();
        core::EntryPoints &e = core::entryPoints();
        e.chooseAccountPath.install([this](const QString &, QStringList &path) {
            core::Picked p;
            // An empty nextPath, the initial state, means that the user cancelled. Otherwise the
            // last comma-separated part is the chosen code.
            p.outcome = nextPath.isEmpty() ? core::Outcome::Cancelled : core::Outcome::Ok;
            path = nextPath.split(QLatin1Char(','));
            p.code = path.last();
            // Counted so that a test can tell a code accepted as typed from one that had to go
            // through the picker.
            ++pickerRuns;
            return p;
        });
        e.chooseAuxItem.install([this](const QString &kind, const QString &) {
            core::Picked p;
            // Keeps the kind that was asked for, so a test can check that an account led to the
            // right sort of item. The answer is the same partner whatever the kind.
            auxKinds << kind;
            p.outcome = core::Outcome::Ok;
            p.code = QStringLiteral("1010001");
            p.name = QStringLiteral("华丰食品有限公司");
            return p;
        });
        e.chooseCode.install([](const QString &, const QString &, const QString &) {
            core::Picked p;
            p.outcome = core::Outcome::Ok;
            p.name = QStringLiteral("收货款");
            return p;
        });
    }
    void TearDown() override { core::clearRegistry(); }

    // Types a value into a line cell as the grid would.
    void type(ui::DataGrid &g, int row, const char *field, const QVariant &v)
    {
        // The row given is a row of the data, which viewRow turns into the grid's own row. The
        // value goes in through the model under the edit role, so the checks on typed input apply.
        // The result of setData is ignored, because some tests type values that are meant to be
        // refused.
        const QModelIndex i = g.model()->index(g.viewRow(row), g.columnOfField(QLatin1String(field)));
        ASSERT_TRUE(i.isValid()) << field;
        g.model()->setData(i, v, Qt::EditRole);
    }
    static void close(QWidget *w)
    {
        // A window that deletes itself on closing does so through a posted event, which would
        // otherwise wait for an event loop. Sending these events here means the window is gone
        // before the next step. The pointer must not be used after this.
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
    QString nextPath;
    int pickerRuns = 0;
    QStringList auxKinds;
};

// Takes a voucher from template to audit. The template deliberately leaves its second amount
// empty, which is what the balancing step later fills in.
TEST_P(Windows, TemplateVoucherWithPartnerBalancedAndAudited)
{
    ScopedScriptedDialogs dialogs;
    // A two-line template: 1122 debit 100, 5001 credit empty.
    {
        TFormZW_JzpzMB mb(*c);
        mb.tbADDClick();
        // With no template yet, numbering starts at 01.
        EXPECT_EQ(mb.book().currentCode(), QStringLiteral("01"));
        db::Dataset &t = mb.book().templates();
        t.setValue(0, QStringLiteral("MC"), QStringLiteral("销售收款"));
        t.setValue(0, QStringLiteral("ZY"), QStringLiteral("收货款"));
        int r = mb.book().addLine();
        EXPECT_FALSE(mb.SQL_MXKMBMSetText(r, QStringLiteral("1122")));
        mb.book().lines().setValue(r, QStringLiteral("JFJE"), 100.0);
        r = mb.book().addLine();
        mb.book().lines().setValue(r, QStringLiteral("KMBM"), QString()); // dropped on save
        r = mb.book().addLine();
        // The account cell takes a typed code as well as a choice from its list.
        {
            // The editor is made, filled and written back through the cell's delegate, the same
            // three steps a view takes, but with no need for focus or key events.
            const QModelIndex at = mb.DBGridEh2->model()->index(mb.DBGridEh2->viewRow(r),
                                                                mb.DBGridEh2->columnOfField(QStringLiteral("KMBM")));
            QAbstractItemDelegate *cell = mb.DBGridEh2->itemDelegateForColumn(at.column());
            ASSERT_TRUE(cell);
            std::unique_ptr<QWidget> editor(cell->createEditor(mb.DBGridEh2->viewport(), {}, at));
            auto *box = qobject_cast<QComboBox *>(editor.get());
            ASSERT_TRUE(box && box->isEditable());
            box->setEditText(QStringLiteral("5001"));
            cell->setModelData(box, mb.DBGridEh2->model(), at);
            // Writing the code must also bring in the account's full name, which the template line
            // stores beside it.
            EXPECT_EQ(mb.book().lines().value(r, QStringLiteral("KMQC")).toString(), QStringLiteral("主营业务收入"));
        }
        // The picker is given the account the line already has, so choosing from the list must
        // leave the line as it was.
        nextPath = QStringLiteral("5001");
        mb.ShowKM(r);
        dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
        ASSERT_TRUE(mb.tbSaveClick());
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_MB where BM='01'")).toInt(), 2);
        EXPECT_EQ(c->scalar(QStringLiteral("select KMQC from JZPZ_MB where BM='01' and XH=2")).toString(), QStringLiteral("主营业务收入"));
    }
    // Opened only after the template has been saved, so that the tree has it to list.
    auto *w = rtest::openMenuWindow<TFormZW_Jzpz>("ZW_JZPZ");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->DateTimePicker1->date(), QDate(2024, 3, 15)) << "the business date before any voucher";
    ASSERT_EQ(w->tv_mb->topLevelItem(0)->childCount(), 1) << "the enabled template is listed";
    dialogs->expectMessage(QStringLiteral("您确信要使用[销售收款]模板吗?"), ui::Button::Yes);
    w->tv_mbClick(w->tv_mb->topLevelItem(0)->child(0)); // opens a new voucher first
    ASSERT_TRUE(w->voucher().isOpen());
    db::Dataset &l = *w->voucher().lines();
    ASSERT_EQ(l.rowCount(), 2);
    EXPECT_EQ(l.value(0, QStringLiteral("ZY")).toString(), QStringLiteral("收货款"));
    // The template's summary is also remembered by the window, just as if it had been typed.
    EXPECT_EQ(w->rememberedSummary(), QStringLiteral("收货款"));
    // The partner item on 1122, typed by its code.
    type(*w->DBGridEh1, 0, "KMBM", QStringLiteral("1122"));
    // Account 1122 is kept by partner, so typing it asks for an item of kind DW. The partner's
    // code is appended to the account's: 1122 and 1010001 give 11221010001.
    EXPECT_EQ(auxKinds, QStringList{QStringLiteral("DW")});
    EXPECT_EQ(l.value(0, QStringLiteral("KMBM")).toString(), QStringLiteral("11221010001"));
    EXPECT_EQ(l.value(0, QStringLiteral("KM2BM")).toString(), QStringLiteral("11221010001"));
    EXPECT_EQ(l.value(0, QStringLiteral("DWBM")).toString(), QStringLiteral("1010001"));
    EXPECT_EQ(l.value(0, QStringLiteral("KMQC")).toString(), QStringLiteral("应收账款 - 华丰食品有限公司(1010001)"));
    // A third place is refused as typed, never rounded into the amount.
    dialogs->expectMessage(QStringLiteral("对于[借方金额]的值[100.005],其小数部分超出允许范围！"), ui::Button::Ok);
    // Passed as text, the way a user types it. As a double, 100.005 could not be held exactly and
    // the third decimal could not be judged reliably.
    type(*w->DBGridEh1, 0, "JFJE", QStringLiteral("100.005"));
    EXPECT_DOUBLE_EQ(l.value(0, QStringLiteral("JFJE")).toDouble(), 100) << "the template's amount stays";
    type(*w->DBGridEh1, 0, "JFJE", QStringLiteral("100.01"));
    EXPECT_DOUBLE_EQ(l.value(0, QStringLiteral("JFJE")).toDouble(), 100.01);
    w->btBalanceClick();
    // Debits are 100.01 and credits nothing so far, so the line without an amount gets 100.01 on
    // the credit side.
    EXPECT_DOUBLE_EQ(l.value(1, QStringLiteral("DFJE")).toDouble(), 100.01) << "the empty template line takes the difference";
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    // The voucher has not been saved up to this point; auditing it stores it too, as the queries
    // below find it in the tables.
    w->btOKClick();
    EXPECT_TRUE(w->voucher().isAudited());
    const QString id = w->voucher().number();
    // Joins three columns to check them at once: the audit mark T, the type SG and the voucher
    // word 记帐.
    EXPECT_EQ(c->scalar(QStringLiteral("select SH||DJLX||PZZ from JZPZ_ZB where ID=?"), {id}).toString(), QStringLiteral("TSG记帐"));
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_MX where ID=?"), {id}).toInt(), 2);
    EXPECT_FALSE(w->btBalance->isEnabled());
    // Lines of an audited voucher can be neither added nor deleted.
    EXPECT_FALSE(w->insertLine());
    EXPECT_FALSE(w->deleteLine());
    close(w);
}

TEST_P(Windows, LineChecksStopTheSaveAtTheLine)
{
    ScopedScriptedDialogs dialogs;
    auto *w = rtest::openMenuWindow<TFormZW_Jzpz>("ZW_JZPZ");
    ASSERT_TRUE(w);
    // 热键 beside the line navigator; the voucher has no 表栏.
    EXPECT_TRUE(w->tbSZBL->isHidden());
    EXPECT_FALSE(w->tbHotKey->isHidden());
    // A new voucher starts with one empty line, which the steps below fill only in part.
    w->tbADDClick();
    db::Dataset &l = *w->voucher().lines();
    ASSERT_EQ(l.rowCount(), 1);
    l.setValue(0, QStringLiteral("KMBM"), QStringLiteral("1001"));
    l.setValue(0, QStringLiteral("ZY"), QStringLiteral("x"));
    dialogs->expectMessage(QStringLiteral("当前行的借方或贷方金额还没有填写呢！"), ui::Button::Ok);
    EXPECT_FALSE(w->SaveBill(false));
    // The line still has no amount, yet the box now asks for the voucher word. The header is
    // therefore checked before the lines, and only the first fault found is reported.
    w->DBComboBox_PZZ->setCurrentText(QString());
    dialogs->expectMessage(QStringLiteral("请先填写[凭证字]！"), ui::Button::Ok);
    EXPECT_FALSE(w->SaveBill(false));
    // Neither refused save may leave a voucher header behind.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 0);
    // A code the chart lacks opens the picker.
    nextPath = QStringLiteral("1002");
    // 99 is not in the chart, so the picker runs once and its answer, 1002, replaces what was
    // typed.
    type(*w->DBGridEh1, 0, "KMBM", QStringLiteral("99"));
    EXPECT_EQ(pickerRuns, 1);
    EXPECT_EQ(l.value(0, QStringLiteral("KMBM")).toString(), QStringLiteral("1002"));
    // Closing the voucher first gives up the unsaved entry, so closing the window has nothing left
    // to ask about and no box needs to be scripted.
    w->voucher().close();
    close(w);
}

TEST_P(Windows, VoucherTakesItsHotKeysBeforeTheFocusedControl)
{
    ScopedScriptedDialogs dialogs;
    // Two vouchers on successive days give the keys one neighbour in each direction: from V2 back
    // to V1, and from V1 on to V2.
    voucher(QStringLiteral("V1"), QDate(2024, 3, 1), {{"1001", "", "", "1001", 10, 0}, {"5001", "", "", "5001", 0, 10}}, false);
    voucher(QStringLiteral("V2"), QDate(2024, 3, 2), {{"1001", "", "", "1001", 20, 0}, {"5001", "", "", "5001", 0, 20}}, false);
    c->exec(QStringLiteral("update JZPZ_ZB set ZDR=?"), {session.login.OperatorName});
    auto *w = rtest::openMenuWindow<TFormZW_Jzpz>("ZW_JZPZ");
    ASSERT_TRUE(w);
    w->Edit_ID->setText(QStringLiteral("V2"));
    w->Edit_IDExit();
    ASSERT_TRUE(w->voucher().isOpen());
    ASSERT_TRUE(rtest::focusOn(w->DateTimePicker1));
    // With the year section active, a date box would itself react to the Up key by changing the
    // year. The date check below therefore shows that the key went to the voucher: it must be
    // exactly V1's date.
    w->DateTimePicker1->setCurrentSection(QDateTimeEdit::YearSection);
    rtest::pressOnFocus(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w->Edit_ID->text(), QStringLiteral("V1"));
    EXPECT_EQ(w->DateTimePicker1->date(), QDate(2024, 3, 1));
    // In the summary cell being edited: the next voucher, nothing typed.
    ui::DataGrid &g = *w->DBGridEh1;
    // The second case is a cell that is open for editing. Moving on must neither be swallowed by
    // the editor nor leave a half-made change in the voucher.
    QWidget *editor = rtest::editCell(g, g.model()->index(g.viewRow(1), g.columnOfField(QStringLiteral("ZY"))));
    ASSERT_NE(editor, nullptr);
    rtest::pressOnFocus(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(w->Edit_ID->text(), QStringLiteral("V2"));
    EXPECT_FALSE(w->voucher().hasPendingChanges());
    close(w);
}

// Keys typed into a voucher line's debit cell and its attachment box: each
// stored as typed (to the cent) or refused by its caption.
TEST_P(Windows, TypedAmountsAreStoredAsTypedOrRefused)
{
    ScopedScriptedDialogs dialogs;
    auto *w = rtest::openMenuWindow<TFormZW_Jzpz>("ZW_JZPZ");
    ASSERT_TRUE(w);
    w->tbADDClick();
    db::Dataset &l = *w->voucher().lines();
    // Account and summary are filled in first, so the amount is the only thing on the line being
    // tested.
    l.setValue(0, QStringLiteral("KMBM"), QStringLiteral("1001"));
    l.setValue(0, QStringLiteral("ZY"), QStringLiteral("x"));
    rtest::expectTypedNumbers(
        *dialogs, QStringLiteral("借方金额"), 2, [&](const QString &t) { rtest::keyIntoCell(*w->DBGridEh1, 0, "JFJE", t); },
        [&] { return l.value(0, QStringLiteral("JFJE")); });
    // The attachment count takes whole numbers only. Letters, exponent notation and a fraction all
    // get the same refusal, after which the box shows the stored value again.
    for (const char *refused : {"abc", "1e300", "2.5"}) {
        dialogs->expectMessage(QStringLiteral("[附件数量(张)]的值[%1]不是合法的整数！").arg(QLatin1String(refused)),
                               QStringLiteral("提示"), ui::Button::Ok);
        rtest::keyIntoBox(w->DBEdit_FJS, QLatin1String(refused));
        EXPECT_EQ(w->DBEdit_FJS->text(), w->voucher().headerValue(QStringLiteral("FJS")).toString());
    }
    // This is made of digits alone and so is a proper whole number, but it exceeds the 32-bit
    // limit of 2147483647. It gets the message about the range and not the one about the form.
    dialogs->expectMessage(QStringLiteral("[附件数量(张)]的值[99999999999]超出允许范围！"), QStringLiteral("提示"), ui::Button::Ok);
    rtest::keyIntoBox(w->DBEdit_FJS, QStringLiteral("99999999999"));
    // A valid count after the refusals shows that the box still accepts input.
    rtest::keyIntoBox(w->DBEdit_FJS, QStringLiteral("3"));
    EXPECT_EQ(w->DBEdit_FJS->text(), QStringLiteral("3"));
    dialogs->verifyAllConsumed();
    w->voucher().close();
    close(w);
}

TEST_P(Windows, MachineVoucherUnauditRefusedAndClosedPeriodRefused)
{
    // An audited voucher of type JZ, the type the closing run gives its own vouchers.
    voucher(QStringLiteral("2403310012800001"), QDate(2024, 3, 31), {{"1001", "", "", "1001", 5, 0}, {"3103", "", "", "3103", 0, 5}}, true,
            QStringLiteral("JZ"));
    // Two February vouchers are needed because the refusals work in both directions: OLD1 is not
    // audited and can only be tried for auditing, OLD2 is audited and can only be tried for the
    // reverse.
    voucher(QStringLiteral("OLD1"), QDate(2024, 2, 10), {{"1001", "", "", "1001", 5, 0}, {"5001", "", "", "5001", 0, 5}}, false);
    voucher(QStringLiteral("OLD2"), QDate(2024, 2, 11), {{"1001", "", "", "1001", 5, 0}, {"5001", "", "", "5001", 0, 5}}, true);
    ScopedScriptedDialogs dialogs;
    auto *w = rtest::openMenuWindow<TFormZW_Jzpz>("ZW_JZPZ");
    ASSERT_TRUE(w);
    w->Edit_ID->setText(QStringLiteral("2403310012800001"));
    w->Edit_IDExit();
    ASSERT_TRUE(w->voucher().isAudited());
    dialogs->expectMessage(texts::machineNoUnaudit(), ui::Button::Ok);
    w->btNotOKClick();
    // The service refuses it too, inside its unit.
    EXPECT_THROW(w->voucher().unaudit(), core::PostingRefused);
    // The stored mark is read back from the table, since the window alone could not show that
    // nothing was written.
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from JZPZ_ZB where ID='2403310012800001'")).toString(), QStringLiteral("T"));
    // March is the current period: February's vouchers neither audit nor unaudit.
    w->Edit_ID->setText(QStringLiteral("OLD1"));
    w->Edit_IDExit();
    dialogs->expectMessage(texts::closedNoAudit(), ui::Button::Ok);
    // AuditBill takes 1 to audit and 0 to withdraw the audit, and answers false when it was
    // refused.
    EXPECT_FALSE(w->AuditBill(1));
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from JZPZ_ZB where ID='OLD1'")).toString(), QStringLiteral("F"));
    w->Edit_ID->setText(QStringLiteral("OLD2"));
    w->Edit_IDExit();
    dialogs->expectMessage(texts::closedNoUnaudit(), ui::Button::Ok);
    EXPECT_FALSE(w->AuditBill(0));
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from JZPZ_ZB where ID='OLD2'")).toString(), QStringLiteral("T"));
    close(w);
}

TEST_P(Windows, VoucherDialogOpensTheGivenVoucherWithItsOwnTexts)
{
    voucher(QStringLiteral("FA1"), QDate(2024, 3, 12), {{"1601", "", "", "1601", 50, 0}, {"1002", "", "", "1002", 0, 50}}, false);
    ScopedScriptedDialogs dialogs;
    // Created without a parent, so the test owns the dialog and releases it through the pointer.
    std::unique_ptr<TFormZW_JzpzShow> d(TFormZW_JzpzShow::CreateByID(nullptr, QStringLiteral("FA1")));
    TFormZW_Jzpz &f = d->form();
    ASSERT_TRUE(f.voucher().isOpen());
    EXPECT_EQ(f.voucher().lines()->rowCount(), 2);
    // The footer adds up the debit column of the voucher as opened, 50 and 0, and shows it with
    // two decimals.
    EXPECT_EQ(f.DBGridEh1->footerText(f.DBGridEh1->columnOfField(QStringLiteral("JFJE"))), QStringLiteral("50.00"));
    EXPECT_FALSE(f.tv_mb) << "no template tree";
    f.DBComboBox_PZZ->setCurrentText(QString());
    // The same missing word is reported here with other wording than in the window opened from the
    // menu, so the two texts must be kept apart.
    dialogs->expectMessage(QStringLiteral("还没有填写[凭证字]呢！"), ui::Button::Ok);
    EXPECT_FALSE(f.SaveBill(false));
    f.DBComboBox_PZZ->setCurrentText(QStringLiteral("转"));
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    f.btOKClick();
    // An audited voucher can't be deleted. The audit has to be withdrawn first, and only then does
    // the delete button lead to the question.
    dialogs->expectMessage(QStringLiteral("该记帐凭证已审核通过，不能删除！"), ui::Button::Ok);
    f.tbDelete->click();
    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    f.btNotOKClick();
    // The two boxes are queued in the order they appear: the question has to be answered with yes
    // before the success message can follow.
    dialogs->expectMessage(QStringLiteral("您确信要删除该记帐凭证吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("删除成功！"), ui::Button::Ok);
    f.tbDelete->click();
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where ID='FA1'")).toInt(), 0);
    // A new voucher nobody typed in closes without a question.
    f.tbADDClick();
    d->close();
}

TEST_P(Windows, ClosingDialogClosesAndCancels)
{
    // Without a last argument the helper makes an audited voucher. Its income of 80 is what the
    // closing has to transfer.
    voucher(QStringLiteral("V1"), QDate(2024, 3, 5), {{"1001", "", "", "1001", 80, 0}, {"5001", "", "", "5001", 0, 80}});
    ScopedScriptedDialogs dialogs;
    TFormZW_JZ d;
    EXPECT_EQ(d.Edit_ZY->text(), QStringLiteral("结转3月份损益"));
    // The closing voucher is proposed for the last day of the current period, March.
    EXPECT_EQ(d.DateTimePicker1->date(), QDate(2024, 3, 31));
    dialogs->expectMessage(QStringLiteral("您确信要结转本期损益吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("结转损益成功！"), ui::Button::Ok);
    d.BitBtn1Click();
    // Closing March moves the period on in the options held in memory, and the dialog's box
    // follows without being opened again.
    EXPECT_EQ(dm->Options.CurrentMonth, 4);
    EXPECT_EQ(d.Edit_QJ->text(), QStringLiteral("4"));
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JZ'")).toInt(), 1);
    // Another back office moved the period meanwhile.
    c->exec(QStringLiteral("update GG_XTBL set DQYF=5"));
    dialogs->expectMessage(QStringLiteral("您确信要结转本期损益吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("结转损益失败！"), ui::Button::Ok);
    d.BitBtn1Click();
    // The scripted text covers just the failure itself. The reason is looked for in the full text
    // of the box shown last.
    EXPECT_TRUE(dialogs->shown().back().text.contains(texts::periodChanged()));
    // The stored period is put back to match the options, so that the cancellation below is not
    // refused for the same reason.
    c->exec(QStringLiteral("update GG_XTBL set DQYF=4"));
    dialogs->expectMessage(QStringLiteral("您确信要取消上期结转损益吗?"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("取消上期损益结转成功！"), ui::Button::Ok);
    d.BitBtn2Click();
    // Cancelling is the exact reverse: the period returns to March and the closing voucher is
    // removed.
    EXPECT_EQ(dm->Options.CurrentMonth, 3);
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JZ'")).toInt(), 0);
    // Not enabled: both buttons off.
    dm->Options.AccountSetEnabled = false;
    TFormZW_JZ off;
    EXPECT_FALSE(off.BitBtn1->isEnabled());
    EXPECT_FALSE(off.BitBtn2->isEnabled());
}

TEST_P(Windows, LedgersAndStatementsRunFromTheirMenus)
{
    // The figures for all the windows below: 1000 on each side at the start of the year, then 200
    // on credit to a partner. Balances therefore reach 1200, and the profit is 200.
    opening(2024, {{"1001", "1001", "借", 1000, 0}, {"3001", "3001", "贷", 0, 1000}});
    voucher(QStringLiteral("V1"), QDate(2024, 3, 2), {{"1122", "11221010001", "", "11221010001", 200, 0, "1010001"}, {"5001", "", "", "5001", 0, 200}});
    ScopedScriptedDialogs dialogs;
    auto *zz = rtest::openMenuWindow<TFormZW_ZZ>("ZW_ZZ");
    ASSERT_TRUE(zz);
    EXPECT_EQ(zz->DateTimePicker1->date(), QDate(2024, 3, 1));
    // No account has been chosen yet, so the first run must ask for one and stop there.
    dialogs->expectMessage(texts::chooseAccount(), ui::Button::Ok);
    zz->tbHZClick();
    ASSERT_TRUE(zz->tv_km->selectCode(QStringLiteral("1122")));
    // Asks for the account's item, answered with the fixture's partner. The next run is thereby
    // narrowed to that partner, and its name is added to the account's.
    zz->tbFzhsClick();
    zz->tbHZClick();
    EXPECT_EQ(zz->accountName(), QStringLiteral("应收账款 - 华丰食品有限公司"));
    EXPECT_EQ(zz->Label_KM->text(), QStringLiteral("会计科目：应收账款 - 华丰食品有限公司"));
    EXPECT_DOUBLE_EQ(zz->shown().value(zz->shown().rowCount() - 1, QStringLiteral("YE")).toDouble(), 200);
    // The start moves to December 2023 while the end stays in 2024. A ledger can't run across two
    // years, so this is refused.
    zz->DateTimePicker1->setDate(QDate(2023, 12, 1));
    dialogs->expectMessage(texts::acrossYears(), ui::Button::Ok);
    zz->tbHZClick();
    close(zz);

    // The same class serves this menu entry too. Only the entry decides whether it shows the
    // detail, which is why isDetail is checked first.
    auto *mxz = rtest::openMenuWindow<TFormZW_ZZ>("ZW_MXZ");
    ASSERT_TRUE(mxz);
    EXPECT_TRUE(mxz->isDetail());
    mxz->tv_km->selectCode(QStringLiteral("5001"));
    mxz->tbHZClick();
    // V1 is in the second row, as the detail ledger has one row ahead of the first voucher.
    EXPECT_EQ(mxz->shown().value(1, QStringLiteral("PZH")).toString(), QStringLiteral("V1"));
    close(mxz);

    auto *yeb = rtest::openMenuWindow<TFormZW_KMYEB>("ZW_KMYEB");
    ASSERT_TRUE(yeb);
    yeb->tbHZClick();
    // Taken before anything is selected, as the number of rows that the narrowed list must stay
    // below.
    const int all = yeb->shown().rowCount();
    EXPECT_GT(all, 20);
    yeb->tv_km->selectCode(QStringLiteral("2"));
    EXPECT_LT(yeb->shown().rowCount(), all) << "the class node narrows without a new run";
    for (int r = 0; r < yeb->shown().rowCount(); ++r)
        EXPECT_TRUE(yeb->shown().value(r, QStringLiteral("KMBM")).toString().startsWith(QLatin1Char('2')));
    close(yeb);

    auto *tb = rtest::openMenuWindow<TFormZW_KMSSPHB>("ZW_KMSSPHB");
    ASSERT_TRUE(tb);
    tb->tbHZClick();
    const int last = tb->shown().rowCount() - 1;
    // The total comes last, under the code 99999. Both sides must agree: 1000 from the opening and
    // 200 from the voucher.
    EXPECT_EQ(tb->shown().value(last, QStringLiteral("KMBM")).toString(), QStringLiteral("99999"));
    EXPECT_DOUBLE_EQ(tb->shown().value(last, QStringLiteral("QMJFYE")).toDouble(), 1200);
    EXPECT_DOUBLE_EQ(tb->shown().value(last, QStringLiteral("QMDFYE")).toDouble(), 1200);
    close(tb);

    auto *lrb = rtest::openMenuWindow<TFormZW_LRB>("ZW_LRB");
    ASSERT_TRUE(lrb);
    lrb->tbHZClick();
    // Income of 200 with no costs booked against it leaves a net profit of 200.
    EXPECT_DOUBLE_EQ(lrb->shown().value(15, QStringLiteral("BQ")).toDouble(), 200) << "净利润";
    close(lrb);

    auto *zcfzb = rtest::openMenuWindow<TFormZW_ZCFZB>("ZW_ZCFZB");
    ASSERT_TRUE(zcfzb);
    zcfzb->DateTimePicker1->setDate(QDate(2024, 3, 31));
    zcfzb->tbHZClick();
    const int totals = zcfzb->shown().rowCount() - 1;
    // Assets at the end of March are 1000 in cash and 200 owed by the partner. At the start of the
    // year there was only the cash, so that column shows 1000.
    EXPECT_DOUBLE_EQ(zcfzb->shown().value(totals, QStringLiteral("YE1")).toDouble(), 1200);
    EXPECT_DOUBLE_EQ(zcfzb->shown().value(totals, QStringLiteral("NC1")).toDouble(), 1000);
    close(zcfzb);
}

TEST_P(Windows, DefinitionsRefuseBadFormulasAndSave)
{
    ScopedScriptedDialogs dialogs;
    TFormZW_ZCFZB_DY d(*c);
    // Row 6 is the seventh line: rows count from 0, while the message and the table's ID count
    // from 1. The formula ends in an operator with nothing after it.
    d.rows().setValue(6, QStringLiteral("GS2"), QStringLiteral("H51+"));
    dialogs->expectMessage(QStringLiteral("第7行[应交税费]的计算公式[H51+]不正确"), ui::Button::Ok);
    EXPECT_FALSE(d.tbSaveClick());
    // An empty formula is allowed, so clearing it is enough for the save to go through.
    d.rows().setValue(6, QStringLiteral("GS2"), QString());
    // The leading spaces indent the caption in the statement and must be stored as they are, not
    // trimmed.
    d.rows().setValue(6, QStringLiteral("KMMC2"), QStringLiteral("    应交税金"));
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    EXPECT_TRUE(d.tbSaveClick());
    EXPECT_EQ(c->scalar(QStringLiteral("select KMMC2 from GG_ZCFZB where ID=7")).toString(), QStringLiteral("    应交税金"));
    c->exec(QStringLiteral("update GG_ZCFZB set KMMC2='    应交税费' where ID=7"));

    TFormZW_LRB_DY p(*c);
    p.rows().setValue(0, QStringLiteral("YSF"), QStringLiteral("+"));
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    EXPECT_TRUE(p.tbSaveClick());
}

TEST_P(Windows, VoucherQueryFiltersByWordAndState)
{
    // Each voucher differs in one respect that a filter can catch: Q1 is audited, Q2 is not and
    // gets the word 收, and Q3 is dated in April, outside the range.
    voucher(QStringLiteral("Q1"), QDate(2024, 3, 2), {{"1001", "", "", "1001", 1, 0}, {"5001", "", "", "5001", 0, 1}});
    voucher(QStringLiteral("Q2"), QDate(2024, 3, 3), {{"1001", "", "", "1001", 1, 0}, {"5001", "", "", "5001", 0, 1}}, false);
    c->exec(QStringLiteral("update JZPZ_ZB set PZZ='收' where ID='Q2'"));
    voucher(QStringLiteral("Q3"), QDate(2024, 4, 3), {{"1001", "", "", "1001", 1, 0}, {"5001", "", "", "5001", 0, 1}});
    ScopedScriptedDialogs dialogs;
    auto *q = rtest::openMenuWindow<TFormZW_JzpzQuery>("ZW_PZCX");
    ASSERT_TRUE(q);
    q->DateTimePicker1->setDate(QDate(2024, 3, 1));
    q->DateTimePicker2->setDate(QDate(2024, 3, 31));
    q->tbHZClick();
    EXPECT_EQ(q->shown().rowCount(), 2);
    q->ComboBox_PZZ->setCurrentText(QStringLiteral("收"));
    q->tbHZClick();
    ASSERT_EQ(q->shown().rowCount(), 1);
    EXPECT_EQ(q->shown().value(0, QStringLiteral("ID")).toString(), QStringLiteral("Q2"));
    // The filters add up, so the word has to be cleared first. Left at 收 it would keep only Q2,
    // which is not audited, and the list would be empty.
    q->ComboBox_PZZ->setCurrentText(QString());
    q->RadioAudited->setChecked(true);
    q->tbHZClick();
    ASSERT_EQ(q->shown().rowCount(), 1);
    EXPECT_EQ(q->shown().value(0, QStringLiteral("ID")).toString(), QStringLiteral("Q1"));
    // Read from the grid and not from the rows, because the date's display format is what is being
    // checked.
    EXPECT_EQ(q->DBGridEh1->model()->index(0, q->DBGridEh1->columnOfField(QStringLiteral("RQ"))).data().toString(),
              QStringLiteral("2024/03/02"));
    close(q);
}

// Each test runs on both kinds of database, and the kind becomes part of its name so that a
// failure shows which one it concerns.
INSTANTIATE_TEST_SUITE_P(Kinds, Windows, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
