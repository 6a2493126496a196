// The stock document windows as an operator drives them: goods entry by
// barcode, cell and picker, the counter split's answer to the sale, the
// stocktake's search mode and its export of the selected lines, the
// transfer's confirmation state and the cost adjustment's listing.
#include "StockDocFixture.h"
#include "core/StockServices.h"
#include "stock/KC_BSDForm.h"
#include "stock/KC_CLDForm.h"
#include "stock/KC_CLD_POSForm.h"
#include "stock/KC_DBDForm.h"
#include "stock/KC_DRQRService.h"
#include "stock/KC_PDDForm.h"
#include "stock/KC_PdzbbForm.h"
#include "stock/KC_TZDForm.h"
#include "stock/StockBills.h"
#include "testing/InstalledEntry.h"
#include "testing/KeyPress.h"

#include <QComboBox>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>

using rtest::Installed;
using namespace stock;

namespace {

// Each test here runs against one database kind, given as the gtest parameter. The fixture adds
// the bill rights the windows ask for and two helpers that stand in for an operator's typing and
// scanning.
class StockDocumentWindows : public StockDocFixture<StockDocumentWindows> {
protected:
    void SetUp() override
    {
        StockDocFixture<StockDocumentWindows>::SetUp();
        // A fatal failure or a skip in the base SetUp ends just that function, so it has to be
        // looked at here before the session is touched.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Builds one quoted, comma separated list: seven kinds times the digits 1 to 7 make 49
        // entries, 'BSD1' up to 'TZD7'. A window of another kind would need its letters added
        // here.
        QStringList rights;
        for (const char *kind : {"BSD", "BYD", "CLD", "TJD", "DBD", "PDD", "TZD"})
            for (int digit = 1; digit <= 7; ++digit)
                rights << QStringLiteral("'%1%2'").arg(QLatin1String(kind)).arg(digit);
        session.rights.BillRights = rights.join(QLatin1Char(','));
    }
    // Writes through the grid's model with the edit role, the way a cell editor commits, so the
    // window's handling of a typed cell runs. Setting the dataset directly would bypass it. The
    // row is a dataset row; viewRow turns it into the grid's own row.
    static void typeInto(ui::DataGrid &grid, int row, const char *field, const QVariant &v)
    {
        QAbstractItemModel *m = grid.model();
        m->setData(m->index(grid.viewRow(row), grid.columnOfField(QString::fromLatin1(field))), v, Qt::EditRole);
    }
    // Calls the handler directly, so no focus or key event is involved; the real Enter key is
    // covered by the sheet test at the end.
    static void scan(business::TFormDocument &w, const QString &text)
    {
        w.Edit_TM->setText(text);
        w.barcodeEntered();
    }
};

TEST_P(StockDocumentWindows, LossWindowTakesScansCodesAndReasons)
{
    // The figures are quantity, amount and average price, in the order stock() gives them back.
    setStock("01", "G1", 10, 100, 10);
    TFormKC_BSD w(nullptr, &session);
    w.tbADDClick();
    // With this box ticked a repeated barcode raises the quantity of its line, which is why two
    // scans leave one line with 2.
    w.CheckBox_AddUp->setChecked(true);
    db::Dataset &l = *w.bill().lines();
    scan(w, QStringLiteral("6901000000011"));
    scan(w, QStringLiteral("6901000000011"));
    ASSERT_EQ(l.rowCount(), 1) << "the repeated scan adds up";
    EXPECT_DOUBLE_EQ(l.value(0, "SL").toDouble(), 2);
    // A plus sign sets the quantity, it does not add to it: the line goes from 2 to 3 and the
    // amount to 3 x 10 = 30. Adding would have given 5 and 50.
    scan(w, QStringLiteral("+3"));
    EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 30);
    // A bare number is taken as the price of the line: 3 x 2.5 = 7.5, and the header total follows
    // the line.
    scan(w, QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(l.value(0, "DJ").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 7.5);
    EXPECT_DOUBLE_EQ(w.bill().headerValue(QStringLiteral("ZJE")).toDouble(), 7.5);
    // G2 has no stock here, which is said; a typed code matching nothing
    // leaves the line.
    dialogs->expectMessage(QStringLiteral("[毛巾]在部门[总店]中没有库存！"), QStringLiteral("提示："), ui::Button::Ok);
    scan(w, QStringLiteral("6901000000028"));
    dialogs->expectMessage(texts::noGoods(), QStringLiteral("提示："), ui::Button::Ok);
    // The refused code must not stay in the cell: the line goes back to G1 and no second line
    // appears.
    typeInto(*w.DBGridEh1, 0, "SPBM", QStringLiteral("ZZZ"));
    EXPECT_EQ(l.rowCount(), 1);
    EXPECT_EQ(l.value(0, "SPBM").toString(), QStringLiteral("G1"));
    // Two reasons match: the picker decides; the next line starts with it.
    QString filter;
    // Replaces the code picker for as long as pick lives, here to the end of the test. The lambda
    // writes to filter by reference, so filter has to be declared first.
    Installed pick(core::entryPoints().chooseCode, [&](const QString &, const QString &f, const QString &table) {
        filter = f;
        EXPECT_EQ(table, QStringLiteral("BM_BSYY"));
        return core::Picked{core::Outcome::Ok, QStringLiteral("03"), QStringLiteral("破损严重"), QString()};
    });
    // The typed text reaches the picker as its filter, and the cell takes the picked name, not the
    // code 03.
    typeInto(*w.DBGridEh1, 0, "BSYY", QStringLiteral("破损"));
    EXPECT_EQ(filter, QStringLiteral("破损"));
    EXPECT_EQ(l.value(0, "BSYY").toString(), QStringLiteral("破损严重"));
    // GQ fits one reason, so it is filled in without asking. Had the picker been asked again, the
    // cell would read 破损严重.
    typeInto(*w.DBGridEh1, 0, "BSYY", QStringLiteral("GQ"));
    EXPECT_EQ(l.value(0, "BSYY").toString(), QStringLiteral("过期变质"));
    ASSERT_TRUE(w.insertLine());
    EXPECT_EQ(l.value(1, "BSYY").toString(), QStringLiteral("过期变质"));
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    // The bill goes to the audit without a separate save, and the second line, which holds a
    // reason but no goods, does not stop it.
    ASSERT_TRUE(w.AuditBill(1));
    // 10 - 3 = 7 pieces and 100 - 7.5 = 92.5 in value; the new average 92.5 / 7 is rounded to
    // 13.21. The loss leaves at the typed price, not at the cost of 10.
    EXPECT_EQ(stock("01", "G1"), (std::array<double, 3>{7, 92.5, 13.21}));
    dialogs->verifyAllConsumed();
}

TEST_P(StockDocumentWindows, LossBillTakesItsHotKeysBeforeTheFocusedControl)
{
    // Two unaudited bills a day apart, so that a step back from L2 has one place to go and shows
    // in both the number and the date.
    c->exec(QStringLiteral("insert into BSD_ZB(ID,RQ,BMBM,BMMC,JBRBM,JBRMC,ZDR,SH) values"
                           "('L1','2026-05-01 00:00:00','01','总店','0007','张三','张三','F'),"
                           "('L2','2026-05-02 00:00:00','01','总店','0007','张三','张三','F')"));
    c->exec(QStringLiteral("insert into BSD_MX(ID,XH,SPBM,SPMC,SL,DJ,JE) values('L1',1,'G1','整箱可乐',1,10,10),"
                           "('L2',1,'G1','整箱可乐',2,10,20),('L2',2,'G2','毛巾',1,6,6)"));
    TFormKC_BSD w(nullptr, &session);
    // Leaving the number field is what opens a bill; setting the text alone does not, so the two
    // calls go together throughout these tests.
    w.Edit_ID->setText(QStringLiteral("L2"));
    w.Edit_IDExit();
    ASSERT_TRUE(w.bill().isOpen());

    // Ctrl+Up in the date box steps to the bill before; the box keeps that
    // bill's date instead of moving its year (this kind keeps the key).
    ASSERT_TRUE(rtest::focusOn(w.DateTimePicker1));
    // With the year section current, an Up that reached the date box would raise the year. The
    // date of L1 afterwards shows that the window took the key first.
    w.DateTimePicker1->setCurrentSection(QDateTimeEdit::YearSection);
    rtest::pressOnFocus(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w.Edit_ID->text(), QStringLiteral("L1"));
    EXPECT_EQ(w.DateTimePicker1->date(), QDate(2026, 5, 1));

    // Ctrl+Up on line 2 of the grid: the step at the first press.
    w.Edit_ID->setText(QStringLiteral("L2"));
    w.Edit_IDExit();
    ASSERT_TRUE(rtest::focusOn(w.DBGridEh1));
    // The second row is made current because there an Up handled by the grid would just move to
    // the first row and leave the bill open.
    w.DBGridEh1->setCurrentIndex(w.DBGridEh1->model()->index(1, 1));
    rtest::pressOnFocus(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w.Edit_ID->text(), QStringLiteral("L1"));

    // In a quantity cell being typed into: the step, and the cell's text
    // untouched by the key.
    w.Edit_ID->setText(QStringLiteral("L2"));
    w.Edit_IDExit();
    // An open cell editor is a widget of its own with the focus, so the key has to be caught
    // before that editor as well.
    QWidget *editor = rtest::editCell(*w.DBGridEh1, w.DBGridEh1->model()->index(
                                                       w.DBGridEh1->viewRow(1), w.DBGridEh1->columnOfField(QStringLiteral("SL"))));
    ASSERT_NE(editor, nullptr);
    rtest::pressOnFocus(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w.Edit_ID->text(), QStringLiteral("L1"));
    // The first line of L1 holds 1 and that of L2 holds 2, so the value also tells which bill's
    // lines are loaded.
    EXPECT_DOUBLE_EQ(w.bill().lines()->value(0, "SL").toDouble(), 1) << "the stepped-to bill as stored";

    // F11 (the note) pressed in the barcode field moves the focus there.
    ASSERT_TRUE(rtest::focusOn(w.Edit_TM));
    rtest::pressOnFocus(Qt::Key_F11);
    EXPECT_EQ(QApplication::focusWidget(), w.DBEdit_BZ);
    EXPECT_TRUE(w.Edit_TM->text().isEmpty());
}

// A department nobody works in, with the staff lists limited to the bill's
// department: the stocktake's save refused for its 经办人 says why, and
// goes through once the department has staff.
TEST_P(StockDocumentWindows, AStocktakeWithNobodyToChooseAsHandlerSaysWhy)
{
    c->exec(QStringLiteral("insert into BM_BM(BM,MC,FL,CC,LX,QY_FLAG) values('03','仓库','*',0,'自营','T')"));
    // The rights are a list of quoted codes, so the new one is appended with its own comma.
    // Without it department 03 would lie outside the operator's rights.
    session.rights.DeptRights += QStringLiteral(",'03'");
    session.options.LimitStaffByDept = true;
    TFormKC_PDD w(nullptr, &session);
    w.tbADDClick();
    QComboBox &dept = *w.DBLookupComboboxEh_BM;
    dept.setCurrentIndex(dept.findData(QStringLiteral("03")));
    // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the test has
    // to emit it for the window to react to the new department.
    emit dept.activated(dept.currentIndex());
    dialogs->expectMessage(QStringLiteral("请先填写[经办人]！\n\n部门[仓库]中没有员工：请先在[基础资料->员工资料]中为该部门添加员工"),
                           ui::Button::Ok);
    EXPECT_FALSE(w.SaveBill(false));
    // Staff added: the list offers them, no reason is added to a plain refusal.
    c->exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('0301','王五','03','T')"));
    // The index is the same as before; it is the repeated signal that makes the window read the
    // staff again after the insert behind its back.
    dept.setCurrentIndex(dept.findData(QStringLiteral("03")));
    emit dept.activated(dept.currentIndex());
    // The new person is offered but not chosen, so the save is still refused, this time without
    // the hint about missing staff.
    ASSERT_GE(w.DBLookupComboboxEh_JBR->findData(QStringLiteral("0301")), 0);
    dialogs->expectMessage(QStringLiteral("请先填写[经办人]！"), ui::Button::Ok);
    EXPECT_FALSE(w.SaveBill(false));
    EXPECT_FALSE(dialogs->shown().back().text.contains(QStringLiteral("员工资料")));
    dialogs->verifyAllConsumed();
}

TEST_P(StockDocumentWindows, BillDateIsEmptyWhileNoBillIsOpen)
{
    TFormKC_CLD w(nullptr, &session);
    // A date edit holds some date even when it displays nothing, so the shown text is compared and
    // not date().
    EXPECT_EQ(w.DateTimePicker1->text().trimmed(), QString());
    w.tbADDClick();
    EXPECT_EQ(w.DateTimePicker1->date(), session.login.ServerDate);
    EXPECT_NE(w.DateTimePicker1->text().trimmed(), QString());
    // The answers are queued in the order the boxes come up: first the question, then the report
    // of success.
    dialogs->expectMessage(business::texts::confirmDelete(), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("删除成功！"), ui::Button::Ok);
    w.tbDeleteClick();
    ASSERT_FALSE(w.bill().isOpen());
    EXPECT_EQ(w.DateTimePicker1->text().trimmed(), QString());
    dialogs->verifyAllConsumed();
}

TEST_P(StockDocumentWindows, CounterSplitHandsBackItsGoodsOnlyAfterAnAudit)
{
    setStock("01", "G1", 5, 50, 10);
    // Both datasets are filled in memory to play the sale the split is called from; no sale is
    // stored in the database.
    db::Dataset sale(*c, QStringLiteral("XSD_MX"), {QStringLiteral("ID"), QStringLiteral("XH")});
    sale.setColumns({QStringLiteral("ID"), QStringLiteral("XH"), QStringLiteral("SPBM")});
    sale.setValue(sale.appendRow(), "SPBM", QStringLiteral("G1"));
    db::Dataset head(*c, QStringLiteral("XSD_ZB"), {QStringLiteral("ID")});
    head.setColumns({QStringLiteral("ID"), QStringLiteral("BMBM")});
    head.setValue(head.appendRow(), "BMBM", QStringLiteral("0102")); // a section: its parent holds the stock
    QString number;
    {
        TFormKC_CLD_POS *form = nullptr;
        // The dialog owns the form, and form is just a pointer to it: it may be used while d
        // lives. That is why the bill number is copied out before the block ends.
        std::unique_ptr<QDialog> d(counterSplitDialog(nullptr, &form, &session));
        form->CreateForSaleLine(sale, 0, head);
        EXPECT_EQ(form->bill().headerValue(QStringLiteral("BMBM")).toString(), QStringLiteral("01"));
        // One line for each part the pack G1 is split into; the department comes from the
        // section's parent, not from 0102 itself.
        EXPECT_EQ(form->bill().lines()->rowCount(), 3);
        EXPECT_FALSE(form->DBGridEh1->gridColumn(form->DBGridEh1->columnOfField(QStringLiteral("JE"))).visible);
        dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
        // A successful audit fills the result and also closes the dialog as accepted. The sale can
        // therefore rely on the two going together.
        ASSERT_TRUE(form->AuditBill(1));
        EXPECT_EQ(form->result().packCode, QStringLiteral("G1"));
        EXPECT_EQ(form->result().partCode, QStringLiteral("P1"));
        EXPECT_EQ(d->result(), QDialog::Accepted);
        number = form->bill().number();
    }
    // One pack of G1 yields 12 pieces of P1.
    EXPECT_EQ(stock("01", "P1")[0], 12);
    {
        // Closed unaudited: the question, then nothing for the sale.
        TFormKC_CLD_POS *form = nullptr;
        std::unique_ptr<QDialog> d(counterSplitDialog(nullptr, &form, &session));
        form->CreateForSaleLine(sale, 0, head);
        dialogs->expectMessage(business::texts::unsavedClose(), ui::Button::Yes);
        d->reject();
        EXPECT_FALSE(form->result().split());
        EXPECT_EQ(d->result(), QDialog::Rejected);
    }
    {
        // An unaudit in the window stays open and hands back nothing.
        TFormKC_CLD_POS *form = nullptr;
        std::unique_ptr<QDialog> d(counterSplitDialog(nullptr, &form, &session));
        // Opens the split audited in the first block by its number, so that there is something to
        // take back.
        form->Edit_ID->setText(number);
        form->Edit_IDExit();
        dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
        ASSERT_TRUE(form->AuditBill(0));
        EXPECT_FALSE(form->result().split());
        EXPECT_NE(d->result(), QDialog::Accepted);
    }
    // The first split took one pack, the second was never posted and the unaudit returned the
    // first: 5 - 1 + 1 = 5.
    EXPECT_EQ(stock("01", "G1")[0], 5);
    dialogs->verifyAllConsumed();
}

TEST_P(StockDocumentWindows, StocktakeSearchesWithCountsAndExportsTheSelectedLinesKeepingTheOthers)
{
    setStock("01", "G1", 5, 50, 10);
    setStock("01", "G2", 2, 12, 6);
    TFormKC_PDD w(nullptr, &session);
    w.tbADDClick();
    // Makes one line for each stock row with the book quantity as the count, none of them selected
    // yet.
    w.btGenerate2Click();
    db::Dataset &l = *w.bill().lines();
    ASSERT_EQ(l.rowCount(), 2);
    // -1 is neither of the modes expected below, so a search that was not called cannot pass for
    // one.
    int mode = -1;
    Installed search(core::entryPoints().searchGoods, [&](db::Dataset &lines, int m, int &row) {
        mode = m;
        // The search window types a count into the line it found.
        if (m == 1) {
            // The callback changes the dataset without telling the window. The window has to
            // recalculate the reported row afterwards: selected, and (3 - 2) x 6 = 6.
            lines.setValue(1, "SPSL", 3);
            row = 1;
        }
        return core::Outcome::Ok;
    });
    w.handleHotKey(404);
    EXPECT_EQ(mode, 1) << "counts are typed in the search of an unaudited stocktake";
    EXPECT_EQ(l.value(1, "FLAG").toString(), QStringLiteral("T"));
    EXPECT_DOUBLE_EQ(l.value(1, "JE").toDouble(), 6);
    EXPECT_EQ(w.DBGridEh1->footerText(w.DBGridEh1->columnOfField(QStringLiteral("JE"))), QStringLiteral("6.00"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pdd.xlsx"));
    dialogs->expectFile(file);
    w.tbDCClick();
    EXPECT_EQ(l.rowCount(), 2) << "the export deletes no line";
    QProcess py;
    // The workbook is read by an independent library and its filled cells are printed as one line
    // of text. The test needs python3 with openpyxl on the machine.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import openpyxl\nws=openpyxl.load_workbook('%1').active\n"
                             "print(' '.join(str(c.value) for r in ws.iter_rows() for c in r if c.value is not None))")
                  .arg(file)});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QString cells = QString::fromUtf8(py.readAllStandardOutput());
    // This check also guards the next one: if the script failed, the output would be empty and the
    // absence of G1 would prove nothing.
    EXPECT_TRUE(cells.contains(QStringLiteral("G2"))) << cells.toStdString();
    EXPECT_FALSE(cells.contains(QStringLiteral("G1"))) << cells.toStdString();
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    ASSERT_TRUE(w.AuditBill(1));
    // It is the audit that drops the unselected G1 line; the counted 3 then becomes the stock of
    // G2.
    EXPECT_EQ(l.rowCount(), 1);
    EXPECT_EQ(stock("01", "G2")[0], 3);
    w.handleHotKey(404);
    // The same command on the audited bill opens the search in the mode without counts.
    EXPECT_EQ(mode, 0);
    dialogs->verifyAllConsumed();
}

