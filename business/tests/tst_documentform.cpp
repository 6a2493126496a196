// The window half of the document frame on a loss bill, headless, with the
// boxes answered by the scripted dialog layer.
#include "business/DocumentForm.h"
#include "business/StockDocumentService.h"
#include "core/StockServices.h"
#include "core/WindowRegistry.h"
#include "LossBillFixture.h"
#include "testing/KeyPress.h"
#include "testing/ScriptedDialogs.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using business::TFormDocument;

namespace {

// Adds two stored bills to the fixture's stock of 10 G1: one by another operator and one audited
// by this operator. The rights are set here too, and tests that need others replace them before
// they make a window.
class DocumentForm : public LossBillFixture<DocumentForm> {
protected:
    void prepare() override
    {
        // Another operator's unaudited bill and this operator's audited one.
        c->exec(QStringLiteral("insert into BSD_ZB(ID,BMBM,ZDR,SH) values('OTHER1','01','李四','F'),('MINE1','01','张三','T')"));
        // Both bills are written straight into the tables, so MINE1 counts as audited although
        // nothing was posted for it: the stock is still 10 when a test begins.
        c->exec(QStringLiteral("insert into BSD_MX(ID,XH,SPBM,SL,JE) values('OTHER1',1,'G1',1,10),('MINE1',1,'G1',2,20)"));
        session.rights.BillRights = QStringLiteral("'BSD1','BSD2','BSD3','BSD6','BSD7'");
        session.rights.DeptRights = QStringLiteral("'01'");
    }
    // Each call gives a fresh window with its own service over the shared session. Outbound makes
    // an audit take goods out of stock and an unaudit put them back.
    std::unique_ptr<TFormDocument> window()
    {
        return std::make_unique<TFormDocument>(std::make_unique<business::StockDocumentService>(
            *business::documentKindInfo(QStringLiteral("TFormKC_BSD")), session, business::StockSide::Outbound));
    }
    // Edit_IDExit is what opens the number; it is called by hand because no focus moves in a
    // headless run.
    static void type(TFormDocument &w, const QString &number)
    {
        w.Edit_ID->setText(number);
        w.Edit_IDExit();
    }
};

// A window that declares its header editors instead of showing and writing
// them itself.
class BoundLossWindow : public TFormDocument {
public:
    // The service is made by a callback that receives the session. The editors below are created
    // by their member initialisers, after the base class and before this body, so they can be
    // bound here. finishSetup comes last, once every binding and list item is in place.
    explicit BoundLossWindow(business::DocumentSession *s)
        : TFormDocument(
              s,
              [](business::DocumentSession &x) {
                  return std::make_unique<business::StockDocumentService>(
                      *business::documentKindInfo(QStringLiteral("TFormKC_BSD")), x, business::StockSide::Outbound);
              })
    {
        note->setProperty("tag", 5);
        dept->setProperty("tag", 5);
        bindText(note, QStringLiteral("BZ"));
        // The combo's item data carries the code for BMBM. The name goes to BMMC and to the label
        // without the code in front: choosing "02 仓库" stores 仓库.
        bindCode(dept, QStringLiteral("BMBM"), QStringLiteral("BMMC"), deptName);
        bindMakerAndAuditor(maker, auditor);
        dept->addItem(QStringLiteral("01 门店"), QStringLiteral("01"));
        dept->addItem(QStringLiteral("02 仓库"), QStringLiteral("02"));
        finishSetup();
    }
    // Each editor is a child of the window, which deletes it; the pointers own nothing.
    QLineEdit *note = new QLineEdit(this);
    QComboBox *dept = new QComboBox(this);
    QLabel *deptName = new QLabel(this), *maker = new QLabel(this), *auditor = new QLabel(this);
};

// Takes one bill through opening, saving, auditing and closing, and checks the stored columns as
// well as the editors. This shows that the bindings work in both directions without code in the
// window.
TEST_P(DocumentForm, BoundHeaderEditorsShowWriteAndFreeze)
{
    session.rights.BillRights = QStringLiteral("'BSD1','BSD2','BSD6'");
    // The bill is made over to the operator in session, who has no right here to see the bills of
    // others. The old note and department name give the editors something to show.
    c->exec(QStringLiteral("update BSD_ZB set ZDR='张三',BZ='旧备注',BMMC='门店' where ID='OTHER1'"));
    BoundLossWindow w(&session);
    type(w, QStringLiteral("OTHER1"));
    EXPECT_EQ(w.note->text(), QStringLiteral("旧备注"));
    EXPECT_EQ(w.dept->currentData().toString(), QStringLiteral("01"));
    EXPECT_EQ(w.deptName->text(), QStringLiteral("门店"));
    EXPECT_EQ(w.maker->text(), QStringLiteral("张三"));
    w.note->setText(QStringLiteral("新备注")); // set by a routine, not typed: written before the save
    w.dept->setCurrentIndex(1);
    ASSERT_TRUE(w.SaveBill(true));
    // Read back from the table and not from the window's dataset, so it proves that both the note
    // and the changed department reached the database.
    EXPECT_EQ(c->scalar(QStringLiteral("select BZ from BSD_ZB where ID='OTHER1'")).toString(), QStringLiteral("新备注"));
    EXPECT_EQ(c->scalar(QStringLiteral("select BMMC from BSD_ZB where ID='OTHER1'")).toString(), QStringLiteral("仓库"));
    // The audit's silent save writes the department chosen back first.
    w.dept->setCurrentIndex(0);
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    // Index 0 is department 01 again, the one the fixture gave stock of G1, so the outbound line
    // of 1 can be posted from the 10 there.
    ASSERT_TRUE(w.AuditBill(1));
    EXPECT_EQ(c->scalar(QStringLiteral("select BMBM from BSD_ZB where ID='OTHER1'")).toString(), QStringLiteral("01"));
    EXPECT_EQ(w.auditor->text(), QStringLiteral("张三"));
    EXPECT_FALSE(w.note->isEnabled());
    EXPECT_FALSE(w.dept->isEnabled());
    // A closed bill empties them.
    w.Edit_ID->setText(QString());
    // Emptying the number closes the bill at once, without Edit_IDExit. An index of -1 means that
    // no department is chosen.
    EXPECT_TRUE(w.note->text().isEmpty());
    EXPECT_EQ(w.dept->currentIndex(), -1);
    dialogs->verifyAllConsumed();
}

// Runs each row of the table in a window of its own and checks three things: which box appears,
// whether a bill is open afterwards, and what is left in the number field.
TEST_P(DocumentForm, RightsDecideWhatANumberOpens)
{
    struct Case {
        const char *billRights, *otherRights, *number;
        const char *message; // empty: opens without a box
        bool opens;
    };
    // As the rows show, BSD1 is needed to see a stored bill, BSD2 to start one under an unused
    // number, and SEE_ALL_DJ to open a bill made by someone else. The second message is only the
    // beginning of the text expected.
    const Case cases[] = {
        {"'BSD2'", "", "MINE1", "对不起，您没有该单据的[查看权]！", false},
        {"'BSD1','BSD2'", "", "OTHER1", "对不起，您没有[", false},
        {"'BSD1','BSD2'", "'SEE_ALL_DJ'", "OTHER1", "", true},
        {"'BSD1'", "", "NEW0001", "对不起，您没有该单据的[新增权]！", false},
        {"'BSD1','BSD2'", "", "NEW0001", "", true},
    };
    for (const Case &k : cases) {
        session.rights.BillRights = QString::fromLatin1(k.billRights);
        session.rights.OtherRights = QString::fromLatin1(k.otherRights);
        // The window is made after the rights are set, and anew for each row, so nothing opened by
        // one case reaches the next.
        auto w = window();
        ScopedScriptedDialogs dialogs;
        if (*k.message)
            dialogs->expectMessage(QString::fromUtf8(k.message), ui::Button::Ok);
        type(*w, QString::fromLatin1(k.number));
        EXPECT_EQ(w->service().isOpen(), k.opens) << k.number << " " << k.billRights;
        // Refused: the number field is emptied (See refusals leave it and open nothing).
        if (!k.opens && QString::fromUtf8(k.message).contains(QStringLiteral("查看权"))) {
            EXPECT_EQ(w->Edit_ID->text(), QString::fromLatin1(k.number));
        } else if (!k.opens) {
            EXPECT_TRUE(w->Edit_ID->text().isEmpty());
        }
    }
}

// A new bill in department 01 of one line: goods G1, quantity 1, the amount given.
template <class Window> void newBillOfG1(Window &w, double amount)
{
    w.tbADDClick();
    w.service().header().setValue(0, QStringLiteral("BMBM"), QStringLiteral("01"));
    db::Dataset &lines = *w.service().lines();
    lines.setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    lines.setValue(0, QStringLiteral("SL"), 1);
    lines.setValue(0, QStringLiteral("JE"), amount);
}

// A posting that takes a stock value past what its column holds: the audit
// fails in the system's words, naming the field by its caption, with the
// server's text after them (PostgreSQL; SQLite keeps any number there).
TEST_P(DocumentForm, AnAuditPastTheColumnsRangeSaysWhichField)
{
    if (GetParam() != db::Kind::PostgreSQL)
        GTEST_SKIP() << "SQLite stores the number";
    // The value is put just short of thirteen digits: taking the line's 20 off -999999999990 makes
    // -1000000000010. The quantity of 1000000 is far above the 1 going out, so the negative-stock
    // rule does not stop the audit first.
    c->exec(QStringLiteral("update KC_KCDTB set KCSL=1000000,KCJE=-999999999990 where SPBM='G1'"));
    auto w = window();
    ScopedScriptedDialogs dialogs;
    newBillOfG1(*w, 20);
    dialogs->expectMessage(QStringLiteral("审核通过失败！原因：[库存金额]的值超出允许范围！（"), ui::Button::Ok);
    EXPECT_FALSE(w->AuditBill(1));
    dialogs->verifyAllConsumed();
    EXPECT_TRUE(dialogs->shown().back().text.contains(QStringLiteral("numeric field overflow")));
    // The new quantity of 999999 would have fitted its column. That it is still 1000000 shows that
    // the whole posting was rolled back, not just the field that overflowed.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")).toDouble(), 1000000);
}

// The server ended the session, then cannot be reached at all: the audit
// says so in the system's words before the server's, writes nothing, and
// runs once the server is back.
TEST_P(DocumentForm, AnAuditWithoutItsServerSaysSoAndRunsWhenItIsBack)
{
    if (GetParam() != db::Kind::PostgreSQL)
        GTEST_SKIP() << "SQLite has no server";
    // PostgreSQL does not let a session rename the database it is connected to, so a second
    // connection to the postgres database does the renaming. The name is kept before the copy of
    // the parameters is changed.
    db::ConnectionParams other = c->params();
    const QString name = other.database;
    other.database = QStringLiteral("postgres");
    db::Connection admin;
    admin.open(other);
    // Ends the sessions on the database first, since a rename is refused while others are
    // connected. Renaming it away then makes every new connection fail, and away(false) gives the
    // name back.
    const auto away = [&](bool gone) {
        admin.exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname=?"), {name});
        if (gone)
            admin.exec(QStringLiteral("alter database %1 rename to %1_away").arg(name));
        else
            admin.exec(QStringLiteral("alter database %1_away rename to %1").arg(name));
    };
    auto w = window();
    ScopedScriptedDialogs dialogs;
    // Filled in while the server is still there but not saved, so during the outage the bill
    // exists in the window alone.
    newBillOfG1(*w, 10);
    away(true);
    struct Back {
        std::function<void()> f;
        ~Back()
        {
            // This destructor puts the database name back if the test stops early. An exception
            // leaving a destructor would end the whole program, so a database error is swallowed
            // here.
            try {
                if (f)
                    f();
            } catch (const db::DbError &) {
            }
        }
    } back{[&] { away(false); }};
    // The two audits fail for different reasons. The first runs on a session that the server has
    // cut; the second has to connect anew and finds no database under that name.
    dialogs->expectMessage(QStringLiteral("审核通过失败！原因：与数据库服务器的连接已断开（"), ui::Button::Ok);
    EXPECT_FALSE(w->AuditBill(1));
    EXPECT_FALSE(dialogs->shown().back().text.contains(QStringLiteral("()"))) << dialogs->shown().back().text.toStdString();
    dialogs->expectMessage(QStringLiteral("审核通过失败！原因：不能连接数据库服务器（"), ui::Button::Ok);
    EXPECT_FALSE(w->AuditBill(1));
    dialogs->verifyAllConsumed();
    back.f();
    // Cleared after the name has been restored, otherwise the destructor would try to rename a
    // second time.
    back.f = nullptr;
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    EXPECT_TRUE(w->AuditBill(1));
    dialogs->verifyAllConsumed();
    // 10 - 1 = 9: the failed attempts took nothing out of stock. The single stored line below
    // shows that they left no half-saved copy of the bill either.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")).toDouble(), 9);
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BSD_MX where ID=?"), {w->Edit_ID->text()}).toInt(), 1);
}

// Follows one new bill from the empty window through audit and unaudit, checking after each step
// which buttons, editors and line operations are available.
TEST_P(DocumentForm, NewSaveAuditAndTheButtonsFollow)
{
    auto w = window();
    ScopedScriptedDialogs dialogs;
    w->tbADDClick();
    ASSERT_TRUE(w->isNewBill());
    const QString number = w->Edit_ID->text();
    db::Dataset &lines = *w->service().lines();
    ASSERT_EQ(lines.rowCount(), 1) << "a loss bill starts with one empty line";
    w->service().header().setValue(0, QStringLiteral("BMBM"), QStringLiteral("01"));
    lines.setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    lines.setValue(0, QStringLiteral("SL"), 4);
    lines.setValue(0, QStringLiteral("JE"), 40);
    EXPECT_TRUE(w->btOK->isEnabled());
    // The date box shows the business date, without the time of day.
    const QDate day = w->session().login.ServerDate.isValid() ? w->session().login.ServerDate : QDate::currentDate();
    EXPECT_EQ(w->DateTimePicker1->text(), day.toString(QStringLiteral("yyyy-MM-dd")));
    // Audit of the unsaved new bill saves it first.
    dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
    ASSERT_TRUE(w->AuditBill(1));
    EXPECT_FALSE(w->isNewBill());
    // Stored as the day at midnight, so a day's range finds it.
    EXPECT_EQ(db::toDateTime(c->scalar(QStringLiteral("select RQ from BSD_ZB where ID=?"), {number})), QDateTime(day, QTime(0, 0)));
    // A day is looked up as a half-open range, from its midnight up to but not including the next.
    // A bill stored at midnight falls into exactly one such range.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from BSD_ZB where ID=? and RQ>=? and RQ<?"),
                        {number, c->toDb(QDateTime(day, QTime(0, 0))), c->toDb(QDateTime(day.addDays(1), QTime(0, 0)))})
                  .toInt(),
              1);
    // 10 in stock less the 4 on the line.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")).toDouble(), 6);
    // After the audit the two buttons change places: only the unaudit remains on offer. Inserting
    // and deleting lines are refused with false and without a box, as no message is scripted for
    // them.
    EXPECT_FALSE(w->btOK->isEnabled());
    EXPECT_TRUE(w->btNotOK->isEnabled());
    EXPECT_FALSE(w->DateTimePicker1->isEnabled()) << "header editors freeze after audit";
    EXPECT_FALSE(w->insertLine());
    EXPECT_FALSE(w->deleteLine());

    // 501 does nothing on an audited bill; 502 unaudits it.
    EXPECT_TRUE(w->handleHotKey(501) == false || w->service().isAudited());
    EXPECT_TRUE(w->service().isAudited());
    // The unaudit reports through a box of its own, scripted before the key is pressed. The bill
    // stays open under the same number afterwards.
    dialogs->expectMessage(QStringLiteral("取消审核成功！"), ui::Button::Ok);
    EXPECT_TRUE(w->handleHotKey(502));
    EXPECT_FALSE(w->service().isAudited());
    EXPECT_EQ(w->Edit_ID->text(), number);
    dialogs->verifyAllConsumed();
}

