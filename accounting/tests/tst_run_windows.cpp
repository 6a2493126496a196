// The voucher run's window and the fixed-asset windows headless, through
// their menu entries, with the boxes and the voucher dialog answered by the
// scripted dialog layer.
#include "RunFixture.h"
#include "accounting/FA_ChangeForm.h"
#include "accounting/FA_ListForms.h"
#include "accounting/Windows.h"
#include "accounting/ZW_JzpzForm.h"
#include "accounting/ZW_MakeJzpzForm.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TypedNumbers.h"

#include "platform/ui/CellEditors.h"
#include <QTest>
#include <QComboBox>
#include <gtest/gtest.h>

using namespace accounting;

namespace {

// Drives the voucher run's window and the fixed-asset windows by calling their handlers and
// filling their boxes, then checks both what the windows show and what the tables hold. The
// fixture empties the asset tables, passes on the session's login and options, registers the
// windows and installs an account picker that answers with whatever pick() stored last. Each test
// queues the boxes and modal windows it expects before the action that raises them. Within a test
// the steps build on each other: a card is saved, booked, depreciated and reduced in turn, so
// their order matters.
class RunWindows : public RunFixture<RunWindows> {
protected:
    void prepare() override
    {
        // The base preparation runs first, so the deletes below also remove any asset rows it may
        // have put in.
        RunFixture::prepare();
        // The asset tests count rows in whole lists, for example one asset and two changes, so
        // they need these tables empty at the start.
        for (const char *t : {"FA_Info", "FA_Change", "FA_Attachment", "FA_Depreciation"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login = session.login;
        dm->Options = session.options;
        // The registry is process-wide, so it is emptied before the windows are registered and
        // again in TearDown. No test then depends on what an earlier one left there.
        core::clearRegistry();
        accounting::registerWindows();
        // Stands in for the account picker and always answers Ok. It reads nextPath when it is
        // called, not when it is installed, so pick() must come before the click that opens it.
        // The path is split at commas and its last part becomes the code: "1601" gives a path of
        // one part and the code 1601. An empty path still splits into one empty part, so last()
        // has something to return.
        core::entryPoints().chooseAccountPath.install([this](const QString &, QStringList &path) {
            core::Picked p;
            p.outcome = core::Outcome::Ok;
            path = nextPath.split(QLatin1Char(','));
            p.code = path.last();
            p.name = nextName;
            return p;
        });
    }
    void TearDown() override { core::clearRegistry(); }
    // The path holds account codes and is read as Latin-1; the name is Chinese and must be read as
    // UTF-8.
    void pick(const char *path, const char *name)
    {
        nextPath = QString::fromLatin1(path);
        nextName = QString::fromUtf8(name);
    }

    rtest::TempHome home;
    // Declared after home and therefore destroyed before it, as it was built on home's path.
    std::unique_ptr<TFormDM> dm;
    QString nextPath, nextName;
};

// Two documents of different kinds go through one run. One kind is made to fail, which shows that
// the other is still booked, and the reversal then takes that booking back.
TEST_P(RunWindows, RunAndReversalFromTheWindow)
{
    doc(QStringLiteral("BSD"), QStringLiteral("B1"), QDateTime(QDate(2024, 3, 2), QTime()),
        {{QStringLiteral("BMBM"), QStringLiteral("01")}, {QStringLiteral("ZJE"), 5}});
    doc(QStringLiteral("SKD"), QStringLiteral("S1"), QDateTime(QDate(2024, 3, 2), QTime()), {{QStringLiteral("ZJE"), 5}, {QStringLiteral("YSE"), 5}});
    ScopedScriptedDialogs dialogs;
    const core::WindowEntry *e = core::windowForMenu(QStringLiteral("ZW_MakeJzpz"));
    ASSERT_TRUE(e);
    std::unique_ptr<QWidget> made(e->factory(nullptr));
    auto *w = qobject_cast<TFormZW_MakeJzpz *>(made.get());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->DateTimePicker_rq1->date(), QDate(2024, 3, 15));
    // 1899-12-30 is the zero day of the OLE date count and appears here while nothing has been
    // run. The run replaces it with its own date and the reversal brings it back.
    EXPECT_EQ(w->DateTimePicker_rq2->date(), QDate(1899, 12, 30));
    EXPECT_EQ(w->DBGridEh1->rowCount(), 20);
    // BitBtn2 unticks all the kinds, as the loop checks. BitBtn1 has to follow it, because the
    // runs below need their kinds ticked again.
    w->BitBtn2Click();
    for (const KindChoice &k : w->kinds())
        EXPECT_FALSE(k.ticked);
    w->BitBtn1Click();
    // A day outside the period: the message and nothing else.
    w->DateTimePicker_rq1->setDate(QDate(2024, 4, 1));
    // The box has to be queued before the click, since it is answered while the click handler is
    // still running. 1 April is one day past the end of the March period.
    dialogs->expectMessage(QStringLiteral("当前会计期间是2024年3月。\n\n[编制日期]应该介于2024-03-01至2024-03-31之间。"), ui::Button::Ok);
    w->btJGClick();
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 0);
    // The receipt's role is missing: its kind fails with the box, the loss is booked.
    c->exec(QStringLiteral("update GG_KM set KMMC='旧' where KMMC='应收账款'"));
    // The date goes back inside the period, so the run gets past the date check and reaches the
    // missing account.
    w->DateTimePicker_rq1->setDate(QDate(2024, 3, 15));
    dialogs->expectMessage(QStringLiteral("根据[收款单]编制记帐凭证失败！原因：[应收账款]没有对应的会计科目！"), ui::Button::Ok);
    w->btJGClick();
    // One failed kind does not abort the run: it still reports completion, enables its button
    // again and records its date.
    EXPECT_EQ(w->Label_ZT->text(), QStringLiteral("完成！！"));
    EXPECT_TRUE(w->btJG->isEnabled());
    EXPECT_EQ(w->DateTimePicker_rq2->date(), QDate(2024, 3, 15));
    // The voucher number tells the two outcomes apart: B1 has received one, while S1 stays without
    // and can be run again.
    EXPECT_FALSE(pzh(QStringLiteral("BSD"), QStringLiteral("B1")).isEmpty());
    EXPECT_TRUE(pzh(QStringLiteral("SKD"), QStringLiteral("S1")).isEmpty());
    // The reversal must undo both sides: the number on the document and the voucher itself. Since
    // B1's voucher was the only one, the table is empty afterwards.
    w->btFJGClick();
    EXPECT_TRUE(pzh(QStringLiteral("BSD"), QStringLiteral("B1")).isEmpty());
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 0);
    EXPECT_EQ(w->DateTimePicker_rq2->date(), QDate(1899, 12, 30));
    dialogs->verifyAllConsumed();
}