TEST_P(StockDocumentWindows, TransferWindowShowsItsConfirmationAndRefusesTheUnauditWhileConfirmed)
{
    setStock("01", "G2", 10, 60, 6);
    session.options.TransferNeedsConfirm = true;
    TFormKC_DBD w(nullptr, &session);
    w.tbADDClick();
    EXPECT_TRUE(w.DBComboBox_JG->isEnabled());
    db::Dataset &h = w.bill().header();
    // The receiving department is written straight into the header, because this test is about the
    // confirmation and not the choice of department.
    h.setValue(0, "DRBMBM", QStringLiteral("02"));
    scan(w, QStringLiteral("6901000000028"));
    ASSERT_EQ(w.bill().lines()->value(0, "SPBM").toString(), QStringLiteral("G2"));
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    ASSERT_TRUE(w.AuditBill(1));
    EXPECT_EQ(w.lbMessage->text(), texts::unconfirmedLabel());
    // Confirms the transfer past the window, as another session would; the last argument is false
    // to confirm and true to cancel.
    ConfirmTransfer(session, w.bill().number(), false);
    const QString number = w.bill().number();
    // The window still holds the transfer from before the confirmation.
    dialogs->expectMessage(texts::confirmedNoUnaudit(), ui::Button::Ok);
    w.btNotOKClick();
    EXPECT_EQ(stored("DBD_ZB", number, "SH"), QStringLiteral("T"));
    EXPECT_EQ(w.lbMessage->text(), texts::confirmedLabel()) << "the refusal shows the confirmation it met";
    w.Edit_ID->setText(QString());
    w.Edit_ID->setText(number);
    // Read from the database again, the transfer shows as confirmed by its stored state, and the
    // unaudit is refused on this path as well.
    w.Edit_IDExit();
    EXPECT_EQ(w.lbMessage->text(), texts::confirmedLabel());
    dialogs->expectMessage(texts::confirmedNoUnaudit(), ui::Button::Ok);
    w.btNotOKClick();
    EXPECT_EQ(stored("DBD_ZB", number, "SH"), QStringLiteral("T"));
    // Without YJDB every transfer moves at cost.
    session.rights.OtherRights.clear();
    // A second window is needed: the price choice is already disabled when it is built, before any
    // bill is open.
    TFormKC_DBD plain(nullptr, &session);
    EXPECT_FALSE(plain.DBComboBox_JG->isEnabled());
    plain.tbADDClick();
    EXPECT_EQ(plain.bill().headerValue(QStringLiteral("SYJG")).toString(), QStringLiteral("成本价"));
    dialogs->verifyAllConsumed();
}

