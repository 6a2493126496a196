// The reference-document picker lists audited documents of the chosen dates,
// department and partner, a typed number searches that number alone, and the
// choice comes back through the entry point; the receipt-line picker stores
// its ticks in one unit.
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "core/tests/SharedAccountSet.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"
#include "queries/CX_CKDJForm.h"
#include "queries/Windows.h"
#include "testing/ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <gtest/gtest.h>

using db::Kind;

namespace {

// Delivers the press straight to the widget and returns once it is handled, so neither an active
// window nor an event loop is needed. sendEvent does not take ownership, which is why the event
// may live on the stack. No release follows.
void key(QWidget *w, int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, m, text);
    QApplication::sendEvent(w, &press);
}

// Sends one press per character with key code 0. The line edit inserts the event's text, so
// characters such as the underscore need no key of their own, and the field reacts after each
// character as with real typing.
void typeInto(QWidget *w, const QString &text)
{
    for (QChar ch : text)
        key(w, 0, Qt::NoModifier, QString(ch));
}

// Each test starts from the same six orders in XDD_ZB and four departments in BM_BM, written anew
// by SetUp. Tests that need transfers or receipts add their own rows, which the next SetUp
// deletes.
class ReferencePickers : public SharedAccountSet<ReferencePickers> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        // Must come before the connection is opened, which takes its parameters from set.
        openSet();
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        dm->Login.OperatorCode = QStringLiteral("0007");
        dm->Login.OperatorDept = QStringLiteral("01");
        // Fixes the pickers' idea of today, so the expected lists do not depend on the day the
        // tests are run.
        dm->Login.ServerDate = QDate(2026, 5, 4);
        db::Connection &c = dm->MainConnection;
        for (const char *t : {"XDD_ZB", "DBD_ZB", "RKD_ZB", "RKD_MX", "BM_BM"})
            c.exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        c.exec(QStringLiteral("delete from BM_SP where BM in ('G1','G2')"));
        // 0101 lies under 01 through FL, so choosing 01 has to bring in its documents too. 03 is a
        // 科室 and must not be offered as a department.
        c.exec(QStringLiteral("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values"
                              "('01','总店','自营','*',0,'T'),('0101','一柜','自营','01',1,'T'),"
                              "('02','分店','自营','*',0,'T'),('03','财务科','科室','*',0,'T')"));
        struct Doc {
            const char *id, *when, *sh, *dept, *partner;
        };
        // The orders sit on the edges of the filters. 2401001 falls in the last second of 4 May
        // and 2402001 at the first moment of 5 May, so an end date of 4 May takes the first and
        // not the second. 2401003 is not audited, and 24_9 carries an underscore to test the
        // number search.
        for (const Doc &d : {Doc{"2401001", "2026-05-04 23:59:59", "T", "0101", "C1"},
                             Doc{"2401002", "2026-05-03 10:00:00", "T", "01", "C2"},
                             Doc{"2401003", "2026-05-04 09:00:00", "F", "01", "C1"},
                             Doc{"2402001", "2026-05-05 00:00:00", "T", "01", "C1"},
                             Doc{"2402002", "2026-05-04 08:00:00", "T", "02", "C1"},
                             Doc{"24_9", "2025-01-01 00:00:00", "F", "02", "C2"}})
            c.exec(QStringLiteral("insert into XDD_ZB(ID,RQ,SH,BMBM,DWBM,ZJE) values(?,'%1',?,?,?,10)").arg(QLatin1String(d.when)),
                   {QString::fromLatin1(d.id), QString::fromLatin1(d.sh), QString::fromLatin1(d.dept),
                    QString::fromLatin1(d.partner)});
    }

    // Keeps the order of the rows, so comparing with an expected list checks the sorting as well
    // as the choice.
    static QStringList ids(const db::Dataset &list)
    {
        QStringList out;
        for (int r = 0; r < list.rowCount(); ++r)
            out << list.value(r, QStringLiteral("ID")).toString();
        return out;
    }

    static void setDates(queries::TFormCX_CKDJ &d, QDate from, QDate to)
    {
        d.DateTimePicker1->setDate(from);
        d.DateTimePicker2->setDate(to);
    }

    // Declared before dm so that it outlives it, since dm is built on this path.
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

