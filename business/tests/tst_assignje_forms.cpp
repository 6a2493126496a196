// The split dialogs over the caller's header and rows: closing without OK
// puts everything back, a barcode payment taken stays and is not charged twice.
#include "business/AssignJEForm.h"

#include "platform/db/Dataset.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace business;

namespace {

// Header and payment rows for one document, with their columns set by hand so that no table is
// read. A dialog changes both datasets in place and the tests read the outcome from them, so the
// object has to outlive every form built on it.
struct Documents {
    db::Connection connection; // never opened: the dialogs stay in memory
    // Declared after connection because members are initialised in declaration order and both
    // datasets are built on it.
    db::Dataset header{connection, QStringLiteral("XSD_ZB"), {QStringLiteral("ID")}};
    db::Dataset rows{connection, QStringLiteral("XSD_JS"), {QStringLiteral("ID"), QStringLiteral("XH")}};

    // The amount due goes into YJS and WJS alike, so the document starts with all of it open: with
    // 100, wjs() gives 100 until something is split. JSFSBM starts at "09", the several-methods
    // entry of methods(), which lets a test see when OK replaces it with a single method.
    explicit Documents(double yjs)
    {
        header.setColumns({"ID", "YJS", "ZJE", "SH", "JSFSBM", "JSFSMC", "SK", "ZL", "XJS", "EJS", "WJS", "ZY", "BMBM"});
        header.appendRow();
        header.setValue(0, "ID", "XS-1");
        header.setValue(0, "YJS", yjs);
        header.setValue(0, "WJS", yjs);
        header.setValue(0, "JSFSBM", "09");
        rows.setColumns({"ID", "XH", "BM", "MC", "LX", "JSJE", "SK", "ZL", "DXJF", "PH", "KM1BM", "KM2BM", "KM3BM",
                         "KMBM", "KMQC"});
    }
    // Reads the header itself, so a dialog's recount shows at once. It goes below zero when more
    // than the amount due is split: 120 typed against 100 gives -20.
    double wjs() const { return header.value(0, "WJS").toDouble(); }
};

// The order matters, because the tests address grid rows by number: over an empty split row 0 is
// cash, row 1 the stored-value card and row 2 Alipay. The "09" entry gets no row of its own, so
// four methods make three rows.
std::vector<PayMethod> methods()
{
    return {{"01", "现金", KindCash}, {"02", "储值卡", KindCard}, {"05", "支付宝", KindAlipay}, {"09", "多种", KindSeveral}};
}

// Sets the cell's text instead of sending keys; the dialog recounts on that change, so totals can
// be checked straight after the call. Column 2 takes the amount in both dialogs. The row must
// exist, as item() gives null for a cell without one.
void type(QTableWidget &grid, int row, const QString &text)
{
    grid.item(row, 2)->setText(text);
}

} // namespace

// The first half opens over a stored row of 30 with 70 open, overshoots, is refused at OK and
// closes: the row and the open amount must come back. The second half starts from no rows and
// accepts a split that one method covers alone.
TEST(AssignJEForms, ReturnSplitClosedWithoutOkPutsTheRowsBack)
{
    Documents d(100);
    const int kept = d.rows.appendRow();
    d.rows.setValue(kept, "BM", "02");
    d.rows.setValue(kept, "MC", "储值卡");
    d.rows.setValue(kept, "JSJE", 30.0);
    d.header.setValue(0, "XJS", 30.0);
    d.header.setValue(0, "WJS", 70.0);
    ScopedScriptedDialogs dialogs;
    // Queued before the click because the box is answered while the click is still running. The
    // 120 typed below exceeds the 100 due, which is what brings it up.
    dialogs->expectMessage(QStringLiteral("[结算金额]合计不能大于[应付]！"), ui::Button::Ok);
    {
        // The inner scope destroys the dialog before the rows are compared, so the checks see what
        // the caller is really left with.
        TFormAssignJE1 form(nullptr, d.header, d.rows, methods(), QStringLiteral("XTD_POS"), {});
        auto &grid = *form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
        type(grid, 0, QStringLiteral("120"));
        EXPECT_DOUBLE_EQ(d.wjs(), -20);
        form.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
        // A refused OK sets no result and leaves the dialog in use, so the reject() after it is
        // the close that restores the rows.
        EXPECT_EQ(form.result(), 0);
        form.reject();
    }
    ASSERT_EQ(d.rows.rowCount(), 1);
    EXPECT_DOUBLE_EQ(d.rows.value(0, "JSJE").toDouble(), 30);
    EXPECT_DOUBLE_EQ(d.wjs(), 70);

    // OK with one amount leaves that row alone, numbered 1, as the header method.
    d.rows.removeRow(0);
    TFormAssignJE1 form(nullptr, d.header, d.rows, methods(), QStringLiteral("XTD_POS"), {});
    auto &grid = *form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
    ASSERT_EQ(grid.rowCount(), 3);
    // Row 1 is the stored-value card and 100 covers the whole amount, so OK drops the two rows
    // without an amount and numbers the remaining one 1. The header still held 70 open from the
    // first half; it ends at 100 - 100 = 0.
    type(grid, 1, QStringLiteral("100"));
    form.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(form.result(), 1);
    ASSERT_EQ(d.rows.rowCount(), 1);
    EXPECT_EQ(d.rows.value(0, "XH").toInt(), 1);
    EXPECT_EQ(d.header.value(0, "JSFSBM").toString(), QStringLiteral("02"));
    EXPECT_DOUBLE_EQ(d.wjs(), 0);
    dialogs->verifyAllConsumed();
}