TEST_P(StockDocumentWindows, CostAdjustmentListsTheResidualsOfTheChosenDepartment)
{
    // A residual is an amount left on a stock row whose quantity is 0; it may be negative, as for
    // G2.
    setStock("01", "G1", 0, 12.5, 7);
    setStock("02", "G2", 0, -3, 7);
    TFormKC_TZD w(nullptr, &session);
    w.tbADDClick();
    db::Dataset &l = *w.bill().lines();
    ASSERT_EQ(l.rowCount(), 1) << "listed at once for the operator's department";
    EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 12.5);
    // The lines come from the listing alone, so both adding and deleting by hand are refused.
    EXPECT_FALSE(w.insertLine());
    EXPECT_FALSE(w.deleteLine());
    w.DBLookupComboboxEh_BM->setCurrentIndex(w.DBLookupComboboxEh_BM->findData(QStringLiteral("02")));
    emit w.DBLookupComboboxEh_BM->activated(w.DBLookupComboboxEh_BM->currentIndex());
    // Still one line: the listing for department 02 replaces the one for 01 instead of adding to
    // it.
    ASSERT_EQ(l.rowCount(), 1);
    EXPECT_EQ(l.value(0, "SPBM").toString(), QStringLiteral("G2"));
    EXPECT_TRUE(w.bill().headerValue(QStringLiteral("JBRBM")).toString().isEmpty()) << "the handler goes with the department";
    dialogs->verifyAllConsumed();
}