// One script serves both windows, so the boxes are numbered through: the refusal to delete is 0
// and the question on closing is 1, the one whose caption and default button are checked at the
// end.
TEST_P(DocumentForm, DeleteAndCloseAskOnlyWhenTheyMay)
{
    ScopedScriptedDialogs dialogs;
    {
        auto w = window();
        // An audited bill brings up one refusal and no question: deleting stops there, and closing
        // is allowed at once.
        type(*w, QStringLiteral("MINE1"));
        ASSERT_TRUE(w->service().isAudited());
        dialogs->expectMessage(QStringLiteral("该单已审核通过，不能删除！"), ui::Button::Ok);
        w->tbDeleteClick();
        EXPECT_TRUE(w->FormCloseQuery()) << "closing an audited bill never asks";
    }
    {
        auto w = window();
        w->tbADDClick();
        // A single filled cell is enough to make the new bill count as unsaved. Answering No to
        // the question keeps the window open, which the delete below relies on.
        w->service().lines()->setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
        dialogs->expectMessage(QStringLiteral("数据还没有保存，您确信要退出吗？"), ui::Button::No);
        EXPECT_FALSE(w->FormCloseQuery());
        // Delete of a never-saved new bill reports success and empties the number.
        dialogs->expectMessage(QStringLiteral("您确信要删除该单吗?"), ui::Button::Yes);
        dialogs->expectMessage(QStringLiteral("删除成功！"), ui::Button::Ok);
        w->tbDeleteClick();
        EXPECT_TRUE(w->Edit_ID->text().isEmpty());
        EXPECT_FALSE(w->service().isOpen());
    }
    dialogs->verifyAllConsumed();
    EXPECT_EQ(dialogs->shown().at(1).caption, QStringLiteral("提示"));
    // With No as the default button, a hasty Enter keeps the unsaved data.
    EXPECT_EQ(dialogs->shown().at(1).defaultButton, ui::Button::No);
}