// The category window "＋" opened on a card being filled, before its
// number is typed: afterwards the category list is read again and what was
// chosen stays chosen; the number typed then makes a card holding it.
TEST_P(RunWindows, AssetCardKeepsItsChoicesAcrossTheCategoryWindow)
{
    // With exactly one category in the table the list has two entries, the first of which is no
    // category. Index 1 is therefore code 01, and a second category brings the count to 3.
    c->exec(QStringLiteral("delete from FA_Type"));
    c->exec(QStringLiteral("insert into FA_Type(BM,MC,QY_FLAG) values('01','运输工具','T')"));
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<TFormFA_Change> w(new TFormFA_Change(nullptr, AssetCard::Mode::Add));
    // These pointers are used again after the category window has closed, so the card window has
    // to refill the same boxes and not replace them.
    QComboBox *unit = w->combo(QStringLiteral("Unit")), *dept = w->combo(QStringLiteral("UseDept")),
              *type = w->combo(QStringLiteral("TypeCode"));
    unit->setCurrentIndex(unit->findText(QStringLiteral("辆")));
    ASSERT_GT(dept->count(), 0);
    // The last department is taken, not the first. If there are several, a reload that fell back
    // to the first entry would be noticed.
    dept->setCurrentIndex(dept->count() - 1);
    const QString chosenDept = dept->currentText();
    type->setCurrentIndex(1);
    // The handler runs in place of the modal window and adds category 02 behind the card's back,
    // as a user would have done in that window.
    dialogs->expectModal(QStringLiteral("TFormFA_Type"), [&](QDialog &) {
        c->exec(QStringLiteral("insert into FA_Type(BM,MC,QY_FLAG) values('02','电子设备','T')"));
        return int(QDialog::Accepted);
    });
    w->btType->click();
    dialogs->verifyAllConsumed();
    EXPECT_EQ(type->count(), 3) << "the new category is listed";
    EXPECT_EQ(type->currentData().toString(), QStringLiteral("01"));
    EXPECT_EQ(unit->currentText(), QStringLiteral("辆"));
    EXPECT_EQ(dept->currentText(), chosenDept);
    w->Edit_Code->setText(QStringLiteral("C009"));
    // setText does not emit textEdited in Qt, so the signal is sent by hand. Edit_CodeExit then
    // plays the part of leaving the box, which opens the card.
    emit w->Edit_Code->textEdited(w->Edit_Code->text());
    w->Edit_CodeExit();
    ASSERT_TRUE(w->card().isOpen());
    EXPECT_EQ(unit->currentText(), QStringLiteral("辆"));
    // The choices were made before there was a card to hold them, so opening it must write them
    // into its fields and not only leave them showing in the boxes. Unit and department are stored
    // as their text, the category as its code.
    EXPECT_EQ(w->card().value(QStringLiteral("Unit")).toString(), QStringLiteral("辆"));
    EXPECT_EQ(w->card().value(QStringLiteral("UseDept")).toString(), chosenDept);
    EXPECT_EQ(w->card().value(QStringLiteral("TypeCode")).toString(), QStringLiteral("01"));
    // On the open card the same, its values written.
    unit->setCurrentIndex(unit->findText(QStringLiteral("间")));
    // This time the category window is cancelled. The choices must survive that too, including the
    // unit changed just before.
    dialogs->expectModal(QStringLiteral("TFormFA_Type"), [](QDialog &) { return int(QDialog::Rejected); });
    w->btType->click();
    EXPECT_EQ(unit->currentText(), QStringLiteral("间"));
    EXPECT_EQ(w->card().value(QStringLiteral("Unit")).toString(), QStringLiteral("间"));
    EXPECT_EQ(dept->currentText(), chosenDept);
}

