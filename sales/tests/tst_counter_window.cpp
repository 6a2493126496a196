// The counter sale and return windows headless: a bill held, recalled by
// the recall dialog, split over cash and the member's card and posted; the
// printed mark written alone on an audited bill; the ticket taking a
// customer code typed key by key; the default customer of new bills.
#include "sales/CounterReceipt.h"
#include "sales/XS_TDForm.h"
#include "sales/XS_THD_POSForm.h"
#include "sales/XS_XSDForm.h"
#include "sales/XS_XSD_POSForm.h"
#include "TicketFixture.h"
#include "core/DMForm.h"
#include "platform/db/Dataset.h"
#include "platform/devices/RecordingPorts.h"
#include "platform/ini/IniFile.h"
#include "testing/TestDb.h"
#include "testing/CellTyping.h"
#include "testing/ScriptedDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

// The tests call the windows' handlers directly and check the result in the account set by SQL.
// The base SetUp restores goods, stock, customers and staff before each test, which is why fixed
// numbers such as stock 10 and card balance 100 can be expected.
class CounterWindowTest : public TicketFixture<CounterWindowTest> {
protected:
    // Called first by the tests that open a window or a bill, so the rights are in the session
    // before it is handed over.
    void prepare()
    {
        // This replaces the rights fillTicketSession gave instead of adding to them.
        // 'POS_AllowArrears' is left out on purpose of the refusal test below; the test that needs
        // it appends it. The session belongs to the fixture object, which is new for each test, so
        // such changes do not leak.
        session.rights.BillRights = QStringLiteral("'XSD1','XSD2','XSD3','XSD5','XSD6','XSD7','XTD1','XTD2','XTD3','XTD6','XTD7'");
        session.rights.OtherRights =
            QStringLiteral("'CanLowPrice','HY_SEE','HY_SG','SJTZ','JETJ','CanUsePFJ','POS_DeleteSP','POS_SEE_KCSL'");
        // SetUp has emptied HY_CARD, so C01 cannot collide with the row of an earlier test.
        c->exec(QStringLiteral("insert into HY_CARD(CARD,KHBM,STATE,YXQZ,MM) values('C01','M1','在用',?,'')"),
                {c->toDb(QDateTime(QDate(2099, 1, 1), QTime()))});
    }
    static void typeInto(QLineEdit *e, const QString &text)
    {
        // QLineEdit does not emit editingFinished on setText, so the signal is raised by hand;
        // without it the window would show the text but not act on it.
        e->setText(text);
        emit e->editingFinished();
    }
    static void scan(sales::SalesBillForm &w, const QString &code)
    {
        w.Edit_TM->setText(code);
        w.barcodeEntered();
    }
    // Key presses as the keyboard sends them.
    static void keys(QWidget *w, const QString &text)
    {
        // The key code comes from the upper-case character because Qt's letter codes equal it: 'k'
        // and 'K' both give 0x4B, Qt::Key_K, while the event's text keeps the character as typed.
        // Digits are unchanged by toUpper. sendEvent delivers at once, so each key is handled
        // before the next one is sent.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &release);
        }
    }
    static void key(QWidget *w, Qt::Key k)
    {
        // Carries no text and has no release, which is enough for Return.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    // A new bill on screen for the customer with one goods item scanned; its number.
    static QString ringUp(sales::TFormXS_XSD_POS &w, const QString &customer, const QString &code)
    {
        // The bill has to be open before a customer or goods can go into it. The number is
        // returned because a successful posting puts the next bill on screen, and w.bill() then no
        // longer names this one.
        w.StartNextBill();
        typeInto(w.Edit_DWBM, customer);
        scan(w, code);
        return w.bill().number();
    }
    // A null QVariant converts to 0 here and to an empty string in text(), so an expectation of 0
    // or of an empty text also holds for a null column.
    double value(const QString &sql, const QVariantList &p = {}) { return c->scalar(sql, p).toDouble(); }
    QString text(const QString &sql, const QVariantList &p = {}) { return c->scalar(sql, p).toString(); }

    // The split dialog's answer: the amounts typed by method name, then OK.
    static std::function<int(QDialog &)> split(std::vector<std::pair<QString, QString>> amounts)
    {
        // The amounts are captured by copy because the dialog opens long after split() has
        // returned. Rows not named keep what the dialog offered, so an empty list simply confirms
        // its proposal.
        return [amounts](QDialog &d) {
            auto *grid = d.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
            EXPECT_NE(grid, nullptr);
            // ASSERT macros need a void function, so the missing grid is handled by a return; the
            // cast gives both returns the same type, int, as the deduced return type requires.
            if (!grid)
                return int(QDialog::Rejected);
            for (const auto &[method, amount] : amounts) {
                bool found = false;
                // The method's name is looked for in every column, but the amount always goes to
                // column 2. The first hit ends both loops. A method that is not found fails the
                // test, yet OK is still pressed, so the modal dialog gets its answer.
                for (int r = 0; r < grid->rowCount() && !found; ++r)
                    for (int col = 0; col < grid->columnCount() && !found; ++col)
                        if (grid->item(r, col) && grid->item(r, col)->text() == method) {
                            grid->item(r, 2)->setText(amount);
                            found = true;
                        }
                EXPECT_TRUE(found) << method.toStdString();
            }
            // click() runs the connected handler before it returns, so result() already holds the
            // dialog's decision.
            d.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
            return d.result();
        };
    }
    // The data module of a counter where 张三 (0007) is signed in.
    void signIn(TFormDM &dm)
    {
        // Opens a second connection to the same account set beside c, so that the data module and
        // the test's own SQL see the same rows.
        dm.MainConnection.open(set->params());
        dm.Login.LoginName = QStringLiteral("zhang");
        dm.Login.OperatorCode = QStringLiteral("0007");
        dm.Login.OperatorName = QStringLiteral("张三");
        dm.Options.CompanyFullName = QStringLiteral("测试商店");
        dm.Options.CompanyAddress = QStringLiteral("一号路");
        dm.Options.CompanyPhone = QStringLiteral("1234");
    }
};