// Going to the first line sets a mark that makes the delete key do nothing until the cursor has
// moved away. The key still counts as handled, so handleHotKey returns true even when no line
// goes.
TEST_P(DocumentForm, DeleteLineKeyWaitsForAMoveAwayFromTheStart)
{
    auto w = window();
    ScopedScriptedDialogs dialogs;
    w->tbADDClick();
    db::Dataset &lines = *w->service().lines();
    w->insertLine();
    w->insertLine();
    ASSERT_EQ(lines.rowCount(), 3);
    // The argument is a direction and not a row: 0 goes to the first line, 1 one line up and 2 one
    // line down. So 2 followed by 1 ends on the first line again, now without the mark.
    w->moveLine(0);
    EXPECT_TRUE(w->handleHotKey(801));
    EXPECT_EQ(lines.rowCount(), 3) << "right after a move to the first line nothing is deleted";
    w->moveLine(2);
    w->moveLine(1);
    w->handleHotKey(801);
    EXPECT_EQ(lines.rowCount(), 2) << "down and back up: the first line goes";
    w->moveLine(1); // an attempt before the first line sets the mark again
    w->handleHotKey(801);
    EXPECT_EQ(lines.rowCount(), 2);
}

// The registry entry takes its code, caption and menu right from the kind. Its factory makes the
// window, and showNumber then opens a bill in that same window instead of making another.
TEST_P(DocumentForm, RegistryEntryOpensANumberInTheLivingWindow)
{
    const business::DocumentKindInfo &def = *business::documentKindInfo(QStringLiteral("KC_BSD"));
    // The factory captures this for the session, so the entry must not be used once the test has
    // ended.
    const core::WindowEntry e = business::documentWindowEntry(def, [this](QWidget *parent) {
        auto *w = new TFormDocument(std::make_unique<business::StockDocumentService>(
                                        *business::documentKindInfo(QStringLiteral("KC_BSD")), session,
                                        business::StockSide::Outbound),
                                    parent);
        return w;
    });
    EXPECT_EQ(e.code, QStringLiteral("KC_BSD"));
    EXPECT_EQ(e.caption, QStringLiteral("报损单"));
    EXPECT_EQ(e.menuRight, QStringLiteral("KC_BSD"));
    // Made without a parent, so the unique_ptr is the only owner and may delete it.
    std::unique_ptr<QWidget> w(e.factory(nullptr));
    e.showNumber(*w, QStringLiteral("MINE1"));
    auto *doc = qobject_cast<TFormDocument *>(w.get());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->service().isAudited());
    EXPECT_EQ(doc->service().lines()->rowCount(), 1);
}