// Follows one asset through its whole life. The figures carry over from step to step, so a change
// to the values typed at the start alters the amounts expected further down.
TEST_P(RunWindows, AssetBoughtUsedBookedDepreciatedAndReduced)
{
    c->exec(QStringLiteral("delete from FA_Type"));
    c->exec(QStringLiteral("insert into FA_Type(BM,MC,QY_FLAG) values('01','运输工具','T')"));
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<TFormFA_Change> w(new TFormFA_Change(nullptr, AssetCard::Mode::Add));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("固定资产增加"));
    w->Edit_Code->setText(QStringLiteral("C001"));
    emit w->Edit_Code->textEdited(w->Edit_Code->text());
    w->Edit_CodeExit();
    ASSERT_TRUE(w->card().isOpen());
    // Fills a box as a user leaving it would: setText alone does not emit editingFinished, so the
    // signal is sent by hand. A failed ASSERT in here leaves only the lambda, not the test.
    auto type = [&](const char *col, const QString &v) {
        QLineEdit *e = w->edit(QLatin1String(col));
        ASSERT_TRUE(e) << col;
        e->setText(v);
        emit e->editingFinished();
    };
    type("Name", QStringLiteral("货车"));
    w->combo(QStringLiteral("TypeCode"))->setCurrentIndex(1);
    w->combo(QStringLiteral("UseDept"))->setCurrentIndex(0);
    type("OrgValue", QStringLiteral("10000"));
    type("LastDepPerid", QStringLiteral("12"));
    type("LastDepValue", QStringLiteral("1600"));
    type("NetValue", QStringLiteral("400"));
    type("LifeSpan", QStringLiteral("50"));
    // The depreciation per period is what remains to be written off, spread over the remaining
    // periods: (10000 - 1600 - 400) / 50 = 160.
    EXPECT_EQ(w->edit(QStringLiteral("PerValue"))->text(), QStringLiteral("160.00"));
    EXPECT_EQ(w->Label_Life->text(), QStringLiteral("从入账日期起预计使用期间数："));
    // The save stops at the first missing account and turns to the second page, where that account
    // is entered.
    dialogs->expectMessage(QStringLiteral("还没有填写[固定资产科目]呢！"), ui::Button::Ok);
    EXPECT_FALSE(w->tbSaveClick());
    EXPECT_EQ(w->PageControl1->currentIndex(), 1);
    // Each pick() has to precede its own click, as the picker answers with the latest path and
    // name.
    pick("1601", "固定资产");
    w->btFaSub->click();
    pick("1602", "累计折旧");
    w->btAccDepSub->click();
    pick("5601", "销售费用");
    w->btDepExpSub->click();
    w->DateTimePicker_InDate->setDate(QDate(2024, 3, 1));
    // The voucher is completed and audited in the dialog.
    dialogs->expectModal(QStringLiteral("TFormZW_JzpzShow"), [&](QDialog &d) {
        // The voucher arrives with two lines and is not yet balanced. The credit added here is the
        // original value less the depreciation taken over: 10000 - 1600 = 8400.
        auto &f = static_cast<TFormZW_JzpzShow &>(d).form();
        EXPECT_EQ(f.voucher().lines()->rowCount(), 2);
        const int r = f.voucher().lines()->appendRow();
        f.voucher().lines()->setValue(r, QStringLiteral("ZY"), QStringLiteral("固定资产增加:购入"));
        f.voucher().lines()->setValue(r, QStringLiteral("KMBM"), QStringLiteral("1002"));
        f.voucher().lines()->setValue(r, QStringLiteral("KM1BM"), QStringLiteral("1002"));
        f.voucher().lines()->setValue(r, QStringLiteral("KMQC"), QStringLiteral("银行存款"));
        f.voucher().lines()->setValue(r, QStringLiteral("DFJE"), 8400.0);
        // Queued inside the handler because this box appears while the voucher window is still
        // open, during btOKClick.
        dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
        f.btOKClick();
        return 1;
    });
    w->tbVoucherClick();
    // The voucher's number is written back to the change record. It is the link through which the
    // audit mark and the date are checked next.
    const QString n = c->scalar(QStringLiteral("select VoucherNumber from FA_Change where FaCode='C001'")).toString();
    ASSERT_FALSE(n.isEmpty());
    EXPECT_EQ(c->scalar(QStringLiteral("select SH from JZPZ_ZB where ID=?"), {n}).toString(), QStringLiteral("T"));
    // The voucher takes its date from the booking date set on the card. Only the start is
    // compared, so a time part after the day does not matter.
    EXPECT_TRUE(c->scalar(QStringLiteral("select RQ from JZPZ_ZB where ID=?"), {n}).toString().startsWith(QStringLiteral("2024-03-01")));
    w.reset();

    // April's depreciation (the asset came in March), audited and booked through its window.
    std::unique_ptr<TFormFA_Depreciation> d(new TFormFA_Depreciation);
    d->Edit_Month->setValue(4);
    d->LoadList();
    d->btGenerateClick();
    ASSERT_EQ(d->rows().rowCount(), 1);
    // The 1600 brought in with the used asset plus one period of 160 gives 1760.
    EXPECT_DOUBLE_EQ(d->rows().value(0, QStringLiteral("AccDepValue")).toDouble(), 1760);
    // A second generation for the same period must be refused, otherwise April would be
    // depreciated twice.
    dialogs->expectMessage(QStringLiteral("本期折旧已经生成，不能再生成！"), ui::Button::Ok);
    d->btGenerateClick();
    dialogs->expectMessage(QStringLiteral("您确信要审核通过本期的固定资产折旧记录吗?"), ui::Button::Yes);
    d->btOKClick();
    // After the audit the asset's own record carries the new total as well, not just the
    // depreciation row.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select AccDepValue from FA_Info where Code='C001'")).toDouble(), 1760);
    dialogs->expectModal(QStringLiteral("TFormZW_JzpzShow"), [&](QDialog &v) {
        auto &f = static_cast<TFormZW_JzpzShow &>(v).form();
        // Unlike the purchase, this voucher needs no further line and is audited just as it comes.
        EXPECT_EQ(f.voucher().lines()->rowCount(), 2);
        dialogs->expectMessage(QStringLiteral("审核通过成功！"), ui::Button::Ok);
        f.btOKClick();
        return 1;
    });
    d->btVoucherClick();
    const QString booked = d->rows().value(0, QStringLiteral("VoucherNumber")).toString();
    EXPECT_FALSE(booked.isEmpty());
    {
        // 审核 is a box; the number's button in its cell opens that voucher.
        ui::DataGrid *g = d->DBGridEh1;
        // The audit mark is drawn purely as a box, so its text must be empty. It also can't be
        // ticked by hand, which leaves auditing to the buttons.
        const QModelIndex audit = g->model()->index(0, g->columnOfField(QStringLiteral("Audit")));
        EXPECT_EQ(audit.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        EXPECT_TRUE(audit.data(Qt::DisplayRole).toString().isEmpty());
        EXPECT_FALSE(audit.flags() & Qt::ItemIsUserCheckable);
        // The click below needs real cell positions, so the window is given a size and shown, and
        // the number's cell is scrolled into view.
        d->resize(900, 400);
        d->show();
        const QModelIndex number = g->model()->index(0, g->columnOfField(QStringLiteral("VoucherNumber")));
        g->scrollTo(number);
        QString opened;
        // The handler notes which voucher was opened and returns 0, so the window closes without
        // being accepted.
        dialogs->expectModal(QStringLiteral("TFormZW_JzpzShow"), [&](QDialog &v) {
            opened = static_cast<TFormZW_JzpzShow &>(v).form().Edit_ID->text();
            return 0;
        });
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, ui::CellEditors::buttonRect(g->visualRect(number)).center());
        EXPECT_EQ(opened, booked);
        // A click on the number itself opens nothing.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(number).topLeft() + QPoint(3, 3));
    }
    // Once a voucher exists for the period the audit can't be withdrawn, or the voucher would
    // stand without audited rows behind it.
    dialogs->expectMessage(QStringLiteral("本期固定资产折旧记录已经生成凭证，不能取消审核！"), ui::Button::Ok);
    d->btNotOKClick();
    d.reset();

    // The reduction, and the lists.
    std::unique_ptr<TFormFA_Change> cut(TFormFA_Change::CreateByMode(nullptr, QStringLiteral("C001"), AssetCard::Mode::Cut));
    // In this mode the card is opened by its number straight away, and its descriptive boxes are
    // locked.
    ASSERT_TRUE(cut->card().isOpen());
    EXPECT_FALSE(cut->edit(QStringLiteral("Name"))->isEnabled());
    cut->combo(QStringLiteral("CutMode"))->setCurrentText(QStringLiteral("报废"));
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    EXPECT_TRUE(cut->tbSaveClick());
    cut.reset();
    std::unique_ptr<TFormFA_List> list(new TFormFA_List);
    list->tbHZClick();
    EXPECT_EQ(list->rows().rowCount(), 0) << "only 在册 is ticked";
    // The asset has been written off, so it shows up only when the list is also asked for those no
    // longer on the books.
    list->CheckBox_Out->setChecked(true);
    list->tbHZClick();
    EXPECT_EQ(list->rows().rowCount(), 1);
    // The filter works on the rows already loaded, as soon as its text changes and without another
    // tbHZClick: 货 is found in 货车, 船 is not.
    list->Edit_Filter->setText(QStringLiteral("货"));
    EXPECT_EQ(list->rows().rowCount(), 1);
    list->Edit_Filter->setText(QStringLiteral("船"));
    EXPECT_EQ(list->rows().rowCount(), 0);
    std::unique_ptr<TFormFA_Changes> changes(new TFormFA_Changes);
    // The range starts in January so that both changes, the purchase and the reduction, fall
    // inside it.
    changes->DateTimePicker1->setDate(QDate(2024, 1, 1));
    changes->tbHZClick();
    EXPECT_EQ(changes->rows().rowCount(), 2);
    changes->CheckBox_NoVoucher->setChecked(true);
    changes->tbHZClick();
    EXPECT_EQ(changes->rows().rowCount(), 1) << "the reduction has no voucher yet";
    dialogs->verifyAllConsumed();
}