TEST_P(ReferencePickers, ListsAuditedDocumentsOfTheDatesDepartmentAndPartner)
{
    struct Case {
        const char *login, *rights, *dept;
        bool limit;
        QStringList expected;
    };
    const QString a = QStringLiteral("2401001"), b = QStringLiteral("2401002"), e = QStringLiteral("2402002");
    // The lists run by time: b on 3 May at 10:00, e on 4 May at 08:00, a at 23:59:59. An operator
    // without department rights sees nothing, while admin needs none. Department 01 gives b and a,
    // as a belongs to 0101 beneath it. The partner limit C1 drops b, which belongs to C2.
    const Case cases[] = {
        {"admin", "", "%", false, {b, e, a}},
        {"zhang", "'01','0101'", "%", false, {b, a}},
        {"zhang", "", "%", false, {}},
        {"admin", "", "01", false, {b, a}},
        {"admin", "", "0101", false, {a}},
        {"admin", "", "%", true, {e, a}},
        {"admin", "", "01", true, {a}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.login) + " " + k.dept + (k.limit ? " limited" : ""));
        dm->Login.LoginName = QString::fromLatin1(k.login);
        dm->Rights.DeptRights = QString::fromLatin1(k.rights);
        db::Dataset list(dm->MainConnection, QStringLiteral("XDD_ZB"), {QStringLiteral("ID")});
        queries::TFormCX_CKDJ d(nullptr, 0, list, QStringLiteral("销售订货单"), QStringLiteral("XDD_ZB"), QStringLiteral("C1"), QString());
        setDates(d, QDate(2026, 5, 3), QDate(2026, 5, 4));
        // "%" is the stored value of the entry for all departments. The entry is looked up by
        // value because its position depends on the departments in the table.
        d.DBLookupComboboxEh_BM->setCurrentIndex(d.DBLookupComboboxEh_BM->findData(QString::fromLatin1(k.dept)));
        d.CheckBox_WLDW->setChecked(k.limit);
        // Dates, department and limit are set first, as this call fetches the list with what they
        // hold at that moment.
        d.tbHZClick();
        EXPECT_EQ(ids(list), k.expected);
    }
}