// Presses 410 on a line without goods, on a line with G1 and on an audited bill. Only the middle
// press may reach the stock service, so the list must end with a single entry.
TEST_P(DocumentForm, StockDistributionKeyShowsTheCurrentLinesGoodsWhileUnaudited)
{
    QStringList shown;
    // The service is shared by the whole process and this handler writes into a local list. It is
    // taken out again at the end, or a later call would reach a list that no longer exists.
    core::stockServices().showStockDistribution.install([&shown](QWidget *, const QString &code) {
        shown << code;
        return core::Outcome::Ok;
    });
    auto w = window();
    ScopedScriptedDialogs dialogs;
    w->tbADDClick();
    db::Dataset &lines = *w->service().lines();
    w->insertLine();
    lines.setValue(1, QStringLiteral("SPBM"), QStringLiteral("G1"));
    // Moves the grid's cursor by view row. The grid is not sorted here, so view row and dataset
    // row are the same.
    const auto at = [](TFormDocument &d, int row) { d.DBGridEh1->setCurrentIndex(d.DBGridEh1->model()->index(row, 0)); };
    at(*w, 0);
    EXPECT_TRUE(w->handleHotKey(410)) << "a line without goods shows nothing";
    at(*w, 1);
    EXPECT_TRUE(w->handleHotKey(410));
    auto audited = window();
    type(*audited, QStringLiteral("MINE1"));
    ASSERT_TRUE(audited->service().isAudited());
    at(*audited, 0);
    audited->handleHotKey(410);
    EXPECT_EQ(shown, QStringList{QStringLiteral("G1")});
    core::stockServices().showStockDistribution.install({});
}