TEST_P(RunWindows, CategoriesTakeTheNextCodeAndRefuseATakenOne)
{
    c->exec(QStringLiteral("delete from FA_Type"));
    c->exec(QStringLiteral("insert into FA_Type(BM,MC,QY_FLAG) values('01','房屋','T')"));
    ScopedScriptedDialogs dialogs;
    TFormFA_Type t;
    t.insertRow();
    // The new row gets the next code after 01, already padded to two digits, and is enabled from
    // the start.
    EXPECT_EQ(t.rows().value(1, QStringLiteral("BM")).toString(), QStringLiteral("02"));
    EXPECT_EQ(t.rows().value(1, QStringLiteral("QY_FLAG")).toString(), QStringLiteral("T"));
    // The edit goes through the grid's model, as typing in the cell would, because that is where a
    // duplicate code is refused. Column 0 holds the code.
    db::DatasetModel *m = t.DBGridEh1->datasetModel();
    dialogs->expectMessage(QStringLiteral("该编码已存在!"), ui::Button::Ok);
    EXPECT_FALSE(m->setData(m->index(1, 0), QStringLiteral("01"), Qt::EditRole));
    t.rows().setValue(1, QStringLiteral("MC"), QStringLiteral("车辆"));
    // Written straight into the row set, an empty code raises no box. It is the save that catches
    // it, and the row must be given a code again before saving works.
    t.rows().setValue(1, QStringLiteral("BM"), QString());
    dialogs->expectMessage(QStringLiteral("当前行[编码]还没有填呢！"), ui::Button::Ok);
    EXPECT_FALSE(t.tbSaveClick());
    t.rows().setValue(1, QStringLiteral("BM"), QStringLiteral("02"));
    dialogs->expectMessage(QStringLiteral("保存成功！"), ui::Button::Ok);
    EXPECT_TRUE(t.tbSaveClick());
    EXPECT_EQ(c->scalar(QStringLiteral("select MC from FA_Type where BM='02'")).toString(), QStringLiteral("车辆"));
    dialogs->verifyAllConsumed();
}