TEST_P(ReferencePickers, OpensOnTodayWithTheDepartmentsWithoutSections)
{
    db::Dataset list(dm->MainConnection, QStringLiteral("XDD_ZB"), {QStringLiteral("ID")});
    queries::TFormCX_CKDJ d(nullptr, 0, list, QStringLiteral("销售订货单"), QStringLiteral("XDD_ZB"), QString(), QStringLiteral("0101"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("参考单据 - 销售订货单"));
    // No search has been started by hand: the constructor fills the list. 2402002 is also audited
    // and of today, but belongs to 02.
    EXPECT_EQ(ids(list), QStringList{QStringLiteral("2401001")}) << "today's audited documents of 0101";
    EXPECT_EQ(d.DBLookupComboboxEh_BM->currentData().toString(), QStringLiteral("0101"));
    EXPECT_EQ(d.DBLookupComboboxEh_BM->itemText(0), QStringLiteral("全部"));
    EXPECT_EQ(d.DBLookupComboboxEh_BM->findData(QStringLiteral("03")), -1) << "科室 are no stock departments";
    // isVisibleTo tells whether the box would appear if the dialog were shown. The dialog never
    // is, so isVisible would be false for every widget.
    EXPECT_FALSE(d.CheckBox_WLDW->isVisibleTo(&d)) << "no partner given";
    const int zje = d.DBGridEh1->columnOfField(QStringLiteral("ZJE"));
    ASSERT_GE(zje, 0);
    EXPECT_EQ(d.DBGridEh1->displayText(zje, list.value(0, QStringLiteral("ZJE"))), QStringLiteral("10.00"));
}

TEST_P(ReferencePickers, TypedNumberSearchesThatNumberAlone)
{
    // The typed text is matched from the start of the number and taken literally. "9" does not
    // find 24_9, although that number ends in 9, and "24_" finds only 24_9, where an underscore
    // read as a LIKE wildcard would bring in the other numbers as well.
    const struct {
        const char *typed;
        QStringList expected;
    } cases[] = {
        {"2401", {QStringLiteral("2401002"), QStringLiteral("2401003"), QStringLiteral("2401001")}},
        {"24_", {QStringLiteral("24_9")}},
        {"2402", {QStringLiteral("2402002"), QStringLiteral("2402001")}},
        {"9", {}},
    };
    db::Dataset list(dm->MainConnection, QStringLiteral("XDD_ZB"), {QStringLiteral("ID")});
    queries::TFormCX_CKDJ d(nullptr, 0, list, QStringLiteral("销售订货单"), QStringLiteral("XDD_ZB"), QStringLiteral("C2"),
                            QStringLiteral("0101"));
    // Limit C2 and department 0101 are set so that the results prove both are ignored: 2401003
    // belongs to C1 and 01 and is not even audited, yet "2401" finds it.
    d.CheckBox_WLDW->setChecked(true);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.typed);
        d.Edit_ID->setFocus();
        d.Edit_ID->clear();
        typeInto(d.Edit_ID, QString::fromLatin1(k.typed));
        EXPECT_EQ(list.rowCount(), 0) << "typing closes the list";
        // Called directly in place of moving the focus away; this is the step that runs the
        // search.
        d.Edit_IDExit();
        EXPECT_EQ(ids(list), k.expected);
    }
    // The last case, "9", left the list empty, so there is no row to take.
    d.tbOKClick();
    EXPECT_EQ(d.result(), 0) << "nothing to choose from an empty list";
    EXPECT_TRUE(d.ChosenID.isEmpty());
}

TEST_P(ReferencePickers, ChoosesThroughTheEntryPointAndRemembersThePartnerLimit)
{
    queries::registerWindows();
    // Two ways to accept and two to leave, by button and by key. The script returns the result the
    // dialog has after the action.
    const struct {
        const char *how;
        std::function<int(queries::TFormCX_CKDJ &)> act;
        bool ok;
    } cases[] = {
        {"选中", [](queries::TFormCX_CKDJ &d) { d.tbOK->click(); return d.result(); }, true},
        {"Ctrl+Enter",
         [](queries::TFormCX_CKDJ &d) {
             key(d.DBGridEh1, Qt::Key_Return, Qt::ControlModifier);
             return d.result();
         },
         true},
        {"退出", [](queries::TFormCX_CKDJ &d) { d.tbExit->click(); return d.result(); }, false},
        {"Esc",
         [](queries::TFormCX_CKDJ &d) {
             key(&d, Qt::Key_Escape);
             return d.result();
         },
         false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.how);
        ScopedScriptedDialogs dialogs;
        dialogs->expectModal(QStringLiteral("FormCX_CKDJ"), [&](QDialog &w) {
            auto &d = static_cast<queries::TFormCX_CKDJ &>(w);
            // From 3 May and limited to C2, 2401002 is the one match: C2's other order, 24_9, is
            // from 2025 and not audited. Row 0 is therefore the number expected back.
            d.DateTimePicker1->setDate(QDate(2026, 5, 3));
            d.CheckBox_WLDW->setChecked(true);
            d.tbHZClick();
            d.DBGridEh1->setCurrentIndex(d.DBGridEh1->model()->index(0, 0));
            return k.act(d);
        });
        db::Dataset list(dm->MainConnection, QStringLiteral("XDD_ZB"), {QStringLiteral("ID")});
        const core::Picked p = core::entryPoints().chooseReferenceDocument(
            nullptr, 0, list, QStringLiteral("销售订货单"), QStringLiteral("XDD_ZB"), QStringLiteral("C2"), QString());
        EXPECT_EQ(p.ok(), k.ok);
        EXPECT_EQ(p.code, k.ok ? QStringLiteral("2401002") : QString());
        // Expected after leaving without a choice as well, so the tick is remembered whether or
        // not a document is taken.
        EXPECT_TRUE(dm->DefaultIni->readBool(QStringLiteral("Public"), QStringLiteral("LIMIT_WLDW")));
    }
    db::Dataset list(dm->MainConnection, QStringLiteral("XDD_MX"), {QStringLiteral("ID")});
    const core::Picked refused = core::entryPoints().chooseReferenceDocument(
        nullptr, 0, list, QStringLiteral("x"), QStringLiteral("XDD_ZB where 1=1 or ID"), QString(), QString());
    EXPECT_FALSE(refused.ok()) << "a table outside the callers' list never reaches SQL";
}