// Sorting changes the order on screen but not in the dataset, so a key that used the view row as a
// dataset row would act on the wrong line. The picture, stock and delete keys are each tried where
// the two numbers differ.
TEST_P(DocumentForm, LineKeysActOnTheLineUnderTheCursorOnceTheGridIsSorted)
{
    QStringList pictures, stock;
    core::entryPoints().showGoodsPicture.install([&pictures](const QString &code, const QString &) {
        pictures << code;
        return core::Outcome::Ok;
    });
    core::stockServices().showStockDistribution.install([&stock](QWidget *, const QString &code) {
        stock << code;
        return core::Outcome::Ok;
    });
    auto w = window();
    ScopedScriptedDialogs dialogs;
    w->tbADDClick();
    db::Dataset &lines = *w->service().lines();
    w->insertLine();
    w->insertLine();
    ASSERT_EQ(lines.rowCount(), 3);
    // Dataset rows 0 to 2 hold G3, G1, G2; sorted by code the grid shows rows 1, 2, 0.
    const QStringList codes{QStringLiteral("G3"), QStringLiteral("G1"), QStringLiteral("G2")};
    for (int r = 0; r < 3; ++r)
        lines.setValue(r, QStringLiteral("SPBM"), codes[r]);
    ui::DataGrid &grid = *w->DBGridEh1;
    ASSERT_TRUE(grid.sortByColumn(grid.columnOfField(QStringLiteral("SPBM"))));
    const auto codeAt = [&](int viewRow) { return grid.model()->index(viewRow, grid.columnOfField(QStringLiteral("SPBM"))).data().toString(); };
    ASSERT_EQ(codeAt(0), QStringLiteral("G1"));

    // The first line on screen is dataset row 1. Both keys have to report G1; taking the view row
    // for the dataset row would give G3.
    grid.setCurrentIndex(grid.model()->index(0, 0));
    w->handleHotKey(403);
    w->handleHotKey(410);
    EXPECT_EQ(pictures, QStringList{QStringLiteral("G1")});
    EXPECT_EQ(stock, QStringList{QStringLiteral("G1")});

    ASSERT_TRUE(w->insertLine());
    EXPECT_EQ(grid.datasetRow(grid.currentIndex().row()), 3) << "the cursor goes to the new line";
    // G3 is searched for by its code because the blank line just inserted takes part in the view
    // and may have moved the others.
    for (int v = 0; v < grid.model()->rowCount(); ++v)
        if (codeAt(v) == QStringLiteral("G3"))
            grid.setCurrentIndex(grid.model()->index(v, 0));
    // Makes sure the case is a real one: if the two row numbers were equal, deleting the right
    // line would prove nothing.
    ASSERT_NE(grid.datasetRow(grid.currentIndex().row()), grid.currentIndex().row());
    w->handleHotKey(801);
    QStringList left;
    for (int r = 0; r < lines.rowCount(); ++r)
        left << lines.value(r, QStringLiteral("SPBM")).toString();
    // Listed in dataset order: G3 at row 0 is gone, G1 and G2 have moved up, and the blank line is
    // still last.
    EXPECT_EQ(left, (QStringList{QStringLiteral("G1"), QStringLiteral("G2"), QString()}));
    core::entryPoints().showGoodsPicture.install({});
    core::stockServices().showStockDistribution.install({});
}