TEST_P(CounterWindowTest, HeldBillIsRecalledSplitOverCashAndCardAndPosted)
{
    prepare();
    sales::TFormXS_XSD_POS w(session);
    ScopedScriptedDialogs dialogs;
    w.StartNextBill();
    ASSERT_TRUE(w.bill().isOpen());
    EXPECT_EQ(w.bill().headerValue(QStringLiteral("JBRBM")).toString(), QStringLiteral("0007"));
    typeInto(w.Edit_DWBM, QStringLiteral("M1"));
    scan(w, QStringLiteral("8800000000001"));
    scan(w, QStringLiteral("8800000000002"));
    ASSERT_EQ(w.bill().lines()->rowCount(), 2);
    // The line carries the stock on hand, still the seeded 10, because a bill being entered has
    // not moved any goods.
    EXPECT_DOUBLE_EQ(w.bill().lines()->value(0, "KCSL").toDouble(), 10);
    EXPECT_EQ(w.LabelGoodsName->text(),
              QStringLiteral("测试商品2  ￥") + QString::number(w.bill().lines()->value(1, "DJ").toDouble(), 'f', 2));
    // Remembered now, since holding the bill replaces it on screen and the recall must bring back
    // this very number.
    const QString held = w.bill().number();

    // 挂单: stored unposted, the window goes on with the next number.
    w.btGDClick();
    EXPECT_EQ(text(QStringLiteral("select SH from XSD_ZB where ID=?"), {held}), QStringLiteral("F"));
    EXPECT_NE(w.bill().number(), held);
    EXPECT_TRUE(w.bill().isNew());

    // 提单: the list holds it.
    dialogs->expectModal(QStringLiteral("TFormXS_TD"), [&](QDialog &d) {
        // The cast relies on the script matching the dialog by its class name. One row is expected
        // because SetUp emptied XSD_ZB and the new bill now on screen does not appear in the list.
        auto &td = static_cast<sales::TFormXS_TD &>(d);
        EXPECT_EQ(td.shownRows(), 1);
        td.tbOKClick();
        return d.result();
    });
    w.btTDClick();
    ASSERT_EQ(w.bill().number(), held);
    EXPECT_EQ(w.bill().lines()->rowCount(), 2);
    const double yjs = w.bill().headerValue(QStringLiteral("YJS")).toDouble();
    // With 5 going to the card, a smaller total would leave no cash part to split.
    ASSERT_GT(yjs, 5);

    // 落单: 5 from the card, the rest in cash with 50 tendered.
    dialogs->expectModal(QStringLiteral("FormAssignJE2"),
                         split({{QStringLiteral("储值卡"), QStringLiteral("5")}, {QStringLiteral("现金"), QStringLiteral("50")}}));
    // The dialog's answer must be scripted before this call, because the click opens the dialog
    // modally and returns only after it has closed.
    EXPECT_TRUE(w.btLDClick());
    dialogs->verifyAllConsumed();
    EXPECT_EQ(text(QStringLiteral("select SH from XSD_ZB where ID=?"), {held}), QStringLiteral("T"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select CZJE from XSD_ZB where ID=?"), {held}), 5);
    // The card falls from 100 to 95 and the stock of S1 from 10 to 9. The settlement rows add up
    // to the bill's amount, not to the 55 tendered; the difference is stored in ZL. A bill of
    // 21.60, for example, would give 33.40 back.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select CARD_YE from BM_WLDW where BM='M1'")), 95);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='S1'")), 9);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select sum(JSJE) from XSD_JS where ID=?"), {held}), yjs);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select ZL from XSD_ZB where ID=?"), {held}), 55 - yjs);
    // The previous bill's boxes, and the next bill is on screen.
    EXPECT_EQ(w.Edit_QDYS->text(), QString::number(yjs, 'f', 2));
    EXPECT_EQ(w.Edit_QDSK->text(), QStringLiteral("55.00"));
    EXPECT_NE(w.bill().number(), held);
}

// With [POS] QX and DY on, the posting kicks the drawer and prints the
// receipt of the posted bill, then marks it printed.
TEST_P(CounterWindowTest, PostingKicksTheDrawerAndPrintsTheReceipt)
{
    prepare();
    rtest::TempHome home;
    TFormDM dm(home.path());
    signIn(dm);
    // The drawer has a port other than the receipt's LPT1, so the recorded bytes tell the two
    // outputs apart.
    dm.Machine.DrawerPort = QStringLiteral("LPT2");
    c->exec(QStringLiteral("update BM_YG set PrintFormatDJ='1' where BM='0007'"));
    ini::IniFile format(home.file(QStringLiteral("pos.qvf")));
    format.writeString(QStringLiteral("Public"), QStringLiteral("XPPort"), QStringLiteral("LPT1"));
    format.writeInteger(QStringLiteral("Title"), QStringLiteral("Count"), 1);
    format.writeString(QStringLiteral("Title"), QStringLiteral("T0"), QStringLiteral("[id]"));
    // Points the counter's format at the file just written, whose one title line prints the bill
    // number; finding the number on LPT1 therefore proves that this format was used.
    dm.PrintFormatIni->writeString(QStringLiteral("XSD_POS"), QStringLiteral("FileName"), home.file(QStringLiteral("pos.qvf")));
    dm.DefaultIni->writeBool(QStringLiteral("POS"), QStringLiteral("QX"), true);
    dm.DefaultIni->writeBool(QStringLiteral("POS"), QStringLiteral("DY"), true);
    // The session gets a plain pointer. dm is declared before the window and so outlives it, which
    // keeps the settings valid for as long as the window can read them.
    session.defaultIni = dm.DefaultIni.get();

    // In place before the posting, so the output is captured in memory and can be read back by
    // port name.
    devices::ScopedRecordingPorts ports;
    sales::TFormXS_XSD_POS w(session);
    ScopedScriptedDialogs dialogs;
    w.StartNextBill();
    typeInto(w.Edit_DWBM, QStringLiteral("K1"));
    scan(w, QStringLiteral("8800000000003"));
    const QString number = w.bill().number();
    dialogs->expectModal(QStringLiteral("FormAssignJE2"), split({{QStringLiteral("现金"), QStringLiteral("50")}}));
    EXPECT_TRUE(w.btLDClick());
    dialogs->verifyAllConsumed();
    EXPECT_EQ(text(QStringLiteral("select SH from XSD_ZB where ID=?"), {number}), QStringLiteral("T"));
    // Only the leading ESC p of the drawer command is compared, which leaves its pin and pulse
    // parameters open.
    EXPECT_TRUE(ports->bytesTo(QStringLiteral("LPT2")).startsWith("\x1b\x70")) << ports->bytesTo(QStringLiteral("LPT2")).toHex().toStdString();
    EXPECT_TRUE(ports->bytesTo(QStringLiteral("LPT1")).contains(number.toLatin1()));
    EXPECT_EQ(text(QStringLiteral("select DY from XSD_ZB where ID=?"), {number}), QStringLiteral("T"));
    // K1 pays the retail price of S3, so 50 tendered for 30 leaves 20.00 in the change box.
    EXPECT_EQ(w.Edit_QDZL->text(), QStringLiteral("20.00"));
}

// A fresh set's counter prints its receipt with the shipped receipt format,
// not the page format; the bytes read back as GBK by Python hold the bill.
TEST_P(CounterWindowTest, AFreshSetPrintsTheReceiptWithTheShippedReceiptFormat)
{
    // Unlike the test before, no format file is written and no drawer is switched on; the expected
    // texts have to come from what a new home directory offers.
    prepare();
    rtest::TempHome home;
    TFormDM dm(home.path());
    signIn(dm);
    c->exec(QStringLiteral("update BM_YG set PrintFormatDJ='2' where BM='0007'"));
    dm.DefaultIni->writeBool(QStringLiteral("POS"), QStringLiteral("DY"), true);
    session.defaultIni = dm.DefaultIni.get();

    devices::ScopedRecordingPorts ports;
    sales::TFormXS_XSD_POS w(session);
    ScopedScriptedDialogs dialogs;
    w.StartNextBill();
    typeInto(w.Edit_DWBM, QStringLiteral("K1"));
    scan(w, QStringLiteral("8800000000003"));
    const QString number = w.bill().number();
    dialogs->expectModal(QStringLiteral("FormAssignJE2"), split({{QStringLiteral("现金"), QStringLiteral("50")}}));
    EXPECT_TRUE(w.btLDClick());
    dialogs->verifyAllConsumed();
    const QByteArray bytes = ports->bytesTo(QStringLiteral("LPT1"));
    ASSERT_FALSE(bytes.isEmpty());
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(bytes);
    // Closing flushes the bytes before Python opens the file by name. The file itself stays on
    // disk until the QTemporaryFile object is destroyed.
    file.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys;sys.stdout.buffer.write(open(sys.argv[1],'rb').read().decode('gbk').encode('utf-8'))"),
                  file.fileName()});
    ASSERT_TRUE(python.waitForFinished(30000));
    // Python's decoder is strict: a byte sequence that is not valid GBK raises an exception and
    // ends in a non-zero exit code. This checks the encoding independently of the program's own
    // conversion.
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QString receipt = QString::fromUtf8(python.readAllStandardOutput());
    // A column name cannot be bound as a parameter, so it is put into the statement's text, while
    // the bill number is bound.
    const auto money = [&](const char *column) {
        return QString::number(value(QStringLiteral("select %1 from XSD_ZB where ID=?").arg(QLatin1String(column)), {number}), 'f', 2);
    };
    // Amounts are right-aligned in ten characters: 50.00 is expected as five spaces and the five
    // characters of the number. A receipt with the right sums but another column width therefore
    // fails too.
    for (const QString &line : {QStringLiteral("销售小票"), QStringLiteral("单号：") + number,
                                text(QStringLiteral("select MC from BM_SP where TM='8800000000003'")),
                                QStringLiteral("合计：%1").arg(money("ZJE"), 10), QStringLiteral("收款：%1").arg(QStringLiteral("50.00"), 10),
                                QStringLiteral("找零：%1").arg(money("ZL"), 10), QStringLiteral("谢谢惠顾")})
        EXPECT_TRUE(receipt.contains(line)) << line.toStdString() << "\n" << receipt.toStdString();
    EXPECT_EQ(text(QStringLiteral("select DY from XSD_ZB where ID=?"), {number}), QStringLiteral("T"));
}