// Cash of 30 is typed, Alipay takes the rest through the payment program, and the dialog is closed
// without OK. The cash can be undone but the charge cannot, so only the charge may remain, and a
// second dialog over the same header must refuse to charge again.
TEST(AssignJEForms, ABarcodePaymentSurvivesClosingAndIsNotTakenTwice)
{
    QTemporaryDir home;
    // The script goes into the folder PaymentProgram derives from home, while the dialog is given
    // home itself in ctx.programFolder and has to arrive at the same place.
    const QString folder = PaymentProgram::folderUnder(home.path());
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile program(QDir(folder).filePath(PaymentProgram::programName()));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // The script answers with retCode 0 in a file named after its first argument plus PayOut.xml.
    // It finds the folder from its own path, so the working directory of the test does not matter.
    program.write("#!/bin/sh\nprintf '<r><retCode>0</retCode></r>' > \"$(dirname \"$0\")/$1PayOut.xml\"\n");
    // Closed before it is run: this flushes the script to disk, and Linux refuses to execute a
    // file that is still open for writing.
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    Documents d(100);
    SplitContext ctx;
    ctx.programFolder = home.path();
    ScopedScriptedDialogs dialogs;
    // The payment asks for the code first and reports success second; the scripted answers stand
    // in that order.
    dialogs->expectInput(QStringLiteral("请输入付款码："), QStringLiteral("2876"));
    dialogs->expectMessage(QStringLiteral("[支付宝支付]成功！"), ui::Button::Ok);
    {
        TFormAssignJE2 form(nullptr, d.header, d.rows, methods(), CouponOptions{}, {}, ctx);
        form.show();
        auto &grid = *form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
        type(grid, 0, QStringLiteral("30")); // cash
        // No amount is passed: the charge is for what is still open, 100 - 30 = 70, which brings
        // WJS to 0.
        form.pay(PayService::Alipay);
        EXPECT_DOUBLE_EQ(d.wjs(), 0);
        form.reject();
    }
    // Only the charge stays: 70 on the Alipay row, the cash gone.
    ASSERT_EQ(d.rows.rowCount(), 3);
    // All three offered rows are still there, in the order of methods(), so Alipay is row 2. The
    // cash row's SK is null again and not 0, and 100 - 70 leaves 30 open.
    EXPECT_DOUBLE_EQ(d.rows.value(2, "SK").toDouble(), 70);
    EXPECT_TRUE(d.rows.value(0, "SK").isNull());
    EXPECT_DOUBLE_EQ(d.wjs(), 30);

    dialogs->expectMessage(QStringLiteral("已支付成功，不能重复支付！"), ui::Button::Ok);
    // Removed from the last to the first so that each index still names the row meant. With the
    // rows gone the refusal cannot come from them; the header and the program folder are what the
    // two dialogs share.
    d.rows.removeRow(2);
    d.rows.removeRow(1);
    d.rows.removeRow(0);
    TFormAssignJE2 again(nullptr, d.header, d.rows, methods(), CouponOptions{}, {}, ctx);
    again.pay(PayService::Alipay);
    dialogs->verifyAllConsumed();
}