// Key 702 steps to the next number and 701 to the one before, in text order and only through bills
// this operator may see. Past the end a new bill of today's series is started.
TEST_P(DocumentForm, SteppingSkipsOtherOperatorsAndStartsTodaysNextSerial)
{
    // Today's series of this operator: 260504 + 0007 + 1.
    const QString today = QStringLiteral("26050400071");
    // Together with the fixture's bills the order is today's 0003, AAA, MINE1, OTHER1, PMINE:
    // digits sort before letters.
    c->exec(QStringLiteral("insert into BSD_ZB(ID,BMBM,ZDR,SH) values(?,'01','张三','F'),('AAA','01','张三','F'),"
                           "('PMINE','01','张三','F')"),
            {today + QStringLiteral("0003")});
    auto w = window();
    ScopedScriptedDialogs dialogs;
    struct Step {
        const char *from;
        int key;
        QString to; // the number shown afterwards
        bool isNew;
    };
    const Step steps[] = {
        {"MINE1", 702, QStringLiteral("PMINE"), false},          // OTHER1 is another operator's
        {"PMINE", 702, today + QStringLiteral("0001"), true},    // nothing later: today's first serial
        {"MINE1", 701, QStringLiteral("AAA"), false},
        {"AAA", 701, today + QStringLiteral("0003"), false},
    };
    // From MINE1 the step passes over OTHER1 to PMINE. From PMINE nothing follows, so serial 0001
    // is opened as a new bill. That one is never saved, and so 701 from AAA finds 0003.
    for (const Step &k : steps) {
        type(*w, QString::fromLatin1(k.from));
        w->handleHotKey(k.key);
        EXPECT_EQ(w->Edit_ID->text(), k.to) << k.from << " " << k.key;
        EXPECT_EQ(w->isNewBill(), k.isNew) << k.from << " " << k.key;
    }
    // Nothing before today's 0003 either: one serial lower, a new bill.
    w->handleHotKey(701);
    EXPECT_EQ(w->Edit_ID->text(), today + QStringLiteral("0002"));
    EXPECT_TRUE(w->isNewBill());
    // Nothing before a bill of another series: the message, and it stays open.
    c->exec(QStringLiteral("insert into BSD_ZB(ID,BMBM,ZDR,SH) values('1000','01','张三','F')"));
    // 1000 sorts before every other number and is not in today's series, so there is no earlier
    // bill and no lower serial to start. The step ends in a message and the bill stays open.
    type(*w, QStringLiteral("1000"));
    dialogs->expectMessage(QStringLiteral("不好意思，前面已经没有单据了！"), QStringLiteral("提示"), ui::Button::Ok);
    w->handleHotKey(701);
    EXPECT_EQ(w->Edit_ID->text(), QStringLiteral("1000"));
    EXPECT_TRUE(w->service().isOpen());
}