TEST_P(CounterWindowTest, ArrearsAreRefusedWithoutTheRightAndTheBillStaysHeld)
{
    prepare();
    sales::TFormXS_XSD_POS w(session);
    ScopedScriptedDialogs dialogs;
    const QString number = ringUp(w, QStringLiteral("K1"), QStringLiteral("8800000000001"));
    // The bill comes to 10 and 4 is paid, which leaves 6 open. Without the arrears right the
    // message offers only OK, so there is no way to go on.
    dialogs->expectModal(QStringLiteral("FormAssignJE2"), split({{QStringLiteral("现金"), QStringLiteral("4")}}));
    dialogs->expectMessage(QStringLiteral("有欠款，不能销售！！"), ui::Button::Ok);
    EXPECT_FALSE(w.btLDClick());
    dialogs->verifyAllConsumed();
    // The row exists with SH 'F': the bill was stored before the refusal, and the stock is still
    // the seeded 10.
    EXPECT_EQ(text(QStringLiteral("select SH from XSD_ZB where ID=?"), {number}), QStringLiteral("F"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='S1'")), 10);
}

// The posting saves and audits the new bill in one unit; when the stock
// rule refuses inside it, nothing is posted and the bill stays saved
// unposted, as a posting that fails after its save leaves it.
TEST_P(CounterWindowTest, ARefusalInsideThePostingLeavesTheBillSavedUnposted)
{
    prepare();
    session.options.AllowNegativeStock = false;
    // The amount is lowered together with the quantity to keep the unit cost at 5 (0.5 * 5 = 2.5).
    // Selling one piece would leave -0.5, which the switched-off option forbids.
    c->exec(QStringLiteral("update KC_KCDTB set KCSL=0.5,KCJE=2.5 where BMBM='01' and SPBM='S1'"));
    sales::TFormXS_XSD_POS w(session);
    ScopedScriptedDialogs dialogs;
    const QString number = ringUp(w, QStringLiteral("M1"), QStringLiteral("8800000000001"));
    // 50 in cash more than covers one piece of S1, so the stock is the only reason left for a
    // refusal.
    dialogs->expectModal(QStringLiteral("FormAssignJE2"), split({{QStringLiteral("现金"), QStringLiteral("50")}}));
    dialogs->expectMessage(QStringLiteral("落单失败！原因：落单后，当前行商品的库存数量(0.5)将为负数！"), ui::Button::Ok);
    EXPECT_FALSE(w.btLDClick());
    dialogs->verifyAllConsumed();
    EXPECT_EQ(text(QStringLiteral("select SH from XSD_ZB where ID=?"), {number}), QStringLiteral("F"));
    // The bill's line was saved with it, while stock and LJXF keep their values from before: the
    // posting's own changes must not survive in part.
    EXPECT_EQ(value(QStringLiteral("select count(*) from XSD_MX where ID=?"), {number}), 1);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='S1'")), 0.5);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select LJXF from BM_WLDW where BM='M1'")), 0);
    EXPECT_EQ(w.bill().number(), number) << "the bill stays on screen";
    EXPECT_FALSE(w.bill().isAudited());
}