TEST_P(ReferencePickers, CounterFormShowsTheNumberRowAndTheListOnly)
{
    dm->Login.LoginName = QStringLiteral("zhang");
    dm->Rights.DeptRights = QStringLiteral("'01','0101'");
    db::Dataset list(dm->MainConnection, QStringLiteral("XDD_ZB"), {QStringLiteral("ID")});
    // The second argument selects the layout. 2 is the counter's, with the number field and the
    // list; 1, further down, keeps the dates but hides the number field and the partner limit; the
    // other tests pass 0.
    queries::TFormCX_CKDJ counter(nullptr, 2, list, QStringLiteral("销售订货单"), QStringLiteral("XDD_ZB"), QStringLiteral("C1"), QString());
    EXPECT_EQ(ids(list), QStringList{QStringLiteral("2401001")}) << "today's audited, in the operator's departments";
    // The widgets are of different classes, so the list has to name QWidget * as their common
    // type.
    for (QWidget *w : std::initializer_list<QWidget *>{counter.DateTimePicker1, counter.DateTimePicker2, counter.ComboBox_sd,
                                                       counter.DBLookupComboboxEh_BM, counter.Label_Hint, counter.CheckBox_WLDW})
        EXPECT_FALSE(w->isVisibleTo(&counter)) << w->objectName().toStdString();
    EXPECT_TRUE(counter.Edit_ID->isVisibleTo(&counter));
    EXPECT_TRUE(counter.DBGridEh1->isVisibleTo(&counter));
    // The label is found by its text. It may still exist, as long as it is not both visible and
    // reading 至.
    for (QLabel *l : counter.findChildren<QLabel *>())
        EXPECT_FALSE(l->isVisibleTo(&counter) && l->text() == QStringLiteral("至")) << "the date range's word goes with it";
    // The counter's columns: no list-price total passed off as another sum.
    QStringList titles;
    for (int i = 0; i < counter.DBGridEh1->columnCountShown(); ++i)
        titles << counter.DBGridEh1->gridColumn(i).column.title;
    EXPECT_EQ(titles.join(QLatin1Char(',')), QStringLiteral("单据编号,单据日期,客户,总数量,总金额,部门,经办人,制单人,审核人,备注"));

    db::Dataset receipts(dm->MainConnection, QStringLiteral("RKD_ZB"), {QStringLiteral("ID")});
    queries::TFormCX_CKDJ lines(nullptr, 1, receipts, QStringLiteral("采购入库单"), QStringLiteral("RKD_ZB"), QStringLiteral("C1"), QString());
    EXPECT_FALSE(lines.Edit_ID->isVisibleTo(&lines));
    EXPECT_FALSE(lines.CheckBox_WLDW->isVisibleTo(&lines));
    EXPECT_TRUE(lines.DateTimePicker1->isVisibleTo(&lines));
}