// Covers two things kept between sessions: the operator's column layout, read from the database,
// and the last choices made in a window, kept in Default.ini under the section of its kind.
TEST_P(DocumentForm, LayoutAndRememberedChoicesRoundTrip)
{
    // The operator's layout of the kind's key: the second column renamed and
    // widened, the third hidden; the kind's cost columns go without the right.
    c->exec(QStringLiteral("delete from GG_TB_GS"));
    // XH counts grid positions after the first column: 1 is editColumn(1) and 2 is editColumn(2).
    // The row under OTHER has the same operator and position but must not affect this window.
    c->exec(QStringLiteral("insert into GG_TB_GS(CZYBM,BBName,XH,DisplayName_New,DisplayWidth,AllowDisplay) values"
                           "('0007','BSD',1,'编码甲',123,'T'),('0007','BSD',2,'',0,'F'),('0007','OTHER',1,'别的',50,'T')"));
    // Set before the window is made. The price and amount columns must then be hidden, while the
    // quantity stays visible.
    session.rights.HideCost = true;
    auto w = window();
    ScopedScriptedDialogs dialogs;
    type(*w, QStringLiteral("NEW0001"));
    ui::DataGrid &g = *w->DBGridEh1;
    ASSERT_GT(g.columnCountShown(), 3);
    EXPECT_EQ(g.editColumn(1).column.title, QStringLiteral("编码甲"));
    EXPECT_EQ(g.editColumn(1).width, 123);
    EXPECT_FALSE(g.editColumn(2).visible);
    for (int p = 0; p < g.columnCountShown(); ++p) {
        // Upper-cased so that the comparison does not depend on how the kind spells its field
        // names.
        const QString f = g.editColumn(p).column.field.toUpper();
        if (f == QLatin1String("DJ") || f == QLatin1String("JE")) {
            EXPECT_FALSE(g.editColumn(p).visible) << f.toStdString();
        }
        if (f == QLatin1String("SL")) {
            EXPECT_TRUE(g.editColumn(p).visible);
        }
    }

    // The kind's Default.ini section: read when made, written back on close;
    // keys of other sections and keys never set are left alone.
    QTemporaryDir dir;
    ini::IniFile file(dir.filePath(QStringLiteral("Default.ini")));
    // The same key is written to two sections with different values, so reading or writing the
    // wrong section would show.
    file.writeString(QStringLiteral("RKD"), QStringLiteral("PJLX"), QStringLiteral("2"));
    file.writeString(QStringLiteral("THD"), QStringLiteral("PJLX"), QStringLiteral("5"));
    session.defaultIni = &file;
    {
        TFormDocument r(std::make_unique<business::StockDocumentService>(
            *business::documentKindInfo(QStringLiteral("TFormCG_RKD")), session, business::StockSide::Inbound));
        EXPECT_EQ(r.remembered(QStringLiteral("PJLX")), QStringLiteral("2"));
        // RKD has no AddUp key, so the default passed in comes back. Asking does not store it: the
        // key is still absent from the file after the window has closed.
        EXPECT_EQ(r.remembered(QStringLiteral("AddUp"), QStringLiteral("1")), QStringLiteral("1"));
        r.setRemembered(QStringLiteral("PJLX"), QStringLiteral("3"));
        r.setRemembered(QStringLiteral("DJ"), QStringLiteral("JHJ"));
        // Closing is what writes the remembered choices to the file.
        EXPECT_TRUE(r.close());
    }
    // A second IniFile on the same path reads what reached the disk, not what the first object may
    // still hold.
    const ini::IniFile again(dir.filePath(QStringLiteral("Default.ini")));
    EXPECT_EQ(again.readString(QStringLiteral("RKD"), QStringLiteral("PJLX")), QStringLiteral("3"));
    EXPECT_EQ(again.readString(QStringLiteral("RKD"), QStringLiteral("DJ")), QStringLiteral("JHJ"));
    EXPECT_FALSE(again.valueExists(QStringLiteral("RKD"), QStringLiteral("AddUp")));
    EXPECT_EQ(again.readString(QStringLiteral("THD"), QStringLiteral("PJLX")), QStringLiteral("5"));
}