// The lookup runs real SQL, so unlike the dialog tests this one needs an account set and is
// repeated for each database kind.
class CouponLookup : public ::testing::TestWithParam<db::Kind> {};

// The coupon number is stored in DJQ_MX and its batch in DJQ_ZB, tied by PH 'P1'. The result joins
// them: ZT comes from the number's row, MZ and ZQ from the batch.
TEST_P(CouponLookup, FindsTheNumberWithItsBatch)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam());
    db::Connection &c = set->connection();
    c.exec(QStringLiteral("insert into DJQ_ZB (PH, MC, MZ, QQ, ZQ) values ('P1', 'x', 15, ?, ?)"),
           {QDateTime(QDate(2026, 1, 1), QTime()), QDateTime(QDate(2026, 12, 31), QTime())});
    c.exec(QStringLiteral("insert into DJQ_MX (PH, HM, ZT) values ('P1', 'A1', 1)"));
    const auto found = FindCoupon(c, QStringLiteral("A1"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->ZT, 1);
    EXPECT_DOUBLE_EQ(found->MZ, 15);
    EXPECT_EQ(found->ZQ, QDate(2026, 12, 31));
    // The quotes are part of the number looked for. As no HM holds that whole text, the result is
    // empty and not the A1 row.
    EXPECT_FALSE(FindCoupon(c, QStringLiteral("A1' or '1'='1")).has_value());
}