TEST_P(ReferencePickers, TransferFiltersOnItsSendingDepartmentAndCostsFollowHideCost)
{
    db::Connection &c = dm->MainConnection;
    // The two transfers mirror each other: D1 goes from 0101 to 02, D2 from 02 to 0101. With 01
    // chosen, a filter on the sender gives D1, while one on the receiver would give D2.
    c.exec(QStringLiteral("insert into DBD_ZB(ID,RQ,SH,DCBMBM,DRBMBM,ZJE) values"
                          "('D1','2026-05-04 10:00:00','T','0101','02',5),('D2','2026-05-04 11:00:00','T','02','0101',5)"));
    for (bool hide : {false, true}) {
        // Set before the dialog is built, with a new dialog for each value.
        dm->Rights.HideCost = hide;
        db::Dataset list(c, QStringLiteral("DBD_ZB"), {QStringLiteral("ID")});
        queries::TFormCX_CKDJ d(nullptr, 0, list, QStringLiteral("调拨单"), QStringLiteral("DBD_ZB"), QString(), QStringLiteral("01"));
        EXPECT_EQ(d.Label_BM->text(), QStringLiteral("调出部门："));
        EXPECT_EQ(ids(list), QStringList{QStringLiteral("D1")});
        const int zje = d.DBGridEh1->columnOfField(QStringLiteral("ZJE"));
        // The cost column is present in both rounds; HideCost hides it instead of leaving it out.
        ASSERT_GE(zje, 0);
        EXPECT_EQ(d.DBGridEh1->isColumnHidden(zje), hide);
    }
}

TEST_P(ReferencePickers, ReceiptLinePickerStoresItsTicksInOneUnit)
{
    db::Connection &c = dm->MainConnection;
    // The barcodes stand in BM_SP alone, so 6902 in the picker's second line shows that the
    // product was looked up by its code.
    c.exec(QStringLiteral("insert into BM_SP(BM,TM,MC,QY_FLAG) values('G1','6901','甲','T'),('G2','6902','乙','T')"));
    c.exec(QStringLiteral("insert into RKD_ZB(ID,RQ,SH,BMBM) values('R1','2026-05-04 10:00:00','T','01')"));
    // The ticks start as null and 'T', the reverse of the 'T' and 'F' saved later, so both rows
    // have to be written for the test to pass.
    c.exec(QStringLiteral("insert into RKD_MX(ID,XH,SPBM,SPMC,SL,FLAG) values('R1',1,'G1','甲',3,null),('R1',2,'G2','乙',4,'T')"));
    // Reads the table itself, so ticks that exist only in the picker do not count as stored.
    auto flags = [&c] {
        QStringList out;
        db::Rows r = c.query(QStringLiteral("select FLAG from RKD_MX where ID='R1' order by XH"));
        while (r.next())
            out << r.text(QStringLiteral("FLAG"));
        return out;
    };
    ScopedScriptedDialogs dialogs;
    // btChooseClick opens the document picker. R1 is the single receipt in the table and is dated
    // today, so accepting at once takes it.
    dialogs->expectModal(QStringLiteral("FormCX_CKDJ"), [](QDialog &w) {
        auto &d = static_cast<queries::TFormCX_CKDJ &>(w);
        EXPECT_FALSE(d.Edit_ID->isVisibleTo(&d));
        d.tbOKClick();
        return d.result();
    });
    queries::TFormCX_RKD picker;
    picker.tbOKClick();
    EXPECT_EQ(picker.result(), 0) << "no number: nothing happens";
    picker.btChooseClick();
    EXPECT_EQ(picker.Edit_ID->text(), QStringLiteral("R1"));
    ASSERT_EQ(picker.lines().rowCount(), 2);
    EXPECT_EQ(picker.lines().value(0, QStringLiteral("FLAG")).toString(), QStringLiteral("F")) << "an empty tick reads 'F'";
    EXPECT_EQ(picker.lines().value(1, QStringLiteral("TM")).toString(), QStringLiteral("6902"));
    picker.setAllTicks(true);
    // Changes the picker's own copy of the line; the table is written when tbOKClick runs.
    picker.lines().setValue(1, QStringLiteral("FLAG"), QStringLiteral("F"));
    picker.tbOKClick();
    EXPECT_EQ(picker.result(), 1);
    EXPECT_EQ(picker.ChosenID, QStringLiteral("R1"));
    EXPECT_EQ(flags(), (QStringList{QStringLiteral("T"), QStringLiteral("F")}));

    queries::TFormCX_RKD again;
    again.Edit_ID->setFocus();
    typeInto(again.Edit_ID, QStringLiteral("R1"));
    again.Edit_IDExit();
    // If Esc did save, the table would read F, F instead of the T, F left by the first picker.
    again.setAllTicks(false);
    key(&again, Qt::Key_Escape);
    EXPECT_EQ(again.result(), 0);
    EXPECT_EQ(flags(), (QStringList{QStringLiteral("T"), QStringLiteral("F")})) << "Esc writes nothing";
}