TEST_P(DocumentForm, SteppingKeysReachTheControlsOnlyWhereTheKindSaysSo)
{
    const std::pair<const char *, bool> kinds[] = {
        {"TFormCG_RKD", false}, {"TFormCG_THD", false}, {"TFormCG_DHD", false}, {"TFormKC_TJD", false},
        {"TFormKC_CLD_POS", false}, {"TFormKC_BSD", true}, {"TFormKC_CLD", true}, {"TFormKC_DBD", true},
        {"TFormJS_SKD", true},
    };
    // Checks the flag for each kind listed; the second half of the test shows what it does when a
    // key is pressed.
    for (const auto &[windowClass, consumes] : kinds)
        EXPECT_EQ(business::documentKindInfo(QString::fromLatin1(windowClass))->steppingConsumesKey, consumes)
            << windowClass;

    // Pressed in a focused control, the step is taken first either way; only
    // a kind that does not keep the key hands it on to the control, once.
    struct Control : QLineEdit {
        using QLineEdit::QLineEdit;
        int presses = 0;
        // Counts the presses that reach the control and then handles them as usual, so it behaves
        // like any other line edit.
        void keyPressEvent(QKeyEvent *e) override
        {
            ++presses;
            QLineEdit::keyPressEvent(e);
        }
    };
    // Gives the step from MINE1 a target of this operator's own; without it 702 would start a new
    // bill.
    c->exec(QStringLiteral("insert into BSD_ZB(ID,BMBM,ZDR,SH) values('PMINE','01','张三','F')"));
    for (const bool consumes : {true, false}) {
        // A copy of the kind's entry, so that setting the flag does not change the shared one. It
        // is declared before the window and so outlives it.
        business::DocumentKindInfo def = *business::documentKindInfo(QStringLiteral("TFormKC_BSD"));
        def.steppingConsumesKey = consumes;
        TFormDocument w(std::make_unique<business::StockDocumentService>(def, session, business::StockSide::Outbound));
        // Only Page Down is given a function, 702; 0 stands for a key without one.
        w.findHotKey = [](const QKeyEvent &e) { return e.key() == Qt::Key_PageDown ? 702 : 0; };
        auto *control = new Control(&w);
        ScopedScriptedDialogs dialogs;
        type(w, QStringLiteral("MINE1"));
        // The key is sent to whatever has the focus, so the test cannot go on unless the control
        // really got it.
        ASSERT_TRUE(rtest::focusOn(control));
        rtest::pressOnFocus(Qt::Key_PageDown);
        EXPECT_EQ(w.Edit_ID->text(), QStringLiteral("PMINE")) << consumes;
        // The step has happened in both rounds. A kind that keeps the key lets no press through;
        // the other passes on exactly one, so the key is not delivered twice.
        EXPECT_EQ(control->presses, consumes ? 0 : 1) << consumes;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DocumentForm, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL),
                         rtest::kindName);

} // namespace