// 有欠款 declined: the split opened again keeps the card's part and offers
// the cash row for the rest.
TEST_P(CounterWindowTest, TheSplitAfterDecliningTheOpenAmountKeepsItsRowsAndOffersCash)
{
    prepare();
    // With this right the open amount becomes a question instead of a refusal, which is what makes
    // the answer No possible. The leading comma continues the list prepare() set.
    session.rights.OtherRights += QStringLiteral(",'POS_AllowArrears'");
    sales::TFormXS_XSD_POS w(session);
    ScopedScriptedDialogs dialogs;
    w.StartNextBill();
    typeInto(w.Edit_DWBM, QStringLiteral("M1"));
    scan(w, QStringLiteral("8800000000002"));
    const QString number = w.bill().number();
    const double yjs = w.bill().headerValue(QStringLiteral("YJS")).toDouble();
    ASSERT_GT(yjs, 5);
    dialogs->expectModal(QStringLiteral("FormAssignJE2"), split({{QStringLiteral("储值卡"), QStringLiteral("5")}}));
    dialogs->expectMessage(QStringLiteral("有欠款，您确信要落单吗？"), ui::Button::No);
    // Declining counts as not posted, so the handler returns false and the same bill can be posted
    // again below.
    EXPECT_FALSE(w.btLDClick());
    QStringList reopened;
    dialogs->expectModal(QStringLiteral("FormAssignJE2"), [&](QDialog &d) {
        auto *grid = d.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
        // Each row is noted as name=amount before anything is typed, so the list shows what the
        // dialog offered by itself. An untouched cash row reads "现金=" with nothing after it.
        for (int r = 0; r < grid->rowCount(); ++r)
            reopened << grid->item(r, 1)->text() + QLatin1Char('=') + grid->item(r, 2)->text();
        auto *owed = d.findChild<QLabel *>(QStringLiteral("LabelQK"));
        EXPECT_EQ(owed->text(), QString::number(yjs - 5, 'f', 2));
        // split() returns a function, which is called here directly on the dialog already open, to
        // type the rest in cash and press OK.
        return split({{QStringLiteral("现金"), QString::number(yjs - 5, 'f', 2)}})(d);
    });
    EXPECT_TRUE(w.btLDClick());
    dialogs->verifyAllConsumed();
    ASSERT_GE(reopened.size(), 2);
    EXPECT_EQ(reopened.front(), QStringLiteral("储值卡=5.00")) << "the stored row first, as it was";
    EXPECT_TRUE(reopened.contains(QStringLiteral("现金="))) << reopened.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(text(QStringLiteral("select SH from XSD_ZB where ID=?"), {number}), QStringLiteral("T"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select WJS from XSD_ZB where ID=?"), {number}), 0);
    // Two rows, one for the card and one for cash: the second posting must not store the card's
    // part twice.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select count(*) from XSD_JS where ID=?"), {number}), 2);
}

// Goods given back at the sale counter (quantity -2): the split pays the
// money out in cash, or the posting is refused and points to the counter
// return; never an amount left open on the walk-in customer.
TEST_P(CounterWindowTest, ANegativeTotalIsPaidOutOrRefusedNeverLeftOpen)
{
    prepare();
    sales::TFormXS_XSD_POS w(session);
    ScopedScriptedDialogs dialogs;
    w.StartNextBill();
    typeInto(w.Edit_DWBM, QStringLiteral("K1"));
    scan(w, QStringLiteral("8800000000001"));
    // K1 pays 10 for S1, so a quantity of -2 turns the total into -20 and the refund text into
    // "-20.00".
    rtest::typeIntoCell(*w.DBGridEh1, 0, "SL", QStringLiteral("-2"));
    const QString number = w.bill().number();
    const double yjs = w.bill().headerValue(QStringLiteral("YJS")).toDouble();
    ASSERT_LT(yjs, 0);
    const QString refund = QString::number(yjs, 'f', 2);

    // Part of it paid out: refused in the split, nothing posted or stored.
    dialogs->expectModal(QStringLiteral("FormAssignJE2"), [&](QDialog &d) {
        auto *grid = d.findChild<QTableWidget *>(QStringLiteral("DBGridEh1"));
        EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("现金"));
        EXPECT_EQ(grid->item(0, 2)->text(), refund) << "the refund stands on the cash row";
        // Half of the refund, -10.00 of -20.00, would leave the other half open.
        grid->item(0, 2)->setText(QString::number(yjs / 2, 'f', 2));
        d.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
        // The refused OK does not close the dialog, so it is cancelled here; otherwise the modal
        // call would not come to an end.
        d.reject();
        return d.result();
    });
    dialogs->expectMessage(business::counterRefundText(), ui::Button::Ok);
    EXPECT_FALSE(w.btLDClick());
    // This refusal comes before the first save, so no row exists at all, unlike the arrears case,
    // where the bill is already stored unposted.
    EXPECT_EQ(value(QStringLiteral("select count(*) from XSD_ZB where ID=?"), {number}), 0);

    // Paid out whole: posted with the refund row and nothing open.
    dialogs->expectModal(QStringLiteral("FormAssignJE2"), split({}));
    EXPECT_TRUE(w.btLDClick());
    dialogs->verifyAllConsumed();
    EXPECT_EQ(text(QStringLiteral("select SH from XSD_ZB where ID=?"), {number}), QStringLiteral("T"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select WJS from XSD_ZB where ID=?"), {number}), 0);
    // The money paid out is stored as a negative amount. K1's YINSYE stays 0, so nothing was
    // charged to the customer, and the stock rises from 10 to 12 because selling -2 adds two
    // pieces.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select SK from XSD_JS where ID=?"), {number}), yjs);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select YINSYE from BM_WLDW where BM='K1'")), 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='S1'")), 12);
}

// Goods the counter's department holds none of: the message names that
// cause instead of finding nothing.
TEST_P(CounterWindowTest, GoodsWithoutStockAtTheCounterSayWhy)
{
    prepare();
    // S9 is known as goods but gets no stock row, which separates this case from a barcode that
    // does not exist.
    c->exec(QStringLiteral("insert into BM_SP(BM,TM,MC,JP,LB,DZ_FLAG,JF_FLAG,PRICE,LSJ,QY_FLAG) "
                           "values('S9','8800000000009','无库存商品','WKCSP','01','T','T',5,5,'T')"));
    sales::TFormXS_XSD_POS w(session);
    ScopedScriptedDialogs dialogs;
    w.StartNextBill();
    typeInto(w.Edit_DWBM, QStringLiteral("K1"));
    // The department's name is read from the account set through the bill's own stock department,
    // so the expected text follows the data instead of a fixed name.
    const QString dept = text(QStringLiteral("select MC from BM_BM where BM=?"), {w.bill().stockDept()});
    dialogs->expectMessage(QStringLiteral("[无库存商品]在部门[%1]中没有库存！").arg(dept), ui::Button::Ok);
    scan(w, QStringLiteral("8800000000009"));
    // No goods carry this barcode, so there is no name to report and the general message is right.
    dialogs->expectMessage(QStringLiteral("无符合条件的商品！"), ui::Button::Ok);
    scan(w, QStringLiteral("8800000000099"));
    dialogs->verifyAllConsumed();
    c->exec(QStringLiteral("delete from BM_SP where BM='S9'"));
}

TEST_P(CounterWindowTest, CounterReturnPutsGoodsBackWhateverTheStock)
{
    prepare();
    // With nothing in stock a sale could not find S2; the return has to take it all the same,
    // since it brings the goods in.
    c->exec(QStringLiteral("update KC_KCDTB set KCSL=0,KCJE=0 where SPBM='S2'"));
    sales::TFormXS_THD_POS w(session);
    ScopedScriptedDialogs dialogs;
    w.StartNextBill();
    typeInto(w.Edit_DWBM, QStringLiteral("K1"));
    // The return finds goods by the end of their barcode.
    scan(w, QStringLiteral("0000000002"));
    // The ten digits are the end of 8800000000002 and fit S2 alone, so exactly one line is
    // expected.
    ASSERT_EQ(w.bill().lines()->rowCount(), 1);
    const QString number = w.bill().number();
    // The return settles in a different dialog from the sale, FormAssignJE1. The 20 is the retail
    // price of S2 paid back in full.
    dialogs->expectModal(QStringLiteral("FormAssignJE1"), split({{QStringLiteral("现金"), QStringLiteral("20")}}));
    dialogs->expectMessage(QStringLiteral("审核成功！"), ui::Button::Ok);
    EXPECT_TRUE(w.btOKClick());
    dialogs->verifyAllConsumed();
    EXPECT_EQ(text(QStringLiteral("select SH from XTD_ZB where ID=?"), {number}), QStringLiteral("T"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='S2'")), 1);
}

// Printing an audited bill writes DY alone: the guarded save of an
// audited bill is not asked, and pending edits of the window stay unwritten.
TEST_P(CounterWindowTest, ThePrintedMarkIsWrittenAloneOnAnAuditedBill)
{
    prepare();
    // Works on the service without a window. The order matters: a number is drawn, the header and
    // the other tables are opened for it, and only then is the new bill started and filled.
    sales::SalesBillService s(session, false);
    const QString number = s.newNumber();
    s.openHeader(number);
    s.openRest();
    s.startNew(number);
    s.takeCustomer(s.findCustomers(QStringLiteral("K1"), false).front());
    s.setMethod(QStringLiteral("1"));
    s.addGoods(s.findGoods(QStringLiteral("8800000000001"), sales::GoodsMode::Barcode).front(), sales::GoodsMode::Barcode, 0);
    // The bill has to be stored before audit() can post it, so a refused save ends the test here.
    ASSERT_TRUE(s.save().saved());
    s.audit();
    ASSERT_TRUE(s.isAudited());
    // An edit made after the audit and never saved. If markPrinted saved the whole header, this
    // remark would reach the table together with DY.
    s.header().setValue(0, "BZ", QStringLiteral("未保存的备注"));
    sales::markPrinted(s.header());
    EXPECT_EQ(text(QStringLiteral("select DY from XSD_ZB where ID=?"), {number}), QStringLiteral("T"));
    EXPECT_TRUE(text(QStringLiteral("select BZ from XSD_ZB where ID=?"), {number}).isEmpty());
    EXPECT_EQ(s.headerValue(QStringLiteral("DY")).toString(), QStringLiteral("T"));
    // Without other edits the header is as stored.
    s.header().cancelChanges();
    // The check needs a freshly read header: before cancelChanges the pending remark alone would
    // have made hasChanges true, and a mark left pending would have gone unnoticed.
    s.openHeader(number);
    sales::markPrinted(s.header());
    EXPECT_FALSE(s.header().hasChanges());
}

// A customer code typed key by key and confirmed with Enter is taken.
TEST_P(CounterWindowTest, TheTicketTakesACustomerCodeTypedKeyByKey)
{
    prepare();
    sales::TFormXS_XSD w(session);
    w.show();
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    w.Edit_DWBM->setFocus();
    // Removes whatever the new bill put into the box, so that the typed characters are its whole
    // content.
    w.Edit_DWBM->clear();
    // Unlike typeInto, this sends real key events and raises no signal by hand, so the box's own
    // key handling has to carry the code through to the bill.
    keys(w.Edit_DWBM, QStringLiteral("K1"));
    key(w.Edit_DWBM, Qt::Key_Return);
    EXPECT_EQ(w.bill().headerValue(QStringLiteral("DWBM")).toString(), QStringLiteral("K1"));
    EXPECT_EQ(w.Edit_DWMC->text(), QStringLiteral("客户乙"));

    // The same in the counter.
    sales::TFormXS_XSD_POS pos(session);
    pos.show();
    pos.StartNextBill();
    pos.Edit_DWBM->setFocus();
    pos.Edit_DWBM->clear();
    keys(pos.Edit_DWBM, QStringLiteral("M1"));
    key(pos.Edit_DWBM, Qt::Key_Return);
    EXPECT_EQ(pos.bill().headerValue(QStringLiteral("DWBM")).toString(), QStringLiteral("M1"));
    dialogs->verifyAllConsumed();
}

// A new counter bill takes the login's default customer, which a handover
// leaves as it was; the ticket reads the operator's own customer afresh.
TEST_P(CounterWindowTest, NewBillsTakeTheDefaultCustomer)
{
    prepare();
    session.options.DefaultCustomer = QStringLiteral("K1");
    // The two sources differ on purpose: K1 in the session's options and M1 in the operator's row.
    // The expected code thus shows which one a window read. SetUp inserts the operator again, so
    // MRKH does not carry over.
    c->exec(QStringLiteral("update BM_YG set MRKH='M1' where BM=?"), {session.login.OperatorCode});
    std::unique_ptr<sales::SalesBillForm> windows[] = {std::make_unique<sales::TFormXS_XSD_POS>(session),
                                                       std::make_unique<sales::TFormXS_THD_POS>(session),
                                                       std::make_unique<sales::TFormXS_XSD>(session)};
    const char *expected[] = {"K1", "K1", "M1"};
    for (int i = 0; i < 3; ++i) {
        sales::SalesBillForm &w = *windows[i];
        // Counter windows begin a bill with StartNextBill, the ticket with its add button; the
        // cast finds out which kind the window is.
        if (auto *counter = dynamic_cast<sales::CounterBillForm *>(&w))
            counter->StartNextBill();
        else
            w.tbADDClick();
        ASSERT_TRUE(w.bill().isOpen()) << i;
        EXPECT_EQ(w.bill().headerValue(QStringLiteral("DWBM")).toString(), QLatin1String(expected[i])) << i;
        EXPECT_EQ(w.Edit_DWBM->text(), QLatin1String(expected[i])) << i;
        // Closes this bill before the next window opens one, because the windows themselves live
        // until the end of the test.
        w.bill().close();
    }
}

// The counter's own top area: 单号 and 日期, not the ticket's captions.
TEST_P(CounterWindowTest, TheCounterNamesItsNumberAndDateAsItsOwn)
{
    prepare();
    std::unique_ptr<sales::CounterBillForm> windows[] = {std::make_unique<sales::TFormXS_XSD_POS>(session),
                                                         std::make_unique<sales::TFormXS_THD_POS>(session)};
    for (const auto &w : windows) {
        QStringList shown;
        // findChildren also returns labels that are hidden. isVisibleTo tells whether a label
        // would be seen if the window were shown, so the captions can be checked without showing
        // it.
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->isVisibleTo(w.get()))
                shown << l->text();
        EXPECT_TRUE(shown.contains(QStringLiteral("单号"))) << shown.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("日期")));
        EXPECT_FALSE(shown.contains(QStringLiteral("开单日期")));
        EXPECT_FALSE(shown.contains(QStringLiteral("单据编号")));
    }
}

// The recall list's filter, by field: each field tests its own column.
TEST_P(CounterWindowTest, RecallFilterTestsTheChosenField)
{
    // The list is filled in memory and not saved; the filter needs just a dataset with these
    // columns, so prepare() is not called.
    db::Dataset list(*c, QStringLiteral("XSD_ZB"), {QStringLiteral("ID")});
    list.setColumns({QStringLiteral("ID"), QStringLiteral("DWMC"), QStringLiteral("JBRMC"), QStringLiteral("ZSL"),
                     QStringLiteral("ZJE")});
    list.appendRow({QStringLiteral("2612270001000007"), QStringLiteral("会员甲"), QStringLiteral("张三"), 3.0, 39.3});
    // Texts match by part: "000007" is found inside the number. Amounts match as a whole: "39"
    // does not match 39.3. The false cases mostly use text that stands in another column, such as
    // 会员 under 单号, so a filter that searched everything would fail.
    const struct {
        const char *field, *text;
        bool matches;
    } cases[] = {{"单号", "000007", true}, {"单号", "会员", false},  {"客户", "会员", true},  {"客户", "000007", false},
                 {"经办人", "张", true},   {"经办人", "会员", false}, {"总数量", "3", true},  {"总数量", "4", false},
                 {"总金额", "39.3", true}, {"总金额", "39", false},  {"全部", "张三", true}, {"全部", "李四", false}};
    for (const auto &k : cases)
        EXPECT_EQ(sales::heldBillMatches(list, 0, QString::fromUtf8(k.field), QString::fromUtf8(k.text)), k.matches)
            << k.field << " " << k.text;
}

INSTANTIATE_TEST_SUITE_P(Kinds, CounterWindowTest, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
