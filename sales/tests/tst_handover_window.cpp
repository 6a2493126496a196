// The handover window on both kinds: the shift's figures shown, the
// refusals before anything is written, the confirmation stamping the
// counted bills and moving the float, and the login going over to the
// receiver when the window closes; the shift document list of the operator.
#include "sales/XS_JBDForm.h"
#include "sales/XS_ShiftReportForms.h"
#include "TicketFixture.h"
#include "core/DMForm.h"
#include "platform/ui/DataGrid.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestDb.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Drives the handover window and the shift document list against a database on each kind and reads
// the outcome back by SQL. SetUp empties the shift tables, gives two employees known floats and
// signs 张三 in on dm, which the handover window receives. The bills are written with sale() before
// a window is built, since its figures are checked straight after construction. Answers to the
// window's boxes are queued before the call that raises them. The login in dm is shared state:
// closing the window after a handover changes it.
class HandoverWindowTest : public TicketFixture<HandoverWindowTest> {
protected:
    void SetUp() override
    {
        TicketFixture<HandoverWindowTest>::SetUp();
        // A skip raised in the base SetUp leaves only that function, so control still comes back
        // here; without this return the statements below would run for a skipped test.
        if (IsSkipped())
            return;
        // The tests count and read whole tables, such as count(*) on JBD_ZB, so rows left in them
        // would change the results.
        for (const char *t : {"JBD_ZB", "JBD_MX", "CZD_ZB", "CZD_JS", "GG_LOG"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // The cashier's 100 is part of the 600 expected in the drawer. The receiver starts at 0,
        // so the 50 found there later can only come from the handover.
        c->exec(QStringLiteral("update BM_YG set CSJE=100 where BM='0007'"));
        c->exec(QStringLiteral("update BM_YG set CSJE=0 where BM='0101'"));
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("zhang");
        dm->Login.OperatorName = QStringLiteral("张三");
        dm->Login.OperatorCode = QStringLiteral("0007");
        dm->Login.OperatorDept = QStringLiteral("01");
        dm->Login.ServerDate = QDate(2026, 5, 4);
        dm->Login.ZTNo = QStringLiteral("1");
        dm->Rights.BillRights = QStringLiteral("'XSD4'");
        dm->Rights.MenuRights = QStringLiteral("'QT_XSMX'");
    }
    // Writes one bill and splits its total over two payment rows: 300 and 80 give a bill of 380
    // with 300 in cash and 80 on the card. The card row is written even when the amount is 0. A
    // null jbd is stored as SQL NULL, which leaves the bill open for the next handover.
    void sale(const char *id, const char *auditor, const char *jbd, double cash, double card)
    {
        c->exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,SHR,ZDR,SH,ZJE,YJS,XJS,EJS,WJS,TJE,ZZK,ID_JBD) "
                               "values(?,'2026-05-04 10:00:00','01',?,?,'T',?,?,?,?,0,0,0,?)"),
                {QString::fromLatin1(id), QString::fromUtf8(auditor), QString::fromUtf8(auditor), cash + card, cash + card,
                 cash + card, cash + card, jbd ? QVariant(QString::fromLatin1(jbd)) : QVariant()});
        c->exec(QStringLiteral("insert into XSD_JS(ID,XH,BM,MC,LX,JSJE) values(?,1,'1','现金',0,?)"),
                {QString::fromLatin1(id), cash});
        c->exec(QStringLiteral("insert into XSD_JS(ID,XH,BM,MC,LX,JSJE) values(?,2,'3','储值卡',2,?)"),
                {QString::fromLatin1(id), card});
    }
    QString text(const QString &sql) { return c->scalar(sql).toString(); }
    double value(const QString &sql) { return c->scalar(sql).toDouble(); }
    static void choose(QComboBox *box, const QString &code)
    {
        box->setCurrentIndex(box->findData(code));
        // Qt emits activated only for a user's pick, not for setCurrentIndex, so the signal is
        // sent by hand. A code missing from the box gives index -1 and clears the selection.
        emit box->activated(box->currentIndex());
    }

    // Declared before dm so that it is destroyed after it: the data module works in this
    // directory.
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