INSTANTIATE_TEST_SUITE_P(Kinds, CouponLookup, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

namespace {

// sendEvent delivers to the given widget before it returns, whether or not that widget has the
// focus, so the effect can be checked on the next line. Only the press is sent, no release.
void press(QWidget &target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&target, &e);
}

// A footer cell that was never filled has no item; it reads as an empty text here, the same as a
// blank one.
QString footer(QWidget &form, int row, int column)
{
    const auto *item = form.findChild<QTableWidget *>(QStringLiteral("Footer"))->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// Cash of 150 against 100 due gives 150.00 received, 50.00 change and 100.00 kept in footer
// columns 2 to 4. The owing cell of the second footer row stays blank while nothing is owed.
TEST(AssignJEForms, FootersKeysAndTheDisplayFollowTheSplit)
{
    Documents d(100);
    // Declared before the form because the form's callback writes into it: locals are destroyed in
    // reverse order, so the list is still there for a late call.
    std::vector<std::pair<int, double>> shownOnDisplay;
    TFormAssignJE2 form(nullptr, d.header, d.rows, methods(), std::nullopt,
                        [&](int code, double amount) { shownOnDisplay.emplace_back(code, amount); }, {});
    auto &grid = *form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
    auto *ok = form.findChild<QPushButton *>(QStringLiteral("btOK"));
    type(grid, 0, QStringLiteral("150")); // cash
    EXPECT_EQ(footer(form, 0, 1), QStringLiteral("合计"));
    EXPECT_EQ(footer(form, 1, 1), QStringLiteral("欠款"));
    EXPECT_EQ(footer(form, 0, 2), QStringLiteral("150.00"));
    EXPECT_EQ(footer(form, 0, 3), QStringLiteral("50.00"));
    EXPECT_EQ(footer(form, 0, 4), QStringLiteral("100.00"));
    EXPECT_EQ(footer(form, 1, 4), QString());
    ASSERT_FALSE(shownOnDisplay.empty());
    EXPECT_EQ(shownOnDisplay.back(), std::make_pair(3, 150.0));

    // "*" on the keypad goes to 收款; Enter there with all kept goes to OK.
    grid.setCurrentCell(1, 1);
    press(grid, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(grid.currentColumn(), 2);
    press(grid, Qt::Key_Return);
    // The form is never shown, so the application has no focus widget to ask. The form's own
    // focusWidget() names the child that last asked for the focus, which works on a hidden window
    // too.
    EXPECT_EQ(form.focusWidget(), ok);
    EXPECT_EQ(grid.currentRow(), 1);

    // Owing money, Enter walks the rows and wraps from the last to the first.
    type(grid, 0, QStringLiteral("40"));
    EXPECT_EQ(footer(form, 1, 4), QStringLiteral("60.00"));
    grid.setCurrentCell(2, 2);
    press(grid, Qt::Key_Return);
    EXPECT_EQ(grid.currentRow(), 0);
    press(grid, Qt::Key_Return);
    EXPECT_EQ(grid.currentRow(), 1);

    form.reject();
    // Closing without OK sends the display a 0 under the same code 3 that carried the 150 before.
    // The split began without rows, so none remain and the full 100 is open again.
    EXPECT_EQ(shownOnDisplay.back(), std::make_pair(3, 0.0));
    EXPECT_EQ(d.rows.rowCount(), 0);
    EXPECT_DOUBLE_EQ(d.wjs(), 100);
}

// The 100 in cash already covers the amount due, so there is nothing to charge. The refusal comes
// before any code is asked for, as no input is scripted, and the Alipay row gets no amount.
TEST(AssignJEForms, NothingOwingRefusesABarcodeCharge)
{
    Documents d(100);
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("没有[欠款]，不需要[支付宝支付]！"), ui::Button::Ok);
    TFormAssignJE2 form(nullptr, d.header, d.rows, methods(), CouponOptions{}, {}, {});
    auto &grid = *form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
    type(grid, 0, QStringLiteral("100"));
    form.pay(PayService::Alipay);
    EXPECT_TRUE(d.rows.value(2, "SK").isNull());
    dialogs->verifyAllConsumed();
}

// This dialog's second footer row shows what remains and can go negative: 100 - 130 gives -30.00.
// Enter on the last row wraps to the first; the key sent is the keypad's Enter, a different code
// from Return.
TEST(AssignJEForms, ReturnSplitFootersAndEnter)
{
    Documents d(100);
    TFormAssignJE1 form(nullptr, d.header, d.rows, methods(), QStringLiteral("RKD"), {});
    auto &grid = *form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
    type(grid, 1, QStringLiteral("130"));
    EXPECT_EQ(footer(form, 0, 1), QStringLiteral("合计"));
    EXPECT_EQ(footer(form, 1, 1), QStringLiteral("余款"));
    EXPECT_EQ(footer(form, 0, 2), QStringLiteral("130.00"));
    EXPECT_EQ(footer(form, 1, 2), QStringLiteral("-30.00"));
    grid.setCurrentCell(2, 2);
    press(grid, Qt::Key_Enter);
    EXPECT_EQ(grid.currentRow(), 0);
}

// The counter's split shows the amounts line and the four payment buttons
// once shown; the dialog opens at a size that holds every control.
TEST(AssignJEForms, CounterSplitOpensAtASizeShowingEveryControl)
{
    // Under the program's skin, which sets every widget's font size.
    QFile skin(QStringLiteral(":/ravelo/skin.qss"));
    ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
    // The style sheet belongs to the whole application. A failed ASSERT returns from the test at
    // once, so Unskin's destructor takes the skin off on every way out and later tests run without
    // it.
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    struct Unskin {
        ~Unskin() { qApp->setStyleSheet(QString()); }
    } unskin;
    Documents d(100);
    TFormAssignJE2 form(nullptr, d.header, d.rows, methods(), CouponOptions{}, [](int, double) {}, {});
    form.show();
    // Lets the pending show and layout events run, so the sizes read below are the ones the window
    // really opens with.
    QApplication::processEvents();
    const QRect inside = form.rect();
    int checked = 0;
    for (const char *name : {"PanelLargerFont", "btExchange", "btWxPay", "btAliPay", "btVoucher", "btOK", "DBGridEh1"}) {
        auto *w = form.findChild<QWidget *>(QLatin1String(name));
        ASSERT_TRUE(w) << name;
        ASSERT_TRUE(w->isVisible()) << name;
        // A control's own position is relative to its parent, so it is mapped into the form before
        // being compared with the form's rectangle. The width check after it catches a control
        // that lies inside but is squeezed below its minimum.
        const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(r)) << name;
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name;
        ++checked;
    }
    EXPECT_EQ(checked, 7);
    // The four figures large beside the rows, the change the largest; each
    // shows in full.
    type(*form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1")), 0, QStringLiteral("150"));
    const auto figure = [&](const char *name) { return form.findChild<QLabel *>(QLatin1String(name)); };
    const std::pair<const char *, const char *> shown[] = {
        {"LabelYS", "100.00"}, {"LabelSK", "150.00"}, {"LabelQK", "0.00"}, {"LabelZL", "50.00"}};
    QFont base = form.font();
    for (const auto &[name, text] : shown) {
        QLabel *l = figure(name);
        ASSERT_TRUE(l) << name;
        EXPECT_EQ(l->text(), QString::fromLatin1(text)) << name;
        EXPECT_GE(l->font().pointSizeF(), 2 * base.pointSizeF()) << name;
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << name;
    }
    EXPECT_GT(figure("LabelZL")->font().pointSizeF(), figure("LabelYS")->font().pointSizeF());
    const QRect grid(form.findChild<QWidget *>(QStringLiteral("DBGridEh1"))->mapTo(&form, QPoint(0, 0)),
                     form.findChild<QWidget *>(QStringLiteral("DBGridEh1"))->size());
    const QWidget *panel = form.findChild<QWidget *>(QStringLiteral("PanelLargerFont"));
    EXPECT_GE(panel->mapTo(&form, QPoint(0, 0)).x(), grid.right()) << "beside the rows, not in a corner";
}

// The rows a document holds when the split opens again (a posting whose
// open amount was declined) stay as they were, and the other methods are
// offered after them, cash among them, for the rest.
TEST(AssignJEForms, SplitOpenedAgainKeepsItsRowsAndOffersTheOthers)
{
    Documents d(35);
    const int kept = d.rows.appendRow();
    d.rows.setValue(kept, "ID", "XS-1");
    d.rows.setValue(kept, "XH", 1);
    d.rows.setValue(kept, "BM", "02");
    d.rows.setValue(kept, "MC", "储值卡");
    d.rows.setValue(kept, "SK", 10.0);
    d.rows.setValue(kept, "JSJE", 10.0);
    TFormAssignJE2 form(nullptr, d.header, d.rows, methods(), CouponOptions{}, [](int, double) {}, {});
    auto &grid = *form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
    // Three rows, not four: the card row is already there and is not offered a second time, so
    // cash and Alipay follow it. Opening alone recounts the header from 35 to 35 - 10 = 25.
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.item(0, 1)->text(), QStringLiteral("储值卡"));
    EXPECT_EQ(grid.item(0, 2)->text(), QStringLiteral("10.00"));
    EXPECT_EQ(grid.item(1, 1)->text(), QStringLiteral("现金"));
    EXPECT_DOUBLE_EQ(d.wjs(), 25);
    type(grid, 1, QStringLiteral("25"));
    EXPECT_DOUBLE_EQ(d.wjs(), 0);
    form.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(form.result(), 1);
    // Alipay got no amount and is dropped at OK; the cash row takes number 2 after the card row's
    // 1.
    ASSERT_EQ(d.rows.rowCount(), 2);
    EXPECT_EQ(d.rows.value(0, "MC").toString(), QStringLiteral("储值卡"));
    EXPECT_EQ(d.rows.value(1, "MC").toString(), QStringLiteral("现金"));
    EXPECT_EQ(d.rows.value(1, "XH").toInt(), 2);
}

// At the counter a negative amount is money given back: it stands on the
// cash row and must be paid out whole in cash (CheckCounterRefund).
TEST(AssignJEForms, CounterRefundIsPaidOutWholeInCash)
{
    // For -13 due, only -13 kept with nothing outside cash passes. -6.5 gives back too little, -20
    // too much, and -13 in nonCash is not paid in cash. Amounts of zero or more are let through
    // whatever is kept.
    const struct {
        double yjs, kept, nonCash;
        bool refused;
    } cases[] = {
        {-13, -13, 0, false}, {-13, -6.5, 0, true}, {-13, -13, -13, true}, {-13, -20, 0, true},
        {13, 5, 0, false},  // an open amount is the arrears rule's, not this one's
        {0, 0, 0, false},
    };
    for (const auto &c : cases) {
        TenderTotals t;
        t.kept = c.kept;
        t.nonCash = c.nonCash;
        // CheckCounterRefund answers with the reason, so an empty text means accepted.
        EXPECT_EQ(!CheckCounterRefund(c.yjs, t).isEmpty(), c.refused) << c.yjs << " " << c.kept << " " << c.nonCash;
    }
    Documents d(-13);
    TFormAssignJE2 form(nullptr, d.header, d.rows, methods(), CouponOptions{}, [](int, double) {}, {});
    auto &grid = *form.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
    // The dialog fills the refund in on the cash row by itself, before anything is typed, so -13 -
    // (-13) leaves 0 open.
    EXPECT_EQ(grid.item(0, 2)->text(), QStringLiteral("-13.00"));
    EXPECT_DOUBLE_EQ(d.wjs(), 0);
}