// Keys typed into the card's boxes: numbers stored as typed or refused by
// the field's caption, a name longer than its field refused whole.
TEST_P(RunWindows, TypedCardValuesAreStoredAsTypedOrRefused)
{
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<TFormFA_Change> w(new TFormFA_Change(nullptr, AssetCard::Mode::Add));
    rtest::keyIntoBox(w->Edit_Code, QStringLiteral("C009"));
    ASSERT_TRUE(w->card().isOpen());
    // The number boxes are on the second page and the name is on the first, so the page is changed
    // before keys are sent to a box.
    w->PageControl1->setCurrentIndex(1);
    // Each pair joins a field with the caption its refusals must name. The column is copied into
    // each lambda by name because C++17 does not let a lambda capture a structured binding
    // directly.
    for (const auto &[column, caption] : {std::pair{"OrgValue", "原值"}, {"NetValue", "预计净残值"}, {"LifeSpan", "从入账日期起预计使用期间数"}})
        rtest::expectTypedNumbers(
            *dialogs, QString::fromUtf8(caption), 2, [&, column = column](const QString &t) { rtest::keyIntoBox(w->edit(QLatin1String(column)), t); },
            [&, column = column] { return w->card().value(QLatin1String(column)); });
    w->PageControl1->setCurrentIndex(0);
    // 101 characters is one more than the field takes. The value is refused as a whole, so the
    // field stays empty and does not keep the first 100.
    const QString longName(101, QChar(u'车'));
    dialogs->expectMessage(QStringLiteral("[资产名称]的值超过了100个字符！"), QStringLiteral("提示"), ui::Button::Ok);
    rtest::keyIntoBox(w->edit(QStringLiteral("Name")), longName);
    EXPECT_TRUE(w->card().value(QStringLiteral("Name")).toString().isEmpty());
    rtest::keyIntoBox(w->edit(QStringLiteral("Name")), QStringLiteral("货车"));
    EXPECT_EQ(w->card().value(QStringLiteral("Name")).toString(), QStringLiteral("货车"));
    dialogs->verifyAllConsumed();
}

// Runs all the tests above once on SQLite and once on PostgreSQL, so the SQL in them has to be
// valid for both.
INSTANTIATE_TEST_SUITE_P(Kinds, RunWindows, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