TEST_P(HandoverWindowTest, TheReceiverTakesOverTheCountedBillsAndTheFloat)
{
    sale("S-1", "张三", nullptr, 300, 80);
    sale("S-2", "张三", nullptr, 200, 0);
    sale("S-8", "店长王", nullptr, 999, 0); // another auditor
    sale("S-7", "张三", "OLD", 999, 0);    // handed over before
    ScopedScriptedDialogs dialogs;
    sales::TFormXS_JBD w(*dm, QStringLiteral("后台"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("交接班单-张三"));
    EXPECT_EQ(w.Edit_CSJE->text(), QStringLiteral("100.00"));
    EXPECT_TRUE(w.Edit_CSJE->isReadOnly());
    // Cash of S-1 and S-2 only, 300 + 200; the 80 paid by card is left out, and so are both 999
    // bills.
    EXPECT_EQ(w.Edit_YYJE->text(), QStringLiteral("500.00"));
    // The float plus the cash taken: 100 + 500.
    EXPECT_EQ(w.Edit_QXJE->text(), QStringLiteral("600.00"));
    EXPECT_EQ(w.GridKinds->item(0, 1)->text(), QStringLiteral("2"));
    ASSERT_EQ(w.GridMethods->rowCount(), 3); // cash, card, the totals row
    // All methods together, 500 cash + 80 card.
    EXPECT_EQ(w.GridMethods->item(2, 2)->text(), QStringLiteral("580.00"));
    // The cashier is no candidate; refusals write nothing.
    EXPECT_EQ(w.ComboBox_GBR->findData(QStringLiteral("0007")), -1);
    // The refusals come one by one: no receiver, then a wrong password, then a declined
    // confirmation. Each attempt corrects only the previous cause, so the next check is reached.
    dialogs->expectMessage(QStringLiteral("请先填写[接班人]！"), ui::Button::Ok);
    EXPECT_FALSE(w.btJBClick());
    choose(w.ComboBox_GBR, QStringLiteral("0101"));
    EXPECT_EQ(w.Edit_GBR->text(), QStringLiteral("店长王"));
    w.Edit_MM->setText(QStringLiteral("wrong"));
    dialogs->expectMessage(QStringLiteral("[密码]错,请重新填写!"), ui::Button::Ok);
    EXPECT_FALSE(w.btJBClick());
    w.Edit_MM->setText(QStringLiteral("pw1"));
    dialogs->expectMessage(QStringLiteral("您确信要交班吗？"), ui::Button::No);
    EXPECT_FALSE(w.btJBClick());
    EXPECT_EQ(value(QStringLiteral("select count(*) from JBD_ZB")), 0);

    // The amount left for the next shift. It becomes the receiver's float while the cashier's
    // drops to 0; the 600 stored in QXJE is not reduced by it.
    w.Edit_BBYE->setText(QStringLiteral("50"));
    dialogs->expectMessage(QStringLiteral("您确信要交班吗？"), ui::Button::Yes);
    dialogs->expectMessage(QStringLiteral("交(接)班成功！"), ui::Button::Ok);
    ASSERT_TRUE(w.btJBClick());
    const QString number = w.handedOver();
    EXPECT_FALSE(w.btJB->isEnabled());
    EXPECT_TRUE(w.btPrint->isEnabled());
    EXPECT_EQ(text(QStringLiteral("select ID_JBD from XSD_ZB where ID='S-1'")), number);
    EXPECT_EQ(text(QStringLiteral("select ID_JBD from XSD_ZB where ID='S-2'")), number);
    EXPECT_TRUE(text(QStringLiteral("select ID_JBD from XSD_ZB where ID='S-8'")).isEmpty());
    EXPECT_EQ(text(QStringLiteral("select ID_JBD from XSD_ZB where ID='S-7'")), QStringLiteral("OLD"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select CSJE from BM_YG where BM='0007'")), 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select CSJE from BM_YG where BM='0101'")), 50);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select QXJE from JBD_ZB")), 600);
    EXPECT_EQ(text(QStringLiteral("select GBR from JBD_ZB")), QStringLiteral("店长王"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select SL1 from JBD_ZB")), 2);
    // One row for each payment method; the grid's totals row is not stored.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select count(*) from JBD_MX")), 2);

    // Closing hands the program over to the receiver.
    w.done(QDialog::Rejected);
    // The window was closed with Rejected, yet it reports Accepted because a handover took place.
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(dm->Login.OperatorCode, QStringLiteral("0101"));
    EXPECT_EQ(dm->Login.OperatorName, QStringLiteral("店长王"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from GG_LOG where CONTENT like '%接班%'")), 1);
    dialogs->verifyAllConsumed();
}

TEST_P(HandoverWindowTest, TheDocumentListShowsTheOperatorsOpenShift)
{
    sale("S-1", "张三", nullptr, 30, 0);
    sale("S-2", "店长王", nullptr, 40, 0);
    sale("S-3", "张三", "OLD", 50, 0);
    sales::TFormXS202 w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("单据明细表-张三"));
    w.tbHZClick();
    ASSERT_EQ(w.table().rowCount(), 1);
    // S-2 has another auditor and S-3 already carries a handover number, so one bill remains.
    EXPECT_EQ(w.table().value(0, QStringLiteral("ID")).toString(), QStringLiteral("S-1"));
    w.RBRecharges->setChecked(true);
    // The bill rows are gone as soon as the choice changes, before tbHZClick runs again.
    EXPECT_EQ(w.table().rowCount(), 0);
    w.tbHZClick();
    EXPECT_EQ(w.table().rowCount(), 0);
}

// Every TEST_P above runs once per kind, so the SQL written in it must be valid on both SQLite and
// PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Kinds, HandoverWindowTest, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