// A number search drops the dates, the chosen department and the partner, but not the operator's
// rights. "2402" fits 2402001 of 01 and 2402002 of 02, and zhang has no right to 02.
TEST_P(ReferencePickers, NumberSearchStaysInTheVisibleDepartments)
{
    dm->Login.LoginName = QStringLiteral("zhang");
    dm->Rights.DeptRights = QStringLiteral("'01','0101'");
    db::Dataset list(dm->MainConnection, QStringLiteral("XDD_ZB"), {QStringLiteral("ID")});
    queries::TFormCX_CKDJ d(nullptr, 0, list, QStringLiteral("销售订货单"), QStringLiteral("XDD_ZB"), QString(), QString());
    d.Edit_ID->setFocus();
    typeInto(d.Edit_ID, QStringLiteral("2402"));
    d.Edit_IDExit();
    EXPECT_EQ(ids(list), QStringList{QStringLiteral("2402001")}) << "2402002 belongs to 02, which zhang may not see";
}

TEST_P(ReferencePickers, FailedTickWriteIsShownAndThePickerStaysOpen)
{
    db::Connection &c = dm->MainConnection;
    c.exec(QStringLiteral("insert into BM_SP(BM,TM,MC,QY_FLAG) values('G1','6901','甲','T')"));
    // No header is inserted into RKD_ZB: typing the number is enough to load the lines from
    // RKD_MX.
    c.exec(QStringLiteral("insert into RKD_MX(ID,XH,SPBM,SPMC,SL,FLAG) values('R1',1,'G1','甲',3,'F')"));
    queries::TFormCX_RKD picker;
    picker.Edit_ID->setFocus();
    typeInto(picker.Edit_ID, QStringLiteral("R1"));
    picker.Edit_IDExit();
    picker.setAllTicks(true);
    // The lines vanish under the picker: its write finds a table no more.
    c.exec(QStringLiteral("alter table RKD_MX rename to RKD_MX_GONE"));
    {
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(QStringLiteral("保存失败！"), ui::Button::Ok);
        picker.tbOKClick();
    }
    // The name has to return before the second attempt, and also for the next SetUp, which deletes
    // from RKD_MX. The checks before this line do not end the test, so it is reached even if one
    // of them fails.
    c.exec(QStringLiteral("alter table RKD_MX_GONE rename to RKD_MX"));
    EXPECT_EQ(picker.result(), 0) << "still open";
    EXPECT_TRUE(picker.ChosenID.isEmpty());
    // The ticks set before the failure are still in the picker: nothing is ticked again, and the
    // row goes from 'F' to 'T'.
    picker.tbOKClick();
    EXPECT_EQ(picker.result(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("select FLAG from RKD_MX where ID='R1'")).toString(), QStringLiteral("T"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReferencePickers, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