TEST_P(StockDocumentWindows, SheetTakesScansWithEnterAndTheQuantityFieldCorrectsTheLastOne)
{
    TFormKC_Pdzbb w(nullptr, QStringLiteral("总店"), QStringLiteral("01"), &session);
    // The window has to be shown for its fields to take the focus and the key events below.
    w.show();
    // Enter in the barcode field scans; it presses no button of the window
    // (a box asked here would fail the test).
    for (const char *code : {"6901000000011", "6901000000011", "6901000000028"}) {
        w.Edit_Codebar->setFocus();
        QTest::keyClicks(w.Edit_Codebar, QString::fromLatin1(code));
        QTest::keyClick(w.Edit_Codebar, Qt::Key_Return);
    }
    db::Dataset &rows = w.sheet().rows();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_DOUBLE_EQ(rows.value(0, "SPSL").toDouble(), 2);
    // The quantity field works on the row scanned last, here G2 in row 1. The number replaces its
    // scanned 1, and the G1 row keeps its 2.
    w.Edit_SLEnter();
    w.Edit_SL->setText(QStringLiteral("12"));
    ASSERT_TRUE(w.Edit_SLExit());
    EXPECT_DOUBLE_EQ(rows.value(1, "SPSL").toDouble(), 12) << "12 counted, not 13";
    EXPECT_DOUBLE_EQ(rows.value(0, "SPSL").toDouble(), 2);
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    w.tbSaveClick();
    // The stored rows add up to 2 + 12 = 14.
    EXPECT_EQ(c->scalar(QStringLiteral("select sum(SPSL) from PDD_FB where BMBM='01'")).toDouble(), 14);
    dialogs->verifyAllConsumed();
}

// Runs each test of the suite once on SQLite and once on PostgreSQL; a new kind is added here.
INSTANTIATE_TEST_SUITE_P(Kinds, StockDocumentWindows, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
